#include "Login.h"

#include "DesEncrypt.h"
#include "IniFile.h"
#include "Log.h"
#include "MD5Unit.h"
#include "PasswordHash.h"
#include "Paths.h"
#include "QData.h"
#include "SchemaUpkeep.h"
#include "SqlText.h"

using SqlText::Quoted;

namespace {

const QString kPwdColumn = QStringLiteral("emp_pwd");

// A hash no password is checked against, so that an unknown login name costs as
// much time as a wrong password (the answer must not tell which names exist).
const QString& decoyHash()
{
    static const QString hash = PasswordHash::Make(QStringLiteral("decoy password of no user"));
    return hash;
}

// String order of the scope rules: by character code, the empty text first.
bool sortsAfter(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive) > 0;
}

}  // namespace

TLoginService::TLoginService(TQData* data)
    : RunLittlePatch(DefaultLittlePatch())
    , FData(data)
{
}

std::function<void(TQData&)> TLoginService::DefaultLittlePatch()
{
    return [](TQData& data) { TSchemaUpkeep::RunLittlePatch(&data, true); };
}

// ---------------------------------------------------------------------------
// the dialog's list and remembered name

QStringList TLoginService::LoginNames()
{
    QStringList names = FData->GetDistinctList(
        QStringLiteral("Emp_Info"), QStringLiteral("Emp_Code"),
        QStringLiteral("(Emp_Dimission_Date is null or Emp_Dimission_Date='') AND exists(select * from "
                       "titlegroup_rights where TitleGroup_code=emp_titlegroupcode)"));
    names.sort();
    return names;
}

QString TLoginService::RememberedUserName()
{
    const QString name = TIniFile(Paths::IniFile()).ReadString(QStringLiteral("setup"), QStringLiteral("UserName"));
    return name.isEmpty() ? QStringLiteral("manager") : name;
}

bool TLoginService::RememberUserName(const QString& loginName)
{
    TIniFile ini(Paths::IniFile());
    if (ini.WriteString(QStringLiteral("setup"), QStringLiteral("UserName"), loginName))
        return true;
    WriteLog(QStringLiteral("TLoginService.RememberUserName: cannot write ") + ini.FileName());
    return false;
}

// ---------------------------------------------------------------------------
// passwords

bool TLoginService::matchesOlderForm(const QString& stored, const QString& loginName, const QString& password) const
{
    // A damaged hash, or the marker of a hash that could not be made, is no password.
    if (stored.startsWith(QLatin1String("pbkdf2-")) || stored == QLatin1String("!"))
        return false;
    if (stored == MD5Hex(password))
        return true;
    if (stored != password) {
        const QString des = EncryptStrHex(password, loginName);
        return !des.isEmpty() && stored.toUpper() == des.toUpper();
    }
    return true;  // the password itself
}

bool TLoginService::storePassword(const QString& loginName, const QString& expectedStored, const QString& newStored,
                                  const QString& operation, int* rowsChanged)
{
    // Only the row that still holds what was checked: a change made meanwhile by
    // another workstation is not overwritten.
    if (!newStored.isEmpty() && !PasswordHash::IsHashed(newStored)) {
        WriteLog(QStringLiteral("TLoginService.") + operation + QStringLiteral(": no password hash was made; ")
                 + loginName + QStringLiteral(" keeps the stored password"));
        if (rowsChanged)
            *rowsChanged = 0;
        return false;
    }
    // The empty password is stored as the empty text, not as NULL.
    const QString value = newStored.isEmpty() ? QStringLiteral("") : newStored;
    TDataSet update(FData->adocMain());
    update.SetSQL(QStringLiteral("update emp_info set emp_pwd = ? where emp_code = ? and coalesce(emp_pwd, '') = ?"));
    update.SetParams({value, loginName, expectedStored});
    const bool ok = update.ExecSQL();
    if (rowsChanged)
        *rowsChanged = ok ? update.RowsAffected() : 0;
    if (!ok)
        WriteLog(QStringLiteral("TLoginService.") + operation + QStringLiteral(": ") + update.LastError()
                 + QStringLiteral("\r\n") + update.SQL());
    return ok;
}

