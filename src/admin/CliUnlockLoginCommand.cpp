/*
 * Clears the failed-login count of one login name. Execute requires exactly one non-empty name,
 * logs in through the context, and leaves the work to TLoginService::UnlockLogin. The service's
 * message is printed on the error device whether or not it succeeded, and the exit code follows
 * the service's result.
 */
#include "CliUnlockLoginCommand.h"

#include "admin/CliContext.h"
#include "core/Login.h"

#include <QCommandLineParser>

namespace {

const QString kOneName = QStringLiteral("unlock-login：请给出一个登录名。");

}  // namespace

TCliUnlockLoginCommand::TCliUnlockLoginCommand()
    : TCliCommand(QStringLiteral("unlock-login"),
                  QStringLiteral("清除一个登录名的登录失败次数：连续失败五次以后要等待的登录名可以立即再试。\n"
                                 "需要管理员权限。"))
{
}

QString TCliUnlockLoginCommand::Synopsis() const
{
    return QStringLiteral("unlock-login 登录名");
}

void TCliUnlockLoginCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("登录名"), QStringLiteral("要解除锁定的登录名"));
}

// The command takes one login name and nothing else.
QString TCliUnlockLoginCommand::UnknownArgumentText(const QString&) const
{
    return kOneName;
}

int TCliUnlockLoginCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = parser.positionalArguments();
    // The name is checked before the login, so a wrong call never asks for credentials. An empty
    // argument such as "" is rejected just like a missing one.
    if (arguments.size() != 1 || arguments[0].isEmpty())
        return UsageError(context, kOneName);
    const QString name = arguments[0];
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;
    TLoginService service(context.Data());
    QString message;
    const bool ok = service.UnlockLogin(name, nullptr, &message);
    // The message is printed on success as well as on failure.
    context.Err(message + QLatin1Char('\n'));
    return ok ? ExitOk : ExitFailed;
}
