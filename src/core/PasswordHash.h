#pragma once
#include <QString>

// Stored form of user passwords: "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>",
// a salted PBKDF2-HMAC-SHA256 hash. An empty password is stored as an empty text.
namespace PasswordHash {
constexpr int DefaultIterations = 120000;
QString Make(const QString& password, int iterations = DefaultIterations);
bool IsHashed(const QString& stored);  // the stored text is in the form above (never the empty text)
// True when `password` matches a stored hash (constant-time comparison), or when both
// are empty. A stored text in no valid form never matches.
bool Verify(const QString& password, const QString& stored);
}  // namespace PasswordHash
