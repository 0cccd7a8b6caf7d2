/*
 * Checks TLunarCalendar, which turns a Gregorian date into a lunar date coded as month × 100 + day
 * (1111 is the 11th of month 11), with a separate lunar year and a leap-month flag, and turns it
 * back. Table rows pin known new years, festivals, leap months, month lengths and the two ends of
 * the covered range, 1901-01-01 to 2100-12-31. Outside that range, or for an invalid date, the
 * calls give 0, false or an invalid QDate. Two sweeps then walk every day of the range: one checks
 * that the lunar date moves on consistently, the other that DateOfLunar undoes LunarOfDate.
 */
#include <QtTest>

#include "core/LunarCalendar.h"

using namespace Qt::StringLiterals;

// QtTest runs each private slot as a test; a slot named X_data fills a table whose rows are fed
// one by one to slot X, which reads them with QFETCH.
class TestLunarCalendar : public QObject {
    Q_OBJECT

private slots:
    void lunarItems();
    void springFestival_data();
    void springFestival();
    void springFestivalOutsideRange();
    void lunarOfDate_data();
    void lunarOfDate();
    void leapMonth_data();
    void leapMonth();
    void leapMonthFirstDay_data();
    void leapMonthFirstDay();
    void dayBeforeSpringFestival_data();
    void dayBeforeSpringFestival();
    void boundaries_data();
    void boundaries();
    void monthDays_data();
    void monthDays();
    void dateOfLunar_data();
    void dateOfLunar();
    void sweepAdvancesDayByDay();
    void sweepRoundTrip();
};

void TestLunarCalendar::springFestival_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("date");
    // Lunar new year 1900 falls before FirstDay, so this row only checks SpringFestival itself;
    // the guard in springFestival skips the lunar checks.
    QTest::newRow("1900") << 1900 << QDate(1900, 1, 31);
    QTest::newRow("1901") << 1901 << QDate(1901, 2, 19);
    QTest::newRow("1912") << 1912 << QDate(1912, 2, 18);
    QTest::newRow("1949") << 1949 << QDate(1949, 1, 29);
    QTest::newRow("1954 new moon before midnight") << 1954 << QDate(1954, 2, 3);
    QTest::newRow("1976") << 1976 << QDate(1976, 1, 31);
    QTest::newRow("1985") << 1985 << QDate(1985, 2, 20);
    QTest::newRow("2000") << 2000 << QDate(2000, 2, 5);
    QTest::newRow("2006") << 2006 << QDate(2006, 1, 29);
    QTest::newRow("2008") << 2008 << QDate(2008, 2, 7);
    QTest::newRow("2020") << 2020 << QDate(2020, 1, 25);
    QTest::newRow("2023") << 2023 << QDate(2023, 1, 22);
    QTest::newRow("2024") << 2024 << QDate(2024, 2, 10);
    QTest::newRow("2025") << 2025 << QDate(2025, 1, 29);
    QTest::newRow("2026") << 2026 << QDate(2026, 2, 17);
    QTest::newRow("2027 new moon before midnight") << 2027 << QDate(2027, 2, 6);
    QTest::newRow("2030 new moon after midnight") << 2030 << QDate(2030, 2, 3);
    QTest::newRow("2033") << 2033 << QDate(2033, 1, 31);
    QTest::newRow("2050") << 2050 << QDate(2050, 1, 23);
    QTest::newRow("2100") << 2100 << QDate(2100, 2, 9);
    // SpringFestival still answers for 2101 because this date ends lunar year 2100, but it lies
    // after LastDay, so only the date is compared.
    QTest::newRow("2101 (end of 2100)") << 2101 << QDate(2101, 1, 29);
}

