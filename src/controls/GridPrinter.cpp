/*
 * Lays a model's rows out on A4 pages and paints them. SetView or SetModel chooses the model, the
 * logical columns and their relative widths. Prepare sets page size, orientation and margins on
 * the device, and the width and height that metrics reads from the device depend on them. metrics
 * derives fonts, band heights, rows per page and page-scaled column widths on each call, so
 * PageCount and Paint agree for the same device. Paint loops over the pages, drawing the header
 * and footer texts, a title row and that page's slice of rows; Preview and RenderPdf pass Prepare
 * and Paint to TPrintPreview as callbacks.
 */
#include "GridPrinter.h"

#include "controls/ListGrid.h"
#include "controls/PrintPreview.h"
#include "controls/PrintTexts.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTableView>

#include <cmath>

namespace {

constexpr int kPortraitWidth = 794;  // A4 at 96 dpi

// Sizes below 4 points are raised to 4, so a small or negative FontSize still gives a usable font;
// the style hint asks for a sans-serif fallback when the named family is not installed.
QFont printFont(int points, bool bold = false)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(std::max(4, points));
    f.setBold(bold);
    return f;
}

}  // namespace

// Sizes on one device, in its pixels.
struct TGridPrinter::TMetrics {
    QFont GridFont, TitleFont, HeaderFont, FooterFont;
    int Width = 0, Height = 0;
    int HeaderHeight = 0, FooterHeight = 0, TitleHeight = 0, RowHeight = 0;
    int RowsPerPage = 1;
    QList<int> ColumnWidths;
};

void TGridPrinter::SetView(const QTableView* view)
{
    // Columns, widths and the CellText hook are cleared first, so a null view or a view without a
    // model leaves an empty printer instead of the previous columns.
    FModel = view ? view->model() : nullptr;
    FColumns.clear();
    FWidths.clear();
    CellText = nullptr;
    if (!FModel)
        return;
    const QHeaderView* header = view->horizontalHeader();
    // a column keeps room for its title and four characters, however narrow it is on screen
    const QFontMetrics fm(view->font());
    const int least = fm.horizontalAdvance(QStringLiteral("汉汉汉汉")) + 8;
    int total = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // Skips columns hidden either in the header or through the view, so only what the user
        // sees is printed, in visual order.
        if (logical < 0 || header->isSectionHidden(logical) || view->isColumnHidden(logical))
            continue;
        const QString title = FModel->headerData(logical, Qt::Horizontal).toString();
        FColumns << logical;
        // Each width is the largest of the on-screen width, the four-character minimum and the
        // title plus 8 pixels; e.g. screen 40, minimum 60 and a title 90 wide give 98.
        FWidths << std::max({view->columnWidth(logical), least, fm.horizontalAdvance(title) + 8});
        total += FWidths.last();
    }
    // a grid much wider than a portrait page goes across the paper
    Orientation = total > kPortraitWidth * 5 / 4 ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The lambda keeps the grid pointer, so the view has to outlive any printing done with this
    // hook.
    if (const auto* grid = qobject_cast<const TListGrid*>(view))
        CellText = [grid](const QModelIndex& index) { return grid->DisplayText(index); };
}

void TGridPrinter::SetModel(const QAbstractItemModel* model, const QList<int>& columns, const QList<int>& widths)
{
    FModel = model;
    FColumns = columns;
    FWidths = widths;
    // An empty column list means every model column, in logical order.
    if (FModel && FColumns.isEmpty())
        for (int c = 0; c < FModel->columnCount(); ++c)
            FColumns << c;
    // Missing widths become 100 and surplus ones are cut off, so widths and columns stay the same
    // length, which metrics and Paint rely on when they index by column position.
    while (FWidths.size() < FColumns.size())
        FWidths << 100;
    FWidths.resize(FColumns.size());
}

int TGridPrinter::RowCount() const
{
    return FModel ? FModel->rowCount() : 0;
}

QString TGridPrinter::cellText(int row, int column) const
{
    // column is a position in FColumns, mapped here to the model's logical column.
    const QModelIndex index = FModel->index(row, FColumns.at(column));
    return CellText ? CellText(index) : FModel->data(index).toString();
}

void TGridPrinter::Prepare(QPagedPaintDevice* device) const
{
    device->setPageSize(QPageSize(QPageSize::A4));
    device->setPageOrientation(Orientation);
    device->setPageMargins(Margins, QPageLayout::Millimeter);
}

TGridPrinter::TMetrics TGridPrinter::metrics(QPagedPaintDevice* device) const
{
    TMetrics m;
    m.GridFont = printFont(FontSize);
    m.TitleFont = printFont(FontSize, true);
    m.HeaderFont = printFont(FontSize + 4, true);
    m.FooterFont = printFont(FontSize);
    m.Width = device->width();
    m.Height = device->height();
    const QFontMetrics grid(m.GridFont, device);
    // Bands are multiples of their font's line height (rows 1.4, titles 1.5, header and footer
    // 1.8), rounded up to leave space around the text.
    m.RowHeight = int(std::ceil(grid.height() * 1.4));
    m.TitleHeight = int(std::ceil(QFontMetrics(m.TitleFont, device).height() * 1.5));
    m.HeaderHeight = int(std::ceil(QFontMetrics(m.HeaderFont, device).height() * 1.8));
    m.FooterHeight = int(std::ceil(QFontMetrics(m.FooterFont, device).height() * 1.8));
    const int body = m.Height - m.HeaderHeight - m.FooterHeight - m.TitleHeight;
    // The body height divided by the row height, at least 1 even when the bands fill the page;
    // e.g. body 1000 and row 22 give 45 rows.
    m.RowsPerPage = std::max(1, body / std::max(1, m.RowHeight));
    // the widths scaled to the page; the last column takes what rounding left over
    long long total = 0;
    for (int w : FWidths)
        total += w;
    int used = 0;
    for (int i = 0; i < FWidths.size(); ++i) {
        // Each width is its share of the page width, truncated; e.g. widths 100, 100, 100 on a
        // 1000-pixel page give 333, 333 and then 334 for the last column.
        int w = total > 0 ? int(double(FWidths.at(i)) * m.Width / double(total)) : 0;
        if (i == FWidths.size() - 1)
            w = m.Width - used;
        m.ColumnWidths << w;
        used += w;
    }
    return m;
}

