#pragma once
#include "ConnectionParams.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <QString>

// What the user is told about the database a workstation uses: a short name of it for
// the title and status bars, and why a connection to it failed, told apart (the server
// cannot be reached, the database is not on it, the login was refused, the database is
// not a Norvale one, is empty or unfinished) in Chinese, with the driver's own text
// kept as the detail.
namespace ConnectionInfo {

// "shop.db" for a file, "服务器 host/dbname" for a server database ("本机" when the
// host is a local socket or not given).
QString Label(const TConnectionParams& params);
// The full description: the file's path, or the server's conninfo without a password.
QString FullName(const TConnectionParams& params);

enum class TFailure { FileProblem, Unreachable, DatabaseMissing, WrongPassword, NotNorvale, Empty, Incomplete, Other };

struct TExplained {
    TFailure Kind = TFailure::Other;
    QString Headline;  // one line, e.g. "无法连接数据库服务器"
    QString Advice;    // what to check or do
    QString Detail;    // the driver's (or the program's) own text
};

// Tells apart the failures of connecting to `params` from the error text the data
// module gave (libpq's texts, and the program's own for a database that is not ours,
// empty or unfinished).
TFailure Classify(const TConnectionParams& params, const QString& error);
TExplained Explain(const TConnectionParams& params, const QString& error);

// What a failure of the connection itself while a database is being opened says: the
// server refused or dropped the connection, or is starting up or shutting down.
inline const QString ServerUnavailableText = QStringLiteral("数据库服务器正在重新启动或无法连接，请稍后再试。");
// Whether an engine error (PostgreSQL SQLSTATE and the driver's text) is such a failure:
// SQLSTATE class 08, 57P01-57P03, and libpq's texts for a refused, lost or timed-out
// connection and for a server that is starting up or shutting down.
bool IsConnectionFailure(const QString& code, const QString& text);
// ServerUnavailableText with the driver's text as its detail (DatabaseErrorText::Marker).
QString ServerUnavailable(const QString& driverText);
// The message for a statement that failed while `db` was being opened: a connection
// failure (by its code or text, or because the connection is found lost) gives
// ServerUnavailable(); anything else `what` + "：" + the driver's text, or `what` alone
// with a note that the database gave no reason when it gave no text.
QString OpenFailure(const QSqlDatabase& db, const QString& what, const QSqlError& error);

}  // namespace ConnectionInfo
