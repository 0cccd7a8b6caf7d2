/*
 * Checks the books on each engine, through the CLI check command and through TBooksCheck directly.
 * database() installs a fresh database and fills a fixture whose totals, stock and orders agree.
 * Each planted row breaks one thing and must yield exactly one tab-separated line: kind, subject,
 * recounted values, stored values. That line is followed by the count line and exit code 1. Repair
 * and cancellation via the progress callback are tested as well.
 */
#include "CliCheckCommand.h"
#include "TestCli.h"
#include "TestDb.h"
#include "TestSession.h"
#include "core/Log.h"
#include "core/QData.h"
#include "sales/BooksCheck.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// The books check on both engines: a database whose totals, stock and orders agree
// reports nothing; each kind of planted difference is found and named; `norvale-cli
// check --repair` mends the totals.
//
// The fixture: customer 0.001/1 bought 100 (2 points) on a line of its own, and order 7
// (completed) of 2 茶 for 100 (2 points); 50 茶 came in, so 48 are in stock.
class TestBooksCheck : public QObject {
    Q_OBJECT

    static TConnectionParams database()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        // Customer 1's 200 is its two 100 lines, the loose one and order 7's, and its 4 points are
        // 2+2. Stock is 50 in minus the 2 on order 7, which gives 48. The loose line takes no
        // stock, as the cancelled-order row shows.
        const QStringList setup{
            "insert into cm (cm_areaname, cm_id, cm_name, cm_sum, cm_score, cm_historyscore, fdelete) values "
            "('0.001', '1', '张三', 200, 4, 4, 0), ('0.001', '2', '李四', 0, 0, 0, 0)",
            "insert into itemset (item_name, item_type, item_price, item_score) values ('茶', '产品', 50, 1), "
            "('杯', '赠品', 10, 0)",
            "insert into gm (fcm_areaname, fcm_id, fboug1, fqty, fmoney, fgetmoney, fscore) values "
            "('0.001', '1', '茶', 2, 100, 100, 2)",
            "insert into bill (fcm_areaname, fcm_id, billid, fmoney, fscore, fstatus) values ('0.001', '1', 7, 100, 2, 1)",
            "insert into gm (fcm_areaname, fcm_id, fboug1, fqty, fmoney, fgetmoney, fscore, fbillid) values "
            "('0.001', '1', '茶', 2, 100, 100, 2, 7)",
            "insert into storein (fk_productcode, inqty) values ('茶', 50)",
            "insert into stock (fk_storecode, fk_productcode, nowstock) values ('01', '茶', 48)",
        };
        // A failed statement only warns, so a broken fixture shows up in the later compares
        // instead.
        for (const QString& sql : setup)
            if (!q.exec(sql))
                qWarning("%s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
        return params;
    }

    static bool execAll(const TConnectionParams& params, const QStringList& statements)
    {
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        for (const QString& sql : statements)
            if (!q.exec(sql)) {
                qWarning("%s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
                return false;
            }
        return true;
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/check.log");
        // Registered once, so that RunCli can run the check subcommand in every test below.
        TCliCheckCommand::Register();
    }

    void clean_data() { TestDb::AddEngineRows(); }
    void clean()
    {
        // A consistent fixture gives only the count line with 0 and exit code 0.
        const TestDb::TCliResult r = TestDb::RunCli(database(), {"check"});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Lines(), QStringList{"0 处不一致"});
        QCOMPARE(r.Code, 0);
    }

