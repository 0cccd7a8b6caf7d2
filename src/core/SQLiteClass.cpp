#include "SQLiteClass.h"

#include "Log.h"
#include "SqlText.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// SQLite folds names without regard to case even inside double quotes, so the name
// is kept as written; the quotes only protect key words.
QString quoteIdent(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString indexColumns(const QStringList& columns)
{
    QStringList quoted;
    for (int i = 0; i < columns.size() && i < 10; ++i)
        quoted << quoteIdent(columns[i]);
    return quoted.join(QLatin1Char(','));
}

QString intOf(const QString& format, const QString& dateExpr)
{
    return QStringLiteral("CAST(strftime('%1', %2) AS INTEGER)").arg(format, dateExpr);
}

// Whole calendar days from a to b (the times of day do not count).
QString dayDiff(const QString& a, const QString& b)
{
    return QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)").arg(a, b);
}

// Column kind of a declared SQLite column type, after SQLite's own affinity rules
// plus the names this program declares (BOOLEAN, DATETIME).
TDataType kindOfDeclaredType(const QString& declared, int* length)
{
    const QString t = declared.toLower();
    *length = 0;
    if (t.contains(QLatin1String("bool")) || t == QLatin1String("bit"))
        return TDataType::dtBoolean;
    if (t.contains(QLatin1String("date")) || t.contains(QLatin1String("time")))
        return TDataType::dtDateTime;
    if (t.contains(QLatin1String("int")))
        return TDataType::dtInteger;
    if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("clob")) || t.contains(QLatin1String("text"))) {
        static const QRegularExpression size(QStringLiteral(R"(\(\s*(\d+)\s*\))"));
        const QRegularExpressionMatch m = size.match(t);
        if (m.hasMatch() && t.contains(QLatin1String("char")))
            *length = m.captured(1).toInt();
        return *length > 0 ? TDataType::dtString : TDataType::dtMemo;
    }
    if (t.contains(QLatin1String("real")) || t.contains(QLatin1String("floa")) || t.contains(QLatin1String("doub"))
        || t.contains(QLatin1String("num")) || t.contains(QLatin1String("dec")) || t.contains(QLatin1String("money")))
        return TDataType::dtNumeric;
    return TDataType::dtInteger;
}

}  // namespace

TSQLiteClass::TSQLiteClass(const TConnectionParams& params)
    : TDBClass(params)
{
}

QString TSQLiteClass::TypeName(TDataType dataType) const
{
    switch (dataType) {
    case TDataType::dtString:
        return QStringLiteral("VARCHAR(?)");
    case TDataType::dtMemo:
        return QStringLiteral("TEXT");
    case TDataType::dtInteger:
        return QStringLiteral("INTEGER");
    case TDataType::dtNumeric:
        return QStringLiteral("NUMERIC(18,2)");
    case TDataType::dtDateTime:
        return QStringLiteral("DATETIME");
    case TDataType::dtBoolean:
        // Flags are 0/1 numbers on both engines: the program compares them with numbers.
        return QStringLiteral("SMALLINT");
    case TDataType::dtAutoInc:
        // Only the rowid alias numbers itself, and it is always the primary key.
        return IdentityColumn();
    }
    return QString();
}

// SQLite does not enforce a declared varchar length. The limit is PostgreSQL's, so a
// column defined on one engine can be declared unchanged on the other.
int TSQLiteClass::MaxVarcharLength() const
{
    return 10485760;
}

QString TSQLiteClass::IndexSql(const TCreateIndexInfo& info) const
{
    if (info.TableName.isEmpty())
        return QString();
    QStringList lines;
    // A primary key cannot be added to an existing SQLite table; a unique index
    // named like the key gives the same guarantee.
    if (info.PrimaryKey)
        lines << QStringLiteral("CREATE UNIQUE INDEX ")
                     + quoteIdent(info.IndexName.isEmpty() ? QStringLiteral("PK_") + info.TableName : info.IndexName);
    else
        lines << QStringLiteral("CREATE INDEX ") + quoteIdent(info.IndexName);
    lines << QStringLiteral("  ON ") + quoteIdent(info.TableName) + QLatin1Char('(') + indexColumns(info.Columns)
                 + QLatin1Char(')');
    lines << BatchSeparator();
    return lines.join(CRLF);
}

