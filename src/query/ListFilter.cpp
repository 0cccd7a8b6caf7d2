/*
 * Turns field, operator and value triples into SQL condition texts, and names into sort keys,
 * accepting only the columns given at construction. AddTerm finds the column with FindColumn and
 * the operator with OperatorOf. It then checks the value against the column's kind and appends one
 * text to FTerms; AddSort appends one key to FOrder. Each call clears FLastError first, and a
 * failing call sets it without appending anything. Without a dialect, plain LIKE, no text cast and
 * quoted date text are used.
 */
#include "ListFilter.h"

#include "core/DBClass.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

namespace {

enum class TValueKind { Text, Integer, Number, Date, Flag };

// dtAutoInc counts as an integer. Every type not listed, unknown ones included, is compared as
// quoted text.
TValueKind valueKind(TDataType kind)
{
    switch (kind) {
    case TDataType::dtInteger:
    case TDataType::dtAutoInc:
        return TValueKind::Integer;
    case TDataType::dtNumeric:
        return TValueKind::Number;
    case TDataType::dtDateTime:
        return TValueKind::Date;
    case TDataType::dtBoolean:
        return TValueKind::Flag;
    default:
        return TValueKind::Text;
    }
}

// A name SQL can take as it is: nothing to quote, nothing to misread.
bool isPlainName(const QString& name)
{
    // "cm_name" passes; "order date" or a Chinese name fails, so ColumnsOf leaves such columns
    // out.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// Only the six comparisons reach this in AddTerm; the empty tests and the LIKE operators return
// earlier.
QString comparison(TFilterOperator op)
{
    switch (op) {
    case TFilterOperator::Equal:
        return QStringLiteral("=");
    case TFilterOperator::NotEqual:
        return QStringLiteral("<>");
    case TFilterOperator::Less:
        return QStringLiteral("<");
    case TFilterOperator::LessEqual:
        return QStringLiteral("<=");
    case TFilterOperator::Greater:
        return QStringLiteral(">");
    case TFilterOperator::GreaterEqual:
        return QStringLiteral(">=");
    default:
        return QString();
    }
}

// A date typed by the user: "yyyy-M-d" (or with "/" or "."), optionally followed by a
// time "H:mm" or "H:mm:ss". `dateOnly` tells whether a time was given.
bool parseDate(const QString& text, QDateTime* value, bool* dateOnly)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    // The text is trimmed before matching, and the date and time must be separated by a space or
    // "T". A month of 13 matches the pattern but fails QDate::isValid.
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return false;
    *dateOnly = m.captured(4).isEmpty();
    QTime time(0, 0);
    if (!*dateOnly) {
        // Missing seconds count as 0; an hour of 25 gives an invalid QTime and the parse fails.
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!time.isValid())
            return false;
    }
    *value = QDateTime(date, time);
    return true;
}

}  // namespace

TListFilter::TListFilter(const TDBClass* dialect, const QList<TFilterColumn>& columns)
    : FDialect(dialect)
    , FColumns(columns)
{
}

QList<TFilterColumn> TListFilter::ColumnsOf(const TTableInfo* info, const QString& qualifier)
{
    QList<TFilterColumn> out;
    if (!info)
        return out;
    // Names are lower-cased and captions trimmed; an empty qualifier leaves the column
    // unqualified.
    for (const QString& column : info->TableColumns())
        if (isPlainName(column))
            out << TFilterColumn{qualifier.trimmed(), column.toLower(), info->Caption(column).trimmed(),
                                 info->ColumnKind(column)};
    return out;
}

QList<TFilterColumn> TListFilter::ListColumns(const TTableInfo* info, const QString& table, const TTableInfo* cmInfo)
{
    QList<TFilterColumn> out = ColumnsOf(info, table);
    // The customer's columns are added only for a table other than cm (compared
    // case-insensitively), which avoids listing cm twice. The table's own columns come first, so
    // FindColumn prefers them for an unqualified name.
    if (cmInfo && table.trimmed().compare(QLatin1String("cm"), Qt::CaseInsensitive) != 0)
        out += ColumnsOf(cmInfo, QStringLiteral("cm"));
    return out;
}