    // A demo database as `norvale-cli demo` makes it is in order.
    void demo_data() { TestDb::AddEngineRows(); }
    void demo()
    {
        TestDb::TSession s;
        // Uses TBooksCheck without the CLI and expects no difference lines.
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 200), qPrintable(s.Error));
        TBooksCheck check(&s.Data);
        QList<TBooksDifference> found;
        QVERIFY2(check.Run(&found), qPrintable(check.LastError()));
        QStringList lines;
        for (const TBooksDifference& d : found)
            lines << d.Line();
        QCOMPARE(lines, QStringList());
    }

    void planted_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QString>("expected");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // The stored score of 9 differs from the recount of 4. The recount comes first on the
            // line, then the stored values.
            QTest::newRow(e + " points") << engine << QStringList{"update cm set cm_score=9 where cm_id='1'"}
                                         << "客户合计\t0.001/1 张三\t累计金额 200.00，积分 4.00，累计积分 4.00\t"
                                            "累计金额 200.00，积分 9.00，累计积分 4.00";
            // Customer 2 has no lines, so its recount is 0. Amounts print with two decimals, and
            // even 0.01 is reported.
            QTest::newRow(e + " purchases of a customer without lines")
                << engine << QStringList{"update cm set cm_sum=0.01 where cm_id='2'"}
                << "客户合计\t0.001/2 李四\t累计金额 0.00，积分 0.00，累计积分 0.00\t"
                   "累计金额 0.01，积分 0.00，累计积分 0.00";
            QTest::newRow(e + " stock") << engine << QStringList{"update stock set nowstock=49"}
                                        << "库存\t茶\t库存 48.00\t库存 49.00";
            // Once order 7 is cancelled, its line leaves customer 1 with 100 and 2 points. Those
            // totals are set so that only stock differs: the recount of 50 against the stored 48.
            QTest::newRow(e + " stock of a cancelled order")
                << engine << QStringList{"update bill set fstatus=-1",
                               "update cm set cm_sum=100, cm_score=2, cm_historyscore=2 where cm_id='1'"}
                << "库存\t茶\t库存 50.00\t库存 48.00";
            // An outgoing movement with no stock row is recounted to -3 and reported as lacking a
            // stock record.
            QTest::newRow(e + " movement without a stock row")
                << engine << QStringList{"insert into storeout (fk_productcode, outqty) values ('杯', 3)"}
                << "库存\t杯\t库存 -3.00\t没有库存记录";
            // The order's lines sum to 100 while the bill holds 90.
            QTest::newRow(e + " order money") << engine << QStringList{"update bill set fmoney=90"}
                                              << "订单金额\t订单 7\t金额 100.00，积分 2.00（明细之和）\t金额 90.00，积分 2.00";
            QTest::newRow(e + " line of a missing order")
                << engine
                << QStringList{"insert into gm (fcm_areaname, fcm_id, fboug1, fqty, fmoney, fgetmoney, fscore, fbillid) "
                               "values ('0.001', '2', '杯', 0, 0, 0, 0, 99)"}
                << QStringLiteral("孤立记录\t销售记录 gm_id=%1\t订单 99\t没有这张订单");
        }
        // Foreign keys are switched off, so the orphan follow row can be inserted.
        QTest::newRow("sqlite foreign key")
            << "sqlite"
            << QStringList{"pragma foreign_keys=off",
                           "insert into follow (fcm_areaname, fcm_id) values ('0.009', 'x')"}
            << "外键\tfollow 第 %1 行\t\t没有对应的 cm 记录";
        // The constraint is re-added as NOT VALID; the check reports it as unvalidated, with no
        // row number.
        if (TestDb::Engines().contains(QStringLiteral("postgres")))
            QTest::newRow("postgres foreign key not validated")
                << "postgres"
                << QStringList{"alter table follow drop constraint fk_follow_cm",
                               "alter table follow add constraint fk_follow_cm foreign key (fcm_areaname, fcm_id) "
                               "references cm (cm_areaname, cm_id) not valid"}
                << "外键\tfollow\t\tfk_follow_cm 未经验证";
    }
    void planted()
    {
        QFETCH(QStringList, plant);
        QFETCH(QString, expected);
        const TConnectionParams params = database();
        QVERIFY(execAll(params, plant));
        // The row planted last, for the lines that name it.
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        // The query runs only for lines that name a row: the newest gm_id, or the newest follow
        // rowid. Otherwise q is never used.
        if (expected.contains(QLatin1String("gm_id=%1")))
            QVERIFY(q.exec("select max(gm_id) from gm") && q.next());
        else if (expected.contains(QStringLiteral("第 %1 行")))
            QVERIFY(q.exec("select max(rowid) from follow") && q.next());
        if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(q.value(0).toString());
        const TestDb::TCliResult r = TestDb::RunCli(params, {"check"});
        QCOMPARE(r.Err, QString());
        // The whole output is compared: the one difference line, then the count of 1.
        QCOMPARE(r.Out, expected + QStringLiteral("\n1 处不一致\n"));
        QCOMPARE(r.Code, 1);
    }

    // --repair sets the totals by the recount; the check then finds nothing.
    void repair_data() { TestDb::AddEngineRows(); }
    void repair()
    {
        const TConnectionParams params = database();
        // The update touches both customers: customer 1's (200, 4, 4) and customer 2's (0, 0, 0)
        // both become (1, 2, 3). That gives two difference lines plus the count line, 3 lines in
        // all.
        QVERIFY(execAll(params, {"update cm set cm_sum=1, cm_score=2, cm_historyscore=3"}));
        TestDb::TCliResult r = TestDb::RunCli(params, {"check"});
        QCOMPARE(r.Code, 1);
        QCOMPARE(r.Lines().size(), 3);
        // --repair writes the recounted totals, prints its notice, and then checks again, finding
        // 0.
        r = TestDb::RunCli(params, {"check", "--repair"});
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Lines(), (QStringList{"已按重新统计修正客户的累计金额和积分。", "0 处不一致"}));
        QCOMPARE(r.Code, 0);
    }

    // Stopping between steps ends the run without a result.
    void stop()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        TBooksCheck check(&s.Data);
        QList<TBooksDifference> found;
        QStringList captions;
        // The callback gets each step's number and caption, and returning false stops the run. It
        // returns true for step 0 and false for step 1, so it is called twice. Run then returns
        // false with the cancel message.
        QVERIFY(!check.Run(&found, [&captions](int step, const QString& caption) {
            captions << caption;
            return step < 1;
        }));
        QCOMPARE(captions.size(), 2);
        QCOMPARE(check.LastError(), QStringLiteral("检查已取消。"));
    }
};

QTEST_GUILESS_MAIN(TestBooksCheck)
#include "tst_bookscheck.moc"
