/*
 * Runs scripts through TSqlConsole::Run once per engine row from AddEngineRows, each on a fresh
 * session, and checks the TSqlConsoleRun it returns. Batches are split at GO lines, written in
 * either case. Each batch adds messages and, in table mode, result pages. A failing batch is
 * counted in FailedBatches while later batches still run.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "admin/SqlConsole.h"

#include <QtTest>

// The SQL console without its window: batches, rows affected, the cap on rows shown,
// a failing batch in the middle of a script, text mode.
class TestSqlConsole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Points the home directory elsewhere before any session opens, so the tests use none of the
    // user's own settings.
    void initTestCase() { TestDb::IsolateHome(); }

    void script_data() { TestDb::AddEngineRows(); }
    void script()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // The recursive query inserts a = 1..150. The update marks rows 1..120 'y'. So the first
        // select has 150 rows to cap, and the count comes to 120.
        const TSqlConsoleRun run = TSqlConsole::Run(&s.Data, QStringLiteral(
            "create table tc (a integer, b varchar(20))\n"
            "GO\n"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 150) "
            "insert into tc (a, b) select i, 'x' from n\n"
            "go\n"
            "update tc set b = 'y' where a <= 120\n"
            "GO\n"
            "select a, b from tc order by a\n"
            "GO\n"
            "select count(*) as c from tc where b = 'y'\n"), false);
        QCOMPARE(run.FailedBatches, 0);
        // The update is not limited by the cap on shown rows.
        QCOMPARE(run.Messages, QStringList({QStringLiteral("命令已成功完成。"), QStringLiteral("所影响的行数为150。"),
                                            QStringLiteral("命令已成功完成。"), QStringLiteral("所影响的行数为120。"),
                                            QStringLiteral("命令已成功完成。")}));
        QCOMPARE(run.Pages.size(), 2);
        const TSqlResultPage& rows = run.Pages.at(0);
        QCOMPARE(rows.Columns, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        // The page stops at MaxRows and sets MoreRows. Rows come ordered by a, so the last row,
        // 100, shows the cap is 100 here.
        QCOMPARE(rows.Rows.size(), TSqlConsole::MaxRows);
        QVERIFY(rows.MoreRows);
        QCOMPARE(rows.Rows.first(), QStringList({QStringLiteral("1"), QStringLiteral("y")}));
        QCOMPARE(rows.Rows.last(), QStringList({QStringLiteral("100"), QStringLiteral("y")}));
        QVERIFY(rows.Batch.contains(QStringLiteral("select a, b from tc")));
        QCOMPARE(run.Pages.at(1).Rows, QList<QStringList>({{QStringLiteral("120")}}));
        QVERIFY(!run.Pages.at(1).MoreRows);
    }

    void failingBatch_data() { TestDb::AddEngineRows(); }
    void failingBatch()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // The middle batch's second statement fails, so the inserts before and after it in the
        // same batch are both affected.
        const TSqlConsoleRun run = TSqlConsole::Run(&s.Data, QStringLiteral(
            "create table tc (a integer)\n"
            "GO\n"
            "insert into tc (a) values (1);\n"
            "insert into no_such_table (a) values (1);\n"
            "insert into tc (a) values (2);\n"
            "GO\n"
            "select count(*) as n from tc\n"), false);
        QCOMPARE(run.FailedBatches, 1);
        // Only the create batch and the failing batch add messages. The count query's result comes
        // as a page instead.
        QCOMPARE(run.Messages.size(), 2);
        QCOMPARE(run.Messages.at(0), QStringLiteral("命令已成功完成。"));
        QVERIFY2(run.Messages.at(1).contains(QStringLiteral("no_such_table")), qPrintable(run.Messages.at(1)));
        // The failing batch left nothing behind; the batch after it ran.
        QCOMPARE(run.Pages.size(), 1);
        // The count is 0: even the first insert of the failing batch did not stay.
        QCOMPARE(run.Pages.at(0).Rows, QList<QStringList>({{QStringLiteral("0")}}));
    }

    void textMode_data() { TestDb::AddEngineRows(); }
    void textMode()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // With true as the last argument, results come back as message lines, a header line then
        // one line per row, and no pages are made.
        const TSqlConsoleRun run = TSqlConsole::Run(
            &s.Data, QStringLiteral("select 1 as a, 'q' as b\nGO\nselect 2 as c"), true);
        QVERIFY(run.Pages.isEmpty());
        // Every value followed by a blank, the last one too.
        QCOMPARE(run.Messages, QStringList({QStringLiteral("a b "), QStringLiteral("1 q "), QStringLiteral("c "),
                                            QStringLiteral("2 ")}));
    }
};

QTEST_GUILESS_MAIN(TestSqlConsole)
#include "tst_sqlconsole.moc"
