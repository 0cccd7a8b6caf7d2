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

    static TConnectionParams SQLite(const QString& file);
    static TConnectionParams Postgres(const QString& conninfo);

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

// True when `file` exists and starts with the SQLite header (nothing is written).
bool LooksLikeSQLiteFile(const QString& file);
