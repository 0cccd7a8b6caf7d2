/*
 * TDataSet holds the rows of one SQL query in memory and lets callers browse, edit, insert,
 * delete, filter and sort them, writing changes back to one update table. Open checks the
 * statement through the connection's TDBClass and runs it. readResult fills the field lists and
 * FRows, then builds FView, the visible rows as indices into FRows, which rebuildView sorts. With
 * a fetch size and no sort field, openPaged keeps a TCursor, usually on a cloned read connection,
 * and readRows and FetchMore add rows on demand. Navigation moves FCurrent within FView, and Edit,
 * Insert and Append snapshot values that Post writes through TDataSetWriter and Cancel restores.
 * Each row carries an ascending id that serves as its bookmark.
 */
#include "DataSet.h"

#include "ConnectionParams.h"
#include "DataSetValues.h"
#include "Log.h"
#include "DBClass.h"
#include "TransactionGuard.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// Joins the lines of logged and reported error texts.
const QString CRLF = QStringLiteral("\r\n");

// A function-local static shared by every dataset, so SetSortLocale changes how all later sorts
// order text, not only this dataset's.
QLocale& sortLocale()
{
    static QLocale locale(QLocale::Chinese, QLocale::China);
    return locale;
}

}  // namespace

// Reads the rows of an executed query. The values are those the driver gives, only
// cheaper where the engine's client library hands them over directly:
//   - SQLite: the driver has stepped the first row at exec and hands it over itself;
//     the later rows are stepped on the statement here, integers as qint64, reals as
//     double, texts (UTF-8 in the database) as QString, blobs as QByteArray;
//   - PostgreSQL: texts and NULLs are read from the driver's result, every other type
//     (numbers, dates, booleans, bytes) the driver converts as always.
// A NULL is one invalid QVariant, as TDataSetValues::Normalised() keeps it.
class TDataSet::TRowReader {
public:
    // Must be called after the query has run and before the first Next(). It tells the engine
    // apart by the type name of the driver's native handle: SQLite keeps the statement pointer,
    // PostgreSQL notes per column whether the driver declared it as text, and any other driver
    // stays on the QSqlQuery path.
    void Start(QSqlQuery& q, const QList<QMetaType>& types)
    {
        FQuery = &q;
        FLite = nullptr;
        FPg = false;
        FStepped = false;
        FOnDriver = true;
        FDone = false;
        FError.clear();
        const QSqlResult* result = q.result();
        // The native handle comes wrapped in a QVariant whose type name is the only sign of which
        // client library produced it.
        const QVariant handle = result ? result->handle() : QVariant();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
            FLite = *static_cast<sqlite3_stmt* const*>(handle.constData());
        else if (handle.isValid() && (qstrcmp(handle.typeName(), "PGresult*") == 0 || qstrcmp(handle.typeName(), "pg_result*") == 0)) {
            FPg = true;
            FText.clear();
            // FText follows the column order of `types`, so index i here matches column i in
            // Read().
            for (const QMetaType& t : types)
                FText << (t.id() == QMetaType::QString);
        }
    }
    // To the next row; false at the end or on an error (Error()).
    bool Next()
    {
        if (FDone)
            return false;
        // Only the first row comes through FQuery->next(), because the driver already stepped it
        // at exec. From the second row on, the statement is stepped here and FOnDriver turns
        // false, so Read() takes values from the statement and not from the QSqlQuery.
        if (FLite && FStepped) {
            FOnDriver = false;
            const int rc = sqlite3_step(FLite);
            if (rc == SQLITE_ROW)
                return true;
            // Once the end or an error is reached, FDone makes every later call return false at
            // once, without touching the statement or query again.
            FDone = true;
            if (rc != SQLITE_DONE)
                FError = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(FLite)));
            return false;
        }
        FStepped = true;
        if (FQuery->next())
            return true;
        FDone = true;
        // The query's error tells a failed read apart from a plain end of the result.
        if (FQuery->lastError().isValid())
            FError = FQuery->lastError().text();
        return false;
    }
    void Read(QVariantList& values, int n) const
    {
        // Values are taken by the type stored in each cell, not the declared type. A column
        // holding 5 in one row and 'x' in another yields a qint64 and then a QString.
        if (FLite && !FOnDriver) {
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(FLite, i)) {
                case SQLITE_INTEGER:
                    values.append(QVariant(qint64(sqlite3_column_int64(FLite, i))));
                    break;
                case SQLITE_FLOAT:
                    values.append(QVariant(sqlite3_column_double(FLite, i)));
                    break;
                case SQLITE_NULL:
                    values.append(QVariant());
                    break;
                case SQLITE_BLOB: {
                    const char* data = static_cast<const char*>(sqlite3_column_blob(FLite, i));
                    values.append(QVariant(QByteArray(data, sqlite3_column_bytes(FLite, i))));
                    break;
                }
                // Covers SQLITE_TEXT. The explicit byte count bounds the UTF-8 decode instead of
                // relying on a terminator.
                default: {
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(FLite, i));
                    values.append(QVariant(QString::fromUtf8(text, sqlite3_column_bytes(FLite, i))));
                }
                }
            }
            return;
        }
        if (FPg) {
            const QVariant handle = FQuery->result()->handle();
            const PGresult* result = handle.isValid() ? *static_cast<PGresult* const*>(handle.constData()) : nullptr;
            if (result) {
                // A forward-only query holds one row per result, so the row is 0. A query read
                // whole holds all rows, and at() gives the index of the current one.
                const int row = FQuery->isForwardOnly() ? 0 : FQuery->at();
                for (int i = 0; i < n; ++i) {
                    // NULL is tested first, since libpq reports a NULL value as an empty string.
                    if (PQgetisnull(result, row, i))
                        values.append(QVariant());
                    else if (i < FText.size() && FText[i])
                        values.append(QVariant(QString::fromUtf8(PQgetvalue(result, row, i), PQgetlength(result, row, i))));
                    else
                        values.append(TDataSetValues::Normalised(FQuery->value(i)));
                }
                return;
            }
        }
        // Used for drivers other than these two, for the SQLite row the driver stepped itself, and
        // when the PostgreSQL handle holds no result.
        for (int i = 0; i < n; ++i)
            values.append(TDataSetValues::Normalised(FQuery->value(i)));
    }
    QString Error() const { return FError; }

private:
    // Not owned: it points at the query passed to Start(), which must outlive the reader.
    QSqlQuery* FQuery = nullptr;
    // Borrowed from the driver, and only valid while FQuery lives.
    sqlite3_stmt* FLite = nullptr;
    bool FStepped = false;   // SQLite: the driver's own first row was taken
    bool FOnDriver = true;   // the current row is the driver's
    bool FPg = false;
    bool FDone = false;
    QList<bool> FText;       // PostgreSQL: the columns the driver gives as text
    QString FError;
};

TDataSet::TDataSet(QObject* parent)
    : QObject(parent)
{
}

