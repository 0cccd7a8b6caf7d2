#pragma once
#include <QString>

class TQData;

// Rows written to a file are an export, wherever the file is made (a list, an analysis,
// a pivot): the user needs the export right of the table the rows come from, and the
// export is entered in the system log.
namespace ExportLog {

// Administrators, and users with SYS.EXCEL.<table>.
bool MayExport(const TQData* data, const QString& table);
// What a refused export says: "用户没有导出 " + table (lower case) + " 的权限。".
QString RefusedText(const QString& table);
// The system log entry (opExport): "导出[" + caption + "]数据" + count + "条。文件：" +
// the file's absolute path.
void Log(TQData* data, const QString& caption, qint64 count, const QString& file);

}  // namespace ExportLog
