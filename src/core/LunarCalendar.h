#pragma once
#include <QDate>
#include <QStringList>

// The Chinese lunar calendar from 1901 to 2100.
// A lunar date is the integer month * 100 + day (month 1–12, day 1–30); 0 is none.
// A day in a leap month carries the number of the month it follows.
class TLunarCalendar {
public:
    static QDate FirstDay();  // 1901-01-01
    static QDate LastDay();   // 2100-12-31
    // Lunar date of a solar day; 0 outside FirstDay()..LastDay().
    static int LunarOfDate(const QDate& date);
    // Lunar year the solar day falls in (the year changes at the Spring Festival); 0 outside.
    static int LunarYearOfDate(const QDate& date);
    // True when the solar day lies in a leap month; false outside FirstDay()..LastDay().
    static bool InLeapMonth(const QDate& date);
    // Leap month of a lunar year (0 when none); 0 outside the covered years.
    static int LeapMonth(int lunarYear);
    // Days (29 or 30) of a month of a lunar year, or of its leap month when leap is true;
    // 0 when the year is not covered or has no such month.
    static int MonthDays(int lunarYear, int month, bool leap = false);
    // Solar date of the first day of a lunar year (the Spring Festival).
    // Known for the lunar years 1900 to 2101; an invalid date otherwise.
    static QDate SpringFestival(int lunarYear);
    // Solar date of a lunar date (month * 100 + day) in a lunar year, in its leap month
    // when leap is true; an invalid date when there is no such day or it lies outside
    // FirstDay()..LastDay().
    static QDate DateOfLunar(int lunarYear, int lunarDate, bool leap = false);

    // Month and day names: 1 → "  正月", 11 → "十一月"; 1 → "初一", 21 → "廿一".
    static QString MonthName(int month);
    static QString DayName(int day);
    // The items of the lunar drop-downs: a blank entry, then "01-  正月" … "12-十二月";
    // a blank entry, then "01-初一" … "30-三十".
    static QStringList MonthItems();
    static QStringList DayItems();
};
