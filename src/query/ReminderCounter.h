#pragma once
#include <QList>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

#include <atomic>

class QThread;

// The counts of the automatic reminders, off the window's thread: one thread with a
// connection of its own (a clone of the program's) runs the count SQL of every
// reminder in turn, and each number arrives as countReady() on the caller's thread.
// A newer Start() (or Cancel()) makes the counts of an older one go unheard. A
// database that cannot be opened twice (SQLite in memory) is counted on `db` itself,
// the results still arriving through the event loop.
class TReminderCounter : public QObject {
    Q_OBJECT
public:
    using TJob = QPair<qint64, QString>;  // scheme ID, count SQL

    explicit TReminderCounter(QObject* parent = nullptr);
    ~TReminderCounter() override;  // waits for the thread

    void Start(const QSqlDatabase& db, const QList<TJob>& jobs);
    void Cancel() { ++FGeneration; }
    // Waits until every count of the last Start() has been delivered (tests, exit).
    bool WaitForDone(int timeoutMs = 30000);
    bool Running() const { return FPending > 0; }

    // One count on an open connection; -1 after logging "ExecuteDescription: ".
    static qint64 Count(const QSqlDatabase& db, const QString& countSql);

Q_SIGNALS:
    // count -1: the SQL failed (logged).
    void countReady(qint64 id, qint64 count);
    void finished();

private:
    void deliver(quint64 generation, qint64 id, qint64 count, bool last);

    std::atomic<quint64> FGeneration{0};
    int FPending = 0;
    QList<QThread*> FThreads;
};
