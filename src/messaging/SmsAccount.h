#pragma once
#include <QSqlDatabase>
#include <QString>

// The shared gateway account of t_parameter (smsHost, smsUser, smsPass). The password
// is kept as the gateway receives it: the 32-digit MD5Hex digest of what the user
// typed. A value that is not 32 characters long is a clear password of an older
// version; reading it replaces it by its digest, so it is read in clear once.
namespace SmsAccount {

// What is stored and sent for a typed password: a text of exactly 32 characters is
// taken as a digest already, any other non-empty text becomes MD5Hex of it; an empty
// text stays empty (no account).
QString StoredPassword(const QString& typed);
// True when `stored` is a clear value of an older version (not 32 characters, not empty).
bool IsClearValue(const QString& stored);

// Reads the shared account; a clear password is replaced by its digest in the table
// (a failure to write it back is logged, the digest is returned either way). False
// when the table could not be read.
bool Read(QSqlDatabase db, QString* userCode, QString* password);
// Writes host, account name and the digest of `password` (see StoredPassword).
bool Save(QSqlDatabase db, const QString& host, const QString& userCode, const QString& password);

}  // namespace SmsAccount
