#pragma once
#include "TestDb.h"

#include <QSqlQuery>
#include <QTest>

namespace TestDb {

// PostgreSQL: waits (up to a minute) until `count` connections of the database of
// `params` wait for a lock, so that processes started together really meet; returns how
// many were seen waiting last.
inline int WaitForLockWaiters(const TConnectionParams& params, int count)
{
    QSqlQuery waiting(Connect(params));
    int blocked = 0;
    for (int tries = 0; tries < 1200 && blocked < count; ++tries) {
        QTest::qWait(50);
        if (waiting.exec(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                        "and wait_event_type='Lock'"))
            && waiting.next())
            blocked = waiting.value(0).toInt();
    }
    return blocked;
}

}  // namespace TestDb
