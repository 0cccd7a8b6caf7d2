#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QTextStream;
class TDataSet;
class TQData;
class TTransactionGuard;

// Outcome of "重新统计": whether it worked and the text shown to the user
// ("统计成功。耗时：" + seconds, or "重新统计错误").
struct TRecountOutcome {
    bool Ok = false;
    QString Message;
};

// Member totals, points and levels of customers.
//
// Totals of a customer (table cm), derived from the detail rows of the customer. The
// same definition holds for the order steps that change them one order at a time
// (TOrderBook) and for every recomputation here:
//   a sales line (gm) counts unless its order (the bill row with billid = fbillid) is
//   cancelled (fstatus -1); a line without an order (fbillid null or 0, or no such
//   bill) counts
//   cm_sum          money collected, the sum of fgetmoney of the counted lines (0
//                   without them): a pending order's lines hold 0 until it is
//                   completed, return lines negative amounts
//   cm_score        current points: fscore of the counted lines plus, where the
//                   database has them, ScoreInfo.siScorce, AwareInfo.aiScore and
//                   follow.fscore
//   cm_historyscore lifetime points: the positive point values only, same rows
//   cm_member       member level: the level whose range [LO, HI) holds the level value
//                   LV; where ranges overlap the one with the highest LO wins; outside
//                   every range no level (NULL)
//   cm_area         region text: the parent region's name and "-" (when the settings
//                   show parent names and the region has a parent row) and the name
// LV, LO and HI are cm_sum, fmin, fmax, or cm_historyscore, minscore, maxscore when
// t_parameter.CalcByScore is set (TParamsSet::ScoreField/MinField/MaxField).
//
// Concurrent work: a recomputation locks its customers before it reads their detail
// rows, and keeps them locked until it has written their totals. On PostgreSQL it
// locks their cm rows (in id order, SELECT … FOR NO KEY UPDATE: new lines of theirs
// can still be added meanwhile) and then computes in a statement of its own, which
// sees every line committed before the lock was had; the recomputation that a save
// does for its customer takes the same lock, so it waits for a running recount and
// then computes again (a deadlock is retried). On SQLite the recomputation is one
// write transaction (BEGIN IMMEDIATE), which no other writer can enter. Where a wait
// is shown (DatabaseBusy::NoticeWait: the main window) it may last as long as a recount
// does; elsewhere it is the connection's usual bounded wait.
//
// The recomputation is one set-based UPDATE, the same on both engines. Where the
// installation lets the database compute points (Options::DatabaseComputesPoints) the
// PostgreSQL function p_computememberscore does the same computation inside the
// server; SQLite has no stored routines, so there the program computes.
class TMemberScore {
public:
    explicit TMemberScore(TQData* data);

    // --- level and discount ---
    // The level name for a level value, or a null value when no level's range holds it.
    QVariant LevelOf(double value);
    // The discount of the level holding `value`; 1 when no level does.
    double DiscountOf(double value);
    // The discount of a customer, from its stored level value.
    double DiscountOfCustomer(const QString& area, const QString& id);
    // The discount for the record being edited (its level value as typed).
    double DiscountOfRecord(const TDataSet* cm);
    // Sets cm_member of the customer record being saved (edit or insert state) from its
    // level value. With the level-change notice on, an edited record whose level changes
    // gives `notice` = cm_name + "的会员类型由<" + old + ">变为<" + new + ">。" for the
    // window to show (empty otherwise).
    bool LevelOfRecord(TDataSet* cm, QString* notice = nullptr);
    // The level value of a record: the LV field trimmed, empty or unreadable as 0.
    double LevelValueOfRecord(const TDataSet* cm) const;
    // The level rule as an SQL expression on the level value `value` (a column or an
    // expression of the row being written): the level's name, or NULL.
    QString LevelExpr(const QString& value) const;

    // --- recomputation ---
    // Recomputes totals, points, level and region text of one customer (area and id
    // given), of a region's subtree (only area) or of every customer (neither), in one
    // transaction, by the program (inside a caller's transaction: a savepoint of it, so
    // the caller's rollback takes it back too). False on failure, logged as
    // "TQData.RecalcScore: " + error + CRLF + SQL; nothing is changed then. A customer
    // whose sums are not finite or do not fit the totals fails it with OutOfRangeText.
    bool Recompute(const QString& area, const QString& id = QString());
    // The UPDATE statement behind Recompute.
    QString RecomputeSql(const QString& area, const QString& id = QString()) const;
    // The totals every customer should hold by the rule above, as a query of the
    // columns ka, ki (the customer), m, s, h (cm_sum, cm_score, cm_historyscore).
    QString ComputedTotalsSql() const { return valuesSql(QString(), QString()); }

