/*
 * Checks that a PostgreSQL installation enforces each user's rights and customer scope on the
 * server, through per-user and per-group roles. initTestCase seeds groups, customers, detail rows
 * and users, then installs the roles over the owner's connection. Each test then connects either
 * as a user's own role through TPgClient, or through the program's login and order classes, and
 * compares what the server allows with what the program's rules give. Tests that add rights,
 * groups or users remove them again, so later tests still start from the seeded state. Qt runs the
 * slots in declaration order.
 */
#include "core/ConnectionParams.h"
#include "core/DatabaseErrorText.h"
#include "core/Login.h"
#include "core/ServerRoles.h"
#include "core/PasswordHash.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/Startup.h"
#include "core/TransactionGuard.h"
#include "sales/OrderBook.h"
#include "CliServerRolesCommand.h"
#include "TestCli.h"
#include "TestDb.h"
#include "TestPgRoles.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// The database enforces each user's rights on a server installation. The users below
// connect with libpq itself, as any PostgreSQL client would, not through the program.
// PostgreSQL only: skipped without NORVALE_TEST_PG.

namespace {

using TestDb::TPgClient;

// One seeded user: Login becomes emp_code and emp_name, Region becomes emp_deptcode, and Group is
// the title group. The four Pid values go into emp_info's pid1..pid4 and are also passed to the
// program's scope filter.
struct TTestUser {
    QString Login;
    QString Region;
    int Group;
    QString Pid1, Pid2, Pid3, Pid4;
};

// Group 1 is the seed's 管理员 (every right and SYS); 2 reads customers and family
// members and adds family members; 3 is 2 with SYS.OTHER.DOWN.
const QList<TTestUser> kUsers = {
    {QStringLiteral("clerk"), QStringLiteral("0.001.0001"), 2, {}, {}, {}, {}},
    {QStringLiteral("downer"), QStringLiteral("0.001.0001"), 3, {}, {}, {}, {}},
    {QStringLiteral("boss"), QStringLiteral("0.001"), 1, {}, {}, {}, {}},
    {QStringLiteral("ranged"), QStringLiteral("0.001"), 3, QStringLiteral("001002"), QStringLiteral("001005"), {}, {}},
    {QStringLiteral("tworanges"), QStringLiteral("0.001"), 3, QStringLiteral("001001"), QStringLiteral("001002"),
     QStringLiteral("001004"), QStringLiteral("001006")},
    {QStringLiteral("badrange"), QStringLiteral("0.001"), 3, QStringLiteral("001005"), QStringLiteral("001002"),
     QStringLiteral("001006"), QStringLiteral("001003")},
    {QStringLiteral("noregion"), QString(), 3, {}, {}, {}, {}},
    {QStringLiteral("below"), QStringLiteral("0.001.0001"), 3, {}, QStringLiteral("001004"), {}, {}},
    {QStringLiteral("crossed"), QStringLiteral("0.001"), 3, QStringLiteral("001004"), QStringLiteral("001007"),
     QStringLiteral("001001"), QStringLiteral("001003")},
};

}  // namespace

// Test case for server roles. The private helpers and the TOwnedPgDatabase member are shared by
// all slots. FPg.OwnerDb is the owner's connection, which sees every row and is used for fixtures
// and for checks.
class TestServerRoles : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the slots below. Every later test depends on its fixture rows and on the
    // roles it installs.
    void initTestCase();
    void cleanupTestCase();
    void scopeIsTheProgramsFilter_data();
    void scopeIsTheProgramsFilter();
    void setRoleKeepsTheScope();
    void limitedUserIsRefused_data();
    void limitedUserIsRefused();
    void limitedUserMay();
    void groupGrantsFollowRightsInTheCallersTransaction();
    void stockAndPriceGrantsFollowTheirRights();
    void orderRightLetsAClerkWorkOrders();
    void orderRightIsRefusedWithoutIt();
    void groupWrittenDirectlyGetsItsRoleWithItsFirstUser();
    void administratorManagesRolesThroughTheFunctions();
    void roleFunctionsRefuseOtherRolesAndClearText();
    void onlyTheOwnerInstalls();
    void commandSetsUp_data();
    void commandSetsUp();
    void userLogsInWithHisOwnRole();
    void sessionOfAUsersRoleIsThatUser();
    void sharedLoginGivesANewRoleItsFirstPassword();

private:
    // `data` connected under the user's own role and logged in there.
    bool loginAs(TQData* data, const QString& login);
    // A user of group 2 in 0.001.0001 whose role must give its password (SCRAM) when it
    // connects; `password` empty: a role without one. The role goes at the end.
    bool addPasswordUser(const QString& login, const QString& storedPassword, const QString& rolePassword);
    // Drops the role with IF EXISTS before deleting the emp_info row, so it can also clean up
    // after addPasswordUser stopped partway.
    void dropPasswordUser(const QString& login);
    // A login service on the owner's shared connection or on its own per-user connects.
    QString connInfoWithPassword(const QString& login, const QString& password) const
    {
        // The password is quoted with QuoteConnInfoValue because the test passwords contain
        // spaces, for example "first pw", which an unquoted libpq value would split.
        return userConnInfo(login) + QStringLiteral(" password=") + QuoteConnInfoValue(password);
    }
    // A connection string for the user's own role with no password. TServerRoles::RoleName maps
    // the login to the role, so "clerk" connects as nv_clerk.
    QString userConnInfo(const QString& login) const { return FPg.ConnInfoOf(TServerRoles::RoleName(login)); }
    QString FDbName;
    QString FOwner;
    // Stays empty until the database has started. cleanupTestCase uses that to tell whether there
    // is anything to drop.
    QString FAdminConnInfo;  // a superuser's, for set-up and clean-up only
    // Owns the test database and provides the owner connection OwnerDb, the owner and admin
    // connection strings, and ConnInfoOf for any role.
    TestDb::TOwnedPgDatabase FPg;
};

