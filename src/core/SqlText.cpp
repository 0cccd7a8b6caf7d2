/*
 * Builds SQL text fragments: single-quoted literals, LIKE patterns escaped with a backslash for
 * use with the matching ESCAPE clause, and message text in which a literal backslash-n becomes CR
 * LF.
 */
#include "SqlText.h"

namespace SqlText {

QString Quoted(const QString& value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : value) {
        if (c == QLatin1Char('\''))
            out += QLatin1String("''");
        else if (c.unicode() != 0)
            out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

QString EscapeLike(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // For example a_b% becomes a\_b\%, so the underscore and percent sign match only
        // themselves.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString LikeEscapeClause()
{
    return QStringLiteral(" ESCAPE '\\'");
}

QString ExpandLineBreaks(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    return out;
}

}  // namespace SqlText
