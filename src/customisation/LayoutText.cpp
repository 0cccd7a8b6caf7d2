/*
 * Converts between the input grid's kCells cells and the stored input-order text, and builds the
 * display-order text. The caption and field-name translations come in as functions, so this code
 * needs no dictionary.
 */
#include "customisation/LayoutText.h"

#include <QRegularExpression>

namespace LayoutText {

QStringList CellsFromInputOrder(const QStringList& lines, const std::function<QString(const QString&)>& captionOf)
{
    QStringList cells;
    cells.reserve(kCells);
    for (int i = 0; i < kCells; ++i) {
        // Lines past kCells are never read and missing lines give empty cells, so the result
        // always has kCells entries. Without captionOf the field name is shown as it is.
        const QString field = i < lines.size() ? lines.at(i).trimmed() : QString();
        cells << (field.isEmpty() ? QString() : (captionOf ? captionOf(field) : field));
    }
    return cells;
}

QString InputOrderText(const QStringList& cells, const std::function<QString(const QString&)>& fieldOf)
{
    QString text;
    bool started = false;
    for (const QString& cell : cells) {
        const QString c = cell.trimmed();
        // A break goes before every cell after the first filled one, empty or not, so cells keep
        // their spacing: cells "", "a", "", "b" give "a\r\n\r\nb".
        if (started)
            text += QStringLiteral("\r\n");
        if (!c.isEmpty()) {
            started = true;
            text += fieldOf ? fieldOf(c) : c;
        }
    }
    // Trimming removes the breaks that empty cells after the last filled one left behind.
    return text.trimmed();
}

QString DisplayOrderText(const QStringList& entries, const QString& separator)
{
    QString text;
    for (const QString& e : entries)
        text += e + separator;
    // Trimming drops the final separator only when it is whitespace, as the default "\r" is.
    return text.trimmed();
}

QStringList SplitLines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // An empty text gives no lines at all, rather than one empty line.
    return text.isEmpty() ? QStringList() : text.split(breaks);
}

}  // namespace LayoutText
