#include "TransactionGuard.h"

#include "ConnectionParams.h"
#include "DBClass.h"
#include "DatabaseBusy.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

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
    if (!FDb.isOpen() && !ConnectionLost(FDb)) {
        FLastError = QStringLiteral("没有连接数据库");
        return;
    }
    // A connection lost since the last statement is restored before the transaction
    // begins; nothing of it has run yet. One lost within it fails it as a whole.
    if (Depth(FDb) == 0 && !EnsureConnection(FDb, &FLastError))
        return;
    FLevel = enter(FDb.connectionName());
    // A write transaction on SQLite takes the write lock at once, so nobody writes
    // between its first read and its first write.
    const QString beginWrite = begin == TBegin::Write ? TDBClass::ForConnection(FDb)->BeginWriteSql() : QString();
    const auto beginTop = [this, &beginWrite] {
        return beginWrite.isEmpty() ? FDb.transaction() : exec(beginWrite);
    };
    if (FLevel == 1) {
        FBegun = beginTop();
        if (!FBegun && Depth(FDb) == 1 && ConnectionLost(FDb)) {
            leave(FDb.connectionName());
            FLastError = DatabaseBusy::Text(FDb.lastError());
            const bool restored = RecoverConnection(FDb, &FLastError);
            FLevel = enter(FDb.connectionName());
            FBegun = restored && beginTop();
            if (FBegun)
                FLastError.clear();
        }
    } else {
        FBegun = exec(QStringLiteral("SAVEPOINT ") + savepointName(FLevel));
    }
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

bool TTransactionGuard::StatementFailureKeepsTransaction(const QSqlDatabase& db)
{
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::SQLite;
}

bool TTransactionGuard::StillOpen(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3* lite = *static_cast<sqlite3* const*>(handle.constData()))
            return sqlite3_get_autocommit(lite) == 0;
    return Depth(db) > 0;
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

bool TTransactionGuard::Isolated(const QSqlDatabase& db, const std::function<void()>& work)
{
    if (Depth(db) == 0 || StatementFailureKeepsTransaction(db)) {
        work();
        return true;
    }
    TTransactionGuard savepoint(db);
    work();
    // After a failed statement PostgreSQL refuses to release the savepoint: the
    // guard then rolls back to it.
    return savepoint.Commit();
}