TFilterOperator TListFilter::OperatorOf(const QString& text)
{
    static const QHash<QString, TFilterOperator> names{
        {QStringLiteral("等于"), TFilterOperator::Equal},
        {QStringLiteral("="), TFilterOperator::Equal},
        {QStringLiteral("=="), TFilterOperator::Equal},
        {QStringLiteral("不等于"), TFilterOperator::NotEqual},
        {QStringLiteral("<>"), TFilterOperator::NotEqual},
        {QStringLiteral("!="), TFilterOperator::NotEqual},
        {QStringLiteral("小于"), TFilterOperator::Less},
        {QStringLiteral("<"), TFilterOperator::Less},
        {QStringLiteral("小于等于"), TFilterOperator::LessEqual},
        {QStringLiteral("<="), TFilterOperator::LessEqual},
        {QStringLiteral("大于"), TFilterOperator::Greater},
        {QStringLiteral(">"), TFilterOperator::Greater},
        {QStringLiteral("大于等于"), TFilterOperator::GreaterEqual},
        {QStringLiteral(">="), TFilterOperator::GreaterEqual},
        {QStringLiteral("包含"), TFilterOperator::Contains},
        {QStringLiteral("like"), TFilterOperator::Contains},
        {QStringLiteral("contains"), TFilterOperator::Contains},
        {QStringLiteral("不包含"), TFilterOperator::NotContains},
        {QStringLiteral("not like"), TFilterOperator::NotContains},
        {QStringLiteral("开始于"), TFilterOperator::StartsWith},
        {QStringLiteral("左似"), TFilterOperator::StartsWith},
        {QStringLiteral("starts"), TFilterOperator::StartsWith},
        {QStringLiteral("结束于"), TFilterOperator::EndsWith},
        {QStringLiteral("右似"), TFilterOperator::EndsWith},
        {QStringLiteral("ends"), TFilterOperator::EndsWith},
        {QStringLiteral("为空"), TFilterOperator::IsEmpty},
        {QStringLiteral("为空值"), TFilterOperator::IsEmpty},
        {QStringLiteral("null"), TFilterOperator::IsEmpty},
        {QStringLiteral("is null"), TFilterOperator::IsEmpty},
        {QStringLiteral("不为空"), TFilterOperator::IsNotEmpty},
        {QStringLiteral("不为空值"), TFilterOperator::IsNotEmpty},
        {QStringLiteral("not null"), TFilterOperator::IsNotEmpty},
        {QStringLiteral("is not null"), TFilterOperator::IsNotEmpty},
    };
    // Spacing and case are normalized: " NOT   LIKE " becomes "not like". Any text not in the
    // table gives Unknown.
    const QString key = text.simplified().toLower();
    return names.value(key, TFilterOperator::Unknown);
}

bool TListFilter::NeedsValue(TFilterOperator op)
{
    // Unknown is counted as taking no value.
    return op != TFilterOperator::IsEmpty && op != TFilterOperator::IsNotEmpty && op != TFilterOperator::Unknown;
}

QString TListFilter::OperatorList()
{
    return QStringLiteral("等于(=) 不等于(<>) 大于(>) 小于(<) 大于等于(>=) 小于等于(<=) 包含(like) 不包含(not like) "
                          "开始于(starts) 结束于(ends) 为空(null) 不为空(not null)");
}

const TFilterColumn* TListFilter::FindColumn(const QString& field) const
{
    QString name = field.trimmed();
    QString qualifier;
    // "cm.cm_name" gives the qualifier "cm" and the name "cm_name". A leading dot (dot == 0) is
    // kept inside the name, which then matches no plain column name.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        qualifier = name.left(dot).trimmed();
        name = name.mid(dot + 1).trimmed();
    }
    if (name.isEmpty())
        return nullptr;
    const auto qualifies = [&](const TFilterColumn& c) {
        return qualifier.isEmpty() || c.Qualifier.compare(qualifier, Qt::CaseInsensitive) == 0;
    };
    // A name match, ignoring case, is tried over all columns before any caption match, which must
    // be exact. Within each pass the first column in FColumns order wins.
    for (const TFilterColumn& c : FColumns)
        if (qualifies(c) && c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    for (const TFilterColumn& c : FColumns)
        if (qualifies(c) && !c.Caption.isEmpty() && c.Caption == name)
            return &c;
    return nullptr;
}

