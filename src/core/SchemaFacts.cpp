/*
 * Keeps an in-memory copy of the database catalogue. Read clears it, then asks the dialect for
 * every table and view. It stores each table's lower-cased columns with their lengths in catalogue
 * order, plus every foreign-key pair, also lower-cased. The lookups lower-case their arguments and
 * search only this copy, so it goes stale until Read runs again; a failed or skipped Read leaves
 * every lookup empty or -1.
 */
#include "SchemaFacts.h"

#include "DBClass.h"
#include "Log.h"

void TSchemaFacts::Clear()
{
    FColumns.clear();
    FForeignKeys.clear();
}

void TSchemaFacts::Read(const QSqlDatabase& db, const TDBClass* dialect)
{
    Clear();
    if (!dialect || !db.isOpen())
        return;
    TCatalogueScope scope;
    scope.Views = true;
    QList<TCreateTableInfo> tables;
    QString error;
    if (!dialect->ReadCatalogue(db, scope, &tables, &error)) {
        WriteLog(QStringLiteral("TQData.ReloadSchema: ") + error);
        return;
    }
    for (const TCreateTableInfo& t : std::as_const(tables)) {
        // Two catalogue entries whose names differ only in case share one list, their columns
        // appended in turn.
        auto& columns = FColumns[t.TableName.toLower()];
        for (int c = 0; c < t.ColumnNames.size(); ++c)
            columns.append({t.ColumnNames[c].toLower(), t.MaxLengths.value(c)});
        for (const TCreateForeignInfo& fk : t.ForeignKeys)
            FForeignKeys.append({fk.ReferencingTable.toLower(), fk.ReferencedTable.toLower()});
    }
}

bool TSchemaFacts::TableExists(const QString& table) const
{
    return FColumns.contains(table.toLower());
}

int TSchemaFacts::GetColumnLength(const QString& table, const QString& column) const
{
    const auto it = FColumns.constFind(table.toLower());
    if (it == FColumns.constEnd())
        return -1;
    const QString c = column.toLower();
    for (const auto& col : *it)
        if (col.first == c)
            return col.second;
    return -1;
}

bool TSchemaFacts::ColumnExists(const QString& table, const QString& column) const
{
    // A column whose length is 0 still counts as existing; only -1 means missing.
    return GetColumnLength(table, column) >= 0;
}

QStringList TSchemaFacts::TableColumns(const QString& table) const
{
    QStringList out;
    for (const auto& col : FColumns.value(table.toLower()))
        out << col.first;
    return out;
}

QStringList TSchemaFacts::TableNames() const
{
    QStringList names = FColumns.keys();
    names.sort();
    return names;
}

bool TSchemaFacts::HasForeignKey(const QString& referencingTable, const QString& referencedTable) const
{
    return FForeignKeys.contains({referencingTable.toLower(), referencedTable.toLower()});
}

// Both engines measure a varchar's length in characters, so the text is cut to that
// many characters (code points); a surrogate pair is never split.
QString TSchemaFacts::CutToColumnLength(const QString& text, const QString& table, const QString& column,
                                        int length) const
{
    if (length == 0)
        length = GetColumnLength(table, column);
    // A missing column (-1), a column without length (0) or a negative length passed in leaves the
    // text whole.
    if (length <= 0)
        return text;
    int chars = 0;
    int i = 0;
    while (i < text.size()) {
        const int step = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        // Example with length 2 and the text a, a surrogate pair, b: i=0 counts a; i=1 counts the
        // pair and jumps to 3; then chars equals 2 and left(3) keeps a and the whole pair.
        if (chars == length)
            return text.left(i);
        ++chars;
        i += step;
    }
    return text;
}
