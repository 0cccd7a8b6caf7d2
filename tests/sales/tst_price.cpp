/*
 * Checks TPriceGrid, a table of prices by region and product. Load places each stored dept_itemset
 * price by its region code and product id, and fills every other cell with the product's default
 * price. SetCell edits a cell's text. Save writes a row for every cell in one step that keeps
 * either all of them or none. ResetToDefaults removes the stored rows. Each test opens a fresh
 * stock session through open(), reads the grid through cells() and the table through stored(), and
 * compares both as text.
 */
#include "tst_stockfixture.h"
#include "core/Log.h"
#include "sales/PriceGrid.h"

#include <QtTest>

// Prices per region and product. Regions 0.001 and 0.001.001, products 101 (20) and
// 102 (30) of OpenStockSession; stored rows come in an order unlike the grid's.
class TestPrice : public QObject {
    Q_OBJECT

    static std::unique_ptr<TestDb::TSession> open()
    {
        // Leaves products 101 and 102 and one region, 0.001, and adds 0.001.001 under it. The two
        // prices are stored in the opposite order to the grid's region-then-product order, so
        // matching them by position would put them in the wrong cells.
        return OpenStockSession({
            "delete from itemset where item_id = 103",
            "delete from dept_info where dept_code <> '0.001'",
            "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.001', '0.001', '华北')",
            "insert into dept_itemset (dept_code, item_id, price) values ('0.001.001', 102, 9), ('0.001', 101, 5)",
        });
    }

    static QStringList cells(const TPriceGrid& grid)
    {
        QStringList out;
        // Gives one string per region: its code, then each product's cell text in grid order, such
        // as "0.001|5.00|30.00".
        for (int r = 0; r < grid.Regions().size(); ++r) {
            QStringList row{grid.Regions().at(r).Code};
            for (int p = 0; p < grid.Products().size(); ++p)
                row << grid.Cell(r, p);
            out << row.join('|');
        }
        return out;
    }
    static QStringList stored(TestDb::TSession& s)
    {
        TDataSet q(s.Data.adocMain());
        q.SetSQL("select dept_code, item_id, price from dept_itemset order by dept_code, item_id");
        QStringList out;
        // A null price shows as "null". Numbers go through QString::number, so 31.5 stays 31.5 and
        // a stored 5 reads 5.
        if (q.Open())
            for (int r = 0; r < q.RecordCount(); ++r)
                out << q.Value(r, 0).toString() + '|' + q.Value(r, 1).toString() + '|'
                        + (q.Value(r, 2).isNull() ? QStringLiteral("null") : QString::number(q.Value(r, 2).toDouble()));
        return out;
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/price.log");
    }

    // Stored prices stay with their region and product; a product added since the last
    // save shows its default and gets its rows on the next save.
    void keyedMatch_data() { TestDb::AddEngineRows(); }
    void keyedMatch()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TPriceGrid grid(&s->Data);
        QVERIFY2(grid.Load(), qPrintable(grid.LastError()));
        QCOMPARE(grid.Regions().at(1).Name, QStringLiteral("华北"));
        // The stored 5 and 9 land on their own keys. The other two cells show the defaults 30 and
        // 20, all with two decimals.
        QCOMPARE(cells(grid), (QStringList{"0.001|5.00|30.00", "0.001.001|20.00|9.00"}));
        grid.SetCell(0, 1, "31.5");
        // An emptied cell is saved as a null price, not as the default.
        grid.SetCell(1, 0, "");
        QVERIFY2(grid.Save(), qPrintable(grid.LastError()));
        QCOMPARE(stored(*s), (QStringList{"0.001|101|5", "0.001|102|31.5", "0.001.001|101|null", "0.001.001|102|9"}));

