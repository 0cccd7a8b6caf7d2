#pragma once
#include "admin/CliCommand.h"

// `norvale-cli sheet FILE`: prints the first sheet of a spreadsheet file (.xls, .xlsx,
// .ods, .csv) as tab-separated lines, every line across all used columns, cells as the
// import sees them (dates "yyyy-MM-dd"). Needs no database and no login.
class TCliSheetCommand : public TCliCommand {
public:
    TCliSheetCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
    QString UnknownArgumentText(const QString& argument) const override;
};
