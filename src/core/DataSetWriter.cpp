/*
 * Builds the SQL that writes one table as a TWriteStatement (SQL with "?" marks and values bound
 * in the same order) and runs such statements. ForConnection takes the quoting and the identity
 * mode from a connection, and the four builders only assemble text and values. UpdateStatement,
 * SelectStatement and DeleteStatement share keyCondition, which appends its key values after any
 * values already collected, so values follow their marks left to right. Run prepares, binds,
 * executes and reads the identity in the way the statement names.
 */
#include "DataSetWriter.h"

#include "DBClass.h"
#include "DataSetValues.h"
#include "DatabaseErrorText.h"
#include "Log.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

// The quoting function is applied to every column name the builders emit; FTable is inserted into
// the SQL as given.
TDataSetWriter::TDataSetWriter(const QString& table, bool returningIdentity,
                               std::function<QString(const QString&)> quoteColumn)
    : FTable(table)
    , FReturningIdentity(returningIdentity)
    , FQuoteColumn(std::move(quoteColumn))
{
}

TDataSetWriter TDataSetWriter::ForConnection(const QSqlDatabase& db, const QString& table)
{
    QSqlDriver* driver = db.driver();
    // The lambda keeps the driver pointer taken here; with no driver, column names pass through
    // unquoted.
    return TDataSetWriter(table, TDBClass::InsertReturnsIdentity(db), [driver](const QString& column) {
        return driver ? driver->escapeIdentifier(column, QSqlDriver::FieldName) : column;
    });
}

TWriteStatement TDataSetWriter::InsertStatement(const QVariantList& row, const TColumns& columns,
                                                const QString& identityColumn) const
{
    // A default TWriteStatement has Identity irNone, which stays when no identity column is given.
    TWriteStatement st;
    QStringList names;
    QStringList marks;
    for (const auto& [field, column] : columns) {
        // The identity column is never written, so the engine assigns it.
        if (!identityColumn.isEmpty() && column == identityColumn)
            continue;
        // QList::value gives a default QVariant for an index outside row.
        const QVariant v = row.value(field);
        if (TDataSetValues::IsNull(v))
            continue;  // the column default applies
        names << FQuoteColumn(column);
        marks << QStringLiteral("?");
        // Values grow in step with marks, so the Nth value binds the Nth "?".
        st.Values << TDataSetValues::Bindable(v);
    }
    st.Sql = QStringLiteral("INSERT INTO ") + FTable;
    // When every column is left out, the INSERT becomes "INSERT INTO t DEFAULT VALUES".
    if (names.isEmpty())
        st.Sql += QStringLiteral(" DEFAULT VALUES");
    else
        st.Sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!identityColumn.isEmpty()) {
        if (FReturningIdentity)
            st.Sql += QStringLiteral(" RETURNING ") + FQuoteColumn(identityColumn);
        st.Identity = FReturningIdentity ? TWriteStatement::irReturnedRow : TWriteStatement::irLastInsertId;
    }
    return st;
}

bool TDataSetWriter::UpdateStatement(const QVariantList& row, const QVariantList& oldRow, const TColumns& columns,
                                     const TColumns& keys, TWriteStatement* out, QString* error, TUpdateCheck check,
                                     const TColumns& guards, const TColumns& unchecked) const
{
    *out = TWriteStatement();
    QStringList sets;
    QVariantList values;
    TColumns compared;  // changed columns, then guards, each once
    for (const auto& [field, column] : columns) {
        const QVariant v = row.value(field);
        const QVariant old = oldRow.value(field);
        const bool null = TDataSetValues::IsNull(v);
        // NULL-ness is compared first: old NULL and new 5 is a change, both NULL is not, and two
        // non-NULL values are compared with QVariant ==.
        const bool changed = TDataSetValues::IsNull(old) != null || (!null && !(old == v));
        if (!changed)
            continue;
        sets << FQuoteColumn(column) + QStringLiteral(" = ?");
        values << TDataSetValues::Bindable(v);
        compared.append({field, column});
    }
    // This returns before keyCondition, so a table without keys reports no error when nothing
    // changed.
    if (sets.isEmpty())
        return true;  // nothing changed: nothing to write
    QString where;
    // The key values follow the SET values, matching the order of the marks in "SET … WHERE key =
    // ?".
    if (!keyCondition(oldRow, keys, &where, &values, error))
        return false;
    // With ucKeyOnly the WHERE holds only the key condition.
    if (check == ucOldValues) {
        for (const auto& guard : guards)
            if (!compared.contains(guard))
                compared.append(guard);
        // Key columns already sit in the WHERE and unchecked columns get no condition; every other
        // changed column or guard adds its old-value condition after the key.
        for (const auto& [field, column] : std::as_const(compared))
            if (!keys.contains(QPair<int, QString>(field, column))
                && !unchecked.contains(QPair<int, QString>(field, column)))
                where += QStringLiteral(" AND ") + oldValueCondition(column, oldRow.value(field), &values);
    }
    out->Sql = QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" WHERE ") + where;
    out->Values = values;
    return true;
}

