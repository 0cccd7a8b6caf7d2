/*
 * Fills a database that has no customers yet with reproducible demo records. Generate first makes
 * sure the region tree, a salesperson group with two salespeople per district, the products and
 * the member levels are in place, keeping anything that already exists. It then draws customers
 * with their family members, sales lines and follow-ups, and hands them in batches to the
 * TDemoLoad writer. Every value comes from xoshiro256** streams keyed by seed, customer index and
 * stream, so a customer's rows follow from the seed and its index. Only the serial in its code
 * depends on earlier customers, through the per-salesperson, per-day counters in TImpl. One worker
 * thread generates the next batch while the calling thread writes the current one, and a batch
 * whose insert fails is retried customer by customer through the code allocator.
 */
#include "DemoGenerator.h"

#include "admin/DemoData.h"
#include "core/CustomerCodes.h"
#include "core/DatabaseBusy.h"
#include "core/Log.h"
#include "core/PasswordHash.h"
#include "core/TransactionGuard.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace DemoData;

namespace {

// --- random numbers: splitmix64 to seed, xoshiro256** to draw -----------------------

quint64 splitmix64(quint64& x)
{
    // Advances the caller's state by a fixed odd step and scrambles the result with two
    // xor-shift-multiply rounds. Because the state is taken by reference, successive calls give
    // successive, well-spread outputs, which is all the seeding below needs.
    quint64 z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Independent streams of numbers for (seed, index, stream): every customer draws from
// its own streams, so its rows do not depend on the batch size or on other customers.
class TRng {
public:
    // The seed, the customer index and the stream are mixed in one after another, each folded into
    // the splitmix output of the step before, and the four state words are then filled from the
    // same splitmix sequence. Two streams that differ only in index or only in stream therefore
    // start from unrelated states.
    TRng(quint64 seed, quint64 index, quint64 stream)
    {
        quint64 x = seed;
        quint64 h = splitmix64(x);
        x = h ^ index;
        h = splitmix64(x);
        x = h ^ (stream * 0xD1B54A32D192ED03ULL);
        for (quint64& s : FState)
            s = splitmix64(x);
    }
    // The xoshiro256** step: the output is computed from word 1 before the state is mixed, and the
    // shift and rotation amounts must stay as they are for the generator's period and quality.
    quint64 Next()
    {
        const quint64 result = rotl(FState[1] * 5, 7) * 9;
        const quint64 t = FState[1] << 17;
        FState[2] ^= FState[0];
        FState[3] ^= FState[1];
        FState[1] ^= FState[2];
        FState[0] ^= FState[3];
        FState[2] ^= t;
        FState[3] = rotl(FState[3], 45);
        return result;
    }
    // 0 <= result < n
    int Below(int n) { return n <= 1 ? 0 : int(((Next() >> 32) * quint64(n)) >> 32); }
    // lo <= result <= hi
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    // Below, above, scales the top 32 bits of a draw by n and keeps the upper half: with n = 10
    // and top bits equal to half of 2^32 it gives 5. For n <= 1 it returns 0 without consuming a
    // draw, which matters for keeping later draws of a stream in step. Percent(p) is true on p of
    // every 100 draws, so Percent(0) is never true and Percent(100) always is.
    bool Percent(int p) { return Below(100) < p; }
    // Picks a uniform element, so the list must not be empty; the element is returned by reference
    // into the list.
    template <class L>
    const typename L::value_type& Pick(const L& list) { return list[Below(int(list.size()))]; }

private:
    // k must be between 1 and 63, since a shift by 64 is undefined; it is only called with 7 and
    // 45.
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
    quint64 FState[4];
};

// Weighted choice in constant time: one slot per unit of weight.
class TWeightTable {
public:
    // Each unit of weight becomes one slot. Weights 3 and 1 give slots [0,0,0,1], so item 0 comes
    // up three times in four, and an item of weight 0 gets no slot and is never picked.
    void Add(int item, int weight)
    {
        for (int i = 0; i < weight; ++i)
            FSlots.push_back(item);
    }
    // A single uniform draw over all slots, whatever the number of items.
    int Pick(TRng& r) const { return FSlots[size_t(r.Below(int(FSlots.size())))]; }

private:
    std::vector<int> FSlots;
};

// Person, customer and staff draws use different stream numbers, so the same index never shares a
// sequence between them.
enum TStream : quint64 { StreamPerson = 1, StreamCustomer = 2, StreamStaff = 3 };

// --- text helpers --------------------------------------------------------------------

void appendDigits(QString& s, int value, int width)
{
    // Writes the lowest `width` decimal digits from right to left, padding with zeros: value 7 at
    // width 4 gives "0007". Higher digits are dropped, so a year is cut with % 100 where two
    // digits are wanted. The value must not be negative, and the buffer limits width to 12.
    char buf[12];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char('0' + value % 10);
        value /= 10;
    }
    s.append(QLatin1String(buf, width));
}

// Builds yyyy-MM-dd by hand from fixed-width digits, so the text is the same under any locale and
// a four-digit year is assumed.
QString isoDate(const QDate& d)
{
    QString s;
    s.reserve(10);
    appendDigits(s, d.year(), 4);
    s.append(QLatin1Char('-'));
    appendDigits(s, d.month(), 2);
    s.append(QLatin1Char('-'));
    appendDigits(s, d.day(), 2);
    return s;
}

// The seconds of the day are split into hours, minutes and seconds: 30600 gives "08:30:00".
QString isoDateTime(const QDate& d, int secondsOfDay)
{
    QString s = isoDate(d);
    s.append(QLatin1Char(' '));
    appendDigits(s, secondsOfDay / 3600, 2);
    s.append(QLatin1Char(':'));
    appendDigits(s, secondsOfDay / 60 % 60, 2);
    s.append(QLatin1Char(':'));
    appendDigits(s, secondsOfDay % 60, 2);
    return s;
}

// Each digit is drawn on its own, so leading zeros occur and the string always has exactly `count`
// characters.
QString digits(TRng& r, int count)
{
    QString s;
    s.reserve(count);
    for (int i = 0; i < count; ++i)
        s.append(QLatin1Char(char('0' + r.Below(10))));
    return s;
}

// Rounds to cents, as money columns hold them: a price of 398 at a rate of 0.88 gives 350.24.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Counts whole years: the age is one less than the year difference while the birthday has not yet
// come in that year.
int ageOn(const QDate& birth, const QDate& day)
{
    int age = day.year() - birth.year();
    if (day.month() < birth.month() || (day.month() == birth.month() && day.day() < birth.day()))
        --age;
    return age;
}

// Year, month and day are drawn in turn and the day is bounded by that month's length, so the date
// is always valid. Days of short months come up more often than days of long ones.
QDate randomDate(TRng& r, int fromYear, int toYear)
{
    const int y = r.Between(fromYear, toYear);
    const int m = r.Between(1, 12);
    return QDate(y, m, r.Between(1, QDate(y, m, 1).daysInMonth()));
}

// A day in [from, to] (to when from is later).
QDate dayBetween(TRng& r, const QDate& from, const QDate& to)
{
    // Capping the span at 2^30 keeps the day count within int before it is passed to Between.
    const qint64 span = from.daysTo(to);
    return span <= 0 ? to : from.addDays(r.Between(0, int(std::min<qint64>(span, 1 << 30))));
}

// A null QVariant, bound or listed wherever a column is meant to stay NULL.
const QVariant Null;

}  // namespace

// ---------------------------------------------------------------------------------------

struct TDemoGenerator::TImpl {
    // A district as the generator uses it: the region code that customer rows carry, texts for
    // addresses and area fields, the division code that starts identity numbers, and the post and
    // telephone codes.
    struct TLeaf {
        QString Code, Name, City, AreaText, Division, Post, TelCode;
        // Indexes into TImpl::Staff of the salespeople serving this district; setupStaff adds two.
        QList<int> Staff;
    };
    // Prefix begins every code of this salesperson's customers; for staff already in the database
    // it is their stored leadcus_code.
    struct TStaff {
        QString Code, Name, Prefix;
    };
    // A product as read back from itemset. Sellable products can be sold, gifts can go with a sale
    // as its fsend, and both flags are set from the stored item type and price.
    struct TProduct {
        QString Name;
        double Price = 0, Score = 0, ChangeScore = 0;
        int UseTimes = 0;
        bool Sellable = false, Gift = false;
    };
    // A member level covering the half-open range [Lo, Hi) of purchase total or of history points,
    // depending on LevelsByScore.
    struct TLevel {
        QString Name;
        double Lo = 0, Hi = 0;
    };
    // Only what an introduced customer needs of an introducer, so Person can produce it on demand.
    struct TPerson {
        bool Male = true;
        QString Surname, Name;
        bool HasCard = false;
    };

