/*
 * Prints a TCellLayout, or exports it to PDF, on an A4 portrait page with zero margins. Prepare
 * sets up the page device and Paint draws the rows, separators and labels. Both are handed to
 * TPrintPreview, either for the preview dialog or for writing a PDF file.
 */
#include "CellLayoutPrinter.h"

#include "controls/PrintPreview.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace CellLayoutPrinter {

void Prepare(QPagedPaintDevice* device)
{
    device->setPageSize(QPageSize(QPageSize::A4));
    device->setPageOrientation(QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void Paint(QPainter& painter, QPagedPaintDevice* device, const TCellLayout& layout)
{
    // The save/restore pair keeps the scale, pen, brush and font from leaking into the caller's
    // painter.
    painter.save();
    // At 300 dpi, s is 3.125, so a 100-pixel cell covers 312.5 device pixels.
    const double s = device->logicalDpiX() / 96.0;  // the script's pixels are those of a 96-dpi page
    painter.scale(s, s);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    for (const QRect& r : layout.Rows)
        painter.drawRect(r);
    for (const QLine& l : layout.Separators)
        painter.drawLine(l);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setStyleHint(QFont::SansSerif);
    // The pixel size is set under the scale, so the text is 12 script pixels high whatever the
    // printer's resolution.
    font.setPixelSize(12);
    painter.setFont(font);
    for (const TCellLayout::TLabel& label : layout.Labels)
        painter.drawText(label.Rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label.Text);
    painter.restore();
}

bool RenderPdf(const QString& file, const TCellLayout& layout, QString* error)
{
    // Capturing the layout by reference is sound here because TPrintPreview::RenderPdf returns
    // before the layout goes out of scope.
    return TPrintPreview::RenderPdf(
        file, QStringLiteral("打印"), Prepare, [&](QPainter& p, QPagedPaintDevice* d) { Paint(p, d, layout); }, error);
}

}  // namespace CellLayoutPrinter

void PrintCellLayout(const TDataSet* dataset1, const TDataSet* dataset2, const QString& script, QWidget* parent)
{
    const TCellLayout layout = TCellLayout::Build(script, TCellLayout::DataSetResolver(dataset1, dataset2));
    // The lambda holds its own copy of the layout for the preview to repaint from.
    TPrintPreview preview(
        QStringLiteral("打印"), CellLayoutPrinter::Prepare,
        [layout](QPainter& p, QPagedPaintDevice* d) { CellLayoutPrinter::Paint(p, d, layout); }, parent);
    preview.Run();
}
