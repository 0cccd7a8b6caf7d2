/*
 * Copies the rows of a TTableReader's raw form into one table. On SQLite each value is bound to an
 * insert prepared on the driver's connection handle. On PostgreSQL the row text for `COPY ... FROM
 * STDIN` is built in a buffer and sent in pieces. The constructor picks the handle, Start prepares
 * the insert or opens the COPY, Write runs once per row after the reader's NextRaw, and Finish
 * closes the table. TImpl holds the engine and the open statement or copy, and its destructor ends
 * an unfinished copy with an error so the server drops it.
 */
#include "TableWriter.h"

#include "admin/DemoLoadPg.h"
#include "core/DatabaseBusy.h"

#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <string>

namespace {

// The buffer is sent once it reaches this size; Start reserves 64 KiB more so the row that crosses
// it rarely reallocates.
const qsizetype kCopyPiece = 1 << 20;

// 24 bytes hold any qint64 in decimal (at most 20 characters with the sign); for example -42
// appends "-42".
void appendInteger(std::string& out, qint64 n)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, n).ptr;
    out.append(text, end - text);
}

}  // namespace

struct TTableWriter::TImpl {
    sqlite3* Lite = nullptr;
    PGconn* Pg = nullptr;
    QString Table;
    QList<TDataType> Kinds;
    sqlite3_stmt* Insert = nullptr;
    bool Copying = false;
    std::string Buffer;  // plain appends: the COPY data is built a byte at a time

    ~TImpl()
    {
        if (Insert)
            sqlite3_finalize(Insert);
        // Ending with an error message makes the server fail the copy; the results are then
        // drained so the connection can run commands again.
        if (Copying) {
            PQputCopyEnd(Pg, "abandoned");
            while (PGresult* r = PQgetResult(Pg))
                PQclear(r);
        }
    }

    // Builds "table: message" and wraps busy or locked codes in DatabaseBusy's text. It always
    // returns false, so callers can return its value directly.
    bool liteFailed(QString* error) const
    {
        const QString text = QString::fromUtf8(sqlite3_errmsg(Lite));
        *error = Table + QStringLiteral(": ")
                 + (DatabaseBusy::IsBusyCode(sqlite3_errcode(Lite))
                        ? DatabaseBusy::Message + QStringLiteral("（") + text + QStringLiteral("）")
                        : text);
        return false;
    }

    // Sends the buffer; false when the connection failed.
    bool send()
    {
        // An empty buffer counts as sent. The buffer is cleared even when sending failed.
        const bool sent = Buffer.empty() || PQputCopyData(Pg, Buffer.data(), int(Buffer.size())) == 1;
        Buffer.clear();
        return sent;
    }
};

TTableWriter::TTableWriter(const QSqlDatabase& db)
    : FImpl(std::make_unique<TImpl>())
{
    // With an unknown or invalid handle, both pointers stay null: Possible() is false and Start
    // fails with the no-handle message.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid())
        return;
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
        FImpl->Lite = *static_cast<sqlite3* const*>(handle.constData());
    else if (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0)
        FImpl->Pg = *static_cast<PGconn* const*>(handle.constData());
}

TTableWriter::~TTableWriter() = default;

bool TTableWriter::Possible() const
{
    return FImpl->Lite || FImpl->Pg;
}

// On SQLite, Start can be called again for the next table; the previous insert is finalized first.
bool TTableWriter::Start(const QString& table, const QStringList& columns, const QList<TDataType>& kinds,
                         QString* error)
{
    TImpl& d = *FImpl;
    d.Table = table;
    d.Kinds = kinds;
    if (d.Lite) {
        if (d.Insert)
            sqlite3_finalize(d.Insert);
        d.Insert = nullptr;
        // There is one placeholder per column: for three columns, "?," is repeated twice and then
        // "?)" closes it, giving "?,?,?)".
        const QByteArray sql = (QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                                + QStringLiteral(") values (") + QStringLiteral("?,").repeated(columns.size() - 1)
                                + QStringLiteral("?)"))
                                   .toUtf8();
        if (sqlite3_prepare_v2(d.Lite, sql.constData(), int(sql.size()), &d.Insert, nullptr) != SQLITE_OK)
            return d.liteFailed(error);
        return true;
    }
    if (!d.Pg) {
        *error = table + QStringLiteral(": 没有数据库连接句柄。");
        return false;
    }
    const QByteArray head = (QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                             + QStringLiteral(") FROM STDIN"))
                                .toUtf8();
    PGresult* result = PQexec(d.Pg, head.constData());
    const bool started = PQresultStatus(result) == PGRES_COPY_IN;
    if (!started)
        *error = table + QStringLiteral(": ") + TDemoLoadPg::ServerError(d.Pg, result);
    PQclear(result);
    d.Copying = started;
    d.Buffer.clear();
    d.Buffer.reserve(kCopyPiece + 64 * 1024);
    return started;
}

