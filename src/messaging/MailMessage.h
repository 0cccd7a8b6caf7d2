#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One e-mail as it goes to the server (RFC 5322 / MIME, UTF-8 throughout):
//  - plain text only: one text/plain part;
//  - with an HTML body: multipart/alternative of the plain text and the HTML, the HTML
//    inside multipart/related with its pictures when it has any (by Content-ID);
//  - with attachments: all of that as the first part of multipart/mixed.
// Texts go quoted-printable, files base64; subjects and names with other than ASCII
// as RFC 2047 encoded words (file names as RFC 2231 parameters). Blind copies are
// recipients of the envelope only and never appear in the headers.
class TMailMessage {
public:
    struct TFilePart {
        QString FileName;   // the name shown to the reader
        QString Type;       // "image/png", "application/pdf", …
        QString ContentId;  // inline pictures only
        QByteArray Data;
    };

    QString FromName;
    QString FromAddress;
    QString To;  // the main recipient
    QStringList Bcc;
    QString Subject;
    QString TextBody;
    QString HtmlBody;
    QList<TFilePart> Inlines;
    QList<TFilePart> Attachments;
    QList<std::pair<QString, QString>> ExtraHeaders;
    QDateTime Date;     // now when not set
    QString MessageId;  // made from the time and the sender's domain when empty

    // The envelope recipients: To, then the blind copies.
    QStringList Recipients() const;
    QByteArray Build() const;

    // "=?UTF-8?B?…?=" words (folded between words) for text that is not plain ASCII;
    // plain ASCII comes back as it is.
    static QByteArray EncodeWord(const QString& text);
    static QByteArray QuotedPrintable(const QByteArray& data);
    static QByteArray Base64Lines(const QByteArray& data);
    // A MIME type for a file name (application/octet-stream when unknown).
    static QString TypeOfFile(const QString& fileName);
};
