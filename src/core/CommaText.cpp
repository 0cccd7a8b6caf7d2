/*
 * Writes and reads the comma text of a string list. Join quotes only the items that need it. Split
 * walks the text once with a single index and hands each quoted item to ReadQuoted, which moves
 * that same index past the closing quote so that Split carries on from there.
 */
#include "CommaText.h"

namespace CommaText {

namespace {
bool needsQuotes(const QString& item)
{
    // A control character, a space, a quote or a comma forces quotes, because Split would
    // otherwise cut or trim such an item and the round trip would change it.
    for (QChar c : item)
        if (c.unicode() <= 0x20 || c == QLatin1Char('"') || c == QLatin1Char(','))
            return true;
    return false;
}
}  // namespace

QString Join(const QStringList& items)
{
    // One empty item would otherwise join to an empty text, which Split reads back as no items;
    // writing a pair of quotes makes it read back as one empty item.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        if (needsQuotes(item)) {
            QString quoted = item;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(','));
}

QString ReadQuoted(const QString& text, qsizetype* at)
{
    QString item;
    // Reading starts just after the opening quote. Two quotes in a row stand for one literal
    // quote, so the text "a""b" (with its outer quotes) reads as a"b.
    qsizetype i = *at + 1;
    const qsizetype n = text.size();
    while (i < n) {
        if (text.at(i) == QLatin1Char('"')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                item += QLatin1Char('"');
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        item += text.at(i++);
    }
    *at = i;
    return item;
}

QStringList Split(const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    const auto blank = [&](qsizetype i) { return i < n && text.at(i).unicode() <= ' '; };
    qsizetype i = 0;
    while (blank(i))
        ++i;
    while (i < n) {
        QString item;
        if (text.at(i) == QLatin1Char('"')) {
            item = CommaText::ReadQuoted(text, &i);
        } else {
            const qsizetype start = i;
            while (i < n && text.at(i).unicode() > ' ' && text.at(i) != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        while (blank(i))
            ++i;
        // A comma is taken together with the blanks after it. Two commas in a row give an empty
        // item, as in a,,b, but a comma followed only by blanks to the end adds none; only a comma
        // as the very last character does.
        if (i < n && text.at(i) == QLatin1Char(',')) {
            if (i + 1 == n)
                items << QString();  // a comma at the end ends an empty item
            do
                ++i;
            while (blank(i));
        }
    }
    return items;
}

}  // namespace CommaText
