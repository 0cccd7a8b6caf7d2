/*
 * Runs a six-page order wizard: find a customer or an order, pick or edit the customer, look at
 * earlier orders, take a new order and preview its delivery note. The pages sit in a stacked
 * widget in TPage order, so a page's stack index is its enum value. Next dispatches on the current
 * page and moves forward by what the step found. Prior walks back using the page indices plus
 * FPriorPage and FPrintFrom, which record where the entry and print pages were entered from. The
 * history and entry pages share the dialog's TOrderBook, whose LastError supplies the warnings
 * shown here.
 */
#include "sales/Form_Order.h"

#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "sales/Form_OrderCustomer.h"
#include "sales/Form_OrderEntry.h"
#include "sales/Form_OrderFind.h"
#include "sales/Form_OrderHistory.h"
#include "sales/Form_OrderPrint.h"
#include "sales/OrderBook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>

namespace {
// Both tables are indexed by TPage and need one entry per page, PageCount in all, in enum order.
const char16_t* const kCaptions[] = {u"查询客户", u"选择客户", u"客户信息", u"历史订单", u"新增订单", u"打印预览"};
const char16_t* const kHints[] = {
    u"输入查询条件，进行查询。\r\n点下一步后，如果没有查询结果，则跳转到增加客户页面。如果有多条查询结果，则跳转到选择客户页面。\r\n"
    u"如果有一条查询结果，并且它存在历史订单，则跳转到查看历史订单页面，否则跳转到新增订单页面。",
    u"选择一个客户，或者新增一个客户。\r\n点下一步后，如果选择的客户存在历史订单，则跳转到查看历史订单页面，否则跳转到新增订单页面。",
    u"新增一个客户，或者修改客户信息。\r\n点下一步后，如果新增没有问题，跳转到新增订单页面。",
    u"查看历史订单\r\n点下一步后，跳转到新增订单页面。",
    u"新增订单和订单明细记录\r\n点下一步后，打印本次订单。",
    u"打印本次订单\r\n",
};
}  // namespace

TForm_Order::TForm_Order(TQData* data, QWidget* parent)
    : QDialog(parent), FData(data), FBook(std::make_unique<TOrderBook>(data))
{
    setObjectName(QStringLiteral("Form_Order"));
    setWindowTitle(QStringLiteral("订单录入向导"));
    buildWindow();
    // Showing page 0 sets the caption, hint and buttons and puts the focus in the first query box.
    ShowPage(PageFind);
}

TForm_Order::~TForm_Order() = default;

void TForm_Order::Execute(TQData* data, QWidget* parent)
{
    // The dialog lives on the stack, so exec blocks and the wizard with all its pages is destroyed
    // when it closes.
    TForm_Order form(data, parent);
    form.exec();
}

QString TForm_Order::PageCaption(int page)
{
    // Out-of-range pages such as -1 or PageCount (6) give an empty caption rather than indexing
    // past the table.
    return page >= 0 && page < PageCount ? QString::fromUtf16(kCaptions[page]) : QString();
}

QString TForm_Order::PageHint(int page)
{
    return page >= 0 && page < PageCount ? QString::fromUtf16(kHints[page]) : QString();
}

