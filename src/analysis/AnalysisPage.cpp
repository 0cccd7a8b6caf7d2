/*
 * Builds the analysis page of the main window: a bar on the left with one section per analysis
 * kind, a schemes section, and sections for display, chart style and pivot settings, and on the
 * right a stacked view of the result grid, the chart and the pivot grid. StartAnalyze turns the
 * last analysis section's choices into a plan, runPlan reads it into a fresh dataset, and
 * showResult refreshes the grid, footer sums, pivot choices and display style. applyDisplayStyle
 * picks the view and, for chart styles, showChart feeds the chart from the result or the pivot.
 * BuildChoices must run once before dimension boxes and schemes exist.
 */
#include "AnalysisPage.h"

#include "analysis/AnalysisChart.h"
#include "analysis/ChartData.h"

#include "controls/BusyCursor.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "controls/OutLookBar.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/DataSetModel.h"
#include "core/DataSetValues.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Where the dimension check boxes stand in an analysis section: below the control panel.
constexpr int kBoxLeft = 8;
constexpr int kBoxWidth = 96;
constexpr int kBoxHeight = 25;
// Box i stands at kBoxTop + i * kBoxStep, so the third box (i = 2) is at 112 + 64 = 176. The
// control panel is kBoxTop - 8 high, so the first box starts just below it.
constexpr int kBoxTop = 112;
constexpr int kBoxStep = 32;
// fitColumns caps every column at this width.
constexpr int kMaxColumnWidth = 100;

// Page indices of FViews. They follow the constructor's addWidget order: the result grid page,
// then the chart holder, then the matrix grid page.
enum TView { ViewGrid = 0, ViewChart = 1, ViewMatrix = 2 };

// The "状态" column of an order list: the state as its text and colour; the
// selected cells on silver, the others on white.
class TStatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The text comes from StatusText of the edit-role value. When the state has a colour, it is
    // used for normal and highlighted text, so selected cells keep the state colour on the silver
    // (0xC0C0C0) background.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        quint32 rgb = 0;
        bool coloured = false;
        option->text = TAnalysisQuery::StatusText(index.data(Qt::EditRole), &rgb, &coloured);
        if (coloured) {
            option->palette.setColor(QPalette::Text, QColor(QRgb(rgb)));
            option->palette.setColor(QPalette::HighlightedText, QColor(QRgb(rgb)));
        }
        option->palette.setColor(QPalette::Highlight, QColor(Qt::lightGray));
        option->backgroundBrush = (option->state & QStyle::State_Selected) ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white);
    }
};

QListWidget* checkList(const QString& objectName, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setMinimumHeight(80);
    return list;
}

// Replaces all items with checkable ones and ticks only the item at `ticked`. A value of -1 leaves
// every item unticked.
void fillCheckList(QListWidget* list, const QStringList& items, int ticked)
{
    list->clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QListWidgetItem(items.at(i), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(i == ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// Texts of the ticked items, in list order.
QStringList checkedItems(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

// Widths of at most 100 pixels, sort markers in the titles, the footer "小计".
void setupGrid(TListGrid* grid, const QString& objectName)
{
    grid->setObjectName(objectName);
    // The grids are read-only. Sorting is done by titleClick on the dataset, not by editing.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->Footer()->SetCaption(TAnalysisQuery::FooterCaption());
    grid->Footer()->SetColor(QColor(0x2B, 0xC8, 0xD5));
}

// Sizes to contents, then caps at kMaxColumnWidth. A 140-pixel column becomes 100; a 60-pixel
// column stays 60.
void fitColumns(TListGrid* grid)
{
    grid->resizeColumnsToContents();
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        grid->setColumnWidth(c, std::min(grid->columnWidth(c), kMaxColumnWidth));
}

}  // namespace

TAnalysisPage::TAnalysisPage(TQData* data, QWidget* parent)
    : QWidget(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("TabSheet_Analysis"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    FBar = new TOutLookBar(splitter);
    FBar->setObjectName(QStringLiteral("OutLookBar_Analysis"));
    FBar->setMinimumWidth(190);

    FViews = new QStackedWidget(splitter);
    // The first, empty result. runPlan replaces it with each dataset it reads successfully.
    FResult = new TDataSet(FData->adocMain(), this);
    FModel = new TDataSetModel(FResult, this);
    FModel->SetEditable(false);
    FGrid = new TListGrid(FViews);
    setupGrid(FGrid, QStringLiteral("DBGrid_Result"));
    FGrid->setModel(FModel);
    // Owned by the grid. showResult assigns it to the status column of each result, if there is
    // one.
    FStatusDelegate = new TStatusDelegate(FGrid);
    FChartHolder = new QWidget(FViews);
    FChartHolder->setObjectName(QStringLiteral("Chart_Result"));
    auto* chartLayout = new QVBoxLayout(FChartHolder);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    FChart = new TAnalysisChart(FChartHolder);
    FChart->setObjectName(QStringLiteral("Chart_Analysis"));
    chartLayout->addWidget(FChart);
    FMatrix = new TDataSet(FData->adocMain(), this);
    FMatrixModel = new TDataSetModel(FMatrix, this);
    FMatrixModel->SetEditable(false);
    FMatrixGrid = new TListGrid(FViews);
    setupGrid(FMatrixGrid, QStringLiteral("DBGrid_Matrix"));
    FMatrixGrid->setModel(FMatrixModel);
    // The grids with their footers below them.
    for (TListGrid* grid : {FGrid, FMatrixGrid}) {
        auto* page = new QWidget(FViews);
        auto* v = new QVBoxLayout(page);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        // The grid moves into its page so that its footer sits directly below it.
        grid->setParent(page);
        v->addWidget(grid, 1);
        v->addWidget(grid->Footer());
        FViews->addWidget(page);
        // The chart holder is added right after the first grid page, which gives the page order
        // that TView assumes.
        if (grid == FGrid)
            FViews->addWidget(FChartHolder);
        // The grid is captured, so one handler sorts whichever grid's header was clicked.
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, grid](int column) {
            safely("DBGrid_ResultTitleClick", [&] { titleClick(grid, column); });
        });
    }
    connect(FGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        safely("DBGrid_ResultDblClick", [&] { resultDoubleClick(index); });
    });
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 800});

    // buildBar has to come first: connectChartSettings connects the widgets that the bar's section
    // builders create.
    buildBar();
    connectChartSettings();
}

