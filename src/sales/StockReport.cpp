/*
 * Builds the stock report query. itemset is left-joined to Stock on the product name and grouped
 * per product, so a product without Stock rows still gets one row. Each aggregate is wrapped in
 * the dialect's null replacement so that such a product reads 0. A name filter and a below-minimum
 * condition are both optional.
 */
#include "StockReport.h"

#include "core/DBClass.h"
#include "core/SqlText.h"

QString TStockReport::Sql(const TDBClass& dialect, const QString& product, bool belowMinimum)
{
    const QString stock = dialect.IsNullExpr(QStringLiteral("sum(s.nowStock)"), QStringLiteral("0"));
    const QString lower = dialect.IsNullExpr(QStringLiteral("max(s.LowerStock)"), QStringLiteral("0"));
    QString sql = QStringLiteral("select i.Item_Name as ") + dialect.QuoteAlias(QStringLiteral("产品名称")) + QLatin1Char(',')
        + stock + QStringLiteral(" as ") + dialect.QuoteAlias(QStringLiteral("当前库存")) + QLatin1Char(',') + lower
        + QStringLiteral(" as ") + dialect.QuoteAlias(QStringLiteral("库存下限")) + QStringLiteral(",max(s.lastUpdate) as ")
        + dialect.QuoteAlias(QStringLiteral("最后更新"))
        + QStringLiteral(" from itemset i left join Stock s on s.FK_ProductCode=i.Item_Name where 1>0");
    if (!product.isEmpty())
        sql += QStringLiteral(" and i.Item_Name ") + dialect.CaseInsensitiveLike() + QLatin1Char(' ')
            + SqlText::Quoted(QLatin1Char('%') + product + QLatin1Char('%'));
    sql += QStringLiteral(" group by i.Item_ID,i.Item_Name");
    // The having clause repeats the two aggregate expressions rather than their quoted aliases.
    // With a summed stock of 3 and a lower limit of 5 the product is kept; with 0 and 0 it is
    // dropped.
    if (belowMinimum)
        sql += QStringLiteral(" having ") + stock + QStringLiteral("<") + lower;
    return sql + QStringLiteral(" order by i.Item_ID");
}
