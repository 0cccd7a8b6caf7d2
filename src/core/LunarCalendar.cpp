/*
 * Converts between solar dates and Chinese lunar dates using a packed word per lunar year. The
 * month lengths and leap month read from each word give the length of every year, and a
 * compile-time table of new-year Julian days is built from these lengths. Resolve binary-searches
 * that table and walks the months of the year it finds, while DateOfLunar walks the same months
 * forward from a new year. The public methods answer 0, false or an invalid date outside the
 * covered years and FirstDay()..LastDay(). The name functions build the month and day labels and
 * the drop-down lists.
 */
#include "core/LunarCalendar.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// The standard Chinese lunar calendar, one entry per lunar year from 1900 to 2100.
//   bits 0–3   leap month (0: the year has none)
//   bits 4–15  months 12 down to 1: a set bit is a 30-day month, a clear one 29 days
//              (month 1 is bit 15, month 12 is bit 4)
//   bit 16     the leap month has 30 days (29 when clear)
// Every month start agrees with the new moon in China's time zone; the leap months
// are those of the official calendar (1917: 2, 1922: 5, 1987: 6, 2033: 11, ...).
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
// There are 201 lunar years, 1900 to 2100.
constexpr int kYearCount = kLastYear - kFirstYear + 1;

// Indexed by lunarYear - kFirstYear and read only through LeapOf, NormalDays and LeapDays.
constexpr std::array<std::uint32_t, kYearCount> kYearInfo = {
    0x04bd8, 0x04ae0, 0x0a570, 0x054d5, 0x0d260, 0x0d950, 0x16554, 0x056a0, 0x09ad0, 0x055d2,  // 1900
    0x04ae0, 0x0a5b6, 0x0a4d0, 0x0d250, 0x1d255, 0x0b540, 0x0d6a0, 0x0ada2, 0x095b0, 0x14977,  // 1910
    0x04970, 0x0a4b0, 0x0b4b5, 0x06a50, 0x06d40, 0x1ab54, 0x02b60, 0x09570, 0x052f2, 0x04970,  // 1920
    0x06566, 0x0d4a0, 0x0ea50, 0x16a95, 0x05ad0, 0x02b60, 0x186e3, 0x092e0, 0x1c8d7, 0x0c950,  // 1930
    0x0d4a0, 0x1d8a6, 0x0b550, 0x056a0, 0x1a5b4, 0x025d0, 0x092d0, 0x0d2b2, 0x0a950, 0x0b557,  // 1940
    0x06ca0, 0x0b550, 0x15355, 0x04da0, 0x0a5b0, 0x14573, 0x052b0, 0x0a9a8, 0x0e950, 0x06aa0,  // 1950
    0x0aea6, 0x0ab50, 0x04b60, 0x0aae4, 0x0a570, 0x05260, 0x0f263, 0x0d950, 0x05b57, 0x056a0,  // 1960
    0x096d0, 0x04dd5, 0x04ad0, 0x0a4d0, 0x0d4d4, 0x0d250, 0x0d558, 0x0b540, 0x0b6a0, 0x195a6,  // 1970
    0x095b0, 0x049b0, 0x0a974, 0x0a4b0, 0x0b27a, 0x06a50, 0x06d40, 0x0af46, 0x0ab60, 0x09570,  // 1980
    0x04af5, 0x04970, 0x064b0, 0x074a3, 0x0ea50, 0x06b58, 0x05ac0, 0x0ab60, 0x096d5, 0x092e0,  // 1990
    0x0c960, 0x0d954, 0x0d4a0, 0x0da50, 0x07552, 0x056a0, 0x0abb7, 0x025d0, 0x092d0, 0x0cab5,  // 2000
    0x0a950, 0x0b4a0, 0x0baa4, 0x0ad50, 0x055d9, 0x04ba0, 0x0a5b0, 0x15176, 0x052b0, 0x0a930,  // 2010
    0x07954, 0x06aa0, 0x0ad50, 0x05b52, 0x04b60, 0x0a6e6, 0x0a4e0, 0x0d260, 0x0ea65, 0x0d530,  // 2020
    0x05aa0, 0x076a3, 0x096d0, 0x04afb, 0x04ad0, 0x0a4d0, 0x1d0b6, 0x0d250, 0x0d520, 0x0dd45,  // 2030
    0x0b5a0, 0x056d0, 0x055b2, 0x049b0, 0x0a577, 0x0a4b0, 0x0aa50, 0x1b255, 0x06d20, 0x0ada0,  // 2040
    0x14b63, 0x09370, 0x049f8, 0x04970, 0x064b0, 0x168a6, 0x0ea50, 0x06b20, 0x1a6c4, 0x0aae0,  // 2050
    0x092e0, 0x0d2e3, 0x0c960, 0x0d557, 0x0d4a0, 0x0da50, 0x05d55, 0x056a0, 0x0a6d0, 0x055d4,  // 2060
    0x052d0, 0x0a9b8, 0x0a950, 0x0b4a0, 0x0b6a6, 0x0ad50, 0x055a0, 0x0aba4, 0x0a5b0, 0x052b0,  // 2070
    0x0b273, 0x06930, 0x07337, 0x06aa0, 0x0ad50, 0x14b55, 0x04b60, 0x0a570, 0x054e4, 0x0d160,  // 2080
    0x0e968, 0x0d520, 0x0daa0, 0x16aa6, 0x056d0, 0x04ae0, 0x0a9d4, 0x0a2d0, 0x0d150, 0x0f252,  // 2090
    0x0d520,                                                                                    // 2100
};