void TestServerRoles::initTestCase()
{
    TESTDB_START_PG(FPg);
    // The CLI command is registered here so that commandSetsUp can reach "server-roles" through
    // TestDb::RunCli.
    TCliServerRolesCommand::Register();
    FAdminConnInfo = FPg.AdminConnInfo;
    FDbName = FPg.DbName;
    FOwner = FPg.Owner;

    QString error;
    QSqlQuery q(FPg.OwnerDb);
    // Six customers spread over three areas: 0.001.0001 holds 001001 and 001004; 0.001.0001.0001
    // holds 001002 and 001006; 0.001.0002 holds 001003 and 001005. The t_familymember and gm rows
    // are copied from cm, one per customer with the same id, so a scoped detail table should list
    // exactly the same ids as cm.
    QStringList fixture = {
        QStringLiteral("INSERT INTO titlegroup_info (titlegroup_code, titlegroup_name) VALUES (2, '店员'), (3, '主管')"),
        QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES (2, 'SYS.QUE.CM'), "
                       "(2, 'SYS.QUE.FAMILYMEMBER'), (2, 'SYS.ADD.FAMILYMEMBER'), (3, 'SYS.QUE.CM'), "
                       "(3, 'SYS.QUE.FAMILYMEMBER'), (3, 'SYS.OTHER.DOWN')"),
        QStringLiteral("INSERT INTO cm (cm_areaname, cm_id, cm_name) VALUES ('0.001.0001', '001001', 'a'), "
                       "('0.001.0001.0001', '001002', 'b'), ('0.001.0002', '001003', 'c'), "
                       "('0.001.0001', '001004', 'd'), ('0.001.0002', '001005', 'e'), ('0.001.0001.0001', '001006', 'f')"),
        QStringLiteral("INSERT INTO t_familymember (fcm_areaname, fcm_id, fname) "
                       "SELECT cm_areaname, cm_id, 'of ' || cm_id FROM cm"),
        QStringLiteral("INSERT INTO gm (fcm_areaname, fcm_id, fboug1) SELECT cm_areaname, cm_id, 'x' FROM cm"),
    };
    // Every seeded user gets the same fixed emp_pwd text. These users never log in by password
    // here; they connect as their roles.
    for (const TTestUser& u : kUsers)
        fixture << QStringLiteral("INSERT INTO emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode, "
                                  "pid1, pid2, pid3, pid4) VALUES (%1, %1, 'pbkdf2-secret-hash', %2, %3, %4, %5, %6, %7)")
                       .arg(SqlText::Quoted(u.Login), SqlText::Quoted(u.Region), QString::number(u.Group), SqlText::Quoted(u.Pid1),
                            SqlText::Quoted(u.Pid2), SqlText::Quoted(u.Pid3), SqlText::Quoted(u.Pid4));
    // The statement is appended to the error text so that a failing fixture row can be found.
    for (const QString& sql : fixture)
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + sql));

    int made = -1;
    QVERIFY2(TServerRoles::Install(FPg.OwnerDb, &made, &error), qPrintable(error));
    QVERIFY(made >= 0);
    QVERIFY(TServerRoles::IsInstalled(FPg.OwnerDb));
    // Again: refreshes, makes nothing new.
    QVERIFY2(TServerRoles::Install(FPg.OwnerDb, &made, &error), qPrintable(error));
    // A second Install finds every group and user role already present, so the count it reports
    // must be 0.
    QCOMPARE(made, 0);
}

void TestServerRoles::cleanupTestCase()
{
    // If the start skipped or failed before the admin connection string was recorded, there are no
    // roles to drop.
    if (FAdminConnInfo.isEmpty())
        return;
    // The users' roles belong to the server: they go too.
    QStringList roles;
    for (const TTestUser& u : kUsers)
        roles << TServerRoles::RoleName(u.Login);
    // Roles live in the cluster, not in the database, so they are dropped by name alongside the
    // database.
    FPg.Drop(roles);
}

void TestServerRoles::scopeIsTheProgramsFilter_data()
{
    // One data row per seeded user, named after the login and passing its index into kUsers.
    QTest::addColumn<int>("user");
    for (int i = 0; i < kUsers.size(); ++i)
        QTest::newRow(qPrintable(kUsers[i].Login)) << i;
}

// Every user sees exactly the customers the program's own filter gives him, and the
// detail rows of those customers only.
void TestServerRoles::scopeIsTheProgramsFilter()
{
    // The scope input is built as the program would build it: HasDown comes from group 3, which
    // holds SYS.OTHER.DOWN, and HasSys from group 1.
    QFETCH(int, user);
    const TTestUser& u = kUsers[user];
    TScopeInput input;
    input.UserRegion = u.Region;
    input.Pid1 = u.Pid1;
    input.Pid2 = u.Pid2;
    input.Pid3 = u.Pid3;
    input.Pid4 = u.Pid4;
    input.HasDown = u.Group == 3;
    input.HasSys = u.Group == 1;
    QString filter;
    const bool usable = TLoginService::BuildScopeFilter(input, &filter);
    QStringList expected;
    // The filter runs on the owner's connection, which sees every customer, so the result is the
    // program's own answer. When BuildScopeFilter reports the filter unusable, the expected list
    // stays empty: that user must see no customers.
    if (usable) {
        QSqlQuery q(FPg.OwnerDb);
        QVERIFY(q.exec(QStringLiteral("SELECT cm_id FROM cm WHERE ") + filter + QStringLiteral(" ORDER BY cm_id")));
        while (q.next())
            expected << q.value(0).toString();
    }
    QVERIFY(usable || expected.isEmpty());

    // This connection runs as the user's own role, so only row security limits what the SELECT
    // returns.
    TPgClient c(userConnInfo(u.Login));
    QVERIFY2(c.Ok(), qPrintable(c.Error()));
    QStringList seen;
    QVERIFY(c.Rows(QStringLiteral("SELECT cm_id FROM cm ORDER BY cm_id"), &seen));
    QCOMPARE(seen, expected);
    // The same list is expected again because each customer has exactly one family member row with
    // the same id.
    QVERIFY(c.Rows(QStringLiteral("SELECT fcm_id FROM t_familymember ORDER BY fcm_id"), &seen));
    QCOMPARE(seen, expected);
    // Only group 1 users are checked against gm. For the others the fixture rights give no gm read
    // at all.
    if (u.Group == 1) {  // the administrators read the sales lines, within the scope too
        QVERIFY(c.Rows(QStringLiteral("SELECT fcm_id FROM gm ORDER BY fcm_id"), &seen));
        QCOMPARE(seen, expected);
    }
}

// A group role reached by SET ROLE is still the user's session: same scope.
void TestServerRoles::setRoleKeepsTheScope()
{
    // The clerk is group 2 without SYS.OTHER.DOWN, in region 0.001.0001. Only 001001 and 001004
    // sit exactly in that area; 001002 and 001006 are one level below it.
    TPgClient c(userConnInfo(QStringLiteral("clerk")));
    QVERIFY2(c.Ok(), qPrintable(c.Error()));
    QStringList seen;
    // Switches the session to the group role nvg_2. The scope must still follow the logged-in
    // user, not the role now current.
    QVERIFY(c.Rows(QStringLiteral("SET ROLE nvg_2")));
    QVERIFY(c.Rows(QStringLiteral("SELECT cm_id FROM cm ORDER BY cm_id"), &seen));
    QCOMPARE(seen, (QStringList{QStringLiteral("001001"), QStringLiteral("001004")}));
}

