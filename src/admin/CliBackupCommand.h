#pragma once
#include "admin/CliCommand.h"

// `norvale-cli backup FILE`: SQLite by the online backup (a consistent copy while the
// database is in use), PostgreSQL by pg_dump -Fc. For administrators.
class TCliBackupCommand : public TCliCommand {
public:
    TCliBackupCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
    QString UnknownArgumentText(const QString& argument) const override;
};
