/*
 * Copies a whole database between a SQLite file and a PostgreSQL server and then reads both sides
 * back for checking. Copy validates the source's recorded schema versions, reads its catalogue and
 * refuses unsuitable targets. For a file target it fills a temporary sibling file that is renamed
 * into place only after success. copyInto applies the same schema steps to the target, adds user
 * columns, empties the tables and fills them in dependency order through copyRows, all in one
 * transaction. compare then counts and digests each copied table on both sides in parallel and
 * records the results in Checks.
 */
#include "DatabaseCopy.h"

#include "admin/DemoLoadLite.h"
#include "admin/DemoLoadPg.h"
#include "admin/TableReader.h"
#include "admin/TableWriter.h"
#include "core/ConnectionInfo.h"
#include "core/DatabaseBusy.h"
#include "core/Log.h"
#include "core/SafeFile.h"
#include "core/SchemaInstaller.h"
#include "core/TransactionGuard.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <charconv>
#include <cstring>
#include <memory>

namespace {

// The batch size of the row-by-row path, and also the number of rows between progress reports on
// the bulk path.
const int kRowsPerWrite = 5000;

// Stores the message for the caller and writes it to the log. It returns false so callers can
// write return fail(...).
bool fail(const QString& message, QString* error)
{
    *error = message;
    WriteLog(QStringLiteral("数据库复制：") + message);
    return false;
}

// Matching ignores case, so a name matches even when the two engines' catalogues spell it in
// different case. Returns -1 when the table is absent.
int findTable(const QList<TCreateTableInfo>& tables, const QString& name)
{
    for (int i = 0; i < tables.size(); ++i)
        if (tables[i].TableName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Same case-insensitive lookup as findTable, over one table's columns; returns -1 when the column
// is absent.
int findColumn(const TCreateTableInfo& table, const QString& name)
{
    for (int i = 0; i < table.ColumnNames.size(); ++i)
        if (table.ColumnNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

}  // namespace

// Returns the primary key's columns when the table has a non-empty one; otherwise all columns, so
// the rows still get a full order for reading and comparing.
QStringList TDatabaseCopy::KeyColumns(const TCreateTableInfo& table)
{
    for (const TCreateIndexInfo& index : table.Indexes)
        if (index.PrimaryKey && !index.Columns.isEmpty())
            return index.Columns;
    return table.ColumnNames;
}

namespace {

// The versions recorded in schema_version.
bool recordedVersions(const QSqlDatabase& db, QSet<int>* versions, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select version from schema_version")))
        return fail(DatabaseBusy::Text(q.lastError()), error);
    // Every recorded version is collected, so the set holds the source's whole upgrade history,
    // not just its highest version.
    while (q.next())
        versions->insert(q.value(0).toInt());
    return true;
}

// A date-time value in the stored text form of the file engine.
QString dateTimeText(const QDateTime& value)
{
    const QTime time = value.time();
    // Milliseconds are written only when they are non-zero. A time of 08:15:30 with 250 ms ends in
    // ".250"; with 0 ms the text stops at the seconds.
    return value.toString(time.msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A value as read from one engine in the form the other engine's load writes.
QVariant transportValue(const QVariant& v, TDataType kind, bool toFile)
{
    // A null stays null whatever the column kind.
    if (v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return dateTimeText(v.toDateTime());
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        // A boolean travels as the integer 1 or 0.
        return qlonglong(v.toBool() ? 1 : 0);
    case QMetaType::QString:
        // For a file target, a numeric column read as text is sent as a double when it parses, so
        // "12.50" becomes 12.5. Text that does not parse passes unchanged.
        if (toFile && kind == TDataType::dtNumeric) {
            bool ok = false;
            const double d = v.toString().toDouble(&ok);
            if (ok)
                return d;
        }
        return v;
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return v;
    default:
        // Any other type, including all the integer types, is sent as a 64-bit integer.
        return v.toLongLong();
    }
}

// Tables ordered so that a referenced table comes before the tables referring to it
// (a cycle keeps the catalogue order of its tables).
QList<int> dependencyOrder(const QList<TCreateTableInfo>& tables, const QList<int>& chosen)
{
    QList<int> order;
    QSet<int> placed;
    QSet<int> visiting;
    // Depth-first: each table's referenced tables are placed before it. The visiting set stops
    // recursion inside a cycle, and self-references and tables outside chosen are not followed.
    std::function<void(int)> visit = [&](int t) {
        if (placed.contains(t) || visiting.contains(t))
            return;
        visiting.insert(t);
        for (const TCreateForeignInfo& key : tables[t].ForeignKeys) {
            const int referenced = findTable(tables, key.ReferencedTable);
            if (referenced >= 0 && referenced != t && chosen.contains(referenced))
                visit(referenced);
        }
        visiting.remove(t);
        placed.insert(t);
        order << t;
    };
    for (const int t : chosen)
        visit(t);
    return order;
}

}  // namespace

// Gives every value one text form on both engines so that rows can be compared. A null becomes \N,
// numbers get up to 15 significant digits, and date-times lose a T separator, zero milliseconds
// and a midnight time.
QString TDatabaseCopy::CanonicalValue(const QVariant& value, TDataType kind)
{
    if (value.isNull())
        return QStringLiteral("\\N");
    QString text;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        // A QDateTime does not return here; it falls through to the trimming below.
        text = dateTimeText(value.toDateTime());
        break;
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(value.toLongLong());
    default:
        text = value.toString();
        // Numeric text is normalised as a double so that it matches a value read as a number:
        // "12.50" and 12.5 both give "12.5".
        if (kind == TDataType::dtNumeric) {
            bool ok = false;
            const double d = text.toDouble(&ok);
            if (ok)
                return QString::number(d, 'g', 15);
        }
        if (kind != TDataType::dtDateTime)
            return text;
        // ISO text with a T at index 10 gets a space there instead, matching dateTimeText.
        if (text.size() > 10 && text[10] == QLatin1Char('T'))
            text[10] = QLatin1Char(' ');
    }
    // Example: "... 08:15:30.000" loses ".000". A 19-character text ending in " 00:00:00" keeps
    // only its 10-character date, so a midnight date-time compares equal to a plain date.
    if (text.endsWith(QLatin1String(".000")))
        text.chop(4);
    if (text.size() == 19 && text.endsWith(QLatin1String(" 00:00:00")))
        text.chop(9);
    return text;
}

namespace {

// The select ReadRows reads, with the kinds of its columns (a PostgreSQL timestamp as
// a date-time) once `reader` started it; false with `error`.
bool startCheckRead(TTableReader& reader, const QSqlDatabase& db, const TCreateTableInfo& table,
                    const QStringList& columns, const QStringList& keys, QList<TDataType>* kinds, QString* error)
{
    const std::unique_ptr<TDBClass> dialect = TDBClass::ForConnection(db);
    // server is true for any non-file dialect and for any QPSQL connection. These engines order
    // text as a cast to text under the "C" collation; the others order it under SQLite's BINARY
    // collation.
    const bool server = !dialect->IsFileMode() || db.driverName() == QLatin1String("QPSQL");
    QList<int> indexes;
    for (const QString& name : columns.isEmpty() ? table.ColumnNames : columns) {
        const int i = findColumn(table, name);
        // An unknown requested column fails the whole read, while an unknown key column below is
        // only left out of the order by.
        if (i < 0)
            return fail(QStringLiteral("%1 没有列 %2。").arg(table.TableName, name), error);
        indexes << i;
    }
    QStringList select;
    for (const int i : std::as_const(indexes))
        select << dialect->QuoteName(table.ColumnNames[i]);
    QStringList order;
    for (const QString& key : keys.isEmpty() ? TDatabaseCopy::KeyColumns(table) : keys) {
        const int i = findColumn(table, key);
        if (i < 0)
            continue;
        // Texts in the order of their bytes on both engines, whatever the column's own
        // collation (case-insensitive names included).
        const QString name = dialect->QuoteName(table.ColumnNames[i]);
        const TDataType kind = table.ColumnKinds.value(i);
        if (kind != TDataType::dtString && kind != TDataType::dtMemo)
            order << name;
        else if (server)
            order << QStringLiteral("CAST(%1 AS text) COLLATE \"C\"").arg(name);
        else
            order << name + QStringLiteral(" COLLATE BINARY");
    }
    // If no key column is found in the table, the select has no order by.
    const QString sql = QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(" from ")
                        + dialect->QuoteName(table.TableName)
                        + (order.isEmpty() ? QString() : QStringLiteral(" order by ") + order.join(QLatin1Char(',')));
    QString readError;
    if (!reader.Start(sql, &readError))
        return fail(table.TableName + QStringLiteral(": ") + readError, error);
    kinds->clear();
    // A column the reader reports as a date-time is treated as dtDateTime whatever its catalogue
    // kind, so its text gets the date-time trimming.
    for (int k = 0; k < indexes.size(); ++k)
        *kinds << (reader.IsDateTime(k) ? TDataType::dtDateTime : table.ColumnKinds.value(indexes[k]));
    return true;
}

}  // namespace

// Passes each row to each as canonical texts. When each returns false, the read stops early and
// still reports success.
bool TDatabaseCopy::ReadRows(const QSqlDatabase& db, const TCreateTableInfo& table, const QStringList& columns,
                             const QStringList& keys, const std::function<bool(const QStringList& row)>& each,
                             QString* error)
{
    TTableReader reader(db);
    QList<TDataType> kinds;
    if (!startCheckRead(reader, db, table, columns, keys, &kinds, error))
        return false;
    QVariantList values;
    QStringList row;
    while (reader.Next(&values)) {
        row.clear();
        for (int k = 0; k < kinds.size(); ++k)
            row << CanonicalValue(values.value(k), kinds[k]);
        if (!each(row))
            return true;
    }
    if (!reader.Error().isEmpty())
        return fail(table.TableName + QStringLiteral(": ") + reader.Error(), error);
    return true;
}

// Builds the same bytes that CanonicalValue's texts joined with 0x1f would give, but straight from
// the reader's raw values without QVariant. Nulls, integers and reals are formatted directly; text
// and blobs are appended and then normalised for their column kind.
void TDatabaseCopy::CanonicalRow(const TTableReader& reader, const QList<TDataType>& kinds, std::string* row)
{
    std::string& out = *row;
    out.clear();
    for (int k = 0; k < kinds.size(); ++k) {
        if (k)
            out += '\x1f';
        const TTableReader::TRawValue v = reader.Raw(k);
        switch (v.Type) {
        case TTableReader::TRawType::Null:
            out += "\\N";
            continue;
        case TTableReader::TRawType::Integer: {
            char text[24];
            // to_chars writes the decimal digits without any locale and returns the end pointer,
            // so ptr - text is the length.
            out.append(text, std::to_chars(text, text + sizeof text, v.Integer).ptr - text);
            continue;
        }
        case TTableReader::TRawType::Real:
            AppendDouble15(out, v.Real);
            continue;
        default:
            break;
        }
        // A text (or blob) as CanonicalValue reads it for the column's kind.
        if (kinds[k] == TDataType::dtNumeric) {
            bool ok = false;
            // fromRawData wraps the reader's bytes without copying them, only for the numeric
            // parse.
            const double d = QByteArray::fromRawData(v.Data, v.Size).toDouble(&ok);
            if (ok) {
                AppendDouble15(out, d);
                continue;
            }
        }
        // The text is appended first and trimmed in place: at marks where it starts, size shrinks
        // with each trim, and resize drops the cut tail.
        const size_t at = out.size();
        out.append(v.Data, v.Size);
        if (kinds[k] != TDataType::dtDateTime)
            continue;
        char* text = out.data() + at;
        qsizetype size = v.Size;
        if (size > 10 && text[10] == 'T')
            text[10] = ' ';
        // These are the same trims CanonicalValue applies. A value ending in ".000" loses 4 bytes,
        // and a 19-byte value whose bytes 10 to 18 are " 00:00:00" keeps only its first 10 bytes.
        if (size >= 4 && memcmp(text + size - 4, ".000", 4) == 0)
            size -= 4;
        if (size == 19 && memcmp(text + 10, " 00:00:00", 9) == 0)
            size -= 9;
        out.resize(at + size);
    }
}

// Counts a table's rows and hashes them with SHA-256 in key order. Each row's canonical cells are
// separated by 0x1f and the row is ended by 0x1e. The raw path uses CanonicalRow, and the QVariant
// path uses CanonicalValue joined in the same way. Only the first 16 hex digits, that is 8 bytes,
// are returned as the digest.
bool TDatabaseCopy::TableDigest(const QSqlDatabase& db, const TCreateTableInfo& table, const QStringList& columns,
                                const QStringList& keys, qint64* rows, QString* digest, QString* error)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 count = 0;
    TTableReader reader(db);
    QList<TDataType> kinds;
    if (!startCheckRead(reader, db, table, columns, keys, &kinds, error))
        return false;
    std::string row;
    if (reader.HasRaw()) {
        while (reader.NextRaw()) {
            CanonicalRow(reader, kinds, &row);
            row += '\x1e';
            hash.addData(QByteArrayView(row.data(), qsizetype(row.size())));
            ++count;
        }
    } else {
        QVariantList values;
        QStringList texts;
        while (reader.Next(&values)) {
            texts.clear();
            for (int k = 0; k < kinds.size(); ++k)
                texts << CanonicalValue(values.value(k), kinds[k]);
            hash.addData(texts.join(QChar(0x1f)).toUtf8());
            hash.addData(QByteArrayView("\x1e", 1));
            ++count;
        }
    }
    if (!reader.Error().isEmpty())
        return fail(table.TableName + QStringLiteral(": ") + reader.Error(), error);
    *rows = count;
    *digest = QString::fromLatin1(hash.result().toHex().left(16));
    return true;
}

// Copies one table's rows. It uses the bulk path when the reader has raw values and TTableWriter
// can write to the target; otherwise it sends batches of kRowsPerWrite rows through the TDemoLoad.
// Both paths add to FDoneRows and report progress as a percentage of FTotalRows.
bool TDatabaseCopy::copyRows(const QSqlDatabase& source, const TCreateTableInfo& from, const QSqlDatabase& target,
                             const TCreateTableInfo& to, const QStringList& columns, TDemoLoad& load, QString* error)
{
    const std::unique_ptr<TDBClass> dialect = TDBClass::ForConnection(source);
    QStringList select;
    QList<TDataType> kinds;
    const std::unique_ptr<TDBClass> targetDialect = TDBClass::ForConnection(target);
    // The load writes the names as they are given: quoted, as some are keywords.
    TDemoRows rows;
    rows.Table = targetDialect->QuoteName(to.TableName);
    for (const QString& name : columns) {
        // columns are the source's column names, and copyInto has added any the target lacked, so
        // each name is found in both tables.
        select << dialect->QuoteName(from.ColumnNames[findColumn(from, name)]);
        kinds << to.ColumnKinds.value(findColumn(to, name));
        rows.Columns << targetDialect->QuoteName(to.ColumnNames[findColumn(to, name)]);
    }
    // A file is read in the order it stores the rows (rowid); the server in key order,
    // so that an SQLite target's keys grow at the end of their b-trees.
    QStringList order;
    if (source.driverName() == QLatin1String("QPSQL"))
        for (const QString& key : KeyColumns(from))
            order << dialect->QuoteName(key);
    TTableReader reader(source);
    QString readError;
    if (!reader.Start(QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(" from ")
                          + dialect->QuoteName(from.TableName)
                          + (order.isEmpty() ? QString() : QStringLiteral(" order by ") + order.join(QLatin1Char(','))),
                      &readError))
        return fail(from.TableName + QStringLiteral(": ") + readError, error);

    // The bulk way: the values go from one client library to the other as they are.
    TTableWriter writer(target);
    if (reader.HasRaw() && writer.Possible()) {
        if (!writer.Start(rows.Table, rows.Columns, kinds, error))
            return fail(*error, error);
        qint64 done = 0;
        while (reader.NextRaw()) {
            if (!writer.Write(reader, error))
                return fail(*error, error);
            // Progress is reported every 5000 rows. With FTotalRows at 20000, the first report,
            // after 5000 rows, is 25%.
            if (++done % kRowsPerWrite == 0) {
                FDoneRows += kRowsPerWrite;
                if (Progress && FTotalRows > 0)
                    Progress(to.TableName, int(FDoneRows * 100 / FTotalRows));
            }
        }
        // Adds the rows past the last full step: for 12345 rows, the loop counted 10000 and this
        // line adds 2345.
        FDoneRows += done % kRowsPerWrite;
        if (!reader.Error().isEmpty())
            return fail(from.TableName + QStringLiteral(": ") + reader.Error(), error);
        if (!writer.Finish(error))
            return fail(*error, error);
        if (Progress && FTotalRows > 0)
            Progress(to.TableName, int(FDoneRows * 100 / FTotalRows));
        return true;
    }

    const int cols = int(columns.size());
    rows.Values.reserve(kRowsPerWrite * cols);
    auto flush = [&]() {
        if (rows.Values.isEmpty())
            return true;
        // For a server target, each batch also gets the text form built by TDemoLoadPg::CopyText.
        if (!FTargetFileMode)
            rows.CopyData = TDemoLoadPg::CopyText(rows);
        const bool written = load.Write(rows, error);
        // The rows are counted and the batch is cleared even when the write failed; the write's
        // result is returned afterwards.
        FDoneRows += rows.RowCount();
        rows.Values.clear();
        rows.CopyData.clear();
        if (Progress && FTotalRows > 0)
            Progress(to.TableName, int(FDoneRows * 100 / FTotalRows));
        return written;
    };
    QVariantList values;
    while (reader.Next(&values)) {
        for (int k = 0; k < cols; ++k)
            rows.Values << transportValue(values.value(k), kinds[k], FTargetFileMode);
        // A batch is flushed once it holds kRowsPerWrite rows' worth of values; with four columns
        // that is 5000 × 4 = 20000 values.
        if (rows.Values.size() >= kRowsPerWrite * cols && !flush())
            return false;
    }
    if (!reader.Error().isEmpty())
        return fail(from.TableName + QStringLiteral(": ") + reader.Error(), error);
    // The final flush writes the remainder. load.Finish runs even when that flush failed.
    const bool ok = flush();
    load.Finish();
    return ok;
}

namespace {

// Why a target may not receive the copy; empty when it may.
QString targetRefusal(const QSqlDatabase& db, bool replace, const QSet<int>& sourceVersions)
{
    QSqlError unreadable;
    // The installed version is Unreadable when the tables cannot be read, negative for foreign
    // tables, 0 for an empty database and positive for an installed one. Only 0 needs no further
    // check.
    const int installed = TSchemaInstaller::InstalledVersion(db, &unreadable);
    if (installed == TSchemaInstaller::Unreadable)
        return ConnectionInfo::OpenFailure(db, QStringLiteral("无法读取目标数据库中的数据表"), unreadable);
    if (installed < 0)
        return QStringLiteral("目标数据库中已有别的数据表，不是星岚数据库，不能复制到这里。");
    if (installed == 0)
        return QString();
    if (!replace)
        return QStringLiteral("目标数据库中已有星岚数据；要用源数据库替换它，请加 --replace。");
    QSet<int> versions;
    QString error;
    if (!recordedVersions(db, &versions, &error))
        return error;
    // contains(set) is true only when every version recorded in the target is also in the source.
    // A target with an upgrade step the source lacks is therefore refused.
    if (!sourceVersions.contains(versions))
        return QStringLiteral("目标数据库的版本比源数据库新，不能替换。");
    return QString();
}

// The column type of `kind` in the target's dialect, for a column the target lacks.
QString columnType(const TDBClass& dialect, TDataType kind, int length)
{
    // A string with no length becomes a memo, and an auto-increment column becomes a plain
    // integer. A '?' in the dialect's type name is replaced by the length, so varchar(?) with
    // length 40 would give varchar(40).
    if (kind == TDataType::dtString && length <= 0)
        kind = TDataType::dtMemo;
    if (kind == TDataType::dtAutoInc)
        kind = TDataType::dtInteger;
    QString type = dialect.TypeName(kind);
    type.replace(QLatin1Char('?'), QString::number(length));
    return type;
}

bool exec(const QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    // The error text carries at most the first 200 characters of the failing SQL.
    return fail(DatabaseBusy::Text(q.lastError()) + QStringLiteral("（") + sql.left(200) + QStringLiteral("）"), error);
}

// Which server database a connection reaches (empty for a file).
QString serverIdentity(const QSqlDatabase& db)
{
    if (db.driverName() != QLatin1String("QPSQL"))
        return QString();
    QSqlQuery q(db);
    // The database name, server address and port identify a server database. The host is empty
    // when inet_server_addr is null, as on a Unix-socket connection.
    if (!q.exec(QStringLiteral("select current_database(), coalesce(host(inet_server_addr()), ''), inet_server_port()"))
        || !q.next())
        return QString();
    return q.value(0).toString() + QLatin1Char('@') + q.value(1).toString() + QLatin1Char(':') + q.value(2).toString();
}

void removeSQLiteFile(const QString& file)
{
    // The -wal, -shm and -journal companions are removed with the main file, so none of them is
    // left next to a new file of the same name.
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QFile::remove(file + QStringLiteral("-journal"));
}

}  // namespace

const QRegularExpression& TDatabaseCopy::LeftoverPattern()
{
    // Matches a file name plus ".copy-" and 8 lowercase hex digits, which is the form of Copy's
    // temporary files, with or without their companion suffixes.
    static const QRegularExpression pattern(QStringLiteral(R"(^.+\.copy-[0-9a-f]{8}(-wal|-shm|-journal)?$)"));
    return pattern;
}

bool TDatabaseCopy::Copy(const QSqlDatabase& source, const TConnectionParams& target, QString* error)
{
    const QDateTime started = QDateTime::currentDateTime();
    // Results of an earlier call are reset, so one object can run several copies.
    Checks.clear();
    Skipped.clear();
    FPairs.clear();
    FColumns.clear();
    FTotalRows = FDoneRows = 0;
    FTargetFileMode = target.FileMode;
    QSqlError unreadable;
    const int sourceVersion = TSchemaInstaller::InstalledVersion(source, &unreadable);
    if (sourceVersion == TSchemaInstaller::Unreadable)
        return fail(ConnectionInfo::OpenFailure(source, QStringLiteral("无法读取源数据库中的数据表"), unreadable), error);
    // 0 means an empty database and a negative value means foreign tables, so only a positive
    // version is accepted as a source.
    if (sourceVersion <= 0)
        return fail(QStringLiteral("源数据库不是星岚数据库。"), error);
    QSet<int> versions;
    if (!recordedVersions(source, &versions, error))
        return false;
    const std::unique_ptr<TDBClass> sourceDialect = TDBClass::ForConnection(source);
    FSourceTables.clear();
    if (!sourceDialect->ReadCatalogue(source, TCatalogueScope(), &FSourceTables, error))
        return false;

    TConnectionParams work = target;
    QString finalFile;
    if (target.FileMode) {
        finalFile = QFileInfo(target.File).absoluteFilePath();
        // Only a file source can be the target file. Both equal absolute paths and
        // SafeFile::SameFile are checked.
        if (source.driverName() != QLatin1String("QPSQL")
            && (QFileInfo(source.databaseName()).absoluteFilePath() == finalFile
                || SafeFile::SameFile(source.databaseName(), finalFile)))
            return fail(QStringLiteral("目标与源是同一个数据库文件。"), error);
        // What a copy that was killed left in this folder goes first.
        SafeFile::RemoveLeftovers(QFileInfo(finalFile).absolutePath(), LeftoverPattern(), started);
        // An existing non-empty file that does not look like SQLite needs --replace. A SQLite file
        // is opened and judged by targetRefusal, as a server target is.
        if (QFileInfo(finalFile).size() > 0) {
            if (!LooksLikeSQLiteFile(finalFile) && !Replace)
                return fail(QStringLiteral("目标文件 %1 已存在且不是数据库；要覆盖它，请加 --replace。").arg(finalFile), error);
            if (LooksLikeSQLiteFile(finalFile)) {
                const QString name = UniqueConnectionName(QStringLiteral("copy-check"));
                QString refusal;
                {
                    QString openError;
                    const QSqlDatabase existing = OpenConnection(target, name, &openError);
                    refusal = existing.isOpen() ? targetRefusal(existing, Replace, versions) : openError;
                }
                RemoveConnection(name);
                if (!refusal.isEmpty())
                    return fail(refusal, error);
            }
        }
        // The copy is written to finalFile plus ".copy-" and the first 8 hex digits of a new UUID,
        // a name LeftoverPattern recognises if the run is killed.
        work = TConnectionParams::SQLite(finalFile + QStringLiteral(".copy-")
                                         + QUuid::createUuid().toString(QUuid::Id128).left(8));
        removeSQLiteFile(work.File);
    }

    const QString name = UniqueConnectionName(QStringLiteral("copy-target"));
    bool ok = false;
    {
        QString openError;
        QSqlDatabase db = OpenConnection(work, name, &openError, true);
        if (!db.isOpen()) {
            fail(openError, error);
        } else {
            // A file target was already judged before its temporary file was made; a server target
            // is judged here through the open connection.
            QString refusal = target.FileMode ? QString() : targetRefusal(db, Replace, versions);
            const QString identity = serverIdentity(db);
            // A source and target on the same server database are refused. A file connection has
            // an empty identity, so it never matches here.
            if (!identity.isEmpty() && identity == serverIdentity(source))
                refusal = QStringLiteral("目标与源是同一个数据库。");
            ok = refusal.isEmpty() ? copyInto(source, db, versions, error) : fail(refusal, error);
            db.close();
        }
    }
    RemoveConnection(name);
    if (target.FileMode) {
        if (ok) {
            // The old file and its companions are removed first, because QFile::rename does not
            // overwrite an existing file.
            removeSQLiteFile(finalFile);
            ok = QFile::rename(work.File, finalFile);
            if (!ok)
                fail(QStringLiteral("无法把 %1 改名为 %2。").arg(work.File, finalFile), error);
        }
        // A failed copy or rename leaves no temporary file behind.
        if (!ok)
            removeSQLiteFile(work.File);
    }
    if (!ok)
        return false;

    // compare fills Checks with counts and digests. It returns false only when a side cannot be
    // read, so judging the checks is left to the caller.
    return compare(source, target, error);
}

// Fills an open, empty or replaceable target from the source inside one transaction: schema steps,
// added columns, emptied tables, rows in dependency order, indexes, and identity counters.
// Progress goes from 0 at schema_version to 100 at the end.
bool TDatabaseCopy::copyInto(const QSqlDatabase& source, const QSqlDatabase& db, const QSet<int>& versions,
                             QString* error)
{
    const std::unique_ptr<TDBClass> dialect = TDBClass::ForConnection(db);
    QList<TSchemaStep> all;
    if (!TSchemaInstaller::ResourceSteps(*dialect, &all, error))
        return false;
    QList<TSchemaStep> steps;
    QSet<int> known;
    // Only the steps for versions the source recorded are applied, so the target's schema follows
    // the source's history. known collects every version this program has a step for.
    for (const TSchemaStep& step : std::as_const(all)) {
        known.insert(step.Version);
        if (versions.contains(step.Version))
            steps << step;
    }
    // A version recorded in the source that this program has no step for means the source is newer
    // than the program.
    if (!known.contains(versions))
        return fail(QStringLiteral("源数据库的版本比本程序新，请先升级本程序。"), error);

    std::unique_ptr<TDemoLoad> load;
    if (FTargetFileMode)
        load = std::make_unique<TDemoLoadLite>(db);
    else
        load = std::make_unique<TDemoLoadPg>(db);
    if (!load->Begin(error))
        return false;
    // End runs on every return once Begin has succeeded, including the early failures below.
    struct TEnd {
        TDemoLoad* Load;
        ~TEnd() { Load->End(); }
    } end{load.get()};

    // The new file is only renamed into place after a complete copy (a failed one is
    // deleted): it needs neither a journal nor a flush to the disk while it fills.
    if (FTargetFileMode) {
        exec(db, QStringLiteral("PRAGMA journal_mode=OFF"), error);
        exec(db, QStringLiteral("PRAGMA synchronous=OFF"), error);
    }
    // Everything from here until Commit happens in this single transaction.
    TTransactionGuard guard(db);
    if (!guard.Begun())
        return fail(guard.LastError(), error);
    if (Progress)
        Progress(QStringLiteral("schema_version"), 0);
    if (!TSchemaInstaller::ApplySteps(db, steps, error))
        return false;
    FTargetTables.clear();
    if (!dialect->ReadCatalogue(db, TCatalogueScope(), &FTargetTables, error))
        return false;

    // Columns the source has and the target lacks (fields added by the user) are added.
    bool added = false;
    for (const TCreateTableInfo& from : std::as_const(FSourceTables)) {
        const int t = findTable(FTargetTables, from.TableName);
        if (t < 0)
            continue;
        for (int c = 0; c < from.ColumnNames.size(); ++c) {
            if (findColumn(FTargetTables[t], from.ColumnNames[c]) >= 0)
                continue;
            // A user-added column takes its kind and length from the source catalogue; a source
            // string of length 0 becomes a memo through columnType.
            const QString sql = QStringLiteral("alter table %1 add column %2 %3")
                                    .arg(dialect->QuoteName(FTargetTables[t].TableName), dialect->QuoteName(from.ColumnNames[c]),
                                         columnType(*dialect, from.ColumnKinds.value(c), from.MaxLengths.value(c)));
            if (!exec(db, sql, error))
                return false;
            added = true;
        }
    }
    // The catalogue is read again so that copyRows and compare see the added columns.
    if (added) {
        FTargetTables.clear();
        if (!dialect->ReadCatalogue(db, TCatalogueScope(), &FTargetTables, error))
            return false;
    }

    QList<int> chosen;
    QHash<int, int> sourceOf;
    for (int s = 0; s < FSourceTables.size(); ++s) {
        const int t = findTable(FTargetTables, FSourceTables[s].TableName);
        // Source tables the target schema lacks are listed in Skipped and are not copied.
        if (t < 0) {
            Skipped << FSourceTables[s].TableName;
            continue;
        }
        chosen << t;
        sourceOf.insert(t, s);
    }
    // The target's own rows (the seed of the steps, or the replaced database) go.
    if (FTargetFileMode) {
        // On a file target each chosen table is emptied with its own delete.
        for (const int t : std::as_const(chosen))
            if (!exec(db, QStringLiteral("delete from ") + dialect->QuoteName(FTargetTables[t].TableName), error))
                return false;
    } else if (!chosen.isEmpty()) {
        // On a server target all chosen tables are truncated in one statement, which PostgreSQL
        // requires when chosen tables refer to one another.
        QStringList names;
        for (const int t : std::as_const(chosen))
            names << dialect->QuoteName(FTargetTables[t].TableName);
        if (!exec(db, QStringLiteral("truncate table ") + names.join(QLatin1Char(',')), error))
            return false;
    }

    const std::unique_ptr<TDBClass> sourceDialect = TDBClass::ForConnection(source);
    // Pairs are appended in dependency order, so FPairs, FColumns, the copy loop and compare all
    // share one order. Each source count(*) adds to FTotalRows, which the progress percentage
    // uses.
    for (const int t : dependencyOrder(FTargetTables, chosen)) {
        const int s = sourceOf.value(t);
        FPairs.append({s, t});
        // Only the source's column names are copied; a column only the target has is not written.
        FColumns.append(FSourceTables[s].ColumnNames);
        QSqlQuery q(source);
        if (!q.exec(QStringLiteral("select count(*) from ") + sourceDialect->QuoteName(FSourceTables[s].TableName))
            || !q.next())
            return fail(DatabaseBusy::Text(q.lastError()), error);
        FTotalRows += q.value(0).toLongLong();
    }
    // The rows are checked and indexed once at the end rather than row by row: the
    // foreign keys to the customers and the secondary indexes are set aside (inside the
    // transaction, so a failed copy keeps them).
    QList<QPair<QString, QString>> dropped;
    if (!load->BeforeLoad(error) || !load->DropSecondaryIndexes(&dropped, error))
        return fail(*error, error);
    for (int i = 0; i < FPairs.size(); ++i)
        if (!copyRows(source, FSourceTables[FPairs[i].first], db, FTargetTables[FPairs[i].second], FColumns[i], *load,
                      error))
            return false;
    // The rebuilt indexes and key checks sort the big tables in memory where they can.
    if (!FTargetFileMode)
        exec(db, QStringLiteral("SET LOCAL maintenance_work_mem = '512MB'"), error);
    if (!load->RestoreIndexes(dropped, error) || !load->AfterLoad(error))
        return fail(*error, error);

    // Numbering goes on after the highest copied value.
    if (FTargetFileMode) {
        QSqlQuery q(db);
        QStringList tables;
        if (q.exec(QStringLiteral("select name from sqlite_sequence")))
            while (q.next())
                tables << q.value(0).toString();
        for (const QString& table : std::as_const(tables)) {
            QSqlQuery u(db);
            // Each sequence is set to the largest rowid in its table, or 0 when the table is
            // empty, so a table whose rows reach rowid 812 goes on at 813.
            u.prepare(QStringLiteral("update sqlite_sequence set seq = coalesce((select max(rowid) from %1), 0) where name = ?")
                          .arg(dialect->QuoteName(table)));
            u.addBindValue(table);
            if (!u.exec())
                return fail(DatabaseBusy::Text(u.lastError()), error);
        }
    } else if (!dialect->ResetIdentities(db, error)) {
        return false;
    }
    if (!guard.Commit())
        return fail(guard.LastError(), error);
    // After the commit the file returns to WAL journaling with normal syncing, and it keeps that
    // mode after the rename.
    if (FTargetFileMode) {
        exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), error);
        if (!exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), error))
            return false;
    }
    if (Progress)
        Progress(QString(), 100);
    return true;
}

