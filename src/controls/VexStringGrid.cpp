/*
 * Implements a string grid on top of QTableWidget, addressed as (col, row), with an optional fixed
 * title row kept outside the table in the horizontal header items, an optional fixed first column,
 * and an optional sum row kept as the last table row. Per-column and per-row settings sit in two
 * lists of shared pointers that resizeSettings keeps one-to-one with the columns and the data
 * rows; TDelegate reads them to paint and to choose editors, and sortRows moves each row's setting
 * with its cells. FSumming is raised around bulk changes so the itemChanged hook does not
 * recompute sums midway, and CalcSum raises it while it writes the sum cells.
 */
#include "VexStringGrid.h"

#include "BusyCursor.h"
#include "core/DataSet.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Width of the vertical header when SetDisplayIndex shows it.
constexpr int kIndexWidth = 40;
// Background of selected cells.
const QColor kSilver(0xC0, 0xC0, 0xC0);

double numberOf(const QString& text)
{
    // Unparseable or empty text counts as 0, so in a numeric sort such rows sort among the zeros.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

}  // namespace

QString TColSetting::DisplayText(const QString& stored) const
{
    // A value found in Values shows the text at the same position; a value not listed, or one
    // whose position lies past the end of Texts, shows as stored. With Values {"0","1"} and Texts
    // {"No"}, "0" shows No and "1" shows 1.
    const int i = int(Values.indexOf(stored));
    return i >= 0 && i < Texts.size() ? Texts[i] : stored;
}

// Draws the cells (fixed, sum row, check boxes, the rows' and columns' settings) and
// makes their editors (none for read-only cells, a drop-down list for value lists).
class TVexStringGrid::TDelegate : public QStyledItemDelegate {
public:
    explicit TDelegate(TVexStringGrid* grid)
        : QStyledItemDelegate(grid)
        , FGrid(grid)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int col = index.column();
        // Table rows are shifted by the fixed-row count to give grid rows, the numbering that
        // IsFixedCell, RowSetting and IsCellReadOnly take.
        const int row = index.row() + FGrid->FFixedRows;
        const bool sum = isSumRow(index);
        const bool fixed = !sum && FGrid->IsFixedCell(col, row);
        const TColSetting* colSetting = FGrid->ColSetting(col);
        const TRowSetting* rowSetting = sum ? nullptr : FGrid->RowSetting(row);
        const bool selected = option.state.testFlag(QStyle::State_Selected);

        // Background order: fixed cell, sum row, selection, the row's colour, the column's colour,
        // then white; so a selected coloured row paints silver.
        QColor background = Qt::white;
        if (fixed)
            background = FGrid->palette().color(QPalette::Button);
        else if (sum)
            background = SumColor();
        else if (selected)
            background = kSilver;
        else if (rowSetting && rowSetting->Color.isValid())
            background = rowSetting->Color;
        else if (colSetting && colSetting->Color.isValid())
            background = colSetting->Color;
        painter->save();
        painter->fillRect(option.rect, background);
        painter->setPen(FGrid->palette().color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());

