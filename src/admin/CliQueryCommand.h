#pragma once
#include "admin/CliCommand.h"

// `norvale-cli query`: runs a saved query scheme as its quick-query button does — the
// same parameters (an administrator's as SQL, anybody else's as quoted values) and
// the user's own scope — for lists made on a schedule ("生日在※※天内" with 7). Writes
// the customers as `list` does, or with --count the number a reminder shows.
class TCliQueryCommand : public TCliCommand {
public:
    TCliQueryCommand();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