void TestServerRoles::limitedUserIsRefused_data()
{
    // Every row below must be refused for the clerk: reading password hashes, writing the users,
    // the log, groups or catalogue, role management, creating objects, writes his rights do not
    // cover, and turning off row security.
    QTest::addColumn<QString>("sql");
    QTest::newRow("password hashes") << QStringLiteral("SELECT emp_pwd FROM emp_info");
    QTest::newRow("every column of the users") << QStringLiteral("SELECT * FROM emp_info");
    QTest::newRow("change a user") << QStringLiteral("UPDATE emp_info SET emp_deptcode = '0.001'");
    QTest::newRow("read the log") << QStringLiteral("SELECT * FROM syslog");
    QTest::newRow("change the log") << QStringLiteral("UPDATE syslog SET foperation = ''");
    QTest::newRow("empty the log") << QStringLiteral("DELETE FROM syslog");
    QTest::newRow("give his group a right")
        << QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES (2, 'SYS')");
    QTest::newRow("change the catalogue") << QStringLiteral("UPDATE rights_info SET rights_name = ''");
    QTest::newRow("change the groups") << QStringLiteral("DELETE FROM titlegroup_info");
    // Membership in nvg_admins is not granted to group 2, and the clerk has no means to grant it
    // to himself.
    QTest::newRow("join the administrators") << QStringLiteral("GRANT nvg_admins TO nv_clerk");
    QTest::newRow("role attributes") << QStringLiteral("ALTER ROLE nv_clerk CREATEROLE");
    // The nv_role_* and nv_sync_* functions are meant for administrators. A group 2 role must not
    // be able to call them.
    QTest::newRow("make a role") << QStringLiteral("SELECT nv_role_create('mole', NULL)");
    QTest::newRow("set a password") << QStringLiteral(
        "SELECT nv_role_password('boss', 'SCRAM-SHA-256$4096:c2FsdA==$c3RvcmVk:c2VydmVy')");
    QTest::newRow("sync his group") << QStringLiteral("SELECT nv_sync_group(2)");
    QTest::newRow("sync everyone") << QStringLiteral("SELECT nv_sync_all()");
    QTest::newRow("a table of his own") << QStringLiteral("CREATE TABLE mine (x int)");
    QTest::newRow("change a customer without the right") << QStringLiteral("UPDATE cm SET cm_name = 'x'");
    // The clerk's area is 0.001.0001. This row names 0.001.0002, so the insert must be refused
    // even though he holds SYS.ADD.FAMILYMEMBER.
    QTest::newRow("a family member outside his region")
        << QStringLiteral("INSERT INTO t_familymember (fcm_areaname, fcm_id, fname) VALUES ('0.001.0002', '001003', 'x')");
    QTest::newRow("goods in without the stock right")
        << QStringLiteral("INSERT INTO storein (fk_productcode, inqty) VALUES ('x', 1)");
    QTest::newRow("a stock count without the stock right") << QStringLiteral("UPDATE stock SET nowstock = 0");
    QTest::newRow("a price without the product right")
        << QStringLiteral("INSERT INTO dept_itemset (dept_code, item_id, price) VALUES ('0.001.0001', 1, 1)");
    QTest::newRow("forget the prices without the product right") << QStringLiteral("DELETE FROM dept_itemset");
    QTest::newRow("an order number without the order right") << QStringLiteral("SELECT func_getnextbilid()");
    QTest::newRow("an order without the order right")
        << QStringLiteral("INSERT INTO bill (fcm_areaname, fcm_id, billid) VALUES ('0.001.0001', '001001', 99)");
    // The scope is enforced by a policy named nv_scope. Only its owner may drop it or switch row
    // security off.
    QTest::newRow("drop the policy") << QStringLiteral("DROP POLICY nv_scope ON cm");
    QTest::newRow("switch row security off") << QStringLiteral("ALTER TABLE cm DISABLE ROW LEVEL SECURITY");
}

void TestServerRoles::limitedUserIsRefused()
{
    QFETCH(QString, sql);
    TPgClient c(userConnInfo(QStringLiteral("clerk")));
    QVERIFY2(c.Ok(), qPrintable(c.Error()));
    // The test passes only when Rows returns false, meaning the server refused the statement.
    QVERIFY2(!c.Rows(sql), qPrintable(sql));
}

void TestServerRoles::limitedUserMay()
{
    TPgClient c(userConnInfo(QStringLiteral("clerk")));
    QVERIFY2(c.Ok(), qPrintable(c.Error()));
    QStringList rows;
    // The clerk can select emp_code, but the rows are filtered down to his own.
    QVERIFY(c.Rows(QStringLiteral("SELECT emp_code FROM emp_info"), &rows));
    QCOMPARE(rows, QStringList{QStringLiteral("clerk")});
    // Writing his own log line is allowed, even though every read, update and delete on syslog is
    // refused.
    QVERIFY(c.Rows(QStringLiteral("INSERT INTO syslog (floginname, foperation) VALUES ('clerk', 'login')")));
    QVERIFY(c.Rows(QStringLiteral(
        "INSERT INTO t_familymember (fcm_areaname, fcm_id, fname) VALUES ('0.001.0001', '001001', 'new')")));
    QVERIFY(c.Rows(QStringLiteral("SELECT rights_code FROM titlegroup_rights WHERE titlegroup_code = 2"), &rows));
    // Three rows: the three rights the fixture gave group 2. The group tables stay readable so the
    // program can load rights.
    QCOMPARE(rows.size(), 3);
    // Granting what he has no grant option for gives nothing (PostgreSQL only warns).
    c.Rows(QStringLiteral("GRANT UPDATE ON cm TO nv_clerk"));
    c.Rows(QStringLiteral("SET ROLE nvg_2; GRANT UPDATE, DELETE ON cm, emp_info TO nvg_2, nv_clerk; RESET ROLE"));
    // With two arguments, has_table_privilege checks the current user, here nv_clerk. A single "f"
    // means none of the three privileges was gained.
    QVERIFY(c.Rows(QStringLiteral("SELECT has_table_privilege('cm', 'UPDATE') OR has_table_privilege('cm', 'DELETE') "
                                  "OR has_column_privilege('emp_info', 'emp_pwd', 'SELECT')"),
                   &rows));
    QCOMPARE(rows, QStringList{QStringLiteral("f")});
}

