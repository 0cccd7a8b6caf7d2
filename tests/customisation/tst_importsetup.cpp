/*
 * Checks the import-settings helpers that work without a window: the summary text built from a
 * TSummary, the hint for each duplicate mode, the staff name taken from an entry, the grid rows to
 * remove after a run, and the staff entries and duplicate-check captions read from a test
 * database. summary and rowsToRemove feed static functions with hand-built values. staffEntries
 * opens a session for each engine row and edits emp_info before it reads. initTestCase isolates
 * the home directory before any of these run.
 */
#include "TestSession.h"
#include "TestDb.h"
#include "core/SqlText.h"
#include "customisation/ImportSetup.h"

#include <QTest>

// The window-free parts of the import settings: staff entries, texts of the modes,
// the summary and the rows removed from the grid after a run.
class TestImportSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void summary_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("dedup");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // Every expected summary ends with these lines, because summary() sets Options, StartRow,
        // RegionCaption and StaffEntry the same in each row. Only the file, duplicate-check and
        // mode lines vary, and all lines are joined with CRLF.
        const QString tail = QStringLiteral("删除导入成功的数据\r\n从第 3 条数据开始导入\r\n导入地区：总部\r\n专员号：001-王芳");
        // With a file name, the file gets a line of its own after "文件". Mode 2 with two captions
        // lists them joined by "、".
        QTest::newRow("file, append")
            << QStringLiteral("/tmp/客户.xlsx") << QStringList{QStringLiteral("姓名"), QStringLiteral("联系电话")} << 2
            << QStringLiteral("导入设置\r\n文件\r\n/tmp/客户.xlsx\r\n查重字段：姓名、联系电话\r\n重复记录：追加购买等信息\r\n") + tail;
        // Without a file name, the typed-rows line stands in place of the file lines.
        QTest::newRow("typed rows, skip") << QString() << QStringList{QStringLiteral("姓名")} << 1
                                          << QStringLiteral("导入设置\r\n批量录入入数据\r\n查重字段：姓名\r\n重复记录：不增加\r\n") + tail;
        // An empty caption list gives "不查重" even in mode 2, and the duplicate-record line is left
        // out.
        QTest::newRow("no fields: no check") << QString() << QStringList() << 2
                                             << QStringLiteral("导入设置\r\n批量录入入数据\r\n不查重\r\n") + tail;
        // Mode 0 also gives "不查重", although a caption is given.
        QTest::newRow("add mode: no check") << QString() << QStringList{QStringLiteral("姓名")} << 0
                                            << QStringLiteral("导入设置\r\n批量录入入数据\r\n不查重\r\n") + tail;
    }
    void summary()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, dedup);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        TImportSetup::TSummary s;
        s.FileName = file;
        s.DedupCaptions = dedup;
        s.Mode = mode;
        s.Options = {QStringLiteral("删除导入成功的数据")};
        s.StartRow = 3;
        s.RegionCaption = QStringLiteral("总部");
        s.StaffEntry = QStringLiteral("001-王芳");
        QCOMPARE(TImportSetup::SummaryText(s), expected);
    }

    void texts()
    {
        QCOMPARE(TImportSetup::ModeHint(0), QStringLiteral("不进行查重，直接增加。"));
        QCOMPARE(TImportSetup::ModeHint(1), QStringLiteral("进行查重，如有重复记录即不增加"));
        QCOMPARE(TImportSetup::ModeHint(2), QStringLiteral("仅当存在一条重复记录时，不增加基本资料，但增加购买、跟踪等附加信息。"));
        // Everything after the first '-' is the name, so a name that itself contains '-' is kept
        // whole. An entry with no '-' gives an empty name.
        QCOMPARE(TImportSetup::StaffName(QStringLiteral("001-王-芳")), QStringLiteral("王-芳"));
        QCOMPARE(TImportSetup::StaffName(QStringLiteral("001")), QString());
        QCOMPARE(TImportSetup::TypingFields().size(), 8);
    }

    // From the last row up; rows of the header and before the start row never.
    void rowsToRemove()
    {
        TImportEngine::TResult result;
        using E = TImportEngine;
        result.RowResults = {E::RowSuccess, E::RowDuplicate, E::RowFailure, E::RowSuccess, E::RowEmpty, E::RowDuplicate};
        // Grid row = result index + start row - 1. With start 2, the successes at 0 and 3 become
        // rows 1 and 4. They are listed from the bottom up, so removing one row does not shift the
        // rows still to be removed.
        QCOMPARE(TImportSetup::RowsToRemove(result, 2, true, false), QList<int>({4, 1}));
        // The fourth argument selects duplicates: indexes 1 and 5 become rows 2 and 6. The failure
        // at index 2 is removed in neither case.
        QCOMPARE(TImportSetup::RowsToRemove(result, 2, false, true), QList<int>({6, 2}));
        // With start 5 and both flags set, indexes 0, 1, 3 and 5 become rows 4, 5, 7 and 9. The
        // empty row and the failure stay.
        QCOMPARE(TImportSetup::RowsToRemove(result, 5, true, true), QList<int>({9, 7, 5, 4}));
        // With both flags off, nothing is removed.
        QCOMPARE(TImportSetup::RowsToRemove(result, 2, false, false), QList<int>());
    }

    // Prefix ("001" when empty) and name (the login name when empty) of every employee.
    void staffEntries_data() { TestDb::AddEngineRows(); }
    void staffEntries()
    {
        TestDb::TSession session;
        QVERIFY2(session.Open(TestDb::CurrentEngine()), qPrintable(session.Error));
        // With leadcus_code and emp_name cleared, the manager's entry falls back to prefix "001"
        // and the login name, giving "001-manager".
        QVERIFY(session.Data.Exec(QStringLiteral("update emp_info set leadcus_code=null, emp_name=null where emp_code='manager'")));
        // A second employee with prefix 007 and a Chinese name, quoted through SqlText::Quoted.
        QVERIFY(session.Data.Exec(QStringLiteral("insert into emp_info (emp_code, emp_name, emp_deptcode, leadcus_code) values ("
                                                 "'wang', ") + SqlText::Quoted(QStringLiteral("王芳")) +
                                  QStringLiteral(", '0.001', '007')")));
        const QStringList entries = TImportSetup::StaffEntries(&session.Data);
        QVERIFY2(entries.contains(QStringLiteral("001-manager")), qPrintable(entries.join(QLatin1Char('|'))));
        QVERIFY(entries.contains(QStringLiteral("007-王芳")));
        // The manager's entry comes before the one inserted later.
        QVERIFY(entries.indexOf(QStringLiteral("001-manager")) < entries.indexOf(QStringLiteral("007-王芳")));
        const QStringList captions = TImportSetup::DedupCaptions(&session.Data);
        QCOMPARE(captions.value(0), QStringLiteral("姓名"));
        QCOMPARE(captions.value(1), QStringLiteral("联系电话"));
    }
};

QTEST_GUILESS_MAIN(TestImportSetup)
#include "tst_importsetup.moc"