// Info indexes the array without a bounds check, so every helper below expects a covered year. The
// public methods test IsCovered, or the range of dates, before calling them.
constexpr bool IsCovered(int lunarYear) { return lunarYear >= kFirstYear && lunarYear <= kLastYear; }

constexpr std::uint32_t Info(int lunarYear) { return kYearInfo[static_cast<std::size_t>(lunarYear - kFirstYear)]; }

constexpr int LeapOf(int lunarYear) { return static_cast<int>(Info(lunarYear) & 0xfu); }

// Shifting 0x10000 right by the month picks that month's bit: month 1 tests 0x8000 and month 12
// tests 0x10. The month must be 1 to 12.
constexpr int NormalDays(int lunarYear, int month) { return (Info(lunarYear) & (0x10000u >> month)) ? 30 : 29; }

// A year without a leap month adds 0, so YearDays can always add this value.
constexpr int LeapDays(int lunarYear) {
    if (LeapOf(lunarYear) == 0) return 0;
    return (Info(lunarYear) & 0x10000u) ? 30 : 29;
}

// A year has 12 or 13 months of 29 or 30 days, so it lasts from 348 to 390 days.
constexpr int YearDays(int lunarYear) {
    int days = LeapDays(lunarYear);
    for (int month = 1; month <= 12; ++month) days += NormalDays(lunarYear, month);
    return days;
}

// Lunar new year 1900 fell on 1900-01-31.
constexpr qint64 kFirstNewYearJd = 2415051;
// Days from lunar new year 1900 to 1901-01-01.
constexpr qint64 kDaysBeforeFirstDay = 335;

// Julian day of each lunar new year from 1900 to 2101, computed once.
struct TYearStarts {
    // FStart[i] is the new year of lunar year 1900 + i. The extra last entry is the new year of
    // 2101: it closes the range of year 2100 for Resolve and serves SpringFestival(2101).
    std::array<qint64, kYearCount + 1> FStart{};
    // Being constexpr, the whole table is computed while compiling, and kYearStarts needs no
    // run-time initialisation.
    constexpr TYearStarts() {
        qint64 jd = kFirstNewYearJd;
        for (int i = 0; i < kYearCount; ++i) {
            FStart[static_cast<std::size_t>(i)] = jd;
            jd += YearDays(kFirstYear + i);
        }
        FStart[kYearCount] = jd;
    }
};

constexpr TYearStarts kYearStarts;

// A wrong length in the first year's word would shift every later new year, so the build fails
// here instead.
static_assert(kYearStarts.FStart[1] == kFirstNewYearJd + kDaysBeforeFirstDay + 49,
              "lunar new year 1901 must fall on 1901-02-19");

struct TLunarDay {
    int FYear = 0;
    int FMonth = 0;
    int FDay = 0;
    bool FLeap = false;
};

// The lunar day of a solar day; FYear is 0 outside 1901-01-01..2100-12-31.
// Days before 1901-02-19 belong to lunar year 1900: 1901-01-01 is the 11th of its
// month 11 (29 days), followed by its month 12 (30 days).
TLunarDay Resolve(const QDate& date) {
    TLunarDay result;
    // Invalid and out-of-range dates return the zero TLunarDay, which the public methods turn into
    // 0, false or no month.
    if (!date.isValid() || date < TLunarCalendar::FirstDay() || date > TLunarCalendar::LastDay()) return result;
    const qint64 jd = date.toJulianDay();
    // The last new year not after the day.
    const auto next = std::upper_bound(kYearStarts.FStart.begin(), kYearStarts.FStart.end(), jd);
    const auto index = static_cast<int>(next - kYearStarts.FStart.begin()) - 1;
    const int year = kFirstYear + index;
    // n counts days from the new year, starting at 0, so the day in a month is n + 1.
    qint64 n = jd - kYearStarts.FStart[static_cast<std::size_t>(index)];
    const int leap = LeapOf(year);
    // A leap month follows the normal month with its number. Its days are tested right after that
    // month's days are used up, and a day found there is reported with that month number and FLeap
    // true.
    for (int month = 1; month <= 12; ++month) {
        const int days = NormalDays(year, month);
        if (n < days) {
            result = {year, month, static_cast<int>(n) + 1, false};
            return result;
        }
        n -= days;
        if (month == leap) {
            const int leapDays = LeapDays(year);
            if (n < leapDays) {
                result = {year, month, static_cast<int>(n) + 1, true};
                return result;
            }
            n -= leapDays;
        }
    }
    return result;  // not reached: the year starts bound the day
}

}  // namespace

QDate TLunarCalendar::FirstDay() { return QDate(1901, 1, 1); }

