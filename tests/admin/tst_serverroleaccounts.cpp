/*
 * Checks, against a PostgreSQL server, that each way the program changes a user or a rights group
 * also changes that user's or group's server role, and that a refused or failed change leaves both
 * unchanged. The tests make changes through TUserAccounts, TInfoEdit and TRightsGroups on
 * FSession, the owner's connection. They then read pg_authid and pg_auth_members through FPg's
 * admin connection, or log in as the role from a separate TPgClient. initTestCase must run first:
 * it creates groups 70 and 71 and installs the role functions, and the later tests build on both.
 * Every role name the tests use is collected in FRoles, so cleanupTestCase drops the roles even
 * after a failed test.
 */
#include "TestDb.h"
#include "TestPgRoles.h"
#include "TestSession.h"

#include "admin/InfoEdit.h"
#include "admin/RightsGroups.h"
#include "admin/ServerRoleAccounts.h"
#include "admin/UserAccounts.h"
#include "core/ConnectionParams.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/ServerRoles.h"

#include <QCoreApplication>
#include <QTest>

// On a server whose database keeps a role per user, the user administration (the
// users window's editor and the user command's service) and the rights groups change
// the roles with their rows, in one transaction. The roles are looked at from a client
// of their own (libpq), not through the program. PostgreSQL only: skipped without
// NORVALE_TEST_PG.

class TestServerRoleAccounts : public QObject {
    Q_OBJECT

    TestDb::TOwnedPgDatabase FPg;
    TestDb::TSession FSession;  // the program, connected as the owner, the manager logged in
    // login(), initTestCase and the group tests add names here before anything creates the role. A
    // test that stops at a failed QVERIFY therefore still has its role dropped.
    QStringList FRoles;         // every role a test may leave, dropped at the end

