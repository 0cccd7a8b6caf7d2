/*
 * Tests CreateMatrix, which turns a grouped result into a pivot. The input is usually an in-memory
 * rowset loaded through DataSetLib::LoadRowset, and one case uses a real query on each engine.
 * CreateMatrix fills a target dataset and a TMatrix, whose RowColumns, Sums and Widths carry what
 * the dataset does not. render() merges both into tab-separated lines, so each data row states the
 * whole expected output. The cases cover ordering, merging of keys, empty and non-numeric values,
 * and the messages for refused choices.
 */
#include "Rowsets.h"
#include "TestDb.h"
#include "analysis/Matrix.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"

#include <QTest>

// This registration lets TRowset serve as a QTest data column.
Q_DECLARE_METATYPE(TRowset)

namespace {

using Rowsets::Make;
using Rowsets::N;
using T = TRowsetType;

// A default QVariant, which the rowsets use as a NULL cell.
const QVariant null;

// Sales by region and year: 华北 has nothing in 2021, 华东 nothing in 2019.
TRowset regionYear()
{
    // Has two 华北 2019 rows, so that the pivot has to add them together (5+4=9).
    return Make({"region", "year", "数量"}, {T::Text, T::Integer, T::Integer},
                  {{"华北", N(2019), N(5)},
                   {"华东", N(2020), N(7)},
                   {"华北", N(2020), N(1)},
                   {"华东", N(2021), N(2)},
                   {"华北", N(2019), N(4)}});
}

// The pivot as lines: the headings, the rows (NULL empty), then the footer.
QStringList render(TDataSet* target, const TMatrix& m)
{
    // The heading line comes from the display labels, because the field names are only positions.
    QStringList lines{DataSetLib::DisplayLabels(target).join('\t')};
    for (int r = 0; r < target->RecordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < target->FieldCount(); ++f)
            cells << TDataSet::FormatValue(target->Value(r, f));
        lines << cells.join('\t');
    }
    // After the caption come RowColumns-1 blanks, so that each sum sits under its pivot column.
    QStringList footer{Matrix::FooterCaption()};
    for (int c = 1; c < m.RowColumns; ++c)
        footer << QString();
    // QString::number prints 2.5 as 2.5 and a whole sum without decimals.
    for (const double sum : m.Sums)
        footer << QString::number(sum);
    lines << footer.join('\t');
    return lines;
}

}  // namespace

