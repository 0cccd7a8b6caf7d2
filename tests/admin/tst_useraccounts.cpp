/*
 * Tests TUserAccounts and the emp_info editor of TInfoEdit on each engine. makeBranches builds a
 * region tree, rights groups and users through TUserAccounts::Add. users() takes a snapshot of
 * emp_info so a test can tell whether anything changed, and logsIn checks a password over a
 * separate TQData connection through TLoginService. branchAdministratorBounds shares one seeded
 * database per engine across all of its rows; these are kept in FBranches until cleanupTestCase.
 * The other tests open a session of their own. Each TUserAccounts, TInfoEdit and TLoginService
 * here is given 1000 hash iterations.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "admin/InfoEdit.h"
#include "admin/UserAccounts.h"
#include "core/DataSet.h"
#include "core/Login.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"

#include <QTest>

#include <map>
#include <memory>

// The user administration without the window: add, password, rename, disable and
// remove, through the editor's rules, checked by the login itself.
class TestUserAccounts : public QObject {
    Q_OBJECT

    std::map<QString, std::unique_ptr<TestDb::TSession>> FBranches;  // boss logged in, per engine

    // FormatValue turns the scalar into text, so a count compares as "0" or "1" and a date column
    // compares as its formatted text.
    QString scalar(TestDb::TSession& s, const QString& sql) { return TDataSet::FormatValue(s.Scalar(sql)); }
    // Returns whether TLoginService on a second connection with the same parameters accepts this
    // login and password. A failed connection counts as not logged in. It serves both the allowed
    // cases, where the new password must work, and the refused ones, where it must not.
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

    // The head office 0.001 with the branches 0.001.001 (and its 0.001.001.001) and
    // 0.001.002; the administrator "boss" of branch 0.001.001 (group 60) with a clerk in
    // his branch, one below it, one in the other branch and the head office's
    // administrator "head", whose group 62 holds a right boss's lacks, as does the group
    // of "strong" in boss's branch; more clerks for the changes boss may make.
    static bool makeBranches(TestDb::TSession& s)
    {
        // Group 62 holds SYS.DEL.CM and group 60 does not, which makes "head" and "strong"
        // stronger than "boss". Any failed insert returns false, and the caller reports s.Error.
        if (!s.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values "
                    "('0.001.001', '0.001', '东区'), ('0.001.001.001', '0.001.001', '东区一店'), "
                    "('0.001.002', '0.001', '西区')")
            || !s.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values "
                       "(60, '分店管理员'), (61, '店员'), (62, '总部管理员')")
            || !s.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values "
                       "(60, 'SYS.OTHER.ADM'), (60, 'SYS.QUE.CM'), (60, 'SYS.ADD.CM'), (61, 'SYS.QUE.CM'), "
                       "(62, 'SYS.OTHER.ADM'), (62, 'SYS.QUE.CM'), (62, 'SYS.ADD.CM'), (62, 'SYS.DEL.CM')"))
            return false;
        // Called before the boss logs in, so these adds run under the login the session opened
        // with, not within the boss's bounds.
        TUserAccounts manager(&s.Data);
        manager.HashIterations = 1000;
        // Each entry is code, name, group code, region code and password, the same order the add
        // case of branchAdministratorBounds builds from its argument.
        const QList<TNewUser> users = {
            {"boss", QStringLiteral("东区管理员"), "60", "0.001.001", "boss pw"},
            {"clerk", QStringLiteral("东区店员"), "61", "0.001.001", "pw"},
            {"subclerk", QStringLiteral("一店店员"), "61", "0.001.001.001", "pw"},
            {"west", QStringLiteral("西区店员"), "61", "0.001.002", "pw"},
            {"head", QStringLiteral("总部管理员"), "62", "0.001", "pw"},
            {"strong", QStringLiteral("东区经理"), "62", "0.001.001", "pw"},
            {"clerk2", QStringLiteral("东区店员二"), "61", "0.001.001", "pw"},
            {"clerk3", QStringLiteral("东区店员三"), "61", "0.001.001", "pw"},
            {"sub2", QStringLiteral("一店店员二"), "61", "0.001.001.001", "pw"},
            {"sub3", QStringLiteral("一店店员三"), "61", "0.001.001.001", "pw"},
        };
        // Stops at the first user that is not saved.
        for (const TNewUser& user : users)
            if (manager.Add(user).Step != TInfoEditResult::Saved)
                return false;
        return true;
    }
    // Takes a snapshot of emp_info as one line per user, ordered by code, with six columns joined
    // by "|". The password hash is included, so a changed password alone makes two snapshots
    // differ. If the query fails to open, the list is empty.
    static QStringList users(TestDb::TSession& s)
    {
        TDataSet q(s.Data.adocMain());
        q.SetSQL("select emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode, emp_dimission_date "
                 "from emp_info order by emp_code");
        QStringList rows;
        if (q.Open())
            for (int r = 0; r < q.RecordCount(); ++r) {
                QStringList row;
                for (int c = 0; c < 6; ++c)
                    row << TDataSet::FormatValue(q.Value(r, c));
                rows << row.join('|');
            }
        return rows;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }
    // Destroys the per-engine sessions built by branchAdministratorBounds.
    void cleanupTestCase() { FBranches.clear(); }

    // The branch administrator acts on his branch and below only, never on manager or
    // a higher region, and gives no group with a right he lacks; a refusal changes
    // nothing.
    void branchAdministratorBounds_data()
    {
        // The rows come from TestDb::Engines here, because every case is crossed with every engine
        // below.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("refusal");  // empty: allowed
        // Expected refusals are matched as substrings of the result message.
        const QString manager = QStringLiteral("只有系统管理员 manager 本人才能修改 manager");
        const QString region = QStringLiteral("只能管理本地区及下级地区的用户");
        const QString place = QStringLiteral("只能把用户放在本地区及下级地区");
        const QString grant = QStringLiteral("不能授予自己没有的权限");
        const QString stronger = QStringLiteral("不能管理权限比您多的用户");
        // "passwd Manager" shows that the protection of manager ignores letter case. "passwd
        // stronger" is refused even though strong sits in boss's own region, because group 62
        // holds a right that boss lacks.
        const struct {
            const char* name;
            const char* action;
            const char* login;
            const char* argument;
            QString refusal;
        } cases[] = {
            {"passwd manager", "passwd", "manager", "", manager},
            {"passwd Manager", "passwd", "Manager", "", manager},
            {"disable manager", "disable", "manager", "", manager},
            {"remove manager", "remove", "manager", "", manager},
            {"move manager", "region", "manager", "0.001.001", manager},
            {"regroup manager", "group", "manager", "61", manager},
            {"passwd other branch", "passwd", "west", "", region},
            {"disable other branch", "disable", "west", "", region},
            {"remove other branch", "remove", "west", "", region},
            {"pull in other branch", "region", "west", "0.001.001", region},
            {"rename other branch", "rename", "west", "west2", region},
            {"passwd head office", "passwd", "head", "", region},
            {"disable head office", "disable", "head", "", region},
            {"add in head office", "add", "new", "61,0.001", place},
            {"add in other branch", "add", "new", "61,0.001.002", place},
            {"move own clerk up", "region", "clerk", "0.001", place},
            {"move himself up", "region", "boss", "0.001", place},
            {"add with head group", "add", "new", "62,0.001.001", grant},
            {"promote own clerk", "group", "clerk", "62", grant},
            {"promote himself", "group", "boss", "62", grant},
            {"passwd stronger", "passwd", "strong", "", stronger},
            {"demote stronger", "group", "strong", "61", stronger},
            {"own clerk", "passwd", "clerk", "", QString()},
            {"clerk below", "passwd", "subclerk", "", QString()},
            {"disable below", "disable", "sub2", "", QString()},
            {"remove below", "remove", "sub3", "", QString()},
            {"rename own clerk", "rename", "clerk2", "clerk2b", QString()},
            {"add below", "add", "new1", "61,0.001.001.001", QString()},
            {"add with his own group", "add", "new2", "60,0.001.001", QString()},
            {"move own clerk down", "region", "clerk3", "0.001.001.001", QString()},
            {"himself", "passwd", "boss", "", QString()},
        };
        // Each case runs once per engine, and the row is named "<engine>: <case>".
        for (const QString& engine : TestDb::Engines())
            for (const auto& c : cases)
                QTest::addRow("%s: %s", qPrintable(engine), c.name)
                    << engine << c.action << c.login << c.argument << c.refusal;
    }
    void branchAdministratorBounds()
    {
        QFETCH(QString, engine);
        QFETCH(QString, action);
        QFETCH(QString, login);
        QFETCH(QString, argument);
        QFETCH(QString, refusal);
        Messages::TTestScope scope;
        // One database per engine for every case: a refusal changes nothing, and each
        // allowed change has a user of its own.
        std::unique_ptr<TestDb::TSession>& shared = FBranches[engine];
        // The first row of an engine creates the database, seeds it and logs the boss in; later
        // rows of that engine reuse it, so it carries the changes of the allowed rows before them.
        if (!shared) {
            shared = std::make_unique<TestDb::TSession>();
            QVERIFY2(shared->Open(engine), qPrintable(shared->Error));
            QVERIFY2(makeBranches(*shared), qPrintable(shared->Error));
            QVERIFY2(shared->LogIn("boss", "boss pw"), qPrintable(shared->Error));
        }
        TestDb::TSession& s = *shared;
        // The bounds are measured from the boss's region, 0.001.001.
        QCOMPARE(s.Data.UserRegion, QStringLiteral("0.001.001"));
        const QStringList before = users(s);

        TUserAccounts accounts(&s.Data);
        accounts.HashIterations = 1000;
        TInfoEditResult r;
        // Dispatches on the action. For "add", the argument "group,region" is split at the comma,
        // the login serves as both code and name, and the password is "new pw".
        if (action == "passwd")
            r = accounts.SetPassword(login, "taken over");
        else if (action == "disable")
            r = accounts.Disable(login);
        else if (action == "remove")
            r = accounts.Remove(login);
        else if (action == "rename")
            r = accounts.Rename(login, argument);
        else if (action == "region")
            r = accounts.Change(login, {argument, std::nullopt, std::nullopt});
        else if (action == "group")
            r = accounts.Change(login, {std::nullopt, argument, std::nullopt});
        else
            r = accounts.Add({login, login, argument.section(',', 0, 0), argument.section(',', 1), "new pw"});

        // An allowed action must be saved and must change the snapshot; after a password change,
        // the new password must log in.
        if (refusal.isEmpty()) {
            QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
            QVERIFY(users(s) != before);
            if (action == "passwd")
                QVERIFY(logsIn(&s.Data, login, "taken over"));
            return;
        }
        // A refused action must carry the expected message and leave emp_info identical, and a
        // refused password must not log in.
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        QVERIFY2(r.Message.contains(refusal), qPrintable(r.Message));
        QCOMPARE(users(s), before);
        if (action == "passwd")
            QVERIFY(!logsIn(&s.Data, login, "taken over"));
    }

    // The users window's editor keeps the same bounds: a row out of them is neither
    // saved nor deleted, even when it is in the dataset.
    void usersWindowBounds_data() { TestDb::AddEngineRows(); }
    void usersWindowBounds()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        QVERIFY2(makeBranches(s), qPrintable(s.Error));
        QVERIFY2(s.LogIn("boss", "boss pw"), qPrintable(s.Error));
        const QStringList before = users(s);
        // The editor works on emp_info for the boss's session; the rows OpenRows reads exclude
        // manager, as the Locate check shows.
        TInfoEdit edit(&s.Data, QStringLiteral("emp_info"));
        edit.HashIterations = 1000;
        QVERIFY(edit.OpenRows());
        TDataSet* ds = edit.DataSet();
        QVERIFY(!ds->Locate(QStringLiteral("emp_code"), QStringLiteral("manager")));
        // A new user given the head office's group.
        QVERIFY(edit.Append());
        QVERIFY(ds->SetValue(QStringLiteral("emp_code"), QStringLiteral("new")));
        QVERIFY(ds->SetValue(QStringLiteral("emp_name"), QStringLiteral("新人")));
        QVERIFY(ds->SetValue(QStringLiteral("emp_titlegroupcode"), 62));
        QVERIFY(ds->SetValue(QStringLiteral("emp_pwd"), QStringLiteral("pw")));
        TInfoEditResult r = edit.Save();
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        QVERIFY2(r.Message.contains(QStringLiteral("不能授予自己没有的权限")), qPrintable(r.Message));
        QVERIFY(ds->SetValue(QStringLiteral("emp_titlegroupcode"), 61));
        r = edit.Save();
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QCOMPARE(users(s).size(), before.size() + 1);
        // The row of another branch read past the region filter.
        QVERIFY(edit.OpenRows(QStringLiteral("1>0) or (emp_code='west'")));
        QVERIFY(ds->Locate(QStringLiteral("emp_code"), QStringLiteral("west")));
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue(QStringLiteral("emp_pwd"), QStringLiteral("taken over")));
        r = edit.Save();
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        QVERIFY2(r.Message.contains(QStringLiteral("只能管理本地区及下级地区的用户")), qPrintable(r.Message));
        // The refused edit is cancelled before the row is found again and deleted.
        ds->Cancel();
        QVERIFY(ds->Locate(QStringLiteral("emp_code"), QStringLiteral("west")));
        r = edit.DeleteCurrent();
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        // One more than before, from the new user only: west was neither changed nor deleted.
        QCOMPARE(users(s).size(), before.size() + 1);
        QVERIFY(!logsIn(&s.Data, "west", "taken over"));
    }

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

        // Follows one login through add, password change, rename, disabling, a password change
        // after leaving, and removal.
        TInfoEditResult r = accounts.Add({"wang", QStringLiteral("王五"), "60", "0.001", "pw1"});
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QCOMPARE(r.Message, QStringLiteral("已添加用户 wang。"));
        // The stored password is a hash and not the plain text.
        QVERIFY(PasswordHash::IsHashed(scalar(s, "select emp_pwd from emp_info where emp_code='wang'")));
        // Add fills the four pid columns; their joined value is compared with a fixed text.
        QCOMPARE(scalar(s, "select pid1 || pid2 || pid3 || pid4 from emp_info where emp_code='wang'"),
                 QStringLiteral("000999000999"));
        QVERIFY(logsIn(&s.Data, "wang", "pw1"));

        // A duplicate code, an unknown group and an unknown region are each refused with a message
        // naming the value.
        QCOMPARE(accounts.Add({"wang", "x", "60", "0.001", "pw"}).Message, QStringLiteral("用户编码 wang 已经存在。"));
        QCOMPARE(accounts.Add({"li", "x", "99", "0.001", "pw"}).Message, QStringLiteral("没有编码为 99 的权限组。"));
        QCOMPARE(accounts.Add({"li", "x", "60", "0.009", "pw"}).Message, QStringLiteral("没有编码为 0.009 的地区。"));
        // A group code carrying extra SQL text is refused instead of being looked up.
        QCOMPARE(accounts.Add({"li", "x", "60 or 1=1", "0.001", "pw"}).Step, TInfoEditResult::Refused);

        QCOMPARE(accounts.SetPassword("wang", "pw2").Step, TInfoEditResult::Saved);
        QVERIFY(logsIn(&s.Data, "wang", "pw2"));
        QVERIFY(!logsIn(&s.Data, "wang", "pw1"));
        // An empty password is refused.
        QCOMPARE(accounts.SetPassword("wang", "").Step, TInfoEditResult::Refused);

        // Renaming keeps the password, so pw2 works under the new name.
        QCOMPARE(accounts.Rename("wang", "wang5").Step, TInfoEditResult::Saved);
        QVERIFY(logsIn(&s.Data, "wang5", "pw2"));

        // Disabling with an explicit date stores that date in emp_dimission_date, after which the
        // login is refused.
        QCOMPARE(accounts.Disable("wang5", QDate(2026, 3, 1)).Step, TInfoEditResult::Saved);
        QCOMPARE(scalar(s, "select emp_dimission_date from emp_info where emp_code='wang5'"), QStringLiteral("2026-03-01"));
        QVERIFY(!logsIn(&s.Data, "wang5", "pw2"));
        // A login that left can still be given a password and be removed.
        QCOMPARE(accounts.SetPassword("wang5", "pw3").Step, TInfoEditResult::Saved);
        QCOMPARE(accounts.Remove("wang5").Message, QStringLiteral("已删除用户 wang5。"));
        QCOMPARE(scalar(s, "select count(*) from emp_info where emp_code='wang5'"), QStringLiteral("0"));
        // A second removal is refused because the row no longer exists.
        QCOMPARE(accounts.Remove("wang5").Step, TInfoEditResult::Refused);
    }

    // A new or renamed login name keeps to the rules of the server's roles on both
    // engines: nothing of it is written when it does not.
    void loginNamesAreChecked_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        // Every name is checked on every engine, for both Add and Rename.
        for (const QString& engine : TestDb::Engines()) {
            auto row = [&](const char* what, const QString& name, const QString& refusal) {
                QTest::addRow("%s %s", qPrintable(engine), what) << engine << name << refusal;
            };
            row("line break", "li\nsi", QStringLiteral("控制字符"));
            row("escape", "li\x1b[2Jsi", QStringLiteral("控制字符"));
            // U+2028 counts as a control character, just as the ASCII line break and escape do.
            row("line separator", QStringLiteral("li\u2028si"), QStringLiteral("控制字符"));
            row("quote", "li\"si", QStringLiteral("引号"));
            row("backslash", "li\\si", QStringLiteral("反斜杠"));
            // 51 characters, one over the 50-character limit.
            row("too long", QString(51, QLatin1Char('l')), QStringLiteral("最多50个字符"));
            // 21 characters pass the 50-character rule, so only the byte rule can refuse this
            // name; each of these characters takes three bytes in UTF-8.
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
        // The count query compared before and after the refused Add.
        const QString users = "select count(*) from emp_info";
        const QString before = scalar(s, users);

        TInfoEditResult r = accounts.Add({name, QStringLiteral("李四"), "60", "0.001", "pw1"});
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        QVERIFY2(r.Message.contains(refusal), qPrintable(r.Message));
        QCOMPARE(scalar(s, users), before);

        QCOMPARE(accounts.Add({"lisi", QStringLiteral("李四"), "60", "0.001", "pw1"}).Step, TInfoEditResult::Saved);
        // The same name is refused as a new name for an existing login, and lisi is still there
        // afterwards.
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
        // Disabling, renaming and removing manager are each refused with their own message.
        QCOMPARE(accounts.Disable("manager").Message, QStringLiteral("不允许停用系统管理员。"));
        QCOMPARE(accounts.Rename("manager", "root").Message, QStringLiteral("不允许修改系统管理员的登录名。"));
        QCOMPARE(accounts.Remove("manager").Message, QStringLiteral("不允许删除系统管理员。"));
        // Manager's row is still there and has no leaving date.
        QCOMPARE(scalar(s, "select count(*) from emp_info where emp_code='manager' and emp_dimission_date is null"),
                 QStringLiteral("1"));
        // Manager's password can still be changed, and the new one logs in.
        QCOMPARE(accounts.SetPassword("manager", "secret2").Step, TInfoEditResult::Saved);
        QVERIFY(logsIn(&s.Data, "manager", "secret2"));
    }
};

QTEST_GUILESS_MAIN(TestUserAccounts)
#include "tst_useraccounts.moc"
