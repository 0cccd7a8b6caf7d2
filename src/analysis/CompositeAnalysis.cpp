/*
 * Builds and runs the composite sales analysis: for each group and store of a region's customers
 * in a period, the quantity of each product, followed by one row with the store's money total.
 * Columns() reads the group, store and money columns from system options and falls back to
 * DefaultColumns(). BuildSql validates the request, checks each column against gm's catalogue and
 * composes a union query. Run builds the SQL, opens it into the caller's dataset and logs every
 * failure with logPrefix.
 */
#include "CompositeAnalysis.h"

#include "AnalysisQuery.h"

#include "core/ColumnCatalog.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "query/ListQuery.h"


namespace {

// A column of gm the installation named, checked against the catalogue: its quoted,
// qualified name; empty with *error (naming it) when gm has no such column.
QString checkColumn(const TColumnCatalog& catalog, const QString& column, const QString& role, const QString& option,
                    QString* error)
{
    // Only gm is searched. A name containing a dot is refused even when it resolves, so each
    // option must name a bare column.
    const TColumnCatalog::TItem item = catalog.Resolve(column, {QStringLiteral("gm")});
    if (item.Ok && !column.contains(QLatin1Char('.')))
        return catalog.Qualified(item);
    *error = QStringLiteral("销售记录表(gm)中没有字段“%1”（综合分析的%2字段，系统选项 %3）。").arg(column, role, option);
    return QString();
}

}  // namespace

TCompositeColumns TCompositeAnalysis::DefaultColumns()
{
    return {QStringLiteral("femp"), QStringLiteral("fzgname"), QStringLiteral("fgetmoney")};
}

TCompositeColumns TCompositeAnalysis::Columns(TQData* data)
{
    const TCompositeColumns d = DefaultColumns();
    if (!data)
        return d;
    auto read = [data](const QString& option, const QString& fallback) {
        // A blank or whitespace-only option falls back to the default.
        const QString v = data->Option(option).trimmed();
        return v.isEmpty() ? fallback : v;
    };
    return {read(GroupOption(), d.Group), read(StoreOption(), d.Store), read(MoneyOption(), d.Money)};
}

QString TCompositeAnalysis::BuildSql(TQData* data, const TCompositeColumns& columns, const TCompositeRequest& request,
                                     QString* error)
{
    // Only the first failing check sets the message; the later checks are not run.
    QString problem;
    if (!data || !data->Dialect())
        problem = QStringLiteral("没有连接数据库。");
    else if (!request.From.isValid() || !request.To.isValid())
        problem = QStringLiteral("请输入有效的分析时间。");
    else if (request.RegionCode.trimmed().isEmpty())
        problem = QStringLiteral("请选择要分析的地区。");
    QString g;
    QString s;
    QString m;
    if (problem.isEmpty()) {
        // The first missing column is the one reported.
        const TColumnCatalog catalog = TColumnCatalog::Of(data);
        // The columns are checked in the order group, store, money, and g, s and m hold the
        // qualified names used in the SQL.
        g = checkColumn(catalog, columns.Group, QStringLiteral("组别"), GroupOption(), &problem);
        if (problem.isEmpty())
            s = checkColumn(catalog, columns.Store, QStringLiteral("药店"), StoreOption(), &problem);
        if (problem.isEmpty())
            m = checkColumn(catalog, columns.Money, QStringLiteral("回款额"), MoneyOption(), &problem);
    }
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return QString();
    }
    const TDBClass* dialect = data->Dialect();

    // The lines of the region's customers (their subtree; the user's own scope; not in
    // the recycle bin) sold in the period, narrowed by the query window's condition.
    QStringList where;
    const QString region = TQData::RegionFilter(request.RegionCode.trimmed(), true, QStringLiteral("gm.fcm_areaname"));
    // A blank region filter adds no condition.
    if (!region.trimmed().isEmpty())
        where << region.trimmed();
    where << TAnalysisQuery::PeriodCondition(dialect, QStringLiteral("gm"), request.From, request.To);
    where << QStringLiteral("cm.fdelete=0");
    // The scope filter and the condition are put in parentheses so that an "or" inside them cannot
    // bind with the surrounding "and"s.
    if (!data->ScopeFilter.trimmed().isEmpty())
        where << QLatin1Char('(') + data->ScopeFilter.trimmed() + QLatin1Char(')');
    if (!request.Condition.trimmed().isEmpty())
        where << QLatin1Char('(') + TListQuery::UnwrapMarkerBlocks(request.Condition, QStringLiteral("gm")) + QLatin1Char(')');
    // Both halves of the union share this from clause, so they read the same lines.
    const QString from = QStringLiteral(" from gm inner join cm on cm.cm_areaname=gm.fcm_areaname and cm.cm_id=gm.fcm_id")
                         + QStringLiteral("\r\n where ") + where.join(QStringLiteral(" and "));

    // The first half sums quantity per group, store and product with k = 0. The second sums money
    // per group and store, with MoneyRowCaption as the product and k = 1. Ordering by grp, store,
    // k, then product places each store's money row after its product rows: (A, X, P1, qty), (A,
    // X, P2, qty), (A, X, caption, money). The money total therefore appears in the 数量 column.
    return QStringLiteral("select grp as ") + dialect->QuoteAlias(QStringLiteral("组别")) + QStringLiteral(", store as ")
           + dialect->QuoteAlias(QStringLiteral("药店名称")) + QStringLiteral(", product as ")
           + dialect->QuoteAlias(QStringLiteral("产品名称")) + QStringLiteral(", qty as ")
           + dialect->QuoteAlias(QStringLiteral("数量")) + QStringLiteral(" from (\r\n")
           + QStringLiteral("select ") + g + QStringLiteral(" as grp, ") + s + QStringLiteral(" as store, gm.fboug1 as product, sum(gm.fqty) as qty, 0 as k")
           + from + QStringLiteral("\r\n group by ") + g + QStringLiteral(", ") + s + QStringLiteral(", gm.fboug1")
           + QStringLiteral("\r\nunion all\r\nselect ") + g + QStringLiteral(", ") + s + QStringLiteral(", ")
           + SqlText::Quoted(MoneyRowCaption()) + QStringLiteral(", sum(") + m + QStringLiteral("), 1") + from
           + QStringLiteral("\r\n group by ") + g + QStringLiteral(", ") + s + QStringLiteral("\r\n) t order by ")
           + dialect->OrderNullsLow(QStringLiteral("grp"), false) + QStringLiteral(", ")
           + dialect->OrderNullsLow(QStringLiteral("store"), false) + QStringLiteral(", k, ")
           + dialect->OrderNullsLow(QStringLiteral("product"), false);
}

bool TCompositeAnalysis::Run(TQData* data, const TCompositeRequest& request, TDataSet* result, QString* error,
                             const QString& logPrefix)
{
    QString problem;
    // The columns are read from the options again on each run.
    const QString sql = BuildSql(data, Columns(data), request, &problem);
    if (sql.isEmpty()) {
        WriteLog(logPrefix + problem);
        if (error)
            *error = problem;
        return false;
    }
    result->Close();
    result->SetSQL(sql);
    if (!result->Open()) {
        // The log gets the driver's error and the SQL, while the caller only gets a generic
        // message.
        WriteLog(logPrefix + result->LastError() + QStringLiteral("***") + sql);
        if (error)
            *error = QStringLiteral("分析过程出现错误");
        return false;
    }
    // All rows are read before returning.
    result->FetchAll();
    return true;
}
