#pragma once
#include <QByteArray>
#include <QString>

// MD5 (RFC 1321) of a text in the form older versions stored passwords and
// checksums: 32 lower-case hexadecimal digits.
//
// The message is built from the UTF-16 code units of the text the way the old
// code packed them into 32-bit little-endian words: code unit k is or-ed into
// byte k, and its high byte (when the unit is above 255) into byte k + 1 — except
// when k + 1 is a multiple of four, where it falls off the end of the word. The
// length in the padding is the number of code units times eight bits; the high
// byte of the last unit can therefore land on the 0x80 byte that starts the
// padding, and is or-ed into it.
//
// For texts of characters below 256 this is the standard MD5 of those bytes.
QString MD5Hex(const QString& text);

namespace MD5Unit {

// The padded message (a multiple of 64 bytes) that MD5Hex digests.
QByteArray PaddedMessage(const QString& text);
// MD5 of a message that is already padded (a multiple of 64 bytes): the 16 bytes
// of the digest. With the standard padding this is the ordinary MD5.
QByteArray DigestPadded(const QByteArray& padded);
// The standard padding of `data` (0x80, zeros, the bit length in 64 bits).
QByteArray StandardPadding(const QByteArray& data);

}  // namespace MD5Unit