TDataSet::TDataSet(const QSqlDatabase& db, QObject* parent)
    : QObject(parent)
    , FDb(db)
{
}

// The query of a paged read, positioned on the row it read last (not yet taken)
// while Ahead is set.
struct TDataSet::TCursor {
    // Connection keeps the name the query runs on, so dropCursor() can tell whether it is the
    // dataset's own read connection.
    QSqlQuery Query;
    QString Connection;
    TRowReader Reader;
    bool Ahead = false;
    explicit TCursor(const QSqlDatabase& db)
        : Query(db)
        , Connection(db.connectionName())
    {
    }
};

// The cursor's query has to be gone before the read connection it runs on is removed.
TDataSet::~TDataSet()
{
    dropCursor();
    RemoveConnection(FReadConnection);
}

// The read clone and the cached update-table columns and lengths belong to the old connection, so
// they are dropped with it.
void TDataSet::SetConnection(const QSqlDatabase& db)
{
    Close();
    RemoveConnection(FReadConnection);
    FReadConnection.clear();
    FDb = db;
    FUpdateColumnsRead = false;
    FUpdateTableColumns.clear();
    FUpdateLengthsRead = false;
    FUpdateLengths.clear();
}

QSqlDatabase TDataSet::Connection() const
{
    return FDb;
}

// ---------------------------------------------------------------------------
// SQL

void TDataSet::SetSQL(const QString& sql)
{
    Close();
    FSQL = sql;
    FParams.clear();
}

void TDataSet::SetParams(const QVariantList& params)
{
    FParams = params;
}

// Close() comes first, so a failed open leaves the dataset inactive with its rows cleared.
bool TDataSet::Open()
{
    Close();
    FLastError.clear();
    if (!usable())
        return false;
    // A read runs again once on a connection restored after it was lost.
    return openOnce() || (RecoverConnection(FDb, &FLastError) && openOnce());
}

bool TDataSet::usable()
{
    // A connection that is closed and not flagged as lost counts as never opened. A lost one is
    // handed to EnsureConnection, which reports through FLastError.
    if (!FDb.isOpen() && !ConnectionLost(FDb)) {
        FLastError = QStringLiteral("数据库没有连接。");
        return false;
    }
    return EnsureConnection(FDb, &FLastError);
}

// When pagedRead() holds but openPaged() declines without an error, execution falls through to the
// plain whole-result read below.
bool TDataSet::openOnce()
{
    FLastError.clear();
    QString sql;
    if (!statementText(&sql))
        return false;
    if (pagedRead() && openPaged(sql))
        return true;
    QSqlQuery q(FDb);
    // A forward-only query on PostgreSQL takes its rows from the server one result a
    // row; a query read whole at once takes them in one.
    q.setForwardOnly(FDb.driverName() != QLatin1String("QPSQL"));
    // Numeric columns then arrive as doubles rather than as strings.
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    const bool ok = runStatement(q, sql);
    if (!ok) {
        FLastError = TDataSetWriter::ErrorText(q.lastError());
        return false;
    }
    // isSelect() is false for statements with no result set, which Open refuses and ExecSQL
    // serves.
    if (!q.isSelect()) {
        FLastError = QStringLiteral("语句没有返回结果集。");
        return false;
    }
    // A limit of -1 means every row is read now, without a cursor.
    return readResult(q, -1);
}

// `limit` -1 reads all rows through a local reader. A limit of 0 or more uses the reader of
// FCursor, set by openPaged() just before, through readRows().
bool TDataSet::readResult(QSqlQuery& q, int limit)
{
    Q_EMIT dataAboutToBeReset();
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    FFieldNames.clear();
    FFieldTypes.clear();
    FFieldIndex.clear();
    for (int i = 0; i < n; ++i) {
        const QString name = rec.fieldName(i);
        FFieldNames << name;
        FFieldTypes << rec.field(i).metaType();
        // Lookups by name are case-insensitive. In "select id, ID", both "id" and "ID" resolve to
        // field 0.
        const QString key = name.toLower();
        if (!FFieldIndex.contains(key))
            FFieldIndex.insert(key, i);
    }
    FRows.clear();
    if (limit < 0) {
        TRowReader reader;
        reader.Start(q, FFieldTypes);
        while (reader.Next()) {
            Row row{FNextId++, QVariantList()};
            row.Values.reserve(n);
            reader.Read(row.Values, n);
            FRows.append(std::move(row));
        }
    } else {
        // Unless the cursor runs out, at least one row that passes the filter is loaded. With a
        // fetch size of 50 and a filter hiding all 50 rows, a second page of 50 is read and
        // checked from index 50 on.
        if (FCursor)
            FCursor->Reader.Start(q, FFieldTypes);
        // Rows a client filter hides do not count: read on until one shows.
        for (int from = 0; readRows(limit) > 0 && FFilter && FCursor; from = FRows.size()) {
            bool shown = false;
            for (int i = from; i < FRows.size() && !shown; ++i)
                shown = FFilter(*this, i);
            if (shown)
                break;
        }
    }
    // SQLite names only a few declared types; a "bigint" or "decimal" column is reported
    // as text. The values themselves tell what the column holds.
    for (int i = 0; i < n; ++i) {
        const int declared = FFieldTypes[i].id();
        if (declared != QMetaType::QString && declared != QMetaType::UnknownType)
            continue;
        for (const Row& row : std::as_const(FRows)) {
            const QVariant& v = row.Values[i];
            if (v.isValid()) {
                if (TDataSetValues::IsNumberType(v.metaType().id()) || declared == QMetaType::UnknownType)
                    FFieldTypes[i] = v.metaType();
                break;
            }
        }
    }

    // The view is rebuilt from the filter, then sorted if a sort field is set.
    FView.clear();
    for (int i = 0; i < FRows.size(); ++i)
        if (!FFilter || FFilter(*this, i))
            FView << i;
    rebuildView();
    // After an open the first visible row is current, or -1 when nothing shows, and BOF is set
    // either way.
    FCurrent = FView.isEmpty() ? -1 : 0;
    FBof = true;
    FEof = FView.isEmpty();
    FOldValues.clear();
    FModified = false;
    FState = dsBrowse;
    Q_EMIT dataReset();
    Q_EMIT stateChanged(FState);
    Q_EMIT currentChanged(FCurrent);
    // The callbacks run only after the signals, so handlers see the new state and row.
    if (AfterOpen)
        AfterOpen(*this);
    if (AfterScroll)
        AfterScroll(*this);
    return true;
}

// Runs a statement that returns no rows and records its affected-row count in FRowsAffected.
bool TDataSet::ExecSQL()
{
    FLastError.clear();
    FRowsAffected = 0;
    if (!usable())
        return false;
    QString sql;
    // The statement is checked by the server before it runs: a connection found lost
    // there ran nothing, and the statement runs again once it is restored. A statement
    // that was sent is not sent again.
    if (!statementText(&sql) && !(RecoverConnection(FDb, &FLastError) && statementText(&sql)))
        return false;
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    const bool ok = runStatement(q, sql);
    if (!ok) {
        FLastError = TDataSetWriter::ErrorText(q.lastError());
        // When the connection dropped during the run, the lost-connection text goes in front of
        // the driver's error.
        if (ConnectionLost(FDb))
            FLastError = ConnectionLostText(FDb) + CRLF + FLastError;
        return false;
    }
    FRowsAffected = q.numRowsAffected();
    return true;
}

