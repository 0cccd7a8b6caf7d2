/*
 * Runs the copy command. Exactly one of --to-db or --to-pg picks a SQLite file or a PostgreSQL
 * connection string as the target. After an administrator login, TDatabaseCopy copies the main
 * connection there. The per-table checks are printed on the output device as a tab-separated
 * report sorted by table name. Skipped tables and the final verdict go to the error device, and
 * the exit code is ExitFailed if the copy fails or any table differs.
 */
#include "CliCopyCommand.h"

#include "admin/CliContext.h"
#include "admin/DatabaseCopy.h"
#include "core/QData.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

const QString kToDb = QStringLiteral("to-db");
const QString kToPg = QStringLiteral("to-pg");
const QString kReplace = QStringLiteral("replace");

}  // namespace

TCliCopyCommand::TCliCopyCommand()
    : TCliCommand(QStringLiteral("copy"),
                  QStringLiteral("把整个数据库复制到一个 SQLite 文件或 PostgreSQL 数据库（在一个事务中），\n"
                                 "然后逐表比较两边的行数和校验和并输出。目标已有星岚数据时须加 --replace。"
                                 "需要管理员权限。"))
{
}

QString TCliCopyCommand::Synopsis() const
{
    return QStringLiteral("copy --to-db 文件 | --to-pg 连接串 [--replace]");
}

void TCliCopyCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kToDb, QStringLiteral("目标 SQLite 数据库文件"), QStringLiteral("文件")});
    parser.addOption({kToPg, QStringLiteral("目标 PostgreSQL 数据库，libpq 连接串"), QStringLiteral("连接串")});
    parser.addOption({kReplace, QStringLiteral("替换目标中已有的星岚数据")});
}

int TCliCopyCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList files = parser.values(kToDb);
    const QStringList conninfos = parser.values(kToPg);
    // Repeats count too: "--to-db a --to-db b" gives two values and is refused, as is giving both
    // options.
    if (files.size() + conninfos.size() != 1)
        return UsageError(context, QStringLiteral("copy：请给出 --to-db 或 --to-pg 之一。"));
    const bool file = !files.isEmpty();
    const QString value = file ? files.constFirst() : conninfos.constFirst();
    if (value.isEmpty())
        return UsageError(context, QStringLiteral("copy：目标不能为空。"));
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;

    TDatabaseCopy copy;
    copy.Replace = parser.isSet(kReplace);
    // The stage label is dropped, so every stage redraws the same "复制" progress line.
    copy.Progress = [&context](const QString&, int percent) { context.Progress(QStringLiteral("复制"), percent); };
    const TConnectionParams target = file ? TConnectionParams::SQLite(value) : TConnectionParams::Postgres(value);
    QString error;
    if (!copy.Copy(context.Data()->adocMain(), target, &error)) {
        context.Err(error + QLatin1Char('\n'));
        return ExitFailed;
    }
    QString report = QStringLiteral("表\t源行数\t目标行数\t源校验和\t目标校验和\t结果\n");
    bool same = true;
    // Sorting a copy leaves copy.Checks in its own order. Comparing lower case ignores letter
    // case: "area" comes before "Customer".
    QList<TTableCheck> checks = copy.Checks;
    std::sort(checks.begin(), checks.end(),
              [](const TTableCheck& a, const TTableCheck& b) { return a.Table.toLower() < b.Table.toLower(); });
    for (const TTableCheck& check : std::as_const(checks)) {
        same = same && check.Equal();
        // The three-string arg fills %4, %5 and %6 in one step, so a checksum text that itself
        // contains "%n" is not substituted again.
        report += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                      .arg(check.Table)
                      .arg(check.SourceRows)
                      .arg(check.TargetRows)
                      .arg(check.SourceSum, check.TargetSum,
                           check.Equal() ? QStringLiteral("一致") : QStringLiteral("不一致"));
    }
    context.Out(report);
    // Skipped tables are only reported; they do not change the exit code.
    for (const QString& table : std::as_const(copy.Skipped))
        context.Err(QStringLiteral("目标中没有表 %1，未复制。\n").arg(table));
    // The report is printed before the verdict, so the rows that differ can be found in it.
    if (!same) {
        context.Err(QStringLiteral("复制后有表与源不一致。\n"));
        return ExitFailed;
    }
    context.Err(QStringLiteral("已复制到 %1\n").arg(target.Describe()));
    return ExitOk;
}
