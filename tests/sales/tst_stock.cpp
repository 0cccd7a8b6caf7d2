/*
 * Checks both halves of the stock window. TStockPages builds each page's query, guide text and
 * cell presets for a dialect. TStockSave checks and writes a page of entry rows, where page 2 is
 * stock-taking, 3 goods in and 4 goods out. Each data test opens a fresh stock session with the
 * manager placed in store S01, saves rows, and reads the stock, storecheck, storein and storeout
 * tables back through the small helpers. A save either stores its changed rows with their stock
 * changes or stores nothing and reports the failing row, column and message.
 */
#include "tst_stockfixture.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/SQLiteClass.h"
#include "sales/StockPages.h"
#include "sales/StockSave.h"

#include <QFile>
#include <QtTest>

// The stock window's queries and saves, on the products of OpenStockSession; the
// manager works in store S01.
class TestStock : public QObject {
    Q_OBJECT

    static std::unique_ptr<TestDb::TSession> open()
    {
        // Puts the manager in store S01, so stored rows and new stock rows can be checked for that
        // store code.
        return OpenStockSession({"update emp_info set emp_storecode = 'S01' where emp_code = 'manager'"});
    }

    static QString stock(TestDb::TSession& s, const QString& product)
    {
        // "none" means the product has no stock row at all. QString::number prints 12.5 and -1 as
        // they are.
        const QVariant v = s.Scalar("select nowstock from stock where fk_productcode = '" + product + "'");
        return v.isNull() ? QStringLiteral("none") : QString::number(v.toDouble());
    }
    static int count(TestDb::TSession& s, const QString& table)
    {
        return s.Scalar("select count(*) from " + table).toInt();
    }
    // The second value is the stock figure the row was shown with, which stock-taking compares
    // with the current stock. The strings are the page's cells by column.
    static TStockEntryRow row(const QString& product, double second, const QStringList& values)
    {
        return {product, second, values};
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/stock.log");
    }

