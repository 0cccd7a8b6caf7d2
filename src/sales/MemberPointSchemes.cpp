/*
 * Computes members' monthly points for one year under one of two schemes and reads the results
 * back. Compute checks its input and then either calls a database function or, in file mode, does
 * the work itself inside one transaction. In that case it rebuilds tempnet, which holds each
 * card's introducers up to four levels, and fills memberscoreresult with one insert assembled from
 * shared SQL pieces. Result selects the captioned columns from memberscoreresult, and Run chains
 * Compute and Result. ParamRows lists the settings of the scheme in use. Failures are kept in
 * FLastError and written to the log.
 */
#include "MemberPointSchemes.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"

#include <QVariantList>
#include <algorithm>

namespace {

// The settings of the call; each is used once, through a bound parameter, by the
// statements below (CROSS JOIN p).
const char* const kNetwork = R"SQL(
INSERT INTO tempnet (cm_cardno, cm_introcard, cm_introcard1, cm_introcard2, cm_introcard3)
WITH cards AS (
    SELECT trim(cm_cardno) card,
           min(CASE WHEN trim(coalesce(cm_introcard, '')) <> '' AND trim(cm_introcard) <> trim(cm_cardno)
                    THEN trim(cm_introcard) END) intro
    FROM cm WHERE trim(coalesce(cm_cardno, '')) <> '' GROUP BY trim(cm_cardno))
SELECT y.card, y.a1, y.a2, y.a3,
       CASE WHEN y.a3 IS NOT NULL AND i3.intro NOT IN (y.card, y.a1, y.a2) THEN i3.intro END
FROM (SELECT x.card, x.a1, x.a2,
             CASE WHEN x.a2 IS NOT NULL AND i2.intro NOT IN (x.card, x.a1) THEN i2.intro END a3
      FROM (SELECT c.card, c.intro a1, CASE WHEN i1.intro <> c.card THEN i1.intro END a2
            FROM cards c LEFT JOIN cards i1 ON i1.card = c.intro) x
      LEFT JOIN cards i2 ON i2.card = x.a2) y
LEFT JOIN cards i3 ON i3.card = y.a3
)SQL";

// Common head of both schemes: the members' names and their amounts per month of the year.
const char* const kMonths = R"SQL(
names AS (
    SELECT trim(cm_cardno) card, min(cm_name) cm_name FROM cm
    WHERE trim(coalesce(cm_cardno, '')) <> '' GROUP BY trim(cm_cardno)),
months AS (
    SELECT trim(c.cm_cardno) card, cast(substr(g.fdate, 6, 2) AS integer) fmonth,
           round(sum(g.fgetmoney), 2) money,
           round(sum(CASE WHEN cast(substr(g.fdate, 9, 2) AS integer) >= 22 THEN g.fgetmoney ELSE 0 END), 2) money4
    FROM p CROSS JOIN gm g JOIN cm c ON c.cm_areaname = g.fcm_areaname AND c.cm_id = g.fcm_id
    WHERE g.fdate >= printf('%04d-01-01', p.y) AND g.fdate < printf('%04d-01-01', p.y + 1)
      AND trim(coalesce(c.cm_cardno, '')) <> ''
    GROUP BY 1, 2),
)SQL";

// Prize scheme, appended after kMonths. A member's own points (a) are the month's money in cents,
// integer-divided by e×100, so 123.45 with e = 10 gives 12345 / 1000 = 12. These points are
// credited to the introducer (level 1, b) and to the introducer's introducer (level 2, c). tops
// keeps, for each receiver, month and level, the source with the most points; ties go to the lower
// card. Rows appear only for cards found in cm. Prizes are points times ma, mb and mc.
const char* const kPrize = R"SQL(
gold AS (
    SELECT card, fmonth, money, money4,
           CASE WHEN p.e > 0 AND money > 0 THEN cast(round(money * 100) AS integer) / (p.e * 100) ELSE 0 END pts
    FROM months CROSS JOIN p),
