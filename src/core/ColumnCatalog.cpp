/*
 * Keeps each table's column names, trimmed and lowercased, taken from the database catalogue or
 * from a TQData, and checks names and condition texts against them before they are put into SQL.
 * Resolve() finds a bare or table-qualified name among a given list of tables, Qualified() quotes
 * the table and column through the dialect, and CheckedCondition() rebuilds a condition from
 * tokens it can vouch for. A text that fails is refused and reported rather than passed through.
 */
#include "ColumnCatalog.h"

#include "DBClass.h"
#include "Log.h"
#include "QData.h"
#include "SqlText.h"

#include <QRegularExpression>

TColumnCatalog::TColumnCatalog(const QList<TCreateTableInfo>& tables, const TDBClass* dialect)
    : FDialect(dialect)
{
    for (const TCreateTableInfo& t : tables)
        addTable(t.TableName, t.ColumnNames);
}

// Lowercased keys make every lookup case-insensitive; adding a table again replaces its column
// list instead of extending it.
void TColumnCatalog::addTable(const QString& table, const QStringList& columns)
{
    QStringList& list = FColumns[table.trimmed().toLower()];
    list.clear();
    for (const QString& c : columns)
        list << c.trimmed().toLower();
}

// Without data the catalogue is empty and has no dialect, so every check fails and QuoteIdent()
// falls back to double quotes.
TColumnCatalog TColumnCatalog::Of(const TQData* data)
{
    TColumnCatalog out;
    if (!data)
        return out;
    out.FDialect = data->Dialect();
    for (const QString& table : data->TableNames())
        out.addTable(table, data->TableColumns(table));
    return out;
}

// Views count as tables. With no dialect, a closed connection or a failed read, even partial
// results are dropped and the catalogue is empty.
TColumnCatalog TColumnCatalog::Read(const QSqlDatabase& db, const TDBClass* dialect)
{
    QList<TCreateTableInfo> tables;
    QString error;
    TCatalogueScope scope;
    scope.Views = true;
    if (!dialect || !db.isOpen() || !dialect->ReadCatalogue(db, scope, &tables, &error))
        tables.clear();
    return TColumnCatalog(tables, dialect);
}

bool TColumnCatalog::IsIdentifier(const QString& text)
{
    // An ASCII letter or underscore, then ASCII letters, digits or underscores: "a.b", "1x" and
    // non-ASCII names fail.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return name.match(text).hasMatch();
}

bool TColumnCatalog::IsTable(const QString& table) const
{
    const QString t = table.trimmed();
    return IsIdentifier(t) && FColumns.contains(t.toLower());
}

bool TColumnCatalog::IsColumn(const QString& table, const QString& name) const
{
    const QString t = table.trimmed();
    const QString c = name.trimmed();
    return IsIdentifier(t) && IsIdentifier(c) && FColumns.value(t.toLower()).contains(c.toLower());
}

QStringList TColumnCatalog::Columns(const QString& table) const
{
    return FColumns.value(table.trimmed().toLower());
}

// Without a dialect, embedded quotes are doubled: a"b becomes "a""b".
QString TColumnCatalog::QuoteIdent(const QString& name) const
{
    const QString lower = name.trimmed().toLower();
    if (FDialect)
        return FDialect->QuoteName(lower);
    QString inner = lower;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Only the first dot splits, so "a.b.c" leaves column "b.c", which is no identifier. A bare name
// takes the first table in the list that has it, so a column shared by two tables resolves to the
// earlier one.
TColumnCatalog::TItem TColumnCatalog::Resolve(const QString& item, const QStringList& tables) const
{
    TItem out;
    const QString text = item.trimmed();
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString owner = text.left(dot).trimmed();
        const QString column = text.mid(dot + 1).trimmed();
        if (!IsIdentifier(owner) || !IsIdentifier(column))
            return out;
        if (!tables.contains(owner, Qt::CaseInsensitive) || !IsColumn(owner, column))
            return out;
        out.Ok = true;
        out.Table = owner.toLower();
        out.Column = column.toLower();
        return out;
    }
    if (!IsIdentifier(text))
        return out;
    for (const QString& table : tables)
        if (IsColumn(table, text)) {
            out.Ok = true;
            out.Table = table.trimmed().toLower();
            out.Column = text.toLower();
            return out;
        }
    return out;
}

// A non-empty qualifier, such as an alias, replaces the table name; an unresolved item gives an
// empty string.
QString TColumnCatalog::Qualified(const TItem& item, const QString& qualifier) const
{
    if (!item.Ok)
        return QString();
    return QuoteIdent(qualifier.isEmpty() ? item.Table : qualifier) + QLatin1Char('.') + QuoteIdent(item.Column);
}

