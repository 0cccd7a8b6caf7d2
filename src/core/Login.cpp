/*
 * Logs a user in and loads what the rest of the program needs about him. TryLogin either connects
 * through the user's own server role (ConnectAs) or checks the password stored in emp_info; in
 * that case reserveAttempt applies the throttle, CheckPassword verifies, and failedAttempt counts
 * and reports failures. After a successful check, LoadUserContext fills the data module with the
 * login name, region, rights and code prefix, and BuildScopeFilter turns the user's region and
 * code bounds into the customer filter. The steps pass the user's row along in the shared
 * Query_Temp, so CheckPassword and LoadUserContext must each be followed by code that reads that
 * row.
 */
#include "Login.h"

#include "DesEncrypt.h"
#include "IniFile.h"
#include "Log.h"
#include "LoginThrottle.h"
#include "MD5Unit.h"
#include "PasswordHash.h"
#include "Paths.h"
#include "QData.h"
#include "SchemaUpkeep.h"
#include "ServerRoles.h"
#include "SqlText.h"
#include "SystemLog.h"
#include "ToolLib.h"
#include "TransactionGuard.h"

#include <QSysInfo>
#include <optional>

using SqlText::Quoted;

namespace {

const QString kPwdColumn = QStringLiteral("emp_pwd");
// What the login reads of the user's own row (a user connected with his own server role
// may read these, never the password).
const QString kUserRowColumns = QStringLiteral("emp_code, emp_deptcode, leadcus_code, pid1, pid2, pid3, pid4");
const QString kStaffView = QStringLiteral("nv_staff");

// A login name for the logs: a long typed name is cut.
QString nameText(const QString& loginName)
{
    // Names longer than 64 characters are cut and end with an ellipsis, so a pasted text cannot
    // fill the log. The quotes show where the name begins and ends.
    return QLatin1Char('\'') + (loginName.size() > 64 ? loginName.left(64) + QStringLiteral("…") : loginName)
        + QLatin1Char('\'');
}

// "host (ip) at time": this workstation, for the logs.
QString workstationText(const QDateTime& at)
{
    return QStringLiteral("%1 (%2) at %3")
        .arg(QSysInfo::machineHostName(), ToolLib::LocalIPAddress(), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString attemptText(const QString& loginName, const QDateTime& at)
{
    return QStringLiteral("user ") + nameText(loginName) + QStringLiteral(" from ") + workstationText(at);
}

// failedAttempt: the failure is still to be counted.
constexpr int kNotCounted = -2;

// String order of the scope rules: by character code, the empty text first.
bool sortsAfter(const QString& a, const QString& b)
{
    // A case-sensitive compare orders by UTF-16 code, and the empty text sorts before every other
    // text.
    return QString::compare(a, b, Qt::CaseSensitive) > 0;
}

}  // namespace

QString LoginNameError(const QString& loginName, int maxLength)
{
    if (loginName.isEmpty())
        return QStringLiteral("登录名不能为空。");
    const QString cannot = QStringLiteral("这个登录名不能用作服务器上的角色名：");
    for (const QChar ch : loginName) {
        const char16_t c = ch.unicode();
        // This is the same character set that Log::Escaped escapes.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
            return cannot + QStringLiteral("登录名不能含有控制字符（换行、制表符等）。");
        if (c == u'\'' || c == u'"' || c == u'\\')
            return cannot + QStringLiteral("登录名不能含有引号或反斜杠。");
    }
    // maxLength counts characters (UCS-4), while MaxLoginNameBytes counts UTF-8 bytes. A name can
    // pass the first check and still fail the second.
    if (maxLength > 0 && loginName.toUcs4().size() > maxLength)
        return QStringLiteral("登录名最多%1个字符。").arg(maxLength);
    if (loginName.toUtf8().size() > MaxLoginNameBytes)
        return cannot + QStringLiteral("登录名最多%1个字节（一个汉字占3个字节）。").arg(MaxLoginNameBytes);
    return QString();
}

TLoginService::TLoginService(TQData* data)
    : RunLittlePatch(DefaultLittlePatch())
    , FData(data)
{
}

std::function<void(TQData&)> TLoginService::DefaultLittlePatch()
{
    // LoadUserContext runs this patch only for users with the SystemManagement right.
    return [](TQData& data) { TSchemaUpkeep::RunLittlePatch(&data, true); };
}

// ---------------------------------------------------------------------------
// the dialog's list and remembered name

QStringList TLoginService::LoginNames()
{
    // Lists only staff without a dimission date whose title group holds at least one right.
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
    // When no name is remembered, "manager" is proposed.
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
    // The older forms are tried in order: an MD5 hex digest, then the password stored as it is,
    // then a DES hex text keyed by the login name and compared without case.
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
    // The update runs only when the row still holds expectedStored. If another workstation changed
    // it meanwhile, RowsAffected is 0 and ChangePassword treats that as a failure.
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
    // Exactly one key derivation on every path, so that the time of the answer does
    // not tell whether the name exists or how its password is stored.
    auto decoy = [&] { PasswordHash::Decoy(password, HashIterations, Hasher); };
    // A connection that is missing or a name that is not found still costs one derivation, just
    // like a wrong password.
    if (!FData || !FData->Connected()) {
        decoy();
        return false;
    }
    TDataSet* q = FData->Query_Temp();
    const QString condition = QStringLiteral("emp_code = ") + Quoted(loginName);
    if (!FData->Open(FData->EmpInfoSql(kPwdColumn, condition)) || q->IsEmpty()) {
        decoy();
        return false;
    }
    const QString stored = q->AsString(kPwdColumn);

    // Verify performs the derivation itself, which is why this path needs no decoy.
    if (PasswordHash::IsHashed(stored)) {
        if (!PasswordHash::Verify(password, stored, Hasher))
            return false;
    } else if (stored.isEmpty() || password.isEmpty()) {
        // The empty password, stored as the empty text (or in an older form of it).
        decoy();
        // Succeeds only when the typed password is empty and the stored one is empty or an older
        // form of the empty password. An older form is then replaced by ''.
        if (!password.isEmpty() || !(stored.isEmpty() || matchesOlderForm(stored, loginName, password)))
            return false;
        if (!stored.isEmpty())
            storePassword(loginName, stored, QString(), QStringLiteral("CheckPassword"));
    } else if (matchesOlderForm(stored, loginName, password)) {
        // The hash that replaces the older form is this check's derivation.
        storePassword(loginName, stored, PasswordHash::Make(password, HashIterations, Hasher),
                      QStringLiteral("CheckPassword"));
    } else {
        decoy();
        return false;
    }
    // Reloads the user's row together with the stored password. ChangePassword reads the stored
    // value from this row for its compare-and-set.
    FData->Open(FData->EmpInfoSql(kUserRowColumns + QStringLiteral(", ") + kPwdColumn, condition));
    return true;
}

QDateTime TLoginService::now() const
{
    // An injected Clock takes precedence. Otherwise the server's time is used, so that throttle
    // windows are the same on every workstation.
    if (Clock)
        return Clock();
    return FData && FData->Connected() ? FData->ServerNow() : QDateTime::currentDateTime();
}

void TLoginService::reportAttempt(const QString& loginName, const QString& operation, const QString& what,
                                  const QString& logOperation)
{
    WriteLog(QStringLiteral("TLoginService.") + operation + QStringLiteral(": ") + what);
    Log::WriteSyslog(Log::TSyslogLevel::Warning, what);
    // The system log table, where the program holds a connection of its own (not before a
    // user's own server role has let him in): under the region of the user, when the
    // name is one, so that the administrators of that region see it.
    if (!FData || !FData->Connected())
        return;
    // The region is looked up by the typed name. A name that is no user is logged under an empty
    // region.
    TDataSet region(FData->adocMain());
    region.SetSQL(QStringLiteral("select emp_deptcode from emp_info where emp_code = ?"));
    region.SetParams({loginName});
    SystemLog::Add(*FData, loginName,
                   region.Open() && !region.IsEmpty() ? region.AsString(QStringLiteral("emp_deptcode")) : QString(),
                   logOperation, TOpMode::opLogin);
}

TLoginResult TLoginService::reserveAttempt(const QString& loginName, const QString& operation, const QDateTime& at,
                                           int* failures)
{
    *failures = -1;
    TLoginResult result {TLoginStep::LoggedIn, QString()};
    if (!FData || !FData->Connected())
        return result;
    TLoginThrottle throttle(FData->adocMain());
    if (throttle.Reserve(loginName, at, failures) != TLoginThrottle::TReservation::Refused)
        return result;
    // The wait that was in force when the attempt was refused (at least a second: it may
    // have ended meanwhile).
    const int wait = qMax(1, throttle.SecondsToWait(loginName, at));
    reportAttempt(loginName, operation,
                  QStringLiteral("login refused for ") + attemptText(loginName, at)
                      + QStringLiteral(": too many failed logins in a row (%1), %2 s to wait")
                            .arg(throttle.FailCount(loginName))
                            .arg(wait),
                  LoginText::LogRefused);
    result.Step = TLoginStep::Throttled;
    result.Message = TLoginThrottle::WaitMessage(wait);
    result.WaitSeconds = wait;
    return result;
}

TLoginResult TLoginService::failedAttempt(const QString& loginName, const QString& operation, const QDateTime& at,
                                          int counted)
{
    // When reserveAttempt has already counted the attempt, that count is reported. Otherwise the
    // failure is recorded now, or -1 is reported when there is no connection.
    int inARow = counted;
    if (counted == kNotCounted)
        inARow = FData && FData->Connected() ? TLoginThrottle(FData->adocMain()).RecordFailure(loginName, at) : -1;
    const bool change = operation == QLatin1String("ChangePassword");
    reportAttempt(loginName, operation,
                  (change ? QStringLiteral("password change failed for ") : QStringLiteral("login failed for "))
                      + attemptText(loginName, at)
                      + QStringLiteral(": wrong login name or password (failed logins in a row: %1)").arg(inARow),
                  change ? LoginText::LogChangeFailed : LoginText::LogFailed);
    // The limit counts failures of this service object, not the throttle's count per name.
    // Reaching MaxAttempts gives TooManyAttempts, which callers can use to close the dialog.
    ++FFailedAttempts;
    if (FFailedAttempts < MaxAttempts)
        return {TLoginStep::WrongPassword, LoginText::WrongPassword};
    return {TLoginStep::TooManyAttempts, LoginText::TooManyAttempts};
}

int TLoginService::LoginFailures(const QString& loginName)
{
    if (!FData || !FData->Connected())
        return -1;
    return TLoginThrottle(FData->adocMain()).FailCount(loginName);
}

bool TLoginService::MayUnlockLogins() const
{
    return FData
        && (FData->HasOtherRight(TOtherRight::Administrator) || FData->HasOtherRight(TOtherRight::SystemManagement));
}

bool TLoginService::UnlockLogin(const QString& loginName, int* failures, QString* message)
{
    if (failures)
        *failures = 0;
    if (!MayUnlockLogins()) {
        if (message)
            *message = QStringLiteral("只有系统管理员可以解除登录锁定。");
        return false;
    }
    // A negative count means that there is no connection, and the unlock then fails before
    // anything is cleared.
    const int count = LoginFailures(loginName);
    if (failures)
        *failures = qMax(count, 0);
    if (count < 0 || !TLoginThrottle(FData->adocMain()).Clear(loginName)) {
        if (message)
            *message = QStringLiteral("无法清除 %1 的登录失败次数，详见日志。").arg(loginName);
        return false;
    }
    if (message)
        *message = count > 0 ? QStringLiteral("已清除 %1 的登录失败次数（连续失败 %2 次）。").arg(loginName, QString::number(count))
                             : QStringLiteral("%1 没有登录失败记录。").arg(loginName);
    const QString what = QStringLiteral("login unlocked for user ") + nameText(loginName) + QStringLiteral(" by ")
        + nameText(FData->LoginName) + QStringLiteral(" on ") + workstationText(now())
        + QStringLiteral(": %1 failed logins in a row forgotten").arg(count);
    WriteLog(QStringLiteral("TLoginService.UnlockLogin: ") + what);
    Log::WriteSyslog(Log::TSyslogLevel::Notice, what);
    FData->AddLog(QStringLiteral("解除登录锁定：") + loginName, TOpMode::opUpdate);
    return true;
}

void TLoginService::passwordMatched(const QString& loginName)
{
    if (FData && FData->Connected())
        TLoginThrottle(FData->adocMain()).Clear(loginName);
}

TLoginResult TLoginService::ChangePassword(const QString& loginName, const QString& oldPassword,
                                           const QString& newPassword, const QString& confirmation)
{
    if (loginName.isEmpty())
        return {TLoginStep::EmptyName, LoginText::EmptyName};
    if (newPassword != confirmation)
        return {TLoginStep::ConfirmMismatch, LoginText::ConfirmMismatch};
    const QString operation = QStringLiteral("ChangePassword");
    const QDateTime at = now();
    // On a role connection, a wrong old password is refused by the server and counted through
    // connectAsRole. The stored hash in emp_info is not changed here.
    if (ConnectAs) {
        // The server checks the old password and keeps the new one.
        if (newPassword.isEmpty())
            return {TLoginStep::ChangeFailed, LoginText::EmptyRolePassword};
        const TLoginResult connected = connectAsRole(loginName, oldPassword, operation, at);
        if (connected.Step != TLoginStep::LoggedIn)
            return connected;
        QString error;
        if (TServerRoles::ChangeOwnPassword(FData->adocMain(), loginName, newPassword, &error))
            return {TLoginStep::PasswordChanged, LoginText::PasswordChanged};
        return {TLoginStep::ChangeFailed, LoginText::ChangeFailed};
    }
    // Each attempt is throttled and counted just like a login, so the change dialog cannot be used
    // to try passwords.
    int counted = -1;
    const TLoginResult wait = reserveAttempt(loginName, operation, at, &counted);
    if (wait.Step == TLoginStep::Throttled)
        return wait;
    if (!CheckPassword(loginName, oldPassword))
        return failedAttempt(loginName, operation, at, counted);
    passwordMatched(loginName);
    // Query_Temp holds the row; an older stored form is a hash by now.
    const QString stored = FData->Query_Temp()->AsString(kPwdColumn);
    // Where the users have server roles, the role takes the new password with the row.
    const bool roles = TServerRoles::IsInstalled(FData->adocMain());
    // When server roles are installed, the stored hash and the role password are changed inside
    // one transaction, which is committed only after both have succeeded.
    std::optional<TTransactionGuard> guard;
    if (roles)
        guard.emplace(FData->adocMain());
    int rows = 0;
    QString error;
    // rows must be exactly 1, because 0 means the stored password changed after CheckPassword read
    // it.
    if (storePassword(loginName, stored, PasswordHash::Make(newPassword, HashIterations, Hasher), operation, &rows)
        && rows == 1
        && (!roles || TServerRoles::SetPassword(FData->adocMain(), loginName, newPassword, &error))
        && (!guard || guard->Commit()))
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
    // Takes the first three characters, pads them with '0' and turns every non-digit into '0',
    // with "000" becoming "001". So "12A45" gives "120", "7" gives "700" and "" gives "001".
    QString prefix = leadcusCode.left(3).leftJustified(3, QLatin1Char('0'));
    for (QChar& c : prefix)
        if (c.unicode() < u'0' || c.unicode() > u'9')
            c = QLatin1Char('0');
    if (prefix == QLatin1String("000"))
        prefix = QStringLiteral("001");
    return prefix;
}

bool TLoginService::ReloadRights()
{
    QStringList rights;
    const QString rightsSql = QStringLiteral("Select Rights_Code From TitleGroup_Rights Where TitleGroup_Code = "
                                             "(Select Emp_TitleGroupCode From Emp_Info Where Emp_Code = ")
        + Quoted(FData->LoginName) + QLatin1Char(')');
    // If the query fails, the rights are still replaced by an empty list, and false is returned.
    const bool rightsRead = FData->Open(rightsSql);
    if (rightsRead) {
        TDataSet* q = FData->Query_Temp();
        for (int r = 0; r < q->RecordCount(); ++r)
            rights << q->Value(r, 0).toString();
    }
    FData->SetRights(rights);
    return rightsRead;
}

bool TLoginService::LoadUserContext(const QString& loginName, const QString& region)
{
    FData->LoginName = loginName;
    FData->UserRegion = region;
    FData->Settings.IMEName =
        TIniFile(Paths::IniFile()).ReadString(QStringLiteral("SETUP"), loginName + QStringLiteral("_IMENAME"));

    const bool rightsRead = ReloadRights();

    // The patch runs after the rights are loaded, because it depends on HasOtherRight.
    if (FData->HasOtherRight(TOtherRight::SystemManagement) && RunLittlePatch)
        RunLittlePatch(*FData);

    FData->UserRegionParentName.clear();
    // The parent region is the code without its last four characters. A code of ten characters
    // looks up its first six in dept_info.
    if (region.size() > 4) {
        const QVariant parentName = FData->OpenScalar(QStringLiteral("select dept_name from dept_info where dept_code=")
                                                      + Quoted(region.left(region.size() - 4)));
        if (parentName.isValid())
            FData->UserRegionParentName = parentName.toString();
    }

    FData->CodePrefix = CodePrefixOf(QString());
    // The user's row is left in Query_Temp for TryLogin. When it cannot be read, the prefix stays
    // "001".
    if (FData->Open(FData->EmpInfoSql(kUserRowColumns, QStringLiteral("emp_code=") + Quoted(loginName)))
        && !FData->Query_Temp()->IsEmpty())
        FData->CodePrefix = CodePrefixOf(FData->Query_Temp()->AsString(QStringLiteral("leadcus_code")));
    return rightsRead;
}

bool TLoginService::BuildScopeFilter(const TScopeInput& input, QString* filter)
{
    // Example: region R without SeeSubRegions or Administrator gives cm_areaname = 'R'. With
    // either right it gives LIKE 'R%'. For the code 0.001 with either right, no region condition
    // is added.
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
    // A start that sorts after the end leaves no code that can match. The filter built so far is
    // returned along with false, and TryLogin refuses the login.
    if (sortsAfter(lo, hi)) {
        if (filter)
            *filter = f;
        return false;
    }
    // Bounds at or below "001" and at or above "999" add nothing, because they would not narrow
    // the codes.
    if (sortsAfter(lo, QStringLiteral("001")))
        f += QStringLiteral(" AND cm_id>=") + Quoted(lo);
    if (sortsAfter(QStringLiteral("999"), hi))
        f += QStringLiteral(" AND cm_id<") + Quoted(hi);
    // When the two ranges do not overlap, the gap between them is excluded by requiring cm_id to
    // fall inside one range or the other.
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
    // "1<0" matches no row, so any query that uses the scope filter returns nothing.
    FData->ScopeFilter = QStringLiteral("1<0");
}

TLoginService::TSessionRole TLoginService::sessionRole(const QString& loginName) const
{
    if (!FData || !FData->Connected())
        return TSessionRole::Other;
    // An empty session login means that the connection does not belong to a user's role, so
    // emp_info must check the password.
    const QString session = TServerRoles::SessionLogin(FData->adocMain());
    if (session.isEmpty())
        return TSessionRole::Other;
    return session == loginName ? TSessionRole::Own : TSessionRole::Foreign;
}

TLoginResult TLoginService::connectAsRole(const QString& loginName, const QString& password, const QString& operation,
                                          const QDateTime& at)
{
    // A role has a password, never the empty one: nothing else (a password file of
    // the workstation) may stand in for it.
    bool refused = true;
    QString error = QStringLiteral("empty password");
    if (!password.isEmpty() && ConnectAs(loginName, password, &refused, &error)) {
        if (sessionRole(loginName) == TSessionRole::Own)
            return {TLoginStep::LoggedIn, QString()};
        // If the connection succeeded but belongs to another role, the result is ConnectFailed and
        // is not counted as a wrong password.
        refused = false;
        error = QStringLiteral("连接数据库所用的角色不是用户 %1 的角色。").arg(loginName);
    }
    WriteLog(QStringLiteral("TLoginService.") + operation + QStringLiteral(": ") + loginName + QStringLiteral(": ")
             + error);
    if (refused)
        return failedAttempt(loginName, operation, at, kNotCounted);
    return {TLoginStep::ConnectFailed, error};
}

void TLoginService::giveRoleItsFirstPassword(const QString& loginName, const QString& password)
{
    // Only a non-empty password is handed to the role. SetFirstPassword reports through set
    // whether the role actually took it.
    if (password.isEmpty() || !TServerRoles::IsInstalled(FData->adocMain()))
        return;
    bool set = false;
    QString error;
    if (!TServerRoles::SetFirstPassword(FData->adocMain(), loginName, password, &set, &error))
        WriteLog(QStringLiteral("TLoginService.TryLogin: the role of ") + nameText(loginName)
                 + QStringLiteral(" keeps no password: ") + error);
    else if (set)
        WriteLog(QStringLiteral("TLoginService.TryLogin: the role of ") + nameText(loginName)
                 + QStringLiteral(" has its password from this login"));
}

TLoginResult TLoginService::TryLogin(const QString& loginName, const QString& password, bool rememberName)
{
    if (loginName.isEmpty())
        return {TLoginStep::EmptyName, LoginText::EmptyName};
    const QString operation = QStringLiteral("TryLogin");
    const QDateTime at = now();
    TSessionRole role = TSessionRole::Other;
    if (ConnectAs) {
        const TLoginResult connected = connectAsRole(loginName, password, operation, at);
        if (connected.Step != TLoginStep::LoggedIn)
            return connected;
        role = TSessionRole::Own;
    } else {
        role = sessionRole(loginName);
    }
    switch (role) {
    case TSessionRole::Own:  // the server checked the password
        break;
    // The session belongs to another user's role, so the attempt counts as failed right away and
    // no password is checked.
    case TSessionRole::Foreign:
        return failedAttempt(loginName, operation, at, kNotCounted);
    case TSessionRole::Other: {
        int counted = -1;
        const TLoginResult wait = reserveAttempt(loginName, operation, at, &counted);
        if (wait.Step == TLoginStep::Throttled)
            return wait;
        if (!CheckPassword(loginName, password))
            return failedAttempt(loginName, operation, at, counted);
        passwordMatched(loginName);
        giveRoleItsFirstPassword(loginName, password);
        break;
    }
    }
    FData->StaffTable = QStringLiteral("emp_info");
    // A role login has not read the user's row yet. If the row cannot be read, which also happens
    // when it is empty, the login is refused.
    if (role == TSessionRole::Own
        && (!FData->Open(FData->EmpInfoSql(kUserRowColumns, QStringLiteral("emp_code = ") + Quoted(loginName)))
            || FData->Query_Temp()->IsEmpty())) {
        refuse();
        return {TLoginStep::NoRight, LoginText::NoRight};
    }

    // Both paths leave the user's row in Query_Temp at this point: CheckPassword reopened it, or
    // the query just above read it.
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
    // Without the query right on cm, only administrators and system managers are let in.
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
    // A user on his own role reads only his own row of emp_info: the staff lists come
    // from the view of names and codes. Administrators read the table.
    if (role == TSessionRole::Own && !FData->HasOtherRight(TOtherRight::Administrator)
        && !FData->HasOtherRight(TOtherRight::SystemManagement))
        FData->StaffTable = kStaffView;
    FData->AddLog(LoginText::LogOperation, TOpMode::opLogin);
    return {TLoginStep::LoggedIn, QString()};
}

bool TLoginService::Login(const QString& user, const QString& password, QString* message)
{
    const TLoginResult result = TryLogin(user, password, false);
    if (message)
        *message = result.Message;
    // The name is not remembered on this path.
    return result.Accepted();
}
