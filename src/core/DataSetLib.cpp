/*
 * Converts result sets to and from a compact text form and loads them into a dataset. ReadRowset
 * copies a dataset's field names, types, display labels and values into a TRowset. RowsetToText
 * writes a marker, a format version, a field header and one tagged value per cell, then deflates
 * the result with zlib and base64-encodes it; TextToRowset reverses each step and rejects anything
 * malformed. LoadRowset copies rows into a temporary table on a per-thread in-memory SQLite
 * connection, opens the dataset on a select from it and drops the table. Labels travel as a
 * dynamic property of the dataset.
 */
#include "DataSetLib.h"

#include "DataSet.h"
#include "DataSetValues.h"
#include "ToolLib.h"
#include "TransactionGuard.h"

#include <QAtomicInteger>
#include <QBuffer>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTime>

#include <zlib.h>

namespace DataSetLib {

namespace {

// Written raw ahead of the stream and checked after inflating, so text that inflates but is not a
// rowset gets its own message.
const QByteArray kMagic("NVRS");
const char kLabelsProperty[] = "DisplayLabels";
// Upper bound on the field count read from text; any larger count is reported as damage.
constexpr quint32 kMaxFields = 4096;
constexpr qint64 kMaxInflated = qint64(1) << 30;  // 1 GiB: more is no result set of ours
constexpr int kChunk = 65536;

QString failed(const QString& reason)
{
    return QStringLiteral("无法转换数据：") + reason;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Accepts only tags from Text through Bytes in enum order; readValue handles tag 0, meaning null,
// before calling this.
bool validType(quint8 t)
{
    return t >= static_cast<quint8>(TRowsetType::Text) && t <= static_cast<quint8>(TRowsetType::Bytes);
}

// --- zlib ---

QByteArray deflated(const QByteArray& data)
{
    // compressBound gives the worst-case output size, and compress2 lowers size to the bytes it
    // actually wrote, so the buffer is cut to that. A failure returns an empty array, which
    // RowsetToText turns into an empty string.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                  static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return QByteArray();
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

// Inflates a whole zlib stream, 64 KiB at a time. False for a damaged or cut stream.
bool inflated(const QByteArray& data, QByteArray* out)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    char buffer[kChunk];
    int rc = Z_OK;
    // Each pass inflates into the buffer and appends what it produced. The loop ends at stream
    // end, on a zlib error, past 1 GiB of output, or when input runs out while the buffer still
    // had room.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = kChunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out->append(buffer, kChunk - static_cast<qsizetype>(zs.avail_out));
        if (out->size() > kMaxInflated) {
            rc = Z_MEM_ERROR;
            break;
        }
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_BUF_ERROR;  // input ended before the stream did
            break;
        }
    }
    inflateEnd(&zs);
    // Only a stream that reached its proper end counts as success.
    return rc == Z_STREAM_END;
}

// --- values ---

QVariant typedValue(const QVariant& v, TRowsetType* type)
{
    *type = RowsetTypeOf(v.metaType().id());
    return v;
}

// Each value is a one-byte tag, 0 for null or invalid, then its payload. Integers are stored as 64
// bits and a date as its Julian day. A date-time is its Julian day plus milliseconds since
// midnight, and a time is those milliseconds alone, e.g. 12:00:00 is 43200000. Types without their
// own case fall under Text and are written as strings.
void writeValue(QDataStream& out, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        out << quint8(0);
        return;
    }
    TRowsetType t;
    typedValue(v, &t);
    out << static_cast<quint8>(t);
    switch (t) {
    case TRowsetType::Integer:
        out << static_cast<qint64>(v.toLongLong());
        break;
    case TRowsetType::Float:
        out << v.toDouble();
        break;
    case TRowsetType::Boolean:
        out << quint8(v.toBool() ? 1 : 0);
        break;
    case TRowsetType::Date:
        out << static_cast<qint64>(v.toDate().toJulianDay());
        break;
    case TRowsetType::DateTime: {
        const QDateTime dt = v.toDateTime();
        out << static_cast<qint64>(dt.date().toJulianDay()) << static_cast<qint32>(dt.time().msecsSinceStartOfDay());
        break;
    }
    case TRowsetType::Time:
        out << static_cast<qint32>(v.toTime().msecsSinceStartOfDay());
        break;
    case TRowsetType::Bytes:
        out << v.toByteArray();
        break;
    case TRowsetType::Text:
        out << v.toString();
        break;
    }
}

