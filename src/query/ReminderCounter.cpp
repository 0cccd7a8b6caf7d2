/*
 * Runs customer-count queries for reminders and delivers each result on the object's thread
 * through a queued call to deliver, which emits countReady and, after the last job, finished. Each
 * Start raises a generation number, so results of older starts are dropped, and a worker thread
 * stops before its next job once the generation has moved on. FPending stays nonzero until the
 * last job's result is delivered, and WaitForDone pumps events until that happens.
 */
#include "ReminderCounter.h"

#include "core/ConnectionParams.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

TReminderCounter::TReminderCounter(QObject* parent)
    : QObject(parent)
{
}

TReminderCounter::~TReminderCounter()
{
    // Raising the generation makes running workers stop before their next job; each one is then
    // waited for and deleted.
    ++FGeneration;
    for (QThread* t : std::as_const(FThreads)) {
        t->wait();
        delete t;
    }
}

qint64 TReminderCounter::Count(const QSqlDatabase& db, const QString& countSql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(countSql) || !q.next()) {
        WriteLog(QStringLiteral("ExecuteDescription: ") + q.lastError().text() + QStringLiteral("\r\n") + countSql);
        return -1;
    }
    return q.value(0).toLongLong();
}

void TReminderCounter::deliver(quint64 generation, qint64 id, qint64 count, bool last)
{
    if (generation != FGeneration)
        return;
    // FPending is cleared before the signals, so handlers of finished already see WaitForDone as
    // done.
    if (last)
        FPending = 0;
    Q_EMIT countReady(id, count);
    if (last)
        Q_EMIT finished();
}

void TReminderCounter::Start(const QSqlDatabase& db, const QList<TJob>& jobs)
{
    const quint64 generation = ++FGeneration;
    FPending = jobs.size();
    // With no jobs, FPending is 0 and nothing is emitted, not even finished.
    if (jobs.isEmpty())
        return;
    const QString file = db.databaseName();
    // An in-memory SQLite database exists only within its own connection, so a clone would see a
    // different database; such jobs, and jobs on a closed connection, are handled here without a
    // thread.
    const bool memory = db.driverName() == QLatin1String("QSQLITE")
        && (file.isEmpty() || file == QLatin1String(":memory:") || file.contains(QLatin1String("mode=memory")));
    if (memory || !db.isOpen()) {
        for (int k = 0; k < jobs.size(); ++k) {
            const qint64 n = db.isOpen() ? Count(db, jobs[k].second) : -1;
            const qint64 id = jobs[k].first;
            const bool last = k + 1 == jobs.size();
            // Even results counted here are queued, so countReady never fires before Start
            // returns.
            QMetaObject::invokeMethod(this, [this, generation, id, n, last] { deliver(generation, id, n, last); },
                                      Qt::QueuedConnection);
        }
        return;
    }
    const QString source = db.connectionName();
    QThread* thread = QThread::create([this, source, jobs, generation] {
        // The worker makes its own clone under a unique name, because a Qt SQL connection should
        // be used only in the thread that created it.
        const QString name = UniqueConnectionName(QStringLiteral("nv_reminder_count_"));
        {
            QString error;
            const QSqlDatabase own = CloneConnection(source, name, &error);
            // When the clone fails, each job still delivers -1, so the last one still ends the
            // batch.
            if (!own.isOpen())
                WriteLog(QStringLiteral("ExecuteDescription: ") + error);
            for (int k = 0; k < jobs.size(); ++k) {
                if (generation != FGeneration)
                    break;  // a newer start: nobody waits for these
                const qint64 n = own.isOpen() ? Count(own, jobs[k].second) : -1;
                const qint64 id = jobs[k].first;
                const bool last = k + 1 == jobs.size();
                QMetaObject::invokeMethod(this, [this, generation, id, n, last] { deliver(generation, id, n, last); },
                                          Qt::QueuedConnection);
            }
        }
        // The inner scope has already destroyed `own`, so no handle is alive when the connection
        // is removed.
        RemoveConnection(name);
    });
    FThreads << thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        // A finished thread leaves the list and is deleted later on this object's thread.
        if (FThreads.removeOne(thread))
            thread->deleteLater();
    });
    thread->start();
}

bool TReminderCounter::WaitForDone(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (FPending > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return FPending == 0;
}