// Runs `sql` (checked by statementText) with the dataset's parameters bound in order.
bool TDataSet::runStatement(QSqlQuery& q, const QString& sql) const
{
    if (FParams.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : std::as_const(FParams))
        q.addBindValue(TDataSetValues::Bindable(v));
    return q.exec();
}

// The text is handed over by pointer, so what runs is whatever the check leaves in *sql. Whether
// parameters exist is passed along with it.
bool TDataSet::statementText(QString* sql)
{
    // A text built with a user's input never runs as more than one statement (the sql
    // command and schema scripts, several statements on purpose, do not come here).
    *sql = FSQL;
    return TDBClass::ForConnection(FDb)->CheckOrdinaryStatement(FDb, sql, !FParams.isEmpty(), &FLastError);
}

// The cursor is dropped even when the dataset is already inactive. The signals and AfterClose only
// fire for an active one.
void TDataSet::Close()
{
    dropCursor();
    if (FState == dsInactive)
        return;
    Q_EMIT dataAboutToBeReset();
    clearRows();
    FState = dsInactive;
    Q_EMIT dataReset();
    Q_EMIT stateChanged(FState);
    Q_EMIT currentChanged(FCurrent);
    if (AfterClose)
        AfterClose(*this);
}

// FNextId is not reset, so ids keep growing across opens and a bookmark from an earlier open never
// matches a new row.
void TDataSet::clearRows()
{
    FFieldNames.clear();
    FFieldTypes.clear();
    FFieldIndex.clear();
    FRows.clear();
    FView.clear();
    FCurrent = -1;
    FBof = true;
    FEof = true;
    FOldValues.clear();
    FModified = false;
    FBeforeInsertRow = -1;
}

// ---------------------------------------------------------------------------
// paged reading

bool TDataSet::pagedRead() const
{
    // A sorted view needs every row, so setting a sort field turns paging off.
    return FFetchSize > 0 && FSortField.isEmpty();
}

// Opens the query on the dataset's own connection and reads the first page. False
// with LastError() empty: the dataset reads every row the usual way instead.
bool TDataSet::openPaged(const QString& sql)
{
    // Inside a transaction the query stays on FDb. On PostgreSQL that would conflict with later
    // statements on FDb, so paging is refused there.
    const bool postgres = FDb.driverName() == QLatin1String("QPSQL");
    const bool inTransaction = TTransactionGuard::Depth(FDb) > 0;
    if (postgres && inTransaction)
        return false;
    QSqlDatabase db = FDb;
    if (!inTransaction) {
        // The clone is made once and reused across opens. If cloning fails, FReadConnection stays
        // empty and the query runs on FDb.
        if (FReadConnection.isEmpty() || !QSqlDatabase::contains(FReadConnection)) {
            const QString name = UniqueConnectionName(QStringLiteral("nv_dataset_read_"));
            QString error;
            if (CloneConnection(FDb.connectionName(), name, &error).isOpen())
                FReadConnection = name;
        }
        if (!FReadConnection.isEmpty())
            db = QSqlDatabase::database(FReadConnection, false);
    }
    // On PostgreSQL a forward-only query is dropped by the next statement on its
    // connection: it needs a connection of its own. An SQLite database in memory has
    // only the one connection, and there a pending query does no harm.
    if (postgres && db.connectionName() == FDb.connectionName())
        return false;
    auto cursor = std::make_unique<TCursor>(db);
    QSqlQuery& q = cursor->Query;
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    const bool ok = runStatement(q, sql);
    // Only a lost read connection is handled here. Forgetting it makes the next paged open clone a
    // fresh one, and this open falls back to the plain read on FDb.
    if (!ok && db.connectionName() == FReadConnection && ConnectionLost(db)) {
        // the server ended the read connection too: the next read makes a new one
        cursor.reset();
        // The local handle is released so that no handle to the connection remains while it is
        // removed.
        db = QSqlDatabase();
        RemoveConnection(FReadConnection);
        FReadConnection.clear();
        return false;
    }
    if (!ok || !q.isSelect())
        return false;  // read the usual way, which reports the error (or a temporary table only the main connection has)
    // The dataset owns the cursor from here on, and readResult() loads the first FFetchSize rows
    // through it.
    FCursor = std::move(cursor);
    return readResult(FCursor->Query, FFetchSize);
}

// Reads up to `limit` rows from the cursor into FRows (not into the view); the cursor
// goes when the result has no more rows. One row is read ahead, so that AtEnd() is
// known as soon as the last row is in.
int TDataSet::readRows(int limit)
{
    if (!FCursor)
        return 0;
    TRowReader& reader = FCursor->Reader;
    const int n = FFieldNames.size();
    int read = 0;
    if (!FCursor->Ahead)
        FCursor->Ahead = reader.Next();
    while (FCursor->Ahead && read < limit) {
        Row row{FNextId++, QVariantList()};
        row.Values.reserve(n);
        reader.Read(row.Values, n);
        FRows.append(std::move(row));
        ++read;
        FCursor->Ahead = reader.Next();
    }
    if (!FCursor->Ahead) {
        // A read error is only logged. The rows loaded so far stay and the cursor goes as at a
        // normal end.
        if (!reader.Error().isEmpty())
            WriteLog(QStringLiteral("TDataSet.FetchMore: ") + reader.Error() + CRLF + FSQL);
        dropCursor();
    }
    return read;
}

// A cursor that has run to its end, or that runs on FDb, is just released.
void TDataSet::dropCursor()
{
    if (!FCursor)
        return;
    // A PostgreSQL connection hands over the rest of a half-read result before it
    // serves again; ending the dataset's own connection is quicker than that.
    const bool halfRead = FCursor->Ahead && !FReadConnection.isEmpty() && FCursor->Connection == FReadConnection
        && QSqlDatabase::database(FReadConnection, false).driverName() == QLatin1String("QPSQL");
    // Closing the connection before releasing the query discards the unread rest of the result
    // instead of waiting for it. The connection is then forgotten, so the next paged open clones a
    // new one.
    if (halfRead) {
        QSqlDatabase::database(FReadConnection, false).close();
        FCursor.reset();
        RemoveConnection(FReadConnection);
        FReadConnection.clear();
        return;
    }
    FCursor.reset();
}

// True when no cursor is pending: every row is loaded, or the dataset was never paged.
bool TDataSet::AtEnd() const
{
    return !FCursor;
}