// Mirrors writeValue. Returns false on a short stream or an unknown tag, and on a date or time
// that gives no valid QDate or QTime, such as a millisecond count beyond one day.
bool readValue(QDataStream& in, QVariant* v)
{
    quint8 tag = 0;
    in >> tag;
    if (in.status() != QDataStream::Ok)
        return false;
    if (tag == 0) {
        *v = QVariant();
        return true;
    }
    if (!validType(tag))
        return false;
    switch (static_cast<TRowsetType>(tag)) {
    case TRowsetType::Integer: {
        qint64 i = 0;
        in >> i;
        *v = QVariant(static_cast<qlonglong>(i));
        break;
    }
    case TRowsetType::Float: {
        double d = 0;
        in >> d;
        *v = d;
        break;
    }
    case TRowsetType::Boolean: {
        quint8 b = 0;
        in >> b;
        *v = b != 0;
        break;
    }
    case TRowsetType::Date: {
        qint64 jd = 0;
        in >> jd;
        const QDate d = QDate::fromJulianDay(jd);
        if (!d.isValid())
            return false;
        *v = d;
        break;
    }
    case TRowsetType::DateTime: {
        qint64 jd = 0;
        qint32 ms = 0;
        in >> jd >> ms;
        const QDate d = QDate::fromJulianDay(jd);
        const QTime t = QTime::fromMSecsSinceStartOfDay(ms);
        if (!d.isValid() || !t.isValid())
            return false;
        *v = QDateTime(d, t);
        break;
    }
    case TRowsetType::Time: {
        qint32 ms = 0;
        in >> ms;
        const QTime t = QTime::fromMSecsSinceStartOfDay(ms);
        if (!t.isValid())
            return false;
        *v = t;
        break;
    }
    case TRowsetType::Bytes: {
        QByteArray b;
        in >> b;
        *v = b;
        break;
    }
    case TRowsetType::Text: {
        QString s;
        in >> s;
        *v = s;
        break;
    }
    }
    return in.status() == QDataStream::Ok;
}

// --- the private in-memory connection ---

QSqlDatabase memoryConnection()
{
    // One connection per thread, named from the thread id in hex, because a Qt SQL connection
    // belongs to the thread that created it.
    const QString name = QStringLiteral("norvale_rowsets_")
        + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name);
        if (db.isOpen())
            return db;
    }
    // A registered but closed connection is fetched without opening and reopened on a fresh
    // :memory: database, which starts empty.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    return db;
}

// SQLite column types for the temporary table; Date, DateTime, Time and Text all become text.
QString declaredType(TRowsetType t)
{
    switch (t) {
    case TRowsetType::Integer:
        return QStringLiteral("integer");
    case TRowsetType::Float:
        return QStringLiteral("real");
    case TRowsetType::Boolean:
        return QStringLiteral("boolean");
    case TRowsetType::Bytes:
        return QStringLiteral("blob");
    default:
        return QStringLiteral("text");  // dates and times as ISO text, as on SQLite
    }
}

// Double-quotes an identifier and doubles any quote inside it: a"b becomes "a""b".
QString quotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Null or invalid values bind as null. Dates and date-times are bound as text via
// TDataSet::FormatValue. Times are bound as HH:mm:ss, adding .zzz only for non-zero milliseconds,
// e.g. 08:30:00 but 08:30:00.250.
QVariant bindable(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.metaType().id()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return TDataSet::FormatValue(v);
    case QMetaType::QTime:
        return v.toTime().toString(v.toTime().msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    default:
        return v;
    }
}

}  // namespace

