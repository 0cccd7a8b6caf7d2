/*
 * Checks that exports, backups and settings files are written through a safe writer. Refused
 * targets (the open database and its companion files, anything that is not a regular file, a
 * folder that cannot be written or does not exist) end in an error and leave no trace. A full disk
 * or a vanished folder keeps the old content, a file is replaced only on commit, and temporary
 * files left by killed writers are cleared. The anonymous-namespace helpers make fresh folders,
 * snapshot listings and bytes, plant entries with set times, and route each write through
 * writeWith. TFullDiskScope swaps the writer's device factory for a byte-limited device while it
 * lives. POSIX calls and chattr are used.
 */
#include "SqliteLocks.h"
#include "TestDb.h"
#include "core/DatabaseBackup.h"
#include "core/ExcelExport.h"
#include "core/IniFile.h"
#include "core/QData.h"
#include "core/SafeFile.h"
#include "core/Startup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringListModel>
#include <QTest>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes `room` bytes, then fails like a full disk.
class TFullDisk : public QIODevice {
public:
    // room is the number of bytes this device accepts before it fails.
    explicit TFullDisk(qint64 room)
        : FRoom(room)
    {
    }

protected:
    // Reading is never supported; the device is used only as a write sink.
    qint64 readData(char*, qint64) override { return -1; }
    // A chunk is taken whole or not at all: with room 8, a 5-byte write succeeds and leaves 3, and
    // the next 5-byte write fails with a disk-full message.
    qint64 writeData(const char*, qint64 length) override
    {
        if (length > FRoom) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        FRoom -= length;
        return length;
    }

private:
    // Bytes still accepted; only successful writes reduce it.
    qint64 FRoom;
};

// While it lives every file writer writes through a full disk.
struct TFullDiskScope {
    // Each file the writer opens gets its own new device with the full budget, since the lambda
    // builds one per call.
    explicit TFullDiskScope(qint64 room)
    {
        TSafeFileWriter::SetDeviceFactoryForTests([room](const QString&) { return std::make_unique<TFullDisk>(room); });
    }
    // Passes an empty function when the scope ends, so the override is undone even if a QVERIFY
    // inside the scope returns early.
    ~TFullDiskScope() { TSafeFileWriter::SetDeviceFactoryForTests({}); }
};

QString freshFolder()
{
    // A random 128-bit id in the name gives each test an empty folder of its own.
    const QString folder = TestDb::TempDir() + QStringLiteral("/out-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(folder);
    return folder;
}

// Names and sizes of a folder's entries, hidden ones too.
QStringList listing(const QString& folder)
{
    QStringList out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries)
        out << e.fileName() + QLatin1Char(' ') + (e.isFile() && !e.isSymLink() ? QString::number(e.size()) : QString());
    return out;
}

QByteArray bytes(const QString& file)
{
    QFile f(file);
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& file, const QByteArray& data)
{
    QFile f(file);
    // QVERIFY inside this void helper returns only from the helper; the failure is still recorded
    // for the calling test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// A folder nobody may write to. Permissions do not stop root, the immutable flag does.
bool makeReadOnly(const QString& folder)
{
    // Leaves the owner read and search rights only. The probe below checks whether writing is
    // still possible, which happens when running as root.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto writable = [&folder] {
        QFile probe(folder + QStringLiteral("/probe"));
        // NewOnly makes the probe fail rather than overwrite an existing file of that name.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        probe.close();
        probe.remove();
        return true;
    };
    if (!writable())
        return true;
    // chattr +i sets the immutable flag; the result says whether the folder is finally closed to
    // writing.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder});
    return !writable();
}

