/*
 * Qt Test suite for the login service, the failed-login throttle and the login-name and
 * code-prefix helpers, run against each installed database engine. The database tests start with
 * connect(), which seeds the permission groups, two regions and a quick administrator hash. They
 * then add staff rows with addStaff and drive TryLogin, ChangePassword or Login, checking the
 * result step and message, the data module's user fields, the stored password column and the
 * syslog rows. init() resets the ini file, the fake clock FNow, the recorded work factors FDerived
 * and the captured system log lines FSyslog. Services wired with prepare() read that clock and
 * count their key derivations.
 */
#include "TestDb.h"
#include "core/DesEncrypt.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Login.h"
#include "core/LoginThrottle.h"
#include "core/MD5Unit.h"
#include "core/PasswordHash.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/ToolLib.h"

#include <QFile>
#include <QSysInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// Permission groups made by the tests (the seed has group 1, the administrators).
namespace {
constexpr int GroupQueryCm = 50;      // SYS.QUE.CM
constexpr int GroupDown = 51;         // SYS.QUE.CM, SYS.OTHER.DOWN
constexpr int GroupNoQuery = 52;      // SYS.ADD.CM only
constexpr int GroupAdmOnly = 53;      // SYS.OTHER.ADM only
// Gets a titlegroup_info row in connect() but no titlegroup_rights rows, so a member of this group
// holds no right at all.
constexpr int GroupWithoutRights = 54;
// Work factor for the PBKDF2 hashes the tests store and for HashIterations on each service;
// oneHashPerAttempt expects FDerived to hold exactly this value once.
constexpr int QuickIterations = 1000;  // stored hashes made by the tests
}  // namespace

// Test object run by QTEST_GUILESS_MAIN: the private slots run in declaration order with init()
// before and cleanup() after each, and each *_data slot supplies the rows of the slot of the same
// name.
class TestLogin : public QObject {
    Q_OBJECT

    struct TStaff {
        QString Code;
        QVariant Pwd;  // a null QVariant is NULL
        // Defaults used by staff(); a test changes a field before calling addStaff to make a staff
        // row of another kind.
        QString Region = QStringLiteral("0.001");
        int Group = GroupQueryCm;
        // A null QString here is bound as SQL NULL by addStaff; tests set a date to mark the staff
        // as having left.
        QString Dimission;
        // Source of the code prefix; CodePrefixOf keeps a three-digit text as it is.
        QString Leadcus = QStringLiteral("001");
        // Two start/end code pairs (Pid1–Pid2, Pid3–Pid4) that become the scope filter's code
        // range; a null value is stored as NULL, meaning no bound.
        QString Pid1, Pid2, Pid3, Pid4;
    };

    // Builds a staff row with the given code, password value, region and group, leaving the
    // dimission date, the prefix source and the code range at their defaults.
    static TStaff staff(const QString& code, const QVariant& pwd, const QString& region = QStringLiteral("0.001"),
                        int group = GroupQueryCm)
    {
        TStaff s;
        s.Code = code;
        s.Pwd = pwd;
        s.Region = region;
        s.Group = group;
        return s;
    }

    // Prepares the statement and binds the values positionally in list order. On failure it logs
    // the driver error with the SQL and returns false; connect() ignores this result, so a failed
    // seed insert does not stop a test by itself.
    static bool exec(TQData& data, const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(data.adocMain());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning("%s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
            return false;
        }
        return true;
    }

    // Inserts one emp_info row, with emp_name set to the code as well. QVERIFY inside this void
    // helper returns only from the helper, so the calling test goes on after a failed insert, with
    // the failure recorded.
    static void addStaff(TQData& data, const TStaff& s)
    {
        // Separates a null QString (SQL NULL) from an empty one (''), which loginNames relies on
        // to tell an empty dimission date from none.
        auto orNull = [](const QString& v) { return v.isNull() ? QVariant() : QVariant(v); };
        QVERIFY(exec(data,
                     "insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode, "
                     "emp_dimission_date, leadcus_code, pid1, pid2, pid3, pid4) values (?,?,?,?,?,?,?,?,?,?,?)",
                     {s.Code, s.Code, s.Pwd, s.Region, s.Group, orNull(s.Dimission), s.Leadcus, orNull(s.Pid1),
                      orNull(s.Pid2), orNull(s.Pid3), orNull(s.Pid4)}));
    }

    // Returns "<no row>" and "<null>" so a comparison can tell a missing row, a NULL column and an
    // empty password apart; emptyPassword expects "<null>" for a NULL that stays NULL.
    static QString storedPassword(TQData& data, const QString& code)
    {
        QSqlQuery q(data.adocMain());
        q.prepare("select emp_pwd from emp_info where emp_code = ?");
        q.addBindValue(code);
        if (!q.exec() || !q.next())
            return QStringLiteral("<no row>");
        return q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString();
    }

    // Counts only successful-login rows: mode opLogin with the LogOperation text. Returns -1 when
    // the query fails, which matches no expected count.
    static int loginRows(TQData& data, const QString& code)
    {
        QSqlQuery q(data.adocMain());
        q.prepare("select count(*) from syslog where floginname = ? and fopmode = 'opLogin' and foperation = ?");
        q.addBindValue(code);
        q.addBindValue(LoginText::LogOperation);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }

    // A second data module on the database of the last connect(): another process.
    std::unique_ptr<TQData> connectAgain()
    {
        // Reads FParams from the last connect(), so it can only follow connect(); it returns
        // nullptr after logging when the connection fails.
        auto data = std::make_unique<TQData>();
        if (!data->Connect(FParams)) {
            qWarning("connect failed: %s", qPrintable(data->LastError()));
            return nullptr;
        }
        return data;
    }

    // A connected data module with the tests' groups, regions and staff.
    std::unique_ptr<TQData> connect()
    {
        // Picks the installed database of the engine of the current data row and keeps its
        // parameters for connectAgain() and for TestDb::PairRows.
        FParams = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        auto data = connectAgain();
        if (!data)
            return nullptr;
        // Group codes with their rights rows; the empty list gives a group row with no rights.
        const QList<QPair<int, QStringList>> groups{
            {GroupQueryCm, {"SYS.QUE.CM"}},
            {GroupDown, {"SYS.QUE.CM", "SYS.OTHER.DOWN"}},
            {GroupNoQuery, {"SYS.ADD.CM"}},
            {GroupAdmOnly, {"SYS.OTHER.ADM"}},
            {GroupWithoutRights, {}}};
        // Each group gets one titlegroup_info row and one titlegroup_rights row per right; insert
        // failures are only logged.
        for (const auto& g : groups) {
            exec(*data, "insert into titlegroup_info (titlegroup_code, titlegroup_name) values (?, ?)",
                 {g.first, QStringLiteral("组%1").arg(g.first)});
            for (const QString& r : g.second)
                exec(*data, "insert into titlegroup_rights (titlegroup_code, rights_code) values (?, ?)", {g.first, r});
        }
        // The administrator's hash with a small work factor keeps the tests quick.
        exec(*data, "update emp_info set emp_pwd = ? where emp_code = 'manager'",
             {PasswordHash::Make("secret", QuickIterations)});
        // Deletes and re-inserts both regions so that "0.001.002" has "0.001" as its parent with a
        // known name, and "0.001" has the parent "0", which hashLogin expects to give an empty
        // parent name.
        exec(*data, "delete from dept_info where dept_code in ('0.001', '0.001.002')");
        exec(*data, "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001', '0', '星岚总部')");
        exec(*data, "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002', '0.001', '华东')");
        return data;
    }

