#pragma once
#include "OrderLines.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class TDataSet;
class TQData;

// Order states (bill.fstatus).
namespace OrderState {
constexpr int Cancelled = -1;  // 已取消
constexpr int Pending = 0;     // 待处理
constexpr int Completed = 1;   // 已完成
constexpr int Returned = 2;    // 已退货
constexpr int Exchanged = 3;   // 已调货
}  // namespace OrderState

// An order header (table bill).
struct TOrderHeader {
    qint64 Fid = 0;     // 0: not stored yet
    qint64 BillId = 0;  // 0: drawn when saved
    QString Area, Id;   // the customer (fcm_areaname, fcm_id)
    QDateTime Date;     // fdate
    QDate SendDate;     // Senddate
    QString Address, Post, Tel, Name;
    double Money = 0, Score = 0;
    QString Emp;
    QString PayType = QStringLiteral("现金");
    int Status = OrderState::Pending;
    QString Memo, SendEmp;
    // Further bill columns the header panel edits (name → value), stored as given.
    QVariantMap Extra;
};

// The customer of an order with the totals the order window shows.
struct TOrderCustomer {
    QString Area, Id, Name, CardNo, Address, Post, Tel, Member;
    double Sum = 0, Score = 0, HistoryScore = 0;
};

// A stored order line (gm) as the return dialog and the stock step read it.
struct TStoredLine {
    qint64 GmId = 0;
    QString Area, Id;   // fcm_areaname, fcm_id
    qint64 BillId = 0;  // fbillid
    QString Product;    // fboug1
    QString Zgname;     // fzgname
    double Qty = 0, Price = 0, CutRate = 1, Money = 0, GetMoney = 0, Score = 0;
};

// The sums of a printed note.
struct TNoteTotals {
    double Qty = 0, Money = 0;
    double Redeemed = 0;  // −fscore of the lines with negative points
    double Granted = 0;   // fscore of the lines with positive points
};

// The two search panels of the first page.
struct TCustomerQuery {
    QString CardNo;   // cm_cardno =
    QString Tel;      // cm_tel LIKE value%
    QString Name;     // cm_name =
    QString Address;  // cm_address LIKE value%
};
struct TOrderQuery {
    qint64 BillId = 0;  // billid = (0: not given)
    QDate From, To;     // fdate >= From, fdate <= To (end of that day); invalid: not given
};

// Filter of `norvale-cli order list`.
struct TOrderListFilter {
    QString CustomerCard;      // cm_cardno =
    QDate From, To;            // order date range (whole days)
    std::optional<int> State;  // fstatus =
    qint64 BillId = 0;
};

// The orders of the database: finding customers and orders, history, saving an order
// with its lines, stock and customer totals in one transaction, state changes with
// their effects, returns and exchanges.
//
// A customer's totals (the one definition, also the recount's: TMemberScore):
//   a sales line (gm) counts unless its order (the bill row with billid = fbillid) is
//   cancelled (fstatus -1); a line without an order counts;
//   cm_sum          Σ fgetmoney of the counted lines: the money collected (a pending
//                   order's lines hold 0 until it is completed, return lines hold
//                   negative amounts);
//   cm_score        Σ fscore of the counted lines plus the other point sources
//                   (ScoreInfo, AwareInfo, follow);
//   cm_historyscore the positive point values only, of the same rows;
//   cm_member       the level rule on the new value, after every change.
// Each step below keeps them so, by the lines it adds, removes or changes.
//
// Stock and totals of a state s over lines L (k = +1 for 0, −1 for −1, 0 otherwise):
//   stock: the first Stock row of each line's product (fk_productcode = fboug1):
//          nowStock −= k × fqty, lastUpdate = now;
//   customer: cm_sum += k × Σfgetmoney, cm_score += k × Σfscore,
//             cm_historyscore += k × Σ(positive fscore).
// L is every line of the order. Saving a new (pending) order adds its points and no money
// (its lines' fgetmoney is 0). Completing (1) sets each line's fgetmoney to its fmoney
// and adds Σ(fmoney − old fgetmoney) to cm_sum; it changes neither stock nor points.
// Cancelling takes the order's lines off (k = −1), restoring puts them back (k = +1).
// A return (2) applies k = +1 to the return lines it writes (quantity −c, money, collected
// money and points as the return dialog computes them, all ≤ 0): only the returned part
// goes back into stock and off the customer. An exchange (3) writes its lines (−c, no
// money, no points) and changes neither.
// Saving a pending order that was stored before replaces it: in one transaction the
// old lines' effects are reversed (k = −1), the old lines deleted, the header updated
// (its billid kept), the new lines inserted and their effects applied (k = +1); only
// while the order is still pending ("订单已经…" otherwise).
// A line whose product has no Stock row gets one first (as the stock window makes
// it: the user's store, stock 0, lower limit 0), so every sale is counted.
class TOrderBook {
public:
    explicit TOrderBook(TQData* data);

