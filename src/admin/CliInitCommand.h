#pragma once
#include "admin/CliCommand.h"

// `norvale-cli init [--admin-password PW]`: a new database (tables, indexes, base data,
// the lunar calendar and the administrator manager) through DatabaseSetup. A file
// that is not a new or empty SQLite database is left byte for byte as it was.
class TCliInitCommand : public TCliCommand {
public:
    TCliInitCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;

private:
    // The administrator's password from the option, NORVALE_PASSWORD or the prompt
    // (asked twice); ExitOk or the exit code after the message.
    int adminPassword(TCliContext& context, const QCommandLineParser& parser, QString* password) const;
    // SQLite: only a new or empty file, or one that holds no tables yet. Sets *created
    // when the file does not exist yet.
    int checkFile(TCliContext& context, bool* created) const;
};
