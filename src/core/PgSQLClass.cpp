#include "PgSQLClass.h"

#include "ConnectionInfo.h"
#include "DatabaseBusy.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <QElapsedTimer>

#include <libpq-fe.h>
#include <poll.h>

namespace {

bool isPlaceholderChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

TDataType kindOfType(const QString& typeName, int typmod, int* length)
{
    *length = 0;
    if (typeName == QLatin1String("int2") || typeName == QLatin1String("int4") || typeName == QLatin1String("int8"))
        return TDataType::dtInteger;
    if (typeName == QLatin1String("numeric") || typeName == QLatin1String("float4")
        || typeName == QLatin1String("float8") || typeName == QLatin1String("money"))
        return TDataType::dtNumeric;
    if (typeName == QLatin1String("timestamp") || typeName == QLatin1String("timestamptz")
        || typeName == QLatin1String("date") || typeName == QLatin1String("time") || typeName == QLatin1String("timetz"))
        return TDataType::dtDateTime;
    if (typeName == QLatin1String("bool"))
        return TDataType::dtBoolean;
    if (typeName == QLatin1String("varchar") || typeName == QLatin1String("bpchar")) {
        // the type modifier of a character type is its length plus four
        if (typmod > 4)
            *length = typmod - 4;
        return *length > 0 ? TDataType::dtString : TDataType::dtMemo;
    }
    if (typeName == QLatin1String("text") || typeName == QLatin1String("citext") || typeName == QLatin1String("name"))
        return TDataType::dtMemo;
    return TDataType::dtInteger;
}

}  // namespace

TPgSQLClass::TPgSQLClass(const TConnectionParams& params)
    : TDBClass(params)
{
}

// Names are lower case in the database (DDL leaves them unquoted, so PostgreSQL folds
// them); the name is folded the same way before quoting, and the quotes only protect
// key words.
QString TPgSQLClass::QuoteName(const QString& name) const
{
    return TDBClass::QuoteName(name.toLower());
}

bool TPgSQLClass::ReadCatalogueRows(QSqlQuery& q, const TCatalogueScope& scope, QList<TCreateTableInfo>& tables,
                                    QString* error) const
{
    // The catalogs are read once per kind for all tables of the current schema
    // (information_schema would give the same facts, much more slowly).
    const QString relations = QStringLiteral("n.nspname = current_schema() AND c.relkind IN ")
                              + (scope.Views ? QStringLiteral("('r', 'p', 'v', 'm') ") : QStringLiteral("('r', 'p') "))
                              + ScopeNameFilter(scope, QStringLiteral("c.relname"));

    // 1. tables
    const QString tablesSql = QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                             "WHERE ") + relations + QStringLiteral("ORDER BY c.relname");
    if (!q.exec(tablesSql))
        return CatalogueFailed(q.lastError().text(), tablesSql, error);
    while (q.next()) {
        TCreateTableInfo t;
        t.TableName = q.value(0).toString();
        tables << t;
    }

    // 2. columns; a domain is read as its base type. Identity and serial columns
    // number themselves.
    const QString columnsSql = QStringLiteral(
        "SELECT c.relname, a.attname, bt.typname, "
        "  CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END, a.attnotnull, "
        "  a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') LIKE 'nextval(%' "
        "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_type t ON t.oid = a.atttypid "
        "JOIN pg_type bt ON bt.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END "
        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE a.attnum > 0 AND NOT a.attisdropped AND ") + relations + QStringLiteral("ORDER BY c.relname, a.attnum");
    const bool columnsSqlOk = ForEachCatalogueRow(q, columnsSql, tables, [&](int ti) {
        TCreateTableInfo& t = tables[ti];
        int length = 0;
        TDataType kind = kindOfType(q.value(2).toString(), q.value(3).toInt(), &length);
        if (q.value(5).toBool())
            kind = TDataType::dtAutoInc;
        t.ColumnNames << q.value(1).toString();
        t.ColumnKinds << kind;
        t.MaxLengths << length;
        t.NotNulls << q.value(4).toBool();
    }, error);
    if (!columnsSqlOk)
        return false;

    // 3. indexes: the primary key first, then the others by name; columns in key
    // order (included columns and expressions left out)
    const QString indexesSql = QStringLiteral(
        "SELECT c.relname, i.relname, x.indisprimary, a.attname "
        "FROM pg_index x JOIN pg_class c ON c.oid = x.indrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_class i ON i.oid = x.indexrelid "
        "CROSS JOIN LATERAL unnest(x.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) "
        "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum "
        "WHERE k.ord <= x.indnkeyatts AND ") + relations
        + QStringLiteral("ORDER BY c.relname, x.indisprimary DESC, i.relname, k.ord");
    QString lastKey;
    const bool indexesSqlOk = ForEachCatalogueRow(q, indexesSql, tables, [&](int ti) {
        TCreateTableInfo& t = tables[ti];
        TCreateIndexInfo& index = IndexOfRow(t, q.value(1).toString(), &lastKey);
        if (index.Columns.isEmpty()) {
            index.PrimaryKey = q.value(2).toBool();
            index.IndexName = index.PrimaryKey ? QStringLiteral("PK_") + t.TableName
                                               : QStringLiteral("IX_") + t.TableName + QString::number(t.Indexes.size() - 1);
        }
        index.Columns << q.value(3).toString();
    }, error);
    if (!indexesSqlOk)
        return false;

    // 4. foreign keys, by referenced table, columns in key order
    const QString foreignSql = QStringLiteral(
        "SELECT c.relname, r.relname, con.conname, fa.attname, ra.attname "
        "FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_class r ON r.oid = con.confrelid "
        "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(fnum, rnum, ord) "
        "JOIN pg_attribute fa ON fa.attrelid = con.conrelid AND fa.attnum = k.fnum "
        "JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND ra.attnum = k.rnum "
        "WHERE con.contype = 'f' AND ") + relations + QStringLiteral("ORDER BY c.relname, r.relname, con.conname, k.ord");
    lastKey.clear();
    return ForEachCatalogueRow(q, foreignSql, tables, [&](int ti) {
        TCreateForeignInfo& fk = ForeignKeyOfRow(tables[ti], q.value(2).toString(), q.value(1).toString(), &lastKey);
        fk.ReferencingColumns << q.value(3).toString();
        fk.ReferencedColumns << q.value(4).toString();
    }, error);
}

