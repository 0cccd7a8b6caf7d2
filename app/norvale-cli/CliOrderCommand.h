#pragma once
#include "admin/CliCommand.h"

// `norvale-cli order list|add|state|return`: the orders of the order window for scripts.
//   list   [--customer-card C] [--from D] [--to D] [--state S] [--bill N]: the orders
//          as tab-separated lines after a line of column names;
//   add    --card C --item NAME:QTY[:gift|:redeem] … [--memo T]: takes and saves a new
//          order for the customer with that card (points by the installation's formula);
//          writes its number;
//   state  --bill N --to completed|cancelled|pending: completes, cancels or restores;
//   return --bill N --line NAME:QTY … [--exchange]: returns (or exchanges) units of a
//          completed order's lines.
// Every action needs the orders right (SYS.OTHER.BILL).
class TCliOrderCommand : public TCliCommand {
public:
    TCliOrderCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;

private:
    int list(TCliContext& context, const QCommandLineParser& parser);
    int add(TCliContext& context, const QCommandLineParser& parser);
    int state(TCliContext& context, const QCommandLineParser& parser);
    int giveBack(TCliContext& context, const QCommandLineParser& parser);
};