        QFont font = FGrid->font();
        // A row's font wins over its column's; fixed cells and the sum row are then made bold
        // whatever font was chosen.
        if (rowSetting && rowSetting->Font())
            font = *rowSetting->Font();
        else if (colSetting && colSetting->Font())
            font = *colSetting->Font();
        if (fixed || sum)
            font.setBold(true);
        painter->setFont(font);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect area = option.rect.adjusted(3, 1, -3, -1);
        // A check box replaces the text only in ordinary cells of a check-box column while
        // SetCheckBoxes is on; it is drawn ticked only when the trimmed text is exactly "1".
        if (!fixed && !sum && FGrid->FCheckBoxes && colSetting && colSetting->Kind == TColSetting::ckCheckBox) {
            QStyleOptionButton box;
            const int side = FGrid->style()->pixelMetric(QStyle::PM_IndicatorWidth);
            box.rect = QRect(option.rect.center() - QPoint(side / 2, side / 2), QSize(side, side));
            box.state = QStyle::State_Enabled | (text.trimmed() == QLatin1String("1") ? QStyle::State_On : QStyle::State_Off);
            FGrid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, FGrid);
        } else {
            QColor ink = Qt::black;
            // Red wins over blue when a row has both.
            if (rowSetting && rowSetting->RedText)
                ink = Qt::red;
            else if (rowSetting && rowSetting->BlueText)
                ink = Qt::blue;
            painter->setPen(ink);
            const int align = fixed ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
            // Value-list mapping applies to ordinary cells only; fixed cells and the sum row show
            // their text as stored, and text too wide is cut with an ellipsis at the right.
            const QString shown = colSetting && !fixed && !sum ? colSetting->DisplayText(text) : text;
            painter->drawText(area, align, QFontMetrics(font).elidedText(shown, Qt::ElideRight, area.width()));
        }
        // The strike-out line is drawn after the text or check box, across the middle of the cell.
        if (rowSetting && rowSetting->StrikeOut) {
            painter->setPen(QPen(Qt::red, 1));
            const int y = option.rect.center().y();
            painter->drawLine(option.rect.left(), y, option.rect.right(), y);
        }
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Returning no editor keeps the view from editing the sum row, read-only cells and, below,
        // check-box cells.
        if (isSumRow(index) || FGrid->IsCellReadOnly(index.column(), index.row() + FGrid->FFixedRows))
            return nullptr;
        const TColSetting* setting = FGrid->ColSetting(index.column());
        if (setting && setting->Kind == TColSetting::ckCheckBox && FGrid->FCheckBoxes)
            return nullptr;  // toggled by a click
        if (setting && setting->HasValueList()) {
            auto* box = new QComboBox(parent);
            box->setFrame(false);
            box->setMaxVisibleItems(10);
            // Each entry shows its Texts entry, or the value itself when Texts is shorter, and
            // carries the stored value as item data, so setModelData writes values rather than
            // texts.
            for (int i = 0; i < setting->Values.size(); ++i)
                box->addItem(setting->Texts.value(i, setting->Values[i]), setting->Values[i]);
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // A stored value not in the list gives index -1, leaving the combo box with no current
            // entry.
            box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toString()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, box->currentData().toString(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const TColSetting* setting = FGrid->ColSetting(index.column());
        // A mouse release in an editable check-box cell toggles it: "1" becomes "0" and any other
        // text becomes "1"; returning true stops the default handling.
        if (event->type() == QEvent::MouseButtonRelease && FGrid->FCheckBoxes && setting
            && setting->Kind == TColSetting::ckCheckBox && !isSumRow(index)
            && !FGrid->IsCellReadOnly(index.column(), index.row() + FGrid->FFixedRows)) {
            const bool ticked = index.data(Qt::EditRole).toString().trimmed() == QLatin1String("1");
            model->setData(index, ticked ? QStringLiteral("0") : QStringLiteral("1"), Qt::EditRole);
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    bool isSumRow(const QModelIndex& index) const
    {
        // Whenever sums are on, the table's last row is the sum row.
        return FGrid->FCanCalcSum && index.row() == FGrid->rowCount() - 1;
    }

    TVexStringGrid* FGrid;
};

TVexStringGrid::TVexStringGrid(QWidget* parent)
    : QTableWidget(parent)
{
    // The delegate is a child of the grid and is deleted with it.
    setItemDelegate(new TDelegate(this));
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    QHeaderView* titles = horizontalHeader();
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    titles->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    titles->setSectionsClickable(true);
    // Titles stay hidden until a fixed row exists; SetFixedRows and LoadFromText switch them on.
    titles->setVisible(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setFixedWidth(kIndexWidth);
    connect(titles, &QHeaderView::sectionClicked, this, &TVexStringGrid::titleClicked);
    // Any cell change recomputes the sums unless a bulk change or CalcSum itself has FSumming
    // raised.
    connect(this, &QTableWidget::itemChanged, this, [this] {
        if (!FSumming)
            CalcSum();
    });
}

TVexStringGrid::~TVexStringGrid() = default;

void TVexStringGrid::SetReadonly(bool readOnly)
{
    FReadonly = readOnly;
    // Applies to every existing column, overwriting any per-column ReadOnly set earlier; columns
    // added later by resizeSettings start from FReadonly.
    for (const auto& setting : std::as_const(FColSettings))
        setting->ReadOnly = readOnly;
}

void TVexStringGrid::SetCheckBoxes(bool on)
{
    FCheckBoxes = on;
    // Painting, editor choice and click toggling read FCheckBoxes, so a repaint is all the change
    // needs.
    viewport()->update();
}

void TVexStringGrid::SetDisplayIndex(bool on)
{
    FDisplayIndex = on;
    verticalHeader()->setVisible(on);
}

void TVexStringGrid::SetCanCalcSum(bool on)
{
    if (on == FCanCalcSum)
        return;
    // The sum row is added or removed together with the flag, so dataRows() stays the same and the
    // settings need no resize; FSumming keeps CalcSum out while row and flag disagree. When sums
    // are turned off, the final CalcSum returns at once.
    FSumming = true;
    if (on)
        insertRow(rowCount());
    else
        removeRow(rowCount() - 1);
    FSumming = false;
    FCanCalcSum = on;
    CalcSum();
}

void TVexStringGrid::SetColCount(int count)
{
    setColumnCount(std::max(0, count));
    resizeSettings();
    CalcSum();
}

int TVexStringGrid::dataRows() const
{
    // The sum row is not a data row, so loops over data rows and FRowSettings stop short of it.
    return rowCount() - (FCanCalcSum ? 1 : 0);
}

int TVexStringGrid::RowCount() const
{
    // Grid rows count the title row but not the sum row.
    return FFixedRows + dataRows();
}

void TVexStringGrid::SetRowCount(int count)
{
    FSumming = true;
    // `count` is in grid rows: with one fixed row and sums on, SetRowCount(5) gives 4 data rows
    // plus the sum row, 5 table rows; a count at or below the fixed rows gives no data rows.
    setRowCount(std::max(0, count - FFixedRows) + (FCanCalcSum ? 1 : 0));
    FSumming = false;
    resizeSettings();
    CalcSum();
}

void TVexStringGrid::resizeSettings()
{
    // Settings are cut or added at the end, so a column or row keeps its setting only while its
    // position stays within the new count.
    while (FColSettings.size() > columnCount())
        FColSettings.removeLast();
    while (FColSettings.size() < columnCount()) {
        auto setting = std::make_shared<TColSetting>();
        setting->ReadOnly = FReadonly;
        FColSettings << setting;
    }
    const int rows = dataRows();
    while (FRowSettings.size() > rows)
        FRowSettings.removeLast();
    while (FRowSettings.size() < rows) {
        auto setting = std::make_shared<TRowSetting>();
        // A new row setting takes its 1-based position as LoadIndex; SortByLoadOrder sorts by it
        // to undo column sorts.
        setting->LoadIndex = int(FRowSettings.size()) + 1;
        FRowSettings << setting;
    }
    labelSumRow();
}

void TVexStringGrid::labelSumRow()
{
    // An empty header item on the sum row keeps the index column from numbering it.
    if (FCanCalcSum && rowCount() > 0)
        setVerticalHeaderItem(rowCount() - 1, new QTableWidgetItem(QString()));
}

void TVexStringGrid::SetFixedRows(int count)
{
    // Only 0 or 1 fixed rows are supported; other counts are clamped.
    count = std::clamp(count, 0, 1);
    if (count == FFixedRows)
        return;
    FSumming = true;
    if (count == 1) {
        // The first row becomes the titles.
        for (int c = 0; c < columnCount(); ++c)
            setHorizontalHeaderItem(c, new QTableWidgetItem(dataRows() > 0 && item(0, c) ? item(0, c)->text() : QString()));
        // With no data rows the titles come out empty and no row is removed.
        if (dataRows() > 0) {
            removeRow(0);
            FRowSettings.removeFirst();
        }
    } else {
        // Turning the title row off moves the header texts back into a new first table row with a
        // fresh setting and clears the header items.
        insertRow(0);
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* title = horizontalHeaderItem(c);
            setItem(0, c, new QTableWidgetItem(title ? title->text() : QString()));
            setHorizontalHeaderItem(c, nullptr);
        }
        FRowSettings.prepend(std::make_shared<TRowSetting>());
    }
    FSumming = false;
    FFixedRows = count;
    horizontalHeader()->setVisible(count == 1);
    resizeSettings();
    CalcSum();
}

void TVexStringGrid::SetFixedCols(int count)
{
    FFixedCols = std::clamp(count, 0, 1);
    viewport()->update();
}

QTableWidgetItem* TVexStringGrid::cellItem(int col, int row) const
{
    // Fixed rows have no table item: their text lives in the horizontal header, which Cells and
    // SetCells read and write directly.
    return row < FFixedRows ? nullptr : item(row - FFixedRows, col);
}

QString TVexStringGrid::Cells(int col, int row) const
{
    // Positions out of range, the sum row included, read as empty.
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount())
        return QString();
    if (row < FFixedRows) {
        const QTableWidgetItem* title = horizontalHeaderItem(col);
        return title ? title->text() : QString();
    }
    const QTableWidgetItem* cell = cellItem(col, row);
    return cell ? cell->text() : QString();
}

void TVexStringGrid::SetCells(int col, int row, const QString& text)
{
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount())
        return;
    if (row < FFixedRows) {
        setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    // Setting the text of an existing item raises itemChanged, which recomputes the sums.
    if (QTableWidgetItem* cell = cellItem(col, row))
        cell->setText(text);
    else
        setItem(row - FFixedRows, col, new QTableWidgetItem(text));
}

bool TVexStringGrid::IsCellReadOnly(int col, int row) const
{
    if (IsFixedCell(col, row))
        return true;
    const TColSetting* setting = ColSetting(col);
    // Columns past the settings list fall back to the grid-wide flag.
    return setting ? setting->ReadOnly : FReadonly;
}

TColSetting* TVexStringGrid::ColSetting(int col) const
{
    return col >= 0 && col < FColSettings.size() ? FColSettings[col].get() : nullptr;
}

TRowSetting* TVexStringGrid::RowSetting(int row) const
{
    const int i = row - FFixedRows;
    // The title row and positions past the data rows, such as the sum row, have no setting and
    // give null.
    return i >= 0 && i < FRowSettings.size() ? FRowSettings[i].get() : nullptr;
}

void TVexStringGrid::LoadFromText(const QString& text, const QString& rowSeparator, const QString& colSeparator)
{
    QString all = text;
    // Two-character \n sequences are turned into line breaks first, so a row separator of a line
    // break also splits rows written with the escape.
    all.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    // An empty text gives no rows rather than one empty row.
    QStringList lines = all.isEmpty() ? QStringList() : all.split(rowSeparator);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // after the last row's separator
    QList<QStringList> rows;
    int cols = 0;
    for (const QString& line : std::as_const(lines)) {
        rows << line.split(colSeparator);
        // Rows may differ in length; the longest sets the column count and shorter rows leave
        // their trailing cells without items.
        cols = std::max(cols, int(rows.last().size()));
    }

    setUpdatesEnabled(false);
    FSumming = true;
    clear();  // items and titles
    // Settings are dropped and rebuilt by resizeSettings below, so LoadIndex restarts at 1 in text
    // order and every column takes FReadonly.
    FColSettings.clear();
    FRowSettings.clear();
    FSortColumn = -1;
    horizontalHeader()->setSortIndicatorShown(false);
    // The layout is read from the shape: more than one line makes the first a title row, more than
    // one column makes column 0 fixed. "a,b\n1,2\n" with separators line break and "," gives
    // titles a and b, one data row, and column 0 fixed.
    FFixedRows = rows.size() > 1 ? 1 : 0;
    FFixedCols = cols > 1 ? 1 : 0;
    horizontalHeader()->setVisible(FFixedRows == 1);
    setColumnCount(cols);
    setRowCount(int(rows.size()) - FFixedRows + (FCanCalcSum ? 1 : 0));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            if (r < FFixedRows)
                setHorizontalHeaderItem(c, new QTableWidgetItem(rows[r][c]));
            else
                setItem(r - FFixedRows, c, new QTableWidgetItem(rows[r][c]));
        }
    FSumming = false;
    resizeSettings();
    if (FAutoColSize)
        AutoSizeColumns();
    CalcSum();
    setUpdatesEnabled(true);
}

