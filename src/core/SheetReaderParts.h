#pragma once
// What the format readers of TSheetReader share; included by its source files only.
#include "core/SheetReader.h"

#include <QByteArray>

namespace SheetReading {

// Collects the non-empty cells of a sheet into ragged rows.
class TSheetBuilder {
public:
    // Puts `value` at (row, column); null values and empty texts are left out. False
    // (with *error set) once the sheet grows past the reader's cap on cells.
    bool Set(int row, int column, const QVariant& value, QString* error);

    QList<QVariantList> Rows;
    int Columns = 0;
    qint64 Cells = 0;
};

// The reason given for a sheet past TSheetReader::MaxCells.
QString TooLargeText();

// Each reader fills `sheet` from the file's bytes or returns false with the reason
// (without the "无法读取文件：" in front).
bool ReadXls(const QString& file, TSheetBuilder* sheet, QString* error);
bool ReadZipWorkbook(const QByteArray& bytes, TSheetReader::TFormat* format, TSheetBuilder* sheet, QString* error);

// The date kind of a spreadsheet number format code ("yyyy\-mm\-dd", "[$-804]h:mm").
enum class TDateKind { None, Date, DateTime, Time };
TDateKind DateKindOfFormat(const QString& code);
TDateKind DateKindOfBuiltinFormat(int id);
// The value of a workbook serial day number under `kind` (1900 or 1904 date system).
QVariant DateFromSerial(double serial, TDateKind kind, bool date1904);

}  // namespace SheetReading
