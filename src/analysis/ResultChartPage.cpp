/*
 * A result page that shows a chart beside a settings panel. The constructor builds the panel and
 * connects each control straight to a chart setter, and the chart's PagingChanged signal refreshes
 * the page label and navigation buttons. SetResult loads new data into the chart and refills the
 * series list with its signals blocked. It then recomputes the points per page and returns to the
 * first page.
 */
#include "ResultChartPage.h"

#include "AnalysisChart.h"
#include "ChartData.h"
#include "core/DataSet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Navigation buttons get a fixed 36-pixel width and an object name for lookup.
QPushButton* pageButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedWidth(36);
    return button;
}

}  // namespace

TResultChartPage::TResultChartPage(QWidget* parent)
    : QWidget(parent)
{
    auto* settings = new QWidget(this);
    settings->setFixedWidth(210);
    auto* side = new QVBoxLayout(settings);
    side->setContentsMargins(4, 4, 4, 4);

    auto* kind = new QGroupBox(QStringLiteral("图形类型"), settings);
    auto* kindLayout = new QVBoxLayout(kind);
    // StyleCaptions must hold at least three captions; indexes 0, 1 and 2 are taken as line, bar
    // and pie.
    const QStringList styles = ChartData::StyleCaptions();
    FLine = new QRadioButton(styles[0], kind);
    FLine->setObjectName(QStringLiteral("RadioLine"));
    FBar = new QRadioButton(styles[1], kind);
    FBar->setObjectName(QStringLiteral("RadioBar"));
    FPie = new QRadioButton(styles[2], kind);
    FPie->setObjectName(QStringLiteral("RadioPie"));
    // Checked before the group's signal is connected, so this initial choice does not reach
    // styleChosen.
    FLine->setChecked(true);
    // The group lets one handler see every toggle of the three kind buttons.
    auto* group = new QButtonGroup(kind);
    for (QRadioButton* r : {FLine, FBar, FPie}) {
        group->addButton(r);
        kindLayout->addWidget(r);
    }
    side->addWidget(kind);

    auto* pages = new QGroupBox(QStringLiteral("每页的记录数"), settings);
    auto* pagesLayout = new QVBoxLayout(pages);
    FPerPage = new QSpinBox(pages);
    FPerPage->setObjectName(QStringLiteral("SpinPerPage"));
    // Allows 1 to 100000 points per page, starting at 10.
    FPerPage->setRange(1, 100000);
    FPerPage->setValue(10);
    pagesLayout->addWidget(FPerPage);
    auto* buttons = new QHBoxLayout;
    FFirst = pageButton(QStringLiteral("|<"), QStringLiteral("ButtonFirst"), pages);
    FPrior = pageButton(QStringLiteral("<"), QStringLiteral("ButtonPrior"), pages);
    FNext = pageButton(QStringLiteral(">"), QStringLiteral("ButtonNext"), pages);
    FLast = pageButton(QStringLiteral(">|"), QStringLiteral("ButtonLast"), pages);
    for (QPushButton* b : {FFirst, FPrior, FNext, FLast})
        buttons->addWidget(b);
    pagesLayout->addLayout(buttons);
    FPageLabel = new QLabel(pages);
    FPageLabel->setObjectName(QStringLiteral("LabelPage"));
    pagesLayout->addWidget(FPageLabel);
    side->addWidget(pages);

    FThreeD = new QCheckBox(QStringLiteral("3D效果"), settings);
    FThreeD->setObjectName(QStringLiteral("Check3D"));
    // These initial states are set before the connections below, so they are not sent to the chart
    // from here.
    FThreeD->setChecked(true);
    side->addWidget(FThreeD);
    FIgnoreEmpty = new QCheckBox(QStringLiteral("忽略空记录"), settings);
    FIgnoreEmpty->setObjectName(QStringLiteral("CheckIgnoreEmpty"));
    FIgnoreEmpty->setChecked(true);
    side->addWidget(FIgnoreEmpty);
    auto* marksLabel = new QLabel(QStringLiteral("标签内容"), settings);
    side->addWidget(marksLabel);
    FMarks = new QComboBox(settings);
    FMarks->setObjectName(QStringLiteral("ComboMarks"));
    FMarks->addItems(ChartData::MarkStyleCaptions());
    marksLabel->setBuddy(FMarks);
    side->addWidget(FMarks);

    auto* seriesBox = new QGroupBox(QStringLiteral("X轴类型"), settings);
    auto* seriesLayout = new QVBoxLayout(seriesBox);
    FSeries = new QListWidget(seriesBox);
    FSeries->setObjectName(QStringLiteral("ListSeries"));
    seriesLayout->addWidget(FSeries);
    side->addWidget(seriesBox, 1);

    FChart = new TAnalysisChart(this);
    FChart->setObjectName(QStringLiteral("Chart"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settings);
    layout->addWidget(FChart, 1);

    // buttonToggled fires both for the button turned off and for the one turned on; reacting only
    // to the latter calls styleChosen once per change.
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
        if (on)
            styleChosen();
    });
    connect(FPerPage, &QSpinBox::valueChanged, FChart, &TAnalysisChart::SetPointsPerPage);
    connect(FFirst, &QPushButton::clicked, FChart, &TAnalysisChart::FirstPage);
    connect(FPrior, &QPushButton::clicked, FChart, &TAnalysisChart::PriorPage);
    connect(FNext, &QPushButton::clicked, FChart, &TAnalysisChart::NextPage);
    connect(FLast, &QPushButton::clicked, FChart, &TAnalysisChart::LastPage);
    connect(FThreeD, &QCheckBox::toggled, FChart, &TAnalysisChart::SetThreeD);
    connect(FIgnoreEmpty, &QCheckBox::toggled, FChart, &TAnalysisChart::SetIgnoreEmpty);
    connect(FMarks, &QComboBox::currentIndexChanged, this,
            [this](int index) { FChart->SetMarkStyle(ChartData::MarkStyleAt(index)); });
    connect(FSeries, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // The item's row is used as the series index, which holds because the list is filled in
        // SeriesTitles order.
        FChart->SetSeriesVisible(FSeries->row(item), item->checkState() == Qt::Checked);
    });
    connect(FChart, &TAnalysisChart::PagingChanged, this, &TResultChartPage::updatePaging);
    // Sets the label and button states before any result is loaded.
    updatePaging();
}

