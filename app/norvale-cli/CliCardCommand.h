#pragma once
#include "admin/CliCommand.h"

// `norvale-cli card code NUMBER` and `norvale-cli card track NUMBER`: what a member
// card carries for the card reader. `code` prints the four-digit check code of the
// number, `track` the text to write on the card's track (number, "=", check code).
// Needs no database.
class TCliCardCommand : public TCliCommand {
public:
    TCliCardCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
