#pragma once
#include "MailSender.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rules of the e-mail window's boxes, without the window: recipient records and
// typed addresses, the attachment box, the settings check and the texts of the result.
class TMailDraft {
public:
    // Field `field` of a recipient record (0 name, 1 address, 2 sex, 3 customer number,
    // 4 region). A typed address (one field) gives itself as field 1 and nothing else.
    // The sex reads as the salutation: "男" "先生", "女" "女士", otherwise empty.
    static QString RecipientField(const QString& record, int field);

    // Who gets the mail: the given records without the do-not-send addresses; when that
    // leaves nobody and the recipient box has text, the box's lines (one address each).
    static QList<TMailRecipient> Recipients(const QStringList& records, const QString& typed,
                                            const QStringList& notSend);

    // The attachment box with one more file: "|" + the path in double quotes (no "|" in front
    // of the first one).
    static QString AddAttachment(const QString& box, const QString& path);
    // The paths of the attachment box, split at "|" outside double quotes, without the quotes.
    static QStringList Attachments(const QString& box);

    // The do-not-send box (one address a line) as the list kept in the settings, and back.
    static QStringList NotSendFromBox(const QString& text);
    static QString NotSendToBox(const QStringList& addresses);

    // Why the settings cannot be saved (server, mailbox and password are needed); empty when they can.
    static QString SettingsProblem(const TMailSettings& settings);

    // "未能发送邮件的地址：" and the addresses, one a line.
    static QString FailedText(const TMailOutcome& outcome);
};
