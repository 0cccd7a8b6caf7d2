#pragma once
#include "admin/CliCommand.h"

// `norvale-cli copy --to-db FILE | --to-pg CONNINFO [--replace]`: copies the whole
// database (the one of --db or --pg) to a new SQLite file or PostgreSQL database and
// prints the row count and checksum of every table on both sides. For administrators.
class TCliCopyCommand : public TCliCommand {
public:
    TCliCopyCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