// New raw rows pass the filter and are appended at the end of the view, whatever the sort.
int TDataSet::FetchMore(int rows)
{
    if (!FCursor || rows <= 0 || FState == dsInactive)
        return 0;
    const int firstRaw = FRows.size();
    // A new row not yet posted sits among the loaded rows; fetched rows go after it.
    const int read = readRows(rows);
    const int firstVisible = FView.size();
    for (int i = firstRaw; i < FRows.size(); ++i)
        if (!FFilter || FFilter(*this, i))
            FView << i;
    if (FView.size() > firstVisible) {
        // If the current row was the last visible one and EOF was set, a newly visible row after
        // it means EOF no longer holds.
        if (FEof && FCurrent == firstVisible - 1 && FCurrent >= 0)
            FEof = false;
        // The range given is in view positions: the first new position and the count of new
        // visible rows.
        Q_EMIT rowsFetched(firstVisible, int(FView.size()) - firstVisible);
    }
    return read;
}

// Reads batches of at least 1000 rows until the cursor is gone, or until a handler closes the
// dataset.
void TDataSet::FetchAll()
{
    while (FCursor && FState != dsInactive)
        FetchMore(std::max(FFetchSize, 1000));
}

// ---------------------------------------------------------------------------
// update table

void TDataSet::SetUpdateTable(const QString& table, const QStringList& keyFields, const QString& autoIncField)
{
    FUpdateTable = table.trimmed();
    FKeyFields = keyFields;
    FAutoIncField = autoIncField;
    FUpdateColumnsRead = false;
    FUpdateTableColumns.clear();
    FUpdateLengthsRead = false;
    FUpdateLengths.clear();
}

// Maps each lowercase column name of the update table to its stored spelling. The result is cached
// until the table or connection changes, and an empty record is taken to mean the table does not
// exist.
bool TDataSet::readUpdateColumns()
{
    if (FUpdateColumnsRead)
        return true;
    const QSqlRecord rec = FDb.record(FUpdateTable);
    if (rec.isEmpty()) {
        FLastError = QStringLiteral("找不到要更新的表 %1。").arg(FUpdateTable);
        return false;
    }
    FUpdateTableColumns.clear();
    for (int i = 0; i < rec.count(); ++i)
        FUpdateTableColumns.insert(rec.fieldName(i).toLower(), rec.fieldName(i));
    FUpdateColumnsRead = true;
    return true;
}

// The catalogue is read once per update table, and only columns with a positive maximum length are
// kept. On an edit, unchanged values are skipped, so a stored value longer than the limit does not
// block the post.
bool TDataSet::checkLengths(bool insert)
{
    if (!FUpdateLengthsRead) {
        TCatalogueScope scope;
        scope.Tables = QStringList{FUpdateTable};
        QList<TCreateTableInfo> tables;
        QString error;
        if (!TDBClass::ForConnection(FDb)->ReadCatalogue(FDb, scope, &tables, &error)) {
            FLastError = error;
            return false;
        }
        FUpdateLengths.clear();
        for (const TCreateTableInfo& t : std::as_const(tables))
            if (t.TableName.compare(FUpdateTable, Qt::CaseInsensitive) == 0)
                for (int c = 0; c < t.ColumnNames.size(); ++c)
                    if (t.MaxLengths.value(c) > 0)
                        FUpdateLengths.insert(t.ColumnNames[c].toLower(), t.MaxLengths[c]);
        FUpdateLengthsRead = true;
    }
    if (FUpdateLengths.isEmpty())
        return true;
    const QVariantList& current = FRows[currentRaw()].Values;
    for (const auto& [field, column] : writableColumns()) {
        const int length = FUpdateLengths.value(column.toLower());
        if (length <= 0)
            continue;
        const QVariant v = current.value(field);
        // An edit writes only what changed: a value stored before stays as it is.
        if (!insert && TDataSetValues::SameValue(v, FOldValues.value(field), Qt::CaseSensitive))
            continue;
        // The first call, without a caption, only tests the value. The caption is looked up only
        // when the value is refused, so the dictionary is queried only for an actual message.
        if (TDataSetValues::LengthRefusal(v, length, QString()).isEmpty())
            continue;
        FLastError = TDataSetValues::LengthRefusal(v, length, fieldCaption(FFieldNames[field]));
        WriteLog(QStringLiteral("TDataSet.Post: ") + FUpdateTable + QLatin1Char('.') + column + QStringLiteral(": ")
                 + FLastError);
        return false;
    }
    return true;
}

// Looks up the field's DisplayName in a Dictionary table when the connection has one. It falls
// back to the field name when there is no table, no row, or a blank name.
QString TDataSet::fieldCaption(const QString& field) const
{
    // Asked only for a message; a database without the dictionary names the field.
    if (!FDb.tables().contains(QStringLiteral("dictionary"), Qt::CaseInsensitive))
        return field;
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    if (q.prepare(QStringLiteral("select DisplayName from Dictionary where TableName = ? and FieldName = ?"))) {
        q.addBindValue(FUpdateTable);
        q.addBindValue(field);
        if (q.exec() && q.next() && !q.value(0).toString().trimmed().isEmpty())
            return q.value(0).toString().trimmed();
    }
    return field;
}

// An empty result means the field is not a column of the update table.
QString TDataSet::updateColumn(const QString& field) const
{
    return FUpdateTableColumns.value(field.toLower());
}

// Returns (field index, table column) pairs for the dataset fields that exist in the update table.
// With fields id, name and a computed total, only id and name are returned.
TDataSetWriter::TColumns TDataSet::writableColumns() const
{
    TDataSetWriter::TColumns out;
    for (int i = 0; i < FFieldNames.size(); ++i) {
        if (FFieldIndex.value(FFieldNames[i].toLower()) != i)
            continue;  // a repeated name: the first field of that name is the column
        const QString column = updateColumn(FFieldNames[i]);
        if (!column.isEmpty())
            out.append({i, column});
    }
    return out;
}

// Every key field must exist both in the dataset and in the table. The first one missing stops the
// check with an error naming it.
bool TDataSet::keyColumns(TDataSetWriter::TColumns* keys, QString* error) const
{
    for (const QString& key : std::as_const(FKeyFields)) {
        const int field = FieldIndex(key);
        const QString column = updateColumn(key);
        if (field < 0 || column.isEmpty()) {
            *error = QStringLiteral("主键字段 %1 不在数据集或表 %2 中。").arg(key, FUpdateTable);
            return false;
        }
        keys->append({field, column});
    }
    return true;
}

// A non-empty `notFound` turns zero affected rows into an error with that text. The delete path
// uses it, while the update path checks the count itself.
bool TDataSet::runWrite(const TWriteStatement& statement, QVariant* identity, const QString& context,
                        const QString& notFound)
{
    if (!TDataSetWriter::Run(FDb, statement, context, &FRowsAffected, identity, &FLastError))
        return false;
    if (!notFound.isEmpty() && FRowsAffected == 0) {
        FLastError = notFound;
        WriteLog(context + FLastError + CRLF + statement.Sql);
        return false;
    }
    return true;
}

