#pragma once
#include "admin/CliCommand.h"

// `norvale-cli find`: the rows the quick-find bar of the main window would find — the
// same SQL builder and scope — written as tab-separated text, CSV or .xlsx.
class TCliFindCommand : public TCliCommand {
public:
    TCliFindCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
