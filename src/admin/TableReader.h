#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

// Reads the rows of one select through the engine's own client library, with the values
// the Qt driver would give for them, only much faster on large tables:
//   - SQLite: the statement is stepped on the connection's handle; integers as qint64,
//     reals as double, texts as QString, blobs as QByteArray, NULL as an invalid QVariant;
//   - PostgreSQL: the rows come as `COPY (select …) TO STDOUT` text (no row-by-row
//     round trip); booleans as bool, integers as qint64, floating point as double,
//     numeric as its text (as the driver gives it), dates as "yyyy-MM-dd" and timestamps
//     as "yyyy-MM-dd HH:mm:ss[.zzz]" (IsDateTime), everything else as QString. A select
//     with a column of any other type (time, intervals, bytes, time zones, ...) is read
//     through the driver instead.
// The connection is used only for reading while the rows are read.
class TTableReader {
public:
    explicit TTableReader(const QSqlDatabase& db);
    ~TTableReader();
    TTableReader(const TTableReader&) = delete;
    TTableReader& operator=(const TTableReader&) = delete;

    // Runs `sql`, one select without parameters; false with `error`.
    bool Start(const QString& sql, QString* error);
    // The values of the next row (`values` is cleared first); false at the end or on an
    // error (Error() not empty).
    bool Next(QVariantList* values);
    QString Error() const { return FError; }
    // The column holds date-times given as text (PostgreSQL timestamps).
    bool IsDateTime(int column) const { return column >= 0 && column < FDateTime.size() && FDateTime[column]; }

    // The fast form of Next() for the bulk paths: the values stay in the client
    // library's own memory until the next call and are read with Raw(), the same values
    // Next() would give without a QVariant or QString each (integers and booleans as
    // Integer, floating point as Real, everything else as UTF-8 Text, SQLite blobs as
    // Blob). Only when HasRaw() (SQLite, or PostgreSQL read as COPY); otherwise Next().
    enum class TRawType { Null, Integer, Real, Text, Blob };
    struct TRawValue {
        TRawType Type = TRawType::Null;
        qint64 Integer = 0;
        double Real = 0;
        const char* Data = nullptr;  // Text and Blob
        int Size = 0;
    };
    bool HasRaw() const;
    int ColumnCount() const;
    bool NextRaw();
    TRawValue Raw(int column) const;

private:
    bool endCopy(int length);

    struct TImpl;
    QSqlDatabase FDb;
    std::unique_ptr<TImpl> FImpl;
    QList<bool> FDateTime;
    QString FError;
};
