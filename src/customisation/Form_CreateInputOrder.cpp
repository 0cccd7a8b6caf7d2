#include "Form_CreateInputOrder.h"

#include "InputOrderDesign.h"
#include "InputOrderScript.h"
#include "InputOrderViews.h"

#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SafeFile.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/FormLayout.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

using namespace InputOrderViews;

namespace {

constexpr int kGridRows = 50;
constexpr int kGridColumns = 3;
constexpr int kColField = 0, kColCaption = 1, kColType = 2, kColList = 3, kColNotNull = 4, kColImportant = 5;

// The field kinds of the type column: caption and the DataType word stored.
const QList<std::pair<QString, QString>>& kinds()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("只读"), QString()},           {QStringLiteral("文本"), QStringLiteral("string")},
        {QStringLiteral("整数"), QStringLiteral("int")}, {QStringLiteral("数字"), QStringLiteral("numeric")},
        {QStringLiteral("逻辑"), QStringLiteral("check")}, {QStringLiteral("下拉"), QStringLiteral("combo")},
        {QStringLiteral("颜色"), QStringLiteral("color")}, {QStringLiteral("日期"), QStringLiteral("date")},
        {QStringLiteral("多行文本"), QStringLiteral("memo")}};
    return list;
}

QStringList splitLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QPushButton* button(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

std::function<QString(QWidget*, const QString&)> TForm_CreateInputOrder::ChooseFolder =
    [](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("请选择目录"), start);
    };

bool TForm_CreateInputOrder::Execute(TQData* data, QWidget* parent)
{
    const QString folder = ChooseFolder ? ChooseFolder(parent, Paths::DataDir()) : QString();
    if (folder.isEmpty())
        return false;
    TForm_CreateInputOrder form(data, parent);
    if (!form.Open(folder))
        return false;
    return form.exec() == QDialog::Accepted;
}

TForm_CreateInputOrder::TForm_CreateInputOrder(TQData* data, QWidget* parent)
    : QDialog(parent), FData(data), FDesign(std::make_unique<TInputOrderDesign>())
{
    setObjectName(QStringLiteral("Form_CreateInputOrder"));
    setWindowTitle(QStringLiteral("页面布局定义"));
    resize(900, 600);
    if (FData) {
        // "下拉类型": the user lists by title
        const QStringList titles = splitLines(FData->GetListItems(-8));
        const QStringList codes = splitLines(FData->GetListValues(-8));
        QList<std::pair<QString, QString>> lists;
        for (int i = 0; i < titles.size() && i < codes.size(); ++i)
            lists.append({titles[i], codes[i]});
        std::stable_sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [title, code] : lists) {
            FListTitles << title;
            FListCodes << code;
        }
    }
    build();
}

TForm_CreateInputOrder::~TForm_CreateInputOrder() = default;

void TForm_CreateInputOrder::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("表："), this));
    FTables = new QComboBox(this);
    FTables->setObjectName(QStringLiteral("ComboBox_Table"));
    FTables->setMinimumWidth(160);
    top->addWidget(FTables);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("目标数据库："), this));
    FEngine = new QComboBox(this);
    FEngine->setObjectName(QStringLiteral("ComboBox_Engine"));
    FEngine->addItem(QStringLiteral("SQLite"), QStringLiteral("sqlite"));
    FEngine->addItem(QStringLiteral("PostgreSQL"), QStringLiteral("postgres"));
    FEngine->setCurrentIndex(FData && !FData->FileMode() ? 1 : 0);
    top->addWidget(FEngine);
    top->addStretch();
    layout->addLayout(top);

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl"));
    FPages->addTab(buildDisplayPage(), QStringLiteral("显示顺序"));
    FPages->addTab(buildInputPage(), QStringLiteral("录入顺序"));
    FPages->addTab(buildCaptionPage(), QStringLiteral("表名"));
    layout->addWidget(FPages, 1);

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
    connect(preview, &QPushButton::clicked, this, [this] { Preview(); });
    connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FTables, &QComboBox::activated, this, [this](int index) {
        const QString table = FTables->itemData(index).toString();
        if (table == FTable)
            return;
        // the layout of the table left behind stays as edited
        if (!FTable.isEmpty() && !ApplyLayout()) {
            FTables->setCurrentIndex(FTables->findData(FTable));
            return;
        }
        LoadTable(table);
    });
}