bool TDataSet::writeRow(bool insert)
{
    // The column map is loaded before checkLengths(), because writableColumns() depends on it.
    if (!readUpdateColumns())
        return false;
    const int raw = currentRaw();
    const QVariantList& current = FRows[raw].Values;
    const TDataSetWriter writer = TDataSetWriter::ForConnection(FDb, FUpdateTable);
    const QString post = QStringLiteral("TDataSet.Post: ");
    if (!checkLengths(insert))
        return false;

    if (insert)
        return InsertWriter ? InsertWriter(*this, [this] { return insertRow(); }) : insertRow();

    TDataSetWriter::TColumns keys;
    QString keyError;
    const bool keysKnown = keyColumns(&keys, &keyError);
    TWriteStatement update;
    QString error;
    // Fields never read as stored and the program's own stamps are written unchecked.
    TDataSetWriter::TColumns unchecked;
    for (const auto& column : writableColumns())
        if (BlindFields.contains(FieldName(column.first), Qt::CaseInsensitive)
            || StampFields.contains(FieldName(column.first), Qt::CaseInsensitive))
            unchecked.append(column);
    const bool built = writer.UpdateStatement(current, FOldValues, writableColumns(), keys, &update, &error,
                                              TDataSetWriter::ucOldValues, guardColumns(), unchecked);
    // This test comes before the key check, so a row with no changes posts even when the key
    // fields cannot be resolved.
    if (built && update.Sql.isEmpty())
        return true;  // nothing changed: nothing to write
    if (!keysKnown || !built) {
        FLastError = keysKnown ? error : keyError;
        return false;
    }
    if (!runWrite(update, nullptr, post))
        return false;
    // No row matched the old values. detectConflict works out the conflict from FOldValues before
    // the logged message is written.
    if (FRowsAffected == 0) {
        detectConflict(FOldValues);
        WriteLog(post + FLastError + CRLF + update.Sql);
        return false;
    }
    return true;
}

bool TDataSet::insertRow()
{
    const int raw = currentRaw();
    const TDataSetWriter writer = TDataSetWriter::ForConnection(FDb, FUpdateTable);
    // The identity column is asked for only when FAutoIncField is a column of the update table.
    const QString identityColumn = FAutoIncField.isEmpty() ? QString() : updateColumn(FAutoIncField);
    QVariant identity;
    if (!runWrite(writer.InsertStatement(FRows[raw].Values, writableColumns(), identityColumn), &identity,
                  QStringLiteral("TDataSet.Post: ")))
        return false;
    const int idField = FieldIndex(FAutoIncField);
    // The value the database assigned is written back as an integer, so a new row inserted with id
    // 42 then carries 42 as its key for later edits and deletes.
    if (!identityColumn.isEmpty() && idField >= 0 && !TDataSetValues::IsNull(identity))
        FRows[raw].Values[idField] = identity.toLongLong();
    return true;
}

bool TDataSet::deleteRow()
{
    if (!readUpdateColumns())
        return false;
    // In edit mode the keys come from the snapshot, so a key edited but not yet posted still finds
    // the stored row.
    const QVariantList keyValues = FState == dsEdit ? FOldValues : FRows[currentRaw()].Values;
    const QString context = QStringLiteral("TDataSet.Delete: ");
    TDataSetWriter::TColumns keys;
    TWriteStatement st;
    if (!keyColumns(&keys, &FLastError)
        || !TDataSetWriter::ForConnection(FDb, FUpdateTable).DeleteStatement(keyValues, keys, &st, &FLastError)) {
        WriteLog(context + FLastError + CRLF + FUpdateTable);
        return false;
    }
    return runWrite(st, nullptr, context, QStringLiteral("找不到要删除的记录，它可能已被其他用户删除。"));
}

// ---------------------------------------------------------------------------
// fields and values

int TDataSet::FieldCount() const
{
    return FFieldNames.size();
}

QString TDataSet::FieldName(int index) const
{
    return FFieldNames.value(index);
}

QStringList TDataSet::FieldNames() const
{
    return FFieldNames;
}

// Case-insensitive lookup; -1 when the field is unknown.
int TDataSet::FieldIndex(const QString& name) const
{
    return FFieldIndex.value(name.toLower(), -1);
}

QMetaType TDataSet::FieldType(const QString& name) const
{
    const int i = FieldIndex(name);
    return i < 0 ? QMetaType() : FFieldTypes[i];
}

// Converts the current view position into an index into FRows, or -1 when there is no current row.
int TDataSet::currentRaw() const
{
    return FCurrent >= 0 && FCurrent < FView.size() ? FView[FCurrent] : -1;
}

QVariant TDataSet::Value(const QString& name) const
{
    const int raw = currentRaw();
    const int field = FieldIndex(name);
    if (raw < 0 || field < 0)
        return QVariant();
    return FRows[raw].Values[field];
}

// `row` is a view position, so hidden rows cannot be reached through this method.
QVariant TDataSet::Value(int row, int field) const
{
    if (row < 0 || row >= FView.size() || field < 0 || field >= FFieldNames.size())
        return QVariant();
    return FRows[FView[row]].Values[field];
}

// In insert mode there is no old value. In edit mode it is the snapshot taken by Edit(), and when
// browsing it is the current value.
QVariant TDataSet::OldValue(const QString& name) const
{
    if (FState == dsInsert)
        return QVariant();
    if (FState == dsEdit) {
        const int field = FieldIndex(name);
        return field < 0 ? QVariant() : FOldValues.value(field);
    }
    return Value(name);
}

QString TDataSet::FormatValue(const QVariant& value)
{
    return TDataSetValues::FormatValue(value);
}

QDateTime TDataSet::ToDateTime(const QVariant& value)
{
    return TDataSetValues::ToDateTime(value);
}

QString TDataSet::AsString(const QString& name) const
{
    return FormatValue(Value(name));
}

int TDataSet::AsInteger(const QString& name) const
{
    return TDataSetValues::ToInteger(Value(name));
}

double TDataSet::AsFloat(const QString& name) const
{
    return TDataSetValues::ToFloat(Value(name));
}

bool TDataSet::AsBoolean(const QString& name) const
{
    return TDataSetValues::ToBoolean(Value(name));
}

QDateTime TDataSet::AsDateTime(const QString& name) const
{
    return ToDateTime(Value(name));
}

QDate TDataSet::AsDate(const QString& name) const
{
    return ToDateTime(Value(name)).date();
}

bool TDataSet::IsNull(const QString& name) const
{
    return TDataSetValues::IsNull(Value(name));
}

