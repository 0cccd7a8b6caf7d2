/*
 * Reads the rows of one select by the fastest route the connection allows: an SQLite statement
 * stepped on the driver's own handle, a PostgreSQL `COPY ... TO STDOUT` parsed in place in libpq's
 * row buffer, or else a forward-only QSqlQuery. Start picks the route and fills a fresh TImpl, and
 * whichever of Lite, Pg or Query it set decides how every later call works. NextRaw advances one
 * row and Raw reads its columns without allocating. Next builds QVariants, and on PostgreSQL it
 * does so through NextRaw and Raw. Errors met while stepping land in FError, and a reader dropped
 * in the middle of a copy drains the rest.
 */
#include "TableReader.h"

#include "core/DatabaseBusy.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace {

// The column types of PostgreSQL (pg_type oids) read from COPY text.
enum TPgKind { PgText, PgBool, PgInteger, PgFloat, PgNumeric, PgDate, PgTimestamp, PgOther };

// Any oid not listed gives PgOther, and one PgOther column makes Start read the whole select
// through the driver instead of COPY.
TPgKind pgKind(Oid type)
{
    switch (type) {
    case 16:
        return PgBool;
    case 20:
    case 21:
    case 23:
    case 26:
        return PgInteger;
    case 700:
    case 701:
        return PgFloat;
    case 1700:
        return PgNumeric;
    case 1082:
        return PgDate;
    case 1114:
        return PgTimestamp;
    case 18:    // char
    case 19:    // name
    case 25:    // text
    case 1042:  // char(n)
    case 1043:  // varchar
        return PgText;
    default:
        return PgOther;
    }
}

}  // namespace

// The state of one Start. Start sets at most one route: Lite, or Pg together with PgCopying, or
// Query.
struct TTableReader::TImpl {
    sqlite3_stmt* Lite = nullptr;
    PGconn* Pg = nullptr;
    // True from a successful COPY until endCopy sees its end or failure; while it is true the
    // connection is in copy-out state and can run nothing else.
    bool PgCopying = false;
    // One kind per column, used by NextRaw to shorten timestamps and by Raw and Next to convert
    // the text.
    QList<TPgKind> Kinds;
    std::unique_ptr<QSqlQuery> Query;  // the driver's way
    int Columns = 0;
    // The row of NextRaw() on PostgreSQL: libpq's buffer, its fields unescaped in place
    // (each ends with a NUL), a timestamp's text in Scratch.
    char* PgRow = nullptr;
    struct TField {
        const char* Data = nullptr;
        // Otherwise the byte count without the trailing NUL.
        int Size = -1;  // -1: NULL
    };
    std::vector<TField> Fields;
    // One slot per column. A padded timestamp's field points into its slot, so the slot must stay
    // untouched until the next row.
    std::vector<QByteArray> Scratch;

    ~TImpl()
    {
        if (PgRow)
            PQfreemem(PgRow);
        if (Lite)
            sqlite3_finalize(Lite);
        // libpq's blocking PQgetCopyData returns a positive length per row and a negative value at
        // the end, after which the pending results are cleared until PQgetResult gives null.
        if (Pg && PgCopying) {
            // Leaves the connection usable: the rest of the data is read and dropped.
            char* buffer = nullptr;
            while (PQgetCopyData(Pg, &buffer, 0) > 0)
                PQfreemem(buffer);
            while (PGresult* r = PQgetResult(Pg))
                PQclear(r);
        }
    }
};

TTableReader::TTableReader(const QSqlDatabase& db)
    : FDb(db)
{
}

TTableReader::~TTableReader() = default;

