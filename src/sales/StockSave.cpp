/*
 * Checks and stores the rows of a storing stock page. Save looks up the page and refuses users
 * without the stock right. It then runs Check to pick the rows that change something, opens one
 * write transaction and calls storeRow for each picked row. storeRow inserts the history record,
 * has EnsureStockRow create a missing Stock row, then updates nowStock through exec. The field
 * pointer passed down always names the column being written, for the log; the changed flag turns a
 * stock-taking mismatch into a refusal of that row instead of a save failure.
 */
#include "StockSave.h"

#include "StockPages.h"
#include "core/DataSet.h"
#include "core/DataSetValues.h"
#include "core/DatabaseErrorText.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TransactionGuard.h"

#include <cmath>

const QString TStockSave::BadDate = QStringLiteral("日期格式不正确");
const QString TStockSave::BadNumber = QStringLiteral("数字格式不正确");
const QString TStockSave::NeedReason = QStringLiteral("请输入修改原因");
const QString TStockSave::SaveFailed = QStringLiteral("无法保存数据");
const QString TStockSave::StockChanged = QStringLiteral("当前库存已经改变，请刷新后重新盘点");

namespace {

const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Ok stays false, so callers stop and focus the named cell.
TStockSaveResult refused(int row, int column, const QString& message)
{
    TStockSaveResult r;
    r.Row = row;
    r.Column = column;
    r.Message = message;
    return r;
}

// Empty text is accepted as null; anything else must parse as a 64-bit whole number. "12" gives
// 12, while "1.5" or "abc" fail and leave *value untouched.
bool readOrderNo(const QString& text, QVariant* value)
{
    if (text.isEmpty()) {
        *value = QVariant();
        return true;
    }
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        *value = n;
    return ok;
}

// The value bound for an entry cell (checked before).
QVariant boundValue(const TStockEntryColumn& column, const QString& text)
{
    switch (column.Kind) {
    case TStockEntryKind::DateTime:
        // Date-time cells are normalised, so any form ParseDateText accepts is stored as
        // "yyyy-MM-dd HH:mm:ss" text.
        return TDataSetValues::ParseDateText(text).toString(kStamp);
    case TStockEntryKind::Quantity:
        // Check has already rejected non-numbers, so the 0 a failed conversion would give is not
        // reached from Save.
        return text.toDouble();
    case TStockEntryKind::OrderNo: {
        QVariant v;
        readOrderNo(text, &v);
        return v;
    }
    case TStockEntryKind::Text:
        break;
    }
    return text;
}

// The index of the page's quantity column (newQty, inQty, outQty).
int quantityColumn(const TStockPage& page)
{
    for (int i = 0; i < page.EntryColumns.size(); ++i)
        if (page.EntryColumns.at(i).Kind == TStockEntryKind::Quantity)
            return i;
    return -1;
}

bool sameNumber(double a, double b)
{
    // Counts within 1e-9 count as equal, so 5 and 5.0000000001 are treated as unchanged.
    return std::fabs(a - b) < 1e-9;
}

}  // namespace

TStockSave::TStockSave(TQData* data)
    : FData(data)
{
}

// Cells are trimmed before every test. The first bad cell, in row then column order, ends the
// check with its position, and `stored` is then incomplete.
TStockSaveResult TStockSave::Check(const TStockPage& page, const QList<TStockEntryRow>& rows, QList<int>* stored)
{
    stored->clear();
    const int quantity = quantityColumn(page);
    const int memo = page.EntryIndex(QStringLiteral("checkmemo"));
    for (int r = 0; r < rows.size(); ++r) {
        const TStockEntryRow& row = rows.at(r);
        for (int c = 0; c < page.EntryColumns.size(); ++c) {
            // value(c) gives an empty string when a row has fewer texts than columns. That passes
            // as an empty order number or text but fails the quantity test.
            const QString text = row.Values.value(c).trimmed();
            QVariant ignored;
            bool ok = true;
            switch (page.EntryColumns.at(c).Kind) {
            case TStockEntryKind::DateTime:
                if (!TDataSetValues::ParseDateText(text).isValid())
                    return refused(r, c, BadDate);
                break;
            case TStockEntryKind::Quantity:
                text.toDouble(&ok);
                break;
            case TStockEntryKind::OrderNo:
                ok = readOrderNo(text, &ignored);
                break;
            case TStockEntryKind::Text:
                break;
            }
            if (!ok)
                return refused(r, c, BadNumber);
        }
        // A page without a quantity column puts no row into `stored`.
        if (quantity < 0)
            continue;
        const double value = row.Values.value(quantity).trimmed().toDouble();
        // For example, in stock-taking with a second column of 12, a count of 12 is skipped, while
        // 10 needs a non-empty checkmemo. On goods in or out, 0 is skipped, and 5 or -3 are
        // stored.
        if (memo >= 0) {
            // Stock-taking: only a count that differs, and then with its reason.
            if (sameNumber(value, TDataSetValues::ToFloat(row.Second)))
                continue;
            if (row.Values.value(memo).trimmed().isEmpty())
                return refused(r, memo, NeedReason);
        } else if (sameNumber(value, 0)) {
            continue;
        }
        stored->append(r);
    }
    TStockSaveResult ok;
    ok.Ok = true;
    // Stored equals the number of records Save writes when it succeeds.
    ok.Stored = stored->size();
    return ok;
}

