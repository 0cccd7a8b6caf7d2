#pragma once
#include <QString>

class QPagedPaintDevice;
class TAnalysisChart;
class TListGrid;

// Printing of the result window: the grid of a page as a table over as many pages as
// it needs (title on the first page, column titles on every page, the footer after the
// last row, columns shrunk to the page width when wider), or the chart on one page.
namespace ResultPrint {

void PrintGrid(QPagedPaintDevice* device, const TListGrid* grid, const QString& title);
void PrintChart(QPagedPaintDevice* device, const TAnalysisChart* chart);

}  // namespace ResultPrint
