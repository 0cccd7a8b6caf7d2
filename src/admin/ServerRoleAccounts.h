#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;

// What a save of a user's row changes for his server role.
struct TUserRoleChange {
    bool Inserted = false;
    QString OldLogin;     // the stored login name before the save (empty for a new row)
    QString Login;        // the login name saved
    QString Password;     // the clear password typed; empty: unchanged
    bool Membership = false;  // group or date of leaving changed

    bool Renamed() const { return !Inserted && OldLogin != Login; }
    bool Matters() const { return Inserted || Renamed() || !Password.isEmpty() || Membership; }
};

// Keeps the server's user and group roles (TServerRoles) in step with the rows of the
// user and rights-group administration, on a PostgreSQL database that has them
// installed. Each call runs in the caller's transaction, after (or, for a removal,
// before) its rows were written: a failure makes the caller roll back, so a row and
// its role never part. On SQLite, or without the roles installed, there is nothing to
// keep and every call succeeds without touching the database.
//
// Messages are Chinese and say that nothing was saved; the daily log keeps the details.
class TServerRoleAccounts {
public:
    explicit TServerRoleAccounts(const QSqlDatabase& db);

    // The change of a user row (emp_info) being edited or inserted in `users`, with the
    // clear password typed for it (empty: none; a stored one is never read).
    static TUserRoleChange ChangeOf(const TDataSet& users, const QString& typedPassword);

    // Whether the database keeps a role for every user.
    bool Active() const { return FActive; }

    // Before anything is written: whether this connection may change roles, and
    // whether a new or renamed login can carry one. False with a message otherwise.
    bool CheckUser(const TUserRoleChange& change, QString* error) const;
    bool CheckAllowed(QString* error) const;

    // After the row was written.
    bool UserSaved(const TUserRoleChange& change, QString* error) const;
    // The users dataset's AfterWrite for a save: UserSaved, its failure as the
    // dataset's error (the post then fails and the caller rolls back).
    std::function<bool(TDataSet&)> AfterUserWrite(const TUserRoleChange& change) const;
    // Before the row is deleted (the role of a login that has none is left alone).
    bool UserRemoved(const QString& login, QString* error) const;
    // After a group's row or rights were written.
    bool GroupSaved(int groupCode, QString* error) const;
    // Around the deletion of a group and its users: the users' roles before, the
    // group's role after the rows are gone.
    bool GroupUsersRemoved(const QStringList& logins, QString* error) const;
    bool GroupRemoved(int groupCode, QString* error) const { return GroupSaved(groupCode, error); }

    static QString NotSavedText();  // the head of every failure message

private:
    bool hasRole(const QString& login, bool* has, QString* error) const;
    bool failed(const QString& detail, QString* error) const;

    QSqlDatabase FDb;
    bool FActive = false;
};