// Refuses values outside edit or insert mode, unknown or read-only fields, and the case of no
// current row. The value is converted to the field's type, and FModified is set so that leaving
// the row posts it.
bool TDataSet::SetValue(const QString& name, const QVariant& value)
{
    if (FState != dsEdit && FState != dsInsert) {
        FLastError = QStringLiteral("数据集不在编辑或新增状态。");
        return false;
    }
    const int field = FieldIndex(name);
    if (field < 0) {
        FLastError = QStringLiteral("没有字段 %1。").arg(name);
        return false;
    }
    if (IsReadOnly(name)) {
        FLastError = QStringLiteral("字段 %1 是只读的。").arg(FFieldNames[field]);
        return false;
    }
    const int raw = currentRaw();
    if (raw < 0) {
        FLastError = QStringLiteral("没有当前记录。");
        return false;
    }
    QVariant stored;
    if (!TDataSetValues::ConvertForField(FFieldTypes[field], FFieldNames[field], value, &stored, &FLastError))
        return false;
    FRows[raw].Values[field] = stored;
    FModified = true;
    Q_EMIT rowChanged(FCurrent);
    if (OnFieldChange)
        OnFieldChange(*this, FFieldNames[field]);
    return true;
}

// Unlike SetValue, it ignores the read-only setting, leaves FModified unset and skips
// OnFieldChange. A row changed only through this method is cancelled, not posted, when
// checkBrowseMode() leaves it.
bool TDataSet::StoreValue(const QString& name, const QVariant& value)
{
    const int field = FieldIndex(name);
    const int raw = currentRaw();
    if ((FState != dsEdit && FState != dsInsert) || field < 0 || raw < 0) {
        FLastError = QStringLiteral("没有字段 %1。").arg(name);
        return false;
    }
    QVariant stored;
    if (!TDataSetValues::ConvertForField(FFieldTypes[field], FFieldNames[field], value, &stored, &FLastError))
        return false;
    FRows[raw].Values[field] = stored;
    Q_EMIT rowChanged(FCurrent);
    return true;
}

// Names are kept lowercased, matching the case-insensitive field lookup.
void TDataSet::SetReadOnly(const QString& name, bool readOnly)
{
    if (readOnly)
        FReadOnly.insert(name.toLower());
    else
        FReadOnly.remove(name.toLower());
}

bool TDataSet::IsReadOnly(const QString& name) const
{
    return FReadOnly.contains(name.toLower());
}

// ---------------------------------------------------------------------------
// navigation

int TDataSet::RecordCount() const
{
    return FView.size();
}

// The bookmark is the row's id, so it survives filtering and sorting. It is -1 when there is no
// current row.
TDataSet::TBookmark TDataSet::GetBookmark() const
{
    const int raw = currentRaw();
    return raw < 0 ? -1 : FRows[raw].Id;
}

// The binary search relies on FRows staying in id order: loading and addRow() append rising ids,
// and removals keep the order. With ids [3, 4, 7], bookmark 5 lands on 7, does not match, and
// yields -1.
int TDataSet::rawIndexOf(TBookmark id) const
{
    // Rows are kept in the order of their ids: loaded rows first, new rows appended.
    const auto it = std::lower_bound(FRows.cbegin(), FRows.cend(), id,
                                     [](const Row& row, TBookmark value) { return row.Id < value; });
    if (it == FRows.cend() || it->Id != id)
        return -1;
    return static_cast<int>(it - FRows.cbegin());
}

// A linear search; -1 for a row the filter hides.
int TDataSet::viewIndexOfRaw(int rawIndex) const
{
    if (rawIndex < 0)
        return -1;
    return FView.indexOf(rawIndex);
}

// currentChanged fires when either the position or the row changes. AfterScroll fires only when
// the record itself changes, for example a different row at the same position after a sort.
void TDataSet::moveTo(int row, bool bof, bool eof)
{
    const TBookmark before = GetBookmark();
    const int beforeRow = FCurrent;
    FCurrent = row;
    FBof = bof || FView.isEmpty();
    FEof = eof || FView.isEmpty();
    if (beforeRow != FCurrent || before != GetBookmark())
        Q_EMIT currentChanged(FCurrent);
    if (before != GetBookmark())
        scrolled();
}

void TDataSet::scrolled()
{
    if (AfterScroll)
        AfterScroll(*this);
}

// Leaves edit or insert mode by posting a modified row, or by cancelling an unmodified one.
// Returns whether the dataset is now browsing, and false when it is inactive.
bool TDataSet::checkBrowseMode()
{
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            return Post();
        Cancel();
        return FState == dsBrowse;
    }
    return FState != dsInactive;
}

bool TDataSet::SetRecNo(int row)
{
    if (!Active() || row < 0 || row >= FView.size())
        return false;
    if (row == FCurrent)
        return true;
    // The target is held by id, because cancelling an unmodified insert removes a row and shifts
    // view positions. After a new row at 2 is cancelled, the row asked for at 5 is found at 4.
    const TBookmark target = FRows[FView[row]].Id;
    if (!checkBrowseMode())
        return false;
    const int index = viewIndexOfRaw(rawIndexOf(target));
    if (index < 0)
        return false;  // it was the unsaved new row, now cancelled
    moveTo(index, false, false);
    return true;
}

void TDataSet::First()
{
    if (!checkBrowseMode())
        return;
    moveTo(FView.isEmpty() ? -1 : 0, true, FView.isEmpty());
}

void TDataSet::Last()
{
    if (!checkBrowseMode())
        return;
    // The last row is only known once every row is loaded.
    FetchAll();
    moveTo(FView.size() - 1, FView.isEmpty(), true);
}

void TDataSet::Next()
{
    if (!checkBrowseMode())
        return;
    // On the last loaded row, one more page is read before deciding whether a next row exists.
    if (FCurrent >= FView.size() - 1)
        FetchMore(std::max(FFetchSize, 1));
    // With nothing after the current row, the row stays and only EOF is set.
    if (FCurrent >= FView.size() - 1) {
        FEof = true;
        return;
    }
    moveTo(FCurrent + 1, false, false);
}

void TDataSet::Prior()
{
    if (!checkBrowseMode())
        return;
    if (FCurrent <= 0) {
        FBof = true;
        return;
    }
    moveTo(FCurrent - 1, false, false);
}

// The search starts at the first visible row. The loop re-reads FView.size(), so pages fetched
// when it reaches the end are searched too.
bool TDataSet::Locate(const QString& field, const QVariant& value, Qt::CaseSensitivity cs)
{
    const int f = FieldIndex(field);
    if (f < 0 || !checkBrowseMode())
        return false;
    // Fast paths for the usual lookups (a code or a name in a text field, an id in an
    // integer field); anything else goes through TDataSetValues::SameValue().
    const int type = TDataSetValues::IsNull(value) ? QMetaType::UnknownType : value.metaType().id();
    // An integer value matches any integer-typed field value as qint64, so 7 finds a stored qint64
    // 7 as well as an int 7. A NULL value becomes UnknownType and takes the SameValue path.
    const bool intKey = TDataSetValues::IsIntegerType(type);
    const qint64 key = intKey ? value.toLongLong() : 0;
    const QString text = type == QMetaType::QString ? value.toString() : QString();
    for (int i = 0; i < FView.size(); ++i) {
        const QVariant& v = FRows[FView[i]].Values[f];
        const int vt = v.metaType().id();
        bool match;
        if (intKey && TDataSetValues::IsIntegerType(vt))
            match = v.toLongLong() == key;
        else if (type == QMetaType::QString && vt == QMetaType::QString)
            match = v.toString().compare(text, cs) == 0;
        else
            match = TDataSetValues::SameValue(v, value, cs);
        if (match) {
            moveTo(i, false, false);
            return true;
        }
        if (i == FView.size() - 1 && FCursor)
            FetchMore(std::max(FFetchSize, 1));  // not among the rows read so far: read on
    }
    return false;
}

