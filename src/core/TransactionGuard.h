#pragma once
#include <QSqlDatabase>
#include <QString>

// One transaction on a connection: begun by the constructor, rolled back by the
// destructor unless Commit() succeeded. Multi-statement changes (region move,
// transfers, order saves) run inside one so that all of them happen or none.
//
//     TTransactionGuard guard(data->adocMain());
//     if (!guard.Begun()) return fail(guard.LastError());
//     ... statements, returning early on failure ...
//     if (!guard.Commit()) return fail(guard.LastError());
class TTransactionGuard {
public:
    explicit TTransactionGuard(QSqlDatabase db);
    ~TTransactionGuard();
    TTransactionGuard(const TTransactionGuard&) = delete;
    TTransactionGuard& operator=(const TTransactionGuard&) = delete;

    bool Begun() const { return FBegun; }
    bool Committed() const { return FCommitted; }
    // Commits; on failure rolls back and returns false with LastError().
    bool Commit();
    // Rolls back now (the destructor then does nothing).
    void Rollback();
    QString LastError() const { return FLastError; }

private:
    QSqlDatabase FDb;
    bool FBegun = false;
    bool FCommitted = false;
    QString FLastError;
};
