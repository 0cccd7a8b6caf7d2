/*
 * Wraps the export-right check, the refusal text and the system log entry around TQData. Table
 * names are trimmed before they are used.
 */
#include "ExportLog.h"

#include "QData.h"

#include <QFileInfo>

namespace ExportLog {

bool MayExport(const TQData* data, const QString& table)
{
    // The right is asked through HasQueryRight with level 2 on the trimmed name.
    return data->HasOtherRight(TOtherRight::Administrator) || data->HasQueryRight(table.trimmed(), 2);
}

QString RefusedText(const QString& table)
{
    return QStringLiteral("用户没有导出 %1 的权限。").arg(table.trimmed().toLower());
}

void Log(TQData* data, const QString& caption, qint64 count, const QString& file)
{
    data->AddLog(QStringLiteral("导出[") + caption + QStringLiteral("]数据") + QString::number(count)
                     + QStringLiteral("条。文件：") + QFileInfo(file).absoluteFilePath(),
                 TOpMode::opExport);
}

}  // namespace ExportLog