    // Filled by setupRegions; TCustomer points into this list, so it must not change once batches
    // are generated.
    QList<TLeaf> Leaves;
    // Slots hold indexes into Leaves, weighted by each district's share of the customers.
    TWeightTable LeafTable;
    QList<TStaff> Staff;
    QList<TProduct> Products;
    // Indexes into Products; Redeemable holds sellable products that have a points price.
    QList<int> Sellable, Gifts, Redeemable;
    QList<TLevel> Levels;
    // True when t_parameter says levels go by history points rather than by purchase total.
    bool LevelsByScore = false;
    TWeightTable SurnameTable;
    TWeightTable DegreeTable;
    TWeightTable FollowKindTable;
    TWeightTable PlaceTable;

    // Serial numbers of customer codes: one counter per salesperson and input day.
    std::vector<quint16> Serials;
    // Input days per salesperson, counted back from Today. Serials holds Staff.size() × Days
    // counters, one per salesperson and day.
    int Days = 0;

    // The options of the current load.
    quint64 Seed = 0;
    // Today is the reference day: ages, input days and purchase dates never pass it.
    QDate Today;

    TPerson Person(quint64 seed, qint64 index) const;
    QString GivenName(TRng& r, bool male) const;
    // A three-digit prefix plus eight random digits, so the mobile number always has eleven
    // digits.
    QString Mobile(TRng& r) const { return r.Pick(MobilePrefixes()) + digits(r, 8); }
    // A three-character area code gets a seven-digit number after the leading 2 to 8, a
    // four-character one a six-digit number: "010-" then "5" then seven more digits.
    QString Landline(TRng& r, const QString& telCode) const
    {
        return telCode + QLatin1Char('-') + QString::number(r.Between(2, 8)) + digits(r, telCode.size() == 3 ? 7 : 6);
    }
    QString Address(TRng& r, const TLeaf& leaf) const;
    // About two in three work units are companies built from a name and a kind; the rest are an
    // institution in the district's city.
    QString WorkUnit(TRng& r, const TLeaf& leaf) const
    {
        if (r.Percent(65))
            return r.Pick(CompanyNames()) + r.Pick(CompanyKinds());
        return leaf.City + r.Pick(Institutions());
    }
    QString Level(double sum, double historyScore, bool hasSales) const;

    // The rows of one customer, one function per table, each drawing from the
    // customer's random stream in turn.
    struct TCustomer;
    struct TSalesTotals;
    // Fails only when every day from the drawn input day back to the first input day has used all
    // 9999 serials of the salesperson.
    bool DrawCustomer(TRng& r, qint64 i, TCustomer* c, QString* error);
    void AddFamilyMembers(TRng& r, const TCustomer& c, TDemoRows* rows) const;
    TSalesTotals AddSalesLines(TRng& r, const TCustomer& c, TDemoRows* rows) const;
    void AddFollowUps(TRng& r, const TCustomer& c, TDemoRows* rows) const;
    void AddCustomerRow(const TCustomer& c, const TSalesTotals& t, TDemoRows* rows) const;
};

// The draw order here fixes a person's sex, surname, name and card. An introducer is redrawn for
// every customer who names it, so these four draws must stay alone on this stream or the redrawn
// name would differ from the introducer's own row.
TDemoGenerator::TImpl::TPerson TDemoGenerator::TImpl::Person(quint64 seed, qint64 index) const
{
    // Drawn from a stream of its own: an introduced customer names the introducer
    // without generating the introducer's whole record again.
    TRng r(seed, quint64(index), StreamPerson);
    TPerson p;
    // Slightly fewer men than women: 47 of 100.
    p.Male = r.Percent(47);
    p.Surname = Surnames()[SurnameTable.Pick(r)].Text;
    p.Name = p.Surname + GivenName(r, p.Male);
    p.HasCard = r.Percent(78);
    return p;
}

// One or two characters from the list for the person's sex; two in 72 of 100 cases.
QString TDemoGenerator::TImpl::GivenName(TRng& r, bool male) const
{
    const QStringList& chars = male ? MaleNameChars() : FemaleNameChars();
    QString name = r.Pick(chars);
    if (r.Percent(72)) {
        QString second = r.Pick(chars);
        // A doubled character reads as a nickname ("丽丽"); keep them rare.
        if (second == name && !r.Percent(20))
            second = r.Pick(chars);
        name += second;
    }
    return name;
}

// City, district, street and house number always; in 65 of 100 cases also estate, building,
// entrance and room.
QString TDemoGenerator::TImpl::Address(TRng& r, const TLeaf& leaf) const
{
    QString a = leaf.City + leaf.Name + r.Pick(Streets()) + QString::number(r.Between(1, 399)) + QStringLiteral("号");
    // The room number is the floor followed by "0" and the door: floor 12, door 3 gives "1203室".
    if (r.Percent(65))
        a += r.Pick(Estates()) + QString::number(r.Between(1, 28)) + QStringLiteral("栋")
             + QString::number(r.Between(1, 4)) + QStringLiteral("单元") + QString::number(r.Between(1, 24))
             + QStringLiteral("0") + QString::number(r.Between(1, 6)) + QStringLiteral("室");
    return a;
}

// Customers without sales get no level when levels go by purchase total. When levels go by points,
// their history score of 0 is looked up like any other. A value matches the first level with Lo <=
// v < Hi; with levels [0,1000) and [1000,5000), a total of 1000 falls into the second.
QString TDemoGenerator::TImpl::Level(double sum, double historyScore, bool hasSales) const
{
    if (!hasSales && !LevelsByScore)
        return QString();
    const double v = LevelsByScore ? historyScore : sum;
    for (const TLevel& l : Levels)
        if (v >= l.Lo && v < l.Hi)
            return l.Name;
    return QString();
}

// ---------------------------------------------------------------------------------------

namespace {

// Built once. The order must match the values AddCustomerRow appends, since rows are flat lists,
// and writeCustomersOneByOne finds cm_areaname and cm_id by name.
const QStringList& cmColumns()
{
    static const QStringList c = QStringLiteral(
        "cm_areaname,cm_id,cm_area,cm_name,cm_sex,cm_birtdate,cm_age,cm_identity,cm_tel,cm_work_tel,cm_email,"
        "cm_address,cm_post,cm_work_unit,cm_duty,cm_degree,cm_marriage,cm_interest,cm_source,cm_ljtj,cm_type,"
        "cm_district,cm_cardno,cm_introcard,cm_commendname,cm_zgname,cm_emp,cm_member,cm_memberdate,cm_sum,"
        "cm_score,cm_historyscore,memo,fdelete,cm_input_d,input_emp")
                                     .split(QLatin1Char(','));
    return c;
}

// The order must match the values appended in AddFamilyMembers.
const QStringList& familyColumns()
{
    static const QStringList c = QStringLiteral(
        "fcm_areaname,fcm_id,fname,fsex,frelation,fbirthday,ftel,fmobile,faddress,fwork_unit")
                                     .split(QLatin1Char(','));
    return c;
}

// The order must match the values appended by addLine in AddSalesLines: fifteen per row.
const QStringList& salesColumns()
{
    static const QStringList c = QStringLiteral(
        "fcm_areaname,fcm_id,fdate,fboug1,fqty,fprice,fcutrate,fmoney,fgetmoney,fscore,femp,fzgname,fenddate,"
        "fsend,fsendqty")
                                     .split(QLatin1Char(','));
    return c;
}

// The order must match the values appended in AddFollowUps.
const QStringList& followColumns()
{
    static const QStringList c = QStringLiteral(
        "fcm_areaname,fcm_id,fbdate,fbyway,fcmtype,fempname,fmemo,fscore,fnextdate")
                                     .split(QLatin1Char(','));
    return c;
}

}  // namespace

// FImpl is owned by the generator and deleted in the destructor.
TDemoGenerator::TDemoGenerator(const QSqlDatabase& db, bool fileMode)
    : FDb(db), FLoad(TDemoLoad::Create(db, fileMode)), FImpl(new TImpl)
{
}

// The loader is finished before the implementation's tables go away.
TDemoGenerator::~TDemoGenerator()
{
    FLoad->Finish();
    delete FImpl;
}

// Each of the 17 digits is multiplied by its weight and the sum's remainder mod 11 picks the check
// character: remainder 0 gives '1', remainder 2 gives 'X'. A string of the wrong length or with a
// non-digit gives a null QChar.
QChar TDemoGenerator::IdentityCheckChar(const QString& first17)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    if (first17.size() != 17)
        return QChar();
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const QChar c = first17[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QChar();
        sum += (c.unicode() - '0') * weights[i];
    }
    return QLatin1Char(checks[sum % 11]);
}