TAnalysisPage::~TAnalysisPage() = default;

// The chart settings of the bar drive the chart; the chart does the drawing and paging.
void TAnalysisPage::connectChartSettings()
{
    connect(FChart, &TAnalysisChart::PagingChanged, this, [this] { updatePaging(); });
    connect(FSeriesList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // The row is the series index, because showChart fills this list from SeriesTitles in
        // series order.
        FChart->SetSeriesVisible(FSeriesList->row(item), item->checkState() == Qt::Checked);
    });
    connect(FThreeD, &QCheckBox::toggled, this, [this](bool on) { FChart->SetThreeD(on); });
    connect(FIgnoreEmpty, &QCheckBox::toggled, this, [this](bool on) { FChart->SetIgnoreEmpty(on); });
    connect(FMarkStyle, &QComboBox::currentIndexChanged, this,
            [this](int index) { FChart->SetMarkStyle(ChartData::MarkStyleAt(index)); });
    connect(FPointsPerPage, &QSpinBox::valueChanged, this, [this](int points) { FChart->SetPointsPerPage(points); });
    // The four page buttons were created in the order first, prior, next, last.
    connect(FPageButtons.at(0), &QPushButton::clicked, FChart, &TAnalysisChart::FirstPage);
    connect(FPageButtons.at(1), &QPushButton::clicked, FChart, &TAnalysisChart::PriorPage);
    connect(FPageButtons.at(2), &QPushButton::clicked, FChart, &TAnalysisChart::NextPage);
    connect(FPageButtons.at(3), &QPushButton::clicked, FChart, &TAnalysisChart::LastPage);
}

