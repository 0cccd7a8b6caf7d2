/*
 * Shows a grouped result, handed over as record-set text, in a window with three tabs: a read-only
 * table, a chart and a pivot built on request. LoadResult reads the text into FResult and counts
 * its leading grouping columns. From them it fills the pivot's row, column and data-field choices,
 * sets the table's footer sums and passes the result to the chart. StartPivot turns the checked
 * choices into FPivot through CreateMatrix. Both grids share one setup: sorting by header click
 * and a context menu for fonts and hidden columns. Saving and printing act on the grid of the page
 * shown, or on the chart when no grid is shown.
 */
#include "Form_AnalyzeResult.h"

#include "AnalysisChart.h"
#include "AnalysisQuery.h"
#include "ChartData.h"
#include "Matrix.h"
#include "ResultChartPage.h"
#include "ResultCsv.h"
#include "controls/BusyCursor.h"
#include "controls/EnvelopePrinter.h"
#include "controls/FileDialogs.h"
#include "controls/GridPrinter.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/DataSetModel.h"
#include "core/ExportLog.h"
#include "core/Messages.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tab indexes in the order the constructor adds the tabs. currentGrid, saveAsClicked and the
// currentChanged handler compare FPages->currentIndex() with them, so adding or reordering tabs
// must keep this enum in step.
enum TPage { PageTable, PageChart, PagePivot };

QListWidget* checkList(const QString& name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    return list;
}

// Replaces every item with one unchecked, checkable item per name. It runs on each load, so checks
// from an earlier result never carry over.
void fillChecks(QListWidget* list, const QStringList& names)
{
    list->clear();
    for (const QString& n : names) {
        auto* item = new QListWidgetItem(n, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// Returns the checked names in list order, which is the result's column order, not the order in
// which the user checked them.
QStringList checked(const QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names << list->item(i)->text();
    return names;
}

// Checks only the item at `row`. A row past the end, e.g. 1 on a list holding one grouping column,
// leaves every item unchecked.
void setChecked(QListWidget* list, int row)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

TForm_AnalyzeResult::TForm_AnalyzeResult(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("Form_AnalyzeResult"));
    setWindowTitle(QStringLiteral("分析结果"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // The data sets and models are children of the window, so they are deleted with it when
    // WA_DeleteOnClose removes the window.
    FResult = new TDataSet(this);
    FPivot = new TDataSet(this);
    FResultModel = new TDataSetModel(FResult, this);
    FResultModel->SetEditable(false);
    FPivotModel = new TDataSetModel(FPivot, this);
    FPivotModel->SetEditable(false);

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("Pages"));
    auto* table = new QWidget(FPages);
    buildTablePage(table);
    FPages->addTab(table, QStringLiteral("表格"));
    FChartPage = new TResultChartPage(FPages);
    FChartPage->setObjectName(QStringLiteral("ChartPage"));
    FPages->addTab(FChartPage, QStringLiteral("图形"));
    auto* pivot = new QWidget(FPages);
    buildPivotPage(pivot);
    FPages->addTab(pivot, QStringLiteral("转置表格"));
    // The default pivot choice is made the first time the pivot tab is shown after a load, not
    // when the result is loaded.
    connect(FPages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == PagePivot)
            pivotPageEntered();
    });

    auto* saveAs = new QPushButton(QStringLiteral("另存为&S"), this);
    saveAs->setObjectName(QStringLiteral("ButtonSaveAs"));
    auto* print = new QPushButton(QStringLiteral("打印&P"), this);
    print->setObjectName(QStringLiteral("ButtonPrint"));
    auto* envelopes = new QPushButton(QStringLiteral("打印信封&P"), this);
    envelopes->setObjectName(QStringLiteral("ButtonEnvelopes"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveAs);
    buttons->addWidget(print);
    buttons->addWidget(envelopes);
    connect(saveAs, &QPushButton::clicked, this, &TForm_AnalyzeResult::saveAsClicked);
    connect(print, &QPushButton::clicked, this, &TForm_AnalyzeResult::Print);
    connect(envelopes, &QPushButton::clicked, this, &TForm_AnalyzeResult::PrintEnvelopes);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addLayout(buttons);

    // Default save dialog. It can be replaced before saveAsClicked runs; an empty name means the
    // user cancelled.
    AskSaveFile = [this](const QString& filter) {
        return FileDialogs::GetSaveFileName(this, QStringLiteral("另存为"), QString(), filter);
    };
}

TForm_AnalyzeResult::~TForm_AnalyzeResult() = default;

TForm_AnalyzeResult* TForm_AnalyzeResult::ShowResult(TQData* data, const QString& recordsetText, const QString& title,
                                                     QWidget* parent, const QString& envelopeFields)
{
    auto* window = new TForm_AnalyzeResult(data, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // LoadResult has already shown the warning when it fails. The window was never shown and so
    // never closed, so it is deleted directly rather than through WA_DeleteOnClose.
    if (!window->LoadResult(recordsetText, title)) {
        delete window;
        return nullptr;
    }
    window->SetEnvelopeFields(envelopeFields);
    // The size of the screen also where no window manager maximises.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        window->resize(screen->availableGeometry().size());
    window->showMaximized();
    return window;
}

void TForm_AnalyzeResult::SetEnvelopeFields(const QString& commaList)
{
    // Position matters: PrintEnvelopes reads items 0, 1 and 2 as name, address and post code. An
    // empty list splits into one empty item, which PrintEnvelopes refuses.
    FEnvelopeFields = commaList.split(QLatin1Char(','));
    for (QString& f : FEnvelopeFields)
        f = f.trimmed();
}

// --- pages ---

void TForm_AnalyzeResult::setupGrid(TListGrid* grid, TDataSetModel* model)
{
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both grids use this handler, and the grid is captured so that the menu and the sort act on
    // the grid that was clicked.
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) { gridMenu(grid, at); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, grid](int column) { titleClicked(grid, column); });
}

void TForm_AnalyzeResult::buildTablePage(QWidget* page)
{
    FGrid = new TListGrid(page);
    FGrid->setObjectName(QStringLiteral("GridResult"));
    setupGrid(FGrid, FResultModel);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FGrid, 1);
    // The footer is a separate widget below the grid; showFooter fills it and makes it visible.
    layout->addWidget(FGrid->Footer());
}

