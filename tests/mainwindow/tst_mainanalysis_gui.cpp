/*
 * Drives the main window's decision-analysis view through its real widgets, using a test database
 * opened once per engine row. analysisView covers the view entry, the lazily built page, the
 * status text, printing, which table each section makes current, and a condition that applies to
 * only one run. orderFromScheme seeds a bill and an analysis scheme, runs the scheme, and checks
 * that a double click on the result row opens the order. Each test opens its own session and
 * builds its own main window.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "analysis/AnalysisPage.h"
#include "controls/ListGrid.h"
#include "controls/OutLookBar.h"
#include "controls/PrintPreview.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "mainwindow/Form_Main.h"
#include "sales/Form_Order.h"

#include <QAction>
#include <QButtonGroup>
#include <QDialog>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// "决策分析" in the main window: the view entry (F8), the page with its choices, the
// status bar, the list's condition and the order window from an order list.
class TestMainAnalysis : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any test function and before any of its data rows.
    void initTestCase() { TestDb::IsolateHome(); }

    // TestDb::AddEngineRows supplies the data rows, and the test body reads its engine back with
    // TestDb::CurrentEngine().
    void analysisView_data() { TestDb::AddEngineRows(); }
    void analysisView()
    {
        TestDb::TSession s;
        // When the session fails to open, its Error text becomes the failure message.
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 40), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAction* entry = w.findChild<QAction*>(QStringLiteral("View_m2"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("决策分析"));
        QCOMPARE(entry->shortcut(), QKeySequence(Qt::Key_F8));
        // No analysis page exists before the view is first chosen, so the page must be built by
        // the trigger below.
        QVERIFY(!w.AnalysisPage());

        // The switch happens inside trigger(), because the checks that follow run without waiting
        // on the event loop.
        entry->trigger();
        QCOMPARE(w.ViewNumber(), int(MainView::Analysis));
        QCOMPARE(w.ViewMenu()->title(), QStringLiteral("决策分析(&I)"));
        TAnalysisPage* page = w.AnalysisPage();
        QVERIFY(page && page->isVisible() && page->ChoicesBuilt());
        // Before any analysis has run, the status panel reports zero results.
        QCOMPARE(w.StatusPanel(0)->text(), QStringLiteral("共 0 条分析结果"));

        // Opens the customer section, ticks its 性别 dimension and starts the analysis, so `rows` is
        // the size of that first result.
        page->Section(QStringLiteral("客户分析"))->HeaderButton()->click();
        page->DimensionBox(QStringLiteral("客户分析"), QStringLiteral("性别"))->setChecked(true);
        page->findChild<QPushButton*>(QStringLiteral("Button_StartAnalyze"))->click();
        const int rows = page->ResultRows();
        QVERIFY(rows >= 1);
        QCOMPARE(w.StatusPanel(0)->text(), QStringLiteral("共 %1 条分析结果").arg(rows));
        // After an analysis, the main window's current grid is the page's result grid, and that is
        // the grid the print action below uses.
        QCOMPARE(w.CurrentGrid(), static_cast<QTableView*>(page->ResultGrid()));
        // Column 1 is summed over every result row, and a positive total shows that the grouped
        // counts are not all zero.
        int counted = 0;
        for (int r = 0; r < rows; ++r)
            counted += page->Result()->Value(r, 1).toInt();
        // The top region with its sub-regions as the tree shows it.
        QVERIFY(counted > 0);

        // "打印(&P)" prints the result grid.
        int previews = 0;
        // The hook stands in for the preview dialog's run: it counts the call and answers
        // Rejected, so nothing stays open. It is cleared right after the print so nothing later
        // sees it.
        TPrintPreview::SetRunHookForTests([&](TPrintPreview&) -> int {
            ++previews;
            return QDialog::Rejected;
        });
        w.Action(QStringLiteral("Action_Print"))->trigger();
        TPrintPreview::SetRunHookForTests({});
        QCOMPARE(previews, 1);

        // The sales section makes gm the current table.
        page->Section(QStringLiteral("销售分析"))->HeaderButton()->click();
        // The presenter reports table names in upper case: GM while the sales section is open, and
        // CM again once the customer section is chosen.
        QCOMPARE(w.Presenter()->CurrentTableName(), QStringLiteral("GM"));
        page->Section(QStringLiteral("客户分析"))->HeaderButton()->click();
        QCOMPARE(w.Presenter()->CurrentTableName(), QStringLiteral("CM"));

        // A condition from the query window narrows the next analysis only.
        w.ShowCustomerList(QStringLiteral("cm.cm_id is null"), QString());
        // The condition cm.cm_id is null matches no customer, so this run yields 0 rows. The next
        // run no longer carries the condition and returns the earlier count.
        page->findChild<QPushButton*>(QStringLiteral("Button_StartAnalyze"))->click();
        QCOMPARE(page->ResultRows(), 0);
        page->findChild<QPushButton*>(QStringLiteral("Button_StartAnalyze"))->click();
        QCOMPARE(page->ResultRows(), rows);
    }

    // A double click on a row of an order-list scheme opens that order.
    void orderFromScheme_data() { TestDb::AddEngineRows(); }
    void orderFromScheme()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 10), qPrintable(s.Error));
        // The smallest customer id and its region give the seeded bill an existing owner.
        const QString cm = s.Scalar(QStringLiteral("select min(cm_id) from cm")).toString();
        const QString area = s.Scalar(QStringLiteral("select cm_areaname from cm where cm_id='") + cm + "'").toString();
        // Seeds bill 9001 dated today, with amount 10 and status 1.
        QVERIFY2(s.Exec(QStringLiteral("insert into bill (fcm_areaname, fcm_id, billid, fdate, fmoney, fstatus) values ('")
                        + area + "', '" + cm + "', 9001, " + "'" + QDate::currentDate().toString("yyyy-MM-dd")
                        + "', 10, 1)"),
                 qPrintable(s.Error));
        // The 订单列表 scheme groups bills by number and status and sums their money; scheme button 0
        // runs it below.
        QVERIFY2(s.Exec(QStringLiteral("insert into AnalyzeProject (AnalyzeName, TableName, ColumnName, DisplayName, "
                                       "AnalyzeField, Condition) values ('订单列表', 'bill', 'bill.billid, bill.fstatus', "
                                       "'bill.billid as 单据号, bill.fstatus as 状态', 'sum(bill.fmoney) as 金额', '')")),
                 qPrintable(s.Error));
        TForm_Main w(&s.Data);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.ChooseView(MainView::Analysis));
        TAnalysisPage* page = w.AnalysisPage();
        page->Section(QStringLiteral("综合分析"))->HeaderButton()->click();
        page->SchemeGroup()->button(0)->click();
        // Only one bill exists, so the scheme yields exactly one row.
        QCOMPARE(page->ResultRows(), 1);
        qint64 opened = 0;
        // `opened` becomes 9001 only when the order window shows its entry page and -1 otherwise,
        // so a remaining 0 means no order window appeared.
        w.OnOrderWindow = [&](TForm_Order& order) { opened = order.CurrentPage() == TForm_Order::PageEntry ? 9001 : -1; };
        const QModelIndex cell = page->ResultGrid()->model()->index(0, 0);
        // As the grid reports a double click on the row.
        emit page->ResultGrid()->doubleClicked(cell);
        QCOMPARE(opened, qint64(9001));
        // The state reads as its text.
        QVERIFY(page->ResultGrid()->itemDelegateForColumn(1));
        QVERIFY(!page->ResultGrid()->itemDelegateForColumn(0));
    }
};

// QTEST_MAIN creates the widget application object and runs every private slot in order.
QTEST_MAIN(TestMainAnalysis)
#include "tst_mainanalysis_gui.moc"
