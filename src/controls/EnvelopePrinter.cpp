/*
 * Paints envelopes measured in 96-dpi design pixels. Paint scales the painter by the device's
 * logical dpi over 96. It stacks one band per envelope down the page, with the count per page
 * taken from the page height, and starts a new page when a page is full. Preview and RenderPdf
 * both hand Prepare (A4 portrait, 10 mm margins) and Paint to TPrintPreview, so the preview and
 * the PDF come out alike. ListGeometry holds the list layout's rectangles.
 */
#include "EnvelopePrinter.h"

#include "controls/PrintPreview.h"
#include "controls/PrintTexts.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>

namespace {

constexpr double kDesignDpi = 96.0;

QFont envelopeFont(int points, bool bold = false)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setStyleHint(QFont::SansSerif);
    // Integer arithmetic: 12 points give 16 pixels and 9 points give 12; 6 pixels is the smallest
    // size.
    f.setPixelSize(std::max(6, points * 96 / 72));  // points on the 96-dpi page
    f.setBold(bold);
    return f;
}

QSize bandSize(EnvelopePrinter::TLayout layout)
{
    return layout == EnvelopePrinter::TLayout::List
        ? QSize(EnvelopePrinter::ListWidth, EnvelopePrinter::ListHeight)
        : QSize(EnvelopePrinter::ResultWidth, EnvelopePrinter::ResultHeight);
}

// The device's page in 96-dpi pixels.
QSizeF pageSize(QPagedPaintDevice* device)
{
    // On a 300-dpi device s is 3.125, so device pixels are divided by it to get design pixels.
    const double s = device->logicalDpiX() / kDesignDpi;
    return QSizeF(device->width() / s, device->height() / s);
}

void paintList(QPainter& p, const TEnvelopeRecord& r, int fontSize)
{
    const QFont font = envelopeFont(fontSize);
    const QFont bold = envelopeFont(fontSize, true);
    const EnvelopePrinter::TListGeometry g = EnvelopePrinter::ListGeometry(QFontMetrics(font).height());
    p.setFont(font);
    p.drawText(g.Code, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, PrintTexts::SpacedPostCode(r.Code));
    QTextOption wrap(Qt::AlignLeft | Qt::AlignTop);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The address and the work unit share one block that wraps inside the address rectangle.
    p.drawText(QRectF(g.Address), r.Address + QLatin1Char('\n') + r.WorkUnit, wrap);
    p.setFont(bold);
    p.drawText(g.Name, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, r.Name);
}

void paintResult(QPainter& p, const TEnvelopeRecord& r, int fontSize)
{
    const QFont font = envelopeFont(fontSize);
    p.setFont(font);
    // Each line is the font height plus 4 pixels of padding.
    const int h = QFontMetrics(font).height() + 4;
    const int labelWidth = 64;
    const auto line = [&](int y, const QString& label, const QString& text) {
        p.drawText(QRect(12, y, labelWidth, h), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.drawText(QRect(12 + labelWidth, y, EnvelopePrinter::ResultWidth - 24 - labelWidth, h),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    };
    line(10, QStringLiteral("邮编："), r.Code);
    line(10 + h + 6, QStringLiteral("寄："), r.Address);
    // The name line sits 16 pixels above the bottom of the band.
    line(EnvelopePrinter::ResultHeight - 16 - h, QStringLiteral("收件人"), r.Name);
}

}  // namespace

namespace EnvelopePrinter {

TListGeometry ListGeometry(int textHeight)
{
    TListGeometry g;
    // For a text height of 16: h is 20, Code is (16,8) 200x20 with bottom 27, the address starts
    // at 32, and Name's top is 108-16-20=72. Address therefore spans (40,32) to (352,71).
    const int h = textHeight + 4;
    g.Code = QRect(16, 8, 200, h);
    g.Name = QRect(60, ListHeight - 16 - h, ListWidth - 120, h);
    const int addressTop = g.Code.bottom() + 1 + 4;
    // std::max keeps the address rectangle from turning upside down when a tall font pushes Name
    // above addressTop.
    g.Address = QRect(QPoint(40, addressTop), QPoint(ListWidth - 16, std::max(addressTop, g.Name.top() - 1)));
    return g;
}

void PaintEnvelope(QPainter& painter, TLayout layout, const TEnvelopeRecord& record, QPoint origin, int fontSize)
{
    painter.save();
    painter.translate(origin);
    painter.setPen(Qt::black);
    if (layout == TLayout::List)
        paintList(painter, record, fontSize);
    else
        paintResult(painter, record, fontSize);
    painter.restore();
}

void Prepare(QPagedPaintDevice* device)
{
    device->setPageSize(QPageSize(QPageSize::A4));
    device->setPageOrientation(QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

int EnvelopesPerPage(TLayout layout, QPagedPaintDevice* device)
{
    // A page 1046 design pixels high holds 1046/108 = 9 list envelopes; at least 1 is always used.
    return std::max(1, int(pageSize(device).height()) / bandSize(layout).height());
}

void Paint(QPainter& painter, QPagedPaintDevice* device, TLayout layout, const QList<TEnvelopeRecord>& records,
           int fontSize)
{
    const int perPage = EnvelopesPerPage(layout, device);
    const int band = bandSize(layout).height();
    painter.save();
    const double s = device->logicalDpiX() / kDesignDpi;
    painter.scale(s, s);
    for (int i = 0; i < records.size(); ++i) {
        // Each record that starts a page, other than the first, begins a new page.
        if (i > 0 && i % perPage == 0)
            device->newPage();
        // The origin is the record's band within the current page, in design pixels, since the
        // painter is already scaled.
        PaintEnvelope(painter, layout, records.at(i), QPoint(0, (i % perPage) * band), fontSize);
    }
    painter.restore();
}

void Preview(TLayout layout, const QList<TEnvelopeRecord>& records, int fontSize, QWidget* parent)
{
    // An empty list opens no preview.
    if (records.isEmpty())
        return;
    TPrintPreview preview(
        QStringLiteral("信封"), Prepare,
        [=](QPainter& p, QPagedPaintDevice* d) { Paint(p, d, layout, records, fontSize); }, parent);
    preview.Run();
}

bool RenderPdf(const QString& file, TLayout layout, const QList<TEnvelopeRecord>& records, int fontSize,
               QString* error)
{
    return TPrintPreview::RenderPdf(
        file, QStringLiteral("信封"), Prepare,
        [&](QPainter& p, QPagedPaintDevice* d) { Paint(p, d, layout, records, fontSize); }, error);
}

void PreviewResult(const QAbstractItemModel& model, const QString& nameColumn, const QString& addressColumn,
                   const QString& postColumn, int fontSize, QWidget* parent)
{
    Preview(TLayout::Result, Envelope::ResultRecords(model, nameColumn, addressColumn, postColumn), fontSize, parent);
}

}  // namespace EnvelopePrinter
