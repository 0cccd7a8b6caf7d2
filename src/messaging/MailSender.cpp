/*
 * Sends mail over SMTP with libcurl and keeps the mail settings. TMailSettings reads and writes
 * the [Email] INI section; the password goes to the system keyring, or to an owner-only file when
 * no keyring job succeeds. Send drops do-not-send addresses, builds one TMailMessage (HTML through
 * THtmlMailMaker, or plain text with a signature), splits the recipients into batches and sends
 * each batch as a message with the first address as To and the others as blind copies. libcurl's
 * debug callback records which RCPT TO commands the server accepted, and only accepted recipients
 * count as sent and get a follow-up row in the database. On the main thread Transmit runs on a
 * worker thread while a local event loop keeps events flowing, and FCancel, polled by the progress
 * callback, stops the transfer.
 */
#include "MailSender.h"

#include "HtmlMailMaker.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/SafeFile.h"
#include "core/TransactionGuard.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <memory>

#include <curl/curl.h>
#include <qt6keychain/keychain.h>

// libcurl before 8.2 spells the option with three L.
#if LIBCURL_VERSION_NUM < 0x080200
#define CURLOPT_MAIL_RCPT_ALLOWFAILS CURLOPT_MAIL_RCPT_ALLLOWFAILS
#endif

namespace {

const QString kSection = QStringLiteral("Email");

// What libcurl says of the SMTP dialogue: which RCPT TO the server answered with 2xx.
struct TDialogue {
    // Address of the last RCPT TO sent, waiting for the server's reply.
    QString Pending;
    // Addresses whose RCPT TO got a 2xx reply.
    QStringList Accepted;
    // Last final reply line from the server, appended to error texts.
    QString LastReply;
};

// Outgoing header lines are checked for RCPT TO. Incoming lines count only as final replies like
// "250 OK", not continuations like "250-". The first final reply after a RCPT TO decides that
// address and clears Pending, so later replies such as the one to DATA are not credited to it.
// Returns 0, as libcurl requires.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* dialogue = static_cast<TDialogue*>(user);
    const QString text = QString::fromUtf8(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT) {
        static const QRegularExpression rcpt(QStringLiteral("^RCPT TO:\\s*<([^>]*)>"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto m = rcpt.match(text);
        if (m.hasMatch())
            dialogue->Pending = m.captured(1);
    } else if (type == CURLINFO_HEADER_IN) {
        static const QRegularExpression finalLine(QStringLiteral("^(\\d{3})(?: |$)"));
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const auto m = finalLine.match(line);
            if (!m.hasMatch())
                continue;
            dialogue->LastReply = line.trimmed();
            if (!dialogue->Pending.isEmpty()) {
                if (line.startsWith(QLatin1Char('2')))
                    dialogue->Accepted << dialogue->Pending;
                dialogue->Pending.clear();
            }
        }
    }
    return 0;
}

struct TUpload {
    QByteArray Data;
    // Position of the next byte to hand to libcurl.
    qsizetype Offset = 0;
};

// Aborts the transfer once the user cancelled.
int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<const std::atomic_bool*>(user)->load() ? 1 : 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<TUpload*>(user);
    // Copies at most the buffer size; returning 0 once all bytes are out tells libcurl the upload
    // is complete.
    const qsizetype n = qMin(qsizetype(size * count), upload->Data.size() - upload->Offset);
    memcpy(buffer, upload->Data.constData() + upload->Offset, size_t(n));
    upload->Offset += n;
    return size_t(n);
}

void initCurl()
{
    // The function-local static makes curl_global_init run only on the first call, even from
    // several threads.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(done)
}

