/*
 * Helpers for the mail form's text boxes: recipient records split on '|', the attachment box of
 * quoted paths, the addresses not to send to, the settings check and the failure report.
 */
#include "MailDraft.h"

#include <QRegularExpression>

QString TMailDraft::RecipientField(const QString& record, int field)
{
    const QStringList fields = record.split(QLatin1Char('|'));
    // A record without '|' has only field 1, which is the whole trimmed text; e.g. for "a|b|男",
    // field 1 is "b" and field 2 is "先生".
    if (fields.size() == 1)
        return field == 1 ? fields.at(0).trimmed() : QString();
    const QString value = fields.value(field);
    if (field != 2)
        return field == 1 ? value.trimmed() : value;
    if (value == QStringLiteral("男"))
        return QStringLiteral("先生");
    if (value == QStringLiteral("女"))
        return QStringLiteral("女士");
    return QString();
}

QList<TMailRecipient> TMailDraft::Recipients(const QStringList& records, const QString& typed, const QStringList& notSend)
{
    QList<TMailRecipient> given;
    for (const QString& record : records)
        given << TMailRecipient::FromRecord(record);
    // The given records are used when any of them remains after removing the not-send addresses,
    // or when nothing was typed; otherwise each non-blank typed line becomes a recipient.
    if (!TMailSender::WithoutNotSend(given, notSend).isEmpty() || typed.trimmed().isEmpty())
        return given;
    QList<TMailRecipient> lines;
    for (const QString& line : typed.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            lines << TMailRecipient::FromRecord(line.trimmed());
    return lines;
}

QString TMailDraft::AddAttachment(const QString& box, const QString& path)
{
    QString text = box + QStringLiteral("|\"") + path + QLatin1Char('"');
    // An empty box would leave a leading '|', so it is dropped: an empty box plus a.txt gives
    // "a.txt" with its quotes.
    if (text.startsWith(QLatin1Char('|')))
        text.remove(0, 1);
    return text;
}

QStringList TMailDraft::Attachments(const QString& box)
{
    QStringList paths;
    QString current;
    bool quoted = false;
    const auto flush = [&] {
        if (!current.trimmed().isEmpty())
            paths << current.trimmed();
        current.clear();
    };
    for (const QChar c : box) {
        // Quotes toggle a flag and are not kept, so a '|' inside quotes stays in the path:
        // "a|b"|"c" gives a|b and c.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char('|') && !quoted)
            flush();
        else
            current += c;
    }
    flush();
    return paths;
}

QStringList TMailDraft::NotSendFromBox(const QString& text)
{
    QStringList addresses;
    // Runs of CR, LF and ';' all separate addresses; NotSendToBox writes one address per line,
    // which reads back the same.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\\r\\n;]+")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            addresses << line.trimmed();
    return addresses;
}

QString TMailDraft::NotSendToBox(const QStringList& addresses)
{
    return addresses.join(QLatin1Char('\n'));
}

QString TMailDraft::SettingsProblem(const TMailSettings& settings)
{
    // A server that takes mail without a login needs no password.
    if (settings.MailServer.trimmed().isEmpty() || settings.MailUser.trimmed().isEmpty())
        return QStringLiteral("邮件服务器和邮箱帐号不能为空。");
    return QString();
}

QString TMailDraft::FailedText(const TMailOutcome& outcome)
{
    return QStringLiteral("未能发送邮件的地址：\r\n") + outcome.Failed.join(QStringLiteral("\r\n"));
}
