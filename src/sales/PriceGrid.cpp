/*
 * Holds one price window's state in memory. Load fills the region and product lists and the stored
 * prices. Cell shows the text typed into a cell if there is one, else the stored price, else the
 * product's default; SetCell records typed text. Save logs the cells whose typed text differs from
 * what they showed, then writes every cell, typed or not, in one transaction. It replaces the
 * stored prices and forgets the typed texts only after the commit. Cell, SetCell and Save work by
 * the positions of the lists Load read, so Load comes first.
 */
#include "PriceGrid.h"

#include "core/DataSet.h"
#include "core/DataSetValues.h"
#include "core/DatabaseErrorText.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"

const QString TPriceGrid::SaveFailed = QStringLiteral("本次修改无效！");

namespace {

// A null stored price gives an empty text, so a pair stored as null shows an empty cell instead of
// the product's default.
QString priceText(const QVariant& price)
{
    return TDataSetValues::IsNull(price) ? QString() : TDataSetValues::MoneyText(TDataSetValues::ToFloat(price));
}

}  // namespace

TPriceGrid::TPriceGrid(TQData* data)
    : FData(data)
{
}

bool TPriceGrid::fail(const QString& where, const QString& error)
{
    FLastError = error;
    WriteLog(QStringLiteral("TPriceGrid.") + where + QStringLiteral(": ") + error);
    return false;
}

// Clears everything first, typed texts included. A failing query returns at once and leaves the
// lists filled only up to that query.
bool TPriceGrid::Load()
{
    FRegions.clear();
    FProducts.clear();
    FStored.clear();
    FCells.clear();
    TDataSet q(FData->adocMain());
    q.SetSQL(QStringLiteral("select Dept_name,Dept_code from dept_info order by Dept_code"));
    if (!q.Open())
        return fail(QStringLiteral("Load"), q.LastError());
    for (int row = 0; row < q.RecordCount(); ++row)
        FRegions.append({q.Value(row, 0).toString(), q.Value(row, 1).toString()});
    q.SetSQL(QStringLiteral("select Item_name,Item_ID,Item_Price from itemset order by Item_id"));
    if (!q.Open())
        return fail(QStringLiteral("Load"), q.LastError());
    for (int row = 0; row < q.RecordCount(); ++row)
        FProducts.append({q.Value(row, 0).toString(), q.Value(row, 1).toLongLong(), q.Value(row, 2)});
    // The earliest row of a pair counts when an older save left several.
    q.SetSQL(QStringLiteral("select Dept_code,Item_id,Price from dept_Itemset order by Dept_code,Item_id,id"));
    if (!q.Open())
        return fail(QStringLiteral("Load"), q.LastError());
    // Rows come ordered by id within each pair, so of (A,1,5.00) with id 3 and (A,1,6.00) with id
    // 7 only 5.00 is kept.
    for (int row = 0; row < q.RecordCount(); ++row) {
        const TKey key(q.Value(row, 0).toString(), q.Value(row, 1).toLongLong());
        if (!FStored.contains(key))
            FStored.insert(key, q.Value(row, 2));
    }
    return true;
}

QString TPriceGrid::DefaultText(int product) const
{
    return priceText(FProducts.value(product).Price);
}

// Example: with a stored 10 and a product default of 8, the cell shows the typed "12" while there
// is one, else 10 as MoneyText formats it. With no stored row it shows the default. Indexes out of
// range give an empty text.
QString TPriceGrid::Cell(int region, int product) const
{
    if (region < 0 || region >= FRegions.size() || product < 0 || product >= FProducts.size())
        return QString();
    const TKey key(FRegions.at(region).Code, FProducts.at(product).Id);
    if (const auto typed = FCells.constFind(key); typed != FCells.constEnd())
        return *typed;
    if (const auto stored = FStored.constFind(key); stored != FStored.constEnd())
        return priceText(*stored);
    return DefaultText(product);
}

// An empty text is kept as typed, so Save stores null for it rather than the default.
void TPriceGrid::SetCell(int region, int product, const QString& text)
{
    if (region < 0 || region >= FRegions.size() || product < 0 || product >= FProducts.size())
        return;
    FCells.insert(TKey(FRegions.at(region).Code, FProducts.at(product).Id), text.trimmed());
}

