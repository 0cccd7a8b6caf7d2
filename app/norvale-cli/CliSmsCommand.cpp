#include "CliSmsCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "admin/CliRunner.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/ToolLib.h"
#include "messaging/SMSClient.h"
#include "query/ListQuery.h"

#include <QCommandLineParser>

namespace {

const QString kTo = QStringLiteral("to");
const QString kText = QStringLiteral("text");
const QString kTable = QStringLiteral("table");
const QString kRegion = QStringLiteral("region");
const QString kSubRegions = QStringLiteral("sub-regions");
const QString kField = QStringLiteral("field");

// Numbers and their customer record ids (comma lists) of the customers a filter selects.
bool filteredNumbers(TCliContext& context, const QCommandLineParser& parser, QStringList* numbers, QStringList* ids)
{
    const QString table = parser.value(kTable);
    TCliRows::TView view;
    if (TCliRows::LogInToView(context, parser.value(kRegion), table, &view) != TCliCommand::ExitOk)
        return false;
    QString where;
    if (!TCliRows::ReadCondition(context, parser, view, table, &where, nullptr))
        return false;
    TQData* data = context.Data();
    TDataSet list(data->adocMain());
    TListContext scope = TListQuery::ContextOf(data, view.Index, parser.value(kRegion).trimmed(), parser.isSet(kSubRegions));
    scope.RowCount = 0;  // every customer the filter finds
    const TTableFacts facts = TListQuery::FactsOf(view.Infos, table);
    const TListResult result = TListQuery::ComboQuery(data, &list, scope, facts, table.trimmed(),
                                                      QStringLiteral("cm.id, cm.cm_tel"), QString(), where);
    if (!result.Ok) {
        context.Err((result.Message.isEmpty() ? QStringLiteral("查询失败：") + list.LastError() : result.Message)
                    + QLatin1Char('\n'));
        return false;
    }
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
    parser.addOption({kTable, QStringLiteral("筛选客户的资料表"), QStringLiteral("表"), QStringLiteral("cm")});
    parser.addOption({kRegion, QStringLiteral("地区；缺省为用户自己的地区"), QStringLiteral("地区编码")});
    parser.addOption({kSubRegions, QStringLiteral("包含下级资料")});
    TCliRows::AddFilterOptions(parser, false);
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
    if (!data->HasOtherRight(TOtherRight::SendSms)) {
        context.Err(QStringLiteral("没有短信发送的权限。\n"));
        return ExitRefused;
    }
    TSMSClient client(data->adocMain(), data->LoginName);
    if (action == QLatin1String("balance")) {
        const QString balance = client.GetSendCount();
        context.Out(balance + QLatin1Char('\n'));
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
    if (numbers.isEmpty()) {
        context.Out(QStringLiteral("没有号码。\n"));
        return ExitOk;
    }
    for (qsizetype i = ids.size(); i < numbers.size(); ++i)
        ids << QStringLiteral("0");  // numbers given by hand belong to no record
    client.OnProgress = [&context, total = numbers.size()](TSMSBaseClass*, const QString&, int first) {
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
    return client.SentList().isEmpty() ? ExitFailed : ExitOk;
}
