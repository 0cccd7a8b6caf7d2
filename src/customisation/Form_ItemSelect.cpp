/*
 * Edits one generated field. A memo holds the lines of the field's drop-down list, a check list
 * built from those lines is used for picking items, and a panel holds the column length and
 * caption. The constructor loads the list for the list code and checks the items found in the
 * caller's current text. SetField then fills the length and caption from the data object. Run
 * opens the dialog for a request and returns whether it was accepted together with the checked
 * items, read from their stored text rather than their numbered labels.
 */
#include "customisation/Form_ItemSelect.h"

#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "customisation/FieldDefinition.h"
#include "customisation/LayoutText.h"
#include "dictionary/FormBuilder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TForm_ItemSelect::TForm_ItemSelect(TQData* data, const QString& currentText, int listCode, QWidget* parent)
    : QDialog(parent)
    , FData(data)
    , FListCode(listCode)
    , FCurrentText(currentText)
{
    setObjectName(QStringLiteral("Form_ItemSelect"));
    setWindowTitle(QStringLiteral("字段定义"));
    auto* main = new QVBoxLayout(this);

    FItemsPanel = new QWidget(this);
    auto* items = new QHBoxLayout(FItemsPanel);
    items->setContentsMargins(0, 0, 0, 0);
    FMemo = new QPlainTextEdit(FItemsPanel);
    FMemo->setObjectName(QStringLiteral("Memo_Items"));
    FChecks = new QListWidget(FItemsPanel);
    FChecks->setObjectName(QStringLiteral("CheckListBox_Items"));
    items->addWidget(FMemo);
    items->addWidget(FChecks);
    main->addWidget(FItemsPanel, 1);

    auto* panel = new QHBoxLayout;
    panel->addWidget(new QLabel(QStringLiteral("字段长度："), this));
    FLength = new QSpinBox(this);
    FLength->setObjectName(QStringLiteral("SpinEdit_Length"));
    // Disabled until SetField finds a positive column length and length edits are allowed.
    FLength->setRange(0, TFieldDefinition::MaxColumnLength());
    FLength->setEnabled(false);
    panel->addWidget(FLength);
    panel->addWidget(new QLabel(QStringLiteral("字段标题："), this));
    FCaption = new QLineEdit(this);
    FCaption->setObjectName(QStringLiteral("Edit_Caption"));
    FCaption->setMaxLength(50);
    panel->addWidget(FCaption, 1);
    FModify = new QPushButton(QStringLiteral("修改"), this);
    FModify->setObjectName(QStringLiteral("Button_Modify"));
    // Changing the caption or length needs the SystemManagement right.
    FModify->setEnabled(FData && FData->HasOtherRight(TOtherRight::SystemManagement));
    panel->addWidget(FModify);
    main->addLayout(panel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("Button_Save"));
    auto* ok = new QPushButton(QStringLiteral("返回"), this);
    ok->setObjectName(QStringLiteral("Button_OK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    for (QPushButton* b : {save, ok, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    main->addLayout(buttons);

    connect(FModify, &QPushButton::clicked, this, [this] { ModifyField(); });
    connect(save, &QPushButton::clicked, this, [this] { SaveList(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click checks that item and accepts, keeping any other items already checked.
    connect(FChecks, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        item->setCheckState(Qt::Checked);
        accept();
    });

    // Without a data object the list is empty.
    const QStringList lines = FData ? LayoutText::SplitLines(FData->GetListItems(FListCode)) : QStringList();
    FMemo->setPlainText(lines.join(QLatin1Char('\n')));
    fillChecks(lines);
    // A negative list code has no list, so the memo, the check list and Save are hidden and the
    // window shrinks to the panel.
    if (FListCode < 0) {
        FItemsPanel->hide();
        save->hide();
        resize(520, 83);
    } else {
        resize(520, 380);
    }
}

// Items found in the current text (with a blank before and after) are checked; user
// lists number their items "(n) ", padded to the width of the largest number.
void TForm_ItemSelect::fillChecks(const QStringList& lines)
{
    FChecks->clear();
    // Blanks are added around the text so that only whole items match: with current text "A B",
    // item "A" is found but "AB" is not.
    const QString current = QLatin1Char(' ') + FCurrentText + QLatin1Char(' ');
    // numbered from 0, as the drop-down's typed shortcut counts them
    const int width = QString::number(qMax(lines.size() - 1, 0)).size();
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = lines.at(i);
        const QString shown = FListCode >= 0
            ? QStringLiteral("(") + QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0')) + QStringLiteral(") ") + text
            : text;
        auto* item = new QListWidgetItem(shown, FChecks);
        // UserRole keeps the unnumbered line, which CheckedItems returns and SaveList compares.
        item->setData(Qt::UserRole, text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Empty lines are never checked.
        const bool found = !text.isEmpty() && current.contains(QLatin1Char(' ') + text + QLatin1Char(' '));
        item->setCheckState(found ? Qt::Checked : Qt::Unchecked);
    }
}

void TForm_ItemSelect::SetField(const QString& table, const QString& field, bool allowLength)
{
    FTable = table;
    FField = field;
    // -1 without data; a length of 0 or less shows 0 and keeps the spin box disabled.
    const int length = FData ? FData->GetColumnLength(table, field) : -1;
    FLength->setValue(length > 0 ? length : 0);
    FLength->setEnabled(allowLength && length > 0);
    FCaption->setText(FData ? FData->FieldDisplayName(table, field) : QString());
}

QStringList TForm_ItemSelect::CheckedItems() const
{
    QStringList out;
    for (int i = 0; i < FChecks->count(); ++i)
        if (FChecks->item(i)->checkState() == Qt::Checked)
            out << FChecks->item(i)->data(Qt::UserRole).toString();
    return out;
}

QString TForm_ItemSelect::SelectedText() const
{
    return CheckedItems().join(QLatin1Char(' '));
}

QStringList TForm_ItemSelect::Lines() const
{
    return LayoutText::SplitLines(FMemo->toPlainText());
}

// A disabled spin box sends 0, so the current column length is kept; for example, an old length of
// 20 stays 20. A negative old length becomes 0.
bool TForm_ItemSelect::ModifyField()
{
    TFieldDefinition def(FData);
    QString note;
    const int length = FLength->isEnabled() ? FLength->value() : 0;
    const int old = FData ? FData->GetColumnLength(FTable, FField) : 0;
    const bool ok = def.ModifyColumn(FTable, FField, length > 0 ? length : qMax(old, 0), FCaption->text().trimmed(), &note);
    // A note from the definition is shown as information on success and as an error on failure.
    if (!note.isEmpty())
        ok ? Messages::ShowInfo(note) : Messages::ShowError(note);
    // After a change, the table's cached info is initialised again so it picks up the new column
    // and caption.
    if (ok && FData && FData->TableInfos())
        if (TTableInfo* info = FData->TableInfos()->GetTableInfo(FTable))
            info->InitData();
    return ok;
}

bool TForm_ItemSelect::SaveList()
{
    // The memo's lines are compared with the stored texts of the check list, so an unchanged list
    // is not written.
    const QStringList lines = Lines();
    QStringList current;
    for (int i = 0; i < FChecks->count(); ++i)
        current << FChecks->item(i)->data(Qt::UserRole).toString();
    bool ok = true;
    if (lines != current) {
        // The checks are rebuilt from the new lines and checked again against the original current
        // text.
        fillChecks(lines);
        TFieldDefinition def(FData);
        if (!def.SaveUserListItems(FListCode, FCaption->text().trimmed(), FTable, FField, lines)) {
            WriteLog(QStringLiteral("ItemSelect: ") + def.LastError());
            ok = false;
        }
    }
    // Closes with reject even after a save, so Run then reports Accepted as false; a failed save
    // is only logged.
    reject();
    return ok;
}

TEditItemsResult TForm_ItemSelect::Run(TQData* data, const TEditItemsRequest& request)
{
    TEditItemsResult result;
    // The dialog is parented to the window of the request's control, or has no parent when there
    // is no control.
    TForm_ItemSelect dialog(data, request.CurrentText, request.ListCode,
                            request.Control ? request.Control->window() : nullptr);
    dialog.SetField(request.Table, request.Field, request.AllowLengthEdit);
    result.Accepted = dialog.exec() == QDialog::Accepted;
    // The checked items are returned even when the dialog was not accepted.
    result.CheckedItems = dialog.CheckedItems();
    return result;
}
