#pragma once
#include <QByteArray>
#include <QString>

// DES (FIPS 46) in ECB mode, and the hexadecimal text form of it that older
// databases hold in emp_info.emp_pwd and in some settings.
//
// This is here to read what older versions wrote; nothing new is stored in it
// (user passwords are stored with PasswordHash).
namespace DesEncrypt {

// Encrypts or decrypts one 8-byte block with an 8-byte key (the parity bits of
// the key are ignored, as FIPS 46 says). `in` and `out` may be the same.
void EncryptBlock(const unsigned char key[8], const unsigned char in[8], unsigned char out[8]);
void DecryptBlock(const unsigned char key[8], const unsigned char in[8], unsigned char out[8]);

// ECB over whole blocks. The key is its first eight bytes, padded with NUL bytes
// when shorter. A trailing partial block of `data` is left out.
QByteArray EncryptEcb(const QByteArray& data, const QByteArray& key);
QByteArray DecryptEcb(const QByteArray& data, const QByteArray& key);

// The bytes of a text as older versions encrypted them (the Chinese ANSI code
// page, GBK, of which GB18030 is the superset), and back.
QByteArray TextBytes(const QString& text);
QString BytesText(const QByteArray& bytes);

}  // namespace DesEncrypt

// The text (as GBK bytes) padded with NUL bytes to a multiple of eight bytes,
// DES-ECB encrypted with the first eight bytes of `key`, written as lower-case
// hexadecimal (two digits a byte). An empty text gives an empty result. A text
// whose last character is NUL cannot be told from its padding and is refused:
// the result is empty and *error is "Error: the last char is NULL char.".
QString EncryptStrHex(const QString& text, const QString& key, QString* error = nullptr);

// The reverse: pairs of hexadecimal digits (either case) give the bytes (an odd
// last digit is ignored), which are decrypted block by block; trailing NUL bytes
// are removed. Any character that is not a hexadecimal digit gives an empty result
// and *error "Error: not a Hex String".
QString DecryptStrHex(const QString& hexText, const QString& key, QString* error = nullptr);
