#include "CliLayoutCommand.h"
#include "TestCli.h"
#include "TestDb.h"
#include "core/Log.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// `norvale-cli layout`: export, script and apply from the command line on both engines.
class TestCliLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/cli.log");
        TCliLayoutCommand::Register();
    }

    void exportScriptApply_data() { TestDb::AddEngineRows(); }
    void exportScriptApply()
    {
        const QString engine = TestDb::CurrentEngine();
        const TConnectionParams source = TestDb::InstalledDatabase(engine);
        {
            QSqlDatabase db = TestDb::Connect(source);
            QSqlQuery q(db);
            QVERIFY(q.exec("update tableinfo set displayname='会员''资料' where tablename='cm'"));
            QVERIFY(q.exec("insert into dictionary (tablename, fieldname, displayname, datatype) "
                           "values ('cm', 'cm_NEW_COLUMN_1', '新', 'int')"));
        }
        QTemporaryDir dir;
        TestDb::TCliResult r = TestDb::RunCli(source, {"layout", "export", dir.path()});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY(QFile::exists(dir.filePath("TableInfo.tmp")));
        QVERIFY(QFile::exists(dir.filePath("Dictionary.tmp")));

        r = TestDb::RunCli(source, {"layout", "script", dir.path(), "--engine", engine});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QString script = dir.filePath("inputorder.sql");
        QVERIFY(QFile::exists(script));

        const TConnectionParams target = TestDb::InstalledDatabase(engine);
        for (int pass = 0; pass < 2; ++pass) {
            r = TestDb::RunCli(target, {"layout", "apply", script});
            QVERIFY2(r.Code == 0, qPrintable(r.Err));
        }
        QCOMPARE(TestDb::PairRows(target, "select tablename, displayname from tableinfo where tablename='cm'"),
                 QStringList{"cm|会员'资料"});
        QCOMPARE(TestDb::PairRows(target, "select fieldname, datatype from dictionary where fieldname='cm_NEW_COLUMN_1'"),
                 QStringList{"cm_NEW_COLUMN_1|int"});
        QCOMPARE(TestDb::PairRows(target, "select count(cm_new_column_1), 1 from cm"), QStringList{"0|1"});

        // PostgreSQL's form also runs in the SQL console
        if (engine == QLatin1String("postgres")) {
            r = TestDb::RunCli(TestDb::InstalledDatabase(engine), {"sql", "--file", script});
            QVERIFY2(r.Code == 0, qPrintable(r.Err.right(400)));
        }
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{"layout"};
        QTest::newRow("unknown") << QStringList{"layout", "print"};
        QTest::newRow("no engine") << QStringList{"layout", "script", "/tmp"};
        QTest::newRow("bad engine") << QStringList{"layout", "script", "/tmp", "--engine", "mssql"};
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        const TestDb::TCliResult r = TestDb::RunCli(TestDb::InstalledDatabase("sqlite"), arguments);
        QCOMPARE(r.Code, 2);
    }

    void damagedExport()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("TableInfo.tmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a layout");
        f.close();
        const TestDb::TCliResult r =
            TestDb::RunCli(TestDb::InstalledDatabase("sqlite"), {"layout", "script", dir.path(), "--engine", "sqlite"});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains("已损坏"), qPrintable(r.Err));
    }
};

QTEST_GUILESS_MAIN(TestCliLayout)
#include "tst_clilayout.moc"
