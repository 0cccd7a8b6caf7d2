/*
 * Builds the SQL behind the analysis page and reads its results. Each section's dimensions come
 * from the fixed kSections rows plus the tables' dictionaries. Build turns the ticked captions
 * into a plan, and BuildScheme does the same for a stored scheme. Both pass the plan to finish,
 * which hands it to the list SQL builder; a plan that cannot be built keeps Ok false and carries
 * an Error. Run opens a plan into a data set, and FooterSums, StatusText and TPivotChoices::Of
 * shape what the page shows from that set.
 */
#include "AnalysisQuery.h"

#include "core/ColumnCatalog.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// One row per analysis section. Candidates is a comma list of columns, each bare or written as
// "table.column". ExtraColumn names a t_parameter column whose value adds more candidates at run
// time.
struct TSectionDef {
    TAnalysisSection Section;
    const char* Caption;
    const char* Table;
    const char* DateColumn;  // the column of the date groupings; "" none
    const char* Candidates;
    const char* ExtraColumn;  // t_parameter column of the extra candidates; "" none
};

// The row order here is the order of SectionCaptions. Within a row, the candidates' order is the
// order of that section's dimensions after any date groupings.
const TSectionDef kSections[] = {
    {TAnalysisSection::Customer, "客户分析", "cm", "",
     "cm_area,cm_sex,cm_interest,cm_duty,cm_source,cm_ljtj,cm_type,cm_member,cm_degree,cm_zgname,input_emp,"
     "cm_marriage,cm_group,cm_District",
     "AnalyzeCMType"},
    {TAnalysisSection::Sales, "销售分析", "gm", "fdate", "cm.cm_area,fzgname,femp,fboug1,fsend,cm.cm_source",
     "AnalyzeGMType"},
    {TAnalysisSection::Follow, "跟踪分析", "follow", "fbdate", "cm.cm_area,fbyway,fempname,FOLLOW_NEW_COLUMN_1",
     "AnalyzeFollowType"},
    {TAnalysisSection::Service, "服务分析", "health", "fdate", "cm.cm_area,fbadhabit,femp,fservicetype", ""},
    {TAnalysisSection::Log, "日志分析", "syslog", "ftime", "", ""},
};

// Linear search. An enum value with no row falls back to the first row, so a caller always gets a
// valid reference.
const TSectionDef& def(TAnalysisSection section)
{
    for (const TSectionDef& d : kSections)
        if (d.Section == section)
            return d;
    return kSections[0];
}

QString str(const char* text)
{
    return QString::fromUtf8(text);
}

// Captions are the dimensions' keys; the comparison is exact and case-sensitive.
bool hasCaption(const QList<TAnalysisEntry>& list, const QString& caption)
{
    for (const TAnalysisEntry& e : list)
        if (e.Caption == caption)
            return true;
    return false;
}