credit AS (
    SELECT t.cm_introcard card, g.fmonth, 1 lvl, g.card src, g.pts
    FROM gold g JOIN tempnet t ON t.cm_cardno = g.card WHERE t.cm_introcard IS NOT NULL AND g.pts > 0
    UNION ALL
    SELECT t.cm_introcard1, g.fmonth, 2, g.card, g.pts
    FROM gold g JOIN tempnet t ON t.cm_cardno = g.card WHERE t.cm_introcard1 IS NOT NULL AND g.pts > 0),
sums AS (
    SELECT card, fmonth, sum(CASE WHEN lvl = 1 THEN pts ELSE 0 END) b, sum(CASE WHEN lvl = 2 THEN pts ELSE 0 END) c
    FROM credit GROUP BY card, fmonth),
tops AS (
    SELECT card, fmonth, lvl, src FROM (
        SELECT card, fmonth, lvl, src, row_number() OVER (PARTITION BY card, fmonth, lvl ORDER BY pts DESC, src) n
        FROM credit) z WHERE n = 1),
introducers AS (
    SELECT DISTINCT cm_introcard card FROM tempnet WHERE cm_introcard IS NOT NULL),
keys AS (
    SELECT card, fmonth FROM gold UNION SELECT card, fmonth FROM sums),
r AS (
    SELECT k.card, n.cm_name, k.fmonth, coalesce(g.money, 0) money, coalesce(g.money4, 0) money4,
           coalesce(g.pts, 0) a, coalesce(s.b, 0) b, coalesce(s.c, 0) c, tb.src srcb, tc.src srcc,
           CASE WHEN i.card IS NULL THEN 0 ELSE 1 END hasintro
    FROM keys k JOIN names n ON n.card = k.card
    LEFT JOIN gold g ON g.card = k.card AND g.fmonth = k.fmonth
    LEFT JOIN sums s ON s.card = k.card AND s.fmonth = k.fmonth
    LEFT JOIN tops tb ON tb.card = k.card AND tb.fmonth = k.fmonth AND tb.lvl = 1
    LEFT JOIN tops tc ON tc.card = k.card AND tc.fmonth = k.fmonth AND tc.lvl = 2
    LEFT JOIN introducers i ON i.card = k.card)
SELECT card, cm_name, p.y, fmonth, money, money4, a, a * p.ma, b, b * p.mb, srcb, c, c * p.mc, srcc,
       a * p.ma + b * p.mb + c * p.mc, a + b + c, hasintro
FROM r CROSS JOIN p ORDER BY card, fmonth
)SQL";

// Network scheme, appended after kMonths. Amounts are in cents and rates in ten-thousandths, and
// (x × rate + 5000) / 10000 is integer division rounding half up. With 123.45 spent and a rate of
// 10 (1000 here), 12345000 + 5000 over 10000 gives 1235 cents, 12.35 points. Level-1 credit feeds
// b and levels 2 to 4 feed c. c counts only when cond is 0 or less, or when the member's own money
// that month reaches cond.
const char* const kNetworkScheme = R"SQL(
own AS (
    SELECT card, fmonth, money, CASE WHEN money > 0 THEN cast(round(money * 100) AS integer) ELSE 0 END cents FROM months),
credit AS (
    SELECT t.cm_introcard card, o.fmonth, 1 lvl, o.cents
    FROM own o JOIN tempnet t ON t.cm_cardno = o.card WHERE t.cm_introcard IS NOT NULL AND o.cents > 0
    UNION ALL
    SELECT t.cm_introcard1, o.fmonth, 2, o.cents
    FROM own o JOIN tempnet t ON t.cm_cardno = o.card WHERE t.cm_introcard1 IS NOT NULL AND o.cents > 0
    UNION ALL
    SELECT t.cm_introcard2, o.fmonth, 3, o.cents
    FROM own o JOIN tempnet t ON t.cm_cardno = o.card WHERE t.cm_introcard2 IS NOT NULL AND o.cents > 0
    UNION ALL
    SELECT t.cm_introcard3, o.fmonth, 4, o.cents
    FROM own o JOIN tempnet t ON t.cm_cardno = o.card WHERE t.cm_introcard3 IS NOT NULL AND o.cents > 0),
