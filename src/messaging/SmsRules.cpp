/*
 * Classifies phone numbers, cleans and batches number lists, and reads the gateway's time values
 * and error pages. Every function works on its arguments alone, with no state or side effects. The
 * number tests compare strings in text order rather than as integers.
 */
#include "SmsRules.h"

#include <QRegularExpression>

namespace SmsRules {

bool IsMobile(const QString& number)
{
    // In text order "13000000000" is greater than "13", so any 11-digit number from 13 up passes,
    // while one beginning "12" or "10" does not.
    return number.size() == 11 && number.startsWith(QLatin1Char('1')) && number > QLatin1String("13");
}

bool IsGroupB(const QString& number)
{
    // "13499999999" is greater than "134" because "134" is its prefix, so numbers beginning 134
    // are outside group B and those beginning 133 are inside.
    return IsMobile(number)
        && (number <= QLatin1String("134") || number.startsWith(QLatin1String("156"))
            || number.startsWith(QLatin1String("153")));
}

bool IsLandline(const QString& number)
{
    return (number.size() == 11 || number.size() == 12) && number.startsWith(QLatin1Char('0'));
}

bool Accepted(const QString& number, int switches)
{
    if (IsMobile(number)) {
        const bool groupB = IsGroupB(number);
        if (groupB && (switches & AcceptGroupB))
            return true;
        if (!groupB && (switches & AcceptGroupA))
            return true;
    }
    return (switches & AcceptLandline) && IsLandline(number);
}

QStringList DealMobiles(const QString& numbers, int switches)
{
    QString text = numbers;
    for (QChar& c : text)
        if (!c.isDigit() || c.unicode() > 127)
            c = QLatin1Char('\n');
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    QStringList kept;
    for (const QString& line : lines)
        if (Accepted(line, switches) || line.startsWith(QLatin1Char('0')))
            kept << line;
    return kept;
}

QList<QStringList> Batches(const QStringList& numbers, int size)
{
    QList<QStringList> batches;
    // A size below 1 is raised to 1, so the loop always advances.
    if (size < 1)
        size = 1;
    for (qsizetype i = 0; i < numbers.size(); i += size)
        batches << numbers.mid(i, size);
    return batches;
}

int Segments(const QString& message)
{
    // Integer division: 65 units give 1 segment and 66 give 2, while an empty message also gives 1
    // because -1 / 65 truncates to 0.
    return int((message.size() - 1) / 65 + 1);
}

QDateTime ParseTime(const QString& text, const QDateTime& now)
{
    const QString t = text.trimmed();
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd H:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime d = QDateTime::fromString(t, format);
        if (d.isValid())
            return d;
    }
    // The compact gateway form is tried only at exactly 14 characters; anything else that failed
    // the formats above falls to now.
    if (t.size() == 14) {
        const QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyyMMddHHmmss"));
        if (d.isValid())
            return d;
    }
    return now;
}

QString GatewayTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString StripMarkup(const QString& text)
{
    if (!text.contains(QLatin1Char('>')))
        return text;
    QString rest = text;
    QString out;
    // Example: "a<b>c<d>e" gives "ac"; text after the last ">" is dropped, as is a leading part
    // that has ">" but no "<".
    while (rest.contains(QLatin1Char('>'))) {
        const qsizetype lt = rest.indexOf(QLatin1Char('<'));
        const qsizetype gt = rest.indexOf(QLatin1Char('>'));
        if (lt >= 0)
            out += rest.left(lt);
        rest = rest.mid(gt + 1);
    }
    return out;
}

}  // namespace SmsRules
