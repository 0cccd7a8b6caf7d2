/*
 * Composes one message and sends it to many recipients, either as plain text or as HTML, and shows
 * the result of each batch as it comes in. The constructor builds the message page and a hidden
 * settings group, then loads the saved settings into both the widgets and FSettings. Send() turns
 * the boxes into a TMailJob through job() and runs a local TMailSender. FSender points at that
 * sender only while it runs, and it is the state that CancelSending, reject and Sending() test.
 * Settings edited on screen reach FSettings, and with it the "do not send" list used for sending,
 * only after SaveSettings reloads them.
 */
#include "FM_Email.h"

#include "controls/BusyCursor.h"
#include "controls/FileDialogs.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/SafeFile.h"
#include "messaging/MailDraft.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// FDb is moved in and later handed to every TMailSender that Send creates.
TFM_Email::TFM_Email(QSqlDatabase db, QWidget* parent) : QDialog(parent), FDb(std::move(db))
{
    setObjectName(QStringLiteral("FM_Email"));
    setWindowTitle(QStringLiteral("发送邮件"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildMessagePage(), 1);
    FSettingsGroup = buildSettings();
    layout->addWidget(FSettingsGroup);

    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("ProgressBar"));
    FProgress->setFormat(QStringLiteral("%v/%m"));
    layout->addWidget(FProgress);
    FResults = new QListWidget(this);
    FResults->setObjectName(QStringLiteral("List_Result"));
    FResults->setMaximumHeight(110);
    FResults->setToolTip(QStringLiteral("每封邮件的发送结果"));
    layout->addWidget(FResults);

    auto* buttons = new QHBoxLayout;
    FSettingsButton = new QPushButton(QStringLiteral("设置"), this);
    FSettingsButton->setObjectName(QStringLiteral("Button_Settings"));
    FSendButton = new QPushButton(QStringLiteral("发送"), this);
    FSendButton->setObjectName(QStringLiteral("Button_Send"));
    FCancelButton = new QPushButton(QStringLiteral("停止"), this);
    FCancelButton->setObjectName(QStringLiteral("Button_Stop"));
    FCancelButton->setToolTip(QStringLiteral("停止发送：正在发送的邮件和其后的邮件都不再发出"));
    // Stays disabled until setBusy(true), so "停止" can only be pressed while a sending runs.
    FCancelButton->setEnabled(false);
    FExitButton = new QPushButton(QStringLiteral("退出"), this);
    FExitButton->setObjectName(QStringLiteral("Button_Exit"));
    buttons->addWidget(FSettingsButton);
    buttons->addStretch(1);
    buttons->addWidget(FSendButton);
    buttons->addWidget(FCancelButton);
    buttons->addWidget(FExitButton);
    layout->addLayout(buttons);
    connect(FSettingsButton, &QPushButton::clicked, this, &TFM_Email::ToggleSettings);
    connect(FSendButton, &QPushButton::clicked, this, &TFM_Email::Send);
    connect(FCancelButton, &QPushButton::clicked, this, &TFM_Email::CancelSending);
    // The Exit button goes through the overridden reject, so it also stops a running sending
    // instead of closing.
    connect(FExitButton, &QPushButton::clicked, this, &TFM_Email::reject);

    // The order matters here: the settings widgets must exist before loadSettings fills them.
    // UseText then sets the first editor state: Text checked and the picture button disabled.
    FSettingsGroup->setVisible(false);
    loadSettings();
    UseText();
    resize(760, 560);
}

TFM_Email::~TFM_Email() = default;

