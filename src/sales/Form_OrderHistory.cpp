/*
 * Shows order history in an upper grid, with the lines of the current order in a lower grid and a
 * bar of action buttons. Orders come either from one customer's history or from a search
 * condition. The source is remembered, so Reload() can repeat the query and reselect the same fid
 * afterwards. Selecting an order row moves the dataset record, loads that order's lines through
 * TOrderBook::Lines, updates the buttons and emits selectionChanged. The state buttons are checked
 * against TOrderBook::RequiredState. Returns and exchanges go through a TForm_Return dialog before
 * TOrderBook::Return.
 */
#include "sales/Form_OrderHistory.h"

#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "sales/Form_Return.h"
#include "sales/OrderBook.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The order grid shows the name of each order's state in place of its number.
class TOrderStatesModel : public TDataSetModel {
public:
    using TDataSetModel::TDataSetModel;
    // The fstatus column is matched case-insensitively. It shows the state name derived from the
    // raw number in EditRole and is left-aligned like text; every other cell and role falls
    // through to the base model.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const bool state = index.isValid()
            && ColumnField(index.column()).compare(QLatin1String("fstatus"), Qt::CaseInsensitive) == 0;
        if (state && role == Qt::DisplayRole)
            return TOrderBook::StateName(TDataSetModel::data(index, Qt::EditRole).toInt());
        if (state && role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return TDataSetModel::data(index, role);
    }
};

// One grid column: the field name and a built-in caption.
struct TColumn {
    const char* Field;
    const char16_t* Caption;  // when the dictionary has none
};

// The order of entries here is the column order of the order grid; these are fields of the bill
// table.
const TColumn kOrderColumns[] = {
    {"billid", u"订单号"},   {"fstatus", u"状态"},     {"fdate", u"订单日期"}, {"fmoney", u"金额"},
    {"fscore", u"积分"},     {"fpaytype", u"结算方式"}, {"senddate", u"送货日期"}, {"fname", u"收货人"},
    {"ftel", u"电话"},       {"faddress", u"地址"},     {"femp", u"开单员"},    {"fsendemp", u"送货员"},
    {"fmemo", u"备注"},
};
// Columns of the line grid, taken from the gm table.
const TColumn kLineColumns[] = {
    {"fboug1", u"产品"}, {"fqty", u"数量"},      {"fprice", u"单价"}, {"fcutrate", u"折扣"}, {"fmoney", u"金额"},
    {"fgetmoney", u"实收"}, {"fscore", u"积分"}, {"fdate", u"日期"},  {"femp", u"开单员"},
};

// A caption comes from the dictionary for table and field, and the built-in text is used only when
// that is empty or there is no TQData.
template <size_t N>
void setColumns(TQData* data, const QString& table, TDataSetModel* model, const TColumn (&columns)[N])
{
    QStringList fields, captions;
    for (const TColumn& c : columns) {
        const QString field = QLatin1String(c.Field);
        QString caption = data ? data->FieldDisplayName(table, field) : QString();
        if (caption.isEmpty())
            caption = QString::fromUtf16(c.Caption);
        fields << field;
        captions << caption;
    }
    model->SetColumns(fields, captions);
}

}  // namespace

// autoDefault is off so the button does not become the default button when it takes focus. Each
// button is stored under its object name so updateButtons() can find it later.
QPushButton* OrderWizard::AddButton(QWidget* owner, QBoxLayout* bar, QHash<QString, QPushButton*>* buttons,
                                    const char* name, const QString& caption, const std::function<void()>& click)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, owner, click);
    bar->addWidget(b);
    buttons->insert(QLatin1String(name), b);
    return b;
}