void TForm_Order::buildWindow()
{
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("Panel_Top"));
    top->setAutoFillBackground(true);
    QPalette palette = top->palette();
    palette.setColor(QPalette::Window, Qt::white);
    top->setPalette(palette);
    top->setFrameShape(QFrame::StyledPanel);
    FCaption = new QLabel(top);
    FCaption->setObjectName(QStringLiteral("Label_Caption"));
    QFont bold = FCaption->font();
    bold.setBold(true);
    // The caption is bold and 3 points larger than the label's default font.
    bold.setPointSize(bold.pointSize() + 3);
    FCaption->setFont(bold);
    FHint = new QLabel(top);
    FHint->setObjectName(QStringLiteral("Label_Hint"));
    FHint->setWordWrap(true);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->addWidget(FCaption);
    topLayout->addWidget(FHint);

    FPages = new QStackedWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl"));
    FFind = new TOrderFindPage(FData, FPages);
    FCustomers = new TOrderCustomersPage(FData, FPages);
    FCustomer = new TOrderCustomerPage(FData, FPages);
    FHistory = new TOrderHistoryPage(FData, FBook.get(), FPages);
    FEntry = new TOrderEntryPage(FData, FBook.get(), FPages);
    FPrint = new TOrderPrintPage(FData, FPages);
    // Adding the pages in enum order is what makes FPages->currentIndex() equal a TPage value.
    for (QWidget* page : std::initializer_list<QWidget*>{FFind, FCustomers, FCustomer, FHistory, FEntry, FPrint})
        FPages->addWidget(page);
    // A search started on the find page is handled exactly like the "下一步" button.
    connect(FFind, &TOrderFindPage::searchRequested, this, &TForm_Order::Next);
    // A chosen customer skips the customer form and goes straight to a new order, provided Current
    // yields an area and id.
    connect(FCustomers, &TOrderCustomersPage::customerChosen, this, [this] {
        QString area, id;
        if (FCustomers->Current(&area, &id))
            StartOrder(area, id);
    });
    connect(FHistory, &TOrderHistoryPage::openOrder, this, &TForm_Order::OpenOrder);
    // If the note cannot be shown the wizard stays on the history page; otherwise Prior on the
    // print page returns to history.
    connect(FHistory, &TOrderHistoryPage::printOrder, this, [this](qint64 billId) {
        if (!FPrint->ShowOrder(billId))
            return;
        FPrintFrom = PageHistory;
        ShowPage(PagePrint);
    });

    auto* bar = new QHBoxLayout;
    auto add = [this, bar](const char* name, const QString& caption, const std::function<void()>& click) {
        // updateButtons later looks the buttons up in FButtons by these object names, so the names
        // must match.
        OrderWizard::AddButton(this, bar, &FButtons, name, caption, click);
    };
    add("Button_AddCustomer", QStringLiteral("新增客户 (&A)"), [] {});
    bar->addStretch(1);
    add("Button_Prior", QStringLiteral("上一步 (&P)"), [this] { Prior(); });
    add("Button_Next", QStringLiteral("下一步 (&N)"), [this] { Next(); });
    add("Button_Save", QStringLiteral("保存 (&S)"), [this] { Save(); });
    add("Button_Requery", QStringLiteral("重新查询 (&Q)"), [this] { Requery(); });
    // Rejecting the dialog ends exec in Execute.
    add("Button_Close", QStringLiteral("关闭 (&X)"), [this] { reject(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(FPages, 1);
    layout->addLayout(bar);
    resize(920, 660);
}

int TForm_Order::CurrentPage() const
{
    return FPages->currentIndex();
}

void TForm_Order::ShowPage(int page)
{
    // Invalid page numbers are ignored, leaving page, caption and buttons unchanged.
    if (page < 0 || page >= PageCount)
        return;
    // The origin is recorded only when arriving from another page, so re-showing the entry page
    // cannot overwrite it with PageEntry; from history this stores 3, and Prior returns there.
    if (page == PageEntry && FPages->currentIndex() != PageEntry)
        FPriorPage = FPages->currentIndex();
    FPages->setCurrentIndex(page);
    FCaption->setText(PageCaption(page));
    QString hint = PageHint(page);
    if (page == PageEntry)
        hint += QStringLiteral("\r\n") + FEntry->TotalsText();
    // The hint tables use CRLF; dropping the CR leaves plain "\n" line breaks for the label.
    FHint->setText(QString(hint).remove(QLatin1Char('\r')));
    updateButtons();
    if (page == PageFind)
        FFind->FocusFirstBox();
}

void TForm_Order::updateButtons()
{
    const int page = CurrentPage();
    const bool pending = FEntry->Header().Status == OrderState::Pending;
    FButtons.value(QStringLiteral("Button_Prior"))->setVisible(page >= PageCustomers);
    // Next shows on pages 0 to 3, and on page 4 only while the order is Pending; a non-pending
    // order and the print page offer neither Next nor Save. Requery and Close are never hidden
    // here.
    FButtons.value(QStringLiteral("Button_Next"))->setVisible(page <= PageEntry && (page != PageEntry || pending));
    FButtons.value(QStringLiteral("Button_Save"))->setVisible(page == PageEntry && pending);
    FButtons.value(QStringLiteral("Button_AddCustomer"))->setVisible(page == PageCustomers);
}

void TForm_Order::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    QWidget* focus = QApplication::focusWidget();
    // Enter in a single-line control moves to the next control instead of pressing the default
    // button; buttons, item views and multi-line editors keep Enter for themselves, and focus
    // outside the dialog gets the normal handling.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focus && isAncestorOf(focus)
        && !qobject_cast<QPushButton*>(focus) && !qobject_cast<QAbstractItemView*>(focus)
        && !qobject_cast<QPlainTextEdit*>(focus) && !qobject_cast<QTextEdit*>(focus)) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// the buttons

void TForm_Order::Prior()
{
    switch (CurrentPage()) {
    case PageCustomers:
        ShowPage(PageFind);
        break;
    case PageCustomer:
        // The list page is skipped on the way back when the search found a single customer, as it
        // was on the way forward.
        ShowPage(FCustomers->Customers()->RecordCount() > 1 ? PageCustomers : PageFind);
        break;
    case PageHistory:
        // History reached through an order query has no customer on page 2, so Prior goes back to
        // the query.
        ShowPage(FCustomer->Id().isEmpty() ? PageFind : PageCustomer);
        break;
    case PageEntry:
        ShowPage(FPriorPage == PageEntry ? PageFind : FPriorPage);
        break;
    case PagePrint:
        // The print page returns to where printing began: the entry page after a save, or history.
        ShowPage(FPrintFrom);
        break;
    default:
        break;
    }
}

void TForm_Order::Next()
{
    switch (CurrentPage()) {
    case PageFind:
        findNext();
        break;
    case PageCustomers:
        openCustomerPage();
        break;
    case PageCustomer:
        customerNext();
        break;
    case PageHistory: {
        // A new order for the customer of the history, or of the selected order.
        QString area = FCustomer->Area(), id = FCustomer->Id();
        TDataSet* orders = FHistory->Orders();
        // An order selected in the history grid wins, since an order query can list orders of
        // several customers.
        if (orders->Active() && !orders->IsEmpty()) {
            area = orders->AsString(QStringLiteral("fcm_areaname"));
            id = orders->AsString(QStringLiteral("fcm_id"));
        }
        // With no customer known at all, Next does nothing.
        if (!id.isEmpty())
            StartOrder(area, id);
        break;
    }
    case PageEntry:
        saveOrder();
        break;
    default:
        break;
    }
}

void TForm_Order::Save()
{
    // Save works only on the entry page.
    if (CurrentPage() == PageEntry)
        saveOrder();
}

void TForm_Order::Requery()
{
    // Clears the query boxes before returning to page 0.
    FFind->Clear();
    ShowPage(PageFind);
}

bool TForm_Order::findNext()
{
    const QString where = FFind->Where();
    // An empty condition means nothing was typed; the user is told and the page stays.
    if (where.isEmpty()) {
        Messages::ShowInfo(QStringLiteral("请输入查询条件"));
        return false;
    }
    // An order query lists the matching orders on the history page directly, skipping the customer
    // pages.
    if (!FFind->ByCustomer()) {
        if (!FHistory->ShowFound(where)) {
            Messages::ShowWarning(FBook->LastError());
            return false;
        }
        ShowPage(PageHistory);
        return true;
    }
    TDataSet* customers = FCustomers->Customers();
    if (!FBook->FindCustomers(where, customers)) {
        Messages::ShowWarning(FBook->LastError());
        return false;
    }
    // One match opens its form, several go to the list, none asks whether to create a customer.
    const int found = customers->RecordCount();
    if (found == 1)
        return openCustomerPage();
    if (found > 1) {
        FCustomers->Refresh();
        ShowPage(PageCustomers);
        return true;
    }
    if (Messages::Ask(QStringLiteral("没有找到符合条件的用户。\r增加新用户吗？"), QStringLiteral("询问"),
                      Messages::TButtons::OkCancel)
        != Messages::TAnswer::Yes)
        return false;
    // The new customer is prefilled in the user's region with the first three query values as card
    // number, telephone and name.
    if (!FCustomer->NewCustomer(FData->UserRegion, FFind->CustomerValue(0), FFind->CustomerValue(1),
                                FFind->CustomerValue(2)))
        return false;
    ShowPage(PageCustomer);
    return true;
}

bool TForm_Order::openCustomerPage()
{
    // Shows the customers dataset's current row: the only row after a single match, or the row
    // selected on the list page.
    if (!FCustomer->ShowCustomer(FCustomers->Customers()))
        return false;
    ShowPage(PageCustomer);
    return true;
}

bool TForm_Order::customerNext()
{
    // The customer must save, with its checks, before its history is shown.
    if (!FCustomer->Save())
        return false;
    return showHistory(FCustomer->Area(), FCustomer->Id());
}

bool TForm_Order::showHistory(const QString& area, const QString& id)
{
    if (!FHistory->ShowCustomer(area, id)) {
        Messages::ShowWarning(FBook->LastError());
        return false;
    }
    // A customer without earlier orders goes straight to a new order, so page 3 is never shown
    // empty.
    if (FHistory->Orders()->IsEmpty())
        return StartOrder(area, id);
    ShowPage(PageHistory);
    return true;
}

bool TForm_Order::StartOrder(const QString& area, const QString& id)
{
    TOrderCustomer customer;
    // The full customer record comes from the book; on failure the wizard warns and stays where it
    // is.
    if (!FBook->Customer(area, id, &customer)) {
        Messages::ShowWarning(FBook->LastError());
        return false;
    }
    FEntry->StartOrder(customer);
    ShowPage(PageEntry);
    return true;
}

bool TForm_Order::OpenOrder(qint64 billId)
{
    TDataSet* orders = FHistory->Orders();
    // The order's customer is read from its history row; if the dataset is closed or lacks the
    // bill, false is returned without a message.
    if (!orders->Active() || !orders->Locate(QStringLiteral("billid"), billId))
        return false;
    TOrderCustomer customer;
    if (!FBook->Customer(orders->AsString(QStringLiteral("fcm_areaname")), orders->AsString(QStringLiteral("fcm_id")),
                         &customer)) {
        Messages::ShowWarning(FBook->LastError());
        return false;
    }
    if (!FEntry->OpenOrder(customer, billId))
        return false;
    ShowPage(PageEntry);
    return true;
}

bool TForm_Order::saveOrder()
{
    if (!FEntry->Save())
        return false;
    // An open history is reloaded so the saved order appears there when the user goes back.
    if (FHistory->Orders()->Active())
        FHistory->Reload();
    // The entry page's header now holds the bill id the save produced, which the print page loads.
    FPrint->ShowOrder(FEntry->Header().BillId);
    FPrintFrom = PageEntry;
    ShowPage(PagePrint);
    return true;
}