sums AS (
    SELECT card, fmonth, sum(CASE WHEN lvl = 1 THEN cents ELSE 0 END) c1,
           sum(CASE WHEN lvl > 1 THEN cents ELSE 0 END) cn
    FROM credit GROUP BY card, fmonth),
keys AS (
    SELECT card, fmonth FROM own UNION SELECT card, fmonth FROM sums),
r AS (
    SELECT k.card, n.cm_name, k.fmonth, coalesce(o.money, 0) money,
           (coalesce(o.cents, 0) * p.expd + 5000) / 10000 a,
           (coalesce(s.c1, 0) * p.intro + 5000) / 10000 b,
           CASE WHEN p.cond <= 0 OR coalesce(o.money, 0) >= p.cond
                THEN (coalesce(s.cn, 0) * p.net + 5000) / 10000 ELSE 0 END c
    FROM p CROSS JOIN keys k JOIN names n ON n.card = k.card
    LEFT JOIN own o ON o.card = k.card AND o.fmonth = k.fmonth
    LEFT JOIN sums s ON s.card = k.card AND s.fmonth = k.fmonth)
SELECT card, cm_name, p.y, fmonth, money, a / 100.0, b / 100.0, c / 100.0, (a + b + c) / 100.0
FROM r CROSS JOIN p ORDER BY card, fmonth
)SQL";

// Clamps a setting to zero or more and widens it, so the later multiplications by 100 are done in
// 64 bits.
qlonglong atLeastZero(int value)
{
    return std::max(value, 0);
}

}  // namespace

// FData is dereferenced by every computing method, so it must not be null.
TMemberPointSchemes::TMemberPointSchemes(TQData* data)
    : FData(data)
{
}

// The select list used by Result: the result columns, with their Chinese captions as aliases. The
// Prize list adds the money of days 22 onward, the prizes and the contributing cards.
QString TMemberPointSchemes::Columns(TPointScheme scheme)
{
    if (scheme == TPointScheme::Prize)
        return QStringLiteral(
            "cm_cardno 会员卡号, cm_name 姓名, fyear 年份, fmonth 月份, fgetmoney 月度累计金额, "
            "fmoney4thweek as 第四周累计金额, fscoreA 金分, fprizeA 金分奖, fscoreB 银分, fprizeB 银分奖, "
            "fcardnoB 银分贡献者, fscoreC 铜分, fprizeC 铜分奖, fcardnoC 铜分贡献者, fprize 月度总奖金, "
            "cm_HasIntroMan 有转介绍会员");
    return QStringLiteral(
        "cm_cardno 会员卡号, cm_name 姓名, fyear 年份, fmonth 月份, fgetmoney 月度累计金额, fscoreA 消费积分, "
        "fscoreB 推荐积分, fscoreC 网络积分, fscore 月度总积分");
}

// Keeps the message for the caller and logs it with the statement, returning false so callers can
// write return fail(...).
bool TMemberPointSchemes::fail(const QString& message, const QString& sql)
{
    FLastError = message;
    WriteLog(QStringLiteral("TMemberPointSchemes: ") + message + QLatin1Char(' ') + sql);
    return false;
}

bool TMemberPointSchemes::Compute(TPointScheme scheme, int year, const TMemberScoreParams& params)
{
    FLastError.clear();
    if (scheme == TPointScheme::None)
        return fail(QStringLiteral("没有积分方案。"), QString());
    // Years are formatted with printf('%04d-01-01') and compared as text dates, so only four-digit
    // years work.
    if (year < 1000 || year > 9999)
        return fail(QStringLiteral("非法输入。"), QString::number(year));
    // In file mode the points are computed here with plain SQL; otherwise the database's own
    // function does the work.
    return FData->FileMode() ? computeHere(scheme, year, params) : computeInDatabase(scheme, year, params);
}

