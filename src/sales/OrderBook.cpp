/*
 * Keeps phone orders and their effects on stock and customers: bill holds each order's header and
 * status, gm its lines, and cm the customer's money, points and level. Save, ChangeState and
 * Return each open a write transaction. Each first confirms or moves the order's status with a
 * conditional update (claimState), then pushes stock and customer totals through applyEffects with
 * a factor of +1 or -1, and commits only after every step has succeeded. The finding methods build
 * SQL conditions from typed fields, limited by the user's ScopeFilter. The static helpers give the
 * texts, colours and totals that the order windows show.
 */
#include "OrderBook.h"

#include "OrderRoutines.h"
#include "StockSave.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/DatabaseErrorText.h"
#include "core/Log.h"
#include "core/MemberScore.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TransactionGuard.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Order matters here: StoredLines reads these columns by position, 0 to 11.
const QString kLineColumns = QStringLiteral(
    "gm_id, fcm_areaname, fcm_id, fbillid, fboug1, fzgname, fqty, fprice, fcutrate, fmoney, fgetmoney, fscore");

// The bill columns Save writes itself; Extra may not name them.
const QStringList kHeaderColumns{
    QStringLiteral("fid"),     QStringLiteral("fcm_areaname"), QStringLiteral("fcm_id"),   QStringLiteral("billid"),
    QStringLiteral("fdate"),   QStringLiteral("senddate"),     QStringLiteral("faddress"), QStringLiteral("fpost"),
    QStringLiteral("ftel"),    QStringLiteral("fname"),        QStringLiteral("fmoney"),   QStringLiteral("fscore"),
    QStringLiteral("femp"),    QStringLiteral("fpaytype"),     QStringLiteral("fstatus"),  QStringLiteral("fmemo"),
    QStringLiteral("fsendemp")};

// The factor of the stock and totals step for an order moving to `state` by
// ChangeState (returns apply their own lines, see Return).
int factorOf(int state)
{
    // Only Pending (+1, re-applying a cancelled order) and Cancelled (-1, undoing a pending one)
    // touch stock and totals; completing gives 0 and books its money through markPaid instead.
    if (state == OrderState::Pending)
        return 1;
    if (state == OrderState::Cancelled)
        return -1;
    return 0;
}

double roundWhole(double value)
{
    // std::round sends halves away from zero, so -2.5 becomes -3; a result of -0 is returned as 0.
    const double r = std::round(value);  // halves away from zero
    return r == 0 ? 0 : r;
}

QString likeStart(const QString& column, const QString& value)
{
    // This is a prefix match: LIKE wildcards in the value are escaped and only a trailing % is
    // added, so "138" matches "13800…" while a typed "%" is taken literally.
    return column + QStringLiteral(" LIKE ") + SqlText::Quoted(SqlText::EscapeLike(value) + QLatin1Char('%'))
        + SqlText::LikeEscapeClause();
}

}  // namespace

TOrderBook::TOrderBook(TQData* data)
    : FData(data)
{
}

// --- states ---

QString TOrderBook::StateName(int state)
{
    // Any state not listed, including Pending itself, reads as 待处理, so an unknown status shows as
    // pending.
    switch (state) {
    case OrderState::Cancelled: return QStringLiteral("已取消");
    case OrderState::Completed: return QStringLiteral("已完成");
    case OrderState::Returned: return QStringLiteral("已退货");
    case OrderState::Exchanged: return QStringLiteral("已调货");
    default: return QStringLiteral("待处理");
    }
}

QString TOrderBook::NoteTitle(int state)
{
    switch (state) {
    case OrderState::Pending: return QStringLiteral("送货单");
    case OrderState::Returned: return QStringLiteral("退货单");
    case OrderState::Exchanged: return QStringLiteral("调货单");
    // Cancelled and Completed orders have no note title and give an empty string.
    default: return QString();
    }
}

int TOrderBook::StateColour(int state)
{
    switch (state) {
    // Qt colour constants are returned as int, and an unknown state gives Qt::color0.
    case OrderState::Cancelled: return Qt::gray;
    case OrderState::Pending: return Qt::red;
    case OrderState::Completed: return Qt::darkGreen;
    case OrderState::Returned:
    case OrderState::Exchanged: return Qt::blue;
    default: return Qt::color0;
    }
}

int TOrderBook::RequiredState(int newState)
{
    // Gives the state an order must be in before it may move to `newState`. Completing or
    // cancelling needs a pending order, re-opening needs a cancelled one, and a return or exchange
    // needs a completed one. claimState uses this as the update's guard.
    switch (newState) {
    case OrderState::Completed:
    case OrderState::Cancelled: return OrderState::Pending;
    case OrderState::Pending: return OrderState::Cancelled;
    default: return OrderState::Completed;
    }
}

QString TOrderBook::SelectOrderText(int newState)
{
    // For example, newState Returned requires Completed and gives "请选择一个已完成订单".
    return QStringLiteral("请选择一个") + StateName(RequiredState(newState)) + QStringLiteral("订单");
}

QString TOrderBook::StateChangedText(qint64 billId, int newState)
{
    return QStringLiteral("订单") + QString::number(billId) + StateName(newState);
}

QString TOrderBook::AlreadyText(int state)
{
    // Drops the first character of the state name, so Completed gives "订单已经完成。"; Pending has a
    // sentence of its own.
    if (state == OrderState::Pending)
        return QStringLiteral("订单已经是待处理订单。");
    return QStringLiteral("订单已经") + StateName(state).mid(1) + QStringLiteral("。");
}

