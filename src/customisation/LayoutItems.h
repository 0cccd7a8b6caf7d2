#pragma once
#include "core/ColumnCatalog.h"

#include <QString>
#include <QStringList>

class TDataSet;

// The check of a layout before it is stored: every name a layout brings (the input
// order's cells, the display order's entries, the dictionary's field names) must be a
// column of its table (display entries also of cm, whose columns every record list
// joins). Layouts come from outside the shop (export files, scripts), so an item that is
// no column (a sub-select, a call, a comment, another table's column, an unknown name)
// refuses the layout; the message names every such item.
namespace LayoutItems {

// The lines of a stored order text (CR LF, CR or LF end a line).
QStringList Lines(const QString& text);
// "表 t 显示顺序：item" for each display entry of `table` that is no column.
QStringList BadDisplayItems(const TColumnCatalog& catalog, const QString& table, const QStringList& entries);
// "表 t 录入顺序：item" for each non-blank cell that is no column of `table`.
QStringList BadInputItems(const TColumnCatalog& catalog, const QString& table, const QStringList& cells);
// "表 t 字段名：item" when `field` is no column of `table`.
QStringList BadFieldName(const TColumnCatalog& catalog, const QString& table, const QString& field);

// Every row of a TableInfo and a Dictionary dataset (either may be null); rows of a
// table that the catalogue does not hold are passed over (nothing reads them).
QStringList BadRows(const TColumnCatalog& catalog, TDataSet* tableInfo, TDataSet* dictionary);

// A catalogue made of the dictionary's field names (for a layout edited without its
// database, as in the offline designer): each table holds the field names its
// dictionary rows give that are plain names.
TColumnCatalog DictionaryCatalog(TDataSet* dictionary);

// "布局中有不是数据库列的项目，没有保存：" + the items, one a line.
QString RefusalMessage(const QStringList& items);

}  // namespace LayoutItems
