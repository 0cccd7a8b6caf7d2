#pragma once
#include "messaging/MailSender.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTextEdit;

// "发送邮件": one message to many customers, as plain text or as an HTML page with its
// pictures inside the mail, through the SMTP server of the settings (section Email of
// the INI; the password in the keyring). Every recipient whose message the server
// accepted gets a follow-up "邮件". The sending itself is TMailSender's; the rules of
// the boxes are TMailDraft's.
class TFM_Email : public QDialog {
    Q_OBJECT
public:
    explicit TFM_Email(QSqlDatabase db, QWidget* parent = nullptr);
    ~TFM_Email() override;

    // The recipients handed over by the caller (name|address|sex|number|region each);
    // resets the progress; shows the window modally when asked.
    void SetRecipients(const QStringList& records, bool show = false);
    // The recipient box: the addresses and its caption; read-only when there are some.
    void SetRecipientBox(const QStringList& addresses, const QString& caption);

    // "文本" / "HTML".
    void UseText();
    // Switches to HTML; opens `pageFile` in the editor when given (empty: asks for one).
    void UseHtml(const QString& pageFile = QString());
    bool HtmlMode() const;
    // "插入图片": a picture file at the cursor of the HTML editor (empty: asks for one).
    void InsertPicture(const QString& file = QString());
    // "附件": adds a file (empty: asks for files).
    void AddAttachment(const QString& file = QString());
    void ToggleSettings();  // "设置"
    bool SaveSettings();    // "保存"
    // "发送": sends to everyone and reports; the outcome of the last sending.
    void Send();
    void CancelSending();   // "停止"
    const TMailOutcome& LastOutcome() const { return FOutcome; }
    bool Sending() const { return FSender != nullptr; }

    // File choosers; empty: the file dialog (tests put their own answer here).
    std::function<QStringList(const QString& caption, const QString& filter, bool many)> OnChooseFiles;

    // --- widgets (for tests) ---
    QPlainTextEdit* RecipientBox() const { return FRecipients; }
    QLabel* RecipientCaption() const { return FRecipientCaption; }
    QLineEdit* SubjectEdit() const { return FSubject; }
    QLineEdit* AttachmentEdit() const { return FAttachments; }
    QPlainTextEdit* TextEditor() const { return FTextEditor; }
    QTextEdit* HtmlEditor() const { return FHtmlEditor; }
    QGroupBox* SettingsGroup() const { return FSettingsGroup; }
    QProgressBar* Progress() const { return FProgress; }
    QListWidget* Results() const { return FResults; }
    QPushButton* SendButton() const { return FSendButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    QLineEdit* ServerEdit() const { return FServer; }
    QSpinBox* PortEdit() const { return FPort; }
    QComboBox* TlsBox() const { return FTls; }
    QLineEdit* MailUserEdit() const { return FMailUser; }
    QLineEdit* LoginEdit() const { return FLogin; }
    QLineEdit* PasswordEdit() const { return FPassword; }
    QLineEdit* SignatureEdit() const { return FSignature; }
    QCheckBox* AutoDateBox() const { return FAutoDate; }
    QPlainTextEdit* NotSendBox() const { return FNotSend; }

protected:
    void reject() override;

private:
    QWidget* buildMessagePage();
    QGroupBox* buildSettings();
    void loadSettings();
    void setBusy(bool busy);
    void showEditor(bool html);
    QStringList chooseFiles(const QString& caption, const QString& filter, bool many);
    TMailJob job() const;

    QSqlDatabase FDb;
    TMailSettings FSettings;
    QStringList FGiven;
    QString FPageFile;  // the HTML page opened, sent as it is while unedited
    TMailOutcome FOutcome;
    TMailSender* FSender = nullptr;

    QLabel* FRecipientCaption = nullptr;
    QPlainTextEdit* FRecipients = nullptr;
    QLineEdit* FSubject = nullptr;
    QLineEdit* FAttachments = nullptr;
    QAction* FTextAction = nullptr;
    QAction* FHtmlAction = nullptr;
    QPushButton* FPictureButton = nullptr;
    QStackedWidget* FEditors = nullptr;
    QPlainTextEdit* FTextEditor = nullptr;
    QTextEdit* FHtmlEditor = nullptr;
    QGroupBox* FSettingsGroup = nullptr;
    QCheckBox* FAutoHello = nullptr;
    QLineEdit* FSignature = nullptr;
    QCheckBox* FAutoDate = nullptr;
    QLineEdit* FServer = nullptr;
    QSpinBox* FPort = nullptr;
    QComboBox* FTls = nullptr;
    QLabel* FTlsWarning = nullptr;  // shown with the plain login
    QLineEdit* FMailUser = nullptr;
    QLineEdit* FLogin = nullptr;
    QLineEdit* FPassword = nullptr;
    QPlainTextEdit* FNotSend = nullptr;
    QProgressBar* FProgress = nullptr;
    QListWidget* FResults = nullptr;
    QPushButton* FSettingsButton = nullptr;
    QPushButton* FSendButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QPushButton* FExitButton = nullptr;
};