int TGridPrinter::PageCount(QPagedPaintDevice* device) const
{
    const TMetrics m = metrics(device);
    // Rounds up and keeps at least one page, so an empty model still prints titles, header and
    // footer; e.g. 91 rows at 45 per page give 3 pages.
    return std::max(1, (RowCount() + m.RowsPerPage - 1) / m.RowsPerPage);
}

void TGridPrinter::paintPageTexts(QPainter& p, const TMetrics& m, int page, int pages) const
{
    // An invalid Date means the current date at the time of painting.
    const QDate date = Date.isValid() ? Date : QDate::currentDate();
    const auto put = [&](const QRect& r, Qt::Alignment align, const QString& text) {
        if (!text.isEmpty())
            p.drawText(r, int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                       PrintTexts::Substitute(text, date, page, pages));
    };
    p.setPen(Qt::black);
    // The three header texts share one full-width rectangle and differ only in horizontal
    // alignment; the footer texts do the same.
    const QRect header(0, 0, m.Width, m.HeaderHeight);
    p.setFont(m.HeaderFont);
    put(header, Qt::AlignLeft, HeaderLeft);
    put(header, Qt::AlignHCenter, HeaderCentre);
    put(header, Qt::AlignRight, HeaderRight);
    const QRect footer(0, m.Height - m.FooterHeight, m.Width, m.FooterHeight);
    p.setFont(m.FooterFont);
    put(footer, Qt::AlignLeft, FooterLeft);
    put(footer, Qt::AlignHCenter, FooterCentre);
    put(footer, Qt::AlignRight, FooterRight);
}

void TGridPrinter::Paint(QPainter& p, QPagedPaintDevice* device) const
{
    const TMetrics m = metrics(device);
    const int rows = RowCount();
    const int pages = PageCount(device);
    // Padding is an eighth of the row height, at least 2 device pixels; the line width follows the
    // device's DPI, e.g. 600 dpi gives 4 pixels and 96 dpi gives the minimum of 1.
    const int pad = std::max(2, m.RowHeight / 8);
    const QPen line(Qt::black, std::max(1, device->logicalDpiX() / 150));
    for (int page = 1; page <= pages; ++page) {
        // newPage comes before every page but the first, as painting starts on the device's first
        // page.
        if (page > 1)
            device->newPage();
        paintPageTexts(p, m, page, pages);
        // The title row is repeated on every page, right below the header band.
        int y = m.HeaderHeight;
        // the titles
        p.setFont(m.TitleFont);
        int x = 0;
        for (int c = 0; c < FColumns.size(); ++c) {
            const QRect r(x, y, m.ColumnWidths.at(c), m.TitleHeight);
            p.fillRect(r, QColor(0xe8, 0xe8, 0xe8));
            p.setPen(line);
            p.drawRect(r);
            const QString title = FModel->headerData(FColumns.at(c), Qt::Horizontal).toString();
            const QRect inner = r.adjusted(pad, 0, -pad, 0);
            p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
                       QFontMetrics(m.TitleFont, device).elidedText(title, Qt::ElideRight, inner.width()));
            x += r.width();
        }
        y += m.TitleHeight;
        // the rows of this page
        p.setFont(m.GridFont);
        const QFontMetrics fm(m.GridFont, device);
        const int first = (page - 1) * m.RowsPerPage;
        // last is clamped to the row count, so the final page holds only the remaining rows.
        const int last = std::min(rows, first + m.RowsPerPage);
        for (int row = first; row < last; ++row) {
            x = 0;
            for (int c = 0; c < FColumns.size(); ++c) {
                const QRect r(x, y, m.ColumnWidths.at(c), m.RowHeight);
                p.setPen(line);
                p.drawRect(r);
                // Horizontal alignment comes from the model's TextAlignmentRole and vertical
                // alignment is always centred; without an alignment the text goes left.
                const QVariant a = FModel->data(FModel->index(row, FColumns.at(c)), Qt::TextAlignmentRole);
                const Qt::Alignment h = a.isValid() ? (Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask)
                                                    : Qt::Alignment(Qt::AlignLeft);
                const QRect inner = r.adjusted(pad, 0, -pad, 0);
                p.drawText(inner, int(h | Qt::AlignVCenter) | Qt::TextSingleLine,
                           fm.elidedText(cellText(row, c), Qt::ElideRight, inner.width()));
                x += r.width();
            }
            y += m.RowHeight;
        }
    }
}

bool TGridPrinter::Preview(QWidget* parent) const
{
    TPrintPreview preview(
        Title, [this](QPagedPaintDevice* d) { Prepare(d); },
        [this](QPainter& p, QPagedPaintDevice* d) { Paint(p, d); }, parent);
    preview.Run();
    // The result is the preview's report after Run(): whether the user printed from it.
    return preview.Printed();
}

bool TGridPrinter::RenderPdf(const QString& file, QString* error) const
{
    return TPrintPreview::RenderPdf(
        file, Title, [this](QPagedPaintDevice* d) { Prepare(d); },
        [this](QPainter& p, QPagedPaintDevice* d) { Paint(p, d); }, error);
}
