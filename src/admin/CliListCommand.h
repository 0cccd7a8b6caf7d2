#pragma once
#include "admin/CliCommand.h"

// `norvale-cli list`: the rows the main window would show for a table view and a
// region — the same SQL builder, scope and row limit — written as tab-separated text,
// CSV or .xlsx. Everybody filters with fields, operators and values (--field, --op,
// --value) and sorts by fields (--sort); SQL text (--where, --order) is taken from
// administrators only.
class TCliListCommand : public TCliCommand {
public:
    TCliListCommand();

    // The overview shows list and find together: find adds the description.
    QString Usage() const override;

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
