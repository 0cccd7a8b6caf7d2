#pragma once
#include "analysis/AnalysisQuery.h"
#include "analysis/Matrix.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QStyledItemDelegate;
class QTableView;
class TAnalysisChart;
class TDataSet;
class TDataSetModel;
class TListGrid;
class TOutLookBar;
class TOutLookSection;
class TQData;

// The main window's "决策分析" page. At its left an outlook bar: the schemes
// ("综合分析", only when there are schemes), one section per analysis ("客户分析" …
// "日志分析") with a check box per dimension, the display settings ("分析结果显示",
// "图表风格设置") and the pivot ("二维表格设置"). The control panel ("开始分析" and the
// period "从"/"到") stands at the top of the active analysis section. At the right
// the result: the grid, the chart or the pivot grid, by the display style.
//
// The SQL, the dimension lists and the sums are TAnalysisQuery's; the pivot is
// CreateMatrix's.
class TAnalysisPage : public QWidget {
    Q_OBJECT
public:
    explicit TAnalysisPage(TQData* data, QWidget* parent = nullptr);
    ~TAnalysisPage() override;

    // Builds the sections' check boxes and the scheme choices (once; the first time
    // the view is chosen).
    void BuildChoices();
    bool ChoicesBuilt() const { return FBuilt; }

    // Runs the analysis of the active section ("开始分析", or choosing a scheme).
    // False when nothing ran or the query failed (the message was shown).
    bool StartAnalyze();
    // "开始分析" of "二维表格设置": checks the choice and shows the pivot.
    bool StartPivot();

    // The list's active condition (built by the program's query window); joined to the
    // next analysis and then forgotten.
    void SetCondition(const QString& condition) { FCondition = condition; }
    QString Condition() const { return FCondition; }
    // The region, the include-sub-regions switch, the user's scope and the row cap of
    // the next analysis; set by the main window.
    std::function<TListContext()> ContextSource;
    // Opens the order window on a bill number (a double click on a row of a scheme on
    // the table bill); set by the main window.
    std::function<void(qint64 billId)> OnOpenBill;
    // The active section changed (the main window's current table follows it).
    std::function<void()> OnSectionChanged;
    // Rows of the last analysis changed (status bar).
    std::function<void()> OnResultChanged;

    // --- state ---
    TOutLookBar* Bar() const { return FBar; }
    TOutLookSection* Section(const QString& caption) const;
    // The analysis section that is active, or the last one that was (nullptr: the
    // schemes' section).
    bool SalesSectionActive() const;
    QList<QCheckBox*> DimensionBoxes(const QString& sectionCaption) const;
    QCheckBox* DimensionBox(const QString& sectionCaption, const QString& caption) const;
    QButtonGroup* SchemeGroup() const { return FSchemeGroup; }
    const QList<TAnalysisScheme>& Schemes() const { return FSchemes; }
    QWidget* ControlPanel() const { return FControlPanel; }
    QWidget* PeriodPanel() const { return FPeriodPanel; }
    QDateEdit* FromEdit() const { return FFrom; }
    QDateEdit* ToEdit() const { return FTo; }
    void SetPeriod(const QDate& from, const QDate& to);

    TDataSet* Result() const { return FResult; }
    TDataSet* MatrixData() const { return FMatrix; }
    const TMatrix& MatrixInfo() const { return FMatrixInfo; }
    TListGrid* ResultGrid() const { return FGrid; }
    TListGrid* MatrixGrid() const { return FMatrixGrid; }
    // The grid of the display style: the result grid for "数据表格", the pivot grid for
    // "二维数据表格", none for a chart.
    QTableView* CurrentGrid() const;
    int ResultRows() const;
    QString Title() const { return FPlan.Title; }
    const TAnalysisPlan& Plan() const { return FPlan; }

    // "显示风格": 0 … 5 (AnalysisStyle).
    int DisplayStyle() const { return FStyle; }
    void SetDisplayStyle(int style);
    bool PivotEnabled() const { return FPivotEnabled; }

