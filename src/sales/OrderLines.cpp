/*
 * Holds the lines of the order being taken and keeps each line's money and points current, so the
 * grid cells and the footers only read stored values. Append and SetCell both end in Recompute,
 * which prices the affected line itself. When a scoring formula is set, Recompute then hands every
 * sale line, in order, to recomputePoints, because each line's points depend on the lifetime total
 * and the whole points granted by the lines before it. The point routines come in through
 * FScoring, so SetScoring has to come before edits for a formula to take effect. Totals, MoneySum
 * and ScoreSum only read the lines.
 */
#include "OrderLines.h"

#include "OrderRoutines.h"

#include <cmath>

namespace {

// Entries follow TColumn's order, so kColumnNames[c] names column c; a new TColumn member needs
// its name added here at the same position.
const char* const kColumnNames[TOrderLines::ColumnCount] = {
    "item_id", "item_name", "item_price", "item_score", "item_changescore", "item_usetimes",
    "fqty",    "fcutrate",  "fmoney",     "fscore",     "赠品",             "点券兑换",
};

// A real bool is taken as is; anything else is set only when its trimmed text is "1" or "true" in
// any case, so "yes" or "2" clear the flag.
bool flagOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed();
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString TOrderLines::ColumnName(int column)
{
    // Out-of-range columns, ColumnCount included, give an empty string instead of reading past the
    // table.
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kColumnNames[column]) : QString();
}

QStringList TOrderLines::ColumnNames()
{
    QStringList names;
    for (int c = 0; c < ColumnCount; ++c)
        names << ColumnName(c);
    return names;
}

// Relies on the enum order: ColItemId to ColItemUseTimes (and any negative column) get "itemset",
// fqty to fscore get "gm", and the two flag columns fall through to empty. Reordering TColumn
// changes these answers.
QString TOrderLines::CaptionTable(int column)
{
    if (column <= ColItemUseTimes)
        return QStringLiteral("itemset");
    if (column <= ColScore)
        return QStringLiteral("gm");
    return QString();
}

bool TOrderLines::Editable(int column, bool mayChangeRate)
{
    // fmoney and fscore are never editable because Recompute derives them.
    return column == ColQty || column == ColGift || column == ColRedeem || (column == ColCutRate && mayChangeRate);
}

void TOrderLines::Clear()
{
    // FScoring is kept; only the lines, the pay type and the error are reset.
    FLines.clear();
    FPayType = QStringLiteral("现金");
    FLastError.clear();
}

bool TOrderLines::Append(const TOrderItem& item, bool gift, bool redeem)
{
    TOrderLine line;
    line.Item = item;
    // Asked for both, the line becomes a redeem line only, the same precedence that SetCell and
    // Recompute keep.
    line.Gift = gift && !redeem;
    line.Redeem = redeem;
    FLines.append(line);
    // Recompute also sets FPayType from this new line and, with a formula, reprices the points of
    // every sale line.
    return Recompute(FLines.size() - 1);
}

void TOrderLines::AppendStored(const TOrderItem& item, double qty, double cutRate, double money, double getMoney,
                               double score)
{
    // Nothing is recomputed, so stored money and points stay even where current prices or the
    // formula would differ, and the pay type is untouched. Example: points −20 marks redeem;
    // points 0 with getMoney 0 marks gift; points 0 with getMoney 5 stays a sale line.
    TOrderLine line;
    line.Item = item;
    line.Qty = qty;
    line.CutRate = cutRate;
    line.Money = money;
    line.Score = score;
    line.Redeem = score < 0;
    line.Gift = !line.Redeem && score == 0 && getMoney == 0;
    FLines.append(line);
}

bool TOrderLines::Remove(int row)
{
    if (row < 0 || row >= FLines.size())
        return false;
    // With no formula each remaining line's points are item_score × quantity on their own, so true
    // is returned without a pass.
    FLines.removeAt(row);
    // Later lines' points may depend on the removed one (the formula's running sums).
    return FScoring.Formula.trimmed().isEmpty() || recomputePoints();
}

QVariant TOrderLines::Cell(int row, int column) const
{
    if (row < 0 || row >= FLines.size())
        return {};
    const TOrderLine& l = FLines.at(row);
    // Out-of-range rows and unknown columns give an invalid QVariant; the flags come back as
    // "1"/"0" text, which flagOf reads back when SetCell receives them.
    switch (column) {
    case ColItemId: return l.Item.ItemId;
    case ColItemName: return l.Item.Name;
    case ColItemPrice: return l.Item.Price;
    case ColItemScore: return l.Item.Score;
    case ColItemChangeScore: return l.Item.ChangeScore;
    case ColItemUseTimes: return l.Item.UseTimes;
    case ColQty: return l.Qty;
    case ColCutRate: return l.CutRate;
    case ColMoney: return l.Money;
    case ColScore: return l.Score;
    case ColGift: return l.Gift ? QStringLiteral("1") : QStringLiteral("0");
    case ColRedeem: return l.Redeem ? QStringLiteral("1") : QStringLiteral("0");
    default: return {};
    }
}

