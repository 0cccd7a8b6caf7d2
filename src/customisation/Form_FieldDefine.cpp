/*
 * Implements the table layout dialog. The constructor builds a table drop-down, an outer tab
 * holding the layout editor with an extra caption page, and the buttons. LoadTable resolves the
 * table's info, reopens that table's Dictionary rows in a data set and gives the editor the input
 * order and display fields. Grid edits post through the data set and set FChanged, and new columns
 * go through the definition object, then refresh the in-memory table info and reopen the
 * dictionary. Save posts any pending row before storing the editor's layout and the caption
 * together, and done cleans up whichever way the window closes.
 */
#include "customisation/Form_FieldDefine.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "customisation/Form_FieldEdit.h"
#include "customisation/LayoutEditor.h"
#include "customisation/LayoutText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

TForm_FieldDefine::TForm_FieldDefine(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
    , FDefinition(data)
{
    setObjectName(QStringLiteral("Form_FieldDefine"));
    setWindowTitle(QStringLiteral("页面布局定义"));
    auto* main = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("表名："), this));
    FTableBox = new QComboBox(this);
    FTableBox->setObjectName(QStringLiteral("ComboBox_Table"));
    // Each item shows the caption at the same index, falling back to the table name when the
    // captions list is shorter. The name is kept as item data so LoadTable and Save can find the
    // item by name.
    if (TTableInfos* infos = FData ? FData->TableInfos() : nullptr)
        for (int i = 0; i < infos->FTables.size(); ++i)
            FTableBox->addItem(infos->FTableCaptions.value(i, infos->FTables.at(i)), infos->FTables.at(i));
    top->addWidget(FTableBox);
    top->addStretch();
    main->addLayout(top);

    FOuter = new QTabWidget(this);
    FOuter->setObjectName(QStringLiteral("PageControl_Table"));
    FEditor = new TLayoutEditor(FOuter);
    FOuter->addTab(FEditor, QString());
    main->addWidget(FOuter, 1);

    // The caption page is parented to the editor's own tab widget, so it sits beside the editor's
    // pages, and Save can switch to it when the new caption is blank.
    FNamePage = new QWidget(FEditor->Pages());
    auto* names = new QFormLayout(FNamePage);
    FOldName = new QLineEdit(FNamePage);
    FOldName->setObjectName(QStringLiteral("Edit_OldName"));
    FOldName->setReadOnly(true);
    FNewName = new QLineEdit(FNamePage);
    FNewName->setObjectName(QStringLiteral("Edit_NewName"));
    FNewName->setMaxLength(50);
    names->addRow(QStringLiteral("原表名："), FOldName);
    names->addRow(QStringLiteral("修改为："), FNewName);
    FEditor->Pages()->addTab(FNamePage, QStringLiteral("表名"));

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* add = button(QStringLiteral("增加字段"), "Button_AddField");
    buttons->addStretch();
    QPushButton* save = button(QStringLiteral("保存"), "Button_Save");
    QPushButton* ok = button(QStringLiteral("确定(&O)"), "BitBtn_OK");
    QPushButton* cancel = button(QStringLiteral("退出(&C)"), "BitBtn_Cancel");
    main->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { AddField(); });
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    connect(ok, &QPushButton::clicked, this, &TForm_FieldDefine::accept);
    connect(cancel, &QPushButton::clicked, this, &TForm_FieldDefine::reject);
    // Choosing another table reloads everything. LoadTable sets FLoading while it selects the item
    // itself, so that selection does not trigger a second load.
    connect(FTableBox, &QComboBox::currentIndexChanged, this, &TForm_FieldDefine::tableChosen);
    // Editing starts on a click of an already selected cell or on a key press. This leaves a
    // double click free for the new-column dialog connected below.
    FEditor->DictionaryGrid()->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                               | QAbstractItemView::AnyKeyPressed);
    connect(FEditor->DictionaryGrid(), &QTableView::doubleClicked, this, [this] { AddColumn(); });
    resize(860, 600);
}

TForm_FieldDefine::~TForm_FieldDefine() = default;

bool TForm_FieldDefine::Execute(TQData* data, const QString& table, QWidget* parent,
                                QList<QPair<QString, QString>>* renames)
{
    TForm_FieldDefine window(data, parent);
    // An empty name falls back to table "cm". The window is never shown when the table cannot be
    // loaded.
    if (!window.LoadTable(table.isEmpty() ? QStringLiteral("cm") : table))
        return false;
    window.exec();
    // Renames are copied out even when the window was cancelled, because Save may already have
    // stored captions before the user pressed cancel.
    if (renames)
        *renames = window.Renames();
    return window.Changed();
}

