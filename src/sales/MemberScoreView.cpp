/*
 * Builds the member-score page and drives it. The constructor lays out the filter bar and a
 * read-only grid over a TDataSet. Start asks for a year and hands it to Run. Run rebuilds the
 * query object, reads every row, sizes the columns and then applies the panel's filter. "过滤" and
 * Enter in any edit call ApplyFilter, and "全部" clears the filter; a successful run or filter, and
 * every "全部", emits RowsShown. The score network is loaded on the first double click after a run
 * and shown in one reused window.
 */
#include "MemberScoreView.h"

#include "controls/BusyCursor.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "sales/ScoreNetworkWindow.h"

#include <QCheckBox>
#include <QDate>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Adds a caption label and a fixed-width edit to `layout`, both parented to `parent`, and returns
// the edit so the caller can keep a pointer to it.
QLineEdit* addEdit(QWidget* parent, QHBoxLayout* layout, const QString& caption, const char* name, int width)
{
    layout->addWidget(new QLabel(caption, parent));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setFixedWidth(width);
    layout->addWidget(edit);
    return edit;
}

}  // namespace

TMemberScoreView::TMemberScoreView(TQData* data, QWidget* parent)
    : QWidget(parent)
    , FData(data)
    , FQuery(data)
{
    setObjectName(QStringLiteral("TabSheet_MemberScore"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QHBoxLayout;
    FPrizePanel = new QWidget(this);
    FPrizePanel->setObjectName(QStringLiteral("Panel_Prize"));
    auto* prize = new QHBoxLayout(FPrizePanel);
    prize->setContentsMargins(0, 0, 8, 0);
    FAmount = addEdit(FPrizePanel, prize, QStringLiteral("第四周累计金额不小于"), "Edit_Amount", 70);
    // The defaults come from a fresh TMemberScoreFilterInput, so the panel starts with what
    // BuildFilter gets from an untouched input: an amount of at least 1600, and only members who
    // introduced anyone.
    FAmount->setText(TMemberScoreFilterInput().Amount);
    FIntroduced = new QCheckBox(QStringLiteral("有转介绍会员"), FPrizePanel);
    FIntroduced->setObjectName(QStringLiteral("CheckBox_HasIntro"));
    FIntroduced->setChecked(TMemberScoreFilterInput().WithIntroduced);
    prize->addWidget(FIntroduced);
    bar->addWidget(FPrizePanel);
    // Only the prize panel depends on the scheme; month, card and name stay on the bar for every
    // scheme.
    FMonth = addEdit(this, bar, QStringLiteral("月份"), "Edit_Month", 40);
    FCard = addEdit(this, bar, QStringLiteral("会员卡号"), "Edit_CardNo", 100);
    FName = addEdit(this, bar, QStringLiteral("姓名"), "Edit_Name", 100);
    auto* filter = new QPushButton(QStringLiteral("过滤"), this);
    filter->setObjectName(QStringLiteral("Button_Filter"));
    auto* all = new QPushButton(QStringLiteral("全部"), this);
    all->setObjectName(QStringLiteral("Button_All"));
    bar->addWidget(filter);
    bar->addWidget(all);
    bar->addStretch(1);
    layout->addLayout(bar);
    connect(filter, &QPushButton::clicked, this, [this] { ApplyFilter(); });
    connect(all, &QPushButton::clicked, this, [this] { ShowAll(); });
    // Enter in any of the four edits filters just like the "过滤" button.
    for (QLineEdit* edit : {FAmount, FMonth, FCard, FName})
        connect(edit, &QLineEdit::returnPressed, this, [this] { ApplyFilter(); });

    // The rows live in this data set and the model only shows them; ApplyFilter and ShowAll act on
    // the data set's filter, not on the model.
    FRows = new TDataSet(FData->adocMain(), this);
    FModel = new TDataSetModel(FRows, this);
    FModel->SetEditable(false);
    FGrid = new TListGrid(this);
    FGrid->setObjectName(QStringLiteral("DBGrid_MemberScore"));
    FGrid->setModel(FModel);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->hide();
    // Narrow columns: the titles wrap (fitColumns() makes the header tall enough).
    FGrid->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) | Qt::Alignment(Qt::TextWordWrap));
    layout->addWidget(FGrid, 1);
    connect(FGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            ShowNetwork(index.row());
    });
    // Matches the panel and tooltip to the scheme read when FQuery was built; Run reads the scheme
    // again and calls this once more.
    showScheme();
}

void TMemberScoreView::showScheme()
{
    FPrizePanel->setVisible(Scheme() == TPointScheme::Prize);
    FGrid->setToolTip(Scheme() == TPointScheme::Network ? QStringLiteral("双击可查看该会员的积分网络结构") : QString());
}

bool TMemberScoreView::Start()
{
    const std::optional<QString> answer =
        Messages::InputCombo(QStringLiteral("设置参数"), QStringLiteral("请输入要统计的年份（四位整数表示）："),
                             QString::number(QDate::currentDate().year()));
    // A cancelled question ends quietly, while a refused year shows YearError() before returning
    // false.
    if (!answer)
        return false;
    const int year = TMemberScoreViewQuery::ParseYear(*answer);
    if (year <= 0) {
        Messages::ShowInfo(TMemberScoreViewQuery::YearError());
        return false;
    }
    return Run(year);
}