void TestLunarCalendar::springFestival() {
    QFETCH(int, year);
    QFETCH(QDate, date);
    QCOMPARE(TLunarCalendar::SpringFestival(year), date);
    // The lunar checks run only inside the covered range, since LunarOfDate gives 0 outside it
    // (see boundaries).
    if (date <= TLunarCalendar::LastDay() && date >= TLunarCalendar::FirstDay()) {
        // 101 is month 1, day 1: the festival day must decode as the first day of the lunar year
        // it names, and not as a leap month.
        QCOMPARE(TLunarCalendar::LunarOfDate(date), 101);
        QCOMPARE(TLunarCalendar::LunarYearOfDate(date), year);
        QVERIFY(!TLunarCalendar::InLeapMonth(date));
    }
}

void TestLunarCalendar::springFestivalOutsideRange() {
    QVERIFY(!TLunarCalendar::SpringFestival(1899).isValid());
    QVERIFY(!TLunarCalendar::SpringFestival(2102).isValid());
    QVERIFY(!TLunarCalendar::SpringFestival(0).isValid());
}

void TestLunarCalendar::lunarOfDate_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("lunar");
    QTest::addColumn<int>("lunarYear");
    // The first covered day falls in the middle of lunar year 1900, on the 11th of month 11, so
    // the table really starts partway through a year.
    QTest::newRow("first day: 11th of month 11") << QDate(1901, 1, 1) << 1111 << 1900;
    QTest::newRow("last day of month 11 of 1900") << QDate(1901, 1, 19) << 1129 << 1900;
    QTest::newRow("first day of month 12 of 1900") << QDate(1901, 1, 20) << 1201 << 1900;
    // Month 12 of 1900 has 30 days here; the next day, 1901-02-19, is the 1901 new year from
    // springFestival_data, so the two tables agree.
    QTest::newRow("last day of lunar 1900") << QDate(1901, 2, 18) << 1230 << 1900;
    QTest::newRow("founding day 1949") << QDate(1949, 10, 1) << 810 << 1949;
    QTest::newRow("1999-01-17 new moon before midnight") << QDate(1999, 1, 17) << 1201 << 1998;
    QTest::newRow("2000-01-01") << QDate(2000, 1, 1) << 1125 << 1999;
    QTest::newRow("2006-01-01") << QDate(2006, 1, 1) << 1202 << 2005;
    QTest::newRow("2008-08-08") << QDate(2008, 8, 8) << 708 << 2008;
    QTest::newRow("2012-08-17 new moon before midnight") << QDate(2012, 8, 17) << 701 << 2012;
    QTest::newRow("2018-11-07 new moon after midnight") << QDate(2018, 11, 7) << 930 << 2018;
    QTest::newRow("mid-autumn 2023") << QDate(2023, 9, 29) << 815 << 2023;
    QTest::newRow("dragon boat 2024") << QDate(2024, 6, 10) << 505 << 2024;
    QTest::newRow("mid-autumn 2024") << QDate(2024, 9, 17) << 815 << 2024;
    QTest::newRow("2060-04-30 new moon in the evening") << QDate(2060, 4, 30) << 401 << 2060;
    // The last covered day is day 1 of month 12, so lunar year 2100 is cut off before it ends.
    QTest::newRow("last day: month 12 of 2100 begins") << QDate(2100, 12, 31) << 1201 << 2100;
}

void TestLunarCalendar::lunarOfDate() {
    QFETCH(QDate, date);
    QFETCH(int, lunar);
    QFETCH(int, lunarYear);
    QCOMPARE(TLunarCalendar::LunarOfDate(date), lunar);
    QCOMPARE(TLunarCalendar::LunarYearOfDate(date), lunarYear);
}

