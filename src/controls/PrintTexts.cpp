/*
 * Pure string helpers for printed pages with no widget state: placeholder substitution, caption
 * trimming, the print log text and post-code spacing.
 */
#include "PrintTexts.h"

namespace PrintTexts {

QString Substitute(const QString& text, const QDate& date, int page, int pages)
{
    QString s = text;
    // Matching ignores case, so "&[date]" counts too; for page 2 of 5, "&[Page]/&[Pages]" becomes
    // "2/5".
    s.replace(QStringLiteral("&[Date]"), date.toString(QStringLiteral("yyyy-MM-dd")), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&[Pages]"), QString::number(pages), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&[Page]"), QString::number(page), Qt::CaseInsensitive);
    return s;
}

QString WithoutNote(const QString& caption)
{
    qsizetype cut = caption.size();
    // The cut is at whichever bracket comes first; "A（x）(y)" keeps "A", and a caption with neither
    // bracket is only trimmed.
    for (const QChar bracket : {QChar(u'('), QChar(u'（')}) {
        const qsizetype at = caption.indexOf(bracket);
        if (at >= 0 && at < cut)
            cut = at;
    }
    return caption.left(cut).trimmed();
}

QString ListHeader(const QString& regionName, const QString& viewCaption)
{
    // ListHeader("R", "V(x)") gives "R V".
    return regionName + QLatin1Char(' ') + WithoutNote(viewCaption);
}

QString PrintLogText(const QString& tableDisplayName, int rows)
{
    return QStringLiteral("打印[") + tableDisplayName + QStringLiteral("]数据") + QString::number(rows)
        + QStringLiteral("条");
}

QString SpacedPostCode(const QString& code)
{
    QString s;
    // Each input character becomes two output characters, so the reserve is exact; the trailing
    // blank stays, and an empty code gives an empty string.
    s.reserve(code.size() * 2);
    for (const QChar c : code) {
        s += c;
        s += QLatin1Char(' ');
    }
    return s;
}

}  // namespace PrintTexts
