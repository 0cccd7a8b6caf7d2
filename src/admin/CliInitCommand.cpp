/*
 * Creates a new database through DatabaseSetup::Create, optionally followed by PostgreSQL server
 * roles. Execute first settles the administrator password and rejects --server-roles in file mode.
 * In file mode it then vets the target with checkFile. If Create fails, a file that init itself
 * created is removed together with its -wal and -shm files. Status messages, including the one for
 * success, go to the error stream. The roles are set up on a separate connection only after the
 * database exists.
 */
#include "CliInitCommand.h"

#include "admin/CliContext.h"
#include "admin/DatabaseSetup.h"
#include "core/Paths.h"
#include "core/SchemaInstaller.h"
#include "core/ServerRoles.h"
#include "core/TransactionGuard.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

namespace {

const QString kAdminPassword = QStringLiteral("admin-password");
const QString kServerRoles = QStringLiteral("server-roles");

// The roles of a new server database; manager's role takes the administrator's password.
bool prepareServerRoles(const TConnectionParams& params, const QString& adminPassword, QString* error)
{
    // The QSqlDatabase lives in an inner block, so no copy of it is alive when RemoveConnection
    // drops the named connection.
    const QString name = UniqueConnectionName(QStringLiteral("initroles_"));
    bool ok = false;
    {
        QSqlDatabase db = OpenConnection(params, name, error);
        // If opening fails, ok stays false and OpenConnection has written the error.
        if (db.isOpen()) {
            ok = TServerRoles::Install(db, nullptr, error);
            // With an empty password, manager's role keeps whatever password Install gave it.
            if (ok && !adminPassword.isEmpty()) {
                TTransactionGuard guard(db);
                // The password change is committed through a transaction guard. The guard's error
                // is used only when SetPassword left the error empty.
                ok = TServerRoles::SetPassword(db, QStringLiteral("manager"), adminPassword, error) && guard.Commit();
                if (!ok && error->isEmpty())
                    *error = guard.LastError();
            }
            db.close();
        }
    }
    RemoveConnection(name);
    return ok;
}

}  // namespace

TCliInitCommand::TCliInitCommand()
    : TCliCommand(QStringLiteral("init"),
                  QStringLiteral("建立新的数据库：表、索引、基础资料、农历表和管理员 manager。\n"
                                 "管理员密码没有给出时取 NORVALE_PASSWORD 或在终端上询问；空密码须明确写 --admin-password \"\"。"))
{
}

QString TCliInitCommand::Synopsis() const
{
    return QStringLiteral("init [--admin-password 密码] [--server-roles]");
}

void TCliInitCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kAdminPassword, QStringLiteral("管理员 manager 的密码"), QStringLiteral("密码")});
    parser.addOption({kServerRoles, QStringLiteral("服务器上的数据库：同时设置用户角色（每个用户以自己的 PostgreSQL 角色登录，"
                                                   "见 server-roles）；须以数据库的所有者连接")});
}

int TCliInitCommand::adminPassword(TCliContext& context, const QCommandLineParser& parser, QString* password) const
{
    // An explicitly set option is accepted even when empty; this is the only way to get an empty
    // password.
    if (parser.isSet(kAdminPassword)) {
        *password = parser.value(kAdminPassword);
        return ExitOk;
    }
    *password = qEnvironmentVariable("NORVALE_PASSWORD");
    if (!password->isEmpty())
        return ExitOk;
    if (!context.Prompt(QStringLiteral("管理员 manager 的密码："), password))
        return UsageError(context, QStringLiteral("没有给出管理员密码：请用 --admin-password 或环境变量 NORVALE_PASSWORD。"));
    if (password->isEmpty())
        return UsageError(context, QStringLiteral("管理员密码不能为空（确实需要空密码时请写 --admin-password \"\"）。"));
    QString again;
    // The prompt is asked twice, and both answers must match exactly.
    if (!context.Prompt(QStringLiteral("再输入一次："), &again) || again != *password)
        return UsageError(context, QStringLiteral("两次输入的密码不一致。"));
    return ExitOk;
}

