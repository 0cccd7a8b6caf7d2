/*
 * Drives the SMS client: balance, status reports, replies, and sending. Execute checks the action
 * and the send options. It then either reads customers through the filter options or logs in, and
 * checks the send right for every action. It builds a TSMSClient with the login name. For send,
 * the numbers and their record ids go to Send as parallel comma lists, and the counts of the
 * client's lists are printed.
 */
#include "CliSmsCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "admin/CliRunner.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/ToolLib.h"
#include "messaging/SMSClient.h"

#include <QCommandLineParser>

namespace {

const QString kTo = QStringLiteral("to");
const QString kText = QStringLiteral("text");
const QString kField = QStringLiteral("field");

// Numbers and their customer record ids (comma lists) of the customers a filter selects.
bool filteredNumbers(TCliContext& context, const QCommandLineParser& parser, QStringList* numbers, QStringList* ids)
{
    const std::unique_ptr<TDataSet> found = TCliRows::ReadCustomers(context, parser, QStringLiteral("cm.id, cm.cm_tel"));
    if (!found)
        return false;
    const TDataSet& list = *found;
    for (int row = 0; row < list.RecordCount(); ++row) {
        const QString tel = list.Value(row, 1).toString().trimmed();
        if (tel.isEmpty())
            continue;
        *numbers << tel;
        *ids << list.Value(row, 0).toString();
    }
    return true;
}

}  // namespace

TCliSmsCommand::TCliSmsCommand()
    : TCliCommand(QStringLiteral("sms"),
                  QStringLiteral("短信网关：查询余额、发送短信（号码或筛选出的客户）、下载状态报告和用户回复，记入短信记录。"))
{
}

void TCliSmsCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliSmsCommand>(); });
}

QString TCliSmsCommand::Synopsis() const
{
    return QStringLiteral(
        "sms balance | reports | replies\n"
        "  sms send --text 内容 (--to 号码… | [--table 表] [--region 地区编码] [--sub-regions]\n"
        "       --field 字段 [--op 比较] [--value 值]…)");
}

void TCliSmsCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("操作"), QStringLiteral("balance、send、reports 或 replies"));
    parser.addOption({kTo, QStringLiteral("手机号码（可多次给出）"), QStringLiteral("号码")});
    parser.addOption({kText, QStringLiteral("短信内容"), QStringLiteral("内容")});
    TCliRows::AddCustomerOptions(parser);
}

int TCliSmsCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList words = parser.positionalArguments();
    const QString action = words.value(0);
    static const QStringList actions{QStringLiteral("balance"), QStringLiteral("send"), QStringLiteral("reports"),
                                     QStringLiteral("replies")};
    if (words.size() != 1 || !actions.contains(action))
        return UsageError(context, QStringLiteral("请给出 balance、send、reports 或 replies 之一。"));
    QStringList numbers = parser.values(kTo);
    QStringList ids;
    if (action == QLatin1String("send")) {
        if (parser.value(kText).isEmpty())
            return UsageError(context, QStringLiteral("发送消息不能为空"));
        // Exactly one of --to and --field must be given: both, or neither, is a usage error.
        if (numbers.isEmpty() == !parser.isSet(kField))
            return UsageError(context, QStringLiteral("请用 --to 给出号码，或用 --field 筛选客户（二者选一）。"));
    }
    if (parser.isSet(kField) && action == QLatin1String("send")) {
        if (!filteredNumbers(context, parser, &numbers, &ids))
            return ExitFailed;
    } else if (const int login = context.Login(false); login != ExitOk) {
        return login;
    }
    TQData* data = context.Data();
    // The send right is needed even for balance, reports and replies.
    if (!data->HasOtherRight(TOtherRight::SendSms)) {
        context.Err(QStringLiteral("没有短信发送的权限。\n"));
        return ExitRefused;
    }
    TSMSClient client(data->adocMain(), data->LoginName);
    if (action == QLatin1String("balance")) {
        const QString balance = client.GetSendCount();
        context.Out(balance + QLatin1Char('\n'));
        // The client reports a failed login as text, so that one reply is mapped to a failed exit.
        return balance == QLatin1String("登录失败") ? ExitFailed : ExitOk;
    }
    if (action == QLatin1String("reports")) {
        client.AutoGetReport();
        context.Out(QStringLiteral("已接收 %1，发送失败 %2，正在转发 %3\n")
                        .arg(client.SentList().size())
                        .arg(client.FailedList().size())
                        .arg(client.DuplicateList().size()));
        return ExitOk;
    }
    if (action == QLatin1String("replies")) {
        client.GetReply();
        context.Out(QStringLiteral("回复 %1 条\n").arg(client.SentList().size()));
        return ExitOk;
    }
    // A filter can select nobody, or only customers without a number; that is not an error.
    if (numbers.isEmpty()) {
        context.Out(QStringLiteral("没有号码。\n"));
        return ExitOk;
    }
    // Ids must line up one-to-one with numbers. --to and --field exclude each other, so the ids
    // are either all from the filter or all padding.
    for (qsizetype i = ids.size(); i < numbers.size(); ++i)
        ids << QStringLiteral("0");  // numbers given by hand belong to no record
    client.OnProgress = [&context, total = numbers.size()](TSMSBaseClass*, const QString&, int first) {
        // total is above zero here because empty numbers returned above. Example: 250 numbers with
        // first at 100 give 40.
        context.Progress(QStringLiteral("发送"), int(first * 100 / total));
    };
    QString error;
    const QString result = client.Send(QString(), QString(), ids.join(QLatin1Char(',')), parser.value(kText),
                                       numbers.join(QLatin1Char(',')), ToolLib::LocalIPAddress(), data->LoginName, &error);
    if (!error.isEmpty()) {
        context.Err(error + QLatin1Char('\n'));
        return ExitFailed;
    }
    context.Out(QStringLiteral("发送成功 %1，发送失败 %2，重复未发送 %3\n")
                    .arg(client.SentList().size())
                    .arg(client.FailedList().size())
                    .arg(client.DuplicateList().size()));
    // The exit is a failure when the gateway accepted none of the numbers, even though no error
    // text was set.
    return client.SentList().isEmpty() ? ExitFailed : ExitOk;
}
