#include "TransactionGuard.h"

#include "DatabaseBusy.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Open guards per connection name. Connections may live in worker threads.
QMutex depthLock;
QHash<QString, int>& depths()
{
    static QHash<QString, int> map;
    return map;
}

int enter(const QString& connection)
{
    QMutexLocker lock(&depthLock);
    return ++depths()[connection];
}

void leave(const QString& connection)
{
    QMutexLocker lock(&depthLock);
    auto it = depths().find(connection);
    if (it != depths().end() && --it.value() <= 0)
        depths().erase(it);
}

QString savepointName(int level)
{
    return QStringLiteral("nv_guard_%1").arg(level);
}

}  // namespace

TTransactionGuard::TTransactionGuard(QSqlDatabase db, TBegin begin)
    : FDb(std::move(db))
{
    if (!FDb.isOpen()) {
        FLastError = QStringLiteral("没有连接数据库");
        return;
    }
    FLevel = enter(FDb.connectionName());
    if (FLevel == 1 && begin == TBegin::Write && FDb.driverName() == QLatin1String("QSQLITE"))
        FBegun = exec(QStringLiteral("BEGIN IMMEDIATE"));
    else if (FLevel == 1)
        FBegun = FDb.transaction();
    else
        FBegun = exec(QStringLiteral("SAVEPOINT ") + savepointName(FLevel));
    if (!FBegun) {
        if (FLastError.isEmpty())
            FLastError = DatabaseBusy::Text(FDb.lastError());
        leave(FDb.connectionName());
        FLevel = 0;
    }
}

TTransactionGuard::~TTransactionGuard()
{
    if (FBegun && !FCommitted)
        Rollback();
}

int TTransactionGuard::Depth(const QSqlDatabase& db)
{
    QMutexLocker lock(&depthLock);
    return depths().value(db.connectionName(), 0);
}

bool TTransactionGuard::exec(const QString& sql)
{
    QSqlQuery q(FDb);
    if (q.exec(sql))
        return true;
    FLastError = DatabaseBusy::Text(q.lastError());
    return false;
}

void TTransactionGuard::finish()
{
    if (FLevel > 0)
        leave(FDb.connectionName());
    FLevel = 0;
}

bool TTransactionGuard::Commit()
{
    if (!FBegun)
        return false;
    if (FCommitted)
        return true;
    const bool ok = FLevel == 1 ? FDb.commit() : exec(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(FLevel));
    if (!ok) {
        if (FLevel == 1)
            FLastError = DatabaseBusy::Text(FDb.lastError());
        Rollback();
        return false;
    }
    FCommitted = true;
    finish();
    return true;
}

void TTransactionGuard::Rollback()
{
    if (FBegun && !FCommitted) {
        if (FLevel == 1) {
            FDb.rollback();
        } else {
            // Back to the savepoint, then drop it: the enclosing transaction goes on.
            const QString name = savepointName(FLevel);
            const QString error = FLastError;
            exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
            exec(QStringLiteral("RELEASE SAVEPOINT ") + name);
            FLastError = error;
        }
        finish();
    }
    FBegun = false;
}