bool TForm_FieldDefine::openDictionary()
{
    // The data set is created once and reused for every table loaded. Its callbacks are bound only
    // at creation.
    if (!FDictionary) {
        FDictionary = new TDataSet(FData->adocMain(), this);
        FDictionary->OnFieldChange = [this](TDataSet& ds, const QString& field) { dictionaryFieldChanged(ds, field); };
        // Any posted dictionary row counts as a change, so Execute returns true and done refreshes
        // the table info.
        FDictionary->AfterPost = [this](TDataSet&) { FChanged = true; };
    }
    FDictionary->SetSQL(QStringLiteral("select * from Dictionary where TableName=") + SqlText::Quoted(FTable)
                        + QStringLiteral(" order by id"));
    FDictionary->SetUpdateTable(QStringLiteral("dictionary"), {QStringLiteral("id")}, QStringLiteral("id"));
    if (!FDictionary->Open()) {
        Messages::ShowWarning(FDictionary->LastError());
        return false;
    }
    // The editor receives the data set itself, so grid edits go straight into its rows, together
    // with the user lists for its pick list.
    FEditor->SetDictionary(FDictionary, FDefinition.UserLists());
    return true;
}

bool TForm_FieldDefine::LoadTable(const QString& table)
{
    // Names that fail FieldKinds::IsPlainName are refused before any SQL is built from them, as
    // are tables without table info.
    if (!FData || !FieldKinds::IsPlainName(table))
        return false;
    TTableInfo* info = FData->TableInfos() ? FData->TableInfos()->GetTableInfo(table) : nullptr;
    if (!info)
        return false;
    FLoading = true;
    // FTable is stored lower-cased while the drop-down is searched with the name as given.
    // Qt::MatchFixedString without MatchCaseSensitive makes that search case-insensitive.
    FTable = table.toLower();
    const int index = FTableBox->findData(table, Qt::UserRole, Qt::MatchFixedString);
    if (index >= 0)
        FTableBox->setCurrentIndex(index);
    FLoading = false;
    // Save compares the new-name field against FCaption to detect a rename.
    FCaption = info->FDisplayName;
    FOuter->setTabText(0, FCaption);
    FOldName->setText(FCaption);
    FNewName->setText(FCaption);
    if (!openDictionary())
        return false;
    FEditor->SetInputOrder(info->FInputOrder);
    FEditor->SetDisplayFields(info->FDisplayFields);
    return true;
}

void TForm_FieldDefine::tableChosen(int index)
{
    // An index of -1 arrives when the drop-down has no current item.
    if (FLoading || index < 0)
        return;
    LoadTable(FTableBox->itemData(index).toString());
}

// A field turned into a drop-down without a list gets a new list of its own.
void TForm_FieldDefine::dictionaryFieldChanged(TDataSet& ds, const QString& field)
{
    // Only a change of datatype to combo (in any case) goes further.
    if (field.compare(QLatin1String("datatype"), Qt::CaseInsensitive) != 0
        || ds.AsString(QStringLiteral("datatype")).compare(QLatin1String("combo"), Qt::CaseInsensitive) != 0)
        return;
    const QString code = ds.AsString(QStringLiteral("displayitem")).trimmed();
    // An empty or "0" display item means no list is attached yet. Any other code, such as "12", is
    // left as it is.
    if (!code.isEmpty() && code != QLatin1String("0"))
        return;
    const int id = FDefinition.NewUserList(FTable, ds.AsString(QStringLiteral("fieldname")),
                                           ds.AsString(QStringLiteral("displayname")));
    if (id < 0) {
        Messages::ShowWarning(FDefinition.LastError());
        return;
    }
    ds.SetValue(QStringLiteral("displayitem"), id);
    // the new list joins the pick list once the row is stored
    QTimer::singleShot(0, this, [this] {
        if (FDictionary && FDictionary->State() == TDataSet::dsBrowse)
            FEditor->SetDictionary(FDictionary, FDefinition.UserLists());
    });
}

