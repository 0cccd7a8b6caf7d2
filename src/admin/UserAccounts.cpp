/*
 * Carries out user administration without a window by opening rows of emp_info in a TInfoEdit and
 * saving them through it. Add opens an empty row set, checks that the group and region exist, then
 * appends a row. The other operations first go through openLogin, which asks TUserBounds about the
 * stored user and then loads that login's row. change and Change set fields on the open row and
 * save it, while Remove deletes it. Every path returns a TInfoEditResult, and done replaces the
 * message of a successful save with the text of the operation.
 */
#include "UserAccounts.h"

#include "UserBounds.h"

#include "core/DataSet.h"
#include "core/PasswordHash.h"
#include "core/QData.h"
#include "core/SqlText.h"

namespace {

// Builds a Refused result whose third member, the field, is left empty.
TInfoEditResult refused(const QString& message)
{
    return {TInfoEditResult::Refused, message, QString()};
}

// A saved result with the text of the operation in place of "保存成功".
TInfoEditResult done(TInfoEditResult r, const QString& text)
{
    // Refused or Failed results from Save keep their own message, so a failure still says why it
    // failed.
    if (r.Step == TInfoEditResult::Saved)
        r.Message = text;
    return r;
}

}  // namespace

TUserAccounts::TUserAccounts(TQData* data)
    : HashIterations(PasswordHash::DefaultIterations)
    , FData(data)
{
}

bool TUserAccounts::openLogin(TInfoEdit& edit, const QString& login, TInfoEditResult* result)
{
    // Said plainly, before the region filter hides a user out of bounds.
    QString refusal;
    // The bounds are asked only when the actor may open the table at all. Otherwise OpenRows below
    // fails, and that failure is turned into a Refused result.
    if (TInfoEdit::MayOpen(FData, edit.Table()) && !TUserBounds(FData).MayChangeLogin(login, &refusal)) {
        *result = refused(refusal);
        return false;
    }
    // The editor writes the password hashes, so it needs the work factor before any row is opened.
    edit.HashIterations = HashIterations;
    // Turns off the in-office filter so that a login with a leaving date is still found and can be
    // renamed, removed or given a password.
    edit.SetOnlyInOffice(false);
    if (!edit.OpenRows(QStringLiteral("emp_code=") + SqlText::Quoted(login))) {
        *result = {TInfoEditResult::Failed, edit.LastError(), QString()};
        // A failure caused by lacking the right to open emp_info counts as a refusal rather than
        // an error.
        if (!TInfoEdit::MayOpen(FData, edit.Table()))
            result->Step = TInfoEditResult::Refused;
        return false;
    }
    // No row here means either that the login does not exist or that the editor's region filter
    // hid it.
    if (edit.DataSet()->IsEmpty()) {
        *result = refused(QStringLiteral("没有登录名为 %1 的用户（或不在您的地区内）。").arg(login));
        return false;
    }
    return true;
}

TInfoEditResult TUserAccounts::Add(const TNewUser& user)
{
    TInfoEdit edit(FData, QStringLiteral("emp_info"));
    edit.HashIterations = HashIterations;
    // The filter 1<0 opens the table with no rows, which is enough for Append without loading any
    // users. A failure to open is reported as Refused.
    if (!edit.OpenRows(QStringLiteral("1<0")))
        return {TInfoEditResult::Refused, edit.LastError(), QString()};
    TInfoEditResult r;
    // The codes are checked before appending so that a bad code gets a plain refusal. Because of
    // short-circuit evaluation, only the first bad code is reported.
    if (!groupExists(user.Group, &r) || !regionExists(user.Region, &r))
        return r;
    if (!edit.Append())
        return {TInfoEditResult::Failed, edit.LastError(), QString()};
    TDataSet* ds = edit.DataSet();
    const QList<QPair<QString, QVariant>> values = {
        {QStringLiteral("emp_code"), user.Login},       {QStringLiteral("emp_name"), user.Name},
        {QStringLiteral("emp_titlegroupcode"), user.Group}, {QStringLiteral("emp_deptcode"), user.Region},
        {QStringLiteral("emp_pwd"), user.Password},
    };
    // Fields are set in list order, and the first field that fails stops the loop and is named in
    // the result.
    for (const auto& [field, value] : values)
        if (!ds->SetValue(field, value))
            return {TInfoEditResult::Failed, ds->LastError(), field};
    return done(edit.Save(), QStringLiteral("已添加用户 %1。").arg(user.Login));
}

