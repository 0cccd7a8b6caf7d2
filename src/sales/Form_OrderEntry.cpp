/*
 * Shows the order header boxes, product and gift pickers and an editable grid of order lines for
 * the order being taken. TOrderLines holds the lines and their scoring, and TOrderLinesModel
 * exposes it to the grid with one blank row at the end; every cell edit goes through SetCell, and
 * the whole grid is repainted because points may be recomputed. StartOrder and OpenOrder reset the
 * customer, lines, scoring and lists before filling the header. Save commits an open cell editor,
 * checks the header against the bill dictionary, saves through the book and shows the header it
 * returns. The footer shows the money and score sums and is refreshed after each change.
 */
#include "sales/Form_OrderEntry.h"

#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FieldRules.h"
#include "sales/OrderRoutines.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QString numberText(double value)
{
    // Two decimals, then trailing zeros and a bare dot are dropped: 12.50 gives "12.5", 3 gives
    // "3", 0 gives "0".
    return QString::number(value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QStringList listItems(TQData* data, int list)
{
    if (!data)
        return {};
    // Items are the list's lines, split on LF or CRLF with blank lines dropped; without data the
    // list is empty.
    return data->GetListItems(list).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
}

// The boxes of the header: bill field, caption when the dictionary has none, read-only.
struct THeaderField {
    const char* Field;
    const char16_t* Caption;
    bool ReadOnly;
};
// Boxes are laid out in this order, three per row, with the sender combo placed right after
// faddress; read-only boxes also take no focus.
const THeaderField kHeaderFields[] = {
    {"billid", u"订单号", true},   {"fdate", u"订单日期", false}, {"senddate", u"送货日期", false},
    {"fname", u"收货人", false},   {"ftel", u"电话", false},       {"fpost", u"邮编", false},
    {"faddress", u"地址", false},  {"fpaytype", u"结算方式", true}, {"fmemo", u"备注", false},
};

}  // namespace

// ---------------------------------------------------------------------------
// the line grid

TOrderLinesModel::TOrderLinesModel(TOrderLines* lines, const QStringList& captions, QObject* parent)
    : QAbstractTableModel(parent), FLines(lines), FCaptions(captions)
{
}

void TOrderLinesModel::Reset()
{
    // Used when the line list changes as a whole: a new, loaded or appended line.
    beginResetModel();
    endResetModel();
}

int TOrderLinesModel::rowCount(const QModelIndex& parent) const
{
    // The trailing blank row can never be edited: flags and setData reject rows at or beyond
    // Count.
    return parent.isValid() ? 0 : FLines->Count() + 1;  // one empty line at the end
}

int TOrderLinesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TOrderLines::ColumnCount;
}

bool TOrderLinesModel::editable(int column) const
{
    return TOrderLines::Editable(column, FMayChangeRate);
}

QVariant TOrderLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool flag = column == TOrderLines::ColGift || column == TOrderLines::ColRedeem;
    const bool line = row < FLines->Count();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // Gift and redeem columns show only a check box, but EditRole still returns the raw cell
        // of a real line.
        if (!line || flag)
            return role == Qt::EditRole && flag && line ? FLines->Cell(row, column) : QVariant();
        // Numbers are typed as text (a plain edit box, not a spin box).
        const QVariant value = FLines->Cell(row, column);
        if (column == TOrderLines::ColItemId || column == TOrderLines::ColItemName)
            return value;
        return numberText(value.toDouble());
    }
    case Qt::CheckStateRole:
        if (!flag || !line)
            return {};
        // A flag is set only when its cell text is exactly "1".
        return FLines->Cell(row, column).toString() == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (column == TOrderLines::ColItemName || flag)
            return {};
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Columns that cannot be edited are shaded on every row, including the blank row.
        if (!editable(column))
            return ShadeColour();
        return {};
    default:
        return {};
    }
}