QWidget* TForm_CreateInputOrder::buildDisplayPage()
{
    auto* page = new QSplitter(Qt::Horizontal);
    FDictionaryGrid = new TDictionaryGrid(page);
    FDictionaryGrid->setObjectName(QStringLiteral("DBGrid_Dictionary"));
    FDictionaryGrid->setColumnCount(6);
    FDictionaryGrid->setHorizontalHeaderLabels({QStringLiteral("字段名"), QStringLiteral("显示标题"), QStringLiteral("字段类型"),
                                                QStringLiteral("下拉类型"), QStringLiteral("非空"), QStringLiteral("重要")});
    FDictionaryGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FDictionaryGrid->setColumnWidth(kColField, 150);
    FDictionaryGrid->setColumnWidth(kColCaption, 110);
    FDictionaryGrid->setColumnWidth(kColType, 90);
    FDictionaryGrid->setColumnWidth(kColList, 110);
    FDictionaryGrid->setColumnWidth(kColNotNull, 40);
    FDictionaryGrid->setColumnWidth(kColImportant, 40);
    FDisplayList = new TDisplayList(page);
    FDisplayList->setObjectName(QStringLiteral("ListBox_Display"));
    page->addWidget(FDictionaryGrid);
    page->addWidget(FDisplayList);
    page->setStretchFactor(0, 3);
    page->setStretchFactor(1, 1);

    connect(FDictionaryGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { dictionaryItemChanged(item); });
    FDictionaryGrid->OnDrop = [this](const TDrag& drag) {
        delete FDisplayList->takeItem(drag.Value.toInt());
    };
    FDictionaryGrid->OnShow = [this](int row) {
        if (QTableWidgetItem* name = FDictionaryGrid->item(row, kColField))
            dropOnDisplay({QStringLiteral("dict"), name->text()}, FDisplayList->count());
    };
    FDisplayList->OnDrop = [this](const TDrag& drag, int row) { dropOnDisplay(drag, row); };
    FDisplayList->OnRemove = [this](int row) { delete FDisplayList->takeItem(row); };
    return page;
}

QWidget* TForm_CreateInputOrder::buildInputPage()
{
    auto* page = new QSplitter(Qt::Horizontal);
    FFieldList = new TFieldList(page);
    FFieldList->setObjectName(QStringLiteral("ListBox_Fields"));
    FInputGrid = new TInputGrid(page);
    FInputGrid->setObjectName(QStringLiteral("StringGrid_Input"));
    FInputGrid->setRowCount(kGridRows);
    FInputGrid->setColumnCount(kGridColumns);
    for (int c = 0; c < kGridColumns; ++c)
        FInputGrid->setColumnWidth(c, 160);
    FInputGrid->horizontalHeader()->setVisible(false);
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            FInputGrid->setItem(r, c, new QTableWidgetItem);
    page->addWidget(FFieldList);
    page->addWidget(FInputGrid);
    page->setStretchFactor(0, 1);
    page->setStretchFactor(1, 3);

    FInputGrid->OnDrop = [this](const TDrag& drag, int row, int column) { dropOnGrid(drag, row, column); };
    FInputGrid->OnClear = [this](int row, int column) {
        setCell(row, column, QString());
        markPlacedFields();
        ApplyLayout();
    };
    FFieldList->OnDrop = [this](const TDrag& drag) {
        const QStringList rc = drag.Value.split(QLatin1Char(','));
        setCell(rc.value(0).toInt(), rc.value(1).toInt(), QString());
        markPlacedFields();
        ApplyLayout();
    };
    FFieldList->OnPick = [this](const QString& caption) {
        const QModelIndex at = FInputGrid->currentIndex();
        if (at.isValid()) {
            dropOnGrid({QStringLiteral("field"), caption}, at.row(), at.column());
            FInputGrid->setCurrentCell(at.row() + (at.column() + 1) / kGridColumns, (at.column() + 1) % kGridColumns);
        }
    };
    return page;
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
    fillDictionaryGrid();
    fillFieldList();
    fillInputGrid(FDesign->InputCells(table, kGridRows * kGridColumns));
    markPlacedFields();
    fillDisplayList(FDesign->DisplayOrder(table));
    FOldCaption->setText(FDesign->TableCaption(table));
    FNewCaption->setText(FDesign->TableCaption(table));
}

