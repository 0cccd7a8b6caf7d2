#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Stored form of user passwords: "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>",
// a salted PBKDF2-HMAC-SHA256 hash. An empty password is stored as an empty text.
namespace PasswordHash {
constexpr int DefaultIterations = 120000;

// The key derivation behind every hash made or checked: the costly step. The login
// takes one as a parameter, so that it can be counted; an empty one is Pbkdf2.
using TDerive = std::function<QByteArray(const QByteArray& password, const QByteArray& salt, int iterations)>;
QByteArray Pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations);

QString Make(const QString& password, int iterations = DefaultIterations, const TDerive& derive = {});
bool IsHashed(const QString& stored);  // the stored text is in the form above (never the empty text)
// True when `password` matches a stored hash (constant-time comparison), or when both
// are empty. A stored text in no valid form never matches.
bool Verify(const QString& password, const QString& stored, const TDerive& derive = {});
// One derivation of `password` at `iterations`, as long as Make or Verify take, whose
// result is thrown away: what a check that needs no hash spends instead, so that its
// answer takes the same time.
void Decoy(const QString& password, int iterations = DefaultIterations, const TDerive& derive = {});
}  // namespace PasswordHash
