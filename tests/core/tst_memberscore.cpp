/*
 * Tests TMemberScore, which recomputes, in table cm, each customer's purchase total, current and
 * lifetime points, member level and region text. It draws on the sales lines in gm and the
 * optional point tables scoreinfo, awareinfo and follow, either in the program or through the
 * database routine p_ComputeMemberScore. Every test opens a fresh connection through connect(),
 * which resets the level table and the region tree; it then adds customers with deliberately stale
 * totals and some lines, runs a recomputation and reads the five columns back as one string. Most
 * data slots repeat each row for every engine, so the same expectations hold on SQLite and
 * PostgreSQL.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/DatabaseBusy.h"
#include "core/Log.h"
#include "core/MemberScore.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTest>
#include <QTextStream>

// Member levels of every test: purchase totals [0, 1000) 普通, [1000, 5000) 银卡;
// lifetime points [0, 100) 普通, [100, 500) 银卡.
// Regions: 0.001 总公司 ─ 0.001.002 华北 ─ 0.001.002.001 北京
//                      └ 0.001.003 华东
class TestMemberScore : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> connect()
    {
        // A failed connection is only warned about; the queries that follow then fail and report
        // it through their own checks.
        auto data = std::make_unique<TQData>();
        if (!data->Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())))
            qWarning("connect failed: %s", qPrintable(data->LastError()));
        data->LoginName = QStringLiteral("manager");
        // Levels are chosen by purchase total, and region text includes the parent name; tests
        // that need other settings change them after connect().
        data->Settings.SetCalcByScore(false);
        data->Settings.DisplayParentName = true;
        // The setup empties customers and rewrites the level and region tables, so each test
        // starts from the same data whatever earlier tests left behind; the blank inside 北 京 is
        // kept on purpose, because areaText expects it removed.
        const QStringList setup{
            QStringLiteral("delete from member"),
            QStringLiteral("insert into member (id, fname, fmin, fmax, minscore, maxscore, discount) values "
                           "(1, '普通', 0, 1000, 0, 100, 1), (2, '银卡', 1000, 5000, 100, 500, 0.95)"),
            QStringLiteral("delete from cm"),
            QStringLiteral("delete from dept_info"),
            QStringLiteral("insert into dept_info (dept_code, dept_fatherid, dept_name) values "
                           "('0.001', '0', '总公司'), ('0.001.002', '0.001', '华北'), "
                           "('0.001.002.001', '0.001.002', '北 京'), ('0.001.003', '0.001', '华东')"),
        };
        for (const QString& sql : setup)
            if (!data->Exec(sql))
                qWarning("setup failed: %s", qPrintable(data->Query_Temp()->LastError()));
        return data;
    }

    // The level of the record being saved, with the notice shown the way the customer
    // window shows it.
    static bool levelOfRecordAsTheWindow(TMemberScore& score, TDataSet& cm)
    {
        // LevelOfRecord fills the notice text; it is shown as an info message only when it is not
        // empty, and levelChangeNotice reads it back from Messages::Shown().
        QString notice;
        if (!score.LevelOfRecord(&cm, &notice))
            return false;
        if (!notice.isEmpty())
            Messages::ShowInfo(notice);
        return true;
    }
    static bool exec(TQData& d, const QString& sql)
    {
        // On failure the database error and the statement are both warned, and false is returned
        // so the calling QVERIFY fails.
        if (d.Exec(sql))
            return true;
        qWarning("%s\n%s", qPrintable(d.Query_Temp()->LastError()), qPrintable(sql));
        return false;
    }
    // A customer with stale totals, so that every recomputation has something to write.
    static bool addCustomer(TQData& d, const QString& area, const QString& id, const QString& card = QString(),
                            const QString& introducer = QString())
    {
        // Every customer starts as 123, 45, 67, '旧等级', '旧地区', so a row a recomputation did not
        // touch reads "123.00|45.00|67.00|旧等级|旧地区"; the name becomes 客户 plus the id, which the
        // level notice quotes.
        return exec(d, QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_introcard, cm_sum, "
                                      "cm_score, cm_historyscore, cm_member, cm_area) values "
                                      "('%1', '%2', '客户%2', '%3', '%4', 123, 45, 67, '旧等级', '旧地区')")
                               .arg(area, id, card, introducer));
    }
    static bool addLine(TQData& d, const QString& area, const QString& id, const QString& money, const QString& score,
                        const QString& date = QStringLiteral("2025-03-01 10:00:00"))
    {
        // Money and score go into the statement unquoted, so passing "NULL" stores SQL NULL, as
        // customerWithoutLines does; the date goes through the dialect's literal because the two
        // engines write dates differently.
        return exec(d, QStringLiteral("insert into gm (fcm_areaname, fcm_id, fdate, fgetmoney, fscore) values ('%1', '%2', %3, %4, %5)")
                           .arg(area, id, d.Dialect()->DateLiteral(date), money, score));
    }
    static bool addPoints(TQData& d, const QString& table, const QString& column, const QString& area, const QString& id,
                          const QString& score)
    {
        // Table and column are parameters because the three point tables each name their score
        // column differently.
        return exec(d, QStringLiteral("insert into %1 (fcm_areaname, fcm_id, %2) values ('%3', '%4', %5)")
                           .arg(table, column, area, id, score));
    }
    // "sum|score|history|member|area" of a customer; numbers with two decimals, NULL as "∅".
    static QString totals(TQData& d, const QString& area, const QString& id)
    {
        // Columns come in a fixed order: the first three are numbers printed with two decimals
        // (1200.3 becomes "1200.30"), the last two are text, and NULL prints as ∅; a failed query
        // or a missing row gives a marker that no real value can equal.
        if (!d.Open(QStringLiteral("select cm_sum, cm_score, cm_historyscore, cm_member, cm_area from cm "
                                   "where cm_areaname='%1' and cm_id='%2'")
                        .arg(area, id)))
            return QStringLiteral("<query failed>");
        TDataSet* q = d.Query_Temp();
        if (q->IsEmpty())
            return QStringLiteral("<none>");
        QStringList parts;
        for (int i = 0; i < 5; ++i) {
            const QVariant v = q->Value(0, i);
            if (v.isNull())
                parts << QStringLiteral("∅");
            else if (i < 3)
                parts << QString::number(v.toDouble(), 'f', 2);
            else
                parts << v.toString();
        }
        return parts.join(QLatin1Char('|'));
    }
    // Every customer's totals, in key order.
    static QStringList allTotals(TQData& d)
    {
        // All keys are gathered first, because totals() runs its own Open on the same connection
        // and reads Query_Temp again.
        QStringList keys;
        if (!d.Open(QStringLiteral("select cm_areaname, cm_id from cm order by cm_areaname, cm_id")))
            return {QStringLiteral("<query failed>")};
        for (int r = 0; r < d.Query_Temp()->RecordCount(); ++r)
            keys << d.Query_Temp()->Value(r, 0).toString() + QLatin1Char('/') + d.Query_Temp()->Value(r, 1).toString();
        QStringList out;
        for (const QString& key : keys) {
            // Region codes contain dots but no slash, so splitting on '/' recovers region and id.
            const QStringList k = key.split(QLatin1Char('/'));
            out << key + QLatin1Char('=') + totals(d, k.at(0), k.at(1));
        }
        return out;
    }
    static QString memberDate(TQData& d, const QString& area, const QString& id)
    {
        if (!d.Open(QStringLiteral("select cm_memberdate from cm where cm_areaname='%1' and cm_id='%2'").arg(area, id))
            || d.Query_Temp()->IsEmpty())
            return QStringLiteral("<none>");
        return d.Query_Temp()->IsNull(QStringLiteral("cm_memberdate")) ? QStringLiteral("∅")
                                                                        : d.Query_Temp()->AsDate(QStringLiteral("cm_memberdate")).toString(Qt::ISODate);
    }
    static QString readLog()
    {
        // An empty string comes back when the log file cannot be opened, for instance when nothing
        // was logged.
        QFile f(Log::DailyLogFile());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }
    // A trigger that refuses every change of the customer `id`.
    static bool refuseUpdatesOf(TQData& d, const QString& id)
    {
        // On SQLite a trigger with a WHEN clause aborts the update; otherwise a PL/pgSQL function
        // raises an exception for that id and a row trigger calls it. Either way the database
        // error contains "refused", which failureChangesNothing looks for.
        if (d.FileMode())
            return exec(d, QStringLiteral("CREATE TRIGGER tr_refuse BEFORE UPDATE ON cm WHEN new.cm_id='%1' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .arg(id));
        return exec(d, QStringLiteral("CREATE FUNCTION f_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                      "IF new.cm_id = '%1' THEN RAISE EXCEPTION 'refused'; END IF; RETURN new; END $$")
                           .arg(id))
            && exec(d, QStringLiteral("CREATE TRIGGER tr_refuse BEFORE UPDATE ON cm FOR EACH ROW EXECUTE FUNCTION f_refuse()"));
    }
    // Calls the row builder once for each engine in TestDb::Engines(), so every data row is
    // repeated per engine.
    static void addEngineValueRows(const std::function<void(const QString& engine)>& rows)
    {
        for (const QString& e : TestDb::Engines())
            rows(e);
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // --- the level of a value: [LO, HI), none above every level ---

    void levelBoundaries_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("level");  // "" = none
        QTest::addColumn<double>("discount");
        addEngineValueRows([](const QString& e) {
            // Names each row "engine: name" and returns the new row so values can be streamed into
            // it.
            const auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(name))); };
            row("zero") << e << "0" << "普通" << 1.0;
            row("below the boundary") << e << "999.99" << "普通" << 1.0;
            row("on the boundary") << e << "1000" << "银卡" << 0.95;
            row("inside the second") << e << "4999.99" << "银卡" << 0.95;
            row("on the top bound") << e << "5000" << "" << 1.0;
            row("above every level") << e << "100000" << "" << 1.0;
            row("negative") << e << "-20" << "" << 1.0;
        });
    }
    void levelBoundaries()
    {
        QFETCH(QString, money);
        QFETCH(QString, level);
        QFETCH(double, discount);
        auto d = connect();
        TMemberScore score(d.get());

        // the lookup for a value
        const QVariant found = score.LevelOf(money.toDouble());
        // LevelOf gives a null QVariant when no level matches; an empty level column in the table
        // stands for that.
        QCOMPARE(found.isNull(), level.isEmpty());
        QCOMPARE(found.toString(), level);
        QCOMPARE(score.DiscountOf(money.toDouble()), discount);

        // the recomputation
        QVERIFY(addCustomer(*d, "0.001.002", "C1"));
        QVERIFY(addLine(*d, "0.001.002", "C1", money, "0"));
        QVERIFY(score.Recompute("0.001.002", "C1"));
        // Example: money "999.99" with line points 0 gives "999.99|0.00|0.00|普通|总公司-华北", since
        // 0.001.002 is a child of 0.001 and parent names are on.
        const QString expected = QString::number(money.toDouble(), 'f', 2) + QStringLiteral("|0.00|0.00|")
            + (level.isEmpty() ? QStringLiteral("∅") : level) + QStringLiteral("|总公司-华北");
        QCOMPARE(totals(*d, "0.001.002", "C1"), expected);
        QCOMPARE(score.DiscountOfCustomer("0.001.002", "C1"), discount);

        // the record being saved: its typed total decides
        TDataSet cm(d->adocMain());
        cm.SetSQL(QStringLiteral("select * from cm where cm_areaname='0.001.002' and cm_id='C1'"));
        // The update table and its key columns must be set so that the dataset can be edited and
        // saved.
        cm.SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("cm_areaname"), QStringLiteral("cm_id")}, QStringLiteral("id"));
        QVERIFY(cm.Open());
        QVERIFY(cm.Edit());
        // The stale level is written first, so a NULL afterwards shows that LevelOfRecord cleared
        // it and did not just leave it unset.
        QVERIFY(cm.SetValue(QStringLiteral("cm_member"), QStringLiteral("旧等级")));
        QVERIFY(score.LevelOfRecord(&cm));
        QCOMPARE(cm.IsNull(QStringLiteral("cm_member")), level.isEmpty());
        QCOMPARE(cm.AsString(QStringLiteral("cm_member")), level);
        QCOMPARE(score.DiscountOfRecord(&cm), discount);
    }

    void levelOfBlankRecordIsZero_data() { TestDb::AddEngineRows(); }
    void levelOfBlankRecordIsZero()
    {
        auto d = connect();
        TMemberScore score(d.get());
        QVERIFY(addCustomer(*d, "0.001", "C1"));
        TDataSet cm(d->adocMain());
        cm.SetSQL(QStringLiteral("select * from cm where cm_id='C1'"));
        QVERIFY(cm.Open());
        QVERIFY(cm.Edit());
        // A NULL total counts as 0, which falls in 普通.
        QVERIFY(cm.SetValue(QStringLiteral("cm_sum"), QVariant()));
        QVERIFY(score.LevelOfRecord(&cm));
        QCOMPARE(cm.AsString(QStringLiteral("cm_member")), QStringLiteral("普通"));
        // not being edited: refused
        QVERIFY(cm.Post());
        // After Post the record is no longer being edited, and LevelOfRecord returns false.
        QVERIFY(!score.LevelOfRecord(&cm));
    }

    void discountOfUnknownCustomer_data() { TestDb::AddEngineRows(); }
    void discountOfUnknownCustomer()
    {
        auto d = connect();
        TMemberScore score(d.get());
        // With the 0 level gone only 银卡 remains; an unknown customer still gets 1.0, and so does a
        // total inside a level whose discount is NULL.
        QVERIFY(exec(*d, "delete from member where fmin=0"));
        QCOMPARE(score.DiscountOfCustomer("0.001", "missing"), 1.0);
        QVERIFY(exec(*d, "update member set discount=NULL"));
        QCOMPARE(score.DiscountOf(2000), 1.0);
    }

    // --- totals ---

    void customerWithoutLines_data() { TestDb::AddEngineRows(); }
    void customerWithoutLines()
    {
        auto d = connect();
        TMemberScore score(d.get());
        QVERIFY(addCustomer(*d, "0.001.003", "C1"));
        QVERIFY(exec(*d, "update cm set cm_sum=NULL"));
        QVERIFY(score.Recompute("0.001.003", "C1"));
        // With no lines the totals become zero, which is 普通, and the region text is rebuilt from
        // 0.001.003 as 总公司-华东.
        QCOMPARE(totals(*d, "0.001.003", "C1"), QStringLiteral("0.00|0.00|0.00|普通|总公司-华东"));
        // a line without an amount counts as nothing
        QVERIFY(addLine(*d, "0.001.003", "C1", "NULL", "NULL"));
        QVERIFY(score.Recompute("0.001.003", "C1"));
        QCOMPARE(totals(*d, "0.001.003", "C1"), QStringLiteral("0.00|0.00|0.00|普通|总公司-华东"));
    }

    void pointSources_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        // Worked sums for C1: purchases 1000 + 200 + 0.1 + 0.2 = 1200.3; current points 10 − 3 +
        // 0.3 = 7.3, plus 5 − 4 + 2 with all sources = 10.3; lifetime points leave out the
        // negative entries, 10 + 0.3 + 5 + 2 = 17.3, or 10.3 without the extra tables.
        addEngineValueRows([](const QString& e) {
            // gm 10 and -3 and 0.1 + 0.2, ScoreInfo 5, AwareInfo -4, follow 2
            QTest::newRow(qPrintable(e + ": all sources")) << e << true << "1200.30|10.30|17.30|银卡|总公司";
            QTest::newRow(qPrintable(e + ": sales lines only")) << e << false << "1200.30|7.30|10.30|银卡|总公司";
        });
    }
    void pointSources()
    {
        QFETCH(bool, present);
        QFETCH(QString, expected);
        auto d = connect();
        QVERIFY(addCustomer(*d, "0.001", "C1"));
        QVERIFY(addCustomer(*d, "0.001", "C2"));
        QVERIFY(addLine(*d, "0.001", "C1", "1000", "10"));
        QVERIFY(addLine(*d, "0.001", "C1", "200", "-3"));
        QVERIFY(addLine(*d, "0.001", "C1", "0.1", "0.1"));
        QVERIFY(addLine(*d, "0.001", "C1", "0.2", "0.2"));
        QVERIFY(addPoints(*d, "scoreinfo", "siscorce", "0.001", "C1", "5"));
        QVERIFY(addPoints(*d, "awareinfo", "aiscore", "0.001", "C1", "-4"));
        QVERIFY(addPoints(*d, "follow", "fscore", "0.001", "C1", "2"));
        QVERIFY(addPoints(*d, "follow", "fscore", "0.001", "C2", "1"));
        // The three flags tell TQData whether scoreinfo, awareinfo and follow count; with false
        // only the sales lines in gm are summed.
        d->SetScoreTableFlags(present, present, present);
        TMemberScore score(d.get());
        QVERIFY(score.Recompute("0.001", "C1"));
        QCOMPARE(totals(*d, "0.001", "C1"), expected);
        // An empty region recomputes everyone, so C2's only point, from follow, appears only when
        // that table counts.
        QVERIFY(score.Recompute(QString()));
        QCOMPARE(totals(*d, "0.001", "C2"), present ? QStringLiteral("0.00|1.00|1.00|普通|总公司")
                                                    : QStringLiteral("0.00|0.00|0.00|普通|总公司"));
    }

    void scope_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("changed");  // customers recomputed
        addEngineValueRows([](const QString& e) {
            QTest::newRow(qPrintable(e + ": one customer")) << e << "0.001.002" << "C2" << QStringList{"0.001.002/C2"};
            QTest::newRow(qPrintable(e + ": a region's subtree"))
                << e << "0.001.002" << "" << QStringList{"0.001.002/C2", "0.001.002/C3", "0.001.002.001/C4"};
            QTest::newRow(qPrintable(e + ": a leaf region")) << e << "0.001.002.001" << "" << QStringList{"0.001.002.001/C4"};
            // 0.001 stands for the whole company: no region condition at all
            QTest::newRow(qPrintable(e + ": the whole company"))
                << e << "0.001" << ""
                << QStringList{"0.001/C1", "0.001.002/C2", "0.001.002/C3", "0.001.002.001/C4", "0.001.003/C5", "9.999/C6"};
            QTest::newRow(qPrintable(e + ": everyone"))
                << e << "" << ""
                << QStringList{"0.001/C1", "0.001.002/C2", "0.001.002/C3", "0.001.002.001/C4", "0.001.003/C5", "9.999/C6"};
            // The quote is taken as part of the id, matches no customer and changes nothing, not
            // even C2.
            QTest::newRow(qPrintable(e + ": a quote in the code")) << e << "0.001.002" << "C2' or '1'='1" << QStringList{};
        });
    }
    void scope()
    {
        QFETCH(QString, area);
        QFETCH(QString, id);
        QFETCH(QStringList, changed);
        auto d = connect();
        const QStringList customers{"0.001/C1", "0.001.002/C2", "0.001.002/C3", "0.001.002.001/C4", "0.001.003/C5", "9.999/C6"};
        // Every customer gets one line of 1500 and 20 points, so a recomputed row reads
        // "1500.00|20.00|20.00|银卡|…" and an untouched one keeps its stale values.
        for (const QString& c : customers) {
            const QStringList k = c.split(QLatin1Char('/'));
            QVERIFY(addCustomer(*d, k.at(0), k.at(1)));
            QVERIFY(addLine(*d, k.at(0), k.at(1), "1500", "20"));
        }
        TMemberScore score(d.get());
        QVERIFY(score.Recompute(area, id));
        for (const QString& c : customers) {
            const QStringList k = c.split(QLatin1Char('/'));
            const QString now = totals(*d, k.at(0), k.at(1));
            if (changed.contains(c))
                QVERIFY2(now.startsWith(QStringLiteral("1500.00|20.00|20.00|银卡|")), qPrintable(c + QLatin1Char(' ') + now));
            else
                QCOMPARE(now, QStringLiteral("123.00|45.00|67.00|旧等级|旧地区"));
        }
    }

    // Overlapping and tied level ranges: the recomputation takes the level the lookup
    // of a single value takes (the highest LO, then the lowest id).
    void levelOfOverlappingRanges_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("money");
        addEngineValueRows([](const QString& e) {
            // The values sit on and around every bound of the extra levels, including the empty
            // range at 7000 and the level without an upper bound from 6000.
            for (const char* money : {"-1", "0", "499.99", "500", "999.99", "1000", "1999.99", "2000", "2999.99", "3000",
                                      "4999.99", "5000", "7000", "8000", "100000"})
                QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(money))) << e << QString::fromLatin1(money);
        });
    }
    void levelOfOverlappingRanges()
    {
        QFETCH(QString, money);
        auto d = connect();
        // 活动 [500, 2000) overlaps both; 甲 and 乙 share LO 3000; 空 is empty; 缺 has no HI
        QVERIFY(exec(*d, "insert into member (id, fname, fmin, fmax, minscore, maxscore, discount) values "
                         "(5, '乙', 3000, 8000, 0, 0, 1), (3, '活动', 500, 2000, 0, 0, 1), (4, '甲', 3000, 4000, 0, 0, 1), "
                         "(6, '空', 7000, 7000, 0, 0, 1), (7, '缺', 6000, NULL, 0, 0, 1)"));
        TMemberScore score(d.get());
        // The expected level comes from LevelOf itself, so the test checks that the recomputation
        // and the single-value lookup agree, not any fixed names.
        const QVariant expected = score.LevelOf(money.toDouble());
        QVERIFY(addCustomer(*d, "0.001", "C1"));
        QVERIFY(addLine(*d, "0.001", "C1", money, "0"));
        // 0.001 stands for the whole company, so C1 in 0.001 is included.
        QVERIFY(score.Recompute("0.001"));
        QCOMPARE(totals(*d, "0.001", "C1").section(QLatin1Char('|'), 3, 3),
                 expected.isNull() ? QStringLiteral("∅") : expected.toString());
    }

    // A recomputation that finds every value right writes no row; a changed sale or a
    // changed level table writes exactly the customers concerned.
    void unchangedRowsAreNotWritten_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("byRoutine");
        addEngineValueRows([](const QString& e) {
            QTest::newRow(qPrintable(e + ": by the program")) << e << false;
            // The routine row is left out on SQLite, where no such routine is called.
            if (e != QLatin1String("sqlite"))
                QTest::newRow(qPrintable(e + ": by the database routine")) << e << true;
        });
    }
    void unchangedRowsAreNotWritten()
    {
        QFETCH(bool, byRoutine);
        auto d = connect();
        const QStringList customers{"0.001/C1", "0.001.002/C2", "0.001.002.001/C3", "0.001.003/C4", "9.999/C5"};
        int n = 0;
        for (const QString& c : customers) {
            const QStringList k = c.split(QLatin1Char('/'));
            QVERIFY(addCustomer(*d, k.at(0), k.at(1)));
            // Customer n gets n lines of 600·i + 0.5 and 10·i − 5 points plus n follow points. For
            // C5 (n = 4) that is 0.5 + 600.5 + 1200.5 + 1800.5 = 3602, current points 40 + 4 = 44
            // and lifetime points 5 + 15 + 25 + 4 = 49.
            for (int i = 0; i < n; ++i)
                QVERIFY(addLine(*d, k.at(0), k.at(1), QString::number(600 * i + 0.5), QString::number(10 * i - 5)));
            QVERIFY(addPoints(*d, "follow", "fscore", k.at(0), k.at(1), QString::number(n)));
            ++n;
        }
        // The option chooses between the program's computation and the database routine for
        // RecomputeByInstallation.
        QVERIFY(d->SetOption(Options::DatabaseComputesPoints, byRoutine ? "1" : "0"));
        TMemberScore score(d.get());
        // This first run brings every customer up to date, so fresh is the state every later run
        // must keep.
        QVERIFY(score.RecomputeByInstallation(QString()));
        const QStringList fresh = allTotals(*d);

        // Which customers a recomputation of everyone writes: on SQLite the count of
        // changed rows, on PostgreSQL the customers whose row version moved.
        const QString versions = QStringLiteral("select cm_areaname || '/' || cm_id, xmin::text from cm order by cm_areaname, cm_id");
        auto rowVersions = [&]() {
            QStringList out;
            if (!d->Open(versions))
                return QStringList{QStringLiteral("<query failed>")};
            for (int r = 0; r < d->Query_Temp()->RecordCount(); ++r)
                out << d->Query_Temp()->Value(r, 0).toString() + QLatin1Char('=') + d->Query_Temp()->Value(r, 1).toString();
            return out;
        };
        auto written = [&]() -> QStringList {
            if (d->FileMode()) {
                // On SQLite total_changes() counts the rows this connection has changed, so the
                // difference before and after is the number of rows the run wrote.
                const qint64 before = d->OpenScalar(QStringLiteral("select total_changes()")).toLongLong();
                if (!score.RecomputeByInstallation(QString()))
                    return {QStringLiteral("<failed>")};
                const qint64 count = d->OpenScalar(QStringLiteral("select total_changes()")).toLongLong() - before;
                return {QString::number(count)};
            }
            const QStringList before = rowVersions();
            if (!score.RecomputeByInstallation(QString()))
                return {QStringLiteral("<failed>")};
            const QStringList after = rowVersions();
            QStringList moved;
            // The two lists are compared by position, which holds because both are ordered by key
            // and no customer is added between them.
            for (int i = 0; i < after.size() && i < before.size(); ++i)
                if (after.at(i) != before.at(i))
                    moved << after.at(i).section(QLatin1Char('='), 0, 0);
            return {QString::number(moved.size()), moved.join(QLatin1Char(','))};
        };
        auto expectWritten = [&](const QStringList& keys) {
            // Builds the same shape as written(): a count alone on SQLite, and a count plus keys
            // on PostgreSQL.
            return d->FileMode() ? QStringList{QString::number(keys.size())}
                                 : QStringList{QString::number(keys.size()), keys.join(QLatin1Char(','))};
        };

        // A run straight after the first must write no row and leave every value as it was.
        QCOMPARE(written(), expectWritten({}));
        QCOMPARE(allTotals(*d), fresh);

        // one more sale of C3
        QVERIFY(addLine(*d, "0.001.002.001", "C3", "1", "1"));
        QCOMPARE(written(), expectWritten({"0.001.002.001/C3"}));
        // C3 had 0.5 + 600.5 = 601 before; the new line of 1 makes 602.
        QVERIFY(totals(*d, "0.001.002.001", "C3").startsWith(QStringLiteral("602.00|")));
        QCOMPARE(written(), expectWritten({}));

        // a lower top of 银卡 moves C5 (3602.00) out of every level, and no one else
        QVERIFY(exec(*d, "update member set fmax=2000 where id=2"));
        QCOMPARE(written(), expectWritten({"9.999/C5"}));
        QCOMPARE(totals(*d, "9.999", "C5"), QStringLiteral("3602.00|44.00|49.00|∅|旧地区"));
    }

    void calcByScore_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("byScore");
        QTest::addColumn<QString>("level");
        // Line points 150 minus a redemption of 50 leave 100 current points and 150 lifetime
        // points; 150 lies in [100, 500), which is 银卡 when levels go by points.
        addEngineValueRows([](const QString& e) {
            // 500 spent (普通 by total), 150 lifetime points of which 50 redeemed (银卡 by points)
            QTest::newRow(qPrintable(e + ": by purchase total")) << e << false << "普通";
            QTest::newRow(qPrintable(e + ": by lifetime points")) << e << true << "银卡";
        });
    }
    void calcByScore()
    {
        QFETCH(bool, byScore);
        QFETCH(QString, level);
        auto d = connect();
        d->Settings.SetCalcByScore(byScore);
        TMemberScore score(d.get());
        QVERIFY(addCustomer(*d, "0.001", "C1"));
        QVERIFY(addLine(*d, "0.001", "C1", "500", "150"));
        QVERIFY(addPoints(*d, "awareinfo", "aiscore", "0.001", "C1", "-50"));
        QVERIFY(score.Recompute("0.001", "C1"));
        QCOMPARE(totals(*d, "0.001", "C1"), QStringLiteral("500.00|100.00|150.00|") + level + QStringLiteral("|总公司"));

        TDataSet cm(d->adocMain());
        cm.SetSQL(QStringLiteral("select * from cm where cm_id='C1'"));
        QVERIFY(cm.Open());
        QVERIFY(cm.Edit());
        QVERIFY(cm.SetValue(QStringLiteral("cm_member"), QVariant()));
        QVERIFY(score.LevelOfRecord(&cm));
        QCOMPARE(cm.AsString(QStringLiteral("cm_member")), level);
        // The discount follows the level chosen by the same setting: 0.95 for 银卡, 1.0 for 普通.
        QCOMPARE(score.DiscountOfCustomer("0.001", "C1"), byScore ? 0.95 : 1.0);
    }

    void areaText_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("text");
        addEngineValueRows([](const QString& e) {
            QTest::newRow(qPrintable(e + ": top with parent")) << e << true << "0.001" << "总公司";
            QTest::newRow(qPrintable(e + ": second level with parent")) << e << true << "0.001.002" << "总公司-华北";
            // With parent names on, a region's text is its parent's name, a dash and its own name;
            // a top region has only its own.
            QTest::newRow(qPrintable(e + ": blanks removed")) << e << true << "0.001.002.001" << "华北-北京";
            QTest::newRow(qPrintable(e + ": without parent")) << e << false << "0.001.002.001" << "北京";
            // For a code missing from dept_info the existing cm_area text is kept, here the stale
            // 旧地区.
            QTest::newRow(qPrintable(e + ": unknown region keeps its text")) << e << true << "0.001.009" << "旧地区";
        });
    }
    void areaText()
    {
        QFETCH(bool, withParent);
        QFETCH(QString, area);
        QFETCH(QString, text);
        auto d = connect();
        d->Settings.DisplayParentName = withParent;
        QVERIFY(addCustomer(*d, area, "C1"));
        TMemberScore score(d.get());
        QVERIFY(score.Recompute(area, "C1"));
        // Section 4 onward is the region text alone.
        QCOMPARE(totals(*d, area, "C1").section(QLatin1Char('|'), 4), text);
    }

    // --- membership date ---

    void membershipDate_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("once");
        QTest::addColumn<QString>("before");  // cm_memberdate before, "" = NULL
        QTest::addColumn<QString>("after");   // "∅" = NULL
        // once is MemMoneyOnce, the amount that earns membership: under prize the saved line must
        // reach it (300 yes, 301 no), under network the day's total must (250 + 300 = 550); with
        // no scheme no date is set, and an existing date is never replaced.
        addEngineValueRows([](const QString& e) {
            // the saved line: 2025-03-02 15:00, 300; an earlier line of the same day: 250
            QTest::newRow(qPrintable(e + ": no scheme")) << e << "" << 100 << "" << "∅";
            QTest::newRow(qPrintable(e + ": prize, line enough")) << e << "prize" << 300 << "" << "2025-03-02";
            QTest::newRow(qPrintable(e + ": prize, line too small")) << e << "prize" << 301 << "" << "∅";
            QTest::newRow(qPrintable(e + ": network, the day enough")) << e << "network" << 550 << "" << "2025-03-02";
            QTest::newRow(qPrintable(e + ": network, the day too small")) << e << "network" << 551 << "" << "∅";
            QTest::newRow(qPrintable(e + ": set only once")) << e << "prize" << 100 << "2024-01-01" << "2024-01-01";
        });
    }
    void membershipDate()
    {
        QFETCH(QString, scheme);
        QFETCH(int, once);
        QFETCH(QString, before);
        QFETCH(QString, after);
        auto d = connect();
        QVERIFY(d->SetOption(Options::PointScheme, scheme));
        d->ScoreParams.MemMoneyOnce = once;
        QVERIFY(addCustomer(*d, "0.001", "C1"));
        if (!before.isEmpty())
            QVERIFY(exec(*d, QStringLiteral("update cm set cm_memberdate=%1").arg(d->Dialect()->DateLiteral(before))));
        QVERIFY(addLine(*d, "0.001", "C1", "250", "0", "2025-03-02 09:00:00"));
        // This line falls at midnight of the next day and must not count toward the day's total.
        QVERIFY(addLine(*d, "0.001", "C1", "999", "0", "2025-03-03 00:00:00"));  // another day
        QVERIFY(addLine(*d, "0.001", "C1", "300", "0", "2025-03-02 15:00:00"));
        TDataSet line(d->adocMain());
        // The 300 line plays the line just saved.
        line.SetSQL(QStringLiteral("select * from gm where fgetmoney=300"));
        QVERIFY(line.Open());
        TMemberScore score(d.get());
        bool applied = false;
        QVERIFY(score.ApplyMembershipDate(&line, &applied));
        // applied reports whether the date was written, which is exactly when a date is expected.
        QCOMPARE(applied, after != QStringLiteral("∅"));
        QCOMPARE(memberDate(*d, "0.001", "C1"), after);
    }

    // --- the level-change notice ---

    void levelChangeNotice_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("noticeOn");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QStringList>("shown");
        // Starting from 普通: 1200 moves to 银卡, 9000 is above every level and gives an empty target,
        // 10 stays and gives no notice, and the option off silences even a real change.
        addEngineValueRows([](const QString& e) {
            QTest::newRow(qPrintable(e + ": level rises")) << e << true << "1200" << QStringList{"客户C1的会员类型由<普通>变为<银卡>。"};
            QTest::newRow(qPrintable(e + ": level goes")) << e << true << "9000" << QStringList{"客户C1的会员类型由<普通>变为<>。"};
            QTest::newRow(qPrintable(e + ": level stays")) << e << true << "10" << QStringList{};
            QTest::newRow(qPrintable(e + ": notice off")) << e << false << "1200" << QStringList{};
        });
    }
    void levelChangeNotice()
    {
        QFETCH(bool, noticeOn);
        QFETCH(QString, sum);
        QFETCH(QStringList, shown);
        auto d = connect();
        QVERIFY(d->SetOption(Options::LevelChangeNotice, noticeOn ? "1" : "0"));
        QVERIFY(addCustomer(*d, "0.001", "C1"));
        QVERIFY(exec(*d, "update cm set cm_member='普通'"));
        // The messages read back below through Messages::Shown() are collected while this scope
        // lives.
        Messages::TTestScope messages;
        TMemberScore score(d.get());
        TDataSet cm(d->adocMain());
        cm.SetSQL(QStringLiteral("select * from cm where cm_id='C1'"));
        QVERIFY(cm.Open());
        QVERIFY(cm.Edit());
        QVERIFY(cm.SetValue(QStringLiteral("cm_sum"), sum));
        QVERIFY(levelOfRecordAsTheWindow(score, cm));
        QStringList texts;
        for (const Messages::TMessage& m : Messages::Shown()) {
            // Every message shown for a level change must be an info message.
            QCOMPARE(m.Kind, Messages::TKind::Info);
            texts << m.Text;
        }
        QCOMPARE(texts, shown);
    }

    void noNoticeForNewRecord_data() { TestDb::AddEngineRows(); }
    void noNoticeForNewRecord()
    {
        auto d = connect();
        QVERIFY(d->SetOption(Options::LevelChangeNotice, "1"));
        Messages::TTestScope messages;
        TMemberScore score(d.get());
        TDataSet cm(d->adocMain());
        cm.SetSQL(QStringLiteral("select * from cm where 1=0"));
        QVERIFY(cm.Open());
        // A new record gets its level (1500 is 银卡) but no notice, even with the notice option on.
        QVERIFY(cm.Insert());
        QVERIFY(cm.SetValue(QStringLiteral("cm_name"), QStringLiteral("新客户")));
        QVERIFY(cm.SetValue(QStringLiteral("cm_sum"), 1500));
        QVERIFY(levelOfRecordAsTheWindow(score, cm));
        QCOMPARE(cm.AsString(QStringLiteral("cm_member")), QStringLiteral("银卡"));
        QVERIFY(Messages::Shown().isEmpty());
    }

    // --- all or nothing ---

    void failureChangesNothing_data() { TestDb::AddEngineRows(); }
    void failureChangesNothing()
    {
        auto d = connect();
        // Each engine logs to its own file under the temp directory, removed first so readLog sees
        // only this run.
        Log::SetDailyLogFile(TestDb::TempDir() + QStringLiteral("/memberscore-") + TestDb::CurrentEngine() + QStringLiteral(".log"));
        QFile::remove(Log::DailyLogFile());
        for (const char* id : {"C1", "C2", "C3"}) {
            QVERIFY(addCustomer(*d, "0.001", id));
            QVERIFY(addLine(*d, "0.001", id, "2000", "5"));
        }
        // Only updates of C2 are refused, so a whole-company run fails midway while C1 and C3
        // could have been written.
        QVERIFY(refuseUpdatesOf(*d, "C2"));
        const QStringList before = allTotals(*d);
        TMemberScore score(d.get());
        QVERIFY(!score.Recompute("0.001"));
        // Nothing changed for any customer: the failed run rolled back the rows it had already
        // written.
        QCOMPARE(allTotals(*d), before);
        QVERIFY(score.LastError().contains(QLatin1String("refused")));
        const QString log = readLog();
        // The log holds the failing call's prefix and the update statement that failed.
        QVERIFY2(log.contains(QLatin1String("TQData.RecalcScore: ")), qPrintable(log));
        QVERIFY(log.contains(QLatin1String("UPDATE cm SET cm_sum=")));

        const TRecountOutcome outcome = score.Recount(QStringLiteral("0.001"));
        QVERIFY(!outcome.Ok);
        // Recount turns the failure into an outcome with Ok false and a message for the user.
        QCOMPARE(outcome.Message, QStringLiteral("重新统计错误"));
        QCOMPARE(allTotals(*d), before);
        // the connection is usable afterwards
        QVERIFY(score.Recompute("0.001", "C1"));
        QCOMPARE(totals(*d, "0.001", "C1"), QStringLiteral("2000.00|5.00|5.00|银卡|总公司"));
    }

    // A sum that does not fit the totals (beyond the 16 integer digits of the columns,
    // or not finite) fails the recomputation with a message that names the customer,
    // and nothing changes.
    void sumOutOfRangeChangesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("points");
        QTest::addColumn<bool>("databaseComputes");
        // Each customer gets the value twice: 9e15 twice is 1.8e16, with 17 integer digits; 1e308
        // twice overflows a double to infinity; 9223372036854775807 is the largest 64-bit integer,
        // so two of them overflow.
        addEngineValueRows([](const QString& e) {
            QTest::newRow(qPrintable(e + ": purchases beyond 16 digits")) << e << "9000000000000000" << "1" << false;
            QTest::newRow(qPrintable(e + ": points beyond 16 digits")) << e << "1" << "9000000000000000" << false;
            if (e == QLatin1String("postgres"))
                QTest::newRow(qPrintable(e + ": by the installation's routine")) << e << "9000000000000000" << "1" << true;
            else {
                QTest::newRow(qPrintable(e + ": infinite purchases")) << e << "1e308" << "1" << false;
                QTest::newRow(qPrintable(e + ": integer points that overflow")) << e << "1" << "9223372036854775807" << false;
            }
        });
    }
    void sumOutOfRangeChangesNothing()
    {
        QFETCH(QString, money);
        QFETCH(QString, points);
        QFETCH(bool, databaseComputes);
        auto d = connect();
        QVERIFY(d->SetOption(Options::DatabaseComputesPoints, databaseComputes ? "1" : "0"));
        QVERIFY(addCustomer(*d, "0.001.002", "C1"));
        QVERIFY(addLine(*d, "0.001.002", "C1", "2000", "5"));
        QVERIFY(addCustomer(*d, "0.001.003", "C2"));
        QVERIFY(addLine(*d, "0.001.003", "C2", money, points));
        QVERIFY(addLine(*d, "0.001.003", "C2", money, points));
        const QStringList before = allTotals(*d);
        // The expected text names the customer by name, region and id, the same text LastError and
        // every caller below must show.
        const QString named = TMemberScore::OutOfRangeText(QStringLiteral("客户C2"), QStringLiteral("0.001.003"),
                                                           QStringLiteral("C2"));

        TMemberScore score(d.get());
        // The run for everyone fails with exactly that text and leaves C1 unchanged too, although
        // C1's own totals fit.
        QVERIFY(!score.RecomputeByInstallation(QString()));
        QCOMPARE(score.LastError(), named);
        QCOMPARE(allTotals(*d), before);

        const TRecountOutcome outcome = score.Recount(QStringLiteral("0.001"));
        QVERIFY(!outcome.Ok);
        // Recount puts the general error first, then CRLF and the named text.
        QCOMPARE(outcome.Message, QStringLiteral("重新统计错误\r\n") + named);
        QString text;
        QTextStream out(&text);
        // The command line returns exit code 1 for a failed recomputation and writes the named
        // text to its output.
        QCOMPARE(RunRecomputeCommand(d.get(), QStringLiteral("0.001.003"), QString(), out), 1);
        QVERIFY2(text.contains(named), qPrintable(text));
        QCOMPARE(allTotals(*d), before);
        // The other customers are recomputed once the customer is left out.
        QVERIFY(score.RecomputeByInstallation(QStringLiteral("0.001.002")));
        QCOMPARE(totals(*d, "0.001.002", "C1"), QStringLiteral("2000.00|5.00|5.00|银卡|总公司-华北"));
    }

    void insideCallersTransaction_data() { TestDb::AddEngineRows(); }
    void insideCallersTransaction()
    {
        auto d = connect();
        QVERIFY(addCustomer(*d, "0.001", "C1"));
        QVERIFY(addLine(*d, "0.001", "C1", "2000", "5"));
        TMemberScore score(d.get());
        const QString stale = totals(*d, "0.001", "C1");
        const QString fresh = QStringLiteral("2000.00|5.00|5.00|银卡|总公司");
        {
            // Inside a transaction begun by the caller, Recompute does not commit on its own: the
            // new values are visible on this connection and disappear when the guard ends without
            // Commit.
            TTransactionGuard caller(d->adocMain());
            QVERIFY(caller.Begun());
            QVERIFY(score.Recompute("0.001", "C1"));
            QCOMPARE(totals(*d, "0.001", "C1"), fresh);
        }  // the caller gives up: rolled back
        QCOMPARE(totals(*d, "0.001", "C1"), stale);
        {
            TTransactionGuard caller(d->adocMain());
            QVERIFY(score.Recompute("0.001", "C1"));
            // With the caller's Commit the recomputed values stay.
            QVERIFY(caller.Commit());
        }
        QCOMPARE(totals(*d, "0.001", "C1"), fresh);
    }

    // --- the database routine ---

    void databaseRoutineMatchesProgram_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("byScore");
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<bool>("sources");
        for (const QString& e : TestDb::Engines()) {
            QTest::newRow(qPrintable(e + ": everyone")) << e << "" << "" << false << true << true;
            QTest::newRow(qPrintable(e + ": whole company")) << e << "0.001" << "" << false << true << true;
            QTest::newRow(qPrintable(e + ": subtree")) << e << "0.001.002" << "" << false << true << true;
            QTest::newRow(qPrintable(e + ": one customer")) << e << "0.001.002.001" << "C4" << false << true << true;
            QTest::newRow(qPrintable(e + ": by points, no parent")) << e << "" << "" << true << false << true;
            QTest::newRow(qPrintable(e + ": without optional sources")) << e << "0.001" << "" << false << true << false;
        }
    }
    void databaseRoutineMatchesProgram()
    {
        QFETCH(QString, area);
        QFETCH(QString, id);
        QFETCH(bool, byScore);
        QFETCH(bool, withParent);
        QFETCH(bool, sources);
        auto d = connect();
        const QStringList customers{"0.001/C1", "0.001.002/C2", "0.001.002/C3", "0.001.002.001/C4", "0.001.003/C5", "9.999/C6"};
        int n = 0;
        for (const QString& c : customers) {
            const QStringList k = c.split(QLatin1Char('/'));
            QVERIFY(addCustomer(*d, k.at(0), k.at(1)));
            ++n;
            // Customer n gets n lines of 333.33·i + 0.1 and 25·i − 10 points, 7n scoreinfo points,
            // −3 awareinfo and 1.5 follow, so each customer's totals differ.
            for (int i = 0; i < n; ++i)
                QVERIFY(addLine(*d, k.at(0), k.at(1), QString::number(333.33 * i + 0.1), QString::number(25 * i - 10)));
            QVERIFY(addPoints(*d, "scoreinfo", "siscorce", k.at(0), k.at(1), QString::number(n * 7)));
            QVERIFY(addPoints(*d, "awareinfo", "aiscore", k.at(0), k.at(1), "-3"));
            QVERIFY(addPoints(*d, "follow", "fscore", k.at(0), k.at(1), "1.5"));
        }
        // The stored parameter and the connection's setting are kept equal.
        QVERIFY(exec(*d, QStringLiteral("update t_parameter set calcbyscore=%1").arg(byScore ? 1 : 0)));
        d->Settings.SetCalcByScore(byScore);
        d->Settings.DisplayParentName = withParent;
        if (!sources) {
            // The optional sources are removed, and ReloadSchema makes the connection report them
            // as gone.
            QVERIFY(exec(*d, "drop table scoreinfo"));
            QVERIFY(exec(*d, "drop table awareinfo"));
            QVERIFY(exec(*d, "alter table follow drop column fscore"));
            d->ReloadSchema();
            QVERIFY(!d->HasScoreInfo() && !d->HasAwareInfo() && !d->FollowHasScore());
        }
        const QStringList stale = allTotals(*d);

        TMemberScore score(d.get());
        QVERIFY(score.Recompute(area, id));
        const QStringList byProgram = allTotals(*d);
        // The program's run must have changed something, or the comparison below would prove
        // nothing.
        QVERIFY(byProgram != stale);

        // back to the stale values, then the installation's way
        QVERIFY(exec(*d, "update cm set cm_sum=123, cm_score=45, cm_historyscore=67, cm_member='旧等级', cm_area='旧地区'"));
        QCOMPARE(allTotals(*d), stale);
        QVERIFY(d->SetOption(Options::DatabaseComputesPoints, "1"));
        // Even with the option on, the routine is used only off SQLite, and only there does
        // ComputeCallSql build a call.
        QCOMPARE(score.DatabaseComputes(), !d->FileMode());
        QCOMPARE(score.ComputeCallSql(area, id).isEmpty(), d->FileMode());
        QVERIFY2(score.RecomputeByInstallation(area, id), qPrintable(score.LastError()));
        QCOMPARE(allTotals(*d), byProgram);
    }

    void databaseRoutineCall_data() { TestDb::AddEngineRows(); }
    void databaseRoutineCall()
    {
        auto d = connect();
        TMemberScore score(d.get());
        if (d->FileMode()) {
            QVERIFY(score.ComputeCallSql("0.001", "C1").isEmpty());
            return;
        }
        // The id's quote is doubled, a missing id becomes NULL, and the last argument is 1 or 0
        // for DisplayParentName, here still on from connect().
        QCOMPARE(score.ComputeCallSql("0.001", "C'1"), QStringLiteral("select p_ComputeMemberScore('0.001', 'C''1', 1)"));
        d->Settings.DisplayParentName = false;
        QCOMPARE(score.ComputeCallSql("0.001.002"), QStringLiteral("select p_ComputeMemberScore('0.001.002', NULL, 0)"));
        // the routine reports how many customers changed; a second run changes nothing
        QVERIFY(addCustomer(*d, "0.001.002", "C1"));
        // The routine returns how many customers it changed: 1 for the new stale customer, then 0
        // once all are up to date.
        QCOMPARE(d->OpenScalar(score.ComputeCallSql("0.001.002")).toInt(), 1);
        QCOMPARE(d->OpenScalar(score.ComputeCallSql("0.001.002")).toInt(), 0);
    }

    // --- after a sales line is saved ---

    void afterScoreRowSaved_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("databaseComputes");
        addEngineValueRows([](const QString& e) {
            QTest::newRow(qPrintable(e + ": by the program")) << e << false;
            QTest::newRow(qPrintable(e + ": by the installation's routine")) << e << true;
        });
    }
    void afterScoreRowSaved()
    {
        QFETCH(bool, databaseComputes);
        auto d = connect();
        QVERIFY(d->SetOption(Options::DatabaseComputesPoints, databaseComputes ? "1" : "0"));
        QVERIFY(d->SetOption(Options::PointScheme, "prize"));
        d->ScoreParams.MemMoneyOnce = 100;
        // INTRO and OTHER share card K1, and C1 was introduced by K1.
        QVERIFY(addCustomer(*d, "0.001.003", "INTRO", "K1"));
        QVERIFY(addCustomer(*d, "0.001.003", "OTHER", "K1"));  // a later customer with the same card
        QVERIFY(addCustomer(*d, "0.001.002", "C1", "K2", "K1"));
        QVERIFY(addLine(*d, "0.001.002", "C1", "1200", "12", "2025-04-01 10:00:00"));
        TDataSet line(d->adocMain());
        line.SetSQL(QStringLiteral("select * from gm where fcm_id='C1'"));
        QVERIFY(line.Open());
        TMemberScore score(d.get());
        // The saved 1200 line lifts C1 to 银卡; under the prize scheme with MemMoneyOnce 100 it also
        // earns a membership date on the program's path.
        QVERIFY(score.AfterScoreRowSaved("0.001.002", "C1", "K1", &line));
        QCOMPARE(totals(*d, "0.001.002", "C1"), QStringLiteral("1200.00|12.00|12.00|银卡|总公司-华北"));
        // the routine's way recomputes the introducer and leaves the membership date alone
        QCOMPARE(totals(*d, "0.001.003", "INTRO"), databaseComputes ? QStringLiteral("0.00|0.00|0.00|普通|总公司-华东")
                                                                    : QStringLiteral("123.00|45.00|67.00|旧等级|旧地区"));
        QCOMPARE(totals(*d, "0.001.003", "OTHER"), QStringLiteral("123.00|45.00|67.00|旧等级|旧地区"));
        QCOMPARE(memberDate(*d, "0.001.002", "C1"), databaseComputes ? QStringLiteral("∅") : QStringLiteral("2025-04-01"));
        // an unknown introducer card is no error
        QVERIFY(score.RecomputeIntroducer(QStringLiteral("nobody")));
    }

    // --- "重新统计" and the command line ---

    void recount_data() { TestDb::AddEngineRows(); }
    void recount()
    {
        // The question embeds the region name and uses CRLF line breaks.
        QCOMPARE(TMemberScore::RecountQuestion(QStringLiteral("华北")),
                 QStringLiteral("将重新统计 华北 地区的累计金额等信息。\r\n该操作可能耗时较长。\r\n确定要重新统计吗？"));
        auto d = connect();
        QVERIFY(addCustomer(*d, "0.001.002", "C1"));
        QVERIFY(addCustomer(*d, "0.001.003", "C2"));
        TMemberScore score(d.get());
        // Recounting 0.001.002 touches C1 only; C2 in 0.001.003 keeps its stale values.
        const TRecountOutcome outcome = score.Recount(QStringLiteral("0.001.002"));
        QVERIFY(outcome.Ok);
        QVERIFY2(outcome.Message.startsWith(QStringLiteral("统计成功。耗时：")), qPrintable(outcome.Message));
        QCOMPARE(totals(*d, "0.001.002", "C1"), QStringLiteral("0.00|0.00|0.00|普通|总公司-华北"));
        QCOMPARE(totals(*d, "0.001.003", "C2"), QStringLiteral("123.00|45.00|67.00|旧等级|旧地区"));
    }

    void recomputeCommand_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("changed");
        addEngineValueRows([](const QString& e) {
            // A code alone must name one customer; a region limits the search and a region without
            // a code recomputes its subtree. An unknown code exits with 1, a code held by two
            // customers with 2, and in either case nothing is recomputed.
            QTest::newRow(qPrintable(e + ": a customer by code")) << e << "" << "C1" << 0 << "统计成功。耗时：" << QStringList{"C1"};
            QTest::newRow(qPrintable(e + ": a customer in a region")) << e << "0.001.003" << "C2" << 0 << "统计成功。耗时：" << QStringList{"C2"};
            QTest::newRow(qPrintable(e + ": a region")) << e << "0.001.002" << "" << 0 << "统计成功。耗时：" << QStringList{"C1", "SAME"};
            QTest::newRow(qPrintable(e + ": everyone")) << e << "" << "" << 0 << "统计成功。耗时：" << QStringList{"C1", "C2", "SAME"};
            QTest::newRow(qPrintable(e + ": unknown customer")) << e << "" << "C9" << 1 << "没有编码为 C9 的客户。" << QStringList{};
            QTest::newRow(qPrintable(e + ": customer in another region")) << e << "0.001.002" << "C2" << 1 << "没有编码为 C2 的客户。" << QStringList{};
            QTest::newRow(qPrintable(e + ": code in two regions")) << e << "" << "SAME" << 2 << "编码为 SAME 的客户不止一个" << QStringList{};
        });
    }
    void recomputeCommand()
    {
        QFETCH(QString, region);
        QFETCH(QString, customer);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QStringList, changed);
        auto d = connect();
        QVERIFY(addCustomer(*d, "0.001.002", "C1"));
        QVERIFY(addCustomer(*d, "0.001.003", "C2"));
        QVERIFY(addCustomer(*d, "0.001.002.001", "SAME"));
        QVERIFY(addCustomer(*d, "0.001.003", "SAME"));
        QString text;
        QTextStream out(&text);
        QCOMPARE(RunRecomputeCommand(d.get(), region, customer, out), exitCode);
        QVERIFY2(text.startsWith(output), qPrintable(text));
        QStringList now;
        // Recomputed customers have no lines and so become 普通; distinct lists SAME once even when
        // both of its rows match.
        if (d->Open(QStringLiteral("select distinct cm_id from cm where cm_member='普通' order by cm_id")))
            for (int r = 0; r < d->Query_Temp()->RecordCount(); ++r)
                now << d->Query_Temp()->Value(r, 0).toString();
        QCOMPARE(now, changed);
    }

    // --- a recount and a save of a purchase line on two connections ---

    // The two are interleaved at the point where one of them holds the customers and has
    // not yet computed and written their totals: the other one must wait until it has
    // (told through DatabaseBusy::NoticeWait) or, for a line on SQLite, is refused; both
    // report success and the totals hold every line.
    void recountAndSaveInterleaved_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("recountFirst");
        addEngineValueRows([](const QString& e) {
            QTest::newRow(qPrintable(e + QStringLiteral(" save during recount"))) << e << true;
            QTest::newRow(qPrintable(e + QStringLiteral(" recount during save"))) << e << false;
        });
    }
    void recountAndSaveInterleaved()
    {
        QFETCH(bool, recountFirst);
        auto d = connect();
        QVERIFY(addCustomer(*d, QStringLiteral("0.001.002"), QStringLiteral("A1")));
        QVERIFY(addLine(*d, QStringLiteral("0.001.002"), QStringLiteral("A1"), QStringLiteral("100"), QStringLiteral("10")));
        // The parameters are copied so other threads can open connections of their own to the same
        // database.
        const TConnectionParams params = d->Params();
        const bool sqlite = d->FileMode();

        QSemaphore waiting;
        // The semaphore is released when DatabaseBusy reports WaitingText, that is, when the other
        // connection starts waiting for this one.
        DatabaseBusy::SetWaitNotice([&waiting](const QString& text) {
            if (text == DatabaseBusy::WaitingText)
                waiting.release();
        });
        // The other side, on a connection and in a thread of its own.
        QAtomicInt otherOk;
        // Runs work in a new thread on its own connection with the same settings as connect();
        // otherOk stays 0 when the connection fails or the work returns false.
        auto other = [&](const std::function<bool(TQData&)>& work) {
            return QThread::create([&, work] {
                TQData o;
                if (!o.Connect(params))
                    return;
                o.Settings.SetCalcByScore(false);
                o.Settings.DisplayParentName = true;
                otherOk.storeRelaxed(work(o) ? 1 : 0);
            });
        };
        // Saving a line means inserting it and recomputing that customer, the same two steps for
        // both sides.
        auto saveLine = [](TQData& o) {
            return addLine(o, QStringLiteral("0.001.002"), QStringLiteral("A1"), QStringLiteral("50"), QStringLiteral("5"))
                && TMemberScore(&o).Recompute(QStringLiteral("0.001.002"), QStringLiteral("A1"));
        };
        QThread* thread = nullptr;
        bool ok = false;
        if (recountFirst) {
            TMemberScore recount(d.get());
            bool refused = false;
            recount.BeforeWrite = [&] {
                // On SQLite a third connection with busy_timeout 0 tries to add a line while the
                // recount holds the database and must fail at once.
                if (sqlite) {
                    // No line gets in while the recount holds the database.
                    TQData clerk;
                    refused = clerk.Connect(params) && clerk.Exec(QStringLiteral("pragma busy_timeout=0"))
                        && !addLine(clerk, QStringLiteral("0.001.002"), QStringLiteral("A1"), QStringLiteral("50"),
                                    QStringLiteral("5"));
                    return;
                }
                // On PostgreSQL the save starts in another thread, and the recount waits up to 60
                // s until that thread reports that it is waiting.
                thread = other(saveLine);
                thread->start();
                QVERIFY(waiting.tryAcquire(1, 60000));
            };
            ok = recount.Recount(QStringLiteral("0.001")).Ok;
            if (sqlite) {
                QVERIFY(refused);
                // On SQLite the save runs only after the recount has finished.
                thread = other(saveLine);
                thread->start();
            }
        } else {
            // The line is inserted first, so the recompute's BeforeWrite is called with the save
            // still open, and the recount started there must wait for it.
            QVERIFY(addLine(*d, QStringLiteral("0.001.002"), QStringLiteral("A1"), QStringLiteral("50"), QStringLiteral("5")));
            TMemberScore save(d.get());
            save.BeforeWrite = [&] {
                thread = other([](TQData& o) { return TMemberScore(&o).Recount(QStringLiteral("0.001")).Ok; });
                thread->start();
                QVERIFY(waiting.tryAcquire(1, 60000));
            };
            ok = save.Recompute(QStringLiteral("0.001.002"), QStringLiteral("A1"));
        }
        QVERIFY(thread);
        QVERIFY(thread->wait(60000));
        delete thread;
        // The wait notice is reset so later tests are not affected by this lambda and its
        // semaphore.
        DatabaseBusy::SetWaitNotice({});
        QVERIFY(ok);
        QCOMPARE(otherOk.loadRelaxed(), 1);
        // Both lines count: 100 + 50 = 150 and 10 + 5 = 15 points, still 普通, so neither side lost
        // the other's work.
        QCOMPARE(totals(*d, QStringLiteral("0.001.002"), QStringLiteral("A1")), QStringLiteral("150.00|15.00|15.00|普通|总公司-华北"));
    }
};

// QTEST_GUILESS_MAIN builds a main with a non-GUI application object; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMemberScore)
#include "tst_memberscore.moc"
