#pragma once
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <functional>

// One statement of a post: SQL with "?" marks and the values bound to them in order.
struct TWriteStatement {
    enum TIdentityRead {
        irNone,          // the statement gives no identity back
        irLastInsertId,  // the driver's last insert id (SQLite)
        irReturnedRow    // the row of "INSERT … RETURNING column" (PostgreSQL)
    };
    QString Sql;  // empty: nothing to write
    QVariantList Values;
    TIdentityRead Identity = irNone;
};

// The INSERT, UPDATE and DELETE a dataset writes for a post, on one update table, and
// their execution. The statements are built from the row values alone, so the SQL of
// each engine can be checked without a database; what differs between the engines
// (the quoting of column names, how an INSERT gives its identity back) is given at
// construction.
class TDataSetWriter {
public:
    // (field index in the row values, column name in the update table)
    using TColumns = QList<QPair<int, QString>>;

    // quoteColumn: the engine's quoting of a column name; returningIdentity: an INSERT
    // reads the identity with RETURNING (else from the driver's last insert id).
    TDataSetWriter(const QString& table, bool returningIdentity, std::function<QString(const QString&)> quoteColumn);
    // The writer for a connection: its driver quotes the names, the dialect says how
    // identities come back.
    static TDataSetWriter ForConnection(const QSqlDatabase& db, const QString& table);

    // INSERT of the non-NULL values of `columns` (NULLs are left out so column defaults
    // apply), leaving out identityColumn ("" none) and reading it back.
    TWriteStatement InsertStatement(const QVariantList& row, const TColumns& columns,
                                    const QString& identityColumn) const;
    // How an UPDATE finds its row.
    enum TUpdateCheck {
        ucOldValues,  // the key, and every changed column (and every guard) still holds its old value
        ucKeyOnly     // the key alone: the row is overwritten whatever it holds now
    };
    // UPDATE of the columns whose value differs from oldRow, WHERE the key columns equal
    // their values in oldRow and (ucOldValues) every changed column and every column of
    // `guards` still holds its value of oldRow, so a row another connection changed in
    // between is not touched (0 rows): NULL as "IS NULL", a date or time within a
    // millisecond of the old value (a driver reads times to the millisecond), anything
    // else "=" the old value bound as it was read, which the engine compares in the
    // column's own type; the columns of `unchecked` (never read as stored) are written
    // without that condition. Sql stays empty when nothing changed. False with `error`
    // when there are no key columns.
    bool UpdateStatement(const QVariantList& row, const QVariantList& oldRow, const TColumns& columns,
                         const TColumns& keys, TWriteStatement* out, QString* error,
                         TUpdateCheck check = ucOldValues, const TColumns& guards = TColumns(),
                         const TColumns& unchecked = TColumns()) const;
    // SELECT of `columns` of the row whose key columns equal their values in keyRow (to
    // read a row again as it stands in the database).
    bool SelectStatement(const QVariantList& keyRow, const TColumns& columns, const TColumns& keys,
                         TWriteStatement* out, QString* error) const;
    // DELETE of the row whose key columns equal their values in keyRow.
    bool DeleteStatement(const QVariantList& keyRow, const TColumns& keys, TWriteStatement* out, QString* error) const;

    // Runs a statement on db: the rows it touched and the identity it gave back. A
    // failure returns false with `error`, also written to the daily log after `context`
    // with the SQL.
    static bool Run(const QSqlDatabase& db, const TWriteStatement& statement, const QString& context,
                    int* rowsAffected, QVariant* identity, QString* error);
    // The text of a database error; a fixed text when the driver gives none.
    static QString ErrorText(const QSqlError& error);

private:
    bool keyCondition(const QVariantList& keyRow, const TColumns& keys, QString* where, QVariantList* values,
                      QString* error) const;
    // "column holds `old`" with its bound values.
    QString oldValueCondition(const QString& column, const QVariant& old, QVariantList* values) const;

    QString FTable;
    bool FReturningIdentity;
    std::function<QString(const QString&)> FQuoteColumn;
};
