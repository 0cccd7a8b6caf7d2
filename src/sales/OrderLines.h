#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// A product as the order lines take it from itemset.
struct TOrderItem {
    QVariant ItemId;
    QString Name;
    double Price = 0;
    double Score = 0;        // item_score: base points per unit
    double ChangeScore = 0;  // item_changescore: points needed to redeem one unit
    int UseTimes = 0;
};

// One line of an order as the grid shows it.
struct TOrderLine {
    TOrderItem Item;
    double Qty = 1;
    double CutRate = 1;
    double Money = 0;
    double Score = 0;
    bool Gift = false;    // 赠品: no money, no points
    bool Redeem = false;  // 点券兑换: no money, points −(qty × |item_changescore|)
    bool IsEmpty() const { return Item.Name.isEmpty(); }
};

// Sums over the lines whose quantity is not 0, as saving checks them.
struct TOrderTotals {
    double Money = 0;
    double Score = 0;
    double PositiveScore = 0;
    bool AnyPositiveQty = false;
    // Neither money nor points nor a positive quantity: "请输入订单明细".
    bool Empty() const { return Money == 0 && Score == 0 && !AnyPositiveQty; }
};

// What recomputing points needs from outside: the formula and rounding settings, the
// customer's lifetime points, the user's region and the two point routines
// (TOrderRoutines::AddScore / TruncScore). With an empty formula the routines are
// never called.
struct TOrderScoring {
    QString Formula;
    int RoundingMode = 2;
    double HistoryScore = 0;  // the customer's cm_historyscore
    QString Region;           // the logged-in user's region code
    std::function<bool(const QString& region, double history, double money, double base, const QString& formula,
                       double* points)>
        AddScore;
    std::function<bool(double accumulated, double granted, int mode, double* points)> TruncScore;
};

// The lines of the order being taken (the grid of the order window, without its
// trailing empty line). Pure logic: no database.
//
// Recomputing (after any edit of an editable cell of a line):
//  1. the gift and redeem flags exclude each other: setting one clears the other;
//  2. the payment type becomes "点券" when the edited line is a redeem line, else "现金";
//  3. gift line: money 0, points 0;
//  4. redeem line: money 0, points −(quantity × |item_changescore|);
//  5. sale line: money = quantity × item_price × fcutrate (to cents). Points with an
//     empty formula: item_score × quantity. With a formula every sale line is
//     recomputed in order (gift and redeem lines keep their own rule and take no part):
//     h starts at the customer's lifetime points; base = item_score × quantity; points
//     = AddScore(region, h, money, base, formula); with a rounding mode above 0 the
//     running unrounded sum s grows by them and the points become TruncScore(s, g, mode),
//     g (the whole points granted so far in the pass) then growing by their whole part;
//     h grows by the line's points;
//  6. the footers (MoneySum, ScoreSum) follow.
class TOrderLines {
public:
    // The twelve grid columns.
    enum TColumn {
        ColItemId, ColItemName, ColItemPrice, ColItemScore, ColItemChangeScore, ColItemUseTimes,
        ColQty, ColCutRate, ColMoney, ColScore, ColGift, ColRedeem, ColumnCount
    };
    // "item_id", "item_name", "item_price", "item_score", "item_changescore",
    // "item_usetimes", "fqty", "fcutrate", "fmoney", "fscore", "赠品", "点券兑换".
    static QString ColumnName(int column);
    static QStringList ColumnNames();
    // The gm or itemset column whose dictionary caption heads `column` (empty for the
    // two flag columns, captioned by their names).
    static QString CaptionTable(int column);
    // Cells the user may type into: fqty, the two flags and, with `mayChangeRate`
    // (the system right or SYS.OTHER.IMPORTANT), fcutrate.
    static bool Editable(int column, bool mayChangeRate);

    void SetScoring(const TOrderScoring& scoring) { FScoring = scoring; }
    const TOrderScoring& Scoring() const { return FScoring; }

    int Count() const { return FLines.size(); }
    const TOrderLine& Line(int row) const { return FLines.at(row); }
    const QList<TOrderLine>& Lines() const { return FLines; }
    void Clear();

    // Appends `item` as a line (quantity 1, rate 1, flags as given) and recomputes it
    // as if its quantity had been typed. False when a point routine failed (the line
    // stays, LastError() tells why).
    bool Append(const TOrderItem& item, bool gift = false, bool redeem = false);
    // Appends a stored line (opening an order): the redeem flag when its points are
    // negative, the gift flag when points and fgetmoney are 0; quantity, rate, money
    // and points as stored (no recomputation).
    void AppendStored(const TOrderItem& item, double qty, double cutRate, double money, double getMoney,
                      double score);
    bool Remove(int row);

    // The text of a cell ("1"/"0" for the flags).
    QVariant Cell(int row, int column) const;
    // Edits a cell and recomputes (steps above). Non-editable columns and unreadable
    // numbers are refused (false, LastError()); false also when a point routine failed.
    bool SetCell(int row, int column, const QVariant& value);
    bool SetQty(int row, double qty) { return SetCell(row, ColQty, qty); }
    bool SetGift(int row, bool on) { return SetCell(row, ColGift, on); }
    bool SetRedeem(int row, bool on) { return SetCell(row, ColRedeem, on); }
    bool SetCutRate(int row, double rate) { return SetCell(row, ColCutRate, rate); }
    // Recomputes `row` (steps 1–6 without an edit). False when a routine failed.
    bool Recompute(int row);

    // The header's payment type after the last edit: "现金" or "点券".
    QString PayType() const { return FPayType; }

    // Footers: the sums over every line.
    double MoneySum() const;
    double ScoreSum() const;
    // The sums saving checks (lines with a non-zero quantity).
    TOrderTotals Totals() const;

    QString LastError() const { return FLastError; }

private:
    bool recomputePoints();

    QList<TOrderLine> FLines;
    TOrderScoring FScoring;
    QString FPayType = QStringLiteral("现金");
    QString FLastError;
};