QWidget* TFM_Email::buildMessagePage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);

    FRecipientCaption = new QLabel(QStringLiteral("收件人："), page);
    FRecipientCaption->setObjectName(QStringLiteral("Label_Recipients"));
    FRecipients = new QPlainTextEdit(page);
    FRecipients->setObjectName(QStringLiteral("Memo_Recipients"));
    FRecipients->setFixedHeight(64);
    FRecipients->setPlaceholderText(QStringLiteral("每行一个邮件地址"));
    form->addRow(FRecipientCaption, FRecipients);

    FSubject = new QLineEdit(page);
    FSubject->setObjectName(QStringLiteral("Edit_Subject"));
    form->addRow(QStringLiteral("主题："), FSubject);

    auto* attachRow = new QHBoxLayout;
    FAttachments = new QLineEdit(page);
    FAttachments->setObjectName(QStringLiteral("Edit_Attachments"));
    auto* attach = new QPushButton(QStringLiteral("附件"), page);
    attach->setObjectName(QStringLiteral("Button_Attach"));
    attachRow->addWidget(FAttachments, 1);
    attachRow->addWidget(attach);
    form->addRow(QStringLiteral("附件："), attachRow);
    // Wrapped in a lambda so that the default empty file is passed and the user is asked for
    // files. clicked(bool) cannot bind straight to the QString parameter.
    connect(attach, &QPushButton::clicked, this, [this] { AddAttachment(); });

    auto* formatRow = new QHBoxLayout;
    auto* format = new QToolButton(page);
    format->setObjectName(QStringLiteral("Button_Format"));
    format->setText(QStringLiteral("格式"));
    format->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(format);
    // The two checkable actions are not grouped, so showEditor sets both of them each time to keep
    // exactly one checked.
    FTextAction = menu->addAction(QStringLiteral("文本"));
    FTextAction->setObjectName(QStringLiteral("Action_Text"));
    FTextAction->setCheckable(true);
    FHtmlAction = menu->addAction(QStringLiteral("HTML"));
    FHtmlAction->setObjectName(QStringLiteral("Action_Html"));
    FHtmlAction->setCheckable(true);
    format->setMenu(menu);
    // UseText takes no arguments, so it connects directly. UseHtml and InsertPicture need lambdas
    // to get their empty default file, which makes them ask for one.
    connect(FTextAction, &QAction::triggered, this, &TFM_Email::UseText);
    connect(FHtmlAction, &QAction::triggered, this, [this] { UseHtml(); });
    FPictureButton = new QPushButton(QStringLiteral("插入图片"), page);
    FPictureButton->setObjectName(QStringLiteral("Button_Picture"));
    FPictureButton->setToolTip(QStringLiteral("图片随邮件一起发送，收件人不必联网即可看到"));
    connect(FPictureButton, &QPushButton::clicked, this, [this] { InsertPicture(); });
    formatRow->addWidget(format);
    formatRow->addWidget(FPictureButton);
    formatRow->addStretch(1);
    form->addRow(QStringLiteral("正文："), formatRow);

    FEditors = new QStackedWidget(page);
    FTextEditor = new QPlainTextEdit(FEditors);
    FTextEditor->setObjectName(QStringLiteral("Memo_Text"));
    FHtmlEditor = new QTextEdit(FEditors);
    FHtmlEditor->setObjectName(QStringLiteral("Html_Editor"));
    FHtmlEditor->setAcceptRichText(true);
    // Index 0 is the text editor and index 1 the HTML editor. HtmlMode and showEditor compare
    // widgets, not indexes.
    FEditors->addWidget(FTextEditor);
    FEditors->addWidget(FHtmlEditor);
    form->addRow(FEditors);
    return page;
}

