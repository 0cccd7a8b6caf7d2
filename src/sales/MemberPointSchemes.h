#pragma once
#include "core/ParamsSet.h"

#include <QList>
#include <QString>

class TDataSet;
class TQData;

// The member-score statistics of the two point schemes, for one year at a time.
//
// Both schemes fill memberscoreresult (one row per member card and month) and tempnet
// (the introducer chain of every member card). On PostgreSQL the database functions
// computememberscore_brightmoor / computememberscore_stonereach compute them; SQLite
// has no stored routines, so there the program runs the same rules itself. The rules
// (README.md, "积分方案"):
//   - A member is a card number (blanks around it ignored); customers without a card
//     take no part; several customers with one card count as one member.
//   - Introducer chain: cm_introcard is the card of the member's introducer,
//     cm_introcard1 that introducer's introducer, up to cm_introcard3. A chain stops
//     before a card that is already in it (a member introduced by himself, rings).
//   - Prize scheme: gold points of a month = whole multiples of ExpdPerScore in the
//     member's purchases of the month (0 when not positive); silver points = the gold
//     points of the members he introduced, bronze = those one step further down; the
//     contributor shown is the member who gave the most points (lowest card on a tie);
//     prizes = points × MoneyPerScoreA/B/C. The fourth week is day 22 to the month's
//     end. 有转介绍会员 is 1 for a member who introduced anyone.
//   - Network scheme: purchase points = ExpdScoreRate % of the member's purchases of
//     the month, introduction points = IntroScoreRate % of the purchases of the
//     members he introduced, network points = NetScoreRate % of the purchases of the
//     members two to four steps below him, only when his own purchases of the month
//     reach NetScoreCondition. Only months with a positive amount count; points are
//     rounded half up to cents.
//   - A member has a row for every month with purchases or with points from others.
// Settings below zero (missing) count as 0.
class TMemberPointSchemes {
public:
    explicit TMemberPointSchemes(TQData* data);

    // Fills memberscoreresult and tempnet for `year` by `scheme` (prize or network)
    // with the settings of `params`. False with LastError() (logged) on failure.
    bool Compute(TPointScheme scheme, int year, const TMemberScoreParams& params);
    // The result rows with the columns of the view ("会员卡号", "姓名", …), ordered
    // by card and month, limited by `condition` on the customers (an SQL condition on
    // cm, e.g. the user's scope; empty: every row). False with LastError().
    bool Result(TPointScheme scheme, TDataSet* rows, const QString& condition = QString());
    // Compute and Result in one.
    bool Run(TPointScheme scheme, int year, const TMemberScoreParams& params, TDataSet* rows,
             const QString& condition = QString());

    // One setting of the installation's point scheme, as the settings window lists it.
    struct TParamRow {
        QString Name;
        QString Type;  // "bit", "date", "numeric" or "string"
        QString Value;
        bool operator==(const TParamRow&) const = default;
    };
    // The settings of the installation's point scheme (option PointScheme) from
    // t_parameter.MemberScoreSet: MemMoneyOnce, then the scheme's own (prize:
    // ExpdPerScore, MoneyPerScoreA/B/C; network: NetScoreCondition, ExpdScoreRate,
    // IntroScoreRate, NetScoreRate), all numeric, -1 when missing or unreadable; no rows
    // without a point scheme. PostgreSQL: the function p_getmemberscoreparam. False
    // with LastError() when they cannot be read.
    bool ParamRows(QList<TParamRow>* rows);

    // The column list of the view for `scheme`.
    static QString Columns(TPointScheme scheme);

    QString LastError() const { return FLastError; }

private:
    bool computeHere(TPointScheme scheme, int year, const TMemberScoreParams& params);
    bool computeInDatabase(TPointScheme scheme, int year, const TMemberScoreParams& params);
    bool fail(const QString& message, const QString& sql);

    TQData* FData;
    QString FLastError;
};
