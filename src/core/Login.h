#pragma once
#include "PasswordHash.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TQData;

// The texts the login shows.
namespace LoginText {
inline const QString EmptyName = QStringLiteral("请输入用户名。");
inline const QString WrongPassword = QStringLiteral("用户名或密码错误，请重试。");
inline const QString TooManyAttempts = QStringLiteral("您已经重试三次，系统将关闭。");
inline const QString NoRight = QStringLiteral("用户没有使用软件的权限。");
inline const QString BadCodeRange = QStringLiteral("用户起始编码、终止编码范围不正确。");
inline const QString ConfirmMismatch = QStringLiteral("新密码确认错误。");
inline const QString PasswordChanged = QStringLiteral("密码修改成功，请用新的密码登录系统。");
inline const QString ChangeFailed = QStringLiteral("密码修改失败。");
inline const QString LogOperation = QStringLiteral("登录系统");
// The system log table's operations of attempts that did not log in.
inline const QString LogFailed = QStringLiteral("登录失败：用户名或密码错误");
inline const QString LogChangeFailed = QStringLiteral("修改密码失败：用户名或旧密码错误");
inline const QString LogRefused = QStringLiteral("登录被拒绝：登录失败次数过多");
inline const QString EmptyRolePassword = QStringLiteral("新密码不能为空。");
// TLoginThrottle::WaitMessage: "登录失败次数过多，请在N秒后再试。"
}  // namespace LoginText

// Why `loginName` cannot be the login name of a new or renamed user; empty when it
// can. The rules are those of the server's roles (nv_role_of), on both engines, so
// that a database can move to the server with its users: not empty, at most
// `maxLength` characters (the column's length; 0: no such bound) and
// MaxLoginNameBytes bytes in UTF-8, no control characters (C0, DEL, C1, the line and
// paragraph separators), no quotes and no backslash.
constexpr int MaxLoginNameBytes = 60;
QString LoginNameError(const QString& loginName, int maxLength = 0);

// What one step of the login (or of a password change) came to.
enum class TLoginStep {
    LoggedIn,         // the user context is filled; the dialog closes with OK
    EmptyName,        // no login name
    WrongPassword,    // a failed attempt, not yet the last
    Throttled,        // too many failures for this name: refused unchecked until WaitSeconds have passed
    TooManyAttempts,  // the last failed attempt: the dialog closes with cancel
    NoRight,          // the password matched but the group may not use the program
    BadCodeRange,     // the password matched but the user's code ranges contradict
    ConfirmMismatch,  // password change: new password and confirmation differ
    PasswordChanged,  // password change done
    ChangeFailed,     // password change: the row could not be written (error window)
    ConnectFailed,    // own server role: the server could not be reached (error window)
};

struct TLoginResult {
    TLoginStep Step = TLoginStep::WrongPassword;
    QString Message;  // what the user is told; empty when logged in
    int WaitSeconds = 0;  // Throttled: how long the name must still wait

    bool Accepted() const { return Step == TLoginStep::LoggedIn; }
    bool Closing() const { return Step == TLoginStep::TooManyAttempts; }
    // Shown in the error window rather than an information box.
    bool IsError() const { return Step == TLoginStep::ChangeFailed || Step == TLoginStep::ConnectFailed; }
};

// What the scope of a user's customer lists is built from.
struct TScopeInput {
    bool HasDown = false;  // "SYS.OTHER.DOWN": the regions below the user's own
    bool HasSys = false;   // "SYS" (or the login name manager)
    QString UserRegion;
    QString Pid1, Pid2, Pid3, Pid4;  // two customer-code ranges: start, end, start, end
};

// Logging in with a staff code and password from emp_info, and filling the user
// context of the data module: login name, region, rights, code prefix and the
// scope filter that limits every customer list of the run. Window-free: the login
// dialog and norvale-cli both go through it.
//
// Passwords are stored as PasswordHash texts. Older databases hold them in one of
// three earlier forms, all still accepted: EncryptStrHex(password, login name)
// (compared without regard to case), MD5Hex(password), or the password itself. A
// successful login with one of those rewrites the column as PasswordHash::Make, so
// each older form logs in once more and is then gone. An empty stored password is
// the empty password and stays empty.
//
// The service counts failed attempts; the third ends the login (Closing()). Across
// processes and workstations the failures are counted per login name in the
// database (TLoginThrottle): after five in a row the name must wait before its
// password is checked again, and the attempt is refused with the time left. The
// attempt is counted before the password is checked, in one statement, so that
// attempts made at once from many processes are checked no more often than attempts
// made one after the other. Every failed or refused attempt is written to the daily
// log, to the machine's system log (Log::WriteSyslog) with the login name, the
// workstation and the time, and, where the session holds a connection, to the syslog
// table (the page "系统日志").
//
// A wrong password costs the same whether the login name exists, holds a hash, one
// of the older forms or the empty password: every check derives exactly one key of
// HashIterations (a stored hash: of its own work factor) through Hasher.
//
// On a server database with a role per user (TServerRoles) the server checks the
// password:
//  - With ConnectAs set (the workstation keeps no password), the login and the
//    password change connect as the user's role with the typed password; the server
//    refusing counts as a wrong password. A new password is set on the role.
//  - A session already connected as a user's role (norvale-cli with such a conninfo)
//    logs in only that user, without a second password.
//  - A workstation that still connects with the shared role checks the stored password
//    as before and, once it matched, gives a role that has no password yet this one,
//    so that the user can go on to log in with his own role.
class TLoginService {
public:
    static constexpr int MaxAttempts = 3;

    explicit TLoginService(TQData* data);