TOrderHistoryPage::TOrderHistoryPage(TQData* data, TOrderBook* book, QWidget* parent)
    : QWidget(parent), FData(data), FBook(book)
{
    setObjectName(QStringLiteral("Page_History"));
    // Orders and lines both read through the same main connection, or a default QSqlDatabase
    // without a TQData.
    const QSqlDatabase db = data ? data->adocMain() : QSqlDatabase();
    FOrders = new TDataSet(db, this);
    FLines = new TDataSet(db, this);
    FOrderModel = new TOrderStatesModel(FOrders, this);
    FOrderModel->SetEditable(false);
    FLineModel = new TDataSetModel(FLines, this);
    FLineModel->SetEditable(false);

    auto makeGrid = [this](const QString& name, TDataSetModel* model) {
        auto* grid = new TListGrid(this);
        grid->setObjectName(name);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setModel(model);
        return grid;
    };
    FOrderGrid = makeGrid(QStringLiteral("Grid_Orders"), FOrderModel);
    FLineGrid = makeGrid(QStringLiteral("Grid_Lines"), FLineModel);
    // Each order row is coloured by its state. An invalid QColor, which means no colour, is
    // returned while the fstatus column is missing.
    FOrderGrid->RowTextColour = [this](int row) {
        const int column = FOrderModel->FieldColumn(QStringLiteral("fstatus"));
        if (column < 0)
            return QColor();
        return StateColour(FOrderModel->index(row, column).data(Qt::EditRole).toInt());
    };
    connect(FOrderGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { orderRowChanged(current.row()); });
    // After the orders are refilled, the first row is selected, or the line grid is cleared when
    // there are no rows.
    connect(FOrders, &TDataSet::dataReset, this, [this] {
        if (FOrderModel->rowCount() > 0)
            SelectRow(0);
        else
            orderRowChanged(-1);
    });

    auto* bar = new QHBoxLayout;
    auto add = [this, bar](const char* name, const QString& caption, const std::function<void()>& click) {
        OrderWizard::AddButton(this, bar, &FButtons, name, caption, click);
    };
    add("Button_Complete", QStringLiteral("完成订单"), [this] { ChangeState(OrderState::Completed); });
    add("Button_Cancel", QStringLiteral("取消订单"), [this] { ChangeState(OrderState::Cancelled); });
    add("Button_Restore", QStringLiteral("恢复订单"), [this] { ChangeState(OrderState::Pending); });
    add("Button_Return", QStringLiteral("退货"), [this] { ChangeState(OrderState::Returned); });
    add("Button_Exchange", QStringLiteral("调货"), [this] { ChangeState(OrderState::Exchanged); });
    bar->addStretch(1);
    add("Button_Print", QStringLiteral("打印"), [this] { PrintSelected(); });
    add("Button_Open", QStringLiteral("修改订单"), [this] { OpenSelected(); });

    // The order grid gets three parts of the height and the line grid two.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(FOrderGrid);
    splitter->addWidget(FLineGrid);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);
    // With nothing selected yet, this disables the state buttons and hides Print.
    updateButtons();
}

TOrderHistoryPage::~TOrderHistoryPage()
{
    // Both grids are detached from their models before the child objects are destroyed.
    FOrderGrid->setModel(nullptr);
    FLineGrid->setModel(nullptr);
}

QColor TOrderHistoryPage::StateColour(int state)
{
    const int colour = TOrderBook::StateColour(state);
    // Qt::color0 marks a state with no colour and gives an invalid QColor; any other value is used
    // as a Qt::GlobalColor.
    if (colour == Qt::color0)
        return QColor();
    return QColor(static_cast<Qt::GlobalColor>(colour));
}

bool TOrderHistoryPage::ShowCustomer(const QString& area, const QString& id)
{
    // The query is remembered for Reload(). The lines are closed first so lines from the old
    // selection never stay on screen.
    FSource = Customer;
    FArea = area;
    FId = id;
    FLines->Close();
    const bool ok = FBook->History(area, id, FOrders);
    buildOrderColumns();
    return ok;
}

bool TOrderHistoryPage::ShowFound(const QString& condition)
{
    FSource = Found;
    FCondition = condition;
    FLines->Close();
    const bool ok = FBook->FindOrders(condition, FOrders);
    buildOrderColumns();
    return ok;
}

void TOrderHistoryPage::Reload()
{
    // The fid of the current order is read before the query runs again, because the refill moves
    // the record.
    const QVariant fid = FOrders->Active() ? FOrders->Value(QStringLiteral("fid")) : QVariant();
    if (FSource == Customer)
        ShowCustomer(FArea, FId);
    else if (FSource == Found)
        ShowFound(FCondition);
    // When the same order is still there after the reload, it is selected again.
    if (fid.isValid() && FOrders->Locate(QStringLiteral("fid"), fid))
        SelectRow(FOrders->RecNo());
}

void TOrderHistoryPage::buildOrderColumns()
{
    // Columns are set once, and only when the dataset is active.
    if (!FOrderColumns && FOrders->Active()) {
        FOrderColumns = true;
        setColumns(FData, QStringLiteral("bill"), FOrderModel, kOrderColumns);
    }
    if (FOrderModel->rowCount() > 0)
        SelectRow(0);
    else
        orderRowChanged(-1);
}

void TOrderHistoryPage::buildLineColumns()
{
    if (!FLineColumns && FLines->Active()) {
        FLineColumns = true;
        setColumns(FData, QStringLiteral("gm"), FLineModel, kLineColumns);
    }
}

void TOrderHistoryPage::SelectRow(int row)
{
    // Rows outside the model are ignored.
    if (row < 0 || row >= FOrderModel->rowCount())
        return;
    const QModelIndex index = FOrderModel->index(row, 0);
    // When the grid's current row is already this row, setCurrentIndex emits no currentRowChanged.
    // For example, after Reload reselects row 0, the lines are loaded here directly.
    if (FOrderGrid->currentIndex().row() == row)
        orderRowChanged(row);
    else
        FOrderGrid->setCurrentIndex(index);
    FOrderGrid->selectRow(row);
}

