/*
 * Turns a cell-layout script into row frames, separator lines and labels in one pass over its
 * lines. The pass keeps a cursor: the grid origin and width from initgrid, the current row's top
 * and height, and the x offset inside the row. Each label's text goes through the resolver passed
 * in; DataSetResolver supplies one that swaps "d1." and "d2." texts for a field of either dataset.
 */
#include "CellLayout.h"

#include "core/DataSet.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

int number(const QStringList& parts, int index)
{
    return index < parts.size() ? parts.at(index).trimmed().toInt() : 0;  // missing or not a number: 0
}

QString fieldText(const TDataSet* dataset, const QString& field, const QString& text)
{
    // A null, inactive or empty dataset, or one without the field, leaves the script text as it
    // is, so the cell prints the literal "d1.Name".
    if (!dataset || !dataset->Active() || dataset->IsEmpty() || !dataset->HasField(field))
        return text;
    return dataset->AsString(field);
}

}  // namespace

TCellLayout TCellLayout::Build(const QString& script, const TResolve& resolve)
{
    TCellLayout layout;
    int x = 0, y = 0, width = 0;
    int rowTop = 0, rowHeight = 0, cellPos = 0;
    bool haveRow = false;
    // Splitting on CRLF, CR or LF accepts scripts saved with any line ending.
    const QStringList lines = script.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(','));
        const QString command = parts.value(0).trimmed().toLower();
        if (command == QLatin1String("initgrid")) {
            x = number(parts, 1);
            y = number(parts, 2);
            width = number(parts, 3);
            rowTop = y;
            rowHeight = 0;
            cellPos = 0;
            haveRow = false;
        } else if (command == QLatin1String("newline")) {
            // The first newline after initgrid keeps the row top at y; each later one moves down
            // by the previous row's height. For example, initgrid,10,20,500 then newline,30 and
            // newline,25 give rows at tops 20 and 50, and a Height of 75.
            if (haveRow)
                rowTop += rowHeight;
            rowHeight = number(parts, 1);
            haveRow = true;
            cellPos = 0;
            layout.Rows << QRect(x, rowTop, width, rowHeight);
            layout.Height = std::max(layout.Height, rowTop + rowHeight);
        } else if (command == QLatin1String("newcell")) {
            const int cellWidth = number(parts, 1);
            // the text is the rest of the line, commas included
            const QString text = parts.size() > 2 ? QStringList(parts.mid(2)).join(QLatin1Char(',')) : QString();
            const int left = x + cellPos;
            const int right = left + cellWidth;
            // A separator is drawn only when the cell ends strictly inside the grid width; the row
            // frame already draws the last edge. With width 500 and cells 200 and 300, only x+200
            // gets a line.
            if (cellPos + cellWidth < width)
                layout.Separators << QLine(right, rowTop, right, rowTop + rowHeight);
            // A newcell before any newline lands at top y with height 0.
            layout.Labels << TLabel{QRect(left + 2, rowTop, std::max(0, cellWidth - 4), rowHeight),
                                    resolve ? resolve(text) : text};
            cellPos += cellWidth;
        }
    }
    return layout;
}

TCellLayout::TResolve TCellLayout::DataSetResolver(const TDataSet* dataset1, const TDataSet* dataset2)
{
    return [dataset1, dataset2](const QString& text) {
        // The prefix is matched regardless of case, and the field name is the text after its three
        // characters, trimmed.
        if (text.startsWith(QLatin1String("d1."), Qt::CaseInsensitive))
            return fieldText(dataset1, text.mid(3).trimmed(), text);
        if (text.startsWith(QLatin1String("d2."), Qt::CaseInsensitive))
            return fieldText(dataset2, text.mid(3).trimmed(), text);
        return text;
    };
}