void TestServerRoles::groupGrantsFollowRightsInTheCallersTransaction()
{
    // Queries FPg.OwnerDb, the same connection the guard holds, so inside the transaction it sees
    // the grant that SyncGroup has not yet committed.
    const auto mayUpdate = [this] {
        QSqlQuery q(FPg.OwnerDb);
        return q.exec(QStringLiteral("SELECT has_table_privilege('nvg_2', 'cm', 'UPDATE')")) && q.next()
            && q.value(0).toBool();
    };
    QString error;
    QVERIFY(!mayUpdate());
    {
        TTransactionGuard guard(FPg.OwnerDb);
        QVERIFY(guard.Begun());
        QSqlQuery q(FPg.OwnerDb);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES (2, 'SYS.MOD.CM')")));
        // SyncGroup turns group 2's rights into grants on nvg_2. With SYS.MOD.CM added, nvg_2
        // gains UPDATE on cm.
        QVERIFY2(TServerRoles::SyncGroup(FPg.OwnerDb, 2, &error), qPrintable(error));
        QVERIFY(mayUpdate());
        // PostgreSQL grants are transactional, so rolling back removes both the new right row and
        // the grant that SyncGroup made.
        guard.Rollback();
    }
    QVERIFY(!mayUpdate());
    {
        TTransactionGuard guard(FPg.OwnerDb);
        QSqlQuery q(FPg.OwnerDb);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES (2, 'SYS.MOD.CM')")));
        QVERIFY2(TServerRoles::SyncGroup(FPg.OwnerDb, 2, &error), qPrintable(error));
        // Committing keeps both the right and the grant. The clerk's next connection inherits
        // UPDATE through nvg_2.
        QVERIFY(guard.Commit());
    }
    QVERIFY(mayUpdate());
    // Now the clerk changes the customers of his region, and only those.
    TPgClient c(userConnInfo(QStringLiteral("clerk")));
    QStringList rows;
    QVERIFY(c.Rows(QStringLiteral("UPDATE cm SET cm_name = cm_name || '!' RETURNING cm_id"), &rows));
    // Two rows, 001001 and 001004: the update reaches only his scope even without a WHERE clause.
    QCOMPARE(rows.size(), 2);
    // The new area 0.001.0002 would move 001001 out of his scope, so the server refuses the
    // changed row.
    QVERIFY(!c.Rows(QStringLiteral("UPDATE cm SET cm_areaname = '0.001.0002' WHERE cm_id = '001001'")));

    QSqlQuery q(FPg.OwnerDb);
    QVERIFY(q.exec(QStringLiteral("DELETE FROM titlegroup_rights WHERE titlegroup_code = 2 AND rights_code = 'SYS.MOD.CM'")));
    // Removing the right and syncing again takes the grant back, returning to the state the
    // earlier tests assumed.
    QVERIFY2(TServerRoles::SyncGroup(FPg.OwnerDb, 2, &error), qPrintable(error));
    QVERIFY(!mayUpdate());

    // A new group gets its role, a removed one loses it.
    const auto roleCount = [this] {
        QSqlQuery q(FPg.OwnerDb);
        return q.exec(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'nvg_4'")) && q.next()
            ? q.value(0).toInt() : -1;
    };
    QVERIFY(q.exec(QStringLiteral("INSERT INTO titlegroup_info (titlegroup_code, titlegroup_name) VALUES (4, '临时')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES (4, 'SYS.QUE.GM')")));
    // Syncing a group that now has a titlegroup_info row creates its nvg_4 role.
    QVERIFY2(TServerRoles::SyncGroup(FPg.OwnerDb, 4, &error), qPrintable(error));
    QCOMPARE(roleCount(), 1);
    QVERIFY(q.exec(QStringLiteral("DELETE FROM titlegroup_rights WHERE titlegroup_code = 4")));
    QVERIFY(q.exec(QStringLiteral("DELETE FROM titlegroup_info WHERE titlegroup_code = 4")));
    // The same call, made after the group's rows are deleted, drops nvg_4. SyncGroup handles both
    // directions.
    QVERIFY2(TServerRoles::SyncGroup(FPg.OwnerDb, 4, &error), qPrintable(error));
    QCOMPARE(roleCount(), 0);
}

// Goods in, out and stock-taking follow SYS.OTHER.STOCK, the prices per region the
// product right SYS.MOD.ITEMSET: exactly the statements the program runs for them.
void TestServerRoles::stockAndPriceGrantsFollowTheirRights()
{
    const auto privileges = [this] {
        QSqlQuery q(FPg.OwnerDb);
        QStringList out;
        // The result is the cross product of five tables and three actions, kept only where nvg_2
        // holds the privilege. On failure the lambda returns the error text as the only element,
        // so the QCOMPARE shows it.
        if (!q.exec(QStringLiteral(
                "SELECT t || ':' || p FROM unnest(ARRAY['stock', 'storein', 'storeout', 'storecheck', 'dept_itemset']) t, "
                "unnest(ARRAY['INSERT', 'UPDATE', 'DELETE']) p WHERE has_table_privilege('nvg_2', t, p) ORDER BY 1")))
            return QStringList{q.lastError().text()};
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    QString error;
    QCOMPARE(privileges(), QStringList());
    QSqlQuery q(FPg.OwnerDb);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES (2, 'SYS.OTHER.STOCK'), "
                                  "(2, 'SYS.MOD.ITEMSET')")));
    QVERIFY2(TServerRoles::SyncGroup(FPg.OwnerDb, 2, &error), qPrintable(error));
    // SYS.OTHER.STOCK gives INSERT and UPDATE on stock and INSERT only on storein, storeout and
    // storecheck. SYS.MOD.ITEMSET gives INSERT, UPDATE and DELETE on dept_itemset.
    QCOMPARE(privileges(), (QStringList{"dept_itemset:DELETE", "dept_itemset:INSERT", "dept_itemset:UPDATE",
                                        "stock:INSERT", "stock:UPDATE", "storecheck:INSERT", "storein:INSERT",
                                        "storeout:INSERT"}));
    {
        TPgClient c(userConnInfo(QStringLiteral("clerk")));
        QVERIFY2(c.Ok(), qPrintable(c.Error()));
        QVERIFY2(c.Rows(QStringLiteral("INSERT INTO stock (fk_productcode, nowstock) VALUES ('茶', 1)")), qPrintable(c.Error()));
        // The UPDATE uses min(id) so that exactly one row is touched, the one the insert above
        // created.
        QVERIFY2(c.Rows(QStringLiteral("UPDATE stock SET nowstock = 3 WHERE id = (SELECT min(id) FROM stock WHERE fk_productcode = '茶')")),
                 qPrintable(c.Error()));
        QVERIFY2(c.Rows(QStringLiteral("INSERT INTO storein (fk_productcode, inqty) VALUES ('茶', 2)")), qPrintable(c.Error()));
        QVERIFY2(c.Rows(QStringLiteral("INSERT INTO dept_itemset (dept_code, item_id, price) VALUES ('0.001.0001', 1, 9)")),
                 qPrintable(c.Error()));
        QVERIFY2(c.Rows(QStringLiteral("DELETE FROM dept_itemset")), qPrintable(c.Error()));
        // The records of stock changes stay as written.
        QVERIFY(!c.Rows(QStringLiteral("DELETE FROM storein")));
        QVERIFY(!c.Rows(QStringLiteral("UPDATE storein SET inqty = 0")));
    }
    QVERIFY(q.exec(QStringLiteral("DELETE FROM titlegroup_rights WHERE titlegroup_code = 2 "
                                  "AND rights_code IN ('SYS.OTHER.STOCK', 'SYS.MOD.ITEMSET')")));
    QVERIFY2(TServerRoles::SyncGroup(FPg.OwnerDb, 2, &error), qPrintable(error));
    QCOMPARE(privileges(), QStringList());
    // The owner deletes the rows the clerk wrote. The order tests count stock rows and expect no
    // stock row for their item beforehand.
    QVERIFY(q.exec(QStringLiteral("DELETE FROM storein")) && q.exec(QStringLiteral("DELETE FROM stock")));
}

bool TestServerRoles::loginAs(TQData* data, const QString& login)
{
    // Connects as the user's role first. Only then does TryLogin run on that connection.
    if (!data->Connect(TConnectionParams::Postgres(userConnInfo(login)))) {
        qWarning() << data->LastError();
        return false;
    }
    TLoginService service(data);
    // RunLittlePatch is emptied so that TryLogin has nothing to run for it.
    service.RunLittlePatch = {};
    // The empty password is accepted here: the connection already belongs to the user's role.
    const TLoginResult r = service.TryLogin(login, QString(), false);
    if (!r.Accepted())
        qWarning() << r.Message;
    return r.Accepted();
}

