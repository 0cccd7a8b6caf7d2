/*
 * Dialog for designing the input and display layout of the tables in a chosen folder and turning
 * that design into an SQL script. Execute asks for a folder, Open loads its design into
 * TInputOrderDesign and shows the first table, and the table combo switches tables through
 * LoadTable. Edits reach the design through ApplyLayout. It runs on every input-grid drop, before
 * a table switch, before adding a field, before a preview and before confirming, so each step
 * starts from the applied layout. Confirm saves the design files, builds the script for the chosen
 * engine and writes it into the folder.
 */
#include "Form_CreateInputOrder.h"

#include "FieldDefinition.h"
#include "Form_FieldEdit.h"
#include "InputOrderDesign.h"
#include "InputOrderScript.h"
#include "LayoutEditor.h"
#include "LayoutText.h"

#include "controls/FileDialogs.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SafeFile.h"
#include "core/TableInfo.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/FormLayout.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Index of the caption tab. ApplyLayout brings it forward when the new caption is blank.
constexpr int kCaptionPage = 2;

QPushButton* button(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // With autoDefault off, none of these buttons becomes the dialog's default button when it
    // takes focus.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// A replaceable hook. When it is empty or returns an empty path, Execute returns false without
// building the dialog.
std::function<QString(QWidget*, const QString&)> TForm_CreateInputOrder::ChooseFolder =
    [](QWidget* parent, const QString& start) {
        return FileDialogs::GetExistingDirectory(parent, QStringLiteral("请选择目录"), start);
    };

bool TForm_CreateInputOrder::Execute(TQData* data, QWidget* parent)
{
    const QString folder = ChooseFolder ? ChooseFolder(parent, Paths::DataDir()) : QString();
    if (folder.isEmpty())
        return false;
    TForm_CreateInputOrder form(data, parent);
    if (!form.Open(folder))
        return false;
    // This is true only when Confirm accepted. A failed Open returns false without showing the
    // window.
    return form.exec() == QDialog::Accepted;
}

TForm_CreateInputOrder::TForm_CreateInputOrder(TQData* data, QWidget* parent)
    : QDialog(parent), FData(data), FDesign(std::make_unique<TInputOrderDesign>())
{
    setObjectName(QStringLiteral("Form_CreateInputOrder"));
    setWindowTitle(QStringLiteral("页面布局定义"));
    resize(900, 600);
    if (FData) {
        // "下拉类型": the user lists, sorted by title
        const QStringList titles = LayoutText::SplitLines(FData->GetListItems(-8));
        const QStringList codes = LayoutText::SplitLines(FData->GetListValues(-8));
        for (int i = 0; i < titles.size() && i < codes.size(); ++i)
            if (!titles[i].isEmpty())
                FUserLists.append({titles[i], codes[i].toInt()});
        // Titles are sorted by plain QString comparison. The stable sort keeps equal titles in
        // list order.
        std::stable_sort(FUserLists.begin(), FUserLists.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    build();
}

TForm_CreateInputOrder::~TForm_CreateInputOrder()
{
    // the editor's model lets go of the dictionary before the design frees it
    if (FEditor)
        FEditor->SetDictionary(nullptr, {});
}

void TForm_CreateInputOrder::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* tableLabel = new QLabel(QStringLiteral("表："), this);
    FTables = new QComboBox(this);
    FTables->setObjectName(QStringLiteral("ComboBox_Table"));
    FTables->setMinimumWidth(160);
    tableLabel->setBuddy(FTables);
    top->addWidget(tableLabel);
    top->addWidget(FTables);
    top->addSpacing(16);
    auto* engineLabel = new QLabel(QStringLiteral("目标数据库："), this);
    FEngine = new QComboBox(this);
    FEngine->setObjectName(QStringLiteral("ComboBox_Engine"));
    FEngine->addItem(QStringLiteral("SQLite"), QStringLiteral("sqlite"));
    FEngine->addItem(QStringLiteral("PostgreSQL"), QStringLiteral("postgres"));
    // The engine defaults to PostgreSQL, unless there is no data module or it is in file mode.
    FEngine->setCurrentIndex(FData && !FData->FileMode() ? 1 : 0);
    engineLabel->setBuddy(FEngine);
    top->addWidget(engineLabel);
    top->addWidget(FEngine);
    top->addStretch();
    layout->addLayout(top);

    FEditor = new TLayoutEditor(this);
    FEditor->SetDisplayShowsFieldNames(true);
    FEditor->Pages()->addTab(buildCaptionPage(), QStringLiteral("表名"));
    layout->addWidget(FEditor, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* add = button(this, QStringLiteral("增加字段"), "BitBtn_AddField");
    QPushButton* preview = button(this, QStringLiteral("预览"), "BitBtn_Preview");
    QPushButton* ok = button(this, QStringLiteral("确定(&O)"), "BitBtn_OK");
    QPushButton* cancel = button(this, QStringLiteral("退出(&C)"), "BitBtn_Cancel");
    buttons->addWidget(add);
    buttons->addWidget(preview);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { AddField(); });
    connect(FEditor->DictionaryGrid(), &QTableView::doubleClicked, this, [this] { AddDatabaseColumn(); });
    connect(preview, &QPushButton::clicked, this, [this] { Preview(); });
    connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // every drop on the input grid is applied at once
    connect(FEditor, &TLayoutEditor::InputOrderChanged, this, [this] { ApplyLayout(); });
    // activated fires only on a user's choice, not on setCurrentIndex, so putting the combo back
    // below does not run this handler again.
    connect(FTables, &QComboBox::activated, this, [this](int index) {
        const QString table = FTables->itemData(index).toString();
        if (table == FTable)
            return;
        // the layout of the table left behind stays as edited
        if (!FTable.isEmpty() && !ApplyLayout()) {
            // If the apply is refused, the combo goes back to the table still being edited, and
            // its edits stay in the editor.
            FTables->setCurrentIndex(FTables->findData(FTable));
            return;
        }
        LoadTable(table);
    });
}

QWidget* TForm_CreateInputOrder::buildCaptionPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("原表名："), page), 0, 0);
    FOldCaption = new QLabel(page);
    FOldCaption->setObjectName(QStringLiteral("Label_OldName"));
    grid->addWidget(FOldCaption, 0, 1);
    auto* label = new QLabel(QStringLiteral("修改为："), page);
    grid->addWidget(label, 1, 0);
    FNewCaption = new QLineEdit(page);
    FNewCaption->setObjectName(QStringLiteral("Edit_NewName"));
    label->setBuddy(FNewCaption);
    grid->addWidget(FNewCaption, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    return page;
}