bool sameAddress(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

// --- settings ---

bool TMailSettings::RequiresTls() const
{
    // In TlsWhenOffered mode TLS becomes mandatory only when a login is sent, so a password never
    // travels in clear; without a login it may fall back to plain SMTP.
    return MailTls == TlsRequired || (MailTls == TlsWhenOffered && HasLogin());
}

QString TMailSettings::NoTlsText()
{
    return QStringLiteral("邮件服务器没有提供加密连接（STARTTLS），密码不能以明文发送。"
                          "请在邮件设置的“加密”中选择“SSL/TLS(通常为465端口)”；确需明文登录时选择"
                          "“明文登录（不安全）”（Norvale.INI [Email] MailTls=3）。");
}

QString TMailSettings::LoginName() const
{
    return MailUserID.isEmpty() ? MailUser.section(QLatin1Char('@'), 0, 0) : MailUserID;
}

TMailSettings TMailSettings::Load(const TIniFile& ini)
{
    TMailSettings s;
    s.AutoAddHello = ini.ReadBool(kSection, QStringLiteral("AutoAddHello"), true);
    s.AutoAddDate = ini.ReadBool(kSection, QStringLiteral("AutoAddDate"), true);
    s.MailSender = ini.ReadString(kSection, QStringLiteral("MailSender"));
    s.MailServer = ini.ReadString(kSection, QStringLiteral("MailServer")).trimmed();
    s.MailPort = ini.ReadInteger(kSection, QStringLiteral("MailPort"), 25);
    // Out-of-range values are clamped to the nearest end of TlsWhenOffered..TlsPlainUnsafe.
    s.MailTls = qBound(int(TlsWhenOffered), ini.ReadInteger(kSection, QStringLiteral("MailTls"), TlsWhenOffered),
                       int(TlsPlainUnsafe));
    s.MailUser = ini.ReadString(kSection, QStringLiteral("MailUser")).trimmed();
    s.MailUserID = ini.ReadString(kSection, QStringLiteral("MailUserID")).trimmed();
    // The do-not-send list is stored ";"-separated; empty items are dropped and each is trimmed.
    s.NotSend = ini.ReadString(kSection, QStringLiteral("NotSend")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& a : s.NotSend)
        a = a.trimmed();
    s.MailPass = ReadSecret();
    return s;
}

bool TMailSettings::Save(TIniFile& ini, QString* notice) const
{
    // The && chain stops at the first failed write.
    bool ok = ini.WriteBool(kSection, QStringLiteral("AutoAddHello"), AutoAddHello)
              && ini.WriteBool(kSection, QStringLiteral("AutoAddDate"), AutoAddDate)
              && ini.WriteString(kSection, QStringLiteral("MailSender"), MailSender)
              && ini.WriteString(kSection, QStringLiteral("MailServer"), MailServer)
              && ini.WriteInteger(kSection, QStringLiteral("MailPort"), MailPort)
              && ini.WriteInteger(kSection, QStringLiteral("MailTls"), MailTls)
              && ini.WriteString(kSection, QStringLiteral("MailUser"), MailUser)
              && ini.WriteString(kSection, QStringLiteral("MailUserID"), MailUserID)
              && ini.WriteString(kSection, QStringLiteral("NotSend"), NotSend.join(QLatin1Char(';')));
    // The password never stays in the shared INI, also not one an older version wrote there.
    if (ok && ini.ValueExists(kSection, QStringLiteral("MailPass")))
        ok = ini.DeleteKey(kSection, QStringLiteral("MailPass"));
    // The password is written only after all INI writes have succeeded.
    return ok && WriteSecret(MailPass, notice);
}

QString TMailSettings::SecretFile()
{
    return Paths::ConfigDir() + QStringLiteral("/mail-password");
}

QString TMailSettings::KeyringKey()
{
    // One entry per settings folder, so a moved home (NORVALE_HOME) has a secret of its own.
    return QStringLiteral("MailPass:") + Paths::ConfigDir();
}

namespace {

// Runs a keyring job to its end; false with *error when it failed.
bool runKeyringJob(QKeychain::Job& job, QString* error)
{
    // A QEventLoop needs an application object; without one the job fails and callers fall back to
    // the file.
    if (!QCoreApplication::instance()) {
        *error = QStringLiteral("no application object");
        return false;
    }
    // The job lives on the caller's stack, so it must not delete itself.
    job.setAutoDelete(false);
    job.setKey(TMailSettings::KeyringKey());
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done, &loop] {
        done = true;
        loop.quit();
    });
    job.start();
    // The done flag keeps the loop from waiting forever if finished was already emitted inside
    // start().
    if (!done)
        loop.exec();
    *error = job.error() == QKeychain::NoError ? QString() : job.errorString();
    return job.error() == QKeychain::NoError;
}

