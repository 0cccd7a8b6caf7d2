#pragma once
#include <QSqlDatabase>
#include <QString>

// How to reach a business database: an SQLite file (file mode, the embedded default)
// or a PostgreSQL server (server mode) named by a libpq conninfo text
// ("host=… port=… dbname=… user=…"). The password is never kept here unless the
// caller put it into the conninfo; libpq reads ~/.pgpass and PGPASSWORD itself.
struct TConnectionParams {
    bool FileMode = true;
    QString File;      // file mode
    QString ConnInfo;  // server mode
    // Session settings of server mode, set after every connect (a reconnect too): how
    // long an interactive statement may run and wait for a lock, in milliseconds
    // (0: no limit). Long jobs (recompute, backup) set their own for their run.
    int StatementTimeoutMs = 0;
    int LockTimeoutMs = 5000;
    // Server mode where every user connects with his own role ("nv_" + login name) and
    // the password he types at the login: the workstation keeps no password, and
    // nothing connects before the login.
    bool UserRoles = false;

    static TConnectionParams SQLite(const QString& file);
    static TConnectionParams Postgres(const QString& conninfo);
    // These parameters with the role of `login` and his password (for this run only)
    // in place of any user and password of the conninfo.
    TConnectionParams AsUserRole(const QString& login, const QString& password) const;

    // A text naming the database for messages and logs (never contains a password).
    QString Describe() const;
};

// Opens a new Qt connection named `connectionName` for `params`. For SQLite the file
// must already be an SQLite database unless `create` is set; foreign keys, WAL and a
// busy timeout are switched on. For PostgreSQL the client encoding is UTF8.
// Returns an open database, or an invalid/closed one with `error` set.
QSqlDatabase OpenConnection(const TConnectionParams& params, const QString& connectionName, QString* error,
                            bool create = false);

// A second connection named `connectionName` to the database of the open connection
// `sourceConnectionName`, with the same session settings, for a long read or for
// another thread (call it in the thread that will use the connection; Qt connections
// belong to the thread that made them). An SQLite database in memory cannot be reached
// twice: the result is then invalid with `error` set. RemoveConnection() ends it.
QSqlDatabase CloneConnection(const QString& sourceConnectionName, const QString& connectionName, QString* error);
// Closes and forgets a connection made by CloneConnection (nothing when unknown).
void RemoveConnection(const QString& connectionName);
// A connection name not used so far in this process (prefix + a counter).
QString UniqueConnectionName(const QString& prefix);

// The key=value pairs of a libpq conninfo text (values may be single-quoted with
// backslash escapes), in order.
QList<QPair<QString, QString>> ParseConnInfo(const QString& text);

// The seconds libpq waits for a server to answer a connect when the conninfo names no
// connect_timeout, and the application_name given when it names none ("Norvale" and
// the workstation's name).
constexpr int DefaultConnectTimeout = 10;
QString DefaultApplicationName();
// The conninfo with libpq's defaults of this program added (connect_timeout,
// application_name) where it names none.
QString WithConnInfoDefaults(const QString& connInfo);
// One conninfo value in single quotes, backslash and quote escaped (libpq's rule).
QString QuoteConnInfoValue(const QString& value);

// --- a lost connection ---
// A connection is lost when the server closed it (a restart, a network failure: libpq
// reports the connection broken after a failed statement) or, in file mode, when the
// database file is gone or has become read-only. The first statement that finds it so
// reconnects once on its own (the session settings are set again); when that fails
// the user is asked ("重新连接" / "取消") until it succeeds or he gives up. While it
// stays down every statement fails at once with ConnectionLostText and asks again.
// Only what is safe to run again runs again: a read, or a write outside any
// transaction. A transaction the loss cut off fails as a whole (the server rolled it
// back); the window keeps its data and the user saves again.
QString ConnectionLostText(const QSqlDatabase& db);
// True when `db` was lost (see above); nothing is sent to the server.
bool ConnectionLost(const QSqlDatabase& db);
// Opens `db` again (every copy of the handle, every dataset on it, goes on with the new
// connection) and sets its session settings again. False with `error`.
bool ReconnectConnection(QSqlDatabase db, QString* error);
// Before a statement: true when `db` is usable; when it is lost, tries to restore it as
// said above (the user may be asked). False with `error` the text of the loss.
bool EnsureConnection(QSqlDatabase db, QString* error);
// After a failed statement: true when the connection had been lost and is open again,
// so that the statement may run again when `retrySafe`. False when the connection is
// not lost (the failure is the statement's own; `error` unchanged) or could not be
// restored, or the statement runs inside a transaction (`error` then tells the loss).
bool RecoverConnection(QSqlDatabase db, QString* error);

// True when `file` exists and starts with the SQLite header (nothing is written). The
// file of a database open in this process is known without opening it.
bool LooksLikeSQLiteFile(const QString& file);