bool TPriceGrid::MayWrite(const TQData* data)
{
    return data->HasOtherRight(TOtherRight::Administrator) || data->HasOtherRight(TOtherRight::SystemManagement)
        || data->HasTableRight(QStringLiteral("itemset"), 2);
}

bool TPriceGrid::Save()
{
    if (!MayWrite(FData))
        return fail(QStringLiteral("Save"), DatabaseErrorText::NoRight);
    // The cells typed over, as the log names them.
    QStringList changes;
    for (int r = 0; r < FRegions.size(); ++r)
        for (int p = 0; p < FProducts.size(); ++p) {
            const TKey key(FRegions.at(r).Code, FProducts.at(p).Id);
            const auto typed = FCells.constFind(key);
            if (typed == FCells.constEnd())
                continue;
            const auto stored = FStored.constFind(key);
            const QString before = stored != FStored.constEnd() ? priceText(*stored) : DefaultText(p);
            bool number = false;
            const double price = typed->toDouble(&number);
            // An empty typed text matches only an empty old text. A number matches an old text of
            // equal value, so "10" over "10.00" is no change. A non-number counts as a change, but
            // the write loop below then fails before anything is logged.
            const bool same = typed->isEmpty() ? before.isEmpty() : number && !before.isEmpty() && price == before.toDouble();
            if (!same)
                changes << FRegions.at(r).Name + QLatin1Char('/') + FProducts.at(p).Name + QLatin1Char(':') + before
                        + QStringLiteral("→") + *typed;
        }
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun())
        return fail(QStringLiteral("Save"), guard.LastError());
    TDataSet statement(FData->adocMain());
    // Writes are recorded in a copy, so a failing save leaves FStored as it was.
    QHash<TKey, QVariant> saved = FStored;
    for (int r = 0; r < FRegions.size(); ++r) {
        for (int p = 0; p < FProducts.size(); ++p) {
            const TKey key(FRegions.at(r).Code, FProducts.at(p).Id);
            // Untouched cells are written too. A pair without a stored row gets a row holding the
            // default text it showed, so after a save that pair no longer follows the product's
            // Item_Price.
            const QString text = Cell(r, p);
            QVariant price;
            if (!text.isEmpty()) {
                bool ok = false;
                price = text.toDouble(&ok);
                if (!ok)
                    return fail(QStringLiteral("Save"), QStringLiteral("%1/%2: %3").arg(key.first, FProducts.at(p).Name, text));
            }
            if (saved.contains(key)) {
                statement.SetSQL(QStringLiteral("update dept_Itemset set Price=? where Dept_code=? and Item_id=?"));
                statement.SetParams({price, key.first, key.second});
            } else {
                statement.SetSQL(QStringLiteral("insert into dept_Itemset (Dept_code,Item_id,Price) values (?,?,?)"));
                statement.SetParams({key.first, key.second, price});
            }
            if (!statement.ExecSQL())
                return fail(QStringLiteral("Save"), statement.LastError());
            saved.insert(key, price);
        }
    }
    if (!guard.Commit())
        return fail(QStringLiteral("Save"), guard.LastError());
    FStored = saved;
    FCells.clear();
    if (!changes.isEmpty())
        FData->AddLog(FData->CutToColumnLength(QStringLiteral("修改销售点产品价格：") + changes.join(QStringLiteral("；")),
                                               QStringLiteral("syslog"), QStringLiteral("foperation")),
                      TOpMode::opUpdate);
    return true;
}

// A single delete of all rows. The typed texts are dropped too, so the next fill shows only
// product defaults.
bool TPriceGrid::ResetToDefaults()
{
    if (!MayWrite(FData))
        return fail(QStringLiteral("ResetToDefaults"), DatabaseErrorText::NoRight);
    TDataSet statement(FData->adocMain());
    statement.SetSQL(QStringLiteral("delete from dept_Itemset"));
    if (!statement.ExecSQL())
        return fail(QStringLiteral("ResetToDefaults"), statement.LastError());
    FStored.clear();
    FCells.clear();
    FData->AddLog(QStringLiteral("恢复销售点产品价格的缺省值"), TOpMode::opUpdate);
    return true;
}
