#pragma once
#include "controls/CellLayout.h"

class QPagedPaintDevice;
class QPainter;
class QWidget;
class TDataSet;

// Prints a record page from a cell-layout script (TCellLayout) on A4 paper, through the
// preview. dataset1 is the customer's row, dataset2 the record page's row.
namespace CellLayoutPrinter {

void Prepare(QPagedPaintDevice* device);
void Paint(QPainter& painter, QPagedPaintDevice* device, const TCellLayout& layout);
bool RenderPdf(const QString& file, const TCellLayout& layout, QString* error = nullptr);

}  // namespace CellLayoutPrinter

void PrintCellLayout(const TDataSet* dataset1, const TDataSet* dataset2, const QString& script,
                     QWidget* parent = nullptr);
