/*
 * Copies the database to a file while it stays open. Backup records the table count and hands this
 * object to the dialect from TDBClass::Create, which leads to BackupSQLite or BackupPostgres. Both
 * write through TSafeFileWriter in the same order: Open, HandOver of a temporary path that SQLite
 * or pg_dump fills, then Commit on success or Cancel on failure. Progress is called with
 * percentages as the copy advances, and fail records LastError and logs the failure.
 */
#include "DatabaseBackup.h"

#include "core/DBClass.h"
#include "core/Log.h"
#include "core/SafeFile.h"

#include <QCollator>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDriver>
#include <QStandardPaths>

#include <sqlite3.h>

namespace {

// The sqlite3 handle behind a QSQLITE connection, or null.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The handle is read only when the variant holds a sqlite3*, so a connection from another
    // driver yields null.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// A line of pg_dump's standard error that is more than a --verbose note.
bool isPgDumpProblem(const QByteArray& line)
{
    for (const char* kind : {"error:", "detail:", "hint:", "warning:", "FATAL", "ERROR"})
        if (line.contains(kind))
            return true;
    return false;
}

}  // namespace

// Always false, so callers can end with "return fail(...)".
bool TDatabaseBackup::fail(const QString& operation, const QString& error)
{
    FLastError = error;
    WriteLog(QStringLiteral("TDatabaseBackup.") + operation + QStringLiteral(": ") + error);
    return false;
}

bool TDatabaseBackup::Backup(const QSqlDatabase& db, const TConnectionParams& params, const QString& file)
{
    // A closed connection counts 0 tables, which leaves pg_dump without percentages.
    FTableCount = db.isOpen() ? int(db.tables(QSql::Tables).size()) : 0;
    // The dialect is released when Backup returns.
    const std::unique_ptr<TDBClass> dialect(TDBClass::Create(params));
    return dialect->Backup(*this, db, file);
}

bool TDatabaseBackup::BackupSQLite(const QSqlDatabase& db, const QString& file)
{
    FLastError.clear();
    sqlite3* source = sqliteHandle(db);
    if (!source)
        return fail(QStringLiteral("BackupSQLite"), QStringLiteral("没有打开的 SQLite 数据库连接。"));
    // The source's own files are never a target, whatever name leads to them.
    TSafeFileWriter writer(file);
    writer.Protect(SafeFile::DatabaseFiles(db.databaseName()));
    // New backup files are readable by their owner only.
    writer.SetOwnerOnly(true);
    if (!writer.Open())
        return fail(QStringLiteral("BackupSQLite"), QStringLiteral("备份失败：") + writer.ErrorString());
    // SQLite writes into the temporary path; the writer still decides whether it replaces file.
    const QString temp = writer.HandOver();
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc != SQLITE_OK) {
        // dest can be null when no handle could be allocated; then the text comes from the result
        // code alone.
        const QString error = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(dest);
        writer.Cancel();
        return fail(QStringLiteral("BackupSQLite"), QStringLiteral("无法创建备份文件 %1：%2").arg(file, error));
    }

    QString error;
    // Both sides use the "main" schema, so attached databases are not copied.
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
    if (!backup) {
        error = QString::fromUtf8(sqlite3_errmsg(dest));
    } else {
        // A few hundred pages per step lets writers of other connections in between.
        int lastPercent = -1;
        do {
            rc = sqlite3_backup_step(backup, 512);
            const int total = sqlite3_backup_pagecount(backup);
            const int remaining = sqlite3_backup_remaining(backup);
            // With total 2000 and remaining 1488, percent is (512 × 100) / 2000 = 25; the 64-bit
            // product keeps large page counts from overflowing, and an empty source counts as 100.
            const int percent = total > 0 ? int((qint64(total - remaining) * 100) / total) : 100;
            if (Progress && percent != lastPercent) {
                Progress(percent);
                lastPercent = percent;
            }
            // Busy or locked steps are retried after 20 ms; the loop ends on SQLITE_DONE or any
            // other error.
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(20);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        // Finish runs on every path so the backup object is released before dest closes.
        sqlite3_backup_finish(backup);
        // A clean SQLITE_DONE can still leave an error recorded on dest, which is checked second.
        if (rc != SQLITE_DONE)
            error = QString::fromUtf8(sqlite3_errstr(rc));
        else if (sqlite3_errcode(dest) != SQLITE_OK)
            error = QString::fromUtf8(sqlite3_errmsg(dest));
    }
    // The copy carries the source's journal mode; closing checkpoints it into one file.
    if (sqlite3_close(dest) != SQLITE_OK && error.isEmpty())
        error = QStringLiteral("备份文件无法关闭。");
    // Cancel drops the temporary file, so a failed copy leaves nothing behind.
    if (!error.isEmpty()) {
        writer.Cancel();
        return fail(QStringLiteral("BackupSQLite"), QStringLiteral("备份失败（%1）：%2").arg(file, error));
    }
    // Only the complete copy replaces an older backup of the same name.
    if (!writer.Commit())
        return fail(QStringLiteral("BackupSQLite"), QStringLiteral("备份失败：") + writer.ErrorString());
    return true;
}

