/*
 * Paints a one-row strip whose cells line up under the columns of a QTableView. The constructor
 * ties repaints to the grid's header (resize, move, geometry change) and to its horizontal scroll
 * bar, so the footer follows the grid without being told; each setter stores its value and
 * schedules a repaint. paintEvent reads the header's current section sizes and positions on every
 * paint. It draws the scrolled columns clipped to the area right of the frozen ones, then the
 * frozen columns from the viewport's left edge. CellText decides what each cell shows.
 */
#include "GridFooter.h"

#include <QHeaderView>
#include <algorithm>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

TGridFooter::TGridFooter(QTableView* grid, QWidget* parent)
    : QWidget(parent)
    , FGrid(grid)
{
    setObjectName(QStringLiteral("GridFooter"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With a null grid nothing is connected, and paintEvent only fills the background.
    if (grid) {
        QHeaderView* header = grid->horizontalHeader();
        // qOverload<> picks the no-argument update() slot, since QWidget::update also has
        // overloads taking a rectangle or region.
        connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
        connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

void TGridFooter::SetCaption(const QString& caption)
{
    FCaption = caption;
    update();
}

void TGridFooter::SetTexts(const QHash<int, QString>& textsByColumn)
{
    FTexts = textsByColumn;
    update();
}

void TGridFooter::SetColor(const QColor& color)
{
    FColor = color;
    update();
}

void TGridFooter::SetFrozenColumns(int count)
{
    // A negative count is stored as 0, so no column is frozen.
    FFrozen = std::max(count, 0);
    update();
}

int TGridFooter::firstVisibleColumn() const
{
    if (!FGrid || !FGrid->model())
        return -1;
    const QHeaderView* header = FGrid->horizontalHeader();
    // Walks in visual order, so after the user drags columns the caption goes to the leftmost
    // shown column rather than logical column 0; the result is -1 when every column is hidden.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

QString TGridFooter::CellText(int column) const
{
    // contains() rather than a non-empty test: an entry set to an empty text still keeps the
    // caption out of that cell.
    if (FTexts.contains(column))
        return FTexts.value(column);
    return column == firstVisibleColumn() ? FCaption : QString();
}

QSize TGridFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

void TGridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), FColor);
    if (!FGrid || !FGrid->model())
        return;
    const QHeaderView* header = FGrid->horizontalHeader();
    // x of the grid's viewport inside this widget
    const int viewportX = FGrid->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    const int viewportWidth = FGrid->viewport()->width();
    p.setClipRect(QRect(viewportX, 0, viewportWidth, height()));
    const QColor line = FColor.darker(130);

    // frozen columns stand at their unscrolled places
    int frozenRight = 0;
    QList<int> frozen;
    {
        int x = 0;
        // Takes the first FFrozen visual positions, skipping hidden ones, which still count toward
        // FFrozen, and sums their widths; e.g. shown widths 80 and 60 give frozenRight 140.
        for (int visual = 0; visual < header->count() && visual < FFrozen; ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical))
                continue;
            frozen << logical;
            x += header->sectionSize(logical);
        }
        frozenRight = x;
    }
    const auto drawCell = [&](int logical, int x) {
        const QRect cell(viewportX + x, 0, header->sectionSize(logical), height());
        const QString text = CellText(logical);
        p.setPen(line);
        p.drawLine(cell.topRight(), cell.bottomRight());
        if (!text.isEmpty()) {
            p.setPen(palette().color(QPalette::WindowText));
            // Only a caption cell is left-aligned; every text set per column is right-aligned.
            const bool first = logical == firstVisibleColumn() && !FTexts.contains(logical);
            p.drawText(cell.adjusted(4, 0, -4, 0),
                       Qt::AlignVCenter | (first ? Qt::AlignLeft : Qt::AlignRight) | Qt::TextSingleLine,
                       fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 8));
        }
    };
    p.save();
    // Scrolled cells are clipped to start at frozenRight so they cannot show under the frozen
    // cells drawn afterwards; sectionViewportPosition already includes the scroll offset.
    p.setClipRect(QRect(viewportX + frozenRight, 0, std::max(viewportWidth - frozenRight, 0), height()));
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || frozen.contains(logical))
            continue;
        drawCell(logical, header->sectionViewportPosition(logical));
    }
    p.restore();
    // Frozen cells are laid end to end from the viewport's left edge, ignoring the scroll
    // position.
    int x = 0;
    for (int logical : std::as_const(frozen)) {
        drawCell(logical, x);
        x += header->sectionSize(logical);
    }
    p.setPen(line);
    p.drawLine(viewportX, 0, viewportX + viewportWidth, 0);
}
