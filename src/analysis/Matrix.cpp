/*
 * Builds a pivot table from a dataset and loads it into another dataset. Build checks the choice,
 * resolves the field names to indexes and fetches every row. It gives each source row a column key
 * and merges keys that collate equal into value columns, then ranks each row-field value so the
 * rows can be stably sorted by the row fields. It walks the sorted rows, opening an output row
 * whenever the joined row text changes and summing the data field into the matching cell, and
 * finally adds the footer sums. Load turns the TMatrix into a rowset with numbered fields, and
 * CreateMatrix runs Build and then Load.
 */
#include "Matrix.h"

#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/DataSetValues.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Separates levels in column keys and headings; in ranksOf it also separates a value's type id
// from its text.
const QChar kLevel = QLatin1Char('|');
// Row columns get this fixed width; value columns take the length of their heading's last level
// instead.
constexpr int kRowColumnWidth = 15;

// Where one value of a row column stands when the rows are put in order: NULL, then
// booleans, numbers (numerically), dates, texts (by collation).
struct TOrderToken {
    // less compares Kind first, so across kinds the enum order holds: any NULL sorts before any
    // bool, any bool before any number, and so on.
    enum TKind { Null, Bool, Number, Date, Text } Kind = Null;
    bool IsInt = false;
    qint64 I = 0;
    double D = 0;
    // Index into the texts vector passed to tokenOf; stays -1 for every kind but Text.
    int TextKey = -1;  // index of the text's sort key
};

// Any non-null value that is not bool, integer, float or date falls through to Text and is ordered
// by its formatted text. Each Text token appends one collation key to *texts, so the same vector
// must be passed for every token that will be compared.
TOrderToken tokenOf(const QVariant& v, const QCollator& collator, std::vector<QCollatorSortKey>* texts)
{
    TOrderToken t;
    if (TDataSetValues::IsNull(v))
        return t;
    const int type = v.metaType().id();
    if (type == QMetaType::Bool) {
        t.Kind = TOrderToken::Bool;
        t.I = v.toBool() ? 1 : 0;
    } else if (TDataSetValues::IsIntegerType(type)) {
        t.Kind = TOrderToken::Number;
        t.IsInt = true;
        // Integers keep both forms: two integers compare exactly through I, and an integer against
        // a float compares through D.
        t.I = v.toLongLong();
        t.D = v.toDouble();
    } else if (TDataSetValues::IsFloatType(type)) {
        t.Kind = TOrderToken::Number;
        t.D = v.toDouble();
    } else if (TDataSetValues::IsDateType(type)) {
        t.Kind = TOrderToken::Date;
        // Dates order by milliseconds since the epoch.
        t.I = TDataSetValues::ToDateTime(v).toMSecsSinceEpoch();
    } else {
        t.Kind = TOrderToken::Text;
        t.TextKey = int(texts->size());
        texts->push_back(collator.sortKey(TDataSetValues::FormatValue(v)));
    }
    return t;
}

// For each row of `source`, the rank of its value of `field` among the distinct values
// of that field (equal values share a rank).
std::vector<int> ranksOf(const TDataSet& source, int field, int rowCount)
{
    // Each distinct value gets one token, and so one collation key. The tokens are sorted and
    // given dense ranks, and each row then takes the rank of its token.
    QCollator collator(TDataSet::SortLocale());
    std::vector<QCollatorSortKey> texts;
    std::vector<TOrderToken> tokens;
    QHash<QString, int> distinct;  // kind and text of a value → its token
    std::vector<int> tokenOfRow(static_cast<size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        const QVariant v = source.Value(r, field);
        const QString text = TDataSetValues::FormatValue(v);
        // The type id in the key keeps, for example, integer 1 and text "1" apart; -1 puts every
        // NULL in one token whatever its type.
        const QString key = QString::number(TDataSetValues::IsNull(v) ? -1 : v.metaType().id()) + kLevel + text;
        auto it = distinct.constFind(key);
        if (it == distinct.cend()) {
            it = distinct.insert(key, int(tokens.size()));
            tokens.push_back(tokenOf(v, collator, &texts));
        }
        tokenOfRow[size_t(r)] = *it;
    }
    const auto less = [&](int a, int b) {
        const TOrderToken& x = tokens[size_t(a)];
        const TOrderToken& y = tokens[size_t(b)];
        if (x.Kind != y.Kind)
            return x.Kind < y.Kind;
        switch (x.Kind) {
        case TOrderToken::Null:
            // All NULLs are equal.
            return false;
        case TOrderToken::Bool:
        case TOrderToken::Date:
            return x.I < y.I;
        case TOrderToken::Number:
            // Mixed integer and float compare as doubles: integer 3 against float 2.5 gives 3.0 <
            // 2.5, false.
            return x.IsInt && y.IsInt ? x.I < y.I : x.D < y.D;
        case TOrderToken::Text:
            return texts[size_t(x.TextKey)].compare(texts[size_t(y.TextKey)]) < 0;
        }
        return false;
    };
    std::vector<int> byOrder(tokens.size());
    std::iota(byOrder.begin(), byOrder.end(), 0);
    // std::sort is enough here: tokens that compare equal get the same rank whatever order they
    // land in.
    std::sort(byOrder.begin(), byOrder.end(), less);
    std::vector<int> rankOfToken(tokens.size());
    int rank = 0;
    for (size_t i = 0; i < byOrder.size(); ++i) {
        // The rank rises only when the previous token is strictly smaller. Integer 1 and float 1.0
        // are different tokens, but neither is less, so both get the same rank.
        if (i > 0 && less(byOrder[i - 1], byOrder[i]))
            ++rank;
        rankOfToken[size_t(byOrder[i])] = rank;
    }
    std::vector<int> ranks(static_cast<size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r)
        ranks[size_t(r)] = rankOfToken[size_t(tokenOfRow[size_t(r)])];
    return ranks;
}