QGroupBox* TFM_Email::buildSettings()
{
    auto* group = new QGroupBox(QStringLiteral("设置"), this);
    group->setObjectName(QStringLiteral("Group_Settings"));
    auto* grid = new QGridLayout(group);
    FAutoHello = new QCheckBox(QStringLiteral("自动添加称呼"), group);
    FSignature = new QLineEdit(group);
    FSignature->setObjectName(QStringLiteral("Edit_MailSender"));
    FAutoDate = new QCheckBox(QStringLiteral("落款自动包含日期"), group);
    FServer = new QLineEdit(group);
    FServer->setObjectName(QStringLiteral("Edit_MailServer"));
    FPort = new QSpinBox(group);
    FPort->setObjectName(QStringLiteral("Edit_MailPort"));
    // SMTP port bounds. loadSettings's setValue clamps a stored value outside 1..65535.
    FPort->setRange(1, 65535);
    FTls = new QComboBox(group);
    FTls->setObjectName(QStringLiteral("Combo_MailTls"));
    // The order of these items is the stored MailTls value. The warning test compares the index
    // with TMailSettings::TlsPlainUnsafe, so the list must follow the numbering used by
    // TMailSettings.
    FTls->addItems({QStringLiteral("服务器支持时加密(STARTTLS)"), QStringLiteral("必须加密(STARTTLS)"),
                    QStringLiteral("SSL/TLS(通常为465端口)"), QStringLiteral("明文登录（不安全）")});
    FTlsWarning = new QLabel(QStringLiteral("警告：服务器不支持加密时，密码将以明文发送，可能被他人截获。"), group);
    FTlsWarning->setObjectName(QStringLiteral("Label_TlsWarning"));
    FTlsWarning->setStyleSheet(QStringLiteral("color: #c00000;"));
    FTlsWarning->setWordWrap(true);
    FTlsWarning->setVisible(false);
    // Only fires when the index really changes. loadSettings therefore sets the warning's
    // visibility itself, because setCurrentIndex with an unchanged index emits nothing.
    connect(FTls, &QComboBox::currentIndexChanged, this,
            [this](int index) { FTlsWarning->setVisible(index == TMailSettings::TlsPlainUnsafe); });
    FMailUser = new QLineEdit(group);
    FMailUser->setObjectName(QStringLiteral("Edit_MailUser"));
    FLogin = new QLineEdit(group);
    FLogin->setObjectName(QStringLiteral("Edit_MailUserID"));
    FLogin->setPlaceholderText(QStringLiteral("空：邮箱帐号@前的部分"));
    FPassword = new QLineEdit(group);
    FPassword->setObjectName(QStringLiteral("Edit_MailPass"));
    FPassword->setEchoMode(QLineEdit::Password);
    FNotSend = new QPlainTextEdit(group);
    FNotSend->setObjectName(QStringLiteral("Memo_NotSend"));
    FNotSend->setFixedHeight(56);
    auto* save = new QPushButton(QStringLiteral("保存"), group);
    save->setObjectName(QStringLiteral("Button_SaveSettings"));
    connect(save, &QPushButton::clicked, this, &TFM_Email::SaveSettings);

    const auto label = [group](const QString& text) { return new QLabel(text, group); };
    grid->addWidget(FAutoHello, 0, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("落款")), 0, 2);
    grid->addWidget(FSignature, 0, 3);
    grid->addWidget(FAutoDate, 0, 4, 1, 2);
    grid->addWidget(label(QStringLiteral("邮件服务器")), 1, 0);
    grid->addWidget(FServer, 1, 1);
    grid->addWidget(label(QStringLiteral("端口")), 1, 2);
    grid->addWidget(FPort, 1, 3);
    grid->addWidget(label(QStringLiteral("加密")), 1, 4);
    grid->addWidget(FTls, 1, 5);
    grid->addWidget(label(QStringLiteral("邮箱帐号")), 2, 0);
    grid->addWidget(FMailUser, 2, 1);
    grid->addWidget(label(QStringLiteral("登录帐号")), 2, 2);
    grid->addWidget(FLogin, 2, 3);
    grid->addWidget(label(QStringLiteral("邮箱密码")), 2, 4);
    grid->addWidget(FPassword, 2, 5);
    grid->addWidget(label(QStringLiteral("不向以下地址发送：")), 3, 0, 1, 2);
    grid->addWidget(FTlsWarning, 3, 2, 1, 4);
    grid->addWidget(FNotSend, 4, 0, 1, 5);
    grid->addWidget(save, 4, 5, Qt::AlignBottom);
    return group;
}

