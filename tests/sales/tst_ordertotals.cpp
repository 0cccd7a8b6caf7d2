#include "TestDb.h"
#include "core/DataSet.h"
#include "core/MemberScore.h"
#include "core/QData.h"
#include "sales/OrderBook.h"

#include <QTest>
#include <memory>

// A customer's totals have one definition: whatever the orders did to them one step at
// a time, "重新统计" (the program's statement, or on PostgreSQL the database routine when
// the installation lets the database compute points) finds the same values.
//
// Customer C1 starts with one sales line without an order (900 collected, 400 points,
// level 普通会员 below 1000). 茶 costs 50 and earns 1 point a unit (150 points to redeem
// one), 杯 is a gift, 参 costs 1000 and earns 100 points a unit.
class TestOrderTotals : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;
    QList<qint64> FBills;  // the orders saved, in order

    bool exec(const QString& sql)
    {
        if (FData->Exec(sql))
            return true;
        qWarning("%s\n%s", qPrintable(FData->Query_Temp()->LastError()), qPrintable(sql));
        return false;
    }

    // cm_sum|cm_score|cm_historyscore|cm_member
    QString totals()
    {
        TDataSet q(FData->adocMain());
        q.SetSQL(QStringLiteral("select cm_sum, cm_score, cm_historyscore, cm_member from cm where cm_id='1'"));
        if (!q.Open() || q.IsEmpty())
            return q.LastError();
        return QStringLiteral("%1|%2|%3|%4")
            .arg(q.Value(0, 0).toDouble())
            .arg(q.Value(0, 1).toDouble())
            .arg(q.Value(0, 2).toDouble())
            .arg(q.Value(0, 3).toString());
    }

    bool setUp(const QString& engine, bool databaseComputes)
    {
        FBills.clear();
        FData = std::make_unique<TQData>();
        if (!FData->Connect(TestDb::InstalledDatabase(engine))) {
            qWarning("%s", qPrintable(FData->LastError()));
            return false;
        }
        FData->LoginName = QStringLiteral("manager");
        FData->SetRights({QStringLiteral("SYS.OTHER.BILL")});
        if (databaseComputes && !FData->SetOption(Options::DatabaseComputesPoints, QStringLiteral("1")))
            return false;
        if (!(exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, fdelete) "
                                  "values ('0.001', '1', '张三', 'C1', 0)"))
              && exec(QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty, fmoney, fgetmoney, fscore) "
                                     "values ('0.001', '1', '旧货', 1, 900, 900, 400)"))
              && exec(QStringLiteral("insert into itemset (item_name, item_type, item_price, item_score, "
                                     "item_changescore) values ('茶', '产品', 50, 1, 150), ('杯', '赠品', 10, 0, 0), "
                                     "('参', '产品', 1000, 100, 0)"))
              && exec(QStringLiteral("insert into stock (fk_storecode, fk_productcode, nowstock) values "
                                     "('01', '茶', 50), ('01', '杯', 20), ('01', '参', 20)"))))
            return false;
        return recount() && totals() == QStringLiteral("900|400|400|普通会员");
    }

    // "重新统计" of the whole company, the installation's way.
    bool recount()
    {
        TMemberScore score(FData.get());
        const TRecountOutcome outcome = score.Recount(QStringLiteral("0.001"));
        if (!outcome.Ok)
            qWarning("%s %s", qPrintable(outcome.Message), qPrintable(score.LastError()));
        return outcome.Ok;
    }

    TOrderItem item(const QString& name)
    {
        TOrderBook book(FData.get());
        TOrderItem i;
        if (!book.FindItem(name, &i))
            qWarning("no item %s", qPrintable(name));
        return i;
    }

    // Saves a new order of `qty` × `product` (redeemed when asked), with a gift 杯 when asked.
    bool save(const QString& product, double qty, bool redeem, bool gift, QString* error)
    {
        TOrderBook book(FData.get());
        TOrderCustomer c;
        if (!book.Customer(QStringLiteral("0.001"), QStringLiteral("1"), &c)) {
            *error = book.LastError();
            return false;
        }
        TOrderHeader h = book.NewHeader(c);
        TOrderLines lines;
        lines.Append(item(product), false, redeem);
        lines.SetQty(0, qty);
        if (gift)
            lines.Append(item(QStringLiteral("杯")), true);
        if (!book.Save(&h, lines)) {
            *error = book.LastError();
            return false;
        }
        FBills << h.BillId;
        return true;
    }

    // One step of a sequence: "add" (2 茶 and a gift 杯, pending), "big" (2 参), "redeem"
    // (2 茶 for points), "complete", "cancel", "restore", "return1" (1 unit of the first
    // line), "returnall" (every unit), "exchange" (1 unit of the first line), "modify"
    // (the first line of a pending order changed to 3), "direct" (two sales lines entered
    // without an order, one with fbillid null and one with 0, and the recomputation that
    // follows a saved sales line). A state step acts on the last order saved, or with
    // "@n" on the n-th; "!" after a return accepts negative points.
    bool step(const QString& text, QString* error)
    {
        QString op = text.section(QLatin1Char('@'), 0, 0);
        const int which = text.contains(QLatin1Char('@')) ? text.section(QLatin1Char('@'), 1).toInt() - 1
                                                            : int(FBills.size()) - 1;
        const bool accept = op.endsWith(QLatin1Char('!'));
        if (accept)
            op.chop(1);
        if (op == QLatin1String("add"))
            return save(QStringLiteral("茶"), 2, false, true, error);
        if (op == QLatin1String("big"))
            return save(QStringLiteral("参"), 2, false, false, error);
        if (op == QLatin1String("redeem"))
            return save(QStringLiteral("茶"), 2, true, false, error);
        if (op == QLatin1String("direct")) {
            TMemberScore score(FData.get());
            const bool ok = exec(QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty, fmoney, fgetmoney, "
                                                "fscore, fbillid) values ('0.001', '1', '散货', 1, 30, 30, 3, NULL), "
                                                "('0.001', '1', '散货', 1, 20, 20, 2, 0)"))
                && score.AfterScoreRowSaved(QStringLiteral("0.001"), QStringLiteral("1"), QString());
            *error = score.LastError();
            return ok;
        }
        if (which < 0 || which >= FBills.size()) {
            *error = QStringLiteral("no order");
            return false;
        }
        const qint64 billId = FBills.at(which);
        TOrderBook book(FData.get());
        bool ok = false;
        if (op == QLatin1String("complete"))
            ok = book.ChangeState(billId, OrderState::Completed);
        else if (op == QLatin1String("cancel"))
            ok = book.ChangeState(billId, OrderState::Cancelled);
        else if (op == QLatin1String("restore"))
            ok = book.ChangeState(billId, OrderState::Pending);
        else if (op == QLatin1String("return1") || op == QLatin1String("exchange"))
            ok = book.Return(billId, op == QLatin1String("return1"), {1}, accept);
        else if (op == QLatin1String("returnall")) {
            QList<TStoredLine> lines;
            QList<double> counts;
            if (book.StoredLines(billId, &lines))
                for (const TStoredLine& l : lines)
                    counts << l.Qty;
            ok = book.Return(billId, true, counts, accept);
        } else if (op == QLatin1String("modify")) {
            TOrderHeader h;
            TOrderLines lines;
            ok = book.LoadOrder(billId, &h, &lines) && lines.SetQty(0, 3) && book.Save(&h, lines);
        } else {
            *error = QStringLiteral("unknown step ") + text;
            return false;
        }
        *error = book.LastError();
        return ok;
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }
    void cleanup() { FData.reset(); }

    void recountChangesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("databaseComputes");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");  // the totals at the end
        const QList<QPair<QString, QString>> sequences{
            {QStringLiteral("add"), QStringLiteral("900|402|402|普通会员")},
            {QStringLiteral("add complete"), QStringLiteral("1000|402|402|银卡会员")},
            {QStringLiteral("add cancel"), QStringLiteral("900|400|400|普通会员")},
            {QStringLiteral("add cancel restore"), QStringLiteral("900|402|402|普通会员")},
            {QStringLiteral("add cancel restore complete"), QStringLiteral("1000|402|402|银卡会员")},
            {QStringLiteral("add complete return1"), QStringLiteral("950|401|402|普通会员")},
            {QStringLiteral("add complete returnall"), QStringLiteral("900|400|402|普通会员")},
            {QStringLiteral("add complete exchange"), QStringLiteral("1000|402|402|银卡会员")},
            {QStringLiteral("add modify"), QStringLiteral("900|403|403|普通会员")},
            {QStringLiteral("add modify complete return1"), QStringLiteral("1000|402|403|银卡会员")},
            {QStringLiteral("redeem"), QStringLiteral("900|100|400|普通会员")},
            {QStringLiteral("redeem complete"), QStringLiteral("900|100|400|普通会员")},
            {QStringLiteral("redeem cancel"), QStringLiteral("900|400|400|普通会员")},
            {QStringLiteral("redeem cancel restore"), QStringLiteral("900|100|400|普通会员")},
            {QStringLiteral("add complete direct"), QStringLiteral("1050|407|407|银卡会员")},
            {QStringLiteral("direct add cancel@1"), QStringLiteral("950|405|405|普通会员")},
            {QStringLiteral("add big complete@2 cancel@1 returnall@2"), QStringLiteral("900|400|600|普通会员")},
            {QStringLiteral("big complete redeem redeem returnall!@1"), QStringLiteral("900|-200|600|普通会员")},
            {QStringLiteral("big complete redeem redeem return1!@1"), QStringLiteral("1900|-180|600|银卡会员")},
        };
        for (const QString& engine : TestDb::Engines()) {
            for (const bool databaseComputes : {false, true}) {
                if (databaseComputes && engine != QLatin1String("postgres"))
                    continue;  // SQLite has no stored routines: the program always computes
                for (const auto& [steps, expected] : sequences)
                    QTest::newRow(qPrintable(engine + (databaseComputes ? QStringLiteral(", routine: ") : QStringLiteral(": "))
                                             + steps))
                        << engine << databaseComputes << steps << expected;
            }
        }
    }
    // After every step the recount finds the totals the step left.
    void recountChangesNothing()
    {
        QFETCH(QString, engine);
        QFETCH(bool, databaseComputes);
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        QVERIFY(setUp(engine, databaseComputes));
        for (const QString& s : steps.split(QLatin1Char(' '))) {
            QString error;
            QVERIFY2(step(s, &error), qPrintable(s + QStringLiteral(": ") + error));
            const QString stepped = totals();
            QVERIFY(recount());
            QVERIFY2(totals() == stepped,
                     qPrintable(s + QStringLiteral(": ") + stepped + QStringLiteral(" → recount ") + totals()));
        }
        QCOMPARE(totals(), expected);
    }

    // Returning a purchase whose points were redeemed meanwhile: refused with the
    // shortfall, nothing written; with the consent it goes through.
    void negativePointsReturn_data() { TestDb::AddEngineRows(); }
    void negativePointsReturn()
    {
        QVERIFY(setUp(TestDb::CurrentEngine(), false));
        QString error;
        for (const char* s : {"big", "complete", "redeem", "redeem"})
            QVERIFY2(step(QLatin1String(s), &error), qPrintable(error));
        QCOMPARE(totals(), QStringLiteral("2900|0|600|银卡会员"));
        const qint64 big = FBills.first();
        const auto lineCount = [this] { return FData->OpenScalar(QStringLiteral("select count(*) from gm")).toInt(); };
        const int lines = lineCount();
        TOrderBook book(FData.get());
        QVERIFY(!book.Return(big, true, {2}));
        QCOMPARE(book.LastError(), QStringLiteral("退货将使客户积分为负（差 200 分）"));
        QCOMPARE(book.PointsShortfall(), 200.0);
        QCOMPARE(totals(), QStringLiteral("2900|0|600|银卡会员"));
        QCOMPARE(lineCount(), lines);
        QCOMPARE(FData->OpenScalar(QStringLiteral("select fstatus from bill where billid=%1").arg(big)).toInt(),
                 int(OrderState::Completed));
        QCOMPARE(FData->OpenScalar(QStringLiteral("select nowstock from stock where fk_productcode='参'")).toDouble(), 18.0);
        // An exchange takes no points: no question.
        QVERIFY2(book.Return(big, false, {1}), qPrintable(book.LastError()));
        QCOMPARE(book.PointsShortfall(), 0.0);

        QVERIFY(setUp(TestDb::CurrentEngine(), false));
        for (const char* s : {"big", "complete", "redeem", "redeem"})
            QVERIFY2(step(QLatin1String(s), &error), qPrintable(error));
        TOrderBook again(FData.get());
        QVERIFY2(again.Return(FBills.first(), true, {2}, true), qPrintable(again.LastError()));
        QCOMPARE(again.PointsShortfall(), 0.0);
        QCOMPARE(totals(), QStringLiteral("900|-200|600|普通会员"));
        QCOMPARE(FData->OpenScalar(QStringLiteral("select nowstock from stock where fk_productcode='参'")).toDouble(), 20.0);
        // A shortfall with cents is written as it is.
        QCOMPARE(TOrderBook::NegativePointsText(12.5), QStringLiteral("退货将使客户积分为负（差 12.5 分）"));
    }
};

QTEST_GUILESS_MAIN(TestOrderTotals)
#include "tst_ordertotals.moc"
