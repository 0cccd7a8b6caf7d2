#include "ConnectionParams.h"

#include "DatabaseBusy.h"
#include "Log.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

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

QSqlDatabase OpenConnection(const TConnectionParams& params, const QString& connectionName, QString* error,
                            bool create)
{
    keepLocalZone();
    auto fail = [&](const QString& msg) {
        if (error)
            *error = msg;
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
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
        return db;
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    QStringList options;
    for (const auto& kv : ParseConnInfo(params.ConnInfo)) {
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
        else
            options << kv.first + QLatin1Char('=') + kv.second;
    }
    if (!options.isEmpty())
        db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open())
        return fail(QStringLiteral("无法连接 PostgreSQL 服务器（%1）：%2").arg(params.Describe(), db.lastError().text()));
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
    q.exec(QStringLiteral("SET client_min_messages TO warning"));
    // Quoted values rely on a backslash being an ordinary character in a string
    // literal, whatever the server's or the database's default.
    if (!q.exec(QStringLiteral("SET standard_conforming_strings TO on")))
        return fail(QStringLiteral("无法设置 standard_conforming_strings：%1").arg(q.lastError().text()));
    // A lock held by another session is waited for a few seconds, then the statement
    // fails with DatabaseBusy::Message.
    q.exec(QStringLiteral("SET lock_timeout TO %1").arg(DatabaseBusy::WaitMs));
    // A workstation should connect with a role that owns the database, not a superuser.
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
    QSqlQuery q(db);
    if (sqlite) {
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        return db;
    }
    q.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
    q.exec(QStringLiteral("SET client_min_messages TO warning"));
    if (!q.exec(QStringLiteral("SET standard_conforming_strings TO on")))
        return fail(QStringLiteral("无法设置 standard_conforming_strings：%1").arg(q.lastError().text()));
    return db;
}

void RemoveConnection(const QString& connectionName)
{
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
