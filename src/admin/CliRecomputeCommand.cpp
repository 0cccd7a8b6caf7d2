/*
 * Implements the `recompute` command, which takes an optional region and customer. It logs in with
 * administrator rights, checks the region, and then runs RunRecomputeCommand on the context's data
 * module. The report is collected in a string and sent whole, to the output on success or to the
 * error device otherwise.
 */
#include "CliRecomputeCommand.h"

#include "admin/CliContext.h"
#include "core/MemberScore.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {

const QString kRegion = QStringLiteral("region");
const QString kCustomer = QStringLiteral("customer");

}  // namespace

TCliRecomputeCommand::TCliRecomputeCommand()
    : TCliCommand(QStringLiteral("recompute"),
                  QStringLiteral("重新统计累计金额、积分和会员等级（与主菜单“重新统计”相同）；不给出地区时统计全公司。需要管理员权限。"))
{
}

QString TCliRecomputeCommand::Synopsis() const
{
    return QStringLiteral("recompute [--region 地区编码] [--customer 客户编码]");
}

void TCliRecomputeCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kRegion, QStringLiteral("只统计这个地区"), QStringLiteral("地区编码")});
    parser.addOption({kCustomer, QStringLiteral("只统计这个客户"), QStringLiteral("客户编码")});
}

int TCliRecomputeCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    // Login(true) requires an administrator, unlike the list commands, which call Login(false).
    const int loggedIn = context.Login(true);
    if (loggedIn != ExitOk)
        return loggedIn;
    if (const int region = context.CheckRegion(parser.value(kRegion)); region != ExitOk)
        return region;
    QString text;
    QTextStream stream(&text);
    const int code = RunRecomputeCommand(context.Data(), parser.value(kRegion), parser.value(kCustomer), stream);
    // The flush moves everything the stream still holds into `text` before it is printed.
    stream.flush();
    if (code == 0)
        context.Out(text);
    else
        context.Err(text);
    // 0 gives ExitOk, 2 gives ExitUsage, and any other result, for example 1, gives ExitFailed.
    return code == 0 ? ExitOk : code == 2 ? ExitUsage : ExitFailed;
}
