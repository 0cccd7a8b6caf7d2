#include "TransactionGuard.h"

#include <QSqlError>

TTransactionGuard::TTransactionGuard(QSqlDatabase db)
    : FDb(std::move(db))
{
    if (!FDb.isOpen()) {
        FLastError = QStringLiteral("没有连接数据库");
        return;
    }
    FBegun = FDb.transaction();
    if (!FBegun)
        FLastError = FDb.lastError().text();
}

TTransactionGuard::~TTransactionGuard()
{
    if (FBegun && !FCommitted)
        FDb.rollback();
}

bool TTransactionGuard::Commit()
{
    if (!FBegun)
        return false;
    if (FCommitted)
        return true;
    if (!FDb.commit()) {
        FLastError = FDb.lastError().text();
        FDb.rollback();
        FBegun = false;
        return false;
    }
    FCommitted = true;
    return true;
}

void TTransactionGuard::Rollback()
{
    if (FBegun && !FCommitted)
        FDb.rollback();
    FBegun = false;
}
