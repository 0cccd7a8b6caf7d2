#pragma once
#include "admin/CliCommand.h"

// `norvale-cli option list|get NAME|set NAME VALUE`: shows and changes the installation
// options kept in t_option (point scheme, points computed by the database, …). For
// administrators.
class TCliOptionCommand : public TCliCommand {
public:
    TCliOptionCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
    QString UnknownArgumentText(const QString& argument) const override;
};