// Case is ignored in patterns, as the file engine's LIKE does for Latin letters.
QString TPgSQLClass::CaseInsensitiveLike() const
{
    return QStringLiteral("ILIKE");
}


// ---------------------------------------------------------------------------
// ordinary statements

QString TPgSQLClass::NumberedPlaceholders(const QString& sql)
{
    // The driver's own rules: quotes are ', " and `; a placeholder is "?" or ":" and a
    // name (not after another ":", so that a cast "::int" stays).
    QString out;
    out.reserve(sql.size() + 8);
    QChar closing;
    int count = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (!closing.isNull()) {
            if (c == closing)
                closing = QChar();
            out += c;
            continue;
        }
        if (c == u'?') {
            out += QLatin1Char('$') + QString::number(++count);
        } else if (c == u':' && (i == 0 || sql.at(i - 1) != u':') && i + 1 < n && isPlaceholderChar(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < n && isPlaceholderChar(sql.at(end)))
                ++end;
            out += QLatin1Char('$') + QString::number(++count);
            i = end - 1;
        } else {
            if (c == u'\'' || c == u'"' || c == u'`')
                closing = c;
            out += c;
        }
    }
    return out;
}

bool TPgSQLClass::CheckOrdinaryStatement(const QSqlDatabase& db, QString* sql, bool hasParams, QString* error) const
{
    if (hasParams)
        *sql = NumberedPlaceholders(*sql);
    return ParsesAsOneStatement(db, *sql, error);
}

namespace {
// The libpq connection of `db`, or null.
PGconn* pgConnection(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver's handle is a PGconn* (whose metatype name is that of the struct).
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}
}  // namespace

bool TPgSQLClass::ConnectionBroken(const QSqlDatabase& db)
{
    PGconn* connection = pgConnection(db);
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

bool TPgSQLClass::WaitForServer(const QString& connInfo, const std::function<bool()>& keepWaiting, QString* error)
{
    int timeoutSeconds = DefaultConnectTimeout;
    for (const auto& kv : ParseConnInfo(connInfo))
        if (kv.first.toLower() == QLatin1String("connect_timeout"))
            timeoutSeconds = kv.second.toInt();
    QElapsedTimer clock;
    clock.start();
    PGconn* connection = PQconnectStart(connInfo.toUtf8().constData());
    if (!connection) {
        *error = QStringLiteral("无法连接 PostgreSQL 服务器：内存不足。");
        return false;
    }
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    bool answered = PQstatus(connection) != CONNECTION_BAD;
    QString why = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    while (answered && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (keepWaiting && !keepWaiting()) {
            why = QStringLiteral("已取消连接。");
            answered = false;
            break;
        }
        if (timeoutSeconds > 0 && clock.elapsed() >= qint64(timeoutSeconds) * 1000) {
            why = QStringLiteral("服务器在 %1 秒内没有应答。").arg(timeoutSeconds);
            answered = false;
            break;
        }
        pollfd fd{PQsocket(connection), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = fd.fd >= 0 ? ::poll(&fd, 1, 50) : 1;
        if (ready != 0)
            state = PQconnectPoll(connection);
    }
    if (answered && state == PGRES_POLLING_FAILED) {
        why = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        // Refused or unreachable: no server answered. A refusal by the server itself
        // (password, role, database) is told by the real connect.
        answered = PQconnectionNeedsPassword(connection) || PQprotocolVersion(connection) > 0
            || why.contains(QLatin1String("FATAL"));
    }
    PQfinish(connection);
    if (!answered)
        *error = ConnectionInfo::ServerUnavailable(why);
    return answered;
}

bool TPgSQLClass::ParsesAsOneStatement(const QSqlDatabase& db, const QString& sql, QString* error)
{
    PGconn* connection = pgConnection(db);
    if (!connection) {
        *error = QStringLiteral("没有 PostgreSQL 连接。");
        return false;
    }
    // The driver sends its text as UTF-8 C string, which ends at the first NUL; so does this.
    const QByteArray text = sql.toUtf8();
    // The unnamed statement: each Parse replaces the last, and the driver uses named ones.
    PGresult* result = PQprepare(connection, "", text.constData(), 0, nullptr);
    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) {
        // Parsing takes the locks of the tables named: a table another connection holds
        // locked fails here already, and is told as such.
        const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection)).trimmed();
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        *error = DatabaseBusy::Text(QSqlError(QString(), text, QSqlError::StatementError,
                                              state ? QString::fromLatin1(state) : QString()));
    }
    PQclear(result);
    return ok;
}
