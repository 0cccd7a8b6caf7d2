/*
 * Drives the order book through whole order lifecycles on each test engine and checks the tables
 * it writes: bill headers, gm lines, stock and the customer's purchase and point totals. Each test
 * calls setUp for a fresh database, usually saves an order of 茶 plus one gift 杯 through saveOrder,
 * then changes it by saving again, changing its state or returning part of it, and reads the
 * tables back through the scalar and totals helpers. cleanup drops the connection after every test
 * and row, so setUp must run first in each. Pure helpers such as ComputeReturn, the note totals
 * and the texts are tested without a database.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "sales/OrderBook.h"

#include <QTest>
#include <memory>
#include <tuple>

// Orders on both engines: saving with stock and totals in one transaction, replacing a
// modified pending order, state changes with their effects, returns and exchanges.
// Customer C1 has 1000 purchases, 200 points, 500 lifetime points. 茶 costs 50 and
// earns 1 point a unit (150 to redeem), 杯 is a gift; 50 茶 and 20 杯 are in stock.
class TestOrderBook : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;

    // Runs a statement and prints the failing SQL with its error, so setUp's chain of exec calls
    // stops at the first failure.
    bool exec(const QString& sql)
    {
        if (FData->Exec(sql))
            return true;
        qWarning("%s\n%s", qPrintable(FData->Query_Temp()->LastError()), qPrintable(sql));
        return false;
    }

    // OpenScalar's first value as a number.
    double scalar(const QString& sql) { return FData->OpenScalar(sql).toDouble(); }
    double stock(const QString& product)
    {
        // Looks up stock by product alone; the tests keep one stock row per product, in store 01
        // or, in saleMakesStockRow, 02.
        return scalar(QStringLiteral("select nowstock from stock where fk_productcode='%1'").arg(product));
    }
    // cm_sum|cm_score|cm_historyscore
    QString totals()
    {
        // Reads customer 1's purchase sum, points and lifetime points as "sum|points|lifetime"; on
        // failure or no row it returns the error text, which then fails the compare.
        TDataSet q(FData->adocMain());
        q.SetSQL(QStringLiteral("select cm_sum, cm_score, cm_historyscore from cm where cm_id='1'"));
        if (!q.Open() || q.IsEmpty())
            return q.LastError();
        return QStringLiteral("%1|%2|%3")
            .arg(q.Value(0, 0).toDouble())
            .arg(q.Value(0, 1).toDouble())
            .arg(q.Value(0, 2).toDouble());
    }
    // Used both for counts and for reading fstatus as an integer.
    int count(const QString& sql) { return FData->OpenScalar(sql).toInt(); }

    // Each call builds its own book; an unknown name is only warned about and the default item is
    // returned.
    TOrderItem item(const QString& name)
    {
        TOrderBook book(FData.get());
        TOrderItem i;
        if (!book.FindItem(name, &i))
            qWarning("no item %s", qPrintable(name));
        return i;
    }

    // A new order of `qty` 茶 and one gift 杯, saved.
    qint64 saveOrder(double qty, bool redeem = false)
    {
        // Customer 1 in area 0.001 is read with its totals so NewHeader can fill the bill's name
        // and phone.
        TOrderBook book(FData.get());
        TOrderCustomer c;
        if (!book.Customer(QStringLiteral("0.001"), QStringLiteral("1"), &c))
            return 0;
        TOrderHeader h = book.NewHeader(c);
        TOrderLines lines;
        lines.Append(item(QStringLiteral("茶")), false, redeem);
        lines.SetQty(0, qty);
        lines.Append(item(QStringLiteral("杯")), true);
        // Save fills h.BillId on success; a failed save returns 0, which refusals() relies on.
        if (!book.Save(&h, lines)) {
            qWarning("save: %s", qPrintable(book.LastError()));
            return 0;
        }
        return h.BillId;
    }

    // A fresh database on the engine of the current row with the customer, the
    // products and their stock.
    bool setUp()
    {
        // A new connection replaces the one from any earlier row.
        FData = std::make_unique<TQData>();
        if (!FData->Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()))) {
            qWarning("%s", qPrintable(FData->LastError()));
            return false;
        }
        FData->LoginName = QStringLiteral("manager");
        // SYS.OTHER.BILL is the right the writes need; writesNeedTheOrdersRight swaps it out.
        FData->SetRights({QStringLiteral("SYS.OTHER.BILL")});
        // Customer C1 starts with 1000 purchases, 200 points and 500 lifetime points; 茶 costs 50,
        // earns 1 point per unit and needs 150 points to redeem; 50 茶 and 20 杯 are in store 01.
        return exec(QStringLiteral("delete from cm"))
            && exec(QStringLiteral(
                "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_address, cm_tel, cm_sum, cm_score, "
                "cm_historyscore, fdelete) values ('0.001', '1', '张三', 'C1', '北京路1号', '0101234', 1000, 200, 500, 0)"))
            && exec(QStringLiteral("insert into itemset (item_name, item_type, item_price, item_score, "
                                   "item_changescore) values ('茶', '产品', 50, 1, 150), ('杯', '赠品', 10, 0, 0)"))
            && exec(QStringLiteral("insert into stock (fk_storecode, fk_productcode, nowstock) values "
                                   "('01', '茶', 50), ('01', '杯', 20)"));
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    // Qt Test calls cleanup after each test function and data row, so the next setUp starts from a
    // new connection.
    void cleanup() { FData.reset(); }

    void save_data() { TestDb::AddEngineRows(); }
    void save()
    {
        QVERIFY(setUp());
        const qint64 billId = saveOrder(2);
        QVERIFY(billId > 0);
        // Two 茶 at 50 give fmoney 100 and fscore 2; payment type, name and phone come from the
        // header and customer.
        QCOMPARE(count(QStringLiteral("select count(*) from bill where billid=%1 and fstatus=0 and fmoney=100 "
                                      "and fscore=2 and fpaytype='现金' and fname='张三' and ftel='0101234'")
                           .arg(billId)),
                 1);
        // Both lines carry the bill number, no collected money yet and the login name as employee.
        QCOMPARE(count(QStringLiteral("select count(*) from gm where fbillid=%1 and fzgname='电话中心' "
                                      "and fgetmoney=0 and femp='manager'")
                           .arg(billId)),
                 2);
        // Saving takes stock at once: 50 − 2 茶 and 20 − 1 杯.
        QCOMPARE(stock(QStringLiteral("茶")), 48.0);
        QCOMPARE(stock(QStringLiteral("杯")), 19.0);
        // A pending order brings its points; its money counts once it is collected.
        QCOMPARE(totals(), QStringLiteral("1000|202|502"));
        // The next order gets the next number.
        QCOMPARE(saveOrder(1), billId + 1);
    }

    // A redeem line of 2 × 150 points needs 300 points; the customer has 200.
    void refusals_data() { TestDb::AddEngineRows(); }
    void refusals()
    {
        QVERIFY(setUp());
        // 2 units × 150 points needs 300 against 200 available, so saveOrder gets 0.
        QCOMPARE(saveOrder(2, true), qint64(0));
        TOrderBook book(FData.get());
        TOrderCustomer c;
        QVERIFY(book.Customer(QStringLiteral("0.001"), QStringLiteral("1"), &c));
        TOrderHeader h = book.NewHeader(c);
        TOrderLines lines;
        lines.Append(item(QStringLiteral("茶")), false, true);
        lines.SetQty(0, 2);
        // This time the order has only the redeem line, without the gift.
        QVERIFY(!book.Save(&h, lines));
        QCOMPARE(book.LastError(), QStringLiteral("没有足够的可兑换积分"));
        // A refused save does not give the header a number.
        QCOMPARE(h.BillId, qint64(0));
        // An order with no lines is refused with its own text.
        QVERIFY(!book.Save(&h, TOrderLines()));
        QCOMPARE(book.LastError(), QStringLiteral("请输入订单明细"));
        // A header without a customer is refused silently.
        TOrderHeader nobody;
        // The line is made an ordinary sale so only the missing customer can cause the refusal.
        lines.SetRedeem(0, false);
        QVERIFY(!book.Save(&nobody, lines));
        QCOMPARE(book.LastError(), QString());
        // None of the refused saves wrote a bill, a line or a total.
        QCOMPARE(count(QStringLiteral("select count(*) from bill")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from gm")), 0);
        QCOMPARE(totals(), QStringLiteral("1000|200|500"));
        // One unit (150 points) is within the customer's points.
        lines.SetRedeem(0, true);
        // One unit needs 150 of the 200 points.
        lines.SetQty(0, 1);
        QVERIFY2(book.Save(&h, lines), qPrintable(book.LastError()));
        // 200 − 150 leaves 50; the redeem line adds no lifetime points and the pending order no
        // money.
        QCOMPARE(totals(), QStringLiteral("1000|50|500"));
    }

    // Saving a modified pending order replaces its lines, stock and totals and keeps
    // its number: nothing is counted twice.
    void modifyPending_data() { TestDb::AddEngineRows(); }
    void modifyPending()
    {
        QVERIFY(setUp());
        const qint64 billId = saveOrder(2);
        QVERIFY(billId > 0);
        TOrderBook book(FData.get());
        TOrderHeader h;
        TOrderLines lines;
        QVERIFY2(book.LoadOrder(billId, &h, &lines), qPrintable(book.LastError()));
        QCOMPARE(lines.Count(), 2);
        QVERIFY(lines.Line(1).Gift);
        QVERIFY(lines.SetQty(0, 3));
        h.Memo = QStringLiteral("改为三个");
        // The header keeps its BillId, so Save replaces this order instead of adding one.
        QVERIFY2(book.Save(&h, lines), qPrintable(book.LastError()));
        QCOMPARE(h.BillId, billId);
        QCOMPARE(count(QStringLiteral("select count(*) from bill")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from gm where fbillid=%1").arg(billId)), 2);
        // One bill and two lines remain, with quantities 3 and 1; the old lines were removed.
        QCOMPARE(count(QStringLiteral("select sum(fqty) from gm")), 4);
        // Stock reflects only the new quantity: 50 − 3, and 杯 still 19.
        QCOMPARE(stock(QStringLiteral("茶")), 47.0);
        QCOMPARE(stock(QStringLiteral("杯")), 19.0);
        // 200 + 3 points and 500 + 3 lifetime points: the first save's 2 were taken back before
        // the 3 were added.
        QCOMPARE(totals(), QStringLiteral("1000|203|503"));
        QCOMPARE(FData->OpenScalar(QStringLiteral("select fmemo from bill")).toString(), QStringLiteral("改为三个"));
        // Points of the order itself count as available when it is modified: 203 - 3 + ...
        QVERIFY(lines.SetQty(0, 1));
        QVERIFY(book.Save(&h, lines));
        // Going down to 1 gives 200 + 1 and 500 + 1.
        QCOMPARE(totals(), QStringLiteral("1000|201|501"));
    }

    // Cancelling takes the order out of stock and totals, restoring puts it back;
    // completing marks the lines paid and adds their money, and changes neither stock
    // nor points.
    void states_data() { TestDb::AddEngineRows(); }
    void states()
    {
        QVERIFY(setUp());
        const qint64 billId = saveOrder(2);
        TOrderBook book(FData.get());
        // Restoring an order that is already pending is refused with its own text.
        QVERIFY(!book.ChangeState(billId, OrderState::Pending));
        QCOMPARE(book.LastError(), QStringLiteral("订单已经是待处理订单。"));
        // Cancelling puts both items back into stock and takes the 2 points out of both point
        // totals.
        QVERIFY2(book.ChangeState(billId, OrderState::Cancelled), qPrintable(book.LastError()));
        QCOMPARE(stock(QStringLiteral("茶")), 50.0);
        QCOMPARE(stock(QStringLiteral("杯")), 20.0);
        QCOMPARE(totals(), QStringLiteral("1000|200|500"));
        // A cancelled order cannot be completed; only pending ones can.
        QVERIFY(!book.ChangeState(billId, OrderState::Completed));
        QCOMPARE(book.LastError(), QStringLiteral("请选择一个待处理订单"));
        // Restoring takes stock and adds points again, like the first save.
        QVERIFY(book.ChangeState(billId, OrderState::Pending));
        QCOMPARE(stock(QStringLiteral("茶")), 48.0);
        QCOMPARE(totals(), QStringLiteral("1000|202|502"));
        // Completing adds the 100 to purchases (1000 → 1100) and leaves stock and points alone.
        QVERIFY(book.ChangeState(billId, OrderState::Completed));
        QCOMPARE(stock(QStringLiteral("茶")), 48.0);
        QCOMPARE(totals(), QStringLiteral("1100|202|502"));
        // Completing sets each line's collected money equal to its money: 100 for 茶 and 0 for the
        // gift.
        QCOMPARE(count(QStringLiteral("select count(*) from gm where fgetmoney=fmoney")), 2);
        QCOMPARE(scalar(QStringLiteral("select sum(fgetmoney) from gm")), 100.0);
        QCOMPARE(TOrderBook::StateChangedText(billId, OrderState::Completed),
                 QStringLiteral("订单%1已完成").arg(billId));
    }

    // Every state change made a second time from another workstation (a second book
    // that took the order in the state it had before the first change): the second is
    // refused with what happened, and stock, totals and lines change once.
    void twice_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("before");  // brings the order to the starting state
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("tea");       // stock of 茶 afterwards (50 before the order)
        QTest::addColumn<QString>("sums");     // the customer's totals afterwards
        QTest::addColumn<int>("lines");        // gm rows afterwards
        // Every case runs on every engine; each row starts from a saved pending order of two 茶 and
        // one 杯.
        for (const QString& engine : TestDb::Engines()) {
            // Names each row with its engine and fills the engine column, so the cases below list
            // only their own values.
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(engine, QLatin1String(name)))) << engine;
            };
            // A second cancel is refused and the stock stays at 50, not 52.
            row("cancel twice") << "" << "cancel" << "cancel" << "订单已经取消。" << int(OrderState::Cancelled)
                                 << 50.0 << "1000|200|500" << 2;
            row("complete twice") << "" << "complete" << "complete" << "订单已经完成。"
                                   << int(OrderState::Completed) << 48.0 << "1100|202|502" << 2;
            row("restore twice") << "cancel" << "restore" << "restore" << "订单已经是待处理订单。"
                                  << int(OrderState::Pending) << 48.0 << "1000|202|502" << 2;
            // One 茶 returned: stock 48 + 1, purchases 1100 − 50, points 202 − 1, lifetime kept,
            // and one return line added.
            row("return twice") << "complete" << "return" << "return" << "订单已经退货。"
                                 << int(OrderState::Returned) << 49.0 << "1050|201|502" << 3;
            // Exchanging two 茶 and one 杯 adds two lines with no money, points or stock change.
            row("exchange twice") << "complete" << "exchange" << "exchange" << "订单已经调货。"
                                   << int(OrderState::Exchanged) << 48.0 << "1100|202|502" << 4;
            // Once returned, a late exchange is refused with the returned text and adds nothing.
            row("exchange after a return") << "complete" << "return" << "exchange" << "订单已经退货。"
                                             << int(OrderState::Returned) << 49.0 << "1050|201|502" << 3;
            // A save from the stale pending copy is refused after the cancel, so the cancel's
            // stock and totals stand.
            row("save after a cancel") << "" << "cancel" << "save" << "订单已经取消。"
                                        << int(OrderState::Cancelled) << 50.0 << "1000|200|500" << 2;
            // Two saves of the same three-茶 copy both succeed but replace each other: stock 50 −
            // 3, points 200 + 3.
            row("save after a save") << "" << "save" << "save" << "" << int(OrderState::Pending) << 47.0
                                      << "1000|203|503" << 2;
        }
    }
    // The engine column is not fetched; CurrentEngine reads it inside setUp.
    void twice()
    {
        QFETCH(QString, before);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(int, state);
        QFETCH(double, tea);
        QFETCH(QString, sums);
        QFETCH(int, lines);
        QVERIFY(setUp());
        const qint64 billId = saveOrder(2);
        QVERIFY(billId > 0);
        TOrderBook one(FData.get());
        TOrderBook two(FData.get());
        // Each workstation's copy of the order as its window loaded it; saving makes it three of 茶.
        TOrderHeader header[2];
        // Both copies are loaded before any change, so the second book later acts on an order it
        // saw in its earlier state.
        TOrderLines copy[2];
        for (int i = 0; i < 2; ++i) {
            QVERIFY(one.LoadOrder(billId, &header[i], &copy[i]));
            QVERIFY(copy[i].SetQty(0, 3));
        }
        // The return and exchange counts are per line: {茶, 杯}.
        const auto act = [&](TOrderBook& book, const QString& change, int i) {
            if (change == QLatin1String("cancel"))
                return book.ChangeState(billId, OrderState::Cancelled);
            if (change == QLatin1String("complete"))
                return book.ChangeState(billId, OrderState::Completed);
            if (change == QLatin1String("restore"))
                return book.ChangeState(billId, OrderState::Pending);
            if (change == QLatin1String("return"))
                return book.Return(billId, true, {1, 0});
            if (change == QLatin1String("exchange"))
                return book.Return(billId, false, {2, 1});
            return book.Save(&header[i], copy[i]);
        };
        // The before step brings the order to the state the first change needs, such as completed
        // for a return.
        if (!before.isEmpty())
            QVERIFY2(act(one, before, 0), qPrintable(one.LastError()));
        QVERIFY2(act(one, first, 0), qPrintable(one.LastError()));
        // Book two acts after book one has already made the same change.
        const bool again = act(two, second, 1);
        if (message.isEmpty()) {
            // Saving a pending order again replaces it again: still counted once.
            QVERIFY2(again, qPrintable(two.LastError()));
        } else {
            QVERIFY(!again);
            QCOMPARE(two.LastError(), message);
        }
        // Status, stock, totals, lines and a single bill must show one change only.
        QCOMPARE(count(QStringLiteral("select fstatus from bill where billid=%1").arg(billId)), state);
        QCOMPARE(stock(QStringLiteral("茶")), tea);
        QCOMPARE(totals(), sums);
        QCOMPARE(count(QStringLiteral("select count(*) from gm where fbillid=%1").arg(billId)), lines);
        QCOMPARE(count(QStringLiteral("select count(*) from bill")), 1);
    }

    // A product without a stock row gets one when it is sold (the user's store, stock 0,
    // lower limit 0, then the sale taken off), and a cancel puts the sale back into it.
    void saleMakesStockRow_data() { TestDb::AddEngineRows(); }
    void saleMakesStockRow()
    {
        QVERIFY(setUp());
        // 杯 loses its stock row and the user's store becomes 02, so the sale must create a new row
        // there.
        QVERIFY(exec(QStringLiteral("delete from stock where fk_productcode='杯'")));
        QVERIFY(exec(QStringLiteral("update emp_info set emp_storecode='02' where emp_code='manager'")));
        const qint64 billId = saveOrder(2);
        QVERIFY(billId > 0);
        // The new row is in the user's store, with a lower limit of 0 and a last-update time set.
        QCOMPARE(count(QStringLiteral("select count(*) from stock where fk_productcode='杯' and fk_storecode='02' "
                                      "and lowerstock=0 and lastupdate is not null")),
                 1);
        // The new row starts at 0 and the sale of one 杯 takes it to −1.
        QCOMPARE(stock(QStringLiteral("杯")), -1.0);
        QCOMPARE(stock(QStringLiteral("茶")), 48.0);
        TOrderBook book(FData.get());
        QVERIFY2(book.ChangeState(billId, OrderState::Cancelled), qPrintable(book.LastError()));
        QCOMPARE(count(QStringLiteral("select count(*) from stock where fk_productcode='杯'")), 1);
        // Cancelling adds the unit back to the same row, giving 0, and makes no second row.
        QCOMPARE(stock(QStringLiteral("杯")), 0.0);
    }

    // Saving, state changes and returns need the orders right: without it nothing
    // changes and the rights message comes back.
    void writesNeedTheOrdersRight_data() { TestDb::AddEngineRows(); }
    void writesNeedTheOrdersRight()
    {
        QVERIFY(setUp());
        const qint64 billId = saveOrder(2);
        QVERIFY(billId > 0);
        // The status is written straight into the table, outside the book; the last check shows it
        // stays 1 after every refused call.
        QVERIFY(exec(QStringLiteral("update bill set fstatus=1 where billid=%1").arg(billId)));
        FData->LoginName = QStringLiteral("clerk");
        // A clerk with customer, gm and stock rights but without SYS.OTHER.BILL.
        FData->SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.ADD.GM"), QStringLiteral("SYS.OTHER.STOCK")});
        // Snapshot of totals, 茶 stock and gm count, compared after the three refused writes.
        const QString before = totals() + QLatin1Char('|') + QString::number(stock(QStringLiteral("茶")))
            + QLatin1Char('|') + QString::number(count(QStringLiteral("select count(*) from gm")));
        TOrderBook book(FData.get());
        TOrderCustomer c;
        QVERIFY(book.Customer(QStringLiteral("0.001"), QStringLiteral("1"), &c));
        TOrderHeader h = book.NewHeader(c);
        TOrderLines lines;
        lines.Append(item(QStringLiteral("茶")), false);
        lines.SetQty(0, 1);
        // Save, state change and return each give the same rights text.
        QVERIFY(!book.Save(&h, lines));
        QCOMPARE(book.LastError(), QStringLiteral("您没有权限修改此类数据。"));
        QVERIFY(!book.ChangeState(billId, OrderState::Cancelled));
        QCOMPARE(book.LastError(), QStringLiteral("您没有权限修改此类数据。"));
        QVERIFY(!book.Return(billId, true, {1, 0}));
        QCOMPARE(book.LastError(), QStringLiteral("您没有权限修改此类数据。"));
        QCOMPARE(totals() + QLatin1Char('|') + QString::number(stock(QStringLiteral("茶"))) + QLatin1Char('|')
                     + QString::number(count(QStringLiteral("select count(*) from gm"))),
                 before);
        QCOMPARE(count(QStringLiteral("select count(*) from bill")), 1);
        QCOMPARE(count(QStringLiteral("select fstatus from bill")), 1);
    }

    // ComputeReturn is static: from stored lines and a count per line it makes the negative lines,
    // or a refusal text with an empty list.
    void computeReturn_data()
    {
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<QList<double>>("qty");
        QTest::addColumn<QList<double>>("money");
        QTest::addColumn<QList<double>>("score");
        QTest::addColumn<QList<double>>("counts");
        QTest::addColumn<QString>("expected");  // qty/money/getmoney/score per new line, or the refusal
        // Returning 1 of 2 units that cost 100 with 2 points gives −1 unit, −50 money and
        // collected money, and −1 point.
        QTest::newRow("one of two") << true << QList<double>{2} << QList<double>{100} << QList<double>{2}
                                    << QList<double>{1} << "-1/-50/-50/-1";
        QTest::newRow("all of two") << true << QList<double>{2} << QList<double>{100} << QList<double>{2}
                                    << QList<double>{2} << "-2/-100/-100/-2";
        // 1 of 3 units from 100 is 33.33, which the test expects as −33.
        QTest::newRow("rounded money") << true << QList<double>{3} << QList<double>{100} << QList<double>{2}
                                       << QList<double>{1} << "-1/-33/-33/-1";
        // A count of 0 on the first line writes nothing; 1 of the second line's 2 units gives half
        // of 100.
        QTest::newRow("second line") << true << QList<double>{1, 2} << QList<double>{60, 100}
                                     << QList<double>{1, 2} << QList<double>{0, 1} << "-1/-50/-50/-1";
        // An exchange writes only the negative quantity; money and points are 0.
        QTest::newRow("exchange") << false << QList<double>{2} << QList<double>{100} << QList<double>{2}
                                  << QList<double>{1} << "-1/0/0/0";
        // Lines with quantity 0 or below give nothing even with a count, and the positive line has
        // count 0; the empty expected text holds both for no lines out and for a refusal with no
        // text.
        QTest::newRow("skipped lines") << true << QList<double>{0, -1, 2} << QList<double>{0, -50, 100}
                                       << QList<double>{0, -1, 2} << QList<double>{1, 1, 0} << "";
        // Counts above the bought quantity are refused, with a different text for returns and
        // exchanges.
        QTest::newRow("too many") << true << QList<double>{2} << QList<double>{100} << QList<double>{2}
                                  << QList<double>{3} << "退货数不能大于购买数";
        QTest::newRow("too many to exchange") << false << QList<double>{2} << QList<double>{100}
                                              << QList<double>{2} << QList<double>{3} << "调货数不能大于购买数";
    }
    void computeReturn()
    {
        QFETCH(bool, isReturn);
        QFETCH(QList<double>, qty);
        QFETCH(QList<double>, money);
        QFETCH(QList<double>, score);
        QFETCH(QList<double>, counts);
        QFETCH(QString, expected);
        QList<TStoredLine> lines;
        // Money and collected money are set alike, as on a completed order.
        for (int i = 0; i < qty.size(); ++i) {
            TStoredLine l;
            l.Product = QStringLiteral("茶");
            l.Qty = qty[i];
            l.Money = money[i];
            l.GetMoney = money[i];
            l.Score = score[i];
            lines << l;
        }
        QList<TStoredLine> out;
        QString error;
        if (!TOrderBook::ComputeReturn(lines, counts, isReturn, &out, &error)) {
            QCOMPARE(error, expected);
            // A refusal must leave the output list empty.
            QVERIFY(out.isEmpty());
            return;
        }
        QStringList got;
        for (const TStoredLine& r : out)
            got << QStringLiteral("%1/%2/%3/%4").arg(r.Qty).arg(r.Money).arg(r.GetMoney).arg(r.Score);
        QCOMPARE(got.join(QLatin1Char(',')), expected);
    }

    // Returning 1 of 2 units writes the return line and puts back only that unit and
    // its money and points; the order becomes returned.
    void partialReturn_data() { TestDb::AddEngineRows(); }
    void partialReturn()
    {
        QVERIFY(setUp());
        const qint64 billId = saveOrder(2);
        TOrderBook book(FData.get());
        // A pending order cannot be returned.
        QVERIFY(!book.Return(billId, true, {1, 0}));
        QCOMPARE(book.LastError(), QStringLiteral("请选择一个已完成订单"));
        QVERIFY(book.ChangeState(billId, OrderState::Completed));
        // Three of two units is refused and writes no line.
        QVERIFY(!book.Return(billId, true, {3, 0}));
        QCOMPARE(book.LastError(), QStringLiteral("退货数不能大于购买数"));
        QCOMPARE(count(QStringLiteral("select count(*) from gm")), 2);
        QVERIFY2(book.Return(billId, true, {1, 0}), qPrintable(book.LastError()));
        QCOMPARE(count(QStringLiteral("select fstatus from bill")), OrderState::Returned);
        // The return line repeats the product and channel of the sale with all amounts negative.
        QCOMPARE(count(QStringLiteral("select count(*) from gm where fbillid=%1 and fqty=-1 and fmoney=-50 "
                                      "and fgetmoney=-50 and fscore=-1 and fboug1='茶' and fzgname='电话中心'")
                           .arg(billId)),
                 1);
        QCOMPARE(stock(QStringLiteral("茶")), 49.0);
        QCOMPARE(stock(QStringLiteral("杯")), 19.0);
        // Only the returned unit's money and point come off: 1100 − 50 and 202 − 1; the lifetime
        // total stays 502.
        QCOMPARE(totals(), QStringLiteral("1050|201|502"));
    }

    // An exchange writes −c with no money and no points and changes neither stock nor
    // totals; an order without lines cannot be returned.
    void exchange_data() { TestDb::AddEngineRows(); }
    void exchange()
    {
        QVERIFY(setUp());
        const qint64 billId = saveOrder(2);
        TOrderBook book(FData.get());
        QVERIFY(book.ChangeState(billId, OrderState::Completed));
        // Two 茶 and one 杯 are exchanged, giving the two zero-money lines counted below.
        QVERIFY2(book.Return(billId, false, {2, 1}), qPrintable(book.LastError()));
        QCOMPARE(count(QStringLiteral("select fstatus from bill")), OrderState::Exchanged);
        QCOMPARE(count(QStringLiteral("select count(*) from gm where fqty<0 and fmoney=0 and fgetmoney=0 "
                                      "and fscore=0")),
                 2);
        QCOMPARE(stock(QStringLiteral("茶")), 48.0);
        // An exchange leaves stock and totals as completing left them.
        QCOMPARE(totals(), QStringLiteral("1100|202|502"));

        // A bare bill row with no gm lines; the return is refused for having no lines, with an
        // empty count list.
        QVERIFY(exec(QStringLiteral("insert into bill (fcm_areaname, fcm_id, billid, fstatus) "
                                    "values ('0.001', '1', 9999, 1)")));
        QVERIFY(!book.Return(9999, true, {}));
        QCOMPARE(book.LastError(), QStringLiteral("选择的订单没有明细记录"));
    }

    // The search panels, the history newest first and the list of orders.
    void finding_data() { TestDb::AddEngineRows(); }
    void finding()
    {
        QVERIFY(setUp());
        const qint64 first = saveOrder(1);
        const qint64 second = saveOrder(2);
        TOrderBook book(FData.get());
        // An empty query gives no condition, and FindCustomers then refuses an empty condition.
        QCOMPARE(book.CustomerCondition({}), QString());
        TCustomerQuery byName;
        byName.Name = QStringLiteral("张'三");
        // The quote in the name is doubled for SQL.
        QCOMPARE(book.CustomerCondition(byName), QStringLiteral("cm_name='张''三'"));
        TDataSet rows(FData->adocMain());
        QVERIFY(book.FindCustomers(book.CustomerCondition(byName), &rows));
        // 张'三 is not 张三, so nothing matches.
        QCOMPARE(rows.RecordCount(), 0);
        TCustomerQuery byTel;
        byTel.Tel = QStringLiteral("0101");
        // 0101 finds 0101234, so the phone need not match in full.
        QVERIFY(book.FindCustomers(book.CustomerCondition(byTel), &rows));
        QCOMPARE(rows.RecordCount(), 1);
        QVERIFY(!book.FindCustomers(QString(), &rows));
        QCOMPARE(book.LastError(), QStringLiteral("请输入查询条件"));

        TOrderQuery byDate;
        // The orders were saved just now, so a range from a month back to today holds both.
        byDate.From = QDate::currentDate().addMonths(-1);
        byDate.To = QDate::currentDate();
        QVERIFY2(book.FindOrders(book.OrderCondition(byDate), &rows), qPrintable(book.LastError()));
        QCOMPARE(rows.RecordCount(), 2);
        TOrderQuery byNumber;
        byNumber.BillId = first;
        QVERIFY(book.FindOrders(book.OrderCondition(byNumber), &rows));
        QCOMPARE(rows.RecordCount(), 1);

        QVERIFY(book.History(QStringLiteral("0.001"), QStringLiteral("1"), &rows));
        QCOMPARE(rows.RecordCount(), 2);
        // History lists newest first: the second order's number is in row 0.
        QCOMPARE(rows.Value(0, rows.FieldIndex(QStringLiteral("billid"))).toLongLong(), second);

        TOrderListFilter filter;
        filter.CustomerCard = QStringLiteral("C1");
        filter.State = OrderState::Pending;
        // ListOrders filters by customer card and an optional state.
        QVERIFY2(book.ListOrders(filter, &rows), qPrintable(book.LastError()));
        QCOMPARE(rows.RecordCount(), 2);
        QCOMPARE(rows.FieldName(0), QStringLiteral("订单号"));
        // Column 0 is the order number and column 7 the state shown by name.
        QCOMPARE(rows.Value(0, 7).toString(), QStringLiteral("待处理"));
        filter.State = OrderState::Completed;
        QVERIFY(book.ListOrders(filter, &rows));
        QCOMPARE(rows.RecordCount(), 0);

        // A user sees the orders of his own customers only.
        FData->ScopeFilter = QStringLiteral("cm_areaname<>'' AND cm_areaname = '0.002'");
        QVERIFY2(book.FindOrders(book.OrderCondition(byDate), &rows), qPrintable(book.LastError()));
        QCOMPARE(rows.RecordCount(), 0);
        // Dropping the state condition does not get past the scope filter, which hides customer 1
        // in area 0.001 from a user limited to 0.002.
        filter.State.reset();
        QVERIFY(book.ListOrders(filter, &rows));
        QCOMPARE(rows.RecordCount(), 0);
        QVERIFY(book.FindCustomers(book.CustomerCondition(byTel), &rows));
        QCOMPARE(rows.RecordCount(), 0);
    }

    // The note of a returned order prints its return lines with their sums.
    void note()
    {
        QList<TStoredLine> lines;
        // Lines: a sale of 2 for 100 with 2 points, a redeem line of 150 points and a return of 1
        // for −50 and −1 point.
        for (const auto& [qty, money, score] : QList<std::tuple<double, double, double>>{
                 {2, 100, 2}, {1, 0, -150}, {-1, -50, -1}}) {
            TStoredLine l;
            l.Qty = qty;
            l.Money = money;
            l.Score = score;
            lines << l;
        }
        // A pending order prints every line; a returned one only its return line.
        QCOMPARE(TOrderBook::PrintedLines(OrderState::Pending, lines).size(), 3);
        const QList<TStoredLine> returned = TOrderBook::PrintedLines(OrderState::Returned, lines);
        QCOMPARE(returned.size(), 1);
        const TNoteTotals all = TOrderBook::NoteTotals(lines);
        // Qty is 2 + 1 − 1 and money 100 + 0 − 50.
        QCOMPARE(all.Qty, 2.0);
        QCOMPARE(all.Money, 50.0);
        // Redeemed equals the two negative scores, 150 and 1, taken as positive; Granted is the
        // one positive score.
        QCOMPARE(all.Redeemed, 151.0);
        QCOMPARE(all.Granted, 2.0);

        TOrderCustomer c;
        c.Sum = 1000;
        c.Score = 20.5;
        c.HistoryScore = 300;
        c.Member = QStringLiteral("金卡");
        // The label function names only cm_sum; the other fields keep their column names, numbers
        // get two decimals and each part ends with a blank.
        QCOMPARE(TOrderBook::TotalsHint(c, [](const QString& f) { return f == "cm_sum" ? QStringLiteral("累计金额") : QString(); }),
                 QStringLiteral("累计金额:1000.00 cm_score:20.50 cm_historyscore:300.00 cm_member:金卡 "));
    }

    void names()
    {
        // These pin the exact texts and colour the forms use for each state and mode.
        QCOMPARE(TOrderBook::StateName(7), QStringLiteral("待处理"));
        QCOMPARE(TOrderBook::NoteTitle(OrderState::Returned), QStringLiteral("退货单"));
        QCOMPARE(TOrderBook::ReturnCaption(false), QStringLiteral("调货"));
        QCOMPARE(TOrderBook::SelectOrderText(OrderState::Returned), QStringLiteral("请选择一个已完成订单"));
        QCOMPARE(TOrderBook::StateColour(9), int(Qt::color0));
    }
};

// Runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestOrderBook)
#include "tst_orderbook.moc"
