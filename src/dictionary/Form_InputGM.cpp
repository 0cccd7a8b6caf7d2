/*
 * Shows a quick-entry window for a batch of sales lines of one customer. A header holds place,
 * salesperson and date, and a grid over the batch's line dataset carries a subtotal footer.
 * takeHeader copies the header widgets into the TInputGMBatch on every change and before adding,
 * saving or closing, so the batch reads current values. Insert, Down on the last row, or focusing
 * an empty grid whose header passes LineRefusal starts a new line. OK saves the batch, exit asks
 * before dropping lines, and the batch settings are loaded on construction and saved on
 * destruction.
 */
#include "dictionary/Form_InputGM.h"

#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/MemberScore.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/InputGMBatch.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Returns the drop-down list of a gm field, split on any kind of line break with empty entries
// dropped. For example, "A\r\n\r\nB" gives A and B. It returns an empty list when there is no data
// or gm table, or when the field has no dictionary row.
QStringList listItems(TQData* data, const QString& field)
{
    TTableInfos* infos = data ? data->TableInfos() : nullptr;
    TTableInfo* gm = infos ? infos->GetTableInfo(QStringLiteral("gm")) : nullptr;
    if (!gm || !gm->HasDictionaryRow(field))
        return {};
    // It is static, so the pattern is compiled once for all calls.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList items = data->GetListItems(gm->DisplayItem(field)).split(breaks);
    items.removeAll(QString());
    return items;
}

// The product column picks from the products (free text allowed).
class TProductDelegate : public QStyledItemDelegate {
public:
    // The editor is an editable combo, and setModelData stores currentText, so a product typed
    // outside the list is kept as typed.
    TProductDelegate(QStringList products, QObject* parent) : QStyledItemDelegate(parent), FProducts(std::move(products)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(FProducts);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // setEditText is used instead of selecting an item, so a stored value that is not in the
        // list still shows.
        static_cast<QComboBox*>(editor)->setEditText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList FProducts;
};

// kColumns and kCaptions are parallel lists. Positions 1 (fqty) and 4 (fgetmoney) are the columns
// that updateFooter totals.
const QStringList kColumns{QStringLiteral("fboug1"),    QStringLiteral("fqty"),    QStringLiteral("fprice"),
                           QStringLiteral("fcutrate"),  QStringLiteral("fgetmoney"), QStringLiteral("fsend"),
                           QStringLiteral("fsendqty")};
const QStringList kCaptions{QStringLiteral("产品"), QStringLiteral("数量"),     QStringLiteral("单价"),
                            QStringLiteral("折扣"), QStringLiteral("实收金额"), QStringLiteral("赠品"),
                            QStringLiteral("赠品数量")};

}  // namespace

