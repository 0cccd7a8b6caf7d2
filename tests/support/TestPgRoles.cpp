/*
 * Gives tests a PostgreSQL database owned by a login role that may create roles but is no
 * superuser, with a superuser kept aside for set-up, inspection and clean-up. TPgClient is a libpq
 * connection of its own, used for statements outside the program's Qt connections. PgConnInfoAs
 * rewrites NORVALE_TEST_PG for another role and database. A test calls Start, which runs Make: it
 * finds a superuser, creates the owner, hands it the database and its objects, and opens the
 * owner's connection. Drop, called directly or by the destructor, undoes all of this.
 * ScramVerifierMatches recomputes a verifier's StoredKey from a password.
 */
#include "TestPgRoles.h"

#include "TestDb.h"
#include "TestSession.h"
#include "core/ServerRoles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>

#include <algorithm>

namespace TestDb {

// PQconnectdb returns a connection object even when connecting fails; Ok tells the two cases
// apart.
TPgClient::TPgClient(const QString& conninfo)
    : FConn(PQconnectdb(conninfo.toUtf8().constData()))
{
}

TPgClient::~TPgClient()
{
    // libpq wants PQfinish even after a failed connection, to free the object.
    PQfinish(FConn);
}

bool TPgClient::Ok() const
{
    return PQstatus(FConn) == CONNECTION_OK;
}

QString TPgClient::Error() const
{
    return QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
}

bool TPgClient::Rows(const QString& sql, QStringList* rows)
{
    PGresult* r = PQexec(FConn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    // TUPLES_OK covers queries returning rows, and COMMAND_OK covers statements such as CREATE or
    // DROP. Anything else counts as failure and leaves *rows unchanged.
    const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
    if (ok && rows) {
        rows->clear();
        for (int i = 0; i < PQntuples(r); ++i)
            rows->append(QString::fromUtf8(PQgetvalue(r, i, 0)));
    }
    PQclear(r);
    return ok;
}

QString TPgClient::Value(const QString& sql)
{
    QStringList rows;
    // value(0) on an empty list yields an empty string, so no rows and failure look alike.
    return Rows(sql, &rows) ? rows.value(0) : QString();
}

QString PgConnInfoAs(const QString& role, const QString& dbname)
{
    QStringList parts;
    // Every key except user, dbname and password is kept with its value quoted. For example,
    // "host=/tmp port=5433 user=t" with role "nv_a" and database "d" gives "host='/tmp'
    // port='5433' user='nv_a' dbname='d'".
    for (const auto& [key, value] : ParseConnInfo(qEnvironmentVariable("NORVALE_TEST_PG")))
        if (key != QLatin1String("user") && key != QLatin1String("dbname") && key != QLatin1String("password"))
            parts << key + QStringLiteral("='") + value + QLatin1Char('\'');
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" user='") + role + QStringLiteral("' dbname='") + dbname
        + QLatin1Char('\'');
}

QString PgDbNameOf(const TConnectionParams& params)
{
    for (const auto& [key, value] : ParseConnInfo(params.ConnInfo))
        if (key == QLatin1String("dbname"))
            return value;
    return {};
}

bool TOwnedPgDatabase::Make()
{
    // Making the owner role needs a superuser: the test server's own role when it is
    // one, else the throwaway server's superuser.
    QString testRole;
    // When "user" appears more than once, the last value wins.
    for (const auto& [key, value] : ParseConnInfo(qEnvironmentVariable("NORVALE_TEST_PG")))
        if (key == QLatin1String("user"))
            testRole = value;
    for (const QString& candidate : {testRole, QStringLiteral("postgres")}) {
        if (candidate.isEmpty())
            continue;
        TPgClient c(PgConnInfoAs(candidate, QStringLiteral("postgres")));
        // libpq returns booleans as text, "t" or "f".
        if (c.Ok() && c.Value(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"))
                == QLatin1String("t")) {
            AdminRole = candidate;
            break;
        }
    }
    if (AdminRole.isEmpty()) {
        Skip = true;
        Error = QStringLiteral("no superuser on the test server to make the owner role with");
        return false;
    }
    AdminConnInfo = PgConnInfoAs(AdminRole, QStringLiteral("postgres"));
    // A snapshot taken before anything is made, so Drop removes only the roles created after it.
    FRolesBefore = userRoles();
    DbName = PgDbNameOf(InstalledDatabase(QStringLiteral("postgres")));
    // Based on the pid so that parallel test processes differ; it is dropped first in case an
    // earlier process with the same pid left it behind.
    Owner = QStringLiteral("nvt_owner_%1").arg(QCoreApplication::applicationPid());
    {
        TPgClient admin(AdminConnInfo);
        // The chain stops at the first failed statement, whose error becomes Error.
        if (!admin.Ok() || !admin.Rows(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Owner))
            || !admin.Rows(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE NOSUPERUSER").arg(Owner))
            || !admin.Rows(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(DbName, Owner))) {
            Error = admin.Error();
            return false;
        }
    }
    // The owner owns the tables, views, sequences and functions too.
    TPgClient admin(PgConnInfoAs(AdminRole, DbName));
    if (!admin.Ok()
        || !admin.Rows(QStringLiteral(
            "DO $$ DECLARE r record; BEGIN "
            "FOR r IN SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'S') LOOP "
            "IF r.relkind <> 'S' OR NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = "
            "(quote_ident(r.relname))::regclass AND d.deptype IN ('a', 'i')) THEN "
            "EXECUTE format('ALTER %s %I OWNER TO %1', CASE r.relkind WHEN 'S' THEN 'SEQUENCE' "
            "WHEN 'v' THEN 'VIEW' ELSE 'TABLE' END, r.relname); END IF; END LOOP; "
            "FOR r IN SELECT p.oid::regprocedure AS f FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
            "WHERE n.nspname = 'public' LOOP EXECUTE format('ALTER FUNCTION %s OWNER TO %1', r.f); "
            "END LOOP; END $$").arg(Owner))) {
        Error = admin.Error();
        return false;
    }
    // An empty result also fails: a missing role or a failed query is not taken as "f".
    if (admin.Value(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = '%1'").arg(Owner))
        != QLatin1String("f")) {
        Error = QStringLiteral("the owner role is a superuser");
        return false;
    }
    OwnerDb = OpenConnection(AsRole(Owner), UniqueConnectionName(QStringLiteral("owner")), &Error);
    return OwnerDb.isOpen();
}

TOwnedPgDatabase::~TOwnedPgDatabase()
{
    Drop();
}

// The underscore is escaped because LIKE treats "_" as any single character; the C++ "\\_" reaches
// SQL as \_. On failure the list stays empty.
QStringList TOwnedPgDatabase::userRoles() const
{
    TPgClient admin(AdminConnInfo);
    QStringList roles;
    admin.Rows(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolname LIKE 'nv\\_%' OR rolname LIKE 'nvg\\_%'"),
               &roles);
    return roles;
}

void TOwnedPgDatabase::Drop(const QStringList& roles)
{
    // The handle is reset before removeDatabase so that no copy still uses the connection.
    if (OwnerDb.isValid()) {
        const QString name = OwnerDb.connectionName();
        OwnerDb.close();
        OwnerDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Empty when Make stopped before choosing a superuser or Drop already ran, which makes a
    // second call, as the destructor's, do nothing.
    if (AdminConnInfo.isEmpty())
        return;
    TPgClient admin(AdminConnInfo);
    admin.Rows(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(DbName));
    // The roles outlive the database: the named ones and the users' and groups' roles
    // made since, the users before their groups.
    QStringList drop = roles;
    for (const QString& role : userRoles())
        if (!FRolesBefore.contains(role) && !drop.contains(role))
            drop << role;
    // Moves group roles after the rest while keeping each side's order: [nvg_a, nv_b, nv_c]
    // becomes [nv_b, nv_c, nvg_a].
    std::stable_partition(drop.begin(), drop.end(),
                          [](const QString& role) { return !role.startsWith(QLatin1String("nvg_")); });
    for (const QString& role : drop) {
        // Quoted as an identifier with inner quotes doubled: nv"x becomes "nv""x".
        const QString quoted = QLatin1Char('"') + QString(role).replace(QLatin1Char('"'), QStringLiteral("\"\""))
            + QLatin1Char('"');
        if (!admin.Rows(QStringLiteral("DROP ROLE IF EXISTS ") + quoted))
            qWarning("cannot drop the role %s: %s", qPrintable(role), qPrintable(admin.Error()));
    }
    // Dropped after the database, since PostgreSQL will not drop a role that still owns one.
    admin.Rows(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Owner));
    AdminConnInfo.clear();
}

bool TOwnedPgDatabase::Start()
{
    if (qEnvironmentVariable("NORVALE_TEST_PG").isEmpty()) {
        Skip = true;
        Error = QStringLiteral("PostgreSQL only (NORVALE_TEST_PG is not set)");
        return false;
    }
    // NORVALE_HOME is moved before the database is made.
    IsolateHome();
    return Make();
}

bool TOwnedPgDatabase::Start(TSession& s)
{
    if (!Start())
        return false;
    if (OpenSession(s))
        return true;
    Error = s.Error;
    return false;
}

TConnectionParams TOwnedPgDatabase::AsRole(const QString& role, const QString& password) const
{
    QString info = ConnInfoOf(role);
    // The password is quoted by QuoteConnInfoValue, so spaces or quotes in it cannot break the
    // conninfo.
    if (!password.isEmpty())
        info += QStringLiteral(" password=") + QuoteConnInfoValue(password);
    return TConnectionParams::Postgres(info);
}

bool TOwnedPgDatabase::OwnerExec(const QString& sql)
{
    QSqlQuery q(OwnerDb);
    if (q.exec(sql))
        return true;
    // The failing SQL is appended so the test's message shows which statement failed.
    Error = q.lastError().text() + QStringLiteral(": ") + sql;
    return false;
}

bool TOwnedPgDatabase::InstallRoles(int* usersMade)
{
    return TServerRoles::Install(OwnerDb, usersMade, &Error);
}

bool TOwnedPgDatabase::OpenSession(TSession& s) const
{
    if (!s.Data.Connect(TConnectionParams::Postgres(OwnerConnInfo()))) {
        s.Error = s.Data.LastError();
        return false;
    }
    return s.LogIn();
}

bool TOwnedPgDatabase::RequirePassword(const QString& role) const
{
    TPgClient admin(ConnInfoOf(AdminRole));
    // Grants only when the role norvale_scram exists, its count reading exactly "1".
    return admin.Value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'norvale_scram'"))
            == QLatin1String("1")
        && admin.Rows(QStringLiteral("GRANT norvale_scram TO \"%1\"").arg(role));
}

QString TOwnedPgDatabase::AdminValue(const QString& sql) const
{
    TPgClient admin(ConnInfoOf(AdminRole));
    return admin.Value(sql);
}

bool ScramVerifierMatches(const QString& verifier, const QString& password)
{
    const QStringList parts = verifier.split(QLatin1Char('$'));
    // For example, "SCRAM-SHA-256$4096:<salt>$<StoredKey>:<ServerKey>" splits into three parts.
    // The middle part gives 4096 iterations and the base64 salt, and the ServerKey is never
    // checked.
    if (parts.size() != 3 || parts[0] != QLatin1String("SCRAM-SHA-256"))
        return false;
    // A non-numeric count gives 0, so the loop does not run and only the first HMAC is used.
    const int iterations = parts[1].section(QLatin1Char(':'), 0, 0).toInt();
    const QByteArray salt = QByteArray::fromBase64(parts[1].section(QLatin1Char(':'), 1).toLatin1());
    const QByteArray storedKey = QByteArray::fromBase64(parts[2].section(QLatin1Char(':'), 0, 0).toLatin1());
    const QByteArray key = password.toUtf8();
    const auto hmac = [&key](const QByteArray& message) {
        return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
    };
    // PBKDF2-HMAC-SHA-256, one block.
    QByteArray u = hmac(salt + QByteArray("\0\0\0\1", 4));
    QByteArray salted = u;
    for (int i = 1; i < iterations; ++i) {
        u = hmac(u);
        for (int b = 0; b < salted.size(); ++b)
            salted[b] = char(salted[b] ^ u[b]);
    }
    // ClientKey is the HMAC of "Client Key" keyed by the salted password, and the StoredKey must
    // equal its SHA-256 hash.
    const QByteArray clientKey =
        QMessageAuthenticationCode::hash(QByteArrayLiteral("Client Key"), salted, QCryptographicHash::Sha256);
    return QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256) == storedKey;
}

}  // namespace TestDb
