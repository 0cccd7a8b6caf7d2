#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TDBClass;

// The kinds of field the customisation windows offer, in the order they are offered:
// the caption shown, the word stored in Dictionary.DataType and whether a new column
// can be made of it.
struct TColumnKind {
    QString Caption;
    QString DataType;  // empty for 只读
    bool ForNewColumn = true;
};

// What the new-column dialog collects for one column.
struct TNewColumn {
    QString Caption;
    QString DataType = QStringLiteral("string");
    int Length = 50;     // 文本/多行文本: 1..8000; 数字: 1..38
    int Scale = 0;       // 数字: 0..4
    QString Default;     // empty: none
    bool NotNull = false;
    int ListCode = 0;    // 下拉: the user list (UserType.TypeID); 0 none
};

namespace FieldKinds {

QList<TColumnKind> All();
QStringList Captions();
// The stored word of a caption (empty for 只读 and unknown captions).
QString DataTypeOf(const QString& caption);
// The caption of a stored word (any case); the word itself when it is not offered.
QString CaptionOf(const QString& dataType);

// Names from metadata go into DDL unquoted: only plain names are let through.
bool IsPlainName(const QString& name);

// table + "_NEW_COLUMN_" + n with the smallest n from 1 whose name is not in `taken`
// (compared without regard to case).
QString NewColumnName(const QString& table, const QStringList& taken);

// The column type of a new column of this kind on the engine of `dialect`
// (empty for a kind that makes no column).
QString ColumnType(const TNewColumn& column, const TDBClass* dialect);
// The SQL literal of the default value (quoted for text, lists, dates and memos; a
// date in the stored form "yyyy-MM-dd"); empty when there is none.
QString DefaultLiteral(const TNewColumn& column);
// The check the dialog makes on "确定": empty when the default value fits the kind,
// else the message to show.
QString CheckDefault(const TNewColumn& column);

}  // namespace FieldKinds