    // An empty function object; assigning it to RunLittlePatch stops the patch hook from running
    // in the tests that use it.
    std::function<void(TQData&)> noPatch() { return {}; }

    // A login service on the tests' clock and counted hasher.
    void prepare(TLoginService& login)
    {
        // The clock lambda reads FNow on every call, so a test moves the service's time just by
        // changing FNow. The hasher records each work factor before calling the real Pbkdf2, so
        // FDerived.size() is the number of key derivations made.
        login.HashIterations = QuickIterations;
        login.RunLittlePatch = noPatch();
        login.Clock = [this] { return FNow; };
        login.Hasher = [this](const QByteArray& password, const QByteArray& salt, int iterations) {
            FDerived << iterations;
            return PasswordHash::Pbkdf2(password, salt, iterations);
        };
    }

    // Counts TooManyAttempts as a failure as well, because a service answers its third wrong
    // attempt with that step instead of WrongPassword, and the loops below make five or more
    // attempts on one service.
    static bool failed(const TLoginResult& r)
    {
        return r.Step == TLoginStep::WrongPassword || r.Step == TLoginStep::TooManyAttempts;
    }

    // Parameters of the database of the current engine, set by connect().
    TConnectionParams FParams;
    // The time that services wired by prepare() see; init() sets it to a fixed start.
    QDateTime FNow;
    QList<int> FDerived;                             // work factors of the key derivations made
    QList<QPair<Log::TSyslogLevel, QString>> FSyslog;  // what went to the system log

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }
    void init()
    {
        // Removes the ini file so no name is remembered from a previous test; rememberedName
        // expects "manager" to come back when the file is absent.
        QFile::remove(Paths::IniFile());
        // A fixed start time, so that throttle waits are counted from a known moment and the log
        // lines can be compared exactly.
        FNow = QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0));
        FDerived.clear();
        FSyslog.clear();
        // Captures every system log line with its level; cleanup() removes the sink again after
        // the test.
        Log::SetSyslogSink([this](Log::TSyslogLevel level, const QString& message) { FSyslog.append({level, message}); });
    }
    void cleanup() { Log::SetSyslogSink({}); }

    // --- the scope filter ------------------------------------------------------

    void scope_data()
    {
        // Columns: the DOWN right, the SYS right, the user's region, the four code bounds, whether
        // BuildScopeFilter reports the range as consistent, and the exact filter text expected.
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("sys");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QStringList>("pids");
        QTest::addColumn<bool>("consistent");
        QTest::addColumn<QString>("expected");
        // Four empty bounds mean no code range at all.
        const QStringList none{"", "", "", ""};
        // With DOWN at the company region "0.001" only the non-empty-area test remains, so every
        // region is visible.
        QTest::newRow("company region with DOWN, no range")
            << true << false << "0.001" << none << true << "cm_areaname<>''";
        QTest::newRow("own region only") << false << false << "0.001.002" << none << true
                                         << "cm_areaname<>'' AND cm_areaname = '0.001.002'";
        QTest::newRow("company region without DOWN")
            << false << false << "0.001" << none << true << "cm_areaname<>'' AND cm_areaname = '0.001'";
        QTest::newRow("DOWN: the region and below") << true << false << "0.001.002" << none << true
                                                    << "cm_areaname<>'' AND cm_areaname LIKE '0.001.002%'";
        QTest::newRow("SYS: the region and below") << false << true << "0.001.002" << none << true
                                                   << "cm_areaname<>'' AND cm_areaname LIKE '0.001.002%'";
        // An empty region yields "= ''", which together with "<>''" matches no row, whatever the
        // rights.
        QTest::newRow("no region sees nothing, even with DOWN")
            << true << true << "" << none << true << "cm_areaname<>'' AND cm_areaname = ''";
        // The single quote is doubled in the SQL literal: "0.0'1" becomes '0.0''1'.
        QTest::newRow("quote in the region") << false << false << "0.0'1" << none << true
                                             << "cm_areaname<>'' AND cm_areaname = '0.0''1'";
        QTest::newRow("second range only") << true << false << "0.001" << QStringList{"", "", "100", "200"} << true
                                           << "cm_areaname<>'' AND cm_id>='100' AND cm_id<'200'";
        // The pair 000–999 covers every three-digit code, so no code condition is added.
        QTest::newRow("new staff row: 000-999 twice")
            << true << false << "0.001" << QStringList{"000", "999", "000", "999"} << true << "cm_areaname<>''";
        // A range given only in pid1/pid2 bounds the codes from both sides.
        QTest::newRow("first range only") << true << false << "0.001" << QStringList{"100", "200", "", ""} << true
                                          << "cm_areaname<>'' AND cm_id>='100' AND cm_id<'200'";
        QTest::newRow("start code only") << true << false << "0.001" << QStringList{"100", "", "", ""} << true
                                         << "cm_areaname<>'' AND cm_id>='100'";
        // A start code of "001" adds no lower bound; only the end gives "cm_id<'500'".
        QTest::newRow("start 001 is no bound") << true << false << "0.001" << QStringList{"", "", "001", "500"}
                                               << true << "cm_areaname<>'' AND cm_id<'500'";
        // With both ends open, the lower of the two starts becomes the only bound: "150" is below
        // "300".
        QTest::newRow("lower start of the two") << true << false << "0.001" << QStringList{"150", "", "300", ""}
                                                << true << "cm_areaname<>'' AND cm_id>='150'";
        // Separate ranges give the outer bounds (lowest start 100, highest end 600) plus an OR of
        // both ranges; the spacing inside the expected text must match the builder's output
        // exactly.
        QTest::newRow("two separate ranges")
            << true << false << "0.001" << QStringList{"100", "200", "500", "600"} << true
            << "cm_areaname<>'' AND cm_id>='100' AND cm_id<'600' AND (cm_id>='100'   AND cm_id<'200'  OR  "
               "cm_id>='500'   AND cm_id<'600')";
        QTest::newRow("two separate ranges, second first")
            << false << false << "0.001.002" << QStringList{"500", "600", "100", "200"} << true
            << "cm_areaname<>'' AND cm_areaname = '0.001.002' AND cm_id>='100' AND cm_id<'600' AND (cm_id>='500'   "
               "AND cm_id<'600'  OR  cm_id>='100'   AND cm_id<'200')";
        // The ranges 100–400 and 300–600 overlap, so they merge into the single condition 100–600.
        QTest::newRow("overlapping ranges: one condition") << true << false << "0.001"
                                                           << QStringList{"100", "400", "300", "600"} << true
                                                           << "cm_areaname<>'' AND cm_id>='100' AND cm_id<'600'";
        QTest::newRow("quote in a code") << true << false << "0.001" << QStringList{"", "", "1'0", "200"} << true
                                         << "cm_areaname<>'' AND cm_id>='1''0' AND cm_id<'200'";
        // A start after its end makes BuildScopeFilter return false and leaves only the area part
        // of the filter.
        QTest::newRow("start after end") << true << false << "0.001" << QStringList{"", "", "500", "400"} << false
                                         << "cm_areaname<>''";
        QTest::newRow("first range reversed") << false << false << "0.001.002" << QStringList{"300", "200", "", ""}
                                              << false << "cm_areaname<>'' AND cm_areaname = '0.001.002'";
        // An open end compares as "9999", and "A00" sorts after it because 'A' (0x41) comes after
        // '9' (0x39), so the range is reported as inconsistent.
        QTest::newRow("start after the open end 9999")
            << true << false << "0.001" << QStringList{"", "", "A00", ""} << false << "cm_areaname<>''";
    }
    void scope()
    {
        QFETCH(bool, down);
        QFETCH(bool, sys);
        QFETCH(QString, region);
        QFETCH(QStringList, pids);
        QFETCH(bool, consistent);
        QFETCH(QString, expected);
        TScopeInput input;
        input.HasDown = down;
        input.HasSys = sys;
        input.UserRegion = region;
        input.Pid1 = pids.at(0);
        input.Pid2 = pids.at(1);
        input.Pid3 = pids.at(2);
        input.Pid4 = pids.at(3);
        QString filter;
        // BuildScopeFilter returns whether the range is consistent and writes the filter through
        // the pointer, even when it returns false.
        QCOMPARE(TLoginService::BuildScopeFilter(input, &filter), consistent);
        QCOMPARE(filter, expected);
    }

    void codePrefix_data()
    {
        QTest::addColumn<QString>("leadcus");
        QTest::addColumn<QString>("expected");
        // A prefix of three characters: longer texts are cut, shorter ones are padded with '0' on
        // the right, and characters other than ASCII digits become '0'. For example "7" gives
        // "700" and "A5b" gives "050".
        QTest::newRow("three digits") << "005" << "005";
        QTest::newRow("longer") << "0123" << "012";
        QTest::newRow("short, padded") << "7" << "700";
        QTest::newRow("letters become 0") << "A5b" << "050";
        // Only ASCII digits count, so the leading full-width digit becomes '0' and the result is
        // "023".
        QTest::newRow("full-width digit is no digit") << QStringLiteral("１23") << "023";
        // An all-zero or empty prefix becomes "001".
        QTest::newRow("000") << "000" << "001";
        QTest::newRow("empty") << "" << "001";
    }
    void codePrefix()
    {
        QFETCH(QString, leadcus);
        QFETCH(QString, expected);
        QCOMPARE(TLoginService::CodePrefixOf(leadcus), expected);
    }

    // --- logging in ------------------------------------------------------------

    void hashLogin_data() { TestDb::AddEngineRows(); }
    // The service here is not wired by prepare(), so it uses its own clock and hasher; only the
    // work factor and the patch hook are set.
    void hashLogin()
    {
        auto data = connect();
        QVERIFY(data);
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        login.RunLittlePatch = noPatch();
        const TLoginResult r = login.TryLogin("manager", "secret");
        QVERIFY2(r.Accepted(), qPrintable(r.Message));
        QVERIFY(r.Message.isEmpty());
        QCOMPARE(data->LoginName, QStringLiteral("manager"));
        QCOMPARE(data->UserRegion, QStringLiteral("0.001"));
        // The parent of "0.001" is "0", which is not a region row, so the parent name is empty.
        QCOMPARE(data->UserRegionParentName, QString());  // "0" is no region
        QCOMPARE(data->CodePrefix, QStringLiteral("001"));
        QCOMPARE(data->ScopeFilter, QStringLiteral("cm_areaname<>''"));
        QVERIFY(data->Rights.contains("SYS"));
        QVERIFY(data->Rights.contains("SYS.QUE.CM"));
        QCOMPARE(loginRows(*data, "manager"), 1);
        // After a login, Query_Temp is left on the logged-in staff row.
        QCOMPARE(data->Query_Temp()->AsString("emp_code"), QStringLiteral("manager"));
        // A successful TryLogin remembers the name in the ini file.
        QCOMPARE(TLoginService::RememberedUserName(), QStringLiteral("manager"));
        QCOMPARE(TIniFile(Paths::IniFile()).ReadString("setup", "UserName"), QStringLiteral("manager"));
        // The administrator's stored text is still a hash after the login.
        QVERIFY(PasswordHash::IsHashed(storedPassword(*data, "manager")));
    }

    // For each engine: four stored forms of an ASCII password, plus MD5 and DES forms of a Chinese
    // password.
    void olderForms_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("form");
        for (const QString& engine : TestDb::Engines()) {
            for (const char* form : {"plain", "md5", "des", "DES upper case"})
                QTest::addRow("%s %s", qPrintable(engine), form) << engine << "pw123" << QString(form);
            for (const char* form : {"md5", "des"})
                QTest::addRow("%s %s Chinese", qPrintable(engine), form)
                    << engine << QStringLiteral("星岚密码") << QString(form);
        }
    }
    void olderForms()
    {
        QFETCH(QString, password);
        QFETCH(QString, form);
        auto data = connect();
        QVERIFY(data);
        const QString code = QStringLiteral("zhang");
        QString stored = password;
        // The stored text is the MD5 hex of the password, or its DES hex keyed with the login
        // code, or the password itself.
        if (form == "md5")
            stored = MD5Hex(password);
        else if (form.startsWith("des", Qt::CaseInsensitive))
            stored = EncryptStrHex(password, code);
        // The upper-case row checks that DES hex is matched whatever its letter case.
        if (form == "DES upper case")
            stored = stored.toUpper();
        // Makes sure every form other than plain really differs from the typed password.
        QVERIFY(stored != password || form == "plain");
        addStaff(*data, staff(code, stored));

        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        // A wrong password leaves the old form alone.
        QCOMPARE(login.TryLogin(code, password + "x").Step, TLoginStep::WrongPassword);
        QCOMPARE(storedPassword(*data, code), stored);

        // The right password is accepted from the old form and rewritten as a hash that does not
        // contain the password.
        const TLoginResult r = login.TryLogin(code, password);
        QVERIFY2(r.Accepted(), qPrintable(r.Message));
        const QString rewritten = storedPassword(*data, code);
        QVERIFY(PasswordHash::IsHashed(rewritten));
        QVERIFY(!rewritten.contains(password));
        QVERIFY(login.CheckPassword(code, password));
        // CheckPassword verifies against the hash without storing a new one.
        QCOMPARE(storedPassword(*data, code), rewritten);  // the hash is not made again
        // The old stored text itself is not accepted as a password; for the plain form, where the
        // stored text is the password, a wrong password is tried instead.
        QVERIFY(!login.CheckPassword(code, stored == password ? password + "x" : stored));
        // Only the successful TryLogin writes a login row: neither the wrong attempt nor
        // CheckPassword adds one.
        QCOMPARE(loginRows(*data, code), 1);
    }

    // The column "after" is the stored text after an empty password logs in: "" stays "", NULL
    // stays NULL, and the MD5 of the empty text becomes "".
    void emptyPassword_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("after");
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s empty", qPrintable(engine)) << engine << QVariant(QString("")) << "";
            QTest::addRow("%s NULL", qPrintable(engine)) << engine << QVariant() << "<null>";
            // the MD5 form of the empty password becomes the empty text
            QTest::addRow("%s MD5 of nothing", qPrintable(engine)) << engine << QVariant(MD5Hex("")) << "";
        }
    }
    void emptyPassword()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, after);
        auto data = connect();
        QVERIFY(data);
        addStaff(*data, staff("li", stored));
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        // A non-empty password is refused for an empty stored password; the empty one is accepted
        // twice, the second time against the rewritten form.
        QCOMPARE(login.TryLogin("li", "x").Step, TLoginStep::WrongPassword);
        QVERIFY(login.TryLogin("li", "").Accepted());
        QCOMPARE(storedPassword(*data, "li"), after);
        QVERIFY(login.TryLogin("li", "").Accepted());
    }

    // Each case must give the same step and message, so the answer does not reveal whether the
    // name exists, has left, differs only in letter case, or carries SQL text.
    void refused_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s wrong password", qPrintable(engine)) << engine << "manager" << "secreT";
            QTest::addRow("%s unknown user", qPrintable(engine)) << engine << "nobody" << "secret";
            QTest::addRow("%s dimissed", qPrintable(engine)) << engine << "gone" << "pw";
            QTest::addRow("%s login name in another case", qPrintable(engine)) << engine << "MANAGER" << "secret";
            QTest::addRow("%s quote in the name", qPrintable(engine)) << engine << "x' or '1'='1" << "secret";
            QTest::addRow("%s comment in the name", qPrintable(engine)) << engine << "manager'--" << "";
        }
    }
    void refused()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        auto data = connect();
        QVERIFY(data);
        // A staff row with a valid hash whose dimission date marks them as having left, so even
        // the right password is refused.
        TStaff gone = staff("gone", PasswordHash::Make("pw", QuickIterations));
        gone.Dimission = "2020-01-01";
        addStaff(*data, gone);
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        const TLoginResult r = login.TryLogin(user, password);
        QCOMPARE(r.Step, TLoginStep::WrongPassword);
        QCOMPARE(r.Message, QStringLiteral("用户名或密码错误，请重试。"));
        // The refusal counts as one attempt of this service.
        QCOMPARE(login.FailedAttempts(), 1);
        QVERIFY(data->LoginName.isEmpty());
        QVERIFY(data->Rights.isEmpty());
        // No login row, no user state in the data module, no ini file, and the administrator's
        // hash untouched.
        QCOMPARE(loginRows(*data, user), 0);
        QVERIFY(!QFile::exists(Paths::IniFile()));  // nothing remembered
        QVERIFY(PasswordHash::IsHashed(storedPassword(*data, "manager")));
    }

    // Stored texts that look like a hash but are not valid ones match no password,
    // not even their own text.
    void damagedHash_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("stored");
        for (const QString& engine : TestDb::Engines()) {
            // Texts shaped like hashes: a bare marker and a hash text cut short.
            QTest::addRow("%s hash marker", qPrintable(engine)) << engine << "!";
            QTest::addRow("%s cut hash", qPrintable(engine)) << engine << "pbkdf2-sha256$1000$c2FsdA==";
        }
    }
    void damagedHash()
    {
        QFETCH(QString, stored);
        auto data = connect();
        QVERIFY(data);
        addStaff(*data, staff("he", stored));
        TLoginService login(data.get());
        // Typing the stored text itself is refused, and the stored text is left unchanged.
        QCOMPARE(login.TryLogin("he", stored).Step, TLoginStep::WrongPassword);
        QCOMPARE(storedPassword(*data, "he"), stored);
    }

    void quoteInLoginName_data() { TestDb::AddEngineRows(); }
    void quoteInLoginName()
    {
        auto data = connect();
        QVERIFY(data);
        // A plain stored password with a quote, under a login code with a quote; the quote must
        // reach the database as data.
        addStaff(*data, staff("o'neil", "plain'pw"));
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        QVERIFY(login.TryLogin("o'neil", "plain'pw").Accepted());
        QVERIFY(PasswordHash::IsHashed(storedPassword(*data, "o'neil")));
        QCOMPARE(data->LoginName, QStringLiteral("o'neil"));
        QCOMPARE(loginRows(*data, "o'neil"), 1);
    }

    void threeFailures_data() { TestDb::AddEngineRows(); }
    // The service counts its own failed attempts: an empty name is not one, failures under
    // different names add up, and the third failure returns TooManyAttempts with Closing() true.
    void threeFailures()
    {
        auto data = connect();
        QVERIFY(data);
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        TLoginResult r = login.TryLogin("manager", "a");
        QCOMPARE(r.Message, QStringLiteral("用户名或密码错误，请重试。"));
        QVERIFY(!r.Closing());
        // EmptyName is answered before any attempt is counted; the second call checks its message.
        QCOMPARE(login.TryLogin("", "a").Step, TLoginStep::EmptyName);  // not an attempt
        QCOMPARE(login.TryLogin("", "a").Message, QStringLiteral("请输入用户名。"));
        r = login.TryLogin("nobody", "b");
        QCOMPARE(r.Message, QStringLiteral("用户名或密码错误，请重试。"));
        QVERIFY(!r.Closing());
        r = login.TryLogin("manager", "c");
        QCOMPARE(r.Step, TLoginStep::TooManyAttempts);
        QCOMPARE(r.Message, QStringLiteral("您已经重试三次，系统将关闭。"));
        QVERIFY(r.Closing());
        QCOMPARE(login.FailedAttempts(), 3);
    }

    void noRight_data() { TestDb::AddEngineRows(); }
    // A group with only SYS.ADD.CM may not use the program: the step is NoRight, the filter
    // becomes "1<0", which selects nothing, and no user state or login row is kept.
    void noRight()
    {
        auto data = connect();
        QVERIFY(data);
        addStaff(*data, staff("clerk", PasswordHash::Make("pw", QuickIterations), "0.001.002", GroupNoQuery));
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        const TLoginResult r = login.TryLogin("clerk", "pw");
        QCOMPARE(r.Step, TLoginStep::NoRight);
        QCOMPARE(r.Message, QStringLiteral("用户没有使用软件的权限。"));
        QCOMPARE(data->ScopeFilter, QStringLiteral("1<0"));
        QVERIFY(data->Rights.isEmpty());
        QVERIFY(data->LoginName.isEmpty());
        QCOMPARE(loginRows(*data, "clerk"), 0);
        // The password matched, so no failure is counted and the name is remembered, even though
        // the login is refused.
        QCOMPARE(login.FailedAttempts(), 0);  // the password was right
        // The name was remembered: the password matched.
        QCOMPARE(TLoginService::RememberedUserName(), QStringLiteral("clerk"));
        QString message;
        // Login() reports the same refusal as a false result with the message.
        QVERIFY(!login.Login("clerk", "pw", &message));
        QCOMPARE(message, QStringLiteral("用户没有使用软件的权限。"));
    }

    // "SYS.OTHER.ADM" alone is enough to use the program, and runs the patch hook.
    void administratorRight_data() { TestDb::AddEngineRows(); }
    void administratorRight()
    {
        auto data = connect();
        QVERIFY(data);
        addStaff(*data, staff("adm", PasswordHash::Make("pw", QuickIterations), "0.001.002", GroupAdmOnly));
        addStaff(*data, staff("user", PasswordHash::Make("pw", QuickIterations), "0.001.002", GroupQueryCm));
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        QStringList patchedFor;
        // The hook records the login name of each call it gets; the expected list shows it ran for
        // the SYS.OTHER.ADM user and not for the query-only user.
        login.RunLittlePatch = [&](TQData& d) { patchedFor << d.LoginName; };
        QVERIFY(login.TryLogin("adm", "pw").Accepted());
        // An administrator without DOWN or SYS sees only their own region.
        QCOMPARE(data->ScopeFilter, QStringLiteral("cm_areaname<>'' AND cm_areaname = '0.001.002'"));
        QVERIFY(login.TryLogin("user", "pw").Accepted());
        QCOMPARE(patchedFor, QStringList{"adm"});
    }

    void userContextAndScope_data() { TestDb::AddEngineRows(); }
    // Logs in a query user with the code range 100–200 and the prefix source "05x", then runs the
    // resulting filter on the engine.
    void userContextAndScope()
    {
        auto data = connect();
        QVERIFY(data);
        TStaff s = staff("wang", PasswordHash::Make("pw", QuickIterations), "0.001.002", GroupQueryCm);
        s.Leadcus = "05x";
        s.Pid3 = "100";
        s.Pid4 = "200";
        addStaff(*data, s);
        // A per-user setting under "<code>_IMENAME" in the SETUP section, which the login must
        // load into Settings.IMEName.
        TIniFile(Paths::IniFile()).WriteString("SETUP", "wang_IMENAME", QStringLiteral("搜狗拼音"));
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        QVERIFY(login.TryLogin("wang", "pw").Accepted());
        QCOMPARE(data->LoginName, QStringLiteral("wang"));
        QCOMPARE(data->UserRegion, QStringLiteral("0.001.002"));
        QCOMPARE(data->UserRegionParentName, QStringLiteral("星岚总部"));
        // "05x" becomes "050": the non-digit 'x' turns into '0'.
        QCOMPARE(data->CodePrefix, QStringLiteral("050"));
        QCOMPARE(data->Settings.IMEName, QStringLiteral("搜狗拼音"));
        QCOMPARE(data->Rights, QStringList{"SYS.QUE.CM"});
        QCOMPARE(data->ScopeFilter,
                 QStringLiteral("cm_areaname<>'' AND cm_areaname = '0.001.002' AND cm_id>='100' AND cm_id<'200'"));
        QCOMPARE(data->Query_Temp()->AsString("emp_code"), QStringLiteral("wang"));

        // The filter runs on the engine and selects what it says.
        const QList<QPair<QString, QString>> customers{{"0.001.002", "1000000000001"}, {"0.001.002", "1500000000001"},
                                                       {"0.001.002", "2000000000001"}, {"0.001.002", "0990000000001"},
                                                       {"0.001.003", "1500000000002"}, {"", "1500000000003"}};
        for (const auto& c : customers)
            QVERIFY(exec(*data, "insert into cm (cm_areaname, cm_id, cm_name) values (?, ?, 'x')", {c.first, c.second}));
        QCOMPARE(data->OpenScalar("select count(*) from cm where " + data->ScopeFilter).toInt(), 2);
    }

    // A user with the right to see subregions: the LIKE filter on the engine.
    void subregionScopeOnEngine_data() { TestDb::AddEngineRows(); }
    void subregionScopeOnEngine()
    {
        auto data = connect();
        QVERIFY(data);
        // GroupDown has SYS.OTHER.DOWN, so the user sees their region and the regions below it
        // through LIKE.
        addStaff(*data, staff("boss", PasswordHash::Make("pw", QuickIterations), "0.001.002", GroupDown));
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        QVERIFY(login.TryLogin("boss", "pw").Accepted());
        QCOMPARE(data->ScopeFilter, QStringLiteral("cm_areaname<>'' AND cm_areaname LIKE '0.001.002%'"));
        int n = 0;
        for (const char* region : {"0.001.002", "0.001.002.001", "0.001.003", "0.001"})
            QVERIFY(exec(*data, "insert into cm (cm_areaname, cm_id, cm_name) values (?, ?, 'x')",
                         {QString(region), QStringLiteral("c%1").arg(++n)}));
        QCOMPARE(data->OpenScalar("select count(*) from cm where " + data->ScopeFilter).toInt(), 2);
    }

    void badCodeRange_data() { TestDb::AddEngineRows(); }
    // A start code (500) after its end code (400) refuses the login with BadCodeRange, without
    // closing and with the filter "1<0"; the same service can still log in another user.
    void badCodeRange()
    {
        auto data = connect();
        QVERIFY(data);
        TStaff s = staff("zhao", PasswordHash::Make("pw", QuickIterations));
        s.Pid3 = "500";
        s.Pid4 = "400";
        addStaff(*data, s);
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        const TLoginResult r = login.TryLogin("zhao", "pw");
        QCOMPARE(r.Step, TLoginStep::BadCodeRange);
        QCOMPARE(r.Message, QStringLiteral("用户起始编码、终止编码范围不正确。"));
        QVERIFY(!r.Closing());
        QCOMPARE(data->ScopeFilter, QStringLiteral("1<0"));
        QVERIFY(data->Rights.isEmpty());
        QCOMPARE(loginRows(*data, "zhao"), 0);
        // Another login name may still be tried.
        QVERIFY(login.TryLogin("manager", "secret").Accepted());
    }

    void loginNames_data() { TestDb::AddEngineRows(); }
    // LoginNames lists the staff who may log in: it leaves out a dimission date that is set and a
    // group without rights, and it keeps an empty dimission date and a group with any right.
    void loginNames()
    {
        auto data = connect();
        QVERIFY(data);
        TStaff gone = staff("gone", QString("pw"));
        gone.Dimission = "2020-01-01";
        addStaff(*data, gone);
        addStaff(*data, staff("blank-dimission", QString("pw")));
        addStaff(*data, staff("norights", QString("pw"), "0.001", GroupWithoutRights));
        addStaff(*data, staff("chen", QString("pw"), "0.001", GroupNoQuery));
        // Sets the dimission date to '' instead of NULL, so an empty text must also count as not
        // having left.
        QVERIFY(exec(*data, "update emp_info set emp_dimission_date = '' where emp_code = 'blank-dimission'"));
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        QCOMPARE(login.LoginNames(), (QStringList{"blank-dimission", "chen", "manager"}));
    }

    // Works without a database: with the ini file removed by init(), the remembered name is
    // "manager"; a written name is read back and is stored in the SETUP section.
    void rememberedName()
    {
        QCOMPARE(TLoginService::RememberedUserName(), QStringLiteral("manager"));
        QVERIFY(TLoginService::RememberUserName(QStringLiteral("张三")));
        QCOMPARE(TLoginService::RememberedUserName(), QStringLiteral("张三"));
        QCOMPARE(TIniFile(Paths::IniFile()).ReadString("SETUP", "username"), QStringLiteral("张三"));
    }

    // --- login names of new users ----------------------------------------------------

    // What the server's roles refuse (nv_role_of) is refused on both engines.
    void loginNameRules_data()
    {
        // Checks LoginNameError with a limit of 50 characters; an empty error means the name is
        // accepted.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");  // a part of the message; empty: accepted
        QTest::newRow("plain") << "zhang3" << "";
        QTest::newRow("Chinese") << QStringLiteral("张三") << "";
        QTest::newRow("inner blank and dot") << "li si.2" << "";
        QTest::newRow("50 characters") << QString(50, QLatin1Char('a')) << "";
        // Each of these CJK characters takes 3 bytes in UTF-8: 20 characters are 60 bytes and
        // pass, 21 are 63 bytes and are refused.
        QTest::newRow("20 Chinese characters: 60 bytes") << QString(20, QChar(0x5f20)) << "";
        QTest::newRow("empty") << "" << QStringLiteral("不能为空");
        QTest::newRow("51 characters") << QString(51, QLatin1Char('a')) << QStringLiteral("最多50个字符");
        QTest::newRow("21 Chinese characters: 63 bytes") << QString(21, QChar(0x5f20)) << QStringLiteral("最多60个字节");
        // Control characters are refused, including C0 and C1 codes, DEL and the Unicode line and
        // paragraph separators, so a name cannot begin a second log line.
        QTest::newRow("LF and a forged log line") << "x\n2026-03-01 09:00:00 norvale login ok" << QStringLiteral("控制字符");
        QTest::newRow("CR") << "x\ry" << QStringLiteral("控制字符");
        QTest::newRow("tab") << "x\ty" << QStringLiteral("控制字符");
        QTest::newRow("ESC") << "x\x1b[31m" << QStringLiteral("控制字符");
        QTest::newRow("NUL") << QString(QStringLiteral("x") + QChar(0)) << QStringLiteral("控制字符");
        QTest::newRow("DEL") << QString(QStringLiteral("x") + QChar(0x7f)) << QStringLiteral("控制字符");
        QTest::newRow("C1 NEL") << QString(QStringLiteral("x") + QChar(0x85)) << QStringLiteral("控制字符");
        QTest::newRow("line separator") << QStringLiteral("x\u2028y") << QStringLiteral("控制字符");
        QTest::newRow("paragraph separator") << QStringLiteral("x\u2029y") << QStringLiteral("控制字符");
        // Quotes and backslashes are refused with their own messages.
        QTest::newRow("double quote") << "x\"y" << QStringLiteral("引号");
        QTest::newRow("single quote") << "o'brien" << QStringLiteral("引号");
        QTest::newRow("backslash") << "x\\y" << QStringLiteral("反斜杠");
    }
    void loginNameRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        const QString error = LoginNameError(name, 50);
        if (refusal.isEmpty())
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else
            QVERIFY2(error.contains(refusal), qPrintable(error));
    }

    // --- failed logins across processes ------------------------------------------

    void delaySchedule_data()
    {
        // The wait is 0 below five failures, then 5 s doubled for each further failure: 5·2^(n−5).
        // Twelve failures give 5·128 = 640 s; thirteen would give 1280 s, capped at 900.
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("delay");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("four") << 4 << 0;
        QTest::newRow("five") << 5 << 5;
        QTest::newRow("six") << 6 << 10;
        QTest::newRow("seven") << 7 << 20;
        QTest::newRow("twelve") << 12 << 640;
        QTest::newRow("thirteen: at most 15 minutes") << 13 << 900;
        QTest::newRow("a thousand") << 1000 << 900;
    }
    void delaySchedule()
    {
        QFETCH(int, failures);
        QFETCH(int, delay);
        QCOMPARE(TLoginThrottle::DelaySeconds(failures), delay);
        // The message formats the given number of seconds into its text.
        QCOMPARE(TLoginThrottle::WaitMessage(7), QStringLiteral("登录失败次数过多，请在7秒后再试。"));
    }

    // After five failures in a row a name waits, refused before its password is checked;
    // the wait doubles with every further failure. The count lives in the database: two
    // services on two connections (two processes) add to one count. Names that are no
    // login are held back the same way.
    void throttling_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("twoProcesses");
        for (const QString& engine : TestDb::Engines()) {
            for (const bool two : {false, true}) {
                const char* how = two ? "two processes" : "one process";
                QTest::addRow("%s login name, %s", qPrintable(engine), how) << engine << "manager" << two;
                QTest::addRow("%s unknown name, %s", qPrintable(engine), how) << engine << "nobody" << two;
            }
            QTest::addRow("%s unknown long name", qPrintable(engine))
                << engine << QString(80, QLatin1Char('x')) + QStringLiteral("长") << true;
        }
    }
    // Attempts alternate between two services by their parity; in the two-process rows the second
    // service uses its own connection, so the shared count must live in the database.
    void throttling()
    {
        QFETCH(QString, name);
        QFETCH(bool, twoProcesses);
        auto data = connect();
        QVERIFY(data);
        auto other = twoProcesses ? connectAgain() : nullptr;
        QVERIFY(!twoProcesses || other);
        TLoginService first(data.get());
        TLoginService second(twoProcesses ? other.get() : data.get());
        prepare(first);
        prepare(second);
        auto service = [&](int attempt) -> TLoginService& { return attempt % 2 ? second : first; };

        const QDateTime start = FNow;
        for (int i = 0; i < 5; ++i)
            QVERIFY(failed(service(i).TryLogin(name, "wrong")));
        // Each of the five failures derived one key.
        QCOMPARE(FDerived.size(), 5);

        // Right after the fifth failure: refused unchecked, for 5 seconds, in both processes.
        for (int i = 0; i < 2; ++i) {
            // Both services refuse the right password unchecked, with 5 s left.
            const TLoginResult r = service(i).TryLogin(name, "secret");
            QCOMPARE(r.Step, TLoginStep::Throttled);
            QCOMPARE(r.Message, QStringLiteral("登录失败次数过多，请在5秒后再试。"));
            QCOMPARE(r.WaitSeconds, 5);
            QVERIFY(!r.Closing());
        }
        // Four seconds after the fifth failure, 1 s is left.
        FNow = start.addSecs(4);
        QCOMPARE(second.TryLogin(name, "secret").WaitSeconds, 1);
        // The throttled attempts derived no key.
        QCOMPARE(FDerived.size(), 5);  // no password was checked
        QCOMPARE(first.LoginFailures(name), 5);

        // Once the wait is over the password is checked again; the next failure doubles it.
        FNow = start.addSecs(5);
        QVERIFY(failed(first.TryLogin(name, "wrong")));
        QCOMPARE(FDerived.size(), 6);
        TLoginResult r = second.TryLogin(name, "secret");
        QCOMPARE(r.Step, TLoginStep::Throttled);
        QCOMPARE(r.Message, QStringLiteral("登录失败次数过多，请在10秒后再试。"));

        // At 15 s the 10 s wait from the sixth failure, made at 5 s, is over.
        FNow = start.addSecs(15);
        if (name == QLatin1String("manager")) {
            // A successful login clears the count.
            QVERIFY(second.TryLogin(name, "secret").Accepted());
            QCOMPARE(first.LoginFailures(name), 0);
            QVERIFY(failed(first.TryLogin(name, "wrong")));
            QCOMPARE(first.LoginFailures(name), 1);
        } else {
            QVERIFY(failed(second.TryLogin(name, "secret")));
            // An unknown name's seventh failure, made at 15 s, makes the wait 20 s.
            QCOMPARE(first.TryLogin(name, "secret").WaitSeconds, 20);
            QCOMPARE(first.LoginFailures(name), 7);
        }
    }

    // A successful login before the fifth failure starts the count anew; a changed
    // password (the old one checked) does too, and a wrong old one counts.
    void successClearsTheCount_data() { TestDb::AddEngineRows(); }
    // Four failures and then a success clear the count. Four failed password changes count under
    // the same name, and a later login clears them too. After five failures ChangePassword is
    // throttled like TryLogin.
    void successClearsTheCount()
    {
        auto data = connect();
        QVERIFY(data);
        TLoginService login(data.get());
        prepare(login);
        for (int i = 0; i < 4; ++i)
            QVERIFY(failed(login.TryLogin("manager", "wrong")));
        QVERIFY(login.TryLogin("manager", "secret").Accepted());
        for (int i = 0; i < 4; ++i)
            QVERIFY(failed(login.ChangePassword("manager", "wrong", "n", "n")));
        QCOMPARE(login.LoginFailures("manager"), 4);
        QCOMPARE(login.TryLogin("manager", "secret").Step, TLoginStep::LoggedIn);
        QCOMPARE(login.LoginFailures("manager"), 0);
        for (int i = 0; i < 5; ++i)
            QVERIFY(failed(login.TryLogin("manager", "wrong")));
        const TLoginResult r = login.ChangePassword("manager", "secret", "n", "n");
        QCOMPARE(r.Step, TLoginStep::Throttled);
        QCOMPARE(r.WaitSeconds, 5);
    }

    // The administrator clears the count of a name that waits; it may try at once.
    void administratorUnlocks_data() { TestDb::AddEngineRows(); }
    // Of the six attempts, the sixth falls inside the 5 s wait at the same FNow and is not
    // counted, so the count the unlock clears is 5.
    void administratorUnlocks()
    {
        auto data = connect();
        QVERIFY(data);
        addStaff(*data, staff("zhang", PasswordHash::Make("pw", QuickIterations)));
        TLoginService zhang(data.get());
        prepare(zhang);
        for (int i = 0; i < 6; ++i)
            zhang.TryLogin("zhang", "wrong");
        QCOMPARE(zhang.TryLogin("zhang", "pw").Step, TLoginStep::Throttled);

        auto adminData = connectAgain();
        QVERIFY(adminData);
        TLoginService admin(adminData.get());
        prepare(admin);
        QVERIFY(admin.TryLogin("manager", "secret").Accepted());
        // Drops the lines of the administrator's own login so that only the unlock line is
        // counted.
        FSyslog.clear();
        int failures = -1;
        QString unlocked;
        QVERIFY(admin.UnlockLogin("zhang", &failures, &unlocked));
        QCOMPARE(failures, 5);
        QCOMPARE(unlocked, QStringLiteral("已清除 zhang 的登录失败次数（连续失败 5 次）。"));
        QCOMPARE(admin.LoginFailures("zhang"), 0);
        QCOMPARE(FSyslog.size(), 1);
        QVERIFY2(FSyslog[0].second.startsWith("login unlocked for user 'zhang' by 'manager'"),
                 qPrintable(FSyslog[0].second));
        // The unlock also writes a syslog row under the administrator's name.
        QCOMPARE(adminData->OpenScalar("select count(*) from syslog where foperation = '解除登录锁定：zhang' "
                                       "and floginname = 'manager'").toInt(),
                 1);
        QVERIFY(zhang.TryLogin("zhang", "pw").Accepted());
        QString message;
        // Unlocking a name without failures still succeeds, reports 0 and gives another message.
        QVERIFY(admin.UnlockLogin("zhang", &failures, &message));
        QCOMPARE(failures, 0);
        QCOMPARE(message, QStringLiteral("zhang 没有登录失败记录。"));

        // Only administrators unlock.
        QVERIFY(failed(zhang.TryLogin("manager", "wrong")));
        QVERIFY(!zhang.MayUnlockLogins());
        QVERIFY(!zhang.UnlockLogin("manager", &failures, &message));
        QCOMPARE(message, QStringLiteral("只有系统管理员可以解除登录锁定。"));
        QCOMPARE(admin.LoginFailures("manager"), 1);
    }

    // Every failed or refused attempt goes to the system log (and the daily log) with the
    // name, the workstation and the time; a typed line break does not make a second line,
    // and neither log holds the password.
    void systemLogOfFailures_data() { TestDb::AddEngineRows(); }
    // Each failure or refusal becomes one Warning line naming the user, the workstation and the
    // time, while the successful login adds none. The daily log file is set per engine in the temp
    // directory.
    void systemLogOfFailures()
    {
        auto data = connect();
        QVERIFY(data);
        Log::SetDailyLogFile(TestDb::TempDir() + QStringLiteral("/login-%1.Log").arg(TestDb::CurrentEngine()));
        QFile::remove(Log::DailyLogFile());
        TLoginService login(data.get());
        prepare(login);
        const QString at = FNow.toString("yyyy-MM-dd HH:mm:ss");
        // The workstation part: the host name, the local IP address in parentheses, and the time
        // of FNow.
        const QString workstation = QSysInfo::machineHostName() + " (" + ToolLib::LocalIPAddress() + ") at " + at;

        QVERIFY(failed(login.TryLogin("manager", "pw-typed-1")));
        // The line break in the name appears in the logs as backslash-n.
        QVERIFY(failed(login.TryLogin("no\nbody", "pw-typed-2")));
        QVERIFY(failed(login.ChangePassword("manager", "pw-typed-3", "n", "n")));
        QVERIFY(login.TryLogin("manager", "secret").Accepted());
        // The number is the throttle count of the name: the ChangePassword failure is manager's
        // second, after the failed login.
        const QString wrong = ": wrong login name or password (failed logins in a row: %1)";
        const QStringList expected{
            "login failed for user 'manager' from " + workstation + wrong.arg(1),
            "login failed for user 'no\\nbody' from " + workstation + wrong.arg(1),
            "password change failed for user 'manager' from " + workstation + wrong.arg(2),
        };
        QCOMPARE(FSyslog.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(FSyslog[i].first, Log::TSyslogLevel::Warning);
            QCOMPARE(FSyslog[i].second, expected[i]);
        }

        // Five failures for an unknown name; the sixth attempt at the same moment is throttled and
        // logged as one "refused" line.
        for (int i = 0; i < 5; ++i)
            login.TryLogin("nobody", "pw-typed-4");
        FSyslog.clear();
        QCOMPARE(login.TryLogin("nobody", "pw-typed-5").Step, TLoginStep::Throttled);
        QCOMPARE(FSyslog.size(), 1);
        QCOMPARE(FSyslog[0].second, "login refused for user 'nobody' from " + workstation
                                        + ": too many failed logins in a row (5), 5 s to wait");

        QFile daily(Log::DailyLogFile());
        QVERIFY(daily.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(daily.readAll());
        // Daily log lines carry the method name in front of the same text.
        QVERIFY2(text.contains("TLoginService.TryLogin: " + expected[0]), qPrintable(text));
        QVERIFY(text.contains("TLoginService.ChangePassword: " + expected[2]));
        QVERIFY(text.contains("TLoginService.TryLogin: " + expected[1]));
        // Neither the raw line break nor any typed password reaches the daily log.
        QVERIFY(!text.contains("\nbody"));
        QVERIFY(!text.contains("pw-typed"));

        // The system log table has every attempt that did not log in, under the user's
        // region when the name is a user's, with the name escaped.
        QCOMPARE(TestDb::PairRows(FParams, "select floginname, foperation from syslog where fopmode = 'opLogin' order by id"),
                 (QStringList{
                     "manager|" + LoginText::LogFailed,
                     "no\\nbody|" + LoginText::LogFailed,
                     "manager|" + LoginText::LogChangeFailed,
                     "manager|" + LoginText::LogOperation,
                     "nobody|" + LoginText::LogFailed,
                     "nobody|" + LoginText::LogFailed,
                     "nobody|" + LoginText::LogFailed,
                     "nobody|" + LoginText::LogFailed,
                     "nobody|" + LoginText::LogFailed,
                     "nobody|" + LoginText::LogRefused,
                 }));
        // Rows under a user's name carry that user's region, and rows under an unknown name an
        // empty region; the grouping gives one row per name and region.
        QCOMPARE(TestDb::PairRows(FParams, "select floginname, fareaname from syslog where fopmode = 'opLogin' "
                                           "and floginname in ('manager', 'nobody') group by floginname, fareaname "
                                           "order by floginname"),
                 (QStringList{"manager|" + data->OpenScalar("select emp_deptcode from emp_info where emp_code = 'manager'").toString(),
                              "nobody|"}));
    }

    // One key derivation of the same work factor per attempt, whatever the name and the
    // stored form: the time of the answer tells nothing.
    void oneHashPerAttempt_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        for (const QString& engine : TestDb::Engines()) {
            const struct {
                const char* Form;
                const char* Typed;
                bool Accepted;
            } rows[] = {
                {"hash", "pw1", true},   {"hash", "pw2", false},  {"des", "pw1", true},
                {"des", "pw2", false},   {"DES upper", "pw2", false}, {"md5", "pw1", true},
                {"md5", "pw2", false},   {"plain", "pw1", true},  {"plain", "pw2", false},
                {"empty", "", true},     {"empty", "pw2", false}, {"md5 of empty", "", true},
                {"hash", "", false},     {"damaged", "!", false}, {"unknown name", "pw1", false},
                {"left", "pw1", false},
            };
            for (const auto& row : rows)
                QTest::addRow("%s %s, %s", qPrintable(engine), row.Form, row.Accepted ? "right" : "wrong")
                    << engine << QString(row.Form) << QString(row.Typed) << row.Accepted;
        }
    }
    void oneHashPerAttempt()
    {
        QFETCH(QString, form);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        auto data = connect();
        QVERIFY(data);
        const QString password = "pw1";
        QString stored;
        // "left" stores a valid hash but gets a dimission date below.
        if (form == "hash" || form == "left")
            stored = PasswordHash::Make(password, QuickIterations);
        else if (form.startsWith("des", Qt::CaseInsensitive))
            stored = EncryptStrHex(password, "wu");
        else if (form == "md5")
            stored = MD5Hex(password);
        else if (form == "md5 of empty")
            stored = MD5Hex("");
        else if (form == "plain")
            stored = password;
        else if (form == "damaged")
            stored = "!";
        if (form == "DES upper")
            stored = stored.toUpper();
        // For the "unknown name" row no staff row is added.
        if (form != "unknown name") {
            TStaff s = staff("wu", stored);
            if (form == "left")
                s.Dimission = "2020-01-01";
            addStaff(*data, s);
        }
        TLoginService login(data.get());
        prepare(login);
        const TLoginResult r = login.TryLogin("wu", typed);
        QCOMPARE(r.Accepted(), accepted);
        // Exactly one derivation at the quick work factor, even for an unknown name, a staff who
        // has left, a damaged text or an empty, plain, MD5 or DES form.
        QCOMPARE(FDerived, QList<int>{QuickIterations});
    }

    // The table stays small: a name whose last failure is a day old starts anew and its
    // row goes; beyond the row limit the oldest names that are no login go first.
    void failureTableStaysSmall_data() { TestDb::AddEngineRows(); }
    // Drives TLoginThrottle directly with at most 3 rows; RecordFailure returns the name's count
    // after the failure, and the times given stand in for the clock.
    void failureTableStaysSmall()
    {
        auto data = connect();
        QVERIFY(data);
        TLoginThrottle throttle(data->adocMain());
        throttle.MaxRows = 3;
        const QDateTime t0 = FNow;
        auto names = [&] {
            QStringList out;
            TDataSet q(data->adocMain());
            q.SetSQL("select login_name from t_loginfail order by login_name");
            if (q.Open())
                for (int r = 0; r < q.RecordCount(); ++r)
                    out << q.Value(r, 0).toString();
            return out;
        };
        // The failure of "old" is 25 hours before t0.
        QCOMPARE(throttle.RecordFailure("old", t0.addSecs(-25 * 3600)), 1);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(throttle.RecordFailure("manager", t0.addSecs(-10 * 3600)), i + 1);
        QCOMPARE(throttle.RecordFailure("a", t0.addSecs(-3 * 3600)), 1);
        QCOMPARE(names(), (QStringList{"a", "manager", "old"}));
        // At t0 the failure of "old" is more than a day old, so its row goes and 3 rows remain.
        QCOMPARE(throttle.RecordFailure("b", t0), 1);
        QCOMPARE(names(), (QStringList{"a", "b", "manager"}));  // "old" was forgotten
        // A fourth row would go over MaxRows, so "a" goes: it is older than "b" and is no login,
        // while "manager" is a login and stays although it is older.
        QCOMPARE(throttle.RecordFailure("c", t0), 1);
        QCOMPARE(names(), (QStringList{"b", "c", "manager"}));  // "a", the oldest that is no login
        // Five failures a day ago hold no one back, and the next failure is the first.
        QCOMPARE(throttle.SecondsToWait("manager", t0.addSecs(14 * 3600)), 0);
        // Two seconds after the fifth failure, 3 of the 5 seconds are left.
        QCOMPARE(throttle.SecondsToWait("manager", t0.addSecs(-10 * 3600 + 2)), 3);
        // One second after the day has passed, the count starts again at 1.
        QCOMPARE(throttle.RecordFailure("manager", t0.addSecs(14 * 3600 + 1)), 1);
    }

    // --- changing the password ---------------------------------------------------

    void changePassword_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("form");
        for (const QString& engine : TestDb::Engines())
            for (const char* form : {"hash", "des", "md5", "plain", "empty"})
                QTest::addRow("%s %s", qPrintable(engine), form) << engine << QString(form);
    }
    // For each stored form, the steps are checked in turn: an empty name, a confirmation mismatch
    // (not counted), a wrong old password (counted, stored text unchanged), and then the change,
    // after which the new password is stored as a hash and the old one is refused.
    void changePassword()
    {
        QFETCH(QString, form);
        auto data = connect();
        QVERIFY(data);
        // The empty form uses an empty old password, stored as the empty text.
        const QString oldPassword = form == "empty" ? QString("") : QStringLiteral("old-pw");
        QString stored = oldPassword;
        if (form == "hash")
            stored = PasswordHash::Make(oldPassword, QuickIterations);
        else if (form == "des")
            stored = EncryptStrHex(oldPassword, "sun");
        else if (form == "md5")
            stored = MD5Hex(oldPassword);
        addStaff(*data, staff("sun", stored));
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;

        TLoginResult r = login.ChangePassword("", oldPassword, "n", "n");
        QCOMPARE(r.Message, QStringLiteral("请输入用户名。"));
        r = login.ChangePassword("sun", oldPassword, "new-pw", "new-pX");
        QCOMPARE(r.Step, TLoginStep::ConfirmMismatch);
        QCOMPARE(r.Message, QStringLiteral("新密码确认错误。"));
        QCOMPARE(login.FailedAttempts(), 0);
        r = login.ChangePassword("sun", "wrong", "new-pw", "new-pw");
        QCOMPARE(r.Step, TLoginStep::WrongPassword);
        QCOMPARE(login.FailedAttempts(), 1);
        QCOMPARE(storedPassword(*data, "sun"), stored);

        r = login.ChangePassword("sun", oldPassword, QStringLiteral("新密码"), QStringLiteral("新密码"));
        QCOMPARE(r.Step, TLoginStep::PasswordChanged);
        QCOMPARE(r.Message, QStringLiteral("密码修改成功，请用新的密码登录系统。"));
        QVERIFY(!r.IsError());
        const QString now = storedPassword(*data, "sun");
        QVERIFY(PasswordHash::IsHashed(now));
        QVERIFY(PasswordHash::Verify(QStringLiteral("新密码"), now));
        QVERIFY(!login.CheckPassword("sun", oldPassword));
        QVERIFY(login.TryLogin("sun", QStringLiteral("新密码")).Accepted());
    }

    // An empty new password is the empty stored text.
    void changeToEmptyPassword_data() { TestDb::AddEngineRows(); }
    // An empty new password is stored as the empty text, not as a hash, and then logs in.
    void changeToEmptyPassword()
    {
        auto data = connect();
        QVERIFY(data);
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        QCOMPARE(login.ChangePassword("manager", "secret", "", "").Step, TLoginStep::PasswordChanged);
        QCOMPARE(storedPassword(*data, "manager"), QString(""));
        QVERIFY(login.TryLogin("manager", "").Accepted());
    }

    // --- the command-line call -----------------------------------------------------

    void commandLineLogin_data() { TestDb::AddEngineRows(); }
    // Login() returns the result as a bool with the message through the pointer, clears the
    // message on success, sets the user context like TryLogin, and writes no ini file.
    void commandLineLogin()
    {
        auto data = connect();
        QVERIFY(data);
        TLoginService login(data.get());
        login.HashIterations = QuickIterations;
        login.RunLittlePatch = noPatch();
        QString message = "x";
        QVERIFY(!login.Login("manager", "wrong", &message));
        QCOMPARE(message, QStringLiteral("用户名或密码错误，请重试。"));
        QVERIFY(login.Login("manager", "secret", &message));
        QVERIFY(message.isEmpty());
        QCOMPARE(data->LoginName, QStringLiteral("manager"));
        QCOMPARE(data->ScopeFilter, QStringLiteral("cm_areaname<>''"));
        QVERIFY(!QFile::exists(Paths::IniFile()));  // the command line remembers no name
    }
};

QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
