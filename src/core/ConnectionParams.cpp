#include "ConnectionParams.h"
#include "ServerRoles.h"

#include "ConnectionInfo.h"

#include "DatabaseBusy.h"
#include "Log.h"
#include "Messages.h"
#include "PgSQLClass.h"
#include "SafeFile.h"
#include "TransactionGuard.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSysInfo>
#include <QThread>

#include <ctime>

TConnectionParams TConnectionParams::SQLite(const QString& file)
{
    TConnectionParams p;
    p.FileMode = true;
    p.File = file;
    return p;
}

TConnectionParams TConnectionParams::Postgres(const QString& conninfo)
{
    TConnectionParams p;
    p.FileMode = false;
    p.ConnInfo = conninfo;
    return p;
}

TConnectionParams TConnectionParams::AsUserRole(const QString& login, const QString& password) const
{
    TConnectionParams p = *this;
    QStringList parts;
    for (const auto& [key, value] : ParseConnInfo(ConnInfo))
        if (key != QLatin1String("user") && key != QLatin1String("password"))
            parts << key + QLatin1Char('=') + QuoteConnInfoValue(value);
    parts << QStringLiteral("user=") + QuoteConnInfoValue(TServerRoles::RoleName(login));
    if (!password.isEmpty())
        parts << QStringLiteral("password=") + QuoteConnInfoValue(password);
    p.ConnInfo = parts.join(QLatin1Char(' '));
    return p;
}

QList<QPair<QString, QString>> ParseConnInfo(const QString& text)
{
    QList<QPair<QString, QString>> out;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        int keyStart = i;
        while (i < n && text[i] != QLatin1Char('=') && !text[i].isSpace())
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n || text[i] != QLatin1Char('='))
            break;
        ++i;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('\'')) {
            ++i;
            while (i < n && text[i] != QLatin1Char('\'')) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text[i++];
            }
            ++i;
        } else {
            while (i < n && !text[i].isSpace())
                value += text[i++];
        }
        if (!key.isEmpty())
            out.append({key, value});
    }
    return out;
}

QString TConnectionParams::Describe() const
{
    if (FileMode)
        return File;
    QStringList parts;
    for (const auto& kv : ParseConnInfo(ConnInfo))
        if (kv.first != QLatin1String("password"))
            parts << kv.first + QLatin1Char('=') + kv.second;
    return QStringLiteral("PostgreSQL ") + parts.join(QLatin1Char(' '));
}

bool LooksLikeSQLiteFile(const QString& file)
{
    // A database open here is not opened a second time: closing that handle would drop
    // SQLite's locks on it (see SafeFile::IsOpenDatabase).
    if (SafeFile::IsOpenDatabaseFile(file))
        return SafeFile::IsOpenDatabase(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(16);
    return head == QByteArray("SQLite format 3\0", 16);
}

namespace {

// Every local-time conversion (each timestamp the PostgreSQL driver reads, each date
// text parsed) asks the C library for the zone; while TZ is not set, glibc reads the
// zone file again each time. Naming the system's own zone file lets it read it once;
// the zone is the same.
void keepLocalZone()
{
    static const bool done = [] {
        if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
            qputenv("TZ", ":/etc/localtime");
            tzset();
        }
        return true;
    }();
    (void)done;
}

}  // namespace