// A candidate as an entry, when the dictionary of its table knows it and the input
// order names it.
void addCandidate(TTableInfos* infos, const QString& sectionTable, const QString& candidate,
                  QList<TAnalysisEntry>* list)
{
    // An optional "table." prefix is split off at the first dot: in the Sales row, "cm.cm_area"
    // gives table cm and column cm_area, while "fzgname" keeps the section table gm.
    QString text = candidate.trimmed();
    if (text.isEmpty() || !infos)
        return;
    QString table = sectionTable;
    QString column = text;
    if (const int dot = text.indexOf(QLatin1Char('.')); dot >= 0) {
        table = text.left(dot).trimmed();
        column = text.mid(dot + 1).trimmed();
    }
    // Names only: anything else in the text is not a candidate.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // A second dot makes the column part fail the name pattern: "cm.cm_area.x" leaves column
    // "cm_area.x", which is dropped.
    if (!name.match(table).hasMatch() || !name.match(column).hasMatch())
        return;
    // The table must be known, the column must exist in it and it must have a dictionary row.
    TTableInfo* info = infos->GetTableInfo(table);
    if (!info || !info->IsColumn(column) || !info->HasDictionaryRow(column))
        return;
    // The dictionary's input order holds the region code's cell where the layout names
    // the region (the form edits the code): the region is named all the same.
    const bool regionName = column.compare(QLatin1String("cm_area"), Qt::CaseInsensitive) == 0
        && info->FInputOrder.contains(QStringLiteral("cm_areaname"), Qt::CaseInsensitive);
    // Except for the named-region case above, a column missing from the input order is not
    // offered.
    if (!regionName && !info->FInputOrder.contains(column, Qt::CaseInsensitive))
        return;
    const QString caption = info->Caption(column).trimmed();
    // Duplicates are dropped by caption, so the first entry with a caption wins, including the
    // date groupings that Dimensions puts first.
    if (caption.isEmpty() || hasCaption(*list, caption))
        return;
    // A column of the catalogue, written by the dialect.
    const TDBClass* dialect = info->Data() ? info->Data()->Dialect() : nullptr;
    // The lower-cased, qualified column serves as both the selected expression and the grouping
    // expression. Without a dialect it is written unquoted.
    const QString expr = dialect ? dialect->QuoteName(table.toLower()) + QLatin1Char('.') + dialect->QuoteName(column.toLower())
                                 : table.toLower() + QLatin1Char('.') + column.toLower();
    list->append({caption, expr, expr});
}

QString extraCandidates(TQData* data, const QString& column)
{
    // The column name comes only from kSections and is read only when t_parameter has it.
    // Otherwise the empty result adds no candidates.
    if (column.isEmpty() || !data || !data->ColumnExists(QStringLiteral("t_parameter"), column))
        return QString();
    return data->OpenScalar(QStringLiteral("select ") + column + QStringLiteral(" from t_parameter")).toString();
}

// The SQL of a plan through the list SQL builder: the plan's where text joins the
// list's active condition, the grouping is also the order.
void finish(const TDBClass* dialect, TTableInfos* infos, const TAnalysisRequest& request, TAnalysisPlan* plan)
{
    // With a list condition A and a plan where B the result is "A and B". With no list condition
    // it is B alone, and with no B it is A alone.
    QString condition = request.Condition.trimmed();
    if (!condition.isEmpty() && !plan->Where.isEmpty())
        condition += QStringLiteral(" and ") + plan->Where;
    else if (condition.isEmpty())
        condition = plan->Where;
    TTableFacts facts = TListQuery::FactsOf(infos, plan->Table);
    facts.Key.clear();  // results of aggregates: no row key to order by
    // The grouping is passed twice, once as the grouping and once as the order, so the rows come
    // sorted by the dimensions.
    plan->Sql = TListQuery::BuildSelectSQL(dialect, request.Context, facts, plan->Table, plan->Select, plan->GroupBy,
                                           plan->GroupBy, condition);
    // Ok is set only here, so every early return in Build and BuildScheme leaves the plan refused
    // by Run.
    plan->Ok = true;
}

}  // namespace

QStringList TAnalysisQuery::SectionCaptions()
{
    QStringList out;
    for (const TSectionDef& d : kSections)
        out << str(d.Caption);
    return out;
}

bool TAnalysisQuery::SectionOf(const QString& caption, TAnalysisSection* section)
{
    for (const TSectionDef& d : kSections)
        if (str(d.Caption) == caption.trimmed()) {
            // The section pointer may be null, so a caller can only test whether a caption names a
            // section.
            if (section)
                *section = d.Section;
            return true;
        }
    return false;
}

QString TAnalysisQuery::SectionCaption(TAnalysisSection section)
{
    return str(def(section).Caption);
}

QString TAnalysisQuery::SectionTable(TAnalysisSection section)
{
    return str(def(section).Table);
}

QString TAnalysisQuery::SectionTitle(TAnalysisSection section)
{
    return section == TAnalysisSection::Log ? QStringLiteral("系统日志分析") : SectionCaption(section);
}

