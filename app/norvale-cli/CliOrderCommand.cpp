/*
 * Lets scripts list, enter, change and return orders. Execute checks that exactly one action word
 * is given, logs in, checks the orders right and only then hands off to list, add, state or
 * giveBack. Those four fill a TOrderBook call from the options: a list filter, a new header with
 * its lines, a new state, or return counts per stored line. Each prints its result or the book's
 * LastError. The small parsers in the anonymous namespace turn option text into states, item
 * triples and dates, and they report bad text as usage errors before anything is written.
 */
#include "CliOrderCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "admin/CliRunner.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/UserRights.h"
#include "sales/OrderBook.h"
#include "sales/OrderRoutines.h"

#include <QCommandLineParser>

namespace {

// Option names shared by AddOptions and the action methods. "to" has two meanings: the end date
// for list and the new state for state.
const QString kCustomerCard = QStringLiteral("customer-card");
const QString kFrom = QStringLiteral("from");
const QString kTo = QStringLiteral("to");
const QString kState = QStringLiteral("state");
const QString kBill = QStringLiteral("bill");
const QString kCard = QStringLiteral("card");
const QString kItem = QStringLiteral("item");
const QString kMemo = QStringLiteral("memo");
const QString kLine = QStringLiteral("line");
const QString kExchange = QStringLiteral("exchange");
const QString kAllowNegativePoints = QStringLiteral("allow-negative-points");

// A state by its word, its name (待处理 …) or its number.
bool stateOf(const QString& text, int* state)
{
    // A state matches by its English word, by TOrderBook::StateName or by its number. The input is
    // trimmed and lower-cased first, so " Pending " matches "pending". On no match *state is left
    // untouched and the result is false.
    static const QList<QPair<QString, int>> words{
        {QStringLiteral("cancelled"), OrderState::Cancelled}, {QStringLiteral("pending"), OrderState::Pending},
        {QStringLiteral("completed"), OrderState::Completed}, {QStringLiteral("returned"), OrderState::Returned},
        {QStringLiteral("exchanged"), OrderState::Exchanged}};
    const QString t = text.trimmed().toLower();
    for (const auto& [word, value] : words) {
        if (t == word || t == TOrderBook::StateName(value) || t == QString::number(value)) {
            *state = value;
            return true;
        }
    }
    return false;
}

// "NAME:QTY[:flag]" → name, quantity and flag; false when it does not read so.
bool splitItem(const QString& text, QString* name, double* qty, QString* flag)
{
    // "Tea:2:gift" gives name "Tea", qty 2 and flag "gift". "Tea:2" gives an empty flag, because
    // value(2) past the end is empty. "Tea", "Tea:2:x:y" and ":2" fail. Because the text is split
    // on every ':', a product name that contains ':' cannot be written this way.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3 || parts[0].trimmed().isEmpty())
        return false;
    bool ok = false;
    *name = parts[0].trimmed();
    *qty = parts[1].trimmed().toDouble(&ok);
    *flag = parts.value(2).trimmed().toLower();
    // When the quantity does not parse, name and flag have already been written but false is
    // returned, and callers discard them.
    return ok;
}

// Blank text counts as success and leaves *date as it was, so an omitted --from or --to keeps the
// filter's default. Any other text must be an ISO date (yyyy-MM-dd).
bool dateOf(const QString& text, QDate* date)
{
    if (text.trimmed().isEmpty())
        return true;
    *date = QDate::fromString(text.trimmed(), Qt::ISODate);
    return date->isValid();
}

}  // namespace

TCliOrderCommand::TCliOrderCommand()
    : TCliCommand(QStringLiteral("order"),
                  QStringLiteral("订单：list 列出订单（第一行是列名），add 为客户录入并保存新订单，state 完成、取消或恢复订单，"
                                 "return 退货或调货。"))
{
}

void TCliOrderCommand::Register()
{
    // The runner gets a factory, so each run builds a fresh command object.
    TCliRunner::AddCommand([] { return std::make_unique<TCliOrderCommand>(); });
}