namespace {

// The session settings of each open connection, set again after a reconnect, and
// whether its connection is down (restoring it failed or the user gave up).
struct TSession {
    int StatementTimeoutMs = 0;
    int LockTimeoutMs = DatabaseBusy::WaitMs;
    bool Down = false;
};

QMutex sessionLock;
QHash<QString, TSession>& sessions()
{
    static QHash<QString, TSession> map;
    return map;
}

void registerSession(const QString& connectionName, const TConnectionParams& params)
{
    QMutexLocker lock(&sessionLock);
    TSession& s = sessions()[connectionName];
    s.StatementTimeoutMs = qMax(0, params.StatementTimeoutMs);
    s.LockTimeoutMs = qMax(0, params.LockTimeoutMs);
    s.Down = false;
}

void copySession(const QString& from, const QString& to)
{
    QMutexLocker lock(&sessionLock);
    TSession s = sessions().value(from);
    s.Down = false;
    sessions().insert(to, s);
}

TSession sessionOf(const QString& connectionName)
{
    QMutexLocker lock(&sessionLock);
    return sessions().value(connectionName);
}

void setDown(const QString& connectionName, bool down)
{
    QMutexLocker lock(&sessionLock);
    auto it = sessions().find(connectionName);
    if (it != sessions().end())
        it->Down = down;
}

// The settings every connection of the program runs with.
bool applySession(QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    if (db.driverName() == QLatin1String("QSQLITE")) {
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        return true;
    }
    const TSession s = sessionOf(db.connectionName());
    q.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
    q.exec(QStringLiteral("SET client_min_messages TO warning"));
    // Quoted values rely on a backslash being an ordinary character in a string
    // literal, whatever the server's or the database's default.
    if (!q.exec(QStringLiteral("SET standard_conforming_strings TO on"))) {
        *error = ConnectionInfo::OpenFailure(db, QStringLiteral("无法设置 standard_conforming_strings"), q.lastError());
        return false;
    }
    // A lock held by another session is waited for a while, then the statement fails
    // with DatabaseBusy::Message; a statement running longer than allowed is cancelled.
    for (const auto& [name, ms] : {std::pair{QStringLiteral("lock_timeout"), s.LockTimeoutMs},
                                   std::pair{QStringLiteral("statement_timeout"), s.StatementTimeoutMs}})
        if (!q.exec(QStringLiteral("SET %1 TO %2").arg(name).arg(ms))) {
            *error = ConnectionInfo::OpenFailure(db, QStringLiteral("无法设置 %1").arg(name), q.lastError());
            return false;
        }
    return true;
}

bool sqliteLost(const QSqlDatabase& db, QString* text)
{
    const QString file = db.databaseName();
    if (file.isEmpty() || file == QLatin1String(":memory:") || file.contains(QLatin1String("mode=memory"))
        || db.connectOptions().contains(QLatin1String("QSQLITE_OPEN_READONLY")))
        return false;
    const QFileInfo info(file);
    if (!info.exists()) {
        if (text)
            *text = QStringLiteral("数据库文件不见了：%1").arg(file);
        return true;
    }
    if (!(info.permissions() & QFileDevice::WriteOwner)) {
        if (text)
            *text = QStringLiteral("数据库文件已变成只读：%1").arg(file);
        return true;
    }
    return false;
}

bool inGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Reconnects a lost connection: once on its own unless it is down already, then as
// often as the user asks for it.
bool restore(QSqlDatabase& db, QString* error)
{
    const QString name = db.connectionName();
    QString why;
    if (!sessionOf(name).Down) {
        if (ReconnectConnection(db, &why))
            return true;
        WriteLog(QStringLiteral("ReconnectConnection: ") + why);
    } else {
        why = ConnectionLostText(db);
    }
    while (inGuiThread()
           && Messages::Ask(ConnectionLostText(db) + QStringLiteral("\r\n") + why
                                + QStringLiteral("\r\n数据恢复可用后点“重新连接”；已输入的内容不会丢失。"),
                            QStringLiteral("连接中断"), Messages::TButtons::ReconnectCancel, Messages::TAnswer::Cancel)
               == Messages::TAnswer::Yes) {
        if (ReconnectConnection(db, &why))
            return true;
        WriteLog(QStringLiteral("ReconnectConnection: ") + why);
    }
    setDown(name, true);
    *error = ConnectionLostText(db);
    if (why != *error)
        *error += QStringLiteral("\r\n") + why;
    return false;
}

}  // namespace

QString DefaultApplicationName()
{
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("Norvale") : QStringLiteral("Norvale ") + host;
}

