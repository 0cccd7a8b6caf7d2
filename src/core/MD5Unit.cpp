/*
 * Computes MD5 with its own block function, so that a message packed from UTF-16 code units can be
 * digested exactly as it is laid out. PaddedMessage packs the code units into bytes and pads them
 * through pad. DigestPadded runs transform over every 64-byte block and writes out the state.
 * MD5Hex sends narrow texts to the library digest and wide ones through this path. StandardPadding
 * gives the ordinary padding of bytes, which DigestPadded then digests as plain MD5.
 */
#include "MD5Unit.h"

#include <QCryptographicHash>

#include <array>
#include <cstdint>

namespace {

// One additive constant per step, 0 to 63, used in transform together with the shift amounts in R.
constexpr std::array<std::uint32_t, 64> K = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr std::array<int, 64> R = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

std::uint32_t rotl(std::uint32_t x, int c)
{
    // c is always between 4 and 23 here, so neither shift reaches 32.
    return (x << c) | (x >> (32 - c));
}

void transform(std::array<std::uint32_t, 4>& state, const unsigned char* block)
{
    std::uint32_t m[16];
    // Each group of four bytes is read as a little-endian word: bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<std::uint32_t>(block[4 * i]) | (static_cast<std::uint32_t>(block[4 * i + 1]) << 8)
            | (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) | (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Four rounds of 16 steps, each round with its own mixing function f and order of message
    // words g. For example, step 17 uses word (5·17+1) mod 16 = 6.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The registers rotate each step: d moves to a, c to d, b to c, and b takes the new value.
        const std::uint32_t next = d;
        d = c;
        c = b;
        b = b + rotl(a + f + K[static_cast<std::size_t>(i)] + m[g], R[static_cast<std::size_t>(i)]);
        a = next;
    }
    // The block's result is added to the previous state, and this sum carries over to the next
    // block.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// 0x80 at `length`, zeros up to 56 mod 64, then bits as 64-bit little-endian.
QByteArray pad(QByteArray message, qsizetype length, quint64 bits)
{
    // Rounds up to leave room for the 0x80 byte and the 8-byte length. Length 55 gives 64 bytes,
    // and length 56 gives 128.
    qsizetype total = (length + 1 + 8 + 63) / 64 * 64;
    message.resize(total, '\0');
    // The 0x80 is or-ed in rather than written, because PaddedMessage may already have put a high
    // byte at position `length`.
    message[length] = static_cast<char>(static_cast<unsigned char>(message.at(length)) | 0x80U);
    for (int i = 0; i < 8; ++i)
        message[total - 8 + i] = static_cast<char>((bits >> (8 * i)) & 0xFFU);
    return message;
}

}  // namespace

namespace MD5Unit {

QByteArray StandardPadding(const QByteArray& data)
{
    // The bit count is the byte count times 8.
    return pad(data, data.size(), static_cast<quint64>(data.size()) * 8U);
}

QByteArray PaddedMessage(const QString& text)
{
    const qsizetype n = text.size();
    // One spare byte: the high byte of the last unit may reach byte n.
    QByteArray bytes(n + 1, '\0');
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t unit = text.at(k).unicode();
        // The unit's low byte is or-ed in because the previous unit's high byte may already sit in
        // byte k.
        bytes[k] = static_cast<char>(static_cast<unsigned char>(bytes.at(k)) | (unit & 0xFFU));
        const unsigned high = unit >> 8;
        // When k + 1 is a multiple of four, byte k + 1 belongs to the next word and the high byte
        // is dropped. For k = 3 it is lost, while for k = 0 it goes into byte 1.
        if (high != 0 && (k + 1) % 4 != 0)
            bytes[k + 1] = static_cast<char>(static_cast<unsigned char>(bytes.at(k + 1)) | high);
    }
    // The length is n, not n + 1, because the length counts code units. The spare byte at n
    // becomes the 0x80 byte, or-ed with any high byte already there.
    return pad(bytes, n, static_cast<quint64>(n) * 8U);
}

QByteArray DigestPadded(const QByteArray& padded)
{
    std::array<std::uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const auto* p = reinterpret_cast<const unsigned char*>(padded.constData());
    // Only whole 64-byte blocks are processed, so any trailing bytes of an input that is not
    // padded are ignored.
    for (qsizetype offset = 0; offset + 64 <= padded.size(); offset += 64)
        transform(state, p + offset);
    QByteArray digest(16, '\0');
    // Each state word is written out as four little-endian bytes.
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            digest[4 * w + i] = static_cast<char>((state[static_cast<std::size_t>(w)] >> (8 * i)) & 0xFFU);
    return digest;
}

}  // namespace MD5Unit

QString MD5Hex(const QString& text)
{
    // Texts of characters below 256 are plain byte strings: the library digest.
    bool narrow = true;
    for (QChar c : text)
        if (c.unicode() > 0xFF) {
            narrow = false;
            break;
        }
    // Narrow texts set no high bytes in PaddedMessage, so both paths agree. toLatin1 keeps each
    // unit as its byte.
    if (narrow)
        return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
    return QString::fromLatin1(MD5Unit::DigestPadded(MD5Unit::PaddedMessage(text)).toHex());
}