void TForm_AnalyzeResult::buildPivotPage(QWidget* page)
{
    FRowList = checkList(QStringLiteral("ListRows"), page);
    FColumnList = checkList(QStringLiteral("ListColumns"), page);
    FDataField = new QComboBox(page);
    FDataField->setObjectName(QStringLiteral("ComboDataField"));
    auto* start = new QPushButton(QStringLiteral("开始"), page);
    start->setObjectName(QStringLiteral("ButtonStart"));
    connect(start, &QPushButton::clicked, this, &TForm_AnalyzeResult::StartPivot);

    auto* choice = new QGridLayout;
    const QStringList captions{QStringLiteral("横坐标显示数据"), QStringLiteral("纵坐标显示数据"),
                               QStringLiteral("数据字段")};
    QWidget* fields[] = {FRowList, FColumnList, FDataField};
    // Each caption is paired by index with its field: labels go on row 0 and fields on row 1, one
    // column each. "开始" sits in column 3, and column 4 stretches so the choices stay at the left.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(captions[i], page);
        label->setBuddy(fields[i]);
        choice->addWidget(label, 0, i);
        choice->addWidget(fields[i], 1, i, Qt::AlignTop);
    }
    FRowList->setMaximumHeight(110);
    FColumnList->setMaximumHeight(110);
    choice->addWidget(start, 1, 3, Qt::AlignTop);
    choice->setColumnStretch(4, 1);

    FPivotGrid = new TListGrid(page);
    FPivotGrid->setObjectName(QStringLiteral("GridPivot"));
    setupGrid(FPivotGrid, FPivotModel);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(choice);
    layout->addSpacing(4);
    layout->addWidget(FPivotGrid, 1);
    layout->addWidget(FPivotGrid->Footer());
}

void TForm_AnalyzeResult::showFooter(TListGrid* grid, const QHash<int, QString>& texts)
{
    grid->Footer()->SetCaption(Matrix::FooterCaption());
    grid->Footer()->SetColor(QColor(0x2B, 0xC8, 0xD5));
    grid->Footer()->SetTexts(texts);
    grid->SetFooterShown(true);
}

