/*
 * Keeps each customer's level, discount, amount total and point totals in cm consistent with the
 * sales lines and other point sources. Level and discount come from member's ranges of MinField
 * and MaxField, looked up one value at a time, or for many customers at once through bands in
 * RecomputeSql. A recomputation is one SQL update over the chosen customers, run by
 * runInTransaction, which begins a write transaction, locks the rows, retries on a deadlock and
 * rolls back totals that do not fit. With DatabaseComputesPoints on a server, a stored function is
 * called instead. Failures go through fail, which keeps FLastError and writes the log.
 */
#include "MemberScore.h"

#include "core/DBClass.h"
#include "core/DatabaseBusy.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/Stopwatch.h"
#include "core/TransactionGuard.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

using SqlText::Quoted;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Whether any of `olds` differs from its counterpart in `news`, NULL counting as a
// value of its own (a row value comparison; SQLite writes it IS NOT).
QString differs(bool sqlite, const QStringList& olds, const QStringList& news)
{
    // Example: ((a, b) IS DISTINCT FROM (x, y)) is true when a differs from x or b from y,
    // including when exactly one side is NULL.
    return QLatin1Char('(') + olds.join(QStringLiteral(", ")) + (sqlite ? QStringLiteral(") IS NOT (") : QStringLiteral(") IS DISTINCT FROM ("))
        + news.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace

TMemberScore::TMemberScore(TQData* data)
    : FData(data)
{
}

// Always returns false, so callers can return its result directly. The log line carries the
// operation and, when given, the SQL.
bool TMemberScore::fail(const QString& operation, const QString& error, const QString& sql)
{
    FLastError = error;
    QString line = QStringLiteral("TQData.") + operation + QStringLiteral(": ") + error;
    if (!sql.isEmpty())
        line += kCrLf + sql;
    WriteLog(line);
    return false;
}

QString TMemberScore::pointScheme()
{
    // Anything but the two known schemes, ignoring case and blanks, counts as no scheme, and
    // ApplyMembershipDate then does nothing.
    const QString scheme = FData->Option(Options::PointScheme).trimmed().toLower();
    if (scheme == QLatin1String("prize") || scheme == QLatin1String("network"))
        return scheme;
    return QString();
}

// ---------------------------------------------------------------------------
// level and discount

QVariant TMemberScore::LevelOf(double value)
{
    const TParamsSet& s = FData->Settings;
    TDataSet q(FData->adocMain());
    // The ranges are half-open: MinField <= value < MaxField. When several ranges match, the
    // largest lower bound wins, then the smallest id. For example, with ranges 0–1000 and
    // 500–2000, a value of 800 gets the second one.
    q.SetSQL(QStringLiteral("select fname from member where ") + s.MinField + QStringLiteral("<=? and ") + s.MaxField
             + QStringLiteral(">? order by ") + s.MinField + QStringLiteral(" desc, id") + FData->Dialect()->LimitClause(1));
    q.SetParams({value, value});
    if (!q.Open()) {
        fail(QStringLiteral("LevelOf"), q.LastError(), q.SQL());
        return QVariant();
    }
    // Cleared only when the query runs, since LevelOfRecord uses FLastError to tell a failed
    // look-up from a missing level.
    FLastError.clear();
    if (q.IsEmpty() || q.IsNull(QStringLiteral("fname")))
        return QVariant();
    return q.AsString(QStringLiteral("fname"));
}

double TMemberScore::DiscountOf(double value)
{
    const TParamsSet& s = FData->Settings;
    TDataSet q(FData->adocMain());
    q.SetSQL(QStringLiteral("select discount from member where ") + s.MinField + QStringLiteral("<=? and ") + s.MaxField
             + QStringLiteral(">? order by ") + s.MinField + QStringLiteral(" desc, id") + FData->Dialect()->LimitClause(1));
    q.SetParams({value, value});
    if (!q.Open()) {
        fail(QStringLiteral("DiscountOf"), q.LastError(), q.SQL());
        return 1.0;
    }
    // No matching range or a null discount means no discount: 1.0.
    if (q.IsEmpty() || q.IsNull(QStringLiteral("discount")))
        return 1.0;
    return q.AsFloat(QStringLiteral("discount"));
}

double TMemberScore::DiscountOfCustomer(const QString& area, const QString& id)
{
    TDataSet q(FData->adocMain());
    q.SetSQL(QStringLiteral("select ") + FData->Settings.ScoreField
             + QStringLiteral(" from cm where cm_areaname=? and cm_id=?"));
    q.SetParams({area, id});
    if (!q.Open()) {
        fail(QStringLiteral("DiscountOfCustomer"), q.LastError(), q.SQL());
        return 1.0;
    }
    const double value = q.IsEmpty() ? 0.0 : q.AsString(FData->Settings.ScoreField).trimmed().toDouble();
    return DiscountOf(value);
}

double TMemberScore::LevelValueOfRecord(const TDataSet* cm) const
{
    const QString text = cm ? cm->AsString(FData->Settings.ScoreField).trimmed() : QString();
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A null record or text that is not a number gives 0.
    return ok ? value : 0.0;
}

QString TMemberScore::LevelExpr(const QString& value) const
{
    const TParamsSet& s = FData->Settings;
    // The value is pasted into the SQL, so it must be an SQL expression such as a column. The
    // ordering matches LevelOf, so both give the same level.
    return QStringLiteral("(select fname from member where ") + s.MinField + QStringLiteral("<=") + value
        + QStringLiteral(" and ") + s.MaxField + QLatin1Char('>') + value + QStringLiteral(" order by ") + s.MinField
        + QStringLiteral(" desc, id") + FData->Dialect()->LimitClause(1) + QLatin1Char(')');
}

double TMemberScore::DiscountOfRecord(const TDataSet* cm)
{
    return DiscountOf(LevelValueOfRecord(cm));
}

bool TMemberScore::LevelOfRecord(TDataSet* cm, QString* notice)
{
    if (notice)
        notice->clear();
    // Only a record being edited or inserted can take a new level.
    if (!cm || (cm->State() != TDataSet::dsEdit && cm->State() != TDataSet::dsInsert))
        return fail(QStringLiteral("LevelOfRecord"), QStringLiteral("客户记录不在编辑状态。"), QString());
    const QVariant level = LevelOf(LevelValueOfRecord(cm));
    // Both a failed query and no matching range give a null QVariant, and only FLastError tells
    // them apart.
    if (!FLastError.isEmpty())
        return false;
    // The stored level is read before SetValue replaces it.
    const QString oldLevel = cm->State() == TDataSet::dsEdit ? TDataSet::FormatValue(cm->OldValue(QStringLiteral("cm_member")))
                                                              : QString();
    const QString newLevel = level.isNull() ? QString() : level.toString();
    if (!cm->SetValue(QStringLiteral("cm_member"), level))
        return fail(QStringLiteral("LevelOfRecord"), cm->LastError(), QString());
    // A new record has no level to change from.
    if (notice && cm->State() == TDataSet::dsEdit && oldLevel != newLevel && FData->OptionOn(Options::LevelChangeNotice))
        *notice = cm->AsString(QStringLiteral("cm_name")) + QStringLiteral("的会员类型由<") + oldLevel
            + QStringLiteral(">变为<") + newLevel + QStringLiteral(">。");
    return true;
}

// ---------------------------------------------------------------------------
// recomputation

QString TMemberScore::customersCondition(const QString& area, const QString& id, const QString& areaColumn,
                                         const QString& idColumn)
{
    // One (area + id), a region's subtree (a range on the code), or all.
    if (!id.isEmpty())
        return QStringLiteral(" and ") + areaColumn + QLatin1Char('=') + Quoted(area) + QStringLiteral(" and ") + idColumn
            + QLatin1Char('=') + Quoted(id);
    // A region code selects that region and its subtree through RegionFilter. An empty filter
    // falls through to no condition at all.
    if (!area.isEmpty()) {
        const QString range = TQData::RegionFilter(area, true, areaColumn);
        if (!range.isEmpty())
            return QStringLiteral(" and") + range;
    }
    // No condition means every customer.
    return QString();
}

// One row per cm row in scope: ka and ki are its key, m is gm's summed amount, s is all sources'
// summed points, h is the sum of positive points only, and atext is the tidied region text. Each
// source is grouped once in a left join, so customers without lines still get a row, with 0 put in
// by IsNullExpr.
QString TMemberScore::valuesSql(const QString& area, const QString& id) const
{
    const TDBClass& d = *FData->Dialect();
    const TParamsSet& s = FData->Settings;

    // Which customers, on cm c and on the detail rows.
    const QString customers = customersCondition(area, id, QStringLiteral("c.cm_areaname"), QStringLiteral("c.cm_id"));
    // The same customer condition, written on the detail tables' columns, so each grouped subquery
    // reads only the chosen customers' lines.
    QString lines = customersCondition(area, id, QStringLiteral("fcm_areaname"), QStringLiteral("fcm_id"));
    if (!lines.isEmpty())
        lines = QStringLiteral(" where") + lines.mid(4);  // " and …" → " where …"

    // Every point source summed once per customer: (alias, table, points, amount, rows).
    struct TSource {
        // Rows is a source's own extra filter. Amount is empty for sources that carry no money.
        QString Alias, Table, Points, Amount, Rows;
    };
    // The lines of a cancelled order do not count (one look-up of the unique bill number
    // per line; lines without an order find none).
    QList<TSource> sources{{QStringLiteral("g"), QStringLiteral("gm"), QStringLiteral("fscore"), QStringLiteral("fgetmoney"),
                            QStringLiteral("not exists (select 1 from bill b where b.billid=gm.fbillid and b.fstatus=-1)")}};
    // ScoreInfo, AwareInfo and follow join only as FData reports them. Only gm supplies an amount,
    // so m is gm's sum alone.
    if (FData->HasScoreInfo())
        sources.append({QStringLiteral("si"), QStringLiteral("ScoreInfo"), QStringLiteral("siScorce"), QString(), QString()});
    if (FData->HasAwareInfo())
        sources.append({QStringLiteral("ai"), QStringLiteral("AwareInfo"), QStringLiteral("aiScore"), QString(), QString()});
    if (FData->FollowHasScore())
        sources.append({QStringLiteral("fo"), QStringLiteral("follow"), QStringLiteral("fScore"), QString(), QString()});

    QString joins;
    QStringList points, positive;
    for (const TSource& src : sources) {
        // The sums are taken as decimals (SQLite: floating point), never as integers
        // that could overflow: a sum out of range shows as such and is refused below.
        joins += kCrLf + QStringLiteral("  left join (select fcm_areaname, fcm_id, ");
        if (!src.Amount.isEmpty())
            joins += QStringLiteral("sum(") + src.Amount + QStringLiteral("*1.0) m, ");
        // h keeps only positive points. For example, lines of +10, −4 and +6 give s of 12 and h of
        // 16.
        joins += QStringLiteral("sum(") + src.Points + QStringLiteral("*1.0) s, sum(")
            + d.IfExpr(src.Points + QStringLiteral(">0"), src.Points + QStringLiteral("*1.0"), QStringLiteral("0"))
            + QStringLiteral(") h from ")
            + src.Table
            + (src.Rows.isEmpty() ? lines
                                  : (lines.isEmpty() ? QStringLiteral(" where ") : lines + QStringLiteral(" and ")) + src.Rows)
            + QStringLiteral(" group by fcm_areaname, fcm_id) ") + src.Alias + QStringLiteral(" on ")
            + src.Alias + QStringLiteral(".fcm_areaname=c.cm_areaname and ") + src.Alias + QStringLiteral(".fcm_id=c.cm_id");
        points << d.IsNullExpr(src.Alias + QStringLiteral(".s"), QStringLiteral("0"));
        positive << d.IsNullExpr(src.Alias + QStringLiteral(".h"), QStringLiteral("0"));
    }

    // Region texts, one per region: blanks removed, cut to the column's 100 characters.
    auto tidy = [&](const QString& text) {
        // Removes ordinary spaces and U+3000 ideographic spaces, then keeps the first 100
        // characters.
        return d.SubstringFunc() + QStringLiteral("(replace(replace(") + text + QStringLiteral(", ' ', ''), '")
            + QChar(0x3000) + QStringLiteral("', ''), 1, 100)");
    };
    QString regions;
    // The text becomes "parent-child". A parent's code is the child's code without its last four
    // characters, so code 01020304 has parent 0102, and codes of five characters or fewer have no
    // parent. IsNullExpr puts an empty prefix in place of a missing parent.
    if (s.DisplayParentName) {
        const QString len = d.LengthExpr(QStringLiteral("r.dept_code"));
        regions = QStringLiteral("select r.dept_code code, ")
            + tidy(d.ConcatExpr({d.IsNullExpr(d.ConcatExpr({QStringLiteral("p.dept_name"), QStringLiteral("'-'")}), QStringLiteral("''")),
                                 QStringLiteral("r.dept_name")}))
            + QStringLiteral(" atext from dept_info r left join dept_info p on ") + len + QStringLiteral(">5 and p.dept_code=")
            + d.SubstringFunc() + QStringLiteral("(r.dept_code, 1, ") + len + QStringLiteral("-4)");
    } else {
        regions = QStringLiteral("select r.dept_code code, ") + tidy(QStringLiteral("r.dept_name"))
            + QStringLiteral(" atext from dept_info r");
    }
    // A customer whose area code has no dept_info row gets a null atext, and RecomputeSql then
    // keeps cm_area.
    joins += kCrLf + QStringLiteral("  left join (") + regions + QStringLiteral(") a on a.code=c.cm_areaname");

    // "where 1>0" lets the customer condition's " and …" be appended as it is. The three totals
    // are rounded to two decimals.
    return QStringLiteral("select c.cm_areaname ka, c.cm_id ki, round(") + d.IsNullExpr(QStringLiteral("g.m"), QStringLiteral("0"))
        + QStringLiteral(", 2) m, round(") + points.join(QStringLiteral(" + ")) + QStringLiteral(", 2) s, round(")
        + positive.join(QStringLiteral(" + ")) + QStringLiteral(", 2) h, a.atext") + kCrLf + QStringLiteral("  from cm c")
        + joins + kCrLf + QStringLiteral("  where 1>0") + customers;
}

QString TMemberScore::RecomputeSql(const QString& area, const QString& id) const
{
    const TDBClass& d = *FData->Dialect();
    const TParamsSet& s = FData->Settings;
    // CalcByScore decides whether the level follows the positive points h or the amount m.
    const QString value = s.CalcByScore ? QStringLiteral("x.h") : QStringLiteral("x.m");

    // The level ranges cut the number line into bands between consecutive bounds;
    // inside a band every value has the same level, the one of the band's lower bound.
    // The bands are found once, so that each customer's level is a look-up among a
    // handful of disjoint rows rather than a sort of the levels.
    const QString bands = QStringLiteral("WITH bands AS MATERIALIZED (select b.lo, b.hi, (select fname from member where ")
        + s.MinField + QStringLiteral("<=b.lo and ") + s.MaxField + QStringLiteral(">b.lo order by ") + s.MinField
        + QStringLiteral(" desc, id") + d.LimitClause(1) + QStringLiteral(") lv") + kCrLf
        + QStringLiteral("  from (select u.bound lo, lead(u.bound) over (order by u.bound) hi from (select ") + s.MinField
        + QStringLiteral(" bound from member union select ") + s.MaxField
        + QStringLiteral(" from member) u where u.bound is not null) b)");
    // Example: bounds 0, 1000 and 5000 give the bands [0,1000), [1000,5000) and [5000, null). The
    // last band's hi is null, so "hi>value" never holds there and a value from 5000 up gets no
    // level, just as LevelOf finds no range for it.
    const QString level = QStringLiteral("(select lv from bands where lo<=") + value + QStringLiteral(" and hi>") + value
        + d.LimitClause(1) + QLatin1Char(')');
    // A null atext keeps the customer's current cm_area.
    const QString newArea = d.IsNullExpr(QStringLiteral("t.atext"), QStringLiteral("cm.cm_area"));

    // The new values are computed once per customer (a materialized table: the sums
    // come out in key order, merged with the customers, and are then matched with the
    // rows to write); one row comparison keeps rows whose values stay the same unwritten.
    return bands + QStringLiteral(",") + kCrLf + QStringLiteral("t AS MATERIALIZED (select x.ka, x.ki, x.m, x.s, x.h, x.atext, ")
        + level + QStringLiteral(" lv from") + kCrLf + QStringLiteral(" (") + valuesSql(area, id) + QStringLiteral(") x)") + kCrLf
        + QStringLiteral("UPDATE cm SET cm_sum=t.m, cm_score=t.s, cm_historyscore=t.h, cm_member=t.lv, cm_area=") + newArea
        + QStringLiteral(" FROM t") + kCrLf + QStringLiteral("WHERE cm.cm_areaname=t.ka and cm.cm_id=t.ki and ")
        + differs(FData->FileMode(),
                  {QStringLiteral("cm.cm_sum"), QStringLiteral("cm.cm_score"), QStringLiteral("cm.cm_historyscore"),
                   QStringLiteral("cm.cm_member"), QStringLiteral("cm.cm_area")},
                  {QStringLiteral("t.m"), QStringLiteral("t.s"), QStringLiteral("t.h"), QStringLiteral("t.lv"), newArea});
}

QString TMemberScore::OutOfRangeText(const QString& name, const QString& area, const QString& id)
{
    // The arguments fill the placeholders in the order name, area, id.
    return QStringLiteral("客户 %1（地区 %2，编码 %3）的累计金额或积分超出范围（不是有限数或超过 16 位整数），"
                          "无法统计；没有做任何修改。")
        .arg(name, area, id);
}

// With stored true it checks the cm columns after the update, and with false it checks the values
// computed by valuesSql, before anything is written. It returns empty when every value fits, when
// the query fails or when nothing is found; otherwise it returns the message for the first
// customer found.
QString TMemberScore::outOfRangeCustomer(const QString& area, const QString& id, bool stored)
{
    // The limit of the numeric(18,2) columns; a value that is not a finite number
    // (infinite, NaN) never compares below it, and neither does a null (SQLite's NaN;
    // after the recomputation every total of its customers has a value).
    const QString fits = QStringLiteral(" < 10000000000000000");
    auto outside = [&](const QStringList& columns) {
        QStringList parts;
        for (const QString& column : columns)
            parts << QStringLiteral("abs(") + column + QLatin1Char(')') + fits;
        // "case … then 0 else 1 end" turns a false or null comparison into 1, so a null, a NaN or
        // a too-large value all count as outside.
        return QStringLiteral("(case when ") + parts.join(QStringLiteral(" and ")) + QStringLiteral(" then 0 else 1 end)=1");
    };
    QString sql;
    if (stored) {
        sql = QStringLiteral("select c.cm_areaname, c.cm_id from cm c where ")
            + outside({QStringLiteral("c.cm_sum"), QStringLiteral("c.cm_score"), QStringLiteral("c.cm_historyscore")})
            + customersCondition(area, id, QStringLiteral("c.cm_areaname"), QStringLiteral("c.cm_id"));
    } else {
        sql = QStringLiteral("select v.ka, v.ki from (") + valuesSql(area, id) + QStringLiteral(") v where ")
            + outside({QStringLiteral("v.m"), QStringLiteral("v.s"), QStringLiteral("v.h")});
    }
    // Only one customer is named in the message.
    sql += FData->Dialect()->LimitClause(1);
    TDataSet q(FData->adocMain());
    q.SetSQL(sql);
    if (!q.Open() || q.IsEmpty())
        return QString();
    const QString foundArea = q.Value(0, 0).toString();
    const QString foundId = q.Value(0, 1).toString();
    TDataSet name(FData->adocMain());
    name.SetSQL(QStringLiteral("select cm_name from cm where cm_areaname=? and cm_id=?"));
    name.SetParams({foundArea, foundId});
    // A customer whose name cannot be read is still reported, with an empty name.
    const QString customerName = name.Open() && !name.IsEmpty() ? name.Value(0, 0).toString() : QString();
    return OutOfRangeText(customerName, foundArea, foundId);
}

std::unique_ptr<TTransactionGuard> TMemberScore::beginWrite()
{
    QSqlDatabase db = FData->adocMain();
    using TBegin = TTransactionGuard::TBegin;
    // On a server, inside an existing transaction, or where no wait is shown, a write transaction
    // simply begins with the connection's usual busy handling.
    if (!FData->FileMode() || TTransactionGuard::Depth(db) > 0 || !DatabaseBusy::WaitIsShown())
        return std::make_unique<TTransactionGuard>(db, TBegin::Write);
    // First without waiting; when another connection writes, the wait is shown and
    // may last as long as a recount does.
    int timeout = DatabaseBusy::WaitMs;
    {
        QSqlQuery q(db);
        // Reads the current timeout so it can be restored at the end. DatabaseBusy::WaitMs is used
        // when it cannot be read.
        if (q.exec(QStringLiteral("pragma busy_timeout")) && q.next())
            timeout = q.value(0).toInt();
        q.finish();
        q.exec(QStringLiteral("pragma busy_timeout=0"));
    }
    auto guard = std::make_unique<TTransactionGuard>(db, TBegin::Write);
    // A failed begin with timeout 0 means another connection is writing. Only then is the wait
    // shown and one more try made with LongWaitMs.
    if (!guard->Begun()) {
        guard.reset();
        DatabaseBusy::NoticeWait(DatabaseBusy::WaitingText);
        QSqlQuery(db).exec(QStringLiteral("pragma busy_timeout=%1").arg(DatabaseBusy::LongWaitMs));
        guard = std::make_unique<TTransactionGuard>(db, TBegin::Write);
        DatabaseBusy::NoticeWait(QString());
    }
    // Reached on both paths, so the connection never keeps the 0 or the long timeout.
    QSqlQuery(db).exec(QStringLiteral("pragma busy_timeout=%1").arg(timeout));
    // The caller checks Begun(), since the second try can fail too.
    return guard;
}

bool TMemberScore::lockCustomers(const QString& area, const QString& id, QString* error, bool* deadlock)
{
    *deadlock = false;
    // An empty clause means this dialect takes no row locks.
    const QString rowLock = FData->Dialect()->RowLockClause(QStringLiteral("c"));
    if (rowLock.isEmpty())
        return true;  // the write transaction holds every other writer off already
    QSqlDatabase db = FData->adocMain();
    // In id order, so that two recounts lock their common customers in the same order.
    const QString lock = QStringLiteral("select count(*) from (select c.id from cm c where 1>0")
        + customersCondition(area, id, QStringLiteral("c.cm_areaname"), QStringLiteral("c.cm_id"))
        + QStringLiteral(" order by c.id") + rowLock;
    // Where nobody is shown a wait, it is the connection's usual one.
    if (!DatabaseBusy::WaitIsShown()) {
        QSqlQuery q(db);
        // The closing ") x" ends the count's subquery. Further down, " nowait) x" adds nowait to
        // the row lock first.
        if (q.exec(lock + QStringLiteral(") x")))
            return true;
        *deadlock = q.lastError().nativeErrorCode() == QLatin1String("40P01");
        *error = DatabaseBusy::Text(q.lastError());
        return false;
    }
    {
        // Without waiting first (in a savepoint, which a refusal leaves usable).
        TTransactionGuard probe(db);
        QSqlQuery q(db);
        if (!probe.Begun()) {
            *error = probe.LastError();
            return false;
        }
        // With nowait, rows locked by another transaction make the select fail at once instead of
        // waiting.
        if (q.exec(lock + QStringLiteral(" nowait) x"))) {
            q.finish();
            // Committing the probe keeps the locks just taken, for the outer transaction.
            if (probe.Commit())
                return true;
            *error = probe.LastError();
            return false;
        }
        // 55P03 is the nowait refusal that leads to the shown wait. Any other error is not waited
        // out.
        if (q.lastError().nativeErrorCode() != QLatin1String("55P03")) {
            *error = q.lastError().text();
            return false;
        }
    }
    DatabaseBusy::NoticeWait(DatabaseBusy::WaitingText);
    QSqlQuery q(db);
    QString before;
    // The setting is read as text so it can be quoted back when restoring it.
    if (q.exec(QStringLiteral("show lock_timeout")) && q.next())
        before = q.value(0).toString();
    q.finish();
    // "set local" lasts only until the transaction ends.
    bool ok = q.exec(QStringLiteral("set local lock_timeout = %1").arg(DatabaseBusy::LongWaitMs));
    ok = ok && q.exec(lock + QStringLiteral(") x"));
    if (!ok) {
        *deadlock = q.lastError().nativeErrorCode() == QLatin1String("40P01");
        *error = DatabaseBusy::Text(q.lastError());
    }
    q.finish();
    // Restored only after success. After a failure, the local setting ends along with the
    // transaction.
    if (ok && !before.isEmpty())
        QSqlQuery(db).exec(QStringLiteral("set local lock_timeout = ") + Quoted(before));
    // The wait text is cleared whether or not the lock was taken.
    DatabaseBusy::NoticeWait(QString());
    return ok;
}

bool TMemberScore::runInTransaction(const QString& operation, const QString& sql, const QString& area,
                                    const QString& id)
{
    // Reset at the start of every run, so Recount reads it for this run only.
    FOutOfRange = false;
    // A deadlock is broken by the server failing one side: a recomputation of its own
    // (not a part of a caller's transaction) tries again.
    const bool own = TTransactionGuard::Depth(FData->adocMain()) == 0;
    for (int attempt = 1;; ++attempt) {
        bool deadlock = false;
        const bool ok = runOnce(operation, sql, area, id, &deadlock);
        // At most three attempts, and only after a deadlock in a transaction of its own. Inside a
        // caller's transaction the first failure is returned.
        if (ok || !deadlock || !own || attempt >= 3)
            return ok;
    }
}

bool TMemberScore::runOnce(const QString& operation, const QString& sql, const QString& area, const QString& id,
                           bool* deadlock)
{
    const std::unique_ptr<TTransactionGuard> guard = beginWrite();
    if (!guard->Begun())
        return fail(operation, guard->LastError(), sql);
    QString lockError;
    if (!lockCustomers(area, id, &lockError, deadlock))
        return fail(operation, lockError, sql);
    // Called only once the transaction and the row locks are in place, just before the update.
    if (BeforeWrite)
        BeforeWrite();
    TDataSet q(FData->adocMain());
    q.SetSQL(sql);
    if (!q.ExecSQL()) {
        const QString error = q.LastError();
        q.Close();
        // After the rollback, the range check computes the values again through valuesSql, without
        // relying on the failed update.
        guard->Rollback();
        // Most likely a sum that does not fit the column: name its customer.
        const QString culprit = outOfRangeCustomer(area, id, false);
        FOutOfRange = !culprit.isEmpty();
        return fail(operation, culprit.isEmpty() ? error : culprit, sql);
    }
    q.Close();
    // A sum may also have become infinite or NaN without an error: nothing is kept then.
    const QString culprit = outOfRangeCustomer(area, id, true);
    if (!culprit.isEmpty()) {
        guard->Rollback();
        FOutOfRange = true;
        return fail(operation, culprit, sql);
    }
    if (!guard->Commit())
        return fail(operation, guard->LastError(), sql);
    FLastError.clear();
    return true;
}

bool TMemberScore::Recompute(const QString& area, const QString& id)
{
    // Both failures are logged under the operation name RecalcScore.
    if (!FData->Connected() || !FData->Dialect())
        return fail(QStringLiteral("RecalcScore"), QStringLiteral("没有连接数据库"), QString());
    return runInTransaction(QStringLiteral("RecalcScore"), RecomputeSql(area, id), area, id);
}

bool TMemberScore::DatabaseComputes()
{
    // Only on a server: in file mode the totals are always computed by this program's SQL.
    return FData->Connected() && !FData->FileMode() && FData->OptionOn(Options::DatabaseComputesPoints);
}

QString TMemberScore::ComputeCallSql(const QString& area, const QString& id) const
{
    // PostgreSQL calls functions with select; the third argument says whether region
    // texts carry the parent's name (a setting of the workstation).
    if (FData->FileMode() || !FData->Dialect())
        return QString();
    // The third argument is the dialect's boolean literal for DisplayParentName, and a missing id
    // is passed as NULL.
    return QStringLiteral("select p_ComputeMemberScore(") + Quoted(area) + QStringLiteral(", ")
        + (id.isEmpty() ? QStringLiteral("NULL") : Quoted(id)) + QStringLiteral(", ")
        + FData->Dialect()->BoolLiteral(FData->Settings.DisplayParentName) + QLatin1Char(')');
}

bool TMemberScore::RecomputeByInstallation(const QString& area, const QString& id)
{
    if (!DatabaseComputes())
        return Recompute(area, id);
    // Runs through the same transaction path as Recompute, so locking, retries and the
    // out-of-range check apply to the function call too.
    return runInTransaction(QStringLiteral("RecalcScore"), ComputeCallSql(area, id), area, id);
}

bool TMemberScore::RecomputeIntroducer(const QString& introducerCard)
{
    // An empty card, or a card that matches no customer, is not an error. When several customers
    // share the card, the lowest id is used.
    if (introducerCard.trimmed().isEmpty())
        return true;
    TDataSet q(FData->adocMain());
    q.SetSQL(QStringLiteral("select cm_areaname, cm_id from cm where cm_cardno=? order by id") + FData->Dialect()->LimitClause(1));
    q.SetParams({introducerCard});
    if (!q.Open())
        return fail(QStringLiteral("RecalcScore"), q.LastError(), q.SQL());
    if (q.IsEmpty())
        return true;
    return RecomputeByInstallation(q.AsString(QStringLiteral("cm_areaname")), q.AsString(QStringLiteral("cm_id")));
}

// ---------------------------------------------------------------------------
// membership date

bool TMemberScore::ApplyMembershipDate(const TDataSet* line, bool* applied)
{
    if (applied)
        *applied = false;
    // No line is the only case that returns false without calling fail.
    if (!line)
        return false;
    return ApplyMembershipDate(line->AsString(QStringLiteral("fcm_areaname")), line->AsString(QStringLiteral("fcm_id")),
                               line->AsDate(QStringLiteral("fdate")), line->AsFloat(QStringLiteral("fgetmoney")), applied);
}

bool TMemberScore::ApplyMembershipDate(const QString& area, const QString& id, const QDate& day, double lineMoney,
                                       bool* applied)
{
    if (applied)
        *applied = false;
    const QString scheme = pointScheme();
    // With no scheme or no valid day there is nothing to do, and that counts as success.
    if (scheme.isEmpty() || !day.isValid())
        return true;
    const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));
    double amount = lineMoney;
    // "network" uses the customer's whole day; "prize" uses this line's amount alone.
    if (scheme == QLatin1String("network")) {
        // The customer's purchases of the whole day, whatever the time of each line.
        TDataSet q(FData->adocMain());
        q.SetSQL(QStringLiteral("Select SUM(fgetmoney) From gm Where fcm_id=? And fcm_areaname=? and fdate>=? and fdate<?"));
        // The range is half-open, from the day to the next day, so lines at any time of that day
        // count.
        q.SetParams({id, area, dayText, day.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))});
        if (!q.Open())
            return fail(QStringLiteral("MemberDate"), q.LastError(), q.SQL());
        amount = q.IsEmpty() ? 0.0 : q.Value(0, 0).toDouble();
    }
    // Example with MemMoneyOnce at 500: a day totalling 499.99 sets no date, while one of 500
    // does.
    if (static_cast<double>(FData->ScoreParams.MemMoneyOnce) > amount)
        return true;
    // Set before the update: it says the threshold was reached, even if the customer already had a
    // date.
    if (applied)
        *applied = true;
    TDataSet q(FData->adocMain());
    // "is null" keeps the first qualifying date, and later days never move it.
    q.SetSQL(QStringLiteral("Update cm set cm_MemberDate=? where cm_id=? and cm_areaname=? and cm_MemberDate is null"));
    q.SetParams({dayText, id, area});
    if (!q.ExecSQL())
        return fail(QStringLiteral("MemberDate"), q.LastError(), q.SQL());
    return true;
}

