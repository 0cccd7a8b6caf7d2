/*
 * Builds gateway request URLs and parses the gateway's line-based responses. The first line of a
 * response is a status: 100 or 300 means the data lines that follow are results, skipping blank
 * and "#" lines. Any other first line is an error, whose text starts at the fourth character.
 * DealSend, DealReport and DealReply split the data lines on commas into records. SendSummary
 * instead sums the "#" summary lines, and LineUp pairs send results with the numbers of their
 * batch.
 */
#include "SmsProtocol.h"

#include "SmsRules.h"

#include <QRegularExpression>

namespace SmsProtocol {

namespace {

const QString kPassword = QStringLiteral("Password");

QString encoded(const QString& text)
{
    // toPercentEncoding leaves only unreserved characters unescaped, so an "&" or "=" inside a
    // name or value cannot split the query.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

qint64 toInt64(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Text that is not a whole number, such as an empty or missing field, reads as 0.
    return ok ? v : 0;
}

// The first line as a number (0 when it is none).
qint64 code(const QStringList& lines)
{
    return lines.isEmpty() ? 0 : toInt64(lines.first());
}

bool accepted(const QStringList& lines)
{
    const QString first = lines.value(0).trimmed();
    return first == QLatin1String("100") || first == QLatin1String("300");
}

// The data lines of an accepted response: not empty, not beginning "#".
QStringList dataLines(const QStringList& lines)
{
    QStringList out;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines.at(i);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        out << line;
    }
    return out;
}

// The data lines of a report or reply list; a first line other than 100 and 300 gives
// the error text from its fourth character on and no lines.
QStringList listLines(const QString& response, QString* error)
{
    error->clear();
    const QStringList lines = Lines(response);
    if (lines.isEmpty())
        return {};
    if (!accepted(lines)) {
        *error = response.mid(3);
        return {};
    }
    return dataLines(lines);
}

}  // namespace

QUrl Request(const QString& base, const QString& page, const QList<std::pair<QString, QString>>& items)
{
    QStringList query;
    for (const auto& [name, value] : items)
        query << encoded(name) + QLatin1Char('=') + encoded(value);
    QUrl url(base + page);
    // The query text is already percent-encoded when it is set, so the escapes built above are
    // what the request carries.
    url.setQuery(query.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QString LogText(const QUrl& request)
{
    QStringList items = request.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (QString& item : items)
        if (item.section(QLatin1Char('='), 0, 0).compare(kPassword, Qt::CaseInsensitive) == 0)
            item = kPassword + QStringLiteral("=***");
    QUrl bare = request;
    bare.setQuery(QString());
    return bare.toString(QUrl::FullyEncoded) + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

QStringList Lines(const QString& response)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = response.split(breaks);
    // A response ending in a line break would otherwise give an empty last line. Only that one is
    // dropped; blank lines inside the response remain.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TSendResults DealSend(const QString& response, QString* error)
{
    error->clear();
    TSendResults results;
    const QStringList lines = Lines(response);
    if (lines.isEmpty())
        return results;
    if (accepted(lines)) {
        for (const QString& line : dataLines(lines)) {
            const QString t = line.trimmed();
            // A line holding only 995 or 100 is a status line, not a result, and gives no record.
            if (t == QLatin1String("995") || t == QLatin1String("100"))
                continue;
            const QStringList fields = line.split(QLatin1Char(','));
            TSendResult r;
            // The first field is both the sequence number and the text; a non-numeric first field
            // gives SeqNo 0 with its text kept.
            r.SeqNo = toInt64(fields.at(0));
            r.Text = fields.at(0);
            if (fields.size() > 1)
                r.Mobile = fields.at(1).trimmed();
            results << r;
        }
    } else if (code(lines) <= 0) {
        *error = SmsRules::StripMarkup(response);
    } else {
        *error = response.mid(3);
    }
    return results;
}

TSendSummary SendSummary(const QString& response)
{
    TSendSummary sum;
    for (const QString& line : Lines(response)) {
        const auto add = [&line](const QString& head, int* total) {
            // For the line "#已经发送:12", 12 is added to Sent; several such lines add up.
            if (line.startsWith(head))
                *total += int(toInt64(line.mid(head.size())));
        };
        add(QStringLiteral("#已经发送:"), &sum.Sent);
        add(QStringLiteral("#发送失败:"), &sum.Failed);
        add(QStringLiteral("#重复未发送:"), &sum.Duplicate);
    }
    return sum;
}

TReportResults DealReport(const QString& response, QString* error, const QDateTime& now)
{
    TReportResults results;
    for (const QString& line : listLines(response, error)) {
        const QStringList f = line.split(QLatin1Char(','));
        TReportResult r;
        r.SeqNo = toInt64(f.value(0));
        r.Second = toInt64(f.value(1));
        r.Mobile = f.value(2).trimmed();
        r.State = int(toInt64(f.value(3)));
        r.Status = f.value(4).trimmed();
        r.Time = SmsRules::ParseTime(f.value(5), now);
        results << r;
    }
    return results;
}

TReplyResults DealReply(const QString& response, QString* error, const QDateTime& now)
{
    TReplyResults results;
    for (const QString& line : listLines(response, error)) {
        const QStringList f = line.split(QLatin1Char(','));
        TReplyResult r;
        r.First = f.value(0);
        r.Mobile = f.value(1).trimmed();
        r.Time = SmsRules::ParseTime(f.value(2), now);
        // The content may itself hold commas, so every field from the fourth on is joined back
        // into it.
        r.Content = f.mid(3).join(QLatin1Char(','));
        results << r;
    }
    return results;
}

void LineUp(TSendResults* results, const QStringList& numbers)
{
    // A result without a mobile takes the number at the same position; results beyond the numbers
    // are left as they are.
    for (qsizetype i = 0; i < results->size() && i < numbers.size(); ++i)
        if ((*results)[i].Mobile.isEmpty())
            (*results)[i].Mobile = numbers.at(i);
    if (results->isEmpty() || results->size() >= numbers.size())
        return;
    // Example: three numbers and a single result with SeqNo 7 give two more records, each with its
    // own number, SeqNo 7 and the same text.
    const TSendResult last = results->last();
    for (qsizetype i = results->size(); i < numbers.size(); ++i)
        results->append({numbers.at(i), last.SeqNo, last.Text});
}

}  // namespace SmsProtocol