// Only the one table is searched; a miss is logged and yields an empty string.
QString TColumnCatalog::CheckedColumn(const QString& where, const QString& table, const QString& item) const
{
    const TItem resolved = Resolve(item, {table});
    if (!resolved.Ok) {
        LogSkipped(where, table, item);
        return QString();
    }
    return Qualified(resolved);
}

void TColumnCatalog::LogSkipped(const QString& where, const QString& tables, const QString& item)
{
    WriteLog(where + QStringLiteral(": 元数据项不是表 ") + tables + QStringLiteral(" 的列，已跳过：") + item);
}

// Scans left to right, emits normalised tokens joined by single spaces, and stops at the first
// refused token, which goes to bad; sql is written only on success.
bool TColumnCatalog::CheckedCondition(const QString& text, const QStringList& tables, QString* sql, QString* bad) const
{
    static const QStringList words{QStringLiteral("and"), QStringLiteral("or"),      QStringLiteral("not"),
                                   QStringLiteral("like"), QStringLiteral("in"),     QStringLiteral("between"),
                                   QStringLiteral("is"),  QStringLiteral("null")};
    static const QStringList operators{QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
                                       QStringLiteral("!="), QStringLiteral("="),  QStringLiteral("<"),
                                       QStringLiteral(">")};
    QStringList out;
    int depth = 0;
    const auto refuse = [bad](const QString& item) {
        if (bad)
            *bad = item;
        return false;
    };
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            // a string literal, '' inside for a quote
            QString value;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && text.at(j + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += text.at(j++);
            }
            if (!closed)
                return refuse(text.mid(i));
            // The literal's contents are re-quoted rather than copied, so the output's quoting
            // never comes from the input text.
            out << SqlText::Quoted(value);
            i = j;
            continue;
        }
        // A minus counts as a sign only at the start or after an operator, "(", "," or keyword: "x
        // > -5" reads -5, but in "x-1" the minus matches no operator and "-1" is refused.
        if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1).isDigit()
                            && (out.isEmpty() || operators.contains(out.last()) || out.last() == QLatin1String("(")
                                || out.last() == QLatin1String(",") || words.contains(out.last())))) {
            int j = i + 1;
            while (j < n && (text.at(j).isDigit() || text.at(j) == QLatin1Char('.')))
                ++j;
            const QString number = text.mid(i, j - i);
            bool ok = false;
            number.toDouble(&ok);
            if (!ok)
                return refuse(number);
            out << number;
            i = j;
            continue;
        }
        if (c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter())) {
            int j = i;
            while (j < n && (text.at(j) == QLatin1Char('_') || text.at(j) == QLatin1Char('.')
                             || (text.at(j).unicode() < 128 && text.at(j).isLetterOrNumber())))
                ++j;
            const QString name = text.mid(i, j - i);
            int k = j;
            while (k < n && text.at(k).isSpace())
                ++k;
            // A name followed by "(" is a call; only in, not, and and or may be, so functions and
            // a column written before "(" are refused.
            const bool call = k < n && text.at(k) == QLatin1Char('(');
            const QString lower = name.toLower();
            if (words.contains(lower)) {
                if (call && lower != QLatin1String("in") && lower != QLatin1String("not")
                    && lower != QLatin1String("and") && lower != QLatin1String("or"))
                    return refuse(name + QLatin1Char('('));
                out << lower;
            } else {
                const TItem item = Resolve(name, tables);
                if (!item.Ok || call)
                    return refuse(call ? name + QLatin1Char('(') : name);
                out << Qualified(item);
            }
            i = j;
            continue;
        }
        // depth counts open parentheses: a ")" without one is refused at once, one left open is
        // refused at the end as "(".
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && --depth < 0)
                return refuse(QStringLiteral(")"));
            out << QString(c);
            ++i;
            continue;
        }
        bool matched = false;
        // Two-character operators are listed before "=", "<" and ">", so "<=" is not split into
        // "<" and "="; "!=" is written as "<>".
        for (const QString& op : operators)
            if (text.mid(i, op.size()) == op) {
                out << (op == QLatin1String("!=") ? QStringLiteral("<>") : op);
                i += int(op.size());
                matched = true;
                break;
            }
        if (!matched) {
            // a semicolon, a comment, a quoted name, an operator of another kind
            int j = i + 1;
            while (j < n && !text.at(j).isSpace())
                ++j;
            return refuse(text.mid(i, j - i));
        }
    }
    if (depth != 0)
        return refuse(QStringLiteral("("));
    // With table person holding name and age and no dialect, "Name = 'x' and age>=18" becomes
    // "person"."name" = then the literal as SqlText::Quoted writes it, then and "person"."age" >=
    // 18.
    if (sql)
        *sql = out.join(QLatin1Char(' '));
    return true;
}
