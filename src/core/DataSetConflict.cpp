// TDataSet: what a post does when another connection changed or deleted its row.
#include "DataSet.h"
#include "DataSetValues.h"
#include "Log.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// The recycle-bin flag of the record tables: 1 = in the recycle bin.
const QString RecycleFlag = QStringLiteral("fdelete");
}  // namespace

// Returns at most one column: the recycle flag paired with its field index. The list is empty when
// either the update table has no such column or the dataset has no such field.
TDataSetWriter::TColumns TDataSet::guardColumns() const
{
    TDataSetWriter::TColumns out;
    const QString column = updateColumn(RecycleFlag);
    const int field = FieldIndex(RecycleFlag);
    if (!column.isEmpty() && field >= 0)
        out.append({field, column});
    return out;
}

// Re-reads from the update table the row that keyRow's key columns identify. A failed query
// returns false and sets FLastError. No match returns true with found false and values untouched.
// A match fills values.
bool TDataSet::readStoredRow(const QVariantList& keyRow, QVariantList* values, bool* found)
{
    *found = false;
    TDataSetWriter::TColumns keys;
    TWriteStatement st;
    const TDataSetWriter::TColumns columns = writableColumns();
    if (!keyColumns(&keys, &FLastError)
        || !TDataSetWriter::ForConnection(FDb, FUpdateTable).SelectStatement(keyRow, columns, keys, &st, &FLastError))
        return false;
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    bool ok = q.prepare(st.Sql);
    if (ok) {
        for (const QVariant& v : std::as_const(st.Values))
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        FLastError = TDataSetWriter::ErrorText(q.lastError());
        WriteLog(QStringLiteral("TDataSet.ReadRow: ") + FLastError + QStringLiteral("\r\n") + st.Sql);
        return false;
    }
    if (!q.next())
        return true;
    *found = true;
    values->clear();
    // values gets one null slot per field, so only writable columns carry stored data. Column c of
    // the result is written to field columns[c].first.
    for (int i = 0; i < FFieldNames.size(); ++i)
        values->append(QVariant());
    for (int c = 0; c < columns.size(); ++c)
        (*values)[columns[c].first] = TDataSetValues::Normalised(q.value(c));
    return true;
}

// Classifies why a post failed. The row counts as deleted when it is gone or has just entered the
// recycle bin, e.g. stored flag 1 against old flag 0. A flag of 1 on both sides falls through to
// the modified case.
void TDataSet::detectConflict(const QVariantList& oldRow)
{
    QVariantList stored;
    bool found = false;
    if (!readStoredRow(oldRow, &stored, &found))
        return;  // LastError says why
    const int flag = FieldIndex(RecycleFlag);
    const bool recycled = found && flag >= 0 && !updateColumn(RecycleFlag).isEmpty()
        && TDataSetValues::ToInteger(stored.value(flag)) == 1 && TDataSetValues::ToInteger(oldRow.value(flag)) != 1;
    if (!found || recycled) {
        FConflict = cfDeleted;
        FLastError = DeletedText();
        return;
    }
    FConflict = cfModified;
    FLastError = ModifiedText();
    FConflictRow = stored;
    // Each writable field whose stored value differs, case-sensitively, from the old value is
    // listed with what the other connection saved.
    for (const auto& column : writableColumns()) {
        const int field = column.first;
        if (BlindFields.contains(FFieldNames[field], Qt::CaseInsensitive))
            continue;  // never shown: it was not read as stored either
        if (!TDataSetValues::SameValue(stored.value(field), oldRow.value(field), Qt::CaseSensitive))
            FConflictChanges.append({FFieldNames[field], stored.value(field)});
    }
}

bool TDataSet::PostOverwrite()
{
    return TakeConflictAsBase() && Post();
}

// Merges the stored row under the edit. A field still equal to its old value takes the stored
// value, and a field typed here keeps its value. FOldValues becomes the stored row. It fails
// unless there is an edit with a modified conflict whose row has one value per field.
bool TDataSet::TakeConflictAsBase()
{
    if (FState != dsEdit || FConflict != cfModified || FConflictRow.size() != FFieldNames.size()) {
        FLastError = QStringLiteral("没有可以覆盖的修改冲突。");
        return false;
    }
    // Three-way: what was typed here wins; everything else is what the other user saved.
    QVariantList& current = FRows[currentRaw()].Values;
    for (const auto& column : writableColumns()) {
        const int field = column.first;
        if (BlindFields.contains(FFieldNames[field], Qt::CaseInsensitive))
            continue;  // keeps what the row holds; the stored value never enters it
        if (TDataSetValues::SameValue(current.value(field), FOldValues.value(field), Qt::CaseSensitive))
            current[field] = FConflictRow.value(field);
        FOldValues[field] = FConflictRow.value(field);
    }
    FConflict = cfNone;
    FConflictChanges.clear();
    FConflictRow.clear();
    Q_EMIT rowChanged(FCurrent);
    return true;
}

// Discards any edit or insert, then copies the stored writable fields into the current row. Once
// the read succeeds, conflict state is cleared either way. A vanished row returns false with the
// deleted message and keeps its local values.
bool TDataSet::RefreshRecord()
{
    if (FState == dsEdit || FState == dsInsert)
        Cancel();
    if (FState != dsBrowse || FCurrent < 0 || FUpdateTable.isEmpty() || !readUpdateColumns())
        return false;
    QVariantList stored;
    bool found = false;
    const int raw = currentRaw();
    if (!readStoredRow(FRows[raw].Values, &stored, &found))
        return false;
    FConflict = cfNone;
    FConflictChanges.clear();
    FConflictRow.clear();
    if (!found) {
        FLastError = DeletedText();
        return false;
    }
    for (const auto& column : writableColumns())
        FRows[raw].Values[column.first] = stored.value(column.first);
    Q_EMIT rowChanged(FCurrent);
    scrolled();
    return true;
}