bool TMemberScoreView::Run(int year)
{
    // Rebuilding the query re-reads option PointScheme, so a scheme changed since the page opened
    // applies to this run, and showScheme then matches the panel to it.
    FQuery = TMemberScoreViewQuery(FData);  // the installation's scheme as it is now
    showScheme();
    // The cached network and its window belong to the previous run; they are dropped so the next
    // double click loads the network afresh.
    FNetwork.Clear();
    FNetworkLoaded = false;
    if (FNetworkWindow)
        FNetworkWindow->hide();
    bool ok;
    {
        const TBusyCursor busy;
        // The old filter is cleared before the rows are refilled; the panel's current filter is
        // set again after the run.
        FRows->SetFilter({});
        ok = FQuery.Run(year, FRows);
    }
    if (!ok) {
        Messages::ShowError(FQuery.LastError());
        return false;
    }
    // FYear changes only after a successful run, so Year() keeps the last year whose rows are
    // shown.
    FYear = year;
    FRows->FetchAll();
    FModel->SetColumns({});
    // Every row is read first, so fitColumns measures the whole result.
    fitColumns();  // to every row, before the filter hides some
    QString message;
    // A refused filter, such as a non-numeric amount, is only reported. The run still returns true
    // and the rows stay unfiltered, because the earlier filter was cleared above.
    if (!TMemberScoreViewQuery::ApplyFilter(FRows, Scheme(), filterInput(), &message))
        Messages::ShowInfo(message);
    Q_EMIT RowsShown();
    return true;
}

TMemberScoreFilterInput TMemberScoreView::filterInput() const
{
    TMemberScoreFilterInput input;
    input.Amount = FAmount->text();
    input.WithIntroduced = FIntroduced->isChecked();
    input.Month = FMonth->text();
    input.CardNo = FCard->text();
    input.Name = FName->text();
    return input;
}

bool TMemberScoreView::ApplyFilter()
{
    // Before the first run there are no rows, and false comes back without a message.
    if (!FRows->Active())
        return false;
    QString message;
    if (!TMemberScoreViewQuery::ApplyFilter(FRows, Scheme(), filterInput(), &message)) {
        Messages::ShowInfo(message);
        return false;
    }
    Q_EMIT RowsShown();
    return true;
}

void TMemberScoreView::ShowAll()
{
    TMemberScoreViewQuery::RemoveFilter(FRows);
    Q_EMIT RowsShown();
}

// Sizes each column to its contents, clamped to MinColumnWidth through MaxColumnWidth. It then
// makes the header tall enough for the title that wraps to the most lines within its column width,
// less 6 pixels.
void TMemberScoreView::fitColumns()
{
    FGrid->resizeColumnsToContents();
    QHeaderView* header = FGrid->horizontalHeader();
    const QFontMetrics metrics(header->font());
    int lines = 1;
    for (int c = 0; c < FModel->columnCount(); ++c) {
        const int width = std::clamp(FGrid->columnWidth(c), MinColumnWidth, MaxColumnWidth);
        FGrid->setColumnWidth(c, width);
        const QString title = FModel->headerData(c, Qt::Horizontal).toString();
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, std::max(width - 6, 1), 10000), Qt::TextWordWrap, title);
        // Rounds the wrapped height up to whole lines: a 30-pixel block with 14-pixel lines gives
        // (30 + 13) / 14 = 3.
        lines = std::max(lines, (wrapped.height() + metrics.height() - 1) / metrics.height());
    }
    // For example, 3 lines of 14 pixels give a minimum header height of 3 × 14 + 8 = 50.
    header->setMinimumHeight(lines * metrics.height() + 8);
}

TScoreNetworkWindow* TMemberScoreView::ShowNetwork(int row)
{
    // Another scheme, a row outside the data set or a result without a 会员卡号 column gives nullptr
    // with no message.
    if (Scheme() != TPointScheme::Network || row < 0 || row >= FRows->RecordCount())
        return nullptr;
    const int field = FRows->FieldIndex(QStringLiteral("会员卡号"));
    if (field < 0)
        return nullptr;
    // The network is loaded once per run. A failed load leaves FNetworkLoaded false, so the next
    // double click tries again.
    if (!FNetworkLoaded) {
        const TBusyCursor busy;
        FNetworkLoaded = FNetwork.Load(FData);
        if (!FNetworkLoaded) {
            Messages::ShowError(FNetwork.LastError());
            return nullptr;
        }
    }
    // FNetworkWindow is a QPointer: a window that has been destroyed reads as null here, and a new
    // one is made.
    if (!FNetworkWindow)
        FNetworkWindow = new TScoreNetworkWindow(this);
    // The window shows the part of the network under the card number of the clicked row.
    FNetworkWindow->ShowTree(FNetwork.Subtree(FRows->Value(row, field).toString()));
    FNetworkWindow->show();
    FNetworkWindow->raise();
    return FNetworkWindow;
}

TScoreNetworkWindow* TMemberScoreView::NetworkWindow() const
{
    return FNetworkWindow;
}