bool TUserAccounts::groupExists(const QString& group, TInfoEditResult* result) const
{
    bool groupIsNumber = false;
    // The group code must parse as an integer. For example, "12" goes on to the query, while "A1"
    // or an empty code is refused without querying.
    group.toLongLong(&groupIsNumber);
    if (groupIsNumber
        && FData->OpenScalar(QStringLiteral("select titlegroup_name from titlegroup_info where titlegroup_code=")
                             + SqlText::Quoted(group)).isValid())
        return true;
    *result = refused(QStringLiteral("没有编码为 %1 的权限组。").arg(group));
    return false;
}

bool TUserAccounts::regionExists(const QString& region, TInfoEditResult* result) const
{
    // Unlike the group code, the region code is not required to be a number. It exists when the
    // scalar query returns a valid value.
    if (FData->OpenScalar(QStringLiteral("select dept_name from dept_info where dept_code=") + SqlText::Quoted(region))
            .isValid())
        return true;
    *result = refused(QStringLiteral("没有编码为 %1 的地区。").arg(region));
    return false;
}

TInfoEditResult TUserAccounts::change(const QString& login, const QString& field, const QVariant& value,
                                      const QString& doneText)
{
    TInfoEdit edit(FData, QStringLiteral("emp_info"));
    TInfoEditResult r;
    if (!openLogin(edit, login, &r))
        return r;
    TDataSet* ds = edit.DataSet();
    // On the administrator's row, any field in ManagerFields is refused, with names compared
    // case-insensitively. The leaving-date field gets the "may not disable" text, and every other
    // field gets the rename text.
    if (edit.IsManagerRow() && TInfoEdit::ManagerFields().contains(field, Qt::CaseInsensitive))
        return refused(field == QLatin1String("emp_dimission_date") ? QStringLiteral("不允许停用系统管理员。")
                                                                     : QStringLiteral("不允许修改系统管理员的登录名。"));
    // Edit puts the row into edit state, which SetValue needs.
    if (!ds->Edit() || !ds->SetValue(field, value))
        return {TInfoEditResult::Failed, ds->LastError(), field};
    return done(edit.Save(), doneText);
}

TInfoEditResult TUserAccounts::SetPassword(const QString& login, const QString& password)
{
    // An empty password is refused before any row is opened.
    if (password.isEmpty())
        return refused(QStringLiteral("密码不能为空。"));
    return change(login, QStringLiteral("emp_pwd"), password, QStringLiteral("已修改 %1 的密码。").arg(login));
}

TInfoEditResult TUserAccounts::Disable(const QString& login, const QDate& day)
{
    // The leaving date is stored as text in year-month-day form.
    return change(login, QStringLiteral("emp_dimission_date"), day.toString(QStringLiteral("yyyy-MM-dd")),
                  QStringLiteral("已停用用户 %1。").arg(login));
}

TInfoEditResult TUserAccounts::Rename(const QString& login, const QString& newLogin)
{
    return change(login, QStringLiteral("emp_code"), newLogin,
                  QStringLiteral("已将用户 %1 改名为 %2。").arg(login, newLogin));
}

TInfoEditResult TUserAccounts::Remove(const QString& login)
{
    TInfoEdit edit(FData, QStringLiteral("emp_info"));
    TInfoEditResult r;
    if (!openLogin(edit, login, &r))
        return r;
    return done(edit.DeleteCurrent(), QStringLiteral("已删除用户 %1。").arg(login));
}

TInfoEditResult TUserAccounts::Change(const QString& login, const TUserChange& change)
{
    TInfoEditResult r;
    // The codes are checked before the row is opened, group first and then region. A name made
    // only of spaces is refused below, but the name itself is stored untrimmed.
    if ((change.Group && !groupExists(*change.Group, &r)) || (change.Region && !regionExists(*change.Region, &r)))
        return r;
    if (change.Name && change.Name->trimmed().isEmpty())
        return refused(QStringLiteral("姓名不能为空。"));
    TInfoEdit edit(FData, QStringLiteral("emp_info"));
    if (!openLogin(edit, login, &r))
        return r;
    // Every change made through this method to the administrator's row is refused, even a
    // name-only change.
    if (edit.IsManagerRow())
        return refused(QStringLiteral("不允许修改系统管理员的姓名、地区和权限组。"));
    TDataSet* ds = edit.DataSet();
    const QList<QPair<QString, std::optional<QString>>> values = {
        {QStringLiteral("emp_deptcode"), change.Region},
        {QStringLiteral("emp_titlegroupcode"), change.Group},
        {QStringLiteral("emp_name"), change.Name},
    };
    // Edit is called once and then each given field is set. Absent optionals are skipped, so those
    // fields keep their stored values.
    if (!ds->Edit())
        return {TInfoEditResult::Failed, ds->LastError(), QString()};
    for (const auto& [field, value] : values)
        if (value && !ds->SetValue(field, *value))
            return {TInfoEditResult::Failed, ds->LastError(), field};
    return done(edit.Save(), QStringLiteral("已修改用户 %1。").arg(login));
}