    void pageSql_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("useFrom");
        QTest::addColumn<bool>("useTo");
        QTest::addColumn<QString>("expected");
        // The stock that each product query reports: the product's first stock row by id, or 0
        // when it has none.
        const QString stock = "coalesce((select nowStock from Stock where FK_ProductCode=Item_Name order by id LIMIT 1),0)";
        // The current stock page has no date clause even with both dates on. Every page keeps only
        // products that are in ItemSet.
        QTest::newRow("current stock") << 1 << "" << true << true
                                       << "select FK_ProductCode,nowStock,StockMemo,lastUpdate from Stock where 1>0\r\n"
                                          " and FK_ProductCode in (select Item_Name from ItemSet)";
        // The typed product becomes a LIKE pattern with its quote doubled, so 茶' gives '%茶''%'.
        QTest::newRow("stock-taking, product typed")
            << 2 << "茶'" << false << false
            << "select Item_Name," + stock + " as OldQty from ItemSet where 1>0\r\n"
                   " and Item_Name in (select Item_Name from ItemSet)\r\n and Item_Name LIKE '%茶''%'";
        QTest::newRow("goods out") << 4 << "" << false << false
                                   << "select Item_Name,Item_Price," + stock + " as nowStock from Itemset where 1>0\r\n"
                                          " and Item_Name in (select Item_Name from ItemSet)";
        // Goods-in history adds sales lines with a negative quantity, shown through abs. The end
        // date covers the whole last day, up to 23:59:59.
        QTest::newRow("goods in history, both dates")
            << 5 << "茶" << true << true
            << "select FK_ProductCode,inDate,inQty,orderNo billid,operator,'进库记录' 来源 from StoreIn where 1>0\r\n"
               " and FK_ProductCode in (select Item_Name from ItemSet)\r\n and FK_ProductCode LIKE '%茶%'\r\n"
               " and inDate>='2026-01-01'\r\n and inDate<='2026-01-31 23:59:59'\r\n"
               "union select fboug1,fdate,abs(fqty),fbillid,femp,'销售记录' from gm where 1>0\r\n"
               " and fboug1 in (select Item_Name from ItemSet)\r\n and fboug1 LIKE '%茶%'\r\n"
               " and fdate>='2026-01-01'\r\n and fdate<='2026-01-31 23:59:59' and fqty<0\r\n"
               "order by inDate desc";
        // With only the end date on, only an upper bound is written. Goods-out history takes sales
        // lines with a positive quantity.
        QTest::newRow("goods out history, end date only")
            << 6 << "" << false << true
            << "select FK_ProductCode,outDate,outQty,FK_orderNo billid,operator,'出库记录' 来源 from StoreOut where 1>0\r\n"
               " and FK_ProductCode in (select Item_Name from ItemSet)\r\n and OutDate<='2026-01-31 23:59:59'\r\n"
               "union select fboug1,fdate,abs(fqty),fbillid,femp,'销售记录' from gm where 1>0\r\n"
               " and fboug1 in (select Item_Name from ItemSet)\r\n and fdate<='2026-01-31 23:59:59' and fqty>0\r\n"
               "order by OutDate desc";
        QTest::newRow("stock-taking history, no dates")
            << 7 << "" << false << false
            << "select FK_ProductCode,checkDate,oldQty,newQty,newQty-oldQty as 盈亏,checkmemo,operator from StoreCheck "
               "where 1>0\r\n and FK_ProductCode in (select Item_Name from ItemSet)\r\norder by checkDate desc";
        // Page 0 is the guide and has no query.
        QTest::newRow("guide") << 0 << "x" << true << true << "";
    }
    void pageSql()
    {
        QFETCH(int, page);
        QFETCH(QString, product);
        QFETCH(bool, useFrom);
        QFETCH(bool, useTo);
        QFETCH(QString, expected);
        TConnectionParams params;
        params.FileMode = true;
        // A file-mode SQLite dialect needs no connection, so the expected text is the SQLite form
        // with LIMIT 1.
        const TSQLiteClass dialect(params);
        const TStockFilter filter{product, useFrom, QDate(2026, 1, 1), useTo, QDate(2026, 1, 31)};
        QCOMPARE(TStockPages::PageSql(dialect, page, filter), expected);
    }

    void guideTexts()
    {
        QCOMPARE(TStockPages::GuideText(3), QStringLiteral("进库登记(&3)    进库"));
        QCOMPARE(TStockPages::GuideText(5), QStringLiteral("进库查询(&5)    进库查询\r\n包含在销售记录中的退货数据"));
        const TStockPage& taking = TStockPages::Page(2);
        // The date column's preset formats the given time as yyyy-MM-dd hh:mm:ss.
        QCOMPARE(TStockPages::Preset(taking.EntryColumns.at(0), 7, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
                 QStringLiteral("2026-03-04 05:06:07"));
        // On stock-taking, the count column starts from the given value, or 0 when that is null.
        // On goods in it starts at 0 whatever is given.
        QCOMPARE(TStockPages::Preset(taking.EntryColumns.at(1), 7.5), QStringLiteral("7.5"));
        QCOMPARE(TStockPages::Preset(taking.EntryColumns.at(1), QVariant()), QStringLiteral("0"));
        QCOMPARE(TStockPages::Preset(TStockPages::Page(3).EntryColumns.at(1), 7), QStringLiteral("0"));
        // The reason column starts empty, and the date column cannot be edited.
        QVERIFY(TStockPages::Preset(taking.EntryColumns.at(2), 7).isEmpty());
        QVERIFY(taking.EntryColumns.at(0).ReadOnly);
        QCOMPARE(TStockPages::DateLabel(nullptr, 5), QStringLiteral("进库日期从"));
    }

    // Every page's query runs on the engine; the history pages join the sales lines.
    void queriesRun_data() { TestDb::AddEngineRows(); }
    void queriesRun()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        // The sales lines are a return of 2 绿茶 and a sale of 3 in January, and a return of 红茶 in
        // February, outside the filter. Goods in is recorded for 绿茶 and for 旧货, which is not in
        // ItemSet, plus one stock-taking of 咖啡.
        const QStringList setup{
            "insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', 'K1', '顾客')",
            "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fbillid, femp) values "
            "('0.001', 'K1', '2026-01-10 09:00:00', '绿茶', -2, 7, 'manager'), "
            "('0.001', 'K1', '2026-01-11 09:00:00', '绿茶', 3, 8, 'manager'), "
            "('0.001', 'K1', '2026-02-11 09:00:00', '红茶', -1, 9, 'manager')",
            "insert into storein (fk_productcode, fk_storecode, operator, indate, inqty, orderno) values "
            "('绿茶', 'S01', 'manager', '2026-01-20 10:00:00', 5, 0), ('旧货', 'S01', 'manager', '2026-01-20 10:00:00', 1, 0)",
            "insert into storecheck (fk_productcode, fk_storecode, operator, checkdate, oldqty, newqty, checkmemo) values "
            "('咖啡', 'S01', 'manager', '2026-01-05 10:00:00', 4, 3, '破损')",
        };
        for (const QString& sql : setup)
            QVERIFY2(s->Exec(sql), qPrintable(s->Error));
        TStockFilter filter{QString(), true, QDate(2026, 1, 1), true, QDate(2026, 1, 31)};
        QHash<int, QStringList> seen;
        for (int page = 1; page <= TStockPages::LastPage; ++page) {
            TDataSet rows(s->Data.adocMain());
            rows.SetSQL(TStockPages::PageSql(*s->Data.Dialect(), page, filter));
            QVERIFY2(rows.Open(), qPrintable(rows.LastError() + "\n" + rows.SQL()));
            for (int r = 0; r < rows.RecordCount(); ++r) {
                QStringList cells;
                // Only the first three columns are compared. The second is cut to 10 characters,
                // so a date-time reads as its date.
                for (int c = 0; c < qMin(3, rows.FieldCount()); ++c)
                    cells << TStockPages::NumberText(rows.Value(r, c)).left(c == 1 ? 10 : 20);
                seen[page] << cells.join('|');
            }
            // These rows come back in no fixed order, so they are sorted before the comparison.
            if (TStockPages::Page(page).DateField.isEmpty())  // no order asked for
                seen[page].sort();
        }
        // Only 绿茶 has a stock row, holding the fixture's 10.
        QCOMPARE(seen.value(1), QStringList{"绿茶|10|0"});
        // Stock-taking lists every product, with 0 where no stock row exists.
        QCOMPARE(seen.value(2), (QStringList{"咖啡|0", "红茶|0", "绿茶|10"}));
        QCOMPARE(seen.value(3), (QStringList{"咖啡|40|0", "红茶|30|0", "绿茶|20|10"}));
        // Holds the January goods in and the January return shown as 2, newest first. 旧货 and the
        // February return are filtered out.
        QCOMPARE(seen.value(5), (QStringList{"绿茶|2026-01-20|5", "绿茶|2026-01-10|2"}));
        // Goods-out history holds only the January sale of 3.
        QCOMPARE(seen.value(6), QStringList{"绿茶|2026-01-11|3"});
        QCOMPARE(seen.value(7), QStringList{"咖啡|2026-01-05|4"});
        // The product filter matches part of a name: 咖 finds only 咖啡 on page 4.
        filter.Product = QStringLiteral("咖");
        TDataSet rows(s->Data.adocMain());
        rows.SetSQL(TStockPages::PageSql(*s->Data.Dialect(), 4, filter));
        QVERIFY(rows.Open());
        QCOMPARE(rows.RecordCount(), 1);
        QCOMPARE(rows.Value(0, 0).toString(), QStringLiteral("咖啡"));
    }

    // Stock-taking stores only changed counts, with their reason; the stock follows.
    void stockTaking_data() { TestDb::AddEngineRows(); }
    void stockTaking()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TStockSave save(&s->Data);
        const QString now = "2026-03-01 08:00:00";
        // 绿茶 is counted at its 10 and 咖啡 at 0, so neither changed. Only 红茶, counted from 0 to 4
        // with a reason, is stored.
        const QList<TStockEntryRow> rows{row("绿茶", 10, {now, "10", ""}), row("红茶", 0, {now, "4", "盘盈"}),
                                         row("咖啡", 0, {now, "0", ""})};
        const TStockSaveResult r = save.Save(2, rows);
        QVERIFY2(r.Ok, qPrintable(r.Message));
        QCOMPARE(r.Stored, 1);
        QCOMPARE(count(*s, "storecheck"), 1);
        QCOMPARE(s->Scalar("select fk_productcode || '|' || fk_storecode || '|' || operator || '|' || checkmemo "
                           "from storecheck").toString(),
                 QStringLiteral("红茶|S01|manager|盘盈"));
        QCOMPARE(s->Scalar("select newqty - oldqty from storecheck").toDouble(), 4.0);
        // The count becomes the stock: 红茶 gets a new row of 4, 绿茶 stays at 10 and 咖啡 still has
        // none.
        QCOMPARE(stock(*s, "红茶"), QStringLiteral("4"));
        QCOMPARE(stock(*s, "绿茶"), QStringLiteral("10"));
        QCOMPARE(stock(*s, "咖啡"), QStringLiteral("none"));
        // The new stock row starts with a lowerstock of 0 and has a lastupdate time.
        QCOMPARE(s->Scalar("select lowerstock from stock where fk_productcode = '红茶'").toDouble(), 0.0);
        QVERIFY(!s->Scalar("select lastupdate from stock where fk_productcode = '红茶'").isNull());
    }

    // Stock-taking counted against a figure another workstation has changed since (goods
    // out of the same product) is refused on that row's count and stores nothing; counted
    // again against the new figure it is stored.
    void stockTakingAfterAChange_data() { TestDb::AddEngineRows(); }
    void stockTakingAfterAChange()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TStockSave taking(&s->Data);
        TStockSave other(&s->Data);
        const QString now = "2026-03-01 08:00:00";
        // A goods-out save of 1 from a second TStockSave drops 绿茶 from 10 to 9.
        TStockSaveResult r = other.Save(4, {row("绿茶", 10, {now, "1", ""})});
        QVERIFY2(r.Ok, qPrintable(r.Message));
        QCOMPARE(stock(*s, "绿茶"), QStringLiteral("9"));
        // This sheet still shows 10 for 绿茶, so row 1's count column is refused. The valid 红茶 row
        // before it is not stored either.
        r = taking.Save(2, {row("红茶", 0, {now, "4", "盘盈"}), row("绿茶", 10, {now, "12", "盘盈"})});
        QVERIFY(!r.Ok);
        QCOMPARE(r.Row, 1);
        QCOMPARE(r.Column, 1);
        QCOMPARE(r.Message, TStockSave::StockChanged);
        QCOMPARE(count(*s, "storecheck"), 0);
        QCOMPARE(stock(*s, "绿茶"), QStringLiteral("9"));
        QCOMPARE(stock(*s, "红茶"), QStringLiteral("none"));
        // Counted against 9, both rows go through, and 9 is recorded as the old count.
        r = taking.Save(2, {row("红茶", 0, {now, "4", "盘盈"}), row("绿茶", 9, {now, "12", "盘盈"})});
        QVERIFY2(r.Ok, qPrintable(r.Message));
        QCOMPARE(r.Stored, 2);
        QCOMPARE(stock(*s, "绿茶"), QStringLiteral("12"));
        QCOMPARE(s->Scalar("select oldqty from storecheck where fk_productcode = '绿茶'").toDouble(), 9.0);
    }

    // A refused row names its cell, and nothing of the page is stored.
    void refused_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("second");  // the values of the second row
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // Column 2 is the reason. A reason that is only a blank counts as none, while the
            // count of 9 differs from the shown 0.
            QTest::newRow(e + " count changed without reason")
                << engine << 2 << QStringList{"2026-03-01 08:00:00", "9", " "} << 2 << TStockSave::NeedReason;
            QTest::newRow(e + " count no number") << engine << 2 << QStringList{"2026-03-01 08:00:00", "9x", "盘亏"} << 1
                                                  << TStockSave::BadNumber;
            QTest::newRow(e + " quantity no number")
                << engine << 3 << QStringList{"2026-03-01 08:00:00", "abc", "0"} << 1 << TStockSave::BadNumber;
            // On goods out, column 2 is the order number, which must be a whole number.
            QTest::newRow(e + " order number with decimals")
                << engine << 4 << QStringList{"2026-03-01 08:00:00", "1", "1.5"} << 2 << TStockSave::BadNumber;
            // Column 0 is the date, and 2026-02-30 is not a valid date.
            QTest::newRow(e + " no date") << engine << 3 << QStringList{"2026-02-30 08:00:00", "1", "0"} << 0
                                          << TStockSave::BadDate;
        }
    }
    void refused()
    {
        QFETCH(int, page);
        QFETCH(QStringList, second);
        QFETCH(int, column);
        QFETCH(QString, message);
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TStockSave save(&s->Data);
        // The first row is valid on each page, so the refusal must name row 1, and the first row
        // must not be stored either.
        const QStringList first = page == 2 ? QStringList{"2026-03-01 08:00:00", "3", "盘亏"}
                                            : QStringList{"2026-03-01 08:00:00", "2", "0"};
        const TStockSaveResult r = save.Save(page, {row("绿茶", 10, first), row("红茶", 0, second)});
        QVERIFY(!r.Ok);
        QCOMPARE(r.Row, 1);
        QCOMPARE(r.Column, column);
        QCOMPARE(r.Message, message);
        QCOMPARE(count(*s, "storecheck") + count(*s, "storein") + count(*s, "storeout"), 0);
        QCOMPARE(stock(*s, "绿茶"), QStringLiteral("10"));
        QCOMPARE(stock(*s, "红茶"), QStringLiteral("none"));
    }

    // Goods in and out: rows with a quantity are stored, a missing stock row is made.
    void goodsInAndOut_data() { TestDb::AddEngineRows(); }
    void goodsInAndOut()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TStockSave save(&s->Data);
        // 绿茶 takes in 2.5 against order 12, with a time that has no seconds. 红茶 takes in 6 with no
        // order. 咖啡 with 0 is skipped, so 2 rows are stored.
        TStockSaveResult r = save.Save(3, {row("绿茶", 10, {"2026-03-01 08:00", "2.5", "12"}),
                                          row("红茶", 0, {"2026-03-01", "6", ""}), row("咖啡", 0, {"2026-03-01", "0", "0"})});
        QVERIFY2(r.Ok, qPrintable(r.Message));
        QCOMPARE(r.Stored, 2);
        // 10 + 2.5 gives 12.5 for 绿茶, and 红茶 gets a new stock row of 6 in store S01.
        QCOMPARE(stock(*s, "绿茶"), QStringLiteral("12.5"));
        QCOMPARE(stock(*s, "红茶"), QStringLiteral("6"));
        QCOMPARE(stock(*s, "咖啡"), QStringLiteral("none"));
        QCOMPARE(s->Scalar("select fk_storecode from stock where fk_productcode = '红茶'").toString(), QStringLiteral("S01"));
        QCOMPARE(s->Scalar("select orderno from storein where fk_productcode = '绿茶'").toInt(), 12);
        // An empty order number is stored as null, and the time without seconds is stored as
        // 08:00:00.
        QVERIFY(s->Scalar("select orderno from storein where fk_productcode = '红茶'").isNull());
        QCOMPARE(TDataSet::FormatValue(s->Scalar("select indate from storein where fk_productcode = '绿茶'")),
                 QStringLiteral("2026-03-01 08:00:00"));
        // Goods out takes 12.5 - 3 = 9.5 for 绿茶. 咖啡 had no stock row, so it gets one at 0 - 1 =
        // -1.
        r = save.Save(4, {row("绿茶", 12.5, {"2026-03-02 08:00:00", "3", "0"}), row("咖啡", 0, {"2026-03-02", "1", "0"})});
        QVERIFY2(r.Ok, qPrintable(r.Message));
        QCOMPARE(stock(*s, "绿茶"), QStringLiteral("9.5"));
        QCOMPARE(stock(*s, "咖啡"), QStringLiteral("-1"));
        QCOMPARE(count(*s, "storeout"), 2);
    }

    // Stock-taking, goods in and goods out need the stock right: without it nothing is
    // checked or stored and the rights message comes back.
    void savesNeedTheStockRight_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("stored");
        const QList<QPair<int, const char*>> pages{{2, "stock-taking"}, {3, "goods in"}, {4, "goods out"}};
        for (const QString& engine : TestDb::Engines())
            for (const auto& [page, name] : pages) {
                const QString row = engine + QLatin1Char(' ') + QLatin1String(name);
                // Query and order rights lack the stock right; query plus the stock right is
                // enough.
                QTest::newRow(qPrintable(row + QStringLiteral(", query only")))
                    << engine << page << QStringList{"SYS.QUE.CM", "SYS.OTHER.BILL"} << false;
                QTest::newRow(qPrintable(row + QStringLiteral(", stock right")))
                    << engine << page << QStringList{"SYS.QUE.CM", "SYS.OTHER.STOCK"} << true;
            }
    }
    void savesNeedTheStockRight()
    {
        QFETCH(int, page);
        QFETCH(QStringList, rights);
        QFETCH(bool, stored);
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        s->Data.LoginName = QStringLiteral("clerk");
        s->Data.SetRights(rights);
        TStockSave save(&s->Data);
        // Stock-taking counts 10 down to 7 with a reason, and goods in or out moves 2, so the
        // stock ends at 7, 12 or 8.
        const QStringList values = page == 2 ? QStringList{"2026-03-01", "7", "盘亏"} : QStringList{"2026-03-01", "2", ""};
        const TStockSaveResult r = save.Save(page, {row("绿茶", 10, values)});
        QCOMPARE(r.Ok, stored);
        // A rights refusal sets Refused and returns the rights message, and the stock stays at 10.
        QCOMPARE(r.Refused, !stored);
        QCOMPARE(r.Message, stored ? QString() : QStringLiteral("您没有权限修改此类数据。"));
        const QString table = page == 2 ? "storecheck" : page == 3 ? "storein" : "storeout";
        QCOMPARE(count(*s, table), stored ? 1 : 0);
        const QString after = page == 2 ? QStringLiteral("7") : page == 3 ? QStringLiteral("12") : QStringLiteral("8");
        QCOMPARE(stock(*s, "绿茶"), stored ? after : QStringLiteral("10"));
    }

    // A failing statement takes back the rows written before it.
    void failureRollsBack_data() { TestDb::AddEngineRows(); }
    void failureRollsBack()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        // With the stock table gone the save must fail, and no storein row written by it may
        // remain.
        QVERIFY2(s->Exec("drop table stock"), qPrintable(s->Error));
        // The log is removed first, so the check below sees only this save's entries.
        QFile::remove(Log::DailyLogFile());
        TStockSave save(&s->Data);
        const TStockSaveResult r = save.Save(3, {row("绿茶", 10, {"2026-03-01", "1", "0"})});
        QVERIFY(!r.Ok);
        // The user gets a general message, while the log records the failing statement's text.
        QCOMPARE(r.Message, QStringLiteral("无法保存数据"));
        QCOMPARE(count(*s, "storein"), 0);
        QFile log(Log::DailyLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("SaveData: FK_ProductCode")));
    }
};

QTEST_GUILESS_MAIN(TestStock)
#include "tst_stock.moc"
