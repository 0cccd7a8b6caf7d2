#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TDBClass;
class TTableInfo;
enum class TDataType;

// The comparisons of a structured filter: those of the condition builder.
enum class TFilterOperator {
    Unknown,
    Equal,         // 等于 =
    NotEqual,      // 不等于 <>
    Less,          // 小于 <
    LessEqual,     // 小于等于 <=
    Greater,       // 大于 >
    GreaterEqual,  // 大于等于 >=
    Contains,      // 包含 like
    NotContains,   // 不包含
    StartsWith,    // 开始于 (左似)
    EndsWith,      // 结束于 (右似)
    IsEmpty,       // 为空: NULL, or an empty text
    IsNotEmpty,    // 不为空
};

// One column a filter may name: a column of the list's table or of a table joined to it.
struct TFilterColumn {
    QString Qualifier;  // the table as the list's FROM names it
    QString Name;       // lower case, as the catalogue has it
    QString Caption;    // Dictionary.DisplayName; empty when none
    TDataType Kind;
};

// One condition as a user gives it: a field, an operator and a value.
struct TFilterTerm {
    QString Field;  // a column name ("cm_name", "cm.cm_name") or its caption ("姓名")
    QString Op;     // 等于, 不等于 … or =, <>, like …
    QString Value;  // ignored by 为空 and 不为空
};

// A filter and an order of a list built from fields, operators and values instead of
// SQL text: what everybody who is not an administrator filters and sorts a list with.
// Field names must be columns of the table's data dictionary (TTableInfo); a value is
// only ever a value (checked against the column's kind and quoted by the one quoting
// function), and the operators are a fixed list. Window-free: the command line, the
// condition builder and the windows use it alike.
class TListFilter {
public:
    // `dialect` gives the engine's forms (case-insensitive LIKE, text casts, date
    // literals); without it the standard forms are written.
    TListFilter(const TDBClass* dialect, const QList<TFilterColumn>& columns);
    // The columns of a table's dictionary, qualified by `qualifier`.
    static QList<TFilterColumn> ColumnsOf(const TTableInfo* info, const QString& qualifier);
    // The columns a list of `table` may be filtered on: its own and, for a detail
    // table (joined to cm), the customer's (`cmInfo`).
    static QList<TFilterColumn> ListColumns(const TTableInfo* info, const QString& table, const TTableInfo* cmInfo);

    // The operator of a caption (等于 … 不为空, also 左似/右似/为空值/不为空值) or of an
    // ASCII alias (= == <> != > < >= <= like, "not like", starts, ends, null, "not null").
    static TFilterOperator OperatorOf(const QString& text);
    static bool NeedsValue(TFilterOperator op);
    // The operators for a usage or error text.
    static QString OperatorList();

    // Adds a condition; false with LastError() for an unknown field, an unknown
    // operator or a value that the column cannot hold. Conditions are joined with AND.
    bool AddTerm(const TFilterTerm& term);
    // Adds a sort key "NAME", "NAME:asc" or "NAME:desc" (also 升序/降序); false with
    // LastError() for an unknown field or direction.
    bool AddSort(const QString& key);

    bool IsEmpty() const { return FTerms.isEmpty(); }
    // The conditions joined with " and "; empty when there is none.
    QString Condition() const { return FTerms.join(QStringLiteral(" and ")); }
    // The ORDER BY text of the sort keys; empty when there is none.
    QString OrderBy() const { return FOrder.join(QStringLiteral(", ")); }
    QString LastError() const { return FLastError; }

    // The column a field name or caption stands for; nullptr when none.
    const TFilterColumn* FindColumn(const QString& field) const;

private:
    QString columnText(const TFilterColumn& c) const;
    bool fail(const QString& message);

    const TDBClass* FDialect;
    QList<TFilterColumn> FColumns;
    QStringList FTerms;
    QStringList FOrder;
    QString FLastError;
};
