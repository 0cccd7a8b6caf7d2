/*
 * Runs a saved query scheme on the customer table cm. TQuickQuery finds the scheme by name or ID,
 * substitutes --params into its condition, and then either counts the matching customers or lists
 * them. The list path uses ComboQuery with the scheme's condition as the where text and no order.
 * Its region is always empty, and sub-regions are included only with the SeeSubRegions right.
 */
#include "CliQueryCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "query/ListQuery.h"
#include "query/QuickQuery.h"

#include <QCommandLineParser>

namespace {

const QString kScheme = QStringLiteral("scheme");
const QString kParams = QStringLiteral("params");
const QString kCount = QStringLiteral("count");
const QString kOut = QStringLiteral("out");

}  // namespace

TCliQueryCommand::TCliQueryCommand()
    : TCliCommand(QStringLiteral("query"),
                  QStringLiteral("运行保存的查询方案（与快捷查询按钮相同的参数规则和查询范围），列出客户或只给出人数。"))
{
}

QString TCliQueryCommand::Synopsis() const
{
    return QStringLiteral("query --scheme 名称|ID [--params \"参数1,参数2\"] [--count] [--out 文件]");
}

void TCliQueryCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kScheme, QStringLiteral("查询方案的名称或 ID"), QStringLiteral("名称|ID")});
    parser.addOption({kParams, QStringLiteral("方案的参数，以逗号分隔（含空格的参数用双引号括起）"), QStringLiteral("参数")});
    parser.addOption({kCount, QStringLiteral("只输出符合条件的客户人数（与自动提醒相同）")});
    parser.addOption({kOut, QStringLiteral("输出文件：.csv、.xlsx 或制表符分隔的文本；缺省为标准输出"), QStringLiteral("文件")});
}

int TCliQueryCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QString name = parser.value(kScheme).trimmed();
    if (name.isEmpty())
        return UsageError(context, QStringLiteral("请用 --scheme 指定查询方案。"));
    // The conflict is checked before logging in.
    if (parser.isSet(kCount) && parser.isSet(kOut))
        return UsageError(context, QStringLiteral("--count 只输出人数，不能与 --out 同时使用。"));
    const QString table = QStringLiteral("cm");
    TCliRows::TView view;
    if (const int opened = TCliRows::LogInToView(context, QString(), table, &view); opened != ExitOk)
        return opened;
    TQData* data = context.Data();

    TQueryScheme scheme;
    if (!TQuickQuery::FindSchemeByName(data, name, &scheme)) {
        context.Err(QStringLiteral("没有查询方案 %1。\n").arg(name));
        return ExitFailed;
    }
    QString condition = scheme.Condition;
    QString caption = scheme.Name;
    // Markers are counted in the scheme's raw condition. Substitution runs when there are markers
    // or when --params is given, so stray parameters on a scheme without markers still reach
    // ApplyQuickParameters.
    const int markers = int(TQuickQuery::MarkersIn(condition).size());
    if (markers > 0 || parser.isSet(kParams)) {
        QString error;
        if (!TQuickQuery::ApplyQuickParameters(scheme.Condition, parser.value(kParams), TQuickQuery::ModeOf(data),
                                               &condition, &caption, &error))
            return UsageError(context, error + QStringLiteral("方案“%1”需要 %2 个参数（--params）。").arg(scheme.Name).arg(markers));
    }

    const bool subRegions = data->HasOtherRight(TOtherRight::SeeSubRegions);
    if (parser.isSet(kCount)) {
        // The count is built from the condition alone via CountSql, without the view scope or
        // subRegions. A negative result means the query failed.
        const qint64 n = TQuickQuery::Count(data, TQuickQuery::CountSql(data, condition));
        if (n < 0) {
            context.Err(QStringLiteral("查询失败，原因见日志。\n"));
            return ExitFailed;
        }
        context.Out(QString::number(n) + QLatin1Char('\n'));
        return ExitOk;
    }
    TDataSet list(data->adocMain());
    const TListContext scope = TListQuery::ContextOf(data, view.Index, QString(), subRegions);
    // The order is passed empty and the substituted condition serves as the where text.
    const TListResult result = TListQuery::ComboQuery(data, &list, scope, TListQuery::FactsOf(view.Infos, table), table,
                                                      view.Info->FSelectFields, QString(), condition);
    if (!result.Ok) {
        context.Err((result.Message.isEmpty() ? QStringLiteral("查询失败：") + list.LastError() : result.Message)
                    + QLatin1Char('\n'));
        return ExitFailed;
    }
    return TCliRows::Deliver(context, &list, parser.value(kOut), view) ? ExitOk : ExitFailed;
}