void undoReadOnly(const QString& folder)
{
    // Clears the immutable flag before giving the write bit back, so the folder can be written and
    // removed again.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// An entry `name` in `folder` last changed at `when` (a link itself, not what it points to).
void plant(const QString& folder, const QString& name, const QString& kind, const QDateTime& when)
{
    const QString path = folder + QLatin1Char('/') + name;
    // Links always point at link-target in the same folder; the caller plants that file first when
    // the link must not dangle.
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(folder + QStringLiteral("/link-target"), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Regular files get the four bytes "left".
        f.write("left");
    }
    // Access and change times are both set to `when` in whole seconds; AT_SYMLINK_NOFOLLOW sets
    // the times of a link itself.
    const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::unique_ptr<QStringListModel> gridModel()
{
    // A two-row grid that both the CSV and the XLSX export can write.
    return std::make_unique<QStringListModel>(QStringList{QStringLiteral("张三"), QStringLiteral("李四")});
}

// Writes `target` the way the named writer does; false with `error`.
bool writeWith(const QString& writer, TQData& data, const QString& target, QString* error)
{
    // backup goes through TStartup::BackupTo; every other writer name is a grid export.
    if (writer == QLatin1String("backup"))
        return TStartup::BackupTo(&data, target, error);
    const auto model = gridModel();
    return ExportGridToExcel(model.get(), target, error);  // the extension chooses csv or xlsx
}

}  // namespace

class TestSafeFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // Targets that no export and no backup may write: the open database and its
    // companions (also through a link), what is not a regular file, a folder that
    // cannot be written or does not exist. Nothing is written, nothing left behind.
    void hostileTargets_data()
    {
        // One row per engine, target kind and writer. The database kinds are added only for
        // sqlite, whose data lives in a file: 15 kinds times 3 writers for sqlite, 8 times 3 for
        // every other engine.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("writer");
        const QStringList databaseKinds{QStringLiteral("database"), QStringLiteral("database-wal"),
                                        QStringLiteral("database-shm"), QStringLiteral("database-journal"),
                                        QStringLiteral("link to database"), QStringLiteral("database via .."),
                                        QStringLiteral("hard link to database")};
        const QStringList otherKinds{QStringLiteral("folder"),           QStringLiteral("link to folder"),
                                     QStringLiteral("fifo"),             QStringLiteral("/dev/null"),
                                     QStringLiteral("link to /dev/null"), QStringLiteral("dangling link"),
                                     QStringLiteral("read-only folder"), QStringLiteral("missing folder")};
        for (const QString& engine : TestDb::Engines()) {
            const QStringList kinds = engine == QLatin1String("sqlite") ? databaseKinds + otherKinds : otherKinds;
            for (const QString& kind : kinds)
                for (const char* writer : {"csv", "xlsx", "backup"})
                    QTest::newRow(qPrintable(engine + QLatin1Char(' ') + kind + QLatin1Char(' ') + QLatin1String(writer)))
                        << engine << kind << QString::fromLatin1(writer);
        }
    }
    void hostileTargets()
    {
        QFETCH(QString, engine);
        QFETCH(QString, kind);
        QFETCH(QString, writer);
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(engine)));
        const QString folder = freshFolder();
        // Backups get .bak; the exports use their writer name as the extension.
        const QString extension = writer == QLatin1String("backup") ? QStringLiteral(".bak") : QLatin1Char('.') + writer;
        QString target = folder + QStringLiteral("/target") + extension;
        QString watched = folder;  // the folder that must stay as it was
        // The path of the database file, used for the database kinds and for the byte snapshot
        // below.
        const QString db = data.Params().File;
        if (kind.startsWith(QLatin1String("database-"))) {
            // kind.mid(8) drops "database", so database-wal targets the database path plus "-wal".
            target = db + kind.mid(8);
            watched = QFileInfo(db).absolutePath();
        } else if (kind == QLatin1String("database")) {
            target = db;
            watched = QFileInfo(db).absolutePath();
        } else if (kind == QLatin1String("database via ..")) {
            // Reaches the database file through "..", which is valid only when the fresh folder
            // lies beside it, as the canonical-path comparison confirms.
            target = folder + QStringLiteral("/../") + QFileInfo(db).fileName();
            watched = QFileInfo(db).absolutePath();
            QCOMPARE(QFileInfo(target).canonicalFilePath(), QFileInfo(db).canonicalFilePath());
        } else if (kind == QLatin1String("link to database")) {
            QVERIFY(QFile::link(db, target));
        } else if (kind == QLatin1String("hard link to database")) {
            // A second name for the same inode, which a name comparison alone would not catch.
            QCOMPARE(::link(QFile::encodeName(db).constData(), QFile::encodeName(target).constData()), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(target));
        } else if (kind == QLatin1String("link to folder")) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
            QVERIFY(QFile::link(folder + QStringLiteral("/sub"), target));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (kind == QLatin1String("/dev/null")) {
            target = QStringLiteral("/dev/null");
            // No folder listing is compared for /dev/null.
            watched.clear();
        } else if (kind == QLatin1String("link to /dev/null")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), target));
        } else if (kind == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(folder + QStringLiteral("/nothing"), target));
        } else if (kind == QLatin1String("read-only folder")) {
            // If even the immutable flag cannot stop writing, the folder is restored and the row
            // skipped.
            if (!makeReadOnly(folder)) {
                undoReadOnly(folder);
                QSKIP("this file system lets the folder be written");
            }
        } else if (kind == QLatin1String("missing folder")) {
            // The parent folder "none" is never created.
            target = folder + QStringLiteral("/none/target") + extension;
        }
        // Snapshots taken before writing; afterwards the watched folder and the database bytes
        // must match them exactly.
        const QStringList before = watched.isEmpty() ? QStringList() : listing(watched);
        const QByteArray dbBefore = db.isEmpty() ? QByteArray() : bytes(db);

        QString error;
        const bool written = writeWith(writer, data, target, &error);
        // The folder is made writable again before the checks, so a failing check cannot leave an
        // immutable folder behind.
        if (kind == QLatin1String("read-only folder"))
            undoReadOnly(folder);
        // Every hostile target must be refused with a non-empty error.
        QVERIFY2(!written, qPrintable(target));
        QVERIFY(!error.isEmpty());
        if (!watched.isEmpty())
            QCOMPARE(listing(watched), before);
        if (!db.isEmpty())
            QCOMPARE(bytes(db), dbBefore);
        if (kind == QLatin1String("/dev/null"))
            QVERIFY(!QFileInfo(target).isFile());
    }

    // The messages say what is wrong with the target.
    void refusalMessages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // Each message only has to contain the expected fragment; all rows run on the sqlite
        // engine.
        QTest::newRow("database") << "database" << "正在使用的数据库文件";
        QTest::newRow("database-wal") << "database-wal" << "正在使用的数据库文件";
        QTest::newRow("folder") << "folder" << "是一个文件夹";
        QTest::newRow("device") << "device" << "不是普通文件";
        QTest::newRow("missing folder") << "missing folder" << "不存在";
    }
    void refusalMessages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        const QString folder = freshFolder();
        // Any kind not listed falls through to a file inside a missing folder.
        const QString target = kind == QLatin1String("database")   ? data.Params().File
            : kind == QLatin1String("database-wal")                 ? data.Params().File + QStringLiteral("-wal")
            : kind == QLatin1String("folder")                       ? folder
            : kind == QLatin1String("device")                       ? QStringLiteral("/dev/null")
                                                                    : folder + QStringLiteral("/none/x.csv");
        const auto model = gridModel();
        QString error;
        QVERIFY(!ExportGridToExcel(model.get(), target, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A full disk in the middle of the file: the old file stays, no temporary file is left.
    void fullDisk_data()
    {
        // Each row fails a different writer on a full disk: a CSV export and a settings file.
        QTest::addColumn<QString>("writer");
        QTest::newRow("csv") << "csv";
        QTest::newRow("settings") << "ini";
    }
    void fullDisk()
    {
        QFETCH(QString, writer);
        const QString folder = freshFolder();
        const QString target = folder + QStringLiteral("/out.") + writer;
        // The old content is three bytes, compared byte for byte afterwards.
        writeBytes(target, "old");
        const QStringList before = listing(folder);
        {
            // An 8-byte budget is too small for the new content: the city name alone is 8
            // characters, 24 bytes in UTF-8.
            const TFullDiskScope full(8);
            if (writer == QLatin1String("csv")) {
                const auto model = gridModel();
                QString error;
                QVERIFY(!ExportGridToExcel(model.get(), target, &error));
                // The export passes the device's own error string on into its message.
                QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
            } else {
                TIniFile ini(target);
                // WriteString reports the failed write by returning false.
                QVERIFY(!ini.WriteString(QStringLiteral("SETUP"), QStringLiteral("City"), QStringLiteral("很长的一个城市名")));
            }
        }
        QCOMPARE(bytes(target), QByteArray("old"));
        // No temporary file stays beside the target.
        QCOMPARE(listing(folder), before);
    }

    // The folder goes while the file is written: a failure, and no file anywhere.
    void vanishedFolder()
    {
        const QString folder = freshFolder() + QStringLiteral("/sub");
        QVERIFY(QDir().mkpath(folder));
        // Open and Write succeed while the folder still exists.
        TSafeFileWriter writer(folder + QStringLiteral("/x.csv"));
        QVERIFY(writer.Open());
        QVERIFY(writer.Write("a,b\r\n"));
        QVERIFY(QDir(folder).removeRecursively());
        // Commit fails once the folder is gone, and its message says what does not exist.
        QVERIFY(!writer.Commit());
        QVERIFY2(writer.ErrorString().contains(QStringLiteral("不存在")), qPrintable(writer.ErrorString()));
        // The failed commit does not create the folder again.
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The target keeps its old content until the new one is complete; then it is
    // replaced at once, keeps its permissions, and no temporary file stays.
    void replacesOnlyWhenComplete()
    {
        const QString folder = freshFolder();
        const QString target = folder + QStringLiteral("/list.txt");
        writeBytes(target, "old");
        // Owner read and write plus group read, which must survive the replacement.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        const QFileDevice::Permissions permissions = QFile::permissions(target);
        {
            TSafeFileWriter writer(target);
            QVERIFY(writer.Open());
            QVERIFY(writer.Write("new"));
            // While writing, the target still holds its old bytes.
            QCOMPARE(bytes(target), QByteArray("old"));
            // Two entries: the target and the writer's temporary file beside it.
            QCOMPARE(listing(folder).size(), 2);
            QVERIFY(writer.Commit());
        }
        QCOMPARE(bytes(target), QByteArray("new"));
        // After commit only the target remains, now holding 3 bytes.
        QCOMPARE(listing(folder), QStringList{QStringLiteral("list.txt 3")});
        QCOMPARE(QFile::permissions(target), permissions);
        {
            TSafeFileWriter writer(target);
            QVERIFY(writer.Open());
            QVERIFY(writer.Write("abandoned"));
        }  // neither committed nor cancelled
        QCOMPARE(bytes(target), QByteArray("new"));
        QCOMPARE(listing(folder), QStringList{QStringLiteral("list.txt 3")});
    }

    // A link to a regular file is followed: the file it points to gets the content.
    void linkToRegularFileIsFollowed()
    {
        const QString folder = freshFolder();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/real")));
        const QString real = folder + QStringLiteral("/real/list.csv");
        writeBytes(real, "old");
        const QString link = folder + QStringLiteral("/list.csv");
        // The export target is the link; the real file lives in a subfolder.
        QVERIFY(QFile::link(real, link));
        const auto model = gridModel();
        QString error;
        QVERIFY2(ExportGridToExcel(model.get(), link, &error), qPrintable(error));
        // The link is still a link after writing.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(bytes(real).contains("张三"));
        // Nothing but the real file is left in its folder.
        QCOMPARE(listing(folder + QStringLiteral("/real")).size(), 1);
    }

    // A backup reports its progress up to 100 (pg_dump table by table) and makes an
    // owner-only file.
    // The files of the open database are known by device and inode, under any name,
    // without being opened; other files are not.
    void openDatabaseFiles()
    {
        TQData data;
        // An empty result means the database was opened without a problem.
        const QString opened = SqliteLocks::Open(data);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        const QString db = data.adocMain().databaseName();
        const QString folder = freshFolder();
        QVERIFY(QFile::link(db, folder + QStringLiteral("/soft.db")));
        QCOMPARE(::link(QFile::encodeName(db).constData(), QFile::encodeName(folder + QStringLiteral("/hard.db")).constData()), 0);
        // A file that starts like an SQLite database but is not the one in use.
        writeBytes(folder + QStringLiteral("/other.db"), "SQLite format 3");
        // The real path, a symbolic link and a hard link must all be recognised, and reading any
        // of them is refused.
        for (const QString& name : {db, folder + QStringLiteral("/soft.db"), folder + QStringLiteral("/hard.db")}) {
            QVERIFY2(SafeFile::IsOpenDatabase(name), qPrintable(name));
            QVERIFY2(SafeFile::IsOpenDatabaseFile(name), qPrintable(name));
            QVERIFY(!SafeFile::ReadRefusal(name).isEmpty());
        }
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            // The WAL and shared-memory files count as files of the open database, though not as
            // the database itself.
            QVERIFY(!SafeFile::IsOpenDatabase(db + suffix));
            QVERIFY(SafeFile::IsOpenDatabaseFile(db + suffix));
        }
        // Neither the look-alike file nor a path that does not exist counts.
        QVERIFY(!SafeFile::IsOpenDatabaseFile(folder + QStringLiteral("/other.db")));
        QVERIFY(SafeFile::ReadRefusal(folder + QStringLiteral("/other.db")).isEmpty());
        QVERIFY(!SafeFile::IsOpenDatabaseFile(folder + QStringLiteral("/none.db")));
        // SameFile sees the hard link as the database and the look-alike as a different file.
        QVERIFY(SafeFile::SameFile(db, folder + QStringLiteral("/hard.db")));
        QVERIFY(!SafeFile::SameFile(db, folder + QStringLiteral("/other.db")));
        // With the label "known", Check reports nothing after the identity checks above.
        const QString kept = SqliteLocks::Check(data, QStringLiteral("known"));
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
        data.Disconnect();
        // After Disconnect the same path no longer counts as open.
        QVERIFY(!SafeFile::IsOpenDatabaseFile(db));
    }

    // A writer first removes what killed writers left beside its target: their temporary
    // names, regular files, last changed before it started, not held open here. A
    // backup beside the database in use leaves SQLite's locks alone.
    void removesLeftovers_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("writer");
        // Each engine is paired with a CSV export and a backup.
        for (const QString& engine : TestDb::Engines())
            for (const char* writer : {"csv", "backup"})
                QTest::newRow(qPrintable(engine + QLatin1Char(' ') + QLatin1String(writer))) << engine << QString::fromLatin1(writer);
    }
    void removesLeftovers()
    {
        QFETCH(QString, engine);
        QFETCH(QString, writer);
        // Only sqlite has a database file; its own folder is used, so the backup runs beside the
        // database in use.
        const bool file = engine == QLatin1String("sqlite");
        TQData data;
        if (file) {
            const QString opened = SqliteLocks::Open(data);
            QVERIFY2(opened.isEmpty(), qPrintable(opened));
        } else {
            QVERIFY(data.Connect(TestDb::InstalledDatabase(engine)));
        }
        const QString folder = file ? QFileInfo(data.adocMain().databaseName()).absolutePath() : freshFolder();
        // A 32-digit hex id, the form a leftover's name must carry to be removed.
        const QString uuid = QStringLiteral("0123456789abcdef0123456789abcdef");
        // Leftovers dated a day back predate the writer; the "later" entry, an hour ahead, counts
        // as written after the writer started.
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
        // Planted first so that the link leftover does not dangle.
        plant(folder, QStringLiteral("link-target"), QStringLiteral("file"), old);
        // All three are hidden, carry the full id and end in .tmp (or .tmp-wal); the .other.xlsx
        // entry shows that leftovers of other targets go too.
        const QStringList removed{QStringLiteral(".target.bak.") + uuid + QStringLiteral(".tmp"),
                                  QStringLiteral(".target.bak.") + uuid + QStringLiteral(".tmp-wal"),
                                  QStringLiteral(".other.xlsx.") + uuid + QStringLiteral(".tmp")};
        for (const QString& name : removed)
            plant(folder, name, QStringLiteral("file"), old);
        const QString newer = QStringLiteral(".target.bak.fedcba9876543210fedcba9876543210.tmp");
        const QString held = QStringLiteral(".held.csv.") + uuid + QStringLiteral(".tmp");
        const QString link = QStringLiteral(".link.csv.") + uuid + QStringLiteral(".tmp");
        const QString dir = QStringLiteral(".dir.csv.") + uuid + QStringLiteral(".tmp");
        // Entries that must survive: newer, held open, a link, a folder, not hidden, a short id,
        // an extra suffix, and an unrelated file.
        const QStringList kept{newer, held, link, dir,
                               QStringLiteral("target.bak.") + uuid + QStringLiteral(".tmp"),   // not hidden
                               QStringLiteral(".target.bak.0123.tmp"),                          // no uuid
                               QStringLiteral(".target.bak.") + uuid + QStringLiteral(".tmp.1"), QStringLiteral("notes.txt")};
        plant(folder, newer, QStringLiteral("file"), later);
        plant(folder, held, QStringLiteral("file"), old);
        plant(folder, link, QStringLiteral("link"), old);
        plant(folder, dir, QStringLiteral("folder"), old);
        // Entries from index 4 on are plain old files, kept for their names alone.
        for (int i = 4; i < kept.size(); ++i)
            plant(folder, kept[i], QStringLiteral("file"), old);
        // An open handle makes this leftover look like it belongs to a writer still at work.
        QFile holder(folder + QLatin1Char('/') + held);  // a writer of this process at work
        QVERIFY(holder.open(QIODevice::ReadOnly));

        QString error;
        const QString target = folder + QStringLiteral("/target.") + (writer == QLatin1String("backup") ? QStringLiteral("bak") : writer);
        QVERIFY2(writeWith(writer, data, target, &error), qPrintable(error));
        for (const QString& name : removed)
            QVERIFY2(!QFileInfo(folder + QLatin1Char('/') + name).exists(), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFileInfo(folder + QLatin1Char('/') + name).exists() || QFileInfo(folder + QLatin1Char('/') + name).isSymLink(),
                     qPrintable(name));
        // Removing leftovers never reaches through the link to its target.
        QVERIFY(QFileInfo(folder + QStringLiteral("/link-target")).exists());
        QVERIFY(QFileInfo(target).isFile());
        holder.close();
        if (file) {
            // For sqlite, the database's lock files must come through the backup untouched.
            const QString locks = SqliteLocks::Check(data, writer);
            QVERIFY2(locks.isEmpty(), qPrintable(locks));
        }
    }

    void backupProgress_data() { TestDb::AddEngineRows(); }
    void backupProgress()
    {
        // Backups of postgres need pg_dump; without it the row is skipped.
        if (TestDb::CurrentEngine() == QLatin1String("postgres") && TDatabaseBackup::PgDumpProgram().isEmpty())
            QSKIP("pg_dump is not installed");
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        const QString target = freshFolder() + QStringLiteral("/copy.bak");
        QList<int> seen;
        QString error;
        // The callback receives every reported percentage in order.
        QVERIFY2(TStartup::BackupTo(&data, target, &error, [&seen](int percent) { seen << percent; }), qPrintable(error));
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 100);
        // The percentages never go down and end at 100.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        // Server engines must also report at least one step strictly between 0 and 100.
        if (!data.FileMode())
            QVERIFY2(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }),
                     qPrintable(QString::number(seen.size())));
        // The backup file has no group or other read permission.
        QCOMPARE(QFile::permissions(target) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
};

QTEST_MAIN(TestSafeFile)
#include "tst_safefile.moc"
