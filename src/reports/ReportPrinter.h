#pragma once
#include "reports/ReportPages.h"

#include <QColor>
#include <QFont>

class QPagedPaintDevice;
class QPainter;
class QWidget;
class TQData;

// Puts a custom report on paper: fonts and colours of the report file, the pages of a
// customer's report, the preview and PDF output.
namespace ReportPrinter {

// The font of a report item in pixels of a 96-dpi page; an empty name takes the CJK font.
QFont Font(const TReportFont& font);
// A colour of the report file (red in the lowest byte); system colours print black.
QColor Color(qint32 value);
// Measures texts with Font().
TReportPager::TMeasure Measure();

// The pages of `report` for a customer: fields that the dictionary does not know print
// no data text. False with *error when the data cannot be read.
bool BuildPages(TQData* data, const TReportTemplate& report, const QString& customerId, const QString& region,
                QList<TReportPage>* pages, QString* error = nullptr);

void Prepare(QPagedPaintDevice* device);  // A4, portrait, no printer margins
void Paint(QPainter& painter, QPagedPaintDevice* device, const QList<TReportPage>& pages);
bool RenderPdf(const QString& file, const QString& title, const QList<TReportPage>& pages, QString* error = nullptr);
// The print preview (print, page setup, PDF).
void Preview(const QString& title, const QList<TReportPage>& pages, QWidget* parent = nullptr);

}  // namespace ReportPrinter