// The pivot of a grouped result on in-memory rowsets.
class TestCreateMatrix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void pivot_data()
    {
        QTest::addColumn<TRowset>("source");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("expected");

        // Neither region has a value for every year, so one cell in each row stays empty.
        QTest::newRow("region x year: empty cells stay empty, footer sums each year")
            << regionYear() << QStringList{"region"} << QStringList{"year"} << QString("数量")
            << QStringList{"year|region\t2019\t2020\t2021",
                           "华北\t9\t1\t",
                           "华东\t\t7\t2",
                           "小计\t9\t8\t2"};

        // Two column fields give headings joined with '|', and only the pairs that occur become
        // columns: 2020|2 adds 1.5+1.0 to 2.5.
        QTest::newRow("two column columns give two levels, one column per existing pair")
            << Make({"region", "year", "month", "数量"}, {T::Text, T::Integer, T::Integer, T::Float},
                      {{"华北", N(2020), N(2), 1.5},
                       {"华北", N(2019), N(12), 2.0},
                       {"华北", N(2020), N(2), 1.0}})
            << QStringList{"region"} << QStringList{"year", "month"} << QString("数量")
            << QStringList{"year|month|region\t2019|12\t2020|2",
                           "华北\t2\t2.5",
                           "小计\t2\t2.5"};

        // Each row field gets its own heading, and the footer leaves a blank under the second one;
        // rows sort by sex first, then by type.
        QTest::newRow("several row columns are sorted in the order given")
            << Make({"sex", "type", "year", "数量"}, {T::Text, T::Text, T::Integer, T::Integer},
                      {{"女", "VIP", N(2020), N(1)},
                       {"男", "VIP", N(2020), N(2)},
                       {"女", "普通", N(2021), N(3)},
                       {"女", "VIP", N(2021), N(4)}})
            << QStringList{"sex", "type"} << QStringList{"year"} << QString("数量")
            << QStringList{"year|sex\tyear|type\t2020\t2021",
                           "男\tVIP\t2\t",
                           "女\t普通\t\t3",
                           "女\tVIP\t1\t4",
                           "小计\t\t3\t7"};

        // NULL and "" share the <空值> column (1+3=4), and " 男 " is trimmed, so it merges with 男
        // (2+4=6).
        QTest::newRow("an empty value forms its own column, blanks trimmed")
            << Make({"region", "sex", "数量"}, {T::Text, T::Text, T::Integer},
                      {{"华北", null, N(1)}, {"华北", " 男 ", N(2)}, {"华北", "", N(3)}, {"华北", "男", N(4)}})
            << QStringList{"region"} << QStringList{"sex"} << QString("数量")
            << QStringList{"sex|region\t<空值>\t男", "华北\t4\t6", "小计\t4\t6"};

        // The column headings sort as text (10, 2, 9), while the integer row values sort as
        // numbers (2, 9, 10).
        QTest::newRow("headings in text order, rows by number")
            << Make({"grade", "month", "数量"}, {T::Integer, T::Integer, T::Integer},
                      {{N(10), N(10), N(1)}, {N(9), N(9), N(1)}, {N(2), N(2), N(1)}})
            << QStringList{"grade"} << QStringList{"month"} << QString("数量")
            << QStringList{"month|grade\t10\t2\t9", "2\t\t1\t", "9\t\t\t1", "10\t1\t\t", "小计\t1\t1\t1"};

        // Text row values keep text order even when they look like numbers.
        QTest::newRow("text row values sort as text")
            << Make({"code", "kind", "数量"}, {T::Text, T::Text, T::Integer},
                      {{"10", "x", N(1)}, {"9", "x", N(2)}, {"2", "x", N(3)}})
            << QStringList{"code"} << QStringList{"kind"} << QString("数量")
            << QStringList{"kind|code\tx", "10\t1", "2\t3", "9\t2", "小计\t6"};

        // abc and ABC make one column worth 1+2=3, headed abc because that row comes first.
        QTest::newRow("keys differing only in case are one column, headed as first met")
            << Make({"region", "brand", "数量"}, {T::Text, T::Text, T::Integer},
                      {{"华北", "abc", N(1)}, {"华北", "ABC", N(2)}, {"华北", "b", N(4)}})
            << QStringList{"region"} << QStringList{"brand"} << QString("数量")
            << QStringList{"brand|region\tabc\tb", "华北\t3\t4", "小计\t3\t4"};

        // "0" and "x" both leave an empty cell, yet the footer still shows 0 for 2020, while 2019
        // sums to -2.5.
        QTest::newRow("zero and non-numeric data leave a cell empty")
            << Make({"region", "year", "数量"}, {T::Text, T::Integer, T::Text},
                      {{"华北", N(2019), "0"}, {"华北", N(2020), "x"}, {"华东", N(2019), "-2.5"}})
            << QStringList{"region"} << QStringList{"year"} << QString("数量")
            << QStringList{"year|region\t2019\t2020", "华北\t\t", "华东\t-2.5\t", "小计\t-2.5\t0"};

        // The NULL region renders as an empty cell and sorts before 华北.
        QTest::newRow("a NULL row value is its own row, first")
            << Make({"region", "year", "数量"}, {T::Text, T::Integer, T::Integer},
                      {{"华北", N(2019), N(1)}, {null, N(2019), N(2)}})
            << QStringList{"region"} << QStringList{"year"} << QString("数量")
            << QStringList{"year|region\t2019", "\t2", "华北\t1", "小计\t3"};

        // With no input rows there are no pivot columns, so only the row-field heading and the
        // bare caption remain.
        QTest::newRow("empty input: only the row columns")
            << Make({"region", "year", "数量"}, {T::Text, T::Integer, T::Integer}, {})
            << QStringList{"region"} << QStringList{"year"} << QString("数量")
            << QStringList{"year|region", "小计"};
    }
    // Besides the rendered lines, the test checks that the target's fields are named by position
    // and that RowColumns equals the number of row fields.
    void pivot()
    {
        QFETCH(TRowset, source);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, columns);
        QFETCH(QString, data);
        QFETCH(QStringList, expected);

        TDataSet input;
        QString error;
        QVERIFY2(DataSetLib::LoadRowset(&input, source, &error), qPrintable(error));
        TDataSet target;
        TMatrix m;
        QVERIFY2(CreateMatrix(&input, &target, rows, columns, data, &error, &m), qPrintable(error));
        QCOMPARE(render(&target, m), expected);
        // Fields by position; text columns, then numbers.
        QCOMPARE(target.FieldName(0), QString("0"));
        QCOMPARE(m.RowColumns, int(rows.size()));
    }

    // m.Widths holds one entry per target column: here the row column and the two year|month
    // columns.
    void widths()
    {
        TDataSet input;
        QVERIFY(DataSetLib::LoadRowset(
            &input, Make({"region", "year", "month", "数量"}, {T::Text, T::Integer, T::Text, T::Integer},
                           {{"华北", N(2020), "十一月", N(1)}, {"华北", N(2020), "1", N(1)}})));
        TDataSet target;
        TMatrix m;
        // A null error pointer is accepted when the call succeeds.
        QVERIFY(CreateMatrix(&input, &target, {"region"}, {"year", "month"}, "数量", nullptr, &m));
        QCOMPARE(m.Widths, (QList<int>{15, 1, 3}));
    }

    // Checks run in a fixed order and only the first failure's message comes back; the same-field
    // check ignores case, since region and Region count as one.
    void refusedChoices_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("message");
        QTest::newRow("same column in both") << QStringList{"region"} << QStringList{"Region"} << QString("数量")
                                             << QString("错误：行列不能同时选中一个字段");
        QTest::newRow("both checks fail: the first wins") << QStringList{} << QStringList{} << QString()
                                                          << QString("请选择行字段");
        QTest::newRow("no column") << QStringList{"region"} << QStringList{} << QString("数量")
                                   << QString("请选择列字段");
        QTest::newRow("no data") << QStringList{"region"} << QStringList{"year"} << QString()
                                 << QString("请选择数据字段");
        QTest::newRow("unknown field") << QStringList{"region"} << QStringList{"yr"} << QString("数量")
                                       << QString("结果中没有字段“yr”。");
    }
    void refusedChoices()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, columns);
        QFETCH(QString, data);
        QFETCH(QString, message);
        TDataSet input;
        QVERIFY(DataSetLib::LoadRowset(&input, regionYear()));
        TDataSet target;
        QString error;
        // A refused call leaves the target dataset inactive.
        QVERIFY(!CreateMatrix(&input, &target, rows, columns, data, &error));
        QCOMPARE(error, message);
        QVERIFY(!target.Active());
    }

    // A query result of either engine (integers, text, NULL as the driver gives them).
    void queryResult_data() { TestDb::AddEngineRows(); }
    // The driver's own types for integers, text and NULL reach CreateMatrix: the NULL qty leaves A
    // 2020 empty, the NULL region row comes first, and 2019 sums to 3+1=4.
    void queryResult()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        TDataSet input(db);
        input.SetSQL("select 'A' as region, 2019 as year, 3 as qty union all select 'B', 2020, 4 "
                     "union all select 'A', 2020, null union all select null, 2019, 1");
        QVERIFY2(input.Open(), qPrintable(input.LastError()));
        TDataSet target;
        TMatrix m;
        QString error;
        QVERIFY2(CreateMatrix(&input, &target, {"region"}, {"year"}, "qty", &error, &m), qPrintable(error));
        QCOMPARE(render(&target, m),
                 (QStringList{"year|region\t2019\t2020", "\t1\t", "A\t3\t", "B\t\t4", "小计\t4\t4"}));
    }
};

QTEST_GUILESS_MAIN(TestCreateMatrix)
#include "tst_creatematrix.moc"
