#pragma once
#include "core/ConnectionParams.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

typedef struct pg_conn PGconn;

namespace TestDb {

struct TSession;

// A libpq connection of its own: a database user's own client, not the program.
class TPgClient {
public:
    explicit TPgClient(const QString& conninfo);
    ~TPgClient();
    TPgClient(const TPgClient&) = delete;
    TPgClient& operator=(const TPgClient&) = delete;

    bool Ok() const;
    QString Error() const;
    // The first column of every row; false when the statement failed.
    bool Rows(const QString& sql, QStringList* rows = nullptr);
    // The first column of the first row ("" when none or failed).
    QString Value(const QString& sql);

private:
    PGconn* FConn;
};

// The conninfo of NORVALE_TEST_PG with another role and database.
QString PgConnInfoAs(const QString& role, const QString& dbname);
QString PgDbNameOf(const TConnectionParams& params);

// An installed PostgreSQL database owned by a login role of its own that may create
// roles but is no superuser, as the server roles want their owner. Making it needs a
// superuser of the test server. Roles belong to the whole server: the tests that make
// them share the CTest resource lock "norvale_server_roles". Drop() (the destructor
// when nobody called it) removes the database, the owner, the roles the test names
// and every "nv_"/"nvg_" role made since Make().
struct TOwnedPgDatabase {
    QString DbName;
    QString Owner;
    QString AdminRole;      // a superuser, for set-up, looking on and clean-up only
    QString AdminConnInfo;  // his, on the database "postgres"
    QSqlDatabase OwnerDb;   // the owner's own connection to the database, open after Make()
    QString Error;
    bool Skip = false;  // no test server, or none of its roles is a superuser: skip

    TOwnedPgDatabase() = default;
    ~TOwnedPgDatabase();
    TOwnedPgDatabase(const TOwnedPgDatabase&) = delete;
    TOwnedPgDatabase& operator=(const TOwnedPgDatabase&) = delete;

    bool Make();
    // The start of a test: a fresh NORVALE_HOME and the database made; false with Error
    // (and Skip) otherwise.
    bool Start();
    // The same, and the program's session opened on it (OpenSession).
    bool Start(TSession& s);
    void Drop(const QStringList& roles = {});
    QString OwnerConnInfo() const { return PgConnInfoAs(Owner, DbName); }
    QString ConnInfoOf(const QString& role) const { return PgConnInfoAs(role, DbName); }
    // The program's connection parameters for `role` on the database, with `password`
    // when one is given.
    TConnectionParams AsRole(const QString& role, const QString& password = QString()) const;
    // The program connected as the owner, the manager logged in; false with s.Error.
    bool OpenSession(TSession& s) const;
    // One statement on the owner's connection; false with Error.
    bool OwnerExec(const QString& sql);
    // Installs the server roles on the database as its owner; false with Error.
    bool InstallRoles(int* usersMade = nullptr);
    // Makes `role` give its password when it connects (the test server trusts every
    // other local login); false when the server has no such rule.
    bool RequirePassword(const QString& role) const;
    // The first column of the first row of `sql` run by the superuser on the database.
    QString AdminValue(const QString& sql) const;

private:
    QStringList userRoles() const;
    QStringList FRolesBefore;  // the "nv_"/"nvg_" roles the server had before Make()
};

// In a test's initTestCase: starts `pg` (the arguments of TOwnedPgDatabase::Start
// follow), skipping the test without a test server or a superuser on it, failing it
// when the set-up went wrong.
#define TESTDB_START_PG(pg, ...)                       \
    do {                                               \
        if (!(pg).Start(__VA_ARGS__)) {                \
            if ((pg).Skip)                             \
                QSKIP(qPrintable((pg).Error));         \
            QFAIL(qPrintable((pg).Error));             \
        }                                              \
    } while (false)

// Whether a SCRAM-SHA-256 verifier ("SCRAM-SHA-256$iterations:salt$StoredKey:ServerKey")
// was made from `password` (ASCII, so SASLprep leaves it as it is): what the server
// checks a client's proof against (the test server itself trusts every local login).
bool ScramVerifierMatches(const QString& verifier, const QString& password);

}  // namespace TestDb
