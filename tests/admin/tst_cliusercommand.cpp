/*
 * Tests the CLI's `user` subcommand by running it against freshly installed test databases and
 * checking three things: the exit code, the text written to stderr, and the rows read back with
 * TestDb::PairRows. Most runs go through TestDb::RunCli. runWithPrompt is used instead when the
 * password has to come from a prompt. The exit codes checked are 0 for success, 1 for a refusal by
 * rule, 2 for a usage error, and 3 when the login is refused or lacks the administrator right.
 * branchAdministrator keeps one database per engine in FBranches, built once by makeBranches and
 * reused by every row for that engine. initTestCase isolates the home directory before any test
 * runs.
 */
#include "TestCli.h"
#include "TestDb.h"

#include "admin/CliRunner.h"
#include "core/PasswordHash.h"

#include <QBuffer>
#include <QHash>
#include <QTest>

#include <tuple>

namespace {

using TResult = TestDb::TCliResult;

// A run whose password prompt answers from `answers` (a terminal that types them).
TResult runWithPrompt(const TConnectionParams& params, const QStringList& command, QStringList answers)
{
    // The input buffer is opened read-only and left empty, so standard input has nothing to give;
    // typed passwords reach the runner only through PasswordPrompt.
    QBuffer in, out, err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliRunner runner;
    runner.SetStreams(&in, &out, &err);
    // The lambda holds `answers` by reference, and each call consumes the next entry. With {"pw3",
    // "pw4"} the first prompt gets pw3 and the second gets pw4. Once the list is empty it sets *ok
    // to false and returns an empty string.
    runner.PasswordPrompt = [&answers](const QString&, bool* ok) {
        *ok = !answers.isEmpty();
        return *ok ? answers.takeFirst() : QString();
    };
    // The options are built in order: the engine choice (--db with a file, or --pg with connection
    // info), then the manager/secret login, then the command under test.
    QStringList args = params.FileMode ? QStringList{"--db", params.File} : QStringList{"--pg", params.ConnInfo};
    args << "--user" << "manager" << "--password" << "secret" << command;
    TResult r;
    // The runner's return value becomes the exit code, and stdout and stderr are decoded from the
    // buffers as UTF-8.
    r.Code = runner.Run(args);
    r.Out = QString::fromUtf8(out.data());
    r.Err = QString::fromUtf8(err.data());
    return r;
}

}  // namespace

// `norvale-cli user …`: the same user administration as the window.
class TestCliUserCommand : public QObject {
    Q_OBJECT

    QHash<QString, TConnectionParams> FBranches;  // the branches' database, per engine