QString TOrderBook::RefusalText(int state, int newState)
{
    // Returned and exchanged count as one family, so asking to exchange a returned order also
    // gives AlreadyText; any other mismatch names the state the change needs.
    const auto returned = [](int s) { return s == OrderState::Returned || s == OrderState::Exchanged; };
    if (state == newState || (returned(newState) && returned(state)))
        return AlreadyText(state);
    return SelectOrderText(newState);
}

QString TOrderBook::ReturnCaption(bool isReturn)
{
    // Cuts the first character from the state name: "已退货" gives "退货" and "已调货" gives "调货".
    return StateName(isReturn ? OrderState::Returned : OrderState::Exchanged).mid(1);
}

QString TOrderBook::TotalsHint(const TOrderCustomer& customer,
                              const std::function<QString(const QString&)>& captionOf)
{
    // Each part is written as caption:value plus a space, using the field name when captionOf is
    // missing or returns nothing; amounts have two decimals, e.g. "cm_sum:12.50 ".
    const auto number = [](double v) { return QString::number(v, 'f', 2); };
    const QList<QPair<QString, QString>> parts{{QStringLiteral("cm_sum"), number(customer.Sum)},
                                               {QStringLiteral("cm_score"), number(customer.Score)},
                                               {QStringLiteral("cm_historyscore"), number(customer.HistoryScore)},
                                               {QStringLiteral("cm_member"), customer.Member}};
    QString hint;
    for (const auto& [field, value] : parts) {
        const QString caption = captionOf ? captionOf(field) : QString();
        hint += (caption.isEmpty() ? field : caption) + QLatin1Char(':') + value + QLatin1Char(' ');
    }
    return hint;
}

QList<TStoredLine> TOrderBook::PrintedLines(int state, const QList<TStoredLine>& lines)
{
    // A returned or exchanged order prints only its return lines (quantity 0 or below); any other
    // order prints every line.
    if (state != OrderState::Returned && state != OrderState::Exchanged)
        return lines;
    QList<TStoredLine> out;
    for (const TStoredLine& l : lines)
        if (l.Qty <= 0)
            out << l;
    return out;
}

TNoteTotals TOrderBook::NoteTotals(const QList<TStoredLine>& lines)
{
    // Negative line points count as redeemed, made positive: lines of +5 and -8 give Granted 5 and
    // Redeemed 8. The three sums are rounded to cents at the end.
    TNoteTotals t;
    for (const TStoredLine& l : lines) {
        t.Qty += l.Qty;
        t.Money += l.Money;
        if (l.Score < 0)
            t.Redeemed -= l.Score;
        else
            t.Granted += l.Score;
    }
    t.Money = TOrderRoutines::RoundCents(t.Money);
    t.Redeemed = TOrderRoutines::RoundCents(t.Redeemed);
    t.Granted = TOrderRoutines::RoundCents(t.Granted);
    return t;
}

bool TOrderBook::MayWrite(const TQData* data)
{
    return data->HasOtherRight(TOtherRight::Orders);
}

bool TOrderBook::fail(const QString& message, const QString& log)
{
    // Always sets FLastError, but writes the log only when `log` is non-empty, so refusals passed
    // with one argument stay out of the log.
    FLastError = message;
    if (!log.isEmpty())
        WriteLog(QStringLiteral("TOrderBook: ") + message + QStringLiteral("\r\n") + log);
    return false;
}

bool TOrderBook::run(TDataSet& q, const QString& sql, const QVariantList& params, bool open)
{
    // One data set serves several statements: each call closes it, sets the new SQL and bound
    // parameters, then opens it (select) or executes it. A failure records the data set's error
    // and logs the SQL.
    q.Close();
    q.SetSQL(sql);
    q.SetParams(params);
    if (open ? q.Open() : q.ExecSQL())
        return true;
    return fail(q.LastError(), sql);
}

QVariant TOrderBook::stamp(const QDateTime& when) const
{
    // In file mode a timestamp is bound as "yyyy-MM-dd HH:mm:ss" text; otherwise the QDateTime
    // itself is bound.
    if (FData->FileMode())
        return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return when;
}

// --- finding ---

QString TOrderBook::CustomerCondition(const TCustomerQuery& query) const
{
    // Filled fields are joined with "and". Card and name must match exactly, while telephone and
    // address need only match at the start. An all-empty query gives an empty condition, which
    // FindCustomers refuses.
    QStringList terms;
    if (!query.CardNo.trimmed().isEmpty())
        terms << QStringLiteral("cm_cardno=") + SqlText::Quoted(query.CardNo.trimmed());
    if (!query.Tel.trimmed().isEmpty())
        terms << likeStart(QStringLiteral("cm_tel"), query.Tel.trimmed());
    if (!query.Name.trimmed().isEmpty())
        terms << QStringLiteral("cm_name=") + SqlText::Quoted(query.Name.trimmed());
    if (!query.Address.trimmed().isEmpty())
        terms << likeStart(QStringLiteral("cm_address"), query.Address.trimmed());
    return terms.join(QStringLiteral(" and "));
}

QString TOrderBook::OrderCondition(const TOrderQuery& query) const
{
    return dateRange(QStringLiteral("billid"), query.BillId, query.From, query.To);
}

