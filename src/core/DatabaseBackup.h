#pragma once
#include "core/ConnectionParams.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

// Copies the business database to a file while it stays in use.
//   SQLite: the online backup of SQLite, page by page from the open connection, so the
//   copy is consistent even while other connections read and write the file.
//   PostgreSQL: pg_dump in its custom format (-Fc). A password in the conninfo is
//   handed to pg_dump through its environment, never on its command line.
// Either way the copy is written through TSafeFileWriter (SafeFile.h): the source's
// files and their companions, targets that are no regular files and missing folders
// are refused; an existing backup is replaced only by a complete copy, and a failed
// backup leaves no file behind. New backup files are readable by their owner only.
class TDatabaseBackup {
public:
    // Progress in percent (0..100); optional. PostgreSQL: by the tables pg_dump has
    // dumped, when Backup() could count them.
    std::function<void(int percent)> Progress;

    // Backs up the database reached by `db` (SQLite) or `params` (PostgreSQL) to `file`.
    // False with LastError() set; the failure is also written to the daily log.
    bool Backup(const QSqlDatabase& db, const TConnectionParams& params, const QString& file);
    bool BackupSQLite(const QSqlDatabase& db, const QString& file);
    bool BackupPostgres(const TConnectionParams& params, const QString& file);

    QString LastError() const { return FLastError; }

    // The pg_dump program to run: the newest /usr/lib/postgresql/<n>/bin/pg_dump, else
    // the one on PATH; empty when there is none. NORVALE_PG_DUMP overrides both.
    static QString PgDumpProgram();

private:
    bool fail(const QString& operation, const QString& error);
    QString FLastError;
    int FTableCount = 0;  // of the database Backup() copies: the scale of pg_dump's progress
};
