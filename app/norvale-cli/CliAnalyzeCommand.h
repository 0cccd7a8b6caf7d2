#pragma once
#include "admin/CliCommand.h"

// `norvale-cli analyze --section 客户分析|销售分析|跟踪分析|服务分析|日志分析
// --by DIMENSION[,…] [--from D --to D] [--region CODE] [--sub-regions]
// [--pivot ROW:COL:DATA] [--out FILE]`: the grouped counts and sums of the analysis page;
// `--section 综合分析 --scheme NAME` runs a predefined scheme.
// The dimensions are the captions of the section's list; the period (from one month
// ago to today unless given) restricts every section but the customers'. The user's
// region and customer restriction apply. Prints the result with its footer ("小计"
// and the sums) tab-separated, or its pivot; --out writes CSV instead.
class TCliAnalyzeCommand : public TCliCommand {
public:
    TCliAnalyzeCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
