/*
 * Keeps server roles in step with user and group rows by running role statements on the caller's
 * connection. ChangeOf turns an edited users row into a TUserRoleChange. CheckUser and
 * CheckAllowed run before any row is written, UserSaved (or the AfterUserWrite callback) after it,
 * and UserRemoved before a delete. Every method returns true at once when FActive is false.
 * Failures go through failed, which logs the detail and puts NotSavedText in front of it.
 */
#include "ServerRoleAccounts.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/ServerRoles.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The first column of the first row of one statement with bound values.
bool scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QVariant* value, QString* error)
{
    // Runs one prepared statement and reports a prepare or exec failure through error from the
    // query's last error.
    QSqlQuery q(db);
    if (q.prepare(sql)) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (q.exec()) {
            *value = q.next() ? q.value(0) : QVariant();
            return true;
        }
    }
    *error = q.lastError().text();
    return false;
}

}  // namespace

// FActive is decided once, here, and is never rechecked by the other methods.
TServerRoleAccounts::TServerRoleAccounts(const QSqlDatabase& db)
    : FDb(db)
    , FActive(TServerRoles::IsInstalled(db))
{
}

TUserRoleChange TServerRoleAccounts::ChangeOf(const TDataSet& users, const QString& typedPassword)
{
    const QString code = QStringLiteral("emp_code");
    const QString password = QStringLiteral("emp_pwd");
    TUserRoleChange change;
    // For an inserted row OldLogin stays empty, so Renamed() is false and only Inserted drives the
    // change.
    change.Inserted = users.State() == TDataSet::dsInsert;
    change.Login = users.AsString(code);
    change.OldLogin = change.Inserted ? QString() : TDataSet::FormatValue(users.OldValue(code));
    // The form reads every password as the empty text: anything typed is new.
    if (!typedPassword.isEmpty()
        && (change.Inserted || !users.HasField(password) || typedPassword != TDataSet::FormatValue(users.OldValue(password))))
        change.Password = typedPassword;
    // Membership is set when either field's formatted value differs from its old value; a field
    // the dataset lacks is skipped.
    for (const QString& field : {QStringLiteral("emp_titlegroupcode"), QStringLiteral("emp_dimission_date")})
        if (users.HasField(field) && TDataSet::FormatValue(users.Value(field)) != TDataSet::FormatValue(users.OldValue(field)))
            change.Membership = true;
    return change;
}

QString TServerRoleAccounts::NotSavedText()
{
    return QStringLiteral("修改没有保存：服务器上的用户角色未能随之更改。");
}

// Always returns false, so a caller can write ok || failed(...) and return the result.
bool TServerRoleAccounts::failed(const QString& detail, QString* error) const
{
    WriteLog(QStringLiteral("TServerRoleAccounts: ") + detail);
    if (error)
        *error = NotSavedText() + QLatin1Char('\n') + detail;
    return false;
}

bool TServerRoleAccounts::CheckAllowed(QString* error) const
{
    if (!FActive)
        return true;
    QSqlQuery q(FDb);
    // Every role function is granted alike: one stands for all.
    if (q.exec(QStringLiteral("SELECT current_user, has_function_privilege('public.nv_role_create(text,text)', "
                              "'EXECUTE') AND has_function_privilege('public.nv_sync_group(integer)', 'EXECUTE')"))
        && q.next() && q.value(1).toBool())
        return true;
    // The role name is read only from an active query. When the query ran but the privilege test
    // was false, the current row still holds current_user. When it failed, the role is empty and
    // the message shows "（未知）".
    const QString role = q.isActive() ? q.value(0).toString() : QString();
    WriteLog(QStringLiteral("TServerRoleAccounts.CheckAllowed: ") + role + QLatin1Char(' ') + q.lastError().text());
    if (error)
        *error = QStringLiteral("修改没有保存：本数据库的每个用户在服务器上都有自己的角色，而当前连接的数据库角色 %1 "
                                "无权更改这些角色。请以数据库的所有者，或属于系统管理权限组的用户登录后再修改。")
                     .arg(role.isEmpty() ? QStringLiteral("（未知）") : role);
    return false;
}