QString TAnalysisQuery::PeriodColumn(const QString& table)
{
    const QString t = table.trimmed().toLower();
    // Substring tests on the lower-cased name, in this order. Any name holding "gm" or "bill" gets
    // fdate before the later tests run, and an unmatched name gets an empty column, meaning no
    // period filter.
    if (t.contains(QLatin1String("gm")) || t.contains(QLatin1String("bill")))
        return QStringLiteral("fdate");
    if (t.contains(QLatin1String("follow")))
        return QStringLiteral("fbdate");
    if (t.contains(QLatin1String("health")))
        return QStringLiteral("fdate");
    if (t.contains(QLatin1String("storein")))
        return QStringLiteral("indate");
    if (t.contains(QLatin1String("storeout")))
        return QStringLiteral("outdate");
    if (t.contains(QLatin1String("syslog")))
        return QStringLiteral("ftime");
    return QString();
}

QString TAnalysisQuery::PeriodCondition(const TDBClass* dialect, const QString& table, const QDate& from,
                                        const QDate& to)
{
    const QString column = PeriodColumn(table);
    // An unknown table or either date invalid yields no condition at all rather than a one-sided
    // range.
    if (column.isEmpty() || !from.isValid() || !to.isValid())
        return QString();
    // Qualified: detail tables are joined to cm.
    const QString qualified = table.trimmed().toLower() + QLatin1Char('.') + column;
    auto literal = [dialect](const QDate& d) {
        const QString text = d.toString(QStringLiteral("yyyy-MM-dd"));
        // Without a dialect the date goes in as a quoted text literal.
        return dialect ? dialect->DateLiteral(text) : SqlText::Quoted(text);
    };
    // The range is half-open: "from D1 to D2" becomes column >= D1 and column < the day after D2,
    // so the whole last day counts even for a date-time column.
    return qualified + QStringLiteral(" >=") + literal(from) + QStringLiteral(" and ") + qualified
        + QStringLiteral(" <") + literal(to.addDays(1));
}

QList<TAnalysisEntry> TAnalysisQuery::DateGroupings(const TDBClass* dialect, const QString& dateColumn)
{
    QList<TAnalysisEntry> out;
    // Without a dialect nothing is offered. Each of year, month and day groups by the same
    // expression it shows.
    if (dateColumn.isEmpty() || !dialect)
        return out;
    const QString year = dialect->YearExpr(dateColumn);
    const QString month = dialect->YearMonthExpr(dateColumn);
    const QString day = dialect->DateOnlyExpr(dateColumn);
    out.append({QStringLiteral("年"), year, year});
    out.append({QStringLiteral("月"), month, month});
    out.append({QStringLiteral("日"), day, day});
    return out;
}

QList<TAnalysisEntry> TAnalysisQuery::Dimensions(TQData* data, TTableInfos* infos, TAnalysisSection section)
{
    const TSectionDef& d = def(section);
    const QString table = str(d.Table);
    const TDBClass* dialect = data ? data->Dialect() : nullptr;
    QList<TAnalysisEntry> out;
    // Date groupings come first, and only when the section names a date column that exists in its
    // table.
    if (data && *d.DateColumn && data->ColumnExists(table, str(d.DateColumn)))
        out = DateGroupings(dialect, table + QLatin1Char('.') + str(d.DateColumn));

    if (section == TAnalysisSection::Log) {
        // The log has no dictionary: its dimensions are fixed.
        out.append({QStringLiteral("地区"),
                    QStringLiteral("(select min(dept_name) from dept_info where dept_code=syslog.fareaname)"),
                    QStringLiteral("syslog.fareaname")});
        out.append({QStringLiteral("用户"), QStringLiteral("syslog.floginname"), QStringLiteral("syslog.floginname")});
        out.append({QStringLiteral("时间"), QStringLiteral("syslog.ftime"), QStringLiteral("syslog.ftime")});
        out.append({QStringLiteral("操作"), QStringLiteral("syslog.foperation"), QStringLiteral("syslog.foperation")});
        return out;
    }

    for (const QString& candidate : str(d.Candidates).split(QLatin1Char(','), Qt::SkipEmptyParts))
        addCandidate(infos, table, candidate, &out);
    // Sales also offers every column of gm whose name starts with gm_ and whose data type is
    // combo, after the fixed candidates.
    if (section == TAnalysisSection::Sales && infos) {
        if (TTableInfo* info = infos->GetTableInfo(table))
            for (const QString& column : info->TableColumns())
                if (column.startsWith(QLatin1String("gm_"), Qt::CaseInsensitive)
                    && info->DataType(column) == QLatin1String("combo"))
                    addCandidate(infos, table, column, &out);
    }
    // Extras from t_parameter come last, so they cannot replace a caption already offered.
    for (const QString& candidate : extraCandidates(data, str(d.ExtraColumn)).split(QLatin1Char(','), Qt::SkipEmptyParts))
        addCandidate(infos, table, candidate, &out);
    return out;
}