    // A login name of this test run (roles belong to the whole server).
    QString login(const QString& base)
    {
        // The process id keeps names apart between runs that share the server, e.g. "amy" under
        // pid 4242 becomes "amy4242". The role name is queued for dropping before any role exists.
        const QString name = base + QString::number(QCoreApplication::applicationPid());
        FRoles << TServerRoles::RoleName(name);
        return name;
    }
    QString server(const QString& sql)
    {
        // This uses FPg's admin connection, not FSession, so each check sees what the server holds
        // rather than what the program's session believes.
        return FPg.AdminValue(sql);
    }
    QString roleRow(const QString& login, const QString& column)
    {
        // This reads pg_authid rather than pg_roles, because pg_roles hides rolpassword. That is
        // why the query needs the admin connection.
        return server(QStringLiteral("SELECT %1 FROM pg_authid WHERE rolname = '%2'")
                          .arg(column, TServerRoles::RoleName(login)));
    }
    // hasRole treats an empty value as "no such role", since the query then finds no row.
    bool hasRole(const QString& login) { return !roleRow(login, QStringLiteral("rolname")).isEmpty(); }
    bool passwordIs(const QString& login, const QString& password)
    {
        // rolpassword holds a SCRAM verifier, not the password, so the candidate is checked by
        // recomputing against the verifier.
        return TestDb::ScramVerifierMatches(roleRow(login, QStringLiteral("rolpassword")), password);
    }
    bool memberOf(const QString& login, int group)
    {
        // Group roles are named nvg_ plus the group code, so group 70 is checked against nvg_70.
        // pg_has_role answers 't' or 'f' as text.
        return server(QStringLiteral("SELECT pg_has_role('%1', 'nvg_%2', 'MEMBER')")
                          .arg(TServerRoles::RoleName(login))
                          .arg(group))
            == QLatin1String("t");
    }
    // A client of its own logs in as the user's role with `password`; `wrong` is refused
    // where the test server checks passwords.
    bool clientLogsIn(const QString& login, const QString& password, const QString& wrong = QString())
    {
        const QString role = TServerRoles::RoleName(login);
        const QString connInfo = FPg.ConnInfoOf(role) + QStringLiteral(" password=");
        // The wrong password is tried only where FPg reports that the role needs one. On a server
        // that lets the role in without a password, the refusal would prove nothing. If the wrong
        // password gets in, the method returns false.
        if (FPg.RequirePassword(role) && !wrong.isEmpty()
            && TestDb::TPgClient(connInfo + QuoteConnInfoValue(wrong)).Ok())
            return false;
        // A login counts only if session_user is the role itself, so a connection that ends up
        // under another identity fails the check.
        TestDb::TPgClient c(connInfo + QuoteConnInfoValue(password));
        return c.Ok() && c.Value(QStringLiteral("SELECT session_user")) == role;
    }
    // This counts rows through the program's own connection, unlike the role checks, which go
    // through the admin connection.
    int rows(const QString& sql) { return FSession.Scalar(sql).toInt(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Everything below needs FPg started and FSession logged in. Groups 70 and 71, inserted
        // next, are shared by most later tests.
        TESTDB_START_PG(FPg, FSession);
        QVERIFY(FSession.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) "
                              "values (70, '店员'), (71, '主管')"));
        QVERIFY(FSession.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) "
                              "values (70, 'SYS.QUE.CM'), (71, 'SYS.QUE.CM'), (71, 'SYS.ADD.CM')"));
        // The roles of groups 70 and 71 belong to the server, not to the test database, so they
        // are queued for dropping with the users' roles.
        FRoles << QStringLiteral("nvg_70") << QStringLiteral("nvg_71");
        QString error;
        // This installs the server-side role handling on FSession's database. A failure's text
        // comes back through error and becomes the failure message.
        QVERIFY2(TServerRoles::Install(FSession.Data.adocMain(), nullptr, &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        // Without admin connection info there is nothing to drop roles with, so cleanup stops
        // here.
        if (FPg.AdminConnInfo.isEmpty())
            return;
        // The program's connection is closed before Drop, so no session of the program is still
        // open when the roles are dropped.
        FSession.Data.Disconnect();
        FPg.Drop(FRoles);
    }

    // The user command's service: add, password, rename, disable, remove.
    void userAccountsKeepTheRole()
    {
        Messages::TTestScope scope;
        TUserAccounts accounts(&FSession.Data);
        // A low iteration count keeps each password hash fast. These tests check the role's
        // verifier, not the program's hash strength.
        accounts.HashIterations = 1000;
        const QString amy = login(QStringLiteral("amy"));
        // The fields are login, name, group code, department code and password, in the order every
        // Add in this file uses.
        TInfoEditResult r = accounts.Add({amy, QStringLiteral("艾米"), "70", "0.001", "first pw"});
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        // Getting in with the first password while the second is refused shows the role was
        // created with exactly this password.
        QVERIFY(clientLogsIn(amy, QStringLiteral("first pw"), QStringLiteral("second pw")));
        QVERIFY(passwordIs(amy, QStringLiteral("first pw")));
        QVERIFY(memberOf(amy, 70));
        QVERIFY(!memberOf(amy, 71));
        QCOMPARE(roleRow(amy, QStringLiteral("rolcanlogin")), QStringLiteral("t"));

        r = accounts.SetPassword(amy, QStringLiteral("second pw"));
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        // The verifier is replaced, not added to: the old password no longer matches.
        QVERIFY(!passwordIs(amy, QStringLiteral("first pw")));
        QVERIFY(passwordIs(amy, QStringLiteral("second pw")));
        QVERIFY(clientLogsIn(amy, QStringLiteral("second pw"), QStringLiteral("first pw")));

        const QString amelia = login(QStringLiteral("amelia"));
        r = accounts.Rename(amy, amelia);
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        // Rename leaves no role under the old name. The new role carries over the verifier and the
        // group membership.
        QVERIFY(!hasRole(amy));
        QVERIFY(clientLogsIn(amelia, QStringLiteral("second pw"), QStringLiteral("first pw")));
        QVERIFY(passwordIs(amelia, QStringLiteral("second pw")));
        QVERIFY(memberOf(amelia, 70));

        // Disable with a leaving date keeps the row but makes the role NOLOGIN. No wrong password
        // is passed, because every login must now fail.
        r = accounts.Disable(amelia, QDate(2026, 3, 1));
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QCOMPARE(roleRow(amelia, QStringLiteral("rolcanlogin")), QStringLiteral("f"));
        QVERIFY(!clientLogsIn(amelia, QStringLiteral("second pw")));

        r = accounts.Remove(amelia);
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QVERIFY(!hasRole(amelia));
        // Remove deletes both the role and the emp_info row.
        QCOMPARE(rows("select count(*) from emp_info where emp_code='" + amelia + "'"), 0);
    }

    // `user change`: another group moves the role to the group's role with the row;
    // another region is the row's alone (the scope is read from it).
    void changeMovesTheRole()
    {
        Messages::TTestScope scope;
        TUserAccounts accounts(&FSession.Data);
        accounts.HashIterations = 1000;
        const QString ann = login(QStringLiteral("ann"));
        // ann starts in group 70, so the Change below has a membership to move.
        QCOMPARE(accounts.Add({ann, ann, "70", "0.001", "pw"}).Step, TInfoEditResult::Saved);
        // The insert happens only if the department is absent, so the statement succeeds whether
        // or not another test already made it.
        QVERIFY(FSession.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) "
                              "select '0.001.009', '0.001', '南区' where not exists "
                              "(select 1 from dept_info where dept_code = '0.001.009')"));
        // The third field is left as std::nullopt, i.e. unchanged; only the department and the
        // group change here.
        const TInfoEditResult r = accounts.Change(ann, {QStringLiteral("0.001.009"), QStringLiteral("71"), std::nullopt});
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QVERIFY(memberOf(ann, 71));
        QVERIFY(!memberOf(ann, 70));
        QCOMPARE(FSession.Scalar("select emp_deptcode from emp_info where emp_code='" + ann + "'").toString(),
                 QStringLiteral("0.001.009"));
        // This logs in as ann's own role, with no password in the connection info. nv_scope() in
        // that session reports the department pattern the row now holds.
        TestDb::TPgClient own(FPg.ConnInfoOf(TServerRoles::RoleName(ann)));
        QVERIFY2(own.Ok(), qPrintable(own.Error()));
        QCOMPARE(own.Value(QStringLiteral("SELECT (nv_scope()).pattern")), QStringLiteral("0.001.009"));
    }

    // The users window's editor: a new row, its group and date of leaving changed, deleted.
    void usersWindowKeepsTheRole()
    {
        Messages::TTestScope scope;
        const QString bob = login(QStringLiteral("bob"));
        // This is the same editor over emp_info that the users window uses, driven here without
        // the window.
        TInfoEdit edit(&FSession.Data, QStringLiteral("emp_info"));
        edit.HashIterations = 1000;
        QVERIFY2(edit.OpenRows(), qPrintable(edit.LastError()));
        QVERIFY(edit.Append());
        TDataSet* ds = edit.DataSet();
        QVERIFY(ds->SetValue(QStringLiteral("emp_code"), bob));
        QVERIFY(ds->SetValue(QStringLiteral("emp_name"), QStringLiteral("鲍勃")));
        QVERIFY(ds->SetValue(QStringLiteral("emp_titlegroupcode"), 70));
        // The password is typed in plain; Save turns it into the row's stored value and the role's
        // verifier.
        QVERIFY(ds->SetValue(QStringLiteral("emp_pwd"), QStringLiteral("bob pw")));
        TInfoEditResult r = edit.Save();
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QVERIFY(clientLogsIn(bob, QStringLiteral("bob pw"), QStringLiteral("other pw")));
        QVERIFY(passwordIs(bob, QStringLiteral("bob pw")));
        QVERIFY(memberOf(bob, 70));

        QVERIFY(ds->Locate(QStringLiteral("emp_code"), bob));
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue(QStringLiteral("emp_titlegroupcode"), 71));
        r = edit.Save();
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QVERIFY(memberOf(bob, 71));
        QVERIFY(!memberOf(bob, 70));
        QVERIFY(passwordIs(bob, QStringLiteral("bob pw")));  // nothing typed: kept

        // Rows with a leaving date stay in the data set, so the second pass can still locate bob
        // after the first pass gave him a date.
        edit.SetOnlyInOffice(false);
        // The first pass sets a leaving date and expects NOLOGIN. The empty second pass stores
        // null and expects LOGIN back.
        for (const QString& day : {QStringLiteral("2026-03-01"), QString()}) {
            QVERIFY(ds->Locate(QStringLiteral("emp_code"), bob));
            QVERIFY(ds->Edit());
            QVERIFY(ds->SetValue(QStringLiteral("emp_dimission_date"), day.isEmpty() ? QVariant() : QVariant(day)));
            r = edit.Save();
            QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
            QCOMPARE(roleRow(bob, QStringLiteral("rolcanlogin")), day.isEmpty() ? QStringLiteral("t") : QStringLiteral("f"));
        }

        QVERIFY(ds->Locate(QStringLiteral("emp_code"), bob));
        // Deleting the current row removes the role in the same save.
        r = edit.DeleteCurrent();
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QVERIFY(!hasRole(bob));
    }

    // A role call that fails takes the row back with it; what was typed stays, and the
    // save succeeds once the obstacle is gone.
    void failedRoleCallKeepsTheRowOut()
    {
        Messages::TTestScope scope;
        const QString carl = login(QStringLiteral("carl"));
        // A role made outside the program, with CREATEDB, already holds carl's role name, so the
        // program's role creation must fail.
        server(QStringLiteral("CREATE ROLE %1 NOLOGIN CREATEDB").arg(TServerRoles::RoleName(carl)));
        QVERIFY(hasRole(carl));
        TInfoEdit edit(&FSession.Data, QStringLiteral("emp_info"));
        edit.HashIterations = 1000;
        QVERIFY(edit.OpenRows());
        QVERIFY(edit.Append());
        TDataSet* ds = edit.DataSet();
        QVERIFY(ds->SetValue(QStringLiteral("emp_code"), carl));
        QVERIFY(ds->SetValue(QStringLiteral("emp_name"), QStringLiteral("卡尔")));
        QVERIFY(ds->SetValue(QStringLiteral("emp_titlegroupcode"), 70));
        QVERIFY(ds->SetValue(QStringLiteral("emp_pwd"), QStringLiteral("carl pw")));
        TInfoEditResult r = edit.Save();
        QVERIFY2(r.Step == TInfoEditResult::Failed, qPrintable(r.Message));
        // The message starts with the program's own "not saved" text and carries the server's
        // error text after it.
        QVERIFY2(r.Message.startsWith(TServerRoleAccounts::NotSavedText()), qPrintable(r.Message));
        QVERIFY2(r.Message.contains(QStringLiteral("已经存在")), qPrintable(r.Message));
        QCOMPARE(rows("select count(*) from emp_info where emp_code='" + carl + "'"), 0);
        QCOMPARE(roleRow(carl, QStringLiteral("rolcreatedb")), QStringLiteral("t"));  // not taken over
        // The data set stays in insert state with the typed values, so Save can be retried without
        // typing anything again.
        QCOMPARE(ds->State(), TDataSet::dsInsert);
        QCOMPARE(ds->AsString(QStringLiteral("emp_code")), carl);
        QCOMPARE(ds->AsString(QStringLiteral("emp_pwd")), QStringLiteral("carl pw"));

        // Once the obstacle is dropped, the same unchanged buffer saves, and the role gets the
        // typed password.
        server(QStringLiteral("DROP ROLE %1").arg(TServerRoles::RoleName(carl)));
        r = edit.Save();
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QVERIFY(passwordIs(carl, QStringLiteral("carl pw")));

        // A rename onto a role that is not the program's: the row keeps its old name.
        TUserAccounts accounts(&FSession.Data);
        const QString taken = login(QStringLiteral("taken"));
        // taken is a NOLOGIN role the program did not create. Renaming carl onto it must fail and
        // leave carl's row, verifier and membership as they were.
        server(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(TServerRoles::RoleName(taken)));
        r = accounts.Rename(carl, taken);
        QVERIFY2(r.Step == TInfoEditResult::Failed, qPrintable(r.Message));
        QCOMPARE(rows("select count(*) from emp_info where emp_code='" + carl + "'"), 1);
        QVERIFY(passwordIs(carl, QStringLiteral("carl pw")));
        QVERIFY(memberOf(carl, 70));
    }

    // Each row is a login the server cannot take as a role name. The last is 21 characters of 3
    // UTF-8 bytes each, 63 bytes in all, which is over 60.
    void loginThatCannotBeARole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("double quote") << QStringLiteral("a\"b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("control character") << QStringLiteral("a\tb");
        QTest::newRow("over 60 bytes") << QStringLiteral("长").repeated(21);
    }
    void loginThatCannotBeARole()
    {
        QFETCH(QString, name);
        Messages::TTestScope scope;
        TUserAccounts accounts(&FSession.Data);
        accounts.HashIterations = 1000;
        // Add is refused before anything is written. The check counts by emp_name because the
        // refused login is the very value in doubt.
        const TInfoEditResult r = accounts.Add({name, QStringLiteral("某人"), "70", "0.001", "pw"});
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        QVERIFY2(r.Message.contains(QStringLiteral("不能用作服务器上的角色名")), qPrintable(r.Message));
        QCOMPARE(FSession.Data.OpenScalar("select count(*) from emp_info where emp_name='某人'").toInt(), 0);
    }

    // A branch administrator on his own role: the program refuses what is out of his
    // bounds, and the server refuses it to the role itself, calling the role functions
    // or writing emp_info as psql would; within his branch he acts, and the owner's
    // connection is not bound.
    void branchAdministratorsRole()
    {
        Messages::TTestScope scope;
        const QString boss = login(QStringLiteral("boss"));
        const QString clerk = login(QStringLiteral("clerk"));
        const QString west = login(QStringLiteral("west"));
        const QString head = login(QStringLiteral("head"));
        // Groups 72 and 73 get server roles too, so they are queued for dropping like groups 70
        // and 71.
        FRoles << QStringLiteral("nvg_72") << QStringLiteral("nvg_73");
        QVERIFY(FSession.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values "
                              "('0.001.001', '0.001', '东区'), ('0.001.002', '0.001', '西区')"));
        QVERIFY(FSession.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) "
                              "values (72, '分店管理员'), (73, '总部管理员')"));
        // Group 73 has SYS.DEL.CM on top of group 72's rights, so moving boss into 73 would give
        // him more rights.
        QVERIFY(FSession.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values "
                              "(72, 'SYS.OTHER.ADM'), (72, 'SYS.QUE.CM'), "
                              "(73, 'SYS.OTHER.ADM'), (73, 'SYS.QUE.CM'), (73, 'SYS.DEL.CM')"));
        TUserAccounts manager(&FSession.Data);
        manager.HashIterations = 1000;
        // boss administers branch 0.001.001, where clerk also is. west is in the other branch, and
        // head sits at 0.001, above both branches.
        for (const TNewUser& user : {TNewUser{boss, boss, "72", "0.001.001", "boss pw"},
                                     TNewUser{clerk, clerk, "70", "0.001.001", "clerk pw"},
                                     TNewUser{west, west, "70", "0.001.002", "west pw"},
                                     TNewUser{head, head, "73", "0.001", "head pw"}}) {
            const TInfoEditResult r = manager.Add(user);
            QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        }
        // The snapshot joins all emp_info rows, every nv_ and nvg_ role with its login flag and
        // verifier, and all memberships. Any write to any of them changes the string.
        const auto state = [this] {
            return server("SELECT string_agg(concat_ws('|', emp_code, emp_name, emp_pwd, emp_deptcode, "
                          "emp_titlegroupcode, emp_dimission_date), ',' ORDER BY emp_code) FROM emp_info")
                + server("SELECT string_agg(concat_ws('|', rolname, rolcanlogin, rolpassword), ',' ORDER BY rolname) "
                         "FROM pg_authid WHERE rolname LIKE 'nv\\_%' OR rolname LIKE 'nvg\\_%'")
                + server("SELECT string_agg(concat_ws('|', m.roleid::regrole, m.member::regrole), ',' "
                         "ORDER BY m.roleid, m.member) FROM pg_auth_members m");
        };
        const QString before = state();

        // The program on boss's role.
        {
            TestDb::TSession s;
            // The program connects as boss's role and logs in as boss, so both the program and the
            // server see a branch administrator.
            QVERIFY2(s.Data.Connect(FPg.AsRole(TServerRoles::RoleName(boss))), qPrintable(s.Data.LastError()));
            QVERIFY2(s.LogIn(boss, "boss pw"), qPrintable(s.Error));
            TUserAccounts accounts(&s.Data);
            accounts.HashIterations = 1000;
            // Each call is out of bounds: manager, west and head are outside boss's branch, group
            // 73 would raise his own rights, and 0.001 is above his branch. All calls run while
            // the list is built.
            for (const TInfoEditResult& r :
                 {accounts.SetPassword("manager", "mine"), accounts.Disable("manager"), accounts.SetPassword(west, "mine"),
                  accounts.Disable(head), accounts.Change(boss, {std::nullopt, QStringLiteral("73"), std::nullopt}),
                  accounts.Add({login(QStringLiteral("new")), "n", "70", "0.001", "pw"})})
                QVERIFY2(r.Step == TInfoEditResult::Refused, qPrintable(r.Message));
            // None of the refusals wrote anything, not even half a change.
            QCOMPARE(state(), before);
            // clerk is inside boss's branch, so this change is saved.
            const TInfoEditResult r = accounts.SetPassword(clerk, "clerk pw2");
            QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
            QVERIFY(passwordIs(clerk, "clerk pw2"));
            s.Data.Disconnect();
        }

        // boss's role on a client of its own.
        const QString afterClerk = state();
        // boss's verifier is reused as a value for the raw role calls. The value is well formed,
        // so any refusal comes from the bounds and not from its format.
        const QString verifier = roleRow(boss, QStringLiteral("rolpassword"));
        QVERIFY(verifier.startsWith(QStringLiteral("SCRAM-SHA-256$")));
        TestDb::TPgClient own(FPg.ConnInfoOf(TServerRoles::RoleName(boss)));
        QVERIFY2(own.Ok(), qPrintable(own.Error()));
        const QString v = QStringLiteral("'") + verifier + QStringLiteral("'");
        // Each statement targets something outside boss's bounds. A false Rows means the server
        // raised an error for the role.
        const QStringList refused = {
            "SELECT nv_role_password('manager', " + v + ")",
            "SELECT nv_role_first_password('manager', " + v + ")",
            "SELECT nv_role_disable('manager')",
            "SELECT nv_role_drop('manager')",
            "SELECT nv_role_rename('manager', 'boss2')",
            "SELECT nv_sync_user('manager')",
            "SELECT nv_role_password('" + west + "', " + v + ")",
            "SELECT nv_role_disable('" + west + "')",
            "SELECT nv_role_drop('" + head + "')",
            "SELECT nv_role_create('" + login(QStringLiteral("ghost")) + "', " + v + ")",
            "SELECT nv_sync_all()",
            "UPDATE emp_info SET emp_titlegroupcode = 73 WHERE emp_code = '" + boss + "'",
            "UPDATE emp_info SET emp_deptcode = '0.001' WHERE emp_code = '" + clerk + "'",
            "INSERT INTO emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode) VALUES ('x', 'x', '0.001', 70)",
            "INSERT INTO emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode) "
            "VALUES ('y', 'y', '0.001.001', 73)",
        };
        for (const QString& sql : refused)
            QVERIFY2(!own.Rows(sql), qPrintable(sql));
        // Rows out of bounds are not there for his writes.
        for (const QString& sql : {QStringLiteral("UPDATE emp_info SET emp_pwd = 'x' WHERE emp_code = 'manager'"),
                                   "UPDATE emp_info SET emp_deptcode = '0.001.001' WHERE emp_code = '" + west + "'",
                                   "DELETE FROM emp_info WHERE emp_code IN ('manager', '" + head + "')"})
            QVERIFY2(own.Rows(sql), qPrintable(own.Error()));
        QCOMPARE(state(), afterClerk);
        // Within his branch boss may call the role function directly. Giving clerk boss's verifier
        // makes "boss pw" clerk's password.
        QVERIFY2(own.Rows("SELECT nv_role_password('" + clerk + "', " + v + ")"), qPrintable(own.Error()));
        QVERIFY(passwordIs(clerk, "boss pw"));

        // The owner's connection is not bound.
        TestDb::TPgClient owner(FPg.OwnerConnInfo());
        // The same call that boss's role was refused goes through on the owner's connection.
        QVERIFY2(owner.Rows("SELECT nv_role_disable('" + west + "')"), qPrintable(owner.Error()));
        QCOMPARE(roleRow(west, QStringLiteral("rolcanlogin")), QStringLiteral("f"));
    }

    // A connection that may not change roles is told so before anything is written.
    void connectionWithoutRoleRightsIsTold()
    {
        Messages::TTestScope scope;
        // The nvt_ prefix keeps this role apart from the nv_ and nvg_ names the program manages.
        const QString plain = QStringLiteral("nvt_plain_%1").arg(QCoreApplication::applicationPid());
        FRoles << plain;
        TestDb::TPgClient owner(FPg.OwnerConnInfo());
        QVERIFY(server(QStringLiteral("CREATE ROLE %1 LOGIN").arg(plain)).isEmpty());
        // Rights on every table and sequence let the program connect and log in as this role, but
        // give it no right to change roles.
        QVERIFY2(owner.Rows(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO %1; "
                                           "GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO %1")
                                .arg(plain)),
                 qPrintable(owner.Error()));
        TestDb::TSession s;
        QVERIFY2(s.Data.Connect(TConnectionParams::Postgres(FPg.ConnInfoOf(plain))), qPrintable(s.Data.LastError()));
        QVERIFY2(s.LogIn(), qPrintable(s.Error));
        const QString dan = login(QStringLiteral("dan"));
        TUserAccounts accounts(&s.Data);
        accounts.HashIterations = 1000;
        const TInfoEditResult r = accounts.Add({dan, QStringLiteral("丹"), "70", "0.001", "pw"});
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        // The refusal names the connecting role, so the user learns which login lacks the role
        // rights.
        QVERIFY2(r.Message.contains(plain) && r.Message.contains(QStringLiteral("无权更改这些角色")),
                 qPrintable(r.Message));
        QCOMPARE(rows("select count(*) from emp_info where emp_code='" + dan + "'"), 0);
        QVERIFY(!hasRole(dan));
        s.Data.Disconnect();
        // The grants are revoked before cleanup, because PostgreSQL refuses to drop a role that
        // still holds privileges.
        owner.Rows(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1; "
                                  "REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM %1")
                       .arg(plain));
    }

    // The rights window: a group's grants follow its rights; a new group gets its role;
    // a deleted group takes its users' roles and its own along.
    void rightsWindowKeepsTheGroupRole()
    {
        Messages::TTestScope scope;
        // This checks the group role's own privilege on table cm, as the server sees it.
        const auto may = [this](int group, const char* privilege) {
            return server(QStringLiteral("SELECT has_table_privilege('nvg_%1', 'cm', '%2')").arg(group).arg(privilege))
                == QLatin1String("t");
        };
        TRightsGroups g(&FSession.Data);
        QVERIFY(g.Open());
        QVERIFY(g.Groups()->Locate(QStringLiteral("titlegroup_code"), 71));
        // From initTestCase, group 71 has SYS.QUE.CM and SYS.ADD.CM, so it may insert but not
        // update.
        QVERIFY(may(71, "INSERT"));
        QVERIFY(!may(71, "UPDATE"));
        // After saving query and modify rights, UPDATE is granted and INSERT is revoked: the
        // grants follow the saved set exactly.
        QVERIFY(g.SaveRights({"SYS.QUE.CM", "SYS.MOD.CM"}));
        QVERIFY(may(71, "UPDATE"));
        QVERIFY(!may(71, "INSERT"));

        QVERIFY(g.AddGroup(g.CurrentRights()));
        QVERIFY(g.Groups()->SetValue(QStringLiteral("titlegroup_name"), QStringLiteral("收银员")));
        QVERIFY(g.SaveRights({"SYS.QUE.CM", "SYS.DEL.CM"}));
        // The program chooses the new group's code; it is read back here so the group's role can
        // be queued for dropping.
        const int added = g.Groups()->Value(QStringLiteral("titlegroup_code")).toInt();
        FRoles << QStringLiteral("nvg_%1").arg(added);
        QVERIFY(may(added, "DELETE"));

        TUserAccounts accounts(&FSession.Data);
        accounts.HashIterations = 1000;
        const QString eve = login(QStringLiteral("eve"));
        const QString fay = login(QStringLiteral("fay"));
        for (const QString& name : {eve, fay})
            QCOMPARE(accounts.Add({name, name, QString::number(added), "0.001", "pw"}).Step, TInfoEditResult::Saved);
        QVERIFY(memberOf(eve, added));
        QVERIFY(g.Groups()->Locate(QStringLiteral("titlegroup_code"), added));
        // This answers Yes to the confirmation DeleteGroup asks for before it deletes a group that
        // has users.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QVERIFY2(g.DeleteGroup(), qPrintable(g.LastError()));
        // Deleting the group took both of its users' roles with it, then the group's own role.
        QVERIFY(!hasRole(eve));
        QVERIFY(!hasRole(fay));
        QCOMPARE(server(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'nvg_%1'").arg(added)),
                 QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestServerRoleAccounts)
#include "tst_serverroleaccounts.moc"