void TFM_Email::loadSettings()
{
    // Overwrites FSettings. This is the only place FSettings changes, so job() and Send always use
    // the last loaded values, not the text currently in the boxes.
    FSettings = TMailSettings::Load(TIniFile(Paths::IniFile()));
    FAutoHello->setChecked(FSettings.AutoAddHello);
    FSignature->setText(FSettings.MailSender);
    FAutoDate->setChecked(FSettings.AutoAddDate);
    FServer->setText(FSettings.MailServer);
    FPort->setValue(FSettings.MailPort);
    FTls->setCurrentIndex(FSettings.MailTls);
    FTlsWarning->setVisible(FSettings.MailTls == TMailSettings::TlsPlainUnsafe);
    FMailUser->setText(FSettings.MailUser);
    FLogin->setText(FSettings.MailUserID);
    FPassword->setText(FSettings.MailPass);
    // The stored list is turned into box text here, and SaveSettings turns the box text back with
    // NotSendFromBox.
    FNotSend->setPlainText(TMailDraft::NotSendToBox(FSettings.NotSend));
}

void TFM_Email::SetRecipients(const QStringList& records, bool show)
{
    FGiven = records;
    // A range of 0..0 would turn the bar into a busy indicator, so an empty list still gets 0..1.
    // For example, 5 records give 0..5 and 0 records give 0..1.
    FProgress->setRange(0, qMax(1, int(records.size())));
    FProgress->setValue(0);
    if (show)
        exec();
}

void TFM_Email::SetRecipientBox(const QStringList& addresses, const QString& caption)
{
    FRecipients->setPlainText(addresses.join(QLatin1Char('\n')));
    // Given addresses lock the box so they cannot be edited. An empty list leaves it free for
    // typing addresses.
    FRecipients->setReadOnly(!addresses.isEmpty());
    QString text = caption;
    FRecipientCaption->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QStringList TFM_Email::chooseFiles(const QString& caption, const QString& filter, bool many)
{
    // When set, the hook answers every file question and no dialog opens.
    if (OnChooseFiles)
        return OnChooseFiles(caption, filter, many);
    if (many)
        return FileDialogs::GetOpenFileNames(this, caption, QString(), filter);
    const QString file = FileDialogs::GetOpenFileName(this, caption, QString(), filter);
    // A cancelled single choice gives an empty list, so the callers' value(0) yields an empty
    // string and they stop.
    return file.isEmpty() ? QStringList() : QStringList{file};
}

void TFM_Email::UseText()
{
    showEditor(false);
    FTextEditor->setFocus();
}

void TFM_Email::showEditor(bool html)
{
    FTextAction->setChecked(!html);
    FHtmlAction->setChecked(html);
    FPictureButton->setEnabled(html);
    FEditors->setCurrentWidget(html ? static_cast<QWidget*>(FHtmlEditor) : FTextEditor);
}

void TFM_Email::UseHtml(const QString& pageFile)
{
    // The action is checked before the file question. A cancelled choice or a failed read still
    // ends in HTML mode, with the editors left as they were.
    FHtmlAction->setChecked(true);
    const QString file = !pageFile.isEmpty()
                             ? pageFile
                             : chooseFiles(QStringLiteral("打开"), QStringLiteral("Web页面(*.htm *.html)"), false).value(0);
    if (!file.isEmpty()) {
        const TBusyCursor busy;
        QFile page(file);
        // The refusal check runs before the open, so a refused file is never read and the refusal
        // text is what gets shown.
        if (const QString refusal = SafeFile::ReadRefusal(file); !refusal.isEmpty()) {
            Messages::ShowError(refusal);
        } else if (!page.open(QIODevice::ReadOnly)) {
            Messages::ShowError(QStringLiteral("无法访问文件 ") + file + QStringLiteral("。"));
        } else {
            const QString html = TIniFile::DecodeText(page.readAll());
            // Stored before setHtml so the document URL is in place when the page's pictures are
            // resolved.
            FPageFile = QFileInfo(file).absoluteFilePath();
            // Relative picture paths of the page are found beside it.
            FHtmlEditor->document()->setMetaInformation(QTextDocument::DocumentUrl,
                                                        QUrl::fromLocalFile(FPageFile).toString());
            FHtmlEditor->setHtml(html);
            // Marks the freshly loaded page as unedited, which lets job() send the file itself
            // instead of re-serialized HTML.
            FHtmlEditor->document()->setModified(false);
            // The text editor receives the HTML source, so switching to Text shows markup rather
            // than the rendered text.
            FTextEditor->setPlainText(html);
        }
    }
    showEditor(true);
}

bool TFM_Email::HtmlMode() const
{
    return FEditors->currentWidget() == FHtmlEditor;
}

void TFM_Email::InsertPicture(const QString& file)
{
    const QString picture = !file.isEmpty() ? file
                                             : chooseFiles(QStringLiteral("插入图片"),
                                                           QStringLiteral("图片(*.png *.jpg *.jpeg *.gif *.bmp)"), false)
                                                   .value(0);
    if (picture.isEmpty())
        return;
    // A picture forces HTML mode but loads no page. The HTML editor keeps whatever it already
    // held.
    if (!HtmlMode())
        showEditor(true);
    // The path is made absolute so the picture is found regardless of the current directory or the
    // folder of the opened page.
    FHtmlEditor->textCursor().insertImage(QFileInfo(picture).absoluteFilePath());
    // Marks the document edited, so job() sends the editor's HTML, with the picture, instead of
    // the unchanged page file.
    FHtmlEditor->document()->setModified(true);
}

void TFM_Email::AddAttachment(const QString& file)
{
    const QStringList files = !file.isEmpty() ? QStringList{file}
                                              : chooseFiles(QStringLiteral("附件"), QStringLiteral("所有文件(*)"), true);
    QString box = FAttachments->text();
    for (const QString& f : files)
        box = TMailDraft::AddAttachment(box, f);
    FAttachments->setText(box);
}

void TFM_Email::ToggleSettings()
{
    // The height is sampled on both sides of the toggle so the window grows or shrinks by exactly
    // the group's height. For example, showing a group with a 180 px hint gives before 0 and after
    // 180, so the window grows by 180.
    const int before = FSettingsGroup->isVisible() ? FSettingsGroup->sizeHint().height() : 0;
    FSettingsGroup->setVisible(!FSettingsGroup->isVisible());
    const int after = FSettingsGroup->isVisible() ? FSettingsGroup->sizeHint().height() : 0;
    resize(width(), height() + after - before);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window vertically on the available screen area. With an area 1040 high at
        // top 0 and a frame 740 high, y becomes 150. qMax keeps a frame taller than the area at
        // the top edge.
        move(x(), area.top() + qMax(0, (area.height() - frameGeometry().height()) / 2));
    }
}