void TForm_CreateInputOrder::fillDictionaryGrid()
{
    FFilling = true;
    TDataSet* dict = FDesign->Dictionary();
    FDictionaryGrid->clearContents();
    FDictionaryGrid->setRowCount(dict->RecordCount());
    for (int r = 0; r < dict->RecordCount(); ++r) {
        const auto text = [&](const char* field) { return TDataSet::FormatValue(dict->Value(r, dict->FieldIndex(QLatin1String(field)))); };
        FDictionaryGrid->setItem(r, kColField, new QTableWidgetItem(text("fieldname")));
        FDictionaryGrid->setItem(r, kColCaption, new QTableWidgetItem(text("displayname")));
        for (const auto& [column, field] : {std::pair{kColNotNull, "notnull"}, std::pair{kColImportant, "important"}}) {
            auto* check = new QTableWidgetItem;
            check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            const QString value = text(field);
            check->setCheckState(!value.isEmpty() && value != QLatin1String("0") ? Qt::Checked : Qt::Unchecked);
            FDictionaryGrid->setItem(r, column, check);
        }
        // type: the kind captions, storing the words
        auto* type = new QComboBox;
        type->setObjectName(QStringLiteral("ComboBox_Type"));
        for (const auto& [caption, word] : kinds())
            type->addItem(caption, word);
        const QString word = text("datatype").toLower();
        int at = type->findData(word);
        if (at < 0) {
            type->addItem(word, word);
            at = type->count() - 1;
        }
        type->setCurrentIndex(at);
        FDictionaryGrid->setCellWidget(r, kColType, type);
        connect(type, &QComboBox::activated, this, [this, type, r] {
            TDataSet* d = FDesign->Dictionary();
            if (d->SetRecNo(r) && d->Edit() && d->SetValue(QStringLiteral("datatype"), type->currentData().toString()))
                d->Post();
        });
        // list: the user lists by title, storing the codes
        auto* list = new QComboBox;
        list->setObjectName(QStringLiteral("ComboBox_List"));
        list->addItem(QString(), QString());
        for (int i = 0; i < FListTitles.size(); ++i)
            list->addItem(FListTitles[i], FListCodes[i]);
        const QString code = text("displayitem");
        int listAt = list->findData(code);
        if (listAt < 0 && !code.isEmpty()) {
            list->addItem(code, code);
            listAt = list->count() - 1;
        }
        list->setCurrentIndex(qMax(0, listAt));
        FDictionaryGrid->setCellWidget(r, kColList, list);
        connect(list, &QComboBox::activated, this, [this, list, r] {
            TDataSet* d = FDesign->Dictionary();
            const QString value = list->currentData().toString();
            if (d->SetRecNo(r) && d->Edit() && d->SetValue(QStringLiteral("displayitem"), value.isEmpty() ? QVariant() : QVariant(value)))
                d->Post();
        });
    }
    FFilling = false;
}