// Each call replaces FImpl, so the previous statement is finalized, or its copy drained, by
// TImpl's destructor. `error` is written without a null check on every failure, so it must point
// to a string.
bool TTableReader::Start(const QString& sql, QString* error)
{
    FImpl = std::make_unique<TImpl>();
    FDateTime.clear();
    FError.clear();
    const QVariant handle = FDb.driver() ? FDb.driver()->handle() : QVariant();
    // The handle's type name decides the engine; the QVariant holds the raw client pointer.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3* lite = *static_cast<sqlite3* const*>(handle.constData());
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(lite, text.constData(), int(text.size()), &FImpl->Lite, nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(lite));
            return false;
        }
        FImpl->Columns = sqlite3_column_count(FImpl->Lite);
        return true;
    }
    if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0)) {
        PGconn* pg = *static_cast<PGconn* const*>(handle.constData());
        // The column types, from a run that gives no rows.
        const QByteArray probe = ("select * from (" + sql + ") probe limit 0").toUtf8();
        PGresult* r = PQexec(pg, probe.constData());
        const bool described = PQresultStatus(r) == PGRES_TUPLES_OK;
        QList<TPgKind> kinds;
        bool other = !described;
        for (int i = 0; described && i < PQnfields(r); ++i) {
            kinds << pgKind(PQftype(r, i));
            other = other || kinds.last() == PgOther;
        }
        PQclear(r);
        if (!other) {
            // Once the types are all known, a COPY that fails to start returns the server's error
            // and does not fall back.
            const QByteArray copy = ("COPY (" + sql + ") TO STDOUT").toUtf8();
            r = PQexec(pg, copy.constData());
            const bool started = PQresultStatus(r) == PGRES_COPY_OUT;
            if (!started)
                *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
            if (!started)
                return false;
            FImpl->Pg = pg;
            FImpl->PgCopying = true;
            FImpl->Kinds = kinds;
            FImpl->Columns = int(kinds.size());
            for (const TPgKind kind : std::as_const(kinds))
                FDateTime << (kind == PgTimestamp);
            return true;
        }
    }
    // Forward-only stops the driver from caching the rows it has already returned.
    FImpl->Query = std::make_unique<QSqlQuery>(FDb);
    FImpl->Query->setForwardOnly(true);
    if (!FImpl->Query->exec(sql)) {
        *error = DatabaseBusy::Text(FImpl->Query->lastError());
        return false;
    }
    FImpl->Columns = FImpl->Query->record().count();
    return true;
}

// Called when PQgetCopyData returns -1 (end of data) or -2 (failure). It keeps the first failing
// result's message, or the connection's message on -2. It always returns false, so NextRaw can
// return it as "no more rows".
bool TTableReader::endCopy(int length)
{
    TImpl& d = *FImpl;
    d.PgCopying = false;
    while (PGresult* r = PQgetResult(d.Pg)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && FError.isEmpty())
            FError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    }
    if (length == -2 && FError.isEmpty())
        FError = QString::fromUtf8(PQerrorMessage(d.Pg)).trimmed();
    return false;
}

bool TTableReader::HasRaw() const
{
    return FImpl && (FImpl->Lite || FImpl->Pg);
}

int TTableReader::ColumnCount() const
{
    return FImpl ? FImpl->Columns : 0;
}

bool TTableReader::NextRaw()
{
    if (!HasRaw())
        return false;
    TImpl& d = *FImpl;
    if (d.Lite) {
        const int rc = sqlite3_step(d.Lite);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            FError = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(d.Lite)));
        return false;
    }
    // Freeing the last row here means Data pointers from the previous Raw become invalid at this
    // call.
    if (d.PgRow) {
        PQfreemem(d.PgRow);
        d.PgRow = nullptr;
    }
    if (!d.PgCopying)
        return false;
    char* buffer = nullptr;
    const int length = PQgetCopyData(d.Pg, &buffer, 0);
    if (length < 0)
        return endCopy(length);
    // The reader now owns `buffer`; it is freed on the next call or in the destructor.
    d.PgRow = buffer;  // libpq ends it with a NUL after `length`
    d.Fields.resize(d.Columns);
    d.Scratch.resize(d.Columns);
    char* p = buffer;
    char* end = buffer + length;
    if (end > p && end[-1] == '\n')
        --end;
    for (int i = 0; i < d.Columns; ++i) {
        char* field = p;
        // A field that is exactly `\N` marks NULL. An escaped backslash before an N arrives as
        // `\\N` and does not match. `p += 3` also skips the tab; on the last column it lands past
        // `end`, but the loop stops there.
        if (end - p >= 2 && p[0] == '\\' && p[1] == 'N' && (end - p == 2 || p[2] == '\t')) {
            d.Fields[i] = TImpl::TField();
            p += 3;
            continue;
        }
        // Unescaped in place: the text only gets shorter.
        char* out = p;
        while (p < end && *p != '\t') {
            char c = *p++;
            if (c == '\\' && p < end) {
                c = *p++;
                switch (c) {
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'v': c = '\v'; break;
                // Any other escaped byte is kept as it is: `\\` becomes a single backslash.
                default: break;
                }
            }
            *out++ = c;
        }
        *out = '\0';
        ++p;  // the tab
        d.Fields[i] = {field, int(out - field)};
        // The fraction is cut or padded to exactly three digits, or dropped when those are zeros.
        // For example ".123456" becomes ".123" by size alone, ".000123" disappears, and ".5" is
        // copied into Scratch as ".500".
        if (d.Kinds[i] == PgTimestamp) {
            // As timestampText: milliseconds only when there are any.
            TImpl::TField& f = d.Fields[i];
            const char* dot = static_cast<const char*>(memchr(f.Data, '.', f.Size));
            if (!dot)
                continue;
            const int at = int(dot - f.Data);
            const int digits = f.Size - at - 1;
            if (digits >= 3 && dot[1] == '0' && dot[2] == '0' && dot[3] == '0') {
                f.Size = at;
            } else if (digits >= 3) {
                f.Size = at + 4;
            } else {
                d.Scratch[i] = QByteArray(f.Data, f.Size) + QByteArray(3 - digits, '0');
                f = {d.Scratch[i].constData(), int(d.Scratch[i].size())};
            }
        }
    }
    return true;
}