bool TFM_Email::SaveSettings()
{
    TMailSettings s;
    s.AutoAddHello = FAutoHello->isChecked();
    s.MailSender = FSignature->text().trimmed();
    s.AutoAddDate = FAutoDate->isChecked();
    s.MailServer = FServer->text().trimmed();
    s.MailPort = FPort->value();
    s.MailTls = FTls->currentIndex();
    s.MailUser = FMailUser->text().trimmed();
    s.MailUserID = FLogin->text().trimmed();
    // The password alone is not trimmed, so leading or trailing spaces stay part of it.
    s.MailPass = FPassword->text();
    s.NotSend = TMailDraft::NotSendFromBox(FNotSend->toPlainText());
    // Validation runs before any write. A problem is shown and nothing is saved.
    const QString problem = TMailDraft::SettingsProblem(s);
    if (!problem.isEmpty()) {
        Messages::ShowInfo(problem);
        return false;
    }
    TIniFile ini(Paths::IniFile());
    QString notice;
    if (!s.Save(ini, &notice)) {
        Messages::ShowWarning(QStringLiteral("设置保存失败，请查看日志。"));
        return false;
    }
    // Reloading refreshes FSettings, so the next Send uses the saved values. It also rewrites the
    // boxes with what was actually stored.
    loadSettings();
    if (!notice.isEmpty())
        Messages::ShowInfo(notice);
    Messages::ShowInfo(QStringLiteral("设置保存成功。"));
    return true;
}

