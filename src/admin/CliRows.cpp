/*
 * Holds the shared steps of the list-style commands. lookUp resolves a record table to its view
 * index, its info and the user's query right, and builds a table list when the command's data
 * module has none. ReadFilter and ReadCondition turn --field/--op/--value/--sort, and an
 * administrator's SQL text, into a where and an order. ReadCustomers chains the login, the region
 * check, the view and the condition into a ComboQuery with no row cap. Write and Deliver emit the
 * rows as tab-separated text or a spreadsheet; for a file, Deliver checks the export right first
 * and logs the export afterwards.
 */
#include "CliRows.h"

#include "admin/CliCommand.h"
#include "admin/CliContext.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/ExcelExport.h"
#include "core/ExportLog.h"
#include "core/QData.h"
#include "core/SafeFile.h"
#include "core/Startup.h"
#include "core/TableInfo.h"
#include "query/ListFilter.h"
#include "query/ListQuery.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace {

const QString kField = QStringLiteral("field");
const QString kOp = QStringLiteral("op");
const QString kValue = QStringLiteral("value");
const QString kSort = QStringLiteral("sort");

// Fills `view` in order and stops at the first failure, with the reason in `error`: the table
// list, the table's position in it, the user's query right, then the table's info.
bool lookUp(TQData* data, const QString& table, TCliRows::TView* view, QString* error)
{
    // The data module of a command has no record-table list and dictionary yet.
    view->Infos = data->TableInfos();
    if (!view->Infos) {
        // The TSchemaUpkeep is kept in the view so the list it builds stays alive. Its notes are
        // shown even when the build fails, and Infos is read again only after a successful build.
        view->Upkeep = std::make_unique<TSchemaUpkeep>(data);
        const bool built = view->Upkeep->BuildTableList(error);
        TStartup::ShowUpkeepNotes(view->Upkeep->TakeNotes());  // as at the program's start
        if (!built)
            return false;
        view->Infos = data->TableInfos();
    }
    view->Index = view->Infos->IndexOfTable(table);
    // A negative index means the name is not a record table; the message lists FTables so a valid
    // name can be picked.
    if (view->Index < 0) {
        *error = QStringLiteral("%1 不是客户资料表。可用的表：%2").arg(table, view->Infos->FTables.join(QStringLiteral(", ")));
        return false;
    }
    // Administrators pass this check whatever HasQueryRight would say.
    if (!data->HasOtherRight(TOtherRight::Administrator) && !data->HasQueryRight(table, 1)) {
        *error = QStringLiteral("用户没有查询 %1 的权限。").arg(table);
        return false;
    }
    view->Info = view->Infos->GetTableInfo(table);
    if (!view->Info) {
        *error = view->Infos->LastError();
        return false;
    }
    return true;
}

}  // namespace

bool TCliRows::OpenView(TCliContext& context, const QString& table, TView* view)
{
    QString error;
    if (lookUp(context.Data(), table, view, &error))
        return true;
    context.Err(error + QLatin1Char('\n'));
    return false;
}

void TCliRows::AddFilterOptions(QCommandLineParser& parser, bool withSort)
{
    parser.addOption({kField, QStringLiteral("筛选的字段（列名或标题），可重复，各条件之间为“且”"), QStringLiteral("字段")});
    parser.addOption({kOp, QStringLiteral("前一个 --field 的比较方式：") + TListFilter::OperatorList()
                               + QStringLiteral("；缺省为等于"), QStringLiteral("比较")});
    parser.addOption({kValue, QStringLiteral("前一个 --field 的值（只作为值使用）"), QStringLiteral("值")});
    if (withSort)
        parser.addOption({kSort, QStringLiteral("按字段排序，可重复"), QStringLiteral("字段[:asc|desc]")});
}

