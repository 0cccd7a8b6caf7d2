#pragma once
#include "ConnectionParams.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class TIniFile;
class TQData;
#include "SchemaUpkeep.h"

// Bringing the data module up and down, without windows.
//
// Create() runs the start sequence and reports each step through
// Splash::SplashProgress:
//     0 "正在初始化系统"
//    10 "正在连接数据库"      connect; on failure ChooseDatabase is asked for another
//                             database until one connects or it gives up (also for
//                             a database an interrupted set-up left without users)
//    20 "正在检查数据库结构"  the missing versioned steps of an older database
//    30 "正在读取系统设置"    LoadSettings
//    40 "正在读取积分设置"    LoadMemberScoreSettings
//    50 "正在建立数据表列表"  record tables, their foreign keys, TableInfos
//    55 "正在创建数据对象"    start-up schema fixes
//    60 "正在创建数据对象"    combo fields without a list
//    65 "正在创建数据对象", "数据对象创建完成"
// A failure from 30 to 50 writes "TQData.Create: " + the step's progress value + " " +
// the error to the log and skips the rest of those steps; the start goes on at 55.
// A failed structure upgrade is logged the same way but the steps after it still run
// (every step rolls back, so the database is as the last program left it).
//
// EndOfRun() closes the connection; in file mode it then copies the database to
// Paths::BackupDir()/ + the database file's name without its extension + yyyyMMdd +
// ".bak" with SQLite's online backup (one file per database and day, a later run of the
// same day replaces it; two databases used on one day keep a copy each) and compacts
// the file (VACUUM). Either failure is logged and leaves the database as it was.
//
// The settings file chooses the database:
//   [Database]
//   Mode=file            (default) DBFile=<path of the SQLite file>
//   Mode=server          Host=, Port=, Database=, User=, SSLMode=, SSLRootCert=,
//                        ConnectTimeout= (seconds, default 10), ApplicationName=
//                        (default "Norvale " + the workstation's name),
//                        StatementTimeout=, LockTimeout= (seconds of an interactive
//                        statement; default none and 5), each optional;
//                        UserRoles=1: every user connects with his own role and the
//                        password he types at the login (User is then not used)
// Unknown keys of [Database] are written to the log.
// The server password is never read from the settings file: libpq takes it from
// ~/.pgpass (or PGPASSFILE) or PGPASSWORD. The command line overrides both modes:
// --db FILE or --pg CONNINFO.
class TStartup {
public:
    explicit TStartup(TQData* data);
    ~TStartup();  // before the data module goes
    TStartup(const TStartup&) = delete;
    TStartup& operator=(const TStartup&) = delete;

    // Asked when connecting failed, with the error text; may change `params` (another
    // file, a new database, a password for this run) and returns true to try again, or
    // false to give up. Without it a failed connection ends Create().
    std::function<bool(TConnectionParams* params, const QString& error)> ChooseDatabase;
    // Server mode: the connect first waits for the server without blocking and asks
    // this about every 50 ms; false stops the wait (the start window's "取消"), which
    // counts as a failed connect. Without it the connect blocks up to ConnectTimeout.
    std::function<bool()> KeepWaiting;
    // Asked when a server database holds nothing of ours (a new database, or a typo in
    // its name) or an interrupted set-up left it without users (`incomplete`): true when
    // it set the database up (asking the user first), which is then connected again;
    // false with `error` (empty: the user said no). Without it such a database is
    // refused like any other that cannot be used (EmptyServerDatabaseText).
    std::function<bool(const TConnectionParams& params, bool incomplete, QString* error)> SetUpServerDatabase;
    static QString EmptyServerDatabaseText(const QString& database);
    // Write the connected file back to [Database] DBFile (off for a --db override).
    bool WriteBackDBFile = true;

    // False only when no database was connected (the user gave up).
    bool Create(const TConnectionParams& params);
    // Own server roles (params.UserRoles): Create() as the role of `login` with his
    // `password`, for the login dialog; nothing is asked. False with *error; *refused
    // when the server answered but the connect failed (a wrong name or password).
    bool CreateAsUser(const TConnectionParams& params, const QString& login, const QString& password, bool* refused,
                      QString* error);
    TSchemaUpkeep* Upkeep() const { return FUpkeep.get(); }
    // Shows the notes of the schema upkeep to the user (through Messages).
    static void ShowUpkeepNotes(const QList<TSchemaUpkeep::TUpkeepNote>& notes);
    // The progress value of the last step reported.
    int LastProgress() const { return FLastProgress; }

    // End of the run (see above). `today` names the backup file. True when everything
    // that was due succeeded.
    bool EndOfRun(const QDate& today = QDate::currentDate());
    // Closes the connection only: no backup, no compaction.
    void Disconnect();
    // How long the end-of-run work waits for another connection's lock.
    int EndOfRunBusyTimeoutMs = 5000;
    // Told the progress of the end-of-run backup in percent (0..100); optional.
    std::function<void(int percent)> BackupProgress;

    // The end-of-run backup of `databaseFile` on `day`.
    static QString DailyBackupFile(const QString& databaseFile, const QDate& day);
    // Online backup of `databaseFile` to `backupFile`, then VACUUM. False with `error`.
    static bool BackupAndCompact(const QString& databaseFile, const QString& backupFile, int busyTimeoutMs,
                                 QString* error, const std::function<void(int)>& progress = {});
    // The manual backup of the open database (file mode: online backup; server mode:
    // pg_dump). False with `error`, which is also logged.
    static bool BackupTo(TQData* data, const QString& file, QString* error,
                         const std::function<void(int)>& progress = {});

    // The database the settings file names. `fileFromCommandLine` / `connInfoFromCommandLine`
    // override it when not empty. In file mode an empty DBFile gives the default database.
    static TConnectionParams ConnectionFromSettings(const TIniFile& ini, const QString& fileFromCommandLine = QString(),
                                                    const QString& connInfoFromCommandLine = QString());
    // The conninfo of [Database] (never a password), every value quoted.
    static QString ServerConnInfo(const TIniFile& ini);
    // True when the settings name no database and the default one does not exist yet,
    // or holds nothing of ours or is unfinished (a first start cut short): the first
    // start of a file-mode installation.
    static bool IsFirstStart(const TIniFile& ini);
    // A conninfo with the password added for this run only (libpq quoting).
    static QString WithPassword(const QString& connInfo, const QString& password);

private:
    void progress(const QString& text, int value);
    bool connectLoop(const TConnectionParams& params);

    TQData* FData;
    std::unique_ptr<TSchemaUpkeep> FUpkeep;
    int FLastProgress = 0;
};