// `reader` must be on a row from NextRaw and have at least as many columns as `kinds`.
// SQLITE_STATIC binding is possible only because the step below runs before the reader moves on.
bool TTableWriter::Write(const TTableReader& reader, QString* error)
{
    TImpl& d = *FImpl;
    const int columns = int(d.Kinds.size());
    if (d.Insert) {
        for (int k = 0; k < columns; ++k) {
            const TTableReader::TRawValue v = reader.Raw(k);
            int rc = SQLITE_OK;
            switch (v.Type) {
            case TTableReader::TRawType::Null:
                rc = sqlite3_bind_null(d.Insert, k + 1);
                break;
            case TTableReader::TRawType::Integer:
                rc = sqlite3_bind_int64(d.Insert, k + 1, v.Integer);
                break;
            case TTableReader::TRawType::Real:
                rc = sqlite3_bind_double(d.Insert, k + 1, v.Real);
                break;
            case TTableReader::TRawType::Blob:
                rc = sqlite3_bind_blob(d.Insert, k + 1, v.Data, v.Size, SQLITE_STATIC);
                break;
            case TTableReader::TRawType::Text: {
                // The text of a numeric column, such as "12.50", is bound as the double 12.5; text
                // that does not parse stays text.
                if (d.Kinds[k] == TDataType::dtNumeric) {
                    bool ok = false;
                    const double number = QByteArray::fromRawData(v.Data, v.Size).toDouble(&ok);
                    if (ok) {
                        rc = sqlite3_bind_double(d.Insert, k + 1, number);
                        break;
                    }
                }
                // The reader's text lives until its next row, after the step.
                rc = sqlite3_bind_text(d.Insert, k + 1, v.Data, v.Size, SQLITE_STATIC);
            }
            }
            if (rc != SQLITE_OK)
                return d.liteFailed(error);
        }
        const int rc = sqlite3_step(d.Insert);
        // Reset after every step, success or not, so the statement can be bound again; each
        // binding is overwritten by the next row.
        sqlite3_reset(d.Insert);
        if (rc != SQLITE_DONE)
            return d.liteFailed(error);
        return true;
    }
    // Write on PostgreSQL without an open copy returns false and leaves `error` unset.
    if (!d.Copying)
        return false;
    std::string& out = d.Buffer;
    for (int k = 0; k < columns; ++k) {
        if (k)
            out += '\t';
        const TTableReader::TRawValue v = reader.Raw(k);
        switch (v.Type) {
        case TTableReader::TRawType::Null:
            out += "\\N";
            break;
        case TTableReader::TRawType::Integer:
            appendInteger(out, v.Integer);
            break;
        case TTableReader::TRawType::Real:
            AppendDouble15(out, v.Real);
            break;
        default:
            TDemoLoadPg::AppendCopyText(out, v.Data, v.Size);
        }
    }
    out += '\n';
    // Only full pieces are sent here; the rest waits for the next row or for Finish.
    if (qsizetype(out.size()) >= kCopyPiece && !d.send()) {
        *error = d.Table + QStringLiteral(": ") + QString::fromUtf8(PQerrorMessage(d.Pg)).trimmed();
        return false;
    }
    return true;
}

// On SQLite this only finalizes the insert. On PostgreSQL it sends what is left and ends the copy,
// aborting it on the server with a message if that send failed. It then reads every result and
// reports the first failure.
bool TTableWriter::Finish(QString* error)
{
    TImpl& d = *FImpl;
    if (d.Insert) {
        sqlite3_finalize(d.Insert);
        d.Insert = nullptr;
        return true;
    }
    if (!d.Copying)
        return true;
    d.Copying = false;
    const bool sent = d.send();
    // Both the last send and the end of the copy must succeed; a failed send still ends the copy
    // so the server rolls it back.
    bool ok = PQputCopyEnd(d.Pg, sent ? nullptr : "send failed") == 1 && sent;
    QString failure = ok ? QString() : QString::fromUtf8(PQerrorMessage(d.Pg)).trimmed();
    while (PGresult* result = PQgetResult(d.Pg)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && failure.isEmpty()) {
            ok = false;
            failure = TDemoLoadPg::ServerError(d.Pg, result);
        }
        PQclear(result);
    }
    if (!ok)
        *error = d.Table + QStringLiteral(": ") + failure;
    return ok;
}
