#pragma once
#include "admin/CliCommand.h"

// `norvale-cli recompute [--region CODE] [--customer ID]`: recomputes totals, points and
// member levels like 重新统计 of the main menu; the whole company without a region.
// For administrators.
class TCliRecomputeCommand : public TCliCommand {
public:
    TCliRecomputeCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