// Always returns false, so callers can write `return fail(...)` or chain it with ||, and the
// message is both logged and kept for LastError.
bool TDemoGenerator::fail(const QString& operation, const QString& error)
{
    FLastError = error;
    WriteLog(QStringLiteral("TDemoGenerator.") + operation + QStringLiteral(": ") + error);
    return false;
}

// firstValue receives column 0 of the first row, or an invalid QVariant when the statement returns
// no rows.
bool TDemoGenerator::exec(const QString& sql, QVariant* firstValue)
{
    QSqlQuery q(FDb);
    if (!q.exec(sql))
        return fail(QStringLiteral("Exec"), DatabaseBusy::Text(q.lastError()) + QStringLiteral("\r\n") + sql);
    if (firstValue)
        *firstValue = q.next() ? q.value(0) : QVariant();
    return true;
}

// --- fixed rows: regions, staff, products, levels -------------------------------------

namespace {

// Runs a bound statement; false with `error`.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* error)
{
    // Values are bound by position. The same query object stays positioned on its result, so
    // callers read the rows through q after run returns.
    if (!q.prepare(sql)) {
        *error = DatabaseBusy::Text(q.lastError()) + QStringLiteral("\r\n") + sql;
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        *error = DatabaseBusy::Text(q.lastError()) + QStringLiteral("\r\n") + sql;
        return false;
    }
    return true;
}

}  // namespace

// Every region created here gets the same start date, twelve years before the reference day.
// Existing regions of the same name under the same parent are reused, so a second run adds
// nothing.
bool TDemoGenerator::setupRegions()
{
    QSqlQuery q(FDb);
    QString error;
    const QString founded = isoDate(FOptions.Today.addYears(-12));
    // The code of the child `name` of `parent`: the existing one, else a new region with
    // the lowest free number.
    auto child = [&](const QString& parent, const QString& name, const QString& tel, const QString& post,
                     QString* code) {
        // A region of the same name under the same parent is reused; among duplicates the lowest
        // code wins because of the ordering.
        if (!run(q, QStringLiteral("select dept_code from dept_info where dept_fatherid=? and dept_name=? order by dept_code"),
                 {parent, name}, &error))
            return false;
        if (q.next()) {
            *code = q.value(0).toString();
            return true;
        }
        // In LIKE each "_" matches exactly one character, so only direct children with a
        // three-character suffix are found; grandchildren have longer codes.
        if (!run(q, QStringLiteral("select dept_code from dept_info where dept_code like ?"),
                 {parent + QStringLiteral(".___")}, &error))
            return false;
        QSet<int> used;
        while (q.next())
            used.insert(q.value(0).toString().right(3).toInt());
        // The lowest number not in use: children 001, 002 and 004 give 003.
        int n = 1;
        while (used.contains(n))
            ++n;
        // Three digits allow at most 999 children under one parent.
        if (n > 999) {
            error = QStringLiteral("地区 %1 下已经没有空余的编号。").arg(parent);
            return false;
        }
        *code = parent + QLatin1Char('.') + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!run(q, QStringLiteral("insert into dept_info (dept_code, dept_fatherid, dept_name, dept_tel, dept_post, "
                                   "dept_startdate, dept_memo) values (?,?,?,?,?,?,?)"),
                 {*code, parent, name, tel.isEmpty() ? Null : QVariant(tel), post.isEmpty() ? Null : QVariant(post),
                  founded, QStringLiteral("演示数据")},
                 &error))
            return false;
        ++FCounts.Regions;
        return true;
    };

    // The root region 0.001 under "0" is created only when missing, and all sales areas hang under
    // it.
    if (!run(q, QStringLiteral("select count(*) from dept_info where dept_code='0.001'"), {}, &error))
        return fail(QStringLiteral("Regions"), error);
    if (q.next() && q.value(0).toInt() == 0) {
        if (!run(q, QStringLiteral("insert into dept_info (dept_code, dept_fatherid, dept_name, dept_startdate) "
                                   "values ('0.001','0',?,?)"),
                 {QStringLiteral("星岚健康"), founded}, &error))
            return fail(QStringLiteral("Regions"), error);
        ++FCounts.Regions;
    }

    // Leaves is rebuilt from the word lists each time; LeafTable starts empty because Generate
    // resets TImpl first.
    FImpl->Leaves.clear();
    for (const TProvince& p : Provinces()) {
        QString provinceCode;
        if (!child(QStringLiteral("0.001"), p.Name, QString(), QString(), &provinceCode))
            return fail(QStringLiteral("Regions"), error);
        for (const TCity& c : p.Cities) {
            QString cityCode;
            if (!child(provinceCode, c.Name, QString(), QString(), &cityCode))
                return fail(QStringLiteral("Regions"), error);
            for (const TDistrict& d : c.Districts) {
                TImpl::TLeaf leaf;
                // A district telephone number derived from the leaf's position: the third leaf, at
                // size 2, gets 8000000 + 2 × 1013 = 8002026. It is stored only when the region is
                // new.
                const QString tel = c.TelCode + QLatin1Char('-') + QString::number(8000000 + FImpl->Leaves.size() * 1013);
                if (!child(cityCode, d.Name, tel, d.PostCode, &leaf.Code))
                    return fail(QStringLiteral("Regions"), error);
                leaf.Name = d.Name;
                leaf.City = c.Name;
                leaf.AreaText = c.Name + QLatin1Char('-') + d.Name;
                leaf.Division = d.DivisionCode;
                leaf.Post = d.PostCode;
                leaf.TelCode = c.TelCode;
                // The slot index is taken before the append, so it equals the leaf's position in
                // Leaves.
                FImpl->LeafTable.Add(int(FImpl->Leaves.size()), d.Weight);
                FImpl->Leaves.append(leaf);
            }
        }
    }
    return true;
}

// Finds or creates the salesperson permission group, then makes sure two salespeople exist for
// each district, in district order.
bool TDemoGenerator::setupStaff()
{
    QSqlQuery q(FDb);
    QString error;
    const QString groupName = QStringLiteral("业务员");
    // An existing group with this name is reused, the lowest code first.
    if (!run(q, QStringLiteral("select titlegroup_code from titlegroup_info where titlegroup_name=? order by titlegroup_code"),
             {groupName}, &error))
        return fail(QStringLiteral("Staff"), error);
    QVariant group;
    if (q.next()) {
        group = q.value(0);
    } else {
        // The group's code is assigned by the database, so it is read back after the insert.
        if (!run(q, QStringLiteral("insert into titlegroup_info (titlegroup_name, titlegroup_deptcode, titlegroup_memo) "
                                   "values (?,'0.001',?)"),
                 {groupName, QStringLiteral("演示数据：门店业务员")}, &error)
            || !run(q, QStringLiteral("select titlegroup_code from titlegroup_info where titlegroup_name=? order by titlegroup_code"),
                    {groupName}, &error)
            || !q.next())
            return fail(QStringLiteral("Staff"), error.isEmpty() ? QStringLiteral("权限组没有建成。") : error);
        group = q.value(0);
        // Rights are granted only to a group created here; an existing group keeps the rights it
        // has.
        const QStringList rights = QStringLiteral(
            "SYS.QUE.CM SYS.ADD.CM SYS.MOD.CM SYS.EXCEL.CM SYS.PRI.CM SYS.QUE.FAMILYMEMBER SYS.ADD.FAMILYMEMBER "
            "SYS.MOD.FAMILYMEMBER SYS.QUE.GM SYS.ADD.GM SYS.MOD.GM SYS.QUE.FOLLOW SYS.ADD.FOLLOW SYS.MOD.FOLLOW "
            "SYS.ANALYZE.QUE SYS.OTHER.SMS")
                                       .split(QLatin1Char(' '));
        for (const QString& right : rights)
            if (!run(q, QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) values (?,?)"),
                     {group, right}, &error))
                return fail(QStringLiteral("Staff"), error);
    }

    // Demo staff cannot log in until an administrator gives them a password.
    const QString lockedPassword = PasswordHash::Make(QUuid::createUuid().toString() + QUuid::createUuid().toString());
    FImpl->Staff.clear();
    for (int l = 0; l < FImpl->Leaves.size(); ++l) {
        TImpl::TLeaf& leaf = FImpl->Leaves[l];
        // n counts salespeople over all districts, so prefixes run 101, 102 for the first district
        // and 103, 104 for the second.
        for (int k = 0; k < 2; ++k) {
            const int n = int(FImpl->Staff.size());
            // Each salesperson has a stream of its own, so names and sexes do not depend on which
            // rows already exist; the draws happen even for staff that are reused.
            TRng r(FOptions.Seed, quint64(n), StreamStaff);
            TImpl::TStaff s;
            s.Prefix = QString::number(101 + n);
            s.Code = QStringLiteral("ywy") + s.Prefix;
            const bool male = r.Percent(45);
            s.Name = Surnames()[FImpl->SurnameTable.Pick(r)].Text + FImpl->GivenName(r, male);
            if (!run(q, QStringLiteral("select emp_name, leadcus_code from emp_info where emp_code=?"), {s.Code}, &error))
                return fail(QStringLiteral("Staff"), error);
            // Staff already present keep their stored name and leadcus_code, and customer codes
            // then begin with that stored prefix.
            if (q.next()) {
                s.Name = q.value(0).toString();
                s.Prefix = q.value(1).toString();
            } else {
                if (!run(q, QStringLiteral("insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, "
                                           "emp_titlegroupcode, leadcus_code, pid1, pid2, pid3, pid4, emp_sex, "
                                           "emp_tel, emp_memo) values (?,?,?,?,?,?,'000','999','000','999',?,?,?)"),
                         {s.Code, s.Name, lockedPassword, leaf.Code, group, s.Prefix,
                          male ? QStringLiteral("男") : QStringLiteral("女"), FImpl->Mobile(r),
                          QStringLiteral("演示数据")},
                         &error))
                    return fail(QStringLiteral("Staff"), error);
                ++FCounts.Staff;
            }
            // The index into Staff is recorded for the district before the salesperson is
            // appended, so both agree.
            leaf.Staff.append(n);
            FImpl->Staff.append(s);
        }
    }
    return true;
}

