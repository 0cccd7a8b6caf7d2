#include "TableReader.h"

#include "core/DatabaseBusy.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// The column types of PostgreSQL (pg_type oids) read from COPY text.
enum TPgKind { PgText, PgBool, PgInteger, PgFloat, PgNumeric, PgDate, PgTimestamp, PgOther };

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

// A COPY text field without its escapes.
QByteArray unescaped(const char* from, const char* to)
{
    QByteArray out;
    out.reserve(to - from);
    for (const char* p = from; p < to; ++p) {
        if (*p != '\\' || p + 1 == to) {
            out += *p;
            continue;
        }
        switch (*++p) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        default:
            out += *p;
        }
    }
    return out;
}

// "yyyy-MM-dd HH:mm:ss[.ffffff]" as the driver's QDateTime gives it back as text:
// milliseconds only when there are any.
QString timestampText(const QByteArray& text)
{
    const int dot = int(text.indexOf('.'));
    if (dot < 0)
        return QString::fromLatin1(text);
    QByteArray fraction = text.mid(dot + 1, 3);
    while (fraction.size() < 3)
        fraction += '0';
    if (fraction == "000")
        return QString::fromLatin1(text.left(dot));
    return QString::fromLatin1(text.left(dot + 1) + fraction);
}

}  // namespace

struct TTableReader::TImpl {
    sqlite3_stmt* Lite = nullptr;
    PGconn* Pg = nullptr;
    bool PgCopying = false;
    QList<TPgKind> Kinds;
    std::unique_ptr<QSqlQuery> Query;  // the driver's way
    int Columns = 0;

    ~TImpl()
    {
        if (Lite)
            sqlite3_finalize(Lite);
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

bool TTableReader::Start(const QString& sql, QString* error)
{
    FImpl = std::make_unique<TImpl>();
    FDateTime.clear();
    FError.clear();
    const QVariant handle = FDb.driver() ? FDb.driver()->handle() : QVariant();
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
    FImpl->Query = std::make_unique<QSqlQuery>(FDb);
    FImpl->Query->setForwardOnly(true);
    if (!FImpl->Query->exec(sql)) {
        *error = DatabaseBusy::Text(FImpl->Query->lastError());
        return false;
    }
    FImpl->Columns = FImpl->Query->record().count();
    return true;
}

bool TTableReader::Next(QVariantList* values)
{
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
        if (!d.PgCopying)
            return false;
        char* buffer = nullptr;
        const int length = PQgetCopyData(d.Pg, &buffer, 0);
        if (length < 0) {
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
        const char* p = buffer;
        const char* end = buffer + length;
        if (end > p && end[-1] == '\n')
            --end;
        for (int i = 0; i < d.Columns; ++i) {
            const char* field = p;
            while (p < end && *p != '\t')
                ++p;
            if (p - field == 2 && field[0] == '\\' && field[1] == 'N') {
                values->append(QVariant());
            } else {
                const QByteArray text = unescaped(field, p);
                switch (d.Kinds[i]) {
                case PgBool:
                    values->append(QVariant(text == "t"));
                    break;
                case PgInteger:
                    values->append(QVariant(qint64(text.toLongLong())));
                    break;
                case PgFloat:
                    values->append(QVariant(text.toDouble()));
                    break;
                case PgTimestamp:
                    values->append(QVariant(timestampText(text)));
                    break;
                default:
                    values->append(QVariant(QString::fromUtf8(text)));
                }
            }
            ++p;  // the tab
        }
        PQfreemem(buffer);
        return true;
    }
    if (!d.Query)
        return false;
    if (!d.Query->next()) {
        if (d.Query->lastError().isValid())
            FError = DatabaseBusy::Text(d.Query->lastError());
        return false;
    }
    for (int i = 0; i < d.Columns; ++i)
        values->append(d.Query->value(i));
    return true;
}