QString TCliOrderCommand::Synopsis() const
{
    return QStringLiteral(
        "order list [--customer-card 卡号] [--from 日期] [--to 日期] [--state 状态] [--bill 订单号]\n"
        "  order add --card 卡号 --item 产品:数量[:gift|:redeem] … [--memo 备注]\n"
        "  order state --bill 订单号 --to completed|cancelled|pending\n"
        "  order return --bill 订单号 --line 产品:数量 … [--exchange] [--allow-negative-points]");
}

void TCliOrderCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("操作"), QStringLiteral("list、add、state 或 return"));
    parser.addOption({kCustomerCard, QStringLiteral("list：客户的会员卡号"), QStringLiteral("卡号")});
    parser.addOption({kFrom, QStringLiteral("list：订单日期从（yyyy-mm-dd）"), QStringLiteral("日期")});
    // The same option is read as a date by list and as a state word by state, so its help text
    // covers both.
    parser.addOption({kTo, QStringLiteral("list：订单日期到（yyyy-mm-dd）；state：新状态"), QStringLiteral("值")});
    parser.addOption({kState, QStringLiteral("list：订单状态（pending、completed、cancelled、returned、exchanged）"),
                      QStringLiteral("状态")});
    parser.addOption({kBill, QStringLiteral("订单号"), QStringLiteral("订单号")});
    parser.addOption({kCard, QStringLiteral("add：客户的会员卡号"), QStringLiteral("卡号")});
    parser.addOption({kItem, QStringLiteral("add：产品名称或编号、数量，以及 gift（赠品）或 redeem（点券兑换），可多次给出"),
                      QStringLiteral("产品:数量[:标记]")});
    parser.addOption({kMemo, QStringLiteral("add：备注"), QStringLiteral("备注")});
    parser.addOption({kLine, QStringLiteral("return：退回的产品和数量，可多次给出"), QStringLiteral("产品:数量")});
    // Flags without a value; only whether they are set matters.
    parser.addOption({kExchange, QStringLiteral("return：调货（缺省为退货）")});
    parser.addOption({kAllowNegativePoints,
                      QStringLiteral("return：客户已用掉这次购买的积分时，仍然退货（客户积分将为负）")});
}

int TCliOrderCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList words = parser.positionalArguments();
    const QString action = words.value(0);
    static const QStringList actions{QStringLiteral("list"), QStringLiteral("add"), QStringLiteral("state"),
                                     QStringLiteral("return")};
    // More than one positional word, or an unknown word, gives a usage error before any login is
    // tried.
    if (words.size() != 1 || !actions.contains(action))
        return UsageError(context, QStringLiteral("请给出 list、add、state 或 return 之一。"));
    // Login(false) is used here, while pivot and server-roles call Login(true).
    if (const int login = context.Login(false); login != ExitOk)
        return login;
    // Rights are known only after login, so every action is refused here when the orders right is
    // missing.
    if (!context.Data()->HasOtherRight(TOtherRight::Orders)) {
        context.Err(QStringLiteral("没有订单管理的权限。\n"));
        return ExitRefused;
    }
    if (action == QLatin1String("list"))
        return list(context, parser);
    if (action == QLatin1String("add"))
        return add(context, parser);
    if (action == QLatin1String("state"))
        return state(context, parser);
    // The action list was checked above, so only "return" can reach this line.
    return giveBack(context, parser);
}

int TCliOrderCommand::list(TCliContext& context, const QCommandLineParser& parser)
{
    TOrderListFilter filter;
    filter.CustomerCard = parser.value(kCustomerCard);
    if (!dateOf(parser.value(kFrom), &filter.From) || !dateOf(parser.value(kTo), &filter.To))
        return UsageError(context, QStringLiteral("日期格式不正确（yyyy-mm-dd）。"));
    // Optional filters are set only when their option is given, so an absent option does not
    // narrow the list.
    if (parser.isSet(kState)) {
        int s = 0;
        if (!stateOf(parser.value(kState), &s))
            return UsageError(context, QStringLiteral("没有这个订单状态：") + parser.value(kState));
        filter.State = s;
    }
    if (parser.isSet(kBill)) {
        bool ok = false;
        filter.BillId = parser.value(kBill).toLongLong(&ok);
        // A bill number must parse and be above zero; "0" or "abc" is a usage error.
        if (!ok || filter.BillId <= 0)
            return UsageError(context, QStringLiteral("订单号应该是正整数。"));
    }
    TOrderBook book(context.Data());
    TDataSet rows(context.Data()->adocMain());
    QString error;
    // Write prints a line of column names before the rows. When it fails, its own error is shown;
    // otherwise the book's error explains the ListOrders failure.
    if (!book.ListOrders(filter, &rows) || !TCliRows::Write(&rows, QString(), context.OutDevice(), &error)) {
        context.Err((error.isEmpty() ? book.LastError() : error) + QLatin1Char('\n'));
        return ExitFailed;
    }
    return ExitOk;
}

