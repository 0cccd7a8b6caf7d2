/*
 * Implements the new-column dialog. A form on the left holds the name, kind, length, scale,
 * default and required flag, and a panel on the right shows the definition's user lists with the
 * items of the selected one. kindChanged enables and resets the inputs for the chosen kind. The
 * list buttons change lists through the definition and reload the panel, and picking an item
 * copies it into the default. Column gathers the inputs, CheckInput validates the default through
 * FieldKinds, and the static AddColumn either runs the dialog or takes a given column before
 * asking the definition to add it.
 */
#include "customisation/Form_FieldEdit.h"

#include "core/Messages.h"
#include "core/QData.h"
#include "customisation/FieldDefinition.h"
#include "customisation/LayoutText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TForm_FieldEdit::TForm_FieldEdit(TQData* data, TFieldDefinition* definition, QWidget* parent)
    : QDialog(parent)
    , FData(data)
    , FDefinition(definition)
{
    setObjectName(QStringLiteral("Form_FieldEdit"));
    setWindowTitle(QStringLiteral("增加－数据库字段"));
    auto* main = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    auto* form = new QFormLayout;
    FName = new QLineEdit(this);
    FName->setObjectName(QStringLiteral("Edit_Name"));
    FName->setMaxLength(50);
    form->addRow(QStringLiteral("字段名称"), FName);
    FKind = new QComboBox(this);
    FKind->setObjectName(QStringLiteral("ComboBox_Kind"));
    // Only kinds flagged ForNewColumn are offered. The item data holds the data type that
    // kindChanged and Column read.
    for (const TColumnKind& k : FieldKinds::All())
        if (k.ForNewColumn)
            FKind->addItem(k.Caption, k.DataType);
    form->addRow(QStringLiteral("字段类型"), FKind);
    FLength = new QSpinBox(this);
    FLength->setObjectName(QStringLiteral("SpinEdit_Length"));
    FLength->setRange(1, 8000);
    form->addRow(QStringLiteral("字段长度"), FLength);
    FScale = new QSpinBox(this);
    FScale->setObjectName(QStringLiteral("SpinEdit_Scale"));
    FScale->setRange(0, 4);
    form->addRow(QStringLiteral("小数点长度"), FScale);
    FDefault = new QLineEdit(this);
    FDefault->setObjectName(QStringLiteral("Edit_Default"));
    form->addRow(QStringLiteral("缺省值"), FDefault);
    FNotNull = new QCheckBox(QStringLiteral("不可以为空"), this);
    FNotNull->setObjectName(QStringLiteral("CheckBox_NotNull"));
    form->addRow(QString(), FNotNull);
    left->addLayout(form);
    left->addStretch();
    auto* buttons = new QHBoxLayout;
    FOK = new QPushButton(QStringLiteral("确定"), this);
    FOK->setObjectName(QStringLiteral("Button_OK"));
    FOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addStretch();
    buttons->addWidget(FOK);
    buttons->addWidget(cancel);
    left->addLayout(buttons);
    main->addLayout(left);

    FListPanel = new QGroupBox(QStringLiteral("分类"), this);
    FListPanel->setObjectName(QStringLiteral("Panel_List"));
    auto* panel = new QVBoxLayout(FListPanel);
    FLists = new QListWidget(FListPanel);
    FLists->setObjectName(QStringLiteral("ListBox_Lists"));
    panel->addWidget(FLists);
    auto* listButtons = new QHBoxLayout;
    // Each panel button is wired to a member slot through a pointer-to-member.
    const auto addButton = [&](const QString& caption, const char* name, void (TForm_FieldEdit::*handler)()) {
        auto* b = new QPushButton(caption, FListPanel);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, handler);
        listButtons->addWidget(b);
    };
    addButton(QStringLiteral("增加"), "Button_AddList", &TForm_FieldEdit::addList);
    addButton(QStringLiteral("修改"), "Button_RenameList", &TForm_FieldEdit::renameList);
    addButton(QStringLiteral("删除"), "Button_DeleteList", &TForm_FieldEdit::deleteList);
    addButton(QStringLiteral("选择"), "Button_PickItem", &TForm_FieldEdit::pickItem);
    panel->addLayout(listButtons);
    panel->addWidget(new QLabel(QStringLiteral("分类内容"), FListPanel));
    FItems = new QListWidget(FListPanel);
    FItems->setObjectName(QStringLiteral("ListBox_Items"));
    panel->addWidget(FItems);
    main->addWidget(FListPanel);

    // OK is enabled only while the name has non-blank text. accept repeats the check because it
    // can also be called directly.
    connect(FName, &QLineEdit::textChanged, this, [this] { FOK->setEnabled(!FName->text().trimmed().isEmpty()); });
    connect(FKind, &QComboBox::currentIndexChanged, this, &TForm_FieldEdit::kindChanged);
    connect(FLists, &QListWidget::currentRowChanged, this, &TForm_FieldEdit::listChanged);
    connect(FItems, &QListWidget::itemDoubleClicked, this, &TForm_FieldEdit::pickItem);
    connect(FOK, &QPushButton::clicked, this, &TForm_FieldEdit::accept);
    connect(cancel, &QPushButton::clicked, this, &TForm_FieldEdit::reject);

    FOK->setEnabled(false);
    loadLists();
    // Called once here so the inputs match the first kind before any change signal arrives.
    kindChanged();
    resize(560, 320);
}

