/*
 * Sets up a QTableView with frozen columns, a footer and its own cell painting. The frozen part is
 * a second QTableView laid over the left edge of the grid's viewport, sharing its model and
 * selection model. Column widths, row heights and vertical scrolling are forwarded between the two
 * views, while updateFrozenColumns and updateFrozenGeometry keep the overlay's hidden columns,
 * widths and placement in step after model, column or size changes. A delegate class paints both
 * views, formats money columns through DisplayText and sends edits to CommitCell when that is set.
 * moveCursor and scrollTo keep the current cell from ending up under the overlay.
 */
#include "ListGrid.h"

#include "GridFooter.h"

#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/DataSetValues.h"

#include <QHeaderView>
#include <QItemEditorFactory>
#include <QMetaProperty>
#include <QProxyStyle>
#include <QStyleOption>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

constexpr int kFitRows = 60;  // rows measured when a column is fitted to its contents

// Row colours, the focused cell, frozen columns and one-line or wrapped text.
class TListGridDelegate : public QStyledItemDelegate {
public:
    TListGridDelegate(TListGrid* grid, bool frozen)
        : QStyledItemDelegate(grid)
        , FGrid(grid)
        , FFrozen(frozen)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Money columns take the grid's formatted text instead of the model's display text.
        if (FGrid->IsMoneyColumn(index.column()))
            option->text = FGrid->DisplayText(index);
        // RowTextColour is optional; an invalid colour keeps the palette's text colour.
        if (FGrid->RowTextColour) {
            const QColor c = FGrid->RowTextColour(index.row());
            if (c.isValid())
                option->palette.setColor(QPalette::Text, c);
        }
        // Frozen cells get their own background, so the fixed part stands apart from the scrolling
        // part.
        if (FFrozen)
            option->backgroundBrush = TListGrid::FrozenColour();
        // The focused cell of a selected row loses its selected state and takes the focus colour,
        // so it can be told apart from the rest of the highlighted row.
        if ((option->state & QStyle::State_Selected) && (option->state & QStyle::State_HasFocus)) {
            option->state &= ~QStyle::State_Selected;
            option->backgroundBrush = TListGrid::FocusedCellColour();
        }
        const Qt::Alignment horizontal = option->displayAlignment & Qt::AlignHorizontal_Mask;
        // Wrapped text is top-aligned so its first lines show in a short row, one-line text is
        // centred vertically; the model's horizontal alignment is kept in both cases.
        if (FGrid->MultiLine()) {
            option->features |= QStyleOptionViewItem::WrapText;
            option->displayAlignment = horizontal | Qt::AlignTop;
        } else {
            option->features &= ~QStyleOptionViewItem::WrapText;
            option->displayAlignment = horizontal | Qt::AlignVCenter;
        }
    }

public:
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Without a CommitCell hook, edits are written to the model as usual.
        if (!FGrid->CommitCell) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // The value the editor holds, found as the base class finds it.
        QByteArray property = editor->metaObject()->userProperty().name();
        // An editor without a user property falls back to the property name the editor factory
        // gives for the cell's edit-role type.
        if (property.isEmpty()) {
            const QItemEditorFactory* factory = itemEditorFactory() ? itemEditorFactory() : QItemEditorFactory::defaultFactory();
            property = factory->valuePropertyName(model->data(index, Qt::EditRole).userType());
        }
        // With no property found nothing is committed; otherwise CommitCell receives the value and
        // the model is not written here.
        if (!property.isEmpty())
            FGrid->CommitCell(index, editor->property(property.constData()));
    }

private:
    TListGrid* FGrid;
    bool FFrozen;
};

// Qt draws an ascending order as a downward arrow; the grids show the usual marker,
// ▲ for ascending and ▼ for descending.
class TSortArrowStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // Only header sort arrows that have an indicator are redrawn; every other primitive goes
        // to the base style unchanged.
        const auto* header = element == PE_IndicatorHeaderArrow ? qstyleoption_cast<const QStyleOptionHeader*>(option)
                                                                 : nullptr;
        if (!header || header->sortIndicator == QStyleOptionHeader::None) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The option is copied with its direction swapped, so SortUp is drawn the way the base
        // style draws SortDown, and the other way round.
        QStyleOptionHeader flipped(*header);
        flipped.sortIndicator = header->sortIndicator == QStyleOptionHeader::SortUp ? QStyleOptionHeader::SortDown
                                                                                    : QStyleOptionHeader::SortUp;
        QProxyStyle::drawPrimitive(element, &flipped, painter, widget);
    }
};

}  // namespace

