#pragma once
#include "admin/CliCommand.h"

// `norvale-cli demo --customers N [--seed S]` (also `demo N`): demo customers with their
// regions, staff, family members, sales and follow-ups; the same seed gives the same
// data. For administrators, on a database without customers.
class TCliDemoCommand : public TCliCommand {
public:
    TCliDemoCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
    QString UnknownArgumentText(const QString& argument) const override;
};
