#pragma once
#include "admin/CliCommand.h"

// `norvale-cli layout export [DIR]`: TableInfo and Dictionary into DIR/TableInfo.tmp and
// DIR/Dictionary.tmp (default: the data folder), as "录入界面导出" does.
// `layout script DIR --engine sqlite|postgres [--out FILE]`: the update script of the
// (edited) export files of DIR, written to FILE (default DIR/inputorder.sql) or, with
// "--out -", to the output.
// `layout apply FILE`: runs such a script on the database in one transaction; columns
// that are there already are skipped (the only runner for the SQLite form).
// For administrators.
class TCliLayoutCommand : public TCliCommand {
public:
    TCliLayoutCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;

private:
    int exportFiles(TCliContext& context, const QString& folder);
    int script(TCliContext& context, const QString& folder, const QString& engine, const QString& out);
    int apply(TCliContext& context, const QString& file);
};
