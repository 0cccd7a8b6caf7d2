/*
 * Implements single DES on 64-bit integers, and builds ECB over byte arrays and a hexadecimal text
 * form on top of it. subKeys expands a key once into sixteen 48-bit round keys. cryptBlock walks
 * those keys forward to encrypt and backward to decrypt, calling feistel in each round. Every bit
 * shuffle goes through permute with the tables below. Texts become GB18030 bytes, are NUL-padded
 * to whole blocks and travel as lower-case hex.
 */
#include "DesEncrypt.h"
#include "Log.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstdint>

namespace {

// Bit numbers count from 1 at the most significant bit, as in FIPS 46.
constexpr std::array<std::uint8_t, 64> IP = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::array<std::uint8_t, 64> FP = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31, 38, 6, 46, 14, 54, 22,
    62, 30, 37, 5, 45, 13, 53, 21, 61, 29, 36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11,
    51, 19, 59, 27, 34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25};

constexpr std::array<std::uint8_t, 48> E = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                            12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                            22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::array<std::uint8_t, 32> P = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::array<std::uint8_t, 56> PC1 = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::array<std::uint8_t, 48> PC2 = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::array<std::uint8_t, 16> Shifts = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S-boxes: row (outer bits) * 16 + column (inner four bits).
constexpr std::uint8_t S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9, 7,  2,  13, 12, 0,  5,  10, 3, 13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1, 5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1, 13, 12, 7,  11, 4,  2,  8,  13, 7, 0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3, 0, 11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5, 2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15, 13, 8, 11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9,  10, 6,  9,  0,  12, 11, 7, 13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7, 2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8, 5,  3,  15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8, 15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3, 4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9, 14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1, 7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0, 11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7, 14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2, 3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1, 15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2, 0, 6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9, 0, 3,  5,  6,  11}};

// Builds the output from its top bit down. Each table entry b names an input bit counted from 1 at
// the top of an inBits-wide value, so it reads the bit at shift inBits - b. With inBits 32 and
// entry 1 the shift is 31. The N result bits are right-aligned.
template <std::size_t N>
std::uint64_t permute(std::uint64_t in, int inBits, const std::array<std::uint8_t, N>& table)
{
    std::uint64_t out = 0;
    for (std::uint8_t bit : table)
        out = (out << 1) | ((in >> (inBits - bit)) & 1U);
    return out;
}

using TSubKeys = std::array<std::uint64_t, 16>;

// Packs the key big-endian into 64 bits, and PC1 keeps 56 of them as two 28-bit halves c and d.
// Each round rotates both halves left by Shifts[round] within 28 bits, and PC2 picks 48 bits of
// the joined halves as that round's key.
TSubKeys subKeys(const unsigned char key[8])
{
    std::uint64_t k = 0;
    for (int i = 0; i < 8; ++i)
        k = (k << 8) | key[i];
    const std::uint64_t cd = permute(k, 64, PC1);
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28) & 0x0FFFFFFFU;
    std::uint32_t d = static_cast<std::uint32_t>(cd) & 0x0FFFFFFFU;
    TSubKeys keys{};
    for (int round = 0; round < 16; ++round) {
        const int s = Shifts[static_cast<std::size_t>(round)];
        c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFFU;
        d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFFU;
        keys[static_cast<std::size_t>(round)] = permute((static_cast<std::uint64_t>(c) << 28) | d, 56, PC2);
    }
    return keys;
}

// Expands the half to 48 bits with E and mixes in the round key. Eight 6-bit groups, top group
// first, each go through their S-box and give four bits. The 32 bits gathered are then shuffled by
// P.
std::uint32_t feistel(std::uint32_t r, std::uint64_t subKey)
{
    const std::uint64_t e = permute(r, 32, E) ^ subKey;
    std::uint32_t out = 0;
    for (int j = 0; j < 8; ++j) {
        // Group j holds bits 47-6j down to 42-6j: j = 0 shifts by 42, j = 7 by 0.
        const unsigned six = static_cast<unsigned>(e >> (42 - 6 * j)) & 0x3FU;
        // The outer bits choose the row and the middle four the column. For six = 0b100001 the row
        // is 3 and the column 0, so entry 48 of the box is read.
        const unsigned row = ((six & 0x20U) >> 4) | (six & 1U);
        const unsigned column = (six >> 1) & 0x0FU;
        out = (out << 4) | S[j][row * 16 + column];
    }
    return static_cast<std::uint32_t>(permute(out, 32, P));
}

// Runs sixteen rounds on a big-endian block. After IP, each round moves r into l and makes l ^
// feistel(r, k) the new r. Decryption only reverses the key order. The halves are joined as r then
// l before FP, which undoes the last swap. The whole input is read before out is written, so the
// two may share a buffer.
void cryptBlock(const TSubKeys& keys, bool decrypt, const unsigned char in[8], unsigned char out[8])
{
    std::uint64_t block = 0;
    for (int i = 0; i < 8; ++i)
        block = (block << 8) | in[i];
    const std::uint64_t ip = permute(block, 64, IP);
    std::uint32_t l = static_cast<std::uint32_t>(ip >> 32);
    std::uint32_t r = static_cast<std::uint32_t>(ip);
    for (int round = 0; round < 16; ++round) {
        const std::uint64_t k = keys[static_cast<std::size_t>(decrypt ? 15 - round : round)];
        const std::uint32_t next = l ^ feistel(r, k);
        l = r;
        r = next;
    }
    const std::uint64_t result = permute((static_cast<std::uint64_t>(r) << 32) | l, 64, FP);
    for (int i = 7; i >= 0; --i)
        out[i] = static_cast<unsigned char>(result >> (8 * (7 - i)));
}

