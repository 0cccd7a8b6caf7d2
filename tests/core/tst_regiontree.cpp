/*
 * Tests the region tree service in two layers: first the pure code rules (dotted codes of
 * three-digit numbers, parent, depth, subtree membership, next and first free child numbers, SQL
 * conditions, batch name parsing), then the database operations, each run once per engine row.
 * Every database test starts from connect(), which opens the installed database, sets the session
 * login and region, and empties dept_info so that child numbering depends only on rows the test
 * adds itself. Rows go in through addRegion and addCustomer, and results are read back with the
 * text, count and column helpers and, for moves, with readLog.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/PasswordHash.h"
#include "core/QData.h"
#include "core/RegionTree.h"

#include <QFile>
#include <QTest>

// QtTest runs each private slot as a test and feeds each slot the rows its matching _data slot
// adds; the helpers above the slots are plain members that QtTest does not run.
class TestRegionTree : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> connect()
    {
        // Returns the connection even when Connect fails: only a warning is printed, so the test
        // then fails on its first query instead of here.
        auto data = std::make_unique<TQData>();
        if (!data->Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())))
            qWarning("connect failed: %s", qPrintable(data->LastError()));
        // The login name and region are set on the connection before any TRegionService is built
        // on it.
        data->LoginName = QStringLiteral("manager");
        data->UserRegion = QStringLiteral("0.001");
        // Each test builds its own regions.
        if (!data->Exec(QStringLiteral("delete from dept_info")))
            qWarning("cannot empty dept_info");
        // The caller owns the connection; it lives until the unique_ptr leaves the test's scope.
        return data;
    }

    static bool addRegion(TQData& d, const QString& code, const QString& name)
    {
        if (d.Exec(QStringLiteral("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('%1', '%2', '%3')")
                       .arg(code, TRegionService::ParentCode(code), name)))
            return true;
        qWarning("%s", qPrintable(d.Query_Temp()->LastError()));
        return false;
    }
    // Adds one customer row whose name is 客户 followed by its id; area text and modify history
    // default to empty strings.
    static bool addCustomer(TQData& d, const QString& region, const QString& id, const QString& area = QString(),
                            const QString& history = QString())
    {
        return d.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_area, modifyhistory) values ('%1', '%2', '客户%2', '%3', '%4')")
                          .arg(region, id, area, history));
    }
    // Returns the first column of the first row as text.
    static QString text(TQData& d, const QString& sql) { return d.OpenScalar(sql).toString(); }
    // Returns the scalar as an int; a value that does not convert gives 0.
    static int count(TQData& d, const QString& sql) { return d.OpenScalar(sql).toInt(); }
    // Collects column 0 of every returned row, in the query's order.
    static QStringList column(TQData& d, const QString& sql)
    {
        QStringList out;
        if (!d.Open(sql))
            return {QStringLiteral("<query failed>")};
        for (int r = 0; r < d.Query_Temp()->RecordCount(); ++r)
            out << d.Query_Temp()->Value(r, 0).toString();
        return out;
    }
    // Returns the whole daily log as UTF-8 text, or an empty string when the file cannot be
    // opened, so any contains() check on it then fails.
    static QString readLog()
    {
        QFile f(Log::DailyLogFile());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    // 0.001 总公司 ─ 0.001.002 华北 ─ 0.001.002.001 北京 ─ 0.001.002.001.001 朝阳
    //             └ 0.001.003 华东 ─ 0.001.003.000 上海, 0.001.003.001 杭州
    static bool buildTree(TQData& d)
    {
        // Seven rows that later tests count on (see the total of 7 after a refused delete). The &&
        // chain stops at the first failed insert. 上海 takes number 000, so 0.001.003 starts with
        // 000 and 001 in use.
        return addRegion(d, "0.001", "总公司") && addRegion(d, "0.001.002", "华北") && addRegion(d, "0.001.002.001", "北京")
            && addRegion(d, "0.001.002.001.001", "朝阳") && addRegion(d, "0.001.003", "华东")
            && addRegion(d, "0.001.003.000", "上海") && addRegion(d, "0.001.003.001", "杭州");
    }

private Q_SLOTS:
    // Called once before the first test slot, so every test in this class runs after
    // TestDb::IsolateHome.
    void initTestCase() { TestDb::IsolateHome(); }

    // --- the code scheme ---

    void parentAndDepth_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("depth");
        QTest::newRow("whole company") << "0.001" << "0" << 1;
        QTest::newRow("second level") << "0.001.002" << "0.001" << 2;
        QTest::newRow("third level") << "0.001.002.015" << "0.001.002" << 3;
        // The bare root 0 has no parent and depth 0.
        QTest::newRow("root parent") << "0" << "" << 0;
        QTest::newRow("not a code") << "0.01" << "" << 0;
        // These two rows pin down different rejections: a two-digit segment (0.01) gives neither a
        // parent nor a depth, while a three-character segment with a letter (0.00a) still yields
        // parent 0 but depth 0.
        QTest::newRow("letters") << "0.00a" << "0" << 0;
    }
    void parentAndDepth()
    {
        QFETCH(QString, code);
        QFETCH(QString, parent);
        QFETCH(int, depth);
        // Both functions are checked against the same row.
        QCOMPARE(TRegionService::ParentCode(code), parent);
        QCOMPARE(TRegionService::Depth(code), depth);
    }

    void subtreeMembership_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("inside");
        QTest::newRow("itself") << "0.001.002" << "0.001.002" << true;
        QTest::newRow("grandchild") << "0.001.002.001.001" << "0.001.002" << true;
        QTest::newRow("sibling") << "0.001.003" << "0.001.002" << false;
        QTest::newRow("parent") << "0.001" << "0.001.002" << false;
        // 0.001.0021 starts with the characters 0.001.002 yet is not inside it, so membership
        // needs the root to be followed by a dot, not just a shared prefix.
        QTest::newRow("longer number is no child") << "0.001.0021" << "0.001.002" << false;
    }
    void subtreeMembership()
    {
        QFETCH(QString, code);
        QFETCH(QString, root);
        QFETCH(bool, inside);
        QCOMPARE(TRegionService::IsInSubtree(code, root), inside);
    }

    void nextChildCode_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("lastChild");
        QTest::addColumn<QString>("expected");
        // With no existing child the first number handed out is 001, not 000.
        QTest::newRow("first child") << "0.001.002" << "" << "0.001.002.001";
        QTest::newRow("after 005") << "0.001.002" << "0.001.002.005" << "0.001.002.006";
        // The number is incremented and zero-padded back to three digits: 009 becomes 010, 099
        // becomes 100.
        QTest::newRow("after 009") << "0.001" << "0.001.009" << "0.001.010";
        QTest::newRow("after 099") << "0.001" << "0.001.099" << "0.001.100";
        // A child at 000 still leads to 001.
        QTest::newRow("after 000") << "0.001.003" << "0.001.003.000" << "0.001.003.001";
        // 999 is the last number of a level, so the empty string means no further child can be
        // made.
        QTest::newRow("after 999 refused") << "0.001" << "0.001.999" << "";
        // A last child whose final segment is not a number also yields the empty string.
        QTest::newRow("broken last code") << "0.001" << "0.001.abc" << "";
    }
    void nextChildCode()
    {
        QFETCH(QString, parent);
        QFETCH(QString, lastChild);
        QFETCH(QString, expected);
        QCOMPARE(TRegionService::NextChildCode(parent, lastChild), expected);
    }

    void firstFreeChildCode_data()
    {
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QString>("expected");
        // Unlike NextChildCode, the search for a free number starts at 000.
        QTest::newRow("no child") << QStringList{} << "0.001.003.000";
        QTest::newRow("000 and 001 taken") << QStringList{"0.001.003.000", "0.001.003.001"} << "0.001.003.002";
        // The lowest unused number is returned, so the gap at 001 is filled before 003.
        QTest::newRow("gap reused") << QStringList{"0.001.003.000", "0.001.003.002"} << "0.001.003.001";
        QStringList all;
        // ChildCode builds parent plus a zero-padded number; all 1000 numbers taken leaves nothing
        // to return.
        for (int i = 0; i <= 999; ++i)
            all << TRegionService::ChildCode("0.001.003", i);
        QTest::newRow("all taken") << all << "";
    }
    void firstFreeChildCode()
    {
        QFETCH(QStringList, children);
        QFETCH(QString, expected);
        QCOMPARE(TRegionService::FirstFreeChildCode("0.001.003", children), expected);
    }

    void conditions()
    {
        QCOMPARE(TRegionService::SubtreeCondition("cm_areaname", "0.001.002"),
                 QStringLiteral("(cm_areaname>='0.001.002' and cm_areaname<'0.001.002/')"));
        // Three underscores match exactly one more three-character segment, so only direct
        // children qualify, not grandchildren.
        QCOMPARE(TRegionService::ChildrenCondition("dept_code", "0.001"), QStringLiteral("dept_code LIKE '0.001.___' ESCAPE '\\'"));
        // A quote in a code cannot leave the literal.
        QCOMPARE(TRegionService::SubtreeCondition("c", "0'1"), QStringLiteral("(c>='0''1' and c<'0''1/')"));
        // The underscore is escaped so that LIKE takes it literally, and ".%" then matches
        // everything below the code.
        QVERIFY(TRegionService::SubtreeLikeCondition("c", "0_1").contains(QStringLiteral("'0\\_1.%'")));
    }

    void batchNames()
    {
        // Lines may end in CR, LF or CRLF; surrounding spaces and tabs are trimmed, blank lines
        // are dropped, and order is kept.
        QCOMPARE(TRegionService::BatchNames(QStringLiteral("北京\r\n\r\n  天津 \n\t\n河北\r")),
                 (QStringList{"北京", "天津", "河北"}));
        // Input made only of blanks and line breaks gives an empty list.
        QVERIFY(TRegionService::BatchNames(QStringLiteral(" \n\n")).isEmpty());
    }

    // --- the database side, on both engines ---

    void childCodesFromTable_data() { TestDb::AddEngineRows(); }
    // The numbers come from the rows in dept_info: with no children 001, and later the number
    // after the highest direct child.
    void childCodesFromTable()
    {
        auto d = connect();
        QVERIFY(addRegion(*d, "0.001", "总公司") && addRegion(*d, "0.001.002", "华北"));
        TRegionService s(d.get());
        QCOMPARE(s.NewChildCode("0.001.002").Code, QStringLiteral("0.001.002.001"));
        QVERIFY(addRegion(*d, "0.001.002.001", "甲") && addRegion(*d, "0.001.002.005", "乙"));
        // A grandchild and a code that only shares the prefix are no children.
        QVERIFY(addRegion(*d, "0.001.002.005.007", "丙"));
        // The children are 001 and 005, and the result is 006: the number follows the highest
        // child, so 002 to 004 stay unused.
        QCOMPARE(s.NewChildCode("0.001.002").Code, QStringLiteral("0.001.002.006"));

        // AddChild picks the same code NewChildCode would, then inserts it with its father and
        // name.
        const TRegionOutcome added = s.AddChild("0.001.002", "丁");
        QVERIFY(added.Ok);
        QCOMPARE(added.Code, QStringLiteral("0.001.002.006"));
        QCOMPARE(text(*d, "select dept_fatherid from dept_info where dept_code='0.001.002.006'"), QStringLiteral("0.001.002"));
        QCOMPARE(text(*d, "select dept_name from dept_info where dept_code='0.001.002.006'"), QStringLiteral("丁"));
        // The region list shows the new region at once.
        QVERIFY(d->GetListValues(-1).contains(QStringLiteral("0.001.002.006")));

        // Once 999 exists, adding is refused even though 002 to 004 are still free, because the
        // next number comes after the highest child.
        QVERIFY(addRegion(*d, "0.001.002.999", "末"));
        const TRegionOutcome full = s.AddChild("0.001.002", "戊");
        QVERIFY(!full.Ok);
        QCOMPARE(full.Message, RegionMessages::ChildrenFull);
        // A refused add inserts no row.
        QCOMPARE(count(*d, "select count(*) from dept_info where dept_name='戊'"), 0);
    }

    void deleteRefusedWithCustomers_data()
    {
        TestDb::AddEngineRows();
    }
    // Any customer anywhere below the region blocks deleting it.
    void deleteRefusedWithCustomers()
    {
        auto d = connect();
        QVERIFY(buildTree(*d));
        TRegionService s(d.get());
        // A customer in the recycle bin, three levels down, still counts.
        QVERIFY(addCustomer(*d, "0.001.002.001.001", "0010701010001"));
        QVERIFY(d->Exec("update cm set fdelete=1"));
        // The only customer sits at 0.001.002.001.001, three levels below the region being
        // deleted.
        const TRegionOutcome r = s.DeleteSubtree("0.001.002");
        QVERIFY(!r.Ok);
        QCOMPARE(r.Message, RegionMessages::HasCustomers);
        // The refusal leaves all seven regions from buildTree in place.
        QCOMPARE(count(*d, "select count(*) from dept_info"), 7);
        // An empty code is refused before any lookup, with the NoNode message.
        QCOMPARE(s.CheckDelete("").Message, RegionMessages::NoNode);
    }

    void deleteEmptySubtree_data() { TestDb::AddEngineRows(); }
    // Deleting removes the region together with every region below it.
    void deleteEmptySubtree()
    {
        auto d = connect();
        QVERIFY(buildTree(*d));
        // Customers of the sibling do not keep the region from going.
        QVERIFY(addCustomer(*d, "0.001.003", "0010701010001"));
        // A user whose home region lies inside the subtree that is about to be deleted.
        QVERIFY(d->Exec("insert into emp_info (emp_code, emp_deptcode) values ('bj', '0.001.002.001')"));
        TRegionService s(d.get());
        // CheckDelete must pass on its own before DeleteSubtree is called.
        QVERIFY(s.CheckDelete("0.001.002").Ok);
        const TRegionOutcome r = s.DeleteSubtree("0.001.002");
        QVERIFY2(r.Ok, qPrintable(r.Message));
        // 0.001.002 and its two descendants are gone, leaving four of the seven regions.
        QCOMPARE(column(*d, "select dept_code from dept_info order by dept_code"),
                 (QStringList{"0.001", "0.001.003", "0.001.003.000", "0.001.003.001"}));
        // Users of the deleted regions are left as they are.
        QCOMPARE(count(*d, "select count(*) from emp_info where emp_code='bj'"), 1);
        // The cached region list no longer offers the deleted code.
        QVERIFY(!d->GetListValues(-1).contains(QStringLiteral("0.001.002")));
    }

    // Moving 0.001.002 under 0.001.003 (children 000 and 001) gives 0.001.003.002, and
    // every stored reference to the moved codes follows.
    void moveRewritesEveryReference_data() { TestDb::AddEngineRows(); }
    // Each stored code inside the subtree keeps its tail and swaps its old prefix 0.001.002 for
    // the new 0.001.003.002.
    void moveRewritesEveryReference()
    {
        auto d = connect();
        QVERIFY(buildTree(*d));
        // The area text is the parent's name, a dash, and the region's own name; after the move
        // this customer's parent becomes 华东.
        QVERIFY(addCustomer(*d, "0.001.002", "0010701010001", "总公司-华北"));
        QVERIFY(addCustomer(*d, "0.001.002.001.001", "0010701010002", "北京-朝阳"));
        QVERIFY(addCustomer(*d, "0.001.003", "0010701010003", "总公司-华东"));
        // A customer transferred out of 0.001.002.001 earlier keeps its undo data.
        const QString history = QStringLiteral("0.001.002.001").leftJustified(100) + QStringLiteral("0010701019999").leftJustified(100)
            + QStringLiteral("北京").leftJustified(100) + QStringLiteral("王").leftJustified(100);
        // The history is four 100-character slices; only the first, a code inside the moved
        // subtree, may change.
        QVERIFY(addCustomer(*d, "0.001.003.000", "0010701010004", "华东-上海", history));
        QVERIFY(d->Exec("insert into gm (fcm_areaname, fcm_id, fboug1) values ('0.001.002.001.001', '0010701010002', '产品')"));
        QVERIFY(d->Exec("insert into follow (fcm_areaname, fcm_id, fbyway) values ('0.001.002', '0010701010001', '电话')"));
        // A login name spelled like a region code checks that only the home region column is
        // rewritten.
        QVERIFY(d->Exec("insert into emp_info (emp_code, emp_name, emp_deptcode) values ('0.001.002', '以编码为名', '0.001.002.001')"));
        QVERIFY(d->Exec("insert into emp_info (emp_code, emp_name, emp_deptcode) values ('hd', '华东', '0.001.003')"));
        QVERIFY(d->Exec("insert into syslog (fareaname, floginname, foperation) values ('0.001.002.001', 'x', 'a')"));
        QVERIFY(d->Exec("insert into syslog (fareaname, floginname, foperation) values ('0.001.003', 'x', 'b')"));
        QVERIFY(d->Exec("insert into dept_itemset (dept_code, item_id, price) values ('0.001.002.001.001', 1, 9.5)"));
        QVERIFY(d->Exec("insert into member (fname, fdeptcode) values ('北京金卡', '0.001.002.001')"));
        // A member filed at 0.001, outside the subtree, must keep its code.
        QVERIFY(d->Exec("insert into member (fname, fdeptcode) values ('通用', '0.001')"));

        TRegionService s(d.get());
        // The destination already has children 000 and 001, so the region gets the lowest free
        // number, 002.
        const TRegionOutcome r = s.Move("0.001.002", "0.001.003");
        QVERIFY2(r.Ok, qPrintable(r.Message));
        QCOMPARE(r.Code, QStringLiteral("0.001.003.002"));

        // Father codes are rewritten along with the codes, so every moved row still points at its
        // moved parent.
        QCOMPARE(column(*d, "select dept_code || '|' || dept_fatherid from dept_info order by dept_code"),
                 (QStringList{"0.001|0", "0.001.003|0.001", "0.001.003.000|0.001.003", "0.001.003.001|0.001.003",
                              "0.001.003.002|0.001.003", "0.001.003.002.001|0.001.003.002",
                              "0.001.003.002.001.001|0.001.003.002.001"}));
        // Only the moved region's own customer gets new area text (华东-华北); 北京-朝阳 keeps its text
        // because 朝阳's parent is still 北京, and customer 0010701010004 keeps its area while its
        // history changes.
        QCOMPARE(column(*d, "select cm_id || '|' || cm_areaname || '|' || cm_area from cm order by cm_id"),
                 (QStringList{"0010701010001|0.001.003.002|华东-华北", "0010701010002|0.001.003.002.001.001|北京-朝阳",
                              "0010701010003|0.001.003|总公司-华东", "0010701010004|0.001.003.000|华东-上海"}));
        // Detail rows follow through the cascading keys.
        QCOMPARE(text(*d, "select fcm_areaname from gm"), QStringLiteral("0.001.003.002.001.001"));
        // The follow-up row moves with its customer.
        QCOMPARE(text(*d, "select fcm_areaname from follow"), QStringLiteral("0.001.003.002"));
        // Users: the home region moves, the login name stays.
        QCOMPARE(column(*d, "select emp_code || '|' || emp_deptcode from emp_info where emp_code <> 'manager' order by emp_code"),
                 (QStringList{"0.001.002|0.001.003.002.001", "hd|0.001.003"}));
        // The log row for 0.001.003 lies outside the subtree and stays as it was.
        QCOMPARE(column(*d, "select fareaname from syslog where floginname='x' order by foperation"),
                 (QStringList{"0.001.003.002.001", "0.001.003"}));
        // Per-region item prices follow the moved code.
        QCOMPARE(text(*d, "select dept_code from dept_itemset"), QStringLiteral("0.001.003.002.001.001"));
        QCOMPARE(column(*d, "select fdeptcode from member where fname in ('北京金卡', '通用') order by fdeptcode"),
                 (QStringList{"0.001", "0.001.003.002.001"}));
        // The undo data of the transferred customer names the new code, slices intact.
        const QString mh = text(*d, "select modifyhistory from cm where cm_id='0010701010004'");
        // The new code 0.001.003.002.001 has 17 characters against 13 for the old one, yet the
        // history stays 400 characters long, so the later slices do not shift.
        QCOMPARE(mh.size(), 400);
        QCOMPARE(mh.left(100).trimmed(), QStringLiteral("0.001.003.002.001"));
        QCOMPARE(mh.mid(100, 100).trimmed(), QStringLiteral("0010701019999"));
        QCOMPARE(mh.mid(300).trimmed(), QStringLiteral("王"));

        // The log records the old code and the new one joined by an arrow, followed by the success
        // marker.
        QVERIFY(readLog().contains(QStringLiteral("调整节点：0.001.002->0.001.003.002成功")));
        // The cached region list already shows the moved codes.
        QVERIFY(d->GetListValues(-1).contains(QStringLiteral("0.001.003.002.001")));
    }

    void moveRefusals_data()
    {
        TestDb::AddEngineRows();
    }
    // Each refusal is reported through its message, and a refused move changes no rows.
    void moveRefusals()
    {
        auto d = connect();
        QVERIFY(buildTree(*d));
        TRegionService s(d.get());
        // Moving a region under itself is refused.
        QCOMPARE(s.Move("0.001.002", "0.001.002").Message, RegionMessages::MoveUnderItself);
        // Moving it under one of its own descendants is refused for the same reason.
        QCOMPARE(s.Move("0.001.002", "0.001.002.001.001").Message, RegionMessages::MoveUnderItself);
        // A region that already sits under the destination is refused.
        QCOMPARE(s.Move("0.001.002.001", "0.001.002").Message, RegionMessages::MoveUnderSameParent);
        // An empty source code gets the NoNode message.
        QCOMPARE(s.Move("", "0.001.003").Message, RegionMessages::NoNode);

        // A destination whose numbers 000–999 are all taken.
        QString values;
        // Builds one multi-row insert for 002 to 999; only the first tuple has no leading comma.
        // Together with 000 and 001 from buildTree, all 1000 numbers are then in use.
        for (int i = 2; i <= 999; ++i)
            values += QStringLiteral("%1('%2', '0.001.003', 'r%3')").arg(values.isEmpty() ? "" : ",", TRegionService::ChildCode("0.001.003", i)).arg(i);
        QVERIFY(d->Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values " + values));
        // With no free number under 0.001.003 the move is refused with ChildrenFull.
        QCOMPARE(s.Move("0.001.002", "0.001.003").Message, RegionMessages::ChildrenFull);
        // The three regions of the source subtree are still there under their old codes.
        QCOMPARE(count(*d, "select count(*) from dept_info where dept_code like '0.001.002%'"), 3);
    }

    // A statement that fails in the middle of a move leaves everything as it was: a
    // customer row left behind under the code the region would get makes the customer
    // update collide after the regions, users and log rows were already rewritten.
    void moveIsAllOrNothing_data() { TestDb::AddEngineRows(); }
    void moveIsAllOrNothing()
    {
        auto d = connect();
        QVERIFY(buildTree(*d));
        QVERIFY(addCustomer(*d, "0.001.002", "0010701010001", "总公司-华北"));
        QVERIFY(addCustomer(*d, "0.001.003.002", "0010701010001", "孤立"));
        QVERIFY(d->Exec("insert into emp_info (emp_code, emp_deptcode) values ('bj', '0.001.002.001')"));
        QVERIFY(d->Exec("insert into syslog (fareaname, floginname) values ('0.001.002', 'x')"));
        // A snapshot of the region rows, compared after the failed move.
        const QStringList before = column(*d, "select dept_code || '|' || dept_fatherid from dept_info order by dept_code");

        TRegionService s(d.get());
        const TRegionOutcome r = s.Move("0.001.002", "0.001.003");
        QVERIFY(!r.Ok);
        QVERIFY(!r.Message.isEmpty());
        // Regions, users, log rows and customers all read as they were before the move.
        QCOMPARE(column(*d, "select dept_code || '|' || dept_fatherid from dept_info order by dept_code"), before);
        QCOMPARE(text(*d, "select emp_deptcode from emp_info where emp_code='bj'"), QStringLiteral("0.001.002.001"));
        QCOMPARE(text(*d, "select fareaname from syslog where floginname='x'"), QStringLiteral("0.001.002"));
        QCOMPARE(column(*d, "select cm_areaname from cm order by cm_areaname"), (QStringList{"0.001.002", "0.001.003.002"}));
        // The failed attempt is still logged, with the failure marker.
        QVERIFY(readLog().contains(QStringLiteral("调整节点：0.001.002->0.001.003.002失败")));
        // The connection is usable afterwards and a later move works.
        QVERIFY(d->Exec("delete from cm where cm_areaname='0.001.003.002'"));
        QVERIFY(s.Move("0.001.002", "0.001.003").Ok);
    }

    void areaText_data() { TestDb::AddEngineRows(); }
    // The area text is rebuilt as parent name, a dash, and the region's own name, over a scope
    // chosen by the enum.
    void areaText()
    {
        auto d = connect();
        QVERIFY(buildTree(*d));
        // The name is stored with a space, and the expected texts below show it without one.
        QVERIFY(d->Exec("update dept_info set dept_name='华 北' where dept_code='0.001.002'"));
        QVERIFY(addCustomer(*d, "0.001", "0010701010001", "旧"));
        QVERIFY(addCustomer(*d, "0.001.002", "0010701010002", "旧"));
        QVERIFY(addCustomer(*d, "0.001.002.001", "0010701010003", "旧"));
        QVERIFY(addCustomer(*d, "0.001.002.001.001", "0010701010004", "旧"));
        QVERIFY(addCustomer(*d, "0.001.009", "0010701010005", "旧"));  // no region row
        TRegionService s(d.get());

        // Region scope touches only customers filed at exactly 0.001.002.
        QVERIFY(s.RebuildAreaText("0.001.002", TRegionService::TAreaScope::Region));
        QCOMPARE(column(*d, "select cm_area from cm order by cm_id"), (QStringList{"旧", "总公司-华北", "旧", "旧", "旧"}));
        // RegionAndChildren adds the direct children; the customer at the grandchild
        // 0.001.002.001.001 still reads 旧.
        QVERIFY(s.RebuildAreaText("0.001.002", TRegionService::TAreaScope::RegionAndChildren));
        QCOMPARE(column(*d, "select cm_area from cm order by cm_id"), (QStringList{"旧", "总公司-华北", "华北-北京", "旧", "旧"}));
        // Subtree reaches every level, root included. The root's parent code 0 has no row, so its
        // text is only 总公司. The customer at 0.001.009 has no region row and keeps 旧.
        QVERIFY(s.RebuildAreaText("0.001", TRegionService::TAreaScope::Subtree));
        QCOMPARE(column(*d, "select cm_area from cm order by cm_id"),
                 (QStringList{"总公司", "总公司-华北", "华北-北京", "北京-朝阳", "旧"}));

        // Without the parent row the parent part is empty.
        QVERIFY(d->Exec("delete from dept_info where dept_code='0.001.002.001'"));
        // The parent row was just deleted, so the text is the region's own name alone, with no
        // dash.
        QVERIFY(s.RebuildAreaText("0.001.002.001.001", TRegionService::TAreaScope::Region));
        QCOMPARE(text(*d, "select cm_area from cm where cm_id='0010701010004'"), QStringLiteral("朝阳"));
    }

    void batchAdd_data() { TestDb::AddEngineRows(); }
    // Each name becomes a child region; with the flag set, a user of the same name is also made,
    // placed in that region and in the chosen title group.
    void batchAdd()
    {
        auto d = connect();
        // The highest existing child is 005, so new codes start at 006.
        QVERIFY(addRegion(*d, "0.001", "总公司") && addRegion(*d, "0.001.004", "华南") && addRegion(*d, "0.001.004.005", "广州"));
        // A user named 佛山 exists before the batch runs.
        QVERIFY(d->Exec("insert into emp_info (emp_code, emp_deptcode) values ('佛山', '0.001')"));
        // The test uses the smallest title group code found in the table.
        const QString group = text(*d, "select min(titlegroup_code) from titlegroup_info");
        QVERIFY(!group.isEmpty());
        // The group is chosen by name in the dialog.
        const QString groupName = text(*d, "select titlegroup_name from titlegroup_info where titlegroup_code=" + group);
        // TextToCode maps the group name shown in the dialog back to the code compared here.
        QCOMPARE(d->TextToCode(-5, groupName), group);

        TRegionService s(d.get());
        const TBatchAddResult r =
            s.AddChildren("0.001.004", TRegionService::BatchNames("深圳\n\n  佛山 \n \n珠海"), true, d->TextToCode(-5, groupName));
        QVERIFY2(r.Ok(), qPrintable(r.Message));
        // The three names get consecutive codes in input order.
        QCOMPARE(r.Codes, (QStringList{"0.001.004.006", "0.001.004.007", "0.001.004.008"}));
        QCOMPARE(column(*d, "select dept_name from dept_info where dept_fatherid='0.001.004' order by dept_code"),
                 (QStringList{"广州", "深圳", "佛山", "珠海"}));
        // 佛山 is already a login name: its region is made, its user is not.
        QCOMPARE(r.FailedUsers, QStringList{"佛山"});
        // The login name and the display name both equal the region name; the four pid columns are
        // joined into one string for comparison.
        QCOMPARE(column(*d, "select emp_code || '|' || emp_name || '|' || emp_deptcode || '|' || pid1 || pid2 || pid3 || pid4 "
                            "from emp_info where emp_code in ('深圳', '珠海') order by emp_deptcode"),
                 (QStringList{"深圳|深圳|0.001.004.006|000999000999", "珠海|珠海|0.001.004.008|000999000999"}));
        QCOMPARE(column(*d, "select emp_titlegroupcode from emp_info where emp_code in ('深圳', '珠海')"), (QStringList{group, group}));
        // No password until one is set: the stored text is empty, which is the empty password.
        const QStringList pwds = column(*d, "select coalesce(emp_pwd, 'NULL') from emp_info where emp_code in ('深圳', '珠海')");
        // coalesce would show NULL for a null column, so the empty results mean the stored value
        // is an empty string.
        QCOMPARE(pwds, (QStringList{"", ""}));
        // An empty stored value checks as matching the empty password and no other.
        QVERIFY(PasswordHash::Verify(QString(), pwds.first()));
        QVERIFY(!PasswordHash::Verify(QStringLiteral("x"), pwds.first()));

        // Without users only regions are made.
        const TBatchAddResult r2 = s.AddChildren("0.001.004", {"汕头"}, false, group);
        // The numbering goes on from 008 to 009.
        QCOMPARE(r2.Codes, QStringList{"0.001.004.009"});
        QCOMPARE(count(*d, "select count(*) from emp_info where emp_code='汕头'"), 0);
    }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestRegionTree)
#include "tst_regiontree.moc"