bool TOrderLines::SetCell(int row, int column, const QVariant& value)
{
    // Cleared first so a successful edit leaves LastError empty.
    FLastError.clear();
    if (row < 0 || row >= FLines.size()) {
        FLastError = QStringLiteral("没有这一行。");
        return false;
    }
    TOrderLine& l = FLines[row];
    switch (column) {
    case ColQty:
    case ColCutRate: {
        bool ok = false;
        // Going through the text makes a double from SetQty and typed grid text parse alike: " 3 "
        // reads 3, "2.5" is refused for fqty but accepted for fcutrate, and text that is not a
        // number or gives a non-finite value is refused. Zero and negative quantities pass; Totals
        // later skips quantity 0.
        const double number = value.toString().trimmed().toDouble(&ok);
        // Quantities are whole units (gm.fqty is an integer column).
        if (!ok || !std::isfinite(number) || (column == ColQty && number != std::trunc(number))) {
            FLastError = QStringLiteral("数字格式不正确");
            return false;
        }
        (column == ColQty ? l.Qty : l.CutRate) = number;
        break;
    }
    case ColGift:
        // Setting gift clears redeem, but clearing gift leaves redeem as it was.
        l.Gift = flagOf(value);
        if (l.Gift)
            l.Redeem = false;
        break;
    case ColRedeem:
        l.Redeem = flagOf(value);
        if (l.Redeem)
            l.Gift = false;
        break;
    default:
        FLastError = QStringLiteral("这一列不能修改。");
        return false;
    }
    // Runs even when the value did not change, so FPayType is also refreshed from this row.
    return Recompute(row);
}

bool TOrderLines::Recompute(int row)
{
    if (row < 0 || row >= FLines.size())
        return false;
    TOrderLine& l = FLines[row];
    // Redeem wins when both flags are set.
    if (l.Gift && l.Redeem)
        l.Gift = false;
    // Follows only the row just recomputed: editing a sale line after a redeem line puts the pay
    // type back to "现金".
    FPayType = l.Redeem ? QStringLiteral("点券") : QStringLiteral("现金");
    const bool withFormula = !FScoring.Formula.trimmed().isEmpty();
    if (l.Gift) {
        l.Money = 0;
        l.Score = 0;
    } else if (l.Redeem) {
        l.Money = 0;
        // fabs makes the points negative whatever the sign of item_changescore: quantity 2 at
        // change score 150 gives −300.
        l.Score = TOrderRoutines::RoundCents(-(l.Qty * std::fabs(l.Item.ChangeScore)));
    } else {
        // Example: quantity 3, price 19.99, rate 0.9 gives 53.973, stored as 53.97.
        l.Money = TOrderRoutines::RoundCents(l.Qty * l.Item.Price * l.CutRate);
        if (!withFormula)
            l.Score = TOrderRoutines::RoundCents(l.Item.Score * l.Qty);
    }
    // With a formula the whole list is repriced; on failure this row's money is already updated.
    return !withFormula || recomputePoints();
}

// h starts at the customer's lifetime points and grows by each line's points, so the formula for a
// line sees the earlier lines' points too. Gift, redeem and nameless lines are skipped and keep
// their points.
bool TOrderLines::recomputePoints()
{
    double h = FScoring.HistoryScore;
    double s = 0;  // unrounded points of the pass
    double g = 0;  // whole points granted in the pass
    // Mode 0 or below uses AddScore's points as they come, with no carry between lines.
    const bool rounding = FScoring.RoundingMode > 0;
    for (TOrderLine& l : FLines) {
        if (l.Gift || l.Redeem || l.IsEmpty())
            continue;
        const double base = TOrderRoutines::RoundCents(l.Item.Score * l.Qty);
        double points = 0;
        // A missing routine counts as a failure; lines already passed keep their new points and
        // later ones their old.
        if (!FScoring.AddScore || !FScoring.AddScore(FScoring.Region, h, l.Money, base, FScoring.Formula, &points)) {
            FLastError = QStringLiteral("无法计算积分。");
            return false;
        }
        if (rounding) {
            // Fractions carry across lines. With TOrderRoutines::TruncScore in file mode, mode 2,
            // and two lines each scoring 1.4: s = 1.4 rounds to 1, minus g 0 gives 1, so g = 1;
            // then s = 2.8 rounds to 3, minus 1 gives 2, so g = 3.
            s += points;
            double rounded = 0;
            if (!FScoring.TruncScore || !FScoring.TruncScore(s, g, FScoring.RoundingMode, &rounded)) {
                FLastError = QStringLiteral("无法计算积分。");
                return false;
            }
            points = rounded;
            g += std::trunc(points);
        }
        l.Score = points;
        h += points;
    }
    return true;
}

double TOrderLines::MoneySum() const
{
    // Sums every line, quantity 0 and nameless ones included, unlike Totals, and rounds once at
    // the end.
    double sum = 0;
    for (const TOrderLine& l : FLines)
        sum += l.Money;
    return TOrderRoutines::RoundCents(sum);
}

double TOrderLines::ScoreSum() const
{
    double sum = 0;
    for (const TOrderLine& l : FLines)
        sum += l.Score;
    return TOrderRoutines::RoundCents(sum);
}

TOrderTotals TOrderLines::Totals() const
{
    TOrderTotals t;
    for (const TOrderLine& l : FLines) {
        // Quantity-0 and nameless lines are left out.
        if (l.Qty == 0 || l.IsEmpty())
            continue;
        t.Money += l.Money;
        t.Score += l.Score;
        // Redeem points lower Score but never PositiveScore, which collects only the earning
        // lines.
        if (l.Score > 0)
            t.PositiveScore += l.Score;
        // Lets an order made only of gift lines, with no money and no points, still count as not
        // empty.
        if (l.Qty > 0)
            t.AnyPositiveQty = true;
    }
    t.Money = TOrderRoutines::RoundCents(t.Money);
    t.Score = TOrderRoutines::RoundCents(t.Score);
    t.PositiveScore = TOrderRoutines::RoundCents(t.PositiveScore);
    return t;
}
