#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// Failed logins counted per login name in the table t_loginfail (login_name,
// fail_count, last_fail), so that the count holds across processes and workstations.
// After FreeAttempts failures in a row a name must wait before its password is
// checked again: FirstDelaySeconds after the last failure, doubling with every
// further failure, at most MaxDelaySeconds. A successful login and the
// administrator's unlock clear the count.
//
// Names that are no login are counted as well, so that guessing names is slowed
// down too. The table stays small: a name whose last failure is older than
// ForgetAfterSeconds starts anew and its row is removed, and beyond MaxRows rows
// the oldest rows of names that are no login go first.
//
// An attempt is counted before its password is checked (Reserve): the password of an
// attempt that could not be counted is not checked. A successful check clears the count.
//
// The caller gives the time (the login's clock), so that the rules can be tried
// without waiting. A table that cannot be read holds no one back; errors go to the
// daily log.
class TLoginThrottle {
public:
    static constexpr int FreeAttempts = 5;
    static constexpr int FirstDelaySeconds = 5;
    static constexpr int MaxDelaySeconds = 15 * 60;
    static constexpr int ForgetAfterSeconds = 24 * 60 * 60;
    static constexpr int DefaultMaxRows = 10000;
    static constexpr int KeyLength = 50;  // the length of emp_code: longer names are cut

    explicit TLoginThrottle(const QSqlDatabase& db);

    // Rows kept at most (beyond them the oldest names that are no login go).
    int MaxRows = DefaultMaxRows;

    // The wait after `failCount` failures in a row; 0 below FreeAttempts.
    static int DelaySeconds(int failCount);
    // "登录失败次数过多，请在N秒后再试。"
    static QString WaitMessage(int seconds);

    // Seconds `loginName` must still wait at `now`; 0 when it may try.
    int SecondsToWait(const QString& loginName, const QDateTime& now);

    // What Reserve came to.
    enum class TReservation {
        Reserved,  // the attempt is counted as a failure: check the password, Clear on success
        Refused,   // the name must wait: refuse the attempt unchecked
        Failed,    // the table could not be written: the attempt is not held back
    };
    // Takes one attempt of `loginName` at `now` before its password is checked: one
    // statement counts it as a failure only while the name may try (fewer than
    // FreeAttempts failures, or the wait after the last one is over), so that attempts
    // made at once by many processes are let through no more often than attempts made
    // one after the other. *failures gets the failures in a row counting this one.
    TReservation Reserve(const QString& loginName, const QDateTime& now, int* failures = nullptr);
    // Counts one failure at `now`; returns the failures in a row, -1 when the count
    // could not be written.
    int RecordFailure(const QString& loginName, const QDateTime& now);
    // The failures in a row of `loginName` (0 when none), -1 on a database error.
    int FailCount(const QString& loginName);
    // Forgets the failures of `loginName`. False on a database error; *cleared tells
    // whether there were any.
    bool Clear(const QString& loginName, bool* cleared = nullptr);

private:
    bool prune(const QDateTime& now);

    QSqlDatabase FDb;
};