bool TServerRoleAccounts::CheckUser(const TUserRoleChange& change, QString* error) const
{
    if (!FActive || !change.Matters())
        return true;
    if (!CheckAllowed(error))
        return false;
    // An existing login that keeps its name needs no name check, only the permission checked
    // above.
    if (!change.Inserted && !change.Renamed())
        return true;
    QVariant role;
    QString detail;
    if (!scalar(FDb, QStringLiteral("SELECT nv_role_of(?)"), {change.Login}, &role, &detail))
        return failed(detail, error);
    // A non-null result from nv_role_of means the login name can be turned into a role name.
    if (!role.isNull())
        return true;
    if (error)
        *error = QStringLiteral("登录名“%1”不能用作服务器上的角色名：登录名不能为空，不能超过 60 个字节，"
                                "也不能含控制字符、双引号（\"）或反斜杠（\\）。")
                     .arg(change.Login);
    return false;
}

bool TServerRoleAccounts::hasRole(const QString& login, bool* has, QString* error) const
{
    QVariant value;
    QString detail;
    if (!scalar(FDb, QStringLiteral("SELECT nv_managed_role(nv_role_of(?))"), {login}, &value, &detail))
        return failed(detail, error);
    *has = value.toBool();
    return true;
}

bool TServerRoleAccounts::UserSaved(const TUserRoleChange& change, QString* error) const
{
    if (!FActive || !change.Matters())
        return true;
    QString detail;
    // A new user gets a role with the typed password, which is empty when none was typed.
    if (change.Inserted)
        return TServerRoles::CreateUserRole(FDb, change.Login, change.Password, &detail) || failed(detail, error);
    bool had = false;
    if (!hasRole(change.OldLogin, &had, error))
        return false;
    if (!had) {
        // A login that had no role (made before the roles, or one no role can carry):
        // it gets one now when its name allows.
        QVariant role;
        if (!scalar(FDb, QStringLiteral("SELECT nv_role_of(?)"), {change.Login}, &role, &detail))
            return failed(detail, error);
        // A login whose name cannot carry a role is still saved without one (null role gives
        // true).
        return role.isNull() || TServerRoles::CreateUserRole(FDb, change.Login, change.Password, &detail)
            || failed(detail, error);
    }
    // The rename runs first, so SetPassword and SyncUser find the role under the new login.
    if (change.Renamed() && !TServerRoles::RenameUserRole(FDb, change.OldLogin, change.Login, &detail))
        return failed(detail, error);
    if (!change.Password.isEmpty() && !TServerRoles::SetPassword(FDb, change.Login, change.Password, &detail))
        return failed(detail, error);
    if ((change.Renamed() || change.Membership) && !TServerRoles::SyncUser(FDb, change.Login, &detail))
        return failed(detail, error);
    return true;
}

bool TServerRoleAccounts::UserRemoved(const QString& login, QString* error) const
{
    if (!FActive)
        return true;
    if (!CheckAllowed(error))
        return false;
    bool has = false;
    if (!hasRole(login, &has, error))
        return false;
    QString detail;
    // A login without a managed role has nothing to drop and succeeds.
    return !has || TServerRoles::DropUserRole(FDb, login, &detail) || failed(detail, error);
}

bool TServerRoleAccounts::GroupSaved(int groupCode, QString* error) const
{
    if (!FActive)
        return true;
    QString detail;
    return TServerRoles::SyncGroup(FDb, groupCode, &detail) || failed(detail, error);
}

bool TServerRoleAccounts::GroupUsersRemoved(const QStringList& logins, QString* error) const
{
    // Stops at the first failure; roles already dropped are undone only when the caller rolls
    // back.
    for (const QString& login : logins)
        if (!UserRemoved(login, error))
            return false;
    return true;
}

std::function<bool(TDataSet&)> TServerRoleAccounts::AfterUserWrite(const TUserRoleChange& change) const
{
    // The lambda holds its own copy of this object and of change, so it can run after this object
    // is gone.
    return [roles = *this, change](TDataSet& users) {
        QString error;
        if (roles.UserSaved(change, &error))
            return true;
        // Putting the error on the dataset makes the post fail, so the caller rolls back the row.
        users.SetLastError(error);
        return false;
    };
}
