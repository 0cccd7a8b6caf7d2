#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataSet;
class TQData;

// A user as the bounds see him: his login, region and rights group.
struct TUserPlace {
    QString Login;
    QString Region;  // dept_code
    QVariant Group;  // titlegroup_code; null: none
};

// Which users the logged-in administrator may change: every path that writes a user
// (the users window, the terminal page, `norvale-cli user`) asks here before writing.
//
//  - only manager changes manager (his password included);
//  - an administrator acts only on users of his own region and the regions below it,
//    and gives a user only a region there;
//  - he never acts on, nor gives, a rights group holding a right his own group lacks.
// manager himself is bound by none of these. The server keeps the same bounds for the
// users' own roles (nv_may_manage in db/server/roles.sql).
//
// Refusals are Chinese texts for the user; nothing here shows a window.
class TUserBounds {
public:
    explicit TUserBounds(TQData* data);

    bool ActorIsManager() const;

    // Whether the existing user `who` (as stored) may be changed or removed.
    bool MayChange(const TUserPlace& who, QString* refusal) const;
    // Whether a user may be put into `region` and `group` (a new one, or moved); `field`
    // names the field refused (emp_deptcode or emp_titlegroupcode).
    bool MayPlace(const QString& region, const QVariant& group, QString* refusal, QString* field = nullptr) const;
    // Both for a row of emp_info being saved: the stored row unless it is new, and the
    // region and group it is given when they are new or changed.
    bool MaySave(const TDataSet& users, QString* refusal, QString* field = nullptr) const;
    // The current row of emp_info as stored: before it is deleted or given a password.
    bool MayChangeRow(const TDataSet& users, QString* refusal) const;
    // The stored user `login`; true when there is none (the caller says so himself).
    bool MayChangeLogin(const QString& login, QString* refusal) const;

    static QString ManagerOnlyText();

private:
    // The rights of `group` the actor does not hold; false when they cannot be read.
    bool missingRights(const QVariant& group, QStringList* missing, QString* error) const;
    bool inRegion(const QString& region) const;
    bool refuse(const QString& text, QString* refusal) const;

    TQData* FData;
};