// A clerk of a group with the customers' query right and the order right, under his own
// role: he saves an order for a customer of his region (the sale creates the missing
// stock row), replaces it while pending, completes it and takes part of it back.
void TestServerRoles::orderRightLetsAClerkWorkOrders()
{
    QSqlQuery q(FPg.OwnerDb);
    // Group 6 holds SYS.QUE.CM and SYS.OTHER.BILL. The seller sits in 0.001.0001 and the item
    // costs 50.
    const QStringList fixture = {
        QStringLiteral("INSERT INTO titlegroup_info (titlegroup_code, titlegroup_name) VALUES (6, '订单员')"),
        QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES (6, 'SYS.QUE.CM'), "
                       "(6, 'SYS.OTHER.BILL')"),
        QStringLiteral("INSERT INTO emp_info (emp_code, emp_deptcode, emp_titlegroupcode) VALUES ('seller', '0.001.0001', 6)"),
        QStringLiteral("INSERT INTO itemset (item_name, item_type, item_price, item_score, item_changescore) "
                       "VALUES ('咖啡', '产品', 50, 1, 0)"),
    };
    // Runs on every exit, including an early return from a failed QVERIFY. It drops the role
    // first, deletes the rows, then syncs group 6 after its rows are gone so that its role is
    // removed too.
    auto cleanup = qScopeGuard([this] {
        QString ignored;
        QSqlQuery c(FPg.OwnerDb);
        TServerRoles::DropUserRole(FPg.OwnerDb, QStringLiteral("seller"), &ignored);
        c.exec(QStringLiteral("DELETE FROM gm WHERE fbillid IS NOT NULL"));
        c.exec(QStringLiteral("DELETE FROM bill"));
        c.exec(QStringLiteral("DELETE FROM stock"));
        c.exec(QStringLiteral("DELETE FROM itemset WHERE item_name = '咖啡'"));
        c.exec(QStringLiteral("DELETE FROM emp_info WHERE emp_code = 'seller'"));
        c.exec(QStringLiteral("DELETE FROM titlegroup_rights WHERE titlegroup_code = 6"));
        c.exec(QStringLiteral("DELETE FROM titlegroup_info WHERE titlegroup_code = 6"));
        TServerRoles::SyncGroup(FPg.OwnerDb, 6, &ignored);
    });
    for (const QString& sql : fixture)
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + sql));
    QString error;
    {
        TTransactionGuard guard(FPg.OwnerDb);
        // CreateUserRole runs inside the caller's transaction. The role, and its group role if it
        // is missing, exist only once the guard commits.
        QVERIFY2(TServerRoles::CreateUserRole(FPg.OwnerDb, QStringLiteral("seller"), QString(), &error), qPrintable(error));
        QVERIFY(guard.Commit());
    }

    TQData data;
    QVERIFY(loginAs(&data, QStringLiteral("seller")));
    // SessionLogin reads the logged-in user from the session itself, which runs as nv_seller.
    QCOMPARE(TServerRoles::SessionLogin(data.adocMain()), QStringLiteral("seller"));
    TOrderBook book(&data);
    TOrderCustomer customer;
    QVERIFY2(book.Customer(QStringLiteral("0.001.0001"), QStringLiteral("001001"), &customer),
             qPrintable(book.LastError()));
    TOrderItem coffee;
    QVERIFY2(book.FindItem(QStringLiteral("咖啡"), &coffee), qPrintable(book.LastError()));
    TOrderHeader header = book.NewHeader(customer);
    TOrderLines lines;
    lines.Append(coffee, false);
    lines.SetQty(0, 3);
    // Saved with quantity 3. Save fills in the new BillId, which must be positive.
    QVERIFY2(book.Save(&header, lines), qPrintable(book.LastError()));
    QVERIFY(header.BillId > 0);
    // A pending order replaced: its lines deleted and written again.
    lines.SetQty(0, 2);
    // The same header saved again with quantity 2 replaces the pending order's lines rather than
    // adding to them.
    QVERIFY2(book.Save(&header, lines), qPrintable(book.LastError()));
    QVERIFY2(book.ChangeState(header.BillId, OrderState::Completed), qPrintable(book.LastError()));
    QVERIFY2(book.Return(header.BillId, true, {1}), qPrintable(book.LastError()));

    QVERIFY(q.exec(QStringLiteral("SELECT (SELECT fstatus FROM bill WHERE billid = %1), "
                                  "(SELECT count(*) FROM gm WHERE fbillid = %1), "
                                  "(SELECT sum(fqty) FROM gm WHERE fbillid = %1), "
                                  "(SELECT nowstock FROM stock WHERE fk_productcode = '咖啡'), "
                                  "(SELECT cm_sum FROM cm WHERE cm_id = '001001')")
                       .arg(header.BillId))
            && q.next());
    // After the return, the order's state reads as Returned.
    QCOMPARE(q.value(0).toInt(), int(OrderState::Returned));
    QCOMPARE(q.value(1).toInt(), 2);  // the sale's line and the return's
    // The sold 2 and the returned 1 leave a net quantity of 2 - 1 = 1 across the two lines.
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.value(3).toDouble(), -1.0);  // no stock row before: created by the sale
    // cm_sum ends at the net amount: 1 × 50 = 50.
    QCOMPARE(q.value(4).toDouble(), 50.0);

    // A customer outside his region stays out of reach, order right or not.
    header = book.NewHeader(customer);
    // 001003 in 0.001.0002 lies outside the seller's scope. Save must fail, and no bill may name
    // that customer.
    header.Area = QStringLiteral("0.001.0002");
    header.Id = QStringLiteral("001003");
    QVERIFY(!book.Save(&header, lines));
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM bill WHERE fcm_id = '001003'")) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    // Disconnects before the rights change below, so the seller's session holds nothing open while
    // group 6 is synced.
    data.Disconnect();

    // The grants are those of the right: gone with it, while the stock right, which
    // writes stock too, keeps its own.
    const auto privileges = [this] {
        QSqlQuery p(FPg.OwnerDb);
        QStringList out;
        // Lists nv_seller's write privileges on bill, gm and stock, plus USAGE on the bill id
        // sequence. A failed query returns its error text instead.
        if (!p.exec(QStringLiteral(
                "SELECT t || ':' || x FROM unnest(ARRAY['bill', 'gm', 'stock']) t, "
                "unnest(ARRAY['INSERT', 'UPDATE', 'DELETE']) x WHERE has_table_privilege('nv_seller', t, x) "
                "UNION ALL SELECT 'bill_billid_seq:USAGE' WHERE has_sequence_privilege('nv_seller', 'bill_billid_seq', 'USAGE') "
                "ORDER BY 1")))
            return QStringList{p.lastError().text()};
        while (p.next())
            out << p.value(0).toString();
        return out;
    };
    // Everything here reaches nv_seller through nvg_6. SYS.OTHER.BILL grants bill INSERT/UPDATE,
    // gm INSERT/UPDATE/DELETE, stock INSERT/UPDATE and the sequence.
    QCOMPARE(privileges(), (QStringList{"bill:INSERT", "bill:UPDATE", "bill_billid_seq:USAGE", "gm:DELETE", "gm:INSERT",
                                        "gm:UPDATE", "stock:INSERT", "stock:UPDATE"}));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES (6, 'SYS.OTHER.STOCK')")));
    QVERIFY(q.exec(QStringLiteral("DELETE FROM titlegroup_rights WHERE titlegroup_code = 6 AND rights_code = 'SYS.OTHER.BILL'")));
    QVERIFY2(TServerRoles::SyncGroup(FPg.OwnerDb, 6, &error), qPrintable(error));
    // With SYS.OTHER.BILL replaced by SYS.OTHER.STOCK, only stock INSERT and UPDATE remain of
    // these. Among the tables checked, the stock right covers only those.
    QCOMPARE(privileges(), (QStringList{"stock:INSERT", "stock:UPDATE"}));
}