void TestLunarCalendar::leapMonth_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("leap");
    // LeapMonth gives the number of the month that the leap month repeats, or 0 when the year has
    // none; 1900 answers 8 even though most of that year lies before FirstDay.
    QTest::newRow("1900") << 1900 << 8;
    QTest::newRow("1903") << 1903 << 5;
    QTest::newRow("1917") << 1917 << 2;
    QTest::newRow("1922") << 1922 << 5;
    QTest::newRow("1987") << 1987 << 6;
    QTest::newRow("2000 none") << 2000 << 0;
    QTest::newRow("2012") << 2012 << 4;
    QTest::newRow("2014") << 2014 << 9;
    QTest::newRow("2017") << 2017 << 6;
    QTest::newRow("2020") << 2020 << 4;
    QTest::newRow("2023") << 2023 << 2;
    QTest::newRow("2024 none") << 2024 << 0;
    QTest::newRow("2025") << 2025 << 6;
    QTest::newRow("2033") << 2033 << 11;
    QTest::newRow("2099") << 2099 << 2;
    QTest::newRow("2100 none") << 2100 << 0;
    // Years outside 1900–2100 give 0, the same as a year without a leap month.
    QTest::newRow("before range") << 1899 << 0;
    QTest::newRow("after range") << 2101 << 0;
}

void TestLunarCalendar::leapMonth() {
    QFETCH(int, year);
    QFETCH(int, leap);
    QCOMPARE(TLunarCalendar::LeapMonth(year), leap);
}

void TestLunarCalendar::leapMonthFirstDay_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("lunar");
    QTest::addColumn<int>("dayBeforeLunar");
    // Each row gives the first day of a leap month, its coded value (day 1 of the repeated month)
    // and the coded value of the day before, which must be day 29 or 30 of the ordinary month of
    // the same number.
    QTest::newRow("1903 leap 5") << QDate(1903, 6, 25) << 501 << 529;
    QTest::newRow("2017 leap 6") << QDate(2017, 7, 23) << 601 << 629;
    QTest::newRow("2020 leap 4") << QDate(2020, 5, 23) << 401 << 430;
    QTest::newRow("2023 leap 2") << QDate(2023, 3, 22) << 201 << 230;
    QTest::newRow("2025 leap 6") << QDate(2025, 7, 25) << 601 << 630;
    QTest::newRow("2033 leap 11") << QDate(2033, 12, 22) << 1101 << 1130;
}

// A leap month starts on day 1 with the number of the month it follows.
void TestLunarCalendar::leapMonthFirstDay() {
    QFETCH(QDate, date);
    QFETCH(int, lunar);
    QFETCH(int, dayBeforeLunar);
    QCOMPARE(TLunarCalendar::LunarOfDate(date), lunar);
    QVERIFY(TLunarCalendar::InLeapMonth(date));
    QCOMPARE(TLunarCalendar::LunarOfDate(date.addDays(-1)), dayBeforeLunar);
    QVERIFY(!TLunarCalendar::InLeapMonth(date.addDays(-1)));
    const int month = lunar / 100;
    // MonthDays with leap = true gives the length of the leap month, so adding it to its first day
    // must land on day 1 of the next month.
    const int leapDays = TLunarCalendar::MonthDays(TLunarCalendar::LunarYearOfDate(date), month, true);
    const QDate after = date.addDays(leapDays);
    // Example for 2020: leap month 4 starts on 2020-05-23 and has 29 days, so 2020-05-23 + 29 =
    // 2020-06-21, which must decode as 501.
    QCOMPARE(TLunarCalendar::LunarOfDate(after), (month + 1) * 100 + 1);
    QVERIFY(!TLunarCalendar::InLeapMonth(after));
}

void TestLunarCalendar::dayBeforeSpringFestival_data() {
    QTest::addColumn<int>("year");
    // Samples every seventh year from 1902 up to 2098 (29 rows, named by the year), then adds 2024
    // and 2033 by hand.
    for (int year = 1902; year <= 2100; year += 7) QTest::addRow("%d", year) << year;
    QTest::newRow("2024") << 2024;
    QTest::newRow("2033") << 2033;
}