bool TDataSet::GotoBookmark(TBookmark bookmark)
{
    if (!BookmarkValid(bookmark))
        return false;
    if (bookmark == GetBookmark())
        return true;
    if (!checkBrowseMode())
        return false;
    const int index = viewIndexOfRaw(rawIndexOf(bookmark));
    if (index < 0)
        return false;
    moveTo(index, false, false);
    return true;
}

bool TDataSet::BookmarkValid(TBookmark bookmark) const
{
    // False as well for a row that still exists but is hidden by the filter.
    return bookmark >= 0 && viewIndexOfRaw(rawIndexOf(bookmark)) >= 0;
}

// ---------------------------------------------------------------------------
// editing

void TDataSet::setState(TState s)
{
    // Only a real change emits stateChanged.
    if (FState == s)
        return;
    FState = s;
    Q_EMIT stateChanged(FState);
}

bool TDataSet::Edit()
{
    if (!Active()) {
        FLastError = QStringLiteral("数据集没有打开。");
        return false;
    }
    if (FState == dsEdit || FState == dsInsert)
        return true;
    // On an empty view, Edit starts an insert instead.
    if (FView.isEmpty())
        return Insert();
    FLastError.clear();
    if (BeforeEdit && !BeforeEdit(*this))
        return false;
    // Checked again after BeforeEdit, which may have changed the state or the current row.
    if (FState != dsBrowse || currentRaw() < 0)
        return false;
    // The snapshot serves Cancel, OldValue, the update's old-value comparison and deleteRow's
    // keys.
    FOldValues = FRows[currentRaw()].Values;
    FModified = false;
    setState(dsEdit);
    if (AfterEdit)
        AfterEdit(*this);
    return true;
}

bool TDataSet::Insert()
{
    // -1 inserts at the current position and -2 (Append) at the end of the view.
    return addRow(-1);
}

bool TDataSet::Append()
{
    return addRow(-2);
}

bool TDataSet::addRow(int position)
{
    if (!Active()) {
        FLastError = QStringLiteral("数据集没有打开。");
        return false;
    }
    if (!checkBrowseMode())
        return false;
    FLastError.clear();
    if (BeforeInsert && !BeforeInsert(*this))
        return false;
    if (FState != dsBrowse)
        return false;
    // For Insert the position is the current row, or 0 when there is none. For Append it is past
    // the last visible row.
    const int pos = position == -2 ? FView.size() : (FCurrent < 0 ? 0 : FCurrent);
    // Remembered so that Cancel returns to the row that was current before the insert.
    FBeforeInsertRow = GetBookmark();
    Row row{FNextId++, QVariantList()};
    for (int i = 0; i < FFieldNames.size(); ++i)
        row.Values << QVariant();
    Q_EMIT rowAboutToBeInserted(pos);
    // The row goes at the end of FRows, keeping id order, but into the view at `pos`. With view
    // [0,1,2] and current row 1, Insert gives raw row 3 and view [0,3,1,2] with current row 1.
    FRows << row;
    FView.insert(pos, FRows.size() - 1);
    Q_EMIT rowInserted(pos);
    FCurrent = pos;
    FBof = false;
    FEof = false;
    FOldValues = row.Values;
    FModified = false;
    setState(dsInsert);
    Q_EMIT currentChanged(FCurrent);
    if (OnNewRecord)
        OnNewRecord(*this);
    if (AfterInsert)
        AfterInsert(*this);
    scrolled();
    return true;
}

bool TDataSet::Post()
{
    if (FState == dsBrowse)
        return true;
    if (FState == dsInactive) {
        FLastError = QStringLiteral("数据集没有打开。");
        return false;
    }
    FLastError.clear();
    FConflict = cfNone;
    FConflictChanges.clear();
    FConflictRow.clear();
    // BeforePost may veto the post, or end the edit itself, which the next test accepts.
    if (BeforePost && !BeforePost(*this))
        return false;
    if (FState != dsEdit && FState != dsInsert)
        return FState == dsBrowse;  // the handler finished the edit itself
    const bool insert = FState == dsInsert;
    // The database is written only when an update table is set. AfterWrite runs after the write
    // and can fail the post. On failure the dataset stays in edit or insert mode with its values,
    // so the caller can correct and post again.
    if (!FUpdateTable.isEmpty() && (!writeRow(insert) || (AfterWrite && !AfterWrite(*this))))
        return false;
    FOldValues.clear();
    FModified = false;
    FBeforeInsertRow = -1;
    setState(dsBrowse);
    Q_EMIT rowChanged(FCurrent);
    if (AfterPost)
        AfterPost(*this);
    return true;
}

void TDataSet::Cancel()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    if (BeforeCancel && !BeforeCancel(*this))
        return;
    // BeforeCancel may itself have ended the edit.
    if (FState != dsEdit && FState != dsInsert)
        return;
    if (FState == dsInsert) {
        const int pos = FCurrent;
        const int raw = currentRaw();
        Q_EMIT rowAboutToBeRemoved(pos);
        FRows.removeAt(raw);
        FView.removeAt(pos);
        // Removing raw row `raw` shifts every later raw index down by one. A view of [0,3,1,2]
        // after removing raw 3 becomes [0,1,2].
        for (int& r : FView)
            if (r > raw)
                --r;
        Q_EMIT rowRemoved(pos);
        FOldValues.clear();
        FModified = false;
            // Back to the row that was current before the insert, if it is still visible.
            // Otherwise the position is kept, clamped to the last row.
            int back = viewIndexOfRaw(rawIndexOf(FBeforeInsertRow));
        if (back < 0 && !FView.isEmpty())
            back = std::min(pos, int(FView.size()) - 1);
        FBeforeInsertRow = -1;
        FCurrent = FView.isEmpty() ? -1 : back;
        FBof = FView.isEmpty();
        FEof = FView.isEmpty();
        setState(dsBrowse);
        Q_EMIT currentChanged(FCurrent);
        if (AfterCancel)
            AfterCancel(*this);
        scrolled();
        return;
    }
    // An edit is undone by restoring the snapshot into the row.
    FRows[currentRaw()].Values = FOldValues;
    FOldValues.clear();
    FModified = false;
    setState(dsBrowse);
    Q_EMIT rowChanged(FCurrent);
    if (AfterCancel)
        AfterCancel(*this);
}

