#pragma once
#include <QSqlDatabase>
#include <QString>

#include <functional>

// One transaction on a connection: begun by the constructor, rolled back by the
// destructor unless Commit() succeeded. Multi-statement changes (region move,
// transfers, order saves) run inside one so that all of them happen or none.
//
//     TTransactionGuard guard(data->adocMain());
//     if (!guard.Begun()) return fail(guard.LastError());
//     ... statements, returning early on failure ...
//     if (!guard.Commit()) return fail(guard.LastError());
//
// Guards nest. The outermost guard of a connection opens the transaction and its
// Commit() makes the work durable; a guard made while another is open on the same
// connection is a savepoint: its Commit() keeps its work inside the enclosing
// transaction (which may still roll it back), its rollback undoes only its own work
// and leaves the enclosing transaction usable (also after a failed statement on
// PostgreSQL). Every transaction is opened through a guard, so the depth is known.
class TTransactionGuard {
public:
    // How the outermost guard begins: Write takes SQLite's write lock at once (BEGIN
    // IMMEDIATE), so that what the transaction reads cannot change before it writes;
    // PostgreSQL begins as usual (rows are locked by the statements that need it).
    enum class TBegin { Deferred, Write };
    explicit TTransactionGuard(QSqlDatabase db, TBegin begin = TBegin::Deferred);
    ~TTransactionGuard();
    TTransactionGuard(const TTransactionGuard&) = delete;
    TTransactionGuard& operator=(const TTransactionGuard&) = delete;

    bool Begun() const { return FBegun; }
    bool Committed() const { return FCommitted; }
    // True when this guard is a savepoint inside another guard's transaction.
    bool Nested() const { return FLevel > 1; }
    // Commits (releases the savepoint when nested); on failure rolls back and returns
    // false with LastError().
    bool Commit();
    // Rolls back now (the destructor then does nothing).
    void Rollback();
    QString LastError() const { return FLastError; }

    // Guards open on the connection of `db` (0: no transaction of ours).
    static int Depth(const QSqlDatabase& db);
    // True when a statement the database refuses undoes only itself and leaves the
    // open transaction usable, so work of one statement needs no savepoint (SQLite;
    // PostgreSQL spoils the transaction).
    static bool StatementFailureKeepsTransaction(const QSqlDatabase& db);
    // False when the engine has ended the transaction of `db` by itself (SQLite rolls
    // back on a full disk or an I/O error): what follows would no longer be one batch.
    static bool StillOpen(const QSqlDatabase& db);

    // Runs `work`, which reports its own failures (a history row written beside the
    // caller's change), so that a statement of it the database refuses leaves the
    // caller's open transaction usable: on PostgreSQL inside a savepoint, rolled back
    // when one of its statements failed. False when the work was undone.
    static bool Isolated(const QSqlDatabase& db, const std::function<void()>& work);

private:
    bool exec(const QString& sql);
    void finish();  // this guard's level is closed

    QSqlDatabase FDb;
    bool FBegun = false;
    bool FCommitted = false;
    int FLevel = 0;  // 1: the transaction itself; 2 and more: savepoints
    QString FLastError;
};
