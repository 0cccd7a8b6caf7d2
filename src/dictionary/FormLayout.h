#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One control of a record form, as the input order places it.
struct TFormPlacement {
    int Cell = 0;        // line of the input order (the first cell of the control)
    QString Field;       // as written in the cell
    int Column = 0;      // 0..2
    int ColumnSpan = 1;  // 1..3
    int RowSpan = 1;     // 1..5
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// A horizontal line between two groups of fields (a row of three empty cells).
struct TFormSeparator {
    int Cell = 0;  // the last cell of the empty row
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

struct TFormLayoutResult {
    QList<TFormPlacement> Controls;
    QList<TFormSeparator> Separators;
    int Bottom = 0;  // largest bottom edge (top + height) of the controls, 0 when none
};

// Geometry of generated record forms: a grid of three columns, each with a label area
// on its left, filled line by line from the input order of the table. Window-free.
namespace FormLayout {

constexpr int RowPitch = 32;
constexpr int ControlHeight = 21;
constexpr int ColumnWidth = 196;
constexpr int LabelWidth = 83;
constexpr int FirstTop = 8;
constexpr int Columns = 3;
// Width of a panel that shows the three columns (the separator lines leave 20 pixels).
constexpr int PanelWidth = Columns * ColumnWidth + 16;

// Places the cells of an input order. `hasDictionaryRow` tells whether a field has a
// Dictionary row for the table; cells without one stay empty. `panelWidth` sets the
// width of the separator lines.
//
// Cell i lies in column i mod 3. A field repeated in the next one or two cells of its
// line widens to two or three columns; repeated three cells further on it grows to two
// rows, and to up to five rows when it is also repeated six, nine and twelve cells
// further on. A line of three empty cells draws a separator and pushes the next line
// down by half a pitch. A new line starts only when the column does not increase, so a
// line whose filled cells all lie right of the last control placed joins that line.
TFormLayoutResult Compute(const QStringList& cells, const std::function<bool(const QString&)>& hasDictionaryRow,
                          int panelWidth = PanelWidth);

// Length of a text in the legacy Chinese byte encoding (GBK/GB18030): one byte for an
// ASCII character, two for other characters of the basic plane, four beyond it.
int ByteLength(const QString& text);

// The label text of a caption, padded so that the captions of a form line up when
// a Chinese character is as wide as two blanks:
//   only single-byte characters: blanks on the left up to 8 characters;
//   otherwise by the byte length: 1 → 7 blanks after, 2 → 6, 3 → 5,
//   4 with two characters → first, 4 blanks, second (else 4 blanks after), 5 → 3,
//   6 with three characters → the three separated by single blanks (else 2 after),
//   7 → 1, 8 to 12 unchanged, more than 12 → the first 10 bytes and "..".
QString PadCaption(const QString& caption);


}  // namespace FormLayout