TForm_InputGM::TForm_InputGM(TQData* data, const QString& area, const QString& id, const QString& customerName,
                             double discount, QWidget* parent)
    : QDialog(parent), FData(data), FBatch(std::make_unique<TInputGMBatch>(data))
{
    setObjectName(QStringLiteral("Form_InputGM"));
    setWindowTitle(QStringLiteral("销售记录快速录入"));
    // Customer and settings are loaded before the header widgets read FBatch->Place and
    // FBatch->Salesperson.
    FBatch->SetCustomer(area, id, discount);
    FBatch->LoadSettings();

    auto* layout = new QVBoxLayout(this);
    FCustomer = new QLabel(QStringLiteral("当前记录：") + customerName, this);
    FCustomer->setObjectName(QStringLiteral("Label_Customer"));
    layout->addWidget(FCustomer);

    auto* head = new QGridLayout;
    FPlace = new QComboBox(this);
    FPlace->setObjectName(QStringLiteral("ComboBox_ZGName"));
    FPlace->setEditable(true);
    FPlace->addItems(listItems(data, QStringLiteral("fzgname")));
    FPlace->setEditText(FBatch->Place);
    FSalesperson = new QComboBox(this);
    FSalesperson->setObjectName(QStringLiteral("ComboBox_Emp"));
    FSalesperson->setEditable(true);
    FSalesperson->addItems(listItems(data, QStringLiteral("femp")));
    FSalesperson->setEditText(FBatch->Salesperson);
    FDate = new QDateEdit(QDate::currentDate(), this);
    FDate->setObjectName(QStringLiteral("DateEdit_Date"));
    FDate->setCalendarPopup(true);
    FDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    head->addWidget(new QLabel(QStringLiteral("购买地点"), this), 0, 0);
    head->addWidget(FPlace, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("销售员"), this), 0, 2);
    head->addWidget(FSalesperson, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("购买日期"), this), 0, 4);
    head->addWidget(FDate, 0, 5);
    head->setColumnStretch(1, 1);
    head->setColumnStretch(3, 1);
    layout->addLayout(head);
    // The salesperson list shows code-name pairs; the name remains.
    connect(FSalesperson->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Reduces a code-name pair to its name. The text is rewritten only when it changes, which
        // in turn runs takeHeader once.
        const QString name = TInputGMBatch::SalespersonName(FSalesperson->currentText());
        if (name != FSalesperson->currentText())
            FSalesperson->setEditText(name);
    });
    // Any header edit is copied into the batch at once, so LineRefusal and Save see the current
    // values.
    for (QComboBox* box : {FPlace, FSalesperson})
        connect(box, &QComboBox::currentTextChanged, this, [this] { takeHeader(); });
    connect(FDate, &QDateEdit::dateChanged, this, [this] { takeHeader(); });

    // The batch is opened before the model is built over Lines().
    FBatch->Open();
    FGrid = new TListGrid(this);
    FGrid->setObjectName(QStringLiteral("DBGrid_GM"));
    FModel = new TDataSetModel(FBatch->Lines(), FGrid);
    FModel->SetColumns(kColumns, kCaptions);
    FGrid->setModel(FModel);
    FGrid->setItemDelegateForColumn(0, new TProductDelegate(listItems(data, QStringLiteral("fboug1")), FGrid));
    FGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    FGrid->installEventFilter(this);
    FGrid->SetFooterShown(true);
    FGrid->Footer()->SetCaption(QStringLiteral("小计"));
    layout->addWidget(FGrid, 1);
    layout->addWidget(FGrid->Footer());
    TDataSet* lines = FBatch->Lines();
    // The footer is recomputed on every reset, edit, insert or removal of a line.
    connect(lines, &TDataSet::dataReset, this, [this] { updateFooter(); });
    connect(lines, &TDataSet::rowChanged, this, [this](int) { updateFooter(); });
    connect(lines, &TDataSet::rowInserted, this, [this](int) { updateFooter(); });
    connect(lines, &TDataSet::rowRemoved, this, [this](int) { updateFooter(); });

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button_OK"));
    auto* cancel = buttons->addButton(QStringLiteral("退出(&C)"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TForm_InputGM::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TForm_InputGM::reject);
    layout->addWidget(buttons);
    // The widget texts were set before the change signals were connected, so this first copy
    // brings the initial place, salesperson and today's date into the batch.
    takeHeader();
    updateFooter();
    resize(720, 420);
}

TForm_InputGM::~TForm_InputGM()
{
    // The header is copied once more so that SaveSettings stores the values last shown.
    takeHeader();
    FBatch->SaveSettings();
    FGrid->setModel(nullptr);
}

bool TForm_InputGM::Execute(TQData* data, TDataSet* list, const QString& listTable, QWidget* parent)
{
    const QString refusal = TInputGMBatch::OpenRefusal(listTable, data);
    if (!refusal.isEmpty()) {
        Messages::ShowInfo(refusal);
        return false;
    }
    if (!TInputGMBatch::MayOpen(listTable, list))
        return false;
    const QString area = list->AsString(QStringLiteral("cm_areaname"));
    const QString id = list->AsString(QStringLiteral("cm_id"));
    // The customer's discount comes from the member score and goes to the batch together with area
    // and id.
    const double discount = TMemberScore(data).DiscountOfCustomer(area, id);
    TForm_InputGM form(data, area, id, list->AsString(QStringLiteral("cm_name")), discount, parent);
    return form.exec() == QDialog::Accepted;
}