void TVexStringGrid::AutoSizeColumns()
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics plain(font());
    const QFontMetrics titles(bold);
    // Room for the sort arrow beside a title.
    const int arrow = FCanSort ? style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 6 : 0;
    // Each column takes its widest line: fixed cells measured bold, the title row with room for
    // the arrow, other cells by their display text, and the sum cell bold.
    for (int c = 0; c < columnCount(); ++c) {
        int width = 0;
        for (int r = 0; r < RowCount(); ++r) {
            const bool title = IsFixedCell(c, r);
            // ColSetting(c) is dereferenced unchecked, relying on resizeSettings having made one
            // setting per column.
            const QString text = title ? Cells(c, r) : ColSetting(c)->DisplayText(Cells(c, r));
            for (const QString& line : text.split(QLatin1Char('\n')))
                width = std::max(width, title ? titles.horizontalAdvance(line) + (r < FFixedRows ? arrow : 0)
                                              : plain.horizontalAdvance(line));
        }
        if (FCanCalcSum)
            width = std::max(width, titles.horizontalAdvance(c == 0 ? SumCaption() : SumText(c)));
        // 10 pixels of padding, then clamped: widest 90 with limits 30 and 80 gives 80; a maximum
        // below the minimum makes every column the minimum.
        setColumnWidth(c, std::clamp(width + 10, FMinColSize, std::max(FMinColSize, FMaxColSize)));
    }
}

