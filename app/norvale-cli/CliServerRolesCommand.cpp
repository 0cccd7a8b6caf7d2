/*
 * Installs or refreshes database roles, grants and row policies for every user through
 * TServerRoles. The command accepts only the single word "setup". It refuses file databases before
 * any login, and reports how many roles were newly made.
 */
#include "CliServerRolesCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRunner.h"
#include "core/QData.h"
#include "core/ServerRoles.h"

#include <QCommandLineParser>

namespace {

// The same text serves both a wrong word count and an argument the parser does not know.
const QString kUsage = QStringLiteral("server-roles：请给出 setup。");

}  // namespace

TCliServerRolesCommand::TCliServerRolesCommand()
    : TCliCommand(QStringLiteral("server-roles"),
                  QStringLiteral("服务器上的用户角色：每个用户一个 PostgreSQL 登录角色，权限组的表权限成为授权，\n"
                                 "地区范围成为行级安全策略。需要管理员权限，并通过数据库的所有者角色连接。"))
{
}

void TCliServerRolesCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliServerRolesCommand>(); });
}

QString TCliServerRolesCommand::Synopsis() const
{
    return QStringLiteral("server-roles setup");
}

void TCliServerRolesCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("setup"),
                                 QStringLiteral("设置或刷新角色、授权和策略，为还没有角色的用户建立角色"));
}

QString TCliServerRolesCommand::UnknownArgumentText(const QString&) const
{
    return kUsage;
}

int TCliServerRolesCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = parser.positionalArguments();
    // The arguments must be exactly ["setup"]; no words, other words or extra words are usage
    // errors.
    if (arguments != QStringList{QStringLiteral("setup")})
        return UsageError(context, kUsage);
    // This check comes before login, so a file database is refused without being opened.
    if (context.Params.FileMode) {
        context.Err(QStringLiteral("server-roles：只用于服务器上的数据库（PostgreSQL）；数据库文件由操作系统的文件权限保护。\n"));
        return ExitFailed;
    }
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;
    int made = 0;
    QString error;
    // made counts only the roles created in this run, so a second run that finds every role
    // present reports 0.
    if (!TServerRoles::Install(context.Data()->adocMain(), &made, &error)) {
        context.Err(QStringLiteral("server-roles：") + error + QLatin1Char('\n'));
        return ExitFailed;
    }
    context.Out(QStringLiteral("已设置服务器上的用户角色；新建 %1 个用户角色（密码在用户下次登录时设置）。\n").arg(made));
    return ExitOk;
}
