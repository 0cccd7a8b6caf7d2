/*
 * Exercises the `stock` command of the command-line tool: the report with its filters, goods in,
 * goods out and stock-taking, the rights check, and two concurrent goods-in runs. Each test resets
 * the catalogue and stock through database() and runs the command in-process through
 * TestDb::RunCli. The concurrency test needs real separate processes, so main() starts this same
 * test executable with kRunCli as its first argument, and main then routes to runCli() instead of
 * the test suite. TCliStockCommand::Register() must run before any command, both in initTestCase()
 * and in the child process.
 */
#include "CliStockCommand.h"
#include "TestCli.h"
#include "LockWaiters.h"
#include "TestDb.h"
#include "core/Log.h"
#include "core/PasswordHash.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Must stay identical in the parent, which passes it to QProcess, and in main(), which compares it
// against the child's first argument.
const char* const kRunCli = "--run-cli";

// Another workstation: `norvale-cli stock …` in a process of its own (arguments:
// engine, database file or conninfo, then the command); ends with its exit code.
int runCli(const QStringList& args)
{
    // Fewer than engine, database and one command word cannot form a call; 99 marks that apart
    // from the command's own exit codes.
    if (args.size() < 3)
        return 99;
    // Any engine name other than "postgres" is taken as SQLite, with args[1] as the database file.
    const TConnectionParams params = args[0] == QLatin1String("postgres") ? TConnectionParams::Postgres(args[1])
                                                                           : TConnectionParams::SQLite(args[1]);
    // The child process never runs initTestCase(), so the command has to be registered here before
    // RunCli can find it.
    TCliStockCommand::Register();
    const TestDb::TCliResult r = TestDb::RunCli(params, args.mid(2));
    // The child's error text goes to its stderr, which the parent forwards to its own output, so a
    // failing run shows its cause in the test log.
    QTextStream(stderr) << r.Err;
    return r.Code;
}

}  // namespace

// `norvale-cli stock`: the current stock per product, and goods in, out and
// stock-taking from a script.
class TestStockCli : public QObject {
    Q_OBJECT