QString TAnalysisQuery::Aggregates(TQData* data, TTableInfos* infos, TAnalysisSection section, const QString& groupBy)
{
    // The text returned is appended after the dimension selects. groupBy matters only to Sales,
    // which adds the gift quantity when fsend is among the groups.
    switch (section) {
    // Money sums are rounded to the cent, the scale of their columns: SQLite adds them
    // as binary fractions.
    case TAnalysisSection::Customer:
        return QStringLiteral("count(*) as 数量, round(sum(cm.cm_sum), 2) as 累计金额, round(sum(cm.cm_score), 2) as 累计积分");
    case TAnalysisSection::Sales: {
        QString out = QStringLiteral("sum(gm.fqty) as 销售数量,count(*) as 次数,");
        // With the SellerPriceRule option on, only the collected money is summed. Otherwise the
        // receivable is computed as total minus collected, both rounded to two places.
        if (data && data->OptionOn(Options::SellerPriceRule)) {
            out += QStringLiteral("round(sum(gm.fgetmoney), 2) as 回款金额");
        } else {
            out += QStringLiteral("round(sum(gm.fgetmoney), 2) as 实收金额,round(sum(gm.fmoney)-sum(gm.fgetmoney), 2) "
                                  "as 应收款, round(sum(gm.fmoney), 2) as 总金额");
            if (groupBy.toLower().contains(QLatin1String("fsend")))
                out += QStringLiteral(", sum(gm.fsendqty) as 赠品数量");
        }
        TTableInfo* info = infos ? infos->GetTableInfo(QStringLiteral("gm")) : nullptr;
        const TDBClass* dialect = data ? data->Dialect() : nullptr;
        // gm_new columns that are shown in the list and are integer or numeric are also summed.
        // Each is aliased by its caption, or by its column name when the caption is empty.
        if (info && dialect)
            for (const QString& column : info->TableColumns()) {
                if (!column.startsWith(QLatin1String("gm_new"), Qt::CaseInsensitive)
                    || !info->FDisplayFields.contains(column, Qt::CaseInsensitive))
                    continue;
                const TDataType kind = info->ColumnKind(column);
                if (kind != TDataType::dtInteger && kind != TDataType::dtNumeric)
                    continue;
                const QString caption = info->Caption(column).trimmed();
                out += QStringLiteral(",sum(gm.") + dialect->QuoteName(column) + QStringLiteral(") as ")
                    + dialect->QuoteAlias(caption.isEmpty() ? column : caption);
            }
        return out;
    }
    case TAnalysisSection::Follow:
    case TAnalysisSection::Service:
    case TAnalysisSection::Log:
        return QStringLiteral("count(*) as 次数");
    }
    // Reached only by an enum value that none of the cases names; it adds no aggregates.
    return QString();
}

