/*
 * A dialog that edits the rows of one table through TInfoEdit. The upper scroll area holds a form
 * that TFormBuilder builds from the table info, and the lower grid shows the same TDataSet through
 * a read-only TDataSetModel. Any action that leaves the current row first calls savePending, which
 * copies the controls into the record and then saves or cancels it. currentChanged keeps the grid
 * selection on the dataset's record, and FSyncing stops the grid's own signal from acting on that
 * move. An application-wide event filter turns Enter into a focus move and shows a combo's list
 * code on F3.
 */
#include "admin/Form_InfoEdit.h"

#include "admin/InfoEdit.h"
#include "controls/DBComboBox.h"
#include "controls/ListGrid.h"
#include "core/ComboRefreshGui.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/FieldRules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

// When unset, no "定义" button is added and DefineFields returns at once.
std::function<bool(TQData*, const QString&, QWidget*)> TForm_InfoEdit::DefineFieldsHandler;

TForm_InfoEdit::TForm_InfoEdit(TQData* data, const QString& table, QWidget* parent)
    : QDialog(parent)
    , FData(data)
    , FEdit(std::make_unique<TInfoEdit>(data, table))
{
    setObjectName(QStringLiteral("Form_InfoEdit"));
    setWindowTitle(FEdit->Caption());
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("Splitter1"));
    FSplitter->setChildrenCollapsible(false);
    layout->addWidget(FSplitter, 1);
    FScroll = new QScrollArea(FSplitter);
    FScroll->setObjectName(QStringLiteral("ScrollBox1"));
    FScroll->setWidgetResizable(true);

    auto* lower = new QWidget(FSplitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    FGrid = new TListGrid(lower);
    FGrid->setObjectName(QStringLiteral("DBGrid1"));
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->hide();
    FModel = new TDataSetModel(FEdit->DataSet(), this);
    // The grid never edits; all edits go through the form's controls.
    FModel->SetEditable(false);
    FGrid->setModel(FModel);
    // A title click sorts the rows held, ascending first, then the other way round.
    FGrid->horizontalHeader()->setSectionsClickable(true);
    connect(FGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // An exception is logged under the handler's name instead of leaving the Qt slot.
        safely("DBGrid1TitleClick", [&] { titleClick(column); });
    });
    lowerLayout->addWidget(FGrid, 1);

    auto* bar = new QHBoxLayout;
    lowerLayout->addLayout(bar);
    // `where` 0 to 3 selects first, prior, next or last in MoveTo.
    const auto nav = [this](const QString& caption, const char* name, int where) {
        QPushButton* b = addButton(caption, name, [this, where] { MoveTo(where); });
        b->setMaximumWidth(36);
        return b;
    };
    FFirst = nav(QStringLiteral("|<"), "Button_First", 0);
    FPrior = nav(QStringLiteral("<"), "Button_Prior", 1);
    FNext = nav(QStringLiteral(">"), "Button_Next", 2);
    FLast = nav(QStringLiteral(">|"), "Button_Last", 3);
    for (QPushButton* b : {FFirst, FPrior, FNext, FLast})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(addButton(QStringLiteral("新增(&A)"), "Button_Add", [this] { AddRow(); }));
    bar->addWidget(addButton(QStringLiteral("保存(&S)"), "Button_Save", [this] { SaveData(); }));
    FDelete = addButton(QStringLiteral("删除(&D)"), "Button_Delete", [this] { DeleteRow(); });
    bar->addWidget(FDelete);
    if (FEdit->IsUsers())
        bar->addWidget(addButton(QStringLiteral("查询(&Q)"), "Button_Query", [this] { SearchRows(); }));
    // Offered only when a handler is set and the user has the SystemManagement or Administrator
    // right.
    if (DefineFieldsHandler
        && (FData->HasOtherRight(TOtherRight::SystemManagement) || FData->HasOtherRight(TOtherRight::Administrator)))
        bar->addWidget(addButton(QStringLiteral("定义"), "Button_Define", [this] { DefineFields(); }));
    if (FEdit->IsUsers()) {
        FAll = addButton(QStringLiteral("在职/全部"), "Button_All", [this] { ToggleAllStaff(); });
        bar->addWidget(FAll);
    }
    bar->addWidget(addButton(QStringLiteral("退出(&C)"), "Button_Close", [this] { reject(); }));

    connectDataSet();
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        TDataSet* rows = FEdit->DataSet();
        // Ignores the grid's signal while currentChanged moves the selection, and when the row is
        // already current, so no save is attempted for it.
        if (FSyncing || !index.isValid() || !rows->Active() || index.row() == rows->RecNo())
            return;
        safely("DBGrid1CellClick", [&] {
            // The record moves only after the pending edit is saved or had nothing to save.
            if (savePending(false))
                rows->SetRecNo(index.row());
            else
                currentChanged();  // the grid goes back to the row being edited
        });
    });

    // An open failure is only logged; the form is still built on the unopened dataset.
    if (!FEdit->OpenRows())
        WriteLog(QStringLiteral("TForm_InfoEdit.OpenQuery: ") + FEdit->LastError());
    buildForm();
    setupGrid();
    // The filter is application-wide because key presses go to child controls. eventFilter keeps
    // only this dialog's widgets, and the destructor removes the filter.
    qApp->installEventFilter(this);
    currentChanged();
}

