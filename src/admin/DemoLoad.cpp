/*
 * Creates the demo loader for the connection's engine and holds the steps shared by both engines.
 * exec runs one statement and writes any failure to the log. DropSecondaryIndexes reads the
 * engine's index query, then drops each index. RestoreIndexes builds the indexes again between the
 * engine's BeforeIndexBuild and AfterIndexBuild hooks.
 */
#include "DemoLoad.h"

#include "admin/DemoLoadLite.h"
#include "admin/DemoLoadPg.h"
#include "core/DatabaseBusy.h"
#include "core/Log.h"

#include <QSqlError>
#include <QSqlQuery>

std::unique_ptr<TDemoLoad> TDemoLoad::Create(const QSqlDatabase& db, bool fileMode)
{
    // True gives the SQLite loader; false gives the PostgreSQL one.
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

bool TDemoLoad::DropSecondaryIndexes(QList<QPair<QString, QString>>* dropped, QString* error)
{
    QSqlQuery q(FDb);
    if (!q.exec(SecondaryIndexesSql())) {
        *error = DatabaseBusy::Text(q.lastError());
        return false;
    }
    QList<QPair<QString, QString>> found;
    while (q.next())
        found.append({q.value(0).toString(), q.value(1).toString()});
    // Every (name, definition) pair is read first, and the select is finished before the same
    // query object runs the drops. `dropped` is set only when every drop succeeds.
    q.finish();
    for (const auto& index : std::as_const(found)) {
        if (!q.exec(QStringLiteral("drop index ") + index.first)) {
            *error = DatabaseBusy::Text(q.lastError());
            return false;
        }
    }
    *dropped = found;
    return true;
}

bool TDemoLoad::RestoreIndexes(const QList<QPair<QString, QString>>& dropped, QString* error)
{
    BeforeIndexBuild();
    QSqlQuery q(FDb);
    bool ok = true;
    for (const auto& index : dropped) {
        // Stops at the first definition that fails, so later indexes are not built.
        // AfterIndexBuild still runs.
        if (!q.exec(index.second)) {
            *error = index.first + QStringLiteral(": ") + DatabaseBusy::Text(q.lastError());
            ok = false;
            break;
        }
    }
    AfterIndexBuild();
    return ok;
}