bool TMemberScore::CarriesPoints(const QString& table) const
{
    // Table names are compared ignoring case, and follow counts only when it carries points.
    auto same = [&table](const char* name) { return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    return same("gm") || same("ScoreInfo") || same("AwareInfo") || (same("follow") && FData->FollowHasScore());
}

bool TMemberScore::AfterScoreRowSaved(const QString& area, const QString& id, const QString& introducerCard,
                                      const TDataSet* salesLine)
{
    // This tests the option alone. In file mode RecomputeByInstallation falls back to Recompute.
    // Only this path recomputes the introducer, and only the other path applies the membership
    // date.
    if (FData->OptionOn(Options::DatabaseComputesPoints)) {
        if (!RecomputeByInstallation(area, id))
            return false;
        return RecomputeIntroducer(introducerCard);
    }
    if (!Recompute(area, id))
        return false;
    // Without a sales line the membership date is left as it is.
    return salesLine ? ApplyMembershipDate(salesLine) : true;
}

// ---------------------------------------------------------------------------
// "重新统计"

QString TMemberScore::RecountQuestion(const QString& regionName)
{
    return QStringLiteral("将重新统计 ") + regionName + QStringLiteral(" 地区的累计金额等信息。")
        + QStringLiteral("\r\n该操作可能耗时较长。\r\n确定要重新统计吗？");
}

TRecountOutcome TMemberScore::Recount(const QString& regionCode)
{
    TRecountOutcome outcome;
    // Times the whole recount for the success message.
    StartTimer();
    outcome.Ok = RecomputeByInstallation(regionCode, QString());
    outcome.Message = outcome.Ok ? QStringLiteral("统计成功。耗时：") + ElapsedSeconds() : QStringLiteral("重新统计错误");
    // A customer whose sums do not fit is named.
    if (!outcome.Ok && FOutOfRange)
        outcome.Message += QStringLiteral("\r\n") + FLastError;
    return outcome;
}

// ---------------------------------------------------------------------------
// norvale-cli recompute

int RunRecomputeCommand(TQData* data, const QString& region, const QString& customer, QTextStream& out)
{
    // Exit codes: 0 for success, 1 for an error or an unknown customer, 2 when the id matches
    // customers in several regions.
    if (!data || !data->Connected()) {
        out << QStringLiteral("没有连接数据库。") << Qt::endl;
        return 1;
    }
    QString area = region.trimmed();
    const QString id = customer.trimmed();
    // The same id may exist in several regions. Without a region the area is looked up from cm,
    // and must then be unique.
    if (!id.isEmpty()) {
        TDataSet q(data->adocMain());
        if (area.isEmpty()) {
            q.SetSQL(QStringLiteral("select cm_areaname from cm where cm_id=?"));
            q.SetParams({id});
        } else {
            q.SetSQL(QStringLiteral("select cm_areaname from cm where cm_areaname=? and cm_id=?"));
            q.SetParams({area, id});
        }
        if (!q.Open()) {
            WriteLog(QStringLiteral("TQData.RecalcScore: ") + q.LastError() + kCrLf + q.SQL());
            out << QStringLiteral("重新统计错误") << Qt::endl;
            return 1;
        }
        if (q.IsEmpty()) {
            out << QStringLiteral("没有编码为 %1 的客户。").arg(id) << Qt::endl;
            return 1;
        }
        if (q.RecordCount() > 1) {
            out << QStringLiteral("编码为 %1 的客户不止一个，请用 --region 指明地区。").arg(id) << Qt::endl;
            return 2;
        }
        // The area is taken from cm, so the recompute targets exactly the customer that was found.
        area = q.AsString(QStringLiteral("cm_areaname"));
    }
    TMemberScore score(data);
    StartTimer();
    const bool ok = score.RecomputeByInstallation(area, id);
    out << (ok ? QStringLiteral("统计成功。耗时：") + ElapsedSeconds() : QStringLiteral("重新统计错误")) << Qt::endl;
    // The error text is printed only when there is one.
    if (!ok && !score.LastError().isEmpty())
        out << score.LastError() << Qt::endl;
    return ok ? 0 : 1;
}
