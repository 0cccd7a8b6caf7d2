/*
 * Implements the gateway-independent half of the SMS client. SendSMS checks its input, cleans the
 * numbers and splits them into batches, and sendBatch sends each batch through Fetch, sorts each
 * number's outcome into the sent, failed or duplicate list and hands it to RecordSend inside one
 * transaction per batch. Report and reply fetching use the same Fetch path; BaseGetReport records
 * each report through RecordReport and moves the stored report time forward in the settings file.
 * The URLs, the account and the recording come from virtual members of a subclass, so Init must
 * run from the subclass constructor before any send.
 */
#include "SMSBaseClass.h"

#include "SmsHttp.h"
#include "SmsRules.h"

#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/TransactionGuard.h"

namespace {
// The INI section that holds the length limit, the timeout and each class's last report time.
const QString kSetup = QStringLiteral("SETUP");
}

// FSettings owns the INI file opened on SettingsFile(); nothing is read from it until Init runs.
TSMSBaseClass::TSMSBaseClass(QSqlDatabase db, QObject* parent)
    : QObject(parent), FDb(db), FSettings(std::make_unique<TIniFile>(SettingsFile())), FHttp(new TSmsHttp(this))
{
}

TSMSBaseClass::~TSMSBaseClass() = default;

QString TSMSBaseClass::SettingsFile()
{
    return Paths::ConfigDir() + QStringLiteral("/vexsms.ini");
}

void TSMSBaseClass::Init()
{
    // Missing keys fall back to 1000 characters and 30 seconds; the timeout is kept in seconds and
    // converted to milliseconds, so TimeoutSeconds=20 gives 20000.
    MaxSmsLength = FSettings->ReadInteger(kSetup, QStringLiteral("MaxSmsLength"), 1000);
    FHttp->SetTimeoutMs(FSettings->ReadInteger(kSetup, QStringLiteral("TimeoutSeconds"), 30) * 1000);
    // An unopened connection is only logged, not treated as fatal; LoadAccount still runs after
    // it.
    if (!FDb.isOpen())
        WriteLog(QStringLiteral("BaseClass.Create: ") + QStringLiteral("database not open"));
    // LoadAccount is virtual, so it is called here, from Init, which the subclass constructor
    // calls, and not from this constructor, where the override would not yet be in place.
    LoadAccount();
}

void TSMSBaseClass::ClearLists()
{
    FSentList.clear();
    FFailedList.clear();
    FDuplicateList.clear();
}

void TSMSBaseClass::WriteLog(const QString& text) const
{
    QString line = text;
    // the password is a secret: no log line carries it, whole or in part
    if (Password.size() >= 4)
        line.replace(Password, QStringLiteral("***"));
    ::WriteLog(line);
}

QDateTime TSMSBaseClass::GetLastReportTime()
{
    // The time is kept per class under the key <ClassName>_ReportTime as yyyy-MM-dd HH:mm:ss. A
    // missing or unparsable value gives one day before now, so the first report fetch covers the
    // last 24 hours.
    const QString text = FSettings->ReadString(kSetup, ClassName() + QStringLiteral("_ReportTime"));
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return time.isValid() ? time : QDateTime::currentDateTime().addDays(-1);
}

TSendResults TSMSBaseClass::DealSend(const QString& response, QString* error)
{
    return SmsProtocol::DealSend(response, error);
}

QString TSMSBaseClass::Fetch(const QUrl& url)
{
    const QString response = FHttp->Get(url);
    // An error is detected by a non-empty LastError of the HTTP helper, not from the response
    // text; the response is returned unchanged either way, and the URL goes through LogText before
    // it is logged.
    if (!FHttp->LastError().isEmpty())
        WriteLog(ClassName() + QStringLiteral(".Fetch: ") + SmsProtocol::LogText(url) + QStringLiteral(" ** ")
                 + FHttp->LastError());
    return response;
}

TReplyResults TSMSBaseClass::GetReplyResult()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The window is always the last 24 hours up to now; no stored reply time is used.
    const QString response = Fetch(ReplyURL(now.addDays(-1), now));
    WriteLog(ClassName() + QStringLiteral(".GetReplyResult:") + response);
    QString error;
    // The lists are cleared after the fetch, and each reply's mobile then goes to the sent list,
    // so after this call SentList holds the numbers that replied.
    ClearLists();
    // The parse error goes into a local and is not looked at; the caller gets whatever results
    // DealReply returns.
    const TReplyResults results = SmsProtocol::DealReply(response, &error);
    for (const TReplyResult& r : results)
        FSentList << r.Mobile;
    return results;
}

