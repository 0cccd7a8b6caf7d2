#pragma once
#include "admin/CliCommand.h"

// `norvale-cli pivot --sql "SELECT …" --rows COL[,COL] --cols COL[,COL] --data COL
// [--out FILE]`: the pivot ("二维数据表格") of a query's result: the values of the row
// columns make the rows, the distinct values of the column columns the columns, the data
// column is summed into the cells. Prints the headings, the rows and the footer ("小计"
// and the sum of each column) tab-separated, or writes the headings and rows as CSV to
// FILE. Runs SQL text, so it is for administrators, like `sql`.
class TCliPivotCommand : public TCliCommand {
public:
    TCliPivotCommand();
    static void Register();

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
};
