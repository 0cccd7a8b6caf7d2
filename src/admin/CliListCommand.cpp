#include "CliListCommand.h"

#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/ExcelExport.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/TableInfo.h"
#include "query/ListQuery.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <memory>

namespace {

// Parses "--name value", "--name=value" and switches against the command's own
// options; an empty result means success, else the message.
QString parseOptions(const QString& command, const QStringList& args, const QHash<QString, QString*>& values,
                     const QHash<QString, bool*>& switches)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (bool* flag = switches.value(a)) {
            *flag = true;
            continue;
        }
        const QString name = a.section(QLatin1Char('='), 0, 0);
        QString* target = values.value(name);
        if (!target)
            return QStringLiteral("%1：未知的参数 %2").arg(command, a);
        if (a.startsWith(name + QLatin1Char('=')))
            *target = a.mid(name.size() + 1);
        else if (i + 1 < args.size())
            *target = args.at(++i);
        else
            return QStringLiteral("选项 %1 缺少值。").arg(name);
    }
    return QString();
}

// Makes sure the data module has its record-table list and dictionary; `upkeep` keeps
// them alive while the command runs.
TTableInfos* ensureTableInfos(TQData* data, std::unique_ptr<TSchemaUpkeep>* upkeep, QString* error)
{
    if (data->TableInfos())
        return data->TableInfos();
    *upkeep = std::make_unique<TSchemaUpkeep>(data);
    if (!(*upkeep)->BuildTableList(error))
        return nullptr;
    return data->TableInfos();
}

// The view of a table as the main window numbers it, after the user's query right.
int viewOf(TQData* data, TTableInfos* infos, const QString& table, QString* error)
{
    const int view = infos->IndexOfTable(table);
    if (view < 0) {
        *error = QStringLiteral("%1 不是客户资料表。可用的表：%2").arg(table, infos->FTables.join(QStringLiteral(", ")));
        return -1;
    }
    if (!data->HasOtherRight(TOtherRight::Administrator) && !data->HasQueryRight(table, 1)) {
        *error = QStringLiteral("用户没有查询 %1 的权限。").arg(table);
        return -1;
    }
    return view;
}

}  // namespace

QString TCliListCommand::UsageText()
{
    return QStringLiteral(
        "  list [--table 表] [--region 地区编码] [--sub-regions] [--where 条件] [--order 排序] [--out 文件]\n"
        "  find [--name 姓名] [--tel 电话] [--work-unit 单位] [--type 类型] [--card 卡号] [--table 表]\n"
        "       [--region 地区编码] [--whole-db] [--prefix] [--fuzzy] [--out 文件]\n"
        "       （--whole-db 全程检索；--prefix 关闭精确查询；--fuzzy 模糊查询；\n"
        "        --out 以 .csv 或 .xlsx 结尾时写成该格式，否则写制表符分隔的文本）\n");
}

QString TCliListCommand::ParseList(const QStringList& args, TListOptions* o)
{
    const QString error = parseOptions(QStringLiteral("list"), args,
                                       {{QStringLiteral("--table"), &o->Table},
                                        {QStringLiteral("--region"), &o->Region},
                                        {QStringLiteral("--where"), &o->Where},
                                        {QStringLiteral("--order"), &o->Order},
                                        {QStringLiteral("--out"), &o->Out}},
                                       {{QStringLiteral("--sub-regions"), &o->SubRegions}});
    if (error.isEmpty() && o->Table.trimmed().isEmpty())
        return QStringLiteral("表名不能为空。");
    return error;
}

QString TCliListCommand::ParseFind(const QStringList& args, TFindOptions* o)
{
    return parseOptions(QStringLiteral("find"), args,
                        {{QStringLiteral("--name"), &o->Name},
                         {QStringLiteral("--tel"), &o->Tel},
                         {QStringLiteral("--work-unit"), &o->WorkUnit},
                         {QStringLiteral("--type"), &o->Type},
                         {QStringLiteral("--card"), &o->Card},
                         {QStringLiteral("--table"), &o->Table},
                         {QStringLiteral("--region"), &o->Region},
                         {QStringLiteral("--out"), &o->Out}},
                        {{QStringLiteral("--whole-db"), &o->WholeDb},
                         {QStringLiteral("--prefix"), &o->Prefix},
                         {QStringLiteral("--fuzzy"), &o->Fuzzy}});
}

