#pragma once
#include "core/ConnectionParams.h"

#include <QString>
#include <QStringList>

namespace TestDb {

// What a run of norvale-cli gave: its exit code and what it wrote.
struct TCliResult {
    int Code = -1;
    QString Out;
    QString Err;
};

// Runs norvale-cli on the database of `params` as the manager (password "secret") with
// `command` (the command's name and its arguments), with empty input.
TCliResult RunCli(const TConnectionParams& params, const QStringList& command);

}  // namespace TestDb