bool TDataSet::Delete()
{
    if (!Active()) {
        FLastError = QStringLiteral("数据集没有打开。");
        return false;
    }
    // Deleting an unposted new row just cancels it.
    if (FState == dsInsert) {
        Cancel();
        return FState == dsBrowse;
    }
    if (currentRaw() < 0) {
        FLastError = QStringLiteral("没有可删除的记录。");
        return false;
    }
    FLastError.clear();
    if (BeforeDelete && !BeforeDelete(*this))
        return false;
    // Checked again after BeforeDelete, which may have moved, closed or changed the dataset.
    if (currentRaw() < 0 || FState == dsInsert || FState == dsInactive)
        return false;
    // The database delete comes first, so when it fails the row stays in memory.
    if (!FUpdateTable.isEmpty() && !deleteRow())
        return false;
    const int pos = FCurrent;
    const int raw = currentRaw();
    Q_EMIT rowAboutToBeRemoved(pos);
    FRows.removeAt(raw);
    FView.removeAt(pos);
    for (int& r : FView)
        if (r > raw)
            --r;
    FOldValues.clear();
    FModified = false;
    Q_EMIT rowRemoved(pos);
    setState(dsBrowse);
    if (FView.isEmpty()) {
        FCurrent = -1;
        FBof = FEof = true;
    } else {
        // The following row takes the deleted one's position. When the last row was deleted, the
        // previous row becomes current and EOF is set.
        FEof = pos >= FView.size();
        FBof = false;
        FCurrent = std::min(pos, int(FView.size()) - 1);
    }
    Q_EMIT currentChanged(FCurrent);
    if (AfterDelete)
        AfterDelete(*this);
    scrolled();
    return true;
}

// ---------------------------------------------------------------------------
// filter and sort

QVariant TDataSet::RawValue(int rawRow, int field) const
{
    if (rawRow < 0 || rawRow >= FRows.size() || field < 0 || field >= FFieldNames.size())
        return QVariant();
    return FRows[rawRow].Values[field];
}

int TDataSet::RawRecordCount() const
{
    return FRows.size();
}

QLocale TDataSet::SortLocale()
{
    return sortLocale();
}

void TDataSet::SetSortLocale(const QLocale& locale)
{
    sortLocale() = locale;
}

// The filter applies to the rows loaded so far and is called again on each later fetch. The
// current record stays current if it still shows; otherwise the first row becomes current with BOF
// set.
void TDataSet::SetFilter(std::function<bool(const TDataSet&, int rawRow)> filter)
{
    if (Active() && !checkBrowseMode())
        return;
    FFilter = std::move(filter);
    if (!Active())
        return;
    const TBookmark keep = GetBookmark();
    Q_EMIT dataAboutToBeReset();
    FView.clear();
    for (int i = 0; i < FRows.size(); ++i)
        if (!FFilter || FFilter(*this, i))
            FView << i;
    rebuildView();
    const int index = viewIndexOfRaw(rawIndexOf(keep));
    FCurrent = index >= 0 ? index : (FView.isEmpty() ? -1 : 0);
    FBof = index < 0 || FView.isEmpty();
    FEof = FView.isEmpty();
    Q_EMIT dataReset();
    Q_EMIT currentChanged(FCurrent);
    if (GetBookmark() != keep)
        scrolled();
}

void TDataSet::SetSort(const QString& field, Qt::SortOrder order)
{
    if (Active() && !checkBrowseMode())
        return;
    FSortField = field;
    FSortOrder = order;
    if (!Active())
        return;
    // Every row is fetched first, since a sorted view needs them all.
    if (!field.isEmpty())
        FetchAll();  // a sorted view needs every row
    const TBookmark keep = GetBookmark();
    Q_EMIT dataAboutToBeReset();
    // Raw indices ascend in load order, so sorting the indices restores it. With an empty field,
    // rebuildView() returns at once and the view stays in load order.
    std::sort(FView.begin(), FView.end());  // back to load order, then sorted again
    rebuildView();
    const int index = viewIndexOfRaw(rawIndexOf(keep));
    FCurrent = index >= 0 ? index : (FView.isEmpty() ? -1 : 0);
    if (index < 0)
        FBof = true;
    FEof = FView.isEmpty();
    Q_EMIT dataReset();
    Q_EMIT currentChanged(FCurrent);
}

// Sorts FView (holding visible raw rows in load order) on the sort field.
void TDataSet::rebuildView()
{
    // A sort field that is not in the dataset leaves the view as it is.
    const int field = FSortField.isEmpty() ? -1 : FieldIndex(FSortField);
    if (field < 0 || FView.size() < 2)
        return;

    // The order of these kinds is the order across types: NULL before booleans, numbers, dates,
    // then text. In ascending order NULLs come first.
    enum Kind { kNull, kBool, kNumber, kDate, kText };
    struct Key {
        Kind kind = kNull;
        bool isInt = false;
        qint64 i = 0;
        double d = 0;
        int text = -1;
    };
    QCollator collator(sortLocale());
    std::vector<QCollatorSortKey> texts;
    // Indexed by raw row, so the comparator can reach a key straight from a view entry.
    std::vector<Key> keys(FRows.size());
    for (const int raw : std::as_const(FView)) {
        const QVariant& v = FRows[raw].Values[field];
        Key& k = keys[raw];
        if (TDataSetValues::IsNull(v))
            continue;
        const int type = v.metaType().id();
        if (type == QMetaType::Bool) {
            k.kind = kBool;
            k.i = v.toBool() ? 1 : 0;
        } else if (TDataSetValues::IsIntegerType(type)) {
            k.kind = kNumber;
            k.isInt = true;
            k.i = v.toLongLong();
            k.d = v.toDouble();
        } else if (TDataSetValues::IsFloatType(type)) {
            k.kind = kNumber;
            k.d = v.toDouble();
        } else if (TDataSetValues::IsDateType(type)) {
            k.kind = kDate;
            k.i = ToDateTime(v).toMSecsSinceEpoch();
        } else {
            k.kind = kText;
            k.text = int(texts.size());
            // Text, and any type not matched above, sorts by the collator key of its formatted
            // value. The key is computed once per row, not on each comparison.
            texts.push_back(collator.sortKey(FormatValue(v)));
        }
    }
    auto less = [&](int a, int b) {
        const Key& x = keys[a];
        const Key& y = keys[b];
        if (x.kind != y.kind)
            return x.kind < y.kind;
        switch (x.kind) {
        case kNull:
            return false;
        case kBool:
        case kDate:
            return x.i < y.i;
        case kNumber:
            // Two integers compare exactly as qint64. An integer against a float compares as
            // double.
            return x.isInt && y.isInt ? x.i < y.i : x.d < y.d;
        case kText:
            return texts[x.text].compare(texts[y.text]) < 0;
        }
        return false;
    };
    // A stable sort keeps load order among equal keys. Descending swaps the arguments, so equal
    // keys still keep load order while NULLs go last.
    if (FSortOrder == Qt::AscendingOrder)
        std::stable_sort(FView.begin(), FView.end(), less);
    else
        std::stable_sort(FView.begin(), FView.end(), [&](int a, int b) { return less(b, a); });
}
