/*
 * Shows stock levels or records a stock movement for one product. report runs TStockReport's SQL,
 * built for the database dialect, and prints the rows with a header line. in, out and check go to
 * record. record checks that the product exists, reads the current stock and passes one row to
 * TStockSave. For in and out that row is time, quantity and order number; for check it is time,
 * quantity and memo. Save's result is mapped onto exit codes.
 */
#include "CliStockCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "admin/CliRunner.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "sales/StockPages.h"
#include "sales/StockReport.h"
#include "sales/StockSave.h"

#include <QCommandLineParser>
#include <QDateTime>

namespace {

const QString kProduct = QStringLiteral("product");
const QString kBelow = QStringLiteral("below-minimum");
const QString kQty = QStringLiteral("qty");
const QString kOrder = QStringLiteral("order");
const QString kMemo = QStringLiteral("memo");

}  // namespace

TCliStockCommand::TCliStockCommand()
    : TCliCommand(QStringLiteral("stock"),
                  QStringLiteral("库存：列出各产品的当前库存（第一行是列名），或登记进库、出库和盘存。"))
{
}

void TCliStockCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliStockCommand>(); });
}

QString TCliStockCommand::Synopsis() const
{
    return QStringLiteral(
        "stock report [--product 名称] [--below-minimum]\n"
        "  stock in|out --product 名称 --qty 数量 [--order 订单号]\n"
        "  stock check --product 名称 --qty 盘点数量 --memo 修改原因");
}

void TCliStockCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("操作"), QStringLiteral("report、in、out 或 check"));
    parser.addOption({kProduct, QStringLiteral("产品名称（report：名称的一部分）"), QStringLiteral("名称")});
    parser.addOption({kBelow, QStringLiteral("report：只列出库存低于库存下限的产品")});
    parser.addOption({kQty, QStringLiteral("数量（check：盘点后的库存）"), QStringLiteral("数量")});
    parser.addOption({kOrder, QStringLiteral("订单号"), QStringLiteral("订单号")});
    parser.addOption({kMemo, QStringLiteral("check：修改原因"), QStringLiteral("原因")});
}

int TCliStockCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList words = parser.positionalArguments();
    const QString action = words.value(0);
    static const QStringList actions{QStringLiteral("report"), QStringLiteral("in"), QStringLiteral("out"),
                                     QStringLiteral("check")};
    if (words.size() != 1 || !actions.contains(action))
        return UsageError(context, QStringLiteral("请给出 report、in、out 或 check 之一。"));
    // Only report logs in here; record checks its own options first and then logs in.
    if (action != QLatin1String("report"))
        return record(context, parser, action);
    if (const int login = context.Login(false); login != ExitOk)
        return login;
    TQData* data = context.Data();
    TDataSet rows(data->adocMain());
    // The product text is a part of the name, and --below-minimum keeps only products under their
    // minimum stock.
    rows.SetSQL(TStockReport::Sql(*data->Dialect(), parser.value(kProduct).trimmed(), parser.isSet(kBelow)));
    QString error;
    if (!rows.Open() || !TCliRows::Write(&rows, QString(), context.OutDevice(), &error)) {
        context.Err((error.isEmpty() ? rows.LastError() : error) + QLatin1Char('\n'));
        return ExitFailed;
    }
    return ExitOk;
}

int TCliStockCommand::record(TCliContext& context, const QCommandLineParser& parser, const QString& action)
{
    const QString product = parser.value(kProduct).trimmed();
    if (product.isEmpty() || !parser.isSet(kQty))
        return UsageError(context, QStringLiteral("请用 --product 和 --qty 给出产品和数量。"));
    if (const int login = context.Login(false); login != ExitOk)
        return login;
    TQData* data = context.Data();
    const QString quoted = SqlText::Quoted(product);
    // The name is quoted with SqlText before it enters the statement. A product missing from
    // ItemSet is refused before anything is saved.
    if (data->OpenScalar(QStringLiteral("select count(*) from ItemSet where Item_Name=") + quoted).toInt() == 0) {
        context.Err(QStringLiteral("没有名为 %1 的产品。\n").arg(product));
        return ExitFailed;
    }
    // The current stock is taken from the first Stock row by id, limited through the dialect. It
    // may be null when the product has no stock row yet.
    const QVariant current =
        data->OpenScalar(QStringLiteral("select nowStock from Stock where FK_ProductCode=") + quoted
                         + QStringLiteral(" order by id") + data->Dialect()->LimitClause(1));
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The action chooses the TStockSave page: check is 2, in is 3 and out is 4.
    const int page = action == QLatin1String("check") ? 2 : action == QLatin1String("in") ? 3 : 4;
    // The third value is the memo for check and the order number for in and out.
    const QStringList values = page == 2 ? QStringList{now, parser.value(kQty), parser.value(kMemo)}
                                         : QStringList{now, parser.value(kQty), parser.value(kOrder)};
    TStockSave save(data);
    const TStockSaveResult result = save.Save(page, {{product, current, values}});
    if (!result.Ok) {
        context.Err(result.Message + QLatin1Char('\n'));
        if (result.Refused)
            return ExitRefused;
        // A refused save gives ExitRefused. A failure tied to a row (Row ≥ 0) is treated as bad
        // input; any other failure is ExitFailed.
        return result.Row >= 0 ? ExitUsage : ExitFailed;
    }
    context.Out(QStringLiteral("已保存 %1 条记录。\n").arg(result.Stored));
    return ExitOk;
}
