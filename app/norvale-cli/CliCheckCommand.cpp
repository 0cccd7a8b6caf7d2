/*
 * Implements the check command. After an administrator login it can first repair every customer's
 * totals with TBooksCheck::RepairTotals, then runs TBooksCheck::Run and prints each difference
 * followed by a count. The repair comes first so the check reports only what is left after the
 * recount.
 */
#include "CliCheckCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRunner.h"
#include "sales/BooksCheck.h"

#include <QCommandLineParser>

namespace {

const QString kRepair = QStringLiteral("repair");

}  // namespace

TCliCheckCommand::TCliCheckCommand()
    : TCliCommand(QStringLiteral("check"),
                  QStringLiteral("检查数据（只读）：客户的累计金额和积分、库存、订单号和订单金额、孤立记录、外键和数据库本身；"
                                 "每处不一致打印一行，有不一致时退出码为 1。需要管理员权限。"))
{
}

void TCliCheckCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliCheckCommand>(); });
}

QString TCliCheckCommand::Synopsis() const
{
    return QStringLiteral("check [--repair]");
}

void TCliCheckCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kRepair, QStringLiteral("先按“重新统计”修正全部客户的累计金额和积分，再检查")});
}

int TCliCheckCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    if (const int login = context.Login(true); login != ExitOk)
        return login;
    TBooksCheck check(context.Data());
    if (parser.isSet(kRepair)) {
        if (!check.RepairTotals()) {
            context.Err(check.LastError() + QLatin1Char('\n'));
            return ExitFailed;
        }
        context.Out(QStringLiteral("已按重新统计修正客户的累计金额和积分。\n"));
    }
    QList<TBooksDifference> differences;
    if (!check.Run(&differences)) {
        context.Err(check.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    for (const TBooksDifference& d : differences)
        context.Out(d.Line() + QLatin1Char('\n'));
    context.Out(QStringLiteral("%1 处不一致\n").arg(differences.size()));
    // The exit status reflects the data as well as errors: a single difference returns ExitFailed,
    // the same status as a failed run.
    return differences.isEmpty() ? ExitOk : ExitFailed;
}
