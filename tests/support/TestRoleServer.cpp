/*
 * Sets up a PostgreSQL test database that belongs to a non-superuser owner role, and later tears
 * down that database and the roles made on the server. Open looks for a superuser: first the user
 * in NORVALE_TEST_PG, then "postgres". It creates an owner role for this process, gives it the
 * database and its public objects, and opens OwnerDb as that owner. AdminExec keeps one superuser
 * connection per database and records its name in FConnections so drop can remove it. InstallRoles
 * and OwnerExec need a successful Open first, and the destructor calls drop.
 */
#include "TestRoleServer.h"

#include "TestDb.h"
#include "core/ServerRoles.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace TestDb {

namespace {

// Returns the first dbname in the parameters' conninfo, or an empty string when there is none.
QString dbNameOf(const TConnectionParams& params)
{
    for (const auto& [key, value] : ParseConnInfo(params.ConnInfo))
        if (key == QLatin1String("dbname"))
            return value;
    return {};
}

}  // namespace

QString TRoleServer::ConnInfoAs(const QString& role, const QString& dbname)
{
    QStringList parts;
    // Keeps every NORVALE_TEST_PG entry except user, dbname and password, then adds the given role
    // and database. For example, "host='h' user='x'" with role r and database d gives "host='h'
    // user='r' dbname='d'".
    for (const auto& [key, value] : ParseConnInfo(qEnvironmentVariable("NORVALE_TEST_PG")))
        if (key != QLatin1String("user") && key != QLatin1String("dbname") && key != QLatin1String("password"))
            parts << key + QStringLiteral("='") + value + QLatin1Char('\'');
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" user='") + role + QStringLiteral("' dbname='") + dbname
        + QLatin1Char('\'');
}

TConnectionParams TRoleServer::AsRole(const QString& role, const QString& password) const
{
    QString info = ConnInfoAs(role, DbName);
    // With an empty password the conninfo carries none.
    if (!password.isEmpty())
        info += QStringLiteral(" password='") + password + QLatin1Char('\'');
    return TConnectionParams::Postgres(info);
}

bool TRoleServer::AdminExec(const QString& sql, const QString& dbname)
{
    const QString db = dbname.isEmpty() ? QStringLiteral("postgres") : dbname;
    // One connection name per database, such as "roleserver_admin_postgres", so later calls reuse
    // the open connection.
    const QString name = QStringLiteral("roleserver_admin_") + db;
    QSqlDatabase c = QSqlDatabase::database(name, false);
    if (!c.isValid() || !c.isOpen()) {
        c = OpenConnection(TConnectionParams::Postgres(ConnInfoAs(AdminRole, db)), name, &Error);
        // OpenConnection has already written its message into Error.
        if (!c.isOpen())
            return false;
        // The check avoids a duplicate name when a closed connection is opened again.
        if (!FConnections.contains(name))
            FConnections << name;
    }
    QSqlQuery q(c);
    if (q.exec(sql))
        return true;
    Error = q.lastError().text() + QStringLiteral(": ") + sql;
    return false;
}

bool TRoleServer::OwnerExec(const QString& sql)
{
    QSqlQuery q(OwnerDb);
    if (q.exec(sql))
        return true;
    Error = q.lastError().text() + QStringLiteral(": ") + sql;
    return false;
}

