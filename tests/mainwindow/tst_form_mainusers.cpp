/*
 * Checks which settings entries the main window shows, depending on who logs in. Each data row
 * names a user, the actions that must be visible and those that must be absent or hidden. The test
 * adds a clerk in group 60, which holds only SYS.QUE.CM, with a hashed password. It then logs in
 * as that clerk or as manager. The manager sees all six entries. The clerk sees Menu_AwardSet,
 * Menu_ScoreStyle and Menu_Ward but not Menu_Member, Menu_ItemSet or Menu_EmpInfo.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"
#include "core/SqlText.h"
#include "mainwindow/Form_Main.h"

#include <QAction>
#include <QTest>

// The settings entries of "设置(&S)" that open the information editor: the user
// administration and the member and product settings only for SYS.OTHER.ADM.
class TestFormMainUsers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void entries_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("manager") << "manager"
                                 << QStringList{"Menu_Member", "Menu_ItemSet", "Menu_AwardSet", "Menu_ScoreStyle",
                                                "Menu_EmpInfo", "Menu_Ward"}
                                 << QStringList{};
        QTest::newRow("clerk") << "clerk" << QStringList{"Menu_AwardSet", "Menu_ScoreStyle", "Menu_Ward"}
                               << QStringList{"Menu_Member", "Menu_ItemSet", "Menu_EmpInfo"};
    }
    void entries()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        Messages::TTestScope scope;
        TestDb::TSession s;
        // Connect without a login, so the group, its right and the clerk row can be inserted
        // before LogIn runs.
        QVERIFY2(s.Connect(QStringLiteral("sqlite")), qPrintable(s.Error));
        QVERIFY(s.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values (60, '业务员')"));
        QVERIFY(s.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (60, 'SYS.QUE.CM')"));
        // The password column gets PasswordHash::Make of "pw", quoted as an SQL literal.
        QVERIFY(s.Exec("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd) values "
                       "('clerk', '业务员', '0.001', 60, " + SqlText::Quoted(PasswordHash::Make("pw", 1000)) + ")"));
        // The clerk signs in with the password hashed above; any other user of the rows signs in
        // with "secret".
        QVERIFY2(s.LogIn(user, user == QLatin1String("clerk") ? QStringLiteral("pw") : QStringLiteral("secret")),
                 qPrintable(s.Error));
        TForm_Main w(&s.Data);
        for (const QString& name : shown) {
            QAction* a = w.Action(name);
            QVERIFY2(a && a->isVisible(), qPrintable(name));
        }
        for (const QString& name : hidden) {
            QAction* a = w.Action(name);
            QVERIFY2(!a || !a->isVisible(), qPrintable(name));
        }
        // The action is dereferenced without a null check, so even for the clerk, who may not see
        // it, Menu_EmpInfo must exist.
        QCOMPARE(w.Action("Menu_EmpInfo")->text(), QStringLiteral("用户管理"));
    }
};

QTEST_MAIN(TestFormMainUsers)
#include "tst_form_mainusers.moc"
