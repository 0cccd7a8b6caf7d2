#pragma once
#include "admin/CliCommand.h"

// `norvale-cli check [--repair]`: the books audit themselves (TBooksCheck). Prints one
// line per difference (kind, what, expected, found, tab-separated) and ends with exit
// status 1 when there is any. `--repair` first sets every customer's totals by the
// recount, then checks. For administrators.
class TCliCheckCommand : public TCliCommand {
public:
    TCliCheckCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