    // pivot section
    QListWidget* RowList() const { return FRowList; }
    QListWidget* ColumnList() const { return FColumnList; }
    QComboBox* DataFieldBox() const { return FDataField; }
    QStringList CheckedRows() const;
    QStringList CheckedColumns() const;

    // chart settings
    QSpinBox* PointsPerPageBox() const { return FPointsPerPage; }
    QListWidget* SeriesList() const { return FSeriesList; }
    QCheckBox* ThreeDBox() const { return FThreeD; }
    QCheckBox* IgnoreEmptyBox() const { return FIgnoreEmpty; }
    QComboBox* MarkStyleBox() const { return FMarkStyle; }
    QLabel* PageLabel() const { return FPageLabel; }
    QWidget* ChartHolder() const { return FChartHolder; }
    TAnalysisChart* Chart() const { return FChart; }

    // The active section's caption.
    QString ActiveCaption() const;

private:
    void buildBar();
    QWidget* buildControlPanel();
    QWidget* buildDisplaySection();
    QWidget* buildStyleSection();
    QWidget* buildPivotSection();
    void sectionChanged(TOutLookSection* section);
    void schemeChosen(int index);
    void placeControlPanel(TOutLookSection* section);
    void updatePeriodShown();
    bool runPlan(const TAnalysisPlan& plan);
    void showResult();
    void fillPivotLists();
    void applyDisplayStyle();
    bool buildMatrix(bool showMessages);
    void showChart();
    void updatePaging();
    void connectChartSettings();
    void titleClick(TListGrid* grid, int column);
    void resultDoubleClick(const QModelIndex& index);
    void safely(const char* handler, const std::function<void()>& work);

    TQData* FData;
    bool FBuilt = false;
    TOutLookBar* FBar = nullptr;
    TOutLookSection* FSchemeSection = nullptr;
    QButtonGroup* FSchemeGroup = nullptr;
    QWidget* FSchemeContent = nullptr;
    QList<TAnalysisScheme> FSchemes;
    int FChosenScheme = -1;
    QHash<TOutLookSection*, TAnalysisSection> FAnalysisSections;
    QHash<TOutLookSection*, QList<QCheckBox*>> FBoxes;
    TOutLookSection* FLastAnalysisSection = nullptr;
    TOutLookSection* FDisplaySection = nullptr;
    TOutLookSection* FStyleSection = nullptr;
    TOutLookSection* FPivotSection = nullptr;

    QWidget* FControlPanel = nullptr;
    QWidget* FPeriodPanel = nullptr;
    QPushButton* FStart = nullptr;
    QDateEdit* FFrom = nullptr;
    QDateEdit* FTo = nullptr;

    QButtonGroup* FStyleGroup = nullptr;
    QGroupBox* FChartSettings = nullptr;
    QGroupBox* FSeriesBox = nullptr;
    QSpinBox* FPointsPerPage = nullptr;
    QList<QPushButton*> FPageButtons;
    QLabel* FPageLabel = nullptr;
    QListWidget* FSeriesList = nullptr;
    QCheckBox* FThreeD = nullptr;
    QCheckBox* FIgnoreEmpty = nullptr;
    QComboBox* FMarkStyle = nullptr;

    QListWidget* FRowList = nullptr;
    QListWidget* FColumnList = nullptr;
    QComboBox* FDataField = nullptr;
    QPushButton* FPivotStart = nullptr;

    QStackedWidget* FViews = nullptr;
    TDataSet* FResult = nullptr;
    TDataSetModel* FModel = nullptr;
    TListGrid* FGrid = nullptr;
    QStyledItemDelegate* FStatusDelegate = nullptr;
    TDataSet* FMatrix = nullptr;
    TDataSetModel* FMatrixModel = nullptr;
    TListGrid* FMatrixGrid = nullptr;
    TMatrix FMatrixInfo;
    QWidget* FChartHolder = nullptr;
    TAnalysisChart* FChart = nullptr;

    TAnalysisPlan FPlan;
    bool FPlanIsBill = false;
    QString FCondition;
    int FStyle = 0;
    bool FPivotEnabled = true;
    bool FSettingStyle = false;
};
