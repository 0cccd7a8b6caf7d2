#pragma once
#include "admin/CliCommand.h"

// `norvale-cli init [--admin-password PW]`: a new database (tables, indexes, base data,
// the lunar calendar and the administrator manager) through DatabaseSetup, in one
// transaction. A file that is not a new or empty SQLite database is left byte for
// byte as it was; one an interrupted set-up left unfinished is finished.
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
    // SQLite: only a new or empty file, one that holds no tables yet, or a Norvale
    // database an interrupted set-up left without any user (init finishes it). Sets
    // *created when the file does not exist yet.
    int checkFile(TCliContext& context, bool* created) const;
};
