/*
 * Asks where to transfer to. A top panel holds a number box of at most 9 characters, a user
 * drop-down and a region-name drop-down, above a tree of dept_info regions tied to the user's
 * region. The caller may hide the top panel. Results are read through DestRegion, the selected
 * node's code, and NumberPrefix, the typed number while the panel is shown; OK closes only when
 * one of them is set.
 */
#include "TransferDialog.h"

#include "controls/ADODBTreeView.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTransferDialog::TTransferDialog(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
{
    setWindowTitle(QStringLiteral("请指定目的区域和编号"));
    setObjectName(QStringLiteral("TTransferDialog"));
    auto* layout = new QVBoxLayout(this);

    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("Panel_Top"));
    auto* grid = new QGridLayout(FPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("目的区域/部门编号："), FPanel), 0, 0);
    FNumber = new QLineEdit(FPanel);
    FNumber->setObjectName(QStringLiteral("Edit_Number"));
    FNumber->setMaxLength(9);
    grid->addWidget(FNumber, 0, 1);
    FUsers = new QComboBox(FPanel);
    FUsers->setObjectName(QStringLiteral("ComboBox_User"));
    grid->addWidget(FUsers, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("目的地区名称："), FPanel), 1, 0);
    FRegionNames = new QComboBox(FPanel);
    FRegionNames->setObjectName(QStringLiteral("ComboBox_RegionName"));
    grid->addWidget(FRegionNames, 1, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    layout->addWidget(FPanel);

    FTree = new TADODBTreeView(this);
    FTree->setObjectName(QStringLiteral("TreeView_Region"));
    layout->addWidget(FTree, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TTransferDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(400, 480);

    // Without data the dialog shows an empty panel and tree, and nothing is loaded.
    if (FData) {
        FTree->SetConnection(FData);
        FTree->SetTableName(QStringLiteral("dept_info"));
        FTree->SetIDField(QStringLiteral("dept_code"));
        FTree->SetParentField(QStringLiteral("dept_fatherid"));
        FTree->SetValueField(QStringLiteral("dept_name"));
        FTree->SetParentValue(FData->UserRegion);
        FTree->SetActive(true);
        // The first top-level node is expanded so that its children are visible at once.
        if (FTree->topLevelItemCount() > 0)
            FTree->topLevelItem(0)->setExpanded(true);
        loadUsers();
    }
}

void TTransferDialog::loadUsers()
{
    TDataSet users(FData->adocMain());
    // Only a null leadcus_code becomes "001" here. An empty one stays empty, so its entry starts
    // with "-".
    const QString number = FData->Dialect()->IsNullExpr(QStringLiteral("leadcus_code"), QStringLiteral("'001'"));
    if (!FData->Open(FData->EmpInfoSql(number + QStringLiteral(" as fnumber, emp_name"), QString())
                         + QStringLiteral(" order by fnumber"),
                     &users))
        return;
    for (int r = 0; r < users.RecordCount(); ++r)
        FUsers->addItem(users.Value(r, 0).toString().trimmed() + QLatin1Char('-') + users.Value(r, 1).toString());
    // No user is preselected, so the drop-down starts blank.
    FUsers->setCurrentIndex(-1);
}

void TTransferDialog::SetUserPanelVisible(bool visible)
{
    FPanel->setVisible(visible);
}

bool TTransferDialog::UserPanelVisible() const
{
    // isHidden is used instead of isVisible, so the answer holds before the dialog is shown.
    return !FPanel->isHidden();
}

QString TTransferDialog::DestRegion() const
{
    return FTree->NodeCode();
}

QString TTransferDialog::NumberPrefix() const
{
    // Text in a hidden panel is ignored.
    return UserPanelVisible() ? FNumber->text().trimmed() : QString();
}

void TTransferDialog::accept()
{
    // A region or a number is enough. With neither, the message is shown and the dialog stays
    // open.
    if (DestRegion().isEmpty() && NumberPrefix().isEmpty()) {
        Messages::ShowInfo(QStringLiteral("没有指定目的区域和部门编号。"));
        return;
    }
    QDialog::accept();
}