const QString kKeyringService = QStringLiteral("Norvale");

}  // namespace

// Any keyring failure, including a missing entry, falls back to the file; without the file the
// password is empty.
QString TMailSettings::ReadSecret()
{
    QKeychain::ReadPasswordJob job(kKeyringService);
    QString error;
    if (runKeyringJob(job, &error))
        return job.textData();
    QFile file(SecretFile());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool TMailSettings::WriteSecret(const QString& password, QString* notice)
{
    const QString target = SecretFile();
    QKeychain::WritePasswordJob job(kKeyringService);
    job.setTextData(password);
    QString keyringError;
    if (runKeyringJob(job, &keyringError)) {
        QFile::remove(target);  // a password the keyring now keeps does not stay behind in a file
        return true;
    }
    // No keyring service on this machine: an owner-only file in the config folder.
    const bool existed = QFileInfo::exists(target);
    Paths::EnsureDir(Paths::ConfigDir());
    TSafeFileWriter writer(target);
    writer.SetOwnerOnly(true);
    // On failure it returns false, and the notice is left untouched.
    if (!writer.Open() || !writer.Write(password.toUtf8()) || !writer.Commit())
        return false;
    // Limits the committed file to owner read and write.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    if (!existed) {
        WriteLog(QStringLiteral("TMailSettings.WriteSecret: ") + keyringError);
        if (notice)
            *notice = QStringLiteral("本机没有可用的密钥环服务，邮箱密码保存在只有本用户可读的文件 ") + target
                      + QStringLiteral(" 中。");
    }
    return true;
}

TMailRecipient TMailRecipient::FromRecord(const QString& record)
{
    const QStringList f = record.split(QLatin1Char('|'));
    TMailRecipient r;
    if (f.size() == 1) {
        r.Address = f.at(0).trimmed();
        return r;
    }
    r.Name = f.value(0);
    r.Address = f.value(1).trimmed();
    r.Sex = f.value(2);
    r.CustomerId = f.value(3);
    r.Region = f.value(4);
    return r;
}

QString TMailBatch::Text() const
{
    // Cancelled wins over failure, failure reports its error, and a full count of accepted
    // addresses means all were sent; otherwise every address with no match in Accepted is listed
    // as refused.
    QString state;
    if (Cancelled)
        state = QStringLiteral("已取消，未发送");
    else if (!Sent)
        state = QStringLiteral("发送失败（") + Error + QStringLiteral("）");
    else if (Accepted.size() == Addresses.size())
        state = QStringLiteral("已发送");
    else {
        QStringList refused;
        for (const QString& a : Addresses)
            if (std::none_of(Accepted.begin(), Accepted.end(), [&](const QString& b) { return sameAddress(a, b); }))
                refused << a;
        state = QStringLiteral("已发送，服务器拒收 ") + refused.join(QStringLiteral(", "));
    }
    return QStringLiteral("第") + QString::number(Number) + QStringLiteral("封 ") + state + QStringLiteral("：")
           + Addresses.join(QStringLiteral(", "));
}

QString TMailOutcome::Summary() const
{
    // Working minus Sent counts every address that was refused, failed or cancelled.
    return QStringLiteral("成功发送") + QString::number(Sent) + QStringLiteral("封邮件，有") + QString::number(Working - Sent)
           + QStringLiteral("封邮件不能发送。");
}

