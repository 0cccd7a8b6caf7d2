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
    QStringList Lines() const { return Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs norvale-cli in-process on the database of `params` as `user` with `command` (the
// command's name and its arguments); standard input holds `input`. The password is
// handed over in a file (--password-file).
TCliResult RunCli(const TConnectionParams& params, const QStringList& command,
                  const QString& user = QStringLiteral("manager"), const QString& password = QStringLiteral("secret"),
                  const QByteArray& input = QByteArray());

}  // namespace TestDb
