#pragma once
#include "admin/CliCommand.h"

// `norvale-cli mail settings|send`: e-mail for scheduled jobs (birthday greetings).
// `settings` writes the mail settings of this machine (the password read from standard
// input, never from the command line); `send` mails addresses (--to) or the customers of
// a filter (--field/--op/--value as in `list`), plain text (--text) or an HTML page with
// its pictures (--html), with attachments (--attach), and records a follow-up ("邮件")
// for every customer whose mail the server accepted.
class TCliMailCommand : public TCliCommand {
public:
    TCliMailCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