bool TSQLiteClass::ReadSchema()
{
    LastError.clear();
    QList<TCreateTableInfo> tables;
    QSqlDatabase db = Connection();
    auto fail = [&](const QString& error, const QString& sql) {
        LastError = error;
        WriteLog(QStringLiteral("TSQLiteClass.ReadSchema: ") + error + (sql.isEmpty() ? QString() : CRLF + sql));
        return false;
    };
    if (!db.isOpen())
        return fail(FConnectionError, QString());

    QSqlQuery q(db);
    q.setForwardOnly(true);

    // 1. tables
    QHash<QString, int> byName;  // lower-case name → index in tables
    QSet<QString> withoutRowid;
    const QString tablesSql = QStringLiteral(
        "SELECT m.name, m.sql FROM sqlite_master m WHERE m.type='table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY m.name");
    if (!q.exec(tablesSql))
        return fail(q.lastError().text(), tablesSql);
    while (q.next()) {
        TCreateTableInfo t;
        t.TableName = q.value(0).toString();
        byName.insert(t.TableName.toLower(), tables.size());
        const QString ddl = q.value(1).toString().simplified().toUpper();
        if (ddl.contains(QLatin1String("WITHOUT ROWID")))
            withoutRowid.insert(t.TableName.toLower());
        tables << t;
    }

    // 2. columns; the primary key comes from the column list, where SQLite keeps it
    // (an INTEGER PRIMARY KEY has no index of its own).
    QList<QList<QPair<int, QString>>> primaryKeys(tables.size());  // (position in key, column)
    QList<QStringList> declaredTypes(tables.size());
    const QString columnsSql = QStringLiteral(
        "SELECT m.name, p.name, p.type, p.\"notnull\", p.pk FROM sqlite_master m JOIN pragma_table_info(m.name) p "
        "WHERE m.type='table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.name, p.cid");
    if (!q.exec(columnsSql))
        return fail(q.lastError().text(), columnsSql);
    while (q.next()) {
        const int ti = byName.value(q.value(0).toString().toLower(), -1);
        if (ti < 0)
            continue;
        TCreateTableInfo& t = tables[ti];
        int length = 0;
        const QString declared = q.value(2).toString();
        t.ColumnNames << q.value(1).toString();
        t.ColumnKinds << kindOfDeclaredType(declared, &length);
        t.MaxLengths << length;
        t.NotNulls << (q.value(3).toInt() != 0);
        declaredTypes[ti] << declared;
        const int pk = q.value(4).toInt();
        if (pk > 0)
            primaryKeys[ti] << qMakePair(pk, q.value(1).toString());
    }
    for (int ti = 0; ti < tables.size(); ++ti) {
        TCreateTableInfo& t = tables[ti];
        auto& key = primaryKeys[ti];
        std::sort(key.begin(), key.end());
        if (key.isEmpty())
            continue;
        TCreateIndexInfo pk;
        pk.TableName = t.TableName;
        pk.IndexName = QStringLiteral("PK_") + t.TableName;
        pk.PrimaryKey = true;
        for (const auto& k : key)
            pk.Columns << k.second;
        t.Indexes << pk;
        for (int c = 0; c < t.ColumnNames.size(); ++c) {
            if (!pk.Columns.contains(t.ColumnNames[c], Qt::CaseInsensitive))
                continue;
            // A key column holds no NULL, whatever the declaration says.
            t.NotNulls[c] = true;
            // The rowid alias: the one INTEGER column of the key of a rowid table.
            if (key.size() == 1 && declaredTypes[ti][c].trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0
                && !withoutRowid.contains(t.TableName.toLower()))
                t.ColumnKinds[c] = TDataType::dtAutoInc;
        }
    }

    // 3. indexes other than the declared primary key, by name; columns in key order.
    // A table without a declared key may carry one as a unique index named "PK_" +
    // table (a key cannot be added to an SQLite table later; see IndexSql).
    const QString indexesSql = QStringLiteral(
        "SELECT m.name, il.name, il.\"unique\", ii.name FROM sqlite_master m JOIN pragma_index_list(m.name) il "
        "JOIN pragma_index_info(il.name) ii WHERE m.type='table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "AND il.origin<>'pk' ORDER BY m.name, il.name, ii.seqno");
    if (!q.exec(indexesSql))
        return fail(q.lastError().text(), indexesSql);
    QString lastKey;
    while (q.next()) {
        const int ti = byName.value(q.value(0).toString().toLower(), -1);
        const QString column = q.value(3).toString();
        if (ti < 0 || column.isEmpty())  // an expression column has no name
            continue;
        TCreateTableInfo& t = tables[ti];
        const QString name = q.value(1).toString();
        const QString key = t.TableName + QLatin1Char('\n') + name;
        if (key != lastKey) {
            TCreateIndexInfo index;
            index.TableName = t.TableName;
            index.IndexName = name;
            index.PrimaryKey = primaryKeys[ti].isEmpty() && q.value(2).toInt() != 0
                               && name.compare(QStringLiteral("PK_") + t.TableName, Qt::CaseInsensitive) == 0;
            t.Indexes << index;
            lastKey = key;
        }
        t.Indexes.last().Columns << column;
    }
    for (TCreateTableInfo& t : tables) {
        std::stable_partition(t.Indexes.begin(), t.Indexes.end(), [](const TCreateIndexInfo& i) { return i.PrimaryKey; });
        for (int i = 0; i < t.Indexes.size(); ++i) {
            TCreateIndexInfo& index = t.Indexes[i];
            index.IndexName = index.PrimaryKey ? QStringLiteral("PK_") + t.TableName
                                               : QStringLiteral("IX_") + t.TableName + QString::number(i);
            if (!index.PrimaryKey)
                continue;
            for (int c = 0; c < t.ColumnNames.size(); ++c)
                if (index.Columns.contains(t.ColumnNames[c], Qt::CaseInsensitive))
                    t.NotNulls[c] = true;
        }
    }

    // 4. foreign keys, by referenced table; a key without target columns refers to
    // the primary key of the referenced table.
    const QString foreignSql
        = QStringLiteral("SELECT m.name, fk.id, fk.\"table\", fk.\"from\", fk.\"to\" FROM sqlite_master m "
                         "JOIN pragma_foreign_key_list(m.name) fk WHERE m.type='table' AND m.name NOT LIKE "
                         "'sqlite\\_%' ESCAPE '\\' ORDER BY m.name, fk.\"table\", fk.id, fk.seq");
    if (!q.exec(foreignSql))
        return fail(q.lastError().text(), foreignSql);
    lastKey.clear();
    while (q.next()) {
        const int ti = byName.value(q.value(0).toString().toLower(), -1);
        if (ti < 0)
            continue;
        TCreateTableInfo& t = tables[ti];
        const QString referenced = q.value(2).toString();
        const QString key = t.TableName + QLatin1Char('\n') + q.value(1).toString();
        if (key != lastKey) {
            TCreateForeignInfo fk;
            fk.KeyName = QStringLiteral("FK_") + t.TableName + QLatin1Char('_') + referenced;
            fk.ReferencedTable = referenced;
            fk.ReferencingTable = t.TableName;
            t.ForeignKeys << fk;
            lastKey = key;
        }
        TCreateForeignInfo& fk = t.ForeignKeys.last();
        fk.ReferencingColumns << q.value(3).toString();
        QString target = q.value(4).toString();
        if (target.isEmpty()) {
            const int ri = byName.value(referenced.toLower(), -1);
            const int pos = fk.ReferencingColumns.size() - 1;
            if (ri >= 0 && pos < primaryKeys[ri].size())
                target = primaryKeys[ri][pos].second;
        }
        fk.ReferencedColumns << target;
    }

    Tables = tables;
    return true;
}

QString TSQLiteClass::NowExpr() const
{
    return QStringLiteral("datetime('now','localtime')");
}

QString TSQLiteClass::IsNullExpr(const QString& value, const QString& replacement) const
{
    return QStringLiteral("coalesce(") + value + QLatin1Char(',') + replacement + QLatin1Char(')');
}

QString TSQLiteClass::IfExpr(const QString& condition, const QString& thenValue, const QString& elseValue) const
{
    return QStringLiteral("CASE WHEN ") + condition + QStringLiteral(" THEN ") + thenValue + QStringLiteral(" ELSE ")
           + elseValue + QStringLiteral(" END");
}

QString TSQLiteClass::SubstringFunc() const
{
    return QStringLiteral("substr");
}

// Stored dates are texts, so the literal is the text in the stored form; that keeps
// comparisons with stored values in date order.
QString TSQLiteClass::DateLiteral(const QString& dateText) const
{
    const QString canonical = CanonicalDateText(dateText);
    return SqlText::Quoted(canonical.isEmpty() ? dateText : canonical);
}

// SQLite has no millisecond arithmetic in its stored form, so "." is a day here.
QString TSQLiteClass::DatePartCode(const QString& letter) const
{
    const QString unit = DateUnit(letter);
    return unit == QLatin1String("millisecond") ? QStringLiteral("day") : unit;
}

QString TSQLiteClass::DateAddExpr(const QString& letter, const QString& number, const QString& dateExpr) const
{
    const QString unit = DatePartCode(letter);
    if (unit == QLatin1String("month") || unit == QLatin1String("year")) {
        // SQLite carries an overflowing day into the next month (Jan 31 + 1 month =
        // Mar 2); step back to the last day of the intended month, as the server does.
        const QString shifted
            = QStringLiteral("datetime(%1, (%2) || ' %3s')").arg(dateExpr, number, unit);
        return QStringLiteral("CASE WHEN strftime('%d', %1) = strftime('%d', %2) THEN %1 "
                              "ELSE datetime(%1, '-' || strftime('%d', %1) || ' days') END")
            .arg(shifted, dateExpr);
    }
    return QStringLiteral("datetime(%1, (%2) || ' %3s')").arg(dateExpr, number, unit);
}

QString TSQLiteClass::DateDiffExpr(const QString& letter, const QString& a, const QString& b) const
{
    const QString unit = DatePartCode(letter);
    if (unit == QLatin1String("year"))
        return QStringLiteral("(%1 - %2)").arg(intOf(QStringLiteral("%Y"), b), intOf(QStringLiteral("%Y"), a));
    if (unit == QLatin1String("month"))
        return QStringLiteral("((%1 - %2) * 12 + %3 - %4)")
            .arg(intOf(QStringLiteral("%Y"), b), intOf(QStringLiteral("%Y"), a), intOf(QStringLiteral("%m"), b),
                 intOf(QStringLiteral("%m"), a));
    if (unit == QLatin1String("hour"))
        return QStringLiteral("(%1 * 24 + %2 - %3)")
            .arg(dayDiff(a, b), intOf(QStringLiteral("%H"), b), intOf(QStringLiteral("%H"), a));
    if (unit == QLatin1String("minute"))
        return QStringLiteral("(%1 * 1440 + %2 * 60 + %3 - %4 * 60 - %5)")
            .arg(dayDiff(a, b), intOf(QStringLiteral("%H"), b), intOf(QStringLiteral("%M"), b),
                 intOf(QStringLiteral("%H"), a), intOf(QStringLiteral("%M"), a));
    if (unit == QLatin1String("second"))
        return QStringLiteral("(%1 - %2)").arg(intOf(QStringLiteral("%s"), b), intOf(QStringLiteral("%s"), a));
    return dayDiff(a, b);
}

QString TSQLiteClass::LengthExpr(const QString& text) const
{
    return QStringLiteral("length(") + text + QLatin1Char(')');
}

QString TSQLiteClass::LeftExpr(const QString& text, const QString& count) const
{
    return QStringLiteral("substr(") + text + QStringLiteral(", 1, ") + count + QLatin1Char(')');
}

// SQLite has no space() or repeat(); a zero blob of n bytes in hex is n "00" pairs.
// A count of zero or less gives the empty text.
QString TSQLiteClass::SpaceExpr(const QString& count) const
{
    return QStringLiteral("replace(hex(zeroblob(") + count + QStringLiteral(")), '00', ' ')");
}

QString TSQLiteClass::YearExpr(const QString& dateExpr) const
{
    return intOf(QStringLiteral("%Y"), dateExpr);
}

QString TSQLiteClass::MonthExpr(const QString& dateExpr) const
{
    return intOf(QStringLiteral("%m"), dateExpr);
}

QString TSQLiteClass::DayExpr(const QString& dateExpr) const
{
    return intOf(QStringLiteral("%d"), dateExpr);
}

QString TSQLiteClass::YearMonthExpr(const QString& dateExpr) const
{
    return QStringLiteral("strftime('%Y-%m', ") + dateExpr + QLatin1Char(')');
}

QString TSQLiteClass::DateOnlyExpr(const QString& dateExpr) const
{
    return QStringLiteral("date(") + dateExpr + QLatin1Char(')');
}

QString TSQLiteClass::BoolLiteral(bool value) const
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// AUTOINCREMENT keeps numbers of deleted rows from coming back, as an identity does.
QString TSQLiteClass::IdentityColumn() const
{
    return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString TSQLiteClass::PositionExpr(const QString& needle, const QString& haystack) const
{
    return QStringLiteral("instr(") + haystack + QStringLiteral(", ") + needle + QLatin1Char(')');
}

QString TSQLiteClass::CastToText(const QString& expr) const
{
    return QStringLiteral("CAST(") + expr + QStringLiteral(" AS TEXT)");
}

QString TSQLiteClass::CaseInsensitiveLike() const
{
    return QStringLiteral("LIKE");
}

// A failed statement leaves the transaction usable.
bool TSQLiteClass::UsesStatementSavepoints() const
{
    return false;
}
