#pragma once
#include "DBClass.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TQData;

// Names that the metadata (dictionary, layouts, report templates, analysis schemes,
// options naming columns) brings into SQL. Such a name is never SQL text: it reaches a
// statement only as a column that the catalogue holds, written by the dialect. An
// item is a column name ("cm_name", any case) or a table-qualified column
// ("cm.cm_name") of one of the tables the statement reads; anything else (a
// sub-select, a call, an operator, a quote, a comment, another table's column, an
// unknown name) is no item.
//
//     const TColumnCatalog columns = TColumnCatalog::Of(data);
//     TColumnItem item = columns.Resolve(entry, {"gm", "cm"});
//     if (item.Ok) select << columns.Qualified(item);
//     else TColumnCatalog::LogSkipped("TAnalysisQuery.BuildScheme", "gm", entry);
class TColumnCatalog {
public:
    TColumnCatalog() = default;
    // The columns of `tables` (as the catalogue reader gives them), quoted by `dialect`.
    TColumnCatalog(const QList<TCreateTableInfo>& tables, const TDBClass* dialect);
    // The schema facts of the data module (read at connect and again after every schema
    // change), quoted by its dialect.
    static TColumnCatalog Of(const TQData* data);
    // Reads the catalogue of `db` now (inside a transaction: what it has written so
    // far); empty (logged) when it cannot be read.
    static TColumnCatalog Read(const QSqlDatabase& db, const TDBClass* dialect);

    // A plain name: a letter or "_", then letters, digits and "_" (ASCII).
    static bool IsIdentifier(const QString& text);

    bool IsTable(const QString& table) const;
    // Without regard to case, blanks around the name ignored.
    bool IsColumn(const QString& table, const QString& name) const;
    // The columns of a table, lower case, in table order.
    QStringList Columns(const QString& table) const;
    // A name written for the dialect (in double quotes, lower case as the DDL made it).
    QString QuoteIdent(const QString& name) const;

    struct TItem {
        bool Ok = false;
        QString Table;   // lower case: the table that holds the column
        QString Column;  // lower case
    };
    // The column an item names: "column" belongs to the first of `tables` that has it,
    // "table.column" to that table when it is one of `tables`. Not Ok for anything else.
    TItem Resolve(const QString& item, const QStringList& tables) const;
    // table.column, both quoted; the qualifier when given (an alias the code chose) in
    // place of the table.
    QString Qualified(const TItem& item, const QString& qualifier = QString()) const;
    // Resolve + Qualified for one table; empty (and a log line from `where`) when the
    // item names no column of it.
    QString CheckedColumn(const QString& where, const QString& table, const QString& item) const;

    // A where text kept in metadata (an analysis scheme's condition) rebuilt from what
    // it may hold: columns of `tables` (as Resolve), string literals (written again by
    // SqlText::Quoted), numbers, the comparisons = <> != < > <= >=, the words and, or,
    // not, like, in, between, is, null, and parentheses. Anything else (a call, a
    // sub-select, a semicolon, a comment, another table's column) refuses the whole
    // text: false with *bad the first item refused.
    bool CheckedCondition(const QString& text, const QStringList& tables, QString* sql, QString* bad) const;

    // The daily log line of an item left out: where + ": 元数据项不是表 " + tables + " 的列，已跳过：" + item.
    static void LogSkipped(const QString& where, const QString& tables, const QString& item);

private:
    void addTable(const QString& table, const QStringList& columns);

    QHash<QString, QStringList> FColumns;  // lower-case table → lower-case columns, in order
    const TDBClass* FDialect = nullptr;
};