// Keeps the key's first eight bytes and zero-fills the rest, so bytes past the eighth have no
// effect and a shorter key acts as if NUL-padded.
std::array<unsigned char, 8> keyBytes(const QByteArray& key)
{
    std::array<unsigned char, 8> k{};
    for (int i = 0; i < 8 && i < key.size(); ++i)
        k[static_cast<std::size_t>(i)] = static_cast<unsigned char>(key.at(i));
    return k;
}

// Expands the key once and runs each whole block on its own. A 20-byte input gives 2 blocks and a
// 16-byte result.
QByteArray ecb(const QByteArray& data, const QByteArray& key, bool decrypt)
{
    const auto k = keyBytes(key);
    const TSubKeys keys = subKeys(k.data());
    const qsizetype blocks = data.size() / 8;
    QByteArray out(blocks * 8, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    for (qsizetype b = 0; b < blocks; ++b)
        cryptBlock(keys, decrypt, in + 8 * b, o + 8 * b);
    return out;
}

// Gives the value of one hexadecimal digit in either case, or -1 for any other character;
// DecryptStrHex uses it both to check and to convert.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

}  // namespace

namespace DesEncrypt {

void EncryptBlock(const unsigned char key[8], const unsigned char in[8], unsigned char out[8])
{
    cryptBlock(subKeys(key), false, in, out);
}

void DecryptBlock(const unsigned char key[8], const unsigned char in[8], unsigned char out[8])
{
    cryptBlock(subKeys(key), true, in, out);
}

QByteArray EncryptEcb(const QByteArray& data, const QByteArray& key)
{
    return ecb(data, key, false);
}

QByteArray DecryptEcb(const QByteArray& data, const QByteArray& key)
{
    return ecb(data, key, true);
}

QByteArray TextBytes(const QString& text)
{
    // The codec is looked up by name and can be invalid. The fallback is logged on every call and
    // gives UTF-8 bytes, which differ from GB18030 bytes for Chinese text.
    QStringEncoder gbk("GB18030");
    if (gbk.isValid())
        return gbk.encode(text);
    WriteLog(QStringLiteral("DesEncrypt.TextBytes: GB18030 is not available; text taken as UTF-8"));
    return text.toUtf8();
}

QString BytesText(const QByteArray& bytes)
{
    QStringDecoder gbk("GB18030");
    if (gbk.isValid())
        return gbk.decode(bytes);
    WriteLog(QStringLiteral("DesEncrypt.BytesText: GB18030 is not available; text taken as UTF-8"));
    return QString::fromUtf8(bytes);
}

}  // namespace DesEncrypt

QString EncryptStrHex(const QString& text, const QString& key, QString* error)
{
    // The error is cleared first, so an empty text gives an empty result with an empty error.
    setError(error, QString());
    if (text.isEmpty())
        return QString();
    if (text.endsWith(QChar(0))) {
        setError(error, QStringLiteral("Error: the last char is NULL char."));
        return QString();
    }
    QByteArray data = DesEncrypt::TextBytes(text);
    // Rounds up to a multiple of eight: 5 bytes give 8, 8 stay 8, 9 give 16. These NUL bytes are
    // why a trailing NUL is refused above.
    const qsizetype padded = (data.size() + 7) / 8 * 8;
    data.append(padded - data.size(), '\0');
    const QByteArray cipher = DesEncrypt::EncryptEcb(data, DesEncrypt::TextBytes(key));
    return QString::fromLatin1(cipher.toHex());
}

QString DecryptStrHex(const QString& hexText, const QString& key, QString* error)
{
    setError(error, QString());
    QByteArray data;
    data.reserve(hexText.size() / 2);
    // Every character is checked before any byte is made, so one bad digit anywhere gives an empty
    // result, never a partial one.
    for (qsizetype i = 0; i < hexText.size(); ++i) {
        if (hexValue(hexText.at(i)) < 0) {
            setError(error, QStringLiteral("Error: not a Hex String"));
            return QString();
        }
    }
    // A lone last digit is skipped, so "abc" gives the one byte 0xab. A byte count that is not a
    // multiple of eight loses its partial last block in DecryptEcb.
    for (qsizetype i = 0; i + 1 < hexText.size(); i += 2)
        data.append(static_cast<char>(hexValue(hexText.at(i)) * 16 + hexValue(hexText.at(i + 1))));
    QByteArray plain = DesEncrypt::DecryptEcb(data, DesEncrypt::TextBytes(key));
    // Removes the padding added by EncryptStrHex, together with any NUL bytes the text itself
    // ended with.
    while (!plain.isEmpty() && plain.back() == '\0')
        plain.chop(1);
    return DesEncrypt::BytesText(plain);
}