void TForm_AnalyzeResult::fitColumns(TListGrid* grid, int maxWidth)
{
    // Columns first fit their contents, then any wider than maxWidth is capped. The footer texts
    // are refitted after the widths change.
    grid->resizeColumnsToContents();
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->columnWidth(c) > maxWidth)
            grid->setColumnWidth(c, maxWidth);
    grid->FitFooterTexts();
}

// --- loading ---

bool TForm_AnalyzeResult::LoadResult(const QString& recordsetText, const QString& title, QString* error)
{
    QString reason;
    const std::optional<TRowset> rowset = DataSetLib::TextToRowset(recordsetText, &reason);
    // Either reading the text or loading its rows can fail. The "无法转换数据：" prefix is added only
    // when the reason does not already start with it. On failure the window's earlier state is
    // left untouched.
    if (!rowset || !DataSetLib::LoadRowset(FResult, *rowset, &reason)) {
        if (!reason.startsWith(QStringLiteral("无法转换数据")))
            reason = QStringLiteral("无法转换数据：") + reason;
        Messages::ShowWarning(reason);
        if (error)
            *error = reason;
        return false;
    }
    FTitle = title;
    // For the composite analysis columns 组别, 药店名称, 产品名称 and 数量, this gives 3. The row and column
    // lists then offer those three names, and the data-field box offers 数量.
    FGroupColumns = ChartData::ResultGroupColumns(rowset->Fields, rowset->Types);
    const QStringList names = FResult->FieldNames();
    fillChecks(FRowList, names.mid(0, FGroupColumns));
    fillChecks(FColumnList, names.mid(0, FGroupColumns));
    FDataField->clear();
    FDataField->addItems(names.mid(FGroupColumns));
    // A new load resets the pivot: the default choice is made again on the next visit to the tab,
    // and the old pivot and its footer are hidden.
    FPivotChoiceDone = false;
    FPivot->Close();
    FPivotGrid->SetFooterShown(false);

    // The table: captions, widths of at most 100, sums of the number columns.
    FResultModel->SetColumns(names, DataSetLib::DisplayLabels(FResult));
    FGrid->ClearSortMarker();
    QHash<int, QString> sums;
    const QVariantList footer = TAnalysisQuery::FooterSums(FResult, FGroupColumns);
    // Column 0 never gets a sum text. A null entry leaves its column's footer blank.
    for (int f = 1; f < footer.size(); ++f)
        if (!footer[f].isNull())
            sums.insert(f, TDataSet::FormatValue(footer[f]));
    showFooter(FGrid, sums);
    fitColumns(FGrid, 100);

    FChartPage->SetResult(FResult, FGroupColumns, title);
    return true;
}

// --- pivot ---

void TForm_AnalyzeResult::pivotPageEntered()
{
    // Runs once per load, so later visits keep the user's own checks.
    if (FPivotChoiceDone)
        return;
    FPivotChoiceDone = true;
    // Default: the first grouping column across, the second down, and 数量 as data when it is
    // offered. With a single grouping column the column list stays unchecked, and
    // Matrix::CheckChoice decides.
    setChecked(FRowList, 0);
    setChecked(FColumnList, 1);
    const int amount = FDataField->findText(QStringLiteral("数量"));
    if (amount >= 0)
        FDataField->setCurrentIndex(amount);
}

