#pragma once
#include "admin/CliCommand.h"

// `norvale-cli list`: the rows the main window would show for a table view and a
// region — the same SQL builder, scope and row limit — written as tab-separated text,
// CSV or .xlsx.
class TCliListCommand : public TCliCommand {
public:
    TCliListCommand();

    // A condition that stays inside the parentheses it is put in: brackets balance
    // outside string literals, and it holds no ";" or "--" there. A condition that
    // could close the bracket would get around the region and scope filters.
    static bool IsSelfContainedCondition(const QString& condition);

    // The overview shows list and find together: find adds the description.
    QString Usage() const override;

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
