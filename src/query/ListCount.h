#pragma once
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

class QThread;

// The count of a list ("[共 N 条]") without holding up the list: the count query runs
// on a thread of its own with a connection of its own (a clone of the list's, since a
// Qt connection serves only the thread that made it), and its result arrives as
// countReady() on the caller's thread. Each Start() gets a new generation number; only
// the result of the latest generation is delivered, so a newer list (or Cancel())
// makes an older count go unheard. A database that cannot be reached twice (SQLite in
// memory) is counted at once on the given connection; the result still arrives through
// the event loop like any other.
class TListCounter : public QObject {
    Q_OBJECT
public:
    explicit TListCounter(QObject* parent = nullptr);
    ~TListCounter() override;  // waits for counts still running

    // Starts counting with `countSql` (one row, one number) on the database of `db`;
    // returns the generation of this count.
    quint64 Start(const QSqlDatabase& db, const QString& countSql);
    // No count running or to come is delivered any more.
    void Cancel() { ++FGeneration; }
    quint64 Generation() const { return FGeneration; }
    // Runs counts on `db` itself, never on a thread (for callers that must not wait
    // for an event loop).
    void SetSynchronous(bool synchronous) { FSynchronous = synchronous; }

    // The count query on an open connection: the number, or -1 (error logged with
    // "TForm_Main.ComboQuery: ").
    static qint64 Count(const QSqlDatabase& db, const QString& countSql);

Q_SIGNALS:
    // ok false: the count failed (logged); `count` is then -1.
    void countReady(quint64 generation, qint64 count, bool ok);

private:
    void deliver(quint64 generation, qint64 count);

    quint64 FGeneration = 0;
    bool FSynchronous = false;
    QList<QThread*> FThreads;
};