QString TDatabaseBackup::PgDumpProgram()
{
    const QString overridden = qEnvironmentVariable("NORVALE_PG_DUMP");
    // A set but non-executable override returns empty and does not fall back to the search.
    if (!overridden.isEmpty())
        return QFileInfo(overridden).isExecutable() ? overridden : QString();
    // The newest client can dump every older server; the PATH one may be older.
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    // A missing /usr/lib/postgresql gives an empty list and leads straight to PATH.
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator collator;
    collator.setNumericMode(true);
    // Numeric collation, newest first: "16" sorts before "9", where plain text order would put "9"
    // first.
    std::sort(versions.begin(), versions.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) > 0; });
    for (const QString& v : versions) {
        const QString candidate = lib.filePath(v + QStringLiteral("/bin/pg_dump"));
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

bool TDatabaseBackup::BackupPostgres(const TConnectionParams& params, const QString& file)
{
    FLastError.clear();
    const QString program = PgDumpProgram();
    if (program.isEmpty())
        return fail(QStringLiteral("BackupPostgres"),
                    QStringLiteral("找不到 pg_dump：请安装 PostgreSQL 客户端（postgresql-client）后再备份。"));
    // Unlike SQLite, no database files are protected here: the target is only checked as a file.
    TSafeFileWriter writer(file);
    writer.SetOwnerOnly(true);
    if (!writer.Open())
        return fail(QStringLiteral("BackupPostgres"), QStringLiteral("备份失败：") + writer.ErrorString());

    QStringList parts;
    QString password;
    // The password is taken out of the connection string and handed over as PGPASSWORD; every
    // other pair is quoted into --dbname.
    for (const auto& kv : ParseConnInfo(params.ConnInfo)) {
        if (kv.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            password = kv.second;
        else
            parts << kv.first + QLatin1Char('=') + QuoteConnInfoValue(kv.second);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), password);

    // With a progress callback pg_dump tells each table it dumps (--verbose, in English
    // so that the notes can be told from the errors); the count of the database's tables
    // makes the percentage.
    const bool counting = Progress && FTableCount > 0;
    // --no-password makes pg_dump fail instead of waiting for a password prompt.
    QStringList arguments{QStringLiteral("-Fc"), QStringLiteral("--no-password")};
    if (counting) {
        arguments << QStringLiteral("--verbose");
        env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    }
    const QString temp = writer.HandOver();
    arguments << QStringLiteral("-f") << temp << QStringLiteral("--dbname=") + parts.join(QLatin1Char(' '));
    QProcess dump;
    dump.setProcessEnvironment(env);
    dump.setProcessChannelMode(QProcess::SeparateChannels);
    // A null stdin means pg_dump can never block on reading input.
    dump.setStandardInputFile(QProcess::nullDevice());
    dump.setReadChannel(QProcess::StandardError);
    if (Progress)
        Progress(0);
    dump.start(program, arguments);
    if (!dump.waitForStarted())
        return fail(QStringLiteral("BackupPostgres"),
                    QStringLiteral("无法启动 %1：%2").arg(program, dump.errorString()));
    QByteArray pending;
    QStringList said;  // what pg_dump said besides its progress notes
    int tables = 0;
    // Splits standard error into lines; a partial last line waits for more data unless all is
    // true.
    const auto take = [&](bool all) {
        pending += dump.readAllStandardError();
        while (!pending.isEmpty()) {
            const qsizetype end = pending.indexOf('\n');
            if (end < 0 && !all)
                break;
            const QByteArray line = end < 0 ? pending : pending.left(end);
            pending = end < 0 ? QByteArray() : pending.mid(end + 1);
            if (counting && line.contains("dumping contents of table")) {
                ++tables;
                // With 20 tables and 5 dumped, 5 + 450 / 20 gives 27 in integer division; the
                // value is held at 95 until Commit succeeds.
                Progress(qMin(95, 5 + 90 * tables / FTableCount));
            } else if (!counting || isPgDumpProblem(line)) {
                said << QString::fromLocal8Bit(line);
            }
        }
    };
    while (dump.state() != QProcess::NotRunning) {
        // Polls at most every 200 ms, so output is read while pg_dump still runs.
        dump.waitForReadyRead(200);
        take(false);
    }
    // No timeout: a long dump is awaited to its end.
    dump.waitForFinished(-1);
    // Flushes a final line that lacked a newline.
    take(true);
    const QString stderrText = said.join(QLatin1Char('\n')).trimmed();
    // A crash or a nonzero exit discards the partial dump and reports what pg_dump said.
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        writer.Cancel();
        return fail(QStringLiteral("BackupPostgres"),
                    QStringLiteral("pg_dump 失败（退出码 %1）：%2").arg(dump.exitCode()).arg(stderrText));
    }
    if (!writer.Commit())
        return fail(QStringLiteral("BackupPostgres"), QStringLiteral("备份失败：") + writer.ErrorString());
    if (Progress)
        Progress(100);
    return true;
}