int TCliRows::LogInToView(TCliContext& context, const QString& region, const QString& table, TView* view)
{
    if (const int loggedIn = context.Login(false); loggedIn != TCliCommand::ExitOk)
        return loggedIn;
    if (const int checked = context.CheckRegion(region); checked != TCliCommand::ExitOk)
        return checked;
    return OpenView(context, table, view) ? TCliCommand::ExitOk : TCliCommand::ExitFailed;
}

QStringList TCliRows::Names(const QString& list)
{
    QStringList result;
    // For example " a, ,b,," gives [a, b]: SkipEmptyParts drops the empty pieces, and the trimmed
    // test drops the piece made only of a space.
    for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            result << name.trimmed();
    return result;
}

bool TCliRows::MayWriteSql(TCliContext& context)
{
    TQData* data = context.Data();
    // Either right is enough; a null data module gives false.
    return data
        && (data->HasOtherRight(TOtherRight::Administrator) || data->HasOtherRight(TOtherRight::SystemManagement));
}

bool TCliRows::ReadCondition(TCliContext& context, const QCommandLineParser& parser, TView& view, const QString& table,
                             QString* where, QString* order)
{
    // SQL text is an administrator's tool: for anybody else a condition could read any
    // table, whatever a check of the text let through.
    *where = parser.value(QStringLiteral("where")).trimmed();
    // Without `order`, --order is never read, so it cannot cause the refusal below.
    QString sqlOrder = order ? parser.value(QStringLiteral("order")).trimmed() : QString();
    // Either SQL option refuses the whole command before the filter is read; the message names
    // only the options this caller offers.
    if ((!where->isEmpty() || !sqlOrder.isEmpty()) && !MayWriteSql(context)) {
        context.Err(order ? QStringLiteral("--where 和 --order 直接写 SQL，只有系统管理员可以使用；"
                                           "请用 --field/--op/--value 筛选，用 --sort 排序。\n")
                          : QStringLiteral("--where 直接写 SQL，只有系统管理员可以使用；请用 --field/--op/--value 筛选。\n"));
        return false;
    }
    // A placeholder; ReadFilter replaces it with a filter bound to the database dialect and the
    // table's columns.
    TListFilter filter(nullptr, {});
    if (!ReadFilter(context, parser, view, table, &filter))
        return false;
    // The SQL text is parenthesised so an `or` inside it cannot escape: --where "a=1 or b=2" with
    // filter condition F gives "(a=1 or b=2) and F".
    if (!filter.IsEmpty())
        *where = where->isEmpty() ? filter.Condition() : QLatin1Char('(') + *where + QStringLiteral(") and ") + filter.Condition();
    if (order) {
        *order = sqlOrder;
        // The --sort keys come first and the SQL order follows: filter order X with --order Y
        // gives "X, Y".
        if (!filter.OrderBy().isEmpty())
            *order = order->isEmpty() ? filter.OrderBy() : filter.OrderBy() + QStringLiteral(", ") + *order;
    }
    return true;
}