// --- sending ---

TMailSender::TMailSender(QSqlDatabase db, TMailSettings settings) : FDb(std::move(db)), FSettings(std::move(settings)) {}

QList<TMailRecipient> TMailSender::WithoutNotSend(const QList<TMailRecipient>& recipients, const QStringList& notSend)
{
    QList<TMailRecipient> out;
    for (const TMailRecipient& r : recipients) {
        if (r.Address.isEmpty())
            continue;
        if (std::none_of(notSend.begin(), notSend.end(), [&](const QString& a) { return sameAddress(a, r.Address); }))
            out << r;
    }
    return out;
}

// With 7 recipients this gives {0}, {1..5}, {6}; 0 gives no batches and 1 gives {0}.
QList<QList<int>> TMailSender::Batches(int count)
{
    // A message goes when the index is a multiple of five or the last one; the
    // recipients in between wait on it.
    QList<QList<int>> batches;
    QList<int> current;
    for (int i = 0; i < count; ++i) {
        current << i;
        if (i % 5 == 0 || i == count - 1) {
            batches << current;
            current.clear();
        }
    }
    return batches;
}

QString TMailSender::FollowUpMemo(const QString& text, const QString& attachments)
{
    // The memo keeps the first 100 characters plus "...", then a line with the attachment list.
    const QString head = text.size() > 100 ? text.left(100) + QStringLiteral("...") : text;
    return head + QStringLiteral("\r\n附件：") + attachments;
}

QString TMailSender::PlainBody(const QString& text, const QString& signature, bool addDate, const QDate& today)
{
    QString body = text;
    // A line break separates text and signature unless the text already ends with one; empty text
    // gives only the tab-indented signature.
    if (!body.isEmpty() && !body.endsWith(QLatin1Char('\n')))
        body += QStringLiteral("\r\n");
    body += QStringLiteral("\t\t") + signature;
    if (addDate)
        body += QStringLiteral("\r\n\t\t") + today.toString(QStringLiteral("yyyy-MM-dd"));
    return body;
}

bool TMailSender::Transmit(const TMailMessage& message, QStringList* accepted, QString* error) const
{
    initCurl();
    // Cleared first, so every failure leaves it empty.
    accepted->clear();
    CURL* curl = curl_easy_init();
    if (!curl) {
        *error = QStringLiteral("curl_easy_init");
        return false;
    }
    const bool fromStart = FSettings.MailTls == TMailSettings::TlsFromStart;
    // TlsFromStart uses smtps (TLS from the first byte); the other modes use smtp and let
    // CURLOPT_USE_SSL decide on STARTTLS.
    const QByteArray url = (fromStart ? "smtps://" : "smtp://") + FSettings.MailServer.toUtf8() + ':'
                           + QByteArray::number(FSettings.MailPort);
    const QByteArray from = '<' + FSettings.MailUser.toUtf8() + '>';
    const QByteArray login = FSettings.LoginName().toUtf8();
    const QByteArray password = FSettings.MailPass.toUtf8();
    curl_slist* rcpt = nullptr;
    for (const QString& a : message.Recipients())
        rcpt = curl_slist_append(rcpt, ('<' + a.toUtf8() + '>').constData());
    TUpload upload{message.Build()};
    TDialogue dialogue;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    const bool requireTls = fromStart || FSettings.RequiresTls();
    // CURLUSESSL_ALL fails the transfer when STARTTLS is not possible; CURLUSESSL_TRY goes on in
    // plain text.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (FSettings.HasLogin()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // Lets the transfer go on when some RCPT TO are refused; onDebug records which were accepted.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // feeds onDebug, which prints nothing
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &dialogue);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Keeps libcurl from using signals, which is needed when it runs on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Progress must be on, or the transfer-info callback that checks FCancel is never called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &FCancel);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    // With smtp, this code means TLS was required but the server offered no STARTTLS, so the user
    // gets the settings explanation instead.
    if (code == CURLE_USE_SSL_FAILED && !fromStart) {
        *error = TMailSettings::NoTlsText();
        return false;
    }
    if (code != CURLE_OK) {
        *error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        if (!dialogue.LastReply.isEmpty())
            *error += QStringLiteral(" (") + dialogue.LastReply + QLatin1Char(')');
        return false;
    }
    *accepted = dialogue.Accepted;
    return true;
}

