/*
 * Runs the command-line quick find. After logging in to the table view, it copies the name, phone,
 * work unit, type and card options into a TQuickFindInput and adds any field/operator/value
 * condition read by TCliRows. Both go to TListQuery::QuickFind, with the same scope builder the
 * list command uses. The rows land in a TDataSet on the main connection, and TCliRows::Deliver
 * writes them to standard output or to the --out file. Any failure returns ExitFailed, or the code
 * LogInToView gave.
 */
#include "CliFindCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "query/ListFilter.h"
#include "query/ListQuery.h"

#include <QCommandLineParser>

namespace {

// These keys are used both to register the options and to read them back from the parser, so a
// renamed key must stay the same in both places.
const QString kName = QStringLiteral("name");
const QString kTel = QStringLiteral("tel");
const QString kWorkUnit = QStringLiteral("work-unit");
const QString kType = QStringLiteral("type");
const QString kCard = QStringLiteral("card");
const QString kTable = QStringLiteral("table");
const QString kRegion = QStringLiteral("region");
const QString kWholeDb = QStringLiteral("whole-db");
const QString kPrefix = QStringLiteral("prefix");
const QString kFuzzy = QStringLiteral("fuzzy");
const QString kOut = QStringLiteral("out");

}  // namespace

TCliFindCommand::TCliFindCommand()
    : TCliCommand(QStringLiteral("find"),
                  QStringLiteral("列出主窗口会显示的行（同样的地区、查询范围和行数上限），第一行是列名。"))
{
}

QString TCliFindCommand::Synopsis() const
{
    return QStringLiteral(
        "find [--name 姓名] [--tel 电话] [--work-unit 单位] [--type 类型] [--card 卡号] [--table 表]\n"
        "       [--region 地区编码] [--whole-db] [--prefix] [--fuzzy]\n"
        "       [--field 字段 [--op 比较] [--value 值]]… [--out 文件]\n"
        "       （--whole-db 全程检索；--prefix 关闭精确查询；--fuzzy 模糊查询；\n"
        "        --out 以 .csv 或 .xlsx 结尾时写成该格式，否则写制表符分隔的文本）");
}

void TCliFindCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kName, QStringLiteral("姓名"), QStringLiteral("姓名")});
    parser.addOption({kTel, QStringLiteral("电话"), QStringLiteral("电话")});
    parser.addOption({kWorkUnit, QStringLiteral("单位"), QStringLiteral("单位")});
    parser.addOption({kType, QStringLiteral("类型"), QStringLiteral("类型")});
    parser.addOption({kCard, QStringLiteral("卡号"), QStringLiteral("卡号")});
    // The default value "cm" means that leaving out --table reads the customer table.
    QCommandLineOption table(kTable, QStringLiteral("客户资料表"), QStringLiteral("表"), QStringLiteral("cm"));
    parser.addOption(table);
    parser.addOption({kRegion, QStringLiteral("地区；缺省为用户自己的地区"), QStringLiteral("地区编码")});
    parser.addOption({kWholeDb, QStringLiteral("全程检索")});
    parser.addOption({kPrefix, QStringLiteral("关闭精确查询（按开头查找）")});
    parser.addOption({kFuzzy, QStringLiteral("模糊查询")});
    TCliRows::AddFilterOptions(parser, false);
    parser.addOption({kOut, QStringLiteral("输出文件：.csv、.xlsx 或制表符分隔的文本；缺省为标准输出"), QStringLiteral("文件")});
}

int TCliFindCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QString table = parser.value(kTable);
    TCliRows::TView view;
    // LogInToView fills view (Index, Infos, Info), which the scope, the facts and the select
    // fields below rely on. Any code other than ExitOk is passed on unchanged.
    if (const int opened = TCliRows::LogInToView(context, parser.value(kRegion), table, &view); opened != ExitOk)
        return opened;
    TQData* data = context.Data();
    TQuickFindInput input;
    input.CardNo = parser.value(kCard);
    input.Name = parser.value(kName);
    input.Tel = parser.value(kTel);
    input.WorkUnit = parser.value(kWorkUnit);
    input.Type = parser.value(kType);
    input.SearchAll = parser.isSet(kWholeDb);
    // Exact search is the default; only --prefix switches it off.
    input.Exact = !parser.isSet(kPrefix);
    input.Fuzzy = parser.isSet(kFuzzy);
    // The filter exists only as the target of ReadFilter. Its Condition() becomes the extra
    // condition of the quick find.
    TListFilter filter(nullptr, {});
    if (!TCliRows::ReadFilter(context, parser, view, table, &filter))
        return ExitFailed;
    input.Condition = filter.Condition();
    // The user's rights travel with the request, so QuickFind itself decides what --whole-db may
    // do; the command does not check it here.
    input.HasSearchAllRight = data->HasOtherRight(TOtherRight::SearchAllCustomers);
    input.IsAdministrator = data->HasOtherRight(TOtherRight::Administrator);
    TDataSet list(data->adocMain());
    // Sub-regions are always passed as true here. In the list command, --sub-regions decides this
    // instead.
    const TListContext scope = TListQuery::ContextOf(data, view.Index, parser.value(kRegion).trimmed(), true);
    const TTableFacts facts = TListQuery::FactsOf(view.Infos, table);
    const TListResult result = TListQuery::QuickFind(&list, scope, facts, table.trimmed(), view.Info->FSelectFields, input);
    if (!result.Ok) {
        // An empty message from the query falls back to a generic failure text.
        context.Err((result.Message.isEmpty() ? QStringLiteral("查询失败") : result.Message) + QLatin1Char('\n'));
        return ExitFailed;
    }
    return TCliRows::Deliver(context, &list, parser.value(kOut), view) ? ExitOk : ExitFailed;
}
