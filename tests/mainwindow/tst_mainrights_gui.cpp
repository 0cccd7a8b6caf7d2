#include "TestDb.h"
#include "TestSession.h"

#include "admin/Form_TitleGroup.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "mainwindow/Form_Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>

// "权限组设置" in the main window: offered only with SYS.OTHER.ADM; after the window
// closes the user's own rights are read again and the menus follow.
class TestMainRights : public QObject {
    Q_OBJECT

    // A user "boss" (password "pw", region 0.001) of a group "店长" holding `rights`.
    static bool openAsBoss(TestDb::TSession& s, const QStringList& rights)
    {
        if (!s.Connect(TestDb::CurrentEngine())
            || !s.Exec(QStringLiteral("insert into titlegroup_info (titlegroup_name) values ('店长')")))
            return false;
        for (const QString& r : rights)
            if (!s.Exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select titlegroup_code, "
                                       "'%1' from titlegroup_info where titlegroup_name='店长'")
                            .arg(r)))
                return false;
        return s.Exec(QStringLiteral("insert into emp_info (emp_code, emp_pwd, emp_deptcode, emp_titlegroupcode, pid1, pid2, "
                                     "pid3, pid4) select 'boss', 'pw', '0.001', titlegroup_code, '000', '999', '000', '999' "
                                     "from titlegroup_info where titlegroup_name='店长'"))
            && s.LogIn(QStringLiteral("boss"), QStringLiteral("pw"));
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void hiddenWithoutRight_data() { TestDb::AddEngineRows(); }
    void hiddenWithoutRight()
    {
        TestDb::TSession s;
        QVERIFY2(openAsBoss(s, {"SYS.QUE.CM", "SYS.OTHER.SETAREA"}), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        QAction* action = w.Action(QStringLiteral("Menu_TitleGroup"));
        QVERIFY(action);
        QVERIFY(!action->isVisible());
    }

    // The user takes the administration right from his own group: once the window
    // is closed, the entry is gone.
    void rightsReadAgain_data() { TestDb::AddEngineRows(); }
    void rightsReadAgain()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(openAsBoss(s, {"SYS.QUE.CM", "SYS.OTHER.ADM"}), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        QAction* action = w.Action(QStringLiteral("Menu_TitleGroup"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("权限组设置"));
        QVERIFY(action->isVisible());

        bool done = false;
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, &done] {
            auto* form = qobject_cast<TForm_TitleGroup*>(QApplication::activeModalWidget());
            if (!form)
                return;
            timer->stop();
            timer->deleteLater();
            TDataSet* groups = form->Service()->Groups();
            QVERIFY(groups->Locate(QStringLiteral("titlegroup_name"), QStringLiteral("店长")));
            auto* adm = form->findChild<QCheckBox*>(QStringLiteral("SYS_OTHER_ADM"));
            QVERIFY(adm && adm->isChecked() && adm->isEnabled());
            adm->setChecked(false);
            form->reject();
            done = true;
        });
        timer->start();
        action->trigger();
        QVERIFY(done);
        QVERIFY(!s.Data.HasOtherRight(TOtherRight::SystemManagement));
        QVERIFY(!action->isVisible());
        QCOMPARE(s.Scalar("select count(*) from titlegroup_rights r join titlegroup_info g on "
                          "g.titlegroup_code=r.titlegroup_code where g.titlegroup_name='店长'")
                     .toInt(),
                 1);
    }
};

QTEST_MAIN(TestMainRights)
#include "tst_mainrights_gui.moc"
