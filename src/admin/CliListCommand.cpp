/*
 * Lists the rows of a table view. After LogInToView, TCliRows::ReadCondition turns the filter,
 * sort and administrator-only SQL options into where and order texts. TListQuery::ComboQuery runs
 * them in the scope built from --region and --sub-regions, and TCliRows::Deliver writes the rows
 * to standard output or to --out.
 */
#include "CliListCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "query/ListQuery.h"

#include <QCommandLineParser>

namespace {

const QString kTable = QStringLiteral("table");
const QString kRegion = QStringLiteral("region");
const QString kSubRegions = QStringLiteral("sub-regions");
const QString kWhere = QStringLiteral("where");
const QString kOrder = QStringLiteral("order");
const QString kOut = QStringLiteral("out");

}  // namespace

TCliListCommand::TCliListCommand()
    : TCliCommand(QStringLiteral("list"),
                  QStringLiteral("列出主窗口会显示的行（同样的地区、查询范围和行数上限），第一行是列名。"))
{
}

QString TCliListCommand::Synopsis() const
{
    return QStringLiteral(
        "list [--table 表] [--region 地区编码] [--sub-regions]\n"
        "       [--field 字段 [--op 比较] [--value 值]]… [--sort 字段[:asc|desc]]… [--out 文件]\n"
        "       [--where 条件] [--order 排序]（只供系统管理员）");
}

QString TCliListCommand::Usage() const
{
    // Only the indented synopsis, with no description line.
    return QStringLiteral("  ") + Synopsis() + QLatin1Char('\n');
}

void TCliListCommand::AddOptions(QCommandLineParser& parser) const
{
    QCommandLineOption table(kTable, QStringLiteral("客户资料表"), QStringLiteral("表"), QStringLiteral("cm"));
    parser.addOption(table);
    parser.addOption({kRegion, QStringLiteral("地区；缺省为用户自己的地区"), QStringLiteral("地区编码")});
    parser.addOption({kSubRegions, QStringLiteral("包含下级资料")});
    TCliRows::AddFilterOptions(parser, true);
    parser.addOption({kWhere, QStringLiteral("SQL 条件，与查询生成器给出的相同（只供系统管理员）"), QStringLiteral("条件")});
    parser.addOption({kOrder, QStringLiteral("SQL 排序，ORDER BY 的内容（只供系统管理员）"), QStringLiteral("排序")});
    parser.addOption({kOut, QStringLiteral("输出文件：.csv、.xlsx 或制表符分隔的文本；缺省为标准输出"), QStringLiteral("文件")});
}

int TCliListCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QString table = parser.value(kTable);
    // Only an explicit blank value, such as `--table ""`, reaches this check, because the option
    // defaults to "cm". It is rejected before logging in.
    if (table.trimmed().isEmpty())
        return UsageError(context, QStringLiteral("表名不能为空。"));
    TCliRows::TView view;
    if (const int opened = TCliRows::LogInToView(context, parser.value(kRegion), table, &view); opened != ExitOk)
        return opened;
    TQData* data = context.Data();
    QString where;
    QString order;
    // ReadCondition reports its own errors, so only the exit code is returned here.
    if (!TCliRows::ReadCondition(context, parser, view, table, &where, &order))
        return ExitFailed;
    TDataSet list(data->adocMain());
    // Sub-regions are included only when --sub-regions is given.
    const TListContext scope = TListQuery::ContextOf(data, view.Index, parser.value(kRegion).trimmed(), parser.isSet(kSubRegions));
    const TTableFacts facts = TListQuery::FactsOf(view.Infos, table);
    const TListResult result =
        TListQuery::ComboQuery(data, &list, scope, facts, table.trimmed(), view.Info->FSelectFields, order, where);
    if (!result.Ok) {
        // Without a message from the query, the data set's last error is shown after a generic
        // prefix.
        context.Err((result.Message.isEmpty() ? QStringLiteral("查询失败：") + list.LastError() : result.Message)
                    + QLatin1Char('\n'));
        return ExitFailed;
    }
    return TCliRows::Deliver(context, &list, parser.value(kOut), view) ? ExitOk : ExitFailed;
}
