/*
 * Checks customer data for duplicates in two ways. On save, CheckDuplicateOnSave turns the
 * CheckRepeatedList setting into entries that carry the row's values, using RowValues. It builds
 * an " or " condition over customer columns and a second one over family-member contact data. For
 * each condition it opens at most MaxListed matches through openFound and asks the user, with a
 * ListText listing, whether to post anyway. For "查重", RepeatColumns keeps the configured cm
 * columns, RepeatSearch picks the ticked ones, and BuildRepeatSearch wraps them in a grouping
 * subquery. The only state is the TQData pointer given to the constructor.
 */
#include "DuplicateCheck.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"

using SqlText::Quoted;

namespace {

const QString kTitle = QStringLiteral("星岚提示");

// Returns the value of the first entry whose name matches case-insensitively, or an empty string
// when none does. FamilyCondition reads name, telephone and address this way even from entries
// whose own Check flag is off.
QString valueOf(const QList<TRepeatEntry>& entries, const QString& name)
{
    for (const TRepeatEntry& e : entries)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0)
            return e.Value;
    return QString();
}

// The first term gets no operator and each later one is preceded by " or ", so the condition
// matches when any single term matches: "a" then "b" gives "a or b".
void addTerm(QString& condition, const QString& term)
{
    if (!condition.isEmpty())
        condition += QStringLiteral(" or ");
    condition += term;
}

}  // namespace

TDuplicateCheck::TDuplicateCheck(TQData* data)
    : FData(data)
{
}

QList<TRepeatEntry> TDuplicateCheck::Entries(const QStringList& checkRepeatedList)
{
    QList<TRepeatEntry> out;
    // Only a flag that is exactly "1" after trimming sets Check: "cm_tel=1" is checked, while
    // "cm_tel=yes" or a bare "cm_tel" is not. Items with an empty name are dropped, and duplicate
    // names are kept in list order.
    for (const QString& item : checkRepeatedList) {
        const int eq = item.indexOf(QLatin1Char('='));
        TRepeatEntry e;
        e.Name = (eq < 0 ? item : item.left(eq)).trimmed();
        e.Check = eq >= 0 && item.mid(eq + 1).trimmed() == QLatin1String("1");
        if (!e.Name.isEmpty())
            out << e;
    }
    return out;
}

QList<TRepeatEntry> TDuplicateCheck::RowValues(const QStringList& checkRepeatedList, const TDataSet& row)
{
    QList<TRepeatEntry> out = Entries(checkRepeatedList);
    // While the row is edited, a field whose current text equals its formatted old value keeps an
    // empty Value and so adds no term. An inserted row gives every field's value, and a name the
    // row lacks stays empty.
    const bool editing = row.State() == TDataSet::dsEdit;
    for (TRepeatEntry& e : out) {
        if (!row.HasField(e.Name))
            continue;
        const QString now = row.AsString(e.Name);
        if (editing && now == TDataSet::FormatValue(row.OldValue(e.Name)))
            continue;  // unchanged
        e.Value = now.trimmed();
    }
    return out;
}

QString TDuplicateCheck::ContainsTerm(const QString& column, const QString& value)
{
    // The value's LIKE wildcards are escaped before it is wrapped in % on both sides and quoted,
    // so a value such as "12_3" matches only text that literally contains "12_3".
    return column + QStringLiteral(" like ")
        + Quoted(QLatin1Char('%') + SqlText::EscapeLike(value) + QLatin1Char('%')) + SqlText::LikeEscapeClause();
}

QString TDuplicateCheck::CustomerCondition(const QList<TRepeatEntry>& entries)
{
    QString condition;
    for (const TRepeatEntry& e : entries) {
        // An unchecked entry, or one without a value, adds no term. An empty result means
        // CheckDuplicateOnSave runs no customer query at all.
        if (!e.Check || e.Value.isEmpty())
            continue;
        const QString name = e.Name.toLower();
        // The family entry is not a cm column; FamilyCondition builds its own condition from it.
        if (name == FamilyEntry())
            continue;
        // cm_tel is matched as a substring, and every other column by equality on its lower-cased
        // name. For example, checked cm_name "Li" and cm_tel "555" give "cm_name='Li' or cm_tel
        // like '%555%'", followed by the escape clause.
        if (name == QLatin1String("cm_tel"))
            addTerm(condition, ContainsTerm(QStringLiteral("cm_tel"), e.Value));
        else
            addTerm(condition, name + QLatin1Char('=') + Quoted(e.Value));
    }
    return condition;
}