TAnalysisPlan TAnalysisQuery::Build(TQData* data, TTableInfos* infos, const TAnalysisRequest& request)
{
    TAnalysisPlan plan;
    plan.Table = SectionTable(request.Section);
    const TDBClass* dialect = data ? data->Dialect() : nullptr;
    // Without a connection no SQL can be written, so the plan comes back with an error and Ok
    // false.
    if (!dialect) {
        plan.Error = QStringLiteral("没有连接数据库。");
        return plan;
    }
    if (request.Chosen.isEmpty()) {
        plan.Error = QStringLiteral("请选择分析项目。");
        return plan;
    }
    // Every chosen caption must be one of the section's dimensions. One unknown caption refuses
    // the whole request, and the message lists both the unknown and the known captions.
    const QList<TAnalysisEntry> entries = Dimensions(data, infos, request.Section);
    QStringList unknown;
    for (const QString& caption : request.Chosen)
        if (!hasCaption(entries, caption.trimmed()))
            unknown << caption.trimmed();
    if (!unknown.isEmpty()) {
        QStringList known;
        for (const TAnalysisEntry& e : entries)
            known << e.Caption;
        plan.Error = QStringLiteral("没有这个分析项目：%1。可选：%2")
                         .arg(unknown.join(QStringLiteral("、")), known.join(QStringLiteral("、")));
        return plan;
    }

    // In the order of the section's list, as the check boxes stand.
    QStringList groups;
    QStringList selects;
    QString title = SectionTitle(request.Section);
    // Each ticked entry is prepended to the title, so entries A then B, in list order, give "B A "
    // followed by the section title.
    for (const TAnalysisEntry& e : entries) {
        bool ticked = false;
        for (const QString& c : request.Chosen)
            ticked = ticked || c.trimmed() == e.Caption;
        if (!ticked)
            continue;
        groups << e.GroupExpr;
        selects << e.Expr + QStringLiteral(" as ") + dialect->QuoteAlias(e.Caption);
        title = e.Caption + QLatin1Char(' ') + title;
        // GroupColumns counts the leading dimension columns of the result, which FooterSums and
        // TPivotChoices::Of rely on.
        ++plan.GroupColumns;
    }
    plan.GroupBy = groups.join(QLatin1Char(','));
    // The join cannot start with a bare comma: Chosen is not empty and every caption is known, so
    // at least one dimension is selected.
    plan.Select = selects.join(QLatin1Char(',')) + QLatin1Char(',')
        + Aggregates(data, infos, request.Section, plan.GroupBy);
    plan.Title = title;
    if (HasPeriod(request.Section))
        plan.Where = PeriodCondition(dialect, plan.Table, request.From, request.To);

    finish(dialect, infos, request, &plan);
    return plan;
}

QList<TAnalysisScheme> TAnalysisQuery::Schemes(TQData* data)
{
    QList<TAnalysisScheme> out;
    // Without the AnalyzeField column there are no schemes. Rows with an empty AnalyzeField are
    // filtered out by the SQL itself.
    if (!data || !data->ColumnExists(QStringLiteral("AnalyzeProject"), QStringLiteral("AnalyzeField")))
        return out;
    TDataSet ds(data->adocMain());
    ds.SetSQL(QStringLiteral("select sysid, AnalyzeName, TableName, ColumnName, DisplayName, AnalyzeField, Condition "
                             "from AnalyzeProject where AnalyzeField<>'' order by sysid"));
    // A failed open is logged and yields no schemes rather than an error shown to the user.
    if (!ds.Open()) {
        WriteLog(QStringLiteral("TAnalysisQuery.Schemes: ") + ds.LastError());
        return out;
    }
    for (int r = 0; r < ds.RecordCount(); ++r) {
        // Every text field is formatted and trimmed; the first column is read as an integer id.
        auto text = [&](int f) { return TDataSet::FormatValue(ds.Value(r, f)).trimmed(); };
        out.append({ds.Value(r, 0).toInt(), text(1), text(2), text(3), text(4), text(5), text(6)});
    }
    return out;
}

bool TAnalysisQuery::SchemeHasPeriod(const TAnalysisScheme& scheme)
{
    // This test is broader than PeriodColumn: a table holding "store" but neither "storein" nor
    // "storeout" passes here, yet gets no period because BuildScheme drops an empty period
    // condition.
    const QString t = scheme.Table.toLower();
    for (const char* part : {"gm", "follow", "bill", "store", "syslog"})
        if (t.contains(QLatin1String(part)))
            return true;
    return false;
}