// Inserts the demo products whose names are missing, then reads the whole product table back as
// the set that sales draw from.
bool TDemoGenerator::setupProducts()
{
    QSqlQuery q(FDb);
    QString error;
    QHash<QString, QVariant> kinds;
    for (const TProduct& p : DemoData::Products()) {
        // A failed or empty count query ends the setup; error may be empty in the second case.
        if (!run(q, QStringLiteral("select count(*) from itemset where item_name=?"), {p.Name}, &error) || !q.next())
            return fail(QStringLiteral("Products"), error);
        if (q.value(0).toInt() > 0)
            continue;  // a product that is already there keeps its own price and points
        // kinds caches kind_id by kind name for this call, so each kind is looked up or created
        // once.
        if (!kinds.contains(p.Kind)) {
            if (!run(q, QStringLiteral("select kind_id from item_kind where kind_name=? order by kind_id"), {p.Kind}, &error))
                return fail(QStringLiteral("Products"), error);
            if (!q.next()) {
                if (!run(q, QStringLiteral("insert into item_kind (kind_name) values (?)"), {p.Kind}, &error)
                    || !run(q, QStringLiteral("select kind_id from item_kind where kind_name=? order by kind_id"),
                            {p.Kind}, &error)
                    || !q.next())
                    return fail(QStringLiteral("Products"), error);
            }
            kinds.insert(p.Kind, q.value(0));
        }
        if (!run(q, QStringLiteral("insert into itemset (item_name, item_type, kind_id, item_price, item_score, "
                                   "item_changescore, item_usetimes, item_unit, item_spec) values (?,?,?,?,?,?,?,?,?)"),
                 {p.Name, p.Type, kinds.value(p.Kind), p.Price, p.Score, p.ChangeScore, p.UseTimes, p.Unit, p.Norm},
                 &error))
            return fail(QStringLiteral("Products"), error);
    }

    // Sales draw on every product of the table, the installation's own included.
    FImpl->Products.clear();
    FImpl->Sellable.clear();
    FImpl->Gifts.clear();
    FImpl->Redeemable.clear();
    // Ordered by item_id so that product indexes, and with them the draws, are the same on every
    // run against the same table.
    if (!run(q, QStringLiteral("select item_name, item_price, item_score, item_changescore, item_usetimes, item_type "
                               "from itemset order by item_id"),
             {}, &error))
        return fail(QStringLiteral("Products"), error);
    while (q.next()) {
        TImpl::TProduct product;
        product.Name = q.value(0).toString();
        product.Price = q.value(1).toDouble();
        product.Score = q.value(2).toDouble();
        product.ChangeScore = q.value(3).toDouble();
        // Negative service days are read as 0, which treats the product as goods.
        product.UseTimes = std::max(0, q.value(4).toInt());
        const QString type = q.value(5).toString();
        // Nameless products are skipped before they get an index, so they never appear in any
        // list.
        if (product.Name.isEmpty())
            continue;
        // A product is sellable unless it is a pure gift or has no price; "都是" products are both
        // sellable and gifts.
        product.Sellable = type != QStringLiteral("赠品") && product.Price > 0;
        product.Gift = type == QStringLiteral("赠品") || type == QStringLiteral("都是");
        const int index = int(FImpl->Products.size());
        FImpl->Products.append(product);
        if (product.Sellable)
            FImpl->Sellable.append(index);
        if (product.Gift)
            FImpl->Gifts.append(index);
        // Points buy a product of the product list (gifts go with a sale as its fsend).
        if (product.Sellable && product.ChangeScore > 0)
            FImpl->Redeemable.append(index);
    }
    // Sales need at least one sellable product; without one the load cannot continue.
    if (FImpl->Sellable.isEmpty())
        return fail(QStringLiteral("Products"), QStringLiteral("没有可销售的产品。"));
    return true;
}

// Reads the level thresholds once per load; AddCustomerRow maps every customer through them.
bool TDemoGenerator::readMemberLevels()
{
    QSqlQuery q(FDb);
    FImpl->Levels.clear();
    FImpl->LevelsByScore = false;
    // The first row of t_parameter decides; if the query fails or returns nothing, levels go by
    // purchase total.
    if (q.exec(QStringLiteral("select calcbyscore from t_parameter order by id")) && q.next())
        FImpl->LevelsByScore = q.value(0).toInt() != 0;
    if (!q.exec(QStringLiteral("select fname, fmin, fmax, minscore, maxscore, fdeptcode from member order by id")))
        return fail(QStringLiteral("MemberLevels"), DatabaseBusy::Text(q.lastError()));
    while (q.next()) {
        const QString dept = q.value(5).toString();
        // Only levels for the whole company or for the root region apply, since every demo
        // district lies under it.
        if (!dept.isEmpty() && dept != QLatin1String("0.001"))
            continue;
        TImpl::TLevel l;
        l.Name = q.value(0).toString();
        // The same row holds both kinds of range, and the one matching LevelsByScore is taken.
        l.Lo = FImpl->LevelsByScore ? q.value(3).toDouble() : q.value(1).toDouble();
        l.Hi = FImpl->LevelsByScore ? q.value(4).toDouble() : q.value(2).toDouble();
        FImpl->Levels.append(l);
    }
    return true;
}

// --- customers ------------------------------------------------------------------------

// A customer as drawn before the detail rows: everything of the customer row except
// the sums of its sales lines.
struct TDemoGenerator::TImpl::TCustomer {
    // Leaf and Staff point into TImpl's lists and stay valid because those lists are filled before
    // any batch is drawn.
    qint64 Index = 0;
    const TLeaf* Leaf = nullptr;
    const TStaff* Staff = nullptr;
    TPerson Person;
    QDate Birth;
    int Age = 0;
    QDate Input;
    // Seconds after midnight of the input day, combined with Input into cm_input_d.
    int InputSecond = 0;
    QString Code, Region, Identity, Mobile, WorkTel, Email, Address, WorkUnit, Duty, Degree, Marriage, Interest,
        Source, Channel, Card, IntroCard, CommendName, Memo;
};

// What the sales lines of a customer add up to.
struct TDemoGenerator::TImpl::TSalesTotals {
    // Score is net of redemptions, while HistoryScore adds only the points earned.
    double Sum = 0, Score = 0, HistoryScore = 0;
    QDate FirstPurchase, LastPurchase;
    int Lines = 0;  // bought lines, without gifts and redemptions
};

namespace {
// The sex texts shared by customer and family rows.
const QString Male = QStringLiteral("男");
const QString Female = QStringLiteral("女");
}  // namespace