TListGrid::TListGrid(QWidget* parent)
    : QTableView(parent)
{
    // The main view's delegate is the non-frozen one; the overlay's gets true for its background.
    setItemDelegate(new TListGridDelegate(this, false));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Fixed row heights let the overlay's rows be given the same heights so the two views stay
    // aligned.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fitting a column to its contents measures about a screenful of rows, not every row
    // read (a hidden grid would measure them all).
    horizontalHeader()->setResizeContentsPrecision(kFitRows);
    // The indicator starts hidden; ClearSortMarker hides it again on both headers.
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);

    FFrozen = new QTableView(this);
    FFrozen->setObjectName(QStringLiteral("FrozenColumns"));
    FFrozen->setItemDelegate(new TListGridDelegate(this, true));
    // The overlay never takes focus, so keyboard navigation and the focused-cell colour stay with
    // the main view.
    FFrozen->setFocusPolicy(Qt::NoFocus);
    FFrozen->verticalHeader()->hide();
    FFrozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FFrozen->horizontalHeader()->setSectionsClickable(true);
    FFrozen->horizontalHeader()->setHighlightSections(false);
    // The overlay has no scroll bars of its own showing; its vertical position is driven from the
    // main view through the connections below.
    FFrozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FFrozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FFrozen->setSelectionBehavior(QAbstractItemView::SelectRows);
    FFrozen->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FFrozen->setWordWrap(false);
    FFrozen->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    FFrozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Hidden until updateFrozenColumns finds columns to freeze.
    FFrozen->hide();
    // The viewport goes beneath the overlay so the frozen columns paint over the scrolled ones at
    // the left edge.
    viewport()->stackUnder(FFrozen);

    // Widths set on the main header are copied to the overlay and its width recomputed, so
    // dragging a column border moves both.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        FFrozen->setColumnWidth(logical, size);
        updateFrozenGeometry();
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { FFrozen->setRowHeight(logical, size); });
    // The scroll bars drive each other; setValue emits valueChanged only when the value changes,
    // so the pair settles instead of looping.
    connect(FFrozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, FFrozen->verticalScrollBar(), &QAbstractSlider::setValue);
    // A click on a frozen column's title is a click on the grid's title.
    connect(FFrozen->horizontalHeader(), &QHeaderView::sectionClicked, horizontalHeader(), &QHeaderView::sectionClicked);
    // Double-clicks on the overlay are re-emitted as the grid's own doubleClicked.
    connect(FFrozen, &QAbstractItemView::doubleClicked, this, &QAbstractItemView::doubleClicked);

    // The grid is passed as the footer's grid, not as its parent; SetFooterShown shows it.
    FFooter = new TGridFooter(this);
    FFooter->hide();

    for (QHeaderView* header : {horizontalHeader(), FFrozen->horizontalHeader()}) {
        auto* arrows = new TSortArrowStyle;
        arrows->setParent(header);  // lives as long as the header that draws with it
        header->setStyle(arrows);
    }
}

TListGrid::~TListGrid() = default;

void TListGrid::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    FFrozen->setModel(model);
    // The overlay uses the main view's selection model, so a selection made in either shows in
    // both; this has to follow QTableView::setModel, which installs a new selection model.
    FFrozen->setSelectionModel(selectionModel());
    if (model) {
        // Queued, so the frozen columns are recomputed only after the views have handled the reset
        // or insertion.
        connect(model, &QAbstractItemModel::modelReset, this, &TListGrid::updateFrozenColumns, Qt::QueuedConnection);
        connect(model, &QAbstractItemModel::columnsInserted, this, &TListGrid::updateFrozenColumns, Qt::QueuedConnection);
        // New rows take the main view's default row height in the overlay too, so they line up.
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
            const int h = verticalHeader()->defaultSectionSize();
            FFrozen->verticalHeader()->setDefaultSectionSize(h);
        });
    }
    updateFrozenColumns();
}

void TListGrid::SetFrozenColumns(int count)
{
    FFrozenCount = std::max(count, 0);
    FFooter->SetFrozenColumns(FFrozenCount);
    updateFrozenColumns();
}

void TListGrid::updateFrozenColumns()
{
    QAbstractItemModel* m = model();
    const int columns = m ? m->columnCount() : 0;
    // Nothing is frozen when the count is 0 or the model has no more columns than the count; e.g.
    // 3 frozen of 3 columns hides the overlay and tells the footer 0.
    if (FFrozenCount <= 0 || columns <= FFrozenCount) {
        FFrozen->hide();
        FFooter->SetFrozenColumns(0);
        return;
    }
    FFooter->SetFrozenColumns(FFrozenCount);
    QHeaderView* header = horizontalHeader();
    // Overlay columns follow the main header by logical number: shown only for visual positions
    // below the count that the header does not hide; e.g. with count 2, logical column 5 dragged
    // to visual position 0 is frozen.
    for (int logical = 0; logical < columns; ++logical) {
        const int visual = header->visualIndex(logical);
        FFrozen->setColumnHidden(logical, visual >= FFrozenCount || header->isSectionHidden(logical));
        FFrozen->setColumnWidth(logical, header->sectionSize(logical));
    }
    // Matching the header height and fonts keeps the overlay's titles and rows level with the main
    // view's.
    FFrozen->horizontalHeader()->setFixedHeight(header->height());
    FFrozen->horizontalHeader()->setFont(header->font());
    FFrozen->setFont(font());
    FFrozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    FFrozen->show();
    // raise puts the overlay back on top of the viewport once shown.
    FFrozen->raise();
    updateFrozenGeometry();
}