void TestLunarCalendar::dayBeforeSpringFestival() {
    QFETCH(int, year);
    // The day before each lunar new year is the last day of the previous lunar year.
    const QDate eve = TLunarCalendar::SpringFestival(year).addDays(-1);
    const int lunar = TLunarCalendar::LunarOfDate(eve);
    QVERIFY2(lunar == 1229 || lunar == 1230, qPrintable(QString::number(lunar)));
    // The day number on the eve must equal the length of month 12 of the year before, which proves
    // the eve is the last day of that month and not earlier.
    QCOMPARE(lunar % 100, TLunarCalendar::MonthDays(year - 1, 12));
    QCOMPARE(TLunarCalendar::LunarYearOfDate(eve), year - 1);
    // In these years the month that ends the year is never the leap month.
    QVERIFY(!TLunarCalendar::InLeapMonth(eve));
}

void TestLunarCalendar::boundaries_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("covered");
    // 1900-12-31 lies just before FirstDay and 2101-01-01 just after LastDay; both must count as
    // outside the range.
    QTest::newRow("1900-12-31") << QDate(1900, 12, 31) << false;
    QTest::newRow("1901-01-01") << QDate(1901, 1, 1) << true;
    // 2005-12-31 and 2006-01-01 sit on either side of a year change inside the range and must both
    // be covered.
    QTest::newRow("2005-12-31") << QDate(2005, 12, 31) << true;
    QTest::newRow("2006-01-01") << QDate(2006, 1, 1) << true;
    QTest::newRow("2100-12-31") << QDate(2100, 12, 31) << true;
    QTest::newRow("2101-01-01") << QDate(2101, 1, 1) << false;
    // A default-constructed QDate is invalid and must be treated like a date outside the range.
    QTest::newRow("invalid date") << QDate() << false;
}

void TestLunarCalendar::boundaries() {
    QFETCH(QDate, date);
    QFETCH(bool, covered);
    const int lunar = TLunarCalendar::LunarOfDate(date);
    // LunarOfDate and LunarYearOfDate return 0 exactly when a date is not covered, so a nonzero
    // result is the coverage test.
    QCOMPARE(lunar != 0, covered);
    QCOMPARE(TLunarCalendar::LunarYearOfDate(date) != 0, covered);
    if (!covered) QVERIFY(!TLunarCalendar::InLeapMonth(date));
    // The fixed ends of the range are checked in every row, since the springFestival and sweep
    // tests rely on them.
    QCOMPARE(TLunarCalendar::FirstDay(), QDate(1901, 1, 1));
    QCOMPARE(TLunarCalendar::LastDay(), QDate(2100, 12, 31));
}

void TestLunarCalendar::monthDays_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<bool>("leap");
    QTest::addColumn<int>("days");
    QTest::newRow("1900 month 11") << 1900 << 11 << false << 29;
    QTest::newRow("1900 month 12") << 1900 << 12 << false << 30;
    QTest::newRow("2020 month 4") << 2020 << 4 << false << 30;
    QTest::newRow("2020 leap 4") << 2020 << 4 << true << 29;
    QTest::newRow("2023 leap 2") << 2023 << 2 << true << 29;
    // 2020 repeats month 4, not month 5, so asking for a leap month 5 gives 0 days rather than an
    // error.
    QTest::newRow("2020 no leap 5") << 2020 << 5 << true << 0;
    QTest::newRow("2024 no leap") << 2024 << 1 << true << 0;
    // Month numbers outside 1–12 and years outside the table also give 0.
    QTest::newRow("month 0") << 2024 << 0 << false << 0;
    QTest::newRow("month 13") << 2024 << 13 << false << 0;
    QTest::newRow("year 1899") << 1899 << 1 << false << 0;
    QTest::newRow("year 2101") << 2101 << 1 << false << 0;
}

void TestLunarCalendar::monthDays() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(bool, leap);
    QFETCH(int, days);
    QCOMPARE(TLunarCalendar::MonthDays(year, month, leap), days);
}