bool TForm_AnalyzeResult::StartPivot()
{
    const QStringList rows = checked(FRowList);
    const QStringList columns = checked(FColumnList);
    const QString dataField = FDataField->currentText();
    // A non-empty text means the choice is refused; nothing is built and the old pivot stays.
    if (const QString refused = Matrix::CheckChoice(rows, columns, dataField); !refused.isEmpty()) {
        Messages::ShowWarning(refused);
        return false;
    }
    TMatrix matrix;
    QString error;
    bool built = false;
    {
        // The grid is disabled while the pivot is built. The busy cursor ends with the block,
        // before any warning is shown.
        const TBusyCursor busy;
        FPivotGrid->setEnabled(false);
        built = CreateMatrix(FResult, FPivot, rows, columns, dataField, &error, &matrix);
        FPivotGrid->setEnabled(true);
    }
    if (!built) {
        Messages::ShowWarning(QStringLiteral("无法转置为二维表格") + error);
        return false;
    }
    // Multi-level titles: one line per level.
    QStringList captions = matrix.Labels;
    for (QString& c : captions)
        c.replace(QLatin1Char('|'), QLatin1Char('\n'));
    FPivotModel->SetColumns(FPivot->FieldNames(), captions);
    FPivotGrid->ClearSortMarker();
    QHash<int, QString> sums;
    // Sums start after the row columns: with 2 row columns, sum 0 goes under column 2.
    for (int i = 0; i < matrix.Sums.size(); ++i)
        sums.insert(matrix.RowColumns + i, TDataSet::FormatValue(matrix.Sums[i]));
    showFooter(FPivotGrid, sums);
    // Width in pixels is (characters + 2) × the width of '0', bounded to 40..200. With a '0' of 7
    // px, 10 characters give 84 px, 30 give 224 and are capped at 200, and a column missing from
    // Widths gives 14 and is raised to 40.
    const int charWidth = FPivotGrid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < matrix.ColumnCount(); ++c)
        FPivotGrid->setColumnWidth(c, qBound(40, (matrix.Widths.value(c) + 2) * charWidth, 200));
    FPivotGrid->FitFooterTexts();
    return true;
}

// --- grids ---

void TForm_AnalyzeResult::titleClicked(TListGrid* grid, int column)
{
    auto* model = qobject_cast<TDataSetModel*>(grid->model());
    TDataSet* ds = model ? model->DataSet() : nullptr;
    // Ignores clicks before a result is loaded, and clicks on the pivot grid while no pivot is
    // open.
    if (!ds || !ds->Active())
        return;
    const QString field = model->ColumnField(column);
    // No marker or descending gives ascending; ascending gives descending.
    const bool descending = grid->property("SortField").toString() == field && !grid->property("SortDescending").toBool();
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    {
        const TBusyCursor busy;
        // The data set itself is re-sorted, so saving and printing follow the order shown.
        ds->SetSort(field, order);
    }
    grid->setProperty("SortField", field);
    grid->setProperty("SortDescending", descending);
    // The frozen view has its own header, which gets the same indicator.
    for (QHeaderView* header : {grid->horizontalHeader(), grid->FrozenView()->horizontalHeader()}) {
        header->setSortIndicator(column, order);
        header->setSortIndicatorShown(true);
    }
}

void TForm_AnalyzeResult::gridMenu(TListGrid* grid, const QPoint& at)
{
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("标题字体")), &QAction::triggered, this, [this, grid] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, grid->horizontalHeader()->font(), this, QStringLiteral("标题字体"));
        if (ok) {
            // The title font goes to both headers so the frozen columns match the rest.
            grid->horizontalHeader()->setFont(font);
            grid->FrozenView()->horizontalHeader()->setFont(font);
        }
    });
    connect(menu.addAction(QStringLiteral("数据字体")), &QAction::triggered, this, [this, grid] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, grid->font(), this, QStringLiteral("数据字体"));
        if (ok) {
            // The data font also goes to the footer, so the sums match the rows above them.
            grid->setFont(font);
            grid->FrozenView()->setFont(font);
            grid->Footer()->setFont(font);
        }
    });
    menu.addSeparator();
    // The focused column, else the one under the mouse.
    const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : grid->columnAt(at.x());
    QAction* hide = menu.addAction(QStringLiteral("隐藏字段"));
    hide->setEnabled(column >= 0);
    connect(hide, &QAction::triggered, this, [grid, column] { grid->setColumnHidden(column, true); });
    connect(menu.addAction(QStringLiteral("显示所有字段")), &QAction::triggered, this, [grid] {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            grid->setColumnHidden(c, false);
    });
    menu.exec(grid->viewport()->mapToGlobal(at));
}

// The chart page yields nullptr, which SaveTo and Print take as "act on the chart".
TListGrid* TForm_AnalyzeResult::currentGrid() const
{
    switch (FPages->currentIndex()) {
    case PageTable:
        return FGrid;
    case PagePivot:
        return FPivotGrid;
    default:
        return nullptr;
    }
}

// --- files and printing ---

