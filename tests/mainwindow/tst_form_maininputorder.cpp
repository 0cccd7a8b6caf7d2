#include "TestDb.h"
#include "TestSession.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"
#include "core/Paths.h"
#include "customisation/InputOrderFiles.h"
#include "mainwindow/Form_Main.h"

#include <QAction>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

// "录入界面导出" and "录入界面修改" in the File menu: administrators only, on both engines.
class TestFormMainInputOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void administrator_data() { TestDb::AddEngineRows(); }
    void administrator()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        QAction* exportAction = w.Action(QStringLiteral("Menu_InputOrderExport"));
        QAction* editAction = w.Action(QStringLiteral("Menu_InputOrderEdit"));
        QVERIFY(exportAction && editAction);
        QCOMPARE(exportAction->text(), QStringLiteral("录入界面导出"));
        QCOMPARE(editAction->text(), QStringLiteral("录入界面修改"));
        QVERIFY(exportAction->isVisible());
        QVERIFY(editAction->isVisible());

        for (const QString& table : InputOrderFiles::Tables())
            QFile::remove(InputOrderFiles::FileName(Paths::DataDir(), table));
        exportAction->trigger();
        for (const QString& table : InputOrderFiles::Tables())
            QVERIFY(QFile::exists(InputOrderFiles::FileName(Paths::DataDir(), table)));
        QVERIFY(Messages::Shown().last().Text.startsWith(QStringLiteral("软件录入界面导出成功。\r\n如果需要修改录入界面，\r\n")));
    }

    void clerk()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Connect(QStringLiteral("sqlite")), qPrintable(s.Error));
        QVERIFY(s.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) values (50, '业务员', '0.001')"));
        QVERIFY(s.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (50, 'SYS.QUE.CM')"));
        QSqlQuery q(s.Data.adocMain());
        q.prepare("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd, leadcus_code) "
                  "values ('clerk', '业务员甲', '0.001', 50, ?, '002')");
        q.addBindValue(PasswordHash::Make("pw", 1000));
        QVERIFY(q.exec());
        QVERIFY2(s.LogIn(QStringLiteral("clerk"), QStringLiteral("pw")), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        for (const char* name : {"Menu_InputOrderExport", "Menu_InputOrderEdit"}) {
            QAction* a = w.Action(QLatin1String(name));
            QVERIFY(!a || !a->isVisible());
        }
    }
};

QTEST_MAIN(TestFormMainInputOrder)
#include "tst_form_maininputorder.moc"
