/*
 * Checks TTransferDestination in two parts. The first covers the pure helpers, which normalize a
 * typed number, match it to "number-name" user entries and join or split region choices. The
 * second covers the panel reading user entries and regions from an installed database on each
 * engine.
 */
#include "TestDb.h"
#include "core/QData.h"
#include "mainwindow/TransferDestination.h"

#include <QTest>

class TestTransferDestination : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void normalizeNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two characters stay") << "0a" << "0a";
        // As the rows show, letters and full-width digits become 0 while ASCII digits stay, yet
        // the two-character "0a" is kept as typed.
        QTest::newRow("letters become zeros") << "0a5x1" << "00501";
        QTest::newRow("digits stay") << "005123" << "005123";
        QTest::newRow("wide digits are no digits") << QStringLiteral("００５") << "000";
    }
    void normalizeNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(TTransferDestination::NormalizeNumber(typed), expected);
    }

    void users()
    {
        const QStringList entries{QStringLiteral("001-张三"), QStringLiteral("005-赵专员"), QStringLiteral("0051-长号")};
        // "005999" starts with only the number of "005-赵专员", index 1. "00" is shorter than every
        // entry's number and "009" starts with none, so both give -1.
        QCOMPARE(TTransferDestination::UserIndexForNumber(entries, "005999"), 1);
        QCOMPARE(TTransferDestination::UserIndexForNumber(entries, "00"), -1);
        QCOMPARE(TTransferDestination::UserIndexForNumber(entries, "009"), -1);
        // The entry's number "005" takes the place of the leading "001"; an empty number gives
        // just "005".
        QCOMPARE(TTransferDestination::PrefixWithUser(entries[1], "001123"), QStringLiteral("005123"));
        QCOMPARE(TTransferDestination::PrefixWithUser(entries[1], ""), QStringLiteral("005"));
        QCOMPARE(TTransferDestination::UserName(entries[1]), QStringLiteral("赵专员"));
        QString name, child;
        // RegionChoice joins a region and a child so that SplitRegionChoice recovers both; a plain
        // name splits into the name and an empty child.
        TTransferDestination::SplitRegionChoice(TTransferDestination::RegionChoice("华北", "北京"), &name, &child);
        QCOMPARE(name + "/" + child, QStringLiteral("华北/北京"));
        TTransferDestination::SplitRegionChoice("华北", &name, &child);
        QCOMPARE(name + "/" + child, QStringLiteral("华北/"));
    }

    void regionsAndUsersFromTheDatabase_data() { TestDb::AddEngineRows(); }
    void regionsAndUsersFromTheDatabase()
    {
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        // The user's region 0.001 is the parent of every region inserted below.
        d.UserRegion = QStringLiteral("0.001");
        QVERIFY(d.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002', '0.001', '赵专员')"));
        QVERIFY(d.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002.001', '0.001.002', '北京')"));
        QVERIFY(d.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002.002', '0.001.002', '天津')"));
        // Two regions are named 北京, one under 0.001.002 and one directly under 0.001, so the
        // lookups below show which of them RegionCodeByName picks.
        QVERIFY(d.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.003', '0.001', '北京')"));
        QVERIFY(d.Exec("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, leadcus_code) "
                       "values ('zhao', '赵专员', '0.001.002', 1, '005')"));
        QVERIFY(d.Exec("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, leadcus_code) "
                       "values ('qian', '钱专员', '0.001.003', 1, '')"));
        TTransferDestination panel(&d);
        const QStringList users = panel.UserEntries();
        QVERIFY(users.contains(QStringLiteral("005-赵专员")));
        QVERIFY(users.contains(QStringLiteral("001-钱专员")));  // no number: 001
        QCOMPARE(panel.RegionCodeByName(QStringLiteral("赵专员")), QStringLiteral("0.001.002"));
        QCOMPARE(panel.RegionCodeByName(QStringLiteral("北京")), QStringLiteral("0.001.002.001"));  // the first by code
        QCOMPARE(panel.RegionCodeByName(QStringLiteral("北京"), "0.001"), QStringLiteral("0.001.003"));
        // A name containing quote and SQL text finds no region and gives an empty string.
        QCOMPARE(panel.RegionCodeByName(QStringLiteral("x' or '1'='1")), QString());
        // RegionChoices lists the region itself, then each child joined to it by a space; an
        // unknown name gives no choices.
        QCOMPARE(panel.RegionChoices(QStringLiteral("赵专员")),
                 (QStringList{QStringLiteral("赵专员"), QStringLiteral("赵专员 北京"), QStringLiteral("赵专员 天津")}));
        QVERIFY(panel.RegionChoices(QStringLiteral("无此地区")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTransferDestination)
#include "tst_transferdestination.moc"
