#pragma once
#include "ReportLayout.h"

#include <QFont>
#include <QImage>
#include <functional>

class QPagedPaintDevice;
class QPainter;

// Draws the elements of a report layout with a painter whose units are the layout's
// (pixels of a 96-dpi page); the caller scales the painter to the device.
namespace ReportLayoutPainter {

// The text an element shows: a label's caption, a memo's lines, a field's data.
using TTextOf = std::function<QString(const TReportElement&)>;

QFont FontOf(const TReportElement& element);
// Draws the children of `band` with their positions relative to `origin`. Frames of
// framed elements are drawn only with `frames`.
void PaintBand(QPainter& painter, const TReportLayout& layout, const QString& band, QPoint origin,
               const TTextOf& textOf, const QImage& logo = QImage(), bool frames = true);
// Scales `painter` so that a page `pageWidth` units wide fills the painter's device width.
void ScaleToDevice(QPainter& painter, int pageWidth);

// Writes a PDF file wholly or not at all (temporary file beside it, renamed when
// complete): `prepare` sets the paper up, `paint` draws the pages.
bool RenderPdf(const QString& file, const QString& title, const std::function<void(QPagedPaintDevice*)>& prepare,
               const std::function<void(QPainter&, QPagedPaintDevice*)>& paint, QString* error = nullptr);

}  // namespace ReportLayoutPainter
