#include "DatabaseBusy.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSqlError>

namespace {

QAtomicInt gSeen;
QMutex gNoticeLock;
DatabaseBusy::TWaitNotice& waitNotice()
{
    static DatabaseBusy::TWaitNotice notice;
    return notice;
}

}  // namespace

namespace DatabaseBusy {

bool IsBusyCode(int sqliteResultCode)
{
    // The primary code sits in the low byte of an extended one (SQLITE_BUSY_SNAPSHOT …).
    const int primary = sqliteResultCode & 0xff;
    const bool busy = primary == 5 || primary == 6;  // SQLITE_BUSY, SQLITE_LOCKED
    if (busy)
        gSeen.storeRelaxed(1);
    return busy;
}

bool IsBusy(const QSqlError& error)
{
    if (error.type() == QSqlError::NoError)
        return false;
    const QString code = error.nativeErrorCode().trimmed();
    // SQLite gives its result code (at most four digits), PostgreSQL a five-character
    // SQLSTATE.
    bool number = false;
    const int value = code.toInt(&number);
    if (number && code.size() <= 4 && IsBusyCode(value))
        return true;
    // PostgreSQL: lock_timeout, NOWAIT and deadlocks.
    if (code == QLatin1String("55P03") || code == QLatin1String("40P01")) {
        gSeen.storeRelaxed(1);
        return true;
    }
    // A driver that gives no code still gives SQLite's text.
    const QString text = error.databaseText();
    if (text.contains(QLatin1String("database is locked")) || text.contains(QLatin1String("database table is locked"))) {
        gSeen.storeRelaxed(1);
        return true;
    }
    return false;
}

QString Text(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    if (!IsBusy(error))
        return text;
    return Message + QStringLiteral("（") + text + QStringLiteral("）");
}

bool Seen()
{
    return gSeen.loadRelaxed() != 0;
}

void Clear()
{
    gSeen.storeRelaxed(0);
}

void SetWaitNotice(TWaitNotice notice)
{
    QMutexLocker lock(&gNoticeLock);
    waitNotice() = std::move(notice);
}

bool WaitIsShown()
{
    QMutexLocker lock(&gNoticeLock);
    return static_cast<bool>(waitNotice());
}

void NoticeWait(const QString& text)
{
    TWaitNotice notice;
    {
        QMutexLocker lock(&gNoticeLock);
        notice = waitNotice();
    }
    if (notice)
        notice(text);
}

}  // namespace DatabaseBusy