bool TForm_CreateInputOrder::Open(const QString& folder)
{
    QString error;
    if (!FDesign->Open(folder, &error)) {
        Messages::ShowWarning(error);
        return false;
    }
    setWindowTitle(QStringLiteral("页面布局定义-") + FDesign->Folder());
    FTables->clear();
    for (const QString& table : FDesign->Tables())
        FTables->addItem(FDesign->TableCaption(table), table);
    // An empty design leaves FTable empty, and every action below then returns early.
    if (FTables->count() > 0) {
        FTables->setCurrentIndex(0);
        LoadTable(FTables->itemData(0).toString());
    }
    return true;
}

void TForm_CreateInputOrder::LoadTable(const QString& table)
{
    FTable = table;
    FDesign->ShowTable(table);
    // every column of the loaded rows is the designer's to edit, captions included
    FEditor->SetDictionary(FDesign->Dictionary(), FUserLists, true);
    // Signals are blocked only while the orders are set. Loading them then does not fire
    // InputOrderChanged and apply the layout back at once.
    const QSignalBlocker quiet(FEditor);
    FEditor->SetInputOrder(FDesign->InputOrder(table));
    FEditor->SetDisplayFields(FDesign->DisplayOrder(table));
    FOldCaption->setText(FDesign->TableCaption(table));
    FNewCaption->setText(FDesign->TableCaption(table));
}

bool TForm_CreateInputOrder::ApplyLayout()
{
    if (FTable.isEmpty())
        return false;
    QString error;
    if (!FDesign->ApplyLayoutText(FTable, FEditor->InputOrderText(), FEditor->DisplayFields(), FNewCaption->text(), &error)) {
        // When the caption is blank, the caption tab is shown before the warning.
        if (FNewCaption->text().trimmed().isEmpty())
            FEditor->Pages()->setCurrentIndex(kCaptionPage);
        Messages::ShowWarning(error);
        return false;
    }
    const int index = FTables->findData(FTable);
    // The combo shows the new caption at once, before any file is saved.
    if (index >= 0)
        FTables->setItemText(index, FNewCaption->text());
    return true;
}