// The draws run in a fixed order, from district and salesperson through birth, input day, identity
// and contacts to the introducer; inserting or moving a draw changes every customer after that
// point in the stream.
bool TDemoGenerator::TImpl::DrawCustomer(TRng& r, qint64 i, TCustomer* c, QString* error)
{
    // The first of the Days input days: with 3653 days this is 3652 days before Today.
    const QDate firstInputDay = Today.addDays(-(Days - 1));
    c->Index = i;
    c->Leaf = &Leaves[LeafTable.Pick(r)];
    // One of the district's two salespeople, chosen uniformly.
    const int staffIndex = c->Leaf->Staff[r.Below(int(c->Leaf->Staff.size()))];
    c->Staff = &Staff[staffIndex];
    // The person comes from its own stream, so the introducer lookup below can rebuild any earlier
    // customer's name and card.
    c->Person = Person(Seed, i);
    const TLeaf& leaf = *c->Leaf;

    // Older people buy more health products: three in five were born before 1966.
    c->Birth = r.Percent(62) ? randomDate(r, 1940, 1965) : randomDate(r, 1966, 2005);
    c->Age = ageOn(c->Birth, Today);

    // Input day and the code: prefix + yymmdd + four-digit serial of that salesperson's day.
    QDate earliest = std::max(firstInputDay, c->Birth.addYears(18));
    c->Input = dayBetween(r, earliest, Today);
    // Input times fall between 08:30:00 and 20:00:00.
    c->InputSecond = r.Between(8 * 3600 + 1800, 20 * 3600);
    int serial = 0;
    // Each salesperson and day allows serials 1 to 9999. A full day moves the customer to the day
    // before, until the first input day is also full.
    for (;;) {
        const qint64 dayIndex = firstInputDay.daysTo(c->Input);
        // Counters are laid out salesperson by salesperson: staff 2 with Days 3653 and day 10 uses
        // slot 2 × 3653 + 10.
        quint16& counter = Serials[size_t(staffIndex) * size_t(Days) + size_t(dayIndex)];
        if (counter < 9999) {
            serial = ++counter;
            break;
        }
        if (c->Input == firstInputDay) {
            *error = QStringLiteral("顾客太多：业务员 %1 每天的编号已经用完。").arg(c->Staff->Code);
            return false;
        }
        c->Input = c->Input.addDays(-1);
    }
    // The code is the prefix, two digits each of year, month and day, and the four-digit serial:
    // prefix "101" with serial 7 gives "101", then yymmdd, then "0007".
    c->Code = c->Staff->Prefix;
    appendDigits(c->Code, c->Input.year() % 100, 2);
    appendDigits(c->Code, c->Input.month(), 2);
    appendDigits(c->Code, c->Input.day(), 2);
    appendDigits(c->Code, serial, 4);
    c->Region = leaf.Code;

    // 92 of 100 customers have an identity number: division code, birth date, two random digits,
    // the sex digit and the check character, 18 characters in all.
    if (r.Percent(92)) {
        c->Identity = leaf.Division;
        appendDigits(c->Identity, c->Birth.year(), 4);
        appendDigits(c->Identity, c->Birth.month(), 2);
        appendDigits(c->Identity, c->Birth.day(), 2);
        appendDigits(c->Identity, r.Between(0, 99), 2);
        // The sex digit is odd for men (1, 3, 5, 7, 9) and even for women (0 to 8).
        c->Identity.append(QLatin1Char(char('0' + r.Below(5) * 2 + (c->Person.Male ? 1 : 0))));
        c->Identity.append(IdentityCheckChar(c->Identity));
    }
    c->Mobile = r.Percent(95) ? Mobile(r) : QString();
    c->WorkTel = r.Percent(40) ? Landline(r, leaf.TelCode) : QString();
    if (r.Percent(20))
        c->Email = QString::number(r.Between(10000, 99999)) + digits(r, r.Between(0, 5))
                   + (r.Percent(70) ? QStringLiteral("@qq.com") : QStringLiteral("@163.com"));
    c->Address = Address(r, leaf);
    // Among customers aged 60 or more, 60 of 100 are retired and get fixed work unit and duty
    // texts.
    const bool retired = c->Age >= 60 && r.Percent(60);
    c->WorkUnit = retired ? QStringLiteral("退休") : WorkUnit(r, leaf);
    c->Duty = retired ? QStringLiteral("离退休") : r.Pick(Duties());
    c->Degree = Degrees()[DegreeTable.Pick(r)];
    const int age = c->Age;
    // Marital status shifts with age: mostly single under 25, about even up to 32, some widowed
    // from 70.
    if (age < 25)
        c->Marriage = r.Percent(85) ? QStringLiteral("未婚") : QStringLiteral("已婚");
    else if (age < 33)
        c->Marriage = r.Percent(55) ? QStringLiteral("已婚") : QStringLiteral("未婚");
    else if (age >= 70 && r.Percent(18))
        c->Marriage = QStringLiteral("丧偶");
    else
        c->Marriage = r.Percent(92) ? QStringLiteral("已婚") : QStringLiteral("离异");
    c->Interest = r.Pick(Interests());
    c->Source = r.Pick(Sources());
    c->Channel = r.Pick(Channels());
    // The card number follows from the index, "88" plus index + 1 in eight digits: index 41 gives
    // "8800000042". This lets an introducer's card be rebuilt without its row.
    c->Card = c->Person.HasCard ? QStringLiteral("88%1").arg(i + 1, 8, 10, QLatin1Char('0')) : QString();
    // 12 of 100 customers after the first name an earlier one as introducer: j lies in [i − min(i,
    // 5000), i − 1], so for i = 3 it is 0, 1 or 2. If that introducer has no card, no introducer
    // is written.
    if (i > 0 && r.Percent(12)) {
        const qint64 j = i - 1 - r.Below(int(std::min<qint64>(i, 5000)));
        const TPerson introducer = Person(Seed, j);
        if (introducer.HasCard) {
            c->IntroCard = QStringLiteral("88%1").arg(j + 1, 8, 10, QLatin1Char('0'));
            c->CommendName = introducer.Name;
        }
    }
    c->Memo = r.Percent(12) ? r.Pick(CustomerMemos()) : QString();
    return true;
}

// Appends up to three family rows. The relatives allowed depend on the customer's age and marital
// status, and spouse, father and mother each occur at most once.
void TDemoGenerator::TImpl::AddFamilyMembers(TRng& r, const TCustomer& c, TDemoRows* rows) const
{
    const TLeaf& leaf = *c.Leaf;
    const TPerson& person = c.Person;
    const QDate& birth = c.Birth;
    const int age = c.Age;
    int n = 0;
    const int roll = r.Below(100);
    // 35 of 100 customers have no family rows, 40 one, 18 two and 7 three.
    n = roll < 35 ? 0 : roll < 75 ? 1 : roll < 93 ? 2 : 3;
    bool haveSpouse = false, haveFather = false, haveMother = false;
    for (int k = 0; k < n; ++k) {
        // The choices are rebuilt for each member, so a spouse or parent already drawn drops out
        // while children may repeat.
        QStringList choices;
        if (!haveSpouse && (c.Marriage == QStringLiteral("已婚")))
            choices << QStringLiteral("配偶");
        if (age >= 45)
            choices << QStringLiteral("儿子") << QStringLiteral("女儿");
        if (age >= 68)
            choices << QStringLiteral("孙子") << QStringLiteral("孙女");
        if (age <= 55 && !haveFather)
            choices << QStringLiteral("父亲");
        if (age <= 55 && !haveMother)
            choices << QStringLiteral("母亲");
        // The loop can run out of choices, for example for an unmarried 30-year-old who already
        // has both parents listed.
        if (choices.isEmpty())
            break;
        const QString relation = r.Pick(choices);
        bool fMale = true;
        QString surname;
        QDate fBirth;
        if (relation == QStringLiteral("配偶")) {
            haveSpouse = true;
            fMale = !person.Male;
            surname = Surnames()[SurnameTable.Pick(r)].Text;
            // Spouses are born within four years of the customer, but no later than the year that
            // makes them 18 this year.
            fBirth = randomDate(r, birth.year() - 4, std::min(birth.year() + 4, Today.year() - 18));
        } else if (relation == QStringLiteral("父亲") || relation == QStringLiteral("母亲")) {
            fMale = relation == QStringLiteral("父亲");
            (fMale ? haveFather : haveMother) = true;
            surname = fMale ? person.Surname : Surnames()[SurnameTable.Pick(r)].Text;
            // Parents are 22 to 34 years older; a father shares the customer's surname, a mother
            // gets her own.
            fBirth = randomDate(r, birth.year() - 34, birth.year() - 22);
        } else {
            fMale = relation == QStringLiteral("儿子") || relation == QStringLiteral("孙子");
            // Children and grandchildren share the customer's surname when the customer is a man.
            surname = person.Male ? person.Surname : Surnames()[SurnameTable.Pick(r)].Text;
            const int gap = relation.startsWith(QStringLiteral("孙")) ? r.Between(46, 60) : r.Between(22, 34);
            // The birth year is fixed at the customer's year plus the gap, capped at last year, so
            // only month and day are random and no child is born after Today.
            fBirth = randomDate(r, std::min(birth.year() + gap, Today.year() - 1), std::min(birth.year() + gap, Today.year() - 1));
        }
        const int fAge = ageOn(fBirth, Today);
        // The list "家庭关系" has one item for grandchildren.
        const QString listedRelation = relation.startsWith(QStringLiteral("孙")) ? QStringLiteral("孙子女") : relation;
        // Ten values in familyColumns order; 70 of 100 members share the customer's address.
        rows->Values << c.Region << c.Code << surname + GivenName(r, fMale) << (fMale ? Male : Female) << listedRelation
                     << isoDate(fBirth) << (r.Percent(25) ? QVariant(Landline(r, leaf.TelCode)) : Null)
                     << (fAge >= 14 && r.Percent(80) ? QVariant(Mobile(r)) : Null)
                     << (r.Percent(70) ? c.Address : Address(r, leaf))
                     << (fAge >= 22 && fAge < 60 && r.Percent(35) ? QVariant(WorkUnit(r, leaf)) : Null);
    }
}

