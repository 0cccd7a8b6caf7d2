/*
 * Adds two command-line commands to TCliRunner. "transfer" moves customers to another region or
 * number prefix. "batch-update" changes one column over every row a list would show. Each Execute
 * rejects bad option combinations with UsageError before logging in through TCliContext. It then
 * checks rights, reads the rows, and hands the work to TRecordOperations. Results go to
 * context.Out on success and to context.Err otherwise. The return value is ExitOk, ExitFailed,
 * ExitRefused, or the code given back by login or the region check.
 */
#include "CliRecordCommands.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "admin/CliRunner.h"
#include "core/DataSet.h"
#include "core/MemberScore.h"
#include "core/QData.h"
#include "core/RegionTree.h"
#include "core/TableInfo.h"
#include "mainwindow/RecordOperations.h"
#include "query/ListQuery.h"

#include <QCommandLineParser>

namespace {

// These option names are shared by AddOptions and Execute, so the registered names and the names
// read back always agree.
const QString kTo = QStringLiteral("to");
const QString kPrefix = QStringLiteral("prefix");
const QString kFrom = QStringLiteral("from");
const QString kCustomer = QStringLiteral("customer");

const QString kTable = QStringLiteral("table");
const QString kRegion = QStringLiteral("region");
const QString kSubRegions = QStringLiteral("sub-regions");
const QString kWhere = QStringLiteral("where");
const QString kColumn = QStringLiteral("column");
const QString kSet = QStringLiteral("set");
const QString kReplace = QStringLiteral("replace");
const QString kWith = QStringLiteral("with");
const QString kWhole = QStringLiteral("whole");
const QString kCaseSensitive = QStringLiteral("case-sensitive");
const QString kAddPrefix = QStringLiteral("add-prefix");
const QString kAddSuffix = QStringLiteral("add-suffix");

// A message of the operations on lines of its own (they separate lines with CR).
QString asLines(const QString& message)
{
    QString text = message;
    // CR LF is replaced first so it becomes one newline, not two; "a\r\nb\rc" becomes "a\nb\nc\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text + QLatin1Char('\n');
}

}  // namespace

// ---------------------------------------------------------------------------
// transfer

TCliTransferCommand::TCliTransferCommand()
    : TCliCommand(QStringLiteral("transfer"),
                  QStringLiteral("把顾客调整到另一个地区和/或编号段（与主窗口“调整”相同，每个顾客连同其资料一个事务）。\n"
                                 "需要管理员权限。"))
{
}

QString TCliTransferCommand::Synopsis() const
{
    return QStringLiteral("transfer --to 地区编码 [--prefix 编号前缀] (--from 地区编码 | --customer 客户编码 …)");
}

void TCliTransferCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kTo, QStringLiteral("目的地区"), QStringLiteral("地区编码")});
    parser.addOption({kPrefix, QStringLiteral("目的编号段（客户编码的前缀）"), QStringLiteral("编号前缀")});
    parser.addOption({kFrom, QStringLiteral("调整这个地区及其下级地区的全部顾客"), QStringLiteral("地区编码")});
    // --customer may be repeated, and Execute reads every occurrence with parser.values.
    parser.addOption({kCustomer, QStringLiteral("调整这个顾客（可以给出多次）"), QStringLiteral("客户编码")});
}

int TCliTransferCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QString to = parser.value(kTo).trimmed();
    const QString prefix = parser.value(kPrefix).trimmed();
    const QString from = parser.value(kFrom).trimmed();
    const QStringList customers = parser.values(kCustomer);
    // A destination region, a prefix or both must be given.
    if (to.isEmpty() && prefix.isEmpty())
        return UsageError(context, QStringLiteral("transfer：请用 --to 或 --prefix 给出目的地区或编号段。"));
    // Exactly one source is allowed: giving both --from and --customer, or neither, is a usage
    // error.
    if (from.isEmpty() == customers.isEmpty())
        return UsageError(context, QStringLiteral("transfer：请给出 --from 地区编码 或 --customer 客户编码（二者取一）。"));
    // Login comes after the option checks, so a wrong command line never touches the database.
    const int loggedIn = context.Login(true);
    if (loggedIn != ExitOk)
        return loggedIn;
    // Both region codes are checked, an empty one included, and the first result other than ExitOk
    // is returned.
    for (const QString& region : {to, from})
        if (const int checked = context.CheckRegion(region); checked != ExitOk)
            return checked;

    TQData* data = context.Data();
    TDataSet q(data->adocMain());
    if (!from.isEmpty()) {
        // Selects the source region and its sub-regions, ordered by id so the ids passed on follow
        // that order.
        q.SetSQL(QStringLiteral("select id from cm where ") + TRegionService::SubtreeCondition(QStringLiteral("cm_areaname"), from)
                 + QStringLiteral(" order by id"));
    } else {
        // One placeholder per code: three --customer options give "in (?,?,?)" with the trimmed
        // codes bound in the same order.
        QStringList marks;
        QVariantList values;
        for (const QString& code : customers) {
            marks << QStringLiteral("?");
            values << code.trimmed();
        }
        q.SetSQL(QStringLiteral("select id from cm where cm_id in (") + marks.join(QLatin1Char(',')) + QStringLiteral(") order by id"));
        q.SetParams(values);
    }
    if (!q.Open()) {
        context.Err(QStringLiteral("无法读取要调整的顾客：%1\n").arg(q.LastError()));
        return ExitFailed;
    }
    QList<qint64> ids;
    for (int row = 0; row < q.RecordCount(); ++row)
        ids << q.Value(row, 0).toLongLong();
    // Codes that match no customer are left out without a message; only when none match does the
    // command fail with NoSelection.
    if (ids.isEmpty()) {
        context.Err(RecordMessages::NoSelection + QLatin1Char('\n'));
        return ExitFailed;
    }
    TRecordOperations operations(data);
    const TTransferResult result = operations.Transfer(ids, to, prefix, from);
    // Ran false means the whole transfer was refused, and Refusal says why.
    if (!result.Ran) {
        context.Err(result.Refusal + QLatin1Char('\n'));
        return ExitFailed;
    }
    // Any failed customer makes the exit code ExitFailed, even though others may have moved; the
    // full message then goes to the error stream.
    if (result.Failed > 0) {
        context.Err(asLines(result.Message));
        return ExitFailed;
    }
    context.Out(asLines(result.Message));
    return ExitOk;
}

// ---------------------------------------------------------------------------
// batch-update

TCliBatchUpdateCommand::TCliBatchUpdateCommand()
    : TCliCommand(QStringLiteral("batch-update"),
                  QStringLiteral("批量更新一个字段：列表会显示的每一行（同 list 的地区、条件和行数上限），一个事务。\n"
                                 "与主窗口“批量更新”相同的权限。"))
{
}

QString TCliBatchUpdateCommand::Synopsis() const
{
    return QStringLiteral(
        "batch-update --column 字段 (--set 值 | --replace 原内容 --with 新内容 [--whole] [--case-sensitive]\n"
        "               | --add-prefix 前缀 | --add-suffix 后缀)\n"
        "               [--table 表] [--region 地区编码] [--sub-regions] [--field 字段 [--op 比较] [--value 值]]…\n"
        "               [--where 条件]（只供系统管理员）");
}

void TCliBatchUpdateCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kColumn, QStringLiteral("要更新的字段"), QStringLiteral("字段")});
    parser.addOption({kSet, QStringLiteral("设置内容"), QStringLiteral("值")});
    parser.addOption({kReplace, QStringLiteral("替换内容：原内容"), QStringLiteral("原内容")});
    parser.addOption({kWith, QStringLiteral("替换内容：替换为"), QStringLiteral("新内容")});
    parser.addOption({kWhole, QStringLiteral("完全替换（缺省为部分替换）")});
    parser.addOption({kCaseSensitive, QStringLiteral("区分大小写")});
    parser.addOption({kAddPrefix, QStringLiteral("增加前缀"), QStringLiteral("前缀")});
    parser.addOption({kAddSuffix, QStringLiteral("增加后缀"), QStringLiteral("后缀")});
    parser.addOption({kTable, QStringLiteral("客户资料表"), QStringLiteral("表"), QStringLiteral("cm")});
    parser.addOption({kRegion, QStringLiteral("地区；缺省为用户自己的地区"), QStringLiteral("地区编码")});
    parser.addOption({kSubRegions, QStringLiteral("包含下级资料")});
    TCliRows::AddFilterOptions(parser, false);
    parser.addOption({kWhere, QStringLiteral("SQL 条件，与查询生成器给出的相同（只供系统管理员）"), QStringLiteral("条件")});
}

int TCliBatchUpdateCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    TBatchUpdateRequest request;
    int options = 0;
    // The option that names the change carries its new text.
    const QList<QPair<QString, TBatchOption>> changes{{kSet, TBatchOption::SetContent},
                                                      {kReplace, TBatchOption::ReplaceContent},
                                                      {kAddPrefix, TBatchOption::AddPrefix},
                                                      {kAddSuffix, TBatchOption::AddSuffix}};
    // Every change option given is counted. When several are given, the last one in this order
    // sets Option, but the count check below rejects the command anyway.
    for (const auto& [option, kind] : changes) {
        if (!parser.isSet(option))
            continue;
        request.Option = kind;
        request.NewText = parser.value(option);
        ++options;
    }
    // For --replace the value given is the old text and --with gives the new one. "--replace ab"
    // without --with replaces "ab" with an empty text, since value of an unset option is empty.
    if (request.Option == TBatchOption::ReplaceContent) {
        request.OldText = request.NewText;
        request.NewText = parser.value(kWith);
        // Partial replace is the default; --whole switches to replacing the entire value.
        request.WholeReplace = parser.isSet(kWhole);
        request.CaseSensitive = parser.isSet(kCaseSensitive);
    }
    if (options != 1)
        return UsageError(context, QStringLiteral("batch-update：请给出 --set、--replace、--add-prefix、--add-suffix 中的一个。"));
    // --with is rejected unless the change is --replace.
    if (parser.isSet(kWith) && request.Option != TBatchOption::ReplaceContent)
        return UsageError(context, QStringLiteral("batch-update：--with 只与 --replace 一起使用。"));
    request.Field = parser.value(kColumn).trimmed();
    if (request.Field.isEmpty())
        return UsageError(context, QStringLiteral("batch-update：请用 --column 给出要更新的字段。"));
    const QString table = parser.value(kTable).trimmed();
    // --table defaults to "cm", so it is empty only when given explicitly as empty.
    if (table.isEmpty())
        return UsageError(context, QStringLiteral("表名不能为空。"));

    TCliRows::TView view;
    // LogInToView logs in and fills the view for the table; per the option help, an empty --region
    // means the user's own region.
    if (const int opened = TCliRows::LogInToView(context, parser.value(kRegion), table, &view); opened != ExitOk)
        return opened;
    TQData* data = context.Data();
    // The right of the window's "更新" button.
    if (!data->HasOtherRight(TOtherRight::Administrator) && !data->HasOtherRight(TOtherRight::BatchUpdate)
        && !data->HasTableRight(table, 2) && !data->HasTableRight(table, 3)) {
        context.Err(QStringLiteral("用户 %1 没有批量更新 %2 的权限。\n").arg(context.User, table));
        return ExitRefused;
    }
    // As for list: SQL text is for administrators, anybody else names fields and values.
    QString where;
    // ReadCondition has already reported its error when it returns false.
    if (!TCliRows::ReadCondition(context, parser, view, table, &where, nullptr))
        return ExitFailed;

    // The rows the main window would show, edited through the list as there.
    TDataSet list(data->adocMain());
    // Rows are keyed by the table's auto-increment column, or by "id" when the dictionary names
    // none.
    const QString key = view.Info->FAutoIncField.isEmpty() ? QStringLiteral("id") : view.Info->FAutoIncField;
    // Naming the update table and key lets the operations write changes back through this list.
    list.SetUpdateTable(table, {key}, key);
    const TListContext scope = TListQuery::ContextOf(data, view.Index, parser.value(kRegion).trimmed(), parser.isSet(kSubRegions));
    const TListResult listed = TListQuery::ComboQuery(data, &list, scope, TListQuery::FactsOf(view.Infos, table), table,
                                                      view.Info->FSelectFields, QString(), where);
    if (!listed.Ok) {
        context.Err((listed.Message.isEmpty() ? QStringLiteral("查询失败：") + list.LastError() : listed.Message)
                    + QLatin1Char('\n'));
        return ExitFailed;
    }

    request.List = &list;
    request.Table = table;
    request.TableDisplayName = view.Info->FDisplayName;
    // The command line has no selection, so the range is always every listed row.
    request.SelectedRange = false;  // every row of the list
    // The callback recomputes one customer's score totals by installation whenever the operations
    // call it with that customer's key.
    request.RecomputeTotals = [data](const TCustomerKey& customer) {
        TMemberScore(data).RecomputeByInstallation(customer.AreaName, customer.Id);
    };
    TRecordOperations operations(data);
    const TBatchPlan plan = operations.PlanBatchUpdate(request);
    // There is no delete option here, so a plan that would delete is refused. An empty plan
    // message falls back to NoOption.
    if (!plan.Ok || plan.Deleting) {
        context.Err((plan.Message.isEmpty() ? RecordMessages::NoOption : plan.Message) + QLatin1Char('\n'));
        return ExitFailed;
    }
    const TBatchUpdateResult result = operations.RunBatchUpdate(request);
    // A partial update counts as failure: ten rows with nine changed prints "更新了 10 条中的 9 条" and
    // the first failure text.
    if (!result.Ran || result.Changed < result.Count) {
        context.Err(QStringLiteral("更新了 %1 条中的 %2 条。\n").arg(result.Count).arg(result.Changed)
                    + (result.FirstFailure.isEmpty() ? QString() : result.FirstFailure + QLatin1Char('\n')));
        return ExitFailed;
    }
    context.Out(asLines(result.Message));
    return ExitOk;
}

// ---------------------------------------------------------------------------

void RegisterRecordCommands()
{
    // The static flag makes repeated calls register each command only once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TCliRunner::AddCommand([] { return std::make_unique<TCliTransferCommand>(); });
    TCliRunner::AddCommand([] { return std::make_unique<TCliBatchUpdateCommand>(); });
}