    static TConnectionParams database()
    {
        // The setup statements only warn on failure, so a broken setup shows up as a failed
        // comparison with the SQL error printed beside it.
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        const QStringList setup{
            "delete from itemset",
            "insert into itemset (item_id, item_name, item_price) values (101, '绿茶', 20), (102, '红茶', 30), "
            "(103, '咖啡', 40)",
            "insert into stock (fk_storecode, fk_productcode, nowstock, lowerstock, lastupdate) values "
            "('S01', '绿茶', 10, 5, '2026-01-02 03:04:05'), ('S02', '绿茶', 2.5, 0, null), "
            "('S01', '咖啡', 1, 3, null)",
        };
        for (const QString& sql : setup)
            if (!q.exec(sql))
                qWarning("%s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
        // With these rows the report for 绿茶 adds S01 and S02: 10 + 2.5 = 12.5. 红茶 has no stock row
        // and reports 0 with an empty last update. 咖啡, with 1 below its limit of 3, is the only
        // product below its minimum.
        return params;
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/cli.log");
        TCliStockCommand::Register();
    }

    // One row per engine and option set; each expected line is name, current stock, lower limit
    // and last update, separated by tabs.
    void report_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("expected");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " all") << engine << QStringList{}
                                      << QStringList{"绿茶\t12.5\t5\t2026-01-02 03:04:05", "红茶\t0\t0\t", "咖啡\t1\t3\t"};
            // "茶" matches as part of the name, so 绿茶 and 红茶 pass and 咖啡 drops out.
            QTest::newRow(e + " product") << engine << QStringList{"--product", "茶"}
                                          << QStringList{"绿茶\t12.5\t5\t2026-01-02 03:04:05", "红茶\t0\t0\t"};
            QTest::newRow(e + " below minimum") << engine << QStringList{"--below-minimum"} << QStringList{"咖啡\t1\t3\t"};
        }
    }
    void report()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, expected);
        const TestDb::TCliResult r = TestDb::RunCli(database(), QStringList{"stock", "report"} + options);
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The first line is the header, checked on its own and removed before the data rows are
        // compared.
        QStringList lines = r.Lines();
        QCOMPARE(lines.value(0), QStringLiteral("产品名称\t当前库存\t库存下限\t最后更新"));
        lines.removeFirst();
        QCOMPARE(lines, expected);
    }

    void record_data() { TestDb::AddEngineRows(); }
    void record()
    {
        const TConnectionParams params = database();
        // Goods in of 6 creates a stock row for 红茶, which had none; the output confirms one saved
        // record.
        TestDb::TCliResult r = TestDb::RunCli(params, {"stock", "in", "--product", "红茶", "--qty", "6", "--order", "12"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QStringLiteral("已保存 1 条记录。\n"));
        r = TestDb::RunCli(params, {"stock", "out", "--product", "红茶", "--qty", "2"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // Stock-taking without --memo fails with exit code 2 and the reason message, and must
        // store nothing, so the count of 7 below comes only from the next run.
        r = TestDb::RunCli(params, {"stock", "check", "--product", "咖啡", "--qty", "7"});
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains(QStringLiteral("请输入修改原因")), qPrintable(r.Err));
        r = TestDb::RunCli(params, {"stock", "check", "--product", "咖啡", "--qty", "7", "--memo", "盘盈"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // A product missing from itemset gives exit code 1.
        r = TestDb::RunCli(params, {"stock", "in", "--product", "茶叶蛋", "--qty", "1"});
        QCOMPARE(r.Code, 1);
        r = TestDb::RunCli(params, {"stock", "report"});
        QStringList stock;
        // mid(2) skips the header and the 绿茶 line. section(0, 2) keeps name, stock and limit and
        // drops the last update, which changes with each save. Traced: 红茶 6 − 2 = 4; 咖啡 set to 7
        // keeps its limit 3.
        for (const QString& line : r.Lines().mid(2))
            stock << line.section('\t', 0, 2);
        QCOMPARE(stock, (QStringList{"红茶\t4\t0", "咖啡\t7\t3"}));
    }

    // Two workstations take goods in of a product without a stock row at the same
    // moment: the product gets one stock row holding both. On PostgreSQL a third
    // connection keeps the stock table from being written until both wait, so that they
    // really meet.
    void goodsInTwoAtOnce_data() { TestDb::AddEngineRows(); }
    // Afterwards 红茶 must have exactly one stock row with 2 + 2 = 4, and both goods-in records must
    // exist.
    void goodsInTwoAtOnce()
    {
        const QString engine = TestDb::CurrentEngine();
        const TConnectionParams params = database();
        const bool server = engine == QLatin1String("postgres");
        QSqlDatabase holder = TestDb::Connect(params);
        QSqlQuery hold(holder);
        // Share mode conflicts with the row locks that inserts and updates take, so both children
        // block on the stock table until the commit below.
        if (server) {
            QVERIFY(holder.transaction());
            QVERIFY2(hold.exec("lock table stock in share mode"), qPrintable(hold.lastError().text()));
        }
        QList<QProcess*> processes;
        for (int i = 0; i < 2; ++i) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Each child is this executable run with kRunCli; the database is passed as a file for
            // SQLite or as a connection string for PostgreSQL.
            p->start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kRunCli), engine, params.FileMode ? params.File : params.ConnInfo, "stock",
                      "in", "--product", "红茶", "--qty", "2"});
            QVERIFY(p->waitForStarted());
            processes << p;
        }
        if (server) {
            // Only after both children are seen waiting on a lock does the commit let them go, so
            // that they contend for the missing row rather than running one after the other.
            QCOMPARE(TestDb::WaitForLockWaiters(params, 2), 2);
            QVERIFY(holder.commit());
        }
        for (QProcess* p : processes) {
            // Waits up to 120 seconds for each child; a crash or a non-zero code fails the test.
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        QSqlQuery q(TestDb::Connect(params));
        QVERIFY(q.exec("select count(*), sum(nowstock) from stock where fk_productcode='红茶'") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toDouble(), 4.0);
        QVERIFY(q.exec("select count(*) from storein where fk_productcode='红茶'") && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    // Goods in, goods out and stock-taking need the stock right; the report does not.
    void recordNeedsTheStockRight_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("command");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " in") << engine << QStringList{"stock", "in", "--product", "红茶", "--qty", "6"};
            QTest::newRow(e + " out") << engine << QStringList{"stock", "out", "--product", "绿茶", "--qty", "1"};
            QTest::newRow(e + " check")
                << engine << QStringList{"stock", "check", "--product", "咖啡", "--qty", "7", "--memo", "盘盈"};
        }
    }
    void recordNeedsTheStockRight()
    {
        QFETCH(QStringList, command);
        // The two groups share SYS.QUE.CM. Only group 62 (keeper) has SYS.OTHER.STOCK, while 61
        // (viewer) has SYS.OTHER.BILL instead. Both users get the password "pw" stored as a hash.
        const TConnectionParams params = database();
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            const QStringList setup{
                "insert into titlegroup_info (titlegroup_code, titlegroup_name) values (61, '查询'), (62, '库管')",
                "insert into titlegroup_rights (titlegroup_code, rights_code) values (61, 'SYS.QUE.CM'), "
                "(61, 'SYS.OTHER.BILL'), (62, 'SYS.QUE.CM'), (62, 'SYS.OTHER.STOCK')",
            };
            for (const QString& sql : setup)
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            for (const auto& [user, group] : {std::pair{"viewer", 61}, std::pair{"keeper", 62}}) {
                q.prepare("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd) "
                          "values (?, ?, '0.001', ?, ?)");
                q.addBindValue(QString::fromLatin1(user));
                q.addBindValue(QString::fromLatin1(user));
                q.addBindValue(group);
                q.addBindValue(PasswordHash::Make(QStringLiteral("pw"), 1000));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }
        // Counts goods-in, goods-out and stock-taking records together, so one check covers
        // whichever command the row runs; -1 means the query failed.
        const auto records = [&params] {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            return q.exec("select (select count(*) from storein) + (select count(*) from storeout) + "
                          "(select count(*) from storecheck)") && q.next()
                ? q.value(0).toInt() : -1;
        };
        // The report needs no stock right, so viewer gets it; its output is kept to show
        // afterwards that nothing changed.
        const QString before = TestDb::RunCli(params, {"stock", "report"}, "viewer", "pw").Out;
        QVERIFY(before.contains(QStringLiteral("绿茶")));

        // A refused command exits with code 3 and the rights message, adds no record and leaves
        // the report as before.
        TestDb::TCliResult r = TestDb::RunCli(params, command, "viewer", "pw");
        QCOMPARE(r.Code, 3);
        QCOMPARE(r.Err, QStringLiteral("您没有权限修改此类数据。\n"));
        QCOMPARE(records(), 0);
        QCOMPARE(TestDb::RunCli(params, {"stock", "report"}).Out, before);

        // The same command as keeper succeeds and adds exactly one record.
        r = TestDb::RunCli(params, command, "keeper", "pw");
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(records(), 1);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // args[0] is the program itself; everything after kRunCli goes to runCli() as engine, database
    // and command.
    if (args.size() > 1 && args[1] == QLatin1String(kRunCli))
        return runCli(args.mid(2));
    TestStockCli test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_stockcli.moc"