bool TLoginService::CheckPassword(const QString& loginName, const QString& password)
{
    if (!FData || !FData->Connected())
        return false;
    TDataSet* q = FData->Query_Temp();
    const QString condition = QStringLiteral("emp_code = ") + Quoted(loginName);
    if (!FData->Open(FData->EmpInfoSql(kPwdColumn, condition)) || q->IsEmpty()) {
        PasswordHash::Verify(password, decoyHash());
        return false;
    }
    const QString stored = q->AsString(kPwdColumn);

    bool olderForm = false;
    bool ok = false;
    if (stored.isEmpty())
        ok = password.isEmpty();
    else if (PasswordHash::IsHashed(stored))
        ok = PasswordHash::Verify(password, stored);
    else
        ok = olderForm = matchesOlderForm(stored, loginName, password);
    if (!ok)
        return false;

    if (olderForm)
        storePassword(loginName, stored, PasswordHash::Make(password, HashIterations), QStringLiteral("CheckPassword"));
    FData->Open(FData->EmpInfoSql(QStringLiteral("*"), condition));
    return true;
}

TLoginResult TLoginService::failedAttempt()
{
    ++FFailedAttempts;
    if (FFailedAttempts < MaxAttempts)
        return {TLoginStep::WrongPassword, LoginText::WrongPassword};
    return {TLoginStep::TooManyAttempts, LoginText::TooManyAttempts};
}

TLoginResult TLoginService::ChangePassword(const QString& loginName, const QString& oldPassword,
                                           const QString& newPassword, const QString& confirmation)
{
    if (loginName.isEmpty())
        return {TLoginStep::EmptyName, LoginText::EmptyName};
    if (newPassword != confirmation)
        return {TLoginStep::ConfirmMismatch, LoginText::ConfirmMismatch};
    if (!CheckPassword(loginName, oldPassword))
        return failedAttempt();
    // Query_Temp holds the row; an older stored form is a hash by now.
    const QString stored = FData->Query_Temp()->AsString(kPwdColumn);
    int rows = 0;
    if (storePassword(loginName, stored, PasswordHash::Make(newPassword, HashIterations), QStringLiteral("ChangePassword"), &rows)
        && rows == 1)
        return {TLoginStep::PasswordChanged, LoginText::PasswordChanged};
    if (rows != 1)
        WriteLog(QStringLiteral("TLoginService.ChangePassword: ") + loginName + QStringLiteral(": ")
                 + QString::number(rows) + QStringLiteral(" rows changed"));
    return {TLoginStep::ChangeFailed, LoginText::ChangeFailed};
}

// ---------------------------------------------------------------------------
// logging in

QString TLoginService::CodePrefixOf(const QString& leadcusCode)
{
    QString prefix = leadcusCode.left(3).leftJustified(3, QLatin1Char('0'));
    for (QChar& c : prefix)
        if (c.unicode() < u'0' || c.unicode() > u'9')
            c = QLatin1Char('0');
    if (prefix == QLatin1String("000"))
        prefix = QStringLiteral("001");
    return prefix;
}

bool TLoginService::LoadUserContext(const QString& loginName, const QString& region)
{
    FData->LoginName = loginName;
    FData->UserRegion = region;
    FData->Settings.IMEName =
        TIniFile(Paths::IniFile()).ReadString(QStringLiteral("SETUP"), loginName + QStringLiteral("_IMENAME"));

    QStringList rights;
    const QString rightsSql = QStringLiteral("Select Rights_Code From TitleGroup_Rights Where TitleGroup_Code = "
                                             "(Select Emp_TitleGroupCode From Emp_Info Where Emp_Code = ")
        + Quoted(loginName) + QLatin1Char(')');
    const bool rightsRead = FData->Open(rightsSql);
    if (rightsRead) {
        TDataSet* q = FData->Query_Temp();
        for (int r = 0; r < q->RecordCount(); ++r)
            rights << q->Value(r, 0).toString();
    }
    FData->SetRights(rights);

    if (FData->HasOtherRight(TOtherRight::SystemManagement) && RunLittlePatch)
        RunLittlePatch(*FData);

    FData->UserRegionParentName.clear();
    if (region.size() > 4) {
        const QVariant parentName = FData->OpenScalar(QStringLiteral("select dept_name from dept_info where dept_code=")
                                                      + Quoted(region.left(region.size() - 4)));
        if (parentName.isValid())
            FData->UserRegionParentName = parentName.toString();
    }

    FData->CodePrefix = CodePrefixOf(QString());
    if (FData->Open(FData->EmpInfoSql(QStringLiteral("*"), QStringLiteral("emp_code=") + Quoted(loginName)))
        && !FData->Query_Temp()->IsEmpty())
        FData->CodePrefix = CodePrefixOf(FData->Query_Temp()->AsString(QStringLiteral("leadcus_code")));
    return rightsRead;
}