bool TDatabaseCopy::compare(const QSqlDatabase& source, const TConnectionParams& target, QString* error)
{
    // The target is read back on a thread with a connection of its own while the
    // source is read here: the two sides take about the same time.
    struct TSide {
        QList<qint64> Rows;
        QStringList Sums;
        QString Error;
    } targetSide;
    // The thread reads only these local copies and targetSide, while this thread appends to the
    // Checks member.
    const QList<QPair<int, int>> pairs = FPairs;
    const QList<QStringList> columns = FColumns;
    const QList<TCreateTableInfo> sourceTables = FSourceTables;
    QFuture<void> reading = QtConcurrent::run([&targetSide, &pairs, &columns, &sourceTables, target]() {
        // The thread opens a connection of its own, because Qt allows a SQL connection to be used
        // only in the thread that created it.
        const QString name = UniqueConnectionName(QStringLiteral("copy-check"));
        {
            const QSqlDatabase db = OpenConnection(target, name, &targetSide.Error);
            QList<TCreateTableInfo> targetTables;
            bool ok = db.isOpen()
                      && TDBClass::ForConnection(db)->ReadCatalogue(db, TCatalogueScope(), &targetTables, &targetSide.Error);
            for (int i = 0; ok && i < pairs.size(); ++i) {
                const TCreateTableInfo& from = sourceTables[pairs[i].first];
                const int t = findTable(targetTables, from.TableName);
                qint64 rows = 0;
                QString sum;
                if (t < 0) {
                    targetSide.Error = QStringLiteral("复制后目标中没有表 %1。").arg(from.TableName);
                    ok = false;
                } else {
                    // The target is ordered by the source's key columns, so both sides hash rows
                    // in the same order and give equal digests when their data agree.
                    ok = TableDigest(db, targetTables[t], columns[i], KeyColumns(from), &rows, &sum, &targetSide.Error);
                }
                // A count and a digest are appended for every pair that is tried, so the lists
                // line up with Checks by index.
                targetSide.Rows << rows;
                targetSide.Sums << sum;
            }
            if (!ok && targetSide.Error.isEmpty())
                targetSide.Error = QStringLiteral("无法读取目标数据库。");
            // On success, any message an earlier step left in Error is cleared.
            if (ok)
                targetSide.Error.clear();
        }
        RemoveConnection(name);
    });
    bool ok = true;
    // The source side stops at its first failure, with the message already in error.
    for (int i = 0; ok && i < FPairs.size(); ++i) {
        TTableCheck check;
        check.Table = FSourceTables[FPairs[i].first].TableName;
        if (Checking)
            Checking(check.Table);
        ok = TableDigest(source, FSourceTables[FPairs[i].first], FColumns[i], KeyColumns(FSourceTables[FPairs[i].first]),
                         &check.SourceRows, &check.SourceSum, error);
        Checks << check;
    }
    // The wait happens even after a source failure, because the thread uses this frame's locals by
    // reference.
    reading.waitForFinished();
    if (!ok)
        return false;
    if (!targetSide.Error.isEmpty())
        return fail(targetSide.Error, error);
    for (int i = 0; i < Checks.size(); ++i) {
        Checks[i].TargetRows = targetSide.Rows.value(i);
        Checks[i].TargetSum = targetSide.Sums.value(i);
    }
    return true;
}
