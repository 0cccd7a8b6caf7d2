/*
 * Checks the books-check command in the main window's settings menu. Run as an administrator, it
 * finds exactly one difference after a customer's score is raised by hand, and its repair leaves
 * none. A second test logs in a clerk whose title group holds only a query right and expects the
 * command to be hidden. The modal dialog is driven from a polling QTimer, because trigger()
 * returns only after the dialog has closed, and the results are checked after that.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "core/Messages.h"
#include "core/QData.h"
#include "mainwindow/Form_Main.h"
#include "sales/BooksCheckDialog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

// "检查数据" in the main window's settings menu: administrators only; it lists what the
// books check finds, and "修正合计" mends the customers' totals.
class TestMainBooksCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void checkAndRepair_data() { TestDb::AddEngineRows(); }
    void checkAndRepair()
    {
        // While the scope lives, Messages::SetNextAnswer supplies the answer to the question that
        // the repair button asks.
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 20), qPrintable(s.Error));
        // Raising one customer's cm_score by 7 makes it disagree with the stored totals, so
        // exactly one difference, 客户合计, is expected.
        QVERIFY2(s.Exec(QStringLiteral("update cm set cm_score=cm_score+7 where cm_id=(select min(cm_id) from cm)")),
                 qPrintable(s.Error));
        TForm_Main w(&s.Data);
        QAction* action = w.Action(QStringLiteral("Menu_CheckBooks"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("检查数据"));
        QVERIFY(action->isVisible());

        // -1 marks a value the timer never reached, which keeps a dialog that never appeared from
        // passing.
        int found = -1, afterRepair = -1;
        QString summary;
        // The timer has no parent, so it stops and deletes itself once it has done its work.
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TBooksCheckDialog*>(QApplication::activeModalWidget());
            // Waits until the dialog exists and reports its check as finished; earlier ticks
            // simply return and poll again 20 ms later.
            if (!dialog || !dialog->Checked())
                return;
            timer->stop();
            timer->deleteLater();
            auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("Grid_Differences"));
            found = grid ? grid->rowCount() : -1;
            if (grid && grid->rowCount() == 1)
                summary = grid->item(0, 0)->text();
            Messages::SetNextAnswer(Messages::TAnswer::Yes);
            dialog->findChild<QPushButton*>(QStringLiteral("Button_Repair"))->click();
            // DifferenceCount is read right after the repair click, and it must drop from 1 to 0.
            afterRepair = dialog->DifferenceCount();
            // Rejecting the dialog ends its modal loop, which lets action->trigger() return.
            dialog->reject();
        });
        timer->start();
        action->trigger();
        QCOMPARE(found, 1);
        QCOMPARE(summary, QStringLiteral("客户合计"));
        QCOMPARE(afterRepair, 0);
    }

    // A user without the administrator's right does not see it.
    void hiddenForClerks_data() { TestDb::AddEngineRows(); }
    void hiddenForClerks()
    {
        TestDb::TSession s;
        // Connect without LogIn, so the clerk can be created first and then logged in.
        QVERIFY(s.Connect(TestDb::CurrentEngine()));
        // Creates title group 店员 holding only SYS.QUE.CM, and an employee 'clerk' in that group.
        // All three inserts must succeed.
        QVERIFY2(s.Exec(QStringLiteral("insert into titlegroup_info (titlegroup_name) values ('店员')"))
                     && s.Exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select "
                                              "titlegroup_code, 'SYS.QUE.CM' from titlegroup_info where titlegroup_name='店员'"))
                     && s.Exec(QStringLiteral("insert into emp_info (emp_code, emp_pwd, emp_deptcode, emp_titlegroupcode, "
                                              "pid1, pid2, pid3, pid4) select 'clerk', 'pw', '0.001', titlegroup_code, '000', "
                                              "'999', '000', '999' from titlegroup_info where titlegroup_name='店员'")),
                 qPrintable(s.Error));
        // The window is built after LogIn so that it reads the clerk's rights.
        QVERIFY2(s.LogIn(QStringLiteral("clerk"), QStringLiteral("pw")), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        QAction* action = w.Action(QStringLiteral("Menu_CheckBooks"));
        QVERIFY(action);
        QVERIFY(!action->isVisible());
    }
};

// QTEST_MAIN creates the widget application object that the main window and dialog need.
QTEST_MAIN(TestMainBooksCheck)
#include "tst_mainbookscheck_gui.moc"