QString TOrderBook::dateRange(const QString& billColumn, qint64 billId, const QDate& from, const QDate& to) const
{
    QStringList terms;
    if (billId > 0)
        terms << billColumn + QLatin1Char('=') + QString::number(billId);
    // The date column follows the table prefix of the bill column: "b.billid" tests "b.fdate", and
    // a bare "billid" tests "fdate".
    const QString date = billColumn.contains(QLatin1Char('.')) ? billColumn.section(QLatin1Char('.'), 0, 0)
            + QStringLiteral(".fdate")
                                                               : QStringLiteral("fdate");
    if (from.isValid())
        terms << date + QStringLiteral(">=")
                + FData->Dialect()->DateLiteral(from.toString(QStringLiteral("yyyy-MM-dd")));
    // The end date covers its whole day up to 23:59:59. Invalid dates and a bill id of 0 or below
    // add no term.
    if (to.isValid())
        terms << date + QStringLiteral("<=")
                + FData->Dialect()->DateLiteral(to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
    return terms.join(QStringLiteral(" and "));
}

QString TOrderBook::scope() const
{
    const QString s = FData->ScopeFilter.trimmed();
    // The scope is appended in parentheses, so an "or" inside it cannot widen the query.
    return s.isEmpty() ? QString() : QStringLiteral(" and (") + s + QLatin1Char(')');
}

bool TOrderBook::FindCustomers(const QString& condition, TDataSet* rows)
{
    // An empty condition is refused instead of listing every customer, and rows with a non-zero
    // fdelete are never listed.
    if (condition.trimmed().isEmpty())
        return fail(QStringLiteral("请输入查询条件"));
    return run(*rows,
               QStringLiteral("select * from cm where coalesce(fdelete, 0)=0 and (") + condition + QLatin1Char(')')
                   + scope() + QStringLiteral(" order by cm_areaname, cm_id"),
               {}, true);
}

bool TOrderBook::FindOrders(const QString& condition, TDataSet* rows)
{
    if (condition.trimmed().isEmpty())
        return fail(QStringLiteral("请输入查询条件"));
    QString sql = QStringLiteral("select * from bill where (") + condition + QLatin1Char(')');
    // bill rows are filtered by the scope through their customer, with an exists test on cm.
    if (const QString s = FData->ScopeFilter.trimmed(); !s.isEmpty())
        sql += QStringLiteral(" and exists (select 1 from cm where cm.cm_areaname=bill.fcm_areaname "
                              "and cm.cm_id=bill.fcm_id and (")
            + s + QStringLiteral("))");
    return run(*rows, sql + QStringLiteral(" order by fid desc"), {}, true);
}

bool TOrderBook::History(const QString& area, const QString& id, TDataSet* rows)
{
    return run(*rows,
               QStringLiteral("select * from bill where fcm_areaname=") + SqlText::Quoted(area)
                   + QStringLiteral(" and fcm_id=") + SqlText::Quoted(id) + QStringLiteral(" order by fid desc"),
               {}, true);
}

bool TOrderBook::Lines(qint64 billId, TDataSet* rows)
{
    return run(*rows, QStringLiteral("select * from gm where fbillid=? order by gm_id"), {billId}, true);
}

bool TOrderBook::StoredLines(qint64 billId, QList<TStoredLine>* lines)
{
    lines->clear();
    TDataSet q(FData->adocMain());
    if (!run(q, QStringLiteral("select ") + kLineColumns + QStringLiteral(" from gm where fbillid=? order by gm_id"),
             {billId}, true))
        return false;
    // A null fcutrate reads as 1, while the other null numbers read as 0.
    for (int r = 0; r < q.RecordCount(); ++r) {
        TStoredLine l;
        l.GmId = q.Value(r, 0).toLongLong();
        l.Area = q.Value(r, 1).toString();
        l.Id = q.Value(r, 2).toString();
        l.BillId = q.Value(r, 3).toLongLong();
        l.Product = q.Value(r, 4).toString();
        l.Zgname = q.Value(r, 5).toString();
        l.Qty = q.Value(r, 6).toDouble();
        l.Price = q.Value(r, 7).toDouble();
        l.CutRate = q.Value(r, 8).isNull() ? 1 : q.Value(r, 8).toDouble();
        l.Money = q.Value(r, 9).toDouble();
        l.GetMoney = q.Value(r, 10).toDouble();
        l.Score = q.Value(r, 11).toDouble();
        lines->append(l);
    }
    return true;
}

bool TOrderBook::ListOrders(const TOrderListFilter& filter, TDataSet* rows)
{
    TDBClass* d = FData->Dialect();
    // Column aliases are quoted by the dialect. The status becomes its StateName through a case
    // expression built from the same names, so an unknown status shows as pending here too.
    QString sql = QStringLiteral("select b.billid ") + d->QuoteAlias(QStringLiteral("订单号")) + QStringLiteral(", ")
        + d->CastToText(QStringLiteral("b.fdate")) + QLatin1Char(' ') + d->QuoteAlias(QStringLiteral("订单日期"))
        + QStringLiteral(", c.cm_cardno ") + d->QuoteAlias(QStringLiteral("会员卡号")) + QStringLiteral(", c.cm_name ")
        + d->QuoteAlias(QStringLiteral("客户名称")) + QStringLiteral(", b.fmoney ")
        + d->QuoteAlias(QStringLiteral("金额")) + QStringLiteral(", b.fscore ") + d->QuoteAlias(QStringLiteral("点券"))
        + QStringLiteral(", b.fpaytype ") + d->QuoteAlias(QStringLiteral("结算方式")) + QStringLiteral(", case b.fstatus");
    for (const int s : {OrderState::Cancelled, OrderState::Completed, OrderState::Returned, OrderState::Exchanged})
        sql += QStringLiteral(" when ") + QString::number(s) + QStringLiteral(" then ") + SqlText::Quoted(StateName(s));
    sql += QStringLiteral(" else ") + SqlText::Quoted(StateName(OrderState::Pending)) + QStringLiteral(" end ")
        + d->QuoteAlias(QStringLiteral("状态"))
        + QStringLiteral(" from bill b join cm c on c.cm_areaname=b.fcm_areaname and c.cm_id=b.fcm_id where 1=1");
    if (!filter.CustomerCard.trimmed().isEmpty())
        sql += QStringLiteral(" and c.cm_cardno=") + SqlText::Quoted(filter.CustomerCard.trimmed());
    if (const QString range = dateRange(QStringLiteral("b.billid"), filter.BillId, filter.From, filter.To);
        !range.isEmpty())
        sql += QStringLiteral(" and ") + range;
    // A status is tested only when the filter holds one.
    if (filter.State)
        sql += QStringLiteral(" and b.fstatus=") + QString::number(*filter.State);
    sql += scope() + QStringLiteral(" order by b.billid");
    return run(*rows, sql, {}, true);
}

// --- customer, products ---

bool TOrderBook::Customer(const QString& area, const QString& id, TOrderCustomer* customer)
{
    TDataSet q(FData->adocMain());
    if (!run(q,
             QStringLiteral("select cm_name, cm_cardno, cm_address, cm_post, cm_tel, cm_member, cm_sum, cm_score, "
                            "cm_historyscore from cm where cm_areaname=? and cm_id=?"),
             {area, id}, true))
        return false;
    // When no customer matches, the error is "没有这个客户。" and `customer` is left untouched.
    if (q.IsEmpty())
        return fail(QStringLiteral("没有这个客户。"));
    customer->Area = area;
    customer->Id = id;
    customer->Name = q.Value(0, 0).toString();
    customer->CardNo = q.Value(0, 1).toString();
    customer->Address = q.Value(0, 2).toString();
    customer->Post = q.Value(0, 3).toString();
    customer->Tel = q.Value(0, 4).toString();
    customer->Member = q.Value(0, 5).toString();
    customer->Sum = q.Value(0, 6).toDouble();
    customer->Score = q.Value(0, 7).toDouble();
    customer->HistoryScore = q.Value(0, 8).toDouble();
    return true;
}

bool TOrderBook::FindItem(const QString& key, TOrderItem* item)
{
    const QString columns =
        QStringLiteral("select item_id, item_name, item_price, item_score, item_changescore, item_usetimes from itemset ");
    TDataSet q(FData->adocMain());
    // The item is looked up by exact name first; only when no item has that name and the key is a
    // whole number is it tried as item_id. With several matches, the lowest item_id wins.
    if (!run(q, columns + QStringLiteral("where item_name=? order by item_id"), {key.trimmed()}, true))
        return false;
    bool number = false;
    const qint64 id = key.trimmed().toLongLong(&number);
    if (q.IsEmpty() && number && !run(q, columns + QStringLiteral("where item_id=?"), {id}, true))
        return false;
    if (q.IsEmpty())
        return fail(QStringLiteral("没有这个产品：") + key);
    item->ItemId = q.Value(0, 0);
    item->Name = q.Value(0, 1).toString();
    item->Price = q.Value(0, 2).toDouble();
    item->Score = q.Value(0, 3).toDouble();
    item->ChangeScore = q.Value(0, 4).toDouble();
    item->UseTimes = q.Value(0, 5).toInt();
    return true;
}

// --- taking an order ---

TOrderHeader TOrderBook::NewHeader(const TOrderCustomer& customer) const
{
    TOrderHeader h;
    h.Area = customer.Area;
    h.Id = customer.Id;
    h.Date = QDateTime::currentDateTime();
    // Keeps seconds precision and drops the milliseconds; the proposed delivery date is tomorrow.
    h.Date.setTime(QTime(h.Date.time().hour(), h.Date.time().minute(), h.Date.time().second()));
    h.SendDate = QDate::currentDate().addDays(1);
    h.Address = customer.Address;
    h.Post = customer.Post;
    h.Tel = customer.Tel;
    h.Name = customer.Name;
    h.Emp = FData->LoginName;
    return h;
}

bool TOrderBook::LoadOrder(qint64 billId, TOrderHeader* header, TOrderLines* lines)
{
    TDataSet q(FData->adocMain());
    if (!run(q, QStringLiteral("select * from bill where billid=?"), {billId}, true))
        return false;
    if (q.IsEmpty())
        return fail(QStringLiteral("没有这个订单：") + QString::number(billId));
    TOrderHeader h;
    h.Fid = q.Value(QStringLiteral("fid")).toLongLong();
    h.BillId = billId;
    h.Area = q.AsString(QStringLiteral("fcm_areaname"));
    h.Id = q.AsString(QStringLiteral("fcm_id"));
    h.Date = TDataSet::ToDateTime(q.Value(QStringLiteral("fdate")));
    h.SendDate = TDataSet::ToDateTime(q.Value(QStringLiteral("senddate"))).date();
    h.Address = q.Value(QStringLiteral("faddress")).toString();
    h.Post = q.Value(QStringLiteral("fpost")).toString();
    h.Tel = q.Value(QStringLiteral("ftel")).toString();
    h.Name = q.Value(QStringLiteral("fname")).toString();
    h.Money = q.Value(QStringLiteral("fmoney")).toDouble();
    h.Score = q.Value(QStringLiteral("fscore")).toDouble();
    h.Emp = q.Value(QStringLiteral("femp")).toString();
    h.PayType = q.Value(QStringLiteral("fpaytype")).toString();
    h.Status = q.Value(QStringLiteral("fstatus")).toInt();
    h.Memo = q.Value(QStringLiteral("fmemo")).toString();
    h.SendEmp = q.Value(QStringLiteral("fsendemp")).toString();
    // Every other column of bill is kept in Extra under its lower-case name, so writeHeader can
    // write it back on the next save.
    for (const QString& field : q.FieldNames())
        if (!kHeaderColumns.contains(field.toLower()))
            h.Extra.insert(field.toLower(), q.Value(field));
    QList<TStoredLine> stored;
    if (!StoredLines(billId, &stored))
        return false;
    lines->Clear();
    for (const TStoredLine& l : stored) {
        TOrderItem item;
        // A product that cannot be found, or that was found by id under a different name, becomes
        // a bare item with the stored name and price, so the order still loads. The error FindItem
        // left behind is cleared below.
        if (!FindItem(l.Product, &item) || item.Name != l.Product) {
            item = TOrderItem();
            item.Name = l.Product;
            item.Price = l.Price;
        }
        lines->AppendStored(item, l.Qty, l.CutRate, l.Money, l.GetMoney, l.Score);
    }
    FLastError.clear();
    *header = h;
    return true;
}

bool TOrderBook::orderState(qint64 billId, int* state, QString* area, QString* id)
{
    TDataSet q(FData->adocMain());
    if (!run(q, QStringLiteral("select fstatus, fcm_areaname, fcm_id from bill where billid=?"), {billId}, true))
        return false;
    if (q.IsEmpty())
        return fail(QStringLiteral("没有这个订单：") + QString::number(billId));
    *state = q.Value(0, 0).toInt();
    *area = q.Value(0, 1).toString();
    *id = q.Value(0, 2).toString();
    return true;
}

// Moves the order from `from` to `to` with one conditional update and returns true when it
// matched. On no match it reads the actual status into `found`, clears FLastError and returns
// false. Callers thus tell a refusal (empty error) from a database failure (error set). With from
// equal to to, as in Save, the row is written without any change, which holds it for the rest of
// the transaction.
bool TOrderBook::claimState(qint64 billId, int from, int to, int* found, QString* area, QString* id)
{
    TDataSet q(FData->adocMain());
    if (!run(q, QStringLiteral("update bill set fstatus=? where billid=? and fstatus=?"), {to, billId, from}))
        return false;
    const bool claimed = q.RowsAffected() > 0;
    int state = 0;
    // The row is read back even after a successful update, to hand the order's customer to the
    // caller.
    if (!orderState(billId, &state, area, id))
        return false;
    if (claimed)
        return true;
    *found = state;
    FLastError.clear();
    return false;
}

bool TOrderBook::applyEffects(const QList<TStoredLine>& lines, const QString& area, const QString& id, int k)
{
    if (k == 0)
        return true;
    TDataSet q(FData->adocMain());
    const QVariant now = stamp(QDateTime::currentDateTime());
    double money = 0, score = 0, positive = 0;
    const QString store = TStockSave(FData).StoreCode();
    for (const TStoredLine& l : lines) {
        QString error;
        // A missing stock row is created first, so the update below has a row to change; lines
        // without a product skip that step.
        if (!l.Product.isEmpty() && !TStockSave::EnsureStockRow(FData, l.Product, store, &error))
            return fail(QStringLiteral("无法保存数据"), error);
        // Stock goes down by k × quantity on the lowest stock id of the product. A sale of 3 with
        // k = 1 takes 3 away, cancelling it with k = -1 gives 3 back, and a return line of -2 with
        // k = 1 adds 2.
        if (!run(q,
                 QStringLiteral("update stock set nowstock=coalesce(nowstock, 0)-?, lastupdate=? "
                                "where id=(select min(id) from stock where fk_productcode=?)"),
                 {k * l.Qty, now, l.Product}))
            return false;
        money += l.GetMoney;  // the money collected; 0 on the lines of a pending order
        score += l.Score;
        if (l.Score > 0)
            positive += l.Score;
    }
    // The customer's totals move by k times the sums: the money collected and all points. Only
    // positive points go into cm_historyscore, so redeeming never lowers it. The level is then
    // recomputed.
    return run(q,
               QStringLiteral("update cm set cm_sum=coalesce(cm_sum, 0)+?, cm_score=coalesce(cm_score, 0)+?, "
                              "cm_historyscore=coalesce(cm_historyscore, 0)+? where cm_areaname=? and cm_id=?"),
               {TOrderRoutines::RoundCents(k * money), TOrderRoutines::RoundCents(k * score),
                TOrderRoutines::RoundCents(k * positive), area, id})
        && updateLevel(area, id);
}

bool TOrderBook::markPaid(qint64 billId, const QString& area, const QString& id)
{
    QList<TStoredLine> lines;
    if (!StoredLines(billId, &lines))
        return false;
    // Adds the money not yet collected (fmoney − fgetmoney for each line) to cm_sum, then marks
    // every line as fully collected; for example, lines of 100/0 and 50/50 add 100.
    double added = 0;
    for (const TStoredLine& l : lines)
        added += l.Money - l.GetMoney;
    TDataSet q(FData->adocMain());
    return run(q, QStringLiteral("update gm set fgetmoney=fmoney where fbillid=?"), {billId})
        && run(q, QStringLiteral("update cm set cm_sum=coalesce(cm_sum, 0)+? where cm_areaname=? and cm_id=?"),
               {TOrderRoutines::RoundCents(added), area, id})
        && updateLevel(area, id);
}

bool TOrderBook::updateLevel(const QString& area, const QString& id)
{
    const TMemberScore score(FData);
    TDataSet q(FData->adocMain());
    // cm_member is recomputed in SQL from the score column named by Settings.ScoreField, using the
    // level expression of TMemberScore.
    return run(q,
               QStringLiteral("update cm set cm_member=")
                   + score.LevelExpr(QStringLiteral("coalesce(cm.") + FData->Settings.ScoreField + QStringLiteral(", 0)"))
                   + QStringLiteral(" where cm_areaname=? and cm_id=?"),
               {area, id});
}

// Writes a new order, or replaces a pending one, in one transaction. It locks the customer row and
// claims a stored order as pending. It then checks redeemable points, undoes and deletes the old
// lines, and writes the header. Next it inserts the new lines, applies their effects, reads back
// fid and commits. Every early return comes before Commit, so nothing of a failed save is
// committed.
bool TOrderBook::Save(TOrderHeader* target, const TOrderLines& lines)
{
    FLastError.clear();
    if (!MayWrite(FData))
        return fail(DatabaseErrorText::NoRight);
    // Worked on in a copy: a save that fails leaves the caller's header as it was.
    TOrderHeader work = *target;
    TOrderHeader* header = &work;
    const TOrderTotals totals = lines.Totals();
    if (totals.Empty())
        return fail(QStringLiteral("请输入订单明细"));
    if (header->Area.isEmpty() || header->Id.isEmpty())
        return false;  // a header without a customer is refused silently

    TTransactionGuard guard(FData->adocMain(), TTransactionGuard::TBegin::Write);
    if (!guard.Begun())
        return fail(guard.LastError(), QStringLiteral("Save"));
    TDataSet q(FData->adocMain());
    // The customer's row is written first: its points cannot change under the check
    // below (a row lock on PostgreSQL, the database's write lock on SQLite).
    if (!run(q, QStringLiteral("update cm set cm_score=coalesce(cm_score, 0) where cm_areaname=? and cm_id=?"),
             {header->Area, header->Id}))
        return false;
    TOrderCustomer customer;
    // No row updated means there is no such customer.
    if (q.RowsAffected() < 1 || !Customer(header->Area, header->Id, &customer)) {
        FLastError.clear();  // refused silently, as above
        return false;
    }

    // A stored order is replaced: its points are in cm_score already.
    QList<TStoredLine> old;
    bool stored = false;
    if (header->BillId > 0) {
        // Replaced only while it is pending: the order's row stays locked from here.
        int state = OrderState::Pending;
        QString area, id;
        // Called with Pending to Pending, the order is only written, never changed; if it is no
        // longer pending (for example, cancelled meanwhile), the save fails with AlreadyText for
        // its current state.
        stored = claimState(header->BillId, OrderState::Pending, OrderState::Pending, &state, &area, &id);
        if (!stored && FLastError.isEmpty())
            return fail(AlreadyText(state));
        if (stored && (area != header->Area || id != header->Id))
            return fail(QStringLiteral("订单的客户不能修改。"));
        if (stored && !StoredLines(header->BillId, &old))
            return false;
        // Clearing the error here means a BillId with no bill row leaves `stored` false, so the
        // order is saved as new under a fresh bill id.
        FLastError.clear();
    }
    double oldScore = 0;
    for (const TStoredLine& l : old)
        oldScore += l.Score;
    // Only redeeming orders are checked. The points available are the customer's current points
    // minus what the replaced order already booked. For example, with 100 points now and an old
    // order that booked -30, a new total of -120 leaves 100 + 30 − 120 = 10 and passes, while -140
    // is refused.
    if (totals.Score < 0 && TOrderRoutines::RoundCents(customer.Score - oldScore + totals.Score) < 0)
        return fail(QStringLiteral("没有足够的可兑换积分"));

    if (stored) {
        // The old lines are undone with factor -1 before they are deleted, so stock and totals
        // drop back to what they were without this order.
        if (!applyEffects(old, header->Area, header->Id, -1)
            || !run(q, QStringLiteral("delete from gm where fbillid=?"), {header->BillId}))
            return false;
    } else {
        TOrderRoutines routines(FData);
        header->BillId = routines.NextBillId();
        if (header->BillId <= 0)
            return fail(routines.LastError(), QStringLiteral("NextBillId"));
    }
    if (!header->Date.isValid())
        header->Date = QDateTime::currentDateTime();
    header->Money = totals.Money;
    header->Score = totals.Score;
    if (!writeHeader(*header, stored))
        return false;

    for (const TOrderLine& l : lines.Lines()) {
        // Lines with zero quantity or no entry are not stored. Quantities are stored rounded to
        // whole numbers (2.5 becomes 3). Each line is stored with fgetmoney 0, so saving adds no
        // money to cm_sum.
        if (l.Qty == 0 || l.IsEmpty())
            continue;
        if (!run(q,
                 QStringLiteral("insert into gm (fcm_areaname, fcm_id, fdate, femp, fbillid, fboug1, fzgname, fqty, "
                                "fprice, fcutrate, fmoney, fgetmoney, fscore) "
                                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                 {header->Area, header->Id, stamp(header->Date), header->Emp, header->BillId, l.Item.Name,
                  QStringLiteral("电话中心"), qint64(std::llround(l.Qty)), l.Item.Price, l.CutRate, l.Money, l.Score}))
            return false;
    }
    QList<TStoredLine> added;
    // Effects are applied from the lines as stored and read back, so stock and points follow the
    // rounded quantities.
    if (!StoredLines(header->BillId, &added) || !applyEffects(added, header->Area, header->Id, 1))
        return false;
    if (!run(q, QStringLiteral("select fid from bill where billid=?"), {header->BillId}, true) || q.IsEmpty())
        return false;
    header->Fid = q.Value(0, 0).toLongLong();
    header->Status = OrderState::Pending;
    if (!guard.Commit())
        return fail(guard.LastError(), QStringLiteral("Save"));
    *target = work;
    return true;
}

// Writes the bill row, with an update by BillId for a stored order and an insert otherwise: the
// fixed columns first, then the accepted Extra columns. fstatus is always written as pending.
bool TOrderBook::writeHeader(const TOrderHeader& h, bool stored)
{
    QStringList columns{QStringLiteral("fcm_areaname"), QStringLiteral("fcm_id"),   QStringLiteral("billid"),
                        QStringLiteral("fdate"),        QStringLiteral("senddate"), QStringLiteral("faddress"),
                        QStringLiteral("fpost"),        QStringLiteral("ftel"),     QStringLiteral("fname"),
                        QStringLiteral("fmoney"),       QStringLiteral("fscore"),   QStringLiteral("femp"),
                        QStringLiteral("fpaytype"),     QStringLiteral("fstatus"),  QStringLiteral("fmemo"),
                        QStringLiteral("fsendemp")};
    QVariantList values{h.Area,
                        h.Id,
                        h.BillId,
                        stamp(h.Date),
                        h.SendDate.isValid() ? FData->Dialect()->DateValue(h.SendDate) : QVariant(),
                        h.Address,
                        h.Post,
                        h.Tel,
                        h.Name,
                        h.Money,
                        h.Score,
                        h.Emp,
                        h.PayType,
                        int(OrderState::Pending),
                        h.Memo,
                        h.SendEmp};
    // Further columns of the header panel: only real columns of bill, by their own names.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QStringList billColumns = FData->TableColumns(QStringLiteral("bill"));
    for (auto it = h.Extra.constBegin(); it != h.Extra.constEnd(); ++it) {
        const QString name = it.key().toLower();
        // A name must pass all three checks (not a fixed column, a plain identifier, and a column
        // of bill) before it goes into the SQL text; the values themselves are always bound.
        if (!kHeaderColumns.contains(name) && plainName.match(name).hasMatch() && billColumns.contains(name)) {
            columns << name;
            values << it.value();
        }
    }
    TDataSet q(FData->adocMain());
    if (stored) {
        QStringList sets;
        for (const QString& c : columns)
            sets << c + QStringLiteral("=?");
        // The parameter of the where clause comes last, after all the column values.
        values << h.BillId;
        return run(q, QStringLiteral("update bill set ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" where billid=?"),
                   values);
    }
    return run(q,
               QStringLiteral("insert into bill (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") values (")
                   + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')'),
               values);
}

// --- state changes ---

bool TOrderBook::ChangeState(qint64 billId, int newState)
{
    FLastError.clear();
    if (!MayWrite(FData))
        return fail(DatabaseErrorText::NoRight);
    // Returns and exchanges need a count per line, so only Return handles them.
    if (newState == OrderState::Returned || newState == OrderState::Exchanged)
        return fail(QStringLiteral("退货和调货请用退货对话框。"));
    // The write lock first (SQLite): nothing read below can change before the write.
    TTransactionGuard guard(FData->adocMain(), TTransactionGuard::TBegin::Write);
    if (!guard.Begun())
        return fail(guard.LastError(), QStringLiteral("ChangeState"));
    int state = 0;
    QString area, id;
    // The status moves only from RequiredState(newState). A refusal names what the change needs:
    // completing a cancelled order gives "请选择一个待处理订单".
    if (!claimState(billId, RequiredState(newState), newState, &state, &area, &id))
        return FLastError.isEmpty() ? fail(RefusalText(state, newState)) : false;
    // Completing first books the uncollected money through markPaid. factorOf(Completed) is 0, so
    // stock and points stay as the pending order left them.
    if (newState == OrderState::Completed && !markPaid(billId, area, id))
        return false;
    QList<TStoredLine> lines;
    if (!StoredLines(billId, &lines) || !applyEffects(lines, area, id, factorOf(newState)))
        return false;
    if (!guard.Commit())
        return fail(guard.LastError(), QStringLiteral("ChangeState"));
    return true;
}

// Builds one negative line for each line returned, with money and collected money as the line's
// share rounded to whole units. Points come from running totals over all lines up to this one:
// kept = trunc(remaining money / 50), and the line takes kept minus the points so far. For
// example, one line of 3 items for 300 with 6 points, returning 1: money -100, remaining 200, kept
// 4, points 4 − 6 = -2. Exchanges carry no money or points.
bool TOrderBook::ComputeReturn(const QList<TStoredLine>& lines, const QList<double>& counts, bool isReturn,
                               QList<TStoredLine>* returned, QString* error)
{
    returned->clear();
    double m = 0;  // running money
    double s = 0;  // running points
    for (int i = 0; i < lines.size(); ++i) {
        const TStoredLine& line = lines.at(i);
        m += line.Money;
        s += line.Score;
        const double b = line.Qty;
        // Missing counts read as 0. A quantity or count below 1 skips the line, but its money and
        // points have already gone into the running totals.
        const double c = i < counts.size() ? counts.at(i) : 0;
        if (b < 1 || c < 1)
            continue;
        // Returning more than was bought refuses the whole return and leaves `returned` empty.
        if (c > b) {
            if (error)
                *error = ReturnCaption(isReturn) + QStringLiteral("数不能大于购买数");
            returned->clear();
            return false;
        }
        TStoredLine r = line;
        r.GmId = 0;
        r.Qty = -c;
        if (isReturn) {
            r.Money = roundWhole(-line.Money / b * c);
            r.GetMoney = roundWhole(-line.GetMoney / b * c);
            m -= line.Money / b * c;
            // The tiny offset keeps a quotient such as 3.9999999 from truncating to 3; it points
            // away from zero for a negative sum.
            const double kept = std::trunc(m / 50 + (m >= 0 ? 1e-9 : -1e-9));
            r.Score = kept - s;
            s = kept;
        } else {
            r.Money = 0;
            r.GetMoney = 0;
            r.Score = 0;
        }
        if (r.Score == 0)
            r.Score = 0;  // no "-0"
        returned->append(r);
    }
    return true;
}

QString TOrderBook::NegativePointsText(double shortfall)
{
    // Formats with two decimals, then cuts trailing zeros and a bare point: 12.50 gives "12.5" and
    // 3.00 gives "3".
    QString n = QString::number(TOrderRoutines::RoundCents(shortfall), 'f', 2);
    while (n.endsWith(QLatin1Char('0')))
        n.chop(1);
    if (n.endsWith(QLatin1Char('.')))
        n.chop(1);
    return QStringLiteral("退货将使客户积分为负（差 %1 分）").arg(n);
}

// Returns (isReturn) or exchanges counted items of a completed order. It claims the order out of
// completed, reads its lines, computes the return lines and checks the points. It then inserts the
// lines and, for a return only, applies them. FPointsShortfall stays 0 unless the points check
// refuses.
bool TOrderBook::Return(qint64 billId, bool isReturn, const QList<double>& counts, bool acceptNegativePoints)
{
    FLastError.clear();
    if (!MayWrite(FData))
        return fail(DatabaseErrorText::NoRight);
    FPointsShortfall = 0;
    const int newState = isReturn ? OrderState::Returned : OrderState::Exchanged;
    TTransactionGuard guard(FData->adocMain(), TTransactionGuard::TBegin::Write);
    if (!guard.Begun())
        return fail(guard.LastError(), QStringLiteral("Return"));
    // The order leaves "completed" before its lines are read: a second return of it
    // waits for this one and then finds it returned.
    int state = 0;
    QString area, id;
    // A refusal names the state the change needs: asking to return a pending order gives
    // "请选择一个已完成订单".
    if (!claimState(billId, RequiredState(newState), newState, &state, &area, &id))
        return FLastError.isEmpty() ? fail(RefusalText(state, newState)) : false;
    QList<TStoredLine> lines;
    if (!StoredLines(billId, &lines))
        return false;
    if (lines.isEmpty())
        return fail(QStringLiteral("选择的订单没有明细记录"));
    QList<TStoredLine> returned;
    QString error;
    if (!ComputeReturn(lines, counts, isReturn, &returned, &error))
        return fail(error);

    TDataSet q(FData->adocMain());
    // Points of the purchase that were redeemed meanwhile cannot be taken back: a return
    // that would leave the customer below 0 points needs the caller's consent. Checked
    // under a lock of the customer's row, as Save does.
    double taken = 0;
    for (const TStoredLine& r : returned)
        taken += r.Score;
    // The check runs only when a return takes points back; an exchange, or a return whose lines
    // carry no negative points, goes ahead.
    if (isReturn && taken < 0) {
        TOrderCustomer customer;
        if (!run(q, QStringLiteral("update cm set cm_score=coalesce(cm_score, 0) where cm_areaname=? and cm_id=?"),
                 {area, id})
            || !Customer(area, id, &customer))
            return false;
        const double after = TOrderRoutines::RoundCents(customer.Score + taken);
        // For example, with 3 points left and a return that takes 5, after is -2. FPointsShortfall
        // becomes 2 and the message ends "差 2 分"; with acceptNegativePoints set, the customer is
        // allowed below 0 instead.
        if (after < 0 && !acceptNegativePoints) {
            FPointsShortfall = -after;
            return fail(NegativePointsText(-after));
        }
    }
    // Return lines are dated today, whereas Save dates lines with the order's date. Applied with
    // factor +1, their negative quantities and amounts put stock back and take money and points
    // off the customer.
    const QVariant today = FData->Dialect()->DateValue(QDate::currentDate());
    // With no count of at least 1, nothing is inserted, yet the order still changes state on
    // commit.
    for (const TStoredLine& r : returned) {
        if (!run(q,
                 QStringLiteral("insert into gm (femp, fdate, fcm_areaname, fcm_id, fprice, fbillid, fzgname, fboug1, "
                                "fcutrate, fqty, fmoney, fgetmoney, fscore) "
                                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {FData->LoginName, today, r.Area, r.Id, r.Price, billId, r.Zgname, r.Product, r.CutRate,
                  qint64(std::llround(r.Qty)), r.Money, r.GetMoney, r.Score}))
            return false;
    }
    // Only what was returned goes back: the return lines, applied as they are.
    if (isReturn && !applyEffects(returned, area, id, 1))
        return false;
    if (!guard.Commit())
        return fail(guard.LastError(), QStringLiteral("Return"));
    return true;
}
