#pragma once
#include <QString>
#include <QStringList>

class TDataSet;
class TQData;

// The export files of the input layouts: one file per metadata table (TableInfo.tmp,
// Dictionary.tmp), each the whole table as "select * from" it gives it.
//
// File layout (version 1), UTF-8 text, three lines:
//   "NorvaleLayout 1"       kind and version of the file
//   the table name          "TableInfo" or "Dictionary"
//   the rows                DataSetLib::RowsetToText: Base64 of a zlib stream of the
//                           program's own versioned rowset layout ("NVRS"): column
//                           names and types, then every row with NULLs kept
// A reader refuses another kind, a newer version, a file of the other table and rows
// that are damaged; the error names the file. Files are written through
// TSafeFileWriter, so an old export stays whole until the new one is complete.
namespace InputOrderFiles {

inline constexpr int FormatVersion = 1;

// "TableInfo", "Dictionary": the tables of an export, in this order.
QStringList Tables();
// folder + table + ".tmp"
QString FileName(const QString& folder, const QString& table);
// Where "录入界面导出" writes: the data folder (the program's own folder is not ours
// to write).
QString DefaultFolder();
// "软件录入界面导出成功。…": the message after an export.
QString ExportedMessage();

// Writes every row of `dataset` (a filter set on it is ignored) to `file`.
bool Save(TDataSet* dataset, const QString& table, const QString& file, QString* error);
// Opens `dataset` on the rows of `file` (in memory: edits are not written anywhere).
// A missing file: "文件" + table + ".tmp不存在".
bool Load(TDataSet* dataset, const QString& table, const QString& file, QString* error);

// Exports TableInfo and Dictionary of the connected database into `folder`. False with
// `error` (also logged); a file already written stays.
bool Export(TQData* data, const QString& folder, QString* error);

}  // namespace InputOrderFiles