// Only recipients with a customer number get a row, and none means true without a transaction. All
// rows are inserted in one transaction; the first failed insert returns false before Commit. The
// staff name is cut to 50 characters and the memo to 2000.
bool TMailSender::RecordFollowUps(QSqlDatabase db, const QString& staffName, const QString& memo,
                                  const QList<TMailRecipient>& recipients)
{
    QList<TMailRecipient> customers;
    for (const TMailRecipient& r : recipients)
        if (!r.CustomerId.isEmpty())
            customers << r;
    if (customers.isEmpty())
        return true;
    TTransactionGuard guard(db);
    if (!guard.Begun()) {
        WriteLog(QStringLiteral("TMailSender.RecordFollowUps: ") + guard.LastError());
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into follow (fbdate,fbyway,fcmtype,fempname,fmemo,fcm_id,fcm_areaname) "
                             "values (?,?,?,?,?,?,?)"));
    for (const TMailRecipient& r : customers) {
        q.addBindValue(QDate::currentDate());
        q.addBindValue(QStringLiteral("邮件"));
        q.addBindValue(QString());
        q.addBindValue(staffName.left(50));
        q.addBindValue(memo.left(2000));
        q.addBindValue(r.CustomerId);
        q.addBindValue(r.Region);
        if (!q.exec()) {
            WriteLog(QStringLiteral("TMailSender.RecordFollowUps: ") + r.CustomerId + QLatin1Char(' ')
                     + q.lastError().text());
            return false;
        }
    }
    if (!guard.Commit()) {
        WriteLog(QStringLiteral("TMailSender.RecordFollowUps: ") + guard.LastError());
        return false;
    }
    return true;
}

bool TMailSender::transmitWhileEventsRun(const TMailMessage& message, QStringList* accepted, QString* error) const
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Off the main thread, or without an application, it sends directly on the calling thread.
    if (!app || QThread::currentThread() != app->thread())
        return Transmit(message, accepted, error);
    bool ok = false;
    // The lambda captures locals by reference; they stay valid because this function waits for the
    // thread before returning.
    std::unique_ptr<QThread> worker(QThread::create([&] { ok = Transmit(message, accepted, error); }));
    QEventLoop loop;
    // Queued, so quit is posted to this thread and runs once loop.exec starts, even if the worker
    // finishes first.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    // Makes sure the thread has fully ended before the unique_ptr deletes it.
    worker->wait();
    return ok;
}

