#include "DemoLoad.h"

#include "admin/DemoLoadLite.h"
#include "admin/DemoLoadPg.h"
#include "core/DatabaseBusy.h"
#include "core/Log.h"

#include <QSqlError>
#include <QSqlQuery>

std::unique_ptr<TDemoLoad> TDemoLoad::Create(const QSqlDatabase& db, bool fileMode)
{
    if (fileMode)
        return std::make_unique<TDemoLoadLite>(db);
    return std::make_unique<TDemoLoadPg>(db);
}

bool TDemoLoad::exec(const QString& sql, QVariant* firstValue)
{
    QSqlQuery q(FDb);
    if (!q.exec(sql)) {
        WriteLog(QStringLiteral("TDemoGenerator.Exec: ") + DatabaseBusy::Text(q.lastError()) + QStringLiteral("\r\n") + sql);
        return false;
    }
    if (firstValue)
        *firstValue = q.next() ? q.value(0) : QVariant();
    return true;
}
