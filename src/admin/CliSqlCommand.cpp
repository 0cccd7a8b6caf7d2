/*
 * Runs an SQL script in batches on behalf of an administrator. readScript takes the script from
 * --file, from the words after the command or from standard input, all before any login. Execute
 * then logs in, and Batches cuts the trimmed script where the dialect's SplitScript finds
 * separator lines. Each non-blank batch goes through runBatch to TSqlBatchRunner, whose sink
 * writes column names and rows tab-separated to the output device and affected-row counts to the
 * error device. A failing batch is logged and reported, the remaining batches still run, and the
 * exit code is ExitFailed if any batch failed.
 */
#include "CliSqlCommand.h"

#include "admin/CliContext.h"
#include "admin/SqlBatchRunner.h"
#include "core/DBClass.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SafeFile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString kFile = QStringLiteral("file");

}  // namespace

TCliSqlCommand::TCliSqlCommand()
    : TCliCommand(QStringLiteral("sql"),
                  QStringLiteral("执行 SQL 脚本，以单独一行的 GO 分批；没有文本也没有文件时从标准输入读取。\n"
                                 "每个结果集输出一行列名和以制表符分隔的各行；出错的批次报告在标准错误上。需要管理员权限。"))
{
}

QString TCliSqlCommand::Synopsis() const
{
    return QStringLiteral("sql [--file 文件 | SQL 文本]");
}

void TCliSqlCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({{QStringLiteral("f"), kFile}, QStringLiteral("脚本文件；- 为标准输入"), QStringLiteral("文件")});
    parser.addPositionalArgument(QStringLiteral("SQL"), QStringLiteral("SQL 文本（其后的一切都属于文本）"),
                                 QStringLiteral("[SQL 文本…]"));
    // Everything after the first word of the text is text, even when it starts with "-".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

QString TCliSqlCommand::MissingValueText(const QString&) const
{
    return QStringLiteral("选项 --file 缺少文件名。");
}

QList<TCliSqlCommand::TBatch> TCliSqlCommand::Batches(const TDBClass& dialect, const QString& script)
{
    // The dialect does not count the empty line after a break at the very end; the
    // reports here do ("a\ngo\n" has three lines), so that line gets a break of its own.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const bool endsWithBreak = script.endsWith(QLatin1Char('\n')) || script.endsWith(QLatin1Char('\r'));
    // Splitting at CR LF, LF or a lone CR gives the script's lines as an editor counts them. For
    // example "select 1\r\ngo" gives two lines.
    const QStringList lines = script.split(lineBreak);
    // The batches' lines stand in the script in order, with separator lines between
    // them: after a batch's last line comes the separator that ended it, or the end.
    QList<TBatch> batches;
    int line = 0;
    for (const QString& text : dialect.SplitScript(endsWithBreak ? script + CRLF : script)) {
        QStringList own = text.split(CRLF);
        own.removeLast();  // after the break that ends the last line
        // Moves past separator lines and anything else before the batch to the first script line
        // equal to the batch's first line. line is then that line's 0-based index.
        while (line < lines.size() && lines[line] != own.value(0))
            ++line;
        // After adding the batch's own line count, line is the 0-based index of the separator that
        // ended it, so line + 1 is its 1-based number; a batch that ran to the end gets the
        // script's line count. Example: lines a, go, b with batches "a" and "b" give EndLine 2
        // (the go line) and then 3.
        line += int(own.size());
        batches.append({text, line < lines.size() ? line + 1 : int(lines.size())});
    }
    return batches;
}

int TCliSqlCommand::readScript(TCliContext& context, const QCommandLineParser& parser, QString* script) const
{
    const QString file = parser.value(kFile);
    const QStringList words = parser.positionalArguments();
    if (!file.isEmpty() && !words.isEmpty())
        return UsageError(context, QStringLiteral("sql：--file 与 SQL 文本只能给出一个。"));
    // A --file of "-", or neither a file nor text, reads all of standard input; DecodeText turns
    // the bytes into a QString.
    if (file == QLatin1String("-") || (file.isEmpty() && words.isEmpty())) {
        *script = TIniFile::DecodeText(context.In()->readAll());
    } else if (!file.isEmpty()) {
        // SafeFile may refuse the path before it is opened; a non-empty refusal ends the command
        // with ExitFailed rather than a usage error.
        if (const QString refusal = SafeFile::ReadRefusal(file); !refusal.isEmpty()) {
            context.Err(refusal + QLatin1Char('\n'));
            return ExitFailed;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            context.Err(QStringLiteral("无法读取脚本文件 %1：%2\n").arg(file, f.errorString()));
            return ExitFailed;
        }
        *script = TIniFile::DecodeText(f.readAll());
    } else {
        *script = words.join(QLatin1Char(' '));
    }
    // A script holding only whitespace, from any of the three sources, is a usage error rather
    // than an empty run.
    if (script->trimmed().isEmpty())
        return UsageError(context, QStringLiteral("sql：没有要执行的语句。"));
    return ExitOk;
}

bool TCliSqlCommand::runBatch(TCliContext& context, const QString& batch, QString* error) const
{
    TSqlBatchRunner::TSink sink;
    // Each result set prints its column names first, then one line per row. Row returns true for
    // every row.
    sink.ResultStarted = [&context](const QStringList& columns) { context.Out(columns.join(QLatin1Char('\t')) + QLatin1Char('\n')); };
    sink.Row = [&context](const QStringList& cells) {
        context.Out(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
        return true;
    };
    // Affected-row counts go to the error device, so the output device carries only column names
    // and rows.
    sink.RowsAffected = [&context](int rows) { context.Err(QStringLiteral("所影响的行数为%1。\n").arg(rows)); };
    return TSqlBatchRunner::RunBatch(context.Data(), batch, sink, error);
}

int TCliSqlCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    QString script;
    // The script is read before logging in, so a usage mistake or an unreadable file never asks
    // for credentials.
    const int read = readScript(context, parser, &script);
    if (read != ExitOk)
        return read;
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;

    bool allOk = true;
    // The script is trimmed before it is cut, so EndLine numbers in reports count from its first
    // non-blank line.
    for (const TBatch& batch : Batches(*context.Data()->Dialect(), script.trimmed())) {
        // A batch of only blank lines, for example between two consecutive GO lines, is neither
        // run nor counted as a failure.
        if (batch.Text.trimmed().isEmpty())
            continue;
        QString error;
        if (!runBatch(context, batch.Text, &error)) {
            allOk = false;
            // The report gives the 1-based line that ended the batch, then the batch text and the
            // error, separated by CR LF. The same text goes to the log and to the error device.
            const QString report = QStringLiteral("Line") + QString::number(batch.EndLine) + QStringLiteral(": ") + CRLF
                                   + batch.Text + CRLF + error + CRLF;
            WriteLog(QStringLiteral("TCliSqlCommand: ") + report);
            context.Err(report);
        }
    }
    // One failed batch is enough to fail the whole run, even if later batches succeeded.
    return allOk ? ExitOk : ExitFailed;
}