TMailJob TFM_Email::job() const
{
    TMailJob job;
    job.Subject = FSubject->text();
    // Three cases. An opened page left unedited is sent by file name. Edited or typed HTML is sent
    // as markup, with the page's folder (or empty) for its relative pictures. Text mode sends the
    // plain text.
    if (HtmlMode()) {
        if (!FPageFile.isEmpty() && !FHtmlEditor->document()->isModified()) {
            job.HtmlFile = FPageFile;
        } else {
            job.Html = FHtmlEditor->toHtml();
            job.HtmlFolder = FPageFile.isEmpty() ? QString() : QFileInfo(FPageFile).absolutePath();
        }
    } else {
        job.Text = FTextEditor->toPlainText();
    }
    job.Attachments = TMailDraft::Attachments(FAttachments->text());
    // Combines the caller's records with the box's addresses. The "do not send" list comes from
    // FSettings, not from the settings box.
    job.Recipients = TMailDraft::Recipients(FGiven, FRecipients->toPlainText(), FSettings.NotSend);
    return job;
}

void TFM_Email::setBusy(bool busy)
{
    // The settings group and the editors are disabled as well, so neither the message nor the
    // settings can change during a sending.
    for (QWidget* w : {static_cast<QWidget*>(FSendButton), static_cast<QWidget*>(FSettingsButton),
                       static_cast<QWidget*>(FSettingsGroup), static_cast<QWidget*>(FEditors)})
        w->setEnabled(!busy);
    FCancelButton->setEnabled(busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFM_Email::Send()
{
    // Refuses to start a second sending while one runs.
    if (FSender)
        return;
    const TMailJob mail = job();
    FResults->clear();
    // The bar counts only the recipients left after the "do not send" filter, with a minimum of 1.
    // For example, 10 recipients with 2 filtered out give a range of 0..8.
    FProgress->setRange(0, qMax(1, int(TMailSender::WithoutNotSend(mail.Recipients, FSettings.NotSend).size())));
    FProgress->setValue(0);
    TMailSender sender(FDb, FSettings);
    sender.OnProgress = [this](int done, int) { FProgress->setValue(done); };
    sender.OnBatch = [this](const TMailBatch& batch) {
        auto* item = new QListWidgetItem(batch.Text(), FResults);
        item->setToolTip(batch.Text());
        // A batch is shown in red when it failed or when only part of its addresses were accepted.
        // For example, 2 of 3 addresses accepted still shows red.
        if (!batch.Sent || batch.Accepted.size() != batch.Addresses.size())
            item->setForeground(Qt::red);
        FResults->scrollToItem(item);
    };
    // FSender points at the local sender. Stop and close can reach it only while sender.Send runs,
    // and it is cleared right after the call returns, before the local goes away.
    FSender = &sender;
    setBusy(true);
    // FOutcome keeps this result for LastOutcome and for the reports below.
    FOutcome = sender.Send(mail);
    FSender = nullptr;
    setBusy(false);

    for (const QString& notice : FOutcome.Notices)
        Messages::ShowInfo(notice);
    QString summary = FOutcome.Summary();
    if (FOutcome.Cancelled)
        summary += QStringLiteral("（发送已停止）");
    Messages::ShowInfo(summary);
    // The question about failed addresses is asked only when fewer mails were sent than there were
    // usable recipients.
    if (FOutcome.Sent != FOutcome.Working
        && Messages::Ask(QStringLiteral("是否要查看未能发送邮件的地址？"), QStringLiteral("询问"))
               == Messages::TAnswer::Yes)
        Messages::ShowInfo(TMailDraft::FailedText(FOutcome));
}

void TFM_Email::CancelSending()
{
    // Does nothing when no sending runs.
    if (FSender)
        FSender->Cancel();
}

void TFM_Email::reject()
{
    // Closing while mail is going out stops the sending; the window stays to show the result.
    if (FSender) {
        FSender->Cancel();
        return;
    }
    // Reached only when nothing is being sent. Both the Exit button and the Escape key end up
    // here.
    QDialog::reject();
}
