#pragma once
#include <QSqlDatabase>
#include <QString>

// Server mode where PostgreSQL itself enforces each user's rights (db/server/roles.sql):
// every Norvale user is a login role "nv_" + login name, every rights group a group role
// "nvg_" + code holding the grants of its table rights, and the region scope is a row
// policy on cm and the tables keyed by customer. Roles are made and changed only through
// the SECURITY DEFINER functions of the script (owned by the database owner, executable
// by administrators), so neither the program nor an administrator needs a superuser or
// CREATEROLE at run time; passwords reach the server only as SCRAM verifiers.
//
// Everything except Install runs in the caller's transaction, so a change of a user or
// group and its role happen together or not at all. All calls return false with `error`
// (and a line in the daily log) on failure; PostgreSQL connections only.
class TServerRoles {
public:
    static QString RolePrefix() { return QStringLiteral("nv_"); }
    static QString GroupRolePrefix() { return QStringLiteral("nvg_"); }
    // The role of a login name.
    static QString RoleName(const QString& login) { return RolePrefix() + login; }

    // Whether the database holds the role functions and policies.
    static bool IsInstalled(const QSqlDatabase& db);
    // Applies the script as the owner of the database (who must have CREATEROLE), makes
    // the group roles and a role without password for every user that has none, in one
    // transaction. Running it again refreshes functions, policies and grants.
    // `usersMade`: how many user roles were new.
    static bool Install(const QSqlDatabase& db, int* usersMade, QString* error);

    // The grants of a rights group's role after its rights changed (or its removal).
    static bool SyncGroup(const QSqlDatabase& db, int groupCode, QString* error);
    // A user's group membership and LOGIN after his row changed.
    static bool SyncUser(const QSqlDatabase& db, const QString& login, QString* error);

    // The SCRAM-SHA-256 verifier of `password` for the role of `login`, made by libpq on
    // this connection (the clear text never leaves the workstation). Empty on failure.
    static QString ScramVerifier(const QSqlDatabase& db, const QString& login, const QString& password,
                                 QString* error);
    // A user's role; an empty password leaves it without one (set at the next login).
    static bool CreateUserRole(const QSqlDatabase& db, const QString& login, const QString& password, QString* error);
    static bool SetPassword(const QSqlDatabase& db, const QString& login, const QString& password, QString* error);
    static bool RenameUserRole(const QSqlDatabase& db, const QString& oldLogin, const QString& newLogin,
                               QString* error);
    static bool DisableUserRole(const QSqlDatabase& db, const QString& login, QString* error);
    static bool DropUserRole(const QSqlDatabase& db, const QString& login, QString* error);

    // The first password of a role made without one, from a login the program checked
    // itself (a workstation that still connects with the shared role). *set tells whether
    // it was set: a role that has a password keeps it.
    static bool SetFirstPassword(const QSqlDatabase& db, const QString& login, const QString& password, bool* set,
                                 QString* error);
    // The connected user's own new password (any user may change his own).
    static bool ChangeOwnPassword(const QSqlDatabase& db, const QString& login, const QString& password,
                                  QString* error);
    // The login name of the session's role when it is a user's role ("nv_" + login
    // name), else empty (another role, or no PostgreSQL connection).
    static QString SessionLogin(const QSqlDatabase& db);
};
