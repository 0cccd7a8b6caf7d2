/*
 * Counts the rows of a list query, either at once on the given connection or on a worker thread
 * that uses a clone of it. In both cases the result reaches deliver through a queued call, and
 * deliver emits countReady only while the generation still equals FGeneration. FThreads holds each
 * started thread until its finished handler removes it and schedules its deletion; the destructor
 * waits for any left.
 */
#include "ListCount.h"

#include "core/ConnectionParams.h"
#include "core/Log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

TListCounter::TListCounter(QObject* parent)
    : QObject(parent)
{
}

TListCounter::~TListCounter()
{
    // Raising the generation first makes deliver drop any result that is still pending.
    ++FGeneration;
    for (QThread* t : std::as_const(FThreads)) {
        t->wait();
        delete t;
    }
}

qint64 TListCounter::Count(const QSqlDatabase& db, const QString& countSql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A failed exec or an empty result is logged together with the SQL and gives -1.
    if (!q.exec(countSql) || !q.next()) {
        WriteLog(QStringLiteral("TForm_Main.ComboQuery: ") + q.lastError().text() + QStringLiteral("\r\n") + countSql);
        return -1;
    }
    bool ok = false;
    const qint64 n = q.value(0).toLongLong(&ok);
    // A first column that does not convert to a number gives -1 without a log entry.
    return ok ? n : -1;
}

void TListCounter::deliver(quint64 generation, qint64 count)
{
    if (generation == FGeneration)
        Q_EMIT countReady(generation, count, count >= 0);
}

quint64 TListCounter::Start(const QSqlDatabase& db, const QString& countSql)
{
    const quint64 generation = ++FGeneration;
    const QString source = db.connectionName();
    const QString file = db.databaseName();
    // An SQLite database with an empty name, ":memory:" or a "mode=memory" URI cannot be reopened
    // by a clone, so it is counted on `db` itself.
    const bool memory = db.driverName() == QLatin1String("QSQLITE")
        && (file.isEmpty() || file == QLatin1String(":memory:") || file.contains(QLatin1String("mode=memory")));
    if (FSynchronous || memory || !db.isOpen()) {
        const qint64 n = db.isOpen() ? Count(db, countSql) : -1;
        // Even at once, the result is queued, so countReady always arrives after Start has
        // returned its generation to the caller.
        QMetaObject::invokeMethod(this, [this, generation, n] { deliver(generation, n); }, Qt::QueuedConnection);
        return generation;
    }
    // Only the connection name is captured, not `db`: the worker opens its own clone of the
    // connection.
    QThread* thread = QThread::create([this, source, countSql, generation] {
        const QString name = UniqueConnectionName(QStringLiteral("nv_list_count_"));
        qint64 n = -1;
        {
            QString error;
            const QSqlDatabase own = CloneConnection(source, name, &error);
            if (own.isOpen())
                n = Count(own, countSql);
            else
                WriteLog(QStringLiteral("TForm_Main.ComboQuery: ") + error + QStringLiteral("\r\n") + countSql);
        }
        // The inner block has ended, so no QSqlDatabase copy is alive when the connection is
        // removed, which Qt requires.
        RemoveConnection(name);
        QMetaObject::invokeMethod(this, [this, generation, n] { deliver(generation, n); }, Qt::QueuedConnection);
    });
    FThreads << thread;
    // removeOne succeeds only while the destructor has not yet taken over the list, so each thread
    // is deleted exactly once.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (FThreads.removeOne(thread))
            thread->deleteLater();
    });
    thread->start();
    return generation;
}