void TVexStringGrid::titleClicked(int col)
{
    if (!FCanSort || col < 0 || col >= columnCount())
        return;
    // A second click on the column just sorted ascending sorts it descending; any other click
    // sorts ascending.
    SortByColumn(col, FSortColumn == col && FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                             : Qt::AscendingOrder);
}

void TVexStringGrid::sortRows(const std::function<bool(int, int)>& less, int rows, Qt::SortOrder order)
{
    TBusyCursor busy;
    setUpdatesEnabled(false);
    setEnabled(false);
    FSumming = true;
    // Each row's cells travel with its setting.
    std::vector<QStringList> cells(static_cast<size_t>(rows));
    // Texts are copied out first because rows are rewritten in place; missing items read as empty.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columnCount(); ++c)
            cells[size_t(r)] << (item(r, c) ? item(r, c)->text() : QString());
    const QList<std::shared_ptr<TRowSetting>> settings = FRowSettings;
    std::vector<int> sortedRows(static_cast<size_t>(rows));
    std::iota(sortedRows.begin(), sortedRows.end(), 0);
    // stable_sort keeps equal keys in their current order; descending reverses the ascending
    // result, ties included. Keys 3, 1, 2 give order 1, 2, 0, so old row 1 becomes row 0.
    std::stable_sort(sortedRows.begin(), sortedRows.end(), less);
    if (order == Qt::DescendingOrder)
        std::reverse(sortedRows.begin(), sortedRows.end());
    // Only data rows are rewritten; the sum row stays last, and reordering leaves its totals
    // unchanged.
    for (int r = 0; r < rows; ++r) {
        const int from = sortedRows[size_t(r)];
        for (int c = 0; c < columnCount(); ++c) {
            if (QTableWidgetItem* cell = item(r, c))
                cell->setText(cells[size_t(from)][c]);
            else
                setItem(r, c, new QTableWidgetItem(cells[size_t(from)][c]));
        }
        FRowSettings[r] = settings[from];
    }
    FSumming = false;
    FSortOrder = order;
    setEnabled(true);
    setUpdatesEnabled(true);
    setFocus();
    // FSortColumn is set by the caller before this runs, -1 for load order.
    Q_EMIT sorted(FSortColumn, order);
}

