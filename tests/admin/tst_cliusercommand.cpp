#include "TestCli.h"
#include "TestDb.h"

#include "admin/CliRunner.h"
#include "core/PasswordHash.h"

#include <QBuffer>
#include <QTest>

namespace {

using TResult = TestDb::TCliResult;

// A run whose password prompt answers from `answers` (a terminal that types them).
TResult runWithPrompt(const TConnectionParams& params, const QStringList& command, QStringList answers)
{
    QBuffer in, out, err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliRunner runner;
    runner.SetStreams(&in, &out, &err);
    runner.PasswordPrompt = [&answers](const QString&, bool* ok) {
        *ok = !answers.isEmpty();
        return *ok ? answers.takeFirst() : QString();
    };
    QStringList args = params.FileMode ? QStringList{"--db", params.File} : QStringList{"--pg", params.ConnInfo};
    args << "--user" << "manager" << "--password" << "secret" << command;
    TResult r;
    r.Code = runner.Run(args);
    r.Out = QString::fromUtf8(out.data());
    r.Err = QString::fromUtf8(err.data());
    return r;
}

}  // namespace

// `norvale-cli user …`: the same user administration as the window.
class TestCliUserCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // add (password given, then typed twice at the terminal), passwd, disable, remove;
    // the new login logs in with what was set.
    void lifeOfALogin_data() { TestDb::AddEngineRows(); }
    void lifeOfALogin()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        TResult r = TestDb::RunCli(params, {"user", "add", "zhao", "--name", "赵六", "--group", "1", "--region", "0.001",
                                            "--password", "pw1"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Err, QStringLiteral("已添加用户 zhao。\n"));
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "zhao", "pw1").Code, 0);

        r = runWithPrompt(params, {"user", "passwd", "zhao"}, {"pw2", "pw2"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "zhao", "pw2").Code, 0);
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "zhao", "pw1").Code, 3);
        r = runWithPrompt(params, {"user", "passwd", "zhao"}, {"pw3", "pw4"});
        QCOMPARE(r.Code, 1);
        QVERIFY(r.Err.contains(QStringLiteral("两次输入的密码不一致。")));

        r = runWithPrompt(params, {"user", "add", "qian", "--name", "钱七", "--group", "1", "--region", "0.001"},
                          {"pw5", "pw5"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "qian", "pw5").Code, 0);
        QVERIFY(PasswordHash::IsHashed(
            TestDb::PairRows(params, "select emp_pwd, emp_code from emp_info where emp_code='qian'").value(0).section('|', 0, 0)));

        r = TestDb::RunCli(params, {"user", "disable", "zhao"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "zhao", "pw2").Code, 3);
        r = TestDb::RunCli(params, {"user", "remove", "zhao"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(TestDb::PairRows(params, "select emp_code, emp_name from emp_info where emp_code='zhao'"), QStringList());
    }

    // The administrator is protected here as in the window; other users may not run it.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("disable manager") << QStringList{"user", "disable", "manager"} << 1 << "不允许停用系统管理员。";
        QTest::newRow("remove manager") << QStringList{"user", "remove", "manager"} << 1 << "不允许删除系统管理员。";
        QTest::newRow("manager again") << QStringList{"user", "add", "Manager", "--name", "x", "--group", "1",
                                                      "--region", "0.001", "--password", "p"}
                                       << 1 << "用户编码 Manager 已经存在。";
        QTest::newRow("no such user") << QStringList{"user", "disable", "nobody"} << 1 << "没有登录名为 nobody 的用户";
        QTest::newRow("no group") << QStringList{"user", "add", "x", "--name", "x", "--region", "0.001"} << 2
                                  << "请给出 --group";
        QTest::newRow("no terminal") << QStringList{"user", "passwd", "manager"} << 2 << "没有终端可以输入密码";
        QTest::newRow("unknown action") << QStringList{"user", "drop", "x"} << 2 << "用法为 user add";
        QTest::newRow("name with disable") << QStringList{"user", "disable", "x", "--name", "y"} << 2
                                           << "用法为 user add";
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        const TResult r = TestDb::RunCli(params, arguments);
        QCOMPARE(r.Code, code);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
        QCOMPARE(TestDb::PairRows(params, "select emp_code, emp_dimission_date from emp_info"), QStringList{"manager|"});
    }

    void administratorsOnly()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        QCOMPARE(TestDb::RunCli(params, {"user", "add", "clerk", "--name", "业务员", "--group", "1", "--region", "0.001",
                                         "--password", "pw"}).Code,
                 0);
        QVERIFY(TestDb::RunCli(params, {"sql", "insert into titlegroup_info (titlegroup_code, titlegroup_name) values (60, 'c');"
                                               "insert into titlegroup_rights (titlegroup_code, rights_code) values (60, 'SYS.QUE.CM');"
                                               "update emp_info set emp_titlegroupcode=60 where emp_code='clerk'"}).Code == 0);
        const TResult r = TestDb::RunCli(params, {"user", "remove", "manager"}, "clerk", "pw");
        QCOMPARE(r.Code, 3);
        QVERIFY2(r.Err.contains(QStringLiteral("需要系统管理员权限")), qPrintable(r.Err));
    }
};

QTEST_GUILESS_MAIN(TestCliUserCommand)
#include "tst_cliusercommand.moc"