// Runs a user handler and logs any std::exception with the handler's name instead of letting it
// escape. The rest of the work after the throw is skipped, and other exception types still
// propagate.
void TAnalysisPage::safely(const char* handler, const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TForm_Result.") + QString::fromUtf8(handler) + QStringLiteral(": ")
                 + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// the bar

void TAnalysisPage::buildBar()
{
    // The schemes section is added first and stays hidden until BuildChoices finds schemes.
    FSchemeSection = FBar->AddSection(QStringLiteral("综合分析"));
    FSchemeSection->setObjectName(QStringLiteral("Section_Schemes"));
    FSchemeContent = new QWidget;
    FSchemeSection->SetContent(FSchemeContent);
    FSchemeGroup = new QButtonGroup(this);
    connect(FSchemeGroup, &QButtonGroup::idClicked, this,
            [this](int id) { safely("RadioGroup_ProjectClick", [&] { schemeChosen(id); }); });
    FSchemeSection->hide();

    for (const QString& caption : TAnalysisQuery::SectionCaptions()) {
        TAnalysisSection kind = TAnalysisSection::Customer;
        // If SectionOf leaves kind untouched, Customer is the kind that gets used.
        TAnalysisQuery::SectionOf(caption, &kind);
        TOutLookSection* s = FBar->AddSection(caption);
        s->setObjectName(QStringLiteral("Section_") + TAnalysisQuery::SectionTable(kind));
        auto* content = new QWidget;
        // Reserves room for the control panel before any dimension boxes exist.
        content->setMinimumHeight(kBoxTop);
        s->SetContent(content);
        FAnalysisSections.insert(s, kind);
    }
    FDisplaySection = FBar->AddSection(QStringLiteral("分析结果显示"));
    FDisplaySection->setObjectName(QStringLiteral("Section_Display"));
    FDisplaySection->SetContent(buildDisplaySection());
    FStyleSection = FBar->AddSection(QStringLiteral("图表风格设置"));
    FStyleSection->setObjectName(QStringLiteral("Section_ChartStyle"));
    FStyleSection->SetContent(buildStyleSection());
    FPivotSection = FBar->AddSection(QStringLiteral("二维表格设置"));
    FPivotSection->setObjectName(QStringLiteral("Section_Pivot"));
    FPivotSection->SetContent(buildPivotSection());

    // One control panel is shared: placeControlPanel moves it into whichever analysis section
    // becomes current.
    FControlPanel = buildControlPanel();
    FBar->OnChange = [this](TOutLookSection* s) { safely("OutLookBarChange", [&] { sectionChanged(s); }); };
    // Index 1 skips the schemes section, which was added first.
    TOutLookSection* first = FBar->Section(1);
    FBar->SetActiveSection(first);
    // Called directly so that the panel is placed and the period visibility is set for the first
    // section at startup.
    sectionChanged(first);
}

QWidget* TAnalysisPage::buildControlPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel_Control"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    FStart = new QPushButton(QStringLiteral("开始分析"), panel);
    FStart->setObjectName(QStringLiteral("Button_StartAnalyze"));
    connect(FStart, &QPushButton::clicked, this, [this] { safely("StartAnalyze", [&] { StartAnalyze(); }); });
    v->addWidget(FStart);
    FPeriodPanel = new QWidget(panel);
    FPeriodPanel->setObjectName(QStringLiteral("Panel_Period"));
    auto* grid = new QGridLayout(FPeriodPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    FFrom = new QDateEdit(FPeriodPanel);
    FFrom->setObjectName(QStringLiteral("Date_From"));
    FTo = new QDateEdit(FPeriodPanel);
    FTo->setObjectName(QStringLiteral("Date_To"));
    int row = 0;
    for (QDateEdit* edit : {FFrom, FTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        auto* label = new QLabel(row == 0 ? QStringLiteral("从") : QStringLiteral("到"), FPeriodPanel);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    v->addWidget(FPeriodPanel);
    const QDate today = QDate::currentDate();
    // The default period runs from one month ago to today.
    SetPeriod(today.addMonths(-1), today);
    // The height is kBoxTop - 8 = 104, so the panel ends above the first box at 112.
    panel->setFixedHeight(kBoxTop - 8);
    return panel;
}

QWidget* TAnalysisPage::buildDisplaySection()
{
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(4, 4, 4, 4);
    auto* styles = new QGroupBox(QStringLiteral("显示风格"), content);
    styles->setObjectName(QStringLiteral("Group_DisplayStyle"));
    auto* sv = new QVBoxLayout(styles);
    FStyleGroup = new QButtonGroup(this);
    const QStringList captions = AnalysisStyle::Captions();
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions.at(i), styles);
        b->setObjectName(QStringLiteral("Style_") + QString::number(i));
        b->setChecked(i == 0);
        // The button id is the caption index. applyDisplayStyle looks the button up again by the
        // style value.
        FStyleGroup->addButton(b, i);
        sv->addWidget(b);
    }
    connect(FStyleGroup, &QButtonGroup::idClicked, this,
            [this](int id) { safely("RadioGroup_StyleClick", [&] { SetDisplayStyle(id); }); });
    v->addWidget(styles);

    FChartSettings = new QGroupBox(QStringLiteral("图表设置"), content);
    FChartSettings->setObjectName(QStringLiteral("Group_ChartSettings"));
    auto* cv = new QGridLayout(FChartSettings);
    cv->addWidget(new QLabel(QStringLiteral("每页记录数"), FChartSettings), 0, 0, 1, 2);
    FPointsPerPage = new QSpinBox(FChartSettings);
    FPointsPerPage->setObjectName(QStringLiteral("Spin_PointsPerPage"));
    // The default of 10 is only a start: showResult replaces it with PointsPerPageFor the result's
    // row count.
    FPointsPerPage->setRange(1, 100000);
    FPointsPerPage->setValue(10);
    cv->addWidget(FPointsPerPage, 0, 2, 1, 2);
    const QStringList pageCaptions{QStringLiteral("|<"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral(">|")};
    const QStringList pageNames{QStringLiteral("Button_FirstPage"), QStringLiteral("Button_PriorPage"),
                                QStringLiteral("Button_NextPage"), QStringLiteral("Button_LastPage")};
    for (int i = 0; i < pageCaptions.size(); ++i) {
        auto* b = new QPushButton(pageCaptions.at(i), FChartSettings);
        b->setObjectName(pageNames.at(i));
        b->setMaximumWidth(36);
        FPageButtons << b;
        cv->addWidget(b, 1, i);
    }
    FPageLabel = new QLabel(FChartSettings);
    FPageLabel->setObjectName(QStringLiteral("Label_Page"));
    cv->addWidget(FPageLabel, 2, 0, 1, 4);
    v->addWidget(FChartSettings);

    FSeriesBox = new QGroupBox(QStringLiteral("图表显示内容"), content);
    auto* lv = new QVBoxLayout(FSeriesBox);
    FSeriesList = checkList(QStringLiteral("List_Series"), FSeriesBox);
    lv->addWidget(FSeriesList);
    v->addWidget(FSeriesBox);
    v->addStretch(1);
    // Both boxes stay hidden until applyDisplayStyle shows them for a chart style.
    FChartSettings->setVisible(false);
    FSeriesBox->setVisible(false);
    return content;
}

QWidget* TAnalysisPage::buildStyleSection()
{
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(4, 4, 4, 4);
    FThreeD = new QCheckBox(QStringLiteral("3D效果"), content);
    FThreeD->setObjectName(QStringLiteral("Check_3D"));
    // Both boxes start ticked. showChart pushes their state to the chart on every draw.
    FThreeD->setChecked(true);
    FIgnoreEmpty = new QCheckBox(QStringLiteral("忽略空记录"), content);
    FIgnoreEmpty->setObjectName(QStringLiteral("Check_IgnoreEmpty"));
    FIgnoreEmpty->setChecked(true);
    v->addWidget(FThreeD);
    v->addWidget(FIgnoreEmpty);
    auto* label = new QLabel(QStringLiteral("标签内容"), content);
    FMarkStyle = new QComboBox(content);
    FMarkStyle->setObjectName(QStringLiteral("Combo_MarkStyle"));
    // The combo index maps to a mark style through ChartData::MarkStyleAt.
    FMarkStyle->addItems(ChartData::MarkStyleCaptions());
    label->setBuddy(FMarkStyle);
    v->addWidget(label);
    v->addWidget(FMarkStyle);
    v->addStretch(1);
    return content;
}

QWidget* TAnalysisPage::buildPivotSection()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("Panel_Pivot"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(new QLabel(QStringLiteral("横坐标显示数据"), content));
    FRowList = checkList(QStringLiteral("List_PivotRows"), content);
    v->addWidget(FRowList);
    v->addWidget(new QLabel(QStringLiteral("纵坐标显示数据"), content));
    FColumnList = checkList(QStringLiteral("List_PivotColumns"), content);
    v->addWidget(FColumnList);
    auto* label = new QLabel(QStringLiteral("数据字段"), content);
    v->addWidget(label);
    FDataField = new QComboBox(content);
    FDataField->setObjectName(QStringLiteral("Combo_DataField"));
    label->setBuddy(FDataField);
    v->addWidget(FDataField);
    FPivotStart = new QPushButton(QStringLiteral("开始分析"), content);
    FPivotStart->setObjectName(QStringLiteral("Button_StartPivot"));
    connect(FPivotStart, &QPushButton::clicked, this, [this] { safely("BitBtn_MatrixClick", [&] { StartPivot(); }); });
    v->addWidget(FPivotStart);
    v->addStretch(1);
    return content;
}

void TAnalysisPage::BuildChoices()
{
    // Runs at most once. Later calls return at once, so boxes and schemes are not added twice.
    if (FBuilt)
        return;
    FBuilt = true;
    const TBusyCursor busy;
    for (auto it = FAnalysisSections.cbegin(); it != FAnalysisSections.cend(); ++it) {
        QWidget* content = it.key()->Content();
        QList<QCheckBox*> boxes;
        const QList<TAnalysisEntry> entries = TAnalysisQuery::Dimensions(FData, FData->TableInfos(), it.value());
        for (int i = 0; i < entries.size(); ++i) {
            auto* box = new QCheckBox(entries.at(i).Caption, content);
            box->setObjectName(QStringLiteral("Check_") + entries.at(i).Caption);
            // Boxes are placed by fixed geometry, not by a layout, below the control panel.
            box->setGeometry(kBoxLeft, kBoxTop + i * kBoxStep, kBoxWidth, kBoxHeight);
            box->show();
            boxes << box;
        }
        // Lets the bar scroll over all boxes. With 5 entries the content is at least 112 + 5 * 32
        // = 272 pixels high.
        content->setMinimumHeight(kBoxTop + int(entries.size()) * kBoxStep);
        FBoxes.insert(it.key(), boxes);
    }
    FSchemes = TAnalysisQuery::Schemes(FData);
    auto* v = new QVBoxLayout;
    // The top margin of kBoxTop keeps the scheme buttons clear of the control panel.
    v->setContentsMargins(8, kBoxTop, 4, 4);
    for (int i = 0; i < FSchemes.size(); ++i) {
        auto* b = new QRadioButton(FSchemes.at(i).Name, FSchemeContent);
        b->setObjectName(QStringLiteral("Scheme_") + QString::number(i));
        FSchemeGroup->addButton(b, i);
        v->addWidget(b);
    }
    v->addStretch(1);
    FSchemeContent->setLayout(v);
    // Allows 24 pixels per scheme. For 3 schemes that is 112 + 72 + 8 = 192.
    FSchemeContent->setMinimumHeight(kBoxTop + int(FSchemes.size()) * 24 + 8);
    FSchemeSection->setVisible(!FSchemes.isEmpty());
    FBar->DoLayout();
}

TOutLookSection* TAnalysisPage::Section(const QString& caption) const
{
    // The first section with that caption, or nullptr.
    for (int i = 0; i < FBar->SectionCount(); ++i)
        if (FBar->Section(i)->Caption() == caption)
            return FBar->Section(i);
    return nullptr;
}

QString TAnalysisPage::ActiveCaption() const
{
    TOutLookSection* s = FBar->ActiveSection();
    return s ? s->Caption() : QString();
}

bool TAnalysisPage::SalesSectionActive() const
{
    // This goes by the last analysis section, not the active one, so opening the display or pivot
    // sections does not change it.
    return FLastAnalysisSection && FAnalysisSections.value(FLastAnalysisSection) == TAnalysisSection::Sales;
}

QList<QCheckBox*> TAnalysisPage::DimensionBoxes(const QString& sectionCaption) const
{
    // Empty for an unknown caption or before BuildChoices.
    return FBoxes.value(Section(sectionCaption));
}

QCheckBox* TAnalysisPage::DimensionBox(const QString& sectionCaption, const QString& caption) const
{
    for (QCheckBox* box : DimensionBoxes(sectionCaption))
        if (box->text() == caption)
            return box;
    return nullptr;
}

void TAnalysisPage::SetPeriod(const QDate& from, const QDate& to)
{
    FFrom->setDate(from);
    FTo->setDate(to);
}

void TAnalysisPage::sectionChanged(TOutLookSection* section)
{
    if (!section)
        return;
    // Only the schemes and analysis sections are remembered and receive the panel. The display,
    // style and pivot sections leave FLastAnalysisSection as it was, so StartAnalyze still uses
    // the analysis the user last set up.
    if (section == FSchemeSection || FAnalysisSections.contains(section)) {
        FLastAnalysisSection = section;
        placeControlPanel(section);
        updatePeriodShown();
    }
    if (OnSectionChanged)
        OnSectionChanged();
}

void TAnalysisPage::placeControlPanel(TOutLookSection* section)
{
    QWidget* content = section->Content();
    if (!content)
        return;
    FControlPanel->setParent(content);
    // The width is at least 180 pixels, even while the content is still narrower.
    FControlPanel->setGeometry(0, 0, std::max(content->width(), 180), kBoxTop - 8);
    FControlPanel->show();
}

void TAnalysisPage::updatePeriodShown()
{
    bool shown = true;
    // In the schemes section, the period is shown only for a valid chosen scheme that uses a
    // period. With no section remembered, it stays shown.
    if (FLastAnalysisSection == FSchemeSection)
        shown = FChosenScheme >= 0 && FChosenScheme < FSchemes.size()
            && TAnalysisQuery::SchemeHasPeriod(FSchemes.at(FChosenScheme));
    else if (FLastAnalysisSection)
        shown = TAnalysisQuery::HasPeriod(FAnalysisSections.value(FLastAnalysisSection));
    FPeriodPanel->setVisible(shown);
}

void TAnalysisPage::schemeChosen(int index)
{
    FChosenScheme = index;
    updatePeriodShown();
    // Choosing a scheme starts its analysis at once.
    StartAnalyze();
}

// ---------------------------------------------------------------------------
// the analysis

bool TAnalysisPage::StartAnalyze()
{
    // Every analysis starts in the table view, which also hides the chart settings.
    SetDisplayStyle(AnalysisStyle::Table);
    TAnalysisRequest request;
    request.From = FFrom->date();
    request.To = FTo->date();
    request.Condition = FCondition;
    if (ContextSource)
        request.Context = ContextSource();
    else
        request.Context = TListQuery::ContextOf(FData, -2, QString(), false);

    TAnalysisPlan plan;
    bool bill = false;
    if (FLastAnalysisSection == FSchemeSection) {
        // The schemes' section without a scheme chosen: nothing happens.
        if (FChosenScheme < 0 || FChosenScheme >= FSchemes.size())
            return false;
        const TAnalysisScheme& scheme = FSchemes.at(FChosenScheme);
        if (!TAnalysisQuery::SchemeHasPeriod(scheme))
            request.From = request.To = QDate();
        plan = TAnalysisQuery::BuildScheme(FData, FData->TableInfos(), scheme, request);
        bill = TAnalysisQuery::SchemeOpensOrder(scheme);
    } else {
        if (!FLastAnalysisSection)
            return false;
        request.Section = FAnalysisSections.value(FLastAnalysisSection);
        for (QCheckBox* box : FBoxes.value(FLastAnalysisSection))
            if (box->isChecked())
                request.Chosen << box->text();
        plan = TAnalysisQuery::Build(FData, FData->TableInfos(), request);
    }
    // The condition goes with this analysis only.
    FCondition.clear();
    if (!plan.Ok) {
        Messages::ShowWarning(plan.Error);
        return false;
    }
    if (!runPlan(plan))
        return false;
    // Set only after success, so resultDoubleClick goes by the plan that is actually shown.
    FPlanIsBill = bill;
    return true;
}

bool TAnalysisPage::runPlan(const TAnalysisPlan& plan)
{
    // Read into a dataset of its own, so that a failure leaves the last result shown.
    auto* next = new TDataSet(FData->adocMain(), this);
    QString error;
    bool ok = false;
    {
        const TBusyCursor busy;
        ok = TAnalysisQuery::Run(FData, plan, next, &error);
    }
    // On failure the new dataset is deleted, and FResult and the model keep the last result.
    if (!ok) {
        delete next;
        Messages::ShowError(error.isEmpty() ? QStringLiteral("分析过程中发生错误") : error);
        return false;
    }
    FPlan = plan;
    // The model switches to the new dataset before the old one is scheduled with deleteLater. The
    // model never refers to a dataset that is about to go, and deletion waits for the event loop.
    FModel->SetDataSet(next);
    FResult->deleteLater();
    FResult = next;
    showResult();
    return true;
}

void TAnalysisPage::showResult()
{
    FGrid->ClearSortMarker();
    FModel->SetColumns({});
    // Every column's delegate is reset first, so a status column from the previous result does not
    // keep the status delegate.
    for (int c = 0; c < FModel->columnCount(); ++c)
        FGrid->setItemDelegateForColumn(c, nullptr);
    const int status = FResult->FieldIndex(TAnalysisQuery::StatusColumn());
    if (status >= 0)
        FGrid->setItemDelegateForColumn(status, FStatusDelegate);
    fitColumns(FGrid);

    const bool sums = FData->Settings.DisplaySum;
    FGrid->SetFooterShown(sums);
    if (sums) {
        QHash<int, QString> texts;
        const QVariantList values = TAnalysisQuery::FooterSums(FResult, FPlan.GroupColumns);
        // Column 0 gets no sum text, and null sums are left blank.
        for (int f = 0; f < values.size(); ++f)
            if (f > 0 && !values.at(f).isNull())
                texts.insert(f, TDataSetValues::SumText(values.at(f).toDouble()));
        FGrid->Footer()->SetTexts(texts);
        FGrid->FitFooterTexts();
    }

    // Recomputes the points per page for the new row count. Its valueChanged also passes the value
    // on to the chart.
    FPointsPerPage->setValue(ChartData::PointsPerPageFor(FResult->RecordCount(), FPointsPerPage->value()));
    fillPivotLists();
    // A computed leading column cannot be pivoted.
    FPivotEnabled = true;
    // If either of the first two fields (or the only field) is read-only, pivoting is disabled and
    // the pivot section is greyed out.
    for (int f = 0; f < std::min(2, FResult->FieldCount()); ++f)
        if (FResult->IsReadOnly(FResult->FieldName(f)))
            FPivotEnabled = false;
    FPivotSection->Content()->setEnabled(FPivotEnabled);
    // The old pivot is dropped, so no matrix built from the previous result stays shown.
    FMatrix->Close();
    FMatrixInfo = TMatrix();
    // With pivoting disabled, this may change a matrix style to another one.
    applyDisplayStyle();
    if (OnResultChanged)
        OnResultChanged();
}

void TAnalysisPage::fillPivotLists()
{
    const TPivotChoices choices = TPivotChoices::Of(FResult->FieldNames(), FPlan.GroupColumns);
    fillCheckList(FRowList, choices.Groups, choices.RowTicked);
    fillCheckList(FColumnList, choices.Groups, choices.ColumnTicked);
    FDataField->clear();
    FDataField->addItems(choices.Data);
    FDataField->setCurrentIndex(choices.DataChosen);
}

int TAnalysisPage::ResultRows() const
{
    // 0 while the result is not open.
    return FResult && FResult->Active() ? FResult->RecordCount() : 0;
}

QStringList TAnalysisPage::CheckedRows() const
{
    return checkedItems(FRowList);
}

QStringList TAnalysisPage::CheckedColumns() const
{
    return checkedItems(FColumnList);
}

// ---------------------------------------------------------------------------
// display styles

QTableView* TAnalysisPage::CurrentGrid() const
{
    // nullptr for the chart styles.
    if (FStyle == AnalysisStyle::Table)
        return FGrid;
    if (FStyle == AnalysisStyle::Matrix)
        return FMatrixGrid;
    return nullptr;
}

void TAnalysisPage::SetDisplayStyle(int style)
{
    // Values outside Table..MatrixLine are ignored.
    if (style < AnalysisStyle::Table || style > AnalysisStyle::MatrixLine)
        return;
    FStyle = style;
    applyDisplayStyle();
}

void TAnalysisPage::applyDisplayStyle()
{
    // While a style is being applied, nested calls return at once.
    if (FSettingStyle)
        return;
    FSettingStyle = true;
    // The effective style replaces FStyle, and the radio button follows it.
    const int effective = AnalysisStyle::Effective(FStyle, FPivotEnabled);
    FStyle = effective;
    if (QAbstractButton* b = FStyleGroup->button(FStyle))
        b->setChecked(true);
    const bool chart = AnalysisStyle::IsChart(FStyle);
    FChartSettings->setVisible(chart);
    FSeriesBox->setVisible(chart);
    if (FStyle == AnalysisStyle::Table)
        FViews->setCurrentIndex(ViewGrid);
    else if (FStyle == AnalysisStyle::Matrix)
        FViews->setCurrentIndex(FResult->Active() && buildMatrix(false) ? ViewMatrix : ViewGrid);
    else
        FViews->setCurrentIndex(ViewChart);
    // The matrix line chart needs the pivot of the current choices, so the pivot is rebuilt
    // without messages.
    if (FStyle == AnalysisStyle::MatrixLine && FResult->Active())
        buildMatrix(false);
    if (chart)
        showChart();
    updatePaging();
    FSettingStyle = false;
}

// ---------------------------------------------------------------------------
// the pivot

bool TAnalysisPage::StartPivot()
{
    // Problems with the choice are shown to the user. Without an open result, or with pivoting
    // disabled, the method returns false silently.
    const QString problem = Matrix::CheckChoice(CheckedRows(), CheckedColumns(), FDataField->currentText());
    if (!problem.isEmpty()) {
        Messages::ShowWarning(problem);
        return false;
    }
    if (!FResult->Active() || !FPivotEnabled)
        return false;
    if (!buildMatrix(true))
        return false;
    // With the matrix line style, the chart is redrawn from the new pivot. Otherwise the view
    // switches to the pivot grid.
    if (FStyle == AnalysisStyle::MatrixLine)
        showChart();
    else
        SetDisplayStyle(AnalysisStyle::Matrix);
    return true;
}

bool TAnalysisPage::buildMatrix(bool showMessages)
{
    const QStringList rows = CheckedRows();
    const QStringList columns = CheckedColumns();
    const QString dataColumn = FDataField->currentText();
    const QString problem = Matrix::CheckChoice(rows, columns, dataColumn);
    if (!problem.isEmpty()) {
        if (showMessages)
            Messages::ShowWarning(problem);
        return false;
    }
    QString error;
    TMatrix matrix;
    bool ok = false;
    {
        const TBusyCursor busy;
        // The pivot settings are disabled while CreateMatrix runs, then restored to FPivotEnabled
        // rather than plainly enabled.
        FPivotSection->Content()->setEnabled(false);
        ok = CreateMatrix(FResult, FMatrix, rows, columns, dataColumn, &error, &matrix);
        FPivotSection->Content()->setEnabled(FPivotEnabled);
    }
    if (!ok) {
        // The log entry carries the plan's SQL and the error text.
        WriteLog(QStringLiteral("TForm_Result.CreateMatrix: ") + FPlan.Sql + QStringLiteral("***") + error);
        if (showMessages)
            Messages::ShowWarning(QStringLiteral("无法转置为二维表格") + error);
        return false;
    }
    FMatrixInfo = matrix;
    QStringList labels = DataSetLib::DisplayLabels(FMatrix);
    // '|' in a label becomes a line break, so a header "A|B" shows A above B.
    for (QString& label : labels)
        label.replace(QLatin1Char('|'), QLatin1Char('\n'));
    FMatrixGrid->ClearSortMarker();
    FMatrixModel->SetColumns(FMatrix->FieldNames(), labels);
    fitColumns(FMatrixGrid);
    FMatrixGrid->SetFooterShown(true);
    QHash<int, QString> texts;
    for (int i = 0; i < matrix.Sums.size(); ++i)
        texts.insert(matrix.RowColumns + i, TDataSetValues::SumText(matrix.Sums.at(i)));
    FMatrixGrid->Footer()->SetTexts(texts);
    FMatrixGrid->FitFooterTexts();
    return true;
}

// ---------------------------------------------------------------------------
// the chart

void TAnalysisPage::showChart()
{
    // Every setting is pushed from the bar's controls on each draw, so the chart always matches
    // them.
    FChart->SetTitle(FPlan.Title);
    FChart->SetThreeD(FThreeD->isChecked());
    FChart->SetIgnoreEmpty(FIgnoreEmpty->isChecked());
    FChart->SetMarkStyle(ChartData::MarkStyleAt(FMarkStyle->currentIndex()));
    // The matrix line style always draws the pivot as lines. It clears the chart when there is no
    // pivot.
    if (FStyle == AnalysisStyle::MatrixLine) {
        FChart->SetChartStyle(TChartStyle::Line);
        if (FMatrix->Active())
            FChart->SetMatrix(FMatrix);
        else
            FChart->Clear();
    } else {
        FChart->SetChartStyle(FStyle == AnalysisStyle::Bar ? TChartStyle::Bar
                              : FStyle == AnalysisStyle::Pie ? TChartStyle::Pie
                                                             : TChartStyle::Line);
        if (FResult->Active())
            FChart->SetResult(FResult, FPlan.GroupColumns);
        else
            FChart->Clear();
    }
    // "图表显示内容": one item per series, all shown.
    {
        // Signals are blocked so that filling and ticking the items does not call SetSeriesVisible
        // once per item.
        const QSignalBlocker block(FSeriesList);
        fillCheckList(FSeriesList, FChart->SeriesTitles(), -1);
        for (int i = 0; i < FSeriesList->count(); ++i)
            FSeriesList->item(i)->setCheckState(Qt::Checked);
    }
    // Set last. The chart emits PagingChanged, which updates the page label and buttons.
    FChart->SetPointsPerPage(FPointsPerPage->value());
}

void TAnalysisPage::updatePaging()
{
    const TChartPaging& paging = FChart->Paging();
    // The label gets the page, the page count and the number of result rows.
    FPageLabel->setText(paging.Label(QStringLiteral("第%d页 共%d页"), ResultRows()));
    FPageButtons.at(0)->setEnabled(paging.CanGoBack());
    FPageButtons.at(1)->setEnabled(paging.CanGoBack());
    FPageButtons.at(2)->setEnabled(paging.CanGoForward());
    FPageButtons.at(3)->setEnabled(paging.CanGoForward());
}

// ---------------------------------------------------------------------------
// the grids

void TAnalysisPage::titleClick(TListGrid* grid, int column)
{
    auto* model = qobject_cast<TDataSetModel*>(grid->model());
    // Columns without a dataset field are ignored.
    const QString field = model ? model->DataSetField(column) : QString();
    if (field.isEmpty())
        return;
    TDataSet* ds = model->DataSet();
    // No marker or descending gives ascending, ascending gives descending.
    const bool ascending = grid->property("SortField").toString() == field && !grid->property("SortDescending").toBool();
    const Qt::SortOrder order = ascending ? Qt::DescendingOrder : Qt::AscendingOrder;
    {
        const TBusyCursor busy;
        ds->SetSort(field, order);
    }
    grid->setProperty("SortField", field);
    grid->setProperty("SortDescending", ascending);
    grid->horizontalHeader()->setSortIndicator(column, order);
    grid->horizontalHeader()->setSortIndicatorShown(true);
}

void TAnalysisPage::resultDoubleClick(const QModelIndex& index)
{
    // Works only when the shown plan opens orders, a handler is set and a cell was hit.
    if (!FPlanIsBill || !OnOpenBill || !index.isValid())
        return;
    const int field = FResult->FieldIndex(QStringLiteral("单据号"));
    if (field < 0)
        return;
    bool ok = false;
    // The row's "单据号" value must parse as an integer. Otherwise nothing opens.
    const qint64 bill = FResult->Value(index.row(), field).toLongLong(&ok);
    if (ok)
        OnOpenBill(bill);
}