bool TCliRows::ReadFilter(TCliContext& context, const QCommandLineParser& parser, TView& view, const QString& table,
                          TListFilter* filter)
{
    const QString name = table.trimmed();
    // The customer table cm is a second column source only for other tables; for cm itself,
    // matched without case after trimming, it is null.
    TTableInfo* cm = name.compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0
        ? nullptr
        : view.Infos->GetTableInfo(QStringLiteral("cm"));
    *filter = TListFilter(context.Data()->Dialect(), TListFilter::ListColumns(view.Info, name, cm));

    // The options in the order they were given; values() keeps the same order per option.
    QList<TFilterTerm> terms;
    // values() keeps each option's own order, so the counters f, o and v walk these lists while
    // optionNames() gives the interleaving of the three options.
    const QStringList fields = parser.values(kField);
    const QStringList ops = parser.values(kOp);
    const QStringList values = parser.values(kValue);
    QList<bool> hasOp, hasValue;
    int f = 0, o = 0, v = 0;
    for (const QString& option : parser.optionNames()) {
        if (option == kField) {
            terms << TFilterTerm{fields.value(f++), QStringLiteral("等于"), QString()};
            hasOp << false;
            hasValue << false;
            continue;
        }
        if (option != kOp && option != kValue)
            continue;
        // An --op or --value is refused when no --field came before it or when the latest term
        // already has one. For example, --field a --value 1 --value 2 fails on the second --value.
        if (terms.isEmpty() || (option == kOp ? hasOp.last() : hasValue.last())) {
            context.Err(QStringLiteral("每个 --%1 都要跟在它自己的 --field 之后。\n").arg(option));
            return false;
        }
        if (option == kOp) {
            terms.last().Op = ops.value(o++);
            hasOp.last() = true;
        } else {
            terms.last().Value = values.value(v++);
            hasValue.last() = true;
        }
    }
    for (int i = 0; i < terms.size(); ++i) {
        // A missing --value is an error only for an operator that needs one. The terms are added
        // in the order given, and the first one AddTerm refuses ends the reading.
        if (!hasValue[i] && TListFilter::NeedsValue(TListFilter::OperatorOf(terms[i].Op))) {
            context.Err(QStringLiteral("字段 %1 的条件缺少 --value。\n").arg(terms[i].Field));
            return false;
        }
        if (!filter->AddTerm(terms[i])) {
            context.Err(filter->LastError() + QLatin1Char('\n'));
            return false;
        }
    }
    // Sort keys are read only when --sort was given, so nothing is read for an option that
    // AddFilterOptions left out with withSort false.
    if (parser.optionNames().contains(kSort)) {
        for (const QString& key : parser.values(kSort)) {
            if (!filter->AddSort(key)) {
                context.Err(filter->LastError() + QLatin1Char('\n'));
                return false;
            }
        }
    }
    return true;
}

QString TCliRows::CellText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    QString text;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Uses fifteen significant digits: 0.1 prints as 0.1, not with binary noise, and 1e20
        // prints as 1e+20.
        text = QString::number(value.toDouble(), 'g', 15);
        break;
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    case QMetaType::QDate:
        text = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case QMetaType::QTime:
        text = value.toTime().toString(QStringLiteral("HH:mm:ss"));
        break;
    case QMetaType::QByteArray:
        // Binary values become lowercase hex; for example, the bytes 0x0A 0xFF give "0aff".
        text = QString::fromLatin1(value.toByteArray().toHex());
        break;
    default:
        text = value.toString();
    }
    // Tabs and line breaks inside a value would break the line format.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // Backslashes are doubled before this step, so a real tab becomes \t while a value that
    // already held a backslash and a t comes out as \\t, and the two stay apart.
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

bool TCliRows::Write(TDataSet* list, const QString& file, QIODevice* out, QString* error)
{
    // Only the .csv and .xlsx endings, in any case, go to the spreadsheet export; other file names
    // and the output device get tab-separated text.
    if (!file.isEmpty()
        && (file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
            || file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))) {
        TDataSetModel model(list);
        // One chunk as large as the row count (at least 1), plus a request for the last row, makes
        // the model load every row before the export reads it.
        model.SetChunkSize(qMax(1, list->RecordCount()));
        model.EnsureRowLoaded(list->RecordCount() - 1);
        return ExportGridToExcel(&model, file, error);
    }
    // A file is written whole or not at all; the output stream as it goes.
    std::unique_ptr<TSafeFileWriter> target;
    if (!file.isEmpty()) {
        target = std::make_unique<TSafeFileWriter>(file);
        if (!target->Open()) {
            *error = target->ErrorString();
            return false;
        }
    }
    // A short write to `out` counts as a failure, the same as a failed file write.
    const auto write = [&](const QString& line) {
        const QByteArray bytes = line.toUtf8();
        return target ? target->Write(bytes) : out->write(bytes) == bytes.size();
    };
    bool ok = write(list->FieldNames().join(QLatin1Char('\t')) + QLatin1Char('\n'));
    QStringList cells;
    for (int r = 0; ok && r < list->RecordCount(); ++r) {
        cells.clear();
        for (int c = 0; c < list->FieldCount(); ++c)
            cells << CellText(list->Value(r, c));
        ok = write(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    }
    // Commit makes the file appear only after every line was written; after a failed write it is
    // not called.
    if (target && ok)
        ok = target->Commit();
    if (!ok)
        *error = target ? target->ErrorString() : QStringLiteral("无法写入输出：") + out->errorString();
    return ok;
}

