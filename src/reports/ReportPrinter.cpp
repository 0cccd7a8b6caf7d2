/*
 * Turns report templates into painted pages. BuildPages resolves the template's fields against the
 * dictionary, fetches the customer's rows and lays them out with Measure(). Measure() uses the
 * same Font() conversion that Paint() draws with, so measured and drawn sizes agree. Prepare sets
 * the page device to A4 portrait without margins, and Paint scales the 96-dpi layout to the
 * device. RenderPdf and Preview hand these two functions to TPrintPreview.
 */
#include "ReportPrinter.h"

#include "controls/PrintPreview.h"
#include "core/QData.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

namespace ReportPrinter {

QFont Font(const TReportFont& f)
{
    QFont font(f.Name.isEmpty() ? QStringLiteral("WenQuanYi Micro Hei") : f.Name);
    font.setStyleHint(QFont::SansSerif);
    // Points become 96-dpi pixels: the default 10 pt gives round(13.33) = 13 px. A zero or
    // negative size takes 10, and the result is at least 1.
    font.setPixelSize(qMax(1, qRound((f.Size > 0 ? f.Size : 10) * 96.0 / 72.0)));
    font.setBold(f.Style & TReportFont::Bold);
    font.setItalic(f.Style & TReportFont::Italic);
    font.setUnderline(f.Style & TReportFont::Underline);
    font.setStrikeOut(f.Style & TReportFont::StrikeOut);
    return font;
}

QColor Color(qint32 value)
{
    if (value < 0)
        return Qt::black;
    // The bytes are red, green and blue from the lowest up, so 0x0000ff is pure red.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

TReportPager::TMeasure Measure()
{
    return [](const QString& text, const TReportFont& f, int wrapWidth) {
        const QFontMetrics metrics(Font(f));
        if (wrapWidth <= 0)
            return QSize(metrics.horizontalAdvance(text), metrics.height());
        // The tall rectangle lets the bounding box grow with the wrapped lines. The result is at
        // least the wrap width wide and one line high.
        return metrics.boundingRect(QRect(0, 0, wrapWidth, 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text)
            .size()
            .expandedTo(QSize(wrapWidth, metrics.height()));
    };
}

bool BuildPages(TQData* data, const TReportTemplate& report, const QString& customerId, const QString& region,
                QList<TReportPage>* pages, QString* error)
{
    TReportDictionary dictionary(data);
    QList<TReportItem> items;
    QStringList tables;
    for (TReportItem item : report.Items) {
        // An unknown field keeps only its caption and a trailing dot, so FieldName() is empty, the
        // item prints its caption alone, and it adds no table to fetch.
        if (!item.FieldName().isEmpty() && !dictionary.Knows(item.Field))
            item.Field = item.TableCaption() + QLatin1Char('.');  // caption alone
        else if (ReportBands::HasData(item.TableCaption()))
            tables << ReportBands::TableOfCaption(item.TableCaption());
        items << item;
    }
    TReportRows rows;
    if (!ReportData::Fetch(data, tables, customerId, region, &rows, error))
        return false;
    *pages = TReportPager::Layout(items, rows, Measure());
    return true;
}

void Prepare(QPagedPaintDevice* device)
{
    device->setPageSize(QPageSize(QPageSize::A4));
    device->setPageOrientation(QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void Paint(QPainter& painter, QPagedPaintDevice* device, const QList<TReportPage>& pages)
{
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            device->newPage();
        painter.save();
        // The layout is in 96-dpi pixels; a 300-dpi device scales it by 3.125.
        const double s = device->logicalDpiX() / 96.0;
        painter.scale(s, s);
        for (const TReportText& t : pages.at(i).Texts) {
            painter.setFont(Font(t.Font));
            painter.setPen(Color(t.Font.Color));
            const int flags = Qt::AlignLeft | Qt::AlignTop | (t.Wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
            // Single-line texts get 4 pixels of slack beyond their measured width.
            painter.drawText(t.Rect.adjusted(0, 0, t.Wrap ? 0 : 4, 0), flags, t.Text);
        }
        painter.restore();
    }
}

bool RenderPdf(const QString& file, const QString& title, const QList<TReportPage>& pages, QString* error)
{
    return TPrintPreview::RenderPdf(
        file, title, Prepare, [&](QPainter& p, QPagedPaintDevice* d) { Paint(p, d, pages); }, error);
}

void Preview(const QString& title, const QList<TReportPage>& pages, QWidget* parent)
{
    TPrintPreview preview(
        title, Prepare, [pages](QPainter& p, QPagedPaintDevice* d) { Paint(p, d, pages); }, parent);
    preview.Run();
}

}  // namespace ReportPrinter