bool TStockSave::MayStore(const TQData* data)
{
    return data->HasOtherRight(TOtherRight::Stock);
}

QString TStockSave::StoreCode()
{
    return FData->OpenScalar(QStringLiteral("select emp_storecode from emp_info where emp_code=")
                             + SqlText::Quoted(FData->LoginName))
        .toString();
}

TStockSaveResult TStockSave::Save(int page, const QList<TStockEntryRow>& rows, const QDateTime& now)
{
    // Page maps unknown numbers to page 0, which stores nothing, so Save returns Ok with Stored 0
    // for them.
    const TStockPage& p = TStockPages::Page(page);
    if (!p.Stores()) {
        TStockSaveResult nothing;
        nothing.Ok = true;
        return nothing;
    }
    // The right is checked before any cell, so a refused user gets no cell focus (Row stays -1).
    if (!MayStore(FData)) {
        TStockSaveResult refused;
        refused.Refused = true;
        refused.Message = DatabaseErrorText::NoRight;
        return refused;
    }
    QList<int> stored;
    TStockSaveResult result = Check(p, rows, &stored);
    // With nothing to store, Check's result is returned and no transaction is opened.
    if (!result.Ok || stored.isEmpty())
        return result;

    // The store code and stamp are read once, and every row of this save shares them.
    const QString store = StoreCode();
    const QString stamp = now.toString(kStamp);
    // field starts at FK_ProductCode, so a failing begin or commit is logged under it.
    QString field = QStringLiteral("FK_ProductCode");
    QString error;
    // The write lock first (SQLite): the old counts checked below cannot change before
    // the new ones are written.
    TTransactionGuard guard(FData->adocMain(), TTransactionGuard::TBegin::Write);
    bool ok = guard.Begun();
    if (!ok)
        error = guard.LastError();
    bool changed = false;
    int i = 0;
    // The loop stops after the first failing row, leaving i one past it. With stored {0,3,4} and a
    // mismatch on row 3, i is 2 and stored.at(1) is 3.
    for (; ok && i < stored.size(); ++i)
        ok = storeRow(p, rows.at(stored.at(i)), store, stamp, &field, &error, &changed);
    // A count mismatch rolls back every earlier row too. It is reported as a refusal of that row's
    // quantity cell and is not logged.
    if (changed) {
        guard.Rollback();
        return refused(stored.at(i - 1), quantityColumn(p), StockChanged);
    }
    // A failing commit is handled like a failing statement.
    if (ok && !guard.Commit()) {
        ok = false;
        error = guard.LastError();
    }
    if (!ok) {
        guard.Rollback();
        // The error from exec carries the failing SQL after the database message.
        WriteLog(QStringLiteral("SaveData: ") + field + QStringLiteral("\r\n") + error);
        TStockSaveResult failed;
        failed.Message = SaveFailed;
        return failed;
    }
    // The success result is Check's, so Stored is the number of rows written.
    return result;
}

bool TStockSave::EnsureStockRow(TQData* data, const QString& product, const QString& store, QString* error,
                                QString* field)
{
    if (field)
        *field = QStringLiteral("FK_ProductCode");
    // Counts the product's Stock rows with a bound parameter. It returns false only when the query
    // fails; *none reports whether there are zero rows.
    const auto missing = [&](bool* none) {
        TDataSet find(data->adocMain());
        find.SetSQL(QStringLiteral("select count(*) from Stock where FK_ProductCode=?"));
        find.SetParams({product});
        if (!find.Open()) {
            *error = find.LastError();
            return false;
        }
        *none = TDataSetValues::ToInteger(find.Value(0, 0)) == 0;
        return true;
    };
    bool none = false;
    if (!missing(&none))
        return false;
    // When the row already exists nothing is written, and field stays FK_ProductCode.
    if (!none)
        return true;
    // Checked again under a lock of the product's name: of two transactions creating
    // the row at once, the second finds the first one's.
    // SQLite's write transaction serialises every writer already; the server locks the
    // name itself (a transaction-scoped advisory lock).
    if (!data->FileMode()) {
        TDataSet statement(data->adocMain());
        // The lock key is "stock:" plus the product name. It is held until the caller's
        // transaction ends, so this only serialises inside a transaction.
        statement.SetSQL(QStringLiteral("select pg_advisory_xact_lock(hashtext(?))"));
        statement.SetParams({QStringLiteral("stock:") + product});
        if (!statement.Open()) {
            *error = statement.LastError();
            return false;
        }
        if (!missing(&none))
            return false;
        if (!none)
            return true;
    }
    // field becomes LowerStock only for the insert, so a failing insert is logged under it.
    if (field)
        *field = QStringLiteral("LowerStock");
    TDataSet insert(data->adocMain());
    // The new row starts at stock 0, and storeRow's following update then sets, adds or subtracts.
    insert.SetSQL(QStringLiteral("insert into Stock (FK_StoreCode,FK_ProductCode,nowStock,LowerStock) values (?,?,0,0)"));
    insert.SetParams({store, product});
    if (insert.ExecSQL())
        return true;
    *error = insert.LastError();
    return false;
}

