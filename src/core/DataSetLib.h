#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class TDataSet;

// Result sets kept as text (analysis results handed from one window to another) and
// in-memory result sets built from a column list (the pivot table).
//
// The text is Base64 of a zlib stream of this program's own binary layout:
//   "NVRS", format version (quint16, now 1), then in QDataStream form (Qt 6.0, big
//   endian): field count (quint32); per field its name (QString), type (quint8,
//   TRowsetType) and display label (QString); row count (quint32); per row and field
//   a value type (quint8, 0 = NULL, else TRowsetType) and the value (Text QString,
//   Integer qint64, Float double, Boolean quint8, Date qint64 Julian day, DateTime
//   qint64 Julian day + qint32 msecs of the day, Time qint32 msecs of the day, Bytes
//   QByteArray).
// A reader refuses a layout version it does not know, so a text written by a newer
// program is reported, never half read.
//
// A rowset is handed to a TDataSet by opening it on a private in-memory SQLite
// connection of the thread: afterwards the dataset is connected there, without an
// update table, so edits stay in memory. A caller that wants to run its own SQL with
// the same dataset sets its connection again. Dates come back as ISO text (as on
// SQLite), which AsDateTime()/AsDate() read; integers as integers, floats as doubles.
// Display labels are kept as the dataset's dynamic property "DisplayLabels"
// (DisplayLabels()/SetDisplayLabels()); grids pass them to TDataSetModel::SetColumns.
enum class TRowsetType : quint8 { Text = 1, Integer, Float, Boolean, Date, DateTime, Time, Bytes };

struct TRowset {
    QStringList Fields;
    QList<TRowsetType> Types;
    QStringList Labels;  // one per field ("" = none); may be shorter than Fields
    QList<QVariantList> Rows;
};

namespace DataSetLib {

inline constexpr quint16 FormatVersion = 1;

// Text of the visible rows of an open dataset (with its display labels); "" when the
// dataset is not open.
QString RecordsetToText(const TDataSet* dataset);
// An empty text does nothing (true). Otherwise the query holds the rows of the text;
// a text that is damaged, not a rowset, or from a newer program leaves the query as it
// was and gives false with *error = "无法转换数据：" + the reason.
bool TextToRecordset(TDataSet* query, const QString& text, QString* error = nullptr);

// Opens `query` as an empty in-memory rowset with one field per entry of `types`,
// named by its position ("0", "1", …), display labels from `captions`. Types are the
// rowset type names: "string"/"text", "int"/"i4"/"i8"/"integer", "float"/"r8"/"number",
// "boolean", "date", "dateTime", "time", "bin.hex"; others are text. TDataSet keeps no
// column lengths, so `textLength` only documents the caller's intent.
bool CreateEmptyRowset(TDataSet* query, const QStringList& types, int textLength, const QStringList& captions);

// The pieces, for code that keeps rowsets as values.
TRowset ReadRowset(const TDataSet* dataset);
QString RowsetToText(const TRowset& rowset);
std::optional<TRowset> TextToRowset(const QString& text, QString* error = nullptr);
bool LoadRowset(TDataSet* query, const TRowset& rowset, QString* error = nullptr);
TRowsetType RowsetTypeOf(int metaTypeId);
TRowsetType RowsetTypeFromName(const QString& name);

QStringList DisplayLabels(const TDataSet* dataset);
void SetDisplayLabels(TDataSet* dataset, const QStringList& labels);

}  // namespace DataSetLib