// Integer and float type ids are tested first. Anything left unmatched, strings included, maps to
// Text.
TRowsetType RowsetTypeOf(int id)
{
    if (TDataSetValues::IsIntegerType(id))
        return TRowsetType::Integer;
    if (TDataSetValues::IsFloatType(id))
        return TRowsetType::Float;
    switch (id) {
    case QMetaType::Bool:
        return TRowsetType::Boolean;
    case QMetaType::QDate:
        return TRowsetType::Date;
    case QMetaType::QDateTime:
        return TRowsetType::DateTime;
    case QMetaType::QTime:
        return TRowsetType::Time;
    case QMetaType::QByteArray:
        return TRowsetType::Bytes;
    default:
        return TRowsetType::Text;
    }
}

// Case and surrounding spaces are ignored; an unknown or empty name gives Text.
TRowsetType RowsetTypeFromName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("int") || n == QLatin1String("integer") || n == QLatin1String("i1") || n == QLatin1String("i2")
        || n == QLatin1String("i4") || n == QLatin1String("i8") || n == QLatin1String("ui1") || n == QLatin1String("ui2")
        || n == QLatin1String("ui4") || n == QLatin1String("ui8"))
        return TRowsetType::Integer;
    if (n == QLatin1String("float") || n == QLatin1String("r4") || n == QLatin1String("r8") || n == QLatin1String("number")
        || n == QLatin1String("double") || n == QLatin1String("decimal") || n == QLatin1String("numeric"))
        return TRowsetType::Float;
    if (n == QLatin1String("boolean") || n == QLatin1String("bool"))
        return TRowsetType::Boolean;
    if (n == QLatin1String("date"))
        return TRowsetType::Date;
    if (n == QLatin1String("datetime") || n == QLatin1String("datetime.tz"))
        return TRowsetType::DateTime;
    if (n == QLatin1String("time"))
        return TRowsetType::Time;
    if (n == QLatin1String("bin.hex") || n == QLatin1String("bin.base64") || n == QLatin1String("bytes"))
        return TRowsetType::Bytes;
    return TRowsetType::Text;
}

// Labels are kept in a dynamic property on the dataset object; a null dataset gives an empty list.
QStringList DisplayLabels(const TDataSet* dataset)
{
    return dataset ? dataset->property(kLabelsProperty).toStringList() : QStringList();
}

void SetDisplayLabels(TDataSet* dataset, const QStringList& labels)
{
    if (dataset)
        dataset->setProperty(kLabelsProperty, labels);
}

// A null or inactive dataset gives an empty rowset. Otherwise every field's name and type and
// every row's values are copied, along with whatever labels SetDisplayLabels last stored.
TRowset ReadRowset(const TDataSet* dataset)
{
    TRowset r;
    if (!dataset || !dataset->Active())
        return r;
    const int fields = dataset->FieldCount();
    r.Labels = DisplayLabels(dataset);
    for (int f = 0; f < fields; ++f) {
        const QString name = dataset->FieldName(f);
        r.Fields << name;
        r.Types << RowsetTypeOf(dataset->FieldType(name).id());
    }
    const int rows = dataset->RecordCount();
    r.Rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QVariantList values;
        values.reserve(fields);
        for (int f = 0; f < fields; ++f)
            values << dataset->Value(row, f);
        r.Rows << values;
    }
    return r;
}

// Writes exactly Fields.size() values per row. A short row is padded with nulls, a missing type
// becomes Text and a missing label an empty string. The inner scope closes the stream and buffer
// before raw is deflated.
QString RowsetToText(const TRowset& rowset)
{
    QByteArray raw;
    {
        QBuffer buffer(&raw);
        buffer.open(QIODevice::WriteOnly);
        buffer.write(kMagic);
        QDataStream out(&buffer);
        out.setVersion(QDataStream::Qt_6_0);
        out << FormatVersion;
        out << static_cast<quint32>(rowset.Fields.size());
        for (qsizetype f = 0; f < rowset.Fields.size(); ++f)
            out << rowset.Fields[f] << static_cast<quint8>(rowset.Types.value(f, TRowsetType::Text))
                << rowset.Labels.value(f);
        out << static_cast<quint32>(rowset.Rows.size());
        for (const QVariantList& row : rowset.Rows)
            for (qsizetype f = 0; f < rowset.Fields.size(); ++f)
                writeValue(out, row.value(f));
    }
    const QByteArray packed = deflated(raw);
    return packed.isEmpty() ? QString() : ToolLib::Base64Encode(packed);
}

