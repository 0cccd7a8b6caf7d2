/*
 * Builds the raw bytes of one e-mail. Build writes the Date, From, To, Subject, Message-ID and
 * extra headers, then nests the body: plain text alone is a single text part; an HTML body makes
 * multipart/alternative of plain and HTML, with the HTML wrapped in multipart/related when there
 * are inline pictures; attachments wrap everything in multipart/mixed. EncodeWord, QuotedPrintable
 * and Base64Lines do the header and body encodings, and the helpers in the anonymous namespace
 * assemble part headers and boundaries. Recipients gives the envelope list, To and then Bcc, which
 * Build never writes into the headers.
 */
#include "MailMessage.h"

#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QUuid>

namespace {

const QByteArray kCrlf("\r\n");

QByteArray boundary(const char* kind)
{
    // Each call makes a fresh UUID, so the nested multiparts of one message get distinct
    // boundaries, and the kind keeps them apart when reading the raw text.
    return QByteArray("=_norvale_") + kind + '_' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QByteArray address(const QString& name, const QString& mail)
{
    if (name.isEmpty())
        return mail.toUtf8();
    return TMailMessage::EncodeWord(name) + " <" + mail.toUtf8() + '>';
}

// Only printable ASCII from 0x20 to 0x7e counts as plain, so tab, newline and every non-ASCII
// character force encoding; empty text is plain.
bool isPlainAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// name="…" or name*=UTF-8''… for a parameter value.
QByteArray parameter(const char* name, const QString& value)
{
    // A double quote cannot sit inside the quoted form, so it forces the RFC 2231 form, just as a
    // file name with Chinese characters does; that form percent-encodes the UTF-8 bytes.
    if (isPlainAscii(value) && !value.contains(QLatin1Char('"')))
        return QByteArray(name) + "=\"" + value.toLatin1() + '"';
    return QByteArray(name) + "*=UTF-8''" + value.toUtf8().toPercentEncoding();
}

QByteArray textPart(const char* subtype, const QString& text)
{
    // Line endings are normalised in this order: CRLF to LF, lone CR to LF, then every LF to CRLF.
    // Doing LF to CRLF first would turn an existing CRLF into CR CR LF.
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QByteArray("Content-Type: text/") + subtype + "; charset=UTF-8" + kCrlf
           + "Content-Transfer-Encoding: quoted-printable" + kCrlf + kCrlf
           + TMailMessage::QuotedPrintable(body.toUtf8()) + kCrlf;
}

QByteArray filePart(const TMailMessage::TFilePart& file, bool inlinePart)
{
    QByteArray part = "Content-Type: " + file.Type.toLatin1() + "; " + parameter("name", file.FileName) + kCrlf
                      + "Content-Transfer-Encoding: base64" + kCrlf;
    if (inlinePart)
        part += "Content-ID: <" + file.ContentId.toLatin1() + '>' + kCrlf + "Content-Disposition: inline; "
                + parameter("filename", file.FileName) + kCrlf;
    else
        part += "Content-Disposition: attachment; " + parameter("filename", file.FileName) + kCrlf;
    // Base64Lines ends every line with CRLF, so the part already ends on a line break before the
    // next boundary line.
    return part + kCrlf + TMailMessage::Base64Lines(file.Data);
}

QByteArray multipart(const char* subtype, const char* kind, const QList<QByteArray>& parts)
{
    const QByteArray b = boundary(kind);
    // Each part follows its own "--boundary" line and carries its own headers; the closing
    // delimiter adds a trailing "--".
    QByteArray out = QByteArray("Content-Type: multipart/") + subtype + "; boundary=\"" + b + '"' + kCrlf + kCrlf;
    for (const QByteArray& p : parts)
        out += "--" + b + kCrlf + p;
    return out + "--" + b + "--" + kCrlf;
}

}  // namespace

QStringList TMailMessage::Recipients() const
{
    QStringList all;
    // An empty To is left out, so a message with only blind copies still lists them.
    if (!To.isEmpty())
        all << To;
    return all + Bcc;
}

QByteArray TMailMessage::EncodeWord(const QString& text)
{
    if (isPlainAscii(text))
        return text.toLatin1();
    // Whole characters of at most 39 bytes per word keep each line, header name included, within 78.
    QList<QByteArray> words;
    QByteArray current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, so no character is split across two encoded
        // words; a high surrogate in the last position is taken alone.
        qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray c = text.mid(i, len).toUtf8();
        i += len - 1;
        // A character that would push the word past 39 bytes starts a new one. For example, 14
        // three-byte Chinese characters make one word of 13 (39 bytes, 52 Base64 characters) and
        // one of 1.
        if (current.size() + c.size() > 39) {
            words << current;
            current.clear();
        }
        current += c;
    }
    if (!current.isEmpty())
        words << current;
    QByteArray out;
    for (const QByteArray& w : words) {
        if (!out.isEmpty())
            out += kCrlf + ' ';
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray TMailMessage::QuotedPrintable(const QByteArray& data)
{
    QByteArray out;
    int column = 0;
    // A soft break "=\r\n" goes in before any piece that would pass column 75, so lines stay
    // within 76 characters with the "=". Pieces are never split, so an escape like "=E4" stays
    // whole.
    auto put = [&](const QByteArray& piece) {
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += int(piece.size());
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data.at(i));
        // A CRLF pair is kept as a hard line break and resets the column; a lone CR or LF is below
        // 33 and gets escaped.
        if (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n') {
            out += kCrlf;
            column = 0;
            ++i;
            continue;
        }
        // Space or tab at the end of a line or of the data must be escaped, since trailing
        // whitespace can be stripped in transit: "a \r\n" becomes "a=20\r\n". Because the column
        // is also 0 after a soft break, a dot there is escaped as well.
        const bool lineEnd = i + 1 == data.size() || data.at(i + 1) == '\r';
        const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnd);
        // A dot at the start of a line is escaped too, so no SMTP server mistakes it for the end.
        if (plain && !(c == '.' && column == 0))
            put(QByteArray(1, char(c)));
        else
            put('=' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0'));
    }
    return out;
}

QByteArray TMailMessage::Base64Lines(const QByteArray& data)
{
    const QByteArray all = data.toBase64();
    QByteArray out;
    // Cuts the Base64 text into 76-character lines, each ending in CRLF; empty data gives empty
    // output.
    for (qsizetype i = 0; i < all.size(); i += 76)
        out += all.mid(i, 76) + kCrlf;
    return out;
}

QString TMailMessage::TypeOfFile(const QString& fileName)
{
    // The suffix is lowercased, so "PHOTO.JPG" gives image/jpeg.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    static const QList<std::pair<QString, QString>> types{
        {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")}, {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},   {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},  {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("html"), QStringLiteral("text/html")},  {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")}};
    for (const auto& t : types)
        if (t.first == suffix)
            return t.second;
    return QStringLiteral("application/octet-stream");
}

