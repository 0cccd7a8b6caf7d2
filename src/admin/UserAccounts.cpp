#include "UserAccounts.h"

#include "core/DataSet.h"
#include "core/PasswordHash.h"
#include "core/QData.h"
#include "core/SqlText.h"

namespace {

TInfoEditResult refused(const QString& message)
{
    return {TInfoEditResult::Refused, message, QString()};
}

// A saved result with the text of the operation in place of "保存成功".
TInfoEditResult done(TInfoEditResult r, const QString& text)
{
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
    edit.HashIterations = HashIterations;
    edit.SetOnlyInOffice(false);
    if (!edit.OpenRows(QStringLiteral("emp_code=") + SqlText::Quoted(login))) {
        *result = {TInfoEditResult::Failed, edit.LastError(), QString()};
        if (!TInfoEdit::MayOpen(FData, edit.Table()))
            result->Step = TInfoEditResult::Refused;
        return false;
    }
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
    if (!edit.OpenRows(QStringLiteral("1<0")))
        return {TInfoEditResult::Refused, edit.LastError(), QString()};
    bool groupIsNumber = false;
    user.Group.toLongLong(&groupIsNumber);
    if (!groupIsNumber
        || !FData->OpenScalar(QStringLiteral("select titlegroup_name from titlegroup_info where titlegroup_code=")
                              + SqlText::Quoted(user.Group)).isValid())
        return refused(QStringLiteral("没有编码为 %1 的权限组。").arg(user.Group));
    if (!FData->OpenScalar(QStringLiteral("select dept_name from dept_info where dept_code=") + SqlText::Quoted(user.Region))
             .isValid())
        return refused(QStringLiteral("没有编码为 %1 的地区。").arg(user.Region));
    if (!edit.Append())
        return {TInfoEditResult::Failed, edit.LastError(), QString()};
    TDataSet* ds = edit.DataSet();
    const QList<QPair<QString, QVariant>> values = {
        {QStringLiteral("emp_code"), user.Login},       {QStringLiteral("emp_name"), user.Name},
        {QStringLiteral("emp_titlegroupcode"), user.Group}, {QStringLiteral("emp_deptcode"), user.Region},
        {QStringLiteral("emp_pwd"), user.Password},
    };
    for (const auto& [field, value] : values)
        if (!ds->SetValue(field, value))
            return {TInfoEditResult::Failed, ds->LastError(), field};
    return done(edit.Save(), QStringLiteral("已添加用户 %1。").arg(user.Login));
}

TInfoEditResult TUserAccounts::change(const QString& login, const QString& field, const QVariant& value,
                                      const QString& doneText)
{
    TInfoEdit edit(FData, QStringLiteral("emp_info"));
    TInfoEditResult r;
    if (!openLogin(edit, login, &r))
        return r;
    TDataSet* ds = edit.DataSet();
    if (edit.IsManagerRow() && TInfoEdit::ManagerFields().contains(field, Qt::CaseInsensitive))
        return refused(field == QLatin1String("emp_dimission_date") ? QStringLiteral("不允许停用系统管理员。")
                                                                     : QStringLiteral("不允许修改系统管理员的登录名。"));
    if (!ds->Edit() || !ds->SetValue(field, value))
        return {TInfoEditResult::Failed, ds->LastError(), field};
    return done(edit.Save(), doneText);
}

TInfoEditResult TUserAccounts::SetPassword(const QString& login, const QString& password)
{
    if (password.isEmpty())
        return refused(QStringLiteral("密码不能为空。"));
    return change(login, QStringLiteral("emp_pwd"), password, QStringLiteral("已修改 %1 的密码。").arg(login));
}

TInfoEditResult TUserAccounts::Disable(const QString& login, const QDate& day)
{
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
