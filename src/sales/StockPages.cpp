/*
 * Describes every stock page in one static table and turns a page and a filter into SQL. All()
 * builds the table once; Page(n) takes the entry at position n and falls back to the first entry
 * when n is out of range. PageSql assembles the select, the source table and the filter clauses
 * through pageQuery, expands the {stock} placeholder for the SQL dialect, and unions sales lines
 * onto the in and out histories. ColumnCaption, DateLabel, Preset and NumberText supply the texts
 * and presets that the page view shows.
 */
#include "StockPages.h"

#include "core/DBClass.h"
#include "core/QData.h"
#include "core/SqlText.h"

#include <QHash>

namespace {

using K = TStockEntryKind;

// Placeholder in a page's column list that ExtraColumns() replaces with the product's
// current-stock subquery.
const QString kStock = QStringLiteral("{stock}");
const QString kLineBreak = QStringLiteral("\r\n");

QList<TStockPage> buildPages()
{
    // Pages 3 and 4 show the same read columns: the price and the current stock.
    const QString sameAs3 = QStringLiteral("Item_Price,") + kStock + QStringLiteral(" as nowStock");
    // Entries are listed in order of their numbers, and Page(n) picks by position, so each entry
    // has to stay at the index equal to its Number. The last entry has no caption; its five
    // columns line up with those of pages 5 and 6, which lets PageSql union sales lines onto them.
    return {
        {0, QStringLiteral("功能向导"), QStringLiteral("选择要做的工作。"), {}, {}, {}, {}, {}, {}},
        {1, QStringLiteral("当前库存"), QStringLiteral("查看当前库存。"), QStringLiteral("Stock"),
         QStringLiteral("FK_ProductCode"), {}, QStringLiteral("nowStock,StockMemo,lastUpdate"), {}, {}},
        {2, QStringLiteral("系统盘存"), QStringLiteral("盘点当前库存。"), QStringLiteral("ItemSet"), QStringLiteral("Item_Name"),
         {}, kStock + QStringLiteral(" as OldQty"),
         {{QStringLiteral("checkDate"), K::DateTime, true}, {QStringLiteral("newQty"), K::Quantity, false},
          {QStringLiteral("checkmemo"), K::Text, false}},
         QStringLiteral("StoreCheck")},
        {3, QStringLiteral("进库登记"), QStringLiteral("进库"), QStringLiteral("Itemset"), QStringLiteral("Item_Name"), {}, sameAs3,
         {{QStringLiteral("inDate"), K::DateTime, false}, {QStringLiteral("inQty"), K::Quantity, false},
          {QStringLiteral("orderNo"), K::OrderNo, false}},
         QStringLiteral("StoreIn")},
        {4, QStringLiteral("出库登记"), QStringLiteral("出库"), QStringLiteral("Itemset"), QStringLiteral("Item_Name"), {}, sameAs3,
         {{QStringLiteral("outDate"), K::DateTime, false}, {QStringLiteral("outQty"), K::Quantity, false},
          {QStringLiteral("FK_orderNo"), K::OrderNo, false}},
         QStringLiteral("StoreOut")},
        {5, QStringLiteral("进库查询"), QStringLiteral("进库查询\r\n包含在销售记录中的退货数据"), QStringLiteral("StoreIn"),
         QStringLiteral("FK_ProductCode"), QStringLiteral("inDate"),
         QStringLiteral("inDate,inQty,orderNo billid,operator,'进库记录' 来源"), {}, {}},
        {6, QStringLiteral("出库查询"), QStringLiteral("出库查询\r\n包含在销售记录中的销售数据"), QStringLiteral("StoreOut"),
         QStringLiteral("FK_ProductCode"), QStringLiteral("OutDate"),
         QStringLiteral("outDate,outQty,FK_orderNo billid,operator,'出库记录' 来源"), {}, {}},
        {7, QStringLiteral("盘存查询"), QStringLiteral("盘存查询"), QStringLiteral("StoreCheck"), QStringLiteral("FK_ProductCode"),
         QStringLiteral("checkDate"), QStringLiteral("checkDate,oldQty,newQty,newQty-oldQty as 盈亏,checkmemo,operator"), {}, {}},
        {8, {}, {}, QStringLiteral("gm"), QStringLiteral("fboug1"), QStringLiteral("fdate"),
         QStringLiteral("fdate,abs(fqty),fbillid,femp,'销售记录'"), {}, {}},
    };
}

// Names of the stock columns for when the dictionary has none.
const QHash<QString, QString>& ownCaptions()
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("fk_productcode"), QStringLiteral("产品名称")}, {QStringLiteral("item_name"), QStringLiteral("产品名称")},
        {QStringLiteral("nowstock"), QStringLiteral("当前库存")},       {QStringLiteral("stockmemo"), QStringLiteral("备注")},
        {QStringLiteral("lastupdate"), QStringLiteral("最后更新")},     {QStringLiteral("oldqty"), QStringLiteral("原库存")},
        {QStringLiteral("newqty"), QStringLiteral("盘点数量")},         {QStringLiteral("checkdate"), QStringLiteral("盘点日期")},
        {QStringLiteral("checkmemo"), QStringLiteral("修改原因")},      {QStringLiteral("indate"), QStringLiteral("进库日期")},
        {QStringLiteral("inqty"), QStringLiteral("进库数量")},          {QStringLiteral("orderno"), QStringLiteral("订单号")},
        {QStringLiteral("outdate"), QStringLiteral("出库日期")},        {QStringLiteral("outqty"), QStringLiteral("出库数量")},
        {QStringLiteral("fk_orderno"), QStringLiteral("订单号")},       {QStringLiteral("billid"), QStringLiteral("订单号")},
        {QStringLiteral("operator"), QStringLiteral("操作员")},         {QStringLiteral("item_price"), QStringLiteral("单价")},
    };
    return captions;
}

}  // namespace