bool TMemberPointSchemes::computeInDatabase(TPointScheme scheme, int year, const TMemberScoreParams& params)
{
    TDataSet call(FData->adocMain());
    // The Prize function gets the year and its four settings unclamped, unlike computeHere.
    if (scheme == TPointScheme::Prize) {
        call.SetSQL(QStringLiteral("select computememberscore_brightmoor(cast(? as integer), cast(? as integer), "
                                   "cast(? as integer), cast(? as integer), cast(? as integer))"));
        call.SetParams({year, params.ExpdPerScore, params.MoneyPerScoreA, params.MoneyPerScoreB, params.MoneyPerScoreC});
    } else {
        // The ratios are hundredths: ExpdScoreRate/100 and so on.
        call.SetSQL(QStringLiteral("select computememberscore_stonereach(cast(? as integer), cast(? as numeric) / 100, "
                                   "cast(? as numeric) / 100, cast(? as numeric) / 100, cast(? as integer))"));
        call.SetParams({year, params.ExpdScoreRate, params.IntroScoreRate, params.NetScoreRate, params.NetScoreCondition});
    }
    // The function runs by opening a select on it; only success counts, and its value is not read.
    if (!call.Open())
        return fail(call.LastError(), call.SQL());
    return true;
}

bool TMemberPointSchemes::computeHere(TPointScheme scheme, int year, const TMemberScoreParams& params)
{
    // Every delete and insert shares this transaction, and each early return leaves it
    // uncommitted.
    TTransactionGuard guard(FData->adocMain());
    TDataSet step(FData->adocMain());
    // One TDataSet serves every step, so after a failure step.SQL() and LastError() describe the
    // statement that failed.
    const auto run = [&](const QString& sql, const QVariantList& values) {
        step.SetSQL(sql);
        step.SetParams(values);
        return step.ExecSQL();
    };
    // Both tables are emptied first. kNetwork then gives tempnet one row per card, with up to four
    // introducers going up the chain, and each level stops at a card already on the row. For
    // example, with A introduced by B, B by C and C by A, A's row holds B and C and stops there. A
    // card naming itself counts as having no introducer.
    if (!run(QStringLiteral("DELETE FROM memberscoreresult"), {}) || !run(QStringLiteral("DELETE FROM tempnet"), {})
        || !run(QString::fromUtf8(kNetwork), {}))
        return fail(step.LastError(), step.SQL());
    bool ok;
    // Each insert prepends a CTE p of bound settings to kMonths. kMonths sums each card's money
    // per month of the year, reading the month and day from characters 6–7 and 9–10 of fdate, and
    // ends with a comma so the scheme's CTEs can follow.
    if (scheme == TPointScheme::Prize) {
        // Negative settings become 0. With e = 0 every member's own points are 0, so no credit
        // flows either. NetScoreCondition stays unclamped because 0 or less switches its condition
        // off.
        ok = run(QStringLiteral("INSERT INTO memberscoreresult (cm_cardno, cm_name, fyear, fmonth, fgetmoney, "
                                "fmoney4thweek, fscorea, fprizea, fscoreb, fprizeb, fcardnob, fscorec, fprizec, "
                                "fcardnoc, fprize, fscore, cm_hasintroman)\n"
                                "WITH p AS (SELECT ? y, ? e, ? ma, ? mb, ? mc),")
                     + QString::fromUtf8(kMonths) + QString::fromUtf8(kPrize),
                 {year, atLeastZero(params.ExpdPerScore), atLeastZero(params.MoneyPerScoreA),
                  atLeastZero(params.MoneyPerScoreB), atLeastZero(params.MoneyPerScoreC)});
    } else {
        // The ratios in ten-thousandths, as the database function counts them.
        ok = run(QStringLiteral("INSERT INTO memberscoreresult (cm_cardno, cm_name, fyear, fmonth, fgetmoney, "
                                "fscorea, fscoreb, fscorec, fscore)\n"
                                "WITH p AS (SELECT ? y, ? expd, ? intro, ? net, ? cond),")
                     + QString::fromUtf8(kMonths) + QString::fromUtf8(kNetworkScheme),
                 {year, atLeastZero(params.ExpdScoreRate) * 100, atLeastZero(params.IntroScoreRate) * 100,
                  atLeastZero(params.NetScoreRate) * 100, params.NetScoreCondition});
    }
    if (!ok)
        return fail(step.LastError(), step.SQL());
    // Commit is the last step; a commit failure reports the guard's error without a statement.
    if (!guard.Commit())
        return fail(guard.LastError(), QString());
    return true;
}

