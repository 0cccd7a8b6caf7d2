/*
 * Checks the numbered lists that TQData serves by negative list number. Each list yields display
 * items and matching values as CR LF joined text; TextToCode and CodeToText convert between the
 * two, and a loaded list stays cached until LoadList is asked to reload it. The tests run per
 * database engine from TestDb against an installed database seeded with a few rows.
 */
#include "TestDb.h"
#include "core/Log.h"
#include "core/NumberedLists.h"
#include "core/QData.h"

#include <QFile>
#include <QTest>

class TestNumberedLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps the settings and logs of every test in an isolated home.
        TestDb::IsolateHome();
    }

    void lists_data() { TestDb::AddEngineRows(); }
    void lists()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        data.UserRegion = "0.001";
        QVERIFY(data.Exec("insert into dept_info (dept_code, dept_name) values ('0.001.001', '华东区')"));
        QVERIFY(data.Exec("insert into dept_info (dept_code, dept_name) values ('0.001.001.001', '上海')"));
        // List -1 holds the regions: the two inserted rows plus at least one more are expected.
        const QStringList regions = data.GetListItems(-1).split("\r\n");
        QVERIFY(regions.size() >= 3);
        QVERIFY(regions.contains("  华东区"));
        QVERIFY(regions.contains("    上海"));
        QCOMPARE(data.TextToCode(-1, "    上海"), QStringLiteral("0.001.001.001"));
        QCOMPARE(data.CodeToText(-1, "0.001.001"), QStringLiteral("  华东区"));
        // RegionDisplayName joins the names of the levels below the user's region with a hyphen
        // and no indent.
        QCOMPARE(data.RegionDisplayName("0.001.001.001"), QStringLiteral("华东区-上海"));
        // A text that is not found in the list comes back unchanged from TextToCode.
        QCOMPARE(data.TextToCode(-5, "没有这个组"), QStringLiteral("没有这个组"));
        // List -9 holds sixteen colours; the last one, 黄色, has code 16.
        QCOMPARE(data.GetListItems(-9).split("\r\n").size(), 16);
        QCOMPARE(data.TextToCode(-9, "黄色"), QStringLiteral("16"));
        const QStringList titles = data.GetListItems(-8).split("\r\n");
        QCOMPARE(titles.first(), QStringLiteral("地区列表"));
        // List -8 lists the list titles, and its tenth value is -10.
        QCOMPARE(data.GetListValues(-8).split("\r\n").at(9), QStringLiteral("-10"));
        QVERIFY(data.GetListItems(-10).isEmpty());
        // the cache is kept until a reload is asked
        QVERIFY(data.Exec("insert into dept_info (dept_code, dept_name) values ('0.001.002', '华南区')"));
        QVERIFY(!data.GetListItems(-1).contains("华南区"));
        data.LoadList(-1, true);
        QVERIFY(data.GetListItems(-1).contains("华南区"));
    }

    // Every list of the table reads on both engines without an error.
    void everyListReads_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("list");
        QTest::addColumn<bool>("hasValues");
        // List 0 must give no values at all; every other list that has items must give one value
        // per item.
        const QList<QPair<int, bool>> lists{{-1, true},  {-2, true},  {-3, true},  {-4, true},   {-5, true},
                                            {-6, true},  {-7, true},  {-8, true},  {-9, true},   {-11, true},
                                            {-12, true}, {-13, true}, {-14, true}, {-20, true}, {-10, true}, {0, false}};
        for (const QString& engine : TestDb::Engines())
            for (const auto& [list, hasValues] : lists)
                QTest::addRow("%s %d", qPrintable(engine), list) << engine << list << hasValues;
    }
    void everyListReads()
    {
        QFETCH(QString, engine);
        QFETCH(int, list);
        QFETCH(bool, hasValues);
        // Each row removes and reuses a log file for its engine, so lines from an earlier row
        // cannot reach this check.
        const QString log = TestDb::TempDir() + QStringLiteral("/lists-%1.log").arg(engine);
        QFile::remove(log);
        Log::SetDailyLogFile(log);
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(engine)));
        data.UserRegion = QStringLiteral("0.001");
        // These seeded rows give the region, employee, user type item and subject lists something
        // to return.
        QVERIFY(data.Exec("insert into dept_info (dept_code, dept_name) values ('0.001.001', '华东区')"));
        QVERIFY(data.Exec("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, leadcus_code) "
                           "values ('zhao', '赵专员', '0.001.001', 1, '005')"));
        QVERIFY(data.Exec("insert into usertypeitem (typeid, itemname) values (0, '第一项')"));
        QVERIFY(data.Exec("insert into subject (fitemcode, fitemname) values ('101', '现金')"));
        data.LoadList(list, true);
        const QString items = data.GetListItems(list);
        // Logging is switched off before the file is read.
        Log::SetDailyLogFile(QString());
        QFile f(log);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        // The row passes only if nothing was logged under TQData.Open while the list loaded.
        QVERIFY2(!text.contains(QLatin1String("TQData.Open")), qPrintable(text));
        if (hasValues && !items.isEmpty())
            QCOMPARE(data.GetListValues(list).split("\r\n").size(), items.split("\r\n").size());
        if (!hasValues)
            QVERIFY(data.GetListValues(list).isEmpty());
    }

    void colours()
    {
        // The colour names are a fixed list of sixteen, and TQData returns the same text as
        // TNumberedLists.
        const QStringList names = TNumberedLists::ColourListItems().split("\r\n");
        QCOMPARE(names.size(), 16);
        QCOMPARE(names.first(), QStringLiteral("浅蓝"));
        QCOMPARE(names.last(), QStringLiteral("黄色"));
        QCOMPARE(TQData::ColourListItems(), TNumberedLists::ColourListItems());
    }
};

QTEST_GUILESS_MAIN(TestNumberedLists)
#include "tst_numberedlists.moc"