void TForm_CreateInputOrder::AddField()
{
    if (FTable.isEmpty())
        return;
    const std::optional<QString> caption = Messages::InputCombo(QStringLiteral("输入"), QStringLiteral("请输入要增加的字段名称"));
    if (!caption || caption->trimmed().isEmpty())
        return;
    // The current edits are applied first, so the design holds them when the field is added and
    // the table is shown again.
    if (!ApplyLayout())
        return;
    QString error;
    if (FDesign->AddField(FTable, *caption, &error).isEmpty()) {
        Messages::ShowWarning(error);
        return;
    }
    // The table is shown again and the editor reloads its fields, so the new field appears.
    FDesign->ShowTable(FTable);
    FEditor->ReloadFields();
}

bool TForm_CreateInputOrder::AddDatabaseColumn(const std::optional<TNewColumn>& column)
{
    if (FTable.isEmpty())
        return false;
    TFieldDefinition definition(FData);
    // This works on the connected database through TFieldDefinition, not on the design folder. An
    // empty name ends here with false.
    const QString name = TForm_FieldEdit::AddColumn(FData, &definition, FTable, column, this);
    if (name.isEmpty())
        return false;
    // The table's cached info is reinitialised so that it includes the new column.
    if (TTableInfo* info = FData->TableInfos() ? FData->TableInfos()->GetTableInfo(FTable) : nullptr)
        info->InitData();
    Messages::ShowInfo(QStringLiteral("字段") + name + QStringLiteral("已增加到当前数据库。"));
    return true;
}

void TForm_CreateInputOrder::Preview()
{
    if (!ApplyLayout())
        return;
    QDialog preview(this);
    preview.setObjectName(QStringLiteral("Form_Preview"));
    preview.setWindowTitle(QStringLiteral("预览"));
    preview.setFont(QFont(QStringLiteral("宋体"), 9));
    preview.resize(640, 480);
    auto* layout = new QVBoxLayout(&preview);
    auto* scroll = new QScrollArea(&preview);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel_Preview"));
    panel->resize(FormLayout::PanelWidth, 100);
    // The preview is built from the design's dictionary and input order.
    const QStringList inputOrder = FDesign->InputOrder(FTable);
    TFormBuilder builder(FData, FTable, FDesign->Dictionary(), inputOrder);
    const int bottom = builder.CreateControls(panel, nullptr, FDesign->Dictionary(), &inputOrder);
    // The panel height is the bottom of the last control plus 8, at least 40.
    panel->setMinimumSize(FormLayout::PanelWidth, qMax(bottom + 8, 40));
    scroll->setWidget(panel);
    layout->addWidget(scroll);
    // This centres the 640 by 480 preview over the parent window.
    if (parentWidget())
        preview.move(parentWidget()->geometry().center() - QPoint(320, 240));
    // A caller can set OnPreview to receive the dialog instead of having it run modally.
    if (OnPreview)
        OnPreview(preview);
    else
        preview.exec();
}

bool TForm_CreateInputOrder::Confirm()
{
    if (!ApplyLayout())
        return false;
    QString error;
    const bool saved = FDesign->SaveFiles(&error);
    // The table is shown again whether or not saving worked, and again after the script is built.
    FDesign->ShowTable(FTable);
    if (!saved) {
        Messages::ShowError(error);
        return false;
    }
    std::unique_ptr<TDBClass> dialect(InputOrderScript::CreateDialect(FEngine->currentData().toString()));
    QString problems;
    const QString script = InputOrderScript::Build(FDesign->TableInfo(), FDesign->Dictionary(), *dialect, &problems);
    FDesign->ShowTable(FTable);
    if (!problems.isEmpty())
        Messages::ShowError(QStringLiteral("保存出错"), problems);
    if (script.isEmpty())
        return false;  // the layout was refused (the message names the items)
    const QString file = FDesign->Folder() + QLatin1String(InputOrderScript::FileName);
    TSafeFileWriter writer(file);
    // Any failed step of open, write or commit shows the writer's error and keeps the dialog open.
    if (!writer.Open() || !writer.Write(script.toUtf8()) || !writer.Commit()) {
        Messages::ShowError(writer.ErrorString());
        return false;
    }
    Messages::ShowInfo(QStringLiteral("软件录入界面修改成功。\r\n") + FDesign->Folder()
                       + QStringLiteral("inputorder.sql为更新表的SQL语句。"));
    // The dialog accepts only after the file is written, so Execute returns true only when every
    // step succeeded.
    accept();
    return true;
}
