#include "SQLiteClass.h"

#include "DatabaseBackup.h"
#include "Log.h"
#include "SqlText.h"
#include "TransactionGuard.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString intOf(const QString& format, const QString& dateExpr)
{
    return QStringLiteral("CAST(strftime('%1', %2) AS INTEGER)").arg(format, dateExpr);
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
    if (dataType == TDataType::dtDateTime)
        return QStringLiteral("DATETIME");
    // Only the rowid alias numbers itself, and it is always the primary key.
    if (dataType == TDataType::dtAutoInc)
        return IdentityColumn();
    return TDBClass::TypeName(dataType);
}

QString TSQLiteClass::IndexSql(const TCreateIndexInfo& info) const
{
    if (info.TableName.isEmpty() || !info.PrimaryKey)
        return TDBClass::IndexSql(info);
    // A primary key cannot be added to an existing SQLite table; a unique index
    // named like the key gives the same guarantee.
    TCreateIndexInfo unique = info;
    unique.PrimaryKey = false;
    unique.IndexName = info.IndexName.isEmpty() ? QStringLiteral("PK_") + info.TableName : info.IndexName;
    return QStringLiteral("CREATE UNIQUE") + TDBClass::IndexSql(unique).mid(6);  // "CREATE| INDEX …"
}

bool TSQLiteClass::ReadCatalogueRows(QSqlQuery& q, const TCatalogueScope& scope, QList<TCreateTableInfo>& tables,
                                     QString* error) const
{
    // the relations read: user tables (and views), in scope
    const QString relations = (scope.Views ? QStringLiteral("m.type IN ('table','view')") : QStringLiteral("m.type='table'"))
                              + QStringLiteral(" AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ")
                              + ScopeNameFilter(scope, QStringLiteral("m.name"));

    // 1. tables
    QHash<QString, int> byName;  // lower-case name → index in tables
    QSet<QString> withoutRowid;
    const QString tablesSql
        = QStringLiteral("SELECT m.name, m.sql FROM sqlite_master m WHERE ") + relations + QStringLiteral("ORDER BY m.name");
    if (!q.exec(tablesSql))
        return CatalogueFailed(q.lastError().text(), tablesSql, error);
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
        "SELECT m.name, p.name, p.type, p.\"notnull\", p.pk FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE ")
        + relations + QStringLiteral("ORDER BY m.name, p.cid");
    const bool columnsSqlOk = ForEachCatalogueRow(q, columnsSql, tables, [&](int ti) {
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
    }, error);
    if (!columnsSqlOk)
        return false;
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
        "JOIN pragma_index_info(il.name) ii WHERE ") + relations
        + QStringLiteral("AND il.origin<>'pk' ORDER BY m.name, il.name, ii.seqno");
    QString lastKey;
    const bool indexesSqlOk = ForEachCatalogueRow(q, indexesSql, tables, [&](int ti) {
        const QString column = q.value(3).toString();
        if (column.isEmpty())  // an expression column has no name
            return;
        TCreateTableInfo& t = tables[ti];
        const QString name = q.value(1).toString();
        TCreateIndexInfo& index = IndexOfRow(t, name, &lastKey);
        if (index.Columns.isEmpty())
            index.PrimaryKey = primaryKeys[ti].isEmpty() && q.value(2).toInt() != 0
                               && name.compare(QStringLiteral("PK_") + t.TableName, Qt::CaseInsensitive) == 0;
        index.Columns << column;
    }, error);
    if (!indexesSqlOk)
        return false;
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
    const QString foreignSql = QStringLiteral("SELECT m.name, fk.id, fk.\"table\", fk.\"from\", fk.\"to\" FROM sqlite_master m "
                                              "JOIN pragma_foreign_key_list(m.name) fk WHERE ")
                               + relations + QStringLiteral("ORDER BY m.name, fk.\"table\", fk.id, fk.seq");
    lastKey.clear();
    const bool foreignSqlOk = ForEachCatalogueRow(q, foreignSql, tables, [&](int ti) {
        const QString referenced = q.value(2).toString();
        TCreateForeignInfo& fk = ForeignKeyOfRow(tables[ti], q.value(1).toString(), referenced, &lastKey);
        fk.ReferencingColumns << q.value(3).toString();
        QString target = q.value(4).toString();
        if (target.isEmpty()) {
            const int ri = byName.value(referenced.toLower(), -1);
            const int pos = fk.ReferencingColumns.size() - 1;
            if (ri >= 0 && pos < primaryKeys[ri].size())
                target = primaryKeys[ri][pos].second;
        }
        fk.ReferencedColumns << target;
    }, error);
    if (!foreignSqlOk)
        return false;

    // SQLite keeps the declared type of a column: lengths widened later are recorded
    // in t_columnlength (see WidenVarcharSql).
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND lower(name)='t_columnlength'"))
        || !q.next())
        return true;
    const QString widenedSql = QStringLiteral("SELECT tablename, fieldname, fieldlength FROM t_columnlength");
    return ForEachCatalogueRow(q, widenedSql, tables, [&](int ti) {
        TCreateTableInfo& t = tables[ti];
        for (int c = 0; c < t.ColumnNames.size(); ++c)
            if (t.ColumnNames[c].compare(q.value(1).toString(), Qt::CaseInsensitive) == 0)
                t.MaxLengths[c] = q.value(2).toInt();
    }, error);
}