    // Staff who have not left and whose permission group has at least one right,
    // sorted: the names the dialog offers.
    QStringList LoginNames();
    // [setup] UserName of the settings file, "manager" when empty.
    static QString RememberedUserName();
    static bool RememberUserName(const QString& loginName);

    // True when `password` is the password of `loginName`, a staff member who has
    // not left (login names are compared exactly). A database error counts as no
    // such user. On success an older stored form has been rewritten as a hash and
    // Query_Temp holds the user's emp_info row.
    bool CheckPassword(const QString& loginName, const QString& password);

    // The dialog's "确定": checks the password, fills the user context and the scope
    // filter, writes the system log. `rememberName` writes the login name to
    // [setup] UserName once the password matched. A login that does not succeed leaves
    // no rights behind and ScopeFilter "1<0".
    TLoginResult TryLogin(const QString& loginName, const QString& password, bool rememberName = true);

    // The same check for programs without the dialog (norvale-cli): true when logged
    // in; otherwise *message holds what to tell the user.
    bool Login(const QString& user, const QString& password, QString* message);

    // The dialog's "修  改": the new password is stored as a hash once the old one
    // matched. A wrong old password counts as a failed attempt.
    TLoginResult ChangePassword(const QString& loginName, const QString& oldPassword, const QString& newPassword,
                                const QString& confirmation);

    // The administrator's unlock ("SYS" or "SYS.OTHER.ADM" of the logged-in user):
    // forgets the failed logins of `loginName`, so that it
    // may try again at once; written to the system log table, the daily log and the
    // machine's system log under the logged-in user. *failures tells how many there
    // were; *message what to tell the administrator, also on failure. False on a
    // database error.
    bool UnlockLogin(const QString& loginName, int* failures = nullptr, QString* message = nullptr);
    // Whether the logged-in user may unlock logins.
    bool MayUnlockLogins() const;
    // The failed logins in a row of `loginName` (0 when none), -1 on a database error.
    int LoginFailures(const QString& loginName);

    // Fills LoginName, UserRegion, the input method setting, the rights,
    // UserRegionParentName and CodePrefix; runs RunLittlePatch for administrators
    // ("SYS.OTHER.ADM"). Afterwards Query_Temp holds the user's emp_info row.
    // False when the rights could not be read (the user then has none).
    bool LoadUserContext(const QString& loginName, const QString& region);
    // Reads the rights of LoginName's permission group again (after an administrator
    // changed the groups); false when they could not be read (the user then has none).
    bool ReloadRights();

    // The scope filter of a user (a condition over cm without a leading AND). False
    // when the code ranges contradict each other (the start lies after the end);
    // *filter then holds what was built so far.
    static bool BuildScopeFilter(const TScopeInput& input, QString* filter);
    // The first three characters of leadcus_code, padded, non-digits as "0"; "000" → "001".
    static QString CodePrefixOf(const QString& leadcusCode);

    // Work factor of the hashes this service writes and of the check of a password
    // that has no hash (tests lower it).
    int HashIterations = PasswordHash::DefaultIterations;
    // The key derivation of every check and new hash (tests count its calls); empty: PBKDF2.
    PasswordHash::TDerive Hasher;
    // Own server roles: connects as the role of `login` with `password` (the start of
    // the run after the connect included). False with *error; *refused when the
    // server answered but did not accept the name and password.
    std::function<bool(const QString& login, const QString& password, bool* refused, QString* error)> ConnectAs;

    // The time the waits after failed logins are measured by (tests set it); empty:
    // the database server's clock, the one every workstation shares.
    std::function<QDateTime()> Clock;

    int FailedAttempts() const { return FFailedAttempts; }
    void ResetAttempts() { FFailedAttempts = 0; }

    // Run for administrators by LoadUserContext. Starts as DefaultLittlePatch()
    // (the schema upkeep's patch script); empty: nothing runs.
    std::function<void(TQData&)> RunLittlePatch;
    static std::function<void(TQData&)> DefaultLittlePatch();

private:
    QDateTime now() const;
    // Takes the attempt (TLoginThrottle::Reserve) before the password is checked: the
    // wait of a name that failed too often as the result to return, else a result that
    // is not Throttled and *failures the count with this attempt (-1 when not counted).
    TLoginResult reserveAttempt(const QString& loginName, const QString& operation, const QDateTime& at,
                                int* failures);
    // A wrong password: `counted` is the count Reserve gave, or kNotCounted (the
    // server refused the name) to count it now.
    TLoginResult failedAttempt(const QString& loginName, const QString& operation, const QDateTime& at, int counted);
    // A failed or refused attempt: the daily log, the machine's system log and, where
    // this session has a connection, the syslog table (operation `logOperation`).
    void reportAttempt(const QString& loginName, const QString& operation, const QString& what,
                       const QString& logOperation);
    void passwordMatched(const QString& loginName);
    bool matchesOlderForm(const QString& stored, const QString& loginName, const QString& password) const;
    bool storePassword(const QString& loginName, const QString& expectedStored, const QString& newStored,
                       const QString& operation, int* rowsChanged = nullptr);
    void refuse();
    // The server accepted `loginName` (own role): an empty result when connected.
    TLoginResult connectAsRole(const QString& loginName, const QString& password, const QString& operation,
                               const QDateTime& at);
    // Whether this session is the role of `loginName` (nothing else to check), of another
    // user (refused), or not a user's role (the stored password is checked).
    enum class TSessionRole { Other, Own, Foreign };
    TSessionRole sessionRole(const QString& loginName) const;
    void giveRoleItsFirstPassword(const QString& loginName, const QString& password);

    TQData* FData;
    int FFailedAttempts = 0;
};
