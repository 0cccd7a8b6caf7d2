/*
 * Declares the SQLite dialect of TDBClass, so callers that work through the base class get
 * SQLite's SQL texts, expressions and settings, while a few overrides take an open QSqlDatabase to
 * act on the database itself (identities, foreign keys, widening a column, backup). The class
 * declares no fields of its own.
 */
#pragma once
#include "DBClass.h"

// The dialect of an SQLite business database (file mode). Dates are ISO texts
// "yyyy-MM-dd HH:mm:ss" (date-only values "yyyy-MM-dd"), so date expressions are
// built from SQLite's date functions, which read and write exactly these texts.
// Only what SQLite does otherwise than the standard form of TDBClass is here.
class TSQLiteClass : public TDBClass {
public:
    explicit TSQLiteClass(const TConnectionParams& params);

    QString TypeName(TDataType dataType) const override;
    QString IndexSql(const TCreateIndexInfo& info) const override;

    QString NowExpr() const override;
    QString DateLiteral(const QString& dateText) const override;
    QString DatePartCode(const QString& letter) const override;
    QString DateAddExpr(const QString& letter, const QString& number, const QString& dateExpr) const override;
    QString LengthExpr(const QString& text) const override;
    QString LeftExpr(const QString& text, const QString& count) const override;
    QString SpaceExpr(const QString& count) const override;
    QString YearMonthExpr(const QString& dateExpr) const override;
    QString DateOnlyExpr(const QString& dateExpr) const override;
    QString IdentityColumn() const override;
    QString PositionExpr(const QString& needle, const QString& haystack) const override;
    QString CastToText(const QString& expr) const override;
    QString OrderNullsLow(const QString& expr, bool descending) const override;
    // SQLite's immediate transaction takes the database's write lock at once, so a second writer
    // is turned away at BEGIN rather than at its first change inside the transaction.
    QString BeginWriteSql() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    // Empty: SQLite locks the whole database and has no row locks, so no clause is added to the
    // query.
    QString RowLockClause(const QString&) const override { return QString(); }

    QStringList BatchStatements(const QString& batch) const override;
    // False, so a batch is not run as one text; BatchStatements supplies the list of single
    // statements.
    bool RunsBatchWhole() const override { return false; }

    QString RelationNamesSql() const override;
    bool ResetIdentities(const QSqlDatabase& db, QString* error) const override;
    QString InsertSkippingKnownSql(const QString& table, const QString& columns, const QString& rowsSql,
                                   const QString& keyColumns) const override;
    QVariant DateValue(const QDate& date) const override;
    QStringList WidenVarcharSql(const QString& table, const QString& column, int length) const override;
    QString WidenToBigintSql(const QSqlDatabase& db, const QString& table, const QString& column) const override;
    bool AddForeignKey(const QSqlDatabase& db, const TCreateForeignInfo& key, QString* error) const override;
    // SQLite has no users or table rights, so every table may be altered and written; the database
    // and table arguments go unused.
    bool MayAlterTable(const QSqlDatabase&, const QString&) const override { return true; }
    bool MayWriteTable(const QSqlDatabase&, const QString&) const override { return true; }
    QString CompactSql() const override;
    QString SchemaStepsFolder() const override;
    QStringList StorageCheckSql() const override;
    bool Backup(TDatabaseBackup& backup, const QSqlDatabase& db, const QString& file) const override;

protected:
    bool ReadCatalogueRows(QSqlQuery& q, const TCatalogueScope& scope, QList<TCreateTableInfo>& tables,
                           QString* error) const override;
    QString DatePartInt(const QString& field, const QString& dateExpr) const override;
    QString DayDiffExpr(const QString& a, const QString& b) const override;
    QString SecondDiffExpr(const QString& a, const QString& b) const override;
};