// Only after NextRaw returned true, and with `column` below ColumnCount(). Text data points into
// the current row and lasts until the next NextRaw or Next.
TTableReader::TRawValue TTableReader::Raw(int column) const
{
    TRawValue v;
    const TImpl& d = *FImpl;
    if (d.Lite) {
        switch (sqlite3_column_type(d.Lite, column)) {
        case SQLITE_INTEGER:
            v.Type = TRawType::Integer;
            v.Integer = sqlite3_column_int64(d.Lite, column);
            break;
        case SQLITE_FLOAT:
            v.Type = TRawType::Real;
            v.Real = sqlite3_column_double(d.Lite, column);
            break;
        case SQLITE_NULL:
            break;
        case SQLITE_BLOB:
            v.Type = TRawType::Blob;
            v.Data = static_cast<const char*>(sqlite3_column_blob(d.Lite, column));
            v.Size = sqlite3_column_bytes(d.Lite, column);
            break;
        default:
            v.Type = TRawType::Text;
            v.Data = reinterpret_cast<const char*>(sqlite3_column_text(d.Lite, column));
            v.Size = sqlite3_column_bytes(d.Lite, column);
        }
        return v;
    }
    const TImpl::TField& f = d.Fields[column];
    if (f.Size < 0)
        return v;
    switch (d.Kinds[column]) {
    case PgBool:
        v.Type = TRawType::Integer;
        // A non-NULL boolean arrives as "t" or "f", giving 1 or 0.
        v.Integer = f.Size > 0 && f.Data[0] == 't';
        break;
    case PgInteger:
        v.Type = TRawType::Integer;
        // If the text does not parse, from_chars leaves Integer at 0.
        std::from_chars(f.Data, f.Data + f.Size, v.Integer);
        break;
    case PgFloat:
        v.Type = TRawType::Real;
        v.Real = QByteArray::fromRawData(f.Data, f.Size).toDouble();
        break;
    // Numeric, date, timestamp and text columns all pass on their unescaped text unchanged.
    default:
        v.Type = TRawType::Text;
        v.Data = f.Data;
        v.Size = f.Size;
    }
    return v;
}

bool TTableReader::Next(QVariantList* values)
{
    // `values` is cleared even when false is returned.
    values->clear();
    if (!FImpl)
        return false;
    TImpl& d = *FImpl;
    if (d.Lite) {
        const int rc = sqlite3_step(d.Lite);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE)
                FError = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(d.Lite)));
            return false;
        }
        for (int i = 0; i < d.Columns; ++i) {
            switch (sqlite3_column_type(d.Lite, i)) {
            case SQLITE_INTEGER:
                values->append(QVariant(qint64(sqlite3_column_int64(d.Lite, i))));
                break;
            case SQLITE_FLOAT:
                values->append(QVariant(sqlite3_column_double(d.Lite, i)));
                break;
            case SQLITE_NULL:
                values->append(QVariant());
                break;
            case SQLITE_BLOB: {
                const char* data = static_cast<const char*>(sqlite3_column_blob(d.Lite, i));
                values->append(QVariant(QByteArray(data, sqlite3_column_bytes(d.Lite, i))));
                break;
            }
            default: {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(d.Lite, i));
                values->append(QVariant(QString::fromUtf8(text, sqlite3_column_bytes(d.Lite, i))));
            }
            }
        }
        return true;
    }
    if (d.Pg) {
        if (!NextRaw())
            return false;
        for (int i = 0; i < d.Columns; ++i) {
            const TImpl::TField& f = d.Fields[i];
            if (f.Size < 0) {
                values->append(QVariant());
                continue;
            }
            switch (d.Kinds[i]) {
            case PgBool:
                values->append(QVariant(f.Data[0] == 't'));
                break;
            case PgInteger:
                // Raw does the same parsing that NextRaw's callers get, so both forms give equal
                // numbers.
                values->append(QVariant(Raw(i).Integer));
                break;
            case PgFloat:
                values->append(QVariant(Raw(i).Real));
                break;
            default:
                values->append(QVariant(QString::fromUtf8(f.Data, f.Size)));
            }
        }
        return true;
    }
    if (!d.Query)
        return false;
    // A false `next()` is an error only when lastError is set; otherwise it is the plain end of
    // the rows.
    if (!d.Query->next()) {
        if (d.Query->lastError().isValid())
            FError = DatabaseBusy::Text(d.Query->lastError());
        return false;
    }
    for (int i = 0; i < d.Columns; ++i)
        values->append(d.Query->value(i));
    return true;
}
