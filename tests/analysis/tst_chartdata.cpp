/*
 * Tests the analysis chart helpers without drawing a chart. FromResult and FromMatrix turn a
 * loaded TDataSet into series of labelled points. MarkText and the Format functions produce the
 * point texts, TChartPaging splits the points into pages, and ResultGroupColumns and
 * PointsPerPageFor pick counts. Inputs are built in memory with Rowsets::Make and loaded through
 * DataSetLib::LoadRowset. render flattens the series into "title: label=value; …" lines so each
 * chart compares as one list.
 */
#include "Rowsets.h"
#include "TestDb.h"
#include "analysis/ChartData.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"

#include <QTest>

// Registers the types so QTest data columns can carry them.
Q_DECLARE_METATYPE(TRowset)
Q_DECLARE_METATYPE(QList<TRowsetType>)

namespace {

using Rowsets::Make;
using Rowsets::N;
using T = TRowsetType;

// A null variant used for NULL cells in the rows given to Make.
const QVariant null;

// Every series as "title: label=value; …".
QStringList render(const QList<TChartSeries>& series)
{
    // Each grouping value in a label is preceded by a blank, so "男 VIP" appears as " 男 VIP" and
    // "数量:  男 VIP=3" has two spaces after the colon.
    QStringList lines;
    for (const TChartSeries& s : series) {
        QStringList points;
        for (const TChartPoint& p : s.Points)
            points << p.Label + QLatin1Char('=') + QString::number(p.Value);
        lines << s.Title + QStringLiteral(": ") + points.join(QStringLiteral("; "));
    }
    return lines;
}

}  // namespace

