/*
 * Tests TListQuery in two layers. The first layer checks its pure text builders against exact
 * strings: marker-block unwrapping, list and count SQL for each engine dialect, the stable key
 * order, title-click sorting, the quick-find match mode, match terms and full quick-find SQL. The
 * second layer runs ComboQuery and QuickFind on a new installed database filled by fixture(). It
 * checks fetched customer numbers, totals, failure logging and query plans. Each data-driven slot
 * reads the rows of its matching _data slot, and the engine comes either from the row itself or
 * from TestDb::CurrentEngine after TestDb::AddEngineRows.
 */
#include "TestDb.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/QData.h"
#include "mainwindow/MainPresenter.h"
#include "query/ListQuery.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// Select list for customer rows; cm_id must be in it because ids() reads that column to report
// which customers came back.
const QString kCmFields = QStringLiteral("cm.cm_areaname, cm.cm_id, cm.cm_name, cm.fdelete");
// Select list for the joined sales-line view, so customer columns are qualified with cm; fqty is
// read back by comboQueryMarkerBlocks to identify the surviving line.
const QString kGmFields = QStringLiteral("GM.gm_id, GM.fboug1, GM.fqty, cm.cm_id, cm.fdelete");
// Scope filter limiting rows to areas under 0.001.001; on the fixture it keeps customers 1, 2, 7,
// 8, 9 and 10, e.g. exact name 张三 within it gives 1 and 10 but not 3.
const QString kScope = QStringLiteral("cm_areaname<>'' AND cm_areaname LIKE '0.001.001%'");

// The dialect of an engine; nothing is connected for SQL text.
std::unique_ptr<TDBClass> dialectOf(const QString& engine)
{
    // Any engine name other than "sqlite" yields the PostgreSQL dialect; the caller owns the
    // created object through the returned unique_ptr.
    return std::unique_ptr<TDBClass>(TDBClass::Create(engine == QLatin1String("sqlite")
                                                          ? TConnectionParams::SQLite(QStringLiteral("/nonexistent.db"))
                                                          : TConnectionParams::Postgres(QStringLiteral("dbname=none"))));
}

// Facts of the customer table as the tests use them; following the column order of buildSelectSQL,
// the two flags are linked and known, and no key is given, so no key is appended to an order.
TTableFacts customerTable()
{
    return TTableFacts{true, true};
}

// Default list context: customer view 0, region 0.001.002 with its sub-regions, which
// buildSelectSQL renders as the range cm_areaname>='0.001.002' and cm_areaname<'0.001.003'.
TListContext listContext(int view = 0, const QString& region = QStringLiteral("0.001.002"), bool sub = true)
{
    TListContext c;
    c.ViewNumber = view;
    c.RegionCode = region;
    c.IncludeSubRegions = sub;
    // A cap of 1000 appears as LIMIT 1000 in the SQL; the fixture has 11 customers, so lists stay
    // complete unless a test lowers it.
    c.RowCount = 1000;
    return c;
}

// Quick-find switches of an administrator (exact lookups).
TQuickFindInput exactInput()
{
    TQuickFindInput in;
    in.HasSearchAllRight = true;
    // Administrator status alone makes MatchMode return 1 (exact) whatever Exact says, per the
    // matchMode rows, so Exact is left at its default.
    in.IsAdministrator = true;
    return in;
}

// A user holding SYS.OTHER.SEARCHALL with "精确查询" off: prefix matches.
TQuickFindInput prefixInput()
{
    TQuickFindInput in;
    in.HasSearchAllRight = true;
    in.IsAdministrator = false;
    // SEARCHALL right without administrator and with Exact off gives MatchMode 0, the prefix form.
    in.Exact = false;
    return in;
}

// Fuzzy on makes MatchMode return 2 (contains) regardless of rights, so this input is the prefix
// input plus that switch.
TQuickFindInput containsInput()
{
    TQuickFindInput in = prefixInput();
    in.Fuzzy = true;
    return in;
}

// Returns the whole daily log as text, or an empty string when the file can't be opened, so the
// following contains checks fail instead of crashing.
QString readLog()
{
    QFile f(Log::DailyLogFile());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

}  // namespace

// QTest runs the private slots in declaration order, each X slot after filling its table from
// X_data; fixture() gives every database test its own fresh data module.
class TestListQuery : public QObject {
    Q_OBJECT

    // A data module on a new database holding the fixture customers:
    //  1 张三     0.001.001       tel 13800000001  work unit 星岚科技  card 8001 会员
    //  2 张三丰   0.001.001.001   tel 13800000002  work unit 星岚科技分部 card 8002 普通
    //  3 李四     0.001.002       family member 张三 (ftel 13800000009, fmobile 13700000007), 会员
    //  4 50%_off, 5 50%xoff, 6 50abcoff   0.001.002
    //  7 O'Brien, 8 😀客户, 9 a\b         0.001.001
    // 10 张三     0.001.001       in the recycle bin
    // 11 王五     0.001.003       work telephone 13800000001
    std::unique_ptr<TQData> fixture(const QString& engine)
    {
        // The data module is owned by the caller; every failure path returns nullptr so the
        // caller's QVERIFY(data) stops the test.
        auto data = std::make_unique<TQData>();
        // Connection failure is printed with the module's last error before giving up.
        if (!data->Connect(TestDb::InstalledDatabase(engine))) {
            qWarning("connect failed: %s", qPrintable(data->LastError()));
            return nullptr;
        }
        data->LoginName = QStringLiteral("manager");
        // One customer row; area is converted with fromLatin1 when bound, and deleted becomes
        // fdelete (0 listed, 1 in the recycle bin).
        struct Row {
            const char* area;
            int id;
            QString name, tel, workTel, workUnit, card, type;
            int deleted;
        };
        // Customer 10 shares the name 张三 with 1 but is deleted, and 11 has 13800000001 only as
        // work telephone; the quick-find rows rely on both to tell the match paths apart.
        const QList<Row> rows{
            {"0.001.001", 1, QStringLiteral("张三"), "13800000001", "010-1111", QStringLiteral("星岚科技"), "8001", QStringLiteral("会员"), 0},
            {"0.001.001.001", 2, QStringLiteral("张三丰"), "13800000002", "", QStringLiteral("星岚科技分部"), "8002", QStringLiteral("普通"), 0},
            {"0.001.002", 3, QStringLiteral("李四"), "13900000003", "", QStringLiteral("其他公司"), "8003", QStringLiteral("会员"), 0},
            {"0.001.002", 4, "50%_off", "", "", "", "", "", 0},
            {"0.001.002", 5, "50%xoff", "", "", "", "", "", 0},
            {"0.001.002", 6, "50abcoff", "", "", "", "", "", 0},
            {"0.001.001", 7, "O'Brien", "", "", "", "", "", 0},
            {"0.001.001", 8, QStringLiteral("😀客户"), "", "", "", "", "", 0},
            {"0.001.001", 9, "a\\b", "", "", "", "", "", 0},
            {"0.001.001", 10, QStringLiteral("张三"), "", "", "", "", "", 1},
            {"0.001.003", 11, QStringLiteral("王五"), "", "13800000001", "", "", "", 0},
        };
        for (const Row& r : rows) {
            // A fresh query per row on the module's main connection; positional binds carry names
            // with quotes, backslashes and emoji as values without any escaping.
            QSqlQuery q(data->adocMain());
            q.prepare(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, cm_work_tel, cm_work_unit, "
                                     "cm_cardno, cm_type, fdelete) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // idOf pads the number to 13 digits, e.g. 1 becomes "0000000000001", matching the
            // fcm_id literals in the detail rows below.
            for (const QVariant& v : QVariantList{QString::fromLatin1(r.area), idOf(r.id), r.name, r.tel, r.workTel,
                                                  r.workUnit, r.card, r.type, r.deleted})
                q.addBindValue(v);
            // An insert error is printed with the driver's text, then the fixture is abandoned.
            if (!q.exec()) {
                qWarning("insert failed: %s", qPrintable(q.lastError().text()));
                return nullptr;
            }
        }
        // One family member of customer 3 named 张三 with its own telephone and mobile, and three
        // sales lines: customer 1 has fqty 1 and 5, customer 3 has fqty 2; later checks on fqty>3
        // and line counts depend on these numbers.
        const QStringList more{
            QStringLiteral("insert into t_familymember (fcm_areaname, fcm_id, fname, ftel, fmobile) values "
            "('0.001.002', '0000000000003', '张三', '13800000009', '13700000007')"),
            QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty) values ('0.001.001', '0000000000001', 'X', 1)"),
            QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty) values ('0.001.001', '0000000000001', 'Y', 5)"),
            QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty) values ('0.001.002', '0000000000003', 'Y', 2)"),
        };
        // A failing detail insert also aborts the fixture, here without printing a message.
        for (const QString& sql : more)
            if (!data->Exec(sql))
                return nullptr;
        return data;
    }

    // Width 13, base 10, zero fill: 3 gives "0000000000003"; ids() reverses this with toInt.
    static QString idOf(int n) { return QStringLiteral("%1").arg(n, 13, 10, QLatin1Char('0')); }

    // The customer numbers of the visible rows, sorted.
    static QList<int> ids(TDataSet& ds)
    {
        QList<int> out;
        // The column index is looked up once by name, then each record from 0 to RecordCount()-1
        // is read and the padded id converted back to an int.
        const int field = ds.FieldIndex(QStringLiteral("cm_id"));
        for (int i = 0; i < ds.RecordCount(); ++i)
            out << ds.Value(i, field).toString().toInt();
        // Sorting makes the comparisons independent of the order the query returned the rows in.
        std::sort(out.begin(), out.end());
        return out;
    }

