#pragma once
#include "sales/MemberScoreViewQuery.h"
#include "sales/ScoreNetwork.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TDataSet;
class TDataSetModel;
class TListGrid;
class TQData;
class TScoreNetworkWindow;

// The main window's "会员积分统计" page: asks for a year, runs the installation's
// point scheme for the user's customers and shows the members' rows month by month,
// with the filter panel above them ("过滤", "全部"; the prize scheme adds the fourth
// week's amount and "有转介绍会员"). With the network scheme a double click on a row
// shows that member's score network.
class TMemberScoreView : public QWidget {
    Q_OBJECT
public:
    explicit TMemberScoreView(TQData* data, QWidget* parent = nullptr);

    // Asks "请输入要统计的年份（四位整数表示）：" (the current year proposed) and runs.
    // False when the question is cancelled or refused ("非法输入。") or the run fails.
    bool Start();
    // Runs the installation's scheme for `year` and shows the rows through the panel's
    // filter. A failure is shown in a message box and logged.
    bool Run(int year);
    // "过滤" / "全部".
    bool ApplyFilter();
    void ShowAll();

    // The network of the row's member (network scheme); nullptr for another scheme
    // or no row.
    TScoreNetworkWindow* ShowNetwork(int row);

    TPointScheme Scheme() const { return FQuery.Scheme(); }
    int Year() const { return FYear; }
    TListGrid* Grid() const { return FGrid; }
    TDataSet* Rows() const { return FRows; }
    QWidget* PrizePanel() const { return FPrizePanel; }
    QLineEdit* AmountEdit() const { return FAmount; }
    QCheckBox* IntroducedBox() const { return FIntroduced; }
    QLineEdit* MonthEdit() const { return FMonth; }
    QLineEdit* CardEdit() const { return FCard; }
    QLineEdit* NameEdit() const { return FName; }
    TScoreNetworkWindow* NetworkWindow() const;

    // Column widths stay within these bounds (pixels).
    static constexpr int MinColumnWidth = 12;
    static constexpr int MaxColumnWidth = 50;

Q_SIGNALS:
    void RowsShown();  // after a run, a filter or "全部"

private:
    TMemberScoreFilterInput filterInput() const;
    void fitColumns();
    void showScheme();

    TQData* FData;
    TMemberScoreViewQuery FQuery;
    TScoreNetwork FNetwork;
    bool FNetworkLoaded = false;
    int FYear = 0;

    QWidget* FPrizePanel = nullptr;
    QLineEdit* FAmount = nullptr;
    QCheckBox* FIntroduced = nullptr;
    QLineEdit* FMonth = nullptr;
    QLineEdit* FCard = nullptr;
    QLineEdit* FName = nullptr;
    TDataSet* FRows = nullptr;
    TDataSetModel* FModel = nullptr;
    TListGrid* FGrid = nullptr;
    QPointer<TScoreNetworkWindow> FNetworkWindow;
};
