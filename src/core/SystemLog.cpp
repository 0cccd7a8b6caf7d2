/*
 * Builds one syslog insert as literal SQL text, not bound parameters. Each text value is escaped,
 * cut to its column's length and quoted before it is joined into the statement. The time comes
 * from the dialect's now expression, and the workstation address from ToolLib.
 */
#include "SystemLog.h"

#include "DBClass.h"
#include "Log.h"
#include "LogText.h"
#include "QData.h"
#include "SqlText.h"
#include "ToolLib.h"

#include <QSqlError>
#include <QSqlQuery>

namespace SystemLog {

void Add(TQData& data, const QString& loginName, const QString& region, const QString& operation, TOpMode mode)
{
    TDBClass* dialect = data.Dialect();
    // Without a dialect, nothing is written and nothing is logged, so a row added before
    // connecting is silently lost.
    if (!dialect)
        return;
    const QString table = QStringLiteral("syslog");
    auto text = [&](const QString& value, const char* column) {
        return SqlText::Quoted(data.CutToColumnLength(Log::Escaped(value), table, QLatin1String(column)));
    };
    const QString sql = QStringLiteral("insert into syslog (fareaname, floginname, ftime, foperation, fip, fopmode) values (")
        + text(region, "fareaname") + QLatin1Char(',') + text(loginName, "floginname") + QLatin1Char(',')
        + dialect->NowExpr() + QLatin1Char(',') + text(operation, "foperation") + QLatin1Char(',')
        + SqlText::Quoted(ToolLib::LocalIPAddress()) + QLatin1Char(',') + SqlText::Quoted(OpModeName(mode))
        + QLatin1Char(')');
    QSqlQuery q(data.adocMain());
    // A failed insert is only logged, with the statement after a line break; the caller gets no
    // result and carries on.
    if (!q.exec(sql))
        WriteLog(QStringLiteral("TQData.AddLog: ") + q.lastError().text() + QStringLiteral("\r\n") + sql);
}

}  // namespace SystemLog