void TForm_CreateInputOrder::dictionaryItemChanged(QTableWidgetItem* item)
{
    if (FFilling || !item)
        return;
    TDataSet* dict = FDesign->Dictionary();
    if (!dict->SetRecNo(item->row()) || !dict->Edit())
        return;
    const QString oldName = dict->AsString(QStringLiteral("fieldname"));
    bool ok = true;
    switch (item->column()) {
    case kColField:
        ok = dict->SetValue(QStringLiteral("fieldname"), item->text().trimmed());
        // the grid's cells follow the field to its new name
        for (int i = 0; ok && i < kGridRows * kGridColumns; ++i) {
            QTableWidgetItem* cell = FInputGrid->item(i / kGridColumns, i % kGridColumns);
            if (cell->data(Qt::UserRole).toString().compare(oldName, Qt::CaseInsensitive) == 0)
                cell->setData(Qt::UserRole, item->text().trimmed());
        }
        break;
    case kColCaption:
        ok = dict->SetValue(QStringLiteral("displayname"), item->text());
        break;
    case kColNotNull:
    case kColImportant:
        ok = dict->SetValue(QLatin1String(item->column() == kColNotNull ? "notnull" : "important"),
                            item->checkState() == Qt::Checked ? 1 : 0);
        break;
    default:
        break;
    }
    if (!ok || !dict->Post()) {
        Messages::ShowWarning(QStringLiteral("数据保存失败。"));
        dict->Cancel();
        return;
    }
    if (item->column() == kColCaption || item->column() == kColField) {
        // the grid keeps field names: its captions and the field list are drawn again
        const QStringList cells = gridCells();
        fillFieldList();
        fillInputGrid(cells);
        markPlacedFields();
        ApplyLayout();
    }
}

void TForm_CreateInputOrder::fillFieldList()
{
    FFieldList->clear();
    FFieldList->addItems(FDesign->FieldCaptions(FTable));
}

void TForm_CreateInputOrder::fillInputGrid(const QStringList& cells)
{
    for (int i = 0; i < kGridRows * kGridColumns; ++i)
        setCell(i / kGridColumns, i % kGridColumns, cells.value(i));
}

void TForm_CreateInputOrder::fillDisplayList(const QStringList& fields)
{
    FDisplayList->clear();
    FDisplayList->addItems(fields);
}

// The cells' captions as the dictionary has them now (a cell keeps its field's name).
QStringList TForm_CreateInputOrder::gridCells() const
{
    QStringList cells;
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            cells << FDesign->CaptionOfField(FTable, FInputGrid->item(r, c)->data(Qt::UserRole).toString());
    return cells;
}

QStringList TForm_CreateInputOrder::displayFields() const
{
    QStringList fields;
    for (int i = 0; i < FDisplayList->count(); ++i)
        fields << FDisplayList->item(i)->text();
    return fields;
}

void TForm_CreateInputOrder::markPlacedFields()
{
    const QStringList cells = gridCells();
    for (int i = 0; i < FFieldList->count(); ++i) {
        QListWidgetItem* item = FFieldList->item(i);
        item->setForeground(cells.contains(item->text()) ? QColor(Qt::blue) : QColor(Qt::black));
    }
}

void TForm_CreateInputOrder::setCell(int row, int column, const QString& caption)
{
    if (QTableWidgetItem* item = FInputGrid->item(row, column)) {
        const QString field = FDesign->FieldOfCaption(FTable, caption);
        item->setText(field.isEmpty() ? QString() : caption);
        item->setData(Qt::UserRole, field);
    }
}

