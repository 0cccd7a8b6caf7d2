/*
 * Tests the order command: adding an order with sold, gift and redeemed lines, changing its state,
 * partial returns, listing, two processes acting on one order at the same time, and the guard
 * against negative points. The test binary also plays the second workstation: when argv[1] is
 * --run-cli, main hands the remaining arguments to runCli instead of running the tests. twoAtOnce
 * starts two such child processes on the same bill and compares their sorted exit codes and
 * output. scalar reads one value through a fresh connection so that checks see what was committed.
 */
#include "CliOrderCommand.h"
#include "TestCli.h"
#include "LockWaiters.h"
#include "TestDb.h"
#include "core/Log.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// main looks for this flag in argv[1], and twoAtOnce passes it first to each child.
const char* const kRunCli = "--run-cli";

// The other workstation: `norvale-cli order …` in a process of its own (arguments:
// engine, database file or conninfo, then the command). Writes what the command wrote
// and ends with its exit code.
int runCli(const QStringList& args)
{
    // With fewer than engine, database and command the child returns 99, a code none of the checks
    // expect.
    if (args.size() < 3)
        return 99;
    // Any engine name other than "postgres" is treated as an SQLite file path.
    const TConnectionParams params = args[0] == QLatin1String("postgres") ? TConnectionParams::Postgres(args[1])
                                                                           : TConnectionParams::SQLite(args[1]);
    // The child never runs initTestCase, so it registers the command itself.
    TCliOrderCommand::Register();
    // args.mid(2) starts with "order", followed by the subcommand and its options.
    const TestDb::TCliResult r = TestDb::RunCli(params, args.mid(2));
    // The parent reads these streams and the exit code back as "code|out|err".
    QTextStream(stdout) << r.Out;
    QTextStream(stderr) << r.Err;
    return r.Code;
}

TestDb::TCliResult order(const TConnectionParams& params, const QStringList& arguments)
{
    return TestDb::RunCli(params, QStringList{QStringLiteral("order")} + arguments);
}

QVariant scalar(const TConnectionParams& params, const QString& sql)
{
    QSqlDatabase db = TestDb::Connect(params);
    QSqlQuery q(db);
    // Only the first column of the first row is read.
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

}  // namespace

