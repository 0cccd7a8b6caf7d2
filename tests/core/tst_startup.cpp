/*
 * Tests how TStartup opens a database for a TQData and how it ends a run. Opening covers the
 * progress steps reported through Splash, upgrading an older schema, falling back to the
 * ChooseDatabase callback when a database is missing, unfinished, foreign or unreachable, and the
 * daily backup with compaction at the end of a run. It also covers reading connection parameters
 * from the ini file and the command line. Each test builds a TQData and a TStartup over it, sets
 * callbacks before Create, then checks the log file from freshLog, the ini and the database files.
 * Tests that call TestDb::IsolateHome put the home variable back to FHome at their end so later
 * slots share one home.
 */
#include "TestDb.h"
#include "core/DBClass.h"
#include "core/DatabaseBackup.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SchemaInstaller.h"
#include "core/Splash.h"
#include "core/Startup.h"
#include "core/TableInfo.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <memory>

namespace {

using TSteps = QList<QPair<QString, int>>;

// Records the start window's steps while it lives.
struct TProgressRecorder {
    // Text and value pairs in the order Splash reported them.
    TSteps Steps;
    TProgressRecorder()
    {
        // The handler captures this, so the recorder must not move or be copied while installed;
        // tests declare it before the TStartup so it outlives every report the startup makes.
        Splash::SetHandler([this](const QString& text, int value) { Steps.append({text, value}); });
    }
    // Resetting the handler keeps later Splash calls from reaching a destroyed recorder.
    ~TProgressRecorder() { Splash::SetHandler({}); }
};

QString uniqueFile(const QString& suffix)
{
    // Id128 gives the UUID as bare hex digits with no braces or dashes, so it can sit directly in
    // a file name; each call yields a path no earlier test used.
    return TestDb::TempDir() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128) + suffix;
}

QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened reads as empty, so a test expecting an empty log also passes
    // when no log file was ever written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of an installed SQLite database at a path of its own.
