#pragma once
#include "core/ConnectionParams.h"
#include "core/DBClass.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

// Row count and checksum of one table on both sides of a copy.
struct TTableCheck {
    QString Table;
    qint64 SourceRows = 0;
    qint64 TargetRows = 0;
    QString SourceSum;
    QString TargetSum;
    bool Equal() const { return SourceRows == TargetRows && SourceSum == TargetSum; }
};

// Copies a whole business database to the other engine (or to another database of the
// same engine): the target gets the schema steps the source has, then every table's
// rows in key order, all in one transaction; identity counters go on after the highest
// copied value. Afterwards each table is read back on both sides in key order and its
// rows counted and summed (TableDigest), so that the two can be compared.
//
// An SQLite target is built in a temporary file beside it and renamed over it at the
// end; the temporary files a copy that was killed left in that folder (LeftoverPattern(),
// regular files last changed before this copy started) are removed first. The source's
// own file is no target under any name (compared by device and inode). A PostgreSQL
// target keeps its schema and gets the missing steps. A target that already holds a Norvale database is
// refused unless Replace is set.
class TDemoLoad;
class TTableReader;

class TDatabaseCopy {
public:
    bool Replace = false;
    // The table being copied and the percentage of all rows done.
    std::function<void(const QString& table, int percent)> Progress;
    // The table whose rows are being compared after the copy.
    std::function<void(const QString& table)> Checking;

    // Copies the database of `source` to `target`; false with `error` (the target is
    // then as it was).
    bool Copy(const QSqlDatabase& source, const TConnectionParams& target, QString* error);
    // The names of an SQLite target's temporary files: "<target>.copy-<8 hex digits>"
    // and their "-wal", "-shm" and "-journal" companions.
    static const QRegularExpression& LeftoverPattern();
    // The comparison made after the copy, one entry per copied table.
    QList<TTableCheck> Checks;
    // Tables of the source the target's schema does not have (not copied).
    QStringList Skipped;

    // Reads every row of `table` (as the catalogue of `db` gives it) ordered by `keys`
    // (any case; its primary key when empty), the values of `columns` (any case; all
    // columns when empty) in the engine-neutral text form of CanonicalValue, and hands
    // each row to `each` (false stops). Texts are ordered byte by byte on both engines.
    static bool ReadRows(const QSqlDatabase& db, const TCreateTableInfo& table, const QStringList& columns,
                         const QStringList& keys, const std::function<bool(const QStringList& row)>& each,
                         QString* error);
    // Row count and a checksum (hex) of the rows ReadRows gives.
    static bool TableDigest(const QSqlDatabase& db, const TCreateTableInfo& table, const QStringList& columns,
                            const QStringList& keys, qint64* rows, QString* digest, QString* error);
    // The primary key of a table, or all its columns when it has none.
    static QStringList KeyColumns(const TCreateTableInfo& table);
    // A value as text that is the same on both engines: NULL as "\N", dates as
    // "yyyy-MM-dd" and date-times as "yyyy-MM-dd HH:mm:ss" (without a time of
    // midnight), numbers without trailing zeros, flags as 0/1.
    static QString CanonicalValue(const QVariant& value, TDataType kind);
    // The current raw row of `reader` (TTableReader::NextRaw) in the form ReadRows gives,
    // as UTF-8, the values joined by 0x1f; `kinds` as ReadRows takes them (a PostgreSQL
    // timestamp as a date-time).
    static void CanonicalRow(const TTableReader& reader, const QList<TDataType>& kinds, std::string* row);

private:
    bool copyRows(const QSqlDatabase& source, const TCreateTableInfo& from, const QSqlDatabase& target,
                  const TCreateTableInfo& to, const QStringList& columns, TDemoLoad& load, QString* error);
    bool copyInto(const QSqlDatabase& source, const QSqlDatabase& db, const QSet<int>& versions, QString* error);
    bool compare(const QSqlDatabase& source, const TConnectionParams& target, QString* error);

    QList<TCreateTableInfo> FSourceTables;
    QList<TCreateTableInfo> FTargetTables;
    QList<QPair<int, int>> FPairs;  // (source table, target table) in copy order
    QList<QStringList> FColumns;    // the columns copied, per pair
    bool FTargetFileMode = true;
    qint64 FTotalRows = 0;
    qint64 FDoneRows = 0;
};
