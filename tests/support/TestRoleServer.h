#pragma once
#include "core/ConnectionParams.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A database of the PostgreSQL test server where each user is a role of his own
// (TServerRoles): an installed database handed to an owner role made for it, which may
// create roles but is no superuser, as in a real installation. Making the owner needs a
// superuser of the test server: the test role when it is one, else "postgres".
// The roles belong to the whole server, so tests that install them share the CTest
// resource lock "pg_server_roles". The database, the owner and every "nv_"/"nvg_" role
// go when the object does.
namespace TestDb {

class TRoleServer {
public:
    TRoleServer() = default;
    ~TRoleServer();
    TRoleServer(const TRoleServer&) = delete;
    TRoleServer& operator=(const TRoleServer&) = delete;

    // False with Error when there is no PostgreSQL test server or no superuser on it
    // (a reason to skip) or the set-up failed.
    bool Open();
    // Installs the roles on the database as its owner.
    bool InstallRoles(int* usersMade = nullptr);
    // Runs one statement on the owner's connection; false with Error.
    bool OwnerExec(const QString& sql);
    // Runs one statement as the superuser in the database (dbname empty: "postgres").
    bool AdminExec(const QString& sql, const QString& dbname = QString());

    // libpq conninfo of the test server with another role and database.
    static QString ConnInfoAs(const QString& role, const QString& dbname);
    TConnectionParams AsRole(const QString& role, const QString& password = QString()) const;

    QSqlDatabase OwnerDb;
    QString DbName;
    QString Owner;
    QString AdminRole;
    QString Error;

private:
    void drop();
    QStringList FConnections;
};

}  // namespace TestDb
