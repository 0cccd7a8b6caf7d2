/*
 * Lets scripts administer users through five actions: add, passwd, change, disable and remove.
 * Execute first checks the positional words and which options fit the chosen action, before any
 * login. It then logs in, reads a new password for add and passwd through newPassword, and hands
 * the trimmed values to the matching TUserAccounts method. That method's TInfoEditResult decides
 * the outcome: any message it carries goes to the error device, and only the Saved step gives
 * ExitOk.
 */
#include "CliUserCommand.h"

#include "admin/CliContext.h"
#include "admin/UserAccounts.h"

#include <QCommandLineParser>

namespace {

const QString kUsage = QStringLiteral(
    "user：用法为 user add 登录名 --name 姓名 --group 权限组编码 --region 地区编码 [--password 密码]、"
    "user passwd 登录名、user change 登录名 [--region 地区编码] [--group 权限组编码] [--name 姓名]、"
    "user disable 登录名 或 user remove 登录名。");
const QString kName = QStringLiteral("name");
const QString kGroup = QStringLiteral("group");
const QString kRegion = QStringLiteral("region");
const QString kPassword = QStringLiteral("password");

}  // namespace

TCliUserCommand::TCliUserCommand()
    : TCliCommand(QStringLiteral("user"),
                  QStringLiteral("添加用户、修改密码、调整地区/权限组/姓名、停用或删除用户，规则与“用户管理”窗口相同：\n"
                                 "系统管理员 manager 不能停用或删除，只有 manager 本人能修改 manager；管理员只能管理\n"
                                 "本地区及下级地区的用户，不能管理上级地区的用户，也不能授予自己没有的权限。没有给出\n"
                                 "--password 时在终端上输入两次新密码（不回显）。需要管理员权限。"))
{
}

QString TCliUserCommand::Synopsis() const
{
    return QStringLiteral("user add 登录名 --name 姓名 --group 权限组编码 --region 地区编码 [--password 密码]\n"
                          "       | passwd 登录名 | change 登录名 [--region 地区编码] [--group 权限组编码] [--name 姓名]\n"
                          "       | disable 登录名 | remove 登录名");
}

void TCliUserCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("动作"), QStringLiteral("add、passwd、change、disable 或 remove"));
    parser.addPositionalArgument(QStringLiteral("登录名"), QStringLiteral("用户的登录名"));
    parser.addOption({kName, QStringLiteral("add、change：姓名"), QStringLiteral("姓名")});
    parser.addOption({kGroup, QStringLiteral("add、change：权限组编码（titlegroup_code）"), QStringLiteral("编码")});
    parser.addOption({kRegion, QStringLiteral("add、change：地区编码"), QStringLiteral("编码")});
    parser.addOption({kPassword, QStringLiteral("add、passwd：新密码（不给出时在终端上输入）"), QStringLiteral("密码")});
}

QString TCliUserCommand::UnknownArgumentText(const QString&) const
{
    return kUsage;
}

bool TCliUserCommand::newPassword(TCliContext& context, const QCommandLineParser& parser, QString* password,
                                  int* exitCode)
{
    // A given --password is used as it is, even when empty; the empty check below then rejects it.
    if (parser.isSet(kPassword)) {
        *password = parser.value(kPassword);
    } else {
        QString again;
        // A failing Prompt for either question is taken to mean there is no terminal, which is a
        // usage error. The two answers are compared exactly, with no trimming.
        if (!context.Prompt(QStringLiteral("新密码："), password)
            || !context.Prompt(QStringLiteral("再输入一次新密码："), &again)) {
            *exitCode = UsageError(context, QStringLiteral("user：没有终端可以输入密码，请用 --password 给出。"));
            return false;
        }
        // A mismatch is an input failure rather than a usage error, so it gives ExitFailed.
        if (*password != again) {
            context.Err(QStringLiteral("两次输入的密码不一致。\n"));
            *exitCode = ExitFailed;
            return false;
        }
    }
    // This check covers both sources, so two empty answers at the terminal are also refused.
    if (password->isEmpty()) {
        *exitCode = UsageError(context, QStringLiteral("user：密码不能为空。"));
        return false;
    }
    return true;
}

int TCliUserCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList a = parser.positionalArguments();
    const QString action = a.value(0);
    const QStringList actions = {QStringLiteral("add"), QStringLiteral("passwd"), QStringLiteral("change"),
                                 QStringLiteral("disable"), QStringLiteral("remove")};
    // Exactly an action and a login name are required. The name is trimmed both for this check and
    // for later use, so a name of spaces is refused. Example: "user passwd ann extra" has three
    // words and gets the usage text.
    if (a.size() != 2 || !actions.contains(action) || a[1].trimmed().isEmpty())
        return UsageError(context, kUsage);
    const bool adding = action == QLatin1String("add");
    const bool changing = action == QLatin1String("change");
    // add needs non-blank --name, --group and --region; --password stays optional because it can
    // be typed at the terminal.
    if (adding) {
        for (const QString& option : {kName, kGroup, kRegion})
            if (parser.value(option).trimmed().isEmpty())
                return UsageError(context, QStringLiteral("user add：请给出 --%1。").arg(option));
    } else if (changing) {
        // change takes no password and at least one of its three options. An option that is given
        // may not be blank, so given() below never passes an empty value.
        if (parser.isSet(kPassword))
            return UsageError(context, kUsage);
        if (!parser.isSet(kName) && !parser.isSet(kGroup) && !parser.isSet(kRegion))
            return UsageError(context, QStringLiteral("user change：请给出 --region、--group 或 --name。"));
        for (const QString& option : {kName, kGroup, kRegion})
            if (parser.isSet(option) && parser.value(option).trimmed().isEmpty())
                return UsageError(context, QStringLiteral("user change：--%1 不能为空。").arg(option));
    } else if (parser.isSet(kName) || parser.isSet(kGroup) || parser.isSet(kRegion)
               || (parser.isSet(kPassword) && action != QLatin1String("passwd"))) {
        // passwd, disable and remove take none of --name, --group or --region, and only passwd
        // accepts --password.
        return UsageError(context, kUsage);
    }
    const QString login = a[1].trimmed();
    // Logged in first: the password of the new login is asked only of an administrator.
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;
    QString password;
    int exitCode = ExitOk;
    // Only add and passwd need a password. newPassword sets exitCode itself, for example to
    // ExitFailed when the two answers differ.
    if ((adding || action == QLatin1String("passwd")) && !newPassword(context, parser, &password, &exitCode))
        return exitCode;

    // Yields a trimmed value for an option that was given and nullopt otherwise, so change passes
    // region, group and name each as present or absent.
    const auto given = [&parser](const QString& option) {
        return parser.isSet(option) ? std::optional<QString>(parser.value(option).trimmed()) : std::nullopt;
    };
    TUserAccounts accounts(context.Data());
    TInfoEditResult r;
    if (adding)
        r = accounts.Add({login, parser.value(kName).trimmed(), parser.value(kGroup).trimmed(),
                          parser.value(kRegion).trimmed(), password});
    else if (action == QLatin1String("passwd"))
        r = accounts.SetPassword(login, password);
    else if (changing)
        r = accounts.Change(login, {given(kRegion), given(kGroup), given(kName)});
    else if (action == QLatin1String("disable"))
        r = accounts.Disable(login);
    else
        r = accounts.Remove(login);
    // A message from TUserAccounts is shown whenever there is one, even after a successful save.
    if (!r.Message.isEmpty())
        context.Err(r.Message + QLatin1Char('\n'));
    return r.Step == TInfoEditResult::Saved ? ExitOk : ExitFailed;
}
