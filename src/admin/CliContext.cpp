#include "CliContext.h"
#include "core/ServerRoles.h"

#include "admin/CliCommand.h"
#include "core/ConnectionInfo.h"
#include "core/DatabaseBusy.h"
#include "core/Log.h"
#include "core/Login.h"
#include "core/QData.h"
#include "core/RegionTree.h"
#include "core/SchemaInstaller.h"

TCliContext::TCliContext(QIODevice* in, QIODevice* out, QIODevice* err, bool errIsTerminal)
    : FIn(in)
    , FOut(out)
    , FErr(err)
    , FErrIsTerminal(errIsTerminal)
{
}

TCliContext::~TCliContext()
{
    if (FData)
        FData->Disconnect();
}

void TCliContext::Out(const QString& text)
{
    FOut->write(text.toUtf8());
}

void TCliContext::Err(const QString& text)
{
    FBusyShown = FBusyShown || text.contains(DatabaseBusy::Message);
    FErr->write(text.toUtf8());
}

void TCliContext::Progress(const QString& label, int percent)
{
    if (percent == FLastPercent)
        return;
    if (FErrIsTerminal) {
        Err(QStringLiteral("\r%1：%2%").arg(label).arg(percent));
        if (percent >= 100)
            Err(QStringLiteral("\n"));
    } else if (percent >= 100 || FLastPercent < 0 || percent / 10 != FLastPercent / 10) {
        // Not a terminal (a log file, a pipe): one line every ten percent.
        Err(QStringLiteral("%1：%2%\n").arg(label).arg(percent));
    }
    FLastPercent = percent;
}

bool TCliContext::Prompt(const QString& prompt, QString* answer)
{
    bool ok = false;
    *answer = PasswordPrompt ? PasswordPrompt(prompt, &ok) : QString();
    return ok;
}

bool TCliContext::obtainPassword(QString* password)
{
    if (HavePassword) {
        *password = Password;
        return true;
    }
    if (qEnvironmentVariableIsSet("NORVALE_PASSWORD")) {
        *password = qEnvironmentVariable("NORVALE_PASSWORD");
        return true;
    }
    return Prompt(QStringLiteral("%1 的密码：").arg(User), password);
}

int TCliContext::Login(bool needAdmin)
{
    FData = std::make_unique<TQData>();
    if (!FData->Connect(Params)) {
        Err(QStringLiteral("无法打开数据库：%1\n").arg(FData->LastError()));
        return TCliCommand::ExitFailed;
    }
    QSqlError unreadable;
    const int version = TSchemaInstaller::InstalledVersion(FData->adocMain(), &unreadable);
    if (version == TSchemaInstaller::Unreadable) {
        Err(QStringLiteral("无法打开数据库：%1\n")
                .arg(ConnectionInfo::OpenFailure(FData->adocMain(), QStringLiteral("无法读取数据库中的数据表"), unreadable)));
        return TCliCommand::ExitFailed;
    }
    if (version < 0) {
        Err(QStringLiteral("%1 不是星岚数据库。\n").arg(Params.Describe()));
        return TCliCommand::ExitFailed;
    }
    if (version == 0) {
        Err(QStringLiteral("数据库还没有初始化，请先运行 norvale-cli init：%1\n").arg(Params.Describe()));
        return TCliCommand::ExitFailed;
    }
    if (TSchemaInstaller::IsIncomplete(FData->adocMain())) {
        Err(TSchemaInstaller::IncompleteText(Params.Describe()) + QLatin1Char('\n'));
        return TCliCommand::ExitFailed;
    }

    // Connected as a user's own server role, the server has checked the password.
    QString password;
    if (TServerRoles::SessionLogin(FData->adocMain()).isEmpty() && !obtainPassword(&password)) {
        Err(QStringLiteral("没有给出密码：请用 --password、环境变量 NORVALE_PASSWORD 或在终端上输入。\n"));
        return TCliCommand::ExitUsage;
    }
    // The same check and user context as the program's login dialog: password forms,
    // dimissed staff, rights and the customer scope.
    TLoginService service(FData.get());
    QString message;
    if (!service.Login(User, password, &message)) {
        WriteLog(QStringLiteral("TCliContext.Login: ") + User + QStringLiteral(": ") + message);
        Err(message + QLatin1Char('\n'));
        return TCliCommand::ExitRefused;
    }
    if (needAdmin && !FData->HasOtherRight(TOtherRight::Administrator) && !FData->HasOtherRight(TOtherRight::SystemManagement)) {
        Err(QStringLiteral("这个命令需要系统管理员权限，用户 %1 没有。\n").arg(User));
        return TCliCommand::ExitRefused;
    }
    return TCliCommand::ExitOk;
}

int TCliContext::CheckRegion(const QString& code)
{
    const QString region = code.trimmed();
    if (region.isEmpty())
        return TCliCommand::ExitOk;
    if (FData && FData->Connected() && TRegionService(FData.get()).RegionExists(region))
        return TCliCommand::ExitOk;
    Err(QStringLiteral("没有编码为 %1 的地区。\n").arg(region));
    return TCliCommand::ExitFailed;
}
