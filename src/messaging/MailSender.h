#pragma once
#include "MailMessage.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class TIniFile;

// The mail settings of this machine: section Email of the INI file; the password is a
// secret of the user kept apart from the INI (see TMailSettings::SecretFile).
struct TMailSettings {
    bool AutoAddHello = true;
    bool AutoAddDate = true;
    QString MailSender;  // signature, and the staff name of the follow-up rows
    QString MailServer;  // host name
    int MailPort = 25;
    // Encryption: TlsWhenOffered (STARTTLS when the server offers it; with a login the
    // password never goes over a connection without TLS, so there STARTTLS is required),
    // TlsRequired (STARTTLS or no mail), TlsFromStart (SMTPS, usually port 465),
    // TlsPlainUnsafe (STARTTLS when offered, else the login in clear: only where the
    // shop chose it knowing the risk).
    enum TTls { TlsWhenOffered = 0, TlsRequired = 1, TlsFromStart = 2, TlsPlainUnsafe = 3 };
    int MailTls = TlsWhenOffered;
    // Whether a login (name or password) is given to the server.
    bool HasLogin() const { return !MailUserID.isEmpty() || !MailPass.isEmpty(); }
    // Whether the connection must be encrypted before anything is sent.
    bool RequiresTls() const;
    // The message of a server that offered no encryption where it was required.
    static QString NoTlsText();
    QString MailUser;    // the sender address (From)
    QString MailUserID;  // login name; empty: the part of MailUser before "@"
    QString MailPass;    // not in the INI
    QStringList NotSend;

    QString LoginName() const;
    static TMailSettings Load(const TIniFile& ini);
    // Writes the keys and the password; *notice receives, the first time the password
    // file is made, where the password is kept.
    bool Save(TIniFile& ini, QString* notice = nullptr) const;

    // The password lives in the keyring of the desktop (QtKeychain, service "Norvale",
    // KeyringKey()); a machine without a keyring service keeps it in SecretFile(), owner-only
    // (0600) in the config folder, and the first save there says so in *notice.
    static QString KeyringKey();
    static QString SecretFile();
    static QString ReadSecret();
    static bool WriteSecret(const QString& password, QString* notice);
};

// A recipient record: name|address|sex|customer number|region; a typed address is a
// record of one field.
struct TMailRecipient {
    QString Name;
    QString Address;
    QString Sex;
    QString CustomerId;
    QString Region;
    static TMailRecipient FromRecord(const QString& record);
};

// What to send to whom.
struct TMailJob {
    QString Subject;
    QString Text;         // the text of a plain mail (the signature and date are added)
    QString HtmlFile;     // an HTML page: sent with its pictures instead of Text
    QString Html;         // or a page held in memory (used when HtmlFile is empty) ...
    QString HtmlFolder;   // ... whose relative picture paths start from this folder
    QStringList Attachments;
    QList<TMailRecipient> Recipients;
};

// One message handed to the server and what became of it.
struct TMailBatch {
    int Number = 0;          // from 1
    QStringList Addresses;   // the main recipient, then the blind copies
    QStringList Accepted;    // the recipients the server took
    bool Sent = false;       // the server took the message
    bool Cancelled = false;  // the user stopped the sending before it went
    QString Error;           // why it did not go
    // "第n封 已发送：a, b" and the like, one line for the user.
    QString Text() const;
};

struct TMailOutcome {
    int Working = 0;        // recipients after the do-not-send list
    int Sent = 0;           // recipients the server accepted
    int Messages = 0;       // messages handed to the server
    QStringList Failed;     // addresses that got nothing
    QStringList Notices;    // missing files and the like, for the user
    QList<TMailBatch> Batches;
    bool Cancelled = false;
    QString Summary() const;  // "成功发送n封邮件，有m封邮件不能发送。"
};

// Sends one mail to many recipients through SMTP (libcurl; TLS when the server offers
// STARTTLS, login when a login name is set). A message carries one main recipient and
// blind copies: the first message recipient 0 alone, each next one up to five more.
// Every recipient the server accepted gets a follow-up row ("邮件") in one transaction
// per message; refused recipients get none.
// While a message is with the server the transfer runs on a worker thread and the
// calling thread's event loop keeps running, so a window stays usable and may Cancel().
class TMailSender {
public:
    TMailSender(QSqlDatabase db, TMailSettings settings);

    TMailOutcome Send(const TMailJob& job);
    std::function<void(int done, int total)> OnProgress;
    std::function<void(const TMailBatch& batch)> OnBatch;  // after each message
    // Stops the sending: the message on its way is dropped, the ones after it do not go.
    void Cancel() { FCancel = true; }

    // The follow-up rows of a sent e-mail: one per customer (recipients without a
    // customer number have none), today, "邮件", the staff name and the memo; in one
    // transaction. False (logged) when a row could not be written: then none is.
    static bool RecordFollowUps(QSqlDatabase db, const QString& staffName, const QString& memo,
                                const QList<TMailRecipient>& recipients);

    // The recipients without those on the do-not-send list (case ignored).
    static QList<TMailRecipient> WithoutNotSend(const QList<TMailRecipient>& recipients, const QStringList& notSend);
    // Index ranges of the messages for `count` recipients.
    static QList<QList<int>> Batches(int count);
    // The memo of the follow-up rows.
    static QString FollowUpMemo(const QString& text, const QString& attachments);
    // A plain mail: the text, "\t\t" + signature, and "\t\t" + the date when asked.
    static QString PlainBody(const QString& text, const QString& signature, bool addDate, const QDate& today);

    // One message to the server; *accepted gets the recipients the server took.
    // False with *error when the message did not go.
    bool Transmit(const TMailMessage& message, QStringList* accepted, QString* error) const;

private:
    bool transmitWhileEventsRun(const TMailMessage& message, QStringList* accepted, QString* error) const;

    QSqlDatabase FDb;
    TMailSettings FSettings;
    std::atomic_bool FCancel{false};
};
