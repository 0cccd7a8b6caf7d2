/*
 * Gives a test a SQLite database in WAL mode and checks that this process still shares the
 * database's locks with another process. Open copies the installed template into a folder of its
 * own, connects `data`, confirms WAL mode and makes a first write so the "-wal" and "-shm" files
 * exist. Check, with `data` still connected from Open, runs the sqlite3 program as a second
 * process. The two sides write and read each other's rows, and the journal files and this
 * process's open descriptors are checked before and after.
 */
#include "SqliteLocks.h"

#include "TestDb.h"
#include "core/QData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

namespace SqliteLocks {

namespace {

// Runs the sqlite3 program on `file`; its output, or *error.
QString otherProcess(const QString& file, const QString& sql, QString* error)
{
    // findExecutable searches PATH and returns an empty string when the program is missing, which
    // is reported through *error.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (program.isEmpty()) {
        *error = QStringLiteral("the sqlite3 program is not installed");
        return QString();
    }
    QProcess p;
    // "-batch" keeps sqlite3 non-interactive, and ".timeout 10000" makes it wait up to 10 s for a
    // lock instead of failing at once as busy; the file and then the SQL follow as its arguments.
    p.start(program, {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), file, sql});
    // A run counts as failed if it has not finished within 60 s, crashed, or exited non-zero; its
    // standard error becomes the message.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("sqlite3 failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return QString();
    }
    // Trimmed so that a single count reads exactly "1", as Check compares it.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// On Linux each entry of /proc/self/fd links to the file it has open, and the kernel appends "
// (deleted)" to the target once that file is unlinked. Matching on the bare file name catches the
// database, its "-wal" and its "-shm" alike; the result is the joined targets, or empty when there
// are none.
QString deletedDescriptors(const QString& file)
{
    QStringList found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    const QString name = QFileInfo(file).fileName();
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains(name) && target.endsWith(QLatin1String(" (deleted)")))
            found << target;
    }
    return found.join(QStringLiteral(", "));
}

}  // namespace

QString Open(TQData& data)
{
    // Id128 gives the UUID as plain hex with no braces, so it is usable in a path.
    const QString folder = TestDb::TempDir() + QStringLiteral("/locks-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create ") + folder;
    const TConnectionParams installed = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
    const QString file = folder + QStringLiteral("/shop.db");
    // The template is closed: copying its file is safe.
    if (!QFile::copy(installed.File, file))
        return QStringLiteral("cannot copy the database");
    if (!data.Connect(TConnectionParams::SQLite(file)))
        return QStringLiteral("cannot connect");
    if (data.OpenScalar(QStringLiteral("PRAGMA journal_mode")).toString().toLower() != QLatin1String("wal"))
        return QStringLiteral("the connection is not in WAL mode");
    // The first write on the connection, after which both "-wal" and "-shm" must exist.
    if (!data.Exec(QStringLiteral("create table lockprobe (v text)")))
        return QStringLiteral("cannot create lockprobe");
    if (!QFileInfo::exists(file + QStringLiteral("-wal")) || !QFileInfo::exists(file + QStringLiteral("-shm")))
        return QStringLiteral("no -wal/-shm after the first write");
    return QString();
}

QString Check(TQData& data, const QString& tag)
{
    const QString file = data.adocMain().databaseName();
    const QString other = QStringLiteral("other-") + tag;
    const QString mine = QStringLiteral("program-") + tag;
    QString error;
    // Only the error matters here; the count the other process prints is not used.
    otherProcess(file, QStringLiteral("insert into lockprobe values ('%1'); select count(*) from lockprobe;").arg(other),
                 &error);
    if (!error.isEmpty())
        return error;
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (!QFileInfo::exists(file + suffix))
            return QStringLiteral("%1 was removed by the other process: this process had lost its locks").arg(suffix);
    if (const QString deleted = deletedDescriptors(file); !deleted.isEmpty())
        return QStringLiteral("descriptors of deleted files: ") + deleted;
    // Each round's tag makes the other process's value unique, so exactly one matching row is
    // expected.
    if (data.OpenScalar(QStringLiteral("select count(*) from lockprobe where v='%1'").arg(other)).toInt() != 1)
        return QStringLiteral("the program does not see the other process's row");
    if (!data.Exec(QStringLiteral("insert into lockprobe values ('%1')").arg(mine)))
        return QStringLiteral("the program cannot write");
    const QString seen =
        otherProcess(file, QStringLiteral("select count(*) from lockprobe where v='%1';").arg(mine), &error);
    if (!error.isEmpty())
        return error;
    if (seen != QLatin1String("1"))
        return QStringLiteral("the other process does not see the program's row (%1)").arg(seen);
    // Repeated after this process's own write, which is when it would have touched a replaced
    // file.
    if (const QString deleted = deletedDescriptors(file); !deleted.isEmpty())
        return QStringLiteral("descriptors of deleted files: ") + deleted;
    return QString();
}

}  // namespace SqliteLocks