// Without the order right the program refuses; a program that would go on anyway is
// refused by the server and leaves nothing behind.
void TestServerRoles::orderRightIsRefusedWithoutIt()
{
    QSqlQuery q(FPg.OwnerDb);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO itemset (item_name, item_type, item_price, item_score, item_changescore) "
                                  "VALUES ('咖啡', '产品', 50, 1, 0)")));
    auto cleanup = qScopeGuard([this] {
        QSqlQuery c(FPg.OwnerDb);
        c.exec(QStringLiteral("DELETE FROM itemset WHERE item_name = '咖啡'"));
    });
    TQData data;
    QVERIFY(loginAs(&data, QStringLiteral("clerk")));
    TOrderBook book(&data);
    TOrderCustomer customer;
    QVERIFY2(book.Customer(QStringLiteral("0.001.0001"), QStringLiteral("001001"), &customer),
             qPrintable(book.LastError()));
    TOrderItem coffee;
    QVERIFY(book.FindItem(QStringLiteral("咖啡"), &coffee));
    TOrderLines lines;
    lines.Append(coffee, false);
    TOrderHeader header = book.NewHeader(customer);
    // The clerk's group lacks SYS.OTHER.BILL, so the program itself refuses and reports the fixed
    // NoRight text.
    QVERIFY(!book.Save(&header, lines));
    QCOMPARE(book.LastError(), DatabaseErrorText::NoRight);

    // SetRights makes the program believe it has the order right. From here on, only the server's
    // grants stop the save.
    data.SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.OTHER.BILL")});
    QVERIFY(!book.Save(&header, lines));
    QVERIFY(!book.LastError().isEmpty());
    // The sum counts bills, gm lines tied to a bill, and stock rows. Since the fixture has none, 0
    // proves the refused save left nothing, not even a stock row.
    QVERIFY(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM bill) + (SELECT count(*) FROM gm WHERE fbillid IS NOT NULL) "
                                  "+ (SELECT count(*) FROM stock)"))
            && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    data.Disconnect();
}

// A group written straight into the tables (an import, the demo data) has no role until
// its first user gets one: then it has, with the grants of its rights.
void TestServerRoles::groupWrittenDirectlyGetsItsRoleWithItsFirstUser()
{
    QSqlQuery q(FPg.OwnerDb);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO titlegroup_info (titlegroup_code, titlegroup_name) VALUES (5, '导入')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES (5, 'SYS.QUE.GM')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO emp_info (emp_code, emp_deptcode, emp_titlegroupcode) "
                                  "VALUES ('fifth', '0.001.0001', 5)")));
    // Drops the user's role, deletes the rows, then syncs group 5 so that nvg_5 goes away as well.
    auto cleanup = qScopeGuard([this] {
        QString ignored;
        QSqlQuery c(FPg.OwnerDb);
        TServerRoles::DropUserRole(FPg.OwnerDb, QStringLiteral("fifth"), &ignored);
        c.exec(QStringLiteral("DELETE FROM emp_info WHERE emp_code = 'fifth'"));
        c.exec(QStringLiteral("DELETE FROM titlegroup_rights WHERE titlegroup_code = 5"));
        c.exec(QStringLiteral("DELETE FROM titlegroup_info WHERE titlegroup_code = 5"));
        TServerRoles::SyncGroup(FPg.OwnerDb, 5, &ignored);
    });
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'nvg_5'")) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QString error;
    {
        TTransactionGuard guard(FPg.OwnerDb);
        // Creating the user's role also creates the missing nvg_5, with the grants of group 5's
        // rights.
        QVERIFY2(TServerRoles::CreateUserRole(FPg.OwnerDb, QStringLiteral("fifth"), QString(), &error), qPrintable(error));
        QVERIFY(guard.Commit());
    }
    QVERIFY(q.exec(QStringLiteral("SELECT pg_has_role('nv_fifth', 'nvg_5', 'MEMBER'), "
                                  "has_table_privilege('nvg_5', 'gm', 'SELECT'), has_table_privilege('nvg_5', 'cm', 'SELECT')"))
            && q.next());
    QVERIFY(q.value(0).toBool());
    QVERIFY(q.value(1).toBool());
    // SYS.QUE.GM grants SELECT on gm only. cm stays unreadable for nvg_5.
    QVERIFY(!q.value(2).toBool());
}