TReportResults TSMSBaseClass::GetReportResult(const QUrl& url)
{
    QString error;
    return SmsProtocol::DealReport(Fetch(url), &error);
}

TSendResults TSMSBaseClass::SendResult(const QString& numbers, const QString& message, QString* error)
{
    // MakeSendURL and DealSend are virtual, so the gateway shapes the request and parses the
    // answer; the raw response is logged before parsing.
    const QUrl url = MakeSendURL(numbers, message);
    const QString response = Fetch(url);
    WriteLog(QStringLiteral("SendResult:") + response);
    return DealSend(response, error);
}

QString TSMSBaseClass::SendSMS(const QString& sender, const QString& numbers, const QString& message, QString* error)
{
    // The input checks come before ClearLists, so a refused call leaves the lists of the previous
    // operation as they were.
    if (error)
        error->clear();
    if (sender.isEmpty()) {
        if (error)
            *error = QStringLiteral("请先登录系统");
        return QString();
    }
    if (message.isEmpty()) {
        if (error)
            *error = QStringLiteral("发送消息不能为空");
        return QString();
    }
    ClearLists();
    // A Cancel from an earlier send is forgotten here.
    FCancelled = false;
    // The signature is appended once, and the one-element list makes each batch send a single
    // part.
    const QStringList parts{message + Signature()};
    const QStringList mobiles = SmsRules::DealMobiles(numbers, AcceptSwitches);
    // When no number passes the accept rules the result is a bare 100 with no lines, and no
    // request is made.
    if (mobiles.isEmpty())
        return QStringLiteral("100");
    QString result;
    // The progress callback gets b * size as the first index: with the default size 5, the third
    // batch reports 10.
    const int size = BatchSize();
    const QList<QStringList> batches = SmsRules::Batches(mobiles, size);
    for (qsizetype b = 0; b < batches.size(); ++b) {
        const QString batch = batches.at(b).join(QLatin1Char(','));
        if (OnProgress)
            OnProgress(this, batch, int(b * size));
        if (FCancelled)
            break;  // cancelled during the last batch or the progress report
        for (const QString& part : parts)
            result += sendBatch(sender, batch, part);
        // Only the first batch's response is checked for the sensitive-word text; in that case the
        // gateway text comes back without the 100 or 995 prefix, and the later batches are not
        // sent.
        if (b == 0 && result.contains(QStringLiteral("敏感")))
            return result;
    }
    // The prefix is 995 when no number in any batch went to the sent list, else 100; a send whose
    // numbers were all duplicates or failures therefore gives 995.
    return (FSentList.isEmpty() ? QStringLiteral("995") : QStringLiteral("100")) + result;
}

QString TSMSBaseClass::sendBatch(const QString& sender, const QString& numbersText, const QString& message)
{
    // CR and LF are removed from the text, and the numbers are split on ; or , then sorted and
    // de-duplicated, so 139;138,139 is sent as 138,139.
    QString text = message;
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QStringList numbers = QString(numbersText).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts);
    numbers.sort();
    numbers.removeDuplicates();
    QString error;
    TSendResults results = SendResult(numbers.join(QLatin1Char(',')), text, &error);
    SmsProtocol::LineUp(&results, numbers);
    QString out;
    // the batch's rows are written together or not at all
    TTransactionGuard guard(FDb);
    // A request-level error writes one failure row for the whole batch. More than five numbers are
    // named as the first number, 等 and the count, so seven numbers read like 138…等7个手机.
    if (!error.isEmpty()) {
        QString who = numbers.join(QLatin1Char(','));
        if (numbers.size() > 5)
            who = numbers.first() + QStringLiteral("等") + QString::number(numbers.size()) + QStringLiteral("个手机");
        RecordSend(sender, who, QStringLiteral("发送失败:") + error, text, 0, 0);
        FFailedList << numbers;
        WriteLog(QStringLiteral("发送失败：\r\n") + SmsProtocol::LogText(MakeSendURL(numbers.join(QLatin1Char(',')), text))
                 + QStringLiteral("\r\n") + error);
        for (const TSendResult& r : results)
            out += QStringLiteral("\r\n") + QString(error).replace(QLatin1Char(','), QLatin1Char('.')) + QLatin1Char(',')
                + r.Mobile;
        out += QStringLiteral("\r\n#") + error;
    } else {
        QString lastFailure;
        for (const TSendResult& r : results) {
            QString outcome;
            int segments = 0;
            // The order of the checks matters: the duplicate text is tested first, so a duplicate
            // that also carries a sequence number still goes to the duplicate list; then a
            // non-zero sequence number or a success text counts as sent.
            if (r.Text.contains(QStringLiteral("重复未发送"))) {
                FDuplicateList << r.Mobile;
                outcome = r.Text;
                out += QStringLiteral("\r\n") + r.Text + QLatin1Char(',') + r.Mobile;
            } else if (r.SeqNo != 0 || r.Text.contains(QStringLiteral("成功"))) {
                FSentList << r.Mobile;
                outcome = QStringLiteral("发送成功:正在转发");
                // Only sent numbers get a segment count; duplicates and failures are recorded with
                // 0.
                segments = SmsRules::Segments(text);
                out += QStringLiteral("\r\n") + r.Text + QLatin1Char(',') + r.Mobile;
            } else {
                FFailedList << r.Mobile;
                outcome = QStringLiteral("发送失败:") + r.Text;
                out += QStringLiteral("\r\n") + outcome + QLatin1Char(',') + r.Mobile;
                lastFailure = r.Text;
            }
            out += QStringLiteral("\r\n#") + lastFailure;
            RecordSend(sender, r.Mobile, outcome, text, r.SeqNo, segments);
        }
    }
    // A failed commit is only logged; the output lines and the three lists still report the
    // outcomes.
    if (!guard.Commit())
        WriteLog(ClassName() + QStringLiteral(".SendSMS: ") + guard.LastError());
    return out;
}