void TestLunarCalendar::dateOfLunar_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("lunar");
    QTest::addColumn<bool>("leap");
    QTest::addColumn<QDate>("date");
    QTest::newRow("first day") << 1900 << 1111 << false << QDate(1901, 1, 1);
    // 1110 would be 1900-12-31, one day before FirstDay, so no date can be returned.
    QTest::newRow("before first day") << 1900 << 1110 << false << QDate();
    QTest::newRow("new year 2024") << 2024 << 101 << false << QDate(2024, 2, 10);
    // Month 4 of 2020 starts 2020-04-23 and has 30 days, so the leap month 4 starts 30 days later
    // on 2020-05-23, and after its 29 days month 5 starts on 2020-06-21.
    QTest::newRow("2020 month 4 day 1") << 2020 << 401 << false << QDate(2020, 4, 23);
    QTest::newRow("2020 leap 4 day 1") << 2020 << 401 << true << QDate(2020, 5, 23);
    QTest::newRow("2020 month 5 day 1") << 2020 << 501 << false << QDate(2020, 6, 21);
    // Leap month 4 of 2020 has only 29 days, so a day 30 in it is rejected.
    QTest::newRow("day 30 of a short month") << 2020 << 430 << true << QDate();
    QTest::newRow("no such leap month") << 2024 << 401 << true << QDate();
    // 100 decodes as month 1, day 0, which does not exist.
    QTest::newRow("day 0") << 2024 << 100 << false << QDate();
    QTest::newRow("last day") << 2100 << 1201 << false << QDate(2100, 12, 31);
    // 1202 would be 2101-01-01, beyond LastDay.
    QTest::newRow("after last day") << 2100 << 1202 << false << QDate();
    QTest::newRow("year outside") << 2101 << 101 << false << QDate();
}

void TestLunarCalendar::dateOfLunar() {
    QFETCH(int, year);
    QFETCH(int, lunar);
    QFETCH(bool, leap);
    QFETCH(QDate, date);
    QCOMPARE(TLunarCalendar::DateOfLunar(year, lunar, leap), date);
}

// Over the whole range the lunar date moves on by one day each day, except that a new
// month starts at day 1 after a 29th or 30th; the month number moves on by one, or stays
// when a leap month begins, and the year changes exactly when month 1 begins.
void TestLunarCalendar::sweepAdvancesDayByDay() {
    // The walk starts from the first covered day's values and compares each later day with the day
    // before it.
    int prev = TLunarCalendar::LunarOfDate(TLunarCalendar::FirstDay());
    int prevYear = TLunarCalendar::LunarYearOfDate(TLunarCalendar::FirstDay());
    bool prevLeap = TLunarCalendar::InLeapMonth(TLunarCalendar::FirstDay());
    int leapMonthsSeen = 0;
    for (QDate d = TLunarCalendar::FirstDay().addDays(1); d <= TLunarCalendar::LastDay(); d = d.addDays(1)) {
        const int cur = TLunarCalendar::LunarOfDate(d);
        const int year = TLunarCalendar::LunarYearOfDate(d);
        const bool leap = TLunarCalendar::InLeapMonth(d);
        const int month = cur / 100;
        const int day = cur % 100;
        const int prevMonth = prev / 100;
        const int prevDay = prev % 100;
        const QString where = d.toString(Qt::ISODate) + " " + QString::number(prev) + " -> " + QString::number(cur);
        // Every covered day must decode to a month from 1 to 12 and a day from 1 to 30.
        QVERIFY2(month >= 1 && month <= 12 && day >= 1 && day <= 30, qPrintable(where));
        if (day != 1) {
            // Within a month the coded value grows by exactly 1 and the year and leap flag stay
            // the same.
            QVERIFY2(cur == prev + 1 && year == prevYear && leap == prevLeap, qPrintable(where));
        } else {
            QVERIFY2(prevDay == 29 || prevDay == 30, qPrintable(where));
            // The leap case is tested before the month 1 case, so a new month is first checked for
            // repeating its month number.
            if (leap) {
                ++leapMonthsSeen;
                QVERIFY2(month == prevMonth && !prevLeap && year == prevYear, qPrintable(where));
                // The month seen repeating must be the one LeapMonth reports for that lunar year.
                QCOMPARE(TLunarCalendar::LeapMonth(year), month);
            } else if (month == 1) {
                QVERIFY2(prevMonth == 12 && year == prevYear + 1, qPrintable(where));
                // A new month 1 must start a new year, and that day must be the one SpringFestival
                // gives for it.
                QCOMPARE(TLunarCalendar::SpringFestival(year), d);
            } else {
                QVERIFY2(month == prevMonth + 1 && year == prevYear, qPrintable(where));
            }
        }
        prev = cur;
        prevYear = year;
        prevLeap = leap;
    }
    // The last covered day, 2100-12-31, belongs to lunar year 2100, as lunarOfDate_data also
    // states.
    QCOMPARE(prevYear, 2100);
    // Seven leap months in every nineteen years: 73 or 74 in two centuries.
    QVERIFY2(leapMonthsSeen >= 73 && leapMonthsSeen <= 74, qPrintable(QString::number(leapMonthsSeen)));
}

