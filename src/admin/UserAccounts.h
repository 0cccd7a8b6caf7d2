#pragma once
#include "admin/InfoEdit.h"

#include <QDate>
#include <QString>

#include <optional>

class TQData;

// A new login of the user administration.
struct TNewUser {
    QString Login;
    QString Name;
    QString Group;   // titlegroup_code
    QString Region;  // dept_code
    QString Password;
};

// What `Change` moves: the fields given, the others stay.
struct TUserChange {
    std::optional<QString> Region;  // dept_code
    std::optional<QString> Group;   // titlegroup_code
    std::optional<QString> Name;
};

// The user administration without the window (norvale-cli user …): each operation
// opens the login's row in the information editor of emp_info and saves it there, so
// the same rights, region scope, administrator protections, bounds of the administrator
// (TUserBounds) and password rules apply as in the window. Every answer is a value with
// the message to show.
class TUserAccounts {
public:
    explicit TUserAccounts(TQData* data);

    TInfoEditResult Add(const TNewUser& user);
    TInfoEditResult SetPassword(const QString& login, const QString& password);
    // Sets the date of leaving: the login can no longer log in.
    TInfoEditResult Disable(const QString& login, const QDate& day = QDate::currentDate());
    TInfoEditResult Remove(const QString& login);
    TInfoEditResult Rename(const QString& login, const QString& newLogin);
    // Another region, rights group or name for the login.
    TInfoEditResult Change(const QString& login, const TUserChange& change);

    // Work factor of the hashes written (tests lower it).
    int HashIterations;

private:
    // Opens the row of `login` (staff who left included); Refused when there is none.
    bool openLogin(TInfoEdit& edit, const QString& login, TInfoEditResult* result);
    TInfoEditResult change(const QString& login, const QString& field, const QVariant& value,
                           const QString& doneText);
    // The group and the region exist; false with the refusal.
    bool groupExists(const QString& group, TInfoEditResult* result) const;
    bool regionExists(const QString& region, TInfoEditResult* result) const;

    TQData* FData;
};