bool TLoginService::BuildScopeFilter(const TScopeInput& input, QString* filter)
{
    QString f = QStringLiteral("cm_areaname<>''");
    // Own region only, unless the user may see the regions below it. A user without a
    // region sees no customers (a LIKE on the empty region would match them all).
    if ((!input.HasDown && !input.HasSys) || input.UserRegion.isEmpty())
        f += QStringLiteral(" AND cm_areaname = ") + Quoted(input.UserRegion);
    else if (input.UserRegion != QLatin1String("0.001"))
        f += QStringLiteral(" AND cm_areaname LIKE ") + Quoted(input.UserRegion + QLatin1Char('%'));

    const QString& p1 = input.Pid1;
    const QString& p2 = input.Pid2;
    const QString& p3 = input.Pid3;
    const QString& p4 = input.Pid4;
    // The lowest start code given; an empty start code is no bound.
    const QString lo = (!p1.isEmpty() && (p3.isEmpty() || sortsAfter(p3, p1))) ? p1 : p3;
    QString hi = sortsAfter(p2, p4) ? p2 : p4;
    if (hi.isEmpty())
        hi = QStringLiteral("9999");
    if (sortsAfter(lo, hi)) {
        if (filter)
            *filter = f;
        return false;
    }
    if (sortsAfter(lo, QStringLiteral("001")))
        f += QStringLiteral(" AND cm_id>=") + Quoted(lo);
    if (sortsAfter(QStringLiteral("999"), hi))
        f += QStringLiteral(" AND cm_id<") + Quoted(hi);
    if ((sortsAfter(p3, p2) && !p2.isEmpty()) || (sortsAfter(p1, p4) && !p4.isEmpty()))
        f += QStringLiteral(" AND (cm_id>=") + Quoted(p1) + QStringLiteral("   AND cm_id<") + Quoted(p2)
            + QStringLiteral("  OR  cm_id>=") + Quoted(p3) + QStringLiteral("   AND cm_id<") + Quoted(p4)
            + QLatin1Char(')');
    if (filter)
        *filter = f;
    return true;
}

void TLoginService::refuse()
{
    FData->LoginName.clear();
    FData->SetRights({});
    FData->ScopeFilter = QStringLiteral("1<0");
}

TLoginResult TLoginService::TryLogin(const QString& loginName, const QString& password, bool rememberName)
{
    if (loginName.isEmpty())
        return {TLoginStep::EmptyName, LoginText::EmptyName};
    if (!CheckPassword(loginName, password))
        return failedAttempt();

    const QString region = FData->Query_Temp()->AsString(QStringLiteral("emp_deptcode"));
    if (rememberName)
        RememberUserName(loginName);
    LoadUserContext(loginName, region);
    // LoadUserContext leaves the user's row in Query_Temp.
    TScopeInput scope;
    TDataSet* row = FData->Query_Temp();
    scope.UserRegion = FData->UserRegion;
    scope.Pid1 = row->AsString(QStringLiteral("pid1"));
    scope.Pid2 = row->AsString(QStringLiteral("pid2"));
    scope.Pid3 = row->AsString(QStringLiteral("pid3"));
    scope.Pid4 = row->AsString(QStringLiteral("pid4"));
    scope.HasDown = FData->HasOtherRight(TOtherRight::SeeSubRegions);
    scope.HasSys = FData->HasOtherRight(TOtherRight::Administrator);

    FData->ScopeFilter.clear();
    if (!FData->HasQueryRight(QStringLiteral("cm"), 1) && !FData->HasOtherRight(TOtherRight::Administrator) && !FData->HasOtherRight(TOtherRight::SystemManagement)) {
        refuse();
        return {TLoginStep::NoRight, LoginText::NoRight};
    }
    QString filter;
    if (!BuildScopeFilter(scope, &filter)) {
        refuse();
        return {TLoginStep::BadCodeRange, LoginText::BadCodeRange};
    }
    FData->ScopeFilter = filter;
    FData->AddLog(LoginText::LogOperation, TOpMode::opLogin);
    return {TLoginStep::LoggedIn, QString()};
}

bool TLoginService::Login(const QString& user, const QString& password, QString* message)
{
    const TLoginResult result = TryLogin(user, password, false);
    if (message)
        *message = result.Message;
    return result.Accepted();
}