QString TListFilter::columnText(const TFilterColumn& c) const
{
    return c.Qualifier.isEmpty() ? c.Name : c.Qualifier + QLatin1Char('.') + c.Name;
}

bool TListFilter::fail(const QString& message)
{
    FLastError = message;
    return false;
}

bool TListFilter::AddTerm(const TFilterTerm& term)
{
    FLastError.clear();
    const TFilterColumn* c = FindColumn(term.Field);
    if (!c)
        return fail(QStringLiteral("字段 %1 不在这张表的数据字典中。").arg(term.Field.trimmed()));
    const TFilterOperator op = OperatorOf(term.Op);
    if (op == TFilterOperator::Unknown)
        return fail(QStringLiteral("不认识的比较方式“%1”。可用的有：%2").arg(term.Op.trimmed(), OperatorList()));
    const QString column = columnText(*c);
    const TValueKind kind = valueKind(c->Kind);
    const QString value = term.Value;

    if (op == TFilterOperator::IsEmpty) {
        // For text columns, NULL and '' both count as empty; for other kinds only NULL does.
        FTerms << (kind == TValueKind::Text
                       ? QLatin1Char('(') + column + QStringLiteral(" IS NULL OR ") + column + QStringLiteral("='')")
                       : column + QStringLiteral(" IS NULL"));
        return true;
    }
    if (op == TFilterOperator::IsNotEmpty) {
        FTerms << (kind == TValueKind::Text
                       ? QLatin1Char('(') + column + QStringLiteral(" IS NOT NULL AND ") + column + QStringLiteral("<>'')")
                       : column + QStringLiteral(" IS NOT NULL"));
        return true;
    }

    if (op == TFilterOperator::Contains || op == TFilterOperator::NotContains || op == TFilterOperator::StartsWith
        || op == TFilterOperator::EndsWith) {
        // The value is matched as it is: its "%", "_" and "\" are characters, not wildcards.
        const QString literal = SqlText::EscapeLike(value);
        const QString pattern = op == TFilterOperator::StartsWith ? literal + QLatin1Char('%')
            : op == TFilterOperator::EndsWith                     ? QLatin1Char('%') + literal
                                                                  : QLatin1Char('%') + literal + QLatin1Char('%');
        // A non-text column is cast to text through the dialect, so LIKE can match numbers or
        // dates. Without a dialect the column is used as it is.
        const QString subject =
            kind == TValueKind::Text ? column : (FDialect ? FDialect->CastToText(column) : column);
        const QString like = subject + QLatin1Char(' ')
            + (FDialect ? FDialect->CaseInsensitiveLike() : QStringLiteral("LIKE")) + QLatin1Char(' ')
            + SqlText::Quoted(pattern) + SqlText::LikeEscapeClause();
        // NOT LIKE is never true for NULL, so "does not contain" adds the NULL rows explicitly.
        FTerms << (op == TFilterOperator::NotContains
                       ? QLatin1Char('(') + column + QStringLiteral(" IS NULL OR NOT ") + like + QLatin1Char(')')
                       : like);
        return true;
    }

    const QString compare = comparison(op);
    // Error messages name the caption when there is one.
    const QString field = c->Caption.isEmpty() ? c->Name : c->Caption;
    switch (kind) {
    case TValueKind::Text:
        // A text value is quoted exactly as typed, spaces included; integer and number values are
        // trimmed first.
        FTerms << column + compare + SqlText::Quoted(value);
        return true;
    case TValueKind::Integer: {
        // Up to 18 digits with an optional sign: "-42" passes, "4.0" and "1,000" fail. The value
        // is still quoted.
        static const QRegularExpression integer(QStringLiteral("^[+-]?\\d{1,18}$"));
        if (!integer.match(value.trimmed()).hasMatch())
            return fail(QStringLiteral("%1 的值必须是整数：%2").arg(field, value));
        FTerms << column + compare + SqlText::Quoted(value.trimmed());
        return true;
    }
    case TValueKind::Number: {
        // "3.", ".5" and "1e-3" pass; "1,000" and "e5" fail.
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d{1,30}(\\.\\d{0,30})?|\\.\\d{1,30})([eE][+-]?\\d{1,3})?$"));
        if (!number.match(value.trimmed()).hasMatch())
            return fail(QStringLiteral("%1 的值必须是数字：%2").arg(field, value));
        FTerms << column + compare + SqlText::Quoted(value.trimmed());
        return true;
    }
    case TValueKind::Flag: {
        static const QStringList yes{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("t"),
                                     QStringLiteral("yes"), QStringLiteral("y"), QStringLiteral("是")};
        static const QStringList no{QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("f"),
                                    QStringLiteral("no"), QStringLiteral("n"), QStringLiteral("否")};
        const QString v = value.trimmed().toLower();
        // The yes and no words are compared after lower-casing, and the column is compared with
        // '1' or '0'.
        if (!yes.contains(v) && !no.contains(v))
            return fail(QStringLiteral("%1 的值必须是 是/否（1/0）：%2").arg(field, value));
        FTerms << column + compare + SqlText::Quoted(yes.contains(v) ? QStringLiteral("1") : QStringLiteral("0"));
        return true;
    }
    case TValueKind::Date:
        break;
    }

    QDateTime when;
    bool dateOnly = true;
    if (!parseDate(value, &when, &dateOnly))
        return fail(QStringLiteral("%1 的值必须是日期（yyyy-MM-dd 或 yyyy-MM-dd HH:mm:ss）：%2").arg(field, value));
    const auto literal = [&](const QDateTime& t, bool day) {
        const QString text = t.toString(day ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return FDialect ? FDialect->DateLiteral(text) : SqlText::Quoted(text);
    };
    // When a time was given, the column is compared with that exact moment.
    if (!dateOnly) {
        FTerms << column + compare + literal(when, false);
        return true;
    }
    // A day stands for every moment of it, whatever time the column holds.
    const QString day = literal(when, true);
    const QString next = literal(when.addDays(1), true);
    switch (op) {
    case TFilterOperator::Equal:
        FTerms << QLatin1Char('(') + column + QStringLiteral(">=") + day + QStringLiteral(" AND ") + column
                + QLatin1Char('<') + next + QLatin1Char(')');
        break;
    case TFilterOperator::NotEqual:
        FTerms << QLatin1Char('(') + column + QLatin1Char('<') + day + QStringLiteral(" OR ") + column
                + QStringLiteral(">=") + next + QLatin1Char(')');
        break;
    case TFilterOperator::Less:
        FTerms << column + QLatin1Char('<') + day;
        break;
    case TFilterOperator::LessEqual:
        FTerms << column + QLatin1Char('<') + next;
        break;
    case TFilterOperator::Greater:
        FTerms << column + QStringLiteral(">=") + next;
        break;
    // Only GreaterEqual gets here, since Unknown, the empty tests and the LIKE operators have
    // already returned.
    default:  // GreaterEqual
        FTerms << column + QStringLiteral(">=") + day;
        break;
    }
    return true;
}

bool TListFilter::AddSort(const QString& key)
{
    FLastError.clear();
    QString name = key.trimmed();
    bool descending = false;
    // "cm_name:desc" gives descending; with no colon the key is ascending. "cm_name:" fails,
    // because an empty direction is neither asc nor desc.
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString direction = name.mid(colon + 1).trimmed().toLower();
        name = name.left(colon).trimmed();
        if (direction == QLatin1String("desc") || direction == QStringLiteral("降序"))
            descending = true;
        else if (direction != QLatin1String("asc") && direction != QStringLiteral("升序"))
            return fail(QStringLiteral("排序方向只能是 asc 或 desc：%1").arg(key.trimmed()));
    }
    const TFilterColumn* c = FindColumn(name);
    if (!c)
        return fail(QStringLiteral("字段 %1 不在这张表的数据字典中。").arg(name));
    // The key is written with the column's qualifier, as columnText builds it.
    FOrder << columnText(*c) + (descending ? QStringLiteral(" DESC") : QString());
    return true;
}
