/*
 * Runs consistency checks over the sales tables and turns each offending row into a
 * TBooksDifference. Each check is one SQL statement built by a private method. Run walks the steps
 * in a fixed order, calls the progress callback before each step, and hands every statement to
 * collect, which reads the row's columns by kind into the four texts. The last step runs the
 * statements the database dialect supplies, whose rows carry their own kind. RepairTotals changes
 * customer totals through TMemberScore::Recount.
 */
#include "BooksCheck.h"

#include "OrderBook.h"
#include "core/DBClass.h"
#include "core/DatabaseErrorText.h"
#include "core/MemberScore.h"
#include "core/QData.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <iterator>

namespace {

// Amounts differ when they differ by a cent or more.
const char* const kDiffers = ">=0.005";

// NULL shows as "空" so that a missing value can be told apart from 0.00. Other values print with
// two decimals, e.g. 12.5 as "12.50".
QString amount(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("空");
    return QString::number(value.toDouble(), 'f', 2);
}

QString text(const QVariant& value)
{
    return value.toString();
}

// There is one caption per step of Run, in the same order; StepCount takes this array's size. Run
// indexes this array by step, so a step added there needs a caption here.
const QString kStepCaptions[] = {
    QStringLiteral("正在检查客户的累计金额和积分…"),
    QStringLiteral("正在检查库存…"),
    QStringLiteral("正在检查订单…"),
    QStringLiteral("正在检查孤立记录…"),
    QStringLiteral("正在检查数据库…"),
};

}  // namespace

QString TBooksDifference::Line() const
{
    // An empty Expected still keeps its tab, so every line has exactly four tab-separated fields.
    return QStringList{Kind, Subject, Expected, Found}.join(QLatin1Char('\t'));
}

TBooksCheck::TBooksCheck(TQData* data)
    : FData(data)
{
}

int TBooksCheck::StepCount()
{
    return static_cast<int>(std::size(kStepCaptions));
}

QString TBooksCheck::customerTotalsSql() const
{
    // The computed totals come from TMemberScore's own recount query, so this check and
    // RepairTotals apply the same rule. A customer is listed when any of the three stored totals,
    // with NULL read as 0, is off by 0.005 or more. collect relies on the column order: stored
    // values at 3–5, computed ones at 6–8.
    const TMemberScore score(FData);
    const QString d = QString::fromLatin1(kDiffers);
    return QStringLiteral("select v.ka, v.ki, c.cm_name, c.cm_sum, c.cm_score, c.cm_historyscore, v.m, v.s, v.h from (")
        + score.ComputedTotalsSql()
        + QStringLiteral(") v join cm c on c.cm_areaname=v.ka and c.cm_id=v.ki where abs(coalesce(c.cm_sum,0)-v.m)") + d
        + QStringLiteral(" or abs(coalesce(c.cm_score,0)-v.s)") + d + QStringLiteral(" or abs(coalesce(c.cm_historyscore,0)-v.h)")
        + d + QStringLiteral(" order by v.ka, v.ki");
}

// Expected stock is goods in, minus goods out, plus (new − old) of each stock-taking, minus order
// line quantities. For example, in 10, out 3, a take from 7 to 6 and a sold line of 2 give 4. The
// product set is the union of both sides, so a product with movements but no stock row is reported
// (s.q NULL). A product with stock rows but no movements is compared against 0.
QString TBooksCheck::stockSql() const
{
    // Lines of cancelled orders never moved stock (or were put back); the lines an
    // exchange writes do not move it either.
    return QStringLiteral(
               "with mv (p, q) as ("
               "select fk_productcode, inqty from storein"
               " union all select fk_productcode, -outqty from storeout"
               " union all select fk_productcode, newqty-oldqty from storecheck"
               " union all select g.fboug1, -g.fqty from gm g join bill b on b.billid=g.fbillid"
               " where coalesce(b.fstatus,0)<>%1 and not (coalesce(b.fstatus,0)=%2 and g.fqty<0)),"
               " e as (select p, sum(q) q from mv where p is not null group by p),"
               " s as (select fk_productcode p, sum(nowstock) q from stock where fk_productcode is not null group by fk_productcode)"
               " select k.p, coalesce(e.q,0), s.q from (select p from e union select p from s) k"
               " left join e on e.p=k.p left join s on s.p=k.p"
               " where s.q is null or abs(coalesce(e.q,0)-s.q)")
               .arg(OrderState::Cancelled)
               .arg(OrderState::Exchanged)
        + QString::fromLatin1(kDiffers) + QStringLiteral(" order by k.p");
}

QString TBooksCheck::billNumbersSql() const
{
    return QStringLiteral("select billid, count(*) from bill group by billid having count(*)>1 order by billid");
}

// Lines are filtered in the join condition, not in a where clause. An order with no qualifying
// lines therefore still appears, with NULL sums read as 0. For orders in the Returned or Exchanged
// state only lines with fqty above 0 count toward the sums.
QString TBooksCheck::billMoneySql() const
{
    const QString d = QString::fromLatin1(kDiffers);
    // A return or exchange adds lines of its own (quantity below 0) to the order.
    return QStringLiteral("select b.billid, b.fmoney, b.fscore, sum(g.fmoney), sum(g.fscore) from bill b "
                          "left join gm g on g.fbillid=b.billid and (coalesce(b.fstatus,0) not in (%1,%2) or g.fqty>0) "
                          "group by b.billid, b.fmoney, b.fscore "
                          "having abs(coalesce(b.fmoney,0)-coalesce(sum(g.fmoney),0))")
               .arg(OrderState::Returned)
               .arg(OrderState::Exchanged)
        + d + QStringLiteral(" or abs(coalesce(b.fscore,0)-coalesce(sum(g.fscore),0))") + d + QStringLiteral(" order by b.billid");
}