// Fails with a message when the text is not base64, does not inflate, lacks the marker, carries
// another format version, or has an inconsistent structure.
std::optional<TRowset> TextToRowset(const QString& text, QString* error)
{
    const QString damaged = QStringLiteral("数据已损坏。");
    const QByteArray packed = ToolLib::Base64Decode(text.trimmed());
    if (packed.isEmpty()) {
        setError(error, failed(QStringLiteral("不是有效的数据文本。")));
        return std::nullopt;
    }
    QByteArray raw;
    if (!inflated(packed, &raw)) {
        setError(error, failed(damaged));
        return std::nullopt;
    }
    if (!raw.startsWith(kMagic)) {
        setError(error, failed(QStringLiteral("不是数据集文本。")));
        return std::nullopt;
    }
    QDataStream in(raw.mid(kMagic.size()));
    in.setVersion(QDataStream::Qt_6_0);
    quint16 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok) {
        setError(error, failed(damaged));
        return std::nullopt;
    }
    if (version != FormatVersion) {
        setError(error, failed(QStringLiteral("数据格式版本 %1 不受支持（本程序为 %2），请升级程序。")
                                   .arg(version)
                                   .arg(FormatVersion)));
        return std::nullopt;
    }
    TRowset r;
    quint32 fields = 0;
    in >> fields;
    if (in.status() != QDataStream::Ok || fields > kMaxFields) {
        setError(error, failed(damaged));
        return std::nullopt;
    }
    for (quint32 f = 0; f < fields; ++f) {
        QString name;
        quint8 type = 0;
        QString label;
        in >> name >> type >> label;
        if (in.status() != QDataStream::Ok || !validType(type)) {
            setError(error, failed(damaged));
            return std::nullopt;
        }
        r.Fields << name;
        r.Types << static_cast<TRowsetType>(type);
        r.Labels << label;
    }
    quint32 rows = 0;
    in >> rows;
    // Every value takes at least one byte, so a larger count cannot be true.
    const qint64 left = raw.size() - kMagic.size() - in.device()->pos();
    if (in.status() != QDataStream::Ok || (fields > 0 && qint64(rows) * fields > left) || (fields == 0 && rows > 0)) {
        setError(error, failed(damaged));
        return std::nullopt;
    }
    r.Rows.reserve(rows);
    for (quint32 row = 0; row < rows; ++row) {
        QVariantList values;
        values.reserve(fields);
        for (quint32 f = 0; f < fields; ++f) {
            QVariant v;
            if (!readValue(in, &v)) {
                setError(error, failed(damaged));
                return std::nullopt;
            }
            values << v;
        }
        r.Rows << values;
    }
    // Bytes remaining after the last value are treated as damage.
    if (!in.atEnd()) {
        setError(error, failed(damaged));
        return std::nullopt;
    }
    // Labels that are all empty are cleared, so a rowset without captions reads back with an empty
    // label list rather than a list of empty strings.
    bool allEmpty = true;
    for (const QString& l : std::as_const(r.Labels))
        allEmpty = allEmpty && l.isEmpty();
    if (allEmpty)
        r.Labels.clear();
    return r;
}

