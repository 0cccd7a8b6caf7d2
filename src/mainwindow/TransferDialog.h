#pragma once
#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;
class TADODBTreeView;
class TQData;

// "请指定目的区域和编号": picks a destination region in a region tree rooted at the
// user's region and, in the upper panel, a destination number prefix ("目的区域/部门编号：",
// at most 9 characters), a user ("number-name") and "目的地区名称：". The region move
// hides the upper panel and uses the tree alone; the transfer of customers uses both.
// OK with neither a region nor a number shows "没有指定目的区域和部门编号。" and stays open.
class TTransferDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTransferDialog(TQData* data, QWidget* parent = nullptr);

    void SetUserPanelVisible(bool visible);
    bool UserPanelVisible() const;

    // The region selected in the tree (empty when none) and the number prefix typed.
    QString DestRegion() const;
    QString NumberPrefix() const;

    TADODBTreeView* Tree() const { return FTree; }
    QLineEdit* NumberEdit() const { return FNumber; }
    QComboBox* UserBox() const { return FUsers; }
    QComboBox* RegionNameBox() const { return FRegionNames; }

    void accept() override;

private:
    void loadUsers();

    TQData* FData;
    QWidget* FPanel;
    QLineEdit* FNumber;
    QComboBox* FUsers;
    QComboBox* FRegionNames;
    TADODBTreeView* FTree;
};