    // The head office 0.001 with the branches 0.001.001 and 0.001.002; "boss" administers
    // 0.001.001 (group 60) where "clerk" works, "west" works in 0.001.002; the head
    // office's group 62 holds a right group 60 lacks.
    static bool makeBranches(const TConnectionParams& params, QString* error)
    {
        // Regions, groups and rights are created in a single sql batch before any user is added,
        // because each `user add` names an existing group and region.
        TResult r = TestDb::RunCli(params, {"sql", "insert into dept_info (dept_code, dept_fatherid, dept_name) values "
                                                   "('0.001.001', '0.001', '东区'), ('0.001.002', '0.001', '西区');"
                                                   "insert into titlegroup_info (titlegroup_code, titlegroup_name) values "
                                                   "(60, '分店管理员'), (61, '店员'), (62, '总部管理员');"
                                                   "insert into titlegroup_rights (titlegroup_code, rights_code) values "
                                                   "(60, 'SYS.OTHER.ADM'), (60, 'SYS.QUE.CM'), (61, 'SYS.QUE.CM'), "
                                                   "(62, 'SYS.OTHER.ADM'), (62, 'SYS.QUE.CM'), (62, 'SYS.DEL.CM')"});
        for (const QStringList& user : {QStringList{"boss", "60", "0.001.001"}, QStringList{"clerk", "61", "0.001.001"},
                                        QStringList{"west", "61", "0.001.002"}}) {
            // The loop tests the previous run before each add, starting with the sql batch. It
            // therefore stops at the first failure and leaves that failing result in r, whose
            // stderr becomes the reported error.
            if (r.Code != 0)
                break;
            r = TestDb::RunCli(params, {"user", "add", user[0], "--name", user[0], "--group", user[1], "--region",
                                        user[2], "--password", "pw"});
        }
        *error = r.Err;
        // This is true only when the last run succeeded, and because the loop stops at the first
        // failure, that means every step succeeded.
        return r.Code == 0;
    }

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
        // Logging in as the new user and running `select 1` shows that the password given on the
        // command line works.
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "zhao", "pw1").Code, 0);

        // Without --password, `passwd` asks twice and the two answers must match. Afterwards the
        // new password logs in and the old one is refused with code 3.
        r = runWithPrompt(params, {"user", "passwd", "zhao"}, {"pw2", "pw2"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "zhao", "pw2").Code, 0);
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "zhao", "pw1").Code, 3);
        // The mismatched answers give code 1 and leave the password unchanged, which is why pw2
        // still works further down.
        r = runWithPrompt(params, {"user", "passwd", "zhao"}, {"pw3", "pw4"});
        QCOMPARE(r.Code, 1);
        QVERIFY(r.Err.contains(QStringLiteral("两次输入的密码不一致。")));

        // `add` without --password also takes the password from two prompts.
        r = runWithPrompt(params, {"user", "add", "qian", "--name", "钱七", "--group", "1", "--region", "0.001"},
                          {"pw5", "pw5"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "qian", "pw5").Code, 0);
        // PairRows joins the columns with '|', so section 0 is emp_pwd. That stored value must be
        // a hash rather than the typed text.
        QVERIFY(PasswordHash::IsHashed(
            TestDb::PairRows(params, "select emp_pwd, emp_code from emp_info where emp_code='qian'").value(0).section('|', 0, 0)));

        // The region 0.001.001 has to exist before `change` can move zhao into it.
        r = TestDb::RunCli(params, {"sql", "insert into dept_info (dept_code, dept_fatherid, dept_name) "
                                           "values ('0.001.001', '0.001', '东区')"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        r = TestDb::RunCli(params, {"user", "change", "zhao", "--region", "0.001.001", "--name", "赵六六"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Err, QStringLiteral("已修改用户 zhao。\n"));
        QCOMPARE(TestDb::PairRows(params, "select emp_deptcode, emp_name from emp_info where emp_code='zhao'"),
                 QStringList{QStringLiteral("0.001.001|赵六六")});
        // `change` touches only region and name, so the login with pw2 still works.
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "zhao", "pw2").Code, 0);

        r = TestDb::RunCli(params, {"user", "disable", "zhao"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // A disabled user can no longer log in, which gives exit code 3.
        QCOMPARE(TestDb::RunCli(params, {"sql", "select 1"}, "zhao", "pw2").Code, 3);
        r = TestDb::RunCli(params, {"user", "remove", "zhao"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // `remove` deletes the row outright, leaving no row for zhao.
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
        // Only "manager" exists, yet adding "Manager" is refused as already existing, so the
        // existence check does not tell these two spellings apart.
        QTest::newRow("manager again") << QStringList{"user", "add", "Manager", "--name", "x", "--group", "1",
                                                      "--region", "0.001", "--password", "p"}
                                       << 1 << "用户编码 Manager 已经存在。";
        QTest::newRow("no such user") << QStringList{"user", "disable", "nobody"} << 1 << "没有登录名为 nobody 的用户";
        QTest::newRow("no group") << QStringList{"user", "add", "x", "--name", "x", "--region", "0.001"} << 2
                                  << "请给出 --group";
        // RunCli gives no prompt, so `passwd` without --password cannot read a password and fails
        // as a usage error.
        QTest::newRow("no terminal") << QStringList{"user", "passwd", "manager"} << 2 << "没有终端可以输入密码";
        QTest::newRow("unknown action") << QStringList{"user", "drop", "x"} << 2 << "用法为 user add";
        QTest::newRow("change nothing") << QStringList{"user", "change", "x"} << 2 << "请给出 --region、--group 或 --name";
        // `change` does not accept --password, and this case expects the usage text in return.
        QTest::newRow("change password") << QStringList{"user", "change", "x", "--name", "y", "--password", "p"} << 2
                                         << "用法为 user add";
        QTest::newRow("change no such group") << QStringList{"user", "change", "manager", "--group", "99"} << 1
                                              << "没有编码为 99 的权限组";
        QTest::newRow("change manager") << QStringList{"user", "change", "manager", "--name", "x"} << 1
                                        << "不允许修改系统管理员";
        QTest::newRow("name with disable") << QStringList{"user", "disable", "x", "--name", "y"} << 2
                                           << "用法为 user add";
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Every case here runs on sqlite, against a fresh database for each row.
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        const TResult r = TestDb::RunCli(params, arguments);
        QCOMPARE(r.Code, code);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
        // Afterwards emp_info must still hold only manager, with an empty dimission date after the
        // '|'. That shows no refusal added, disabled or removed anyone.
        QCOMPARE(TestDb::PairRows(params, "select emp_code, emp_dimission_date from emp_info"), QStringList{"manager|"});
    }

    // A branch administrator ("boss" of 0.001.001) through the command: manager, other
    // branches, the head office and the head office's group are out of his reach; his
    // branch and below are not.
    void branchAdministrator_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("arguments");
        // Each refusal value is a substring looked for in stderr.
        QTest::addColumn<QString>("refusal");  // empty: allowed
        const QString manager = QStringLiteral("只有系统管理员 manager 本人才能修改 manager");
        const QString region = QStringLiteral("只能管理本地区及下级地区的用户");
        const QString place = QStringLiteral("只能把用户放在本地区及下级地区");
        const QString grant = QStringLiteral("不能授予自己没有的权限");
        // Each case gives the row name, the arguments run as boss, and the expected refusal text.
        const QList<std::tuple<const char*, QStringList, QString>> cases = {
            {"passwd manager", {"user", "passwd", "manager", "--password", "mine"}, manager},
            {"disable manager", {"user", "disable", "manager"}, manager},
            {"remove manager", {"user", "remove", "manager"}, manager},
            {"change manager", {"user", "change", "manager", "--region", "0.001.001"}, manager},
            {"passwd other branch", {"user", "passwd", "west", "--password", "mine"}, region},
            {"change other branch", {"user", "change", "west", "--region", "0.001.001"}, region},
            {"add in head office",
             {"user", "add", "new", "--name", "n", "--group", "61", "--region", "0.001", "--password", "p"},
             place},
            {"add with head group",
             {"user", "add", "new", "--name", "n", "--group", "62", "--region", "0.001.001", "--password", "p"},
             grant},
            {"promote himself", {"user", "change", "boss", "--group", "62"}, grant},
            {"passwd own clerk", {"user", "passwd", "clerk", "--password", "mine"}, QString()},
            {"change own clerk", {"user", "change", "clerk", "--name", QStringLiteral("新名")}, QString()},
            {"add in own branch",
             {"user", "add", "fresh", "--name", "n", "--group", "61", "--region", "0.001.001", "--password", "p"},
             QString()},
        };
        // Every case is repeated for each engine, in rows named "engine: case".
        for (const QString& engine : TestDb::Engines())
            for (const auto& [name, arguments, refusal] : cases)
                QTest::addRow("%s: %s", qPrintable(engine), name) << engine << arguments << refusal;
    }
    void branchAdministrator()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, arguments);
        QFETCH(QString, refusal);
        // One database per engine for every case: a refusal changes nothing, and each
        // allowed change is one of its own.
        if (!FBranches.contains(engine)) {
            const TConnectionParams made = TestDb::InstalledDatabase(engine);
            QString error;
            // If building fails, QVERIFY2 returns before the insert, so the next row for that
            // engine tries to build again.
            QVERIFY2(makeBranches(made, &error), qPrintable(error));
            FBranches.insert(engine, made);
        }
        const TConnectionParams params = FBranches.value(engine);
        // Name, password, region, group and dimission date are joined into one column so that a
        // change to any of them shows. The coalesce matters because joining with a null date would
        // make the whole value null.
        const QString rows = "select emp_code, emp_name || emp_pwd || emp_deptcode || emp_titlegroupcode || "
                             "coalesce(emp_dimission_date, '') from emp_info order by emp_code";
        const QStringList before = TestDb::PairRows(params, rows);
        // boss logs in with the password "pw" that makeBranches gave him.
        const TResult r = TestDb::RunCli(params, arguments, "boss", "pw");
        if (refusal.isEmpty()) {
            QVERIFY2(r.Code == 0, qPrintable(r.Err));
            // An allowed case passes if any row differs from the snapshot taken before the run.
            QVERIFY(TestDb::PairRows(params, rows) != before);
            return;
        }
        // A refused case must end with code 1, contain the expected message, and leave the rows
        // exactly as they were.
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(refusal), qPrintable(r.Err));
        QCOMPARE(TestDb::PairRows(params, rows), before);
    }

    // A user without the administrator right is stopped before any user rule applies. That gives
    // code 3 rather than the code 1 used for rule refusals.
    void administratorsOnly()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        QCOMPARE(TestDb::RunCli(params, {"user", "add", "clerk", "--name", "业务员", "--group", "1", "--region", "0.001",
                                         "--password", "pw"}).Code,
                 0);
        // This batch creates group 60 holding only SYS.QUE.CM and moves clerk into it, taking
        // clerk out of group 1, which he was added with.
        QVERIFY(TestDb::RunCli(params, {"sql", "insert into titlegroup_info (titlegroup_code, titlegroup_name) values (60, 'c');"
                                               "insert into titlegroup_rights (titlegroup_code, rights_code) values (60, 'SYS.QUE.CM');"
                                               "update emp_info set emp_titlegroupcode=60 where emp_code='clerk'"}).Code == 0);
        const TResult r = TestDb::RunCli(params, {"user", "remove", "manager"}, "clerk", "pw");
        QCOMPARE(r.Code, 3);
        QVERIFY2(r.Err.contains(QStringLiteral("需要系统管理员权限")), qPrintable(r.Err));
    }
};

// QTEST_GUILESS_MAIN provides main() and runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(TestCliUserCommand)
#include "tst_cliusercommand.moc"