QByteArray TMailMessage::Build() const
{
    const QDateTime date = Date.isValid() ? Date : QDateTime::currentDateTime();
    QString domain = FromAddress.section(QLatin1Char('@'), 1);
    if (domain.isEmpty())
        domain = QStringLiteral("localhost");
    // Without a set id, the id is the milliseconds since the epoch, a dot, a random hex number,
    // then "@" and the sender's domain.
    const QString id = MessageId.isEmpty()
                           ? QString::number(date.toMSecsSinceEpoch()) + QLatin1Char('.')
                                 + QString::number(QRandomGenerator::global()->generate(), 16) + QLatin1Char('@') + domain
                           : MessageId;
    QByteArray head;
    // Offset in minutes: +28800 s gives 480 and "+0800", and -19800 s gives -330 and "-0530". The
    // C locale keeps the day and month names in English whatever the system language.
    const int offset = date.offsetFromUtc() / 60;
    head += "Date: " + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1()
            + (offset < 0 ? '-' : '+') + QByteArray::number(qAbs(offset) / 60).rightJustified(2, '0')
            + QByteArray::number(qAbs(offset) % 60).rightJustified(2, '0') + kCrlf;
    head += "From: " + address(FromName, FromAddress) + kCrlf;
    // To goes out as raw UTF-8 without encoding; Bcc is never written.
    if (!To.isEmpty())
        head += "To: " + To.toUtf8() + kCrlf;
    head += "Subject: " + EncodeWord(Subject) + kCrlf;
    head += "Message-ID: <" + id.toUtf8() + '>' + kCrlf;
    for (const auto& h : ExtraHeaders)
        head += h.first.toLatin1() + ": " + EncodeWord(h.second) + kCrlf;
    head += "MIME-Version: 1.0" + kCrlf;

    QByteArray body;
    // Without an HTML body, the Inlines are not used.
    if (HtmlBody.isEmpty()) {
        body = textPart("plain", TextBody);
    } else {
        QByteArray html = textPart("html", HtmlBody);
        if (!Inlines.isEmpty()) {
            QList<QByteArray> related{html};
            for (const TFilePart& p : Inlines)
                related << filePart(p, true);
            html = multipart("related", "rel", related);
        }
        // The plain part comes first because MIME readers prefer the last alternative they can
        // show.
        body = multipart("alternative", "alt", {textPart("plain", TextBody), html});
    }
    if (!Attachments.isEmpty()) {
        QList<QByteArray> mixed{body};
        for (const TFilePart& p : Attachments)
            mixed << filePart(p, false);
        body = multipart("mixed", "mix", mixed);
    }
    return head + body;
}
