/*
 * Builds the SQL for the main customer list, its row count and the quick-find search, and runs
 * them on a dataset. The list SQL is assembled from several parts: the caller's condition with its
 * marker blocks resolved, then region, scope and deletion terms joined by " and ", a join to cm
 * for detail tables, and an order closed by the table's key. ComboQuery and QuickFind close the
 * dataset, set its SQL and open it, logging failures. ComboQuery then decides whether a separate
 * count is needed. QuickFindSQL picks between a UNION of exact lookups and a single select that
 * ANDs its groups, depending on the match mode.
 */
#include "ListQuery.h"

#include <QRegularExpression>

#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"

#include <QVariant>
#include <algorithm>

namespace {

// kAnd joins the where terms; kCrLf separates the error text from the SQL in log lines.
const QString kAnd = QStringLiteral(" and ");
const QString kCrLf = QStringLiteral("\r\n");

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Compares the trimmed name with an ASCII name, ignoring case.
bool sameName(const QString& a, const char* b)
{
    return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Joins a term to a where text with " and ".
void addTerm(QString& where, const QString& term)
{
    const QString t = term.trimmed();
    // Blank terms are skipped, so the where text never gets an empty " and " part.
    if (t.isEmpty())
        return;
    where = where.isEmpty() ? t : where + kAnd + t;
}

// True when `text` holds `what` at `pos` (any case).
bool at(const QString& text, qsizetype pos, const QString& what)
{
    // The size test comes first, so the view never reaches past the end of the text.
    return text.size() - pos >= what.size()
        && QStringView(text).mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// The pattern is quoted and followed by the escape clause, so characters escaped by
// SqlText::EscapeLike match literally.
QString likeTerm(const QString& column, const QString& pattern)
{
    return column + QStringLiteral(" LIKE ") + SqlText::Quoted(pattern) + SqlText::LikeEscapeClause();
}

// A customer one of whose family members matches `term`. Written as an IN over the
// customer key rather than a correlated EXISTS: both engines then start from the
// family member's index and look the customer up by its key, where a correlated
// EXISTS makes SQLite visit every customer.
QString familyTerm(const QString& term)
{
    // The term goes inside the subquery's where, so its columns are those of t_familymember.
    return QStringLiteral("(cm.cm_areaname, cm.cm_id) IN (select fcm_areaname, fcm_id from t_familymember where ") + term
        + QLatin1Char(')');
}

// Customers matching any of the terms on their own columns or on a family member's, as
// one IN over the customer's id. Every branch of the union starts from its own index on
// both engines; an OR of the same terms makes PostgreSQL read every customer.
QString anyCustomer(const QStringList& customerTerms, const QStringList& familyTerms)
{
    // One SELECT branch per term: customer terms read cm directly, and family terms reach the
    // customer id through the join on area name and id.
    QStringList branches;
    for (const QString& t : customerTerms)
        branches << QStringLiteral("select id from cm where ") + t;
    for (const QString& t : familyTerms)
        branches << QStringLiteral("select c.id from t_familymember f inner join cm c on c.cm_areaname=f.fcm_areaname"
                                   " and c.cm_id=f.fcm_id where ")
                + t;
    // Example: the name "x" with family access gives "cm.id IN (select id from cm where cm_name =
    // 'x' UNION select c.id from t_familymember f inner join cm c … where fname = 'x')". UNION
    // also removes duplicate ids.
    return QStringLiteral("cm.id IN (") + branches.join(QStringLiteral(" UNION ")) + QLatin1Char(')');
}

}  // namespace

// ---------------------------------------------------------------------------
// list SQL

QString TListQuery::UnwrapMarkerBlocks(const QString& condition, const QString& table)
{
    // Markers are built from the trimmed table name. With an empty name, only the generic block
    // removal below applies.
    const QString name = table.trimmed();
    const QString open = QStringLiteral("/*") + name;
    const QString close = name + QStringLiteral("*/");
    QString out;
    out.reserve(condition.size());
    const qsizetype n = condition.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = condition.at(i);
        if (c == QLatin1Char('\'')) {
            // A string literal is copied whole ('' is a quote inside it).
            qsizetype j = i + 1;
            while (j < n) {
                if (condition.at(j) == QLatin1Char('\'')) {
                    // A doubled quote is an escaped quote, so the scan goes on past both
                    // characters.
                    if (j + 1 < n && condition.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // For an unterminated literal, j reaches n and end is clamped to n, so the rest of the
            // text is copied as it stands.
            const qsizetype end = std::min(j + 1, n);
            out += QStringView(condition).mid(i, end - i);
            i = end;
            continue;
        }
        // The opening marker counts only when no identifier character follows it. The text inside
        // the block is then kept.
        if (!name.isEmpty() && at(condition, i, open)
            && (i + open.size() >= n || !isIdentChar(condition.at(i + open.size())))) {
            i += open.size();  // the table's own block: its text becomes part of the condition
            continue;
        }
        // The closing marker counts only when no identifier character comes before it.
        if (!name.isEmpty() && at(condition, i, close) && (i == 0 || !isIdentChar(condition.at(i - 1)))) {
            i += close.size();
            continue;
        }
        if (at(condition, i, QStringLiteral("/*"))) {
            const qsizetype end = condition.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) {
                i += 2;  // no closing: the rest stays, without an opening that would hide what follows
                continue;
            }
            i = end + 2;  // the block of another table
            continue;
        }
        out += c;
        ++i;
    }
    // Trimming removes the spaces left where markers or blocks stood at either end.
    return out.trimmed();
}

bool TListQuery::IsCountForm(const QString& fields, const QString& groupBy)
{
    // Example: "count(1)" with no grouping is the count form, but "count(x), y" grouped by "y" is
    // not.
    return fields.trimmed().startsWith(QLatin1String("count"), Qt::CaseInsensitive) && groupBy.trimmed().isEmpty();
}

QString TListQuery::BuildSelectSQL(const TDBClass* dialect, const TListContext& context, const TTableFacts& facts,
                                   const QString& table, const QString& fields, const QString& groupBy,
                                   const QString& orderBy, const QString& condition)
{
    const QString tableName = table.trimmed();
    QString where;
    // The unwrapped condition is put in parentheses, so an OR inside it cannot bind with the terms
    // added after it.
    const QString cond = UnwrapMarkerBlocks(condition, tableName);
    if (!cond.isEmpty())
        where = QLatin1Char('(') + cond + QLatin1Char(')');

    // syslog is filtered on fareaname and customer-linked tables on cm_areaname. Other tables get
    // no region term.
    QString regionColumn;
    if (sameName(tableName, "syslog"))
        regionColumn = QStringLiteral("fareaname");
    else if (facts.Linked)
        regionColumn = QStringLiteral("cm_areaname");
    if (!regionColumn.isEmpty())
        addTerm(where, TQData::RegionFilter(context.EffectiveRegion(), context.IncludeSubRegions, regionColumn));

    // The login's scope is applied only to tables whose rows belong to customers.
    if (facts.Linked && !context.ScopeFilter.trimmed().isEmpty())
        addTerm(where, QLatin1Char('(') + context.ScopeFilter.trimmed() + QLatin1Char(')'));

    // Only dictionary tables get the deletion term: the recycle bin (view -1) shows fdelete=1, and
    // every other view shows fdelete=0.
    if (facts.Known) {
        addTerm(where, context.RecycleBin() ? QStringLiteral("fdelete=1") : QStringLiteral("fdelete=0"));
        // "不显示购买记录": the view of the sales lines stays empty.
        if (context.HideGM && context.ViewNumber > 0 && sameName(tableName, "gm"))
            addTerm(where, QStringLiteral("1<0"));
    }

    // Worked out once, because the count form changes both the order and the row cap below.
    const bool countForm = IsCountForm(fields, groupBy);
    QString sql = QStringLiteral("select ") + fields.trimmed() + QStringLiteral("\r\n from ") + tableName;
    // Each detail row is joined to its customer by area name and id; cm itself needs no join.
    if (facts.Known && !sameName(tableName, "cm"))
        sql += QStringLiteral(" inner join cm on cm.cm_areaname=") + tableName + QStringLiteral(".fcm_areaname and cm.cm_id=")
            + tableName + QStringLiteral(".fcm_id");
    if (!where.isEmpty())
        sql += QStringLiteral("\r WHERE ") + where;
    if (!groupBy.trimmed().isEmpty())
        sql += QStringLiteral("\r Group BY ") + groupBy.trimmed();
    // The count form gets no order at all. Otherwise the user's order is closed by the stable key.
    const QString order =
        countForm ? QString() : StableOrder(orderBy, StableOrderKey(tableName, facts, fields, groupBy));
    if (!order.isEmpty())
        sql += QStringLiteral("\r ORDER BY ") + order;
    // The dialect supplies the cap clause; without one, a plain LIMIT is appended.
    if (!countForm && context.RowCount > 0)
        sql += dialect ? dialect->LimitClause(context.RowCount) : QStringLiteral(" LIMIT ") + QString::number(context.RowCount);
    return sql;
}

QString TListQuery::StableOrderKey(const QString& table, const TTableFacts& facts, const QString& fields,
                                   const QString& groupBy)
{
    // The table and key must be bare identifiers before they are joined into "table.key".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString t = table.trimmed();
    const QString key = facts.Key.trimmed();
    // A grouped query has no single-row identity, so no key is added to its order.
    if (key.isEmpty() || !groupBy.trimmed().isEmpty() || !plain.match(t).hasMatch() || !plain.match(key).hasMatch())
        return QString();
    // DISTINCT rows may be ordered only by what they select.
    if (fields.trimmed().startsWith(QLatin1String("distinct"), Qt::CaseInsensitive))
        return QString();
    return t + QLatin1Char('.') + key;
}

QString TListQuery::StableOrder(const QString& orderBy, const QString& key)
{
    const QString order = orderBy.trimmed();
    if (key.isEmpty())
        return order;
    if (order.isEmpty())
        return key;
    // Only the last item of the order is compared, so a key placed earlier in the order still gets
    // appended.
    const QString last = order.section(QLatin1Char(','), -1).trimmed();
    const QString bareKey = key.section(QLatin1Char('.'), -1);
    // Example: "cm_name, id" with key "cm.id" stays as it is, while "cm_name" becomes "cm_name,
    // cm.id".
    if (last.compare(key, Qt::CaseInsensitive) == 0 || last.compare(bareKey, Qt::CaseInsensitive) == 0)
        return order;
    return order + QStringLiteral(", ") + key;
}

QString TListQuery::BuildCountSQL(const TDBClass* dialect, const TListContext& context, const TTableFacts& facts,
                                  const QString& table, const QString& condition)
{
    // "count(1)" with no grouping and no order always produces the count form, with no cap and no
    // ORDER BY.
    return BuildSelectSQL(dialect, context, facts, table, QStringLiteral("count(1)"), QString(), QString(), condition);
}

TListContext TListQuery::ContextOf(const TQData* data, int viewNumber, const QString& regionCode, bool includeSubRegions)
{
    TListContext c;
    c.ViewNumber = viewNumber;
    c.RegionCode = regionCode;
    c.IncludeSubRegions = includeSubRegions;
    // Without data, the defaults of TListContext remain, such as a RowCount of 1000 and
    // ReadsFamily true.
    if (data) {
        c.UserRegion = data->UserRegion;
        c.RowCount = data->Settings.RowCount;
        c.HideGM = data->Settings.HideGM == 1;
        c.ScopeFilter = data->ScopeFilter;
        // An administrator, or a user with query right 1 on t_familymember, may search family
        // members.
        c.ReadsFamily = data->HasOtherRight(TOtherRight::Administrator)
            || data->HasQueryRight(QStringLiteral("t_familymember"), 1);
    }
    return c;
}

// ---------------------------------------------------------------------------
// running the list

QString TListQuery::ClientFilterText(int viewNumber)
{
    // Only the recycle bin and view 0 filter rows in memory; other views return an empty text.
    if (viewNumber == -1)
        return QStringLiteral("fDelete=1");
    if (viewNumber == 0)
        return QStringLiteral("fDelete=0");
    return QString();
}

std::function<bool(const TDataSet&, int)> TListQuery::ClientFilter(int viewNumber)
{
    if (viewNumber != -1 && viewNumber != 0)
        return {};
    const int wanted = viewNumber == -1 ? 1 : 0;
    // The wanted flag is captured by value. The field index is looked up on each call, so a
    // dataset without fdelete lets every row pass.
    return [wanted](const TDataSet& ds, int rawRow) {
        const int field = ds.FieldIndex(QStringLiteral("fdelete"));
        if (field < 0)
            return true;
        return ds.RawValue(rawRow, field).toInt() == wanted;
    };
}

bool TListQuery::NeedsCount(int rowsFetched, int rowCount)
{
    // Example: with a cap of 1000, 1000 rows fetched needs a count and 999 does not. A cap of 0
    // never needs one.
    return rowCount > 0 && rowsFetched == rowCount;
}

TListResult TListQuery::ComboQuery(TQData* data, TDataSet* list, const TListContext& context,
                                   const TTableFacts& facts, const QString& table, const QString& fields,
                                   const QString& orderBy, const QString& condition, bool countLater)
{
    TListResult r;
    // With no data, there is no dialect, and the SQL falls back to a plain LIMIT.
    TDBClass* dialect = data ? data->Dialect() : nullptr;
    r.Sql = BuildSelectSQL(dialect, context, facts, table, fields, QString(), orderBy, condition);
    if (!list)
        return r;
    list->Close();
    // The old filter is cleared before the SQL changes, and the view's filter is set again after
    // it.
    list->SetFilter({});
    list->SetSort(QString());  // the server's order (or none) replaces a sort in memory
    list->SetSQL(r.Sql);
    list->SetFilter(ClientFilter(context.ViewNumber));
    if (!list->Open()) {
        WriteLog(QStringLiteral("TForm_Main.ComboQuery: ") + list->LastError() + kCrLf + r.Sql);
        list->Close();
        return r;
    }
    r.Ok = true;
    // The total starts at the raw rows read, which is already exact when no count is needed.
    r.RowsFetched = list->RawRecordCount();
    r.TotalCount = r.RowsFetched;
    // A count is needed when the dataset still has unread rows or came back exactly at the cap.
    // Without data, no count is run.
    if (data && (!list->AtEnd() || NeedsCount(r.RowsFetched, context.RowCount))) {
        r.CountSql = BuildCountSQL(dialect, context, facts, table, condition);
        // With countLater, only the count SQL is returned. TotalCount stays at the rows read until
        // the caller runs it.
        if (countLater) {
            r.CountPending = true;
            return r;
        }
        const QVariant v = data->OpenScalar(r.CountSql);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // The total is never below the rows already fetched, and it is narrowed to int.
        if (ok && !v.isNull())  // a failing count (logged by Open) leaves the rows fetched
            r.TotalCount = static_cast<int>(std::max<qlonglong>(n, r.RowsFetched));
    }
    return r;
}

// ---------------------------------------------------------------------------
// sorting

TTitleSort TListQuery::TitleClick(const TDBClass* dialect, const QString& fieldName, bool sortedAscending,
                                  bool listGrid, int rowsFetched, int totalCount)
{
    TTitleSort s;
    // The new direction flips the current one: ascending becomes descending, and anything else
    // becomes ascending.
    s.Descending = sortedAscending;
    const QString field = fieldName.trimmed();
    s.Field = field;
    s.OrderBy = (dialect ? dialect->QuoteAlias(field) : field) + (s.Descending ? QStringLiteral(" DESC") : QString());
    s.LogLine = QStringLiteral("Sort1:") + s.OrderBy;
    // A new query is needed only for the list grid when rows are still unread. Otherwise sorting
    // the loaded rows in memory is complete.
    s.Requery = listGrid && rowsFetched < totalCount;
    return s;
}

// ---------------------------------------------------------------------------
// quick find

int TListQuery::MatchMode(const TQuickFindInput& input)
{
    int m;
    // Without the search-all right, or as an administrator, the mode is always exact. Otherwise
    // Exact chooses exact (1) or prefix (0), and Fuzzy overrides both to contains (2).
    if ((input.HasSearchAllRight && input.IsAdministrator) || !input.HasSearchAllRight)
        m = 1;
    else
        m = input.Exact ? 1 : 0;
    if (input.Fuzzy)
        m = 2;
    return m;
}

QString TListQuery::MatchTerm(const QString& column, const QString& value, int matchMode,
                              bool exact)
{
    // An exact flag forces equality whatever the mode.
    if (matchMode == 1 || exact)
        return column + QStringLiteral(" = ") + SqlText::Quoted(value);
    // The value is escaped before % is added, so the user's own % and _ match literally.
    const QString literal = SqlText::EscapeLike(value);
    if (matchMode == 2)
        return likeTerm(column, QLatin1Char('%') + literal + QLatin1Char('%'));
    return likeTerm(column, literal + QLatin1Char('%'));
}

QString TListQuery::FromText(const TTableFacts& facts, const QString& table)
{
    const QString t = table.trimmed();
    if (facts.Known && !sameName(t, "cm"))
        return t + QStringLiteral(" inner join cm on ") + t + QStringLiteral(".fcm_areaname=cm.cm_areaname and ") + t
            + QStringLiteral(".fcm_id=cm.cm_id");
    return t;
}

TQuickFindSql TListQuery::QuickFindSQL(const TListContext& context, const TTableFacts& facts,
                                       const QString& table, const QString& fields, TQuickFindInput input)
{
    TQuickFindSql q;
    // The inputs are trimmed on the copy, so the caller's input stays unchanged.
    input.CardNo = input.CardNo.trimmed();
    input.Name = input.Name.trimmed();
    input.Tel = input.Tel.trimmed();
    input.WorkUnit = input.WorkUnit.trimmed();
    input.Type = input.Type.trimmed();
    if (input.CardNo.isEmpty() && input.Name.isEmpty() && input.Tel.isEmpty() && input.WorkUnit.isEmpty()
        && input.Type.isEmpty()) {
        q.Message = QStringLiteral("请填写查询条件。");
        return q;
    }
    const int m = MatchMode(input);
    q.MatchMode = m;
    const auto term = [&](const QString& column, const QString& value) {
        return MatchTerm(column, value, m, input.Exact);
    };
    // Type and card number are always matched exactly and added to every lookup.
    const QString typeTerm = input.Type.isEmpty() ? QString() : MatchTerm(QStringLiteral("cm_type"), input.Type, 1, true);
    const QString cardTerm =
        input.CardNo.isEmpty() ? QString() : MatchTerm(QStringLiteral("cm_cardno"), input.CardNo, 1, true);

    QString region;
    // Unless searching everywhere, the filter covers the effective region and always its
    // subregions.
    if (!input.SearchAll) {
        const QString filter = TQData::RegionFilter(context.EffectiveRegion(), true).trimmed();
        if (!filter.isEmpty())
            region = QStringLiteral(" AND ") + filter;
    }
    // The login scope and the caller's condition each go in their own parentheses after " AND ".
    QString scope = context.ScopeFilter.trimmed().isEmpty()
        ? QString()
        : QStringLiteral(" AND (") + context.ScopeFilter.trimmed() + QLatin1Char(')');
    if (!input.Condition.trimmed().isEmpty())
        scope += QStringLiteral(" AND (") + input.Condition.trimmed() + QLatin1Char(')');
    // Every lookup shares this head, so each UNION branch returns the same columns.
    const QString head = QStringLiteral("select ") + fields.trimmed() + QStringLiteral(" from ") + FromText(facts, table)
        + QStringLiteral(" where ");

    // A user who may not read the family members finds customers by their own columns only.
    const bool family = context.ReadsFamily;
    // Without family access, the family lists collapse to empty, and anyCustomer gets only the
    // customer branches.
    const auto familyTerms = [&](const QStringList& list) { return family ? list : QStringList(); };

    // The seven terms, in order, each only when its input is filled.
    QStringList terms;
    // Terms are collected in a fixed order: work unit, name (with family name), then telephone
    // with family phones and the work telephone.
    if (!input.WorkUnit.isEmpty())
        terms << term(QStringLiteral("cm_work_unit"), input.WorkUnit);
    if (!input.Name.isEmpty()) {
        terms << term(QStringLiteral("cm_name"), input.Name);
        if (family)
            terms << familyTerm(term(QStringLiteral("fname"), input.Name));
    }
    if (!input.Tel.isEmpty()) {
        terms << term(QStringLiteral("cm_tel"), input.Tel);
        if (family) {
            terms << familyTerm(term(QStringLiteral("ftel"), input.Tel));
            terms << familyTerm(term(QStringLiteral("fmobile"), input.Tel));
        }
        terms << term(QStringLiteral("cm_work_tel"), input.Tel);
    }

    // Exact mode with name, telephone or work unit uses the union. Type or card number alone falls
    // through to the AND form.
    if (m == 1 && !terms.isEmpty()) {
        // A union of exact lookups, one per column; every branch keeps the user's scope.
        QString sql = head + QStringLiteral("1<0");
        for (const QString& t : std::as_const(terms)) {
            // Each branch carries the region, scope, type and card terms, so no branch widens the
            // search.
            sql += QStringLiteral("\r\nUNION ") + head + t + region + scope;
            if (!typeTerm.isEmpty())
                sql += QStringLiteral(" AND ") + typeTerm;
            if (!cardTerm.isEmpty())
                sql += QStringLiteral(" AND ") + cardTerm;
        }
        q.Sql = sql;
        return q;
    }

    // "1>0" lets every later group start with " AND ".
    QString sql = head + QStringLiteral("1>0") + scope + region;
    if (!input.WorkUnit.isEmpty())
        sql += QStringLiteral(" AND ") + term(QStringLiteral("cm_work_unit"), input.WorkUnit);
    if (!input.Name.isEmpty())
        sql += QStringLiteral(" AND ")
            + anyCustomer({term(QStringLiteral("cm_name"), input.Name)},
                          familyTerms({term(QStringLiteral("fname"), input.Name)}));
    if (!input.Tel.isEmpty())
        sql += QStringLiteral(" AND ")
            + anyCustomer({term(QStringLiteral("cm_tel"), input.Tel), term(QStringLiteral("cm_work_tel"), input.Tel)},
                          familyTerms({term(QStringLiteral("ftel"), input.Tel), term(QStringLiteral("fmobile"), input.Tel)}));
    if (!typeTerm.isEmpty())
        sql += QStringLiteral(" AND ") + typeTerm;
    if (!cardTerm.isEmpty())
        sql += QStringLiteral(" AND ") + cardTerm;
    q.Sql = sql;
    return q;
}

TListResult TListQuery::QuickFind(TDataSet* list, const TListContext& context, const TTableFacts& facts,
                                  const QString& table, const QString& fields, const TQuickFindInput& input)
{
    TListResult r;
    const TQuickFindSql q = QuickFindSQL(context, facts, table, fields, input);
    // An empty SQL means no input was filled, and its message is passed on.
    if (q.Sql.isEmpty()) {
        r.Message = q.Message;
        return r;
    }
    r.Sql = q.Sql;
    if (!list)
        return r;
    // Any sort in memory is dropped, so the rows keep the server's order.
    list->Close();
    list->SetSort(QString());
    list->SetSQL(q.Sql);
    if (!list->Open()) {
        WriteLog(QStringLiteral("QueryFast: ") + list->LastError() + kCrLf + q.Sql);
        list->Close();
        r.Message = QStringLiteral("查询失败");
        return r;
    }
    r.Ok = true;
    // All rows are fetched, so the record count is the full total and no separate count query is
    // needed.
    list->FetchAll();  // the count of a quick find is its rows
    r.RowsFetched = list->RecordCount();
    r.TotalCount = r.RowsFetched;
    return r;
}
