/*
 * Manages PostgreSQL login roles for the program's users: Install runs a bundled script and
 * nv_sync_all once, and the other methods each call one nv_* server function with bound values
 * through run. Every method first requires an open connection on the QPSQL driver. Each failure is
 * written to the log as "TServerRoles.<operation>: <text>" and copied to the optional error
 * string. Passwords are turned into scram-sha-256 verifiers by libpq on the client, so the server
 * functions and ALTER ROLE receive only the verifier. IsInstalled reports whether nv_sync_all
 * exists.
 */
#include "ServerRoles.h"
#include "Log.h"
#include "SchemaInstaller.h"
#include "SqlText.h"
#include "TransactionGuard.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <libpq-fe.h>

namespace {

// Always returns false, so callers can write "return fail(...)". The log line is written even when
// error is null.
bool fail(const QString& operation, const QString& text, QString* error)
{
    WriteLog(QStringLiteral("TServerRoles.") + operation + QStringLiteral(": ") + text);
    if (error)
        *error = text;
    return false;
}

// The server's own message without its "ERROR:" and context lines.
QString serverMessage(const QSqlError& error)
{
    // Keeps only the first line of the server's text. For example, "ERROR:  role x
    // exists\nCONTEXT: ..." becomes "role x exists".
    QString text = error.databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (text.startsWith(QLatin1String("ERROR:")))
        text = text.mid(6).trimmed();
    // The driver's own text is used when the server gave none, for example when the connection
    // failed.
    return text.isEmpty() ? error.text() : text;
}

bool isPostgres(const QSqlDatabase& db)
{
    // A closed connection, or any other driver, counts as not PostgreSQL, so every public method
    // refuses it.
    return db.isOpen() && db.driverName() == QLatin1String("QPSQL");
}

// One statement with bound values; the first column of its first row in `value`.
bool run(const QSqlDatabase& db, const QString& operation, const QString& sql, const QVariantList& values,
         QString* error, QVariant* value = nullptr)
{
    // The check is repeated here because the Sync and role methods call run directly.
    if (!isPostgres(db))
        return fail(operation, QStringLiteral("用户角色只用于服务器上的数据库（PostgreSQL）。"), error);
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return fail(operation, q.lastError().text(), error);
    // Values are bound by position, in the order of the "?" marks.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return fail(operation, serverMessage(q.lastError()), error);
    if (value)
        *value = q.next() ? q.value(0) : QVariant();
    return true;
}

PGconn* connectionOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Only a handle carrying one of these two type names is read. Any other handle gives null,
    // which ScramVerifier reports as no connection.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The QVariant holds the pointer itself, so constData points at the PGconn*.
    return *static_cast<PGconn* const*>(handle.constData());
}

// The owner of the database must make the roles: it owns the functions that do so.
bool checkOwner(const QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    // Returns one row: the connected role, the database owner, and whether that role may create
    // roles, either through CREATEROLE or as superuser.
    if (!q.exec(QStringLiteral("SELECT current_user, pg_get_userbyid(d.datdba), r.rolcreaterole OR r.rolsuper "
                               "FROM pg_database d, pg_roles r WHERE d.datname = current_database() "
                               "AND r.rolname = current_user"))
        || !q.next())
        return fail(QStringLiteral("Install"), q.lastError().text(), error);
    const QString me = q.value(0).toString();
    const QString owner = q.value(1).toString();
    // Any role other than the owner is refused, even a superuser.
    if (me != owner)
        return fail(QStringLiteral("Install"),
                    QStringLiteral("用户角色要由数据库的所有者 %1 设置，当前连接的角色是 %2。").arg(owner, me), error);
    if (!q.value(2).toBool())
        return fail(QStringLiteral("Install"),
                    QStringLiteral("数据库的所有者 %1 不能创建角色：请数据库管理员执行一次 ALTER ROLE \"%1\" CREATEROLE。")
                        .arg(owner),
                    error);
    return true;
}

}  // namespace

bool TServerRoles::IsInstalled(const QSqlDatabase& db)
{
    if (!isPostgres(db))
        return false;
    QSqlQuery q(db);
    // to_regprocedure yields NULL rather than an error for a missing function. A failing query
    // also gives false.
    return q.exec(QStringLiteral("SELECT to_regprocedure('public.nv_sync_all()') IS NOT NULL")) && q.next()
        && q.value(0).toBool();
}

