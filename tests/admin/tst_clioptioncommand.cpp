/*
 * Checks the option command, which reads, sets and lists installation options kept in t_option. A
 * value set under one spelling of a name is read back under another, listed with its description,
 * and found in the table. Refused arguments exit 2 with a specific message and write nothing, and
 * a login without administrator rights gets exit 3.
 */
#include "TestCli.h"
#include "TestDb.h"

#include "core/PasswordHash.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

using TResult = TestDb::TCliResult;

}  // namespace

class TestCliOptionCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // set, get and list on both engines; values are stored as given (a quote stays a
    // value because it is refused before anything is written).
    void setGetList_data() { TestDb::AddEngineRows(); }
    void setGetList()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // The value is set under an all-lowercase name.
        TResult r = TestDb::RunCli(params, {"option", "set", "pointscheme", "network"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // Reading back as PointScheme shows name lookup ignores case. The list and the table both
        // show the spelling PointScheme.
        r = TestDb::RunCli(params, {"option", "get", "PointScheme"});
        QCOMPARE(r.Out, QStringLiteral("network\n"));
        r = TestDb::RunCli(params, {"option", "list"});
        QVERIFY2(r.Lines().contains(QStringLiteral("PointScheme\tnetwork\t会员积分方案（空、prize 或 network）")), qPrintable(r.Out));
        // PostCodeRule, not set here, is listed at 0.
        QVERIFY(r.Out.contains(QStringLiteral("PostCodeRule\t0\t")));
        QCOMPARE(TestDb::PairRows(params, "select optname, optvalue from t_option where optname='PointScheme'"),
                 QStringList{"PointScheme|network"});
    }

    // Unknown names, bad values and wrong shapes are usage errors; nothing is written.
    void refused_data()
    {
        // Each row holds the full argument list and a fragment of the expected error. A quote in a
        // value is refused because PointScheme accepts only the listed values.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no action") << QStringList{"option"} << "用法为 option list";
        QTest::newRow("unknown action") << QStringList{"option", "drop", "x"} << "用法为 option list";
        QTest::newRow("set without value") << QStringList{"option", "set", "PostCodeRule"} << "用法为 option list";
        QTest::newRow("unknown name") << QStringList{"option", "get", "Nope"} << "未知的安装选项：Nope";
        QTest::newRow("bad switch") << QStringList{"option", "set", "PostCodeRule", "yes"} << "只能是：0、1";
        QTest::newRow("quote in value") << QStringList{"option", "set", "PointScheme", "x'--"} << "只能是：\"\"、prize、network";
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Runs only against sqlite, once per data row.
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        const TResult r = TestDb::RunCli(params, arguments);
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
        // After a refusal, no option may hold anything but '0' or an empty string, so none of the
        // refused sets wrote a value.
        QCOMPARE(TestDb::PairRows(params, "select optname, optvalue from t_option where optvalue<>'0' and optvalue<>''"),
                 QStringList{});
    }

    // Somebody who is not an administrator may not read or change the options.
    void administratorsOnly()
    {
        // Runs once, on sqlite only, with no engine rows.
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            // Adds a clerk whose title group has only the SYS.QUE.CM right and whose password is a
            // PasswordHash of "pw".
            QVERIFY(q.exec("insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) "
                           "values (50, '业务员', '0.001')"));
            QVERIFY(q.exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (50, 'SYS.QUE.CM')"));
            QVERIFY(q.prepare("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd) "
                              "values ('clerk', '业务员甲', '0.001', 50, ?)"));
            q.addBindValue(PasswordHash::Make("pw", 1000));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // Setting an option as the clerk exits 3 with the administrator-rights message.
        const TResult r = TestDb::RunCli(params, {"option", "set", "PostCodeRule", "1"}, "clerk", "pw");
        QCOMPARE(r.Code, 3);
        QVERIFY2(r.Err.contains(QStringLiteral("需要系统管理员权限")), qPrintable(r.Err));
        // PostCodeRule must not have become 1, so nothing was written for the clerk.
        QCOMPARE(TestDb::PairRows(params, "select optname, optvalue from t_option where optname='PostCodeRule' and optvalue='1'"),
                 QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestCliOptionCommand)
#include "tst_clioptioncommand.moc"