void TForm_FieldEdit::SetKind(const QString& caption)
{
    // An unknown caption makes findText return -1, which leaves no kind selected. kindChanged then
    // treats it as none of the known types.
    FKind->setCurrentIndex(FKind->findText(caption));
}

// Each kind enables the inputs it uses.
void TForm_FieldEdit::kindChanged()
{
    const QString type = FKind->currentData().toString();
    const bool text = type == QLatin1String("string") || type == QLatin1String("memo");
    const bool number = type == QLatin1String("numeric");
    const bool check = type == QLatin1String("check");
    const bool combo = type == QLatin1String("combo");
    FLength->setEnabled(text || number);
    FScale->setEnabled(number);
    // Switching kind resets the length. For example, a string of length 200 becomes 19 within
    // 1..38 when numeric is chosen, and text kinds return to 50 within 1..8000. Other kinds keep
    // their last value but disabled.
    if (text) {
        FLength->setRange(1, 8000);
        FLength->setValue(50);
    } else if (number) {
        FLength->setRange(1, 38);
        FLength->setValue(19);
    }
    // The panel is enabled for text kinds as well as combo, so an item can be picked as a default.
    // Column attaches the list code only for combo.
    FListPanel->setEnabled(text || combo);
    FNotNull->setEnabled(!check);
    FDefault->setEnabled(!check);
    // Check fields are forced to be required. They get the default "0" only when the default is
    // empty.
    if (check) {
        FNotNull->setChecked(true);
        FDefault->setText(FDefault->text().isEmpty() ? QStringLiteral("0") : FDefault->text());
    }
}

void TForm_FieldEdit::loadLists(int select)
{
    // Signals are blocked while rebuilding so that clearing and reselecting do not fire
    // listChanged, which could fill in the name. loadItems runs once afterwards instead.
    FLists->blockSignals(true);
    FLists->clear();
    if (FDefinition) {
        for (const auto& l : FDefinition->UserLists()) {
            if (l.second < 0)
                continue;  // the system's own lists hold no items of the user's
            auto* item = new QListWidgetItem(l.first, FLists);
            item->setData(Qt::UserRole, l.second);
            // select defaults to -1, so no list is selected unless an id is passed. After a
            // delete, no list is selected.
            if (l.second == select)
                FLists->setCurrentItem(item);
        }
    }
    FLists->blockSignals(false);
    loadItems();
}