bool TServerRoles::Install(const QSqlDatabase& db, int* usersMade, QString* error)
{
    const QString operation = QStringLiteral("Install");
    if (!isPostgres(db))
        return fail(operation, QStringLiteral("用户角色只用于服务器上的数据库（PostgreSQL）。"), error);
    if (!checkOwner(db, error))
        return false;
    // The script is read from the program's Qt resources, not from disk.
    QFile file(QStringLiteral(":/db/server/roles.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(operation, QStringLiteral("缺少角色脚本 ") + file.fileName(), error);
    const QStringList statements = TSchemaInstaller::SplitStatements(QString::fromUtf8(file.readAll()));

    // The script and the first sync share one transaction. Each early return below skips Commit.
    TTransactionGuard guard(db);
    if (!guard.Begun())
        return fail(operation, guard.LastError(), error);
    for (const QString& statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            return fail(operation, serverMessage(q.lastError()), error);
    }
    QVariant made;
    // The value nv_sync_all returns is reported as the number of users made.
    if (!run(db, operation, QStringLiteral("SELECT nv_sync_all()"), {}, error, &made))
        return false;
    if (!guard.Commit())
        return fail(operation, guard.LastError(), error);
    // usersMade is written only after a successful commit.
    if (usersMade)
        *usersMade = made.toInt();
    return true;
}

bool TServerRoles::SyncGroup(const QSqlDatabase& db, int groupCode, QString* error)
{
    return run(db, QStringLiteral("SyncGroup"), QStringLiteral("SELECT nv_sync_group(?)"), {groupCode}, error);
}

bool TServerRoles::SyncUser(const QSqlDatabase& db, const QString& login, QString* error)
{
    return run(db, QStringLiteral("SyncUser"), QStringLiteral("SELECT nv_sync_user(?)"), {login}, error);
}

QString TServerRoles::ScramVerifier(const QSqlDatabase& db, const QString& login, const QString& password,
                                    QString* error)
{
    // isPostgres is checked first, so no other driver's handle is read.
    PGconn* connection = isPostgres(db) ? connectionOf(db) : nullptr;
    if (!connection) {
        fail(QStringLiteral("ScramVerifier"), QStringLiteral("没有 PostgreSQL 连接。"), error);
        return {};
    }
    const QByteArray pw = password.toUtf8();
    const QByteArray role = RoleName(login).toUtf8();
    // The name given to libpq is RoleName(login), not the bare login. The algorithm is named
    // explicitly. A null result means failure, and libpq's message is logged.
    char* made = PQencryptPasswordConn(connection, pw.constData(), role.constData(), "scram-sha-256");
    if (!made) {
        fail(QStringLiteral("ScramVerifier"), QString::fromUtf8(PQerrorMessage(connection)).trimmed(), error);
        return {};
    }
    const QString verifier = QString::fromLatin1(made);
    // The string belongs to libpq; it is copied before being freed with PQfreemem.
    PQfreemem(made);
    return verifier;
}

bool TServerRoles::CreateUserRole(const QSqlDatabase& db, const QString& login, const QString& password,
                                  QString* error)
{
    QVariant verifier;  // null: no password yet
    // An empty password binds a null verifier. Otherwise a failing ScramVerifier returns an empty
    // string, which stops here.
    if (!password.isEmpty()) {
        const QString made = ScramVerifier(db, login, password, error);
        if (made.isEmpty())
            return false;
        verifier = made;
    }
    return run(db, QStringLiteral("CreateUserRole"), QStringLiteral("SELECT nv_role_create(?, ?)"),
               {login, verifier}, error);
}

bool TServerRoles::SetPassword(const QSqlDatabase& db, const QString& login, const QString& password, QString* error)
{
    const QString verifier = ScramVerifier(db, login, password, error);
    if (verifier.isEmpty())
        return false;
    return run(db, QStringLiteral("SetPassword"), QStringLiteral("SELECT nv_role_password(?, ?)"), {login, verifier},
               error);
}

bool TServerRoles::RenameUserRole(const QSqlDatabase& db, const QString& oldLogin, const QString& newLogin,
                                  QString* error)
{
    return run(db, QStringLiteral("RenameUserRole"), QStringLiteral("SELECT nv_role_rename(?, ?)"),
               {oldLogin, newLogin}, error);
}

bool TServerRoles::DisableUserRole(const QSqlDatabase& db, const QString& login, QString* error)
{
    return run(db, QStringLiteral("DisableUserRole"), QStringLiteral("SELECT nv_role_disable(?)"), {login}, error);
}

bool TServerRoles::DropUserRole(const QSqlDatabase& db, const QString& login, QString* error)
{
    return run(db, QStringLiteral("DropUserRole"), QStringLiteral("SELECT nv_role_drop(?)"), {login}, error);
}

bool TServerRoles::SetFirstPassword(const QSqlDatabase& db, const QString& login, const QString& password, bool* set,
                                    QString* error)
{
    // Cleared first, so every failure path leaves *set false.
    if (set)
        *set = false;
    const QString verifier = ScramVerifier(db, login, password, error);
    if (verifier.isEmpty())
        return false;
    QVariant done;
    if (!run(db, QStringLiteral("SetFirstPassword"), QStringLiteral("SELECT nv_role_first_password(?, ?)"),
             {login, verifier}, error, &done))
        return false;
    if (set)
        *set = done.toBool();
    return true;
}

bool TServerRoles::ChangeOwnPassword(const QSqlDatabase& db, const QString& login, const QString& password,
                                     QString* error)
{
    // SessionLogin is empty for a session role without RolePrefix, so such a session matches only
    // an empty login.
    if (SessionLogin(db) != login)
        return fail(QStringLiteral("ChangeOwnPassword"), QStringLiteral("只能修改本人连接所用角色的密码。"), error);
    const QString verifier = ScramVerifier(db, login, password, error);
    if (verifier.isEmpty())
        return false;
    // ALTER ROLE can be neither prepared nor given bound values: the verifier (made
    // above, base64 and "$:" only) goes in quotes.
    QSqlQuery q(db);
    // SESSION_USER targets the connected role itself, not a name built from login.
    if (!q.exec(QStringLiteral("ALTER ROLE SESSION_USER PASSWORD ") + SqlText::Quoted(verifier)))
        return fail(QStringLiteral("ChangeOwnPassword"), serverMessage(q.lastError()), error);
    return true;
}

QString TServerRoles::SessionLogin(const QSqlDatabase& db)
{
    if (!isPostgres(db))
        return {};
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT session_user")) || !q.next())
        return {};
    const QString role = q.value(0).toString();
    // A role named RolePrefix() followed by "alice" yields "alice". Any role without the prefix
    // yields an empty string.
    return role.startsWith(RolePrefix()) ? role.mid(RolePrefix().size()) : QString();
}
