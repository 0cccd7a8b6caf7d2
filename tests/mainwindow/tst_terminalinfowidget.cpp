/*
 * Drives the terminal-information page against a PostgreSQL server and checks the server side of
 * each user save. It looks at the SCRAM verifier in pg_authid and at membership in the group role.
 * It also checks refusals for a role the program does not manage, for login names with control
 * characters or a backslash, and for a branch administrator acting above his region. Roles met
 * along the way are collected in FRoles and dropped when the suite ends. Each refusal is checked
 * three ways: the shown message, an unchanged emp_info and a data set still in insert state.
 */
#include "TestDb.h"
#include "TestPgRoles.h"
#include "TestSession.h"

#include "admin/ServerRoleAccounts.h"
#include "admin/UserAccounts.h"
#include "admin/UserBounds.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/ServerRoles.h"
#include "mainwindow/MainPresenter.h"
#include "mainwindow/TerminalInfoWidget.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

// The users of the terminal-information page on a server whose database keeps a role
// per user: a new user, a new password and a refused role change, looked at from the
// server. PostgreSQL only: skipped without NORVALE_TEST_PG.
class TestTerminalInfoWidget : public QObject {
    Q_OBJECT

    TestDb::TOwnedPgDatabase FPg;
    // The session opened on FPg's database in initTestCase and shared by the tests;
    // hostileLoginNamesAreRefused opens its own for each engine row.
    TestDb::TSession FSession;
    // Server role names to drop in cleanupTestCase; names are added before the role is made, so
    // roles created by a test that stops midway are still dropped.
    QStringList FRoles;