void TForm_FieldEdit::loadItems()
{
    FItems->clear();
    const QListWidgetItem* list = FLists->currentItem();
    if (!list || !FData)
        return;
    // The items of the selected list code arrive as one text and are split into lines.
    FItems->addItems(LayoutText::SplitLines(FData->GetListItems(list->data(Qt::UserRole).toInt())));
}

void TForm_FieldEdit::listChanged()
{
    loadItems();
    // Selecting a list fills in the name with the list title only when the name is still blank, so
    // a typed name is kept.
    if (FLists->currentItem() && FName->text().trimmed().isEmpty())
        FName->setText(FLists->currentItem()->text());
}

void TForm_FieldEdit::addList()
{
    const auto title = Messages::InputCombo(QStringLiteral("增加分类"), QStringLiteral("请输入增加的分类名称："));
    if (!title || title->trimmed().isEmpty() || !FDefinition)
        return;
    const int id = FDefinition->AddUserList(title->trimmed());
    // A negative id means the list was refused, with the reason in LastError. On success the new
    // list is selected.
    if (id < 0) {
        Messages::ShowWarning(FDefinition->LastError());
        return;
    }
    loadLists(id);
}

void TForm_FieldEdit::renameList()
{
    QListWidgetItem* list = FLists->currentItem();
    if (!list || !FDefinition)
        return;
    const auto title =
        Messages::InputCombo(QStringLiteral("修改分类"), QStringLiteral("请输入修改后的分类名称："), list->text());
    if (!title || title->trimmed().isEmpty())
        return;
    const int id = list->data(Qt::UserRole).toInt();
    if (!FDefinition->RenameUserList(id, title->trimmed()))
        Messages::ShowWarning(FDefinition->LastError());
    // The panel is reloaded and the same id reselected even when the rename failed.
    loadLists(id);
}

void TForm_FieldEdit::deleteList()
{
    QListWidgetItem* list = FLists->currentItem();
    if (!list || !FDefinition)
        return;
    if (!FDefinition->DeleteUserList(list->data(Qt::UserRole).toInt()))
        Messages::ShowWarning(FDefinition->LastError());
    loadLists();
}

void TForm_FieldEdit::pickItem()
{
    if (FItems->currentItem())
        FDefault->setText(FItems->currentItem()->text());
}

TNewColumn TForm_FieldEdit::Column() const
{
    TNewColumn c;
    c.Caption = FName->text().trimmed();
    c.DataType = FKind->currentData().toString();
    c.Length = FLength->value();
    c.Scale = FScale->value();
    c.Default = FDefault->text();
    c.NotNull = FNotNull->isChecked();
    const QListWidgetItem* list = FLists->currentItem();
    // For example, a string field with a list selected still gets code 0, because only combo takes
    // a list.
    c.ListCode = (list && c.DataType == QLatin1String("combo")) ? list->data(Qt::UserRole).toInt() : 0;
    return c;
}

bool TForm_FieldEdit::CheckInput()
{
    // An empty message from CheckDefault means the default fits the kind.
    const QString message = FieldKinds::CheckDefault(Column());
    if (message.isEmpty())
        return true;
    Messages::ShowWarning(message, QStringLiteral("星岚提示"));
    FDefault->setFocus();
    return false;
}

void TForm_FieldEdit::accept()
{
    // A blank name or a rejected default keeps the dialog open.
    if (FName->text().trimmed().isEmpty() || !CheckInput())
        return;
    QDialog::accept();
}

QString TForm_FieldEdit::AddColumn(TQData* data, TFieldDefinition* definition, const QString& table,
                                   const std::optional<TNewColumn>& column, QWidget* parent)
{
    TNewColumn c;
    // A given column skips the dialog, so CheckInput is not run for it.
    if (column) {
        c = *column;
    } else {
        TForm_FieldEdit dialog(data, definition, parent);
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        c = dialog.Column();
    }
    const QString name = definition->AddColumn(table, c);
    // The warning is shown here, so callers only need to test the returned name for emptiness.
    if (name.isEmpty())
        Messages::ShowWarning(definition->LastError(), QStringLiteral("星岚提示"));
    return name;
}
