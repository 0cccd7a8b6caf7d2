#pragma once
#include "admin/CliCommand.h"

// `norvale-cli server-roles setup`: on a server database, lets PostgreSQL itself enforce
// each user's rights (a login role per user, the rights groups' table rights as grants,
// the region scope as row policies; see core/ServerRoles.h). Run by an administrator
// through the owner role of the database; running it again refreshes everything.
class TCliServerRolesCommand : public TCliCommand {
public:
    TCliServerRolesCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
    QString UnknownArgumentText(const QString& argument) const override;
};
