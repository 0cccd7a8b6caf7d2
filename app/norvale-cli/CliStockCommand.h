#pragma once
#include "admin/CliCommand.h"

// `norvale-cli stock report [--product TEXT] [--below-minimum]`: the current stock of
// every product (tab-separated, the column names first), as shop scripts read it.
// `stock in|out --product NAME --qty N [--order N]` and `stock check --product NAME
// --qty N --memo TEXT` record goods in, goods out and a stock-taking as the stock
// window does, in the user's store and under the user's code.
class TCliStockCommand : public TCliCommand {
public:
    TCliStockCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;

private:
    int record(TCliContext& context, const QCommandLineParser& parser, const QString& action);
};