TForm_InfoEdit::~TForm_InfoEdit()
{
    qApp->removeEventFilter(this);
}

bool TForm_InfoEdit::Execute(TQData* data, const QString& table, QWidget* parent)
{
    if (!TInfoEdit::MayOpen(data, table)) {
        Messages::ShowInfo(QStringLiteral("您没有使用该功能的权限。"));
        return false;
    }
    TForm_InfoEdit form(data, table, parent);
    form.exec();
    return true;
}

void TForm_InfoEdit::connectDataSet()
{
    TDataSet* ds = FEdit->DataSet();
    connect(ds, &TDataSet::stateChanged, this, [this](int) { updateButtons(); });
    connect(ds, &TDataSet::currentChanged, this, [this](int) { currentChanged(); });
    connect(ds, &TDataSet::dataReset, this, [this] { currentChanged(); });
}

QPushButton* TForm_InfoEdit::addButton(const QString& caption, const char* name, const std::function<void()>& handler)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    const QByteArray click = QByteArray(name) + "Click";
    // The log label is the button name plus "Click", for example "Button_AddClick".
    connect(b, &QPushButton::clicked, this, [this, handler, click] { safely(click.constData(), handler); });
    return b;
}

void TForm_InfoEdit::safely(const char* handler, const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        // Only std::exception is caught here.
        WriteLog(QStringLiteral("TForm_InfoEdit.") + QLatin1String(handler) + QStringLiteral(": ")
                 + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// form and grid

void TForm_InfoEdit::buildForm()
{
    FPanel = new QWidget;
    FPanel->setObjectName(QStringLiteral("Panel_Form"));
    // `bottom` is the lower edge CreateControls returns; without table info it stays 0.
    int bottom = 0;
    if (TTableInfo* info = FEdit->Info()) {
        TFormBuilder builder(info, FData);
        bottom = builder.CreateControls(FPanel, FEdit->DataSet());
    }
    FPanel->setMinimumHeight(bottom + 8);
    // setWidget deletes the previous panel together with its controls.
    FScroll->setWidget(FPanel);  // the former panel goes with its controls
    const int formHeight = bottom + 8 + 2 * FScroll->frameWidth();
    const int windowHeight = qMin(formHeight + 200, 600);
    // Example: bottom 300 with frame 1 gives formHeight 310, windowHeight 510 and sizes {310,
    // 200}. Bottom 600 gives formHeight 610, windowHeight 600 and sizes {480, 120}.
    FSplitter->setSizes({qMin(formHeight, windowHeight - 120), qMax(120, windowHeight - formHeight)});
    // The dialog only grows, to at least 680 pixels wide.
    resize(qMax(width(), qMax(FPanel->sizeHint().width(), 640) + 40), qMax(height(), windowHeight));
}

void TForm_InfoEdit::setupGrid()
{
    TTableInfo* info = FEdit->Info();
    if (!info)
        return;
    TFormBuilder builder(info, FData);
    builder.SetupGridColumns(FGrid);
    // A password column never shows, not even as the empty text it is read as.
    for (const QString& field : FEdit->PasswordFields()) {
        const int column = FModel->FieldColumn(field);
        if (column >= 0)
            FGrid->setColumnHidden(column, true);
    }
    // Caps every column at 100 pixels.
    for (int c = 0; c < FModel->columnCount(); ++c)
        if (FGrid->columnWidth(c) > 100)
            FGrid->setColumnWidth(c, 100);
}

void TForm_InfoEdit::titleClick(int column)
{
    TDataSet* ds = FEdit->DataSet();
    const QString field = FModel->ColumnField(column);
    // Sorting happens only in browse state, so a row being edited or inserted is never re-sorted.
    if (!ds->Active() || field.isEmpty() || ds->State() != TDataSet::dsBrowse)
        return;
    // A field already sorted ascending (compared case-insensitively) turns descending. Any other
    // field, or a descending one, sorts ascending.
    const bool descending = ds->SortField().compare(field, Qt::CaseInsensitive) == 0
        && ds->SortOrder() == Qt::AscendingOrder;
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    ds->SetSort(field, order);
    FGrid->horizontalHeader()->setSortIndicator(column, order);
    FGrid->horizontalHeader()->setSortIndicatorShown(true);
}

void TForm_InfoEdit::currentChanged()
{
    TDataSet* ds = FEdit->DataSet();
    // Set while this method moves the grid, so the grid's currentRowChanged handler ignores the
    // move.
    FSyncing = true;
    if (ds->Active() && ds->RecNo() >= 0 && ds->RecNo() < FModel->rowCount()) {
        const QModelIndex index = FModel->index(ds->RecNo(), qMax(0, FGrid->currentIndex().column()));
        FGrid->setCurrentIndex(index);
        FGrid->scrollTo(index);
    }
    FSyncing = false;
    lockControls();
    updateButtons();
}

void TForm_InfoEdit::lockControls()
{
    if (!FEdit->IsUsers())
        return;
    TDataSet* ds = FEdit->DataSet();
    // Controls are named TABLE_FIELD, and combos TABLE_FIELD_COMBO; both names are looked up.
    const QString prefix = FEdit->Table().toUpper() + QLatin1Char('_');
    for (const QString& field : TInfoEdit::ManagerFields()) {
        const bool locked = ds->IsReadOnly(field);
        for (const QString& suffix : {QStringLiteral("_COMBO"), QString()}) {
            QWidget* control = TFormBuilder::FindControl(this, prefix + field + suffix);
            // A line edit becomes read-only so its text stays selectable; other controls are
            // disabled.
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                edit->setReadOnly(locked);
            else if (control)
                control->setEnabled(!locked);
        }
    }
}

void TForm_InfoEdit::updateButtons()
{
    TDataSet* ds = FEdit->DataSet();
    const bool editing = ds->State() == TDataSet::dsEdit || ds->State() == TDataSet::dsInsert;
    const int row = ds->RecNo();
    const int rows = ds->Active() ? ds->RecordCount() : 0;
    FFirst->setEnabled(rows > 0 && row > 0);
    FPrior->setEnabled(rows > 0 && row > 0);
    FNext->setEnabled(rows > 0 && row < rows - 1);
    FLast->setEnabled(rows > 0 && row < rows - 1);
    FDelete->setEnabled(rows > 0 && FEdit->MayDeleteCurrent());
    // The grid is disabled during an edit or insert, so the row cannot be changed through it.
    FGrid->setEnabled(!editing);
    if (FPanel)
        FPanel->setEnabled(ds->Active() && (rows > 0 || editing));
}

void TForm_InfoEdit::focusField(const QString& field)
{
    const QString name = FEdit->Table().toUpper() + QLatin1Char('_') + field;
    // The combo of a field is preferred over its plain control.
    QWidget* control = TFormBuilder::FindControl(this, name + QStringLiteral("_COMBO"));
    if (!control)
        control = TFormBuilder::FindControl(this, name);
    // Hidden controls are not scrolled to or focused.
    if (control && control->isVisible()) {
        FScroll->ensureWidgetVisible(control);
        control->setFocus();
    }
}

// ---------------------------------------------------------------------------
// buttons

bool TForm_InfoEdit::savePending(bool announce)
{
    // The controls' values are copied into the record before its state is checked.
    TFormBuilder::UpdateRecords(this);
    TDataSet* ds = FEdit->DataSet();
    // An edit that changed nothing is cancelled instead of saved.
    if (ds->State() == TDataSet::dsEdit && !ds->Modified()) {
        ds->Cancel();
        return true;
    }
    const TInfoEditResult r = FEdit->Save();
    switch (r.Step) {
    case TInfoEditResult::Nothing:
        return true;
    case TInfoEditResult::Saved:
        if (announce)
            Messages::ShowInfo(TInfoEdit::SavedText);
        currentChanged();
        return true;
    case TInfoEditResult::Invalid:
    case TInfoEditResult::Refused:
        Messages::ShowWarning(r.Message);
        // Focus goes to the field named in the result so the user can correct it.
        if (!r.Field.isEmpty())
            focusField(r.Field);
        return false;
    case TInfoEditResult::Failed:
        WriteLog(QStringLiteral("TForm_InfoEdit.Button_SaveClick: ") + r.Message);
        Messages::ShowError(TInfoEdit::SaveFailedText, r.Message);
        return false;
    }
    return false;
}

bool TForm_InfoEdit::SaveData()
{
    return savePending(true);
}

bool TForm_InfoEdit::MoveTo(int where)
{
    if (!savePending(false))
        return false;
    TDataSet* ds = FEdit->DataSet();
    switch (where) {
    case 0: ds->First(); break;
    case 1: ds->Prior(); break;
    case 2: ds->Next(); break;
    default: ds->Last(); break;
    }
    // The grid follows the new record and the buttons are updated.
    currentChanged();
    return true;
}

bool TForm_InfoEdit::AddRow()
{
    if (!savePending(false))
        return false;
    if (!FEdit->Append()) {
        Messages::ShowWarning(FEdit->LastError());
        return false;
    }
    currentChanged();
    // Focus goes to the first writable field in input order; entries are trimmed and blank ones
    // skipped.
    if (TTableInfo* info = FEdit->Info())
        for (const QString& cell : info->FInputOrder)
            if (!cell.trimmed().isEmpty() && !FEdit->DataSet()->IsReadOnly(cell.trimmed())) {
                focusField(cell.trimmed());
                break;
            }
    return true;
}

bool TForm_InfoEdit::DeleteRow()
{
    TDataSet* ds = FEdit->DataSet();
    if (!ds->Active() || ds->IsEmpty())
        return false;
    // A manager's row is refused before the confirmation is asked.
    if (FEdit->IsManagerRow()) {
        Messages::ShowInfo(TInfoEdit::NoManagerDelete);
        return false;
    }
    // "No" is the default answer.
    if (Messages::Ask(QStringLiteral("确定要删除该条记录吗？"), QStringLiteral("警告"), Messages::TButtons::YesNo,
                      Messages::TAnswer::No)
        != Messages::TAnswer::Yes)
        return false;
    const TInfoEditResult r = FEdit->DeleteCurrent();
    if (r.Step == TInfoEditResult::Refused)
        Messages::ShowInfo(r.Message);
    else if (r.Step == TInfoEditResult::Failed)
        Messages::ShowError(QStringLiteral("数据删除失败"), r.Message);
    currentChanged();
    // True only when the row was deleted.
    return r.Step == TInfoEditResult::Saved;
}

void TForm_InfoEdit::SearchRows()
{
    if (!FEdit->IsUsers() || !savePending(false))
        return;
    const std::optional<QString> text =
        Messages::InputCombo(QStringLiteral("输入"), QStringLiteral("请输入要查询的员工编码或姓名"));
    if (!text)
        return;
    // A failed search shows its error, and the grid is still resynced.
    if (!FEdit->OpenRows(TInfoEdit::SearchCondition(*text)))
        Messages::ShowWarning(FEdit->LastError());
    currentChanged();
}

void TForm_InfoEdit::ToggleAllStaff()
{
    if (!FAll || !savePending(false))
        return;
    // Flips the in-office filter, and the button text changes with it.
    FEdit->SetOnlyInOffice(!FEdit->OnlyInOffice());
    FAll->setText(FEdit->OnlyInOffice() ? QStringLiteral("在职/全部") : QStringLiteral("全部/在职"));
    currentChanged();
}

void TForm_InfoEdit::DefineFields()
{
    if (!DefineFieldsHandler || !savePending(false))
        return;
    // A false return from the handler leaves the current form as it is.
    if (!DefineFieldsHandler(FData, FEdit->Table(), this))
        return;
    if (TTableInfo* info = FEdit->Info())
        info->InitData();
    // The form and the grid follow the new definition: the old form goes before the
    // rows it is bound to.
    const QString condition = FEdit->Condition();
    const bool onlyInOffice = FEdit->OnlyInOffice();
    delete FScroll->takeWidget();
    FPanel = nullptr;
    auto fresh = std::make_unique<TInfoEdit>(FData, FEdit->Table());
    // The model moves to the new dataset before the move below destroys the old TInfoEdit and its
    // dataset.
    FModel->SetDataSet(fresh->DataSet());
    FEdit = std::move(fresh);
    // The new dataset's signals are connected; the old dataset's connections end when it is
    // destroyed.
    connectDataSet();
    // The in-office filter and the row condition are carried over from the old TInfoEdit.
    FEdit->SetOnlyInOffice(onlyInOffice);
    if (!FEdit->OpenRows(condition))
        WriteLog(QStringLiteral("TForm_InfoEdit.OpenQuery: ") + FEdit->LastError());
    setWindowTitle(FEdit->Caption());
    buildForm();
    setupGrid();
    RefreshCombos(this, FData);
    currentChanged();
}

// ---------------------------------------------------------------------------
// window events

// "退出(&C)", the title bar and Escape: a pending edit is offered for saving first.
void TForm_InfoEdit::reject()
{
    TFormBuilder::UpdateRecords(this);
    TDataSet* ds = FEdit->DataSet();
    // A modified edit or any insert counts as pending; an unmodified edit is simply cancelled
    // below.
    const bool pending = (ds->State() == TDataSet::dsEdit && ds->Modified()) || ds->State() == TDataSet::dsInsert;
    if (pending) {
        const Messages::TAnswer answer = Messages::Ask(QStringLiteral("数据没有保存。要保存吗？"), QStringLiteral("警告"),
                                                       Messages::TButtons::YesNoCancel);
        if (answer == Messages::TAnswer::Cancel)
            return;
        // A failed save keeps the dialog open.
        if (answer == Messages::TAnswer::Yes && !savePending(false))
            return;
        if (answer == Messages::TAnswer::No)
            ds->Cancel();
    } else if (ds->State() == TDataSet::dsEdit) {
        ds->Cancel();
    }
    // The dataset is closed before the dialog closes.
    ds->Close();
    QDialog::reject();
}

void TForm_InfoEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The combos are refreshed each time the dialog is shown.
    RefreshCombos(this, FData);
}

bool TForm_InfoEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses count, and only while this dialog is visible.
    if (event->type() != QEvent::KeyPress || !isVisible())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets inside this dialog are handled.
    if (!widget || widget->window() != this || !isAncestorOf(widget))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F3) {
        auto* combo = qobject_cast<TDBComboBox*>(widget);
        // The parent is checked too, because focus may sit in a combo's child widget.
        if (!combo && widget->parentWidget())
            combo = qobject_cast<TDBComboBox*>(widget->parentWidget());
        if (!combo)
            return false;
        Messages::ShowInfo(QStringLiteral("下拉列表编号：%1").arg(combo->ListCode()));
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter is left to lists, grids and text editors, and then to buttons.
    for (QWidget* w = widget; w && w != this; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
            return false;
    if (qobject_cast<QPushButton*>(widget))
        return false;
    // Enter moves focus to the next control, Shift+Enter to the previous one.
    focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
    return true;
}
