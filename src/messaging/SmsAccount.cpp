/*
 * Keeps the shared gateway account in the single t_parameter row. Read fetches the name and
 * password, and when the password is not yet a 32-character digest it hashes it and writes it
 * back. Save writes the host, name and digest together. StoredPassword and IsClearValue share the
 * kDigestLength rule, so a stored digest is never hashed a second time.
 */
#include "SmsAccount.h"

#include "core/Log.h"
#include "core/MD5Unit.h"

#include <QSqlError>
#include <QSqlQuery>

namespace SmsAccount {

namespace {
constexpr int kDigestLength = 32;
}

QString StoredPassword(const QString& typed)
{
    // An empty or 32-character text comes back unchanged, which keeps a digest that passes through
    // Read or Save again from being hashed twice.
    if (typed.isEmpty() || typed.size() == kDigestLength)
        return typed;
    return MD5Hex(typed);
}

bool IsClearValue(const QString& stored)
{
    return !stored.isEmpty() && stored.size() != kDigestLength;
}

bool Read(QSqlDatabase db, QString* userCode, QString* password)
{
    QSqlQuery q(db);
    // No row and a failed query both give false, but only a query error is logged; an empty table
    // is not.
    if (!q.exec(QStringLiteral("select smsuser, smspass from t_parameter")) || !q.next()) {
        if (q.lastError().isValid())
            WriteLog(QStringLiteral("Open: select smsuser, smspass from t_parameter ** ") + q.lastError().text());
        return false;
    }
    *userCode = q.value(0).toString();
    const QString stored = q.value(1).toString();
    *password = stored;
    if (!IsClearValue(stored))
        return true;
    *password = StoredPassword(stored);
    QSqlQuery u(db);
    // The where clause matches the old clear value, so only a row still holding it is rewritten.
    u.prepare(QStringLiteral("update t_parameter set smspass=? where smspass=?"));
    u.addBindValue(*password);
    u.addBindValue(stored);
    if (!u.exec())
        WriteLog(QStringLiteral("UpdateData: smspass\r\n") + u.lastError().text());
    return true;
}

bool Save(QSqlDatabase db, const QString& host, const QString& userCode, const QString& password)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update t_parameter set smshost=?, smsuser=?, smspass=?"));
    q.addBindValue(host);
    q.addBindValue(userCode);
    q.addBindValue(StoredPassword(password));
    if (q.exec())
        return true;
    WriteLog(QStringLiteral("UpdateData: smshost,smsuser\r\n") + q.lastError().text());
    return false;
}

}  // namespace SmsAccount
