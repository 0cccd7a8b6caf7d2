#pragma once
#include "admin/CliCommand.h"

// `norvale-cli sms balance|send|reports|replies`: the SMS gateway for scheduled jobs
// (the nightly report download, birthday greetings). `send` takes numbers (--to) or the
// customers of a filter (--field/--op/--value as in `list`) and the text (--text), and
// records what the gateway accepted in smsinfo like the SMS window.
class TCliSmsCommand : public TCliCommand {
public:
    TCliSmsCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
