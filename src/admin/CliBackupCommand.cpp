/*
 * Runs the backup command. Run hands Execute the parsed words; Execute needs exactly one non-empty
 * file name, logs in with administrator rights, and then lets TDatabaseBackup copy the main
 * connection under the context's connection parameters. The backup's percentages go to the
 * context's progress line, and both the failure text and the success line go to the error device.
 */
#include "CliBackupCommand.h"

#include "admin/CliContext.h"
#include "core/DatabaseBackup.h"
#include "core/QData.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

const QString kOneFile = QStringLiteral("backup：请给出一个备份文件名。");

}  // namespace

TCliBackupCommand::TCliBackupCommand()
    : TCliCommand(QStringLiteral("backup"),
                  QStringLiteral("备份数据库：SQLite 用在线备份（使用中也得到一致的副本），PostgreSQL 用 pg_dump -Fc。\n"
                                 "需要管理员权限。"))
{
}

QString TCliBackupCommand::Synopsis() const
{
    return QStringLiteral("backup 文件");
}

void TCliBackupCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("文件"), QStringLiteral("备份文件"));
}

// The command takes one file and nothing else.
QString TCliBackupCommand::UnknownArgumentText(const QString&) const
{
    return kOneFile;
}

int TCliBackupCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = parser.positionalArguments();
    // The arguments are checked before Login, so a usage mistake gets no database connection or
    // password prompt; an explicit empty argument ("") is refused too.
    if (arguments.size() != 1 || arguments[0].isEmpty())
        return UsageError(context, kOneFile);
    const QString file = arguments[0];
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;
    TDatabaseBackup backup;
    backup.Progress = [&context](int percent) { context.Progress(QStringLiteral("备份"), percent); };
    if (!backup.Backup(context.Data()->adocMain(), context.Params, file)) {
        context.Err(backup.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    // The absolute path shows where a relative name ended up, resolved against the current
    // directory.
    context.Err(QStringLiteral("已备份到 %1\n").arg(QFileInfo(file).absoluteFilePath()));
    return ExitOk;
}