// The source fields of `names`; false with *error naming the first one missing.
bool fieldsOf(const TDataSet& source, const QStringList& names, QList<int>* fields, QString* error)
{
    // Names are trimmed before lookup. On failure, *fields may already hold the indexes found
    // before the missing name.
    for (const QString& name : names) {
        const int f = source.FieldIndex(name.trimmed());
        if (f < 0) {
            if (error)
                *error = QStringLiteral("结果中没有字段“%1”。").arg(name.trimmed());
            return false;
        }
        *fields << f;
    }
    // An empty list succeeds with no fields added.
    return true;
}

QString lastLevel(const QString& heading)
{
    // Without a separator lastIndexOf gives -1, so the whole heading is kept; "A|B" gives "B".
    return heading.mid(heading.lastIndexOf(kLevel) + 1);
}

}  // namespace

namespace Matrix {

QString FooterCaption()
{
    return QStringLiteral("小计");
}

QString NullKey()
{
    return QStringLiteral("<空值>");
}

// The overlap test runs first and compares trimmed names ignoring case, so " Name" in rows and
// "name" in columns is refused. The emptiness checks follow.
QString CheckChoice(const QStringList& rows, const QStringList& columns, const QString& dataColumn)
{
    for (const QString& row : rows)
        for (const QString& column : columns)
            if (row.trimmed().compare(column.trimmed(), Qt::CaseInsensitive) == 0)
                return QStringLiteral("错误：行列不能同时选中一个字段");
    if (rows.isEmpty())
        return QStringLiteral("请选择行字段");
    if (columns.isEmpty())
        return QStringLiteral("请选择列字段");
    if (dataColumn.trimmed().isEmpty())
        return QStringLiteral("请选择数据字段");
    return QString();
}

bool Build(TDataSet* source, const QStringList& rows, const QStringList& columns, const QString& dataColumn,
           TMatrix* matrix, QString* error)
{
    // The choice is checked before the source, so an incomplete choice is reported even when there
    // is no source.
    if (const QString refused = CheckChoice(rows, columns, dataColumn); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    if (!source || !source->Active()) {
        if (error)
            *error = QStringLiteral("没有可以转置的结果。");
        return false;
    }
    QList<int> rowFields;
    QList<int> columnFields;
    QList<int> dataField;
    // Row names are looked up first, then column names, then the data field; *error names the
    // first missing one in that order.
    if (!fieldsOf(*source, rows, &rowFields, error) || !fieldsOf(*source, columns, &columnFields, error)
        || !fieldsOf(*source, {dataColumn}, &dataField, error))
        return false;
    // Reads the remaining rows so that RecordCount covers the whole result.
    if (!source->AtEnd())
        source->FetchAll();
    const int n = source->RecordCount();
    const int rowColumns = int(rowFields.size());

    // 1. The column keys: each distinct spelling once, then in collation order with
    //    spellings that differ only in case joined into the column of the first met.
    QHash<QString, int> spellings;
    QStringList keys;  // in the order first met
    std::vector<int> keyOfRow(static_cast<size_t>(n));
    QStringList parts;
    for (int r = 0; r < n; ++r) {
        parts.clear();
        for (const int f : std::as_const(columnFields)) {
            const QString value = TDataSetValues::FormatValue(source->Value(r, f)).trimmed();
            parts << (value.isEmpty() ? NullKey() : value);
        }
        // Values "A" and "" (after trimming) give the key "A|<空值>".
        const QString key = parts.join(kLevel);
        auto it = spellings.constFind(key);
        if (it == spellings.cend()) {
            // The hash maps each spelling to its index in keys, which keeps first-met order.
            it = spellings.insert(key, int(keys.size()));
            keys << key;
        }
        keyOfRow[size_t(r)] = *it;
    }
    QCollator collator(TDataSet::SortLocale());
    // Ignoring case makes "abc" and "ABC" produce equal sort keys, which the heading loop below
    // merges.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> sortKeys;
    sortKeys.reserve(size_t(keys.size()));
    for (const QString& key : std::as_const(keys))
        sortKeys.push_back(collator.sortKey(key));
    std::vector<int> byText(size_t(keys.size()));
    std::iota(byText.begin(), byText.end(), 0);
    // Stability keeps first-met order among equal keys, which the heading choice relies on.
    std::stable_sort(byText.begin(), byText.end(),
                     [&](int a, int b) { return sortKeys[size_t(a)].compare(sortKeys[size_t(b)]) < 0; });
    std::vector<int> columnOfKey(size_t(keys.size()));
    QStringList headings;
    for (size_t i = 0; i < byText.size(); ++i) {
        const int key = byText[i];
        // Stable sort: the first of equal keys in this order is the first met.
        if (i == 0 || sortKeys[size_t(byText[i - 1])].compare(sortKeys[size_t(key)]) != 0)
            headings << keys[key];
        // Every key, merged or not, maps to an output column. With 2 row columns and keys met as
        // "b", "A", "a", the sorted order is A, a, b; the headings become "A" and "b", and A and a
        // map to column 2, b to column 3.
        columnOfKey[size_t(key)] = rowColumns + int(headings.size()) - 1;
    }

    // 2. The output's columns and headings.
    TMatrix m;
    m.RowColumns = rowColumns;
    QString columnLevels;
    for (const int f : std::as_const(columnFields))
        columnLevels += source->FieldName(f) + kLevel;
    for (const int f : std::as_const(rowFields)) {
        // For column fields X, Y and row field R the label is "X|Y|R".
        m.Labels << columnLevels + source->FieldName(f);
        m.Widths << kRowColumnWidth;
    }
    for (const QString& heading : std::as_const(headings)) {
        m.Labels << heading;
        m.Widths << int(lastLevel(heading).size());
    }
    // The total output column count, used to size each output row.
    const int width = m.ColumnCount();

    // 3. The source in the order of the row columns.
    std::vector<std::vector<int>> ranks;
    for (const int f : std::as_const(rowFields))
        ranks.push_back(ranksOf(*source, f, n));
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Compares rows field by field on their ranks. Stability keeps source order within equal keys.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const std::vector<int>& rank : ranks)
            if (rank[size_t(a)] != rank[size_t(b)])
                return rank[size_t(a)] < rank[size_t(b)];
        return false;
    });

    // 4. One output row per run of equal row keys; the data summed into the cells.
    QString previous;
    QVariantList* current = nullptr;
    QStringList rowParts;
    for (const int r : order) {
        rowParts.clear();
        for (const int f : std::as_const(rowFields))
            rowParts << TDataSetValues::FormatValue(source->Value(r, f));
        // A new output row starts only when this text differs from the previous row's, so only
        // adjacent rows merge; the sort above makes equal row values adjacent.
        QString rowKey = rowParts.join(kLevel);
        // The !current test makes the first row open an output row even if its key is empty, like
        // the initial previous.
        if (!current || rowKey != previous) {
            QVariantList row;
            row.reserve(width);
            for (const int f : std::as_const(rowFields)) {
                const QVariant v = source->Value(r, f);
                // Row-field cells hold formatted text; NULL stays an invalid QVariant.
                row << (TDataSetValues::IsNull(v) ? QVariant() : QVariant(TDataSetValues::FormatValue(v)));
            }
            for (int c = rowColumns; c < width; ++c)
                row << QVariant();
            m.Rows << row;
            // Taken again after each append, since appending to m.Rows may move its elements.
            current = &m.Rows.last();
            previous = std::move(rowKey);
        }
        const double value = TDataSetValues::ToFloat(source->Value(r, dataField.first()));
        if (value != 0) {
            QVariant& cell = (*current)[columnOfKey[size_t(keyOfRow[size_t(r)])]];
            // A cell starts NULL; data 5 then 3 turns it into 5.0, then 8.0.
            cell = (TDataSetValues::IsNull(cell) ? 0.0 : cell.toDouble()) + value;
        }
    }

    // 5. The footer.
    for (int c = rowColumns; c < width; ++c) {
        double sum = 0;
        for (const QVariantList& row : std::as_const(m.Rows))
            sum += TDataSetValues::ToFloat(row[c]);
        m.Sums << sum;
    }
    *matrix = std::move(m);
    // *matrix is written only on success.
    return true;
}

// Fields are named by column index. Row columns are Text and the rest Float; labels and rows are
// copied as they are.
bool Load(const TMatrix& matrix, TDataSet* target, QString* error)
{
    TRowset rowset;
    for (int c = 0; c < matrix.ColumnCount(); ++c) {
        rowset.Fields << QString::number(c);
        rowset.Types << (c < matrix.RowColumns ? TRowsetType::Text : TRowsetType::Float);
    }
    rowset.Labels = matrix.Labels;
    rowset.Rows = matrix.Rows;
    return DataSetLib::LoadRowset(target, rowset, error);
}

}  // namespace Matrix

bool CreateMatrix(TDataSet* source, TDataSet* target, const QStringList& rows, const QStringList& columns,
                  const QString& dataColumn, QString* error, TMatrix* matrix)
{
    TMatrix built;
    // Load runs only after Build succeeds; *error comes from whichever call fails.
    if (!Matrix::Build(source, rows, columns, dataColumn, &built, error) || !Matrix::Load(built, target, error))
        return false;
    // The matrix is handed out only when both steps have succeeded.
    if (matrix)
        *matrix = std::move(built);
    return true;
}