QString TDuplicateCheck::FamilyCondition(const QList<TRepeatEntry>& entries)
{
    // The family check runs only when the t_familymember entry is checked. Its three values are
    // mapped onto the family columns fname, ftel and faddress, and only the non-empty ones add a
    // term.
    bool checked = false;
    for (const TRepeatEntry& e : entries)
        checked = checked || (e.Check && e.Name.compare(FamilyEntry(), Qt::CaseInsensitive) == 0);
    if (!checked)
        return QString();
    QString condition;
    const QString name = valueOf(entries, QStringLiteral("cm_name"));
    const QString tel = valueOf(entries, QStringLiteral("cm_tel"));
    const QString address = valueOf(entries, QStringLiteral("cm_address"));
    if (!name.isEmpty())
        addTerm(condition, QStringLiteral("fname=") + Quoted(name));
    if (!tel.isEmpty())
        addTerm(condition, ContainsTerm(QStringLiteral("ftel"), tel));
    if (!address.isEmpty())
        addTerm(condition, QStringLiteral("faddress=") + Quoted(address));
    return condition;
}

QString TDuplicateCheck::CustomerSql(const QString& condition)
{
    // The parentheses keep the " or " terms from absorbing "and fdelete=0", so every match must be
    // a customer whose fdelete is 0.
    return QStringLiteral("Select * From cm Where (") + condition + QStringLiteral(") and fdelete=0");
}

QString TDuplicateCheck::FamilySql(const QString& condition)
{
    // The closing parenthesis keeps the " and not (…)" that CheckDuplicateOnSave may append
    // applying to the whole condition.
    return QStringLiteral("Select * From t_familymember where (") + condition + QLatin1Char(')');
}

QString TDuplicateCheck::ListText(const TDataSet& found, int total, const QString& regionField,
                                  const QList<QPair<QString, QString>>& columns)
{
    // The text starts with "\r" so the list begins on its own line under the question. A missing
    // region or column field gives an empty value instead of failing. Rows are numbered from 1,
    // and at most MaxListed of them are shown.
    QString text = QStringLiteral("\r");
    const int region = found.FieldIndex(regionField);
    const int shown = std::min(found.RecordCount(), MaxListed);
    for (int r = 0; r < shown; ++r) {
        text += QString::number(r + 1) + QStringLiteral("、[所属地区]")
            + (region < 0 ? QString() : TDataSet::FormatValue(found.Value(r, region)));
        for (const auto& c : columns) {
            const int f = found.FieldIndex(c.first);
            text += QStringLiteral("\t[") + c.second + QLatin1Char(']')
                + (f < 0 ? QString() : TDataSet::FormatValue(found.Value(r, f)));
        }
        text += QLatin1Char('\r');
    }
    // The summary appears only above MaxListed. A total of 35 with 20 fetched lists 20 rows and
    // then "共35条，显示20条。", while a total of exactly 20 adds nothing.
    if (total > MaxListed)
        text += QStringLiteral("共") + QString::number(total) + QStringLiteral("条，显示") + QString::number(MaxListed)
            + QStringLiteral("条。");
    return text;
}

QString TDuplicateCheck::caption(const QString& table, const QString& field)
{
    // Prefers the caption from the table's dictionary row for the field, and falls back to
    // FData->FieldDisplayName when there is no table info, no such table or no such row.
    if (TTableInfos* infos = FData->TableInfos())
        if (TTableInfo* info = infos->GetTableInfo(table))
            if (info->HasDictionaryRow(field))
                return info->Caption(field);
    return FData->FieldDisplayName(table, field);
}

