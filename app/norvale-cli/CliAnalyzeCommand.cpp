/*
 * Implements the analyze command. It turns the options into a TAnalysisRequest, logs in and opens
 * the table list for the chosen section, and builds a plan with TAnalysisQuery, or from a named
 * scheme when the section is 综合分析. It then runs the plan into a TDataSet and either prints it or
 * saves it as CSV. The order matters: the request and pivot choice are checked before any login,
 * the login fills the view.Infos that the plan needs, and the export check runs before the query.
 * With --pivot, CreateMatrix reshapes the result and the footer is rebuilt from the matrix sums.
 */
#include "CliAnalyzeCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "admin/CliRunner.h"
#include "analysis/AnalysisQuery.h"
#include "analysis/Matrix.h"
#include "analysis/ResultCsv.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/ExportLog.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/TableInfo.h"
#include "query/ListFilter.h"

#include <QCommandLineParser>

namespace {

const QString kSection = QStringLiteral("section");
const QString kBy = QStringLiteral("by");
const QString kFrom = QStringLiteral("from");
const QString kTo = QStringLiteral("to");
const QString kRegion = QStringLiteral("region");
const QString kSubRegions = QStringLiteral("sub-regions");
const QString kPivot = QStringLiteral("pivot");
const QString kOut = QStringLiteral("out");
const QString kScheme = QStringLiteral("scheme");
// The section caption that selects a predefined scheme instead of a TAnalysisQuery section; it is
// compared with the trimmed --section value.
const QString kSchemes = QStringLiteral("综合分析");

// Writes a tab-separated header, one line per record and then the footer line. The header uses the
// data set's display labels and falls back to the raw field names when there are none.
void printRows(TCliContext& context, TDataSet* data, const QVariantList& footer)
{
    QStringList cells = DataSetLib::DisplayLabels(data);
    if (cells.isEmpty())
        cells = data->FieldNames();
    context.Out(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    for (int r = 0; r < data->RecordCount(); ++r) {
        cells.clear();
        for (int f = 0; f < data->FieldCount(); ++f)
            cells << TCliRows::CellText(data->Value(r, f));
        context.Out(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    }
    cells.clear();
    for (const QVariant& v : footer)
        cells << (v.typeId() == QMetaType::Double ? TDataSet::FormatValue(v) : v.toString());
    context.Out(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
}

}  // namespace

TCliAnalyzeCommand::TCliAnalyzeCommand()
    : TCliCommand(QStringLiteral("analyze"),
                  QStringLiteral("决策分析：按所选项目分组统计客户、销售、跟踪、服务或日志（所选地区和用户的客户范围适用）。\n"
                                 "销售等分析按期间统计（缺省为一个月前到今天，含结束日）。输出结果和小计行（制表符分隔），\n"
                                 "或用 --pivot 转置为二维表格；--out 写成 CSV 文件。"))
{
}

void TCliAnalyzeCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliAnalyzeCommand>(); });
}

QString TCliAnalyzeCommand::Synopsis() const
{
    return QStringLiteral("analyze --section 客户分析|销售分析|跟踪分析|服务分析|日志分析 --by 项目[,项目] "
                          "[--from 日期 --to 日期] [--region 地区编码] [--sub-regions] [--pivot 行:列:数据] [--out 文件.csv]；"
                          "或 analyze --section 综合分析 --scheme 方案名称 [其余同上]");
}

void TCliAnalyzeCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kSection, QStringLiteral("分析类别：") + TAnalysisQuery::SectionCaptions().join(QStringLiteral("、")),
                      QStringLiteral("类别")});
    parser.addOption({kBy, QStringLiteral("分组项目（分析页上的名称，如 性别、年、月），以逗号分隔"), QStringLiteral("项目")});
    parser.addOption({kFrom, QStringLiteral("期间开始日期 yyyy-MM-dd"), QStringLiteral("日期")});
    parser.addOption({kTo, QStringLiteral("期间结束日期 yyyy-MM-dd（含当天）"), QStringLiteral("日期")});
    parser.addOption({kRegion, QStringLiteral("地区编码；缺省为用户的地区"), QStringLiteral("编码")});
    parser.addOption({kSubRegions, QStringLiteral("包含下级资料")});
    parser.addOption({kPivot, QStringLiteral("二维表格：行字段:列字段:数据字段（字段可以逗号分隔）"), QStringLiteral("行:列:数据")});
    parser.addOption({kScheme, QStringLiteral("综合分析的方案名称（--section 综合分析）"), QStringLiteral("名称")});
    TCliRows::AddFilterOptions(parser, false);
    parser.addOption({kOut, QStringLiteral("写入的 CSV 文件；缺省为标准输出"), QStringLiteral("文件")});
}

int TCliAnalyzeCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    TAnalysisRequest request;
    // A scheme needs neither a valid section nor --by. Every other section must parse through
    // SectionOf, which also fills request.Section.
    const bool scheme = parser.value(kSection).trimmed() == kSchemes;
    if (!scheme && !TAnalysisQuery::SectionOf(parser.value(kSection), &request.Section))
        return UsageError(context, QStringLiteral("analyze：请用 --section 给出分析类别：")
                                       + (QStringList{kSchemes} + TAnalysisQuery::SectionCaptions()).join(QStringLiteral("、")));
    request.Chosen = TCliRows::Names(parser.value(kBy));
    if (!scheme && request.Chosen.isEmpty())
        return UsageError(context, QStringLiteral("analyze：请用 --by 给出分组项目。"));
    if (scheme && parser.value(kScheme).trimmed().isEmpty())
        return UsageError(context, QStringLiteral("analyze：请用 --scheme 给出综合分析的方案名称。"));
    const QDate today = QDate::currentDate();
    // Without --from the period starts one month before today, and QDate::addMonths moves to the
    // last valid day when that day does not exist in the month. A date that does not parse gives
    // an invalid QDate and is refused just below.
    request.From = parser.isSet(kFrom) ? QDate::fromString(parser.value(kFrom).trimmed(), Qt::ISODate)
                                       : today.addMonths(-1);
    request.To = parser.isSet(kTo) ? QDate::fromString(parser.value(kTo).trimmed(), Qt::ISODate) : today;
    if (!request.From.isValid() || !request.To.isValid())
        return UsageError(context, QStringLiteral("analyze：日期请写成 yyyy-MM-dd。"));
    QStringList pivotRows, pivotColumns;
    QString pivotData;
    const bool pivot = parser.isSet(kPivot);
    if (pivot) {
        // The value must split into exactly three parts on ':'. Otherwise the three choices stay
        // empty and are passed that way to Matrix::CheckChoice, whose message, if any, is returned
        // as a usage error.
        const QStringList parts = parser.value(kPivot).split(QLatin1Char(':'));
        if (parts.size() == 3) {
            pivotRows = TCliRows::Names(parts[0]);
            pivotColumns = TCliRows::Names(parts[1]);
            pivotData = parts[2].trimmed();
        }
        if (const QString refused = Matrix::CheckChoice(pivotRows, pivotColumns, pivotData); !refused.isEmpty())
            return UsageError(context, refused);
    }

    const QString table = scheme ? QString() : TAnalysisQuery::SectionTable(request.Section);
    const QString region = parser.value(kRegion).trimmed();
    TCliRows::TView view;
    // Ordinary sections log in through LogInToView with the region and the section's table. The
    // log section and schemes take a plain login instead, check the region and build the table
    // list themselves so that view.Infos is still filled for the plan.
    if (!scheme && request.Section != TAnalysisSection::Log) {
        if (const int code = TCliRows::LogInToView(context, region, table, &view); code != ExitOk)
            return code;
    } else {
        // The system log is for administrators; a scheme names its own table.
        if (const int code = context.Login(!scheme); code != ExitOk)
            return code;
        if (const int code = context.CheckRegion(region); code != ExitOk)
            return code;
        view.Upkeep = std::make_unique<TSchemaUpkeep>(context.Data());
        QString error;
        if (!view.Upkeep->BuildTableList(&error)) {
            context.Err(error + QLatin1Char('\n'));
            return ExitFailed;
        }
        view.Infos = context.Data()->TableInfos();
    }
    TQData* data = context.Data();
    // Filter options are read and turned into request.Condition only when a view.Info is present.
    if (view.Info) {
        // The list's condition, built from fields, operators and values.
        TListFilter filter(nullptr, {});
        if (!TCliRows::ReadFilter(context, parser, view, table, &filter))
            return ExitUsage;
        request.Condition = filter.Condition();
    }
    request.Context = TListQuery::ContextOf(data, -2, region, parser.isSet(kSubRegions));

    TAnalysisPlan plan;
    if (scheme) {
        const QString name = parser.value(kScheme).trimmed();
        QStringList known;
        // Every scheme name is collected for the error message. A matching scheme is built only
        // while no plan has succeeded, so the first successful build is kept.
        for (const TAnalysisScheme& s : TAnalysisQuery::Schemes(data)) {
            known << s.Name;
            if (s.Name == name && !plan.Ok)
                plan = TAnalysisQuery::BuildScheme(data, view.Infos, s, request);
        }
        if (!plan.Ok)
            return UsageError(context, QStringLiteral("没有这个综合分析方案：%1。可选：%2")
                                           .arg(name, known.join(QStringLiteral("、"))));
    } else {
        plan = TAnalysisQuery::Build(data, view.Infos, request);
    }
    if (!plan.Ok)
        return UsageError(context, plan.Error);
    // A result written to a file is an export of the analysed table.
    const QString file = parser.value(kOut);
    // Writing to --out counts as an export of plan.Table, so CheckExport can refuse it before the
    // query runs. Printing to the terminal is not checked.
    if (!file.isEmpty() && !TCliRows::CheckExport(context, plan.Table))
        return ExitRefused;
    TDataSet result(data->adocMain());
    QString error;
    if (!TAnalysisQuery::Run(data, plan, &result, &error)) {
        context.Err(error + QLatin1Char('\n'));
        return ExitFailed;
    }

    TDataSet* shown = &result;
    TDataSet matrixSet;
    QVariantList footer = TAnalysisQuery::FooterSums(&result, plan.GroupColumns);
    if (pivot) {
        TMatrix matrix;
        if (!CreateMatrix(&result, &matrixSet, pivotRows, pivotColumns, pivotData, &error, &matrix)) {
            context.Err(QStringLiteral("无法转置为二维表格\n") + error + QLatin1Char('\n'));
            return ExitFailed;
        }
        shown = &matrixSet;
        footer = {Matrix::FooterCaption()};
        // The footer lines up with the matrix: the caption fills the first row-header column,
        // empty cells fill the rest, then one sum per data column. For example, RowColumns 2 with
        // three sums gives caption, empty, s1, s2, s3.
        for (int c = 1; c < matrix.RowColumns; ++c)
            footer << QVariant();
        for (const double sum : matrix.Sums)
            footer << QVariant(sum);
    }
    if (file.isEmpty()) {
        // The title goes to the error stream so that standard output carries only the table and
        // its footer.
        context.Err(plan.Title + QLatin1Char('\n'));
        printRows(context, shown, footer);
        return ExitOk;
    }
    // The CSV holds every column of the shown set but not the footer. The export is logged with
    // the record count only after a successful save.
    if (!ResultCsv::Save(shown, ResultCsv::AllColumns(shown), file, &error)) {
        context.Err(error + QLatin1Char('\n'));
        return ExitFailed;
    }
    ExportLog::Log(data, plan.Title, shown->RecordCount(), file);
    context.Err(QStringLiteral("已写入 %1 行：%2\n").arg(shown->RecordCount()).arg(file));
    return ExitOk;
}
