/*
 * Prints every row of a spreadsheet's first sheet as tab-separated text on the output device, with
 * no database or login. Execute requires exactly one non-empty file name and has TSheetReader read
 * the file. It then writes each row across all of the reader's columns, passing each cell through
 * TCliRows::CellText. If the read fails, the reader's message goes to the error device and the
 * exit code is ExitFailed.
 */
#include "CliSheetCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "core/SheetReader.h"

#include <QCommandLineParser>

namespace {

const QString kOneFile = QStringLiteral("sheet：请给出一个电子表格文件名。");

}  // namespace

TCliSheetCommand::TCliSheetCommand()
    : TCliCommand(QStringLiteral("sheet"),
                  QStringLiteral("以制表符分隔输出电子表格文件（.xls、.xlsx、.ods、.csv）第一个工作表的各行，\n"
                                 "日期为 yyyy-mm-dd。不需要数据库，也不需要登录。"))
{
}

QString TCliSheetCommand::Synopsis() const
{
    return QStringLiteral("sheet 文件");
}

void TCliSheetCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("文件"), QStringLiteral("电子表格文件"));
}

QString TCliSheetCommand::UnknownArgumentText(const QString&) const
{
    return kOneFile;
}

int TCliSheetCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = parser.positionalArguments();
    // An empty name such as sheet "" counts as one argument, so it is rejected here with the same
    // message as a wrong count.
    if (arguments.size() != 1 || arguments[0].isEmpty())
        return UsageError(context, kOneFile);
    TSheetReader reader;
    if (!reader.Read(arguments[0])) {
        context.Err(reader.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    QStringList cells;
    for (int r = 0; r < reader.RowCount(); ++r) {
        cells.clear();
        for (int c = 0; c < reader.ColumnCount(); ++c)
            cells << TCliRows::CellText(reader.Text(r, c));
        context.Out(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    }
    return ExitOk;
}