// Names match regardless of case, so "newqty" finds newQty.
int TStockPage::EntryIndex(const QString& name) const
{
    for (int i = 0; i < EntryColumns.size(); ++i)
        if (EntryColumns.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QList<TStockPage>& TStockPages::All()
{
    // A function-local static, so the table is built on first use and shared afterwards.
    static const QList<TStockPage> pages = buildPages();
    return pages;
}

const TStockPage& TStockPages::Page(int number)
{
    const QList<TStockPage>& pages = All();
    return number >= 0 && number < pages.size() ? pages.at(number) : pages.first();
}

QString TStockPages::GuideText(int number)
{
    const TStockPage& p = Page(number);
    // The & before the number makes it the mnemonic of a widget showing this text, as in "当前库存(&1)
    // 查看当前库存。".
    return p.Caption + QStringLiteral("(&") + QString::number(p.Number) + QStringLiteral(")    ") + p.Hint;
}

QString TStockPages::ExtraColumns(const TDBClass& dialect, const TStockPage& page)
{
    QString columns = page.ExtraColumns;
    if (columns.contains(kStock)) {
        // The first stock row of the product; 0 when it has none.
        const QString stock = QStringLiteral("(select nowStock from Stock where FK_ProductCode=Item_Name order by id")
            + dialect.LimitClause(1) + QLatin1Char(')');
        // The subquery refers to the outer row's Item_Name, which the ItemSet-based pages 2–4
        // supply; the dialect provides both the one-row limit and the null-to-0 wrapper.
        columns.replace(kStock, dialect.IsNullExpr(stock, QStringLiteral("0")));
    }
    return columns;
}

QString TStockPages::pageQuery(const TDBClass& dialect, const TStockPage& page, const TStockFilter& filter)
{
    QString sql = QStringLiteral("select ") + page.ProductField + QLatin1Char(',') + ExtraColumns(dialect, page)
        + QStringLiteral(" from ") + page.SourceTable + QStringLiteral(" where 1>0");
    if (!page.ProductField.isEmpty()) {
        // Products missing from ItemSet are left out on every page that has a product field.
        sql += kLineBreak + QStringLiteral(" and ") + page.ProductField + QStringLiteral(" in (select Item_Name from ItemSet)");
        // The product text may match anywhere in the name, using the dialect's case-insensitive
        // LIKE: "tea" becomes LIKE '%tea%'.
        if (!filter.Product.isEmpty())
            sql += kLineBreak + QStringLiteral(" and ") + page.ProductField + QLatin1Char(' ')
                + dialect.CaseInsensitiveLike() + QLatin1Char(' ')
                + SqlText::Quoted(QLatin1Char('%') + filter.Product + QLatin1Char('%'));
    }
    if (!page.DateField.isEmpty()) {
        if (filter.UseFrom && filter.From.isValid())
            sql += kLineBreak + QStringLiteral(" and ") + page.DateField + QStringLiteral(">=")
                + SqlText::Quoted(filter.From.toString(QStringLiteral("yyyy-MM-dd")));
        // The upper bound takes in the whole end day: a date D becomes 'D 23:59:59'.
        if (filter.UseTo && filter.To.isValid())
            sql += kLineBreak + QStringLiteral(" and ") + page.DateField + QStringLiteral("<=")
                + SqlText::Quoted(filter.To.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
    }
    return sql;
}

QString TStockPages::PageSql(const TDBClass& dialect, int page, const TStockFilter& filter)
{
    const TStockPage& p = Page(page);
    // The guide page and the sales-line page have no SQL of their own, so they get an empty
    // string.
    if (p.Number == GuidePage || p.Number == SalesLines)
        return QString();
    QString sql = pageQuery(dialect, p, filter);
    // Page 5 adds sales lines with negative fqty and page 6 those with positive fqty; the
    // condition follows the sales query's own filters.
    if (p.Number == 5 || p.Number == 6)
        sql += kLineBreak + QStringLiteral("union ") + pageQuery(dialect, Page(SalesLines), filter)
            + (p.Number == 5 ? QStringLiteral(" and fqty<0") : QStringLiteral(" and fqty>0"));
    // The order by comes after the union, so it sorts the combined rows, newest first.
    if (!p.DateField.isEmpty())
        sql += kLineBreak + QStringLiteral("order by ") + p.DateField + QStringLiteral(" desc");
    return sql;
}

QString TStockPages::ColumnCaption(TQData* data, int page, const QString& field)
{
    const TStockPage& p = Page(page);
    const QString key = field.toLower();
    // Entry columns take their captions from the table the page saves to, and read columns from
    // the table it reads.
    const bool entry = p.EntryIndex(field) >= 0;
    const QString table = (entry ? p.TargetTable : p.SourceTable).toLower();
    // The dictionary is asked only while connected; otherwise, or when it has no name, the
    // built-in captions apply, and then the field name itself.
    if (data && !table.isEmpty() && data->Connected()) {
        const QString shown = data->FieldDisplayName(table, key).trimmed();
        if (!shown.isEmpty())
            return shown;
    }
    return ownCaptions().value(key, field);
}

QString TStockPages::DateLabel(TQData* data, int page)
{
    const TStockPage& p = Page(page);
    if (p.DateField.isEmpty())
        return QString();
    // The date caption followed by 从 labels the start of the range.
    return ColumnCaption(data, page, p.DateField) + QStringLiteral("从");
}

QString TStockPages::Preset(const TStockEntryColumn& column, const QVariant& secondColumn, const QDateTime& now)
{
    switch (column.Kind) {
    case TStockEntryKind::DateTime:
        return now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case TStockEntryKind::Quantity:
        // newQty starts at the second read column, which is the old quantity on page 2, so a
        // stock-take only edits what changed; other quantities and order numbers start at 0, and
        // text entries start empty.
        if (column.Name.compare(QLatin1String("newQty"), Qt::CaseInsensitive) == 0)
            return NumberText(secondColumn);
        return QStringLiteral("0");
    case TStockEntryKind::OrderNo:
        return QStringLiteral("0");
    case TStockEntryKind::Text:
        break;
    }
    return QString();
}

QString TStockPages::NumberText(const QVariant& value)
{
    // Null, invalid and blank values all count as 0.
    if (!value.isValid() || value.isNull() || value.toString().trimmed().isEmpty())
        return QStringLiteral("0");
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    // Numbers get up to 15 significant digits without trailing zeros: "12.50" gives 12.5, and
    // "3.0" gives 3. Text that is not a number comes back unchanged.
    return ok ? QString::number(d, 'g', 15) : value.toString();
}