// condition is pasted as SQL into a filter on cm, so it must be a where clause over cm; a blank
// one selects every result row. Rows come ordered by card and month.
bool TMemberPointSchemes::Result(TPointScheme scheme, TDataSet* rows, const QString& condition)
{
    QString sql = QStringLiteral("select ") + Columns(scheme) + QStringLiteral(" from MemberScoreResult");
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" where cm_cardno in (select trim(cm_cardno) from cm where ") + condition
            + QStringLiteral(")");
    sql += QStringLiteral(" order by cm_cardno, fmonth");
    rows->SetSQL(sql);
    if (rows->Open())
        return true;
    FLastError = rows->LastError();
    WriteLog(QStringLiteral("TMemberPointSchemes.Result: ") + FLastError + QLatin1Char(' ') + sql);
    return false;
}

// Outside file mode the list comes from p_getmemberscoreparam() as given. In file mode the
// PointScheme option picks the scheme, ignoring case and blanks; any other value returns true with
// an empty list.
bool TMemberPointSchemes::ParamRows(QList<TParamRow>* rows)
{
    rows->clear();
    FLastError.clear();
    if (!FData->FileMode()) {
        TDataSet list(FData->adocMain());
        list.SetSQL(QStringLiteral("select paramname, paramtype, paramvalue from p_getmemberscoreparam()"));
        if (!list.Open())
            return fail(list.LastError(), list.SQL());
        for (int r = 0; r < list.RecordCount(); ++r)
            rows->append({list.Value(r, 0).toString(), list.Value(r, 1).toString(), list.Value(r, 2).toString()});
        return true;
    }
    const QString name = FData->Option(Options::PointScheme).trimmed().toLower();
    const TPointScheme scheme = name == QLatin1String("prize") ? TPointScheme::Prize
        : name == QLatin1String("network")                     ? TPointScheme::Network
                                                               : TPointScheme::None;
    if (scheme == TPointScheme::None)
        return true;
    TDataSet settings(FData->adocMain());
    settings.SetSQL(QStringLiteral("select max(MemberScoreSet) from t_parameter"));
    if (!settings.Open())
        return fail(settings.LastError(), settings.SQL());
    // Parses the stored settings text, or an empty one when no row comes back, for the chosen
    // scheme.
    const TMemberScoreParams p =
        TMemberScoreParams::Parse(settings.IsEmpty() ? QString() : settings.Value(0, 0).toString(), scheme);
    const auto add = [rows](const char* paramName, int value) {
        rows->append({QString::fromLatin1(paramName), QStringLiteral("numeric"), QString::number(value)});
    };
    // MemMoneyOnce comes first for both schemes, followed by the four settings of the chosen one,
    // each typed numeric.
    add("MemMoneyOnce", p.MemMoneyOnce);
    if (scheme == TPointScheme::Prize) {
        add("ExpdPerScore", p.ExpdPerScore);
        add("MoneyPerScoreA", p.MoneyPerScoreA);
        add("MoneyPerScoreB", p.MoneyPerScoreB);
        add("MoneyPerScoreC", p.MoneyPerScoreC);
    } else {
        add("NetScoreCondition", p.NetScoreCondition);
        add("ExpdScoreRate", p.ExpdScoreRate);
        add("IntroScoreRate", p.IntroScoreRate);
        add("NetScoreRate", p.NetScoreRate);
    }
    return true;
}

bool TMemberPointSchemes::Run(TPointScheme scheme, int year, const TMemberScoreParams& params, TDataSet* rows,
                              const QString& condition)
{
    // Result runs only after Compute succeeds, so a failed computation leaves rows untouched.
    return Compute(scheme, year, params) && Result(scheme, rows, condition);
}
