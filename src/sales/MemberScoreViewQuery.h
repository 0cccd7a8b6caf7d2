#pragma once
#include "core/ParamsSet.h"

#include <QString>

#include <functional>

class TDataSet;
class TQData;

// What the filter panel of the member-score view holds, as typed.
struct TMemberScoreFilterInput {
    QString Amount = QStringLiteral("1600");  // prize scheme: "第四周累计金额不小于"
    bool WithIntroduced = true;               // prize scheme: "有转介绍会员"
    QString Month;
    QString CardNo;
    QString Name;
};

// A filter of the view's rows: a refusal, or the rows it keeps.
struct TMemberScoreFilter {
    QString Message;  // why the input is refused; empty when the filter holds
    QString Text;     // its parts joined by " and ", as the user reads them
    std::function<bool(const TDataSet&, int rawRow)> Accept;  // empty: every row
};

// The member-score statistics view without the window: the year question, running
// the installation's point scheme for the user's customers and filtering the shown
// rows. The filter works on the rows already read; nothing typed into it goes to the
// database.
class TMemberScoreViewQuery {
public:
    explicit TMemberScoreViewQuery(TQData* data);

    // The installation's point scheme (option PointScheme).
    static TPointScheme InstalledScheme(TQData* data);
    TPointScheme Scheme() const { return FScheme; }

    // The year typed into the question: a positive number of exactly four characters.
    // Anything else gives 0 (the view says YearError()).
    static int ParseYear(const QString& text);
    static QString YearError() { return QStringLiteral("非法输入。"); }

    // Runs the scheme for `year` with the installation's current settings and reads
    // the result rows of the customers the user may see (ScopeFilter) into `rows`.
    // False with LastError(), logged "exec dbo.ComputeMemberScore：" + message.
    bool Run(int year, TDataSet* rows);
    QString LastError() const { return FLastError; }

    // The filter of the panel for `scheme`:
    //   - prize scheme: the amount must be an integer ("金额应该是数值。"): fourth-week
    //     amount at least that much; when ticked also members who introduced anyone;
    //   - a month, when given, must be a non-zero integer ("月份应该在0～12范围。");
    //   - card number and name, when given: rows containing the text (any case).
    static TMemberScoreFilter BuildFilter(TPointScheme scheme, const TMemberScoreFilterInput& input);
    // Builds the filter and sets it on `rows` (all rows read first). False with the
    // refusal in `message`; the rows keep their earlier filter then.
    static bool ApplyFilter(TDataSet* rows, TPointScheme scheme, const TMemberScoreFilterInput& input,
                            QString* message = nullptr);
    // "全部": every row again.
    static void RemoveFilter(TDataSet* rows);

private:
    TQData* FData;
    TPointScheme FScheme;
    QString FLastError;
};