int TCliInitCommand::checkFile(TCliContext& context, bool* created) const
{
    const QString file = context.Params.File;
    const QFileInfo info(file);
    if (info.isDir()) {
        context.Err(QStringLiteral("%1 是一个文件夹，不是数据库文件。\n").arg(file));
        return ExitFailed;
    }
    // A missing or zero-byte file is accepted. created is set only when the file was missing, so a
    // failed init never deletes an empty file that already existed.
    if (!info.exists() || info.size() == 0) {
        *created = !info.exists();
        Paths::EnsureDir(info.absolutePath());
        return ExitOk;
    }
    // A file that is not SQLite is rejected before anything opens it.
    if (!LooksLikeSQLiteFile(file)) {
        context.Err(QStringLiteral("%1 不是 SQLite 数据库文件，不能在上面建立星岚数据库；文件没有改动。\n").arg(file));
        return ExitFailed;
    }
    // Look at the file read-only first: a foreign database stays byte for byte as it was.
    QString error;
    bool incomplete = false;
    // Results of ProbeFile: -2 means unreadable, any other negative value means foreign tables,
    // and a positive version of a complete database is refused. Version 0, or an incomplete
    // database, goes on to Create.
    const int version = DatabaseSetup::ProbeFile(file, &error, &incomplete);
    if (version == -2) {
        context.Err(QStringLiteral("无法读取 %1：%2；文件没有改动。\n").arg(file, error));
        return ExitFailed;
    }
    if (version < 0) {
        context.Err(QStringLiteral("%1 已经存放着其他程序的数据表，不是星岚数据库；文件没有改动。\n").arg(file));
        return ExitFailed;
    }
    if (version > 0 && !incomplete) {
        context.Err(QStringLiteral("%1 已经是星岚数据库（版本 %2），没有改动。\n").arg(file).arg(version));
        return ExitFailed;
    }
    return ExitOk;
}

int TCliInitCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    QString password;
    const int asked = adminPassword(context, parser, &password);
    if (asked != ExitOk)
        return asked;
    const TConnectionParams& params = context.Params;
    const bool roles = parser.isSet(kServerRoles);
    // This check comes after the password, so a password prompt may appear before the usage error.
    if (roles && params.FileMode)
        return UsageError(context, QStringLiteral("--server-roles 只用于服务器上的数据库（PostgreSQL）。"));
    bool createdFile = false;
    if (params.FileMode) {
        const int checked = checkFile(context, &createdFile);
        if (checked != ExitOk)
            return checked;
    }

    DatabaseSetup::TRequest request;
    request.AdminPassword = password;
    request.NewOnly = true;
    request.SchemaShare = 100;
    request.Progress = [&context](const QString&, int percent) { context.Progress(QStringLiteral("初始化"), percent); };
    // Create only runs after the password step and, in file mode, the file checks have passed.
    const DatabaseSetup::TOutcome outcome = DatabaseSetup::Create(params, request);
    if (!outcome.Ok) {
        if (createdFile) {
            QFile::remove(params.File);
            QFile::remove(params.File + QStringLiteral("-wal"));
            QFile::remove(params.File + QStringLiteral("-shm"));
        }
        // FoundVersion -1 gets a fixed message about foreign tables instead of the setup's own
        // text.
        const QString error = outcome.FoundVersion == -1
                                  ? QStringLiteral("数据库中已经有其他程序的数据表，不是星岚数据库；没有改动。")
                                  : outcome.Message;
        context.Err(QStringLiteral("初始化失败（%1）：%2\n").arg(params.Describe(), error));
        return ExitFailed;
    }
    // The message says whether an unfinished database was completed or a new one was built. Both
    // report LatestVersion.
    context.Err((outcome.Completed ? QStringLiteral("已完成上次没有建立完整的星岚数据库（版本 %1）：%2\n")
                                   : QStringLiteral("已建立星岚数据库（版本 %1）：%2\n"))
                    .arg(TSchemaInstaller::LatestVersion())
                    .arg(params.Describe()));
    if (roles) {
        QString error;
        // A role failure leaves the new database in place and returns ExitFailed, pointing to
        // `server-roles setup`.
        if (!prepareServerRoles(params, password, &error)) {
            context.Err(QStringLiteral("数据库已建立，但用户角色没有设置好：%1\n"
                                       "可以改正后运行 norvale-cli server-roles setup。\n").arg(error));
            return ExitFailed;
        }
        context.Err(QStringLiteral("已设置服务器上的用户角色；manager 以自己的角色和管理员密码登录。\n"));
    }
    return ExitOk;
}