int TCliOrderCommand::add(TCliContext& context, const QCommandLineParser& parser)
{
    TQData* data = context.Data();
    const QString card = parser.value(kCard).trimmed();
    if (card.isEmpty() || parser.values(kItem).isEmpty())
        return UsageError(context, QStringLiteral("请用 --card 给出会员卡号，用 --item 给出产品和数量。"));
    TOrderBook book(data);
    TDataSet found(data->adocMain());
    TCustomerQuery query;
    query.CardNo = card;
    if (!book.FindCustomers(book.CustomerCondition(query), &found)) {
        context.Err(book.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    // The card must match exactly one customer. No match and several matches are both refused
    // before any line is built.
    if (found.RecordCount() != 1) {
        context.Err(found.IsEmpty() ? QStringLiteral("没有找到符合条件的用户。\n")
                                    : QStringLiteral("会员卡号 %1 不止一个客户。\n").arg(card));
        return ExitFailed;
    }
    TOrderCustomer customer;
    // The full customer is loaded by the region name and id of the single row that was found.
    if (!book.Customer(found.Value(0, found.FieldIndex(QStringLiteral("cm_areaname"))).toString(),
                       found.Value(0, found.FieldIndex(QStringLiteral("cm_id"))).toString(), &customer)) {
        context.Err(book.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }

    // The scoring setup copies the installation's formula and rounding mode, the customer's
    // history score and the user's region. Its lambdas capture routines by reference, so lines
    // must not be used after this function returns.
    TOrderRoutines routines(data);
    TOrderScoring scoring;
    scoring.Formula = routines.Formula();
    scoring.RoundingMode = routines.RoundingMode();
    scoring.HistoryScore = customer.HistoryScore;
    scoring.Region = data->UserRegion;
    scoring.AddScore = [&routines](const QString& region, double h, double money, double base, const QString& f,
                                   double* points) { return routines.AddScore(region, h, money, base, f, points); };
    scoring.TruncScore = [&routines](double s, double g, int mode, double* points) {
        return routines.TruncScore(s, g, mode, points);
    };
    TOrderLines lines;
    lines.SetScoring(scoring);
    // Payment starts as cash. Once any line is a redeem line it switches to points coupons and
    // stays that way for the whole order.
    QString payType = QStringLiteral("现金");
    for (const QString& itemText : parser.values(kItem)) {
        QString name, flag;
        double qty = 0;
        if (!splitItem(itemText, &name, &qty, &flag) || (!flag.isEmpty() && flag != QLatin1String("gift")
                                                      && flag != QLatin1String("redeem")))
            return UsageError(context, QStringLiteral("--item 应写作 产品:数量[:gift|:redeem]：") + itemText);
        TOrderItem item;
        if (!book.FindItem(name, &item)) {
            context.Err(book.LastError() + QLatin1Char('\n'));
            return ExitFailed;
        }
        // The row index is the count before Append, so SetQty sets the quantity of the line that
        // was just appended.
        const int row = lines.Count();
        if (!lines.Append(item, flag == QLatin1String("gift"), flag == QLatin1String("redeem"))
            || !lines.SetQty(row, qty)) {
            // Both LastError texts are joined, because a failed quantity can come from the scoring
            // routines as well as from the lines.
            context.Err(lines.LastError() + QLatin1Char(' ') + routines.LastError() + QLatin1Char('\n'));
            return ExitFailed;
        }
        if (lines.Line(row).Redeem)
            payType = QStringLiteral("点券");
    }
    // Nothing is saved until every --item has parsed and been found, so a bad third item leaves no
    // partial order behind.
    TOrderHeader header = book.NewHeader(customer);
    header.PayType = payType;
    header.Memo = parser.value(kMemo);
    if (!book.Save(&header, lines)) {
        context.Err((book.LastError().isEmpty() ? QStringLiteral("无法保存订单。") : book.LastError())
                    + QLatin1Char('\n'));
        return ExitFailed;
    }
    // Save fills header.BillId through the pointer, and that number is what scripts read from
    // standard output.
    context.Out(QString::number(header.BillId) + QLatin1Char('\n'));
    return ExitOk;
}

int TCliOrderCommand::state(TCliContext& context, const QCommandLineParser& parser)
{
    bool ok = false;
    const qint64 billId = parser.value(kBill).toLongLong(&ok);
    int newState = 0;
    // Returned and Exchanged are refused here; they are reached only through the return action,
    // which also handles stock and points.
    if (!ok || billId <= 0 || !stateOf(parser.value(kTo), &newState)
        || newState == OrderState::Returned || newState == OrderState::Exchanged)
        return UsageError(context, QStringLiteral("请用 --bill 给出订单号，用 --to 给出 completed、cancelled 或 pending。"));
    TOrderBook book(context.Data());
    if (!book.ChangeState(billId, newState)) {
        context.Err(book.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    context.Out(TOrderBook::StateChangedText(billId, newState) + QLatin1Char('\n'));
    return ExitOk;
}

int TCliOrderCommand::giveBack(TCliContext& context, const QCommandLineParser& parser)
{
    bool ok = false;
    const qint64 billId = parser.value(kBill).toLongLong(&ok);
    if (!ok || billId <= 0 || parser.values(kLine).isEmpty())
        return UsageError(context, QStringLiteral("请用 --bill 给出订单号，用 --line 给出产品和数量。"));
    TOrderBook book(context.Data());
    // The order's stored lines give counts its shape: one entry per stored line, where 0 means
    // nothing is returned from that line.
    QList<TStoredLine> lines;
    if (!book.StoredLines(billId, &lines)) {
        context.Err(book.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    // Each --line goes to the first bought line of that product without a count yet.
    QList<double> counts(lines.size(), 0);
    for (const QString& itemText : parser.values(kLine)) {
        QString name, flag;
        double qty = 0;
        // A return line takes no gift or redeem flag; any third part is a usage error.
        if (!splitItem(itemText, &name, &qty, &flag) || !flag.isEmpty())
            return UsageError(context, QStringLiteral("--line 应写作 产品:数量：") + itemText);
        int row = -1;
        // Lines with Qty 0 or less are never chosen. Example: with stored lines [A×2, B×1, A×3],
        // "--line A:1 --line A:2" gives counts [1,0,2], and a third "--line A:1" finds no free A
        // line and fails.
        for (int i = 0; i < lines.size() && row < 0; ++i)
            if (lines[i].Product == name && lines[i].Qty > 0 && counts[i] == 0)
                row = i;
        if (row < 0) {
            context.Err(QStringLiteral("订单中没有这个产品：") + name + QLatin1Char('\n'));
            return ExitFailed;
        }
        counts[row] = qty;
    }
    const bool isReturn = !parser.isSet(kExchange);
    if (!book.Return(billId, isReturn, counts, parser.isSet(kAllowNegativePoints))) {
        // A positive shortfall means the customer has already spent points from this order. The
        // message then names the flag that lets the return go through anyway.
        if (book.PointsShortfall() > 0) {
            context.Err(book.LastError() + QStringLiteral("；要仍然退货，请加 --allow-negative-points。\n"));
            return ExitFailed;
        }
        context.Err(book.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    // The confirmation uses the state that the return or exchange gives the order.
    context.Out(TOrderBook::StateChangedText(billId, isReturn ? OrderState::Returned : OrderState::Exchanged)
                + QLatin1Char('\n'));
    return ExitOk;
}
