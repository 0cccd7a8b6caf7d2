#pragma once
#include "admin/CliCommand.h"

// `norvale-cli member-score --scheme brightmoor|stonereach --year N [--region CODE]
// [--out FILE]`: the member-score statistics of a point scheme for one year, as the
// member-score view shows them (the prize scheme "brightmoor", the network scheme
// "stonereach"), with the settings of t_parameter.MemberScoreSet. The rows are those
// of the user's customers, of the region's subtree when one is given.
class TCliMemberScoreCommand : public TCliCommand {
public:
    TCliMemberScoreCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
