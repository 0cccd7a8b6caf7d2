/*
 * Keeps failed-login counts per name in t_loginfail, using prepared statements that all pass
 * through run, which logs any error together with its SQL. Reserve runs before a password check.
 * It is one upsert that counts the attempt and, through its where clause, leaves the row alone
 * while the DelaySeconds wait is not over; the returned row tells which happened. SecondsToWait
 * reads the same row to say how long is left, RecordFailure counts without the wait test,
 * FailCount reads the count and Clear deletes the row. After a counted attempt, prune removes
 * expired rows and trims the table towards MaxRows.
 */
#include "LoginThrottle.h"

#include "Log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Times are stored and compared in SQL as text in this one format. The fixed-width fields run from
// year down to second, so text order is time order and plain < and <= work on them.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString timeText(const QDateTime& t)
{
    return t.toString(kTimeFormat);
}

// last_fail as read: a timestamp on PostgreSQL, the text written on SQLite.
QDateTime timeOf(const QVariant& v)
{
    // PostgreSQL hands back a real timestamp. Anything else is read as the text written by
    // timeText.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    // The text is cut to 19 characters, the length of kTimeFormat's output, so anything after the
    // seconds is ignored. Text that cannot be parsed gives an invalid QDateTime, which
    // SecondsToWait treats as no wait.
    return QDateTime::fromString(v.toString().left(19), kTimeFormat);
}

QString keyOf(const QString& loginName)
{
    // Names longer than KeyLength share the row of their first KeyLength characters. Every method
    // uses this key, so all of them read and write the same row.
    return loginName.left(TLoginThrottle::KeyLength);
}

// Values are bound by position, in the order of `values`. A failed prepare or exec is logged under
// the operation name with the statement, and only false reaches the caller, who decides what the
// failure means.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& values, const char* operation)
{
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        WriteLog(QStringLiteral("TLoginThrottle.") + QLatin1String(operation) + QStringLiteral(": ")
                 + q.lastError().text() + QStringLiteral("\r\n") + sql);
    return ok;
}

}  // namespace

TLoginThrottle::TLoginThrottle(const QSqlDatabase& db)
    : FDb(db)
{
}

// Worked with FreeAttempts 5 and FirstDelaySeconds 5: 4 failures give 0, 5 give 5, 6 give 10, 12
// give 640, and 13 double to 1280, which is cut to MaxDelaySeconds. The loop stops doubling once
// the cap is reached, so a huge failCount cannot overflow delay.
int TLoginThrottle::DelaySeconds(int failCount)
{
    if (failCount < FreeAttempts)
        return 0;
    int delay = FirstDelaySeconds;
    for (int i = FreeAttempts; i < failCount && delay < MaxDelaySeconds; ++i)
        delay *= 2;
    return qMin(delay, MaxDelaySeconds);
}

QString TLoginThrottle::WaitMessage(int seconds)
{
    return QStringLiteral("登录失败次数过多，请在%1秒后再试。").arg(seconds);
}

// The remaining wait is rounded up to whole seconds. With 5 failures and the last one 3.2 s before
// now, ms is 1800 and the result is 2. If the row cannot be read or there is no row, the result is
// 0.
int TLoginThrottle::SecondsToWait(const QString& loginName, const QDateTime& now)
{
    QSqlQuery q(FDb);
    if (!run(q, QStringLiteral("select fail_count, last_fail from t_loginfail where login_name = ?"),
             {keyOf(loginName)}, "SecondsToWait")
        || !q.next())
        return 0;
    const int delay = DelaySeconds(q.value(0).toInt());
    const QDateTime last = timeOf(q.value(1));
    // A row older than ForgetAfterSeconds imposes no wait even before prune removes it, because
    // the next failure restarts its count at 1.
    if (delay == 0 || !last.isValid() || last.secsTo(now) >= ForgetAfterSeconds)
        return 0;
    const qint64 ms = now.msecsTo(last.addSecs(delay));
    if (ms <= 0)
        return 0;
    // A clock that went back is no reason to wait longer than the rule says.
    return int(qMin<qint64>((ms + 999) / 1000, delay));
}

