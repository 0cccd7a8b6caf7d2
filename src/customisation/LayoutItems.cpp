/*
 * Checks that every name a layout brings is a column of its table and builds the texts that list
 * the names that are not. BadRows walks the TableInfo rows, splitting their input and display
 * orders into lines, and the Dictionary rows, taking their field names. It passes each piece to
 * BadInputItems, BadDisplayItems or BadFieldName, which use described() to format each item they
 * reject. DictionaryCatalog builds a catalogue from dictionary rows alone, for checking without a
 * database. RefusalMessage joins the collected items into one message.
 */
#include "LayoutItems.h"

#include "core/DBClass.h"
#include "core/DataSet.h"

#include <QHash>
#include <QRegularExpression>

namespace LayoutItems {

namespace {

// Formats one rejected item as the table, the part of the layout it came from and the item, e.g.
// table "gm", part 录入顺序, item "x" gives "表 gm 录入顺序：x".
QString described(const QString& table, const QString& part, const QString& item)
{
    return QStringLiteral("表 ") + table + QLatin1Char(' ') + part + QStringLiteral("：") + item;
}

// Gives the formatted value of a named field of a row, or an empty string when the dataset has no
// such field.
QString text(TDataSet* ds, int row, const QString& field)
{
    const int f = ds->FieldIndex(field);
    return f < 0 ? QString() : TDataSet::FormatValue(ds->Value(row, f));
}

}  // namespace

QStringList Lines(const QString& text)
{
    // The expression is static, so it is compiled only once. "\r\n" comes first in the alternation
    // so that a CR LF ends one line instead of two with an empty line between. An empty text gives
    // one empty line, which the callers skip as blank.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

QStringList BadDisplayItems(const TColumnCatalog& catalog, const QString& table, const QStringList& entries)
{
    QStringList out;
    // Each display entry is resolved against the table, lower-cased and trimmed, and against cm.
    // The message keeps the table name as given.
    const QStringList tables{table.trimmed().toLower(), QStringLiteral("cm")};
    for (const QString& entry : entries) {
        // Blank entries are passed over, so empty lines of an order text never refuse a layout.
        const QString item = entry.trimmed();
        if (!item.isEmpty() && !catalog.Resolve(item, tables).Ok)
            out << described(table, QStringLiteral("显示顺序"), item);
    }
    return out;
}

QStringList BadInputItems(const TColumnCatalog& catalog, const QString& table, const QStringList& cells)
{
    QStringList out;
    for (const QString& cell : cells) {
        const QString item = cell.trimmed();
        // Input cells are checked against the table alone, unlike display entries, which may also
        // name columns of cm.
        if (!item.isEmpty() && !catalog.IsColumn(table, item))
            out << described(table, QStringLiteral("录入顺序"), item);
    }
    return out;
}

QStringList BadFieldName(const TColumnCatalog& catalog, const QString& table, const QString& field)
{
    // The field is checked as given, but the message shows it trimmed.
    if (catalog.IsColumn(table, field))
        return {};
    return {described(table, QStringLiteral("字段名"), field.trimmed())};
}

QStringList BadRows(const TColumnCatalog& catalog, TDataSet* tableInfo, TDataSet* dictionary)
{
    QStringList out;
    // A null or closed dataset contributes nothing.
    if (tableInfo && tableInfo->Active()) {
        for (int r = 0; r < tableInfo->RecordCount(); ++r) {
            const QString table = text(tableInfo, r, QStringLiteral("tablename")).trimmed();
            if (!catalog.IsTable(table))
                continue;
            // For each row, the input-order items are listed before the display-order items.
            out << BadInputItems(catalog, table, Lines(text(tableInfo, r, QStringLiteral("inputorder"))));
            out << BadDisplayItems(catalog, table, Lines(text(tableInfo, r, QStringLiteral("displayorder"))));
        }
    }
    if (dictionary && dictionary->Active()) {
        for (int r = 0; r < dictionary->RecordCount(); ++r) {
            const QString table = text(dictionary, r, QStringLiteral("tablename")).trimmed();
            if (catalog.IsTable(table))
                out << BadFieldName(catalog, table, text(dictionary, r, QStringLiteral("fieldname")));
        }
    }
    return out;
}

TColumnCatalog DictionaryCatalog(TDataSet* dictionary)
{
    QHash<QString, TCreateTableInfo> tables;
    QStringList order;
    if (dictionary && dictionary->Active()) {
        for (int r = 0; r < dictionary->RecordCount(); ++r) {
            // Table names are keyed in lower case, so rows of "GM" and "gm" fall into one table.
            // The order list keeps the first appearance of each table, because QHash keeps no
            // order.
            const QString table = text(dictionary, r, QStringLiteral("tablename")).trimmed().toLower();
            const QString field = text(dictionary, r, QStringLiteral("fieldname")).trimmed();
            // A row whose table name is no identifier adds nothing. A table whose field names are
            // all non-identifiers is still added, with no columns.
            if (!TColumnCatalog::IsIdentifier(table))
                continue;
            if (!tables.contains(table)) {
                order << table;
                tables[table].TableName = table;
            }
            if (TColumnCatalog::IsIdentifier(field)) {
                TCreateTableInfo& t = tables[table];
                t.ColumnNames << field.toLower();
            }
        }
    }
    QList<TCreateTableInfo> list;
    for (const QString& t : std::as_const(order))
        list << tables.value(t);
    return TColumnCatalog(list, nullptr);
}

QString RefusalMessage(const QStringList& items)
{
    return QStringLiteral("布局中有不是数据库列的项目，没有保存：\n") + items.join(QLatin1Char('\n'));
}

}  // namespace LayoutItems