bool TStockSave::storeRow(const TStockPage& page, const TStockEntryRow& row, const QString& store,
                          const QString& stamp, QString* field, QString* error, bool* changed)
{
    // Every record starts with the product, the store and the login name as operator.
    QStringList columns{QStringLiteral("FK_ProductCode"), QStringLiteral("FK_StoreCode"), QStringLiteral("operator")};
    QVariantList values{row.Product, store, FData->LoginName};
    const bool checking = page.EntryIndex(QStringLiteral("checkmemo")) >= 0;
    // Stock-taking also stores the shown old count, so the record holds both the count before and
    // the count after.
    if (checking) {
        columns << QStringLiteral("oldQty");
        values << TDataSetValues::ToFloat(row.Second);
    }
    const int quantity = quantityColumn(page);
    for (int c = 0; c < page.EntryColumns.size(); ++c) {
        const TStockEntryColumn& column = page.EntryColumns.at(c);
        *field = column.Name;
        columns << column.Name;
        QVariant value = boundValue(column, row.Values.value(c).trimmed());
        if (column.Kind == TStockEntryKind::Text)
            value = FData->CutToColumnLength(value.toString(), page.TargetTable.toLower(), column.Name.toLower());
        values << value;
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    if (!exec(QStringLiteral("insert into ") + page.TargetTable + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                  + QStringLiteral(") values (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
              values, error))
        return false;

    // The product's stock row, created when it has none.
    if (!EnsureStockRow(FData, row.Product, store, error, field))
        return false;
    // Fixed columns precede the entry columns, so the quantity sits at their count plus its entry
    // index. In stock-taking there are 4 fixed columns; with the quantity at entry index 1 it is
    // values[5].
    const double qty = values.value(columns.size() - page.EntryColumns.size() + quantity).toDouble();
    *field = QStringLiteral("NowStock");
    if (checking) {
        // The count the page showed (the product's first stock row) must be the count
        // still; the statement also holds that row until the end.
        TDataSet check(FData->adocMain());
        // This is a no-op update that matches only while the product's lowest-id row still holds
        // the shown count within 0.005. If the page showed 12 and the row now holds 11, no row is
        // affected.
        check.SetSQL(QStringLiteral("update Stock set lastUpdate=lastUpdate where id=(select min(id) from Stock where "
                                    "FK_ProductCode=?) and abs(")
                     + FData->Dialect()->IsNullExpr(QStringLiteral("nowStock"), QStringLiteral("0"))
                     + QStringLiteral("-?)<0.005"));
        check.SetParams({row.Product, TDataSetValues::ToFloat(row.Second)});
        if (!check.ExecSQL()) {
            *error = check.LastError();
            return false;
        }
        if (check.RowsAffected() < 1) {
            *changed = true;
            return false;
        }
    }
    // Stock-taking binds the new count itself. StoreIn (matched in any case) adds the quantity,
    // and any other table subtracts it; a null nowStock counts as 0.
    QString newStock = QStringLiteral("?");
    if (!checking)
        newStock = FData->Dialect()->IsNullExpr(QStringLiteral("nowStock"), QStringLiteral("0"))
            + (page.TargetTable.compare(QLatin1String("StoreIn"), Qt::CaseInsensitive) == 0 ? QStringLiteral("+?")
                                                                                              : QStringLiteral("-?"));
    // The update has no store condition, so it sets every Stock row of the product and stamps it
    // with the save time.
    return exec(QStringLiteral("update Stock set nowStock=") + newStock
                    + QStringLiteral(",lastUpdate=? where FK_ProductCode=?"),
                {qty, stamp, row.Product}, error);
}

bool TStockSave::exec(const QString& sql, const QVariantList& params, QString* error)
{
    TDataSet statement(FData->adocMain());
    statement.SetSQL(sql);
    statement.SetParams(params);
    if (statement.ExecSQL())
        return true;
    *error = statement.LastError() + QStringLiteral("\r\n") + sql;
    return false;
}
