/*
 * Tests ReportData on each database engine. SelectSql builds a select for one customer's rows,
 * with the key's quotes doubled and the table name lower-cased. Fetch runs one such select per
 * table and fills a TReportRows keyed by table name. TReportDictionary maps the captions shown in
 * a report to stored field names and back. Each data-driven test opens its own TestDb session for
 * the current engine row and seeds it before checking what Fetch or the dictionary returns.
 */
#include <QtTest>

#include "TestDb.h"
#include "TestSession.h"
#include "reports/ReportData.h"

// A customer's report data: the queries, the rows read and the dictionary's names.
class TestReportData : public QObject {
    Q_OBJECT

    static bool addCustomer(TestDb::TSession& s)
    {
        // Seeds two customers in area 0.001 and three purchases, two of them for the customer
        // ending 0001, so Fetch must filter by id. The name holds a doubled quote that is stored
        // as one quote, and one product name holds a comma. The && chain stops at the first failed
        // insert and leaves s.Error for the caller's message.
        return s.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, fdelete) values "
                                     "('0.001', '0012612130001', '王''小明', 0)"))
            && s.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, fdelete) values "
                                     "('0.001', '0012612130002', '别人', 0)"))
            && s.Exec(QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty) values "
                                     "('0.001', '0012612130001', '人参, 礼盒', 2)"))
            && s.Exec(QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty) values "
                                     "('0.001', '0012612130001', '蜂蜜', 1)"))
            && s.Exec(QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty) values "
                                     "('0.001', '0012612130002', '别人的', 1)"));
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void selectSql()
    {
        // The quote inside the key is doubled, so the key cannot end the SQL string early.
        QCOMPARE(ReportData::SelectSql(QStringLiteral("cm"), QStringLiteral("00126'1"), QStringLiteral("0.001")),
                 QStringLiteral("select * from cm where cm_id='00126''1' and cm_areaname='0.001'"));
        // The table name comes back lower-cased, and the key columns depend on the table: gm uses
        // fcm_id and fcm_areaname where cm uses cm_id and cm_areaname.
        QCOMPARE(ReportData::SelectSql(QStringLiteral("GM"), QStringLiteral("1"), QStringLiteral("0.001.002")),
                 QStringLiteral("select * from gm where fcm_id='1' and fcm_areaname='0.001.002'"));
    }

    // One row per engine, so fetch runs once against each.
    void fetch_data() { TestDb::AddEngineRows(); }
    void fetch()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        QVERIFY2(addCustomer(s), qPrintable(s.Error));
        TReportRows rows;
        QString error;
        // Four tables are asked for, and returnmoney has no table in this database, yet Fetch
        // still succeeds and that table reads as empty.
        QVERIFY2(ReportData::Fetch(&s.Data, {QStringLiteral("cm"), QStringLiteral("gm"), QStringLiteral("follow"),
                                             QStringLiteral("returnmoney")},
                                   QStringLiteral("0012612130001"), QStringLiteral("0.001"), &rows, &error),
                 qPrintable(error));
        QCOMPARE(rows.RowCount(QStringLiteral("cm")), 1);
        // The column lookup ignores case, so CM_NAME finds cm_name, and the doubled quote reads
        // back as a single one.
        QCOMPARE(rows.Text(QStringLiteral("cm"), 0, QStringLiteral("CM_NAME")), QStringLiteral("王'小明"));
        QCOMPARE(rows.RowCount(QStringLiteral("gm")), 2);
        QStringList products{rows.Text(QStringLiteral("gm"), 0, QStringLiteral("fboug1")),
                             rows.Text(QStringLiteral("gm"), 1, QStringLiteral("fboug1"))};
        // The database does not promise a row order, so the product names are sorted before
        // comparing.
        products.sort();
        QCOMPARE(products, QStringList({QStringLiteral("人参, 礼盒"), QStringLiteral("蜂蜜")}));
        QCOMPARE(rows.RowCount(QStringLiteral("follow")), 0);
        QCOMPARE(rows.RowCount(QStringLiteral("returnmoney")), 0);  // not in this database
        // A row index past the end gives an empty string instead of failing.
        QCOMPARE(rows.Text(QStringLiteral("gm"), 5, QStringLiteral("fboug1")), QString());

        // a key that tries to leave its quotes finds nobody
        QVERIFY(ReportData::Fetch(&s.Data, {QStringLiteral("cm")}, QStringLiteral("x' or '1'='1"),
                                  QStringLiteral("0.001"), &rows));
        // The whole text is compared as one quoted id, so it matches no row, and the cm entry left
        // by the first Fetch is replaced by an empty one.
        QCOMPARE(rows.RowCount(QStringLiteral("cm")), 0);
    }

    void dictionary_data() { TestDb::AddEngineRows(); }
    void dictionary()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // The dictionary is read from the session without any seeding.
        TReportDictionary d(&s.Data);
        QVERIFY(d.DisplayNames(QStringLiteral("基本信息")).contains(QStringLiteral("姓名")));
        QVERIFY(d.DisplayNames(QStringLiteral("购买记录")).contains(QStringLiteral("产品名称")));
        // A caption with no entries gives an empty list.
        QVERIFY(d.DisplayNames(QStringLiteral("返利列表")).isEmpty());
        // The dictionary may keep stored names in any case, hence toLower.
        QCOMPARE(d.FieldOf(QStringLiteral("基本信息"), QStringLiteral("姓名")).toLower(), QStringLiteral("cm_name"));
        QCOMPARE(d.StoredField(QStringLiteral("购买记录.产品名称")).toLower(), QStringLiteral("购买记录.fboug1"));
        // ShownField goes the other way and matches the stored name without regard to case.
        QCOMPARE(d.ShownField(QStringLiteral("购买记录.FBOUG1")), QStringLiteral("购买记录.产品名称"));
        // An unknown shown name passes through unchanged.
        QCOMPARE(d.StoredField(QStringLiteral("购买记录.没有")), QStringLiteral("购买记录.没有"));
        QVERIFY(d.Knows(QStringLiteral("基本信息.cm_name")));
        // Knows accepts only a caption followed by a known field, so trailing text or an empty
        // field name is refused.
        QVERIFY(!d.Knows(QStringLiteral("基本信息.cm_name; drop table cm")));
        QVERIFY(!d.Knows(QStringLiteral("基本信息.")));
    }
};

QTEST_GUILESS_MAIN(TestReportData)
#include "tst_reportdata.moc"