TMailOutcome TMailSender::Send(const TMailJob& job)
{
    // Each Send starts uncancelled.
    FCancel = false;
    TMailOutcome outcome;
    const QList<TMailRecipient> working = WithoutNotSend(job.Recipients, FSettings.NotSend);
    outcome.Working = int(working.size());

    TMailMessage message;
    message.FromName = FSettings.MailSender;
    message.FromAddress = FSettings.MailUser;
    message.Subject = job.Subject;
    message.ExtraHeaders.append({QStringLiteral("X-Mailer"), QStringLiteral("Norvale")});
    QString memoText = job.Text;
    if (!job.HtmlFile.isEmpty() || !job.Html.isEmpty()) {
        // HTML comes from the file when one is named, otherwise from the text and its folder; the
        // visible text of the HTML becomes both the plain alternative and the memo.
        const THtmlMailMaker maker = job.HtmlFile.isEmpty() ? THtmlMailMaker(job.Html, job.HtmlFolder)
                                                            : THtmlMailMaker(job.HtmlFile);
        outcome.Notices += maker.FErrors;
        message.HtmlBody = maker.FHtmlText;
        message.TextBody = THtmlMailMaker::VisibleText(maker.FHtmlText);
        memoText = message.TextBody;
        for (qsizetype n = 0; n < maker.FPictureFiles.size(); ++n) {
            // Pictures the maker could not read have empty content and are left out.
            if (maker.FPictureContents.at(n).isEmpty())
                continue;
            message.Inlines.append({QFileInfo(maker.FPictureFiles.at(n)).fileName(), maker.FPictureTypes.at(n),
                                    maker.FPictureIds.at(n), maker.FPictureContents.at(n)});
        }
    } else {
        message.TextBody = PlainBody(job.Text, FSettings.MailSender, FSettings.AutoAddDate, QDate::currentDate());
    }
    QStringList attachmentTexts;
    for (const QString& path : job.Attachments) {
        // The quoted path goes into the memo even when the file is refused or missing below.
        attachmentTexts << QLatin1Char('"') + path + QLatin1Char('"');
        if (const QString refusal = SafeFile::ReadRefusal(path); !refusal.isEmpty()) {
            outcome.Notices << refusal;
            continue;
        }
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            outcome.Notices << QStringLiteral("文件") + path + QStringLiteral("不存在。");
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        message.Attachments.append({name, TMailMessage::TypeOfFile(name), QString(), file.readAll()});
    }
    const QString memo = FollowUpMemo(memoText, attachmentTexts.join(QLatin1Char('|')));

    int done = 0;
    // Batch indexes point into working, the filtered list.
    for (const QList<int>& indexes : Batches(outcome.Working)) {
        QList<TMailRecipient> recipients;
        for (int i : indexes)
            recipients << working.at(i);
        TMailBatch batch;
        batch.Number = int(outcome.Batches.size()) + 1;
        for (const TMailRecipient& r : recipients)
            batch.Addresses << r.Address;
        if (FCancel) {
            batch.Cancelled = true;
        } else {
            // Blind copies keep the recipients of a batch from seeing each other.
            message.To = batch.Addresses.first();
            message.Bcc = batch.Addresses.mid(1);
            // Cleared so that Build gives each batch a new Message-ID.
            message.MessageId.clear();
            batch.Sent = transmitWhileEventsRun(message, &batch.Accepted, &batch.Error);
            // A failed transfer counts as cancelled only when FCancel was set.
            batch.Cancelled = !batch.Sent && FCancel;
        }
        QList<TMailRecipient> reached;
        for (const TMailRecipient& r : recipients) {
            // A recipient counts as reached only if the batch was sent and the server accepted
            // that address.
            const bool ok = batch.Sent && std::any_of(batch.Accepted.begin(), batch.Accepted.end(),
                                                      [&](const QString& a) { return sameAddress(a, r.Address); });
            if (ok)
                reached << r;
            else
                outcome.Failed << r.Address;
        }
        if (batch.Sent)
            ++outcome.Messages;
        if (!batch.Sent || reached.size() != recipients.size())
            WriteLog(QStringLiteral("SendMail: ") + batch.Addresses.join(QLatin1Char(',')) + QLatin1Char(' ')
                     + (batch.Cancelled ? QStringLiteral("已取消")
                                        : batch.Sent ? QStringLiteral("部分收件人被拒绝") : batch.Error));
        outcome.Sent += int(reached.size());
        outcome.Cancelled = outcome.Cancelled || batch.Cancelled;
        // Follow-ups are written only for reached recipients, and a database error is logged
        // inside.
        RecordFollowUps(FDb, FSettings.MailSender, memo, reached);
        outcome.Batches << batch;
        if (OnBatch)
            OnBatch(batch);
        // Progress counts every recipient handled, whether reached, refused, failed or cancelled.
        done += int(indexes.size());
        if (OnProgress)
            OnProgress(done, outcome.Working);
    }
    return outcome;
}
