#pragma once
#include "admin/CliCommand.h"

// `norvale-cli unlock-login NAME`: forgets the failed logins of a login name, so that
// it need not wait before its next attempt (the count of TLoginThrottle). For
// administrators.
class TCliUnlockLoginCommand : public TCliCommand {
public:
    TCliUnlockLoginCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
    QString UnknownArgumentText(const QString& argument) const override;
};
