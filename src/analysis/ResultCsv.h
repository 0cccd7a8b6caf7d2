#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TDataSet;

// A result (a table or a pivot) saved as comma-separated values: the first line holds
// the headings of the columns shown, then one line per row with their values. A value
// containing a blank, a control character (a line break, a tab, …), a comma or a double
// quote is enclosed in double quotes with inner double quotes doubled; others, and empty
// values, are written as they are. Values are the field texts (TDataSet::FormatValue),
// NULL giving an empty value. Lines end with CR LF; the file is UTF-8 with a byte-order
// mark, which spreadsheet programs read as UTF-8.
namespace ResultCsv {

struct TColumn {
    int Field = -1;  // field of the dataset
    QString Heading;
};

// One value as it stands in a line.
QString Quoted(const QString& value);
// The values joined into one line (without its end).
QString Line(const QStringList& values);

// Every field of `data` with its display label (DataSetLib::DisplayLabels), else its name.
QList<TColumn> AllColumns(const TDataSet* data);

// The whole text of the visible rows of `data` in `columns`, BOM included.
QByteArray Text(const TDataSet* data, const QList<TColumn>& columns);

// Writes the text to `file` through TSafeFileWriter (whole or not at all). False with
// *error: "保存文件失败！" when the file cannot be created, else "文件保存错误:" and
// the reason.
bool Save(const TDataSet* data, const QList<TColumn>& columns, const QString& file, QString* error);
// Writes any bytes of a result (the text above, a chart picture) the same way, with the
// same messages.
bool SaveBytes(const QByteArray& bytes, const QString& file, QString* error);

}  // namespace ResultCsv
