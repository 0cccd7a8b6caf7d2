/*
 * Builds the "批量增加地区" dialog and gives its answers back to the caller, who reads Names(),
 * WithUsers() and GroupCode() after OK. The group combo is filled once, from list -5 of the data
 * module. GroupCode maps the chosen caption back to a code through that same list. Without a data
 * module the combo stays empty and GroupCode is null.
 */
#include "BatchAddRegionDialog.h"

#include "core/QData.h"
#include "core/RegionTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TBatchAddRegionDialog::TBatchAddRegionDialog(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
{
    setWindowTitle(QStringLiteral("批量增加地区"));
    setObjectName(QStringLiteral("TBatchAddRegionDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("地区名称（每行一个）："), this));
    FNames = new QPlainTextEdit(this);
    FNames->setObjectName(QStringLiteral("Memo_Names"));
    // Tab moves focus to the next control instead of typing a tab into the names.
    FNames->setTabChangesFocus(true);
    layout->addWidget(FNames, 1);

    auto* row = new QHBoxLayout;
    FWithUsers = new QCheckBox(QStringLiteral("同时添加用户"), this);
    FWithUsers->setObjectName(QStringLiteral("CheckBox_AddUser"));
    row->addWidget(FWithUsers);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("所属组"), this));
    FGroup = new QComboBox(this);
    FGroup->setObjectName(QStringLiteral("ComboBox_Group"));
    FGroup->setMinimumWidth(140);
    if (FData) {
        const QString items = FData->GetListItems(-5);
        // The list comes as one CR LF separated string; splitting an empty string would add one
        // blank group.
        if (!items.isEmpty())
            FGroup->addItems(items.split(QStringLiteral("\r\n")));
    }
    // Preselecting the first group means GroupCode is null only when the list is empty.
    if (FGroup->count() > 0)
        FGroup->setCurrentIndex(0);
    row->addWidget(FGroup);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(360, 320);
}

QStringList TBatchAddRegionDialog::Names() const
{
    // The dialog keeps no parsed copy; each call parses the current text through
    // TRegionService::BatchNames.
    return TRegionService::BatchNames(FNames->toPlainText());
}

bool TBatchAddRegionDialog::WithUsers() const
{
    return FWithUsers->isChecked();
}

QVariant TBatchAddRegionDialog::GroupCode() const
{
    if (!FData || FGroup->currentIndex() < 0)
        return QVariant();
    // The shown caption, not the index, is turned back into a code through list -5.
    return FData->TextToCode(-5, FGroup->currentText());
}
