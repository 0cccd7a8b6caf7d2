/*
 * Writes a result as CSV text. Text emits a heading line and then one line per row, building each
 * line from Quoted cells. The UTF-8 bytes are written by SaveBytes through a TSafeFileWriter
 * opened, written and committed in that order.
 */
#include "ResultCsv.h"

#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/SafeFile.h"

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

bool needsQuotes(const QString& value)
{
    // Code points up to 0x20 cover the space and ASCII controls; 0x7F and Other_Control cover the
    // rest. An empty value has no characters and so stays unquoted.
    for (const QChar c : value)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char(',') || c == QLatin1Char('"')
            || c.category() == QChar::Other_Control)
            return true;
    return false;
}

}  // namespace

namespace ResultCsv {

QString Quoted(const QString& value)
{
    if (!needsQuotes(value))
        return value;
    QString inner = value;
    // a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString Line(const QStringList& values)
{
    QStringList cells;
    cells.reserve(values.size());
    for (const QString& value : values)
        cells << Quoted(value);
    return cells.join(QLatin1Char(','));
}

QList<TColumn> AllColumns(const TDataSet* data)
{
    QList<TColumn> columns;
    if (!data)
        return columns;
    const QStringList labels = DataSetLib::DisplayLabels(data);
    for (int f = 0; f < data->FieldCount(); ++f) {
        const QString label = labels.value(f);
        columns << TColumn{f, label.isEmpty() ? data->FieldName(f) : label};
    }
    return columns;
}

QByteArray Text(const TDataSet* data, const QList<TColumn>& columns)
{
    QString text;
    QStringList values;
    for (const TColumn& column : columns)
        values << column.Heading;
    text += Line(values) + kLineEnd;
    const int rows = data ? data->RecordCount() : 0;
    for (int r = 0; r < rows; ++r) {
        values.clear();
        for (const TColumn& column : columns)
            values << TDataSet::FormatValue(data->Value(r, column.Field));
        text += Line(values) + kLineEnd;
    }
    // These three bytes are the UTF-8 byte-order mark.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool SaveBytes(const QByteArray& bytes, const QString& file, QString* error)
{
    TSafeFileWriter writer(file);
    if (!writer.Open()) {
        if (error)
            *error = QStringLiteral("保存文件失败！");
        return false;
    }
    // Commit runs only after Write succeeds; either failure reports the writer's ErrorString.
    if (!writer.Write(bytes) || !writer.Commit()) {
        if (error)
            *error = QStringLiteral("文件保存错误:") + writer.ErrorString();
        return false;
    }
    return true;
}

bool Save(const TDataSet* data, const QList<TColumn>& columns, const QString& file, QString* error)
{
    return SaveBytes(Text(data, columns), file, error);
}

}  // namespace ResultCsv