int TListGrid::frozenWidth() const
{
    if (!FFrozen || FFrozen->isHidden())
        return 0;
    const QHeaderView* header = horizontalHeader();
    int width = 0;
    // Sums the sections shown among the first FFrozenCount visual positions, the same span the
    // overlay shows; 0 while the overlay is hidden.
    for (int visual = 0; visual < header->count() && visual < FFrozenCount; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            width += header->sectionSize(logical);
    }
    return width;
}

void TListGrid::updateFrozenGeometry()
{
    if (!FFrozen || FFrozen->isHidden())
        return;
    // Placed right of the vertical header and inside the frame, as tall as the header plus the
    // viewport and as wide as the frozen columns.
    FFrozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                         viewport()->height() + horizontalHeader()->height());
}

bool TListGrid::IsMoneyColumn(int column) const
{
    const auto* m = qobject_cast<const TDataSetModel*>(model());
    // Only a TDataSetModel can have money columns; any other model has none.
    return m && column >= 0 && TDataSetValues::IsMoneyField(m->ColumnField(column));
}

QString TListGrid::DisplayText(const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // Empty cells and other columns keep the display text, as does a money cell whose edit value
    // is not a number.
    if (text.isEmpty() || !IsMoneyColumn(index.column()))
        return text;
    bool number = false;
    const double value = index.data(Qt::EditRole).toDouble(&number);
    return number ? TDataSetValues::MoneyText(value) : text;
}

void TListGrid::SetMultiLine(bool on)
{
    FMultiLine = on;
    setWordWrap(on);
    FFrozen->setWordWrap(on);
    viewport()->update();
    FFrozen->viewport()->update();
}

void TListGrid::SetRowHeight(int pixels)
{
    // Zero or negative heights are ignored.
    if (pixels <= 0)
        return;
    // The minimum section size is lowered when needed so that a smaller height takes effect; it is
    // never raised.
    verticalHeader()->setMinimumSectionSize(std::min(pixels, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(pixels);
    FFrozen->verticalHeader()->setMinimumSectionSize(std::min(pixels, FFrozen->verticalHeader()->minimumSectionSize()));
    FFrozen->verticalHeader()->setDefaultSectionSize(pixels);
}

int TListGrid::RowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TListGrid::SetFontSize(int points)
{
    // Zero or negative sizes are ignored.
    if (points <= 0)
        return;
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
    // The same font goes to grid, overlay and footer so their rows and cells keep matching sizes.
    FFrozen->setFont(f);
    FFooter->setFont(f);
}

void TListGrid::SetFooterShown(bool shown)
{
    FFooter->setVisible(shown);
}

void TListGrid::FitFooterTexts()
{
    // Nothing is fitted while the footer is hidden or there is no model.
    if (FFooter->isHidden() || !model())
        return;
    const QFontMetrics metrics(FFooter->font());
    for (int c = 0; c < model()->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        // Each shown column is widened, never narrowed, to its footer text plus 12 pixels; e.g. a
        // text 70 wide in a column of 60 gives 82.
        const int needed = metrics.horizontalAdvance(FFooter->CellText(c)) + 12;
        if (columnWidth(c) < needed)
            setColumnWidth(c, needed);
    }
}

void TListGrid::ClearSortMarker()
{
    // Clears the grid's dynamic sort properties and hides the indicator on both headers.
    setProperty("SortField", QVariant());
    setProperty("SortDescending", QVariant());
    horizontalHeader()->setSortIndicatorShown(false);
    FFrozen->horizontalHeader()->setSortIndicatorShown(false);
}

void TListGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
    // Repaints the footer so its cells follow the new viewport size.
    if (FFooter)
        FFooter->update();
}

void TListGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // QTableView::updateGeometries lays out the headers and scroll bars again, so the overlay is
    // placed after it.
    updateFrozenGeometry();
}

QModelIndex TListGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // Only a leftward move onto a scrolled column is corrected; e.g. a cell at x 50 with frozen
    // width 140 lowers the scroll value by 90, so the cell starts at the overlay's edge.
    if (FFrozen && FFrozen->isVisible() && cursorAction == MoveLeft && current.column() > 0
        && horizontalHeader()->visualIndex(current.column()) >= FFrozenCount) {
        const int x = visualRect(current).topLeft().x();
        const int covered = frozenWidth();
        if (x < covered) {
            const int newValue = horizontalScrollBar()->value() + x - covered;
            horizontalScrollBar()->setValue(newValue);
        }
    }
    return current;
}

void TListGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (index.isValid() && FFrozen && FFrozen->isVisible() && horizontalHeader()->visualIndex(index.column()) < FFrozenCount) {
        // A frozen column is always in view: scroll only vertically.
        const QModelIndex sameRow = model()->index(index.row(), horizontalHeader()->logicalIndex(FFrozenCount));
        // With no unfrozen column there, the ordinary scroll below is used.
        if (sameRow.isValid()) {
            const int x = horizontalScrollBar()->value();
            QTableView::scrollTo(sameRow, hint);
            horizontalScrollBar()->setValue(x);
            return;
        }
    }
    QTableView::scrollTo(index, hint);
}