    // The orders right (SYS.OTHER.BILL) that Save, ChangeState and Return need; without
    // it they write nothing and LastError() is the rights message.
    static bool MayWrite(const TQData* data);

    // --- states ---
    // "已取消", "待处理", "已完成", "已退货", "已调货"; any other value as 0.
    static QString StateName(int state);
    // "送货单" (0), "退货单" (2), "调货单" (3); empty for the others.
    static QString NoteTitle(int state);
    // Colour of the history grid: grey, red, green, blue, blue; Qt::color0 (the
    // default) for unknown values.
    static int StateColour(int state);  // a Qt::GlobalColor
    // The state an order must be in to move to `newState` (1, -1: 0; 0: -1; 2, 3: 1).
    static int RequiredState(int newState);
    // "请选择一个" + name of the state required for `newState` + "订单".
    static QString SelectOrderText(int newState);
    // "订单" + billid + name of the new state.
    static QString StateChangedText(qint64 billId, int newState);
    // The refusal of a change another workstation made first: "订单已经取消。",
    // "订单已经是待处理订单。", "订单已经完成。", "订单已经退货。", "订单已经调货。".
    static QString AlreadyText(int state);
    // What a change to `newState` of an order found in `state` (not the required one)
    // is refused with: AlreadyText when the order is in the new state already (or,
    // for a return or exchange, returned or exchanged already), else SelectOrderText.
    static QString RefusalText(int state, int newState);
    // The caption of the return dialog: "退货" (2) or "调货" (3).
    static QString ReturnCaption(bool isReturn);

    // The second hint line of the order page: caption + ":" + value + " " for cm_sum,
    // cm_score, cm_historyscore and cm_member, `captionOf` giving a cm field's display name.
    static QString TotalsHint(const TOrderCustomer& customer, const std::function<QString(const QString&)>& captionOf);
    // The lines a note of an order in `state` prints: for returns and exchanges (2, 3)
    // only the return or exchange lines (quantity ≤ 0), else all.
    static QList<TStoredLine> PrintedLines(int state, const QList<TStoredLine>& lines);
    static TNoteTotals NoteTotals(const QList<TStoredLine>& lines);

    // --- finding (conditions built with the quoting function) ---
    // The condition of the customer panel; empty when nothing was entered
    // ("请输入查询条件").
    QString CustomerCondition(const TCustomerQuery& query) const;
    // The condition of the order panel; empty when nothing was entered.
    QString OrderCondition(const TOrderQuery& query) const;
    // "select * from cm where " + condition (within the user's scope).
    bool FindCustomers(const QString& condition, TDataSet* rows);
    // "select * from bill where " + condition, newest first (orders of the user's customers).
    bool FindOrders(const QString& condition, TDataSet* rows);
    // The orders of a customer, ordered by fid desc.
    bool History(const QString& area, const QString& id, TDataSet* rows);
    // The lines of an order (gm where fbillid = billid), in entry order.
    bool Lines(qint64 billId, TDataSet* rows);
    bool StoredLines(qint64 billId, QList<TStoredLine>* lines);
    // Orders with the customer's card and name and the state's name, for listing.
    bool ListOrders(const TOrderListFilter& filter, TDataSet* rows);

    // --- customer, products ---
    bool Customer(const QString& area, const QString& id, TOrderCustomer* customer);
    // A product by name, or by Item_ID when `key` is a number that names none.
    bool FindItem(const QString& key, TOrderItem* item);