void TResultChartPage::SetResult(TDataSet* result, int groupColumns, const QString& title)
{
    // Kept for the page label; a null result counts as 0 rows.
    FRows = result ? result->RecordCount() : 0;
    FChart->SetTitle(title);
    FChart->SetResult(result, groupColumns);
    {
        // Blocking stops itemChanged, and so SetSeriesVisible, from firing for every item added
        // and checked.
        const QSignalBlocker blocker(FSeries);
        FSeries->clear();
        for (const QString& t : FChart->SeriesTitles()) {
            auto* item = new QListWidgetItem(t, FSeries);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    }
    // The value is also passed explicitly below, because setValue emits valueChanged only when the
    // value actually changes.
    FPerPage->setValue(ChartData::PointsPerPageFor(FRows, FPerPage->value()));
    FChart->SetPointsPerPage(FPerPage->value());
    // Each new result starts on the first page.
    FChart->FirstPage();
}

void TResultChartPage::styleChosen()
{
    // Bar is tested first, then pie; otherwise line.
    FChart->SetChartStyle(FBar->isChecked() ? TChartStyle::Bar : FPie->isChecked() ? TChartStyle::Pie : TChartStyle::Line);
}

void TResultChartPage::updatePaging()
{
    const TChartPaging& paging = FChart->Paging();
    // The pattern's placeholders are filled by Label, together with the row count.
    FPageLabel->setText(paging.Label(QStringLiteral("第%d页 共%d页 %d条记录"), FRows));
    // First and prior share CanGoBack; next and last share CanGoForward.
    FFirst->setEnabled(paging.CanGoBack());
    FPrior->setEnabled(paging.CanGoBack());
    FNext->setEnabled(paging.CanGoForward());
    FLast->setEnabled(paging.CanGoForward());
}