void TVexStringGrid::SortByColumn(int col, Qt::SortOrder order)
{
    if (col < 0 || col >= columnCount())
        return;
    const int rows = dataRows();
    const TColSetting* setting = ColSetting(col);
    std::function<bool(int, int)> less;
    // ColSetting(col) is taken as non-null, one setting per column. Numeric columns compare
    // numberOf values; others compare collation keys built once per row, case-insensitive, in
    // TDataSet::SortLocale().
    if (setting->IsNumeric()) {
        std::vector<double> keys(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r)
            keys[size_t(r)] = numberOf(item(r, col) ? item(r, col)->text() : QString());
        less = [keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; };
    } else {
        QCollator collator(TDataSet::SortLocale());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The keys are shared so the copies of the comparator the sort makes all refer to one
        // vector.
        auto keys = std::make_shared<std::vector<QCollatorSortKey>>();
        keys->reserve(size_t(rows));
        for (int r = 0; r < rows; ++r)
            keys->push_back(collator.sortKey(item(r, col) ? item(r, col)->text() : QString()));
        less = [keys](int a, int b) { return (*keys)[size_t(a)].compare((*keys)[size_t(b)]) < 0; };
    }
    FSortColumn = col;
    sortRows(less, rows, order);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(col, order);
}

void TVexStringGrid::SortByLoadOrder(Qt::SortOrder order)
{
    const int rows = dataRows();
    std::vector<int> keys(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        keys[size_t(r)] = FRowSettings[r]->LoadIndex;
    FSortColumn = -1;
    sortRows([keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; }, rows, order);
    // Load order belongs to no column, so the sort arrow is hidden.
    horizontalHeader()->setSortIndicatorShown(false);
}

QString TVexStringGrid::SumCaption()
{
    return QStringLiteral("小计：");
}

QColor TVexStringGrid::SumColor()
{
    return QColor(0xA6, 0xCA, 0xF0);  // sky blue
}

QString TVexStringGrid::SumText(int col) const
{
    if (!FCanCalcSum || rowCount() == 0 || col < 0 || col >= columnCount())
        return QString();
    // The last table row is the sum row only while FCanCalcSum is set, which is checked above.
    const QTableWidgetItem* cell = item(rowCount() - 1, col);
    return cell ? cell->text() : QString();
}

void TVexStringGrid::CalcSum()
{
    // FSumming is raised while the sum cells are written so the itemChanged hook cannot start
    // another CalcSum; it is also the early return during bulk changes.
    if (!FCanCalcSum || rowCount() == 0 || FSumming)
        return;
    FSumming = true;
    const int sumRow = rowCount() - 1;
    for (int c = 0; c < columnCount(); ++c) {
        QString text;
        // Column 0 always holds the caption, even when it is not fixed; other fixed columns and
        // check-box columns get an empty cell.
        if (c == 0) {
            text = SumCaption();
        } else if (c >= FFixedCols && ColSetting(c)->Kind != TColSetting::ckCheckBox) {
            // Columns whose texts are all numbers (at least one).
            double sum = 0;
            bool any = false;
            bool numbers = true;
            // The loop stops at the first text that is not a number; blanks are skipped, so a
            // column holding only blanks stays empty.
            for (int r = 0; r < sumRow && numbers; ++r) {
                const QString value = item(r, c) ? item(r, c)->text().trimmed() : QString();
                if (value.isEmpty())
                    continue;
                bool ok = false;
                sum += value.toDouble(&ok);
                numbers = ok;
                any = true;
            }
            // Written with 10 decimals, then trailing zeros and a bare point are cut: 12.5 gives
            // "12.5" and 3 gives "3".
            if (any && numbers)
                text = QString::number(sum, 'f', 10).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
        }
        auto* cell = new QTableWidgetItem(text);
        // Sum cells are replaced on each recompute and are only enabled, so they can't be selected
        // or edited in place.
        cell->setFlags(Qt::ItemIsEnabled);
        setItem(sumRow, c, cell);
    }
    labelSumRow();
    FSumming = false;
}