    // Whether the database computes points: the installation option is on and the
    // database is PostgreSQL (SQLite has no stored routines; the program computes).
    bool DatabaseComputes();
    // The call of the database routine on this engine ("select p_ComputeMemberScore(…)").
    QString ComputeCallSql(const QString& area, const QString& id = QString()) const;
    // Recomputes one customer or a region's subtree the way the installation does it:
    // through the database routine when DatabaseComputes(), else Recompute().
    bool RecomputeByInstallation(const QString& area, const QString& id = QString());
    // Recomputes the customer whose card number is `introducerCard` (the first one when
    // several share it); true when there is none.
    bool RecomputeIntroducer(const QString& introducerCard);

    // --- membership date ---
    // After a sales line was saved: with a point scheme, the qualifying amount (the
    // line's fgetmoney with the prize scheme, the customer's purchases of the line's day
    // with the network scheme) of at least MemMoneyOnce sets cm_MemberDate to the line's
    // day, when it is not set yet. `applied` tells whether the condition held.
    bool ApplyMembershipDate(const TDataSet* line, bool* applied = nullptr);
    bool ApplyMembershipDate(const QString& area, const QString& id, const QDate& day, double lineMoney,
                             bool* applied = nullptr);

    // Whether rows of `table` carry points: sales lines (gm), ScoreInfo, AwareInfo, and
    // follow-ups where they hold points.
    bool CarriesPoints(const QString& table) const;
    // What follows the save or deletion of a point-carrying detail row (gm, ScoreInfo,
    // AwareInfo, follow): where the database computes points, the customer's and then
    // the introducer's recomputation by the routine; otherwise Recompute() and, for a
    // sales line (`salesLine` not null), the membership date rule.
    bool AfterScoreRowSaved(const QString& area, const QString& id, const QString& introducerCard,
                            const TDataSet* salesLine = nullptr);

    // --- "重新统计" ---
    // The confirmation question (title "警告", Yes/No) for the selected region's name.
    static QString RecountQuestion(const QString& regionName);
    // Recomputes a region's subtree the way the installation does it and times it. A
    // customer whose sums are out of range is named on a line after "重新统计错误".
    TRecountOutcome Recount(const QString& regionCode);

    QString LastError() const { return FLastError; }

    // Called once the customers are locked, before their totals are computed and
    // written (a seam for tests that interleave two connections).
    std::function<void()> BeforeWrite;

    // The refusal of a recomputation whose sums for a customer do not fit the totals
    // (not finite, or beyond the 16 integer digits of the columns); it names the customer.
    static QString OutOfRangeText(const QString& name, const QString& area, const QString& id);

private:
    bool fail(const QString& operation, const QString& error, const QString& sql);
    // Runs the recomputation `sql` for the customers of (area, id) in one transaction;
    // a customer whose totals come out of range undoes it all and is named.
    bool runInTransaction(const QString& operation, const QString& sql, const QString& area, const QString& id);
    bool runOnce(const QString& operation, const QString& sql, const QString& area, const QString& id, bool* deadlock);
    // The write transaction of a recomputation; on SQLite a wait for another writer is told.
    std::unique_ptr<TTransactionGuard> beginWrite();
    // Locks the cm rows of (area, id) until the end of the transaction (PostgreSQL; on
    // SQLite the write transaction holds the database already). A wait is told;
    // `deadlock` says that the server broke a deadlock by failing this statement.
    bool lockCustomers(const QString& area, const QString& id, QString* error, bool* deadlock);
    // " and …" selecting the customers of (area, id) on the given columns.
    static QString customersCondition(const QString& area, const QString& id, const QString& areaColumn,
                                      const QString& idColumn);
    // The new totals of the customers of (area, id): ka, ki, m, s, h, atext.
    QString valuesSql(const QString& area, const QString& id) const;
    // OutOfRangeText for the first customer of (area, id) whose stored totals
    // (`stored`) or newly computed sums do not fit; empty when there is none.
    QString outOfRangeCustomer(const QString& area, const QString& id, bool stored);
    QString pointScheme();

    TQData* FData;
    QString FLastError;
    bool FOutOfRange = false;  // the last failure was a customer's sums out of range
};

// norvale-cli recompute [--region CODE] [--customer CODE]: recomputes one customer, a
// region's subtree or the whole company the way the installation does it and writes
// the outcome to `out`. A customer without --region is looked up by its code alone
// and must be unique. Returns the exit code (0 done, 1 failed, 2 usage).
int RunRecomputeCommand(TQData* data, const QString& region, const QString& customer, QTextStream& out);
