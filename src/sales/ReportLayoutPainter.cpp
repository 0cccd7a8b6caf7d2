/*
 * Draws report-layout elements in 96-dpi layout units: FontOf turns an element's point size into
 * pixels, PaintBand draws one band's children at an offset, ScaleToDevice maps those units onto
 * the real device, and RenderPdf passes PDF output to the print preview's renderer.
 */
#include "ReportLayoutPainter.h"

#include "controls/PrintPreview.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextOption>

namespace ReportLayoutPainter {

QFont FontOf(const TReportElement& e)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setStyleHint(QFont::SansSerif);
    // Points become 96-dpi pixels by integer division, with a floor of 6: size 9 gives 12 px, and
    // size 4 gives 5, so 6.
    f.setPixelSize(std::max(6, e.FontSize * 96 / 72));
    f.setBold(e.Bold);
    return f;
}

void PaintBand(QPainter& painter, const TReportLayout& layout, const QString& band, QPoint origin,
               const TTextOf& textOf, const QImage& logo, bool frames)
{
    for (const TReportElement* e : layout.Children(band)) {
        const QRect r = e->Geometry.translated(origin);
        if (e->Kind == TReportElement::Image) {
            // Image elements show only the logo and never a frame or text; with a null logo they
            // stay blank.
            if (!logo.isNull())
                painter.drawImage(r, logo.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            continue;
        }
        if (e->Frame && frames) {
            painter.save();
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            painter.restore();
        }
        // The frame is already drawn at this point, so a framed element with empty text still
        // shows its box.
        const QString text = textOf(*e);
        if (text.isEmpty())
            continue;
        painter.setFont(FontOf(*e));
        painter.setPen(Qt::black);
        // Three pixels of padding on the left and right keep the text off the frame.
        const QRect inner = r.adjusted(3, 0, -3, 0);
        if (e->Kind == TReportElement::Memo) {
            QTextOption o(e->Align);
            o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            painter.drawText(QRectF(inner), text, o);
        } else {
            painter.drawText(inner, int(e->Align) | Qt::TextSingleLine, text);
        }
    }
}

void ScaleToDevice(QPainter& painter, int pageWidth)
{
    const QPaintDevice* device = painter.device();
    // Without a device or a positive width there is nothing to scale against, and the division
    // below would be by zero.
    if (!device || pageWidth <= 0)
        return;
    const double s = double(device->width()) / pageWidth;
    painter.scale(s, s);
}

bool RenderPdf(const QString& file, const QString& title, const std::function<void(QPagedPaintDevice*)>& prepare,
               const std::function<void(QPainter&, QPagedPaintDevice*)>& paint, QString* error)
{
    return TPrintPreview::RenderPdf(file, title, prepare, paint, error);
}

}  // namespace ReportLayoutPainter
