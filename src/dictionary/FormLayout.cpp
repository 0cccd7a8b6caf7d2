/*
 * Turns a table's input order, a flat list of field names read three to a line, into pixel
 * rectangles for form controls and separator lines. It also measures and pads label captions by
 * their byte length in a double-byte encoding. Compute walks the cells once and carries the top of
 * the current line and the height of the last control, so each new line starts below it. The
 * anonymous helpers read cells within bounds and split text into code points for the caption
 * functions.
 */
#include "dictionary/FormLayout.h"

#include <QSet>

namespace FormLayout {

namespace {

QString cellAt(const QStringList& cells, int i)
{
    // Any index out of range gives an empty string, negative ones from looking back included, so
    // callers can probe i-3 or i+12 without checks.
    return (i >= 0 && i < cells.size()) ? cells.at(i).trimmed() : QString();
}

bool repeats(const QStringList& cells, int i, const QString& field)
{
    // An empty field never counts as a repeat, so blank cells never merge into a span.
    return !field.isEmpty() && cellAt(cells, i).compare(field, Qt::CaseInsensitive) == 0;
}

// The code points of a text with their byte lengths.
struct TChar {
    QString Text;
    int Bytes;
};

// A valid surrogate pair becomes one 4-byte entry. Any other UTF-16 unit, a lone surrogate
// included, is 1 byte below 0x80 and 2 bytes otherwise.
QList<TChar> splitChars(const QString& text)
{
    QList<TChar> out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append({text.mid(i, 2), 4});
            ++i;
        } else {
            out.append({QString(c), c.unicode() < 0x80 ? 1 : 2});
        }
    }
    return out;
}

}  // namespace

TFormLayoutResult Compute(const QStringList& cells, const std::function<bool(const QString&)>& hasDictionaryRow,
                          int panelWidth)
{
    TFormLayoutResult result;
    // Starts one pitch above FirstTop so the first line's step lands on it: -24 + 21 + 32 - 21 =
    // 8.
    int y = FirstTop - RowPitch;
    int h = ControlHeight;
    int lastColumn = 0;
    bool placedAny = false;
    QSet<QString> placed;  // lower case

    for (int i = 0; i < cells.size(); ++i) {
        const int column = i % Columns;

        // A line of three empty cells: a separator half a pitch below the last control.
        if (column == Columns - 1 && cellAt(cells, i).isEmpty() && cellAt(cells, i - 1).isEmpty()
            && cellAt(cells, i - 2).isEmpty()) {
            TFormSeparator s;
            s.Cell = i;
            s.Left = 8;
            // A quarter pitch below the last control's bottom: a single-height control at y 40
            // puts the line at 40 + 21 + 8 = 69. h then grows by 16, so the next line drops half a
            // pitch further.
            s.Top = y + h + RowPitch / 4;
            s.Width = panelWidth - 20;
            s.Height = 2;
            result.Separators.append(s);
            h += RowPitch / 2;
        }

        const QString field = cellAt(cells, i);
        if (field.isEmpty() || (hasDictionaryRow && !hasDictionaryRow(field)))
            continue;
        // The later cells of a spanning control.
        if (repeats(cells, i - 1, field) || repeats(cells, i - 3, field))
            continue;
        // One control per field: a field met again elsewhere gets none.
        if (placed.contains(field.toLower()))
            continue;

        // Every new line uses the same step, y + h + 32 - 21: 32 lower after a single-height
        // control, 64 lower after a two-row one (h 53).
        if (!placedAny || column <= lastColumn)
            y = y + h + RowPitch - ControlHeight;

        // Width span within the line.
        int w = 1;
        if (column + 1 < Columns && repeats(cells, i + 1, field)) {
            w = 2;
            if (column + 2 < Columns && repeats(cells, i + 2, field))
                w = 3;
        }
        // Row span over the following lines, as long as they repeat the field.
        int r = 1;
        if (repeats(cells, i + 3, field)) {
            r = 2;
            for (int k = 6; k <= 12 && repeats(cells, i + k, field); k += 3)
                ++r;
        }

        TFormPlacement p;
        p.Cell = i;
        p.Field = field;
        p.Column = column;
        p.ColumnSpan = w;
        p.RowSpan = r;
        // Column 1 spanning two columns gives left 196 + 83 = 279 and width 392 - 83 = 309. Three
        // rows give a height of 2 × 32 + 21 = 85.
        p.Left = column * ColumnWidth + LabelWidth;
        p.Top = y;
        p.Width = w * ColumnWidth - LabelWidth;
        p.Height = (r - 1) * RowPitch + ControlHeight;
        result.Controls.append(p);

        h = p.Height;
        lastColumn = column;
        placedAny = true;
        placed.insert(field.toLower());
        result.Bottom = qMax(result.Bottom, y + h);
    }
    return result;
}

// Two ASCII letters and one CJK character give 1 + 1 + 2 = 4.
int ByteLength(const QString& text)
{
    int n = 0;
    for (const TChar& c : splitChars(text))
        n += c.Bytes;
    return n;
}

QString PadCaption(const QString& caption)
{
    const QList<TChar> chars = splitChars(caption);
    const int bytes = ByteLength(caption);
    // Only true when every unit is below 0x80. An empty caption also lands here and becomes eight
    // blanks.
    if (bytes == caption.size())  // single-byte characters only
        return caption.size() >= 8 ? caption : QString(8 - caption.size(), QLatin1Char(' ')) + caption;

    // Fills to 8 columns where a double-byte character is two blanks wide: two characters take 2 +
    // 4 + 2, three take 2 + 1 + 2 + 1 + 2.
    switch (bytes) {
    case 4:
        if (chars.size() == 2)
            return chars[0].Text + QStringLiteral("    ") + chars[1].Text;
        return caption + QString(4, QLatin1Char(' '));
    case 6:
        if (chars.size() == 3)
            return chars[0].Text + QLatin1Char(' ') + chars[1].Text + QLatin1Char(' ') + chars[2].Text;
        return caption + QString(2, QLatin1Char(' '));
    case 1:
    case 2:
    case 3:
    case 5:
    case 7:
        return caption + QString(8 - bytes, QLatin1Char(' '));
    default:
        break;
    }
    if (bytes <= 12)
        return caption;
    // The first 10 bytes, without cutting a character in two.
    QString head;
    int used = 0;
    // Seven double-byte characters (14 bytes) keep five of them. One ASCII letter plus six of them
    // keeps the letter and four (9 bytes), since a fifth would reach 11.
    for (const TChar& c : chars) {
        if (used + c.Bytes > 10)
            break;
        head += c.Text;
        used += c.Bytes;
    }
    return head + QStringLiteral("..");
}

}  // namespace FormLayout