private Q_SLOTS:
    // QTest calls initTestCase once before any other slot.
    void initTestCase() { TestDb::IsolateHome(); }

    // ---------------------------------------------------------------- marker blocks

    void unwrapMarkerBlocks_data()
    {
        // Each row gives a condition, the table being listed, and the text UnwrapMarkerBlocks must
        // return.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "cm" << "";
        // Surrounding spaces are trimmed even when there is no block.
        QTest::newRow("no block") << " cm_sex='男' " << "cm" << "cm_sex='男'";
        QTest::newRow("own block unwrapped") << "cm_sex='男' /*gm AND (fqty>1) gm*/" << "gm" << "cm_sex='男'  AND (fqty>1)";
        // The same block is dropped completely when another table is listed.
        QTest::newRow("other table's block removed") << "cm_sex='男' /*gm AND (fqty>1) gm*/" << "cm" << "cm_sex='男'";
        // Table names in the markers are matched without regard to case.
        QTest::newRow("case ignored") << "a=1 /*GM AND (fqty>1) Gm*/" << "gm" << "a=1  AND (fqty>1)";
        // Blocks of different tables are handled independently in one condition: follow's is
        // removed, gm's is unwrapped.
        QTest::newRow("two tables") << "a=1 /*follow AND (x=1) follow*/ and b=2 /*gm AND (y=2) gm*/" << "gm"
                                    << "a=1  and b=2  AND (y=2)";
        // A comment without a table marker is removed like a block of another table.
        QTest::newRow("plain comment removed") << "a=1 /* note */ and b=2" << "cm" << "a=1  and b=2";
        QTest::newRow("opening without closing keeps the rest") << "a=1 /*follow AND (x=1)" << "cm"
                                                                << "a=1 follow AND (x=1)";
        // Comment-like text inside single-quoted strings is left as it is, including a lone
        // closing marker.
        QTest::newRow("comment text inside a string kept") << "memo='a/*b*/c' and x='gm*/'" << "gm"
                                                           << "memo='a/*b*/c' and x='gm*/'";
        QTest::newRow("quote doubled inside string") << "memo='it''s /*gm' /*gm AND (y=1) gm*/" << "gm"
                                                     << "memo='it''s /*gm'  AND (y=1)";
        // Table names must match in full: a block of t_extend10 is not unwrapped when t_extend1 is
        // listed.
        QTest::newRow("longer table name is another table") << "a=1 /*t_extend10 AND (x=1) t_extend10*/" << "t_extend1"
                                                            << "a=1";
        // A condition made only of another table's block yields an empty string after trimming.
        QTest::newRow("only a block of another table") << "/*gm AND (y=2) gm*/" << "cm" << "";
    }
    void unwrapMarkerBlocks()
    {
        QFETCH(QString, condition);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        // A static call with no database, so it runs without any fixture.
        QCOMPARE(TListQuery::UnwrapMarkerBlocks(condition, table), expected);
    }

    // ---------------------------------------------------------------- list SQL text

    void buildSelectSQL_data()
    {
        // The same columns feed every row; the rows are built once per engine in the loop below.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("sub");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<bool>("hideGM");
        // The scope filter; rows for tables that are neither linked nor known expect it left out
        // even when kScope is given.
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("table");
        // Linked tables other than cm expect an inner join to cm on cm_areaname=fcm_areaname and
        // cm_id=fcm_id; unlinked ones get no join.
        QTest::addColumn<bool>("linked");
        // Known tables expect the region and fdelete filters; a table neither known nor linked
        // (itemset) keeps only the condition, and syslog uses fareaname with no fdelete.
        QTest::addColumn<bool>("known");
        // A select list of count(1) expects neither ORDER BY nor LIMIT, even with an order given,
        // while region and scope stay.
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("groupBy");
        QTest::addColumn<QString>("orderBy");
        // The condition expects to be wrapped in parentheses and placed first, after this table's
        // marker blocks are unwrapped and other tables' blocks removed.
        QTest::addColumn<QString>("condition");
        // Expected text uses "\r\n from", "\r WHERE", "\r Group BY" and "\r ORDER BY" separators;
        // region 0.001 with sub-regions expects no region filter, without them
        // cm_areaname='0.001'; view -1 expects fdelete=1; HideGM on a gm list expects " and 1<0",
        // but not for family members or a grouped view -2.
        QTest::addColumn<QString>("expected");
        // Both engines share every expected string, so these rows also show that the dialect does
        // not change this SQL.
        for (const QString& engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
            // Returns a pointer to the new row's data stream so each row can be continued with
            // *row(...) <<; the engine prefix keeps row names unique across both loops.
            const auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(engine + QStringLiteral(": ") + QString::fromUtf8(name))) << engine);
            };
            *row("customers of a region and its sub-regions")
                << 0 << "0.001.002" << true << 1000 << false << "" << "cm" << true << true << "*" << "" << "" << ""
                << "select *\r\n from cm\r WHERE cm_areaname>='0.001.002' and cm_areaname<'0.001.003' and fdelete=0"
                   " LIMIT 1000";
            *row("whole company with sub-regions: no region filter")
                << 0 << "0.001" << true << 1000 << false << "" << "cm" << true << true << "*" << "" << "" << ""
                << "select *\r\n from cm\r WHERE fdelete=0 LIMIT 1000";
            *row("whole company without sub-regions")
                << 0 << "0.001" << false << 1000 << false << "" << "cm" << true << true << "*" << "" << "" << ""
                << "select *\r\n from cm\r WHERE cm_areaname='0.001' and fdelete=0 LIMIT 1000";
            *row("no node selected: the user's region")
                << 0 << "" << false << 1000 << false << "" << "cm" << true << true << "*" << "" << "" << ""
                << "select *\r\n from cm\r WHERE cm_areaname='0.001.009' and fdelete=0 LIMIT 1000";
            *row("recycle bin") << -1 << "0.001" << true << 1000 << false << "" << "cm" << true << true << "*" << ""
                                << "" << "" << "select *\r\n from cm\r WHERE fdelete=1 LIMIT 1000";
            *row("scope, condition and order")
                << 0 << "0.001" << true << 500 << false << kScope << "cm" << true << true << "cm.cm_name" << ""
                << "cm_name" << "cm_sex='男'"
                << "select cm.cm_name\r\n from cm\r WHERE (cm_sex='男') and (cm_areaname<>'' AND cm_areaname LIKE "
                   "'0.001.001%') and fdelete=0\r ORDER BY cm_name LIMIT 500";
            *row("detail table: join, own marker block unwrapped, other removed")
                << 2 << "0.001" << true << 1000 << false << "" << "gm" << true << true << "GM.fdate" << "" << ""
                << "a=1 /*gm AND (fqty>1) gm*/ /*follow AND (x=1) follow*/"
                << "select GM.fdate\r\n from gm inner join cm on cm.cm_areaname=gm.fcm_areaname and "
                   "cm.cm_id=gm.fcm_id\r WHERE (a=1  AND (fqty>1)) and fdelete=0 LIMIT 1000";
            *row("marker block of a detail table removed in the customer view")
                << 0 << "0.001" << true << 1000 << false << "" << "cm" << true << true << "*" << "" << ""
                << "EXISTS(select 1 from gm where fqty>1) /*gm AND (fqty>1) gm*/"
                << "select *\r\n from cm\r WHERE (EXISTS(select 1 from gm where fqty>1)) and fdelete=0 LIMIT 1000";
            *row("sales lines hidden") << 2 << "0.001" << true << 1000 << true << "" << "gm" << true << true << "*"
                                       << "" << "" << ""
                                       << "select *\r\n from gm inner join cm on cm.cm_areaname=gm.fcm_areaname and "
                                          "cm.cm_id=gm.fcm_id\r WHERE fdelete=0 and 1<0 LIMIT 1000";
            *row("HideGM leaves the family members alone")
                << 1 << "0.001" << true << 1000 << true << "" << "t_familymember" << true << true << "*" << "" << ""
                << ""
                << "select *\r\n from t_familymember inner join cm on cm.cm_areaname=t_familymember.fcm_areaname and "
                   "cm.cm_id=t_familymember.fcm_id\r WHERE fdelete=0 LIMIT 1000";
            *row("HideGM does not empty the analysis")
                << -2 << "0.001" << true << 1000 << true << "" << "gm" << true << true << "fboug1, count(*) as n"
                << "fboug1" << "fboug1" << ""
                << "select fboug1, count(*) as n\r\n from gm inner join cm on cm.cm_areaname=gm.fcm_areaname and "
                   "cm.cm_id=gm.fcm_id\r WHERE fdelete=0\r Group BY fboug1\r ORDER BY fboug1 LIMIT 1000";
            *row("system log: fareaname, no scope, no fdelete, no join")
                << -2 << "0.001.002" << false << 1000 << false << kScope << "syslog" << false << false
                << "fopmode, count(*) as n" << "fopmode" << "" << ""
                << "select fopmode, count(*) as n\r\n from syslog\r WHERE fareaname='0.001.002'\r Group BY fopmode"
                   " LIMIT 1000";
            *row("table the dictionary does not know") << 0 << "0.001.002" << true << 1000 << false << kScope
                                                       << "itemset" << false << false << "*" << "" << "" << "x=1"
                                                       << "select *\r\n from itemset\r WHERE (x=1) LIMIT 1000";
            *row("count: no cap, no order")
                << 0 << "0.001.002" << true << 1000 << false << kScope << "cm" << true << true << "count(1)" << ""
                << "cm_name DESC" << "cm_sex='男'"
                << "select count(1)\r\n from cm\r WHERE (cm_sex='男') and cm_areaname>='0.001.002' and "
                   "cm_areaname<'0.001.003' and (cm_areaname<>'' AND cm_areaname LIKE '0.001.001%') and fdelete=0";
            *row("count of a detail table") << 2 << "0.001" << true << 1000 << false << "" << "gm" << true << true
                                            << "count(1)" << "" << "" << ""
                                            << "select count(1)\r\n from gm inner join cm on "
                                               "cm.cm_areaname=gm.fcm_areaname and cm.cm_id=gm.fcm_id\r WHERE fdelete=0";
            *row("no cap") << 0 << "0.001" << true << 0 << false << "" << "cm" << true << true << "*" << "" << ""
                           << "" << "select *\r\n from cm\r WHERE fdelete=0";
        }
    }
    void buildSelectSQL()
    {
        QFETCH(QString, engine);
        QFETCH(int, view);
        QFETCH(QString, region);
        QFETCH(bool, sub);
        QFETCH(int, rowCount);
        QFETCH(bool, hideGM);
        QFETCH(QString, scope);
        QFETCH(QString, table);
        QFETCH(bool, linked);
        QFETCH(bool, known);
        QFETCH(QString, fields);
        QFETCH(QString, groupBy);
        QFETCH(QString, orderBy);
        QFETCH(QString, condition);
        QFETCH(QString, expected);
        TListContext c = listContext(view, region, sub);
        // The user's own region, which the row with an empty region expects as
        // cm_areaname='0.001.009'.
        c.UserRegion = QStringLiteral("0.001.009");
        // Cap, HideGM and scope come from the row and override listContext's defaults; a cap of 0
        // expects no LIMIT.
        c.RowCount = rowCount;
        c.HideGM = hideGM;
        c.ScopeFilter = scope;
        const auto dialect = dialectOf(engine);
        // The overload taking the dialect and explicit facts, so no data module or dictionary is
        // involved.
        QCOMPARE(TListQuery::BuildSelectSQL(dialect.get(), c, TTableFacts{linked, known}, table, fields, groupBy,
                                            orderBy, condition),
                 expected);
    }

    // A list of rows ends its order with the table's key, so rows with equal values keep
    // one order from query to query (a saved row stays where it was).
    void stableOrder_data()
    {
        // Each row builds a whole list query on SQLite and compares only its tail, from ORDER BY
        // or else from LIMIT.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("groupBy");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("expected");  // the SQL from "ORDER BY" on ("" none)
        // With no order from the user, the table-qualified key is the whole order.
        QTest::newRow("no order of the user") << "cm" << "id" << "*" << "" << "" << "ORDER BY cm.id LIMIT 1000";
        // The key is appended after the user's order so rows with equal names keep one order.
        QTest::newRow("after the user's order")
            << "cm" << "id" << "*" << "" << "\"cm_name\" DESC" << "ORDER BY \"cm_name\" DESC, cm.id LIMIT 1000";
        // A detail table is ordered by its own key, qualified with its own name.
        QTest::newRow("detail table: its own key")
            << "gm" << "gm_id" << "*" << "" << "fdate" << "ORDER BY fdate, gm.gm_id LIMIT 1000";
        // The key is not added again when the user's order already ends with it unqualified.
        QTest::newRow("the user's order ends with the key already")
            << "cm" << "id" << "*" << "" << "cm_name, id" << "ORDER BY cm_name, id LIMIT 1000";
        // Grouped rows get no key, since the key is not among the grouped columns.
        QTest::newRow("grouped rows: none") << "gm" << "gm_id" << "fboug1, count(*)" << "fboug1" << "fboug1"
                                            << "ORDER BY fboug1 LIMIT 1000";
        // A distinct select list gets no key either.
        QTest::newRow("distinct rows: none") << "cm" << "id" << "distinct cm_type" << "" << "" << "LIMIT 1000";
        // An empty key adds nothing.
        QTest::newRow("key unknown") << "cm" << "" << "*" << "" << "" << "LIMIT 1000";
        // A key that is not a plain name is not appended.
        QTest::newRow("key that is no plain name") << "cm" << "id;drop" << "*" << "" << "" << "LIMIT 1000";
        // A count form has neither ORDER BY nor LIMIT, so the expected tail is empty.
        QTest::newRow("count: no order") << "cm" << "id" << "count(1)" << "" << "cm_name" << "";
    }
    void stableOrder()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, fields);
        QFETCH(QString, groupBy);
        QFETCH(QString, orderBy);
        QFETCH(QString, expected);
        const TTableFacts facts{true, true, key};
        const auto dialect = dialectOf(QStringLiteral("sqlite"));
        const QString sql = TListQuery::BuildSelectSQL(dialect.get(), listContext(0, QStringLiteral("0.001")), facts,
                                                       table, fields, groupBy, orderBy, QString());
        // Tail starts at ORDER BY when present, else at LIMIT; with neither the compared text is
        // empty, as in the count row.
        const qsizetype order = sql.indexOf(QLatin1String("ORDER BY"));
        const qsizetype limit = sql.indexOf(QLatin1String("LIMIT"));
        const qsizetype from = order >= 0 ? order : limit;
        QCOMPARE(from >= 0 ? sql.mid(from) : QString(), expected);
    }

    void countForm()
    {
        // A lone count with no grouping is a count form.
        QVERIFY(TListQuery::IsCountForm(QStringLiteral("count(1)"), QString()));
        // Leading spaces, upper case and further aggregates with aliases still make a count form.
        QVERIFY(TListQuery::IsCountForm(QStringLiteral(" COUNT(*) as 数量, sum(cm_sum) as 累计金额"), QString()));
        // A grouping column turns the same aggregate into a grouped list, not a count.
        QVERIFY(!TListQuery::IsCountForm(QStringLiteral("count(*) as n, fboug1"), QStringLiteral("fboug1")));
        QVERIFY(!TListQuery::IsCountForm(QStringLiteral("cm_name"), QString()));
        const auto dialect = dialectOf(QStringLiteral("sqlite"));
        // The count SQL of the whole company with sub-regions has only fdelete=0 and no LIMIT,
        // although the context's cap is 1000.
        QCOMPARE(TListQuery::BuildCountSQL(dialect.get(), listContext(0, QStringLiteral("0.001")), customerTable(),
                                           QStringLiteral("cm"), QString()),
                 QStringLiteral("select count(1)\r\n from cm\r WHERE fdelete=0"));
    }

    // The user context comes from the data module; without a dictionary no table is known.
    void contextOfDataModule()
    {
        TQData data;
        data.UserRegion = QStringLiteral("0.001.003");
        data.ScopeFilter = kScope;
        data.Settings.RowCount = 200;
        data.Settings.HideGM = 1;
        // Empty region with sub-regions on; EffectiveRegion then falls back to the module's
        // UserRegion, 0.001.003.
        const TListContext c = TListQuery::ContextOf(&data, 2, QString(), true);
        QCOMPARE(c.ViewNumber, 2);
        QCOMPARE(c.EffectiveRegion(), QStringLiteral("0.001.003"));
        QVERIFY(c.IncludeSubRegions);
        QCOMPARE(c.RowCount, 200);
        // Settings.HideGM 1 reads as true, and -1 below reads as false.
        QVERIFY(c.HideGM);
        QCOMPARE(c.ScopeFilter, kScope);
        // The family members are read by administrators and by holders of their query right.
        QVERIFY(!c.ReadsFamily);
        // An add right on family members does not let them be read; only the query right or the
        // right set {"SYS"} does, per the checks that follow.
        data.SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.ADD.FAMILYMEMBER")});
        QVERIFY(!TListQuery::ContextOf(&data, 2, QString(), true).ReadsFamily);
        data.SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.QUE.FAMILYMEMBER")});
        QVERIFY(TListQuery::ContextOf(&data, 2, QString(), true).ReadsFamily);
        data.SetRights({QStringLiteral("SYS")});
        QVERIFY(TListQuery::ContextOf(&data, 2, QString(), true).ReadsFamily);
        data.SetRights({});
        data.Settings.HideGM = -1;  // no HideGM column
        QVERIFY(!TListQuery::ContextOf(&data, 2, QString(), true).HideGM);
        // Without a dictionary even cm is neither known nor linked.
        const TTableFacts f = TListQuery::FactsOf(nullptr, QStringLiteral("cm"));
        QVERIFY(!f.Known && !f.Linked);
        // The overload taking the module works out the facts itself: itemset is unknown, so
        // region, scope and view filters are all omitted and only LIMIT 200 from the module's
        // settings remains.
        QCOMPARE(TListQuery::BuildSelectSQL(&data, c, QStringLiteral("itemset"), QStringLiteral("*"), QString(),
                                            QString(), QString()),
                 QStringLiteral("select *\r\n from itemset LIMIT 200"));
    }

    // ---------------------------------------------------------------- window arithmetic

    void clientFilter()
    {
        // View -1 filters the client rows to deleted ones and view 0 to live ones; other views get
        // no client filter text.
        QCOMPARE(TListQuery::ClientFilterText(-1), QStringLiteral("fDelete=1"));
        QCOMPARE(TListQuery::ClientFilterText(0), QStringLiteral("fDelete=0"));
        QCOMPARE(TListQuery::ClientFilterText(2), QString());
        QCOMPARE(TListQuery::ClientFilterText(-2), QString());
        // ClientFilter gives a false value where the text is empty and a true one otherwise, as
        // for views 3 and 0.
        QVERIFY(!TListQuery::ClientFilter(3));
        QVERIFY(TListQuery::ClientFilter(0));
        // A count is needed only when the fetched rows reached a nonzero cap: 999 of 1000 is
        // complete, 1000 of 1000 may be capped, and a cap of 0 never needs one.
        QVERIFY(!TListQuery::NeedsCount(999, 1000));
        QVERIFY(TListQuery::NeedsCount(1000, 1000));
        QVERIFY(!TListQuery::NeedsCount(0, 0));
    }

    void titleClick_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("ascendingNow");
        QTest::addColumn<bool>("listGrid");
        QTest::addColumn<int>("fetched");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("orderBy");
        // Whether the list must be queried again, which the rows expect only for the list grid
        // when fewer rows were fetched than exist.
        QTest::addColumn<bool>("requery");
        // The dialect is varied, but every row expects the same quoted order text on both engines.
        for (const QString& engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
            const auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(engine + QStringLiteral(": ") + QString::fromUtf8(name))) << engine);
            };
            *row("first click sorts ascending, capped list queried again")
                << false << true << 1000 << 1523 << "\"cm_name\"" << true;
            *row("click on the ascending column sorts descending")
                << true << true << 1000 << 1523 << "\"cm_name\" DESC" << true;
            *row("complete list sorted in memory") << false << true << 20 << 20 << "\"cm_name\"" << false;
            *row("other grids always sort in memory") << true << false << 1000 << 1523 << "\"cm_name\" DESC" << false;
        }
    }
    void titleClick()
    {
        QFETCH(QString, engine);
        QFETCH(bool, ascendingNow);
        QFETCH(bool, listGrid);
        QFETCH(int, fetched);
        QFETCH(int, total);
        QFETCH(QString, orderBy);
        QFETCH(bool, requery);
        const auto dialect = dialectOf(engine);
        const TTitleSort s =
            TListQuery::TitleClick(dialect.get(), QStringLiteral("cm_name"), ascendingNow, listGrid, fetched, total);
        QCOMPARE(s.Field, QStringLiteral("cm_name"));
        QCOMPARE(s.OrderBy, orderBy);
        // Clicking a column that is now ascending sorts it descending, so Descending equals the
        // current ascending state.
        QCOMPARE(s.Descending, ascendingNow);
        QCOMPARE(s.Requery, requery);
        // The log line is "Sort1:" followed by the same order text.
        QCOMPARE(s.LogLine, QStringLiteral("Sort1:") + orderBy);
    }

    // ---------------------------------------------------------------- quick find SQL text

    void matchMode_data()
    {
        // Each row gives rights and switches and the expected MatchMode: 1 exact, 0 prefix, 2
        // contains.
        QTest::addColumn<bool>("searchAll");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("fuzzy");
        QTest::addColumn<int>("mode");
        // Administrators get exact lookups even when Exact is off.
        QTest::newRow("administrator: exact even with 精确 off") << true << true << false << false << 1;
        // Without the SEARCHALL right the lookup is exact too.
        QTest::newRow("without SEARCHALL: exact") << false << false << false << false << 1;
        QTest::newRow("SEARCHALL, 精确 on") << true << false << true << false << 1;
        // Prefix matching needs SEARCHALL, no administrator status and Exact off.
        QTest::newRow("SEARCHALL, 精确 off: prefix") << true << false << false << false << 0;
        // Fuzzy on gives contains even without rights and with Exact on.
        QTest::newRow("模糊 always contains") << false << false << true << true << 2;
        // Fuzzy also beats the administrator's exact lookups.
        QTest::newRow("模糊 for an administrator") << true << true << false << true << 2;
    }
    void matchMode()
    {
        QFETCH(bool, searchAll);
        QFETCH(bool, admin);
        QFETCH(bool, exact);
        QFETCH(bool, fuzzy);
        QFETCH(int, mode);
        TQuickFindInput in;
        in.HasSearchAllRight = searchAll;
        in.IsAdministrator = admin;
        in.Exact = exact;
        in.Fuzzy = fuzzy;
        QCOMPARE(TListQuery::MatchMode(in), mode);
    }

    void matchTerm_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("expected");
        // Exact terms are equality with a quoted literal.
        QTest::newRow("exact") << "张三" << 1 << true << "cm_name = '张三'";
        // The exact flag wins over mode 2, so no LIKE is built.
        QTest::newRow("精确 on wins over 模糊") << "张三" << 2 << true << "cm_name = '张三'";
        // Prefix appends % to the escaped value and declares backslash as the LIKE escape.
        QTest::newRow("prefix") << "张三" << 0 << false << "cm_name LIKE '张三%' ESCAPE '\\'";
        QTest::newRow("contains") << "张三" << 2 << false << "cm_name LIKE '%张三%' ESCAPE '\\'";
        // A single quote is doubled inside the literal.
        QTest::newRow("quote doubled") << "O'Brien" << 1 << true << "cm_name = 'O''Brien'";
        QTest::newRow("wildcards taken literally") << "50%_\\" << 0 << false
                                                   << "cm_name LIKE '50\\%\\_\\\\%' ESCAPE '\\'";
        // The statement text stays inside one literal, its quote doubled, between the two % of the
        // contains form.
        QTest::newRow("statement text stays a value") << "a'; drop table cm; --" << 2 << false
                                                      << "cm_name LIKE '%a''; drop table cm; --%' ESCAPE '\\'";
    }
    void matchTerm()
    {
        QFETCH(QString, value);
        QFETCH(int, mode);
        QFETCH(bool, exact);
        QFETCH(QString, expected);
        // The field name is fixed to cm_name; value, mode and exact flag come from the row.
        QCOMPARE(TListQuery::MatchTerm(QStringLiteral("cm_name"), value, mode, exact), expected);
    }

    void quickFindSQL_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QString>("workUnit");
        QTest::addColumn<QString>("type");
        // Style selects the input built in quickFindSQL: exactInput, prefixInput or containsInput.
        QTest::addColumn<int>("style");  // 1 exact, 0 prefix, 2 contains
        QTest::addColumn<bool>("searchAll");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("expected");
        // Family branch of the exact form: customers whose area and id pair appears among family
        // members matching the term.
        const QString fam = QStringLiteral("(cm.cm_areaname, cm.cm_id) IN (select fcm_areaname, fcm_id from t_familymember where ");
        // Family branch of the prefix and contains forms: a union adding the ids of customers that
        // have a matching family member.
        const QString famJoin = QStringLiteral(" UNION select c.id from t_familymember f inner join cm c on "
                                               "c.cm_areaname=f.fcm_areaname and c.cm_id=f.fcm_id where ");
        // The card number is trimmed, and a card alone uses the single 1>0 form even in exact
        // mode; SearchAll on with no scope adds no filter.
        QTest::newRow("card number only: 1>0 form even when exact")
            << "cm" << " 8001 " << "" << "" << "" << "" << 1 << true << "" << "0.001.002"
            << "select F from cm where 1>0 AND cm_cardno = '8001'";
        // Exact form: a union starting from an empty 1<0 branch, one branch per column searched,
        // each carrying the scope in parentheses; the name also searches the family's fname.
        QTest::newRow("name, exact: union with the scope in every branch")
            << "cm" << "" << "张三" << "" << "" << "" << 1 << true << kScope << "0.001.002"
            << "select F from cm where 1<0"
               "\r\nUNION select F from cm where cm_name = '张三' AND (" + kScope + ")"
               "\r\nUNION select F from cm where " + fam + "fname = '张三') AND (" + kScope + ")";
        // An exact telephone searches cm_tel, the family's ftel and fmobile, and cm_work_tel; with
        // SearchAll off each branch gets the region range, and the type is ANDed into every
        // branch.
        QTest::newRow("telephone and type, exact, region kept when 全程检索 is off")
            << "cm" << "" << "" << "138" << "" << "会员" << 1 << false << "" << "0.001.002"
            << "select F from cm where 1<0"
               "\r\nUNION select F from cm where cm_tel = '138' AND cm_areaname>='0.001.002' and cm_areaname<'0.001.003'"
               " AND cm_type = '会员'"
               "\r\nUNION select F from cm where " + fam + "ftel = '138') AND cm_areaname>='0.001.002' and "
               "cm_areaname<'0.001.003' AND cm_type = '会员'"
               "\r\nUNION select F from cm where " + fam + "fmobile = '138') AND cm_areaname>='0.001.002' and "
               "cm_areaname<'0.001.003' AND cm_type = '会员'"
               "\r\nUNION select F from cm where cm_work_tel = '138' AND cm_areaname>='0.001.002' and "
               "cm_areaname<'0.001.003' AND cm_type = '会员'";
        // On a detail table each branch selects from the table joined to cm; the work unit has no
        // family branch, and the card is ANDed into it.
        QTest::newRow("work unit and card, exact, detail table")
            << "gm" << "8001" << "" << "" << "星岚" << "" << 1 << true << "" << "0.001.002"
            << "select F from gm inner join cm on gm.fcm_areaname=cm.cm_areaname and gm.fcm_id=cm.cm_id where 1<0"
               "\r\nUNION select F from gm inner join cm on gm.fcm_areaname=cm.cm_areaname and gm.fcm_id=cm.cm_id "
               "where cm_work_unit = '星岚' AND cm_cardno = '8001'";
        // Prefix form is one 1>0 query: scope, region, work unit, then each of name and telephone
        // as cm.id IN a union over customer and family columns; type and card stay exact equality.
        QTest::newRow("prefix: 1>0 form with scope, region and groups")
            << "cm" << "8001" << "张" << "138" << "星岚" << "会员" << 0 << false << kScope << "0.001.002"
            << "select F from cm where 1>0 AND (" + kScope + ") AND cm_areaname>='0.001.002' and cm_areaname<'0.001.003'"
               " AND cm_work_unit LIKE '星岚%' ESCAPE '\\'"
               " AND cm.id IN (select id from cm where cm_name LIKE '张%' ESCAPE '\\'" + famJoin
               + "fname LIKE '张%' ESCAPE '\\')"
                 " AND cm.id IN (select id from cm where cm_tel LIKE '138%' ESCAPE '\\'"
                 " UNION select id from cm where cm_work_tel LIKE '138%' ESCAPE '\\'" + famJoin
               + "ftel LIKE '138%' ESCAPE '\\'" + famJoin + "fmobile LIKE '138%' ESCAPE '\\')"
                 " AND cm_type = '会员' AND cm_cardno = '8001'";
        // The contains form escapes % and _ and doubles the quote: %'_ becomes '%\%''\_%'.
        QTest::newRow("contains, hostile text stays a value")
            << "cm" << "" << "%'_" << "" << "" << "" << 2 << true << "" << "0.001.002"
            << "select F from cm where 1>0 AND cm.id IN (select id from cm where cm_name LIKE '%\\%''\\_%' ESCAPE '\\'"
                   + famJoin + "fname LIKE '%\\%''\\_%' ESCAPE '\\')";
        // Region 0.001 gives no region filter even with SearchAll off, as the whole company.
        QTest::newRow("whole company: no region filter even when 全程检索 is off")
            << "cm" << "8001" << "" << "" << "" << "" << 1 << false << "" << "0.001"
            << "select F from cm where 1>0 AND cm_cardno = '8001'";
    }
    void quickFindSQL()
    {
        QFETCH(QString, table);
        QFETCH(QString, card);
        QFETCH(QString, name);
        QFETCH(QString, tel);
        QFETCH(QString, workUnit);
        QFETCH(QString, type);
        QFETCH(int, style);
        QFETCH(bool, searchAll);
        QFETCH(QString, scope);
        QFETCH(QString, region);
        QFETCH(QString, expected);
        // Style 1 exact, 0 prefix, anything else contains, matching the column comment.
        TQuickFindInput in = style == 1 ? exactInput() : style == 0 ? prefixInput() : containsInput();
        in.CardNo = card;
        in.Name = name;
        in.Tel = tel;
        in.WorkUnit = workUnit;
        in.Type = type;
        in.SearchAll = searchAll;
        TListContext c = listContext(0, region);
        c.ScopeFilter = scope;
        // Message stays empty whenever any search value is given; only Sql is compared.
        const TQuickFindSql q = TListQuery::QuickFindSQL(c, TTableFacts{true, true}, table, QStringLiteral("F"), in);
        QCOMPARE(q.Message, QString());
        QCOMPARE(q.Sql, expected);
    }

    // The family members are searched only for a user who may read them; the
    // customers' own columns are searched either way.
    void quickFindFamilyRight_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("readsFamily");
        QTest::addColumn<QString>("expected");  // without the family members; with them: contains t_familymember
        QTest::newRow("exact telephone, with the right")
            << "" << "138" << 1 << true << "";
        // Without the right the exact union keeps only the customers' own telephone columns.
        QTest::newRow("exact telephone, without the right")
            << "" << "138" << 1 << false
            << "select F from cm where 1<0"
               "\r\nUNION select F from cm where cm_tel = '138'"
               "\r\nUNION select F from cm where cm_work_tel = '138'";
        // The name alone keeps a single customer branch after the 1<0 one.
        QTest::newRow("exact name, without the right")
            << "张三" << "" << 1 << false
            << "select F from cm where 1<0\r\nUNION select F from cm where cm_name = '张三'";
        QTest::newRow("prefix name and telephone, with the right")
            << "张" << "138" << 0 << true << "";
        // The prefix form without the right keeps both cm.id IN groups, each without its family
        // union.
        QTest::newRow("prefix name and telephone, without the right")
            << "张" << "138" << 0 << false
            << "select F from cm where 1>0"
               " AND cm.id IN (select id from cm where cm_name LIKE '张%' ESCAPE '\\')"
               " AND cm.id IN (select id from cm where cm_tel LIKE '138%' ESCAPE '\\'"
               " UNION select id from cm where cm_work_tel LIKE '138%' ESCAPE '\\')";
    }
    void quickFindFamilyRight()
    {
        QFETCH(QString, name);
        QFETCH(QString, tel);
        QFETCH(int, style);
        QFETCH(bool, readsFamily);
        QFETCH(QString, expected);
        // Only exact and prefix inputs are used in these rows.
        TQuickFindInput in = style == 1 ? exactInput() : prefixInput();
        in.Name = name;
        in.Tel = tel;
        TListContext c = listContext();
        c.ReadsFamily = readsFamily;
        const QString sql = TListQuery::QuickFindSQL(c, customerTable(), QStringLiteral("cm"), QStringLiteral("F"), in).Sql;
        // The name check is skipped when no name is given, since no fname branch is then built.
        if (readsFamily) {
            QVERIFY2(sql.contains(QStringLiteral("t_familymember")), qPrintable(sql));
            if (!name.isEmpty())
                QVERIFY2(sql.contains(QStringLiteral("fname ")), qPrintable(sql));
            QVERIFY2(sql.contains(QStringLiteral("ftel ")) && sql.contains(QStringLiteral("fmobile ")), qPrintable(sql));
        } else {
            QCOMPARE(sql, expected);
        }
    }

    void quickFindEmpty()
    {
        TQuickFindInput in = exactInput();
        // Values made only of spaces or tabs count as empty.
        in.Name = QStringLiteral("   ");
        in.Tel = QStringLiteral("\t");
        const TQuickFindSql q = TListQuery::QuickFindSQL(listContext(), customerTable(), QStringLiteral("cm"),
                                                         QStringLiteral("*"), in);
        // With no condition there is no SQL, only the message.
        QCOMPARE(q.Sql, QString());
        QCOMPARE(q.Message, QStringLiteral("请填写查询条件。"));
        TDataSet untouched;
        // QuickFind reports the same failure without SQL; only the returned fields are checked.
        const TListResult r = TListQuery::QuickFind(&untouched, listContext(), customerTable(), QStringLiteral("cm"),
                                                    QStringLiteral("*"), in);
        QVERIFY(!r.Ok);
        QCOMPARE(r.Message, QStringLiteral("请填写查询条件。"));
        QVERIFY(r.Sql.isEmpty());
    }

    // ---------------------------------------------------------------- on the databases

    void comboQuery_data() { TestDb::AddEngineRows(); }
    void comboQuery()
    {
        // A new database per test, so earlier tests' results cannot leak into these counts.
        auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        TDataSet list(data->adocMain());

        // Capped: the count query tells the total.
        TListContext c = listContext(0, QStringLiteral("0.001"));
        // A cap of 3 below the 10 live customers: 3 rows ordered by cm_id, and a count query
        // supplies the total of 10 (11 rows minus the deleted 10).
        c.RowCount = 3;
        TListResult r = TListQuery::ComboQuery(data.get(), &list, c, customerTable(), QStringLiteral("cm"), kCmFields,
                                               QStringLiteral("cm_id"), QString());
        QVERIFY2(r.Ok, qPrintable(r.Sql));
        QCOMPARE(r.RowsFetched, 3);
        QCOMPARE(r.TotalCount, 10);
        QVERIFY(!r.CountSql.isEmpty());
        QCOMPARE(ids(list), (QList<int>{1, 2, 3}));
        // Status text shows total, shown rows, the current row (RecNo is 0-based, hence +1) and
        // the selection count.
        QCOMPARE(TMainPresenter::StatusText(r.TotalCount, r.RowsFetched, list.RecNo() + 1, 0),
                 QStringLiteral(" [共 10 条] [显示 3 条] [当前第 1 条] [选中 0 条]"));

        // Complete: no count query.
        c.RowCount = 1000;
        // With the cap above the 10 rows the list is complete, so no count query runs and the
        // total equals the rows fetched.
        r = TListQuery::ComboQuery(data.get(), &list, c, customerTable(), QStringLiteral("cm"), kCmFields, QString(),
                                   QString());
        QVERIFY(r.Ok);
        QCOMPARE(r.RowsFetched, 10);
        QCOMPARE(r.TotalCount, 10);
        QVERIFY(r.CountSql.isEmpty());

        // Region with sub-regions, and the scope.
        c.RegionCode = QStringLiteral("0.001.001");
        r = TListQuery::ComboQuery(data.get(), &list, c, customerTable(), QStringLiteral("cm"), kCmFields, QString(),
                                   QString());
        QCOMPARE(ids(list), (QList<int>{1, 2, 7, 8, 9}));
        // Without sub-regions customer 2 drops out, leaving 1, 7, 8, 9.
        c.IncludeSubRegions = false;
        r = TListQuery::ComboQuery(data.get(), &list, c, customerTable(), QStringLiteral("cm"), kCmFields, QString(),
                                   QString());
        QCOMPARE(ids(list), (QList<int>{1, 7, 8, 9}));
        c.RegionCode = QStringLiteral("0.001");
        c.IncludeSubRegions = true;
        // Whole company, narrowed by the scope to area 0.001.002: customers 3, 4, 5, 6.
        c.ScopeFilter = QStringLiteral("cm_areaname<>'' AND cm_areaname = '0.001.002'");
        r = TListQuery::ComboQuery(data.get(), &list, c, customerTable(), QStringLiteral("cm"), kCmFields, QString(),
                                   QString());
        QCOMPARE(ids(list), (QList<int>{3, 4, 5, 6}));

        // The recycle bin, with its client filter.
        TListContext bin = listContext(-1, QStringLiteral("0.001"));
        // View -1 lists only the deleted customer 10.
        r = TListQuery::ComboQuery(data.get(), &list, bin, customerTable(), QStringLiteral("cm"), kCmFields, QString(),
                                   QString());
        QVERIFY(r.Ok);
        QCOMPARE(ids(list), (QList<int>{10}));
    }

    // A condition with a marker block of gm filters the sales lines only in the gm view.
    void comboQueryMarkerBlocks_data() { TestDb::AddEngineRows(); }
    void comboQueryMarkerBlocks()
    {
        auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        TDataSet list(data->adocMain());
        // The EXISTS part filters customers in the cm view; the gm block repeats fqty>3 for the
        // sales-line view.
        const QString condition = QStringLiteral(
            " EXISTS(select 1 from gm where fcm_id = cm.cm_id and fcm_areaname = cm.cm_areaname and  (fqty>3) ) "
            "/*gm AND ( (fqty>3) ) gm*/");
        TListContext c = listContext(0, QStringLiteral("0.001"));
        // Only customer 1 has a line with fqty above 3 (fqty 5), so the customer view returns just
        // 1.
        TListResult r = TListQuery::ComboQuery(data.get(), &list, c, customerTable(), QStringLiteral("cm"), kCmFields,
                                               QString(), condition);
        QVERIFY2(r.Ok, qPrintable(r.Sql));
        QCOMPARE(ids(list), (QList<int>{1}));

        // In the gm view the block is unwrapped, so only the fqty 5 line of the three survives.
        c.ViewNumber = 2;
        r = TListQuery::ComboQuery(data.get(), &list, c, TTableFacts{true, true}, QStringLiteral("gm"), kGmFields,
                                   QString(), condition);
        QVERIFY2(r.Ok, qPrintable(r.Sql));
        QCOMPARE(list.RecordCount(), 1);
        QCOMPARE(list.Value(QStringLiteral("fqty")).toInt(), 5);

        // Without the condition all three sales lines come back.
        r = TListQuery::ComboQuery(data.get(), &list, c, TTableFacts{true, true}, QStringLiteral("gm"), kGmFields,
                                   QString(), QString());
        QCOMPARE(list.RecordCount(), 3);

        // HideGM empties the sales-line list yet still reports success.
        c.HideGM = true;
        r = TListQuery::ComboQuery(data.get(), &list, c, TTableFacts{true, true}, QStringLiteral("gm"), kGmFields,
                                   QString(), QString());
        QVERIFY(r.Ok);
        QCOMPARE(list.RecordCount(), 0);

        // The count of a capped detail list counts its rows.
        c.HideGM = false;
        // Cap 2 on three lines: the total counts lines (3), not the two customers owning them.
        c.RowCount = 2;
        r = TListQuery::ComboQuery(data.get(), &list, c, TTableFacts{true, true}, QStringLiteral("gm"), kGmFields,
                                   QStringLiteral("GM.gm_id"), QString());
        QCOMPARE(r.RowsFetched, 2);
        QCOMPARE(r.TotalCount, 3);
    }

    void comboQueryFailure_data() { TestDb::AddEngineRows(); }
    void comboQueryFailure()
    {
        auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        TDataSet list(data->adocMain());
        // A condition naming a column that doesn't exist must make the query fail.
        const TListResult r = TListQuery::ComboQuery(data.get(), &list, listContext(0, QStringLiteral("0.001")),
                                                     customerTable(), QStringLiteral("cm"), kCmFields, QString(),
                                                     QStringLiteral("no_such_column=1"));
        QVERIFY(!r.Ok);
        // On failure the list is left closed.
        QVERIFY(!list.Active());
        const QString log = readLog();
        // The failure is logged under this prefix together with the failing condition text.
        QVERIFY(log.contains(QStringLiteral("TForm_Main.ComboQuery: ")));
        QVERIFY(log.contains(QStringLiteral("no_such_column=1")));
    }

    // Which customers quick find returns, on both engines, for ordinary and hostile text.
    void quickFind_data()
    {
        QTest::addColumn<QString>("engine");
        // Style 3 is the contains input with Exact turned on, which matchTerm says matches
        // exactly.
        QTest::addColumn<int>("style");  // 1 exact, 0 prefix, 2 contains, 3 fuzzy with 精确 on
        // Which quick-find field receives the value: name, tel, workUnit or anything else for the
        // card.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("scope");
        // An empty region turns SearchAll on in quickFind; a region turns it off so the region
        // filter applies.
        QTest::addColumn<QString>("region");  // empty: 全程检索
        // Quick find does not filter fdelete here, so the deleted customer 10 appears, e.g. exact
        // 张三 gives 1 (own name), 3 (family member) and 10.
        QTest::addColumn<QList<int>>("expected");
        // 5000 copies of one character, used as an overlong name and card value that must match
        // nothing.
        const QString longText(5000, QChar(0x5F20));
        // Engines come from TestDb::Engines, so each row names its engine and builds its own
        // fixture.
        for (const QString& engine : TestDb::Engines()) {
            const auto row = [&](const char* name) {
                // Row names carry the engine so they stay unique; the wildcard rows expect % , _ ,
                // quotes and backslashes matched literally, e.g. prefix 50% gives 4 and 5 but not
                // 6.
                return &(QTest::newRow(qPrintable(engine + QStringLiteral(": ") + QString::fromUtf8(name))) << engine);
            };
            *row("exact name: customer and family member")
                << 1 << "name" << "张三" << "" << "" << QList<int>{1, 3, 10};
            *row("exact name within the scope") << 1 << "name" << "张三" << kScope << "" << QList<int>{1, 10};
            *row("exact name, 全程检索 off") << 1 << "name" << "张三" << "" << "0.001.002" << QList<int>{3};
            *row("exact name, whole company") << 1 << "name" << "张三" << "" << "0.001" << QList<int>{1, 3, 10};
            *row("exact telephone and work telephone")
                << 1 << "tel" << "13800000001" << "" << "" << QList<int>{1, 11};
            *row("family telephone") << 1 << "tel" << "13800000009" << "" << "" << QList<int>{3};
            *row("family mobile") << 1 << "tel" << "13700000007" << "" << "" << QList<int>{3};
            *row("card number") << 1 << "card" << "8001" << "" << "" << QList<int>{1};
            *row("card number outside the scope") << 1 << "card" << "8003" << kScope << "" << QList<int>{};
            *row("prefix name within the scope") << 0 << "name" << "张" << kScope << "" << QList<int>{1, 2, 10};
            *row("prefix name") << 0 << "name" << "张三" << "" << "" << QList<int>{1, 2, 3, 10};
            *row("prefix work unit") << 0 << "workUnit" << "星岚" << "" << "" << QList<int>{1, 2};
            *row("contains name") << 2 << "name" << "三" << "" << "" << QList<int>{1, 2, 3, 10};
            *row("模糊 with 精确 on matches exactly") << 3 << "name" << "张三" << "" << "" << QList<int>{1, 3, 10};
            *row("prefix percent") << 0 << "name" << "50%" << "" << "" << QList<int>{4, 5};
            *row("prefix percent underscore") << 0 << "name" << "50%_" << "" << "" << QList<int>{4};
            *row("prefix underscore") << 0 << "name" << "50_" << "" << "" << QList<int>{};
            *row("contains percent underscore") << 2 << "name" << "%_" << "" << "" << QList<int>{4};
            *row("prefix lone percent") << 0 << "name" << "%" << "" << "" << QList<int>{};
            *row("contains lone underscore") << 2 << "name" << "_" << "" << "" << QList<int>{4};
            *row("exact lone percent") << 1 << "name" << "%" << "" << "" << QList<int>{};
            *row("prefix quote") << 0 << "name" << "'" << "" << "" << QList<int>{};
            *row("contains quote") << 2 << "name" << "'" << "" << "" << QList<int>{7};
            *row("exact quote name") << 1 << "name" << "O'Brien" << "" << "" << QList<int>{7};
            *row("prefix backslash") << 0 << "name" << "a\\" << "" << "" << QList<int>{9};
            *row("contains backslash") << 2 << "name" << "\\" << "" << "" << QList<int>{9};
            *row("exact emoji") << 1 << "name" << "😀客户" << "" << "" << QList<int>{8};
            *row("prefix emoji") << 0 << "name" << "😀" << "" << "" << QList<int>{8};
            // The statement-text, comment-opener and overlong rows are repeated for prefix, exact
            // and contains.
            for (int style : {0, 1, 2}) {
                // The style number goes into the row name to keep names unique.
                const QByteArray s = QByteArray::number(style);
                *row(("statement text, style " + s).constData())
                    << style << "name" << "a'; drop table cm; --" << "" << "" << QList<int>{};
                *row(("statement text in the telephone, style " + s).constData())
                    << style << "tel" << "1' or '1'='1" << "" << "" << QList<int>{};
                *row(("comment opener, style " + s).constData())
                    << style << "workUnit" << "/* x" << "" << "" << QList<int>{};
                *row(("5000 characters, style " + s).constData())
                    << style << "name" << longText << "" << "" << QList<int>{};
                *row(("5000 characters card, style " + s).constData())
                    << style << "card" << longText << "" << "" << QList<int>{};
                // Text that would read beyond the scope if it were SQL: a value it stays.
                const QStringList hostile{
                    QStringLiteral("x' or cm_areaname<>'' or 'a'='b"),
                    QStringLiteral("x' union select cm_areaname, cm_id, cm_name, fdelete from cm --"),
                    QStringLiteral("x' or (select count(*) from emp_info where emp_code='manager')>0 or 'a'='b"),
                    QStringLiteral("x'/**/or/**/1=1/*"),
                    QStringLiteral("x'; delete from cm; select '"),
                    QStringLiteral("x\\' or 1=1 --"),
                    QString::fromUtf8("x\u2019 or \u20181\u2019=\u20181"),
                    QString::fromUtf8("x\uff07 or 1=1 --"),
                };
                // The hostile texts are spread over the four fields in turn, h % 4, and every row
                // applies kScope and expects no customer.
                const QStringList fields{"name", "tel", "workUnit", "card"};
                for (int h = 0; h < hostile.size(); ++h)
                    *row(("hostile text " + QByteArray::number(h + 1) + ", style " + s).constData())
                        << style << fields.at(h % fields.size()) << hostile.at(h) << kScope << "" << QList<int>{};
            }
        }
    }
    void quickFind()
    {
        QFETCH(QString, engine);
        QFETCH(int, style);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, scope);
        QFETCH(QString, region);
        QFETCH(QList<int>, expected);
        auto data = fixture(engine);
        QVERIFY(data);
        TQuickFindInput in = style == 1 ? exactInput() : style == 0 ? prefixInput() : containsInput();
        // Style 3 starts from the contains input and sets Exact, so the exact term wins.
        if (style == 3)
            in.Exact = true;
        if (field == QLatin1String("name"))
            in.Name = value;
        else if (field == QLatin1String("tel"))
            in.Tel = value;
        else if (field == QLatin1String("workUnit"))
            in.WorkUnit = value;
        else
            in.CardNo = value;
        // SearchAll follows the region column: empty region means whole-company search.
        in.SearchAll = region.isEmpty();
        TListContext c = listContext(0, region);
        c.ScopeFilter = scope;
        TDataSet list(data->adocMain());
        const TListResult r =
            TListQuery::QuickFind(&list, c, customerTable(), QStringLiteral("cm"), kCmFields, in);
        // On failure the message shows the driver error and the SQL that was run.
        QVERIFY2(r.Ok, qPrintable(list.LastError() + QStringLiteral("\n") + r.Sql));
        // The reported total must equal the number of matching customers.
        QCOMPARE(r.TotalCount, expected.size());
        QCOMPARE(ids(list), expected);
        // The customer table still holds all 11 fixture rows after every query, hostile ones
        // included.
        QCOMPARE(data->OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), 11);
        // The test also expects no emp_info row with a null or empty password after the query.
        QCOMPARE(data->OpenScalar(QStringLiteral("select count(*) from emp_info where emp_pwd is null or emp_pwd=''"))
                     .toInt(),
                 0);
    }

    // Quick find in a detail view and with the view's client filter.
    void quickFindViews_data() { TestDb::AddEngineRows(); }
    void quickFindViews()
    {
        auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        TDataSet list(data->adocMain());
        // The live-customer client filter of view 0 is set on the dataset before the search.
        list.SetFilter(TListQuery::ClientFilter(0));
        TQuickFindInput in = exactInput();
        in.Name = QStringLiteral("张三");
        TListResult r = TListQuery::QuickFind(&list, listContext(), customerTable(), QStringLiteral("cm"), kCmFields, in);
        QVERIFY(r.Ok);
        // Deleted customer 10 matches the name but is hidden by the client filter, and the total
        // counts only the visible 1 and 3.
        QCOMPARE(ids(list), (QList<int>{1, 3}));  // the deleted one stays hidden
        QCOMPARE(r.TotalCount, 2);

        TDataSet lines(data->adocMain());
        // View 2 on sales lines: lines of customers whose own name or family member matches.
        r = TListQuery::QuickFind(&lines, listContext(2), TTableFacts{true, true}, QStringLiteral("gm"), kGmFields, in);
        QVERIFY2(r.Ok, qPrintable(lines.LastError() + QStringLiteral("\n") + r.Sql));
        QCOMPARE(lines.RecordCount(), 3);  // two lines of 张三, one of 李四 whose family member is 张三
    }

    // With the real dictionary: the facts of the tables and their select lists in the
    // list, its count and both quick-find forms.
    void withDictionary_data() { TestDb::AddEngineRows(); }
    void withDictionary()
    {
        auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        TTableInfos infos(data.get());
        // The view number in the loop below is a table's position in this list: cm,
        // t_familymember, gm, follow.
        infos.SetTables({QStringLiteral("cm"), QStringLiteral("t_familymember"), QStringLiteral("gm"),
                         QStringLiteral("follow")});
        data->SetTableInfos(&infos);
        const TTableFacts gm = TListQuery::FactsOf(&infos, QStringLiteral("gm"));
        QVERIFY(gm.Known && gm.Linked);
        // Asked without its t_ prefix the family table is linked but not known.
        const TTableFacts family = TListQuery::FactsOf(&infos, QStringLiteral("familymember"));
        QVERIFY(!family.Known && family.Linked);
        // The system log table is neither known nor linked.
        const TTableFacts log = TListQuery::FactsOf(&infos, QStringLiteral("syslog"));
        QVERIFY(!log.Known && !log.Linked);

        // Context built from the module, whole company with sub-regions.
        TListContext c = TListQuery::ContextOf(data.get(), 0, QStringLiteral("0.001"), true);
        // Cap 4: only the customer view, with 10 rows, is capped and needs a count.
        c.RowCount = 4;
        TDataSet list(data->adocMain());
        for (int view = 0; view < infos.TableCount(); ++view) {
            const QString table = infos.FTables.at(view);
            // Each table's select list comes from the dictionary and must not be empty for the
            // queries below.
            const QString fields = infos.GetTableInfo(table)->FSelectFields;
            QVERIFY(!fields.isEmpty());
            c.ViewNumber = view;
            const TListResult r = TListQuery::ComboQuery(data.get(), &list, c, TListQuery::FactsOf(&infos, table),
                                                         table, fields, QString(), QString());
            QVERIFY2(r.Ok, qPrintable(list.LastError() + QStringLiteral("\n") + r.Sql));
            // Expected totals: 10 live customers, 1 family member, 3 sales lines, no follow rows.
            const int expected = view == 0 ? 10 : view == 1 ? 1 : view == 2 ? 3 : 0;
            QCOMPARE(r.TotalCount, expected);
            // Rows fetched are the total up to the cap of 4.
            QCOMPARE(r.RowsFetched, std::min(expected, 4));

            for (int style : {0, 1}) {
                TQuickFindInput in = style == 1 ? exactInput() : prefixInput();
                in.Name = QStringLiteral("张三");
                TDataSet found(data->adocMain());
                const TListResult q = TListQuery::QuickFind(&found, c, TListQuery::FactsOf(&infos, table), table,
                                                            fields, in);
                QVERIFY2(q.Ok, qPrintable(found.LastError() + QStringLiteral("\n") + q.Sql));
                // Quick find for 张三: customers 1, 3, 10 exact, plus 2 with prefix; the family view
                // has its one member, the sales view three lines, follow none.
                const int customers = view == 0 ? (style == 1 ? 3 : 4) : view == 1 ? 1 : view == 2 ? 3 : 0;
                QCOMPARE(q.TotalCount, customers);
            }
        }
        // Reset so the module no longer refers to infos, which is declared after it and so
        // destroyed first.
        data->SetTableInfos(nullptr);
    }

    void quickFindFailure_data() { TestDb::AddEngineRows(); }
    void quickFindFailure()
    {
        auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        TDataSet list(data->adocMain());
        TQuickFindInput in = exactInput();
        in.CardNo = QStringLiteral("8001");
        const TListResult r = TListQuery::QuickFind(&list, listContext(), customerTable(), QStringLiteral("cm"),
                                                    QStringLiteral("no_such_column"), in);
        QVERIFY(!r.Ok);
        // A fixed message is returned, and the list stays closed.
        QCOMPARE(r.Message, QStringLiteral("查询失败"));
        QVERIFY(!list.Active());
        const QString log = readLog();
        // Only the latest QueryFast entry matters, since the log accumulates across tests.
        const qsizetype at = log.lastIndexOf(QStringLiteral("QueryFast: "));
        QVERIFY(at >= 0);
        // After that entry the log holds a literal backslash-r backslash-n followed by the SQL
        // escaped with Log::Escaped.
        QVERIFY(log.indexOf(QStringLiteral("\\r\\n") + Log::Escaped(r.Sql), at) > at);
    }

    // The exact lookups and the prefix matches start from an index on both engines
    // (SQLite: NOCASE indexes for LIKE; PostgreSQL: varchar_pattern_ops).
    void quickFindUsesIndexes_data() { TestDb::AddEngineRows(); }
    void quickFindUsesIndexes()
    {
        const QString engine = TestDb::CurrentEngine();
        auto data = fixture(engine);
        QVERIFY(data);
        const bool sqlite = engine == QLatin1String("sqlite");
        // Returns the plan lines, or the error text as one line so a failing check prints it.
        const auto plan = [&](const QString& sql) {
            QSqlQuery q(data->adocMain());
            // On PostgreSQL sequential scans are turned off for this session so the plan shows
            // whether an index can be used.
            if (!sqlite)
                q.exec(QStringLiteral("set enable_seqscan = off"));
            // SQLite's query plan has its detail text in column 3; PostgreSQL's explain returns
            // one text column.
            if (!q.exec((sqlite ? QStringLiteral("explain query plan ") : QStringLiteral("explain ")) + sql))
                return QStringList{q.lastError().text()};
            QStringList lines;
            while (q.next())
                lines << q.value(sqlite ? 3 : 0).toString();
            return lines;
        };
        // Counts plan lines naming a full scan: "SCAN cm" on SQLite, "Seq Scan" on PostgreSQL.
        const auto scans = [&](const QStringList& lines) {
            return lines.filter(sqlite ? QStringLiteral("SCAN cm") : QStringLiteral("Seq Scan")).size();
        };
        const TListContext c = listContext();

        // Union of exact lookups: every branch but the empty "1<0" one searches an index.
        TQuickFindInput in = exactInput();
        in.Name = QStringLiteral("张三");
        in.Tel = QStringLiteral("13800000001");
        in.WorkUnit = QStringLiteral("星岚科技");
        QStringList lines = plan(TListQuery::QuickFindSQL(c, customerTable(), QStringLiteral("cm"), kCmFields, in).Sql);
        // SQLite may show one full scan of cm; PostgreSQL none.
        QVERIFY2(scans(lines) <= (sqlite ? 1 : 0), qPrintable(lines.join(QLatin1Char('\n'))));
        // Each family column's index must appear somewhere in the plan.
        for (const char* index : {"fname", "ftel", "fmobile"})
            QVERIFY2(lines.join(QLatin1Char('\n')).contains(QLatin1String(index)), index);

        // Prefix of the work unit alone.
        in = prefixInput();
        in.WorkUnit = QStringLiteral("星岚");
        lines = plan(TListQuery::QuickFindSQL(c, customerTable(), QStringLiteral("cm"), kCmFields, in).Sql);
        // A prefix on the work unit alone must use ix_cm_work_unit without any full scan.
        QVERIFY2(scans(lines) == 0, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(lines.join(QLatin1Char('\n')).contains(QLatin1String("ix_cm_work_unit")),
                 qPrintable(lines.join(QLatin1Char('\n'))));

        // Prefix of name and telephone: SQLite combines the indexes of every alternative
        // (customer column or family member). PostgreSQL reads the customers once and
        // looks the family members up by index.
        in = prefixInput();
        in.Name = QStringLiteral("张");
        in.Tel = QStringLiteral("138");
        lines = plan(TListQuery::QuickFindSQL(c, customerTable(), QStringLiteral("cm"), kCmFields, in).Sql);
        const QString text = lines.join(QLatin1Char('\n'));
        // Only SQLite must avoid full scans here; on both engines the family indexes must be used.
        if (sqlite)
            QVERIFY2(scans(lines) == 0, qPrintable(text));
        for (const char* index : {"fname", "ftel", "fmobile"})
            QVERIFY2(text.contains(QLatin1String("ix_t_familymember_") + QLatin1String(index)), qPrintable(text));
    }
};

// Supplies main() without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestListQuery)
#include "tst_listquery.moc"
