#pragma once
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TAnalysisChart;
class TDataSet;

// The page "图形" of the result window: the chart of the result with its settings
// ("图形类型", "每页的记录数" and the page buttons, "3D效果", "忽略空记录", "标签内容")
// and the series switches "X轴类型". The page label reads "第%d页 共%d页 %d条记录".
class TResultChartPage : public QWidget {
    Q_OBJECT
public:
    explicit TResultChartPage(QWidget* parent = nullptr);

    // Draws the result: a series per column after the first g, all switched on; with
    // fewer than 10 rows every row on one page.
    void SetResult(TDataSet* result, int groupColumns, const QString& title);
    TAnalysisChart* Chart() const { return FChart; }

private:
    void updatePaging();
    void styleChosen();

    TAnalysisChart* FChart = nullptr;
    QRadioButton* FLine = nullptr;
    QRadioButton* FBar = nullptr;
    QRadioButton* FPie = nullptr;
    QSpinBox* FPerPage = nullptr;
    QPushButton* FFirst = nullptr;
    QPushButton* FPrior = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FLast = nullptr;
    QLabel* FPageLabel = nullptr;
    QCheckBox* FThreeD = nullptr;
    QCheckBox* FIgnoreEmpty = nullptr;
    QComboBox* FMarks = nullptr;
    QListWidget* FSeries = nullptr;
    int FRows = 0;
};
