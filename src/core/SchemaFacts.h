#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TDBClass;

// What the program knows of the business database's schema: the tables and views
// with their columns and varchar lengths, and which table refers to which. Read from
// the catalogue (TDBClass::ReadCatalogue) at connect and again after schema changes;
// names are compared without regard to case.
class TSchemaFacts {
public:
    // Reads the facts through `db` with the catalogue reader of `dialect`; on failure
    // (logged) the facts stay empty.
    void Read(const QSqlDatabase& db, const TDBClass* dialect);
    void Clear();

    bool TableExists(const QString& table) const;
    int GetColumnLength(const QString& table, const QString& column) const;  // -1 missing, 0 no length
    bool ColumnExists(const QString& table, const QString& column) const;
    QStringList TableColumns(const QString& table) const;  // lower case, in table order
    QStringList TableNames() const;                          // lower case, sorted
    bool HasForeignKey(const QString& referencingTable, const QString& referencedTable) const;
    // `text` cut to `length`, or to the column's varchar length when `length` is 0.
    QString CutToColumnLength(const QString& text, const QString& table, const QString& column, int length = 0) const;

private:
    // lower-case table → (lower-case column → length), in order
    QHash<QString, QList<QPair<QString, int>>> FColumns;
    QList<QPair<QString, QString>> FForeignKeys;  // (referencing, referenced), lower case
};
