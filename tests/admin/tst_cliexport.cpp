/*
 * Tests the command-line runner's export and backup targets against each test database engine.
 * Exports need the SYS.EXCEL right, and a successful one leaves exactly one file and one opExport
 * syslog entry. Bad targets and a failing disk exit with 1 and leave no file. Every command runs
 * in process through TCliRunner with buffers for its streams. Each test builds a fresh database
 * with fixture, then checks the exit code, standard error, folder listings and table counts
 * through direct queries.
 */
#include "TestDb.h"

#include "admin/CliRunner.h"
#include "core/PasswordHash.h"
#include "core/SafeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

namespace {

// Exit code and standard error of one in-process command line.
QPair<int, QString> run(const TConnectionParams& params, const QString& user, const QStringList& command)
{
    // Standard input is an empty read-only buffer; only standard error is returned, and standard
    // output is discarded.
    QBuffer in;
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliRunner runner;
    runner.SetStreams(&in, &out, &err);
    // File mode picks --db with the file, otherwise --pg with the connection string; every user
    // logs in with the password fixture hashes.
    const QStringList where = params.FileMode ? QStringList{"--db", params.File} : QStringList{"--pg", params.ConnInfo};
    const int code = runner.Run(where + QStringList{"--user", user, "--password", "secret"} + command);
    return {code, QString::fromUtf8(err.data())};
}

qint64 count(const TConnectionParams& params, const QString& sql)
{
    QSqlDatabase db = TestDb::Connect(params);
    QSqlQuery q(db);
    // A failed query or an empty result gives -1, so comparisons with 0 or 1 then fail.
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

QString outFile(const QString& extension)
{
    // Each call makes a new folder named by a fresh UUID, so its listing shows only what the test
    // itself wrote.
    const QString folder = TestDb::TempDir() + QStringLiteral("/export-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(folder);
    return folder + QStringLiteral("/rows") + extension;
}

// Takes nothing: every write fails as on a full disk.
class TFullDisk : public QIODevice {
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override
    {
        // This text is what fullDisk looks for in standard error.
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
};

}  // namespace

class TestCliExport : public QObject {
    Q_OBJECT

    // Three customers; "viewer" may list them, "exporter" may also export them.
    static TConnectionParams fixture(const QString& engine)
    {
        // Failing inserts only warn, so a broken fixture shows up in the test's own checks.
        const TConnectionParams params = TestDb::InstalledDatabase(engine);
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        for (const char* sql :
             {"insert into cm (cm_areaname, cm_id, cm_name, fdelete) values ('0.001', '0010101010001', '甲', 0)",
              "insert into cm (cm_areaname, cm_id, cm_name, fdelete) values ('0.001', '0010101010002', '乙', 0)",
              "insert into cm (cm_areaname, cm_id, cm_name, fdelete) values ('0.001', '0010101010003', '丙', 0)",
              "insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) values (61, '查看', '0.001')",
              "insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) values (62, '导出', '0.001')",
              "insert into titlegroup_rights (titlegroup_code, rights_code) values (61, 'SYS.QUE.CM')",
              "insert into titlegroup_rights (titlegroup_code, rights_code) values (62, 'SYS.QUE.CM')",
              "insert into titlegroup_rights (titlegroup_code, rights_code) values (62, 'SYS.EXCEL.CM')"}) {
            if (!q.exec(QString::fromUtf8(sql)))
                qWarning("%s: %s", sql, qPrintable(q.lastError().text()));
        }
        // Group 61 holds only SYS.QUE.CM, while group 62 also holds SYS.EXCEL.CM.
        for (const auto& [user, group] : {std::pair{"viewer", 61}, std::pair{"exporter", 62}}) {
            q.prepare("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd) "
                      "values (?, ?, '0.001', ?, ?)");
            q.addBindValue(QString::fromLatin1(user));
            q.addBindValue(QString::fromLatin1(user));
            q.addBindValue(group);
            q.addBindValue(PasswordHash::Make(QStringLiteral("secret"), 1000));
            if (!q.exec())
                qWarning("%s: %s", user, qPrintable(q.lastError().text()));
        }
        return params;
    }

    static qint64 exports(const TConnectionParams& params)
    {
        // Each test expects this count to stay 0 or to become 1.
        return count(params, QStringLiteral("select count(*) from syslog where fopmode='opExport'"));
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // --out is an export: without SYS.EXCEL.<table> it is refused and nothing is
    // written; the listing itself stays allowed.
    void exportNeedsTheRight_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("command");
        for (const QString& engine : TestDb::Engines())
            for (const char* command : {"list", "find"})
                QTest::newRow(qPrintable(engine + QLatin1Char(' ') + QLatin1String(command))) << engine << command;
    }
    void exportNeedsTheRight()
    {
        QFETCH(QString, engine);
        QFETCH(QString, command);
        const TConnectionParams params = fixture(engine);
        const QString file = outFile(QStringLiteral(".csv"));
        const QStringList find{QStringLiteral("--name"), QStringLiteral("甲")};
        // find gets a name matching one customer, while list runs unfiltered.
        const QStringList arguments = QStringList{command} + (command == QLatin1String("find") ? find : QStringList());
        auto [code, err] = run(params, QStringLiteral("viewer"), arguments + QStringList{QStringLiteral("--out"), file});
        QCOMPARE(code, 1);
        QVERIFY2(err.contains(QStringLiteral("没有导出 cm 的权限")), qPrintable(err));
        // A refused export leaves neither a file nor a log entry. The run without --out must still
        // succeed, so the right gates only the export.
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(exports(params), 0);
        std::tie(code, err) = run(params, QStringLiteral("viewer"), arguments);
        QVERIFY2(code == 0, qPrintable(err));
    }

    // An export by a user with the right, and by an administrator, is entered in the
    // system log with the number of rows.
    void exportIsLogged_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("extension");
        for (const QString& engine : TestDb::Engines()) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" exporter xlsx"))) << engine << "exporter" << ".xlsx";
            QTest::newRow(qPrintable(engine + QStringLiteral(" manager csv"))) << engine << "manager" << ".csv";
            QTest::newRow(qPrintable(engine + QStringLiteral(" manager text"))) << engine << "manager" << ".txt";
        }
    }
    void exportIsLogged()
    {
        QFETCH(QString, engine);
        QFETCH(QString, user);
        QFETCH(QString, extension);
        const TConnectionParams params = fixture(engine);
        const QString file = outFile(extension);
        const auto [code, err] = run(params, user, {QStringLiteral("list"), QStringLiteral("--out"), file});
        QVERIFY2(code == 0, qPrintable(err));
        QVERIFY(QFileInfo(file).size() > 0);
        // The folder must hold the export file alone, with no temporary or companion file beside
        // it.
        QCOMPARE(listingOf(QFileInfo(file).absolutePath()), QStringList{QFileInfo(file).fileName()});
        QCOMPARE(exports(params), 1);
        // The entry must name the user and a pattern holding 3, one per fixture customer.
        QCOMPARE(count(params, QStringLiteral("select count(*) from syslog where fopmode='opExport' and foperation like "
                                              "'导出[%]数据3条。%' and floginname=") + QLatin1Char('\'') + user + QLatin1Char('\'')),
                 1);
    }

    // --out and backup refuse the open database, its companions, what is no regular
    // file and missing folders, with exit status 1 and no file left behind.
    void hostileTargets_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("target");  // "DB" stands for the database file
        for (const QString& engine : TestDb::Engines()) {
            // Targets are the folder itself, /dev/null, which is no regular file, and a file in a
            // missing subfolder. SQLite adds the database file and its -wal, -shm and -journal
            // companions.
            QStringList targets{QStringLiteral("FOLDER"), QStringLiteral("/dev/null"), QStringLiteral("FOLDER/none/x.csv")};
            if (engine == QLatin1String("sqlite"))
                targets << QStringLiteral("DB") << QStringLiteral("DB-wal") << QStringLiteral("DB-shm") << QStringLiteral("DB-journal");
            for (const QString& target : targets)
                for (const char* command : {"list", "backup"})
                    QTest::newRow(qPrintable(engine + QLatin1Char(' ') + QLatin1String(command) + QLatin1Char(' ') + target))
                        << engine << command << target;
        }
    }
    void hostileTargets()
    {
        QFETCH(QString, engine);
        QFETCH(QString, command);
        QFETCH(QString, target);
        const TConnectionParams params = fixture(engine);
        // An empty extension only serves to make a fresh, empty folder.
        const QString folder = QFileInfo(outFile(QString())).absolutePath();
        target.replace(QStringLiteral("FOLDER"), folder);
        if (params.FileMode)
            target.replace(QStringLiteral("DB"), params.File);
        // The database folder's listing and the customer count are compared before and after, so
        // nothing beside the database may be created or replaced and its data must stay intact.
        const QString dbFolder = params.FileMode ? QFileInfo(params.File).absolutePath() : folder;
        const QStringList before = listingOf(dbFolder);
        const qint64 customers = count(params, QStringLiteral("select count(*) from cm"));
        const QStringList arguments = command == QLatin1String("backup") ? QStringList{command, target}
                                                                          : QStringList{command, QStringLiteral("--out"), target};
        const auto [code, err] = run(params, QStringLiteral("manager"), arguments);
        QCOMPARE(code, 1);
        QVERIFY(!err.isEmpty());
        QCOMPARE(listingOf(dbFolder), before);
        // The fresh folder must still be empty after the refusal.
        QVERIFY(listingOf(folder).isEmpty());
        QCOMPARE(count(params, QStringLiteral("select count(*) from cm")), customers);
        QCOMPARE(exports(params), 0);
    }

    // A full disk: exit status 1, the message says so, no file.
    void fullDisk()
    {
        const TConnectionParams params = fixture(QStringLiteral("sqlite"));
        const QString file = outFile(QStringLiteral(".txt"));
        // Every write now goes to TFullDisk. The factory is reset right after the run, before any
        // QCOMPARE can return early and leave it in place for later tests.
        TSafeFileWriter::SetDeviceFactoryForTests([](const QString&) { return std::make_unique<TFullDisk>(); });
        const auto [code, err] = run(params, QStringLiteral("manager"), {QStringLiteral("list"), QStringLiteral("--out"), file});
        TSafeFileWriter::SetDeviceFactoryForTests({});
        QCOMPARE(code, 1);
        QVERIFY2(err.contains(QStringLiteral("No space left on device")), qPrintable(err));
        QVERIFY(listingOf(QFileInfo(file).absolutePath()).isEmpty());
        QCOMPARE(exports(params), 0);
    }

private:
    static QStringList listingOf(const QString& folder)
    {
        // Hidden and system entries are included, so leftover dot-files count too.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

QTEST_MAIN(TestCliExport)
#include "tst_cliexport.moc"
