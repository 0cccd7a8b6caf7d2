/*
 * Drives the stock wizard and the price window as a user would, on the products from
 * OpenStockSession, and checks both the widgets and the rows stored in the database.
 * Messages::TTestScope collects the messages the windows show, so each step can be checked against
 * Messages::Shown() instead of a dialog. The stock tests step through the wizard's pages: the
 * guide page, goods in, stock-taking, and the stock-taking history. The rights tests narrow the
 * session to SYS.QUE.CM and expect the rights warning with nothing stored.
 */
#include "tst_stockfixture.h"
#include "controls/GridFooter.h"
#include "controls/QueryDateBox.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "sales/PriceWindow.h"
#include "sales/StockWindow.h"
#include "sales/PriceGrid.h"
#include "sales/StockPageView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

// The stock window and the price window, driven as a user would, on the products of
// OpenStockSession.
class TestStockWindow : public QObject {
    Q_OBJECT

    static std::unique_ptr<TestDb::TSession> open() { return OpenStockSession(); }

    // Looks up a product by the text in column 0 and returns -1 when it is absent; the rows' order
    // is not relied on anywhere.
    static int rowOf(QTableWidget* grid, const QString& product)
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->text() == product)
                return r;
        return -1;
    }
    // Collects the header texts in column order, so a whole header row can be compared in one
    // step.
    static QStringList headers(QTableWidget* grid)
    {
        QStringList out;
        for (int c = 0; c < grid->columnCount(); ++c)
            out << grid->horizontalHeaderItem(c)->text();
        return out;
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/stockwindow.log");
    }

    void stockWindow_data() { TestDb::AddEngineRows(); }
    // Starts on the guide page, page 0, where Back is disabled.
    void stockWindow()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        Messages::TTestScope scope;
        TForm_Stock form(&s->Data);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("库存管理向导"));
        QCOMPARE(form.CurrentPage(), 0);
        QVERIFY(!form.BackButton()->isEnabled());
        QCOMPARE(form.findChild<QRadioButton*>("Radio_Page4")->text(), QStringLiteral("出库登记(&4)    出库"));

        // Goods in: choose, open, enter, save.
        form.findChild<QRadioButton*>("Radio_Page3")->click();
        // The radio button chooses the page and Next opens it; Radio_Page3 leads to page 3, the
        // goods-in page.
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        QCOMPARE(form.CurrentPage(), 3);
        TStockPageView* in = form.PageView(3);
        QTableWidget* grid = in->Grid();
        // Lists all three products, including 红茶, which has no stock row and shows 0. Only the
        // quantity and the order columns are meant for input, and the quantity starts at 0.
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(headers(grid), (QStringList{"名称", "单价", "当前库存", "进库日期", "进库数量", "订单号"}));
        const int green = rowOf(grid, "绿茶");
        QCOMPARE(grid->item(green, 2)->text(), QStringLiteral("10"));
        QCOMPARE(grid->item(rowOf(grid, "红茶"), 2)->text(), QStringLiteral("0"));
        QVERIFY(!(grid->item(green, 1)->flags() & Qt::ItemIsEditable));
        QVERIFY(grid->item(green, 4)->flags() & Qt::ItemIsEditable);
        QCOMPARE(grid->item(green, 4)->text(), QStringLiteral("0"));
        grid->item(green, 4)->setText("5");
        grid->item(rowOf(grid, "咖啡"), 4)->setText("x");
        // The invalid "x" stops the whole save, the valid 5 for 绿茶 included. One message is shown,
        // the cursor moves to the offending cell, and stock stays 10.
        QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("数字格式不正确"));
        QCOMPARE(grid->currentRow(), rowOf(grid, "咖啡"));
        QCOMPARE(grid->currentColumn(), 4);
        QCOMPARE(s->Scalar("select nowstock from stock where fk_productcode = '绿茶'").toDouble(), 10.0);
        grid->item(rowOf(grid, "咖啡"), 4)->setText("0");
        // With the bad cell reset to 0, the save adds no message and stores 10 + 5 = 15; the grid
        // is reloaded to show the new stock.
        QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(s->Scalar("select nowstock from stock where fk_productcode = '绿茶'").toDouble(), 15.0);
        QCOMPARE(grid->item(rowOf(grid, "绿茶"), 2)->text(), QStringLiteral("15"));
        // The product filter matches by part of the name, so "茶" leaves only the two teas.
        in->ProductBox()->setText("茶");
        QTest::mouseClick(in->QueryButton(), Qt::LeftButton);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(rowOf(grid, "咖啡"), -1);

        // Stock-taking through "下一步", which saves and goes back to the guide.
        QTest::mouseClick(form.BackButton(), Qt::LeftButton);
        QCOMPARE(form.CurrentPage(), 0);
        // ChoosePage selects the page without the radio button; Next then opens page 2,
        // stock-taking.
        form.ChoosePage(2);
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        grid = form.PageView(2)->Grid();
        const int taking = rowOf(grid, "绿茶");
        QCOMPARE(grid->item(taking, 3)->text(), QStringLiteral("15"));  // newQty preset to the stock
        QVERIFY(!(grid->item(taking, 2)->flags() & Qt::ItemIsEditable));  // checkDate
        grid->item(taking, 3)->setText("12");
        grid->item(taking, 4)->setText("破损");
        // On this page Next both saves and returns to the guide, so stock becomes the entered 12.
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        QCOMPARE(form.CurrentPage(), 0);
        QCOMPARE(s->Scalar("select nowstock from stock where fk_productcode = '绿茶'").toDouble(), 12.0);

        // The stock-taking history: the loss tinted, the sums below.
        form.ChoosePage(7);
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        TStockPageView* history = form.PageView(7);
        QCOMPARE(history->DateLabel()->text(), QStringLiteral("盘点日期从"));
        QVERIFY(history->FromBox()->Ticked());
        // The from-date filter starts ticked, one month before today.
        QCOMPARE(history->FromBox()->Date(), QDate::currentDate().addMonths(-1));
        grid = history->Grid();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("-3"));
        QCOMPARE(grid->item(0, 0)->background().color(), QColor(0xFF, 0xD0, 0xD0));
        QCOMPARE(history->Footer()->CellText(4), QStringLiteral("-3"));
        QVERIFY(!form.SaveButton()->isEnabled());
    }

    // Without the stock right the pages still show the stock; a save gives the rights
    // message and stores nothing.
    void stockSaveNeedsTheRight_data() { TestDb::AddEngineRows(); }
    void stockSaveNeedsTheRight()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        // A login other than the manager, with only the query right, takes away the stock right.
        s->Data.LoginName = QStringLiteral("clerk");
        s->Data.SetRights({QStringLiteral("SYS.QUE.CM")});
        Messages::TTestScope scope;
        TForm_Stock form(&s->Data);
        form.show();
        form.ChoosePage(3);
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        QTableWidget* grid = form.PageView(3)->Grid();
        QCOMPARE(grid->item(rowOf(grid, "绿茶"), 2)->text(), QStringLiteral("10"));
        grid->item(rowOf(grid, "绿茶"), 4)->setText("5");
        QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().last().Kind, Messages::TKind::Warning);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("您没有权限修改此类数据。"));
        // Next on a goods-in page also saves, so it meets the same refusal: a second message, and
        // the wizard stays on page 3.
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        QCOMPARE(form.CurrentPage(), 3);
        QCOMPARE(Messages::Shown().size(), 2);
        // The stock and goods-in tables are checked directly, since the grid itself was edited.
        QCOMPARE(s->Scalar("select nowstock from stock where fk_productcode = '绿茶'").toDouble(), 10.0);
        QCOMPARE(s->Scalar("select count(*) from storein").toInt(), 0);
    }

    // Without the right to change prices the window shows them read-only.
    void priceWindowReadOnly_data() { TestDb::AddEngineRows(); }
    // Row 0 still shows the item price, formatted with two decimals, but no edit trigger is set
    // and OK and Default are disabled.
    void priceWindowReadOnly()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        s->Data.LoginName = QStringLiteral("clerk");
        s->Data.SetRights({QStringLiteral("SYS.QUE.CM")});
        Messages::TTestScope scope;
        TForm_Price form(&s->Data);
        form.show();
        QCOMPARE(form.Grid()->item(0, 1)->text(), QStringLiteral("20.00"));
        QCOMPARE(form.Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!form.findChild<QPushButton*>("Button_OK")->isEnabled());
        QVERIFY(!form.findChild<QPushButton*>("Button_Default")->isEnabled());
        // accept() is called directly, past the disabled button, to show that the save itself
        // still checks the right and writes no department price.
        form.accept();
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("您没有权限修改此类数据。"));
        QCOMPARE(s->Scalar("select count(*) from dept_itemset").toInt(), 0);
    }

    void priceWindow_data() { TestDb::AddEngineRows(); }
    // One department price for 红茶, 25, is stored before the window opens, so the grid must show it
    // instead of the item price of 30.
    void priceWindow()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        QVERIFY(s->Exec("insert into dept_itemset (dept_code, item_id, price) values ('0.001', 102, 25)"));
        Messages::TTestScope scope;
        TForm_Price form(&s->Data);
        form.show();
        // Row 0 is the department and each product a column from 1 on: 绿茶 shows its item price
        // 20.00, 红茶 its department price 25.00, and 咖啡 is set to 41.
        QTableWidget* grid = form.Grid();
        QCOMPARE(form.windowTitle(), QStringLiteral("销售点产品价格"));
        QCOMPARE(grid->columnWidth(0), 100);
        QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("红茶"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("20.00"));
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("25.00"));
        grid->item(0, 3)->setText("41");
        QTest::mouseClick(form.findChild<QPushButton*>("Button_OK"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(s->Scalar("select price from dept_itemset where dept_code = '0.001' and item_id = 103").toDouble(), 41.0);
        // OK writes a department price for each of the three products, not only for the edited
        // one.
        QCOMPARE(s->Scalar("select count(*) from dept_itemset").toInt(), 3);

        TForm_Price again(&s->Data);
        // A price that is not a number makes the save fail with TPriceGrid::SaveFailed.
        again.Grid()->item(0, 1)->setText("二十");
        QTest::mouseClick(again.findChild<QPushButton*>("Button_OK"), Qt::LeftButton);
        QCOMPARE(Messages::Shown().last().Text, TPriceGrid::SaveFailed);
        // Default puts the item prices back, so 咖啡 shows 40.00 again, and removes every department
        // price, leaving no rows.
        QTest::mouseClick(again.findChild<QPushButton*>("Button_Default"), Qt::LeftButton);
        QCOMPARE(again.Grid()->item(0, 3)->text(), QStringLiteral("40.00"));
        QCOMPARE(s->Scalar("select count(*) from dept_itemset").toInt(), 0);
    }
};

QTEST_MAIN(TestStockWindow)
#include "tst_stockwindow.moc"