QString QuoteConnInfoValue(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString WithConnInfoDefaults(const QString& connInfo)
{
    bool timeout = false;
    bool application = false;
    for (const auto& kv : ParseConnInfo(connInfo)) {
        timeout = timeout || kv.first.toLower() == QLatin1String("connect_timeout");
        application = application || kv.first.toLower() == QLatin1String("application_name");
    }
    QStringList parts;
    if (!connInfo.trimmed().isEmpty())
        parts << connInfo.trimmed();
    if (!timeout)
        parts << QStringLiteral("connect_timeout=%1").arg(DefaultConnectTimeout);
    if (!application)
        parts << QStringLiteral("application_name=") + QuoteConnInfoValue(DefaultApplicationName());
    return parts.join(QLatin1Char(' '));
}

QString ConnectionLostText(const QSqlDatabase& db)
{
    QString text;
    if (db.driverName() == QLatin1String("QSQLITE") && sqliteLost(db, &text))
        return text;
    if (db.driverName() == QLatin1String("QSQLITE"))
        return QStringLiteral("数据库文件无法使用：%1").arg(db.databaseName());
    return QStringLiteral("与数据库服务器的连接已断开。");
}

bool ConnectionLost(const QSqlDatabase& db)
{
    if (!db.isValid())
        return false;
    if (db.driverName() == QLatin1String("QSQLITE"))
        return sqliteLost(db, nullptr) || (!db.isOpen() && sessionOf(db.connectionName()).Down);
    if (db.driverName() != QLatin1String("QPSQL"))
        return false;
    // The driver closes itself when it finds the connection broken.
    if (TPgSQLClass::ConnectionBroken(db))
        return true;
    QMutexLocker lock(&sessionLock);
    return !db.isOpen() && sessions().contains(db.connectionName());
}

bool ReconnectConnection(QSqlDatabase db, QString* error)
{
    QString text;
    if (db.driverName() == QLatin1String("QSQLITE") && sqliteLost(db, &text)) {
        *error = text;
        return false;
    }
    db.close();
    if (!db.open()) {
        *error = QStringLiteral("无法重新连接数据库：%1").arg(db.lastError().text());
        return false;
    }
    if (!applySession(db, error)) {
        db.close();
        return false;
    }
    setDown(db.connectionName(), false);
    WriteLog(QStringLiteral("ReconnectConnection: 已重新连接数据库（%1）。").arg(db.connectionName()));
    return true;
}

bool EnsureConnection(QSqlDatabase db, QString* error)
{
    if (!ConnectionLost(db))
        return true;
    if (TTransactionGuard::Depth(db) > 0) {
        *error = ConnectionLostText(db);
        return false;
    }
    return restore(db, error);
}

bool RecoverConnection(QSqlDatabase db, QString* error)
{
    if (!ConnectionLost(db))
        return false;
    // The server rolled back the transaction the loss cut off: what remains of it
    // must not run on a new connection outside it.
    if (TTransactionGuard::Depth(db) > 0) {
        *error = ConnectionLostText(db) + QStringLiteral("\r\n") + *error;
        return false;
    }
    return restore(db, error);
}

QSqlDatabase OpenConnection(const TConnectionParams& params, const QString& connectionName, QString* error,
                            bool create)
{
    keepLocalZone();
    auto fail = [&](const QString& msg) {
        if (error)
            *error = msg;
        RemoveConnection(connectionName);
        return QSqlDatabase();
    };

    if (params.FileMode) {
        const QFileInfo info(params.File);
        if (params.File.isEmpty())
            return fail(QStringLiteral("没有指定数据库文件。"));
        if (!info.exists() && !create)
            return fail(QStringLiteral("数据库文件不存在：%1").arg(params.File));
        if (info.exists() && info.size() > 0 && !LooksLikeSQLiteFile(params.File))
            return fail(QStringLiteral("文件不是 SQLite 数据库：%1").arg(params.File));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(params.File);
        // A lock held by another program is waited for a few seconds, then the
        // statement fails with DatabaseBusy::Message.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(DatabaseBusy::WaitMs));
        if (!db.open())
            return fail(DatabaseBusy::Text(db.lastError()));
        QSqlQuery q(db);
        // A damaged file fails here, before anything is written to it.
        if (!q.exec(QStringLiteral("PRAGMA schema_version")) || !q.next()) {
            if (DatabaseBusy::IsBusy(q.lastError()))
                return fail(DatabaseBusy::Text(q.lastError()));
            return fail(QStringLiteral("数据库文件已损坏或不是 SQLite 数据库：%1 %2")
                            .arg(params.File, q.lastError().text()));
        }
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        // WAL rewrites the file header, so it is switched on only for our own databases
        // (or a new, empty one): a foreign file must stay byte for byte as it was.
        const bool ours = q.exec(QStringLiteral("select count(*), sum(name = 'schema_version') from sqlite_master"))
            && q.next() && (q.value(0).toInt() == 0 || q.value(1).toInt() > 0);
        if (ours) {
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        }
        registerSession(connectionName, params);
        return db;
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    QStringList options;
    for (const auto& kv : ParseConnInfo(WithConnInfoDefaults(params.ConnInfo))) {
        const QString key = kv.first.toLower();
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
            db.setHostName(kv.second);
        else if (key == QLatin1String("port"))
            db.setPort(kv.second.toInt());
        else if (key == QLatin1String("dbname"))
            db.setDatabaseName(kv.second);
        else if (key == QLatin1String("user"))
            db.setUserName(kv.second);
        else if (key == QLatin1String("password"))
            db.setPassword(kv.second);
        else if (kv.second.contains(QLatin1Char(';')))
            // the driver joins the options with ";" and turns each one into a blank
            return fail(QStringLiteral("连接参数 %1 的值不能含有分号。").arg(kv.first));
        else
            options << kv.first + QLatin1Char('=') + QuoteConnInfoValue(kv.second);
    }
    if (!options.isEmpty())
        db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        // Refused, dropped, or the server is starting up or shutting down: try again
        // later. Anything else (no such database, wrong password) is told as it is.
        const QSqlError failure = db.lastError();
        if (failure.text().trimmed().isEmpty()
            || ConnectionInfo::IsConnectionFailure(failure.nativeErrorCode(), failure.text()))
            return fail(ConnectionInfo::ServerUnavailable(failure.text()));
        return fail(QStringLiteral("无法连接 PostgreSQL 服务器（%1）：%2").arg(params.Describe(), failure.text()));
    }
    registerSession(connectionName, params);
    QString sessionError;
    if (!applySession(db, &sessionError))
        return fail(sessionError);
    // A workstation should connect with a role that owns the database, not a superuser.
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select current_user, rolsuper from pg_roles where rolname = current_user")) && q.next()
        && q.value(1).toBool())
        WriteLog(QStringLiteral("OpenConnection: 以超级用户 %1 连接了 PostgreSQL（%2）。请改用拥有数据库的专用角色，见 README 的服务器模式一节。")
                     .arg(q.value(0).toString(), params.Describe()));
    return db;
}