// Lines whose fbillid is NULL or 0 are not treated as pointing at an order and are never reported.
QString TBooksCheck::orphanLinesSql() const
{
    return QStringLiteral("select g.gm_id, g.fbillid from gm g where g.fbillid is not null and g.fbillid<>0 "
                          "and not exists (select 1 from bill b where b.billid=g.fbillid) order by g.gm_id");
}

// The kind string decides how the row's columns are read, so it must match the kinds Run passes
// exactly. Any other kind, the empty one included, is read as the dialect's (kind, subject, found)
// columns. A failed statement sets LastError and stops; the differences appended before it stay in
// the list.
bool TBooksCheck::collect(const QString& kind, const QString& sql, QList<TBooksDifference>* differences)
{
    QSqlQuery q(FData->adocMain());
    // Each result set is read once from first row to last, so a forward-only cursor is enough.
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        FLastError = QStringLiteral("检查失败：") + DatabaseErrorText::Text(q.lastError());
        return false;
    }
    while (q.next()) {
        TBooksDifference d;
        d.Kind = kind;
        if (kind == QStringLiteral("客户合计")) {
            // Subject reads as area/id followed by the customer's name.
            d.Subject = text(q.value(0)) + QLatin1Char('/') + text(q.value(1)) + QLatin1Char(' ') + text(q.value(2));
            d.Expected = QStringLiteral("累计金额 %1，积分 %2，累计积分 %3")
                             .arg(amount(q.value(6)), amount(q.value(7)), amount(q.value(8)));
            d.Found = QStringLiteral("累计金额 %1，积分 %2，累计积分 %3")
                          .arg(amount(q.value(3)), amount(q.value(4)), amount(q.value(5)));
        } else if (kind == QStringLiteral("库存")) {
            d.Subject = text(q.value(0));
            d.Expected = QStringLiteral("库存 ") + amount(q.value(1));
            // A NULL stock sum means the product has movements but no stock row at all.
            d.Found = q.value(2).isNull() ? QStringLiteral("没有库存记录") : QStringLiteral("库存 ") + amount(q.value(2));
        } else if (kind == QStringLiteral("订单号")) {
            d.Subject = QStringLiteral("订单 ") + text(q.value(0));
            d.Expected = QStringLiteral("1 张订单");
            d.Found = text(q.value(1)) + QStringLiteral(" 张订单");
        } else if (kind == QStringLiteral("订单金额")) {
            d.Subject = QStringLiteral("订单 ") + text(q.value(0));
            d.Expected = QStringLiteral("金额 %1，积分 %2（明细之和）").arg(amount(q.value(3)), amount(q.value(4)));
            d.Found = QStringLiteral("金额 %1，积分 %2").arg(amount(q.value(1)), amount(q.value(2)));
        } else if (kind == QStringLiteral("孤立记录")) {
            d.Subject = QStringLiteral("销售记录 gm_id=") + text(q.value(0));
            d.Expected = QStringLiteral("订单 ") + text(q.value(1));
            d.Found = QStringLiteral("没有这张订单");
        } else {
            // The engine's own checks name their kind in the row.
            d.Kind = text(q.value(0));
            d.Subject = text(q.value(1));
            d.Found = text(q.value(2));
        }
        differences->append(d);
    }
    return true;
}

bool TBooksCheck::Run(QList<TBooksDifference>* differences, const std::function<bool(int, const QString&)>& progress)
{
    // Cleared so that an error from an earlier run is not reported for this one.
    FLastError.clear();
    struct TStep {
        QString Kind;
        QStringList Sql;
    };
    // The dialect step may hold several statements or none. Each is collected with an empty kind,
    // so its rows name their own kind.
    const QList<TStep> steps{
        {QStringLiteral("客户合计"), {customerTotalsSql()}},
        {QStringLiteral("库存"), {stockSql()}},
        {QStringLiteral("订单号"), {billNumbersSql()}},
        {QStringLiteral("孤立记录"), {orphanLinesSql()}},
        {QString(), FData->Dialect()->StorageCheckSql()},
    };
    for (int i = 0; i < steps.size(); ++i) {
        // Stopping keeps what earlier steps already appended to differences.
        if (progress && !progress(i, kStepCaptions[i])) {
            FLastError = QStringLiteral("检查已取消。");
            return false;
        }
        for (const QString& sql : steps[i].Sql)
            if (!collect(steps[i].Kind, sql, differences))
                return false;
        // The orders' money is checked in the orders' step.
        if (i == 2 && !collect(QStringLiteral("订单金额"), billMoneySql(), differences))
            return false;
    }
    return true;
}

bool TBooksCheck::RepairTotals()
{
    FLastError.clear();
    TMemberScore score(FData);
    const TRecountOutcome outcome = score.Recount(QString());
    if (!outcome.Ok)
        FLastError = outcome.Message;
    // On failure the recount's message becomes LastError.
    return outcome.Ok;
}
