/*
 * Holds the SMS window's logic apart from its widgets. It turns typed text into number lists,
 * remembers the record id each number came from, and formats captions, result texts and history
 * queries. It also drives a TSMSClient for the balance, sending and downloads. AddNumbers fills
 * FNumberMap, which RecordIds reads when Send builds its id list. RefreshBalance sets FBalance,
 * which Send and SendReport use to decide whether a send is reported as done.
 */
#include "SmsWindowModel.h"

#include "SMSClient.h"
#include "SmsProtocol.h"
#include "SmsRules.h"

#include "core/Log.h"

namespace {

const QString kFirstDigits = QStringLiteral("0123456789");

}  // namespace

TSmsWindowModel::TSmsWindowModel(QSqlDatabase db, const QString& loginName)
    : FClient(std::make_unique<TSMSClient>(db, loginName))
{
}

TSmsWindowModel::~TSmsWindowModel() = default;

// ---------------------------------------------------------------------------
// recipients

QStringList TSmsWindowModel::MobilesOf(const QString& text)
{
    QString lines = text;
    // Any character other than an ASCII digit becomes a separator, so "138-0013-8000" gives three
    // short pieces and no mobile.
    for (QChar& c : lines)
        if (!kFirstDigits.contains(c))
            c = QLatin1Char('\n');
    QStringList out;
    for (const QString& line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (SmsRules::IsMobile(line))
            out << line;
    return out;
}

QStringList TSmsWindowModel::AddNumbers(const QString& text, const QVariant& recordId)
{
    // A null record id is stored as "0".
    const QString id = recordId.isNull() ? QStringLiteral("0") : recordId.toString();
    const QStringList numbers = MobilesOf(text);
    for (const QString& number : numbers)
        if (!FNumberMap.contains(number))
            FNumberMap.insert(number, id);
    return numbers;
}

QStringList TSmsWindowModel::RecordIds(const QStringList& lines) const
{
    QStringList ids;
    for (const QString& line : lines)
        ids << FNumberMap.value(line.trimmed());
    return ids;
}

QStringList TSmsWindowModel::MemoLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Removing CR lets CR LF and LF split the same way; a trailing break leaves an empty last
    // item, which is dropped.
    QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString TSmsWindowModel::NumbersCaption(int lines)
{
    return QStringLiteral("接收手机号码（共%1条）").arg(lines);
}

QString TSmsWindowModel::MessageCaption(const QString& message)
{
    const qsizetype n = message.size();
    // Rounds up, so a partial last part counts as a whole one; an empty message gives 0 parts.
    const qsizetype parts = n / CharsPerMessage + (n % CharsPerMessage > 0 ? 1 : 0);
    return QStringLiteral("短信内容（字符数：%1，目前拆分为%2条）：").arg(n).arg(parts);
}

TSmsWindowModel::TKeyAction TSmsWindowModel::NumberKey(int key, const QString& text, bool control, int column)
{
    // Editing keys pass first. With Control held, only copy, paste and cut pass.
    if (key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter)
        return TKeyAction::Pass;
    if (control)
        return key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X ? TKeyAction::Pass : TKeyAction::Drop;
    if (text.isEmpty() || !text.at(0).isPrint())
        return TKeyAction::Pass;  // the caret moves, or Delete: nothing is typed
    // From column 11 on, any printable key ends the line before it is typed, so a number line
    // holds at most 11 characters.
    if (column >= 11)
        return TKeyAction::BreakThenPass;
    // Below column 11 only a single ASCII digit is typed; any other printable text is dropped.
    return text.size() == 1 && kFirstDigits.contains(text.at(0)) ? TKeyAction::Pass : TKeyAction::Drop;
}

// ---------------------------------------------------------------------------
// balance and account

QString TSmsWindowModel::NoAccountText()
{
    return QStringLiteral("您还没有设置短信帐号，\r\n请先与星岚公司联系申请短信帐号。");
}

TSmsWindowModel::TBalance TSmsWindowModel::RefreshBalance(const QString& userCode, const QString& password)
{
    TBalance out;
    if (userCode.isEmpty()) {
        out.NoAccount = true;
        out.Label = QStringLiteral("当前可发送条数：0");
    }
    const QString answer = FClient->GetSendCount(userCode, password);
    bool number = false;
    // The answer counts as a balance only when it parses as a number; any other text sets FBalance
    // to FailedBalance and gives the login-error label.
    const double value = answer.toDouble(&number);
    if (number) {
        FBalance = value;
        out.Ok = true;
        out.Label = QStringLiteral("当前可发送条数：") + answer;
    } else {
        FBalance = FailedBalance;
        out.Label = QStringLiteral("帐号或密码错误，\r\n无法获取可发送条数");
    }
    return out;
}

bool TSmsWindowModel::Activate(const QString& host, const QString& userCode, const QString& password, TBalance* balance)
{
    // The account is saved and reloaded first, so the balance is asked with the password as the
    // client now holds it. The result is true only when both the save and the balance succeed.
    const bool saved = FClient->SaveAccount(host, userCode, password);
    FClient->LoadAccount();
    *balance = RefreshBalance(userCode, FClient->Password);
    return saved && balance->Ok;
}

// ---------------------------------------------------------------------------
// sending

QStringList TSmsWindowModel::SendReport(double balance, const QString& result, int sent, int duplicate, int failed)
{
    // The checks run in order: a failed login, then a balance of 0.1 or less, then an answer
    // beginning 999. Each of these gives a single line.
    if (balance == FailedBalance)
        return {QStringLiteral("帐号或密码错误，无法发送短信。")};
    if (balance <= 0.1)
        return {QStringLiteral("余额不足，无法发送短信。")};
    const QStringList lines = SmsProtocol::Lines(result);
    if (lines.value(0) == QLatin1String("999"))
        return {QStringLiteral("发送失败，请重新发送。")};
    QStringList out{QStringLiteral("发送结束。"), QStringLiteral("已经发送:%1").arg(sent)};
    if (duplicate != 0)
        out << QStringLiteral("重复未发送:%1").arg(duplicate);
    if (failed != 0)
        out << QStringLiteral("发送失败:%1").arg(failed);
    // the gateway's remarks: each batch repeats its last failure after every number,
    // so each text is shown once
    QStringList remarks;
    // Lines "#A", "#A" and "#B" give the remarks A and B, each with its "#" removed.
    for (const QString& line : lines)
        if (line.startsWith(QLatin1Char('#')) && line.size() > 1 && !remarks.contains(line.mid(1)))
            remarks << line.mid(1);
    // The empty string closes the report; Send inserts its cancel notice just before it.
    out << remarks << QString();
    return out;
}

TSmsWindowModel::TSendOutcome TSmsWindowModel::Send(const QString& numbersText, const QString& message,
                                                    const QString& userCode, const QString& password,
                                                    const QString& remoteIp, const QString& loginName)
{
    TSendOutcome out;
    if (userCode.isEmpty()) {
        out.NoAccount = true;
        return out;
    }
    QStringList numbers;
    // Blank lines are skipped and numbers trimmed before the ids are looked up, so ids and numbers
    // reach the client in the same order and count.
    for (const QString& line : MemoLines(numbersText))
        if (!line.trimmed().isEmpty())
            numbers << line.trimmed();
    const QStringList ids = RecordIds(numbers);
    out.Result = FClient->Send(userCode, password, ids.join(QLatin1Char(',')), message, numbers.join(QLatin1Char(',')),
                               remoteIp, loginName, &out.Error);
    // Until the results are judged, every number counts as remaining, which is what an error
    // return leaves in the list.
    out.Remaining = numbers;
    if (!out.Error.isEmpty())
        return out;
    const QStringList& sent = FClient->SentList();
    const QStringList& duplicate = FClient->DuplicateList();
    out.Hint = SendReport(FBalance, out.Result, int(sent.size()), int(duplicate.size()), int(FClient->FailedList().size()));
    // Reported repeats the three checks of SendReport, so it is true exactly when the hint is the
    // full result summary.
    out.Reported = FBalance != FailedBalance && FBalance > 0.1
                   && SmsProtocol::Lines(out.Result).value(0) != QLatin1String("999");
    if (!out.Reported) {
        // The raw result is logged here only when FBalance is above 0.1.
        if (FBalance > 0.1)
            WriteLog(QStringLiteral("SendClick: ") + out.Result);
        return out;
    }
    if (FClient->Cancelled())
        out.Hint.insert(out.Hint.size() - 1, QStringLiteral("发送已取消，未发送的号码留在号码列表中。"));
    out.Remaining.clear();
    // Numbers that were sent or skipped as duplicates leave the list; failed and unsent ones stay
    // for another try.
    for (const QString& number : numbers)
        if (!sent.contains(number) && !duplicate.contains(number))
            out.Remaining << number;
    WriteLog(QStringLiteral("SendResult:") + out.Result);
    return out;
}

// ---------------------------------------------------------------------------
// downloads

QStringList TSmsWindowModel::DownloadReplies()
{
    // The count shown is read from the client's SentList after GetReply has run.
    FClient->GetReply();
    return {QStringLiteral("回复下载成功。"), QStringLiteral("  收到回复:%1").arg(FClient->SentList().size())};
}

QStringList TSmsWindowModel::DownloadReports()
{
    // The lines for forwarding and failure appear only when the client's matching lists are not
    // empty.
    FClient->AutoGetReport();
    QStringList out{QStringLiteral("发送状态下载成功。"), QStringLiteral("  发送成功:%1").arg(FClient->SentList().size())};
    if (!FClient->DuplicateList().isEmpty())
        out << QStringLiteral("  正在转发:%1").arg(FClient->DuplicateList().size());
    if (!FClient->FailedList().isEmpty())
        out << QStringLiteral("  发送失败:%1").arg(FClient->FailedList().size());
    return out;
}

// ---------------------------------------------------------------------------
// history queries

TSmsWindowModel::TPanelSetup TSmsWindowModel::PanelSetup(bool reply, const QDate& today)
{
    TPanelSetup s;
    // Three parallel lists describe the filter fields: time from, time to and mobile prefix. The
    // default span runs from yesterday through today.
    s.FieldNames = {QStringLiteral("SMSTime"), QStringLiteral("SMSTime"), QStringLiteral("SMSMobile")};
    s.DataTypes = {QStringLiteral("date"), QStringLiteral("date"), QStringLiteral("string")};
    s.Conditions = {QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("like%")};
    s.Values = {today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")), today.toString(QStringLiteral("yyyy-MM-dd")),
                QString()};
    s.DisplayNames = reply ? QStringList{QStringLiteral("回复时间从"), QStringLiteral("到"), QStringLiteral("回复手机")}
                           : QStringList{QStringLiteral("发送时间从"), QStringLiteral("到"), QStringLiteral("手机号码")};
    return s;
}

QStringList TSmsWindowModel::StateItems()
{
    return {QStringLiteral("所有发送状态"), QStringLiteral("发送失败"),   QStringLiteral("正在发送"),
            QStringLiteral("重复未发送"),   QStringLiteral("发送成功"),   QStringLiteral("发送失败，再次发送")};
}

QString TSmsWindowModel::StateCondition(int index)
{
    // Index 0 adds no condition, and an index outside 0 to 5 also gives an empty string through
    // value().
    static const QStringList conditions{QString(),
                                        QStringLiteral(" and SmsState in (1,3,4)"),
                                        QStringLiteral(" and SmsState =0"),
                                        QStringLiteral(" and SmsState =-1"),
                                        QStringLiteral(" and SmsState =2"),
                                        QStringLiteral(" and SmsState =-2")};
    return conditions.value(index);
}

QString TSmsWindowModel::ReplySql(const QString& filter)
{
    // Reply rows are those with a non-empty smsback. A filter is joined with "and", and newest
    // rows come first.
    return QStringLiteral("select smsTime as 回复时间, smsMobile as 回复手机, smsUserName as 回复人,smsBack as 回复内容 "
                          "from smsinfo where smsback<>'' ")
        + (filter.isEmpty() ? QString() : QStringLiteral(" and ") + filter) + QStringLiteral(" order by smstime desc");
}

QString TSmsWindowModel::ReportSql(const QString& filter, int stateIndex)
{
    // Sent rows are those with a non-empty smscontent; the state condition follows the filter,
    // before the newest-first order.
    return QStringLiteral("select smsTime as 发送时间, smsMobile as 发送号码, smsSender as 发送人,smsContent as 发送内容, "
                          "smsResult as 发送状态 from smsinfo where smscontent<>'' ")
        + (filter.isEmpty() ? QString() : QStringLiteral(" and ") + filter) + StateCondition(stateIndex)
        + QStringLiteral(" order by smstime desc");
}

QString TSmsWindowModel::ReplyCountText(int rows)
{
    return QStringLiteral("有%1条回复记录。").arg(rows);
}

QString TSmsWindowModel::ReportCountText(int rows, const QString& stateText)
{
    return QStringLiteral("有%1条 ").arg(rows) + stateText + QStringLiteral(" 记录。");
}