// `norvale-cli order`: a shop's script takes an order with a sale, a gift and a
// redeemed line, completes it, returns part of it and lists the orders.
// Customer C1 has 300 points; 茶 costs 50 and earns 2 points (100 to redeem).
class TestCliOrder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/cli.log");
        TCliOrderCommand::Register();
    }

    void script_data() { TestDb::AddEngineRows(); }
    void script()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            const QStringList setup{
                "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_score, cm_historyscore, cm_sum, fdelete) "
                "values ('0.001', '0010101010001', '张三', 'C1', 300, 300, 0, 0)",
                "insert into itemset (item_name, item_type, item_price, item_score, item_changescore) values "
                "('茶', '产品', 50, 2, 100), ('杯', '赠品', 10, 0, 0)",
                "insert into stock (fk_storecode, fk_productcode, nowstock) values ('01', '茶', 10), ('01', '杯', 5)",
            };
            for (const QString& sql : setup)
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + "\n" + sql));
        }
        // Two 茶 are sold, one 杯 is a gift and one 茶 is redeemed. The bill number is the only
        // output.
        TestDb::TCliResult r = order(params, {"add", "--card", "C1", "--item", "茶:2", "--item", "杯:1:gift",
                                              "--item", "茶:1:redeem", "--memo", "电话订货"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QString bill = r.Out.trimmed();
        QVERIFY(bill.toLongLong() > 0);
        // 茶 stock goes from 10 to 7: two sold plus one redeemed.
        QCOMPARE(scalar(params, "select nowstock from stock where fk_productcode='茶'").toDouble(), 7.0);
        // 300 + 2 sold × 2 points − 1 redeemed × 100 = 204.
        QCOMPARE(scalar(params, "select cm_score from cm").toDouble(), 204.0);
        // An order with a redeemed line is stored with payment type 点券.
        QCOMPARE(scalar(params, "select fpaytype from bill").toString(), QStringLiteral("点券"));

        // Three redeemed 茶 need 300 points and only 204 are left, so the add fails with exit code
        // 1.
        r = order(params, {"add", "--card", "C1", "--item", "茶:3:redeem"});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("没有足够的可兑换积分")), qPrintable(r.Err));

        // The return below is allowed only on a completed order.
        r = order(params, {"state", "--bill", bill, "--to", "completed"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out.trimmed(), QStringLiteral("订单%1已完成").arg(bill));

        r = order(params, {"return", "--bill", bill, "--line", "茶:1"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out.trimmed(), QStringLiteral("订单%1已退货").arg(bill));
        // The returned 茶 puts stock back from 7 to 8.
        QCOMPARE(scalar(params, "select nowstock from stock where fk_productcode='茶'").toDouble(), 8.0);
        // Completing counted the sold 2 × 50 = 100. Returning one 茶 takes 50 off, leaving 50.
        QCOMPARE(scalar(params, "select cm_sum from cm").toDouble(), 50.0);

        r = order(params, {"list", "--customer-card", "C1", "--state", "returned"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QStringList lines = r.Lines();
        // One heading line and one order.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("订单号\t订单日期\t会员卡号\t客户名称\t金额\t点券\t结算方式\t状态"));
        const QStringList cells = lines[1].split('\t');
        QCOMPARE(cells.value(0), bill);
        QCOMPARE(cells.value(2), QStringLiteral("C1"));
        QCOMPARE(cells.value(7), QStringLiteral("已退货"));

        // The only order is now returned, so no pending order is left.
        r = order(params, {"list", "--state", "pending"});
        QCOMPARE(r.Lines().size(), 1);  // the heading only

        // Month 13 is not a valid date, and an unknown subcommand is also refused with 2.
        r = order(params, {"list", "--from", "2025-13-01"});
        QCOMPARE(r.Code, 2);
        r = order(params, {"frobnicate"});
        QCOMPARE(r.Code, 2);
    }

    // Two workstations (two processes) cancel the same order, or return a unit of it, at
    // the same moment: one succeeds, the other is told what happened, and stock and
    // the customer's totals change once. On PostgreSQL a third connection holds the
    // order's row until both have come to it, so that they really meet.
    void twoAtOnce_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("done");     // what the winner writes, %1 the order number
        QTest::addColumn<QString>("refusal");  // what the other one is told
        QTest::addColumn<double>("tea");       // stock of 茶 afterwards (10 before the order)
        QTest::addColumn<double>("sum");       // cm_sum afterwards (0 before the order)
        for (const QString& engine : TestDb::Engines()) {
            // Cancelling the pending order of two 茶 gives both back (stock 10) and never counted
            // money (sum 0).
            QTest::newRow(qPrintable(engine + " cancel"))
                << engine << QStringList{"state", "--to", "cancelled"} << "订单%1已取消" << "订单已经取消。" << 10.0
                << 0.0;
            // Returning one of the two completed 茶 gives stock 8 + 1 = 9 and leaves the sum at 100
            // − 50 = 50.
            QTest::newRow(qPrintable(engine + " return"))
                << engine << QStringList{"return", "--line", "茶:1"} << "订单%1已退货" << "订单已经退货。" << 9.0
                << 50.0;
        }
    }
    void twoAtOnce()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, command);
        QFETCH(QString, done);
        QFETCH(QString, refusal);
        QFETCH(double, tea);
        QFETCH(double, sum);
        const TConnectionParams params = TestDb::InstalledDatabase(engine);
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            const QStringList setup{
                "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_score, cm_historyscore, cm_sum, fdelete) "
                "values ('0.001', '0010101010001', '张三', 'C1', 300, 300, 0, 0)",
                "insert into itemset (item_name, item_type, item_price, item_score, item_changescore) values "
                "('茶', '产品', 50, 2, 100)",
                "insert into stock (fk_storecode, fk_productcode, nowstock) values ('01', '茶', 10)",
            };
            for (const QString& sql : setup)
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + "\n" + sql));
        }
        TestDb::TCliResult r = order(params, {"add", "--card", "C1", "--item", "茶:2"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QString bill = r.Out.trimmed();
        // A return needs a completed order, so the bill is completed first, which also counts its
        // 100 in cm_sum.
        if (command.first() == QLatin1String("return")) {
            r = order(params, {"state", "--bill", bill, "--to", "completed"});
            QVERIFY2(r.Code == 0, qPrintable(r.Err));
        }
        // The order of two has taken stock from 10 to 8 before the two processes start.
        QCOMPARE(scalar(params, "select nowstock from stock").toDouble(), 8.0);

        // PostgreSQL: the order's row held by a third connection until both processes wait for it.
        const bool server = engine == QLatin1String("postgres");
        // The holder connection is opened on both engines but only used on PostgreSQL.
        QSqlDatabase holder = TestDb::Connect(params);
        QSqlQuery hold(holder);
        if (server) {
            QVERIFY(holder.transaction());
            // The no-op update takes the row lock of the bill inside an open transaction, and the
            // lock lasts until commit.
            QVERIFY2(hold.exec("update bill set fmemo=fmemo where billid=" + bill), qPrintable(hold.lastError().text()));
        }
        QList<QProcess*> processes;
        for (int i = 0; i < 2; ++i) {
            auto* p = new QProcess(this);
            // The child's command line is the flag, the engine, the SQLite file or PostgreSQL
            // conninfo, then "order", the subcommand and --bill.
            p->start(QCoreApplication::applicationFilePath(),
                     QStringList{QString::fromLatin1(kRunCli), engine, params.FileMode ? params.File : params.ConnInfo,
                                 "order"}
                         + command + QStringList{"--bill", bill});
            QVERIFY(p->waitForStarted());
            processes << p;
        }
        if (server) {
            // Both children must be waiting on the lock before it is released, so that they start
            // on the row together.
            QCOMPARE(TestDb::WaitForLockWaiters(params, 2), 2);
            QVERIFY(holder.commit());
        }
        QStringList outcomes;
        for (QProcess* p : processes) {
            // Waits up to 120 seconds for each child.
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
            const QString err = QString::fromUtf8(p->readAllStandardError()).trimmed();
            // Each outcome is "exit code|stdout|stderr", trimmed.
            outcomes << QStringLiteral("%1|%2|%3").arg(p->exitCode()).arg(out, err);
        }
        // Sorting puts the "0|…" winner before the "1|…" loser, whichever process it was.
        outcomes.sort();
        // The winner prints the done message with the bill number and nothing on stderr. The loser
        // prints nothing on stdout and the refusal on stderr.
        QCOMPARE(outcomes, (QStringList{"0|" + done.arg(bill) + "|", "1||" + refusal}));
        QCOMPARE(scalar(params, "select nowstock from stock").toDouble(), tea);
        QCOMPARE(scalar(params, "select cm_sum from cm").toDouble(), sum);
        // The sale wrote one gm line. A return adds a line for the returned unit, and a cancel
        // adds none.
        QCOMPARE(scalar(params, "select count(*) from gm").toInt(), command.first() == QLatin1String("return") ? 2 : 1);
    }

    // Returning a purchase whose points were redeemed: refused with the shortfall unless
    // --allow-negative-points is given. 参 costs 1000 and earns 100 points a unit.
    void negativePoints_data() { TestDb::AddEngineRows(); }
    void negativePoints()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            const QStringList setup{
                "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_score, cm_historyscore, cm_sum, fdelete) "
                "values ('0.001', '0010101010001', '张三', 'C1', 0, 0, 0, 0)",
                "insert into itemset (item_name, item_type, item_price, item_score, item_changescore) values "
                "('参', '产品', 1000, 100, 0), ('茶', '产品', 50, 2, 100)",
            };
            for (const QString& sql : setup)
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + "\n" + sql));
        }
        // Two 参 at 1000 each, which earn 2 × 100 = 200 points.
        TestDb::TCliResult r = order(params, {"add", "--card", "C1", "--item", "参:2"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QString bill = r.Out.trimmed();
        r = order(params, {"state", "--bill", bill, "--to", "completed"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // Two redeemed 茶 cost 2 × 100 = 200 points, using up every point 参 earned.
        r = order(params, {"add", "--card", "C1", "--item", "茶:2:redeem"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(scalar(params, "select cm_score from cm").toDouble(), 0.0);

        r = order(params, {"return", "--bill", bill, "--line", "参:2"});
        QCOMPARE(r.Code, 1);
        // Returning two 参 would take their 200 points from a balance of 0, so the shortfall is
        // 200.
        QVERIFY2(r.Err.contains(QStringLiteral("退货将使客户积分为负（差 200 分）")), qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("--allow-negative-points")), qPrintable(r.Err));
        // The refused return leaves cm_score and the bill's fstatus as they were.
        QCOMPARE(scalar(params, "select cm_score from cm").toDouble(), 0.0);
        QCOMPARE(scalar(params, "select fstatus from bill where billid=" + bill).toInt(), 1);

        r = order(params, {"return", "--bill", bill, "--line", "参:2", "--allow-negative-points"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The allowed return leaves 0 − 200 = −200.
        QCOMPARE(scalar(params, "select cm_score from cm").toDouble(), -200.0);
        // The 2000 counted on completion is taken off again by returning both units.
        QCOMPARE(scalar(params, "select cm_sum from cm").toDouble(), 0.0);
    }
};

int main(int argc, char** argv)
{
    // The application object is created before either branch, because both the child run and QTest
    // need it.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The flag must be the first argument. Anything else runs the test class.
    if (args.size() > 1 && args[1] == QLatin1String(kRunCli))
        return runCli(args.mid(2));
    TestCliOrder test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cliorder.moc"
