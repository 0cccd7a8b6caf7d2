#pragma once
#include <QString>
#include <functional>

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

// A statement that has to wait for another connection's work (a save waiting for a
// recount of its customer) tells the window, which shows WaitingText while it waits.
inline const QString WaitingText = QStringLiteral("正在等待其他用户的统计完成，请稍候……");
// How long such a wait may take before it fails: a recount of every customer. Only
// where the wait is shown; elsewhere (norvale-cli) the statement fails after WaitMs.
constexpr int LongWaitMs = 600000;
// `text` is shown while waiting; an empty text ends the wait. Set by the main window
// (nothing is shown without it); may be called from any thread.
using TWaitNotice = std::function<void(const QString& text)>;
void SetWaitNotice(TWaitNotice notice);
void NoticeWait(const QString& text);
bool WaitIsShown();  // whether a notice is set

}  // namespace DatabaseBusy
