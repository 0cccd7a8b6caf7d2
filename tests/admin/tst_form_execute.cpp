/*
 * Runs the SQL console window once on an sqlite test database: a four-batch script split by GO
 * lines is executed through the execute button, then the result tabs, grid cells, row-count label
 * and message text are checked. The same form is then rerun in text mode, which has to come second
 * because its query reads the table tc that the first run created and filled.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "admin/Form_Execute.h"
#include "controls/VexStringGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

// The SQL console window: a page per result set with its rows, the row count of the
// active page, the messages, text mode.
class TestFormExecute : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void pages()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        TForm_Execute form(&s.Data);
        // Only the two selects yield result sets, so the expected tabs are the messages page plus
        // two grid pages; the recursive CTE inserts the values 1 to 150 into tc.
        form.Editor()->setPlainText(QStringLiteral(
            "create table tc (a integer, b varchar(9))\nGO\n"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 150) "
            "insert into tc (a, b) select i, 'x' from n\nGO\n"
            "select a, b from tc order by a\nGO\nselect count(*) as c from tc"));
        form.findChild<QPushButton*>(QStringLiteral("Button_Execute"))->click();
        QTabWidget* tabs = form.Results();
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("消息"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("表格1"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("表格2"));
        // After execution the first result page is active, not the messages page.
        QCOMPARE(tabs->currentIndex(), 1);
        auto* grid = qobject_cast<TVexStringGrid*>(tabs->widget(1));
        QVERIFY(grid);
        // Cells takes (column, row): row 0 holds the field titles, column 0 holds the row numbers,
        // so column 1 row 100 is the hundredth ordered value of a.
        QCOMPARE(grid->Cells(1, 0), QStringLiteral("a"));
        QCOMPARE(grid->Cells(0, 1), QStringLiteral("1"));
        QCOMPARE(grid->Cells(1, 100), QStringLiteral("100"));
        // The select returns 150 rows, but the page is expected to hold 101 grid rows (a title row
        // plus 100) and the label reports 100.
        QCOMPARE(grid->RowCount(), 101);
        auto* rows = form.findChild<QLabel*>(QStringLiteral("Label_RowCount"));
        QCOMPARE(rows->text(), QStringLiteral("行数：100"));
        // The label follows the active page, so switching to the count(*) page shows its single
        // row.
        tabs->setCurrentIndex(2);
        QCOMPARE(rows->text(), QStringLiteral("行数：1"));
        QVERIFY(form.MessageText()->toPlainText().contains(QStringLiteral("所影响的行数为150。")));

        // Text mode: the rows go to the messages, no pages.
        form.AsText()->setChecked(true);
        form.Editor()->setPlainText(QStringLiteral("select count(*) as c from tc"));
        form.findChild<QPushButton*>(QStringLiteral("Button_Execute"))->click();
        QCOMPARE(tabs->count(), 1);
        // In text mode the title row and each value row go to the messages as text, each cell
        // followed by a space.
        QCOMPARE(form.MessageText()->toPlainText(), QStringLiteral("c \n150 "));
    }
};

QTEST_MAIN(TestFormExecute)
#include "tst_form_execute.moc"
