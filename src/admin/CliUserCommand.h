#pragma once
#include "admin/CliCommand.h"

// `norvale-cli user add LOGIN --name NAME --group CODE --region CODE [--password PW]
// | passwd LOGIN | change LOGIN [--region CODE] [--group CODE] [--name NAME]
// | disable LOGIN | remove LOGIN`: the user administration of the window "用户管理" for
// scripts, with the same rules and bounds (TUserAccounts, TUserBounds). A password not
// given is read from the terminal without echo, twice. For administrators.
class TCliUserCommand : public TCliCommand {
public:
    TCliUserCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
    QString UnknownArgumentText(const QString& argument) const override;

private:
    // The new password from --password or the terminal; false with the exit code.
    static bool newPassword(TCliContext& context, const QCommandLineParser& parser, QString* password, int* exitCode);
};
