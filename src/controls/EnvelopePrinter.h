#pragma once
#include "controls/Envelope.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QAbstractItemModel;
class QPagedPaintDevice;
class QPainter;
class QWidget;

// The two envelope layouts, one band per envelope, the bands one below the other on A4
// paper. Sizes are pixels of a 96-dpi page.
//  - List: the post code at the top left with a blank after every character, below it
//    the address and, on a new line, the work unit, stretching down to the addressee,
//    who is printed in bold 16 pixels above the band's bottom.
//  - Result: "邮编：" and the post code at the top, "寄：" and the address below,
//    "收件人" and the name at the bottom.
namespace EnvelopePrinter {

enum class TLayout { List, Result };

constexpr int ListWidth = 368;
constexpr int ListHeight = 108;  // 154 at design, reduced to 70 %
constexpr int ResultWidth = 378;
constexpr int ResultHeight = 150;

// The parts of one list envelope inside its band (origin 0, 0) for a font height.
struct TListGeometry {
    QRect Code, Address, Name;
};
TListGeometry ListGeometry(int textHeight);

void PaintEnvelope(QPainter& painter, TLayout layout, const TEnvelopeRecord& record, QPoint origin, int fontSize);
void Prepare(QPagedPaintDevice* device);
int EnvelopesPerPage(TLayout layout, QPagedPaintDevice* device);
void Paint(QPainter& painter, QPagedPaintDevice* device, TLayout layout, const QList<TEnvelopeRecord>& records,
           int fontSize);

// The preview of the envelopes (nothing when there are none).
void Preview(TLayout layout, const QList<TEnvelopeRecord>& records, int fontSize, QWidget* parent = nullptr);
bool RenderPdf(const QString& file, TLayout layout, const QList<TEnvelopeRecord>& records, int fontSize,
               QString* error = nullptr);

// Envelopes of a result table: one per row, the texts from the columns with these titles.
void PreviewResult(const QAbstractItemModel& model, const QString& nameColumn, const QString& addressColumn,
                   const QString& postColumn, int fontSize = 12, QWidget* parent = nullptr);

}  // namespace EnvelopePrinter