// An administrator (group 1) makes, renames, disables and removes a user's role through
// the functions, with a SCRAM verifier made on his own connection.
void TestServerRoles::administratorManagesRolesThroughTheFunctions()
{
    QString error;
    // A separate named connection as nv_boss, so that the role functions run with group 1's
    // rights, not the owner's.
    QSqlDatabase boss = OpenConnection(TConnectionParams::Postgres(userConnInfo(QStringLiteral("boss"))),
                                       UniqueConnectionName(QStringLiteral("boss")), &error);
    QVERIFY2(boss.isOpen(), qPrintable(error));
    QSqlQuery q(boss);
    // The row is inserted through boss's own connection before CreateUserRole, which makes the
    // role for an existing user.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO emp_info (emp_code, emp_deptcode, emp_titlegroupcode) "
                                  "VALUES ('newbie', '0.001.0002', 2)")));
    {
        TTransactionGuard guard(boss);
        QVERIFY2(TServerRoles::CreateUserRole(boss, QStringLiteral("newbie"), QStringLiteral("pw 1"), &error),
                 qPrintable(error));
        QVERIFY(guard.Commit());
    }
    TPgClient admin(FAdminConnInfo);
    QStringList rows;
    // Read over the superuser connection, because pg_authid and its rolpassword column are not
    // readable by the test users. The check is for a SCRAM verifier, login allowed, and no
    // CREATEROLE.
    QVERIFY(admin.Rows(QStringLiteral("SELECT rolpassword LIKE 'SCRAM-SHA-256$%' AND rolcanlogin AND NOT rolcreaterole "
                                      "FROM pg_authid WHERE rolname = 'nv_newbie'"),
                       &rows));
    QCOMPARE(rows, QStringList{QStringLiteral("t")});
    QVERIFY(admin.Rows(QStringLiteral("SELECT pg_has_role('nv_newbie', 'nvg_2', 'MEMBER')"), &rows));
    QCOMPARE(rows, QStringList{QStringLiteral("t")});
    {
        TPgClient newbie(userConnInfo(QStringLiteral("newbie")));
        QVERIFY2(newbie.Ok(), qPrintable(newbie.Error()));
        QVERIFY(newbie.Rows(QStringLiteral("SELECT cm_id FROM cm ORDER BY cm_id"), &rows));
        // newbie is group 2 in 0.001.0002, which holds exactly 001003 and 001005.
        QCOMPARE(rows, (QStringList{QStringLiteral("001003"), QStringLiteral("001005")}));
    }
    QVERIFY2(TServerRoles::SetPassword(boss, QStringLiteral("newbie"), QStringLiteral("pw 2"), &error), qPrintable(error));
    // The emp_info row is renamed first, then the role with RenameUserRole, so the role follows
    // the row's new emp_code.
    QVERIFY(q.exec(QStringLiteral("UPDATE emp_info SET emp_code = 'oldie' WHERE emp_code = 'newbie'")));
    QVERIFY2(TServerRoles::RenameUserRole(boss, QStringLiteral("newbie"), QStringLiteral("oldie"), &error),
             qPrintable(error));
    QVERIFY2(TServerRoles::DisableUserRole(boss, QStringLiteral("oldie"), &error), qPrintable(error));
    QVERIFY(admin.Rows(QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = 'nv_oldie'"), &rows));
    QCOMPARE(rows, QStringList{QStringLiteral("f")});
    // The role is dropped before its emp_info row is deleted. The count below confirms that
    // neither the old nor the new role name remains.
    QVERIFY2(TServerRoles::DropUserRole(boss, QStringLiteral("oldie"), &error), qPrintable(error));
    QVERIFY(q.exec(QStringLiteral("DELETE FROM emp_info WHERE emp_code = 'oldie'")));
    QVERIFY(admin.Rows(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname IN ('nv_newbie', 'nv_oldie')"), &rows));
    QCOMPARE(rows, QStringList{QStringLiteral("0")});
    const QString name = boss.connectionName();
    boss.close();
    // The handle is reset before removeDatabase, which expects no copy of the connection to remain
    // in use.
    boss = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void TestServerRoles::roleFunctionsRefuseOtherRolesAndClearText()
{
    TPgClient admin(FAdminConnInfo);
    // nv_strong is made by the superuser, outside the functions, with CREATEDB. The functions must
    // refuse to touch such a role.
    QVERIFY(admin.Rows(QStringLiteral("DROP ROLE IF EXISTS nv_strong")));
    QVERIFY(admin.Rows(QStringLiteral("CREATE ROLE nv_strong LOGIN CREATEDB")));
    TPgClient boss(userConnInfo(QStringLiteral("boss")));
    QVERIFY2(boss.Ok(), qPrintable(boss.Error()));
    const QString verifier = QStringLiteral("'SCRAM-SHA-256$4096:c2FsdA==$c3RvcmVk:c2VydmVy'");
    // Each statement must fail for boss even though he is an administrator. The list covers a
    // clear-text password on set and on create, a name with a double quote, an empty name, an
    // existing user, changing, dropping or renaming a role the functions did not make, and
    // renaming onto a name already taken.
    const QStringList refused = {
        QStringLiteral("SELECT nv_role_password('boss', 'plain text')"),
        QStringLiteral("SELECT nv_role_create('someone', 'plain text')"),
        QStringLiteral("SELECT nv_role_create('a\"b', NULL)"),
        QStringLiteral("SELECT nv_role_create('', NULL)"),
        QStringLiteral("SELECT nv_role_create('clerk', NULL)"),  // exists
        QStringLiteral("SELECT nv_role_password('strong', ") + verifier + QLatin1Char(')'),
        QStringLiteral("SELECT nv_role_drop('strong')"),
        QStringLiteral("SELECT nv_role_rename('strong', 'weak')"),
        QStringLiteral("SELECT nv_role_rename('clerk', 'boss')"),
    };
    for (const QString& sql : refused)
        QVERIFY2(!boss.Rows(sql), qPrintable(sql));
    QVERIFY(admin.Rows(QStringLiteral("DROP ROLE nv_strong")));
}

void TestServerRoles::onlyTheOwnerInstalls()
{
    QString error;
    QSqlDatabase boss = OpenConnection(TConnectionParams::Postgres(userConnInfo(QStringLiteral("boss"))),
                                       UniqueConnectionName(QStringLiteral("boss")), &error);
    QVERIFY2(boss.isOpen(), qPrintable(error));
    // Install run by an administrator who is not the database owner must fail. The error names the
    // owner so the operator knows whom to connect as.
    QVERIFY(!TServerRoles::Install(boss, nullptr, &error));
    QVERIFY2(error.contains(FOwner), qPrintable(error));
    const QString name = boss.connectionName();
    boss.close();
    boss = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void TestServerRoles::commandSetsUp_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Each row gives whether the target is the server, the CLI arguments, the expected exit code,
    // and a text the output must contain.
    const QStringList setup{QStringLiteral("server-roles"), QStringLiteral("setup")};
    // The exit code is 0 and nothing new is made, because initTestCase already installed
    // everything.
    QTest::newRow("again on the server") << true << setup << 0 << QStringLiteral("新建 0 个用户角色");
    // Against an SQLite file the command refuses with exit code 1.
    QTest::newRow("a file") << false << setup << 1 << QStringLiteral("只用于服务器上的数据库");
    // A missing action and an unknown action both end with exit code 2 and the same hint.
    QTest::newRow("no action") << true << QStringList{QStringLiteral("server-roles")} << 2
                               << QStringLiteral("请给出 setup");
    QTest::newRow("unknown action") << true << QStringList{QStringLiteral("server-roles"), QStringLiteral("drop")} << 2
                                    << QStringLiteral("请给出 setup");
}

void TestServerRoles::commandSetsUp()
{
    QFETCH(bool, server);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, text);
    // A server row connects as the owner. The file row uses an installed SQLite database.
    const TConnectionParams params = server ? TConnectionParams::Postgres(FPg.OwnerConnInfo())
                                            : TestDb::InstalledDatabase(QStringLiteral("sqlite"));
    const TestDb::TCliResult r = TestDb::RunCli(params, arguments);
    QCOMPARE(r.Code, code);
    // The text may appear on either stream, so stdout and stderr are searched together.
    QVERIFY2((r.Out + r.Err).contains(text), qPrintable(r.Out + r.Err));
}

bool TestServerRoles::addPasswordUser(const QString& login, const QString& storedPassword, const QString& rolePassword)
{
    QSqlQuery q(FPg.OwnerDb);
    // The user is seeded in group 2 and area 0.001.0001 with leadcus_code '007' and empty pid
    // values. userLogsInWithHisOwnRole later reads '007' back as CodePrefix.
    if (!q.exec(QStringLiteral("INSERT INTO emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode, "
                               "leadcus_code, pid1, pid2, pid3, pid4) VALUES (%1, %1, %2, '0.001.0001', 2, '007', "
                               "'', '', '', '')")
                    .arg(SqlText::Quoted(login), SqlText::Quoted(storedPassword)))) {
        qWarning() << q.lastError().text();
        return false;
    }
    QString error;
    TTransactionGuard guard(FPg.OwnerDb);
    // An empty rolePassword makes a role without a password, which
    // sharedLoginGivesANewRoleItsFirstPassword relies on.
    if (!TServerRoles::CreateUserRole(FPg.OwnerDb, login, rolePassword, &error) || !guard.Commit()) {
        qWarning() << error;
        return false;
    }
    TPgClient admin(FAdminConnInfo);
    // The membership is granted over the superuser's connection. The helper's result is that
    // GRANT's outcome.
    return admin.Rows(QStringLiteral("GRANT norvale_scram TO %1").arg(TServerRoles::RoleName(login)));
}

void TestServerRoles::dropPasswordUser(const QString& login)
{
    TPgClient admin(FAdminConnInfo);
    admin.Rows(QStringLiteral("DROP ROLE IF EXISTS %1").arg(TServerRoles::RoleName(login)));
    QSqlQuery q(FPg.OwnerDb);
    q.exec(QStringLiteral("DELETE FROM emp_info WHERE emp_code = ") + SqlText::Quoted(login));
}

// A workstation that keeps no password: the login's name and password open the user's
// own role; the server refuses a wrong one; the user changes his password on the role;
// staff lists come from the names view while his own row is all he reads of emp_info.
void TestServerRoles::userLogsInWithHisOwnRole()
{
    // Roles are cluster-wide, so the process id keeps the name from clashing with another run on
    // the same server.
    const QString login = QStringLiteral("own%1").arg(QCoreApplication::applicationPid());
    QVERIFY(addPasswordUser(login, QString(), QStringLiteral("first pw")));
    auto cleanup = qScopeGuard([&] { dropPasswordUser(login); });

    TQData data;
    TStartup startup(&data);
    TLoginService service(&data);
    service.RunLittlePatch = {};
    // The base connection names a role "nobody". With UserRoles set, CreateAsUser opens the
    // session under the user's own role with the name and password typed at login.
    TConnectionParams params = TConnectionParams::Postgres(FPg.ConnInfoOf(QStringLiteral("nobody")));
    params.UserRoles = true;
    // ConnectAs makes TryLogin connect through TStartup, so a wrong password surfaces as the
    // server refusing the connection.
    service.ConnectAs = [&](const QString& name, const QString& password, bool* refused, QString* error) {
        return startup.CreateAsUser(params, name, password, refused, error);
    };

    // The empty password never reaches the server; a wrong one is refused by it.
    for (const QString& wrong : {QString(), QStringLiteral("first")}) {
        const TLoginResult r = service.TryLogin(login, wrong, false);
        QCOMPARE(r.Step, TLoginStep::WrongPassword);
        QVERIFY(!data.Connected());
    }
    // After the two wrong passwords, this third failure in a row reaches the attempt limit
    // whatever the name. ResetAttempts clears the count for the real login below.
    const TLoginResult other = service.TryLogin(QStringLiteral("nosuchuser"), QStringLiteral("first pw"), false);
    QCOMPARE(other.Step, TLoginStep::TooManyAttempts);
    service.ResetAttempts();

    TLoginResult r = service.TryLogin(login, QStringLiteral("first pw"), false);
    QVERIFY2(r.Accepted(), qPrintable(r.Message));
    QCOMPARE(data.LoginName, login);
    // '007' is the leadcus_code written by addPasswordUser.
    QCOMPARE(data.CodePrefix, QStringLiteral("007"));
    QCOMPARE(data.StaffTable, QStringLiteral("nv_staff"));
    QCOMPARE(TServerRoles::SessionLogin(data.adocMain()), login);
    // Every user's name for the pick-lists, though emp_info gives him his own row only.
    QSqlQuery all(FPg.OwnerDb);
    // Counts active staff over the owner's connection: rows whose emp_dimission_date is null or
    // empty.
    QVERIFY(all.exec(QStringLiteral("select count(*) from emp_info where coalesce(emp_dimission_date::text, '') = ''"))
            && all.next());
    QVERIFY(all.value(0).toInt() > 1);
    // EmpInfoSql reads through the names view set in StaffTable, so the user's count matches the
    // owner's count, while the plain emp_info query right after it returns only his own row.
    QCOMPARE(data.OpenScalar(data.EmpInfoSql(QStringLiteral("count(*)"), QString())).toInt(), all.value(0).toInt());
    QCOMPARE(data.OpenScalar(QStringLiteral("select count(*) from emp_info")).toInt(), 1);
    QVERIFY(!data.Open(QStringLiteral("select emp_pwd from emp_info")));
    // The customers of his region, as the program's filter has them.
    QCOMPARE(data.OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), 2);
    QCOMPARE(data.OpenScalar(QStringLiteral("select count(*) from cm where ") + data.ScopeFilter).toInt(), 2);

    // The password change checks the old password on the server and sets the new one there.
    r = service.ChangePassword(login, QStringLiteral("wrong"), QStringLiteral("second pw"), QStringLiteral("second pw"));
    QCOMPARE(r.Step, TLoginStep::WrongPassword);
    // An empty new password fails with ChangeFailed, even though the old password is right.
    r = service.ChangePassword(login, QStringLiteral("first pw"), QString(), QString());
    QCOMPARE(r.Step, TLoginStep::ChangeFailed);
    r = service.ChangePassword(login, QStringLiteral("first pw"), QStringLiteral("second pw"), QStringLiteral("second pw"));
    QCOMPARE(r.Step, TLoginStep::PasswordChanged);
    // Disconnects before the checks, so the two new connections below test only the role's stored
    // password.
    startup.Disconnect();
    QVERIFY(!TPgClient(connInfoWithPassword(login, QStringLiteral("first pw"))).Ok());
    TPgClient again(connInfoWithPassword(login, QStringLiteral("second pw")));
    QVERIFY2(again.Ok(), qPrintable(again.Error()));
}

// norvale-cli connected as a user's role: that user is logged in, nobody else.
void TestServerRoles::sessionOfAUsersRoleIsThatUser()
{
    const QString login = QStringLiteral("cli%1").arg(QCoreApplication::applicationPid());
    QVERIFY(addPasswordUser(login, QString(), QStringLiteral("cli pw")));
    auto cleanup = qScopeGuard([&] { dropPasswordUser(login); });
    TQData data;
    QVERIFY2(data.Connect(TConnectionParams::Postgres(connInfoWithPassword(login, QStringLiteral("cli pw")))),
             qPrintable(data.LastError()));
    TLoginService service(&data);
    service.RunLittlePatch = {};
    // The session already runs as the user's role, so logging in as boss fails with WrongPassword
    // even though the password given is the role's.
    QCOMPARE(service.TryLogin(QStringLiteral("boss"), QStringLiteral("cli pw"), false).Step, TLoginStep::WrongPassword);
    // The role's connection identifies the user, so the empty password is accepted for him.
    const TLoginResult r = service.TryLogin(login, QString(), false);
    QVERIFY2(r.Accepted(), qPrintable(r.Message));
    QCOMPARE(data.StaffTable, QStringLiteral("nv_staff"));
    data.Disconnect();
}

// A workstation still on the shared (owner) role checks the stored password and gives
// a role made without one that password, once: a password the role has is kept.
void TestServerRoles::sharedLoginGivesANewRoleItsFirstPassword()
{
    const QString login = QStringLiteral("first%1").arg(QCoreApplication::applicationPid());
    // emp_pwd holds a PasswordHash of "old pw" made with 1000 iterations, and the role is made
    // without a password. The check on the next line confirms the role cannot yet be reached with
    // it.
    QVERIFY(addPasswordUser(login, PasswordHash::Make(QStringLiteral("old pw"), 1000), QString()));
    auto cleanup = qScopeGuard([&] { dropPasswordUser(login); });
    QVERIFY(!TPgClient(connInfoWithPassword(login, QStringLiteral("old pw"))).Ok());

    TQData data;
    QVERIFY2(data.Connect(TConnectionParams::Postgres(FPg.OwnerConnInfo())), qPrintable(data.LastError()));
    TLoginService service(&data);
    service.RunLittlePatch = {};
    // Set to 1000, the same count PasswordHash::Make used above.
    service.HashIterations = 1000;
    TLoginResult r = service.TryLogin(login, QStringLiteral("old pw"), false);
    QVERIFY2(r.Accepted(), qPrintable(r.Message));
    // On the owner's shared connection the program reads emp_info itself, not the nv_staff view.
    QCOMPARE(data.StaffTable, QStringLiteral("emp_info"));
    {
        // The successful shared login gave the role its first password, the same "old pw".
        TPgClient user(connInfoWithPassword(login, QStringLiteral("old pw")));
        QVERIFY2(user.Ok(), qPrintable(user.Error()));
    }
    QString error;
    QVERIFY2(TServerRoles::SetPassword(FPg.OwnerDb, login, QStringLiteral("own pw"), &error), qPrintable(error));
    // The stored hash still holds "old pw", so the shared login is accepted. But the role already
    // has a password, so the role keeps "own pw", as the two checks below show.
    r = service.TryLogin(login, QStringLiteral("old pw"), false);
    QVERIFY2(r.Accepted(), qPrintable(r.Message));
    QVERIFY(TPgClient(connInfoWithPassword(login, QStringLiteral("own pw"))).Ok());
    QVERIFY(!TPgClient(connInfoWithPassword(login, QStringLiteral("old pw"))).Ok());
    data.Disconnect();
}

QTEST_GUILESS_MAIN(TestServerRoles)
#include "tst_serverroles.moc"