    // --- taking an order ---
    // A new header for the customer: now, delivery tomorrow, address, post code,
    // telephone and name from the customer, totals 0, the user, "现金", state 0; the
    // billid is drawn when saving.
    TOrderHeader NewHeader(const TOrderCustomer& customer) const;
    // Loads a stored order (header and lines) for editing or viewing.
    bool LoadOrder(qint64 billId, TOrderHeader* header, TOrderLines* lines);
    // Saves the order: refuses "请输入订单明细" and "没有足够的可兑换积分"; draws the
    // billid of a new order; header, lines (those with a non-zero quantity), stock and
    // totals in one transaction. A stored pending order is replaced (see above).
    // The customer's points are checked inside the transaction, under a lock of the
    // customer's row. On success `header` holds the billid, fid and totals; on failure
    // it is unchanged. False with LastError() (the message to show).
    bool Save(TOrderHeader* header, const TOrderLines& lines);

    // --- state changes ---
    // Completes (1), cancels (-1) or restores (0) an order, with its effects, in one
    // transaction. The new state is written only where the order is still in the
    // required state (checked by the write itself, which holds the order's row until
    // the end), so of two workstations changing one order at once one succeeds and the
    // other is refused with RefusalText; the effects are applied once. Returns and
    // exchanges go through Return().
    bool ChangeState(qint64 billId, int newState);
    // Computes the return or exchange lines of the dialog: `counts` are the entered
    // quantities, one per line of `lines` (in order). Walking the lines with running
    // money M and points S (from 0): M += fmoney, S += fscore; lines with b < 1 or
    // c < 1 are skipped; c > b refuses with caption + "数不能大于购买数". Every other
    // line gives a new line: quantity −c; return: money round(−fmoney / b × c),
    // fgetmoney round(−fgetmoney / b × c) (whole units), M −= fmoney / b × c, points
    // trunc(M / 50) − S, then S = trunc(M / 50); exchange: money, fgetmoney, points 0.
    static bool ComputeReturn(const QList<TStoredLine>& lines, const QList<double>& counts, bool isReturn,
                              QList<TStoredLine>* returned, QString* error);
    // The whole return or exchange of a completed order: "选择的订单没有明细记录" for an
    // order without lines; writes the new lines (user, today) and the new state with
    // its effects in one transaction. The order moves from completed to the new state
    // before its lines are read, so two returns of one order at once cannot both go
    // through (the second is refused with RefusalText). A return whose points would leave
    // the customer's cm_score below 0 (points of the purchase already redeemed) is refused
    // with NegativePointsText and PointsShortfall() > 0, unless `acceptNegativePoints`.
    bool Return(qint64 billId, bool isReturn, const QList<double>& counts, bool acceptNegativePoints = false);
    // "退货将使客户积分为负（差 N 分）".
    static QString NegativePointsText(double shortfall);
    // The points missing after the last Return refused for want of points; else 0.
    double PointsShortfall() const { return FPointsShortfall; }

    QString LastError() const { return FLastError; }

private:
    bool fail(const QString& message, const QString& log = QString());
    // Runs `sql` with `params` on `q` (as a query when `open`); false with LastError().
    bool run(TDataSet& q, const QString& sql, const QVariantList& params, bool open = false);
    // A date and time as the engine stores it.
    QVariant stamp(const QDateTime& when) const;
    // "billid=n and fdate>=… and fdate<=…" for the parts given (`billColumn` may carry
    // a table alias, which the date column then gets too).
    QString dateRange(const QString& billColumn, qint64 billId, const QDate& from, const QDate& to) const;
    // " and (" + the user's customer restriction + ")", or empty.
    QString scope() const;
    bool writeHeader(const TOrderHeader& header, bool stored);
    // The stock and totals step for one set of lines, factor k.
    bool applyEffects(const QList<TStoredLine>& lines, const QString& area, const QString& id, int k);
    // Completing: each line's fgetmoney becomes its fmoney, cm_sum grows by the difference.
    bool markPaid(qint64 billId, const QString& area, const QString& id);
    // cm_member by the level rule on the customer's current totals.
    bool updateLevel(const QString& area, const QString& id);
    bool orderState(qint64 billId, int* state, QString* area, QString* id);
    // Inside the caller's transaction: writes `to` as the order's state where it is
    // `from` still, which locks the order's row until the transaction ends. False with
    // *found the state found instead (and LastError empty), or with LastError when the
    // order is not there or the statement failed (*found then untouched).
    bool claimState(qint64 billId, int from, int to, int* found, QString* area, QString* id);

    TQData* FData;
    QString FLastError;
    double FPointsShortfall = 0;
};