QString TSQLiteClass::NowExpr() const
{
    return QStringLiteral("datetime('now','localtime')");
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

QString TSQLiteClass::YearMonthExpr(const QString& dateExpr) const
{
    return QStringLiteral("strftime('%Y-%m', ") + dateExpr + QLatin1Char(')');
}

QString TSQLiteClass::DateOnlyExpr(const QString& dateExpr) const
{
    return QStringLiteral("date(") + dateExpr + QLatin1Char(')');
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

// SQLite sorts NULL below every value already.
QString TSQLiteClass::OrderNullsLow(const QString& expr, bool descending) const
{
    return descending ? expr + QStringLiteral(" desc") : expr;
}

QString TSQLiteClass::DatePartInt(const QString& field, const QString& dateExpr) const
{
    static const QHash<QString, QString> formats{{QStringLiteral("YEAR"), QStringLiteral("%Y")},
                                                 {QStringLiteral("MONTH"), QStringLiteral("%m")},
                                                 {QStringLiteral("DAY"), QStringLiteral("%d")},
                                                 {QStringLiteral("HOUR"), QStringLiteral("%H")},
                                                 {QStringLiteral("MINUTE"), QStringLiteral("%M")}};
    return intOf(formats.value(field, QStringLiteral("%d")), dateExpr);
}

QString TSQLiteClass::DayDiffExpr(const QString& a, const QString& b) const
{
    return QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)").arg(a, b);
}

QString TSQLiteClass::SecondDiffExpr(const QString& a, const QString& b) const
{
    return QStringLiteral("(%1 - %2)").arg(intOf(QStringLiteral("%s"), b), intOf(QStringLiteral("%s"), a));
}

// SQLite syntax: [names], `names`, trigger bodies (see CutStatements).
QStringList TSQLiteClass::BatchStatements(const QString& batch) const
{
    return CutStatements(batch, false);
}

QString TSQLiteClass::RelationNamesSql() const
{
    return QStringLiteral("select name from sqlite_master where type in ('table', 'view') and name not like 'sqlite%'");
}

// AUTOINCREMENT goes on after the largest number a table holds by itself.
bool TSQLiteClass::ResetIdentities(const QSqlDatabase& db, QString* error) const
{
    Q_UNUSED(db)
    Q_UNUSED(error)
    return true;
}

QString TSQLiteClass::InsertSkippingKnownSql(const QString& table, const QString& columns, const QString& rowsSql,
                                             const QString& keyColumns) const
{
    Q_UNUSED(keyColumns)  // a row that breaks any unique key is skipped
    return QStringLiteral("insert or ignore into ") + table + QStringLiteral(" (") + columns + QStringLiteral(") values ")
           + rowsSql;
}

// Dates are stored as ISO texts.
QVariant TSQLiteClass::DateValue(const QDate& date) const
{
    return QVariant(date.toString(QStringLiteral("yyyy-MM-dd")));
}

// SQLite keeps the declared type; ReadCatalogue reads widened lengths from t_columnlength.
QStringList TSQLiteClass::WidenVarcharSql(const QString& table, const QString& column, int length) const
{
    return {QStringLiteral("delete from t_columnlength where tablename=") + SqlText::Quoted(table)
                + QStringLiteral(" and fieldname=") + SqlText::Quoted(column),
            QStringLiteral("insert into t_columnlength (tablename, fieldname, fieldlength) values (")
                + SqlText::Quoted(table) + QLatin1Char(',') + SqlText::Quoted(column) + QLatin1Char(',')
                + QString::number(length) + QLatin1Char(')')};
}

// SQLite integers are 64 bits already.
QString TSQLiteClass::WidenToBigintSql(const QSqlDatabase& db, const QString& table, const QString& column) const
{
    Q_UNUSED(db)
    Q_UNUSED(table)
    Q_UNUSED(column)
    return QString();
}

QString TSQLiteClass::CompactSql() const
{
    return QStringLiteral("VACUUM");
}

QString TSQLiteClass::SchemaStepsFolder() const
{
    return QStringLiteral(":/db/sqlite");
}

QStringList TSQLiteClass::StorageCheckSql() const
{
    return {
        QStringLiteral("select '数据库完整性', '', integrity_check from pragma_integrity_check where integrity_check<>'ok'"),
        QStringLiteral("select '外键', \"table\" || ' 第 ' || rowid || ' 行', '没有对应的 ' || parent || ' 记录' "
                       "from pragma_foreign_key_check"),
    };
}

// SQLite's online backup, page by page from the open connection.
bool TSQLiteClass::Backup(TDatabaseBackup& backup, const QSqlDatabase& db, const QString& file) const
{
    return backup.BackupSQLite(db, file);
}

// SQLite cannot add a constraint to a table, so the table is made anew: a copy with
// the key is created, filled, swapped in under the old name, and its indexes and
// triggers are made again. Foreign keys are off meanwhile (a PRAGMA that only works
// outside a transaction) and the legacy rename keeps other objects pointing at the
// old name, which the new table takes over. Rows without a referenced row fail the
// check at the end and roll everything back.
bool TSQLiteClass::AddForeignKey(const QSqlDatabase& db, const TCreateForeignInfo& key, QString* error) const
{
    QSqlQuery q(db);
    q.setForwardOnly(true);

    q.prepare(QStringLiteral("select name, sql from sqlite_master where type = 'table' and lower(name) = lower(?)"));
    q.addBindValue(key.ReferencingTable);
    if (!q.exec() || !q.next()) {
        *error = QStringLiteral("找不到数据表 ") + key.ReferencingTable + QLatin1Char(' ') + q.lastError().text();
        return false;
    }
    const QString name = q.value(0).toString();
    const QString createSql = q.value(1).toString();
    q.finish();

    QStringList objects;  // indexes and triggers of the table, made again afterwards
    q.prepare(QStringLiteral("select sql from sqlite_master where type in ('index', 'trigger') and tbl_name = ? "
                             "and sql is not null order by type, name"));
    q.addBindValue(name);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next())
        objects << q.value(0).toString();
    q.finish();

    QStringList columns;
    q.prepare(QStringLiteral("select name from pragma_table_info(?) order by cid"));
    q.addBindValue(name);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next())
        columns << QuoteName(q.value(0).toString());
    q.finish();

    static const QRegularExpression header(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(IF\\s+NOT\\s+EXISTS\\s+)?(\"[^\"]+\"|\\[[^\\]]+\\]|`[^`]+`|[^\\s(]+)\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = header.match(createSql);
    const int close = createSql.lastIndexOf(QLatin1Char(')'));
    if (!m.hasMatch() || close < m.capturedEnd()) {
        *error = QStringLiteral("无法解析数据表定义：") + createSql;
        return false;
    }
    const QString quotedName = QuoteName(name);
    const QString tempName = QuoteName(name + QStringLiteral("_fk_rebuild"));
    // A line break first: the last column line may end in a "--" comment.
    const QString newCreate = QStringLiteral("CREATE TABLE ") + tempName + QLatin1Char(' ')
        + createSql.mid(m.capturedEnd(), close - m.capturedEnd()) + CRLF + QStringLiteral("    , CONSTRAINT ")
        + key.KeyName + QStringLiteral(" FOREIGN KEY (") + key.ReferencingColumns.join(QStringLiteral(", "))
        + QStringLiteral(") REFERENCES ") + key.ReferencedTable + QStringLiteral(" (")
        + key.ReferencedColumns.join(QStringLiteral(", "))
        + QStringLiteral(") ON DELETE CASCADE ON UPDATE CASCADE") + CRLF + createSql.mid(close);

    qint64 sequence = -1;
    if (q.exec(QStringLiteral("select 1 from sqlite_master where name = 'sqlite_sequence'")) && q.next()) {
        q.finish();
        q.prepare(QStringLiteral("select seq from sqlite_sequence where name = ?"));
        q.addBindValue(name);
        if (q.exec() && q.next())
            sequence = q.value(0).toLongLong();
    }
    q.finish();

    const bool foreignKeysWereOn = q.exec(QStringLiteral("PRAGMA foreign_keys")) && q.next() && q.value(0).toInt() == 1;
    q.finish();
    q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    q.exec(QStringLiteral("PRAGMA legacy_alter_table=ON"));
    q.finish();

    QStringList statements;
    statements << newCreate
               << QStringLiteral("INSERT INTO ") + tempName + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                      + QStringLiteral(") SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                      + quotedName
               << QStringLiteral("DROP TABLE ") + quotedName
               << QStringLiteral("ALTER TABLE ") + tempName + QStringLiteral(" RENAME TO ") + quotedName;
    statements << objects;
    if (sequence >= 0)
        statements << QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, %1) WHERE name = %2")
                          .arg(sequence)
                          .arg(SqlText::Quoted(name));

    bool ok = false;
    {
        TTransactionGuard guard(db);
        if (!guard.Begun()) {
            *error = guard.LastError();
        } else {
            ok = true;
            for (const QString& sql : std::as_const(statements)) {
                if (!q.exec(sql)) {
                    *error = q.lastError().text() + CRLF + sql;
                    ok = false;
                    break;
                }
                q.finish();
            }
            if (ok) {
                q.prepare(QStringLiteral("select count(*) from pragma_foreign_key_check(?)"));
                q.addBindValue(name);
                if (!q.exec() || !q.next()) {
                    *error = q.lastError().text();
                    ok = false;
                } else if (q.value(0).toLongLong() > 0) {
                    *error = QStringLiteral("%1 中有 %2 条记录找不到对应的客户。").arg(name).arg(q.value(0).toLongLong());
                    ok = false;
                }
                q.finish();
            }
            if (ok && !guard.Commit()) {
                *error = guard.LastError();
                ok = false;
            }
        }
    }
    q.exec(QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    if (foreignKeysWereOn)
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    return ok;
}