bool TOrderLinesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= FLines->Count() || !editable(index.column()))
        return false;
    const int column = index.column();
    const bool flag = column == TOrderLines::ColGift || column == TOrderLines::ColRedeem;
    QVariant v = value;
    // Flags arrive as a check state from a click or as "1" / true text; both become a bool. Other
    // columns accept EditRole only.
    if (flag) {
        if (role == Qt::CheckStateRole)
            v = value.toInt() == Qt::Checked;
        else
            v = value.toString() == QLatin1String("1") || value.toBool();
    } else if (role != Qt::EditRole) {
        return false;
    }
    const bool ok = FLines->SetCell(index.row(), column, v);
    // A refused value without a message is dropped silently.
    if (!ok && !FLines->LastError().isEmpty())
        Messages::ShowWarning(FLines->LastError());
    // A recomputation may change every line's points.
    Q_EMIT dataChanged(this->index(0, 0), this->index(rowCount() - 1, columnCount() - 1));
    // Emitted even when the cell was refused, after the repaint, so the page refreshes the pay
    // type and footer.
    Q_EMIT linesEdited(index.row());
    return ok;
}

QVariant TOrderLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return FCaptions.value(section, TOrderLines::ColumnName(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TOrderLinesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Rows beyond the lines and locked columns keep only the default flags.
    if (!index.isValid() || index.row() >= FLines->Count() || !editable(index.column()))
        return f;
    const int column = index.column();
    if (column == TOrderLines::ColGift || column == TOrderLines::ColRedeem)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

// ---------------------------------------------------------------------------
// the page

TOrderEntryPage::TOrderEntryPage(TQData* data, TOrderBook* book, QWidget* parent)
    : QWidget(parent), FData(data), FBook(book), FRoutines(std::make_unique<TOrderRoutines>(data))
{
    setObjectName(QStringLiteral("Page_Entry"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QGroupBox(QStringLiteral("订单"), this);
    header->setObjectName(QStringLiteral("Panel_Bill"));
    buildHeader(header);
    layout->addWidget(header);

    auto* choose = new QHBoxLayout;
    FProduct = new QComboBox(this);
    FProduct->setObjectName(QStringLiteral("ComboBox_Product"));
    FProduct->setEditable(true);
    // Typed text never becomes a list item; ProductTyped resolves it instead.
    FProduct->setInsertPolicy(QComboBox::NoInsert);
    FProduct->setMinimumWidth(180);
    FGift = new QComboBox(this);
    FGift->setObjectName(QStringLiteral("ComboBox_Gift"));
    FGift->setMinimumWidth(160);
    FAdd = new QPushButton(QStringLiteral("增加"), this);
    FAdd->setObjectName(QStringLiteral("Button_AddLine"));
    // Keeps the button from becoming the dialog's default button when focused.
    FAdd->setAutoDefault(false);
    choose->addWidget(new QLabel(QStringLiteral("产品"), this));
    choose->addWidget(FProduct);
    choose->addSpacing(12);
    choose->addWidget(new QLabel(QStringLiteral("赠品"), this));
    choose->addWidget(FGift);
    choose->addWidget(FAdd);
    choose->addStretch(1);
    layout->addLayout(choose);
    // Leaving the product box resolves typed text to an item name.
    connect(FProduct->lineEdit(), &QLineEdit::editingFinished, this, &TOrderEntryPage::ProductTyped);
    connect(FAdd, &QPushButton::clicked, this, &TOrderEntryPage::AddChosen);

    QStringList captions;
    for (int column = 0; column < TOrderLines::ColumnCount; ++column) {
        const QString name = TOrderLines::ColumnName(column);
        const QString table = TOrderLines::CaptionTable(column);
        // A column with no caption table, or no data, uses its column name as caption.
        QString caption = table.isEmpty() || !data ? QString() : data->FieldDisplayName(table, name);
        captions << (caption.isEmpty() ? name : caption);
    }
    FModel = new TOrderLinesModel(&FLines, captions, this);
    // Administrators and holders of ChangeImportantFields may also edit the columns Editable opens
    // only with this flag.
    FModel->SetMayChangeRate(data
                             && (data->HasOtherRight(TOtherRight::Administrator)
                                 || data->HasOtherRight(TOtherRight::ChangeImportantFields)));
    FGrid = new TListGrid(this);
    FGrid->setObjectName(QStringLiteral("Grid_Lines"));
    FGrid->setModel(FModel);
    FGrid->SetFrozenColumns(0);
    // Any key press on a cell starts editing, so typing overwrites the cell directly.
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                           | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    for (int column = 0; column < TOrderLines::ColumnCount; ++column)
        FGrid->setColumnWidth(column, column == TOrderLines::ColItemName ? 80 : 55);
    FGrid->Footer()->SetCaption(QStringLiteral("合计"));
    FGrid->SetFooterShown(true);
    layout->addWidget(FGrid, 1);
    layout->addWidget(FGrid->Footer());
    connect(FModel, &TOrderLinesModel::linesEdited, this, &TOrderEntryPage::linesEdited);
    updateFooter();
}

TOrderEntryPage::~TOrderEntryPage()
{
    // Detaches the model before the page's children, the model among them, are deleted.
    FGrid->setModel(nullptr);
}

void TOrderEntryPage::buildHeader(QWidget* panel)
{
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int i = 0;
    // Box i goes to row i / 3 at columns (i % 3) × 2 and the next one; the sender combo is box 7,
    // so row 2, columns 2 and 3, and the ten boxes fill four rows.
    auto place = [&](const QString& caption, QWidget* box) {
        const int row = i / 3;
        const int column = (i % 3) * 2;
        auto* label = new QLabel(caption, panel);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, column);
        grid->addWidget(box, row, column + 1);
        ++i;
    };
    for (const THeaderField& f : kHeaderFields) {
        const QString field = QLatin1String(f.Field);
        QString caption = FData ? FData->FieldDisplayName(QStringLiteral("bill"), field) : QString();
        if (caption.isEmpty())
            caption = QString::fromUtf16(f.Caption);
        auto* edit = new QLineEdit(panel);
        edit->setObjectName(QStringLiteral("BILL_") + field);
        edit->setReadOnly(f.ReadOnly);
        if (f.ReadOnly)
            edit->setFocusPolicy(Qt::NoFocus);
        FEdits.insert(field, edit);
        place(caption, edit);
        if (field == QLatin1String("faddress")) {
            FSendEmp = new QComboBox(panel);
            FSendEmp->setObjectName(QStringLiteral("BILL_fsendemp_COMBO"));
            FSendEmp->setEditable(true);
            QString sendCaption = FData ? FData->FieldDisplayName(QStringLiteral("bill"), QStringLiteral("fsendemp")) : QString();
            place(sendCaption.isEmpty() ? QStringLiteral("送货员") : sendCaption, FSendEmp);
        }
    }
    // Only the box columns 1, 3 and 5 take extra width.
    for (int column = 1; column < 6; column += 2)
        grid->setColumnStretch(column, 1);
}

void TOrderEntryPage::loadItemLists()
{
    // The typed product text survives the reload of the list.
    const QString product = FProduct->currentText();
    FProduct->clear();
    FProduct->addItems(listItems(FData, -3));
    FProduct->setCurrentIndex(-1);
    FProduct->setEditText(product);
    FGift->clear();
    // The gift and sender lists start with an empty item so that none can be chosen.
    FGift->addItem(QString());
    FGift->addItems(listItems(FData, -11));
    FSendEmp->clear();
    FSendEmp->addItem(QString());
    for (const QString& item : listItems(FData, -4))
        FSendEmp->addItem(item.section(QLatin1Char('-'), 1).isEmpty() ? item : item.section(QLatin1Char('-'), 1));
}

void TOrderEntryPage::setScoring()
{
    TOrderScoring scoring;
    scoring.Formula = FRoutines->Formula();
    scoring.RoundingMode = FRoutines->RoundingMode();
    scoring.HistoryScore = FCustomer.HistoryScore;
    scoring.Region = FData ? FData->UserRegion : QString();
    TOrderRoutines* routines = FRoutines.get();
    // The routines are captured by pointer; the page owns both them and FLines, so the functions
    // live as long as the lines using them.
    scoring.AddScore = [routines](const QString& region, double history, double money, double base,
                                  const QString& formula, double* points) {
        return routines->AddScore(region, history, money, base, formula, points);
    };
    scoring.TruncScore = [routines](double accumulated, double granted, int mode, double* points) {
        return routines->TruncScore(accumulated, granted, mode, points);
    };
    FLines.SetScoring(scoring);
}

bool TOrderEntryPage::StartOrder(const TOrderCustomer& customer)
{
    FCustomer = customer;
    // The customer is set before setScoring because scoring copies its history score.
    FLines.Clear();
    setScoring();
    loadItemLists();
    // The book builds the header for the new customer; the model is reset only after the lines are
    // cleared.
    SetHeader(FBook->NewHeader(customer));
    FModel->Reset();
    updateFooter();
    FProduct->setFocus();
    return true;
}

bool TOrderEntryPage::OpenOrder(const TOrderCustomer& customer, qint64 billId)
{
    FCustomer = customer;
    FLines.Clear();
    setScoring();
    loadItemLists();
    TOrderHeader header;
    const bool ok = FBook->LoadOrder(billId, &header, &FLines);
    // On a failed load the header boxes keep their previous contents, and the grid is still reset
    // to what FLines holds.
    if (!ok)
        Messages::ShowWarning(FBook->LastError());
    else
        SetHeader(header);
    FModel->Reset();
    updateFooter();
    return ok;
}

void TOrderEntryPage::SetHeader(const TOrderHeader& header)
{
    FHeader = header;
    // Bill id 0 shows as an empty box, as for an order not yet saved.
    FEdits.value(QStringLiteral("billid"))->setText(header.BillId ? QString::number(header.BillId) : QString());
    FEdits.value(QStringLiteral("fdate"))->setText(header.Date.toString(kDateTimeFormat));
    FEdits.value(QStringLiteral("senddate"))->setText(header.SendDate.toString(kDateFormat));
    FEdits.value(QStringLiteral("fname"))->setText(header.Name);
    FEdits.value(QStringLiteral("ftel"))->setText(header.Tel);
    FEdits.value(QStringLiteral("fpost"))->setText(header.Post);
    FEdits.value(QStringLiteral("faddress"))->setText(header.Address);
    FEdits.value(QStringLiteral("fpaytype"))->setText(header.PayType);
    FEdits.value(QStringLiteral("fmemo"))->setText(header.Memo);
    FSendEmp->setEditText(header.SendEmp);
}

TOrderHeader TOrderEntryPage::Header() const
{
    // Starting from the stored header keeps fields without a box, such as the bill id and status.
    TOrderHeader h = FHeader;
    const QString date = FEdits.value(QStringLiteral("fdate"))->text().trimmed();
    QDateTime when = QDateTime::fromString(date, kDateTimeFormat);
    // A date-only entry gets the time 00:00; text that parses neither way keeps the stored date,
    // and the send date likewise.
    if (!when.isValid())
        when = QDateTime(QDate::fromString(date, kDateFormat), QTime(0, 0));
    if (when.isValid())
        h.Date = when;
    const QDate send = QDate::fromString(FEdits.value(QStringLiteral("senddate"))->text().trimmed(), kDateFormat);
    if (send.isValid())
        h.SendDate = send;
    h.Name = FEdits.value(QStringLiteral("fname"))->text();
    h.Tel = FEdits.value(QStringLiteral("ftel"))->text();
    h.Post = FEdits.value(QStringLiteral("fpost"))->text();
    h.Address = FEdits.value(QStringLiteral("faddress"))->text();
    h.PayType = FEdits.value(QStringLiteral("fpaytype"))->text();
    h.Memo = FEdits.value(QStringLiteral("fmemo"))->text();
    h.SendEmp = FSendEmp->currentText();
    return h;
}

void TOrderEntryPage::ProductTyped()
{
    const QString text = FProduct->currentText().trimmed();
    // Text that already is a list item needs no lookup.
    if (text.isEmpty() || FProduct->findText(text) >= 0)
        return;
    TOrderItem item;
    // Other text is looked up through the book and replaced by the item's name, selected when that
    // name is in the list.
    if (FBook->FindItem(text, &item) && !item.Name.isEmpty()) {
        const int index = FProduct->findText(item.Name);
        if (index >= 0)
            FProduct->setCurrentIndex(index);
        else
            FProduct->setEditText(item.Name);
    }
}

bool TOrderEntryPage::AddChosen()
{
    // Resolves typed text first so a typed code adds its item.
    ProductTyped();
    bool added = false;
    auto add = [&](const QString& name, bool gift) {
        TOrderItem item;
        if (name.trimmed().isEmpty() || !FBook->FindItem(name.trimmed(), &item))
            return;
        // added becomes true once an item is found, even if Append refused it with a warning.
        if (!FLines.Append(item, gift) && !FLines.LastError().isEmpty())
            Messages::ShowWarning(FLines.LastError());
        added = true;
    };
    add(FProduct->currentText(), false);
    // The gift, if one is chosen, is added as a separate line flagged as a gift.
    add(FGift->currentText(), true);
    if (!added)
        return false;
    linesEdited();
    FModel->Reset();
    // The cursor goes to the quantity cell of the last line, ready for typing.
    FGrid->setCurrentIndex(FModel->index(FLines.Count() - 1, TOrderLines::ColQty));
    return true;
}

void TOrderEntryPage::linesEdited()
{
    // The pay type box is derived from the lines, not typed.
    FEdits.value(QStringLiteral("fpaytype"))->setText(FLines.PayType());
    updateFooter();
}

QString TOrderEntryPage::MoneyFooter() const
{
    // Money always shows two decimals, while the score is trimmed by numberText.
    return QString::number(FLines.MoneySum(), 'f', 2);
}

QString TOrderEntryPage::ScoreFooter() const
{
    return numberText(FLines.ScoreSum());
}

void TOrderEntryPage::updateFooter()
{
    FGrid->Footer()->SetTexts({{TOrderLines::ColMoney, MoneyFooter()}, {TOrderLines::ColScore, ScoreFooter()}});
}

QString TOrderEntryPage::TotalsText() const
{
    TQData* data = FData;
    return TOrderBook::TotalsHint(FCustomer, [data](const QString& field) {
        const QString caption = data ? data->FieldDisplayName(QStringLiteral("cm"), field) : QString();
        // Fields without a dictionary caption in cm are shown by name.
        return caption.isEmpty() ? field : caption;
    });
}

// The header's boxes against the dictionary rules of bill (types and required fields).
bool TOrderEntryPage::checkHeader()
{
    TTableInfo* info = FData && FData->TableInfos() ? FData->TableInfos()->GetTableInfo(QStringLiteral("bill")) : nullptr;
    // Without dictionary info for bill the header passes unchecked.
    if (!info)
        return true;
    QStringList fields = FEdits.keys();
    fields << QStringLiteral("fsendemp");
    const TFieldRules rules(info, FData);
    const TFieldCheckResult check = rules.CheckFieldValues(nullptr, fields, [this](const QString& field) {
        // Field names are matched in lower case, since the rules may report them in another case.
        const QString name = field.toLower();
        if (name == QLatin1String("fsendemp"))
            return FSendEmp->currentText();
        QLineEdit* edit = FEdits.value(name);
        return edit ? edit->text() : QString();
    });
    if (check.ok)
        return true;
    Messages::ShowWarning(check.message);
    // The refused box, or the sender combo, receives the focus.
    if (QLineEdit* edit = FEdits.value(check.field.toLower()))
        edit->setFocus();
    else if (check.field.compare(QLatin1String("fsendemp"), Qt::CaseInsensitive) == 0)
        FSendEmp->setFocus();
    return false;
}

bool TOrderEntryPage::Save()
{
    const QModelIndex current = FGrid->currentIndex();
    FGrid->setCurrentIndex(QModelIndex());  // an open editor writes its text
    FGrid->setCurrentIndex(current);
    if (!checkHeader())
        return false;
    TOrderHeader header = Header();
    // The book may fill in the header, such as the bill id, and the boxes are refreshed from that
    // result.
    if (!FBook->Save(&header, FLines)) {
        const QString message = FBook->LastError();
        Messages::ShowWarning(message);
        // A missing-lines refusal sends the focus to the grid.
        if (message == QLatin1String("请输入订单明细"))
            FGrid->setFocus();
        return false;
    }
    SetHeader(header);
    Messages::ShowInfo(QStringLiteral("保存成功"));
    return true;
}