// Returns the totals that the customer row needs. Sales lines are appended to rows, with at most
// one redemption line after the bought lines.
TDemoGenerator::TImpl::TSalesTotals TDemoGenerator::TImpl::AddSalesLines(TRng& r, const TCustomer& c,
                                                                          TDemoRows* rows) const
{
    // Sales lines, in date order; service products run on from the previous end.
    static const double cutRates[] = {1, 1, 1, 1, 1, 1, 0.95, 0.95, 0.9, 0.88};
    TSalesTotals t;
    // 20 of 100 customers buy nothing. The others buy one line, then another with chance 55/100 up
    // to 12, so exactly one line comes up 0.8 × 0.45 = 36 of 100 times.
    if (!r.Percent(20)) {
        t.Lines = 1;
        while (t.Lines < 12 && r.Percent(55))
            ++t.Lines;
    }
    std::vector<QDate> dates;
    for (int k = 0; k < t.Lines; ++k)
        dates.push_back(dayBetween(r, c.Input, Today));
    std::sort(dates.begin(), dates.end());
    QHash<int, QDate> serviceEnd;
    // A gift goes with the last line bought; the place is an item of the list "购买地点".
    const int gift = t.Lines >= 2 && !Gifts.isEmpty() && r.Percent(8) ? r.Pick(Gifts) : -1;
    // All lines of a customer share one purchase place.
    const QString& place = Places()[PlaceTable.Pick(r)].Text;
    int line = 0;
    // Appends the fifteen salesColumns values of one line and adds its money and points to the
    // totals.
    auto addLine = [&](const QDate& day, int product, int qty, double price, double cutRate, double money,
                       double getMoney, double lineScore, const QVariant& endDate, int giftProduct) {
        rows->Values << c.Region << c.Code << isoDate(day) << Products[product].Name << qty << price << cutRate
                     << money << getMoney << lineScore << c.Staff->Name << place << endDate
                     << (giftProduct >= 0 ? QVariant(Products[giftProduct].Name) : Null)
                     << (giftProduct >= 0 ? 1 : 0);
        t.Sum += getMoney;
        t.Score += lineScore;
        // Only earned points count toward history, so a redemption lowers Score but not
        // HistoryScore.
        if (lineScore > 0)
            t.HistoryScore += lineScore;
    };
    for (const QDate& day : dates) {
        const int p = r.Pick(Sellable);
        const TProduct& product = Products[p];
        int qty = 1;
        // Only goods are bought in quantity: 70 of 100 lines are one unit, 20 two, the rest 3 to
        // 5; services are always one unit.
        if (product.UseTimes == 0) {
            const int roll = r.Below(100);
            qty = roll < 70 ? 1 : roll < 90 ? 2 : r.Between(3, 5);
        }
        // Six of ten rates are full price, two 0.95, one 0.9 and one 0.88.
        const double cutRate = cutRates[r.Below(10)];
        const double money = round2(product.Price * qty * cutRate);
        // In 20 of 100 lines the cents are waived: 350.24 due becomes 350 paid.
        const double getMoney = r.Percent(80) ? money : std::floor(money);
        const double lineScore = std::floor(product.Score * qty);
        QVariant endDate;
        if (product.UseTimes > 0) {
            // A service bought again starts when its earlier period ends. With 30 days per unit
            // and an earlier period ending 10 days after the purchase day, the new one ends 40
            // days after it.
            const QDate start = std::max(day, serviceEnd.value(p, QDate(1900, 1, 1)));
            const QDate end = start.addDays(qint64(qty) * product.UseTimes);
            serviceEnd.insert(p, end);
            endDate = isoDate(end);
        }
        // The first purchase is the first line actually paid for; it sets the member date.
        if (!t.FirstPurchase.isValid() && getMoney > 0)
            t.FirstPurchase = day;
        t.LastPurchase = day;
        ++line;
        // The gift rides on the last line bought only.
        addLine(day, p, qty, product.Price, cutRate, money, getMoney, lineScore, endDate, line == t.Lines ? gift : -1);
    }
    // 15 of 100 buyers redeem points for one unit of a redeemable product, and only if their net
    // points cover its points price. The line has price and money 0, negative points, and a day
    // after the last purchase.
    if (!Redeemable.isEmpty() && t.Lines > 0 && r.Percent(15)) {
        const int p = r.Pick(Redeemable);
        if (t.Score >= Products[p].ChangeScore)
            addLine(dayBetween(r, dates.back(), Today), p, 1, 0, 1, 0, 0, -Products[p].ChangeScore, Null, -1);
    }
    return t;
}

// Appends zero to four follow-ups on sorted days between the input day and Today.
void TDemoGenerator::TImpl::AddFollowUps(TRng& r, const TCustomer& c, TDemoRows* rows) const
{
    const int roll = r.Below(100);
    // 30 of 100 customers get none, 30 one, 20 two, 12 three and 8 four.
    const int n = roll < 30 ? 0 : roll < 60 ? 1 : roll < 80 ? 2 : roll < 92 ? 3 : 4;
    std::vector<QDate> dates;
    for (int k = 0; k < n; ++k)
        dates.push_back(dayBetween(r, c.Input, Today));
    std::sort(dates.begin(), dates.end());
    for (const QDate& day : dates) {
        const TFollowKind& kind = FollowKinds()[FollowKindTable.Pick(r)];
        const QString& way = r.Pick(FollowWays());
        const QString& intention = r.Pick(kind.Intentions);
        // Nine values in followColumns order. fscore is always 0, and 25 of 100 follow-ups get a
        // next date 7 to 60 days later.
        rows->Values << c.Region << c.Code << isoDate(day) << way << intention << c.Staff->Name
                     << r.Pick(kind.Notes) << 0
                     << (r.Percent(25) ? QVariant(isoDate(day.addDays(r.Between(7, 60)))) : Null);
    }
}

// Writes the customer row last, because its type, level, member date and sums come from the sales
// lines already drawn.
void TDemoGenerator::TImpl::AddCustomerRow(const TCustomer& c, const TSalesTotals& t, TDemoRows* rows) const
{
    // An item of the list "客户类型": prospects without sales, members by what they
    // spent, customers whose last purchase is two years old as lost.
    QString type;
    // The tests run in order. A card holder who spent 6000 is a VIP even if the last purchase is
    // old. A customer without a card whose last purchase is over two years old is lost. A card
    // holder with 2000 and a recent purchase is a key customer.
    if (t.Lines == 0)
        type = QStringLiteral("意向客户");
    else if (c.Person.HasCard && t.Sum >= 5000)
        type = QStringLiteral("VIP客户");
    else if (t.LastPurchase.isValid() && t.LastPurchase.addYears(2) < Today)
        type = QStringLiteral("流失客户");
    else if (c.Person.HasCard && t.Sum >= 1500)
        type = QStringLiteral("重点客户");
    else
        type = QStringLiteral("普通客户");
    // Level gets the totals that Level needs and returns an empty text when no level applies,
    // which orNull turns into NULL.
    const QString level = Level(t.Sum, t.HistoryScore, t.Lines > 0);
    auto orNull = [](const QString& text) { return text.isEmpty() ? Null : QVariant(text); };

    // Thirty-six values in cmColumns order. The salesperson's name fills both cm_zgname and
    // cm_emp, and cm_input_d carries both the input day and its time.
    rows->Values << c.Region << c.Code << c.Leaf->AreaText << c.Person.Name << (c.Person.Male ? Male : Female)
                 << isoDate(c.Birth) << c.Age << orNull(c.Identity) << orNull(c.Mobile) << orNull(c.WorkTel)
                 << orNull(c.Email) << c.Address << c.Leaf->Post << c.WorkUnit << c.Duty << c.Degree << c.Marriage
                 << c.Interest << c.Source << c.Channel << type << c.Leaf->Name << orNull(c.Card)
                 << orNull(c.IntroCard) << orNull(c.CommendName) << c.Staff->Name << c.Staff->Name << orNull(level)
                 << (c.Person.HasCard && t.FirstPurchase.isValid() ? QVariant(isoDate(t.FirstPurchase)) : Null)
                 // Like the recomputation: no sales lines, no purchase total.
                 << (t.Lines > 0 ? QVariant(round2(t.Sum)) : Null) << round2(t.Score) << round2(t.HistoryScore)
                 << orNull(c.Memo) << 0 << isoDateTime(c.Input, c.InputSecond) << c.Staff->Code;
}