bool TCliListCommand::IsSelfContainedCondition(const QString& condition)
{
    int depth = 0;
    QChar quote;
    for (int i = 0; i < condition.size(); ++i) {
        const QChar c = condition.at(i);
        if (!quote.isNull()) {
            if (c == quote) {
                if (i + 1 < condition.size() && condition.at(i + 1) == quote)
                    ++i;  // a doubled quote stays inside the literal
                else
                    quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth < 0)
                return false;
        } else if (c == QLatin1Char(';')) {
            return false;
        } else if (c == QLatin1Char('-') && i + 1 < condition.size() && condition.at(i + 1) == QLatin1Char('-')) {
            return false;
        }
    }
    return depth == 0 && quote.isNull();
}

bool TCliListCommand::RunList(TQData* data, const TListOptions& o, TDataSet* list, QString* error)
{
    std::unique_ptr<TSchemaUpkeep> upkeep;
    TTableInfos* infos = ensureTableInfos(data, &upkeep, error);
    if (!infos)
        return false;
    const int view = viewOf(data, infos, o.Table, error);
    if (view < 0)
        return false;
    if (!IsSelfContainedCondition(o.Where) || !IsSelfContainedCondition(o.Order)) {
        *error = QStringLiteral("条件或排序不完整（括号、引号不配对，或含有 ; 或 --）。");
        return false;
    }
    TTableInfo* info = infos->GetTableInfo(o.Table);
    if (!info) {
        *error = infos->LastError();
        return false;
    }
    const TListContext context = TListQuery::ContextOf(data, view, o.Region.trimmed(), o.SubRegions);
    const TTableFacts facts = TListQuery::FactsOf(infos, o.Table);
    const TListResult result =
        TListQuery::ComboQuery(data, list, context, facts, o.Table.trimmed(), info->FSelectFields, o.Order, o.Where);
    if (!result.Ok) {
        *error = result.Message.isEmpty() ? QStringLiteral("查询失败：") + list->LastError() : result.Message;
        return false;
    }
    return true;
}

bool TCliListCommand::RunFind(TQData* data, const TFindOptions& o, TDataSet* list, QString* error)
{
    std::unique_ptr<TSchemaUpkeep> upkeep;
    TTableInfos* infos = ensureTableInfos(data, &upkeep, error);
    if (!infos)
        return false;
    const int view = viewOf(data, infos, o.Table, error);
    if (view < 0)
        return false;
    TTableInfo* info = infos->GetTableInfo(o.Table);
    if (!info) {
        *error = infos->LastError();
        return false;
    }
    TQuickFindInput input;
    input.CardNo = o.Card;
    input.Name = o.Name;
    input.Tel = o.Tel;
    input.WorkUnit = o.WorkUnit;
    input.Type = o.Type;
    input.SearchAll = o.WholeDb;
    input.Exact = !o.Prefix;
    input.Fuzzy = o.Fuzzy;
    input.HasSearchAllRight = data->HasOtherRight(TOtherRight::SearchAllCustomers);
    input.IsAdministrator = data->HasOtherRight(TOtherRight::Administrator);
    const TListContext context = TListQuery::ContextOf(data, view, o.Region.trimmed(), true);
    const TTableFacts facts = TListQuery::FactsOf(infos, o.Table);
    const TListResult result = TListQuery::QuickFind(list, context, facts, o.Table.trimmed(), info->FSelectFields, input);
    if (!result.Ok) {
        *error = result.Message.isEmpty() ? QStringLiteral("查询失败") : result.Message;
        return false;
    }
    return true;
}

QString TCliListCommand::CellText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    QString text;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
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
        text = QString::fromLatin1(value.toByteArray().toHex());
        break;
    default:
        text = value.toString();
    }
    // Tabs and line breaks inside a value would break the line format.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

bool TCliListCommand::Write(TDataSet* list, const QString& file, QIODevice* out, QString* error)
{
    if (!file.isEmpty()
        && (file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
            || file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))) {
        TDataSetModel model(list);
        model.SetChunkSize(qMax(1, list->RecordCount()));
        model.EnsureRowLoaded(list->RecordCount() - 1);
        return ExportGridToExcel(&model, file, error);
    }
    std::unique_ptr<QFile> target;
    QIODevice* device = out;
    if (!file.isEmpty()) {
        target = std::make_unique<QFile>(file);
        if (!target->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("无法写入文件 %1：%2").arg(file, target->errorString());
            return false;
        }
        device = target.get();
    }
    device->write((list->FieldNames().join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    QStringList cells;
    for (int r = 0; r < list->RecordCount(); ++r) {
        cells.clear();
        for (int c = 0; c < list->FieldCount(); ++c)
            cells << CellText(list->Value(r, c));
        device->write((cells.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    }
    return true;
}
