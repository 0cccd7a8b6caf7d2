#pragma once
#include <QDate>
#include <QString>

// Texts of printed pages that do not need a window: page header and footer texts with
// their place holders, the header of a printed list, spaced post codes.
namespace PrintTexts {

// Replaces "&[Date]" (yyyy-MM-dd), "&[Page]" and "&[Pages]" in a page header or footer text.
QString Substitute(const QString& text, const QDate& date, int page, int pages);
// A view caption without its "(…)" part ("销售记录(按日期)" → "销售记录"); full-width
// brackets count too.
QString WithoutNote(const QString& caption);
// The centre of the page header of a printed list: the region, a blank, the view caption
// without its "(…)" part.
QString ListHeader(const QString& regionName, const QString& viewCaption);
// The system log's text after a list was printed with `rows` selected rows.
QString PrintLogText(const QString& tableDisplayName, int rows);
// Every character of a post code followed by a blank ("200001" → "2 0 0 0 0 1 ").
QString SpacedPostCode(const QString& code);

}  // namespace PrintTexts