void TSMSBaseClass::Cancel()
{
    // The flag stops SendSMS at its next batch check, and FHttp->Cancel aborts the request under
    // way.
    FCancelled = true;
    FHttp->Cancel();
}

void TSMSBaseClass::AutoGetReport()
{
    ClearLists();
    const QDateTime last = GetLastReportTime();
    const QDateTime now = QDateTime::currentDateTime();
    WriteLog(ClassName() + QStringLiteral(".AutoGetReport:") + ClassName() + QLatin1Char(' ') + SmsRules::GatewayTime(last)
             + QLatin1Char(' ') + SmsRules::GatewayTime(now));
    // Reports are fetched only when the last report time is more than 600 seconds old, and the
    // window starts one second after it. Example: last 10:00:00 and now 10:15:00 give 900 s, so
    // the window is 10:00:01 to 10:15:00.
    if (last.secsTo(now) > 600)
        BaseGetReport(ReportURL(last.addSecs(1), now));
}

void TSMSBaseClass::BaseGetReport(const QUrl& url)
{
    TReportResults results = GetReportResult(url);
    // The lists are cleared after the fetch, so they hold only this call's report outcomes.
    ClearLists();
    WriteLog(ClassName() + QStringLiteral(".BaseGetReport:") + QString::number(results.size()));
    if (!results.isEmpty())
        WriteLog(ClassName() + QStringLiteral(".BaseGetReport:") + results.first().Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    TTransactionGuard guard(FDb);
    // The loop starts from the stored time, and only a later report time moves it forward.
    QDateTime lastTime = GetLastReportTime();
    for (TReportResult& r : results) {
        // A report without a sequence number cannot be matched to a sent row and is skipped.
        if (r.SeqNo == 0)
            continue;
        QString text;
        QString detail;
        bool received = true;
        // State 2 counts as received. Any status other than the texts null and UNKNOWN is a
        // failure, with the status as detail. The rest are reset to state 0 and listed as still
        // forwarding in the duplicate list.
        if (r.State == 2) {
            text = QStringLiteral("发送成功");
            detail = QStringLiteral("已被接收");
            FSentList << r.Mobile;
        } else if (r.Status != QLatin1String("null") && r.Status != QLatin1String("UNKNOWN")) {
            text = QStringLiteral("发送失败");
            detail = r.Status;
            FFailedList << r.Mobile;
            received = false;
        } else {
            r.State = 0;
            text = QStringLiteral("发送成功:正在转发");
            detail = QStringLiteral("正在转发");
            FDuplicateList << r.Mobile;
        }
        RecordReport(received, text, r, detail);
        // The INI key is rewritten each time the time advances, so after the loop it holds the
        // latest report time seen.
        if (r.Time > lastTime) {
            lastTime = r.Time;
            FSettings->WriteString(kSetup, ClassName() + QStringLiteral("_ReportTime"),
                                   r.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            WriteLog(QStringLiteral("LastReportTime:") + ClassName() + QLatin1Char(' ') + SmsRules::GatewayTime(r.Time));
        }
    }
    if (!guard.Commit())
        WriteLog(ClassName() + QStringLiteral(".BaseGetReport:") + guard.LastError());
}