void TForm_CreateInputOrder::dropOnGrid(const TDrag& drag, int row, int column)
{
    if (drag.Kind == QLatin1String("field")) {
        setCell(row, column, drag.Value);
    } else if (drag.Kind == QLatin1String("cell")) {
        const QStringList rc = drag.Value.split(QLatin1Char(','));
        QTableWidgetItem* from = FInputGrid->item(rc.value(0).toInt(), rc.value(1).toInt());
        QTableWidgetItem* to = FInputGrid->item(row, column);
        if (!from || !to || from == to)
            return;
        const QString text = to->text();
        const QVariant field = to->data(Qt::UserRole);
        to->setText(from->text());
        to->setData(Qt::UserRole, from->data(Qt::UserRole));
        from->setText(text);
        from->setData(Qt::UserRole, field);
    }
    markPlacedFields();
    ApplyLayout();
}

void TForm_CreateInputOrder::dropOnDisplay(const TDrag& drag, int row)
{
    QString field;
    if (drag.Kind == QLatin1String("dict")) {
        field = drag.Value;
        const QList<QListWidgetItem*> present = FDisplayList->findItems(field, Qt::MatchFixedString);
        for (QListWidgetItem* item : present) {
            if (FDisplayList->row(item) < row)
                --row;
            delete FDisplayList->takeItem(FDisplayList->row(item));
        }
    } else {
        const int from = drag.Value.toInt();
        if (from < 0 || from >= FDisplayList->count())
            return;
        field = FDisplayList->item(from)->text();
        delete FDisplayList->takeItem(from);
        if (from < row)
            --row;
    }
    row = qBound(0, row, FDisplayList->count());
    FDisplayList->insertItem(row, field);
    FDisplayList->setCurrentRow(row);
}

bool TForm_CreateInputOrder::ApplyLayout()
{
    if (FTable.isEmpty())
        return false;
    QString error;
    if (!FDesign->ApplyLayout(FTable, gridCells(), displayFields(), FNewCaption->text(), &error)) {
        if (FNewCaption->text().trimmed().isEmpty())
            FPages->setCurrentIndex(2);
        Messages::ShowWarning(error);
        return false;
    }
    const int index = FTables->findData(FTable);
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
    if (!ApplyLayout())
        return;
    QString error;
    if (FDesign->AddField(FTable, *caption, &error).isEmpty()) {
        Messages::ShowWarning(error);
        return;
    }
    FDesign->ShowTable(FTable);
    fillDictionaryGrid();
    fillFieldList();
    markPlacedFields();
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
    const QStringList inputOrder = FDesign->InputOrder(FTable);
    FDesign->ShowTable(FTable);
    TFormBuilder builder(FData, FTable, FDesign->Dictionary(), inputOrder);
    const int bottom = builder.CreateControls(panel, nullptr, FDesign->Dictionary(), &inputOrder);
    panel->setMinimumSize(FormLayout::PanelWidth, qMax(bottom + 8, 40));
    scroll->setWidget(panel);
    layout->addWidget(scroll);
    if (parentWidget())
        preview.move(parentWidget()->geometry().center() - QPoint(320, 240));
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
    if (!FDesign->SaveFiles(&error)) {
        FDesign->ShowTable(FTable);
        Messages::ShowError(error);
        return false;
    }
    FDesign->ShowTable(FTable);
    std::unique_ptr<TDBClass> dialect(InputOrderScript::CreateDialect(FEngine->currentData().toString()));
    QString problems;
    const QString script = InputOrderScript::Build(FDesign->TableInfo(), FDesign->Dictionary(), *dialect, &problems);
    FDesign->ShowTable(FTable);
    if (!problems.isEmpty())
        Messages::ShowError(QStringLiteral("保存出错"), problems);
    const QString file = FDesign->Folder() + QLatin1String(InputOrderScript::FileName);
    TSafeFileWriter writer(file);
    if (!writer.Open() || !writer.Write(script.toUtf8()) || !writer.Commit()) {
        Messages::ShowError(writer.ErrorString());
        return false;
    }
    Messages::ShowInfo(QStringLiteral("软件录入界面修改成功。\r\n") + FDesign->Folder()
                       + QStringLiteral("inputorder.sql为更新表的SQL语句。"));
    accept();
    return true;
}