void TForm_AnalyzeResult::saveAsClicked()
{
    const QString filter = FPages->currentIndex() == PageChart
        ? QStringLiteral("PNG 图片 (*.png);;SVG 图形 (*.svg);;BMP 图片 (*.bmp)")
        : QStringLiteral("CSV 文件 (*.csv)");
    QString file = AskSaveFile ? AskSaveFile(filter) : QString();
    if (file.isEmpty())
        return;
    // A name without a suffix gets .png on the chart page and .csv elsewhere, so the chart always
    // sees a suffix to choose its format from.
    if (QFileInfo(file).suffix().isEmpty())
        file += FPages->currentIndex() == PageChart ? QStringLiteral(".png") : QStringLiteral(".csv");
    SaveTo(file);
}

bool TForm_AnalyzeResult::SaveTo(const QString& file)
{
    // A result written to a file is an export (a window without a database holds no user).
    if (FData && !ExportLog::MayExport(FData, ExportTable)) {
        Messages::ShowWarning(ExportLog::RefusedText(ExportTable));
        return false;
    }
    QString error;
    bool saved = false;
    // The chart export logs the row count of the result. Grid exports replace it with the count of
    // the grid's own data set, which is the pivot's rows on the pivot page.
    qint64 rows = FResult ? FResult->RecordCount() : 0;
    if (TListGrid* grid = currentGrid()) {
        auto* model = qobject_cast<TDataSetModel*>(grid->model());
        TDataSet* ds = model->DataSet();
        // The columns shown, in the order shown, under their titles.
        QList<ResultCsv::TColumn> columns;
        QHeaderView* header = grid->horizontalHeader();
        // Walks the header in visual order and maps each position to its logical column. Moved
        // columns are written where they are shown, and hidden ones are left out.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (grid->isColumnHidden(column))
                continue;
            QString heading = model->headerData(column, Qt::Horizontal).toString();
            heading.replace(QLatin1Char('\n'), QLatin1Char('|'));
            // Each CSV column refers to its field by index in the data set, looked up through the
            // field name the model gives for that column.
            columns << ResultCsv::TColumn{ds->FieldIndex(model->ColumnField(column)), heading};
        }
        saved = ResultCsv::Save(ds, columns, file, &error);
        rows = ds->RecordCount();
    } else {
        saved = FChartPage->Chart()->Save(file, &error);
    }
    if (!saved)
        Messages::ShowWarning(error);
    else if (FData)
        ExportLog::Log(FData, FTitle.isEmpty() ? windowTitle() : FTitle, rows, file);
    return saved;
}

void TForm_AnalyzeResult::Print()
{
    if (TListGrid* grid = currentGrid()) {
        TGridPrinter printer;
        printer.Title = windowTitle();
        printer.HeaderCentre = FTitle;
        printer.FooterCentre = QStringLiteral("打印日期：&[Date]");
        printer.FooterRight = QStringLiteral(" 第&[Page]页 共&[Pages]页");
        {
            const TBusyCursor busy;
            // All rows are fetched into the model before the printer takes the view. The preview
            // runs after the busy block, so the normal cursor is back in the dialog.
            qobject_cast<TDataSetModel*>(grid->model())->FetchAll();
            printer.SetView(grid);
        }
        printer.Preview(this);
        return;
    }
    FChartPage->Chart()->PrintPreview(windowTitle(), this);
}

bool TForm_AnalyzeResult::PrintEnvelopes()
{
    // Only the first three items count; each must be non-empty and name a column of the result.
    // For example, "姓名,地址" has two items and is refused.
    const bool complete = FEnvelopeFields.size() >= 3
        && std::all_of(FEnvelopeFields.begin(), FEnvelopeFields.begin() + 3,
                       [this](const QString& f) { return !f.isEmpty() && FResultModel->FieldColumn(f) >= 0; });
    if (!complete) {
        Messages::ShowWarning(QStringLiteral("警告：姓名，通讯地址和邮编字段没有全部选择"));
        return false;
    }
    // The envelopes find their columns by the titles the table shows.
    const auto title = [this](const QString& field) {
        return FResultModel->headerData(FResultModel->FieldColumn(field), Qt::Horizontal).toString();
    };
    FResultModel->FetchAll();
    EnvelopePrinter::PreviewResult(*FResultModel, title(FEnvelopeFields[0]), title(FEnvelopeFields[1]),
                                   title(FEnvelopeFields[2]), 12, this);
    return true;
}
