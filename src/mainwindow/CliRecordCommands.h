#pragma once
#include "admin/CliCommand.h"

// norvale-cli commands on the main window's record operations, without windows
// (TRecordOperations): they live here because the operations do. RegisterRecordCommands
// adds them to TCliRunner; norvale-cli's main calls it.
//
//   transfer --to REGION [--prefix P] (--from REGION | --customer CODE …)
//       moves customers to another region and/or number range, each customer (with
//       its detail rows, through the cascading keys) in one transaction.
//   batch-update --field F (--set V | --replace OLD --with NEW [--whole] [--case-sensitive]
//                | --add-prefix P | --add-suffix S) [--table T] [--region R] [--sub-regions]
//                [--where CONDITION]
//       changes one column of every row the list would show, in one transaction.
class TCliTransferCommand : public TCliCommand {
public:
    TCliTransferCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};

class TCliBatchUpdateCommand : public TCliCommand {
public:
    TCliBatchUpdateCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};

// Adds the commands to TCliRunner (once, however often it is called).
void RegisterRecordCommands();