void TOrderHistoryPage::orderRowChanged(int row)
{
    // A negative row, a closed dataset or a failed SetRecNo closes the lines.
    if (row >= 0 && FOrders->Active() && FOrders->SetRecNo(row)) {
        FBook->Lines(FOrders->Value(QStringLiteral("billid")).toLongLong(), FLines);
        buildLineColumns();
    } else {
        FLines->Close();
    }
    updateButtons();
    Q_EMIT selectionChanged();
}

bool TOrderHistoryPage::Selected(qint64* billId, int* state) const
{
    // No selection means a closed or empty dataset or a negative record number.
    if (!FOrders->Active() || FOrders->IsEmpty() || FOrders->RecNo() < 0)
        return false;
    *billId = FOrders->Value(QStringLiteral("billid")).toLongLong();
    *state = FOrders->AsInteger(QStringLiteral("fstatus"));
    return true;
}

void TOrderHistoryPage::updateButtons()
{
    qint64 billId = 0;
    int state = 0;
    const bool selected = Selected(&billId, &state);
    // Any selected order enables all five state buttons; whether the state fits is checked only in
    // ChangeState.
    for (const char* name : {"Button_Complete", "Button_Cancel", "Button_Restore", "Button_Return", "Button_Exchange"})
        FButtons.value(QLatin1String(name))->setEnabled(selected);
    QPushButton* print = FButtons.value(QStringLiteral("Button_Print"));
    // Print is shown only when the state has a note title, and it is captioned "打印" plus that
    // title.
    const QString title = selected ? TOrderBook::NoteTitle(state) : QString();
    print->setVisible(!title.isEmpty());
    print->setText(QStringLiteral("打印") + title);
    QPushButton* open = FButtons.value(QStringLiteral("Button_Open"));
    // Only a pending order, or no selection at all, is labelled for editing; other states are
    // labelled for viewing.
    open->setText(!selected || state == OrderState::Pending ? QStringLiteral("修改订单") : QStringLiteral("查看订单"));
}

bool TOrderHistoryPage::ChangeState(int newState)
{
    qint64 billId = 0;
    int state = 0;
    // The selected order must be in exactly the state TOrderBook requires for the target state;
    // otherwise the user is told which order to select.
    if (!Selected(&billId, &state) || state != TOrderBook::RequiredState(newState)) {
        Messages::ShowInfo(TOrderBook::SelectOrderText(newState));
        return false;
    }
    bool ok = false;
    // Return and exchange go through the return dialog; other targets change the state directly,
    // and the book's error is shown when that fails.
    if (newState == OrderState::Returned || newState == OrderState::Exchanged)
        ok = runReturn(billId, newState == OrderState::Returned);
    else if (!(ok = FBook->ChangeState(billId, newState)))
        Messages::ShowWarning(FBook->LastError());
    if (!ok)
        return false;
    // Reload() runs before the message so the grid already shows the new state.
    Reload();
    Messages::ShowInfo(TOrderBook::StateChangedText(billId, newState));
    return true;
}

bool TOrderHistoryPage::runReturn(qint64 billId, bool isReturn)
{
    QList<TStoredLine> lines;
    if (!FBook->StoredLines(billId, &lines)) {
        Messages::ShowWarning(FBook->LastError());
        return false;
    }
    // An order without stored lines cannot be returned.
    if (lines.isEmpty()) {
        Messages::ShowInfo(QStringLiteral("选择的订单没有明细记录"));
        return false;
    }
    TForm_Return dialog(lines, isReturn, this);
    // When ExecReturnDialog is set, it runs the dialog in place of exec().
    if ((ExecReturnDialog ? ExecReturnDialog(dialog) : dialog.exec()) != QDialog::Accepted)
        return false;
    if (FBook->Return(billId, isReturn, dialog.Counts()))
        return true;
    // Points already redeemed: the return goes through only when the user says so.
    if (FBook->PointsShortfall() > 0) {
        // No is the default answer, so the return is retried with the extra true argument only on
        // an explicit Yes.
        if (Messages::Ask(FBook->LastError() + QStringLiteral("\r\n仍要退货吗？"), QStringLiteral("警告"),
                          Messages::TButtons::YesNo, Messages::TAnswer::No)
            != Messages::TAnswer::Yes)
            return false;
        if (FBook->Return(billId, isReturn, dialog.Counts(), true))
            return true;
    }
    // Reached when the first attempt fails without a points shortfall, or when the retry also
    // fails.
    Messages::ShowWarning(FBook->LastError());
    return false;
}

void TOrderHistoryPage::PrintSelected()
{
    qint64 billId = 0;
    int state = 0;
    if (!Selected(&billId, &state)) {
        Messages::ShowInfo(QStringLiteral("请选择一个订单"));
        return;
    }
    // Printing itself is left to whoever handles printOrder.
    Q_EMIT printOrder(billId);
}

void TOrderHistoryPage::OpenSelected()
{
    qint64 billId = 0;
    int state = 0;
    if (!Selected(&billId, &state)) {
        Messages::ShowInfo(QStringLiteral("请选择一个订单"));
        return;
    }
    // Opening the order is left to whoever handles openOrder.
    Q_EMIT openOrder(billId);
}