// Runs on a worker thread. Besides filling the batch, it advances the serial counters in TImpl, so
// batches must be generated one at a time and in index order.
void TDemoGenerator::generateBatch(qint64 first, qint64 count, TDemoBatch* batch)
{
    TImpl& m = *FImpl;
    batch->First = first;
    batch->Count = count;
    batch->Cm = {QStringLiteral("cm"), cmColumns(), {}, {}};
    batch->Family = {QStringLiteral("t_familymember"), familyColumns(), {}, {}};
    batch->Sales = {QStringLiteral("gm"), salesColumns(), {}, {}};
    batch->Follow = {QStringLiteral("follow"), followColumns(), {}, {}};
    // Room is reserved for one row per customer and about two detail rows per customer per table,
    // to avoid regrowing the lists.
    batch->Cm.Values.reserve(int(count) * cmColumns().size());
    batch->Family.Values.reserve(int(count) * familyColumns().size());
    batch->Sales.Values.reserve(int(count) * 2 * salesColumns().size());
    batch->Follow.Values.reserve(int(count) * 2 * followColumns().size());

    // One random stream per customer; its draws go to the customer, then the family
    // members, the sales lines and the follow-ups, in that order.
    for (qint64 i = first; i < first + count; ++i) {
        TRng r(m.Seed, quint64(i), StreamCustomer);
        TImpl::TCustomer customer;
        // On error the batch stays partly filled and unprepared; load checks Error before writing
        // anything.
        if (!m.DrawCustomer(r, i, &customer, &batch->Error))
            return;
        m.AddFamilyMembers(r, customer, &batch->Family);
        const TImpl::TSalesTotals totals = m.AddSalesLines(r, customer, &batch->Sales);
        m.AddFollowUps(r, customer, &batch->Follow);
        m.AddCustomerRow(customer, totals, &batch->Cm);
    }
    // The loader prepares the batch for writing while still on the worker thread.
    FLoad->Prepare(*batch);
}

// Writes the four tables of a batch under one transaction guard, which Generate's comment
// describes as a savepoint of the load. The customer counts grow only when all rows went in.
bool TDemoGenerator::writeBatch(TDemoBatch& batch)
{
    // An optional hook that sees each batch before it is written.
    if (BeforeWrite)
        BeforeWrite(batch);
    QString error;
    {
        TTransactionGuard transaction(FDb);
        if (!transaction.Begun())
            return fail(QStringLiteral("Write"), transaction.LastError());
        bool written = true;
        for (const TDemoRows* rows : batch.Tables()) {
            if (!FLoad->Write(*rows, &error)) {
                written = false;
                break;
            }
        }
        if (written && !transaction.Commit())
            return fail(QStringLiteral("Write"), transaction.LastError());
        // The savepoint is rolled back before the slower retry, so no half-written rows of the
        // batch remain.
        if (!written) {
            transaction.Rollback();
            // The codes are the generator's own, so only a workstation adding customers
            // meanwhile can have taken one: the customers go one by one through the
            // retrying insert, and their detail rows follow a code that changed.
            if (!FCodes || !writeCustomersOneByOne(batch, &error))
                return fail(QStringLiteral("Write"), error);
        }
    }
    // Counts come from the batch as written, including rows whose codes were changed by the retry.
    FCounts.Customers += batch.Count;
    FCounts.FamilyMembers += batch.Family.RowCount();
    FCounts.SalesLines += batch.Sales.RowCount();
    FCounts.FollowUps += batch.Follow.RowCount();
    return true;
}

// Inserts the customer rows one at a time through the code allocator. A row whose code is already
// taken is written under the code the allocator returns, and the detail rows are then rewritten to
// follow and written as a block.
bool TDemoGenerator::writeCustomersOneByOne(TDemoBatch& batch, QString* error)
{
    TTransactionGuard transaction(FDb);
    if (!transaction.Begun()) {
        *error = transaction.LastError();
        return false;
    }
    TDemoRows& cm = batch.Cm;
    const int columns = int(cm.Columns.size());
    // The region and code columns are found by name, so the column lists may be reordered without
    // breaking this path.
    const int regionColumn = int(cm.Columns.indexOf(QStringLiteral("cm_areaname")));
    const int codeColumn = int(cm.Columns.indexOf(QStringLiteral("cm_id")));
    if (columns == 0 || regionColumn < 0 || codeColumn < 0) {
        *error = QStringLiteral("cm: 没有编码列");
        return false;
    }
    QStringList marks;
    for (int k = 0; k < columns; ++k)
        marks << QStringLiteral("?");
    // One positional placeholder per customer column, in the order of cm.Columns.
    const QString sql = QStringLiteral("insert into cm (") + cm.Columns.join(QLatin1Char(',')) + QStringLiteral(") values (")
        + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    // Codes are unique only within a region, hence the region in the key.
    QHash<QString, QString> moved;  // region + "|" + generated code → code written
    for (qint64 r = 0; r < cm.RowCount(); ++r) {
        const int base = int(r) * columns;
        const QString region = cm.Values[base + regionColumn].toString();
        const QString code = cm.Values[base + codeColumn].toString();
        QString insertError;
        // The callback tries the insert with the candidate code c and reports whether it
        // succeeded. The returned code is the one that went in, empty when none did.
        const QString written = FCodes->InsertWithNewCode(region, code, [&](const QString& c) {
            QSqlQuery q(FDb);
            q.prepare(sql);
            for (int k = 0; k < columns; ++k) {
                // The SQLite load keeps texts as UTF-8 bytes, which a bound value would store as a blob.
                const QVariant& v = cm.Values[base + k];
                // Only the code column takes the candidate; byte-array values are turned back into
                // text so they are stored as text.
                q.addBindValue(k == codeColumn ? QVariant(c)
                                               : v.typeId() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(v.toByteArray()))
                                                                                     : v);
            }
            if (q.exec())
                return true;
            insertError = q.lastError().text();
            return false;
        });
        if (written.isEmpty()) {
            *error = QStringLiteral("cm: ") + (insertError.isEmpty() ? QStringLiteral("取编码错误") : insertError);
            return false;
        }
        // A changed code is recorded and written into the batch, so counts and any later use of
        // the row see the real code.
        if (written != code) {
            moved.insert(region + QLatin1Char('|') + code, written);
            cm.Values[base + codeColumn] = written;
        }
    }
    const QList<TDemoRows*> details = {&batch.Family, &batch.Sales, &batch.Follow};
    // Detail rows whose region and generated code match a moved customer take the written code;
    // tables without fcm_areaname or fcm_id are left as they are.
    if (!moved.isEmpty()) {
        for (TDemoRows* rows : details) {
            const int n = int(rows->Columns.size());
            const int regionAt = int(rows->Columns.indexOf(QStringLiteral("fcm_areaname")));
            const int codeAt = int(rows->Columns.indexOf(QStringLiteral("fcm_id")));
            if (n == 0 || regionAt < 0 || codeAt < 0)
                continue;
            for (qint64 r = 0; r < rows->RowCount(); ++r) {
                QVariant& code = rows->Values[int(r) * n + codeAt];
                const auto it = moved.constFind(rows->Values[int(r) * n + regionAt].toString() + QLatin1Char('|')
                                                + code.toString());
                if (it != moved.cend())
                    code = it.value();
            }
        }
        // The batch is prepared again because the prepared statements of the changed rows would
        // still hold the old codes.
        FLoad->Prepare(batch);  // the statements of the rows whose code changed
    }
    // The detail tables are written only after every customer row, so each detail row refers to a
    // customer that exists.
    for (const TDemoRows* rows : details)
        if (!FLoad->Write(*rows, error))
            return false;
    if (!transaction.Commit()) {
        *error = transaction.LastError();
        return false;
    }
    return true;
}