void TForm_InputGM::takeHeader()
{
    FBatch->Place = FPlace->currentText().trimmed();
    FBatch->Salesperson = FSalesperson->currentText().trimmed();
    FBatch->Date = FDate->date();
}

bool TForm_InputGM::AddLine()
{
    takeHeader();
    TDataSet* lines = FBatch->Lines();
    // A pending insert or edit is posted first; if posting fails, no line is appended and the
    // method returns false.
    if ((lines->State() == TDataSet::dsInsert || lines->State() == TDataSet::dsEdit) && !lines->Post())
        return false;
    if (!lines->Append())
        return false;
    // The new row is loaded into the model and made current in column 0, the product column.
    const int row = lines->RecNo();
    FModel->EnsureRowLoaded(row);
    FGrid->setCurrentIndex(FModel->index(row, 0));
    FGrid->setFocus();
    return true;
}

void TForm_InputGM::updateFooter()
{
    TDataSet* lines = FBatch->Lines();
    double qty = 0;
    double money = 0;
    // An inactive dataset gives zero totals. For example, lines with quantities 2 and 3 and
    // amounts 10 and 15 show 5 under column 1 and 25 under column 4.
    for (int r = 0; lines->Active() && r < lines->RecordCount(); ++r) {
        qty += lines->Value(r, lines->FieldIndex(QStringLiteral("fqty"))).toDouble();
        money += lines->Value(r, lines->FieldIndex(QStringLiteral("fgetmoney"))).toDouble();
    }
    FGrid->Footer()->SetTexts({{1, TDataSet::FormatValue(qty)}, {4, TDataSet::FormatValue(money)}});
}

void TForm_InputGM::accept()
{
    takeHeader();
    // An open cell editor hands its text to the line first.
    if (QWidget* editor = QApplication::focusWidget(); editor && editor != FGrid && FGrid->isAncestorOf(editor))
        QMetaObject::invokeMethod(FGrid, "commitData", Q_ARG(QWidget*, editor));
    // When Save fails, the dialog stays open with its lines.
    if (!FBatch->Save())
        return;
    QDialog::accept();
}

void TForm_InputGM::reject()
{
    TDataSet* lines = FBatch->Lines();
    // The question appears only when the active dataset has lines. No is the default, and any
    // answer but Yes keeps the window open.
    if (lines->Active() && !lines->IsEmpty()
        && Messages::Ask(QStringLiteral("输入的销售记录还没有保存，确定要放弃吗？"), QStringLiteral("询问"),
                         Messages::TButtons::YesNo, Messages::TAnswer::No)
               != Messages::TAnswer::Yes)
        return;
    QDialog::reject();
}

bool TForm_InputGM::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // With no rows the current row is -1 and rowCount()-1 is -1, so Down on an empty grid also
        // counts as being on the last row.
        const bool lastRow = FGrid->currentIndex().row() >= FModel->rowCount() - 1;
        if (key->key() == Qt::Key_Insert || (key->key() == Qt::Key_Down && lastRow)) {
            AddLine();
            // The key is consumed so that the grid does not also move or edit.
            return true;
        }
    }
    // Focusing an empty grid starts the first line only when LineRefusal returns nothing for the
    // current place and salesperson.
    if (watched == FGrid && event->type() == QEvent::FocusIn && FModel->rowCount() == 0) {
        takeHeader();
        if (TInputGMBatch::LineRefusal(FBatch->Place, FBatch->Salesperson).isEmpty())
            AddLine();
    }
    // The focus event is still passed on after a line may have been added.
    return QDialog::eventFilter(watched, event);
}
