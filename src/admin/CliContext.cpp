/*
 * Holds what the commands share at run time. Text goes to the devices as UTF-8, and progress
 * output adapts to whether the error device is a terminal. Passwords are looked up in a fixed
 * order, and password files must not be open to the group or others. Login connects a TQData,
 * checks the schema version and completeness, gets a password unless the session already runs as a
 * user's server role, and then runs the program's login service with an optional administrator
 * check. Data and CheckRegion depend on that login, and the destructor disconnects the data module
 * it created.
 */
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

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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
    // The flag is sticky: once any message carried the busy text, it stays true for the rest of
    // the run.
    FBusyShown = FBusyShown || text.contains(DatabaseBusy::Message);
    FErr->write(text.toUtf8());
}

void TCliContext::Progress(const QString& label, int percent)
{
    // Repeated values are dropped, so callers may report as often as they like. FLastPercent
    // starts at -1, so the first real value always passes.
    if (percent == FLastPercent)
        return;
    if (FErrIsTerminal) {
        // "\r" moves back to the start of the line, so each value overwrites the last; the newline
        // at 100 leaves the final value standing.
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

QString TCliContext::PasswordFileError(const QString& file)
{
    struct stat info {};
    // stat follows symbolic links, so a link is judged by the file it points to. An empty name is
    // reported as unreadable.
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &info) != 0)
        return QStringLiteral("无法读取密码文件 %1：%2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("密码文件 %1 是一个目录。").arg(file);
    // Any group or other bit rejects the file. For example, 0640 is reported as "0640" (four octal
    // digits), while 0600 and 0400 pass.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("密码文件 %1 的权限是 %2，其他用户也能读取：请用 chmod 600 %1 改为只有所有者可读写。")
            .arg(file)
            .arg(uint(info.st_mode & 07777), 4, 8, QLatin1Char('0'));
    return QString();
}

bool TCliContext::ReadPasswordFile(const QString& file, QString* password, QString* error)
{
    // Checked again when read: the file may have changed since the options were read.
    *error = PasswordFileError(file);
    if (!error->isEmpty())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取密码文件 %1：%2").arg(file, f.errorString());
        return false;
    }
    constexpr qint64 maxSize = 64 * 1024;  // a password, not a document
    // A pipe hands the text over in pieces: read to its end.
    QByteArray bytes;
    // At most maxSize + 1 bytes are read in total, and that one extra byte is enough to prove the
    // file is too large without reading the rest.
    while (bytes.size() <= maxSize) {
        const QByteArray piece = f.read(maxSize + 1 - bytes.size());
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > maxSize) {
        *error = QStringLiteral("密码文件 %1 太大，不像是一个密码。").arg(file);
        return false;
    }
    // One trailing line break (as an editor or echo leaves it) is not part of the password.
    if (bytes.endsWith('\n')) {
        bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
    }
    *password = QString::fromUtf8(bytes);
    return true;
}

bool TCliContext::obtainPassword(QString* password, QString* error)
{
    // Order of precedence: the --password value, then the password file, then NORVALE_PASSWORD (an
    // empty but set variable gives an empty password), then the prompt.
    if (HavePassword) {
        *password = Password;
        return true;
    }
    if (!PasswordFile.isEmpty())
        return ReadPasswordFile(PasswordFile, password, error);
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
    // The version is checked in this order: unreadable, negative (not this program's database),
    // zero (not initialised), then an incomplete installation. Each failure ends the login with
    // ExitFailed.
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
    QString passwordError;
    // When the session is a user's own server role, no password is asked for, and an empty one is
    // handed to the login service.
    if (TServerRoles::SessionLogin(FData->adocMain()).isEmpty() && !obtainPassword(&password, &passwordError)) {
        Err(passwordError.isEmpty()
                ? QStringLiteral("没有给出密码：请用 --password-file、环境变量 NORVALE_PASSWORD 或在终端上输入。\n")
                : passwordError + QLatin1Char('\n'));
        // The exit codes keep the cases apart: ExitFailed for the database, ExitUsage for a
        // missing password, and ExitRefused for a rejected user or missing rights.
        return TCliCommand::ExitUsage;
    }
    // The same check and user context as the program's login dialog: password forms,
    // dimissed staff, rights and the customer scope.
    TLoginService service(FData.get());
    QString message;
    if (!service.Login(User, password, &message)) {
        // The log records the user and the refusal message, not the password.
        WriteLog(QStringLiteral("TCliContext.Login: ") + User + QStringLiteral(": ") + message);
        Err(message + QLatin1Char('\n'));
        return TCliCommand::ExitRefused;
    }
    // Either of the two rights is enough.
    if (needAdmin && !FData->HasOtherRight(TOtherRight::Administrator) && !FData->HasOtherRight(TOtherRight::SystemManagement)) {
        Err(QStringLiteral("这个命令需要系统管理员权限，用户 %1 没有。\n").arg(User));
        return TCliCommand::ExitRefused;
    }
    return TCliCommand::ExitOk;
}

int TCliContext::CheckRegion(const QString& code)
{
    // A code of only blanks counts as empty and takes the command's default.
    const QString region = code.trimmed();
    if (region.isEmpty())
        return TCliCommand::ExitOk;
    // Before Login, or without a connection, any non-empty code is refused.
    if (FData && FData->Connected() && TRegionService(FData.get()).RegionExists(region))
        return TCliCommand::ExitOk;
    Err(QStringLiteral("没有编码为 %1 的地区。\n").arg(region));
    return TCliCommand::ExitFailed;
}