TLoginThrottle::TReservation TLoginThrottle::Reserve(const QString& loginName, const QDateTime& now, int* failures)
{
    // Stays -1 unless the attempt is actually counted.
    if (failures)
        *failures = -1;
    const QString forgotten = timeText(now.addSecs(-ForgetAfterSeconds));
    // May the stored row try at `now`? Below FreeAttempts always; from there on when the
    // last failure lies at least the wait of its count back (the waits are few: one
    // bound parameter per count, the last one standing for every higher count).
    QString mayTry = QStringLiteral("t_loginfail.fail_count < %1 or t_loginfail.last_fail < ?").arg(FreeAttempts);
    // The order of the bound values matters. The key and `now` fill the insert values, the first
    // `forgotten` fills the reset case, and the second fills mayTry's `last_fail < ?`, so an
    // expired row may always try. One value per count is then appended below.
    QVariantList values {keyOf(loginName), timeText(now), forgotten, forgotten};
    // Worked: counts 5 to 12 each get `fail_count = n and last_fail <= now - DelaySeconds(n)`. At
    // 13, DelaySeconds reaches the cap, so that clause uses >= and the loop ends, nine clauses in
    // all. The <= lets a try exactly at the end of the wait through, matching SecondsToWait
    // returning 0 when ms is 0.
    for (int count = FreeAttempts;; ++count) {
        const int delay = DelaySeconds(count);
        const bool last = delay >= MaxDelaySeconds;
        mayTry += QStringLiteral(" or (t_loginfail.fail_count %1 %2 and t_loginfail.last_fail <= ?)")
                      .arg(last ? QStringLiteral(">=") : QStringLiteral("="))
                      .arg(count);
        values << timeText(now.addSecs(-delay));
        if (last)
            break;
    }
    // One statement: the row is counted, or left alone when the name must wait, however
    // many workstations try at once (the row count decides).
    QSqlQuery q(FDb);
    // A new name is always inserted with count 1. On a conflict the update runs only where mayTry
    // holds, and a row whose last failure is older than `forgotten` starts again at 1. When mayTry
    // rejects the row, nothing is written and no row is returned.
    if (!run(q,
             QStringLiteral("insert into t_loginfail (login_name, fail_count, last_fail) values (?, 1, ?) "
                            "on conflict (login_name) do update set "
                            "fail_count = case when t_loginfail.last_fail < ? then 1 "
                            "else t_loginfail.fail_count + 1 end, "
                            "last_fail = excluded.last_fail where ")
                 + mayTry + QStringLiteral(" returning fail_count"),
             values, "Reserve"))
        return TReservation::Failed;
    // No returned row means the where clause held the row back, so the name must wait.
    if (!q.next()) {
        q.finish();
        return TReservation::Refused;
    }
    if (failures)
        *failures = q.value(0).toInt();
    // Ends this statement before prune runs its own statements on the same connection.
    q.finish();
    // Pruning runs only after a counted attempt, and its outcome does not change the result.
    prune(now);
    return TReservation::Reserved;
}

// Unlike Reserve, this counts without any wait test, so it also raises the count of a name that is
// still waiting.
int TLoginThrottle::RecordFailure(const QString& loginName, const QDateTime& now)
{
    const QString key = keyOf(loginName);
    const QString at = timeText(now);
    const QString forgotten = timeText(now.addSecs(-ForgetAfterSeconds));
    // One statement, so that two workstations failing at once both count.
    QSqlQuery q(FDb);
    if (!run(q,
             QStringLiteral("insert into t_loginfail (login_name, fail_count, last_fail) values (?, 1, ?) "
                            "on conflict (login_name) do update set "
                            "fail_count = case when t_loginfail.last_fail < ? then 1 "
                            "else t_loginfail.fail_count + 1 end, "
                            "last_fail = excluded.last_fail"),
             {key, at, forgotten}, "RecordFailure"))
        return -1;
    prune(now);
    // The count is read back in a second statement, so it may already include failures from other
    // workstations. A -1 from FailCount is passed on.
    return FailCount(loginName);
}

// First deletes rows expired at `now`. Then, if more than MaxRows remain, it deletes the excess
// from the oldest rows whose name is not an emp_code in emp_info, with ties broken by name. The
// second step never removes names that are logins, so those alone can keep the table above
// MaxRows.
bool TLoginThrottle::prune(const QDateTime& now)
{
    QSqlQuery old(FDb);
    if (!run(old, QStringLiteral("delete from t_loginfail where last_fail < ?"),
             {timeText(now.addSecs(-ForgetAfterSeconds))}, "RecordFailure"))
        return false;
    QSqlQuery count(FDb);
    if (!run(count, QStringLiteral("select count(*) from t_loginfail"), {}, "RecordFailure") || !count.next())
        return false;
    const int excess = count.value(0).toInt() - MaxRows;
    if (excess <= 0)
        return true;
    QSqlQuery cut(FDb);
    return run(cut,
               QStringLiteral("delete from t_loginfail where login_name in (select f.login_name from t_loginfail f "
                              "where not exists (select 1 from emp_info e where e.emp_code = f.login_name) "
                              "order by f.last_fail, f.login_name limit ?)"),
               {excess}, "RecordFailure");
}

int TLoginThrottle::FailCount(const QString& loginName)
{
    QSqlQuery q(FDb);
    if (!run(q, QStringLiteral("select fail_count from t_loginfail where login_name = ?"), {keyOf(loginName)},
             "FailCount"))
        return -1;
    // No row means no failures: 0, which is distinct from -1 for a failed query.
    return q.next() ? q.value(0).toInt() : 0;
}

bool TLoginThrottle::Clear(const QString& loginName, bool* cleared)
{
    QSqlQuery q(FDb);
    const bool ok =
        run(q, QStringLiteral("delete from t_loginfail where login_name = ?"), {keyOf(loginName)}, "Clear");
    if (cleared)
        *cleared = ok && q.numRowsAffected() > 0;
    return ok;
}