bool TDuplicateCheck::CheckDuplicateOnSave(TDataSet* dataset)
{
    // Without data, a dataset or an open dataset there is nothing to compare against, so the post
    // is allowed.
    if (!FData || !dataset || !dataset->Active())
        return true;
    const QList<TRepeatEntry> entries = RowValues(FData->Settings.CheckRepeatedList, *dataset);
    const bool editing = dataset->State() == TDataSet::dsEdit;

    // 1. customers
    const QString condition = CustomerCondition(entries);
    if (!condition.isEmpty()) {
        // The extra id test is appended after the closing parenthesis of CustomerSql, so it
        // restricts the whole condition.
        QString sql = CustomerSql(condition);
        // The row being edited is no duplicate of itself.
        if (editing && dataset->HasField(QStringLiteral("id")) && !dataset->OldValue(QStringLiteral("id")).isNull())
            sql += QStringLiteral(" and id<>") + Quoted(TDataSet::FormatValue(dataset->OldValue(QStringLiteral("id"))));
        TDataSet found(FData->adocMain());
        int total = 0;
        // openFound returns false both when nothing matches and when the query fails, so either
        // way the customer check passes silently.
        if (openFound(sql, QStringLiteral("id"), &found, &total)) {
            WriteLog(QStringLiteral("Repeat:") + sql + QLatin1Char(' ') + QString::number(total));
            QList<QPair<QString, QString>> columns;
            for (const char* f : {"cm_id", "cm_name", "cm_tel", "cm_work_tel", "cm_address"})
                columns << qMakePair(QString::fromLatin1(f), caption(QStringLiteral("cm"), QString::fromLatin1(f)));
            const QString list = ListText(found, total, QStringLiteral("cm_area"), columns);
            // No is preselected. Any answer other than Yes cancels the post at once, and the
            // family check is then not run.
            if (Messages::Ask(CustomerQuestion() + list, kTitle, Messages::TButtons::YesNo, Messages::TAnswer::No)
                != Messages::TAnswer::Yes)
                return false;
        }
    }

    // 2. contacts of family members
    const QString family = FamilyCondition(entries);
    // With no family condition the post is allowed; the customer check, if any, has already been
    // answered with Yes.
    if (family.isEmpty())
        return true;
    QString sql = FamilySql(family);
    // The edited customer's own family members are no duplicates of it.
    if (editing && dataset->HasField(QStringLiteral("cm_areaname")) && dataset->HasField(QStringLiteral("cm_id")))
        sql += QStringLiteral(" and not (fcm_areaname=")
            + Quoted(TDataSet::FormatValue(dataset->OldValue(QStringLiteral("cm_areaname"))))
            + QStringLiteral(" and fcm_id=") + Quoted(TDataSet::FormatValue(dataset->OldValue(QStringLiteral("cm_id"))))
            + QLatin1Char(')');
    // The second query uses its own result dataset on the main connection, and its rows are
    // ordered by familymember_id.
    TDataSet found(FData->adocMain());
    int total = 0;
    if (!openFound(sql, QStringLiteral("familymember_id"), &found, &total))
        return true;
    // The owner's customer code takes its caption from the cm dictionary, while the three contact
    // columns take theirs from the t_familymember dictionary.
    const QList<QPair<QString, QString>> columns{
        {QStringLiteral("fcm_id"), caption(QStringLiteral("cm"), QStringLiteral("cm_id"))},
        {QStringLiteral("fname"), caption(FamilyEntry(), QStringLiteral("fname"))},
        {QStringLiteral("ftel"), caption(FamilyEntry(), QStringLiteral("ftel"))},
        {QStringLiteral("faddress"), caption(FamilyEntry(), QStringLiteral("faddress"))}};
    const QString list = ListText(found, total, QStringLiteral("fcm_areaname"), columns);
    return Messages::Ask(FamilyQuestion() + list, kTitle, Messages::TButtons::YesNo, Messages::TAnswer::No)
        == Messages::TAnswer::Yes;
}

// The query text must contain " From ", because the count query below is built from that point.
// Both CustomerSql and FamilySql meet this.
bool TDuplicateCheck::openFound(const QString& sql, const QString& orderField, TDataSet* found, int* total)
{
    // Only the rows the list shows are fetched; the count comes from the server.
    const TDBClass* dialect = FData->Dialect();
    // The dialect's limit clause caps the fetch at MaxListed rows; without a dialect every
    // matching row is fetched.
    if (!FData->Open(sql + QStringLiteral(" order by ") + orderField + (dialect ? dialect->LimitClause(MaxListed) : QString()),
                     found)
        || found->IsEmpty())
        return false;
    *total = found->RecordCount();
    // Fewer than MaxListed rows means the fetch already holds the full count. At the cap there may
    // be more, so the select list is replaced: "Select * From cm Where (x) and fdelete=0" becomes
    // "select count(*) From cm Where (x) and fdelete=0".
    if (*total >= MaxListed) {
        const int from = sql.indexOf(QStringLiteral(" From "), 0, Qt::CaseInsensitive);
        const QVariant n = FData->OpenScalar(QStringLiteral("select count(*)") + sql.mid(from));
        // When the count query gives no valid value, the total stays at the number of rows
        // fetched.
        if (n.isValid())
            *total = n.toInt();
    }
    return true;
}

// ---------------------------------------------------------------------------
// "查重"

