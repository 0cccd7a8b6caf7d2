/*
 * Lists, reads or sets installation options through TSystemParams. Execute checks the argument
 * shape, the option name and, for set, the new value via CheckOption, all before logging in with
 * Login(true). After that, list prints each option's name, value and caption separated by tabs,
 * get prints one value, and set writes one pair with WriteOptions.
 */
#include "CliOptionCommand.h"

#include "admin/CliContext.h"
#include "admin/SystemParams.h"

#include <QCommandLineParser>

namespace {

const QString kUsage = QStringLiteral("option：用法为 option list、option get 名称 或 option set 名称 值。");

}  // namespace

TCliOptionCommand::TCliOptionCommand()
    : TCliCommand(QStringLiteral("option"),
                  QStringLiteral("列出、读取或设置安装选项（t_option：积分方案、由数据库计算积分、邮政编码规则等）。\n"
                                 "需要管理员权限。"))
{
}

QString TCliOptionCommand::Synopsis() const
{
    return QStringLiteral("option list | get 名称 | set 名称 值");
}

void TCliOptionCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("动作"), QStringLiteral("list、get 或 set"));
    parser.addPositionalArgument(QStringLiteral("名称"), QStringLiteral("安装选项的名称（不区分大小写）"));
    parser.addPositionalArgument(QStringLiteral("值"), QStringLiteral("set 时的新值"));
}

QString TCliOptionCommand::UnknownArgumentText(const QString&) const
{
    // Every unexpected argument gets the same usage text.
    return kUsage;
}

int TCliOptionCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList a = parser.positionalArguments();
    const QString action = a.value(0);
    // Actions are case-sensitive. list takes no further argument, get exactly one and set exactly
    // two, so `option get` alone is a usage error.
    const bool shapeOk = (action == QLatin1String("list") && a.size() == 1)
        || (action == QLatin1String("get") && a.size() == 2) || (action == QLatin1String("set") && a.size() == 3);
    if (!shapeOk)
        return UsageError(context, kUsage);
    if (action != QLatin1String("list") && !TSystemParams::FindOption(a[1]))
        return UsageError(context, TSystemParams::CheckOption(a[1], QString()));
    if (action == QLatin1String("set")) {
        // A non-empty message from CheckOption means the value is rejected.
        const QString message = TSystemParams::CheckOption(a[1], a[2]);
        if (!message.isEmpty())
            return UsageError(context, message);
    }
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;
    TSystemParams params(context.Data());
    if (action == QLatin1String("list")) {
        for (const TSystemParams::TOptionInfo& info : TSystemParams::OptionInfos())
            context.Out(info.Name + QLatin1Char('\t') + params.OptionValue(info.Name) + QLatin1Char('\t') + info.Caption
                        + QLatin1Char('\n'));
        return ExitOk;
    }
    if (action == QLatin1String("get")) {
        context.Out(params.OptionValue(a[1]) + QLatin1Char('\n'));
        return ExitOk;
    }
    // One name/value pair is written, and TSystemParams reports why a write failed.
    if (!params.WriteOptions({{a[1], a[2]}})) {
        context.Err(params.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    return ExitOk;
}