QString installedFile()
{
    const TConnectionParams tpl = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
    const QString file = uniqueFile(QStringLiteral(".db"));
    // The target is always a new unique path, so the copy never meets an existing file; tests then
    // write to the copy and leave the installed template untouched.
    QFile::copy(tpl.File, file);
    return file;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QString FHome;

    static QString freshLog()
    {
        const QString file = uniqueFile(QStringLiteral(".Log"));
        // Each test points the daily log at its own new file, so readLog sees only entries written
        // during that test.
        Log::SetDailyLogFile(file);
        return file;
    }
    static QString readLog(const QString& file) { return QString::fromUtf8(fileBytes(file)); }
    static qint64 count(TQData& data, const QString& sql) { return data.OpenScalar(sql).toLongLong(); }

    static QStringList customers(const QString& file)
    {
        QStringList out;
        // A unique connection name keeps this reader apart from the TQData's connection and from
        // other calls to this helper.
        const QString name = QStringLiteral("check_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QString error;
            // The inner block ends before removeDatabase so that db and q are destroyed first; Qt
            // warns about removing a connection that is still in use.
            QSqlDatabase db = OpenConnection(TConnectionParams::SQLite(file), name, &error);
            QSqlQuery q(db);
            // Each row becomes "id:name" in id order; coalesce turns a null name into an empty
            // string so the row still appears rather than concatenating to null.
            if (q.exec(QStringLiteral("select cm_id || ':' || coalesce(cm_name, '') from cm order by cm_id")))
                while (q.next())
                    out << q.value(0).toString();
            else
                out << QStringLiteral("error: ") + error + q.lastError().text();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

    static void addCustomers(TQData& data, int from, int n)
    {
        // Ids are zero-padded to 13 digits, e.g. i = 10 gives 0000000000010, so text ordering by
        // cm_id matches numeric order. A failing QVERIFY here returns only from this helper, not
        // from the calling test.
        for (int i = from; i < from + n; ++i)
            QVERIFY(data.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '%1', '客户%2')")
                                  .arg(i, 13, 10, QLatin1Char('0'))
                                  .arg(i)));
    }

private Q_SLOTS:
    // The shared home is kept in FHome so tests that isolate a home of their own can restore it
    // afterwards.
    void initTestCase() { FHome = TestDb::IsolateHome(); }

    // The steps come in order with rising values and end at 65.
    void creationSequence_data() { TestDb::AddEngineRows(); }
    void creationSequence()
    {
        // Messages shown to the user during the test are collected here and checked to be empty
        // below.
        Messages::TTestScope messages;
        const QString log = freshLog();
        TQData data;
        TProgressRecorder recorder;
        {
            // The startup lives in its own block so the check after the block can see what its
            // destruction does to the TQData.
            TStartup startup(&data);
            QVERIFY(startup.Create(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
            // The three data-object steps share one text and advance 55, 60, 65; the completion
            // step repeats 65, so values may stay equal but never fall.
            const TSteps expected{{"正在初始化系统", 0},   {"正在连接数据库", 10},   {"正在检查数据库结构", 20},
                                  {"正在读取系统设置", 30}, {"正在读取积分设置", 40}, {"正在建立数据表列表", 50},
                                  {"正在创建数据对象", 55}, {"正在创建数据对象", 60}, {"正在创建数据对象", 65},
                                  {"数据对象创建完成", 65}};
            QCOMPARE(recorder.Steps, expected);
            for (int i = 1; i < recorder.Steps.size(); ++i)
                QVERIFY(recorder.Steps.at(i).second >= recorder.Steps.at(i - 1).second);
            // Splash remembers the last value it was given, which must match the final step.
            QCOMPARE(Splash::LastProgressValue(), 65);
            QVERIFY(data.Connected());
            QVERIFY(data.TableInfos());
            QCOMPARE(data.TableInfos()->FTables.first(), QStringLiteral("cm"));
            QCOMPARE(data.Settings.QuickFields, QStringLiteral("cm_work_unit,cm_name,cm_tel,cm_address"));
            QVERIFY2(readLog(log).isEmpty(), qPrintable(readLog(log)));
            QVERIFY(Messages::Shown().isEmpty());
        }
        // The table infos are owned by the start sequence and are gone once the TStartup is
        // destroyed, even though data itself still lives.
        QVERIFY2(data.TableInfos() == nullptr, "the table infos go with the start sequence");
    }

    // A failing step is logged with the progress value and the start goes on.
    void failingStepIsLogged_data() { TestDb::AddEngineRows(); }
    void failingStepIsLogged()
    {
        const QString log = freshLog();
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        {
            // The block closes this side connection before Create runs, so the drop is visible to
            // the startup.
            QSqlDatabase db = TestDb::Connect(params);
            QVERIFY(db.isOpen());
            QSqlQuery q(db);
            // Without the tableinfo table, the step at value 50 fails; the log line carries that
            // value, and the remaining steps still run up to 65.
            QVERIFY(q.exec(QStringLiteral("drop table tableinfo")));
        }
        TQData data;
        TProgressRecorder recorder;
        TStartup startup(&data);
        QVERIFY(startup.Create(params));
        QVERIFY2(readLog(log).contains(QStringLiteral("TQData.Create: 50 无法读取 TableInfo")), qPrintable(readLog(log)));
        QCOMPARE(recorder.Steps.last(), qMakePair(QStringLiteral("数据对象创建完成"), 65));
        QVERIFY(data.Connected());
        // The failed step leaves no table infos, while the connection itself stays open.
        QVERIFY(data.TableInfos() == nullptr);
    }

    // An older Norvale database gets the missing steps (no demo data, no calendar).
    void olderDatabaseIsUpgraded_data() { TestDb::AddEngineRows(); }
    void olderDatabaseIsUpgraded()
    {
        const QString log = freshLog();
        const TConnectionParams params = TestDb::FreshDatabase(TestDb::CurrentEngine());
        {
            QString error;
            QSqlDatabase db = TestDb::Connect(params);
            QList<TSchemaStep> steps;
            QVERIFY(TSchemaInstaller::ResourceSteps(params.FileMode, &steps, &error));
            // Only the first schema step is applied, giving a database at the oldest version that
            // Create must bring up to LatestVersion.
            QVERIFY(TSchemaInstaller::ApplySteps(db, steps.mid(0, 1), &error));
            // It has its users (one without users is an unfinished set-up).
            QSqlQuery q(db);
            // Adding a user is what separates an older database from an unfinished one; without it
            // IsIncomplete would hold and Create would ask for another database instead of
            // upgrading.
            QVERIFY2(q.exec(QStringLiteral("insert into emp_info (emp_code, emp_name) values ('manager', '系统管理员')")),
                     qPrintable(q.lastError().text()));
            QCOMPARE(TSchemaInstaller::InstalledVersion(db), steps.first().Version);
        }
        TQData data;
        TStartup startup(&data);
        QVERIFY(startup.Create(params));
        QCOMPARE(TSchemaInstaller::InstalledVersion(data.adocMain()), TSchemaInstaller::LatestVersion());
        QVERIFY(count(data, QStringLiteral("select count(*) from tableinfo")) > 0);
        // The upgrade adds no customer rows, so the cm table stays empty.
        QCOMPARE(count(data, QStringLiteral("select count(*) from cm")), 0);
        QVERIFY(data.TableInfos());
        QVERIFY(data.TableInfos()->FTables.contains(QStringLiteral("gm")));
        QVERIFY2(readLog(log).isEmpty(), qPrintable(readLog(log)));
    }

    // A missing file asks for another database; the one chosen is written to DBFile.
    void missingFileAsksForAnother()
    {
        const QString missing = uniqueFile(QStringLiteral(".db"));
        const QString good = installedFile();
        // The ini names a file that does not exist; the chooser below is then asked exactly once
        // and supplies the installed copy.
        TIniFile(Paths::IniFile()).WriteString(QStringLiteral("Database"), QStringLiteral("DBFile"), missing);
        QStringList errors;
        TQData data;
        TStartup startup(&data);
        startup.ChooseDatabase = [&](TConnectionParams* params, const QString& error) {
            errors << error;
            *params = TConnectionParams::SQLite(good);
            return true;
        };
        QVERIFY(startup.Create(TStartup::ConnectionFromSettings(TIniFile(Paths::IniFile()))));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("不存在")));
        // The missing path is not created while Create tries it and then asks for another
        // database.
        QVERIFY(!QFile::exists(missing));
        // With WriteBackDBFile left at its default, the chosen file is written back to the ini as
        // DBFile.
        QCOMPARE(TIniFile(Paths::IniFile()).ReadString(QStringLiteral("Database"), QStringLiteral("DBFile")), good);
        QCOMPARE(data.Params().File, good);
    }

    // A database an interrupted set-up left without users is named as such and
    // another one is asked for.
    void unfinishedDatabaseAsksForAnother_data() { TestDb::AddEngineRows(); }
    void unfinishedDatabaseAsksForAnother()
    {
        freshLog();
        const TConnectionParams unfinished = TestDb::FreshDatabase(TestDb::CurrentEngine());
        {
            QString error;
            QSqlDatabase db = TestDb::Connect(unfinished);
            QList<TSchemaStep> steps;
            QVERIFY(TSchemaInstaller::ResourceSteps(unfinished.FileMode, &steps, &error));
            // All schema steps but no users: IsIncomplete holds, which is the state an interrupted
            // set-up leaves.
            QVERIFY2(TSchemaInstaller::ApplySteps(db, steps, &error), qPrintable(error));
            QVERIFY(TSchemaInstaller::IsIncomplete(db));
        }
        const TConnectionParams good = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        QStringList errors;
        TQData data;
        TStartup startup(&data);
        // Write-back is turned off so choosing the engine's installed database does not change the
        // shared ini.
        startup.WriteBackDBFile = false;
        startup.ChooseDatabase = [&](TConnectionParams* params, const QString& error) {
            errors << error;
            *params = good;
            return true;
        };
        QVERIFY(startup.Create(unfinished));
        // Exactly one ask, carrying the text IncompleteText builds from the unfinished database's
        // description.
        QCOMPARE(errors, QStringList{TSchemaInstaller::IncompleteText(unfinished.Describe())});
        QVERIFY(errors.first().contains(QStringLiteral("没有建立完整")));
        QCOMPARE(data.Params().Describe(), good.Describe());
    }

    void givingUpEndsTheStart()
    {
        TQData data;
        TStartup startup(&data);
        int asked = 0;
        // The chooser leaves params unchanged, so every retry tries the same missing file; it
        // returns true on calls 1 and 2 and false on call 3, so asked ends at 3 and Create fails.
        startup.ChooseDatabase = [&](TConnectionParams*, const QString&) { return ++asked < 3; };
        QVERIFY(!startup.Create(TConnectionParams::SQLite(uniqueFile(QStringLiteral(".db")))));
        QCOMPARE(asked, 3);
        QVERIFY(!data.Connected());

        // With no ChooseDatabase set, a failed connection ends Create with false instead of
        // asking.
        TStartup withoutChooser(&data);
        // The host is a socket path that does not exist and the port is 1, so the PostgreSQL
        // connection cannot succeed.
        QVERIFY(!withoutChooser.Create(TConnectionParams::Postgres(QStringLiteral("host=/nonexistent-norvale port=1"))));
    }

    void unreachableServerSaysSo()
    {
        TQData data;
        TStartup startup(&data);
        QString message;
        // The chooser only records the error and gives up, so Create fails after the first
        // attempt.
        startup.ChooseDatabase = [&](TConnectionParams*, const QString& error) {
            message = error;
            return false;
        };
        QVERIFY(!startup.Create(TConnectionParams::Postgres(QStringLiteral("host=/nonexistent-norvale port=1 dbname=x"))));
        // An unreachable server gets its own leading text plus the driver's message, and is not
        // reported as a database of the wrong kind.
        QVERIFY2(message.startsWith(QStringLiteral("数据库服务器正在重新启动或无法连接，请稍后再试。")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("/nonexistent-norvale")), qPrintable(message));  // the driver's words
        QVERIFY2(!message.contains(QStringLiteral("不是星岚数据库")), qPrintable(message));
    }

    // A file that is not a Norvale database is refused and never written to.
    void foreignFileIsRefusedUntouched_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("other SQLite database") << QByteArray("sqlite");
        QTest::newRow("text file") << QByteArray("text");
    }
    void foreignFileIsRefusedUntouched()
    {
        QFETCH(QByteArray, kind);
        const QString file = uniqueFile(QStringLiteral(".db"));
        if (kind == "sqlite") {
            const QString name = QStringLiteral("foreign");
            {
                // A plain QSQLITE connection builds a valid SQLite file that lacks the
                // application's tables; the block ends before removeDatabase for the same reason
                // as in customers.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(file);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("create table orders (id integer primary key, note text)")));
                QVERIFY(q.exec(QStringLiteral("insert into orders (note) values ('keep me')")));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The text file is closed when f leaves the branch, before the bytes are read below.
            f.write("name,phone\n张三,123\n");
        }
        // The bytes are taken before Create so that any write at all, even to the header, shows up
        // in the comparison below.
        const QByteArray before = fileBytes(file);
        TQData data;
        TStartup startup(&data);
        QString message;
        startup.ChooseDatabase = [&](TConnectionParams*, const QString& error) {
            message = error;
            return false;
        };
        // The messages differ by kind: a valid SQLite file of another schema versus a file that is
        // not SQLite at all.
        QVERIFY(!startup.Create(TConnectionParams::SQLite(file)));
        QVERIFY2(message.contains(kind == "sqlite" ? QStringLiteral("不是星岚数据库") : QStringLiteral("不是 SQLite 数据库")),
                 qPrintable(message));
        QCOMPARE(fileBytes(file), before);
        // No -wal sidecar means the file was never opened in a way that let SQLite start a
        // write-ahead log beside it.
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    }

    // The end of the run leaves one dated copy per day that opens and holds the rows of
    // the last run of that day.
    void backupAtEndOfRun()
    {
        const QString log = freshLog();
        const QString file = installedFile();
        const QDate day(2024, 3, 9);
        // The backup name is the database file's complete base name followed by the day's digits
        // and .bak, inside Paths::BackupDir.
        const QString backup = TStartup::DailyBackupFile(file, day);
        const QString name = QFileInfo(file).completeBaseName() + QStringLiteral("20240309.bak");
        QCOMPARE(backup, Paths::BackupDir() + QLatin1Char('/') + name);
        // Removing any earlier copy makes the first run below the one that creates the backup.
        QFile::remove(backup);
        {
            TQData data;
            TStartup startup(&data);
            QVERIFY(startup.Create(TConnectionParams::SQLite(file)));
            addCustomers(data, 1, 3);
            // EndOfRun backs up, compacts and disconnects, so the TQData is no longer connected
            // afterwards.
            QVERIFY(startup.EndOfRun(day));
            QVERIFY(!data.Connected());
        }
        // The backup opens as a database and holds the same rows as the file, 3 after the first
        // run.
        QCOMPARE(customers(backup), customers(file));
        QCOMPARE(customers(backup).size(), 3);
        {
            TQData data;
            TStartup startup(&data);
            QVERIFY(startup.Create(TConnectionParams::SQLite(file)));
            addCustomers(data, 10, 2);
            // A second run on the same day writes over that day's copy: 3 + 2 = 5 rows, again
            // equal to the file.
            QVERIFY(startup.EndOfRun(day));
        }
        QCOMPARE(customers(backup).size(), 5);
        QCOMPARE(customers(backup), customers(file));
        // Hidden files are listed too, so a leftover file with .tmp in its name could not escape
        // the filter check.
        const QStringList inFolder = QDir(Paths::BackupDir()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(inFolder.contains(name), qPrintable(inFolder.join(QLatin1Char(' '))));
        QVERIFY(inFolder.filter(QLatin1String(".tmp")).isEmpty());
        QVERIFY2(readLog(log).isEmpty(), qPrintable(readLog(log)));
    }

    // Two databases used on one day keep a backup each, named after their files; the
    // progress of each backup reaches 100.
    void endOfRunBackupPerDatabase()
    {
        const QDate day(2024, 3, 12);
        QStringList files;
        for (int i = 0; i < 2; ++i) {
            const QString file = installedFile();
            files << file;
            TQData data;
            TStartup startup(&data);
            QList<int> seen;
            // Each backup reports percentages through BackupProgress; the last one reported must
            // be 100.
            startup.BackupProgress = [&seen](int percent) { seen << percent; };
            QVERIFY(startup.Create(TConnectionParams::SQLite(file)));
            // The first file gets 1 row and the second 2, so the row counts below show which
            // backup belongs to which file.
            addCustomers(data, 1, i + 1);
            QVERIFY(startup.EndOfRun(day));
            QVERIFY(!seen.isEmpty());
            QCOMPARE(seen.last(), 100);
        }
        // Each installed copy has its own unique base name, so the two backups on the same day do
        // not collide.
        QVERIFY(TStartup::DailyBackupFile(files[0], day) != TStartup::DailyBackupFile(files[1], day));
        QCOMPARE(customers(TStartup::DailyBackupFile(files[0], day)).size(), 1);
        QCOMPARE(customers(TStartup::DailyBackupFile(files[1], day)).size(), 2);
    }

    // Compaction that cannot get the file is logged; the database stays as it was.
    void compactionFailureLeavesDatabase()
    {
        const QString log = freshLog();
        const QString file = installedFile();
        const QDate day(2024, 3, 10);
        QStringList before;
        {
            TQData data;
            TStartup startup(&data);
            QVERIFY(startup.Create(TConnectionParams::SQLite(file)));
            addCustomers(data, 1, 4);
            before = customers(file);

            // Another workstation is in the middle of writing.
            QSqlDatabase other = TestDb::Connect(TConnectionParams::SQLite(file));
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(q.exec(QStringLiteral("insert into cm (cm_areaname, cm_id) values ('0.001', '0019999999999')")));
            // A short busy timeout makes compaction give up quickly instead of waiting on the held
            // lock.
            startup.EndOfRunBusyTimeoutMs = 50;
            // EndOfRun returns false when compaction fails, even though the backup was made.
            QVERIFY(!startup.EndOfRun(day));
            // Rolling back drops the uncommitted row, so the file ends with exactly the rows read
            // into before.
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        }
        QVERIFY2(readLog(log).contains(QStringLiteral("TStartup.EndOfRun: 压缩数据库失败")), qPrintable(readLog(log)));
        QCOMPARE(customers(file), before);
        // The backup was taken before compaction failed and holds only committed rows, without the
        // row from the open transaction.
        QCOMPARE(customers(TStartup::DailyBackupFile(file, day)), before);
    }

    // Without a backup there is no compaction either.
    void backupFailureSkipsCompaction()
    {
        const QString log = freshLog();
        const QString file = installedFile();
        // A new home gives a backup folder path that does not exist yet, so the blocker file can
        // take its place.
        const QString home = TestDb::IsolateHome();
        {
            // With a plain file at the folder's path, no backup can be written there, so EndOfRun
            // must skip compaction and log why.
            QFile blocker(Paths::BackupDir());  // a file where the folder should be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        TQData data;
        TStartup startup(&data);
        QVERIFY(startup.Create(TConnectionParams::SQLite(file)));
        addCustomers(data, 1, 2);
        const QStringList before = customers(file);
        QVERIFY(!startup.EndOfRun(QDate(2024, 3, 11)));
        QVERIFY2(readLog(log).contains(QStringLiteral("备份失败，没有压缩数据库")), qPrintable(readLog(log)));
        QCOMPARE(customers(file), before);
        // The shared home is restored so later tests do not run inside this isolated one.
        qputenv("NORVALE_HOME", FHome.toUtf8());
        Q_UNUSED(home)
    }

    void endOfRunOnServerMakesNoCopy()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL server for the tests");
        // A fresh home has no backup folder, so its absence afterwards shows EndOfRun on a server
        // database made no local copy.
        const QString home = TestDb::IsolateHome();
        TQData data;
        TStartup startup(&data);
        QVERIFY(startup.Create(TestDb::InstalledDatabase(QStringLiteral("postgres"))));
        QVERIFY(startup.EndOfRun());
        QVERIFY(!data.Connected());
        QVERIFY(!QFileInfo::exists(Paths::BackupDir()));
        qputenv("NORVALE_HOME", FHome.toUtf8());
        Q_UNUSED(home)
    }

    void manualBackup_data() { TestDb::AddEngineRows(); }
    void manualBackup()
    {
        if (TestDb::CurrentEngine() == QLatin1String("postgres") && TDatabaseBackup::PgDumpProgram().isEmpty())
            QSKIP("pg_dump is not installed");
        TQData data;
        // Connecting directly through TQData, without TStartup, is enough for BackupTo.
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        addCustomers(data, 1, 2);
        const QString target = uniqueFile(QStringLiteral(".bak"));
        QString error;
        QVERIFY2(TStartup::BackupTo(&data, target, &error), qPrintable(error));
        QVERIFY(QFileInfo(target).size() > 0);
        if (data.FileMode())
            QCOMPARE(customers(target).size(), 2);
        // Backing up onto the database file itself, or onto a folder, must fail and fill in the
        // error text.
        QVERIFY(!TStartup::BackupTo(&data, data.FileMode() ? data.Params().File : TestDb::TempDir(), &error));
        QVERIFY(!error.isEmpty());
    }

    // Which database the settings name.
    void connectionFromSettings_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("cliFile");
        QTest::addColumn<QString>("cliConnInfo");
        QTest::addColumn<bool>("fileMode");
        // In file mode a relative expected path is resolved against the shared home below; in
        // server mode the full connection string is compared.
        QTest::addColumn<QString>("expected");  // file (relative to the home) or conninfo
        QTest::newRow("file mode") << "[Database]\nDBFile=/data/crm.db\n" << "" << "" << true << "/data/crm.db";
        QTest::newRow("default database") << "" << "" << "" << true << "norvale.db";
        QTest::newRow("relative file") << "[database]\ndbfile=sub/crm.db\n" << "" << "" << true << "sub/crm.db";
        QTest::newRow("server, every key")
            << "[Database]\nMode=server\nHost=db.example\nPort=5433\nDatabase=norvale\nUser=crm\nSSLMode=require\n"
            << "" << "" << false << "host='db.example' port='5433' dbname='norvale' user='crm' sslmode='require'";
        QTest::newRow("server, some keys, any case") << "[DATABASE]\nmode=Server\nhost=10.0.0.5\nDATABASE=crm\n"
                                                     << "" << "" << false << "host='10.0.0.5' dbname='crm'";
        QTest::newRow("server, password never read")
            << "[Database]\nMode=server\nHost=h\nUser=u\nPassword=topsecret\n" << "" << "" << false << "host='h' user='u'";
        // Values are wrapped in single quotes, with each quote and backslash escaped by a
        // backslash: o'neil\x becomes 'o\'neil\\x'.
        QTest::newRow("server, quoting") << "[Database]\nMode=server\nDatabase=my db\nUser=o'neil\\x\n" << "" << ""
                                         << false << "dbname='my db' user='o\\'neil\\\\x'";
        // A server section with no keys gives an empty connection string, so libpq falls back to
        // its own defaults.
        QTest::newRow("server, nothing set: libpq defaults") << "[Database]\nMode=server\n" << "" << "" << false << "";
        QTest::newRow("--db overrides") << "[Database]\nMode=server\nHost=h\n" << "/tmp/x.db" << "" << true << "/tmp/x.db";
        // A connection string on the command line wins over both the command-line file and the
        // ini.
        QTest::newRow("--pg overrides") << "[Database]\nDBFile=/data/crm.db\n" << "/tmp/x.db" << "host=s dbname=d" << false
                                        << "host=s dbname=d";
    }
    void connectionFromSettings()
    {
        QFETCH(QString, ini);
        QFETCH(QString, cliFile);
        QFETCH(QString, cliConnInfo);
        QFETCH(bool, fileMode);
        QFETCH(QString, expected);
        const QString log = freshLog();
        const QString iniFile = uniqueFile(QStringLiteral(".INI"));
        {
            QFile f(iniFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini.toUtf8());
        }
        // Relative DBFile values come back as absolute paths under the home, as the comparison
        // below requires.
        const TConnectionParams p = TStartup::ConnectionFromSettings(TIniFile(iniFile), cliFile, cliConnInfo);
        QCOMPARE(p.FileMode, fileMode);
        if (fileMode)
            QCOMPARE(p.File, QDir::isAbsolutePath(expected) ? expected : QDir(FHome).absoluteFilePath(expected));
        else
            QCOMPARE(p.ConnInfo, expected);
        // No row's connection string may carry the ini's Password value; a log line records that
        // the key was ignored.
        QVERIFY(!p.ConnInfo.contains(QStringLiteral("topsecret")));
        if (ini.contains(QStringLiteral("Password")))
            QVERIFY(readLog(log).contains(QStringLiteral("[Database] Password 不被读取")));
    }

    void passwordForThisRun()
    {
        QCOMPARE(TStartup::WithPassword(QStringLiteral("host=h"), QStringLiteral("p w'\\")),
                 QStringLiteral("host=h password='p w\\'\\\\'"));
        // An empty password leaves the connection string exactly as it was.
        QCOMPARE(TStartup::WithPassword(QStringLiteral("host=h"), QString()), QStringLiteral("host=h"));
        const TConnectionParams p = TConnectionParams::Postgres(TStartup::WithPassword(QStringLiteral("host=h"), QStringLiteral("pw")));
        // Describe leaves the password out of the text it produces.
        QVERIFY(!p.Describe().contains(QStringLiteral("pw")));
    }

    void firstStart()
    {
        // An isolated home has no ini, which counts as a first start.
        const QString home = TestDb::IsolateHome();
        QVERIFY(TStartup::IsFirstStart(TIniFile(Paths::IniFile())));
        TIniFile(Paths::IniFile()).WriteString(QStringLiteral("Database"), QStringLiteral("Mode"), QStringLiteral("server"));
        QVERIFY(!TStartup::IsFirstStart(TIniFile(Paths::IniFile())));
        TIniFile(Paths::IniFile()).WriteString(QStringLiteral("Database"), QStringLiteral("Mode"), QStringLiteral("file"));
        TIniFile(Paths::IniFile()).WriteString(QStringLiteral("Database"), QStringLiteral("DBFile"), QStringLiteral("/x.db"));
        // Once a file is named in the ini it is no first start, even when that file is missing.
        QVERIFY2(!TStartup::IsFirstStart(TIniFile(Paths::IniFile())), "a named file that is missing is no first start");
        qputenv("NORVALE_HOME", FHome.toUtf8());
        Q_UNUSED(home)
    }

    // A first start cut short (the default database empty, or with its steps but no
    // users) is a first start again; a finished one or a file of another kind is not.
    void firstStartCutShortIsFirstStartAgain()
    {
        const QString home = TestDb::IsolateHome();
        // The default database path is used because a cut-short first start leaves its traces
        // there.
        const QString file = Paths::DefaultDatabase();
        Paths::EnsureDir(QFileInfo(file).absolutePath());
        const TIniFile ini(Paths::IniFile());
        {
            // A zero-byte default database still counts as a first start.
            QFile empty(file);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        QVERIFY(TStartup::IsFirstStart(ini));
        QString connection;
        {
            QSqlDatabase db = TestDb::Connect(TConnectionParams::SQLite(file));
            connection = db.connectionName();
            QList<TSchemaStep> steps;
            QString error;
            QVERIFY(TSchemaInstaller::ResourceSteps(true, &steps, &error));
            QVERIFY2(TSchemaInstaller::ApplySteps(db, steps, &error), qPrintable(error));
            db.close();
        }
        // The connection is removed only after db has left scope, so the file can be deleted
        // below.
        QSqlDatabase::removeDatabase(connection);
        // All schema steps but no users is still a first start.
        QVERIFY(TStartup::IsFirstStart(ini));
        QVERIFY(QFile::remove(file));
        // An installed copy with its users ends the first start; a text file of another kind below
        // is not one either.
        QVERIFY(QFile::copy(installedFile(), file));
        QVERIFY(!TStartup::IsFirstStart(ini));
        QVERIFY(QFile::remove(file));
        {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a database");
        }
        QVERIFY(!TStartup::IsFirstStart(ini));
        qputenv("NORVALE_HOME", FHome.toUtf8());
        Q_UNUSED(home)
    }

    // An empty server database (a typo in its name is enough) is never set up without
    // asking: without anyone to ask it is refused as empty; the one who is asked sets it
    // up with an administrator, and it is connected then.
    void emptyServerDatabaseIsSetUpOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("setUp");
        QTest::newRow("nobody to ask") << false;
        QTest::newRow("set up when asked") << true;
    }
    void emptyServerDatabaseIsSetUpOnlyWhenAsked()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL server for the tests");
        QFETCH(bool, setUp);
        freshLog();
        const TConnectionParams empty = TestDb::FreshDatabase(QStringLiteral("postgres"));
        TQData data;
        TStartup startup(&data);
        QStringList errors;
        startup.ChooseDatabase = [&](TConnectionParams*, const QString& error) {
            errors << error;
            return false;
        };
        int asked = 0;
        if (setUp)
            startup.SetUpServerDatabase = [&](const TConnectionParams& params, bool incomplete, QString* error) {
                ++asked;
                if (incomplete)
                    return false;
                QSqlDatabase db = TestDb::Connect(params);
                std::unique_ptr<TDBClass> dialect(TDBClass::Create(params));
                TInstallOptions options;
                options.AdminPassword = QStringLiteral("pw");
                options.WithCalendar = false;
                return TSchemaInstaller::Install(db, dialect.get(), options, error);
            };
        // Create succeeds only when the set-up callback installs the schema; with nobody to ask it
        // fails and leaves the database empty.
        QCOMPARE(startup.Create(empty), setUp);
        QCOMPARE(asked, setUp ? 1 : 0);
        // A separate connection checks the version without depending on whether the TQData
        // connected.
        QSqlDatabase db = TestDb::Connect(empty);
        if (setUp) {
            QVERIFY(errors.isEmpty());
            QCOMPARE(TSchemaInstaller::InstalledVersion(data.adocMain()), TSchemaInstaller::LatestVersion());
            QCOMPARE(count(data, QStringLiteral("select count(*) from emp_info where emp_code='manager'")), 1);
        } else {
            // The refusal reaches the chooser as the text EmptyServerDatabaseText builds, and the
            // schema version stays 0.
            QCOMPARE(errors, QStringList{TStartup::EmptyServerDatabaseText(empty.Describe())});
            QCOMPARE(TSchemaInstaller::InstalledVersion(db), 0);
        }
    }

    // A file chosen on a workstation set to a server database makes it a file-mode one.
    void fileChosenOnServerWorkstationSwitchesToFileMode()
    {
        TestDb::IsolateHome();
        const QString good = installedFile();
        {
            // The ini names an unreachable server, so Create fails to connect and falls back to
            // the chooser.
            TIniFile ini(Paths::IniFile());
            ini.WriteString(QStringLiteral("Database"), QStringLiteral("Mode"), QStringLiteral("server"));
            ini.WriteString(QStringLiteral("Database"), QStringLiteral("Host"), QStringLiteral("/nonexistent-norvale"));
            ini.WriteString(QStringLiteral("Database"), QStringLiteral("Port"), QStringLiteral("1"));
        }
        TQData data;
        TStartup startup(&data);
        // The chooser replaces the server parameters with an SQLite file, which has to switch the
        // workstation to file mode.
        startup.ChooseDatabase = [&](TConnectionParams* params, const QString&) {
            *params = TConnectionParams::SQLite(good);
            return true;
        };
        QVERIFY(startup.Create(TStartup::ConnectionFromSettings(TIniFile(Paths::IniFile()))));
        const TIniFile ini(Paths::IniFile());
        // Both Mode and DBFile are rewritten, so the next read of the settings gives file mode for
        // the chosen file.
        QCOMPARE(ini.ReadString(QStringLiteral("Database"), QStringLiteral("Mode")), QStringLiteral("file"));
        QCOMPARE(ini.ReadString(QStringLiteral("Database"), QStringLiteral("DBFile")), good);
        QVERIFY(TStartup::ConnectionFromSettings(ini).FileMode);
    }
};

// The test main creates only a core application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
