/*
 * Tests the permission groups window on sqlite sessions. Each right is shown as a check box in the
 * rights scroll area, named after its rights code with dots replaced by underscores, so SYS_QUE_CM
 * stands for SYS.QUE.CM. Groups are edited in a grid; moving to another group saves the pending
 * one together with its ticked boxes, and closing with unsaved edits asks through the captured
 * message service. The last test logs in as a user outside region 0.001 to check that the window
 * is read-only for that user.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "admin/Form_TitleGroup.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Messages.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

// The permission groups window: a new group gets its ticked rights when the user
// moves on; the administrator group's administration box cannot be cleared.
class TestFormTitleGroup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void addTickMove()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        TForm_TitleGroup form(&s.Data);
        QVERIFY(form.Opened());
        QCOMPARE(form.windowTitle(), QStringLiteral("权限组编辑"));
        form.show();
        QVERIFY(form.findChild<QScrollArea*>(QStringLiteral("ScrollBox_Rights")));

        // The window opens on the administrator group, whose administration box is ticked and
        // disabled.
        auto* adm = form.findChild<QCheckBox*>(QStringLiteral("SYS_OTHER_ADM"));
        QVERIFY(adm);
        QVERIFY(adm->isChecked());
        QVERIFY(!adm->isEnabled());

        form.findChild<QPushButton*>(QStringLiteral("Button_Add"))->click();
        // Add puts the groups data set into insert state, and the boxes are cleared and enabled
        // for the new group.
        QCOMPARE(form.Service()->Groups()->State(), TDataSet::dsInsert);
        QVERIFY(!adm->isChecked());
        QVERIFY(adm->isEnabled());
        auto* grid = form.findChild<TListGrid*>(QStringLiteral("DBGrid_Groups"));
        QVERIFY(grid);
        auto* model = qobject_cast<TDataSetModel*>(grid->model());
        QVERIFY(model);
        const int nameColumn = model->FieldColumn(QStringLiteral("titlegroup_name"));
        QVERIFY(nameColumn >= 0);
        // Writes the name into the grid cell at the row of the record being inserted.
        QVERIFY(grid->CommitCell(model->index(form.Service()->Groups()->RecNo(), nameColumn), QStringLiteral("收银员")));
        auto* queCm = form.findChild<QCheckBox*>(QStringLiteral("SYS_QUE_CM"));
        auto* addGm = form.findChild<QCheckBox*>(QStringLiteral("SYS_ADD_GM"));
        QVERIFY(queCm && addGm);
        // Clicks near the left edge at mid-height, so each click lands on the check indicator.
        QTest::mouseClick(queCm, Qt::LeftButton, {}, QPoint(4, queCm->height() / 2));
        QTest::mouseClick(addGm, Qt::LeftButton, {}, QPoint(4, addGm->height() / 2));
        QVERIFY(queCm->isChecked());

        // Moving to the first row saves the new group. The query leaves out the administrator
        // group and expects exactly the two ticked rights, joined to the new name.
        form.findChild<QPushButton*>(QStringLiteral("Button_First"))->click();
        QCOMPARE(form.Service()->Groups()->RecNo(), 0);
        QCOMPARE(TestDb::PairRows(s.Data.Params(),
                                  "select r.rights_code, g.titlegroup_name from titlegroup_rights r join titlegroup_info g "
                                  "on g.titlegroup_code=r.titlegroup_code where g.titlegroup_name<>'管理员' "
                                  "order by r.rights_code"),
                 (QStringList{"SYS.ADD.GM|收银员", "SYS.QUE.CM|收银员"}));
        QVERIFY(adm->isChecked());  // back on the administrator group

        // Back on the new group its boxes show what was saved.
        form.findChild<QPushButton*>(QStringLiteral("Button_Next"))->click();
        QVERIFY(queCm->isChecked());
        QVERIFY(!adm->isChecked());
        form.reject();
        // Nothing was left unsaved, so closing shows no prompt.
        QVERIFY(Messages::Shown().isEmpty());
    }

    // Closing with a typed, unsaved group asks; "取消" keeps the window and the row.
    void closeAsks()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        TForm_TitleGroup form(&s.Data);
        form.show();
        form.findChild<QPushButton*>(QStringLiteral("Button_Add"))->click();
        // Sets the name on the data set directly, without going through the grid.
        QVERIFY(form.Service()->Groups()->SetValue(QStringLiteral("titlegroup_name"), QStringLiteral("前台")));
        Messages::SetNextAnswer(Messages::TAnswer::Cancel);
        form.reject();
        QVERIFY(form.isVisible());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("数据没有保存。要保存吗？"));
        // Yes saves the pending group and then closes, so the group is in the table exactly once.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        form.reject();
        QVERIFY(!form.isVisible());
        QCOMPARE(s.Scalar("select count(*) from titlegroup_info where titlegroup_name='前台'").toInt(), 1);
    }

    // A user with the administration right outside region 0.001 only looks.
    void readOnlyOutsideHeadOffice()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        // Connects without the default login, so the test can log in as the branch user created
        // below, whose group 9 has only the administration right.
        QVERIFY2(s.Connect(QStringLiteral("sqlite")), qPrintable(s.Error));
        QVERIFY(s.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (9, 'SYS.OTHER.ADM')"));
        QVERIFY(s.Exec("insert into emp_info (emp_code, emp_pwd, emp_deptcode, emp_titlegroupcode, pid1, pid2, pid3, pid4) "
                       "values ('branch', 'pw', '0.001.001', 9, '000', '999', '000', '999')"));
        QVERIFY2(s.LogIn(QStringLiteral("branch"), QStringLiteral("pw")), qPrintable(s.Error));
        TForm_TitleGroup form(&s.Data);
        QVERIFY(form.Opened());
        // For this user the add, save and delete buttons are hidden, and the rights boxes are
        // disabled.
        for (const char* name : {"Button_Add", "Button_Save", "Button_Delete"})
            QVERIFY2(form.findChild<QPushButton*>(QLatin1String(name))->isHidden(), name);
        QVERIFY(!form.findChild<QCheckBox*>(QStringLiteral("SYS_QUE_CM"))->isEnabled());
        form.reject();
        QVERIFY(Messages::Shown().isEmpty());
    }
};

QTEST_MAIN(TestFormTitleGroup)
#include "tst_form_titlegroup.moc"
