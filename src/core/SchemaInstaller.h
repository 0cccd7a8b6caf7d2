#pragma once
#include "ConnectionParams.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <functional>

class TDBClass;

struct TInstallOptions {
    QString AdminPassword;       // password of the user "manager"; empty = empty password
    bool WithCalendar = true;    // fill CNDate 1901-01-01 … 2100-12-31
    std::function<void(const QString& step, int percent)> Progress;  // optional
};

// One versioned step: its number, its name (the file name without ".sql") and its
// statements separated by lines holding only "GO".
struct TSchemaStep {
    int Version = 0;
    QString Name;
    QString Sql;
};

// Creates and upgrades the business database from the versioned steps kept in db/
// (compiled in as resources): db/<engine>/NNN_name.sql for the schema of each
// engine and db/seed/NNN_name.sql for the seed rows shared by both. Schema and seed
// share one numbering (schema 001–099, seed 100 and up). Each step runs in one
// transaction and is recorded in schema_version, so running again applies only the
// missing steps. Install writes the steps, the calendar and the administrator in one
// transaction, so a set-up cut short leaves the database as it was.
class TSchemaInstaller {
public:
    // The newest version the program knows.
    static int LatestVersion();
    // The version recorded in the database, 0 for an empty database, -1 when the
    // database holds tables but is not a Norvale database, Unreadable when its tables
    // could not be read (not open, the connection lost; `error` gets the driver's error).
    static constexpr int Unreadable = -2;
    static int InstalledVersion(const QSqlDatabase& db, QSqlError* error = nullptr);
    static bool Install(const QSqlDatabase& db, TDBClass* dialect, const TInstallOptions& options, QString* error);
    // A Norvale database that an interrupted set-up left without any user (older
    // versions wrote the steps, the calendar and the administrator one after the
    // other). Install on it finishes it.
    static bool IsIncomplete(const QSqlDatabase& db);
    // What the user is told about such a database (`database`: its description).
    static QString IncompleteText(const QString& database);
    // The same with the steps given by the caller instead of the compiled-in ones.
    static bool Install(const QSqlDatabase& db, TDBClass* dialect, const TInstallOptions& options,
                        const QList<TSchemaStep>& steps, QString* error);
    // Only the steps: applies those of `steps` that schema_version does not record, in
    // version order, each in its own transaction. `progress` gets the step name and 0–100.
    static bool ApplySteps(const QSqlDatabase& db, const QList<TSchemaStep>& steps, QString* error,
                           const std::function<void(const QString& step, int percent)>& progress = {});
    // The compiled-in steps for an engine ("sqlite" for file mode, "postgres" for
    // server mode), ordered by version; false with `error` when two files share a number.
    static bool ResourceSteps(bool fileMode, QList<TSchemaStep>* steps, QString* error);
    // The same for the engine of `dialect` (its SchemaStepsFolder, then the seed).
    static bool ResourceSteps(const TDBClass& dialect, QList<TSchemaStep>* steps, QString* error);
    // Fills CNDate for every day of the years [fromYear, toYear] (rows already there are kept).
    // Years outside 1901–2100 give no rows. `progress` gets 0–100.
    static bool FillCalendar(const QSqlDatabase& db, int fromYear, int toYear, QString* error,
                             const std::function<void(int percent)>& progress = {});
    // Makes sure the group "管理员" exists and holds every right of rights_info and "SYS",
    // and that the user "manager" exists in it. A new user gets PasswordHash::Make(password);
    // an existing one gets it only when `password` is not empty.
    static bool EnsureAdministrator(const QSqlDatabase& db, const QString& password, QString* error);
    // The statements of a step text: cut at lines holding only "GO" (any case, blanks
    // around allowed); parts holding nothing but blanks and "--" comments are dropped.
    static QStringList SplitStatements(const QString& sql);
};