        QVERIFY(s->Exec("insert into itemset (item_id, item_name, item_price) values (103, '咖啡', 40)"));
        TPriceGrid again(&s->Data);
        QVERIFY(again.Load());
        // The null price reloads as an empty cell rather than the default. Product 103 has no rows
        // yet, so it shows its default 40.00 in both regions.
        QCOMPARE(cells(again), (QStringList{"0.001|5.00|31.50|40.00", "0.001.001||9.00|40.00"}));
        again.SetCell(1, 2, "44");
        QVERIFY2(again.Save(), qPrintable(again.LastError()));
        // The save writes both rows for 103: the untouched default 40 for 0.001 and the typed 44
        // for 0.001.001.
        QCOMPARE(stored(*s), (QStringList{"0.001|101|5", "0.001|102|31.5", "0.001|103|40", "0.001.001|101|null",
                                          "0.001.001|102|9", "0.001.001|103|44"}));
    }

    // A cell that is no number takes back the whole save.
    void badCellRollsBack_data() { TestDb::AddEngineRows(); }
    void badCellRollsBack()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TPriceGrid grid(&s->Data);
        QVERIFY(grid.Load());
        grid.SetCell(0, 0, "6");
        // The change to 6 is a valid number, but this cell is not. The rows below still hold 5 for
        // 0.001/101, so the failed save took the valid change back too.
        grid.SetCell(1, 1, "九元");
        QVERIFY(!grid.Save());
        QCOMPARE(stored(*s), (QStringList{"0.001|101|5", "0.001.001|102|9"}));
        QCOMPARE(TPriceGrid::SaveFailed, QStringLiteral("本次修改无效！"));
    }

    void defaults_data() { TestDb::AddEngineRows(); }
    void defaults()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TPriceGrid grid(&s->Data);
        QVERIFY(grid.Load());
        QVERIFY2(grid.ResetToDefaults(), qPrintable(grid.LastError()));
        // With no stored rows, every region shows the defaults 20 and 30.
        QCOMPARE(cells(grid), (QStringList{"0.001|20.00|30.00", "0.001.001|20.00|30.00"}));
        QVERIFY(stored(*s).isEmpty());
    }

    // Changing prices needs the product right (or administration): without it neither
    // a save nor the defaults write anything. A save is entered in the system log with
    // the prices typed over; one that changes nothing adds no line.
    void rightsAndLog_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("allowed");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // Only the product right or administration may write. Query, export and the stock
            // right are not enough.
            QTest::newRow(e + " query only") << engine << QStringList{"SYS.QUE.CM"} << false;
            QTest::newRow(e + " export and stock") << engine << QStringList{"SYS.EXCEL.CM", "SYS.OTHER.STOCK"} << false;
            QTest::newRow(e + " product right") << engine << QStringList{"SYS.MOD.ITEMSET"} << true;
            QTest::newRow(e + " administration") << engine << QStringList{"SYS.OTHER.ADM"} << true;
        }
    }
    void rightsAndLog()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, allowed);
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        s->Data.LoginName = QStringLiteral("clerk");
        s->Data.SetRights(rights);
        QCOMPARE(TPriceGrid::MayWrite(&s->Data), allowed);
        const auto logged = [&s] {
            TDataSet q(s->Data.adocMain());
            q.SetSQL("select foperation, fopmode, floginname from syslog where fopmode = 'opUpdate' order by id");
            QStringList out;
            if (q.Open())
                for (int r = 0; r < q.RecordCount(); ++r)
                    out << q.Value(r, 0).toString() + '|' + q.Value(r, 1).toString() + '|' + q.Value(r, 2).toString();
            return out;
        };
        TPriceGrid grid(&s->Data);
        QVERIFY(grid.Load());
        if (allowed) {
            // A save with nothing typed over must add no opUpdate line.
            QVERIFY2(grid.Save(), qPrintable(grid.LastError()));
            QCOMPARE(logged(), QStringList());
        }
        grid.SetCell(0, 1, "31.5");
        // Cell (1,1) is set to its stored 9, so only the change at 0.001/红茶 from 30.00 to 31.5
        // reaches the log line.
        grid.SetCell(1, 1, "9");
        QCOMPARE(grid.Save(), allowed);
        if (!allowed) {
            QCOMPARE(grid.LastError(), QStringLiteral("您没有权限修改此类数据。"));
            QVERIFY(!grid.ResetToDefaults());
            QCOMPARE(grid.LastError(), QStringLiteral("您没有权限修改此类数据。"));
            QCOMPARE(stored(*s), (QStringList{"0.001|101|5", "0.001.001|102|9"}));
            QCOMPARE(logged(), QStringList());
            return;
        }
        // The allowed save also writes the default 20 for 0.001.001/101, which had no row before.
        QCOMPARE(stored(*s), (QStringList{"0.001|101|5", "0.001|102|31.5", "0.001.001|101|20", "0.001.001|102|9"}));
        QCOMPARE(logged(), QStringList{QStringLiteral("修改销售点产品价格：") + grid.Regions().at(0).Name
                                       + QStringLiteral("/红茶:30.00→31.5|opUpdate|clerk")});
        QVERIFY(grid.ResetToDefaults());
        QCOMPARE(logged().value(1), QStringLiteral("恢复销售点产品价格的缺省值|opUpdate|clerk"));
    }
};

QTEST_GUILESS_MAIN(TestPrice)
#include "tst_price.moc"
