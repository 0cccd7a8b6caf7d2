#pragma once
#include "core/ConnectionParams.h"

#include <QString>
#include <functional>

// Creating a working database in one call: the schema, the seed, the calendar, the
// administrator and, when asked, demo data. Used by the first start of the program.
namespace DatabaseSetup {
using TProgress = std::function<void(const QString& step, int percent)>;
// Creates (or completes) the database of `params`. A file or server database that
// holds tables but is not a Norvale database is refused and left untouched.
bool Create(const TConnectionParams& params, const QString& adminPassword, qint64 demoCustomers,
            const TProgress& progress, QString* error);
}  // namespace DatabaseSetup