// NULL gives "IS NULL" and binds nothing; a QDateTime gives an open window of two bound strings;
// any other value binds once for "=".
QString TDataSetWriter::oldValueCondition(const QString& column, const QVariant& old, QVariantList* values) const
{
    const QString name = FQuoteColumn(column);
    if (TDataSetValues::IsNull(old))
        return name + QStringLiteral(" IS NULL");
    if (old.metaType().id() == QMetaType::QDateTime) {
        // A driver reads times to the millisecond; the column may keep more.
        const QDateTime t = old.toDateTime();
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
        *values << t.addMSecs(-1).toString(format) << t.addMSecs(1).toString(format);
        return QLatin1Char('(') + name + QStringLiteral(" > ? AND ") + name + QStringLiteral(" < ?)");
    }
    *values << TDataSetValues::Bindable(old);
    return name + QStringLiteral(" = ?");
}

bool TDataSetWriter::SelectStatement(const QVariantList& keyRow, const TColumns& columns, const TColumns& keys,
                                     TWriteStatement* out, QString* error) const
{
    *out = TWriteStatement();
    QStringList names;
    for (const auto& c : columns)
        names << FQuoteColumn(c.second);
    // A SELECT with no column list could not be formed, so this fails before any key is looked at.
    if (names.isEmpty()) {
        *error = QStringLiteral("表 %1 没有可读的字段。").arg(FTable);
        return false;
    }
    QString where;
    if (!keyCondition(keyRow, keys, &where, &out->Values, error))
        return false;
    out->Sql = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + FTable
        + QStringLiteral(" WHERE ") + where;
    return true;
}

bool TDataSetWriter::DeleteStatement(const QVariantList& keyRow, const TColumns& keys, TWriteStatement* out,
                                     QString* error) const
{
    *out = TWriteStatement();
    QString where;
    if (!keyCondition(keyRow, keys, &where, &out->Values, error))
        return false;
    out->Sql = QStringLiteral("DELETE FROM ") + FTable + QStringLiteral(" WHERE ") + where;
    return true;
}

// Each NULL key value gives "IS NULL" with no bound value; keys a=NULL, b=7 give "a IS NULL AND b
// = ?" with one value.
bool TDataSetWriter::keyCondition(const QVariantList& keyRow, const TColumns& keys, QString* where,
                                  QVariantList* values, QString* error) const
{
    QStringList parts;
    for (const auto& [field, column] : keys) {
        const QVariant v = keyRow.value(field);
        if (TDataSetValues::IsNull(v)) {
            parts << FQuoteColumn(column) + QStringLiteral(" IS NULL");
        } else {
            parts << FQuoteColumn(column) + QStringLiteral(" = ?");
            *values << TDataSetValues::Bindable(v);
        }
    }
    // With no key columns, where and values stay untouched and the caller gets the error.
    if (parts.isEmpty()) {
        *error = QStringLiteral("表 %1 没有指定主键字段。").arg(FTable);
        return false;
    }
    *where = parts.join(QStringLiteral(" AND "));
    return true;
}

bool TDataSetWriter::Run(const QSqlDatabase& db, const TWriteStatement& statement, const QString& context,
                         int* rowsAffected, QVariant* identity, QString* error)
{
    // When EnsureConnection fails, the statement is never prepared; its error is logged with the
    // SQL.
    if (!EnsureConnection(db, error)) {
        WriteLog(context + *error + QStringLiteral("\r\n") + statement.Sql);
        return false;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Numeric results come back as double instead of the driver's exact form.
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    bool ok = q.prepare(statement.Sql);
    // Preparing runs nothing: a connection found lost there is restored and the
    // statement prepared again; one that was sent is not sent again.
    if (!ok && ConnectionLost(db)) {
        QString lost = ErrorText(q.lastError());
        // On failure to recover, the text left in lost becomes the reported error.
        if (!RecoverConnection(db, &lost)) {
            *error = lost;
            WriteLog(context + *error + QStringLiteral("\r\n") + statement.Sql);
            return false;
        }
        // The query is created again on the restored connection, so forward-only and the precision
        // policy must be set again.
        q = QSqlQuery(db);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        ok = q.prepare(statement.Sql);
    }
    if (ok) {
        // Positional binding, in the order of Values.
        for (const QVariant& v : statement.Values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        *error = ErrorText(q.lastError());
        // A connection lost during execution is not retried; its text is put in front of the
        // driver's error.
        if (ConnectionLost(db))
            *error = ConnectionLostText(db) + QStringLiteral("\r\n") + *error;
        WriteLog(context + *error + QStringLiteral("\r\n") + statement.Sql);
        return false;
    }
    *rowsAffected = q.numRowsAffected();
    if (identity) {
        switch (statement.Identity) {
        case TWriteStatement::irNone:
            *identity = QVariant();
            break;
        case TWriteStatement::irLastInsertId:
            *identity = q.lastInsertId();
            break;
        case TWriteStatement::irReturnedRow:
            *identity = q.next() ? q.value(0) : QVariant();
            break;
        }
    }
    return true;
}

QString TDataSetWriter::ErrorText(const QSqlError& error)
{
    return DatabaseErrorText::Text(error);
}