bool TCliRows::MayExport(TQData* data, const QString& table)
{
    return ExportLog::MayExport(data, table);
}

bool TCliRows::CheckExport(TCliContext& context, const QString& table)
{
    if (ExportLog::MayExport(context.Data(), table))
        return true;
    context.Err(ExportLog::RefusedText(table) + QLatin1Char('\n'));
    return false;
}

bool TCliRows::Deliver(TCliContext& context, TDataSet* list, const QString& file, const TView& view)
{
    TQData* data = context.Data();
    const QString table = view.Info ? view.Info->FTableName : QString();
    // Only a file counts as an export; rows printed to the output need no export right and are not
    // logged.
    if (!file.isEmpty() && !CheckExport(context, table))
        return false;
    QString error;
    if (!Write(list, file, context.OutDevice(), &error)) {
        context.Err(error + QLatin1Char('\n'));
        return false;
    }
    if (file.isEmpty())
        return true;
    // The log names the table by its display name, or by the lower-cased table name when there is
    // none.
    const QString name = view.Info && !view.Info->FDisplayName.isEmpty() ? view.Info->FDisplayName : table.toLower();
    ExportLog::Log(data, name, list->RecordCount(), file);
    // The count goes to the error device so the output holds results only.
    context.Err(QStringLiteral("已写入 %1 行：%2\n").arg(list->RecordCount()).arg(file));
    return true;
}

void TCliRows::AddCustomerOptions(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("table"), QStringLiteral("筛选客户的资料表"), QStringLiteral("表"), QStringLiteral("cm")});
    parser.addOption({QStringLiteral("region"), QStringLiteral("地区；缺省为用户自己的地区"), QStringLiteral("地区编码")});
    parser.addOption({QStringLiteral("sub-regions"), QStringLiteral("包含下级资料")});
    AddFilterOptions(parser, false);
}

std::unique_ptr<TDataSet> TCliRows::ReadCustomers(TCliContext& context, const QCommandLineParser& parser,
                                                  const QString& columns)
{
    const QString table = parser.value(QStringLiteral("table"));
    const QString region = parser.value(QStringLiteral("region"));
    TView view;
    if (LogInToView(context, region, table, &view) != TCliCommand::ExitOk)
        return nullptr;
    QString where;
    // No `order` is passed, so customers come unsorted and only --where and the structured filter
    // apply.
    if (!ReadCondition(context, parser, view, table, &where, nullptr))
        return nullptr;
    TQData* data = context.Data();
    auto list = std::make_unique<TDataSet>(data->adocMain());
    TListContext scope = TListQuery::ContextOf(data, view.Index, region.trimmed(), parser.isSet(QStringLiteral("sub-regions")));
    scope.RowCount = 0;  // every customer the filter finds
    const TTableFacts facts = TListQuery::FactsOf(view.Infos, table);
    const TListResult result = TListQuery::ComboQuery(data, list.get(), scope, facts, table.trimmed(), columns, QString(), where);
    if (!result.Ok) {
        // The query's own message is shown as it stands; without one, 查询失败： is followed by the
        // data set's last error.
        context.Err((result.Message.isEmpty() ? QStringLiteral("查询失败：") + list->LastError() : result.Message)
                    + QLatin1Char('\n'));
        return nullptr;
    }
    return list;
}
