#pragma once
#include "core/ConnectionParams.h"

#include <QString>
#include <functional>

// Creating a working database in one call: the schema, the seed, the calendar, the
// administrator and, when asked, demo data. Used by the first start of the program,
// the database chooser and `norvale-cli init`.
namespace DatabaseSetup {
using TProgress = std::function<void(const QString& step, int percent)>;

// What a set-up is asked to do.
struct TRequest {
    QString AdminPassword;
    qint64 DemoCustomers = 0;  // demo customers, added only where there are no customers yet
    // Only a database without the schema: one that holds it already is left as it is
    // instead of completed (except one an interrupted set-up left without any user,
    // which is finished).
    bool NewOnly = false;
    // The share (percent) of the progress the schema takes; the demo data takes the rest.
    int SchemaShare = 50;
    TProgress Progress;
};

// How a set-up ended.
struct TOutcome {
    bool Ok = false;
    // What the database held before: -1 tables of another program, 0 nothing of ours,
    // above 0 the version of an installed schema; TSchemaInstaller::Unreadable (-2)
    // when its tables could not be read (Message says why).
    int FoundVersion = 0;
    // The database was one an interrupted set-up had left without any user.
    bool Completed = false;
    QString Message;  // why it failed
};

// Creates (or, unless NewOnly, completes) the database of `params`. A file or server
// database that holds tables but is not a Norvale database is refused and left untouched.
TOutcome Create(const TConnectionParams& params, const TRequest& request);
bool Create(const TConnectionParams& params, const QString& adminPassword, qint64 demoCustomers,
            const TProgress& progress, QString* error);

// The schema version (as TOutcome::FoundVersion) of an existing SQLite file, read
// without writing a byte; -2 with *error when the file cannot be read as a database.
// `incomplete`: the file is a Norvale database an interrupted set-up left unfinished.
int ProbeFile(const QString& file, QString* error, bool* incomplete = nullptr);
}  // namespace DatabaseSetup