QDate TLunarCalendar::LastDay() { return QDate(2100, 12, 31); }

int TLunarCalendar::LunarOfDate(const QDate& date) {
    const TLunarDay day = Resolve(date);
    // For example, month 11 day 5 gives 1105, and any day outside the range gives 0.
    return day.FYear == 0 ? 0 : day.FMonth * 100 + day.FDay;
}

int TLunarCalendar::LunarYearOfDate(const QDate& date) { return Resolve(date).FYear; }

bool TLunarCalendar::InLeapMonth(const QDate& date) { return Resolve(date).FLeap; }

// Uncovered years answer 0, the same as a year without a leap month.
int TLunarCalendar::LeapMonth(int lunarYear) { return IsCovered(lunarYear) ? LeapOf(lunarYear) : 0; }

int TLunarCalendar::MonthDays(int lunarYear, int month, bool leap) {
    if (!IsCovered(lunarYear) || month < 1 || month > 12) return 0;
    // Asking for the leap version of a month that is not the year's leap month gives 0.
    // DateOfLunar relies on this to refuse such dates.
    if (leap) return LeapOf(lunarYear) == month ? LeapDays(lunarYear) : 0;
    return NormalDays(lunarYear, month);
}

QDate TLunarCalendar::SpringFestival(int lunarYear) {
    // Also accepts 2101 through FStart's extra entry. There is no FirstDay check, so 1900 gives
    // its new year of 1900-01-31.
    if (lunarYear < kFirstYear || lunarYear > kLastYear + 1) return {};
    return QDate::fromJulianDay(kYearStarts.FStart[static_cast<std::size_t>(lunarYear - kFirstYear)]);
}

// For example, lunarDate 1215 splits into month 12, day 15. The MonthDays check rejects a bad
// month or day, an uncovered year and a missing leap month, so FStart below is indexed only for
// covered years.
QDate TLunarCalendar::DateOfLunar(int lunarYear, int lunarDate, bool leap) {
    const int month = lunarDate / 100;
    const int day = lunarDate % 100;
    if (day < 1 || day > MonthDays(lunarYear, month, leap)) return {};
    qint64 jd = kYearStarts.FStart[static_cast<std::size_t>(lunarYear - kFirstYear)];
    const int leapMonth = LeapOf(lunarYear);
    // Adds every month before the target, plus the leap month right after its normal month when it
    // is one of them.
    for (int m = 1; m < month; ++m) {
        jd += NormalDays(lunarYear, m);
        if (m == leapMonth) jd += LeapDays(lunarYear);
    }
    // A leap month begins after its normal month of the same number, so that month's days are
    // skipped too.
    if (leap) jd += NormalDays(lunarYear, month);
    const QDate result = QDate::fromJulianDay(jd + day - 1);
    // Early days of lunar 1900 fall before 1901-01-01 and late days of lunar 2100 fall after
    // 2100-12-31, so both are refused.
    if (result < FirstDay() || result > LastDay()) return {};
    return result;
}

// ---------------------------------------------------------------------------
// names

namespace {
// Holds the digits 1 to 10, so digitName expects n from 1 to 10.
const char16_t* const kDigitNames = u"一二三四五六七八九十";

QString digitName(int n)
{
    return QString(QChar(kDigitNames[n - 1]));
}
}  // namespace

QString TLunarCalendar::MonthName(int month)
{
    if (month < 1 || month > 12)
        return QString();
    // Months 1 to 10 have two-character names. Two spaces stand in for the missing third wide
    // character so that every name takes the same width as 十一月.
    if (month == 1)
        return QStringLiteral("  正月");
    if (month <= 10)
        return QStringLiteral("  ") + digitName(month) + QStringLiteral("月");
    return QStringLiteral("十") + digitName(month - 10) + QStringLiteral("月");
}

QString TLunarCalendar::DayName(int day)
{
    if (day < 1 || day > 30)
        return QString();
    // Days 1–10 are 初 plus a digit, 11–19 十 plus a digit, 20 is 二十, 21–29 廿 plus a digit, and 30
    // is 三十. For example, 14 gives 十四 and 25 gives 廿五.
    if (day <= 10)
        return QStringLiteral("初") + digitName(day);
    if (day < 20)
        return QStringLiteral("十") + digitName(day - 10);
    if (day == 20)
        return QStringLiteral("二十");
    if (day < 30)
        return QStringLiteral("廿") + digitName(day - 20);
    return QStringLiteral("三十");
}

QStringList TLunarCalendar::MonthItems()
{
    // The blank first item puts each month or day at the index equal to its number, with 0 meaning
    // none. The number is zero-padded, so 3 gives "03-  三月".
    QStringList items{QString()};
    for (int m = 1; m <= 12; ++m)
        items << QStringLiteral("%1-").arg(m, 2, 10, QLatin1Char('0')) + MonthName(m);
    return items;
}

QStringList TLunarCalendar::DayItems()
{
    QStringList items{QString()};
    for (int d = 1; d <= 30; ++d)
        items << QStringLiteral("%1-").arg(d, 2, 10, QLatin1Char('0')) + DayName(d);
    return items;
}
