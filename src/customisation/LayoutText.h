#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// The input grid of the layout windows (three columns, fifty rows) and the texts it
// is stored as. Line i of TableInfo.InputOrder is the cell in column i mod 3 and row
// i div 3.
namespace LayoutText {

constexpr int kColumns = 3;
constexpr int kRows = 50;
constexpr int kCells = kColumns * kRows;

// The cells (row by row, kCells entries) shown for the input-order lines; each line is
// given to `captionOf` (a field name → the text shown in the cell). Lines past the
// grid are dropped.
QStringList CellsFromInputOrder(const QStringList& lines, const std::function<QString(const QString&)>& captionOf);

// The input-order text of the cells read row by row: empty cells before the first
// filled one are not stored, each later cell is preceded by a line break ("\r\n"), a
// filled cell contributes `fieldOf(cell text)`; the text is trimmed (so empty cells
// at the end are not stored either).
QString InputOrderText(const QStringList& cells, const std::function<QString(const QString&)>& fieldOf);

// The display-order text: every entry followed by `separator`, trimmed.
QString DisplayOrderText(const QStringList& entries, const QString& separator = QStringLiteral("\r"));

// Lines of a stored text (CR LF, LF or CR).
QStringList SplitLines(const QString& text);

}  // namespace LayoutText
