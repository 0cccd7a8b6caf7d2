/*
 * Paints a result grid or a chart image onto a paged device such as a printer. PrintGrid gathers
 * the visible columns in header order and scales columns and font to the page width. It draws an
 * optional title, then the column titles, and then the rows, breaking pages and repeating the
 * column titles as it goes. The footer comes last when it is shown. PrintChart draws the chart
 * image once, scaled to the page.
 */
#include "ResultPrint.h"

#include "AnalysisChart.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"

#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPainter>

#include <functional>

namespace ResultPrint {

void PrintGrid(QPagedPaintDevice* device, const TListGrid* grid, const QString& title)
{
    QPainter painter(device);
    if (!painter.isActive())
        return;
    const QAbstractItemModel* model = grid->model();
    const QHeaderView* header = grid->horizontalHeader();
    QList<int> columns;
    double width = 0;
    // Walks visual positions so that the printed order matches the header's on-screen order;
    // widths are in screen pixels.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!grid->isColumnHidden(column)) {
            columns << column;
            width += grid->columnWidth(column);
        }
    }
    // Device pixels per screen pixel, shrunk when the columns are wider than the page.
    const QRectF page(0, 0, device->width(), device->height());
    const double dpiScale = device->logicalDpiX() / 96.0;
    // At 600 dpi dpiScale is 6.25. Columns 1000 pixels wide need 6250 device pixels, so on a
    // 4800-wide page scale becomes 4.8 instead.
    const double scale = width * dpiScale > page.width() ? page.width() / width : dpiScale;
    QFont font = grid->font();
    // The font shrinks by the same ratio as the columns (4.8 / 6.25 = 0.768 in that example) and
    // keeps its size when the columns fit.
    font.setPointSizeF(font.pointSizeF() * scale / dpiScale);
    painter.setFont(font);
    const double rowHeight = painter.fontMetrics().height() * 1.5;
    const double titleHeight = rowHeight * 2.2;

    auto cellRect = [&](int i, double y, double height) {
        double x = 0;
        for (int k = 0; k < i; ++k)
            x += grid->columnWidth(columns[k]) * scale;
        return QRectF(x, y, grid->columnWidth(columns[i]) * scale, height);
    };
    auto drawRow = [&](double y, double height, const std::function<QString(int)>& text, bool bold,
                       const QColor& fill) {
        QFont f = font;
        f.setBold(bold);
        painter.setFont(f);
        for (int i = 0; i < columns.size(); ++i) {
            const QRectF r = cellRect(i, y, height);
            if (fill.isValid())
                painter.fillRect(r, fill);
            painter.drawRect(r);
            painter.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text(columns[i]));
        }
    };
    auto drawTitles = [&](double y) {
        drawRow(y, titleHeight, [&](int c) { return model->headerData(c, Qt::Horizontal).toString(); }, true,
                QColor(0xE8, 0xE8, 0xE8));
        return y + titleHeight;
    };

    double y = 0;
    if (!title.isEmpty()) {
        QFont f = font;
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.4);
        painter.setFont(f);
        const QRectF r(0, 0, page.width(), rowHeight * 1.6);
        painter.drawText(r, Qt::AlignCenter, title);
        y = r.bottom() + rowHeight * 0.4;
    }
    y = drawTitles(y);
    for (int row = 0; row < model->rowCount(); ++row) {
        // A row that would cross the bottom starts a new page topped with the column titles; the
        // report title appears only on the first page.
        if (y + rowHeight > page.height()) {
            device->newPage();
            y = drawTitles(0);
        }
        drawRow(y, rowHeight, [&](int c) { return grid->DisplayText(model->index(row, c)); }, false, QColor());
        y += rowHeight;
    }
    // A footer that does not fit goes to a new page without column titles.
    if (!grid->Footer()->isHidden()) {
        if (y + rowHeight > page.height()) {
            device->newPage();
            y = 0;
        }
        drawRow(y, rowHeight, [&](int c) { return grid->Footer()->CellText(c); }, false, grid->Footer()->Color());
    }
}

void PrintChart(QPagedPaintDevice* device, const TAnalysisChart* chart)
{
    QPainter painter(device);
    if (!painter.isActive())
        return;
    const QImage image = chart->Image();
    // Keeps the image's aspect ratio, fitted into the page and anchored at the top-left.
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(device->width(), device->height()), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(0, 0), fitted), image);
}

}  // namespace ResultPrint
