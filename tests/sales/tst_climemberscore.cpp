/*
 * Runs the member-score command against an installed database on each engine after seeding two
 * regions, two members (C2 names C1 as its introducer), one March 2025 sale for each, and a
 * settings string in t_parameter. cli puts "member-score" in front of the arguments and hands them
 * to TestDb::RunCli. lines turns the output into rows that compare alike on every engine.
 * initTestCase has to run first because it registers the command that every cli call reaches.
 * refused checks that bad arguments end with exit code 2 and a message on stderr.
 */
#include "CliMemberScoreCommand.h"
#include "TestCli.h"
#include "TestDb.h"
#include "core/Log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

TestDb::TCliResult cli(const TConnectionParams& params, const QStringList& command)
{
    // The command name goes first, so callers pass only the options.
    return TestDb::RunCli(params, QStringList{QStringLiteral("member-score")} + command);
}

// The lines after the heading, numbers written with two decimals (engines print
// numeric columns differently).
QStringList lines(const QString& out)
{
    // SkipEmptyParts drops the empty piece after the final newline. An empty output gives no rows,
    // so removeFirst is skipped.
    QStringList rows = out.split('\n', Qt::SkipEmptyParts);
    if (!rows.isEmpty())
        rows.removeFirst();
    for (QString& row : rows) {
        QStringList cells = row.split('\t');
        for (QString& cell : cells) {
            bool number = false;
            const double value = cell.toDouble(&number);
            if (number)
                cell = QString::number(value, 'f', 2);
        }
        row = cells.join('|');
    }
    return rows;
}

}  // namespace

// `norvale-cli member-score`: one year of a point scheme with the installation's
// settings, limited to a region when asked.
// C1 (region 0.001.001) introduced C2 (region 0.001.002).
class TestCliMemberScore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Isolates the home directory and sends the log to the temporary directory before anything
        // writes settings or logs.
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/cli.log");
        // Registration is needed before RunCli can find "member-score".
        TCliMemberScoreCommand::Register();
    }

    void command_data() { TestDb::AddEngineRows(); }
    void command()
    {
        // Each data row from AddEngineRows selects the engine whose installed database is used
        // here.
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            // The delete runs before the insert so that inserting the two region codes cannot meet
            // rows that already have them. The settings are key=value pairs separated by \r\n.
            const QStringList setup{
                "delete from dept_info where dept_code in ('0.001.001', '0.001.002')",
                "insert into dept_info (dept_code, dept_fatherid, dept_name) values "
                "('0.001.001', '0.001', '华北'), ('0.001.002', '0.001', '华东')",
                "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_introcard, fdelete) values "
                "('0.001.001', '0010101010001', '张三', 'C1', '', 0), "
                "('0.001.002', '0010101010002', '李四', 'C2', 'C1', 0)",
                "insert into gm (fcm_areaname, fcm_id, fdate, fgetmoney, fscore) values "
                "('0.001.001', '0010101010001', '2025-03-05', 250, 0), "
                "('0.001.002', '0010101010002', '2025-03-24', 1200, 0)",
                "update t_parameter set MemberScoreSet = 'ExpdPerScore=100\r\nMoneyPerScoreA=1\r\n"
                "MoneyPerScoreB=2\r\nMoneyPerScoreC=3\r\nExpdScoreRate=10\r\nIntroScoreRate=5\r\n"
                "NetScoreRate=2\r\nNetScoreCondition=0'",
            };
            // A failing statement stops the test and reports both the engine's error and the SQL.
            for (const QString& sql : setup)
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + "\n" + sql));
        }
        TestDb::TCliResult r = cli(params, {"--scheme", "brightmoor", "--year", "2025"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The heading is checked on its own because lines() drops it.
        QVERIFY(r.Out.startsWith(QStringLiteral("会员卡号\t姓名\t年份\t月份\t月度累计金额\t第四周累计金额\t金分")));
        // Under brightmoor, C1's row carries C2 in the column after the tenth number, because C2's
        // cm_introcard is C1. C2 introduced nobody, so its cell is empty.
        QCOMPARE(lines(r.Out), (QStringList{
                                   "C1|张三|2025.00|3.00|250.00|0.00|2.00|2.00|12.00|24.00|C2|0.00|0.00||26.00|1.00",
                                   "C2|李四|2025.00|3.00|1200.00|1200.00|12.00|12.00|0.00|0.00||0.00|0.00||12.00|0.00",
                               }));
        // With --region only the member of that region appears, and stonereach rows are shorter
        // than brightmoor rows.
        r = cli(params, {"--scheme", "stonereach", "--year", "2025", "--region", "0.001.002"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(lines(r.Out), QStringList{"C2|李四|2025.00|3.00|1200.00|120.00|0.00|0.00|120.00"});
        r = cli(params, {"--scheme", "stonereach", "--year", "2025", "--region", "0.001.001"});
        QCOMPARE(lines(r.Out), QStringList{"C1|张三|2025.00|3.00|250.00|25.00|60.00|0.00|85.00"});
    }

    // Two rows have a missing or unknown scheme, and three have a year that is not four digits or
    // is all zeros.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no scheme") << QStringList{"--year", "2025"} << QStringLiteral("请用 --scheme 给出 brightmoor 或 stonereach。");
        QTest::newRow("unknown scheme") << QStringList{"--scheme", "other", "--year", "2025"}
                                        << QStringLiteral("请用 --scheme 给出 brightmoor 或 stonereach。");
        QTest::newRow("two digits") << QStringList{"--scheme", "brightmoor", "--year", "25"} << QStringLiteral("非法输入。");
        QTest::newRow("zero year") << QStringList{"--scheme", "brightmoor", "--year", "0000"} << QStringLiteral("非法输入。");
        QTest::newRow("letters") << QStringList{"--scheme", "stonereach", "--year", "20a5"} << QStringLiteral("非法输入。");
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Only the SQLite installation is used for these rows.
        const TestDb::TCliResult r = cli(TestDb::InstalledDatabase(QStringLiteral("sqlite")), arguments);
        // Refused arguments end with exit code 2. A failed run elsewhere in these tests ends with
        // 1.
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
    }
};

QTEST_GUILESS_MAIN(TestCliMemberScore)
#include "tst_climemberscore.moc"
