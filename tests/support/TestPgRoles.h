#pragma once
#include "core/ConnectionParams.h"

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
// superuser of the test server. Drop() removes the database, the owner and the roles
// the test names.
struct TOwnedPgDatabase {
    QString DbName;
    QString Owner;
    QString AdminRole;      // a superuser, for set-up, looking on and clean-up only
    QString AdminConnInfo;  // his, on the database "postgres"
    QString Error;
    bool Skip = false;  // no test server, or none of its roles is a superuser: skip

    bool Make();
    // The start of a test: the database made and the program's session opened on it
    // (OpenSession); false with Error (and Skip) otherwise.
    bool Start(TSession& s);
    void Drop(const QStringList& roles = {});
    QString OwnerConnInfo() const { return PgConnInfoAs(Owner, DbName); }
    QString ConnInfoOf(const QString& role) const { return PgConnInfoAs(role, DbName); }
    // The program connected as the owner, the manager logged in; false with s.Error.
    bool OpenSession(TSession& s) const;
    // Makes `role` give its password when it connects (the test server trusts every
    // other local login); false when the server has no such rule.
    bool RequirePassword(const QString& role) const;
    // The first column of the first row of `sql` run by the superuser on the database.
    QString AdminValue(const QString& sql) const;
};

// Whether a SCRAM-SHA-256 verifier ("SCRAM-SHA-256$iterations:salt$StoredKey:ServerKey")
// was made from `password` (ASCII, so SASLprep leaves it as it is): what the server
// checks a client's proof against (the test server itself trusts every local login).
bool ScramVerifierMatches(const QString& verifier, const QString& password);

}  // namespace TestDb
