#pragma once
#include <QString>

class QSqlError;

// A database that another program holds locked: SQLite answers "database is locked"
// once its busy timeout (ConnectionParams: a few seconds) has passed, PostgreSQL
// "lock not available" once lock_timeout has. Such a failure is told to the user as
// Message instead of the engine's bare text, and remembered for the process, so that
// norvale-cli can end any command it stopped with that message.
namespace DatabaseBusy {

inline const QString Message = QStringLiteral("数据库正被其他程序使用，请稍后再试。");

// How long a statement waits for another connection's lock before it fails.
constexpr int WaitMs = 5000;

// True for a lock held by someone else (SQLite SQLITE_BUSY/SQLITE_LOCKED,
// PostgreSQL lock_not_available and deadlock_detected). Remembers it (Seen()).
bool IsBusy(const QSqlError& error);
// The same for an SQLite result code (the demo loader talks to SQLite directly).
bool IsBusyCode(int sqliteResultCode);
// The text of a failure for messages and the log: Message followed by the engine's
// text in brackets when the database is locked, else the engine's text.
QString Text(const QSqlError& error);

// Whether a locked database stopped something since the last Clear().
bool Seen();
void Clear();

}  // namespace DatabaseBusy
