/*
 * Makes and checks stored password hashes of the form scheme$iterations$salt$key. Make draws a
 * 16-byte salt from the system generator, derives a 32-byte key through derive (the caller's
 * TDerive, or PBKDF2-HMAC-SHA256 when it is empty) and joins the four parts. Verify splits and
 * validates a stored text with parse, derives again with its salt and iteration count and compares
 * the keys in constant time. IsHashed runs parse alone, and Decoy spends one derivation with a
 * fixed salt and throws the result away.
 */
#include "PasswordHash.h"
#include "Log.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltLength = 16;
constexpr int KeyLength = 32;
// Stored texts asking for more work than this are not trusted (a text in the
// database must not be able to stall a login for minutes).
constexpr int MaxIterations = 10000000;

QByteArray derive(const PasswordHash::TDerive& with, const QString& password, const QByteArray& salt,
                  int iterations)
{
    // An empty std::function tests false, so Pbkdf2 is used; both paths get the password as UTF-8
    // bytes.
    return with ? with(password.toUtf8(), salt, iterations)
                : PasswordHash::Pbkdf2(password.toUtf8(), salt, iterations);
}

bool decodeBase64(const QString& text, QByteArray* out)
{
    // With this option, a character outside the alphabet fails the decode instead of being
    // skipped.
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *out = result.decoded;
    return true;
}

struct TStored {
    int Iterations = 0;
    QByteArray Salt;
    QByteArray Key;
};

bool parse(const QString& stored, TStored* out)
{
    // Base64 never contains '$', so a well-formed text splits into exactly four parts.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    // The round trip through QString::number rejects forms toInt accepts but Make never writes,
    // e.g. "0120000" reads as 120000 but prints as "120000".
    if (!ok || iterations < 1 || iterations > MaxIterations || parts.at(1) != QString::number(iterations))
        return false;
    QByteArray salt;
    QByteArray key;
    if (!decodeBase64(parts.at(2), &salt) || !decodeBase64(parts.at(3), &key))
        return false;
    // A key of any other length could never equal a derived key, so it is rejected here.
    if (salt.isEmpty() || key.size() != KeyLength)
        return false;
    out->Iterations = iterations;
    out->Salt = salt;
    out->Key = key;
    return true;
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Every byte is XORed into diff with no early exit, so the time taken does not depend on where
    // the first difference lies.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

}  // namespace

namespace PasswordHash {

QByteArray Pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations, KeyLength);
}

QString Make(const QString& password, int iterations, const TDerive& with)
{
    if (password.isEmpty())
        return QString();
    // Out-of-range counts fall back to the default instead of failing, so the written count always
    // passes parse again.
    if (iterations < 1 || iterations > MaxIterations)
        iterations = DefaultIterations;
    // 16 / 4 = 4 words of 32 bits give the 16 salt bytes.
    std::array<quint32, SaltLength / 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), SaltLength);
    const QByteArray key = derive(with, password, salt, iterations);
    // "!" splits into one part, so parse rejects it: IsHashed is false and Verify never matches
    // it.
    if (key.size() != KeyLength) {
        // Never the empty text: that is the stored form of the empty password.
        WriteLog(QStringLiteral("PasswordHash.Make: the key derivation failed"));
        return QStringLiteral("!");
    }
    // E.g. "pbkdf2-sha256$120000$" followed by 24 Base64 characters of salt, a "$" and 44 of key.
    return Scheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool IsHashed(const QString& stored)
{
    TStored s;
    return parse(stored, &s);
}

bool Verify(const QString& password, const QString& stored, const TDerive& with)
{
    if (stored.isEmpty())
        return password.isEmpty();  // the stored form of the empty password
    TStored s;
    if (!parse(stored, &s))
        return false;
    // The iteration count comes from the stored text and is at most MaxIterations, since parse
    // checked it.
    return equalConstantTime(derive(with, password, s.Salt, s.Iterations), s.Key);
}

void Decoy(const QString& password, int iterations, const TDerive& with)
{
    // Clamped as in Make, so a decoy costs what Make would at the same count.
    if (iterations < 1 || iterations > MaxIterations)
        iterations = DefaultIterations;
    static const QByteArray salt(SaltLength, '\x5a');
    derive(with, password, salt, iterations);
}

}  // namespace PasswordHash