// Needs a dataset and at least one field. Rows go into a new temporary table inside one
// transaction. The dataset is then switched to the in-memory connection with no update table and
// opened on a select of that table.
bool LoadRowset(TDataSet* query, const TRowset& rowset, QString* error)
{
    if (!query) {
        setError(error, failed(QStringLiteral("没有数据集。")));
        return false;
    }
    if (rowset.Fields.isEmpty()) {
        setError(error, failed(QStringLiteral("数据集没有字段。")));
        return false;
    }
    QSqlDatabase db = memoryConnection();
    if (!db.isOpen()) {
        setError(error, failed(db.lastError().text()));
        return false;
    }
    // The shared counter gives every call its own table name: rowset_1, rowset_2 and so on.
    static QAtomicInteger<quint32> counter;
    const QString table = QStringLiteral("rowset_") + QString::number(++counter);
    QStringList columns;
    QStringList selected;
    QStringList marks;
    // Columns are named c0, c1 and so on so that any field name works; the real names come back as
    // quoted aliases in the select.
    for (qsizetype f = 0; f < rowset.Fields.size(); ++f) {
        const QString column = QStringLiteral("c") + QString::number(f);
        columns << column + QLatin1Char(' ') + declaredType(rowset.Types.value(f, TRowsetType::Text));
        selected << column + QStringLiteral(" as ") + quotedName(rowset.Fields[f]);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    // Besides setting the error, this drops the table, so a failed load leaves no table behind.
    const auto fail = [&](const QString& text) {
        setError(error, failed(text));
        QSqlQuery(db).exec(QStringLiteral("drop table if exists temp.") + table);
        return false;
    };
    if (!q.exec(QStringLiteral("create temp table ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                + QLatin1Char(')')))
        return fail(q.lastError().text());
    {
        // One transaction for the rows; a failure rolls it back before the table goes.
        TTransactionGuard transaction(db);
        const auto rollBackAndFail = [&](const QString& text) {
            transaction.Rollback();
            return fail(text);
        };
        if (!q.prepare(QStringLiteral("insert into temp.") + table + QStringLiteral(" values (")
                       + marks.join(QLatin1Char(',')) + QLatin1Char(')')))
            return rollBackAndFail(q.lastError().text());
        for (const QVariantList& row : rowset.Rows) {
            for (qsizetype f = 0; f < rowset.Fields.size(); ++f)
                q.bindValue(static_cast<int>(f), bindable(row.value(f)));
            if (!q.exec())
                return rollBackAndFail(q.lastError().text());
        }
        if (!transaction.Commit())
            return fail(transaction.LastError());
    }
    // Releases the prepared insert before the dataset uses the same connection and the table is
    // dropped.
    q.finish();

    query->SetConnection(db);
    query->SetUpdateTable(QString(), QStringList());
    // Ordering by rowid returns rows in insertion order, which is the order of rowset.Rows.
    query->SetSQL(QStringLiteral("select ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" from temp.") + table
                  + QStringLiteral(" order by rowid"));
    const bool opened = query->Open();
    const QString openError = query->LastError();
    // The table is dropped whatever Open returned; Open's error text was taken just before.
    QSqlQuery(db).exec(QStringLiteral("drop table if exists temp.") + table);
    if (!opened) {
        setError(error, failed(openError));
        return false;
    }
    // Labels are attached only after a successful open.
    SetDisplayLabels(query, rowset.Labels);
    return true;
}

QString RecordsetToText(const TDataSet* dataset)
{
    if (!dataset || !dataset->Active())
        return QString();
    return RowsetToText(ReadRowset(dataset));
}

// Blank text returns true and leaves the dataset as it is. Otherwise both parsing and loading must
// succeed, and error holds the message from whichever step failed.
bool TextToRecordset(TDataSet* query, const QString& text, QString* error)
{
    if (text.trimmed().isEmpty())
        return true;
    const std::optional<TRowset> rowset = TextToRowset(text, error);
    return rowset && LoadRowset(query, *rowset, error);
}

// Fields are named 0, 1, 2 by position and typed from the names in types, and captions beyond the
// type count are dropped. The result has no rows, and an empty type list fails as a rowset without
// fields.
bool CreateEmptyRowset(TDataSet* query, const QStringList& types, int textLength, const QStringList& captions)
{
    Q_UNUSED(textLength)
    TRowset r;
    for (qsizetype i = 0; i < types.size(); ++i) {
        r.Fields << QString::number(i);
        r.Types << RowsetTypeFromName(types[i]);
    }
    r.Labels = captions.mid(0, types.size());
    return LoadRowset(query, r);
}

}  // namespace DataSetLib
