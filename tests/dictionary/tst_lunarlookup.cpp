/*
 * Checks BirthdayFromLunar, which takes an age and a lunar date written as month × 100 + day and
 * returns the solar date of that lunar date in the lunar year the age points to. It reads the
 * calendar table, which fill() loads through TSchemaInstaller::FillCalendar for just the solar
 * years each slot needs, and the expected dates come from TLunarCalendar. A year outside the
 * loaded range, a month-day no lunar month has, and a missing or unconnected data object all give
 * an invalid QDate.
 */
#include <QtTest>

#include "TestDb.h"
#include "core/LunarCalendar.h"
#include "core/QData.h"
#include "core/SchemaInstaller.h"
#include "dictionary/LunarLookup.h"

class TestLunarLookup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void birthday_data();
    void birthday();
    void leapMonthGivesTheEarlierDay_data();
    void leapMonthGivesTheEarlierDay();
    void notConnected();

private:
    bool fill(TQData& d, int fromYear, int toYear);
};

void TestLunarLookup::initTestCase()
{
    TestDb::IsolateHome();
}

bool TestLunarLookup::fill(TQData& d, int fromYear, int toYear)
{
    QString error;
    // On failure the installer's error text is printed before the slot's QVERIFY fails.
    const bool ok = TSchemaInstaller::FillCalendar(d.adocMain(), fromYear, toYear, &error);
    if (!ok)
        qWarning() << error;
    return ok;
}

void TestLunarLookup::birthday_data()
{
    TestDb::AddEngineRows();
}

void TestLunarLookup::birthday()
{
    TQData d;
    QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
    const int thisYear = QDate::currentDate().year();
    // The lunar year of someone 30 years old lies in the solar years (y-30) and (y-29).
    QVERIFY(fill(d, thisYear - 30, thisYear - 29));
    const int lunarYear = thisYear - 30;

    // 1229 falls late in the lunar year and can land in the next solar year, which is why two
    // solar years are loaded.
    for (const int lunar : {815, 101, 1229}) {
        const QDate expected = TLunarCalendar::DateOfLunar(lunarYear, lunar);
        QVERIFY2(expected.isValid(), qPrintable(QString::number(lunar)));
        QCOMPARE(BirthdayFromLunar(&d, 30, lunar), expected);
    }
    // A year the table does not hold, and days no lunar month has.
    QVERIFY(!BirthdayFromLunar(&d, 60, 815).isValid());
    // There is no thirteenth month and no month 0, so 1331 and 0 give no date.
    QVERIFY(!BirthdayFromLunar(&d, 30, 1331).isValid());
    QVERIFY(!BirthdayFromLunar(&d, 30, 0).isValid());
}

void TestLunarLookup::leapMonthGivesTheEarlierDay_data()
{
    TestDb::AddEngineRows();
}

void TestLunarLookup::leapMonthGivesTheEarlierDay()
{
    const int thisYear = QDate::currentDate().year();
    int age = 1;
    // Walks back from age 1 until a lunar year has a leap month; LeapMonth gives 0 for a year
    // without one.
    while (TLunarCalendar::LeapMonth(thisYear - age) == 0)
        ++age;
    const int lunarYear = thisYear - age;
    // Day 5 exists in both the ordinary month and its leap repeat, so both dates below are valid.
    const int lunar = TLunarCalendar::LeapMonth(lunarYear) * 100 + 5;
    const QDate normal = TLunarCalendar::DateOfLunar(lunarYear, lunar, false);
    const QDate leap = TLunarCalendar::DateOfLunar(lunarYear, lunar, true);
    QVERIFY(normal.isValid() && leap.isValid() && normal < leap);

    TQData d;
    QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
    QVERIFY(fill(d, lunarYear, lunarYear + 1));
    // When a leap month repeats the month, the lookup returns the ordinary month's day, the
    // earlier of the two.
    QCOMPARE(BirthdayFromLunar(&d, age, lunar), normal);
}

void TestLunarLookup::notConnected()
{
    TQData d;
    QVERIFY(!BirthdayFromLunar(&d, 30, 815).isValid());
    QVERIFY(!BirthdayFromLunar(nullptr, 30, 815).isValid());
}

QTEST_GUILESS_MAIN(TestLunarLookup)
#include "tst_lunarlookup.moc"