// Checks the options, refuses a database that already has customers, resets all generator state
// and runs the whole load. On failure every count is reset to zero, since nothing was kept.
bool TDemoGenerator::Generate(const TDemoOptions& options)
{
    FOptions = options;
    FLastError.clear();
    FCounts = TDemoCounts();
    // The customer count must lie between 0 and MaxCustomers; 0 still sets up regions, staff and
    // products.
    if (options.Customers < 0)
        return fail(QStringLiteral("Generate"), QStringLiteral("顾客数不能小于 0。"));
    if (options.Customers > TDemoOptions::MaxCustomers)
        return fail(QStringLiteral("Generate"),
                    QStringLiteral("顾客数不能超过 %1。").arg(TDemoOptions::MaxCustomers));
    if (!options.Today.isValid())
        return fail(QStringLiteral("Generate"), QStringLiteral("参考日期无效。"));
    // A batch size of zero or less falls back to 5000 customers per batch.
    if (FOptions.BatchSize <= 0)
        FOptions.BatchSize = 5000;
    if (!FDb.isOpen())
        return fail(QStringLiteral("Generate"), QStringLiteral("数据库没有打开。"));

    QVariant existing;
    if (!exec(QStringLiteral("select count(*) from cm"), &existing))
        return false;
    // Demo customers are generated only into a cm table with no rows, so their codes and cards
    // cannot meet existing ones except through concurrent input.
    if (existing.toLongLong() > 0)
        return fail(QStringLiteral("Generate"),
                    QStringLiteral("数据库中已经有 %1 个顾客；演示数据只生成在还没有顾客资料的数据库中。")
                        .arg(existing.toLongLong()));

    TImpl& m = *FImpl;
    FLoad->Finish();
    // A fresh TImpl drops the tables and counters of any earlier run before the new seed and date
    // are set.
    m = TImpl();
    m.Seed = FOptions.Seed;
    m.Today = FOptions.Today;
    for (int s = 0; s < Surnames().size(); ++s)
        m.SurnameTable.Add(s, Surnames()[s].Weight);
    {
        // Weights by position in Degrees(), used for the customers' education.
        static const int degreeWeights[] = {5, 20, 25, 10, 18, 18, 3, 1};
        for (int d = 0; d < Degrees().size(); ++d)
            m.DegreeTable.Add(d, degreeWeights[d]);
        for (int k = 0; k < FollowKinds().size(); ++k)
            m.FollowKindTable.Add(k, FollowKinds()[k].Weight);
        for (int p = 0; p < Places().size(); ++p)
            m.PlaceTable.Add(p, Places()[p].Weight);
    }

    // Session settings for the load (a bigger cache, no per-row foreign-key checks, no
    // wait for the disk), each undone afterwards. They are set outside a transaction:
    // SQLite ignores a change of its foreign-key switch inside one.
    QString beginError;
    // Begin applies the load's session settings; End undoes them after the transaction, whatever
    // its outcome.
    if (!FLoad->Begin(&beginError))
        return fail(QStringLiteral("Generate"), beginError);
    // The error text is cleared again after Begin.
    FLastError.clear();

    // The whole load is one transaction: regions, staff and products, the dropped
    // indexes, every batch (a savepoint each) and the rebuilt indexes. A load that is
    // cut short, by an error or by the end of the process, leaves the database as it
    // was, with every index in place.
    bool ok = true;
    QList<QPair<QString, QString>> dropped;
    {
        TTransactionGuard transaction(FDb);
        // The `|| fail(...)` idiom records the error and leaves ok false; each later step runs
        // only while ok holds.
        ok = transaction.Begun() || fail(QStringLiteral("Generate"), transaction.LastError());
        // The order is required: staff need the districts from setupRegions, and customers need
        // districts, staff, products and levels.
        ok = ok && setupRegions() && setupStaff() && setupProducts() && readMemberLevels();
        if (ok) {
            // Days must be set before Serials is sized, and both before the first batch is drawn.
            m.Days = 3653;  // ten years of input days up to the reference day
            // One zeroed counter per salesperson and day: 20 salespeople give 73060 counters.
            m.Serials.assign(size_t(m.Staff.size()) * size_t(m.Days), 0);
            ok = load(&dropped);
        }
        if (ok && !transaction.Commit())
            ok = fail(QStringLiteral("Generate"), transaction.LastError());
    }
    // End runs whether the load succeeded or not.
    FLoad->End();
    if (!ok) {
        // After a rollback nothing was added, so the counts go back to zero.
        FCounts = TDemoCounts();
        return false;
    }

    // Fresh statistics for the planner; a failure here costs speed, not data.
    FLoad->Analyze();
    FLastError.clear();
    // A final 100 is reported only if load did not already report it.
    if (FOptions.Progress && FLastPercent != 100)
        FOptions.Progress(100);
    return true;
}

// Writes all customers in batches and, for large loads, drops the secondary indexes first and
// restores them at the end. It returns false after recording the first error.
bool TDemoGenerator::load(QList<QPair<QString, QString>>* dropped)
{
    // A large load builds the secondary indexes once at the end instead of row by row.
    const bool rebuildIndexes = FOptions.Customers > 0 && FOptions.Customers >= FOptions.RebuildIndexesFrom;
    QString loadError;
    // With rebuildIndexes false, both index steps are skipped and ok stays true.
    bool ok = !rebuildIndexes || FLoad->BeforeLoad(&loadError) || fail(QStringLiteral("Generate"), loadError);
    ok = ok && (!rebuildIndexes || FLoad->DropSecondaryIndexes(dropped, &loadError)
                || fail(QStringLiteral("Indexes"), loadError));

    if (FOptions.Progress)
        FOptions.Progress(0);
    // Batches cover customers [first, first + per); the last one may be shorter.
    const qint64 total = FOptions.Customers;
    const qint64 per = FOptions.BatchSize;
    // The next batch is generated on a worker thread while the current one is written.
    auto generate = [this](qint64 first, qint64 count) {
        auto batch = std::make_shared<TDemoBatch>();
        generateBatch(first, count, batch.get());
        return batch;
    };
    QFuture<std::shared_ptr<TDemoBatch>> next;
    // The first batch is started before the loop so that each iteration can start the following
    // batch before writing its own.
    if (total > 0 && ok)
        next = QtConcurrent::run(generate, qint64(0), std::min(per, total));
    // The last reported percentage is kept in FLastPercent so that Generate can tell whether 100
    // was already reported.
    int& lastPercent = FLastPercent;
    lastPercent = 0;
    const int loadShare = rebuildIndexes ? 95 : 100;  // the rest is the index build
    // At most one batch is being generated at any time, because the next is started only after the
    // previous result was taken. This keeps the serial counters in index order, and the loop does
    // not run for 0 customers.
    for (qint64 first = 0; first < total && ok; first += per) {
        // result() blocks until the worker has finished this batch.
        std::shared_ptr<TDemoBatch> batch = next.result();
        const qint64 following = first + per;
        if (following < total)
            next = QtConcurrent::run(generate, following, std::min(per, total - following));
        // A generation error ends the load before anything of that batch is written.
        if (!batch->Error.isEmpty()) {
            ok = fail(QStringLiteral("Generate"), batch->Error);
            break;
        }
        ok = writeBatch(*batch);
        // The rows are freed on the worker side, not in the writer's time.
        (void)QtConcurrent::run([done = std::move(batch)]() mutable { done.reset(); });
        // With 12000 customers, batches of 5000 and a share of 95, the reports are 39, 79 and 95;
        // the index rebuild and Generate bring it to 100.
        const int percent = int((first + per >= total ? total : first + per) * loadShare / total);
        if (ok && FOptions.Progress && percent != lastPercent) {
            FOptions.Progress(percent);
            lastPercent = percent;
        }
    }
    // After a failure the batch made ahead is waited for, so no worker still uses TImpl or the
    // serial counters once load returns.
    next.waitForFinished();  // a batch made for nothing after a failure
    // Finish ends the loader's work before the indexes are rebuilt.
    FLoad->Finish();

    // After a failure the rollback brings the dropped indexes back. SQLite may sort
    // with a helper thread.
    if (ok && !dropped->isEmpty())
        ok = FLoad->RestoreIndexes(*dropped, &loadError) || fail(QStringLiteral("Indexes"), loadError);
    // AfterLoad runs only when the load and any index rebuild succeeded, and only for loads that
    // began with BeforeLoad.
    if (ok && rebuildIndexes && !FLoad->AfterLoad(&loadError))
        ok = fail(QStringLiteral("Generate"), loadError);
    return ok;
}