QSqlDatabase CloneConnection(const QString& sourceConnectionName, const QString& connectionName, QString* error)
{
    auto fail = [&](const QString& msg) {
        if (error)
            *error = msg;
        RemoveConnection(connectionName);
        return QSqlDatabase();
    };
    QSqlDatabase db = QSqlDatabase::cloneDatabase(sourceConnectionName, connectionName);
    if (!db.isValid())
        return fail(QStringLiteral("没有连接 %1。").arg(sourceConnectionName));
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    const QString file = db.databaseName();
    if (sqlite
        && (file.isEmpty() || file == QLatin1String(":memory:") || file.contains(QLatin1String("mode=memory"))))
        return fail(QStringLiteral("内存中的数据库不能再次连接。"));
    if (!db.open())
        return fail(db.lastError().text());
    copySession(sourceConnectionName, connectionName);
    QString sessionError;
    if (!applySession(db, &sessionError))
        return fail(sessionError);
    return db;
}

void RemoveConnection(const QString& connectionName)
{
    {
        QMutexLocker lock(&sessionLock);
        sessions().remove(connectionName);
    }
    if (connectionName.isEmpty() || !QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString UniqueConnectionName(const QString& prefix)
{
    static QAtomicInt counter;
    return prefix + QString::number(counter.fetchAndAddRelaxed(1) + 1);
}
