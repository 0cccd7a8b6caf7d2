#pragma once
#include <QList>
#include <QString>

class QAbstractItemModel;

// Writes the rows of a grid's model to a spreadsheet file: ".csv" (UTF-8 with a byte
// order mark, CR LF lines) when the name ends so, an ".xlsx" workbook otherwise.
//
// Row 1 holds the column titles (headerData, DisplayRole), then one row per model row.
// A cell takes the model's EditRole value (DisplayRole when there is none): numbers are
// written as numbers, dates and date-times (also ISO texts "yyyy-MM-dd" and
// "yyyy-MM-dd HH:mm:ss", the form SQLite keeps them in) as dates, booleans as 1/0,
// everything else as text in which every "=" becomes the full-width "＝", so that no
// cell is taken for a formula.
//
// The file is written through TSafeFileWriter (SafeFile.h): an open database file, its
// companions and targets that are no regular files are refused, and the target is only
// replaced once the whole file has been written.
//
// `columns` chooses the model columns and their order (a view's visible columns);
// empty means all. On failure the result is false with *error, and "exporttoexcel:" +
// the error is written to the daily log.
bool ExportGridToExcel(const QAbstractItemModel* model, const QString& file, QString* error = nullptr,
                       const QList<int>& columns = QList<int>());
