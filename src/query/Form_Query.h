#pragma once
#include "DisplaySortFields.h"

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TConditions;
class TConditionsView;
class TDisplaySortView;
class TQData;

// The query window "查询": the condition builder on the tabs 快捷查询, 组合查询 and
// 高级查询, the columns and order of the customer list on the fourth tab, and the
// saved query schemes. Created once and kept; the caller fills the table the list
// shows and the sort list, runs it modally and after OK reads Where() and
// SortExpression() (the display columns are stored by then).
class TForm_Query : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Query(TQData* data, QWidget* parent = nullptr);
    ~TForm_Query() override;

    // --- before exec ---
    void SetShownTable(const QString& table);  // the table the customer list shows
    QString ShownTable() const { return FShownTable; }
    void SetSortEntries(const QList<TSortEntry>& entries);
    QComboBox* RegionChoice() const { return FRegion; }   // "查询范围：" (hidden)
    QCheckBox* IncludeSubRegions() const { return FIncludeSub; }

    // --- after OK ---
    QString Where() const { return FWhere; }
    QString SortExpression() const { return FSort; }

    // --- schemes ---
    bool LoadFromText(const QString& text, int tabIndex);
    QString SaveToText(int tabIndex) const;
    bool SaveScheme();                 // "保存方案(&S)"
    bool LoadScheme(int id);        // an entry of "读取方案(&L)"
    bool DeleteScheme(int id, const QString& name);  // an entry of "删除方案(&D)"
    void RebuildSchemeMenus();
    QMenu* LoadMenu() const { return FLoadMenu; }
    QMenu* DeleteMenu() const { return FDeleteMenu; }

    // "查询(&Q)": checks, stores the display columns and closes with OK; false when a
    // check failed (its message was shown and its control has the focus).
    bool RunQuery();

    TConditions* Conditions() const { return FConditions.get(); }
    TConditionsView* ConditionsView() const { return FView; }
    TDisplaySortView* DisplaySortView() const { return FDisplay; }
    QTabWidget* Tabs() const { return FTabs; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tabChanged(int index);
    bool checkAll();
    void fillFieldList();
    void popup(QMenu* menu);

    TQData* FData;
    QString FShownTable = QStringLiteral("CM");
    std::unique_ptr<TConditions> FConditions;
    TConditionsView* FView = nullptr;
    TDisplaySortView* FDisplay = nullptr;
    QTabWidget* FTabs = nullptr;
    QList<QVBoxLayout*> FBuilderPages;
    QWidget* FRegionPanel = nullptr;
    QComboBox* FRegion = nullptr;
    QCheckBox* FIncludeSub = nullptr;
    QMenu* FLoadMenu = nullptr;
    QMenu* FDeleteMenu = nullptr;
    QPushButton* FButtonSave = nullptr;
    QPushButton* FButtonLoad = nullptr;
    QPushButton* FButtonDelete = nullptr;
    QPushButton* FButtonAdd = nullptr;
    QPushButton* FButtonQuery = nullptr;
    QPushButton* FButtonClose = nullptr;
    QString FWhere;
    QString FSort;
    bool FShownBefore = false;
};
