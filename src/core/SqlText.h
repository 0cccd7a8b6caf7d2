#pragma once
#include <QString>
#include <QStringList>

namespace SqlText {

// The one quoting function: every text value that goes into SQL passes through it.
// Doubles embedded single quotes, drops NUL characters and adds a quote at each end.
QString Quoted(const QString& value);

// Quoted LIKE pattern: "%" and "_" and the escape character in `value` are taken
// literally. Append " ESCAPE '\\'" semantics through LikeEscapeClause().
QString EscapeLike(const QString& value);
QString LikeEscapeClause();

// Replaces the two-character sequence backslash n by CR LF (message texts).
QString ExpandLineBreaks(const QString& text);

}  // namespace SqlText