bool TForm_FieldDefine::AddField(const std::optional<QString>& caption)
{
    // A given caption skips the input box. A cancelled box or a blank answer returns false without
    // touching the database.
    const std::optional<QString> text =
        caption ? caption : Messages::InputCombo(QStringLiteral("输入"), QStringLiteral("请输入要增加的字段名称"));
    if (!text || text->trimmed().isEmpty())
        return false;
    // An empty column name means the definition refused the field, with the reason in LastError.
    const QString name = FDefinition.AddTextField(FTable, text->trimmed());
    if (name.isEmpty()) {
        Messages::ShowWarning(FDefinition.LastError());
        return false;
    }
    return columnAdded();
}

bool TForm_FieldDefine::AddColumn(const std::optional<TNewColumn>& column)
{
    // The shared dialog shows its own warning. An empty name means the user cancelled or the
    // column was refused.
    if (TForm_FieldEdit::AddColumn(FData, &FDefinition, FTable, column, this).isEmpty())
        return false;
    return columnAdded();
}

// The table's dictionary in memory and the grid follow a new column.
bool TForm_FieldDefine::columnAdded()
{
    // The flag is set before reopening, so the caller refreshes even if reopening fails. InitData
    // reloads the in-memory table info so it includes the new column.
    FChanged = true;
    if (TTableInfo* info = FData->TableInfos() ? FData->TableInfos()->GetTableInfo(FTable) : nullptr)
        info->InitData();
    return openDictionary();
}

bool TForm_FieldDefine::Save()
{
    // A blank caption is checked before anything is written, so nothing at all is stored in that
    // case.
    const QString caption = FNewName->text().trimmed();
    if (caption.isEmpty()) {
        FEditor->Pages()->setCurrentWidget(FNamePage);
        Messages::ShowWarning(QStringLiteral("新表名不能为空。"));
        return false;
    }
    // A row still being edited in the grid is posted first, so its values are in the database
    // before the layout is saved. If posting fails, the error is logged and the save stops.
    if (FDictionary && (FDictionary->State() == TDataSet::dsEdit || FDictionary->State() == TDataSet::dsInsert)
        && !FDictionary->Post()) {
        WriteLog(QStringLiteral("TForm_FieldDefine.BitBtn_OKClick：") + FDictionary->LastError());
        Messages::ShowWarning(QStringLiteral("数据保存失败。"));
        return false;
    }
    TLayoutSave save;
    save.Table = FTable;
    save.InputOrderText = FEditor->InputOrderText();
    save.DisplayFields = FEditor->DisplayFields();
    save.OldCaption = FCaption;
    save.NewCaption = caption;
    // The layout and the caption change are stored in one call. OldCaption identifies the caption
    // being replaced.
    if (!FDefinition.SaveLayout(save)) {
        WriteLog(QStringLiteral("TForm_FieldDefine.BitBtn_OKClick：") + FDefinition.LastError());
        Messages::ShowWarning(QStringLiteral("数据保存失败。"));
        return false;
    }
    FChanged = true;
    // Each rename appends one pair, so renaming A to B and then B to C records (A,B) and (B,C).
    // The drop-down, tab and old-name field follow the new caption, so a later save compares
    // against it.
    if (caption != FCaption) {
        FRenames.append({FCaption, caption});
        const int index = FTableBox->findData(FTable, Qt::UserRole, Qt::MatchFixedString);
        if (index >= 0)
            FTableBox->setItemText(index, caption);
        FCaption = caption;
        FOuter->setTabText(0, caption);
        FOldName->setText(caption);
    }
    return true;
}

void TForm_FieldDefine::accept()
{
    // The window closes only when Save succeeds. Otherwise it stays open with the warning already
    // shown.
    if (Save())
        QDialog::accept();
}

void TForm_FieldDefine::done(int result)
{
    // done runs on OK, cancel and closing the window. A row still in edit or insert state is
    // discarded here.
    if (FDictionary && FDictionary->State() != TDataSet::dsBrowse && FDictionary->State() != TDataSet::dsInactive)
        FDictionary->Cancel();
    // List -8 is reloaded only when the window is accepted.
    if (result == QDialog::Accepted && FData)
        FData->LoadList(-8, true);
    // kinds, lists and flags typed into the grid are stored row by row
    if (FChanged && FData && FData->TableInfos())
        if (TTableInfo* info = FData->TableInfos()->GetTableInfo(FTable))
            info->InitData();
    QDialog::done(result);
}
