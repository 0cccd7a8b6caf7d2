/*
 * Turns a query result into a pivot table. Execute checks the options and the row, column and data
 * choices before it logs in. A file target also needs an export right. The query is run, and
 * CreateMatrix fills a target data set and a TMatrix. The target's columns are the row fields and
 * the distinct column values, and matrix.Sums holds the column totals. The result is then printed
 * tab-separated with a footer line, or saved as CSV and entered in the export log.
 */
#include "CliPivotCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "admin/CliRunner.h"
#include "analysis/Matrix.h"
#include "analysis/ResultCsv.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/ExportLog.h"
#include "core/Log.h"
#include "core/QData.h"

#include <QCommandLineParser>

namespace {

const QString kSql = QStringLiteral("sql");
const QString kRows = QStringLiteral("rows");
const QString kCols = QStringLiteral("cols");
const QString kData = QStringLiteral("data");
const QString kOut = QStringLiteral("out");

// The pivot as tab-separated lines: headings, rows, footer.
void print(TCliContext& context, TDataSet* target, const TMatrix& matrix)
{
    context.Out(DataSetLib::DisplayLabels(target).join(QLatin1Char('\t')) + QLatin1Char('\n'));
    QStringList cells;
    for (int r = 0; r < target->RecordCount(); ++r) {
        cells.clear();
        for (int f = 0; f < target->FieldCount(); ++f)
            cells << TCliRows::CellText(target->Value(r, f));
        context.Out(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    }
    cells = QStringList{Matrix::FooterCaption()};
    for (int c = 1; c < matrix.RowColumns; ++c)
        cells << QString();
    for (const double sum : matrix.Sums)
        cells << TDataSet::FormatValue(sum);
    context.Out(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
}

}  // namespace

TCliPivotCommand::TCliPivotCommand()
    : TCliCommand(QStringLiteral("pivot"),
                  QStringLiteral("二维数据表格：查询结果中行字段的值成为行，列字段的不同值成为列，数据字段在格中求和。\n"
                                 "输出标题、各行和小计行（制表符分隔），或把标题和各行写成 CSV 文件。需要管理员权限。"))
{
}

void TCliPivotCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliPivotCommand>(); });
}

QString TCliPivotCommand::Synopsis() const
{
    return QStringLiteral("pivot --sql \"SELECT …\" --rows 字段[,字段] --cols 字段[,字段] --data 字段 [--out 文件.csv]");
}

void TCliPivotCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kSql, QStringLiteral("给出结果的查询语句"), QStringLiteral("SQL")});
    parser.addOption({kRows, QStringLiteral("行字段，以逗号分隔"), QStringLiteral("字段")});
    parser.addOption({kCols, QStringLiteral("列字段，以逗号分隔"), QStringLiteral("字段")});
    parser.addOption({kData, QStringLiteral("数据字段"), QStringLiteral("字段")});
    parser.addOption({kOut, QStringLiteral("写入的 CSV 文件；缺省为标准输出"), QStringLiteral("文件")});
}

int TCliPivotCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QString sql = parser.value(kSql).trimmed();
    if (sql.isEmpty())
        return UsageError(context, QStringLiteral("pivot：请用 --sql 给出查询语句。"));
    // Names turns the comma lists into field lists; CheckChoice judges whether the combination can
    // be pivoted.
    const QStringList rows = TCliRows::Names(parser.value(kRows));
    const QStringList columns = TCliRows::Names(parser.value(kCols));
    const QString dataColumn = parser.value(kData).trimmed();
    // A bad choice of fields is refused before login, so it fails without a connection.
    if (const QString refused = Matrix::CheckChoice(rows, columns, dataColumn); !refused.isEmpty())
        return UsageError(context, refused);
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;
    // A pivot written to a file is an export. The statement may join any tables, so the
    // right asked is the analysis export right (administrators always may).
    const QString file = parser.value(kOut);
    TQData* data = context.Data();
    // Printing to standard output needs no export right; only writing a file does.
    if (!file.isEmpty() && !data->HasOtherRight(TOtherRight::Administrator) && !data->HasAnalyzeRight(1)) {
        context.Err(QStringLiteral("用户没有导出分析结果的权限。\n"));
        return ExitRefused;
    }

    TDataSet source(data->adocMain());
    source.SetSQL(sql);
    if (!source.Open()) {
        // The log keeps the SQL text and the database error, while the user sees only the error.
        WriteLog(QStringLiteral("TCliPivotCommand: ") + sql + QStringLiteral("***") + source.LastError());
        context.Err(QStringLiteral("查询失败：") + source.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    TDataSet target;
    TMatrix matrix;
    QString error;
    if (!CreateMatrix(&source, &target, rows, columns, dataColumn, &error, &matrix)) {
        context.Err(QStringLiteral("无法转置为二维表格\n") + error + QLatin1Char('\n'));
        return ExitFailed;
    }
    if (file.isEmpty()) {
        print(context, &target, matrix);
        return ExitOk;
    }
    // The CSV holds headings and rows but no footer line, unlike the printed output.
    if (!ResultCsv::Save(&target, ResultCsv::AllColumns(&target), file, &error)) {
        context.Err(error + QLatin1Char('\n'));
        return ExitFailed;
    }
    ExportLog::Log(data, QStringLiteral("二维表格"), target.RecordCount(), file);
    // The confirmation goes to the error stream, so standard output carries nothing in file mode.
    context.Err(QStringLiteral("已写入 %1 行：%2\n").arg(target.RecordCount()).arg(file));
    return ExitOk;
}
