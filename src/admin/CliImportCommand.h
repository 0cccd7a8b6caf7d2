#pragma once
#include "admin/CliCommand.h"

// `norvale-cli import FILE [--map COL=FIELD,...] [--region CODE] [--dedup cm_name,cm_tel]
// [--mode add|skip|append]`: imports customers and their purchases from the first sheet
// of a spreadsheet file, like the import wizard; `import --undo-last` removes what the
// last import created. Needs the right to add customers.
class TCliImportCommand : public TCliCommand {
public:
    TCliImportCommand();

protected:
    bool TakesArguments() const override { return true; }
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
