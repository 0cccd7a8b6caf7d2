/*
 * Drives the order wizard TForm_Order and its pages against a TSession, with messages captured by
 * Messages::TTestScope. Covered are the opening page, finding or creating a customer, entering
 * lines with gifts and redemptions, saving, the history page's state changes and returns, and the
 * cut-rate right. addFixture seeds one customer and three items with stock. toOrderPage walks from
 * the find page through the customer page to the entry page. addLine chooses a product and gift
 * and adds the line. Some tests use TOrderBook, TOrderEntryPage and TOrderHistoryPage without the
 * wizard. lastText reads the newest captured message, so each check after an action sees what that
 * action showed.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "controls/ListGrid.h"
#include "controls/QueryPanel.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "sales/Form_Order.h"
#include "sales/Form_OrderCustomer.h"
#include "sales/Form_OrderEntry.h"
#include "sales/Form_OrderFind.h"
#include "sales/BillReport.h"
#include "sales/Form_OrderHistory.h"
#include "sales/Form_OrderPrint.h"
#include "sales/Form_Return.h"
#include "sales/OrderBook.h"
#include "sales/OrderLines.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

using TestDb::TSession;
using SqlText::Quoted;

const QString kArea = QStringLiteral("0.001");
const QString kCustomer = QStringLiteral("0010701010001");

// Returns an empty string when no message has been shown.
QString lastText()
{
    // Shown() is copied once so that isEmpty and last see the same list.
    const QList<Messages::TMessage> shown = Messages::Shown();
    return shown.isEmpty() ? QString() : shown.last().Text;
}

// A customer 张三 with `score` points to redeem, the product 人参 (price 100, 2 points a
// unit, 150 points to redeem one), the gift 毛巾 and the product-and-gift 礼盒 (150 points
// to redeem one), each with 10 in stock.
bool addFixture(TSession& s, double score)
{
    // The statements are joined with &&, so the first failing one stops the rest and the function
    // returns false.
    return s.Exec("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_tel, cm_score, cm_historyscore, fdelete)"
                  " values (" + Quoted(kArea) + "," + Quoted(kCustomer) + ", '张三', 'K001', '13800000000', "
                  + QString::number(score) + ", 1000, 0)")
        && s.Exec("insert into itemset (item_name, item_type, item_price, item_score, item_changescore)"
                  " values ('人参', '产品', 100, 2, 150)")
        && s.Exec("insert into itemset (item_name, item_type, item_price, item_score, item_changescore)"
                  " values ('毛巾', '赠品', 10, 0, 0)")
        && s.Exec("insert into itemset (item_name, item_type, item_price, item_score, item_changescore)"
                  " values ('礼盒', '都是', 50, 1, 150)")
        && s.Exec("insert into stock (fk_productcode, nowstock) values ('人参', 10)")
        && s.Exec("insert into stock (fk_productcode, nowstock) values ('毛巾', 10)")
        && s.Exec("insert into stock (fk_productcode, nowstock) values ('礼盒', 10)");
}

// A logged-in session on `engine` with the fixture above.
bool openShop(TSession& s, const QString& engine, double score)
{
    // The fixture is written only if the session opened.
    return s.Open(engine) && addFixture(s, score);
}

double number(TSession& s, const QString& sql)
{
    // A failed query reads as 0.
    return s.Scalar(sql).toDouble();
}

// Finds 张三 by name and goes on to the order page (the customer has no orders yet).
bool toOrderPage(TForm_Order& form)
{
    // Box 2 of the customer panel is the name (0 is the card number and 1 the telephone, as set in
    // messages). With a single match, Next goes to the customer page.
    form.FindPage()->CustomerPanel()->SetBoxValue(2, QStringLiteral("张三"));
    form.Next();
    if (form.CurrentPage() != TForm_Order::PageCustomer)
        return false;
    form.Next();
    return form.CurrentPage() == TForm_Order::PageEntry;
}

// The default empty gift adds the line without a gift.
void addLine(TOrderEntryPage* entry, const QString& product, const QString& gift = QString())
{
    entry->ProductBox()->setEditText(product);
    // findText returns −1 for an empty or unknown gift, and qMax turns that into index 0, the
    // box's first entry.
    entry->GiftBox()->setCurrentIndex(qMax(0, entry->GiftBox()->findText(gift)));
    // A failing QVERIFY here only returns from addLine, and the calling test goes on.
    QVERIFY(entry->AddChosen());
}

}  // namespace

class TestFormOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // The wizard as it opens: caption, the first page with its hint and buttons.
    void opening()
    {
        TForm_Order form(nullptr);
        QCOMPARE(form.windowTitle(), QStringLiteral("订单录入向导"));
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageFind));
        QCOMPARE(form.CaptionLabel()->text(), QStringLiteral("查询客户"));
        QVERIFY(form.HintLabel()->text().startsWith(QStringLiteral("输入查询条件，进行查询。\n")));
        QVERIFY(form.Button(QStringLiteral("Button_Prior"))->isHidden());
        QVERIFY(!form.Button(QStringLiteral("Button_Next"))->isHidden());
        QVERIFY(form.Button(QStringLiteral("Button_Save"))->isHidden());
        QCOMPARE(form.Button(QStringLiteral("Button_Next"))->text(), QStringLiteral("下一步 (&N)"));
        QCOMPARE(form.Button(QStringLiteral("Button_Requery"))->text(), QStringLiteral("重新查询 (&Q)"));
        // Page 5's caption and hint are read through static functions, without a form.
        QCOMPARE(TForm_Order::PageCaption(5), QStringLiteral("打印预览"));
        QCOMPARE(TForm_Order::PageHint(5), QStringLiteral("打印本次订单\r\n"));
        QCOMPARE(form.FindPage()->OrderPanel()->DisplayName(),
                 QStringList({QStringLiteral("订单号"), QStringLiteral("订单日期从"), QStringLiteral("到")}));
    }

    // The colours of the states in the history grid.
    void stateColours()
    {
        const QColor grey = TOrderHistoryPage::StateColour(OrderState::Cancelled);
        const QColor red = TOrderHistoryPage::StateColour(OrderState::Pending);
        const QColor green = TOrderHistoryPage::StateColour(OrderState::Completed);
        const QColor blue = TOrderHistoryPage::StateColour(OrderState::Returned);
        // Each colour is checked only by which channel is largest, not by exact values.
        QVERIFY(red.red() > red.green() && red.red() > red.blue());
        QVERIFY(green.green() > green.red() && green.green() > green.blue());
        QVERIFY(blue.blue() > blue.red() && blue.blue() > blue.green());
        // Grey is recognised by low saturation and fairly high value.
        QVERIFY(grey.isValid() && grey.saturation() < 20 && grey.value() > 100);
        // Exchanged orders share the returned colour.
        QCOMPARE(TOrderHistoryPage::StateColour(OrderState::Exchanged), blue);
        // 7 is not a state, so the colour is invalid.
        QVERIFY(!TOrderHistoryPage::StateColour(7).isValid());
    }

    // A whole order: a sold product with a gift, a redeemed product; saved with its
    // lines, stock and the customer's totals; the print page follows.
    void fullOrder_data() { TestDb::AddEngineRows(); }
    void fullOrder()
    {
        TSession s;
        QVERIFY2(openShop(s, TestDb::CurrentEngine(), 500), qPrintable(s.Error));
        Messages::TTestScope scope;
        TForm_Order form(&s.Data);
        QVERIFY(toOrderPage(form));
        QVERIFY2(form.HintLabel()->text().contains(QStringLiteral("\n")), qPrintable(form.HintLabel()->text()));
        QVERIFY(!form.Button(QStringLiteral("Button_Save"))->isHidden());
        TOrderEntryPage* entry = form.EntryPage();
        QCOMPARE(entry->HeaderEdit(QStringLiteral("fname"))->text(), QStringLiteral("张三"));
        QCOMPARE(entry->HeaderEdit(QStringLiteral("fpaytype"))->text(), QStringLiteral("现金"));

        addLine(entry, QStringLiteral("人参"), QStringLiteral("毛巾"));
        QAbstractItemModel* model = entry->Grid()->model();
        // The gift 毛巾 becomes a second line of its own, and the grid keeps an empty row at the
        // end.
        QCOMPARE(model->rowCount(), 3);  // two lines and the empty one
        QCOMPARE(model->index(1, TOrderLines::ColGift).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(model->setData(model->index(0, TOrderLines::ColQty), QStringLiteral("2")));
        // Quantity 2 × price 100 gives 200, and 2 × 2 points gives 4.
        QCOMPARE(model->index(0, TOrderLines::ColMoney).data().toString(), QStringLiteral("200"));
        QCOMPARE(model->index(0, TOrderLines::ColScore).data().toString(), QStringLiteral("4"));

        // Typing the product's number chooses it.
        const QString giftBoxId = s.Scalar(QStringLiteral("select item_id from itemset where item_name='礼盒'")).toString();
        // Typing an item's id and calling ProductTyped selects the item with that id.
        entry->ProductBox()->setEditText(giftBoxId);
        entry->ProductTyped();
        QCOMPARE(entry->ProductBox()->currentText(), QStringLiteral("礼盒"));
        addLine(entry, QStringLiteral("礼盒"));
        // Setting the gift flag and then the redeem flag: the redeem flag clears it.
        QVERIFY(model->setData(model->index(2, TOrderLines::ColGift), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(2, TOrderLines::ColRedeem), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(model->index(2, TOrderLines::ColGift).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // One redeemed 礼盒 costs 150 points, shown as −150. Redeeming also switches the payment
        // type to 点券.
        QCOMPARE(model->index(2, TOrderLines::ColScore).data().toString(), QStringLiteral("-150"));
        QCOMPARE(entry->HeaderEdit(QStringLiteral("fpaytype"))->text(), QStringLiteral("点券"));
        // Only the sold 人参 counts: the gift 毛巾 and the redeemed 礼盒 add no money.
        QCOMPARE(entry->MoneyFooter(), QStringLiteral("200.00"));
        // 4 − 150 = −146.
        QCOMPARE(entry->ScoreFooter(), QStringLiteral("-146"));

        form.Save();
        QCOMPARE(lastText(), QStringLiteral("保存成功"));
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PagePrint));
        QCOMPARE(number(s, QStringLiteral("select count(*) from bill")), 1.0);
        QCOMPARE(number(s, QStringLiteral("select fmoney from bill")), 200.0);
        QCOMPARE(number(s, QStringLiteral("select fscore from bill")), -146.0);
        QCOMPARE(s.Scalar(QStringLiteral("select fpaytype from bill")).toString(), QStringLiteral("点券"));
        // Three gm lines: 人参, the gift 毛巾 and the redeemed 礼盒.
        QCOMPARE(number(s, QStringLiteral("select count(*) from gm where fbillid=(select billid from bill)")), 3.0);
        // Each line takes its quantity from stock: 人参 10 − 2, 毛巾 10 − 1 and 礼盒 10 − 1.
        QCOMPARE(number(s, QStringLiteral("select nowstock from stock where fk_productcode='人参'")), 8.0);
        QCOMPARE(number(s, QStringLiteral("select nowstock from stock where fk_productcode='毛巾'")), 9.0);
        QCOMPARE(number(s, QStringLiteral("select nowstock from stock where fk_productcode='礼盒'")), 9.0);
        // 500 − 150 + 4 = 354.
        QCOMPARE(number(s, QStringLiteral("select cm_score from cm")), 354.0);
        // The money counts once it is collected (the order completed).
        QCOMPARE(number(s, QStringLiteral("select cm_sum from cm")), 0.0);
        // The print page previews the note of the saved order.
        const qint64 billId = s.Scalar(QStringLiteral("select billid from bill")).toLongLong();
        QCOMPARE(form.PrintPage()->BillId(), billId);
        // The report stores the bill id as int, so it is compared with a narrowed billId.
        QCOMPARE(form.PrintPage()->Report()->Data().BillId, int(billId));
        QCOMPARE(form.PrintPage()->Report()->Data().Lines.size(), 3);
    }

    // The messages of the wizard and when they come.
    void messages_data() { TestDb::AddEngineRows(); }
    void messages()
    {
        TSession s;
        QVERIFY2(openShop(s, TestDb::CurrentEngine(), 200), qPrintable(s.Error));
        Messages::TTestScope scope;
        TForm_Order form(&s.Data);
        // Next with every box empty stays on the find page with a prompt.
        form.Next();
        QCOMPARE(lastText(), QStringLiteral("请输入查询条件"));
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageFind));

        // Nobody found: the question; Cancel stays, OK starts a new customer with the
        // card number, telephone and name searched for.
        TQueryPanel* panel = form.FindPage()->CustomerPanel();
        panel->SetBoxValue(0, QStringLiteral("K999"));
        panel->SetBoxValue(1, QStringLiteral("139"));
        panel->SetBoxValue(2, QStringLiteral("李四"));
        // The queued answer is consumed by the question that Next shows.
        Messages::SetNextAnswer(Messages::TAnswer::Cancel);
        form.Next();
        QCOMPARE(lastText(), QStringLiteral("没有找到符合条件的用户。\r增加新用户吗？"));
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageFind));
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        form.Next();
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageCustomer));
        TDataSet* record = form.CustomerPage()->Record();
        QCOMPARE(record->AsString(QStringLiteral("cm_cardno")), QStringLiteral("K999"));
        QCOMPARE(record->AsString(QStringLiteral("cm_tel")), QStringLiteral("139"));
        QCOMPARE(record->AsString(QStringLiteral("cm_name")), QStringLiteral("李四"));
        // A new customer belongs to the session's UserRegion.
        QCOMPARE(record->AsString(QStringLiteral("cm_areaname")), s.Data.UserRegion);

        // Back to the start: an order without lines, then one redeeming more than the
        // customer has.
        form.Requery();
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageFind));
        // Requery returns to the first page and clears the search boxes.
        QCOMPARE(panel->BoxText(2), QString());
        QVERIFY(toOrderPage(form));
        // Saving with no lines is refused before anything is written.
        form.Save();
        QCOMPARE(lastText(), QStringLiteral("请输入订单明细"));
        TOrderEntryPage* entry = form.EntryPage();
        addLine(entry, QStringLiteral("人参"));
        QAbstractItemModel* model = entry->Grid()->model();
        QVERIFY(model->setData(model->index(0, TOrderLines::ColRedeem), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(0, TOrderLines::ColQty), QStringLiteral("2")));
        // Two redeemed 人参 need 2 × 150 = 300 points, but the customer has 200.
        QCOMPARE(model->index(0, TOrderLines::ColScore).data().toString(), QStringLiteral("-300"));
        form.Next();
        QCOMPARE(lastText(), QStringLiteral("没有足够的可兑换积分"));
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageEntry));
        // The refused Next writes no bill.
        QCOMPARE(number(s, QStringLiteral("select count(*) from bill")), 0.0);
    }

    // Several customers found: the list; Enter on one starts an order at once, and on
    // the order page Enter moves on to the next control.
    void chooseCustomer()
    {
        TSession s;
        // The customer 王五 has telephone 13800000001 and 张三 13800000000, so a search for "1380"
        // finds both.
        QVERIFY2(openShop(s, QStringLiteral("sqlite"), 0), qPrintable(s.Error));
        QVERIFY(s.Exec("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values (" + Quoted(kArea)
                       + ", '0010701010002', '王五', '13800000001', 0)"));
        Messages::TTestScope scope;
        TForm_Order form(&s.Data);
        form.show();
        // The form is shown so that key clicks reach widgets with focus.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.FindPage()->CustomerPanel()->SetBoxValue(1, QStringLiteral("1380"));
        form.Next();
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageCustomers));
        QVERIFY(!form.Button(QStringLiteral("Button_AddCustomer"))->isHidden());
        QCOMPARE(form.CustomersPage()->Grid()->model()->rowCount(), 2);
        form.CustomersPage()->Grid()->setFocus();
        // Enter on a customer in the list goes straight to the entry page, skipping the customer
        // page.
        QTest::keyClick(form.CustomersPage()->Grid(), Qt::Key_Return);
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageEntry));
        QVERIFY(!form.EntryPage()->Customer().Id.isEmpty());
        QVERIFY(form.HintLabel()->text().endsWith(QLatin1Char(' ')));

        QLineEdit* name = form.EntryPage()->HeaderEdit(QStringLiteral("fname"));
        name->setFocus();
        QVERIFY(name->hasFocus());
        // Enter in a header box moves focus to the next control and leaves the form open.
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(!name->hasFocus());
        QVERIFY(form.isVisible());
        // Prior from the entry page returns to the list the customer came from.
        form.Prior();
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageCustomers));
    }

    // The header boxes go through the dictionary rules of bill before the order is saved.
    void headerRules()
    {
        TSession s;
        QVERIFY2(openShop(s, QStringLiteral("sqlite"), 0), qPrintable(s.Error));
        // The dictionary row makes bill.fname required, shown as 收货人. notnull is quoted because it
        // is an SQL keyword.
        QVERIFY(s.Exec("insert into dictionary (tablename, fieldname, displayname, datatype, displayitem, \"notnull\","
                       " important, displayindex, inputindex, defaultvalue)"
                       " values ('bill', 'fname', '收货人', 'string', NULL, 1, 0, 99, 99, NULL)"));
        Messages::TTestScope scope;
        TForm_Order form(&s.Data);
        QVERIFY(toOrderPage(form));
        addLine(form.EntryPage(), QStringLiteral("人参"));
        form.EntryPage()->HeaderEdit(QStringLiteral("fname"))->clear();
        form.Save();
        // The message names the field by its display name.
        QCOMPARE(lastText(), QStringLiteral("[收货人] 不能为空。"));
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageEntry));
        QCOMPARE(number(s, QStringLiteral("select count(*) from bill")), 0.0);
        form.EntryPage()->HeaderEdit(QStringLiteral("fname"))->setText(QStringLiteral("张三"));
        form.Save();
        QCOMPARE(lastText(), QStringLiteral("保存成功"));
    }

    // fcutrate can be typed only with the system right or the important-fields right.
    void rateRight_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("editable");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("important") << QStringList({QStringLiteral("SYS.OTHER.IMPORTANT")}) << true;
        QTest::newRow("system") << QStringList({QStringLiteral("SYS")}) << true;
    }
    void rateRight()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, editable);
        TSession s;
        QVERIFY2(openShop(s, QStringLiteral("sqlite"), 0), qPrintable(s.Error));
        s.Data.LoginName = QStringLiteral("clerk");
        // The login name is set away from the fixture's default, so the given rights alone decide.
        s.Data.SetRights(rights);
        TOrderBook book(&s.Data);
        TOrderEntryPage entry(&s.Data, &book);
        TOrderCustomer customer;
        QVERIFY(book.Customer(kArea, kCustomer, &customer));
        entry.StartOrder(customer);
        addLine(&entry, QStringLiteral("人参"));
        // The cut rate is editable only with SYS or SYS.OTHER.IMPORTANT, and a background colour
        // marks it when it is not.
        const QModelIndex rate = entry.Model()->index(0, TOrderLines::ColCutRate);
        QCOMPARE(bool(entry.Model()->flags(rate) & Qt::ItemIsEditable), editable);
        QCOMPARE(rate.data(Qt::BackgroundRole).isValid(), !editable);
        const QModelIndex money = entry.Model()->index(0, TOrderLines::ColMoney);
        // Money is never editable, while quantity always is.
        QVERIFY(!(entry.Model()->flags(money) & Qt::ItemIsEditable));
        QVERIFY(entry.Model()->flags(entry.Model()->index(0, TOrderLines::ColQty)) & Qt::ItemIsEditable);
    }

    // The history: states in colour, the buttons each state allows, completing,
    // cancelling, restoring and a partial return through the dialog.
    void history_data() { TestDb::AddEngineRows(); }
    void history()
    {
        TSession s;
        QVERIFY2(openShop(s, TestDb::CurrentEngine(), 500), qPrintable(s.Error));
        Messages::TTestScope scope;
        TForm_Order form(&s.Data);
        QVERIFY(toOrderPage(form));
        addLine(form.EntryPage(), QStringLiteral("人参"));
        QAbstractItemModel* model = form.EntryPage()->Grid()->model();
        QVERIFY(model->setData(model->index(0, TOrderLines::ColQty), QStringLiteral("2")));
        form.Save();
        QCOMPARE(lastText(), QStringLiteral("保存成功"));
        const qint64 billId = s.Scalar(QStringLiteral("select billid from bill")).toLongLong();

        // By order number straight to the history.
        form.Requery();
        // The search goes by order number, not by customer, and leads straight to the history
        // page.
        form.FindPage()->SetByCustomer(false);
        form.FindPage()->OrderPanel()->SetBoxValue(0, QString::number(billId));
        form.Next();
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageHistory));
        TOrderHistoryPage* history = form.HistoryPage();
        QCOMPARE(history->Orders()->RecordCount(), 1);
        QCOMPARE(history->Lines()->RecordCount(), 1);
        // Column 1 of the order grid holds the state text.
        const QModelIndex state = history->OrderGrid()->model()->index(0, 1);
        QCOMPARE(state.data().toString(), QStringLiteral("待处理"));
        QCOMPARE(history->OrderGrid()->RowTextColour(0), TOrderHistoryPage::StateColour(OrderState::Pending));
        QPushButton* print = history->Button(QStringLiteral("Button_Print"));
        QPushButton* open = history->Button(QStringLiteral("Button_Open"));
        QVERIFY(!print->isHidden());
        QCOMPARE(print->text(), QStringLiteral("打印送货单"));
        QCOMPARE(open->text(), QStringLiteral("修改订单"));

        // Printing jumps to the print page, and Prior returns to the history page.
        history->PrintSelected();
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PagePrint));
        QCOMPARE(form.PrintPage()->BillId(), billId);
        form.Prior();
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageHistory));

        // A pending order can be neither restored nor returned.
        QVERIFY(!history->ChangeState(OrderState::Pending));
        QCOMPARE(lastText(), QStringLiteral("请选择一个已取消订单"));
        QVERIFY(!history->ChangeState(OrderState::Returned));
        QCOMPARE(lastText(), QStringLiteral("请选择一个已完成订单"));

        // Cancelling gives the stock and the totals back; restoring takes them again.
        QVERIFY(history->ChangeState(OrderState::Cancelled));
        QCOMPARE(lastText(), QStringLiteral("订单") + QString::number(billId) + QStringLiteral("已取消"));
        QCOMPARE(history->OrderGrid()->RowTextColour(0), TOrderHistoryPage::StateColour(OrderState::Cancelled));
        QVERIFY(print->isHidden());
        QCOMPARE(open->text(), QStringLiteral("查看订单"));
        // Cancelling puts both units back (10), and restoring to pending takes them again (8).
        QCOMPARE(number(s, QStringLiteral("select nowstock from stock where fk_productcode='人参'")), 10.0);
        QVERIFY(history->ChangeState(OrderState::Pending));
        QCOMPARE(number(s, QStringLiteral("select nowstock from stock where fk_productcode='人参'")), 8.0);

        // Viewing a completed order: no "下一步" and no "保存".
        QVERIFY(history->ChangeState(OrderState::Completed));
        QCOMPARE(history->OrderGrid()->RowTextColour(0), TOrderHistoryPage::StateColour(OrderState::Completed));
        // Completing records the 200 as received and adds it to the customer's cm_sum.
        QCOMPARE(number(s, QStringLiteral("select fgetmoney from gm")), 200.0);
        QCOMPARE(number(s, QStringLiteral("select cm_sum from cm")), 200.0);
        history->OpenSelected();
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageEntry));
        QCOMPARE(form.EntryPage()->Lines()->Count(), 1);
        // A completed order opens for viewing only: Next and Save are hidden.
        QVERIFY(form.Button(QStringLiteral("Button_Next"))->isHidden());
        QVERIFY(form.Button(QStringLiteral("Button_Save"))->isHidden());
        form.Prior();
        QCOMPARE(form.CurrentPage(), int(TForm_Order::PageHistory));

        // A return of 1 of the 2 units: too many first, then one.
        history->ExecReturnDialog = [](TForm_Return& dialog) {
            dialog.SetCount(0, 3);
            dialog.accept();
            if (lastText() != QStringLiteral("退货数不能大于购买数") || dialog.result() == QDialog::Accepted)
                return int(QDialog::Rejected);
            dialog.SetCount(0, 1);
            dialog.accept();
            return dialog.result();
        };
        QVERIFY(history->ChangeState(OrderState::Returned));
        QCOMPARE(lastText(), QStringLiteral("订单") + QString::number(billId) + QStringLiteral("已退货"));
        QCOMPARE(history->OrderGrid()->RowTextColour(0), TOrderHistoryPage::StateColour(OrderState::Returned));
        QCOMPARE(print->text(), QStringLiteral("打印退货单"));
        // The return writes one gm line with fqty −1 and fmoney −100, and stock goes from 8 to 9.
        QCOMPARE(number(s, QStringLiteral("select count(*) from gm where fqty=-1")), 1.0);
        QCOMPARE(number(s, QStringLiteral("select fmoney from gm where fqty=-1")), -100.0);
        QCOMPARE(number(s, QStringLiteral("select nowstock from stock where fk_productcode='人参'")), 9.0);
    }

    // A return that would leave the customer below 0 points (the points of the purchase
    // were redeemed) asks first: "否" leaves everything as it was, "是" returns.
    void returnWithRedeemedPoints_data() { TestDb::AddEngineRows(); }
    void returnWithRedeemedPoints()
    {
        TSession s;
        QVERIFY2(openShop(s, TestDb::CurrentEngine(), 0), qPrintable(s.Error));
        Messages::TTestScope scope;
        TOrderBook book(&s.Data);
        TOrderCustomer customer;
        QVERIFY(book.Customer(kArea, kCustomer, &customer));
        TOrderItem ginseng;
        QVERIFY(book.FindItem(QStringLiteral("人参"), &ginseng));
        TOrderHeader bought = book.NewHeader(customer);
        TOrderLines lines;
        // The lines are built without the form: two 人参, which earn 2 × 2 = 4 points once saved and
        // completed.
        QVERIFY(lines.Append(ginseng) && lines.SetQty(0, 2));
        QVERIFY2(book.Save(&bought, lines), qPrintable(book.LastError()));
        QVERIFY(book.ChangeState(bought.BillId, OrderState::Completed));
        // Every point the customer holds goes on a redeemed 礼盒 (150 points).
        QVERIFY(s.Exec(QStringLiteral("update cm set cm_score=150")));
        TOrderItem box;
        QVERIFY(book.FindItem(QStringLiteral("礼盒"), &box));
        QVERIFY(book.Customer(kArea, kCustomer, &customer));
        TOrderHeader spent = book.NewHeader(customer);
        TOrderLines redeem;
        // Append's third argument marks the line as redeemed, as the −150 points spent show.
        QVERIFY(redeem.Append(box, false, true) && redeem.SetQty(0, 1));
        QVERIFY2(book.Save(&spent, redeem), qPrintable(book.LastError()));
        QCOMPARE(number(s, QStringLiteral("select cm_score from cm")), 0.0);

        TOrderHistoryPage history(&s.Data, &book);
        QVERIFY(history.ShowCustomer(kArea, kCustomer));
        history.SelectRow(1);  // newest first: the purchase is the second row
        qint64 selected = 0;
        int state = 0;
        // Selected reports the bill id and state of the chosen row.
        QVERIFY(history.Selected(&selected, &state));
        QCOMPARE(selected, bought.BillId);
        history.ExecReturnDialog = [](TForm_Return& dialog) {
            dialog.SetCount(0, 2);
            dialog.accept();
            return dialog.result();
        };
        Messages::SetNextAnswer(Messages::TAnswer::No);
        QVERIFY(!history.ChangeState(OrderState::Returned));
        // Returning both 人参 would take their 4 points from 0, so the shortfall is 4, asked as a
        // question.
        QCOMPARE(lastText(), QStringLiteral("退货将使客户积分为负（差 4 分）\r\n仍要退货吗？"));
        QCOMPARE(Messages::Shown().last().Kind, Messages::TKind::Question);
        QCOMPARE(number(s, QStringLiteral("select cm_score from cm")), 0.0);
        // Answering No writes no negative gm line and leaves the score at 0.
        QCOMPARE(number(s, QStringLiteral("select count(*) from gm where fqty<0")), 0.0);

        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QVERIFY(history.ChangeState(OrderState::Returned));
        QCOMPARE(lastText(), QStringLiteral("订单") + QString::number(bought.BillId) + QStringLiteral("已退货"));
        // Answering Yes leaves 0 − 4 = −4. The 200 counted on completion is taken off again.
        QCOMPARE(number(s, QStringLiteral("select cm_score from cm")), -4.0);
        QCOMPARE(number(s, QStringLiteral("select cm_sum from cm")), 0.0);
    }
};

QTEST_MAIN(TestFormOrder)
#include "tst_form_order.moc"