// DateOfLunar is the inverse of LunarOfDate for every day of the range.
void TestLunarCalendar::sweepRoundTrip() {
    // Walks about 73,000 days, one DateOfLunar call each, and names the first day that does not
    // come back.
    for (QDate d = TLunarCalendar::FirstDay(); d <= TLunarCalendar::LastDay(); d = d.addDays(1)) {
        const QDate back = TLunarCalendar::DateOfLunar(TLunarCalendar::LunarYearOfDate(d), TLunarCalendar::LunarOfDate(d),
                                                       TLunarCalendar::InLeapMonth(d));
        QVERIFY2(back == d, qPrintable(d.toString(Qt::ISODate)));
    }
}

void TestLunarCalendar::lunarItems()
{
    const QStringList months = TLunarCalendar::MonthItems();
    // Both lists have an empty entry at index 0, so a month or day number can be used directly as
    // the index.
    QCOMPARE(months.size(), 13);
    QCOMPARE(months.at(0), QString());
    // Each label is the two-digit number, a dash and the name; months with one- or two-character
    // names are padded with spaces to the width of the three-character names.
    QCOMPARE(months.at(1), u"01-  正月"_s);
    QCOMPARE(months.at(2), u"02-  二月"_s);
    QCOMPARE(months.at(10), u"10-  十月"_s);
    QCOMPARE(months.at(11), u"11-十一月"_s);
    QCOMPARE(months.at(12), u"12-十二月"_s);

    const QStringList days = TLunarCalendar::DayItems();
    QCOMPARE(days.size(), 31);
    QCOMPARE(days.at(0), QString());
    QCOMPARE(days.at(1), u"01-初一"_s);
    QCOMPARE(days.at(9), u"09-初九"_s);
    QCOMPARE(days.at(10), u"10-初十"_s);
    QCOMPARE(days.at(11), u"11-十一"_s);
    QCOMPARE(days.at(19), u"19-十九"_s);
    QCOMPARE(days.at(20), u"20-二十"_s);
    // Days 21 to 29 use 廿 for twenty, while day 20 and day 30 keep their full names.
    QCOMPARE(days.at(21), u"21-廿一"_s);
    QCOMPARE(days.at(29), u"29-廿九"_s);
    QCOMPARE(days.at(30), u"30-三十"_s);

    // Indexes outside the lists give an empty string instead of failing.
    QCOMPARE(TLunarCalendar::MonthName(0), QString());
    QCOMPARE(TLunarCalendar::DayName(31), QString());
}

// QTEST_APPLESS_MAIN builds a main without an application object; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestLunarCalendar)
#include "tst_lunarcalendar.moc"