QList<QPair<QString, QString>> TDuplicateCheck::RepeatColumns()
{
    QList<QPair<QString, QString>> out;
    if (!FData)
        return out;
    // The Check flags are not consulted: every configured name that is a cm column is offered,
    // lower-cased and in list order, apart from the family entry.
    for (const TRepeatEntry& e : Entries(FData->Settings.CheckRepeatedList)) {
        const QString name = e.Name.toLower();
        if (name == FamilyEntry() || !FData->ColumnExists(QStringLiteral("cm"), name))
            continue;
        out << qMakePair(name, caption(QStringLiteral("cm"), name));
    }
    return out;
}

QString TDuplicateCheck::RepeatPrefix(const QString& regionFilter, bool withinResult, const QString& currentCondition)
{
    // With regionFilter "area='01'", withinResult true and condition "a or b", the prefix is
    // "area='01' and (a or b) and ". A blank region filter is kept as it is, with no " and " after
    // it.
    QString prefix = regionFilter;
    if (!prefix.trimmed().isEmpty())
        prefix += QStringLiteral(" and ");
    // The active condition in parentheses, so that an "or" inside it binds only there.
    if (withinResult && !currentCondition.trimmed().isEmpty())
        prefix += QLatin1Char('(') + currentCondition + QStringLiteral(") and ");
    // The prefix is either blank or ends with " and ", because BuildRepeatSearch places it
    // directly before " fdelete<>1".
    return prefix;
}

TRepeatSearch TDuplicateCheck::BuildRepeatSearch(const QStringList& columns, const QStringList& captions,
                                                 const QString& prefix, const QString& within)
{
    TRepeatSearch out;
    // With no columns the search stays empty, and IsEmpty tells the caller there is nothing to
    // list.
    if (columns.isEmpty())
        return out;
    QStringList joins, tests;
    for (const QString& c : columns) {
        joins << QStringLiteral(" cm.") + c + QStringLiteral("=a.") + c;
        tests << c + QStringLiteral("<>'' ");
    }
    const QString list = columns.join(QLatin1Char(','));
    const QString nonEmpty = tests.join(QStringLiteral(" and "));
    // The inner query groups customers with fdelete other than 1 that have every chosen column
    // non-empty and meet the prefix. It keeps only groups of more than one. The join back to cm
    // yields the id of every member of such a group. For cm_name and cm_tel the inner part is
    // "select cm_name,cm_tel from cm where cm_name<>'' and cm_tel<>'' and <prefix> fdelete<>1
    // group by cm_name,cm_tel having count(*) >1".
    out.Condition = QStringLiteral(" id in (select cm.id from cm inner join(select ") + list + QStringLiteral(" from cm where ")
        + nonEmpty + QStringLiteral(" and ") + prefix + QStringLiteral(" fdelete<>1 group by ") + list
        + QStringLiteral(" having count(*) >1) as a on ") + joins.join(QStringLiteral(" and ")) + QStringLiteral(") and ")
        + nonEmpty;
    // The within condition is also tested on the outer rows, so a listed customer must meet it
    // itself, not only the group it belongs to.
    if (!within.trimmed().isEmpty())
        out.Condition += QStringLiteral(" and (") + within + QLatin1Char(')');
    for (const QString& c : captions)
        out.Description += c + QLatin1Char(' ');
    out.Description += QStringLiteral("重复");
    // Ordering by the grouped columns puts the members of each duplicate group next to one
    // another.
    out.OrderBy = list;
    return out;
}

TRepeatSearch TDuplicateCheck::RepeatSearch(const QStringList& tickedColumns, const QString& regionCode,
                                            bool includeSubRegions, bool withinResult, const QString& currentCondition)
{
    // Only columns of the customer table go into the SQL, in the list's order.
    QStringList columns, captions;
    for (const auto& c : RepeatColumns()) {
        bool ticked = false;
        // Ticked names are trimmed and compared case-insensitively. The order follows
        // RepeatColumns rather than the ticks, and ticked names that are not among RepeatColumns
        // are dropped.
        for (const QString& t : tickedColumns)
            ticked = ticked || t.trimmed().compare(c.first, Qt::CaseInsensitive) == 0;
        if (ticked) {
            columns << c.first;
            captions << c.second;
        }
    }
    // The current condition goes into both the prefix and the within test, and only when
    // withinResult is set.
    return BuildRepeatSearch(columns, captions,
                             RepeatPrefix(TQData::RegionFilter(regionCode, includeSubRegions), withinResult,
                                          currentCondition),
                             withinResult ? currentCondition : QString());
}

bool CheckDuplicateOnSave(TQData* data, TDataSet* dataset)
{
    // A temporary checker is built for this single call, so nothing is kept between saves.
    return TDuplicateCheck(data).CheckDuplicateOnSave(dataset);
}
