#pragma once
#include "admin/TableReader.h"
#include "core/DBClass.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <memory>

// `d` appended to `out` (QByteArray or std::string) exactly as QByteArray::number(d, 'g',
// 15) writes it; whole numbers below 10^15 without Qt's formatting.
template <class TOut>
void AppendDouble15(TOut& out, double d)
{
    if (std::abs(d) < 1e15 && d == std::trunc(d)) {
        char text[24];
        out.append(text, std::to_chars(text, text + sizeof text, qint64(d)).ptr - text);
        return;
    }
    const QByteArray text = QByteArray::number(d, 'g', 15);
    out.append(text.constData(), text.size());
}

// Writes the rows of a TTableReader's raw form (NextRaw) into one table of a database
// through the engine's own client library, inside the caller's transaction:
//   - SQLite: one prepared insert, bound and stepped per row; texts bound as the UTF-8
//     the reader holds, a text going to a numeric column as a number (when it is one);
//   - PostgreSQL: one `COPY table (columns) FROM STDIN` for all the rows, in the text
//     format (NULL as \N; backslash, tab, newline and carriage return escaped), sent in
//     pieces of a megabyte. The values are data, never part of a statement.
// The values are those the generic load writes for the same rows (transportValue in
// DatabaseCopy.cpp): an engine's integer stays an integer, a flag 0/1, dates and times
// their text.
class TTableWriter {
public:
    explicit TTableWriter(const QSqlDatabase& db);
    ~TTableWriter();  // an unfinished COPY is ended with an error, so the server drops it
    TTableWriter(const TTableWriter&) = delete;
    TTableWriter& operator=(const TTableWriter&) = delete;

    // False when the connection is neither SQLite nor PostgreSQL through libpq.
    bool Possible() const;
    // `table` and `columns` as they go into the statement (quoted where needed), `kinds`
    // the kinds of the target columns. False with `error`.
    bool Start(const QString& table, const QStringList& columns, const QList<TDataType>& kinds, QString* error);
    // The current raw row of `reader` (its columns in the order of Start's).
    bool Write(const TTableReader& reader, QString* error);
    // Ends the table's rows; false with `error` ("table: text").
    bool Finish(QString* error);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