namespace {

// A select item of a scheme: the part before the alias and the alias (as the scheme
// writes it: bare, in [brackets] or in "quotes"); the alias is empty when there is none.
void splitAlias(const QString& item, QString* expr, QString* alias)
{
    // The first group is greedy, so the alias follows the last " as ": "sum(fqty) as [数量]" gives
    // "sum(fqty)" and "数量", and "a as b as c" gives "a as b" and "c".
    static const QRegularExpression withAs(QStringLiteral("^(.*\\S)\\s+as\\s+(.+)$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    const QString text = item.trimmed();
    const QRegularExpressionMatch m = withAs.match(text);
    if (!m.hasMatch()) {
        *expr = text;
        alias->clear();
        return;
    }
    *expr = m.captured(1).trimmed();
    QString a = m.captured(2).trimmed();
    // Only one pair of matching square brackets or double quotes is stripped. Single quotes stay
    // in place, and plainCaption then refuses the alias.
    if (a.size() >= 2
        && ((a.startsWith(QLatin1Char('[')) && a.endsWith(QLatin1Char(']')))
            || (a.startsWith(QLatin1Char('"')) && a.endsWith(QLatin1Char('"')))))
        a = a.mid(1, a.size() - 2);
    *alias = a;
}

// An alias is a caption (the dialect quotes it): letters, digits, blanks, "_", "%",
// "/" and brackets of either width; no quote, semicolon or comment.
bool plainCaption(const QString& alias)
{
    static const QString others = QStringLiteral(" _%/()（）");
    // isLetterOrNumber accepts CJK letters, so Chinese captions pass. An empty alias also passes,
    // which means the item has no alias.
    for (const QChar c : alias)
        if (!c.isLetterOrNumber() && !others.contains(c))
            return false;
    return true;
}

const QString kSchemeLog = QStringLiteral("TAnalysisQuery.BuildScheme");

}  // namespace

// A scheme is metadata: its table, grouping columns, select list and condition reach
// the SQL only as columns the catalogue holds (quoted by the dialect), aggregates of
// them, captions (quoted as aliases) and, in the condition, literals and comparisons.
// An item that is none of these is left out with a log line; a condition that holds
// one refuses the scheme, as a narrower condition left out would widen the result.
TAnalysisPlan TAnalysisQuery::BuildScheme(TQData* data, TTableInfos* infos, const TAnalysisScheme& scheme,
                                          const TAnalysisRequest& request)
{
    TAnalysisPlan plan;
    const TDBClass* dialect = data ? data->Dialect() : nullptr;
    if (!dialect) {
        plan.Error = QStringLiteral("没有连接数据库。");
        return plan;
    }
    // Every name below is resolved against this catalogue of the database's tables and columns.
    const TColumnCatalog catalog = TColumnCatalog::Of(data);
    const QString table = scheme.Table.trimmed();
    if (!catalog.IsTable(table)) {
        plan.Error = QStringLiteral("分析方案“%1”的表不是数据库中的表：%2").arg(scheme.Name, table);
        WriteLog(kSchemeLog + QStringLiteral(": ") + plan.Error);
        return plan;
    }
    // Record tables are joined to cm in the list SQL: their schemes may name its columns.
    QStringList tables{table.toLower()};
    if (TListQuery::FactsOf(infos, table).Known && table.compare(QLatin1String("cm"), Qt::CaseInsensitive) != 0)
        tables << QStringLiteral("cm");
    const QString tableList = tables.join(QLatin1Char(','));

    QStringList groups;
    // A grouping item that does not resolve is logged and dropped, and the grouping goes on with
    // the rest.
    for (const QString& item : scheme.GroupBy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const TColumnCatalog::TItem column = catalog.Resolve(item, tables);
        if (column.Ok)
            groups << catalog.Qualified(column);
        else
            TColumnCatalog::LogSkipped(kSchemeLog, tableList, item.trimmed());
    }

    QStringList selects;
    for (const QString& item : scheme.DisplayName.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString expr;
        QString alias;
        splitAlias(item, &expr, &alias);
        const TColumnCatalog::TItem column = catalog.Resolve(expr, tables);
        // A display item needs both a resolvable column and a plain alias; otherwise the whole
        // item is skipped.
        if (!column.Ok || !plainCaption(alias)) {
            TColumnCatalog::LogSkipped(kSchemeLog, tableList, item.trimmed());
            continue;
        }
        selects << catalog.Qualified(column) + (alias.isEmpty() ? QString() : QStringLiteral(" as ") + dialect->QuoteAlias(alias));
    }

    // One of five functions with one argument containing no parentheses. "*" is accepted only for
    // count, so "sum(*)" leaves the argument empty and the item is skipped.
    static const QRegularExpression aggregate(QStringLiteral("^(count|sum|avg|min|max)\\s*\\(\\s*([^()]*?)\\s*\\)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const QString& item : scheme.AnalyzeField.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString expr;
        QString alias;
        splitAlias(item, &expr, &alias);
        const QRegularExpressionMatch m = aggregate.match(expr);
        QString argument;
        if (m.hasMatch() && plainCaption(alias)) {
            const QString function = m.captured(1).toLower();
            if (m.captured(2) == QLatin1String("*")) {
                if (function == QLatin1String("count"))
                    argument = QStringLiteral("*");
            } else {
                argument = catalog.Qualified(catalog.Resolve(m.captured(2), tables));
            }
            if (!argument.isEmpty())
                selects << function + QLatin1Char('(') + argument + QLatin1Char(')')
                               + (alias.isEmpty() ? QString() : QStringLiteral(" as ") + dialect->QuoteAlias(alias));
        }
        // The single log line covers every way an aggregate item is refused: no match, a bad
        // alias, or an empty argument.
        if (argument.isEmpty())
            TColumnCatalog::LogSkipped(kSchemeLog, tableList, item.trimmed());
    }
    // If nothing survives the filters, the plan still selects a row count so the SQL stays valid.
    if (selects.isEmpty())
        selects << QStringLiteral("count(*) as ") + dialect->QuoteAlias(QStringLiteral("数量"));

    QString where;
    if (!scheme.Condition.trimmed().isEmpty()) {
        QString bad;
        // The condition is rewritten into where only when every part of it passes the check.
        // Otherwise the scheme is refused and the offending part is named.
        if (!catalog.CheckedCondition(scheme.Condition, tables, &where, &bad)) {
            plan.Error = QStringLiteral("分析方案“%1”的条件中有不能执行的内容：%2").arg(scheme.Name, bad);
            WriteLog(kSchemeLog + QStringLiteral(": ") + plan.Error);
            return plan;
        }
    }

    plan.Table = table;
    plan.GroupBy = groups.join(QLatin1Char(','));
    plan.Select = selects.join(QLatin1Char(','));
    plan.Title = scheme.Name;
    plan.Where = where;
    if (SchemeHasPeriod(scheme)) {
        const QString period = PeriodCondition(dialect, plan.Table, request.From, request.To);
        if (!period.isEmpty())
            plan.Where = plan.Where.isEmpty() ? period : QLatin1Char('(') + plan.Where + QStringLiteral(") and ") + period;
    }
    finish(dialect, infos, request, &plan);
    return plan;
}

bool TAnalysisQuery::Run(TQData* data, const TAnalysisPlan& plan, TDataSet* result, QString* error)
{
    // A refused plan never reaches the database; its own Error is handed back.
    if (!plan.Ok || !data || !result) {
        if (error)
            *error = plan.Error;
        return false;
    }
    result->Close();
    result->SetSQL(plan.Sql);
    // The SQL and the driver's error go to the log, while the user gets a general message.
    if (!result->Open()) {
        WriteLog(QStringLiteral("TForm_Result.StartAnalyze: ") + plan.Sql + QStringLiteral("***") + result->LastError());
        if (error)
            *error = QStringLiteral("分析过程中发生错误");
        return false;
    }
    // After a successful open the rows are fetched before returning.
    result->FetchAll();
    return true;
}

QString TAnalysisQuery::FooterCaption()
{
    return QStringLiteral("小计");
}

QVariantList TAnalysisQuery::FooterSums(TDataSet* result, int groupColumns)
{
    QVariantList out;
    if (!result)
        return out;
    // The result has one value per field. Group columns stay blank, except that the first one
    // holds the footer caption.
    const int fields = result->FieldCount();
    for (int f = 0; f < fields; ++f) {
        if (f < groupColumns) {
            out << (f == 0 ? QVariant(FooterCaption()) : QVariant());
            continue;
        }
        double sum = 0;
        bool numbers = true;
        // Nulls are skipped. The first string, date or date-time value stops the loop and blanks
        // that column's footer.
        for (int r = 0; r < result->RecordCount() && numbers; ++r) {
            const QVariant value = result->Value(r, f);
            if (value.isNull())
                continue;
            numbers = value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QDateTime
                && value.typeId() != QMetaType::QDate;
            sum += value.toDouble();
        }
        if (!numbers) {
            out << QVariant();
            continue;
        }
        // Rounded as the sums of the rows are, so that binary fractions do not show.
        out << QVariant(std::round(sum * 10000.0) / 10000.0);
    }
    // With no group columns the first field's footer cell is replaced by the caption, even when it
    // held a sum.
    if (groupColumns <= 0 && !out.isEmpty())
        out[0] = FooterCaption();
    return out;
}

QString TAnalysisQuery::StatusText(const QVariant& value, quint32* rgb, bool* coloured)
{
    struct TState {
        int Value;
        const char* Text;
        quint32 Rgb;
    };
    static const TState states[] = {{-1, "已取消", 0x808080}, {0, "待处理", 0xFF0000}, {1, "已完成", 0x008000},
                                    {2, "已退货", 0x0000FF}, {3, "已调货", 0x0000FF}};
    bool ok = false;
    // The value is read as trimmed text turned into an integer. A null becomes a value that no
    // state holds, and text that is not a number fails the conversion.
    const int v = value.isNull() ? -99 : value.toString().trimmed().toInt(&ok);
    for (const TState& s : states)
        if (ok && s.Value == v) {
            if (rgb)
                *rgb = s.Rgb;
            if (coloured)
                *coloured = true;
            return QString::fromUtf8(s.Text);
        }
    // An unknown or unreadable status reads as "待处理", uncoloured, with rgb set to 0.
    if (rgb)
        *rgb = 0;
    if (coloured)
        *coloured = false;
    return QStringLiteral("待处理");
}

TPivotChoices TPivotChoices::Of(const QStringList& resultColumns, int groupColumns)
{
    TPivotChoices c;
    // Result columns [A,B,X,Y] with 2 groups give groups A,B and data X,Y. A is the row, B is the
    // column and Y, the second data column, is the chosen data. Fields whose condition fails are
    // left as they are.
    const int n = std::clamp(groupColumns, 0, int(resultColumns.size()));
    c.Groups = resultColumns.mid(0, n);
    c.Data = resultColumns.mid(n);
    if (n > 0)
        c.RowTicked = 0;
    if (n > 1)
        c.ColumnTicked = 1;
    if (c.Data.size() > 1)
        c.DataChosen = 1;
    else if (!c.Data.isEmpty())
        c.DataChosen = 0;
    return c;
}

QStringList AnalysisStyle::Captions()
{
    // The captions' order matches the style numbers 0 to 5 used by the display style.
    return {QStringLiteral("数据表格"), QStringLiteral("折线图"), QStringLiteral("柱状图"),
            QStringLiteral("饼形图"), QStringLiteral("二维数据表格"), QStringLiteral("二维折线图")};
}

int AnalysisStyle::Effective(int style, bool pivotEnabled)
{
    // When the pivot is off, the two pivot styles fall back to their plain forms: the pivot table
    // becomes a table, and the pivot line chart becomes a line chart.
    if (pivotEnabled)
        return style;
    if (style == Matrix)
        return Table;
    if (style == MatrixLine)
        return Line;
    return style;
}