    // Appends the process id so repeated runs against one server use distinct logins, e.g. "gina"
    // in process 4321 gives "gina4321", and records the matching role for cleanup.
    QString login(const QString& base)
    {
        const QString name = base + QString::number(QCoreApplication::applicationPid());
        FRoles << TServerRoles::RoleName(name);
        return name;
    }
    // Reads the password verifier the server stores for the role of login, through the
    // administrator connection, to check which password the server holds.
    QString verifierOf(const QString& login)
    {
        return FPg.AdminValue(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = '%1'")
                                  .arg(TServerRoles::RoleName(login)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sets up FPg and FSession; as the class comment says, the suite is skipped without
        // NORVALE_TEST_PG.
        TESTDB_START_PG(FPg, FSession);
        // Title group 70 with the right SYS.QUE.CM is the group new users join below; its server
        // role nvg_70 is listed for cleanup.
        QVERIFY(FSession.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values (70, '店员')"));
        QVERIFY(FSession.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (70, 'SYS.QUE.CM')"));
        FRoles << QStringLiteral("nvg_70");
        QString error;
        // Installs the server roles the program manages; usersKeepTheirRoles then expects nvg_70
        // to be a role gina can be a member of.
        QVERIFY2(TServerRoles::Install(FSession.Data.adocMain(), nullptr, &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        // Drops only when an administrator connection was set up.
        if (!FPg.AdminConnInfo.isEmpty())
            FPg.Drop(FRoles);
    }

    void usersKeepTheirRoles()
    {
        Messages::TTestScope scope;
        TMainPresenter presenter(&FSession.Data);
        TTerminalInfoWidget page(&FSession.Data, &presenter);
        // Users are shown and added in region 0.001.
        page.ShowRegion(QStringLiteral("0.001"));
        TDataSet* users = page.Users();
        // Adds a row, fills code, name and title group 70, then types the password and saves. The
        // comma operator sets the text before SaveUser runs, and && stops at the first step that
        // fails.
        const auto add = [&](const QString& name, const QString& password) {
            return page.AddUser() && users->SetValue(QStringLiteral("emp_code"), name)
                && users->SetValue(QStringLiteral("emp_name"), name)
                && users->SetValue(QStringLiteral("emp_titlegroupcode"), 70)
                && (page.PasswordEdit()->setText(password), page.SaveUser());
        };
        const QString gina = login(QStringLiteral("gina"));
        QVERIFY(add(gina, QStringLiteral("gina pw")));
        // The server now holds a verifier for the typed password, and the user's role is a member
        // of nvg_70, which pg_has_role reports as 't'.
        QVERIFY(TestDb::ScramVerifierMatches(verifierOf(gina), QStringLiteral("gina pw")));
        QCOMPARE(FPg.AdminValue(QStringLiteral("SELECT pg_has_role('%1', 'nvg_70', 'MEMBER')")
                                    .arg(TServerRoles::RoleName(gina))),
                 QStringLiteral("t"));

        // A password typed for an existing user.
        QVERIFY(users->Locate(QStringLiteral("emp_code"), gina));
        // Saving with a new password on an existing row replaces the verifier on the server, as
        // the next check proves.
        page.PasswordEdit()->setText(QStringLiteral("gina new"));
        QVERIFY(page.SaveUser());
        QVERIFY(TestDb::ScramVerifierMatches(verifierOf(gina), QStringLiteral("gina new")));

        // A role of that name the program does not manage: no row, the typing stays.
        const QString hal = login(QStringLiteral("hal"));
        // The role exists before the user is added, with NOLOGIN and CREATEDB, so the add below is
        // expected to fail with TServerRoleAccounts::NotSavedText.
        FPg.AdminValue(QStringLiteral("CREATE ROLE %1 NOLOGIN CREATEDB").arg(TServerRoles::RoleName(hal)));
        QVERIFY(!add(hal, QStringLiteral("hal pw")));
        QVERIFY(!Messages::Shown().isEmpty());
        QVERIFY2(Messages::Shown().last().Text.startsWith(TServerRoleAccounts::NotSavedText()),
                 qPrintable(Messages::Shown().last().Text));
        QCOMPARE(FSession.Scalar("select count(*) from emp_info where emp_code='" + hal + "'").toInt(), 0);
        QCOMPARE(users->State(), TDataSet::dsInsert);
        QCOMPARE(users->AsString(QStringLiteral("emp_code")), hal);
        QCOMPARE(page.PasswordEdit()->text(), QStringLiteral("hal pw"));
    }

    // A login name the server could not make a role of is refused on the page as in the
    // users window, on both engines, and nothing is written.
    void hostileLoginNamesAreRefused_data()
    {
        // Each hostile name is tried on every engine TestDb::Engines() gives; the row names carry
        // the engine, so a failure shows which one.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s line break", qPrintable(engine)) << engine << QStringLiteral("ivy\n2026-01-01 ok");
            QTest::addRow("%s escape", qPrintable(engine)) << engine << QStringLiteral("ivy\x1b[2J");
            QTest::addRow("%s backslash", qPrintable(engine)) << engine << QStringLiteral("ivy\\x");
        }
    }
    void hostileLoginNamesAreRefused()
    {
        QFETCH(QString, name);
        Messages::TTestScope scope;
        TestDb::TSession session;
        // Opens on the engine of the current data row, independent of FSession.
        QVERIFY2(session.Open(TestDb::CurrentEngine()), qPrintable(session.Error));
        // Title group 71 exists, so the login name is left as the only reason for the refusal.
        QVERIFY(session.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values (71, '店员')"));
        TMainPresenter presenter(&session.Data);
        TTerminalInfoWidget page(&session.Data, &presenter);
        page.ShowRegion(QStringLiteral("0.001"));
        TDataSet* users = page.Users();
        // Counting first lets the later comparison hold however many users the database starts
        // with.
        const int before = session.Scalar("select count(*) from emp_info").toInt();
        QVERIFY(page.AddUser());
        QVERIFY(users->SetValue(QStringLiteral("emp_code"), name));
        QVERIFY(users->SetValue(QStringLiteral("emp_name"), QStringLiteral("艾维")));
        QVERIFY(users->SetValue(QStringLiteral("emp_titlegroupcode"), 71));
        page.PasswordEdit()->setText(QStringLiteral("ivy pw"));
        QVERIFY(!page.SaveUser());
        QCOMPARE(session.Scalar("select count(*) from emp_info").toInt(), before);
        QCOMPARE(users->State(), TDataSet::dsInsert);
        QVERIFY(!Messages::Shown().isEmpty());
        QVERIFY2(Messages::Shown().last().Text.contains(QStringLiteral("登录名不能含有")),
                 qPrintable(Messages::Shown().last().Text));
    }

    // The page keeps an administrator's bounds: the administrator of a branch, on his own
    // role, shown the head office's users, gives manager no password and adds nobody
    // there; in his branch he adds users.
    void branchAdministratorBounds()
    {
        Messages::TTestScope scope;
        // The branch administrator's login; his group 74 gets SYS.OTHER.ADM and SYS.QUE.CM, and
        // his region is the new branch 0.001.001 under 0.001.
        const QString boss = login(QStringLiteral("tboss"));
        FRoles << QStringLiteral("nvg_74");
        QVERIFY(FSession.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) "
                              "values ('0.001.001', '0.001', '东区')"));
        QVERIFY(FSession.Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values (74, '分店管理员')"));
        QVERIFY(FSession.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) "
                              "values (74, 'SYS.OTHER.ADM'), (74, 'SYS.QUE.CM')"));
        TUserAccounts manager(&FSession.Data);
        manager.HashIterations = 1000;
        // TUserAccounts creates boss directly, outside the page, with group 74, region 0.001.001
        // and the password "boss pw".
        QCOMPARE(manager.Add({boss, boss, "74", "0.001.001", "boss pw"}).Step, TInfoEditResult::Saved);

        TestDb::TSession s;
        // This second session connects as boss's own server role and logs in as boss, so the
        // server applies his role's rights rather than those of FSession.
        QVERIFY2(s.Data.Connect(FPg.AsRole(TServerRoles::RoleName(boss))), qPrintable(s.Data.LastError()));
        QVERIFY2(s.LogIn(boss, "boss pw"), qPrintable(s.Error));
        // Joins manager's stored program password with his server verifier, so a change to either
        // differs from managerBefore.
        const auto stored = [this] {
            return FSession.Scalar("select emp_pwd from emp_info where emp_code='manager'").toString()
                + verifierOf(QStringLiteral("manager"));
        };
        const QString managerBefore = stored();
        {
            TMainPresenter presenter(&s.Data);
            TTerminalInfoWidget page(&s.Data, &presenter);
            page.ShowRegion(QStringLiteral("0.001"));
            TDataSet* users = page.Users();
            QVERIFY(users->Locate(QStringLiteral("emp_code"), QStringLiteral("manager")));
            page.PasswordEdit()->setText(QStringLiteral("mine"));
            // boss may not give manager a password: the save fails with
            // TUserBounds::ManagerOnlyText, and neither stored value changes.
            QVERIFY(!page.SaveUser());
            QVERIFY(!Messages::Shown().isEmpty());
            QCOMPARE(Messages::Shown().last().Text, TUserBounds::ManagerOnlyText());
            QCOMPARE(stored(), managerBefore);

            const QString ivy = login(QStringLiteral("ivy"));
            const auto add = [&](const QString& name) {
                return page.AddUser() && users->SetValue(QStringLiteral("emp_code"), name)
                    && users->SetValue(QStringLiteral("emp_name"), name)
                    && users->SetValue(QStringLiteral("emp_titlegroupcode"), 70)
                    && (page.PasswordEdit()->setText(QStringLiteral("ivy pw")), page.SaveUser());
            };
            // Region 0.001 lies above boss's branch, so adding ivy there is refused and nothing is
            // written; Cancel then leaves insert state before the page changes region.
            QVERIFY(!add(ivy));
            QVERIFY2(Messages::Shown().last().Text.contains(QStringLiteral("只能把用户放在本地区及下级地区")),
                     qPrintable(Messages::Shown().last().Text));
            QCOMPARE(FSession.Scalar("select count(*) from emp_info where emp_code='" + ivy + "'").toInt(), 0);
            users->Cancel();

            page.ShowRegion(QStringLiteral("0.001.001"));
            // In his own branch the same add succeeds: the row gets emp_deptcode 0.001.001, and
            // the server holds a verifier for "ivy pw".
            QVERIFY(add(ivy));
            QCOMPARE(FSession.Scalar("select emp_deptcode from emp_info where emp_code='" + ivy + "'").toString(),
                     QStringLiteral("0.001.001"));
            QVERIFY(TestDb::ScramVerifierMatches(verifierOf(ivy), QStringLiteral("ivy pw")));
        }
        // Runs after the closing block has destroyed the page and presenter, which use s.Data.
        s.Data.Disconnect();
    }
};

QTEST_MAIN(TestTerminalInfoWidget)
#include "tst_terminalinfowidget.moc"
