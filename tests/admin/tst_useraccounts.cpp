#include "TestDb.h"
#include "TestSession.h"

#include "admin/UserAccounts.h"
#include "core/DataSet.h"
#include "core/Login.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"

#include <QTest>

// The user administration without the window: add, password, rename, disable and
// remove, through the editor's rules, checked by the login itself.
class TestUserAccounts : public QObject {
    Q_OBJECT

    QString scalar(TestDb::TSession& s, const QString& sql) { return TDataSet::FormatValue(s.Scalar(sql)); }
    static bool logsIn(TQData* data, const QString& login, const QString& password)
    {
        QString message;
        TQData probe;  // a login of its own, so that the session stays the manager's
        if (!probe.Connect(data->Params()))
            return false;
        TLoginService other(&probe);
        other.RunLittlePatch = nullptr;
        other.HashIterations = 1000;
        return other.Login(login, password, &message);
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void lifeOfALogin_data() { TestDb::AddEngineRows(); }
    void lifeOfALogin()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        QVERIFY(s.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values (60, '业务员')"));
        QVERIFY(s.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (60, 'SYS.QUE.CM')"));
        TUserAccounts accounts(&s.Data);
        accounts.HashIterations = 1000;

        TInfoEditResult r = accounts.Add({"wang", QStringLiteral("王五"), "60", "0.001", "pw1"});
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QCOMPARE(r.Message, QStringLiteral("已添加用户 wang。"));
        QVERIFY(PasswordHash::IsHashed(scalar(s, "select emp_pwd from emp_info where emp_code='wang'")));
        QCOMPARE(scalar(s, "select pid1 || pid2 || pid3 || pid4 from emp_info where emp_code='wang'"),
                 QStringLiteral("000999000999"));
        QVERIFY(logsIn(&s.Data, "wang", "pw1"));

        QCOMPARE(accounts.Add({"wang", "x", "60", "0.001", "pw"}).Message, QStringLiteral("用户编码 wang 已经存在。"));
        QCOMPARE(accounts.Add({"li", "x", "99", "0.001", "pw"}).Message, QStringLiteral("没有编码为 99 的权限组。"));
        QCOMPARE(accounts.Add({"li", "x", "60", "0.009", "pw"}).Message, QStringLiteral("没有编码为 0.009 的地区。"));
        QCOMPARE(accounts.Add({"li", "x", "60 or 1=1", "0.001", "pw"}).Step, TInfoEditResult::Refused);

        QCOMPARE(accounts.SetPassword("wang", "pw2").Step, TInfoEditResult::Saved);
        QVERIFY(logsIn(&s.Data, "wang", "pw2"));
        QVERIFY(!logsIn(&s.Data, "wang", "pw1"));
        QCOMPARE(accounts.SetPassword("wang", "").Step, TInfoEditResult::Refused);

        QCOMPARE(accounts.Rename("wang", "wang5").Step, TInfoEditResult::Saved);
        QVERIFY(logsIn(&s.Data, "wang5", "pw2"));

        QCOMPARE(accounts.Disable("wang5", QDate(2026, 3, 1)).Step, TInfoEditResult::Saved);
        QCOMPARE(scalar(s, "select emp_dimission_date from emp_info where emp_code='wang5'"), QStringLiteral("2026-03-01"));
        QVERIFY(!logsIn(&s.Data, "wang5", "pw2"));
        // A login that left can still be given a password and be removed.
        QCOMPARE(accounts.SetPassword("wang5", "pw3").Step, TInfoEditResult::Saved);
        QCOMPARE(accounts.Remove("wang5").Message, QStringLiteral("已删除用户 wang5。"));
        QCOMPARE(scalar(s, "select count(*) from emp_info where emp_code='wang5'"), QStringLiteral("0"));
        QCOMPARE(accounts.Remove("wang5").Step, TInfoEditResult::Refused);
    }

    // A new or renamed login name keeps to the rules of the server's roles on both
    // engines: nothing of it is written when it does not.
    void loginNamesAreChecked_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        for (const QString& engine : TestDb::Engines()) {
            auto row = [&](const char* what, const QString& name, const QString& refusal) {
                QTest::addRow("%s %s", qPrintable(engine), what) << engine << name << refusal;
            };
            row("line break", "li\nsi", QStringLiteral("控制字符"));
            row("escape", "li\x1b[2Jsi", QStringLiteral("控制字符"));
            row("line separator", QStringLiteral("li\u2028si"), QStringLiteral("控制字符"));
            row("quote", "li\"si", QStringLiteral("引号"));
            row("backslash", "li\\si", QStringLiteral("反斜杠"));
            row("too long", QString(51, QLatin1Char('l')), QStringLiteral("最多50个字符"));
            row("too many bytes", QString(21, QChar(0x674e)), QStringLiteral("字节"));
        }
    }
    void loginNamesAreChecked()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        QVERIFY(s.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values (60, '业务员')"));
        QVERIFY(s.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (60, 'SYS.QUE.CM')"));
        TUserAccounts accounts(&s.Data);
        accounts.HashIterations = 1000;
        const QString users = "select count(*) from emp_info";
        const QString before = scalar(s, users);

        TInfoEditResult r = accounts.Add({name, QStringLiteral("李四"), "60", "0.001", "pw1"});
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        QVERIFY2(r.Message.contains(refusal), qPrintable(r.Message));
        QCOMPARE(scalar(s, users), before);

        QCOMPARE(accounts.Add({"lisi", QStringLiteral("李四"), "60", "0.001", "pw1"}).Step, TInfoEditResult::Saved);
        r = accounts.Rename("lisi", name);
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        QVERIFY2(r.Message.contains(refusal), qPrintable(r.Message));
        QCOMPARE(scalar(s, "select count(*) from emp_info where emp_code='lisi'"), QStringLiteral("1"));
    }

    // The administrator cannot be disabled, renamed or removed.
    void managerProtected_data() { TestDb::AddEngineRows(); }
    void managerProtected()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        TUserAccounts accounts(&s.Data);
        accounts.HashIterations = 1000;
        QCOMPARE(accounts.Disable("manager").Message, QStringLiteral("不允许停用系统管理员。"));
        QCOMPARE(accounts.Rename("manager", "root").Message, QStringLiteral("不允许修改系统管理员的登录名。"));
        QCOMPARE(accounts.Remove("manager").Message, QStringLiteral("不允许删除系统管理员。"));
        QCOMPARE(scalar(s, "select count(*) from emp_info where emp_code='manager' and emp_dimission_date is null"),
                 QStringLiteral("1"));
        QCOMPARE(accounts.SetPassword("manager", "secret2").Step, TInfoEditResult::Saved);
        QVERIFY(logsIn(&s.Data, "manager", "secret2"));
    }
};

QTEST_GUILESS_MAIN(TestUserAccounts)
#include "tst_useraccounts.moc"