// The series, marks and pages of the analysis charts, without a chart.
class TestChartData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void fromResult_data()
    {
        QTest::addColumn<TRowset>("source");
        QTest::addColumn<int>("groupColumns");
        QTest::addColumn<bool>("ignoreEmpty");
        QTest::addColumn<QStringList>("expected");

        // The rows contain a NULL amount, an empty sex, and a row with both grouping values NULL.
        const TRowset sexType = Make({"性别", "类型", "数量", "累计金额"}, {T::Text, T::Text, T::Integer, T::Float},
                                       {{"男", "VIP", N(3), 150.5},
                                        {"女", "VIP", N(1), null},
                                        {"", "普通", N(2), 20.0},
                                        {null, null, N(4), 7.0}});
        // Labels join the grouping values, each after a blank, so an empty sex with 普通 gives "
        // 普通". A NULL value counts as 0.
        QTest::newRow("one series per aggregate, labels of the grouping values, NULL is 0")
            << sexType << 2 << false
            << QStringList{"数量:  男 VIP=3;  女 VIP=1;   普通=2;   =4",
                           "累计金额:  男 VIP=150.5;  女 VIP=0;   普通=20;   =7"};
        // Rows whose grouping values are empty or NULL are dropped: here the third and fourth.
        QTest::newRow("忽略空记录 leaves out rows with an empty grouping value")
            << sexType << 2 << true
            << QStringList{"数量:  男 VIP=3;  女 VIP=1", "累计金额:  男 VIP=150.5;  女 VIP=0"};
        QTest::newRow("no grouping column: every column is a series, labels blank")
            << Make({"数量"}, {T::Integer}, {{N(5)}}) << 0 << false << QStringList{"数量: =5"};
        // Without grouping columns the label is blank, so 忽略空记录 drops the only point and leaves
        // "数量: ".
        QTest::newRow("no grouping column and 忽略空记录: the blank label leaves the point out")
            << Make({"数量"}, {T::Integer}, {{N(5)}}) << 0 << true << QStringList{"数量: "};
        // The fourth argument of Make supplies display labels. The series takes "次数" instead of
        // the field name "b".
        QTest::newRow("series titled by the display label")
            << Make({"a", "b"}, {T::Text, T::Integer}, {{"x", N(1)}}, {"", "次数"}) << 1 << true
            << QStringList{"次数:  x=1"};
        // "abc" is skipped, " 12.5 " is read as 12.5 despite its blanks, and an empty text counts
        // as 0.
        QTest::newRow("a text that is no number is skipped, numbers in text are read")
            << Make({"月", "数量"}, {T::Text, T::Text}, {{"1", "abc"}, {"2", " 12.5 "}, {"3", ""}}) << 1 << true
            << QStringList{"数量:  2=12.5;  3=0"};
        QTest::newRow("a date grouping value writes as a date")
            << Make({"日", "次数"}, {T::Date, T::Integer}, {{QDate(2024, 2, 29), N(2)}}) << 1 << true
            << QStringList{"次数:  2024-02-29=2"};
    }

    void fromResult()
    {
        QFETCH(TRowset, source);
        QFETCH(int, groupColumns);
        QFETCH(bool, ignoreEmpty);
        QFETCH(QStringList, expected);
        TDataSet data;
        QVERIFY(DataSetLib::LoadRowset(&data, source));
        QCOMPARE(render(ChartData::FromResult(&data, groupColumns, ignoreEmpty)), expected);
    }

    void skippedValuesAreCounted()
    {
        TDataSet data;
        QVERIFY(DataSetLib::LoadRowset(&data, Make({"月", "数量", "金额"}, {T::Text, T::Text, T::Float},
                                                     {{"1", "abc", 1.0}, {"2", "x", 2.0}})));
        // Seeded with -1 to prove FromResult writes the count. Both unreadable texts in 数量 are
        // counted, while 金额 keeps both of its points.
        int skipped = -1;
        const QList<TChartSeries> series = ChartData::FromResult(&data, 1, true, QStringLiteral("T.Test"), &skipped);
        QCOMPARE(skipped, 2);
        QCOMPARE(render(series), (QStringList{"数量: ", "金额:  1=1;  2=2"}));
    }

    void fromMatrix()
    {
        // A pivot: the row column, then a value column per key; empty cells count 0, an
        // empty row value is labelled with a single blank.
        TDataSet pivot;
        // The display labels title the value columns "2019" and "2020", and the first column
        // labels the rows. The empty row value becomes " ", which shows as " =1" after the
        // separator.
        QVERIFY(DataSetLib::LoadRowset(&pivot, Make({"0", "1", "2"}, {T::Text, T::Float, T::Float},
                                                      {{"华北", 9.0, null}, {"", 1.0, 2.0}},
                                                      {"year|region", "2019", "2020"})));
        QCOMPARE(render(ChartData::FromMatrix(&pivot)), (QStringList{"2019: 华北=9;  =1", "2020: 华北=0;  =2"}));
    }

    void markText_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        // Point " 北京 男" = 1234.5 of a series totalling 4938.
        QTest::newRow("数量: the value") << 0 << "数量" << "1,234.5";
        QTest::newRow("百分比: the share") << 1 << "百分比" << "25 %";
        QTest::newRow("值: the label") << 2 << "值" << " 北京 男";
        QTest::newRow("值/百分比: label and share") << 3 << "值/百分比" << " 北京 男 25 %";
        QTest::newRow("值/数量: label and value") << 4 << "值/数量" << " 北京 男 1,234.5";
        QTest::newRow("数量/值: as the legend, value then label") << 5 << "数量/值" << "1,234.5  北京 男";
        QTest::newRow("百分比/总数: share of the total") << 6 << "百分比/总数" << "25 % / 4,938";
        QTest::newRow("值/百分比/总数: label, share of the total") << 7 << "值/百分比/总数" << " 北京 男 25 % / 4,938";
        // An index past the captions falls back to the plain value.
        QTest::newRow("out of range: the value") << 8 << QString() << "1,234.5";
    }

    void markText()
    {
        QFETCH(int, choice);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        if (!caption.isEmpty())
            QCOMPARE(ChartData::MarkStyleCaptions().at(choice), caption);
        const TChartPoint point{QStringLiteral(" 北京 男"), 1234.5};
        QCOMPARE(ChartData::MarkText(ChartData::MarkStyleAt(choice), point, 4938), expected);
    }

    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("valueText");
        QTest::addColumn<QString>("percentText");
        // Shares are given to two decimals: 3 / 9 gives "33.33 %". Values show at most three
        // decimals, so 0.12345 gives "0.123".
        QTest::newRow("integer") << 3.0 << 9.0 << "3" << "33.33 %";
        QTest::newRow("three decimals at most") << 0.12345 << 0.12345 << "0.123" << "100 %";
        // The share uses the value's size: |-1500| / 3000 = 50 %.
        QTest::newRow("negative value, share of its size") << -1500.0 << 3000.0 << "-1,500" << "50 %";
        // A zero total gives "0 %" rather than dividing by zero.
        QTest::newRow("nothing in the series") << 0.0 << 0.0 << "0" << "0 %";
    }

    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(double, total);
        QFETCH(QString, valueText);
        QFETCH(QString, percentText);
        QCOMPARE(ChartData::FormatValue(value), valueText);
        QCOMPARE(ChartData::FormatPercent(value, total), percentText);
    }

    // The caption and value are joined by a colon with no blank.
    void firstMark() { QCOMPARE(ChartData::FirstMarkText("数量", "12"), QStringLiteral("数量:12")); }

    void paging_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("resultLabel");
        // Even with no points there is one page, and First and Last are both 0.
        QTest::newRow("no points: one empty page") << 0 << 10 << 1 << 1 << 0 << 0 << false << false << "第1页 共1页"
                                                   << "第1页 共1页 0条记录";
        QTest::newRow("exactly one page") << 10 << 10 << 1 << 1 << 0 << 10 << false << false << "第1页 共1页"
                                          << "第1页 共1页 10条记录";
        // First is a zero-based index and Last is exclusive: page 2 of 25 points covers 10 to 20.
        QTest::newRow("first of three") << 25 << 10 << 1 << 3 << 0 << 10 << false << true << "第1页 共3页"
                                        << "第1页 共3页 25条记录";
        QTest::newRow("middle page") << 25 << 10 << 2 << 3 << 10 << 20 << true << true << "第2页 共3页"
                                     << "第2页 共3页 25条记录";
        QTest::newRow("the last page is short") << 25 << 10 << 3 << 3 << 20 << 25 << true << false << "第3页 共3页"
                                                << "第3页 共3页 25条记录";
        // Pages outside 1..PageCount are clamped to the nearest end.
        QTest::newRow("a page beyond the end is the last") << 25 << 10 << 9 << 3 << 20 << 25 << true << false
                                                           << "第3页 共3页" << "第3页 共3页 25条记录";
        QTest::newRow("a page before the start is the first") << 25 << 10 << -2 << 3 << 0 << 10 << false << true
                                                              << "第1页 共3页" << "第1页 共3页 25条记录";
        // A page size of 0 acts as 1. Three points then make three pages, and page 2 covers index
        // 1 to 2.
        QTest::newRow("zero points per page count as one") << 3 << 0 << 2 << 3 << 1 << 2 << true << true
                                                           << "第2页 共3页" << "第2页 共3页 3条记录";
    }

    void paging()
    {
        QFETCH(int, points);
        QFETCH(int, perPage);
        QFETCH(int, page);
        TChartPaging p;
        p.PointCount = points;
        p.SetPointsPerPage(perPage);
        p.SetPage(page);
        QTEST(p.PageCount(), "pages");
        QTEST(p.First(), "first");
        QTEST(p.Last(), "last");
        QTEST(p.CanGoBack(), "back");
        QTEST(p.CanGoForward(), "forward");
        // The %d fields take the page, the page count and the given point count, in that order. A
        // pattern with two fields ignores the count.
        QTEST(p.Label(QStringLiteral("第%d页 共%d页"), points), "label");
        QTEST(p.Label(QStringLiteral("第%d页 共%d页 %d条记录"), points), "resultLabel");
    }

    void resultGroupColumns_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<TRowsetType>>("types");
        QTest::addColumn<int>("expected");
        // The group count is the index of the first numeric column named exactly 数量.
        QTest::newRow("the composite analysis: three groupings before 数量")
            << QStringList{"组别", "药店名称", "产品名称", "数量"} << QList<T>{T::Text, T::Text, T::Text, T::Float} << 3;
        // The text 数量 at index 0 is passed over. The integer one at index 2 gives 2.
        QTest::newRow("the first numeric 数量 counts")
            << QStringList{"数量", "a", "数量"} << QList<T>{T::Text, T::Integer, T::Integer} << 2;
        // Without a matching column, every column counts as grouping, so the result is the field
        // count.
        QTest::newRow("no 数量: every column groups") << QStringList{"地区", "次数"} << QList<T>{T::Text, T::Integer} << 2;
        QTest::newRow("a name that only looks alike does not count")
            << QStringList{"地区", "数量 "} << QList<T>{T::Text, T::Integer} << 2;
    }

    void resultGroupColumns()
    {
        QFETCH(QStringList, fields);
        QFETCH(QList<TRowsetType>, types);
        QTEST(ChartData::ResultGroupColumns(fields, types), "expected");
    }

    void pointsPerPage_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("expected");
        // Below 10 rows every row fits on one page, but never fewer than 1 point. From 10 rows on,
        // the current choice is kept if it is at least 10, and 10 is used otherwise.
        QTest::newRow("fewer than 10 rows: all on one page") << 7 << 10 << 7;
        QTest::newRow("no rows: one point per page") << 0 << 10 << 1;
        QTest::newRow("10 rows or more: at least 10") << 40 << 3 << 10;
        QTest::newRow("a larger choice stays") << 40 << 25 << 25;
    }

    void pointsPerPage()
    {
        QFETCH(int, rows);
        QFETCH(int, current);
        QTEST(ChartData::PointsPerPageFor(rows, current), "expected");
    }
};

QTEST_GUILESS_MAIN(TestChartData)
#include "tst_chartdata.moc"