bool TRoleServer::Open()
{
    if (qEnvironmentVariable("NORVALE_TEST_PG").isEmpty()) {
        Error = QStringLiteral("PostgreSQL only (NORVALE_TEST_PG is not set)");
        return false;
    }
    QString testRole;
    for (const auto& [key, value] : ParseConnInfo(qEnvironmentVariable("NORVALE_TEST_PG")))
        if (key == QLatin1String("user"))
            testRole = value;
    // An empty test role is skipped, so only "postgres" is tried.
    for (const QString& candidate : {testRole, QStringLiteral("postgres")}) {
        if (candidate.isEmpty())
            continue;
        AdminRole = candidate;
        QString error;
        const QString name = QStringLiteral("roleserver_probe");
        bool super = false;
        {
            // The inner scope destroys the connection and query before removeDatabase, since Qt
            // wants no handle alive when a connection is removed.
            QSqlDatabase c = OpenConnection(TConnectionParams::Postgres(ConnInfoAs(candidate, QStringLiteral("postgres"))),
                                            name, &error);
            QSqlQuery q(c);
            // This is true only when the candidate can log in and pg_roles marks it rolsuper.
            super = c.isOpen() && q.exec(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"))
                && q.next() && q.value(0).toBool();
        }
        QSqlDatabase::removeDatabase(name);
        if (super)
            break;
        // The cleared name is how the check below learns that no candidate was a superuser.
        AdminRole.clear();
    }
    if (AdminRole.isEmpty()) {
        Error = QStringLiteral("no superuser on the test server to make the owner role with");
        return false;
    }

    DbName = dbNameOf(InstalledDatabase(QStringLiteral("postgres")));
    // The process id keeps concurrent test processes apart, for example nvt_owner_4242.
    Owner = QStringLiteral("nvt_owner_%1").arg(QCoreApplication::applicationPid());
    // Dropping first clears a same-named role left behind earlier. The DO block that follows hands
    // over tables, views, functions and standalone sequences. It skips sequences with an auto or
    // internal dependency, because those follow the ownership of their table.
    if (!AdminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Owner))
        || !AdminExec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE NOSUPERUSER").arg(Owner))
        || !AdminExec(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(DbName, Owner)))
        return false;
    // Everything of the schema to the owner, as if he had installed it.
    if (!AdminExec(QStringLiteral(
                       "DO $$ DECLARE r record; BEGIN "
                       "FOR r IN SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'S') LOOP "
                       "IF r.relkind <> 'S' OR NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = "
                       "(quote_ident(r.relname))::regclass AND d.deptype IN ('a', 'i')) THEN "
                       "EXECUTE format('ALTER %s %I OWNER TO %1', CASE r.relkind WHEN 'S' THEN 'SEQUENCE' "
                       "WHEN 'v' THEN 'VIEW' ELSE 'TABLE' END, r.relname); END IF; END LOOP; "
                       "FOR r IN SELECT p.oid::regprocedure AS f FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = 'public' LOOP EXECUTE format('ALTER FUNCTION %s OWNER TO %1', r.f); "
                       "END LOOP; END $$")
                       .arg(Owner),
                   DbName))
        return false;
    QString error;
    // OwnerDb gets a unique connection name and logs in as the owner without a password.
    OwnerDb = OpenConnection(AsRole(Owner), UniqueConnectionName(QStringLiteral("owner")), &error);
    if (!OwnerDb.isOpen()) {
        Error = error;
        return false;
    }
    return true;
}

bool TRoleServer::InstallRoles(int* usersMade)
{
    return TServerRoles::Install(OwnerDb, usersMade, &Error);
}

TRoleServer::~TRoleServer()
{
    drop();
}

void TRoleServer::drop()
{
    // OwnerDb is reset before removeDatabase so no copy still holds the connection.
    if (OwnerDb.isValid()) {
        const QString name = OwnerDb.connectionName();
        OwnerDb.close();
        OwnerDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Nothing is dropped unless Open found a superuser and a database name.
    if (!AdminRole.isEmpty() && !DbName.isEmpty()) {
        // The "postgres" admin connection is kept because the statements below run on it. DROP
        // DATABASE cannot run from inside the database being dropped.
        for (const QString& name : FConnections)
            if (name != QLatin1String("roleserver_admin_postgres"))
                QSqlDatabase::removeDatabase(name);
        AdminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(DbName));
        // The roles outlive the database: the next test server user starts without them.
        AdminExec(QStringLiteral("DO $$ DECLARE r record; BEGIN "
                                 "FOR r IN SELECT rolname FROM pg_roles WHERE rolname LIKE 'nv\\_%' "
                                 "OR rolname LIKE 'nvg\\_%' ORDER BY rolname LIKE 'nvg\\_%' LOOP "
                                 "EXECUTE format('DROP ROLE IF EXISTS %I', r.rolname); END LOOP; END $$"));
        // The owner goes last, once its database is gone. The loop above drops nv_ roles before
        // nvg_ roles, since false sorts first.
        AdminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Owner));
    }
    // This also removes the "postgres" admin connection used just above.
    for (const QString& name : FConnections)
        QSqlDatabase::removeDatabase(name);
    FConnections.clear();
}

}  // namespace TestDb
