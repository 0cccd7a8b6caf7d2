#include "CliOrderCommand.h"
#include "TestCli.h"
#include "TestDb.h"
#include "core/Log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

TestDb::TCliResult order(const TConnectionParams& params, const QStringList& arguments)
{
    return TestDb::RunCli(params, QStringList{QStringLiteral("order")} + arguments);
}

QVariant scalar(const TConnectionParams& params, const QString& sql)
{
    QSqlDatabase db = TestDb::Connect(params);
    QSqlQuery q(db);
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
        TestDb::TCliResult r = order(params, {"add", "--card", "C1", "--item", "茶:2", "--item", "杯:1:gift",
                                              "--item", "茶:1:redeem", "--memo", "电话订货"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QString bill = r.Out.trimmed();
        QVERIFY(bill.toLongLong() > 0);
        QCOMPARE(scalar(params, "select nowstock from stock where fk_productcode='茶'").toDouble(), 7.0);
        QCOMPARE(scalar(params, "select cm_score from cm").toDouble(), 204.0);
        QCOMPARE(scalar(params, "select fpaytype from bill").toString(), QStringLiteral("点券"));

        r = order(params, {"add", "--card", "C1", "--item", "茶:3:redeem"});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("没有足够的可兑换积分")), qPrintable(r.Err));

        r = order(params, {"state", "--bill", bill, "--to", "completed"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out.trimmed(), QStringLiteral("订单%1已完成").arg(bill));

        r = order(params, {"return", "--bill", bill, "--line", "茶:1"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out.trimmed(), QStringLiteral("订单%1已退货").arg(bill));
        QCOMPARE(scalar(params, "select nowstock from stock where fk_productcode='茶'").toDouble(), 8.0);
        QCOMPARE(scalar(params, "select cm_sum from cm").toDouble(), 50.0);

        r = order(params, {"list", "--customer-card", "C1", "--state", "returned"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QStringList lines = r.Lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("订单号\t订单日期\t会员卡号\t客户名称\t金额\t点券\t结算方式\t状态"));
        const QStringList cells = lines[1].split('\t');
        QCOMPARE(cells.value(0), bill);
        QCOMPARE(cells.value(2), QStringLiteral("C1"));
        QCOMPARE(cells.value(7), QStringLiteral("已退货"));

        r = order(params, {"list", "--state", "pending"});
        QCOMPARE(r.Lines().size(), 1);  // the heading only

        r = order(params, {"list", "--from", "2025-13-01"});
        QCOMPARE(r.Code, 2);
        r = order(params, {"frobnicate"});
        QCOMPARE(r.Code, 2);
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
        TestDb::TCliResult r = order(params, {"add", "--card", "C1", "--item", "参:2"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QString bill = r.Out.trimmed();
        r = order(params, {"state", "--bill", bill, "--to", "completed"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        r = order(params, {"add", "--card", "C1", "--item", "茶:2:redeem"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(scalar(params, "select cm_score from cm").toDouble(), 0.0);

        r = order(params, {"return", "--bill", bill, "--line", "参:2"});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("退货将使客户积分为负（差 200 分）")), qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("--allow-negative-points")), qPrintable(r.Err));
        QCOMPARE(scalar(params, "select cm_score from cm").toDouble(), 0.0);
        QCOMPARE(scalar(params, "select fstatus from bill where billid=" + bill).toInt(), 1);

        r = order(params, {"return", "--bill", bill, "--line", "参:2", "--allow-negative-points"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(scalar(params, "select cm_score from cm").toDouble(), -200.0);
        QCOMPARE(scalar(params, "select cm_sum from cm").toDouble(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestCliOrder)
#include "tst_cliorder.moc"
