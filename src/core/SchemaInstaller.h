#pragma once
#include "ConnectionParams.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

class TDBClass;

struct TInstallOptions {
    QString AdminPassword;       // password of the user "manager"; empty = empty password
    bool WithCalendar = true;    // fill CNDate 1901-01-01 … 2100-12-31
    std::function<void(const QString& step, int percent)> Progress;  // optional
};

// Creates and upgrades the business database from the versioned steps kept in db/
// (compiled in as resources): db/<engine>/NNN_name.sql for the schema of each
// engine and db/seed/NNN_name.sql for the seed rows shared by both. Each step runs in
// one transaction and is recorded in schema_version, so running again applies only
// the missing steps. The calendar and the administrator are written after the steps.
class TSchemaInstaller {
public:
    // The newest version the program knows.
    static int LatestVersion();
    // The version recorded in the database, 0 for an empty database, -1 when the
    // database holds tables but is not a Norvale database.
    static int InstalledVersion(const QSqlDatabase& db);
    static bool Install(const QSqlDatabase& db, TDBClass* dialect, const TInstallOptions& options, QString* error);
    // Fills CNDate for every day of the years [fromYear, toYear] (rows already there are kept).
    static bool FillCalendar(const QSqlDatabase& db, int fromYear, int toYear, QString* error);
};
