/*
 * Tests the command-line runner end to end. Most tests call cli, which runs a TCliRunner in this
 * process with in-memory buffers for standard input, output and error, then returns the exit code
 * and both texts. concurrentWrongPasswords instead starts the built program as separate processes.
 * dbArgs and login turn a TConnectionParams into the options that pick the database and log in as
 * the administrator. scalar and scalarText read back one value over a separate connection to check
 * what a command left behind. Tests whose data function calls TestDb::AddEngineRows run once per
 * available engine. The exit codes checked are 0 for success, 1 for a failure while working, 2 for
 * a wrong command line and 3 for a refused login.
 */
#include "TestDb.h"

#include "admin/CliRunner.h"
#include "admin/CliSqlCommand.h"
#include "core/DBClass.h"
#include "core/DatabaseBackup.h"
#include "core/DatabaseBusy.h"
#include "core/IniFile.h"
#include "core/Login.h"
#include "core/LoginThrottle.h"
#include "core/Paths.h"
#include "core/PasswordHash.h"
#include "core/SchemaInstaller.h"
#include "mainwindow/CliRecordCommands.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The outcome of one in-process run: the value TCliRunner::Run returned, and standard output and
// error decoded as UTF-8.
struct TResult {
    int Code = -1;
    QString Out;
    QString Err;
};

// Runs one command line in-process; `input` is what standard input holds.
TResult cli(const QStringList& arguments, const QByteArray& input = QByteArray(),
            const QString& prompted = QString(), bool canPrompt = false)
{
    // QBuffer needs a non-const byte array, so the input is copied. The buffers and the runner
    // live in this stack frame until Run returns, which is why the prompt lambda may capture by
    // reference.
    QByteArray inData = input;
    QBuffer in(&inData);
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliRunner runner;
    runner.SetStreams(&in, &out, &err);
    // Stands in for the terminal prompt. *ok tells the runner whether a prompt was possible, and
    // the returned text is what was typed. With canPrompt false the runner must find the password
    // elsewhere, as passwordSources checks.
    runner.PasswordPrompt = [&](const QString&, bool* ok) {
        *ok = canPrompt;
        return prompted;
    };
    TResult r;
    r.Code = runner.Run(arguments);
    // Both texts are read only after Run has returned, from the whole contents of the write
    // buffers.
    r.Out = QString::fromUtf8(out.data());
    r.Err = QString::fromUtf8(err.data());
    return r;
}

QStringList dbArgs(const TConnectionParams& params)
{
    // File mode selects an SQLite file with --db; otherwise a server connection string is passed
    // with --pg.
    return params.FileMode ? QStringList{QStringLiteral("--db"), params.File}
                           : QStringList{QStringLiteral("--pg"), params.ConnInfo};
}

QStringList login(const TConnectionParams& params, const QString& password = QStringLiteral("secret"))
{
    // Logs in as manager. The password defaults to secret, the one the installed test database
    // gives that user; databases set up by init inside a test pass their own.
    return dbArgs(params) + QStringList{QStringLiteral("--user"), QStringLiteral("manager"), QStringLiteral("--password"),
                                        password};
}

qint64 scalar(const TConnectionParams& params, const QString& sql)
{
    // Each call opens its own connection, so it sees what the command committed and not work still
    // open on another connection.
    QSqlDatabase db = TestDb::Connect(params);
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        // -1 cannot equal any count a test expects, so a failed query shows up both as a warning
        // and as a failed comparison.
        return -1;
    }
    return q.value(0).toLongLong();
}

QString scalarText(const TConnectionParams& params, const QString& sql)
{
    QSqlDatabase db = TestDb::Connect(params);
    QSqlQuery q(db);
    // A failed query and a NULL value both give an empty string. lockedDatabaseSaysSo relies on an
    // unset column comparing equal to QString().
    return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
}

QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    // An unreadable file gives an empty array, which initRefusesOtherFiles rules out before it
    // compares contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestCliRunner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // IsolateHome gives the whole run its own home, so the runner's settings file, data folder
        // and default database belong to the test. The password variable is removed so no value
        // from the caller's environment reaches a command.
        TestDb::IsolateHome();
        qunsetenv("NORVALE_PASSWORD");
    }
    // Qt calls cleanup after every test function and every data row, so a password one test puts
    // in the environment never reaches the next.
    void cleanup() { qunsetenv("NORVALE_PASSWORD"); }

    // The whole path a new installation takes: init, demo data, a query.
    void initDemoSql_data() { TestDb::AddEngineRows(); }
    void initDemoSql()
    {
        // A database without the schema. init creates it with administrator password pw-1, which
        // the later logins of this test use.
        const TConnectionParams params = TestDb::FreshDatabase(TestDb::CurrentEngine());
        TResult r = cli(dbArgs(params) + QStringList{QStringLiteral("init"), QStringLiteral("--admin-password"),
                                                      QStringLiteral("pw-1")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));

        // Makes 200 customers with a fixed seed. Progress goes to standard error and must reach
        // 100%.
        r = cli(login(params, QStringLiteral("pw-1"))
                + QStringList{QStringLiteral("demo"), QStringLiteral("--customers"), QStringLiteral("200"),
                              QStringLiteral("--seed"), QStringLiteral("3")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("100%")), qPrintable(r.Err));

        r = cli(login(params, QStringLiteral("pw-1")) + QStringList{QStringLiteral("sql"), QStringLiteral("select count(*) from cm")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The output is a header and one row. SQLite names the column count(*) and PostgreSQL
        // count, so only the start of the header is compared.
        const QStringList lines = r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("count")));
        QCOMPARE(lines[1], QStringLiteral("200"));
    }

    // Results: a header of column names and tab-separated rows; values that would break
    // a line are escaped; NULL is empty.
    void sqlResultFormat_data() { TestDb::AddEngineRows(); }
    void sqlResultFormat()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // The first value holds a real tab and the second is NULL.
        const TResult r = cli(login(params) + QStringList{QStringLiteral("sql"),
                                                          QStringLiteral("select 'a\tb' as x, null as y, 12 as z, "
                                                                         "dept_name as n from dept_info where dept_code='0.001'")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The tab comes out as a backslash and t, so each row keeps one field per column. The NULL
        // becomes an empty field between two tabs.
        QCOMPARE(r.Out, QStringLiteral("x\ty\tz\tn\na\\tb\t\t12\t星岚总部\n"));
    }

    // A failing batch is reported with the line that ended it and the batches after it still run.
    void sqlBatchErrors_data() { TestDb::AddEngineRows(); }
    void sqlBatchErrors()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        const QByteArray script = "select 1 as a\nGO\nselect * from no_such_table\ngo\ncreate table t_cli (v int);\n"
                                  "insert into t_cli values (1);\ninsert into t_cli values (2);\nGO\n"
                                  "select count(*) as b from t_cli\n";
        const QString file = TestDb::TempDir() + QStringLiteral("/batches.sql");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(script);
        }
        // In the first round the script comes from a file and creates t_cli with two rows. In the
        // second round there is no --file and no SQL text, so the script is read from standard
        // input. There create table fails because the table exists, the whole third batch is taken
        // back, and the count stays 2.
        for (const QStringList& how : {QStringList{QStringLiteral("--file"), file}, QStringList{}}) {
            // second round: the same script on standard input, the table already there
            const TResult r = cli(login(params) + QStringList{QStringLiteral("sql")} + how, script);
            QCOMPARE(r.Code, 1);
            QVERIFY2(r.Out.startsWith(QStringLiteral("a\n1\n")), qPrintable(r.Out));
            // The report gives the ending line after Line, then the batch text with CRLF line
            // ends, as the batch splitter stores it.
            QVERIFY2(r.Err.contains(QStringLiteral("Line4: \r\nselect * from no_such_table\r\n\r\n")), qPrintable(r.Err));
            if (how.isEmpty()) {
                QVERIFY2(r.Err.contains(QStringLiteral("Line8: \r\ncreate table t_cli")), qPrintable(r.Err));
                QVERIFY2(r.Out.endsWith(QStringLiteral("b\n2\n")), qPrintable(r.Out));
            } else {
                QVERIFY2(!r.Err.contains(QStringLiteral("Line8")), qPrintable(r.Err));
                // With create table succeeding, the affected-row count of each insert is written
                // to standard error.
                QVERIFY2(r.Err.contains(QStringLiteral("所影响的行数为1。")), qPrintable(r.Err));
                QVERIFY2(r.Out.endsWith(QStringLiteral("b\n2\n")), qPrintable(r.Out));
            }
        }
    }

    // A batch is one transaction: a statement that fails takes back the statements of its
    // batch before it, the failure is reported with its batch and the exit status is 1.
    void sqlBatchIsOneTransaction_data() { TestDb::AddEngineRows(); }
    void sqlBatchIsOneTransaction()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // Lines: 1 create, 2 GO, 3 to 5 the inserts, 6 GO, 7 the last insert, 8 GO. The null
        // breaks the not-null rule, so 1 and 3 of the same batch are taken back. The third batch
        // still inserts 4, which is why the listing holds only 4.
        const QByteArray script = "create table t_tx (v int not null)\nGO\n"
                                  "insert into t_tx values (1);\ninsert into t_tx values (null);\ninsert into t_tx values (3)\nGO\n"
                                  "insert into t_tx values (4)\nGO\n";
        TResult r = cli(login(params) + QStringList{QStringLiteral("sql")}, script);
        QCOMPARE(r.Code, 1);
        // The failing batch is reported by its ending line, 6, followed by its text from its first
        // statement on.
        QVERIFY2(r.Err.contains(QStringLiteral("Line6: \r\ninsert into t_tx values (1);")), qPrintable(r.Err));
        r = cli(login(params) + QStringList{QStringLiteral("sql"), QStringLiteral("select v from t_tx order by v")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QStringLiteral("v\n4\n"));
    }

    // Login: wrong password, a user who left, a user without the rights the command needs;
    // the same password forms as the program's login.
    void loginRefused_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        for (const QString& e : TestDb::Engines()) {
            const QByteArray p = e.toLatin1() + ": ";
            // A wrong password, an empty password, an unknown user and a user who has left all get
            // the same message, so the answer does not tell which of them applied.
            QTest::newRow(p + "wrong password") << e << "manager" << "wrong" << 3 << "用户名或密码错误";
            QTest::newRow(p + "empty password") << e << "manager" << "" << 3 << "用户名或密码错误";
            QTest::newRow(p + "unknown user") << e << "nobody" << "secret" << 3 << "用户名或密码错误";
            QTest::newRow(p + "left") << e << "left" << "pw" << 3 << "用户名或密码错误";
            // guest's password is right but his group has no rights. clerk may query, but sql
            // needs the administrator; both are refused with exit 3.
            QTest::newRow(p + "no rights") << e << "guest" << "pw" << 3 << "没有使用软件的权限";
            QTest::newRow(p + "not administrator") << e << "clerk" << "pw" << 3 << "需要系统管理员权限";
            // old stores pw unhashed and blank stores an empty password. Both log in, blank with
            // an empty password.
            QTest::newRow(p + "legacy form") << e << "old" << "pw" << 0 << "";
            QTest::newRow(p + "empty stored") << e << "blank" << "" << 0 << "";
        }
    }
    void loginRefused()
    {
        QFETCH(QString, engine);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, message);
        const TConnectionParams params = TestDb::InstalledDatabase(engine);
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            const QString hash = PasswordHash::Make(QStringLiteral("pw"), 1000);
            // One group with the query right and one with no rights. The inserts below look up
            // each group's code by its name, so the generated codes need not be known.
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_info (titlegroup_name) values ('只读')")));
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select "
                                          "titlegroup_code, 'SYS.QUE.CM' from titlegroup_info where titlegroup_name='只读'")));
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_info (titlegroup_name) values ('无权')")));
            const QString insert = QStringLiteral(
                "insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode, emp_dimission_date) "
                "select ?, ?, ?, '0.001', titlegroup_code, ? from titlegroup_info where titlegroup_name=?");
            // Columns are code, name, password, leaving date and group name. Only left has a
            // leaving date. old and blank are in the administrator group so that only their stored
            // passwords are under test.
            const QList<QVariantList> rows = {
                {QStringLiteral("left"), QStringLiteral("离职"), hash, QStringLiteral("2024-01-01"), QStringLiteral("管理员")},
                {QStringLiteral("guest"), QStringLiteral("来宾"), hash, QVariant(), QStringLiteral("无权")},
                {QStringLiteral("clerk"), QStringLiteral("店员"), hash, QString(), QStringLiteral("只读")},
                {QStringLiteral("old"), QStringLiteral("旧"), QStringLiteral("pw"), QVariant(), QStringLiteral("管理员")},
                {QStringLiteral("blank"), QStringLiteral("空"), QString(), QVariant(), QStringLiteral("管理员")},
            };
            for (const QVariantList& row : rows) {
                QVERIFY(q.prepare(insert));
                // Binds all five placeholders of the freshly prepared insert by position.
                for (int i = 0; i < row.size(); ++i)
                    q.bindValue(i, row[i]);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }
        // The user and password are given explicitly, so any refusal comes from the account
        // itself.
        const TResult r = cli(dbArgs(params) + QStringList{QStringLiteral("--user"), user, QStringLiteral("--password"),
                                                            password, QStringLiteral("sql"), QStringLiteral("select 1 as one")});
        QCOMPARE(r.Code, code);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
        // A successful login prints the one-row result. A refused one prints nothing on standard
        // output.
        if (code == 0)
            QCOMPARE(r.Out, QStringLiteral("one\n1\n"));
        else
            QVERIFY(r.Out.isEmpty());
        // A password kept in an older form logs in once and is then stored as a salted hash.
        if (user == QLatin1String("old"))
            QVERIFY(PasswordHash::IsHashed(
                scalarText(params, QStringLiteral("select emp_pwd from emp_info where emp_code='old'"))));
    }

    // unlock-login forgets the failed logins of a name, for administrators only, so that
    // a name held back may try again at once (the waits themselves: tst_login).
    void unlockLogin_data() { TestDb::AddEngineRows(); }
    void unlockLogin()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            // clerk and helper both get the read-only group with the query right.
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_info (titlegroup_name) values ('只读')")));
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select "
                                          "titlegroup_code, 'SYS.QUE.CM' from titlegroup_info where titlegroup_name='只读'")));
            for (const QString& code : {QStringLiteral("clerk"), QStringLiteral("helper")}) {
                QVERIFY(q.prepare(QStringLiteral(
                    "insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode) "
                    "select ?, '店员', ?, '0.001', titlegroup_code from titlegroup_info where titlegroup_name='只读'")));
                q.addBindValue(code);
                q.addBindValue(PasswordHash::Make(QStringLiteral("pw"), 1000));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }
        const QStringList asClerk = dbArgs(params)
            + QStringList{QStringLiteral("--user"), QStringLiteral("clerk"), QStringLiteral("--password")};
        // Five wrong passwords for clerk, each refused with exit 3 and each counted, bring the
        // failure row to 5.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(cli(asClerk + QStringList{QStringLiteral("wrong"), QStringLiteral("sql"), QStringLiteral("select 1")}).Code, 3);
        QCOMPARE(scalar(params, QStringLiteral("select fail_count from t_loginfail where login_name='clerk'")), 5);

        // Not an administrator: refused, the count stays.
        TResult r = cli(dbArgs(params) + QStringList{QStringLiteral("--user"), QStringLiteral("helper"), QStringLiteral("--password"),
                                                     QStringLiteral("pw"), QStringLiteral("unlock-login"), QStringLiteral("clerk")});
        // helper's password is right, but helper is not an administrator. unlock-login is refused
        // with exit 3 and clerk's failure row keeps its count.
        QCOMPARE(r.Code, 3);
        QVERIFY2(r.Err.contains(QStringLiteral("需要系统管理员权限")), qPrintable(r.Err));
        QCOMPARE(scalar(params, QStringLiteral("select fail_count from t_loginfail where login_name='clerk'")), 5);

        // The administrator removes the row. The message reports the 5 failures, and one entry
        // goes to the system log.
        r = cli(login(params) + QStringList{QStringLiteral("unlock-login"), QStringLiteral("clerk")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("连续失败 5 次")), qPrintable(r.Err));
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from t_loginfail where login_name='clerk'")), 0);
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from syslog where foperation like '解除登录锁定%'")), 1);
        // The password is checked again: clerk gets as far as the rights (sql is for administrators).
        r = cli(asClerk + QStringList{QStringLiteral("pw"), QStringLiteral("sql"), QStringLiteral("select 1 as one")});
        // The count was cleared, so the right password passes and the only refusal left is the
        // rights check.
        QVERIFY2(r.Err.contains(QStringLiteral("需要系统管理员权限")), qPrintable(r.Err));

        // A second unlock finds nothing to remove. It still exits 0 and says there is no failure
        // record.
        r = cli(login(params) + QStringList{QStringLiteral("unlock-login"), QStringLiteral("clerk")});
        QCOMPARE(r.Code, 0);
        QVERIFY2(r.Err.contains(QStringLiteral("没有登录失败记录")), qPrintable(r.Err));
    }

    // The password may come from the environment or the prompt instead of the command line.
    void passwordSources()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        // Neither --user nor --password is given. sql succeeds below with secret, so the default
        // user is one with administrator rights.
        const QStringList args = dbArgs(params) + QStringList{QStringLiteral("sql"), QStringLiteral("select 1 as one")};
        // There is no prompt and no environment value. This is a usage error whose message names
        // the environment variable to set.
        TResult r = cli(args, QByteArray(), QString(), false);
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains(QStringLiteral("NORVALE_PASSWORD")), qPrintable(r.Err));
        // With prompting allowed, the typed text is the password: right gives exit 0 and wrong
        // gives exit 3.
        r = cli(args, QByteArray(), QStringLiteral("secret"), true);
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        r = cli(args, QByteArray(), QStringLiteral("wrong"), true);
        QCOMPARE(r.Code, 3);
        // The environment alone is enough; this call has prompting off and passes no password
        // option.
        qputenv("NORVALE_PASSWORD", "secret");
        r = cli(args);
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QStringLiteral("one\n1\n"));
    }

    // --password still works but warns that the process list shows it; --password-file
    // reads the password from a file that only its owner may read (one trailing line
    // break is not part of it) and refuses any other, before it connects.
    void passwordFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");  // octal permission bits; -1: no such file
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // One trailing LF or CRLF is dropped, so the first three rows log in.
        QTest::newRow("0600, line break") << QByteArray("secret\n") << 0600 << 0 << QString();
        QTest::newRow("0400, CR LF") << QByteArray("secret\r\n") << 0400 << 0 << QString();
        QTest::newRow("no line break") << QByteArray("secret") << 0600 << 0 << QString();
        // Only one line break is removed. Secret followed by a line break remains, which is a
        // wrong password and so reaches the login (exit 3).
        QTest::newRow("only one line break is stripped") << QByteArray("secret\n\n") << 0600 << 3
                                                         << QStringLiteral("用户名或密码错误");
        QTest::newRow("wrong password") << QByteArray("secrets\n") << 0600 << 3 << QStringLiteral("用户名或密码错误");
        // Any permission bit for group or others refuses the file with exit 2. Group access gets a
        // hint to chmod 600, and a file everyone can read gets a message saying other users can
        // read it.
        QTest::newRow("group may read") << QByteArray("secret\n") << 0640 << 2 << QStringLiteral("chmod 600");
        QTest::newRow("everyone may read") << QByteArray("secret\n") << 0644 << 2 << QStringLiteral("其他用户也能读取");
        QTest::newRow("group may write") << QByteArray("secret\n") << 0620 << 2 << QStringLiteral("chmod 600");
        // mode -1 creates no file at all, which is also exit 2.
        QTest::newRow("missing") << QByteArray() << -1 << 2 << QStringLiteral("无法读取密码文件");
    }
    void passwordFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(int, code);
        QFETCH(QString, message);
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        // A random name keeps the rows from reusing one another's file.
        const QString file = TestDb::TempDir() + QStringLiteral("/pw-") + QString::number(QRandomGenerator::global()->generate());
        if (mode >= 0) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            f.close();
            // chmod after writing sets exactly the bits of the row, whatever the umask gave the
            // new file.
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(mode)) == 0);
        }
        const TResult r = cli(dbArgs(params)
                              + QStringList{QStringLiteral("--password-file"), file, QStringLiteral("sql"),
                                            QStringLiteral("select 1 as one")});
        QCOMPARE(r.Code, code);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
        // The warning belongs to --password alone and never shows for --password-file.
        QVERIFY2(!r.Err.contains(TCliRunner::PasswordOptionWarning), qPrintable(r.Err));
        QCOMPARE(r.Out, code == 0 ? QStringLiteral("one\n1\n") : QString());
        if (code == 2)  // refused before anyone tried to log in
            QCOMPARE(scalar(params, QStringLiteral("select count(*) from t_loginfail")), 0);
    }
    void passwordOption()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        const QStringList sql{QStringLiteral("sql"), QStringLiteral("select 1 as one")};
        // With --password the run succeeds, and standard error holds the warning line and nothing
        // else.
        TResult r = cli(login(params) + sql);
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QStringLiteral("one\n1\n"));
        QCOMPARE(r.Err, TCliRunner::PasswordOptionWarning + QLatin1Char('\n'));
        for (const QString& way : {QStringLiteral("--password-file"), QStringLiteral("NORVALE_PASSWORD")})
            QVERIFY2(r.Err.contains(way), qPrintable(r.Err));

        // Giving both --password and --password-file is a usage error. The message is about the
        // conflict, not about the file that does not exist.
        r = cli(login(params) + QStringList{QStringLiteral("--password-file"), QStringLiteral("/nonexistent")} + sql);
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains(QStringLiteral("只能给出一个")), qPrintable(r.Err));

        // The general help lists --password-file with its argument and mentions the process list.
        r = cli({QStringLiteral("--help")});
        QVERIFY2(r.Out.contains(QStringLiteral("--password-file 文件")), qPrintable(r.Out));
        QVERIFY2(r.Out.contains(QStringLiteral("进程列表")), qPrintable(r.Out));
    }

    // Wrong passwords typed for one name by 30 processes at once are answered as if they
    // came one after the other: five are checked (and counted), the others are refused
    // unchecked with the wait. Each norvale-cli reads its password from a named pipe after
    // it connected, so the test lets them all go at the same moment.
    void concurrentWrongPasswords_data() { TestDb::AddEngineRows(); }
    void concurrentWrongPasswords()
    {
        constexpr int attempts = 30;
        const QString home = TestDb::IsolateHome();
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // One named pipe per process in the test's home, created 0600. Owner-only access is what
        // the password-file check accepts, as passwordFile shows.
        const QString pipes = home + QStringLiteral("/pipes");
        QVERIFY(QDir().mkpath(pipes));
        std::vector<std::unique_ptr<QProcess>> processes;
        QStringList pipeNames;
        for (int i = 0; i < attempts; ++i) {
            const QString pipe = pipes + QStringLiteral("/pw%1").arg(i);
            QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
            pipeNames << pipe;
            auto process = std::make_unique<QProcess>();
            // Each process is the built program, logging in as manager with its pipe as the
            // password file. Opening a pipe for reading blocks the child until a writer opens it.
            process->start(QStringLiteral(NORVALE_CLI_PATH),
                           dbArgs(params)
                               + QStringList{QStringLiteral("--user"), QStringLiteral("manager"), QStringLiteral("--password-file"),
                                             pipe, QStringLiteral("sql"), QStringLiteral("select 1")});
            processes.push_back(std::move(process));
        }
        // Wait until every process holds its pipe open for reading (it has connected).
        std::vector<int> writers(attempts, -1);
        // A non-blocking open for writing fails while no process has the pipe open for reading, so
        // success means that child is waiting for its password. A descriptor once opened is kept
        // across polls.
        auto allOpen = [&] {
            for (int i = 0; i < attempts; ++i) {
                if (writers[i] < 0)
                    writers[i] = ::open(QFile::encodeName(pipeNames[i]).constData(), O_WRONLY | O_NONBLOCK);
                // A child that ended without opening its pipe stops the wait at once instead of
                // after the timeout. The check after the wait then fails with that child's
                // standard error.
                if (writers[i] < 0 && processes[i]->state() == QProcess::NotRunning)
                    return true;  // gone early: reported below
            }
            return std::all_of(writers.begin(), writers.end(), [](int fd) { return fd >= 0; });
        };
        // Polls allOpen, letting events run, until it returns true or 120 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT(allOpen(), 120000);
        for (int i = 0; i < attempts; ++i) {
            QVERIFY2(writers[i] >= 0, qPrintable(QString::fromUtf8(processes[i]->readAllStandardError())));
            // All 15 bytes, 14 for the password and one line break, go into every pipe before any
            // is closed, so the wrong passwords arrive almost together. Closing the writers then
            // gives each child end of file.
            QCOMPARE(::write(writers[i], "wrong-password\n", 15), ssize_t(15));
        }
        for (int fd : writers)
            ::close(fd);

        int checked = 0;
        int refused = 0;
        for (auto& process : processes) {
            QVERIFY(process->waitForFinished(120000));
            const QString err = QString::fromUtf8(process->readAllStandardError());
            // Every child is refused with exit 3. It either saw its password checked or got the
            // throttle's wait message; any other text fails the test.
            QCOMPARE(process->exitCode(), 3);
            if (err.contains(LoginText::WrongPassword))
                ++checked;
            else if (err.contains(QStringLiteral("登录失败次数过多，请在")))
                ++refused;
            else
                QFAIL(qPrintable(err));
        }
        // However many ran at once, at least one password was checked and no more than the
        // throttle's free attempts.
        QVERIFY2(checked >= 1 && checked <= TLoginThrottle::FreeAttempts, qPrintable(QString::number(checked)));
        QCOMPARE(checked + refused, attempts);
        // Every check was counted, and every attempt is in the system log table and the daily log.
        QCOMPARE(scalar(params, QStringLiteral("select fail_count from t_loginfail where login_name='manager'")), qint64(checked));
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from syslog where floginname='manager' and foperation='%1'")
                                    .arg(LoginText::LogFailed)),
                 qint64(checked));
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from syslog where floginname='manager' and foperation='%1'")
                                    .arg(LoginText::LogRefused)),
                 qint64(refused));
        QString daily;
        // The daily logs are the Error*.Log files of the data folder. Their texts are joined so
        // the counts cover all of them.
        for (const QFileInfo& log : QDir(Paths::DataDir()).entryInfoList({QStringLiteral("Error*.Log")}))
            daily += QString::fromUtf8(fileBytes(log.filePath()));
        QCOMPARE(daily.count(QStringLiteral("login failed for user 'manager'")), checked);
        QCOMPARE(daily.count(QStringLiteral("login refused for user 'manager'")), refused);
    }

    // init leaves every file that is not a new or empty SQLite database byte for byte alone.
    void initRefusesOtherFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("text") << "text" << "不是 SQLite 数据库文件";
        QTest::newRow("foreign sqlite") << "foreign" << "不是星岚数据库";
        QTest::newRow("norvale") << "norvale" << "已经是星岚数据库";
    }
    void initRefusesOtherFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString file;
        if (kind == QLatin1String("text")) {
            file = TestDb::TempDir() + QStringLiteral("/notes.txt");
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Plain text repeated 50 times gives a non-empty file that is not a database.
            f.write(QByteArray("这不是数据库。\nJust some notes, not a database at all.\n").repeated(50));
        } else if (kind == QLatin1String("foreign")) {
            // A valid SQLite file with a table of another program. It is written through its own
            // named connection so the default connection is untouched.
            const TConnectionParams params = TestDb::FreshDatabase(QStringLiteral("sqlite"));
            file = params.File;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                db.setDatabaseName(file);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("create table other (a int)")));
                QVERIFY(q.exec(QStringLiteral("insert into other values (1)")));
                db.close();
            }
            // The connection is removed only after the block, once no QSqlDatabase or QSqlQuery
            // using it is alive.
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        } else {
            // A database that already holds the schema.
            file = TestDb::InstalledDatabase(QStringLiteral("sqlite")).File;
        }
        const QByteArray before = fileBytes(file);
        // The bytes are taken before init. A non-empty result shows the file was actually read.
        QVERIFY(!before.isEmpty());
        const TResult r = cli({QStringLiteral("--db"), file, QStringLiteral("init"), QStringLiteral("--admin-password"),
                               QStringLiteral("x")});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
        // After the refused init the file must match byte for byte.
        QCOMPARE(fileBytes(file), before);
    }

    // init leaves a database that already holds the schema as it is, on both engines
    // (a file is looked at read-only first, a server database by the set-up itself).
    void initRefusesInstalled_data() { TestDb::AddEngineRows(); }
    void initRefusesInstalled()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // The employee count is taken before and after init to show that init added nobody.
        const qint64 staff = scalar(params, QStringLiteral("select count(*) from emp_info"));
        const TResult r = cli(dbArgs(params) + QStringList{QStringLiteral("init"), QStringLiteral("--admin-password"),
                                                            QStringLiteral("x")});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("已经是星岚数据库")), qPrintable(r.Err));
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from emp_info")), staff);
        // The administrator can still log in and run sql afterwards.
        QVERIFY(cli(login(params) + QStringList{QStringLiteral("sql"), QStringLiteral("select 1")}).Code == 0);
    }

    // A server that does not answer (restarting) is told as such by every command,
    // never as a database of another program, and nothing after a colon is left empty.
    void unreachableServerIsToldAsSuch_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("sql") << QStringList{QStringLiteral("--user"), QStringLiteral("manager"), QStringLiteral("--password"),
                                            QStringLiteral("secret"), QStringLiteral("sql"), QStringLiteral("select 1")};
        QTest::newRow("init") << QStringList{QStringLiteral("init"), QStringLiteral("--admin-password"), QStringLiteral("x")};
    }
    void unreachableServerIsToldAsSuch()
    {
        QFETCH(QStringList, command);
        // The host is a socket folder that does not exist, so no server can answer. Both sql and
        // init must then report the server as unreachable with exit 1.
        const TResult r = cli(QStringList{QStringLiteral("--pg"),
                                          QStringLiteral("host=/nonexistent-norvale port=5432 dbname=crm user=crm")}
                              + command);
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("数据库服务器正在重新启动或无法连接，请稍后再试。")), qPrintable(r.Err));
        // The message names the host that was tried.
        QVERIFY2(r.Err.contains(QStringLiteral("/nonexistent-norvale")), qPrintable(r.Err));
        QVERIFY2(!r.Err.contains(QStringLiteral("不是星岚数据库")), qPrintable(r.Err));
        // A full-width colon followed by a line break would mean a message with an empty detail
        // after it.
        QVERIFY2(!r.Err.contains(QStringLiteral("：\n")), qPrintable(r.Err));
    }

    // A text may begin with what looks like an option: a comment.
    void sqlTextStartingWithComment_data() { TestDb::AddEngineRows(); }
    void sqlTextStartingWithComment()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // The SQL text starts with --, yet it must be taken as the text of sql and not as an
        // option.
        const TResult r = cli(login(params) + QStringList{QStringLiteral("sql"), QStringLiteral("-- note\nselect 7 as x")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QStringLiteral("x\n7\n"));
    }

    // Every command shows its own help; nothing is opened for it.
    void commandHelp_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("option");
        // Each row names an option the command's help must mention. For backup and unlock-login
        // the row only checks that --help appears in it.
        QTest::newRow("init") << "init" << "--admin-password";
        QTest::newRow("demo") << "demo" << "--customers";
        QTest::newRow("sql") << "sql" << "--file";
        QTest::newRow("backup") << "backup" << "--help";
        QTest::newRow("recompute") << "recompute" << "--region";
        QTest::newRow("list") << "list" << "--sub-regions";
        QTest::newRow("find") << "find" << "--whole-db";
        QTest::newRow("unlock-login") << "unlock-login" << "--help";
    }
    void commandHelp()
    {
        QFETCH(QString, command);
        QFETCH(QString, option);
        // The database path does not exist. Exit 0 with an empty standard error shows the help was
        // shown without opening it.
        const TResult r = cli({QStringLiteral("--db"), QStringLiteral("/nonexistent/x.db"), command, QStringLiteral("--help")});
        QCOMPARE(r.Code, 0);
        QVERIFY2(r.Out.contains(QStringLiteral("norvale-cli ") + command), qPrintable(r.Out));
        QVERIFY2(r.Out.contains(option), qPrintable(r.Out));
        QVERIFY(r.Err.isEmpty());
    }

    // init takes the administrator password from the environment or a prompt; an empty one
    // only when it is written out.
    void initPassword()
    {
        const QString file = TestDb::FreshDatabase(QStringLiteral("sqlite")).File;
        // Prompting is allowed but gives an empty password. init refuses with exit 2 and creates
        // no file.
        TResult r = cli({QStringLiteral("--db"), file, QStringLiteral("init")}, QByteArray(), QString(), true);
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains(QStringLiteral("不能为空")), qPrintable(r.Err));
        QVERIFY(!QFile::exists(file));
        // An empty administrator password written out on the command line is accepted.
        r = cli({QStringLiteral("--db"), file, QStringLiteral("init"), QStringLiteral("--admin-password"), QString()});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // Logging in with an empty --password works, and the count confirms the administrator row
        // exists.
        r = cli({QStringLiteral("--db"), file, QStringLiteral("--password"), QString(), QStringLiteral("sql"),
                 QStringLiteral("select count(*) as n from emp_info where emp_code='manager'")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QStringLiteral("n\n1\n"));

        const QString second = TestDb::FreshDatabase(QStringLiteral("sqlite")).File;
        // init takes the administrator password from the environment, and the following sql logs
        // in with the same variable.
        qputenv("NORVALE_PASSWORD", "from-env");
        r = cli({QStringLiteral("--db"), second, QStringLiteral("init")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        r = cli({QStringLiteral("--db"), second, QStringLiteral("sql"), QStringLiteral("select 1 as one")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
    }

    // The default database lives in the data folder.
    void defaultDatabase()
    {
        const QString home = TestDb::IsolateHome();
        // Neither --db nor --pg is given, so init creates the default database file in the test's
        // home.
        TResult r = cli({QStringLiteral("init"), QStringLiteral("--admin-password"), QStringLiteral("pw")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY(QFile::exists(home + QStringLiteral("/norvale.db")));
        // The next command finds the same file without being told where it is.
        r = cli({QStringLiteral("--password"), QStringLiteral("pw"), QStringLiteral("sql"), QStringLiteral("select 5 as five")});
        QCOMPARE(r.Out, QStringLiteral("five\n5\n"));
    }

    // Without --db / --pg the database of the settings file is used, server mode too.
    void databaseOfSettingsFile_data() { TestDb::AddEngineRows(); }
    void databaseOfSettingsFile()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // A fresh home, so the settings file written below holds only these keys.
        TestDb::IsolateHome();
        TIniFile ini(Paths::IniFile());
        const QString section = QStringLiteral("Database");
        if (params.FileMode) {
            // File mode needs only the database file.
            ini.WriteString(section, QStringLiteral("DBFile"), params.File);
        } else {
            ini.WriteString(section, QStringLiteral("Mode"), QStringLiteral("server"));
            // Maps each connection-string key to the name the settings file uses, after
            // Mode=server has selected the server entries.
            const QHash<QString, QString> keys{{QStringLiteral("host"), QStringLiteral("Host")},
                                               {QStringLiteral("port"), QStringLiteral("Port")},
                                               {QStringLiteral("user"), QStringLiteral("User")},
                                               {QStringLiteral("dbname"), QStringLiteral("Database")}};
            for (const auto& kv : ParseConnInfo(params.ConnInfo))
                ini.WriteString(section, keys.value(kv.first), kv.second);
        }
        // The command has no --db or --pg option.
        const TResult r = cli({QStringLiteral("--user"), QStringLiteral("manager"), QStringLiteral("--password"),
                               QStringLiteral("secret"), QStringLiteral("sql"), QStringLiteral("select count(*) as n from emp_info")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY2(r.Out.startsWith(QStringLiteral("n\n")), qPrintable(r.Out));
        // The default database was not created, so the database named in the settings file was the
        // one used.
        QVERIFY(!QFile::exists(Paths::DefaultDatabase()));
    }

    // A backup of an SQLite database, made while the program's connection is open, opens
    // and holds the same rows.
    void backupSQLite()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        // Here demo takes the customer count as a bare argument.
        TResult r = cli(login(params) + QStringList{QStringLiteral("demo"), QStringLiteral("60")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // Another connection holds the file open with uncommitted work of its own.
        QSqlDatabase other = TestDb::Connect(params);
        QVERIFY(other.transaction());
        QSqlQuery q(other);
        // Every customer row is changed inside a transaction that stays open, so the copy must not
        // show it.
        QVERIFY(q.exec(QStringLiteral("update cm set memo='未提交' where 1=1")));

        const QString target = TestDb::TempDir() + QStringLiteral("/backup/copy.db");
        QVERIFY(QDir().mkpath(TestDb::TempDir() + QStringLiteral("/backup")));  // a backup makes no folders
        r = cli(login(params) + QStringList{QStringLiteral("backup"), target});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The rollback comes only after the backup, so the open transaction was held the whole
        // time the copy was made.
        other.rollback();
        // The target is an SQLite file holding the committed rows: 60 customers, none with the
        // uncommitted memo, and the same gm count as the source.
        QVERIFY(LooksLikeSQLiteFile(target));
        const TConnectionParams copy = TConnectionParams::SQLite(target);
        QCOMPARE(scalar(copy, QStringLiteral("select count(*) from cm")), qint64(60));
        QCOMPARE(scalar(copy, QStringLiteral("select count(*) from cm where memo='未提交'")), qint64(0));
        QCOMPARE(scalar(copy, QStringLiteral("select count(*) from gm")), scalar(params, QStringLiteral("select count(*) from gm")));
        // The copy also works as a database for the runner itself.
        r = cli(login(copy) + QStringList{QStringLiteral("sql"), QStringLiteral("select count(*) as n from cm")});
        QCOMPARE(r.Out, QStringLiteral("n\n60\n"));
    }

    void backupPostgres()
    {
        // Skipped without a server, and then without pg_dump.
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL server (NORVALE_TEST_PG)");
        if (TDatabaseBackup::PgDumpProgram().isEmpty())
            QSKIP("pg_dump is not installed");
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("postgres"));
        const QString target = TestDb::TempDir() + QStringLiteral("/pg.dump");
        const TResult r = cli(login(params) + QStringList{QStringLiteral("backup"), target});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // A pg_dump archive in custom format begins with PGDMP.
        QVERIFY(fileBytes(target).startsWith("PGDMP"));
    }

    void backupPostgresWithoutPgDump()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL server (NORVALE_TEST_PG)");
        // Points the runner at a pg_dump that does not exist.
        qputenv("NORVALE_PG_DUMP", "/nonexistent/pg_dump");
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("postgres"));
        const QString target = TestDb::TempDir() + QStringLiteral("/none.dump");
        const TResult r = cli(login(params) + QStringList{QStringLiteral("backup"), target});
        // Unset right after the run, before any comparison can return early and leave it set.
        qunsetenv("NORVALE_PG_DUMP");
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("找不到 pg_dump")), qPrintable(r.Err));
        // A backup that cannot start leaves no file behind.
        QVERIFY(!QFile::exists(target));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Each row gives an argument list, the exit code and a text the error must contain.
        QTest::newRow("no command") << QStringList{} << 2 << "没有给出命令";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "未知的命令";
        QTest::newRow("unknown option") << QStringList{"--colour", "init"} << 2 << "未知的选项";
        QTest::newRow("both engines") << QStringList{"--db", "a.db", "--pg", "dbname=x", "init"} << 2 << "只能给出一个";
        QTest::newRow("demo without count") << QStringList{"demo"} << 2 << "--customers";
        QTest::newRow("demo bad count") << QStringList{"demo", "--customers", "many"} << 2 << "整数";
        QTest::newRow("backup without file") << QStringList{"backup"} << 2 << "备份文件名";
        // The arguments are valid here, but the file cannot be opened. That is a failure while
        // working (exit 1), not a usage error.
        QTest::newRow("missing database") << QStringList{"--db", "/nonexistent/x.db", "--password", "", "sql", "select 1"} << 1
                                          << "无法打开数据库";
        QTest::newRow("option without value") << QStringList{"--db"} << 2 << "选项 --db 缺少值。";
        // A user name of a single blank counts as empty.
        QTest::newRow("empty user") << QStringList{"--user", " ", "init"} << 2 << "用户名不能为空。";
        QTest::newRow("init unknown") << QStringList{"init", "--zz"} << 2 << "init：未知的参数 --zz";
        QTest::newRow("init no value") << QStringList{"init", "--admin-password"} << 2 << "选项 --admin-password 缺少值。";
        QTest::newRow("demo negative") << QStringList{"demo", "-5"} << 2 << "顾客数必须是不小于 0 的整数：-5";
        // The customer count is capped at 10000000, so one more is refused.
        QTest::newRow("demo too many") << QStringList{"demo", "10000001"} << 2 << "顾客数不能超过 10000000：10000001";
        QTest::newRow("demo unknown") << QStringList{"demo", "--foo=1"} << 2 << "demo：未知的参数 --foo";
        QTest::newRow("sql file without name") << QStringList{"sql", "-f"} << 2 << "选项 --file 缺少文件名。";
        QTest::newRow("sql file and text") << QStringList{"sql", "--file", "a.sql", "select 1"} << 2 << "只能给出一个";
        QTest::newRow("backup two files") << QStringList{"backup", "a", "b"} << 2 << "备份文件名";
        // --sub-regions is a switch, so with a value the whole argument is unknown.
        QTest::newRow("list switch with value") << QStringList{"list", "--sub-regions=1"} << 2
                                                << "list：未知的参数 --sub-regions=1";
        QTest::newRow("list argument") << QStringList{"list", "extra"} << 2 << "list：未知的参数 extra";
        QTest::newRow("list empty table") << QStringList{"list", "--table", ""} << 2 << "表名不能为空。";
        QTest::newRow("find no value") << QStringList{"find", "--name"} << 2 << "选项 --name 缺少值。";
        QTest::newRow("recompute unknown") << QStringList{"recompute", "--bogus=2"} << 2 << "recompute：未知的参数 --bogus=2";
        QTest::newRow("unlock-login without name") << QStringList{"unlock-login"} << 2 << "请给出一个登录名";
        QTest::newRow("unlock-login two names") << QStringList{"unlock-login", "a", "b"} << 2 << "请给出一个登录名";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        const TResult r = cli(arguments);
        QCOMPARE(r.Code, code);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
    }

    // The batches are the dialect's; the line that ended each one is counted for the report.
    void splitBatches_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("batches");
        QTest::addColumn<QList<int>>("lines");
        // The dialects need no server to cut a script.
        for (const QString& e : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
            const QByteArray p = e.toLatin1() + ": ";
            // Every batch line ends in CRLF, whatever the input used. The lines column holds, for
            // each batch, the number of the separator line that ended it or of the script's last
            // line.
            QTest::newRow(p + "one") << e << "select 1" << QStringList{"select 1\r\n"} << QList<int>{1};
            QTest::newRow(p + "two") << e << "a\nGO\nb\nc" << QStringList{"a\r\n", "b\r\nc\r\n"} << QList<int>{2, 4};
            QTest::newRow(p + "blank separators") << e << "a\r\n  go  \r\n\r\nGO\r\nb"
                                                  << QStringList{"a\r\n", "\r\n", "b\r\n"} << QList<int>{2, 4, 5};
            QTest::newRow(p + "trailing separator") << e << "a\ngo\n" << QStringList{"a\r\n", "\r\n"} << QList<int>{2, 3};
            // go inside quotes or as the start of a longer word does not split.
            QTest::newRow(p + "word inside") << e << "select 'go'\ngone" << QStringList{"select 'go'\r\ngone\r\n"}
                                             << QList<int>{2};
            // Lines: 1 GO, 2 a, 3 GO, 4 go, 5 empty, 6 b, 7 empty, 8 c, 9 GO, since a lone CR ends
            // a line too. Separators with no line between them yield no batch, so only two batches
            // remain, ending at 3 and 9.
            QTest::newRow(p + "repeated separators") << e << "GO\na\nGO\ngo\n\nb\r\rc\nGO"
                                                     << QStringList{"a\r\n", "\r\nb\r\n\r\nc\r\n"} << QList<int>{3, 9};
        }
    }
    void splitBatches()
    {
        QFETCH(QString, engine);
        QFETCH(QString, script);
        QFETCH(QStringList, batches);
        QFETCH(QList<int>, lines);
        // Only the dialect is used. The SQLite file and the database named here are never set up
        // by this test.
        const std::unique_ptr<TDBClass> dialect(TDBClass::Create(
            engine == QLatin1String("sqlite") ? TConnectionParams::SQLite(TestDb::TempDir() + QStringLiteral("/split.db"))
                                              : TConnectionParams::Postgres(QStringLiteral("dbname=split"))));
        const QList<TCliSqlCommand::TBatch> got = TCliSqlCommand::Batches(*dialect, script);
        QStringList texts;
        QList<int> ends;
        for (const TCliSqlCommand::TBatch& b : got) {
            texts << b.Text;
            ends << b.EndLine;
        }
        QCOMPARE(texts, batches);
        QCOMPARE(ends, lines);
    }

    // --- interrupted and concurrent work ---

    // A region code that is not in the tree is an error, not an empty result.
    void unknownRegionIsRefused_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("command");
        for (const QString& e : TestDb::Engines()) {
            // One row per engine and per command that takes --region.
            QTest::newRow(qPrintable(e + ": recompute")) << e << QStringList{QStringLiteral("recompute")};
            QTest::newRow(qPrintable(e + ": list")) << e << QStringList{QStringLiteral("list")};
            QTest::newRow(qPrintable(e + ": find")) << e << QStringList{QStringLiteral("find"), QStringLiteral("--name"),
                                                                         QStringLiteral("张")};
        }
    }
    void unknownRegionIsRefused()
    {
        QFETCH(QStringList, command);
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // 0.001.999 is not in the region tree, so the command fails with exit 1 and a message
        // naming the code.
        const TResult r = cli(login(params) + command + QStringList{QStringLiteral("--region"), QStringLiteral("0.001.999")});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("没有编码为 0.001.999 的地区。")), qPrintable(r.Err));
        // The root region 0.001 works for the same command, so the refusal comes from the code
        // alone.
        const TResult known = cli(login(params) + command + QStringList{QStringLiteral("--region"), QStringLiteral("0.001")});
        QVERIFY2(known.Code == 0, qPrintable(known.Err));
    }

    // A database another connection holds locked: after a bounded wait the command
    // fails with the message that says so (exit 1) and changes nothing.
    void lockedDatabaseSaysSo_data() { TestDb::AddEngineRows(); }
    void lockedDatabaseSaysSo()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        QSqlDatabase holder = TestDb::Connect(params);
        QSqlQuery q(holder);
        // The row is inserted before the transaction, so it is committed and its cm_member shows
        // afterwards whether recompute reached it.
        QVERIFY(q.exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', 'L1', '锁')")));
        QVERIFY(holder.transaction());
        // On SQLite an uncommitted update holds the write lock on the file. On PostgreSQL an
        // exclusive table lock blocks other writers of cm.
        QVERIFY(q.exec(params.FileMode ? QStringLiteral("update cm set cm_name='持有' where cm_id='L1'")
                                       : QStringLiteral("LOCK TABLE cm IN EXCLUSIVE MODE")));
        const TResult r = cli(login(params) + QStringList{QStringLiteral("recompute")});
        // Released before the checks, so a failed comparison cannot leave the lock in place for
        // the second run.
        QVERIFY(holder.rollback());
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(DatabaseBusy::Message), qPrintable(r.Err));
        // cm_member of the held row is still empty, so the failed recompute changed nothing.
        QCOMPARE(scalarText(params, QStringLiteral("select cm_member from cm where cm_id='L1'")), QString());
        // Once the lock is gone the same command works.
        const TResult again = cli(login(params) + QStringList{QStringLiteral("recompute")});
        QVERIFY2(again.Code == 0, qPrintable(again.Err));
    }

    // A database an interrupted set-up of an older version left without users: every
    // command says so, and init finishes it.
    void unfinishedDatabaseIsFinishedByInit_data() { TestDb::AddEngineRows(); }
    void unfinishedDatabaseIsFinishedByInit()
    {
        const TConnectionParams params = TestDb::FreshDatabase(TestDb::CurrentEngine());
        {
            QSqlDatabase db = TestDb::Connect(params);
            QList<TSchemaStep> steps;
            QString error;
            QVERIFY(TSchemaInstaller::ResourceSteps(params.FileMode, &steps, &error));
            // Applies only the schema steps, leaving a database that has the tables but no users.
            QVERIFY2(TSchemaInstaller::ApplySteps(db, steps, &error), qPrintable(error));
        }
        // Any command refuses such a database with exit 1 and says it was not fully set up.
        TResult r = cli(login(params) + QStringList{QStringLiteral("list")});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("没有建立完整")), qPrintable(r.Err));
        // init completes the unfinished database and reports on standard error that it is done.
        r = cli(dbArgs(params) + QStringList{QStringLiteral("init"), QStringLiteral("--admin-password"), QStringLiteral("secret")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("已完成")), qPrintable(r.Err));
        // The row count of cndate shows that init filled that table.
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from cndate")), qint64(73049));
        r = cli(login(params) + QStringList{QStringLiteral("list")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // A finished database is not touched again.
        r = cli(dbArgs(params) + QStringList{QStringLiteral("init"), QStringLiteral("--admin-password"), QStringLiteral("x")});
        QCOMPARE(r.Code, 1);
    }

    // transfer and batch-update: the main window's operations for scripts.
    void transferAndBatchUpdate_data() { TestDb::AddEngineRows(); }
    void transferAndBatchUpdate()
    {
        // Called before any command line below uses transfer or batch-update.
        RegisterRecordCommands();
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        TResult r = cli(login(params) + QStringList{QStringLiteral("demo"), QStringLiteral("--customers"), QStringLiteral("60")});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // from is the lowest region holding customers, and to is the highest other region in the
        // tree.
        const QString from = scalarText(params, QStringLiteral("select min(cm_areaname) from cm"));
        const QString to = scalarText(params, QStringLiteral("select max(dept_code) from dept_info where dept_code <> '%1'").arg(from));
        // Counts before the move: the customers and gm detail rows of the source region.
        const qint64 moving = scalar(params, QStringLiteral("select count(*) from cm where cm_areaname = '%1'").arg(from));
        const qint64 lines = scalar(params, QStringLiteral("select count(*) from gm where fcm_areaname = '%1'").arg(from));
        QVERIFY(moving > 0);

        r = cli(login(params) + QStringList{QStringLiteral("transfer"), QStringLiteral("--from"), from, QStringLiteral("--to"), to});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // Standard output reports the number of customers moved.
        QCOMPARE(r.Out, QStringLiteral("成功调整%1个客户。\n").arg(moving));
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from cm where cm_areaname = '%1'").arg(from)), qint64(0));
        // The detail rows went along (cascading keys).
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from gm where fcm_areaname = '%1'").arg(from)), qint64(0));
        // The target region may already have had gm rows, so only at least the moved count is
        // required.
        QVERIFY(scalar(params, QStringLiteral("select count(*) from gm where fcm_areaname = '%1'").arg(to)) >= lines);

        // The only filter is the region, so every customer in to gets the new address.
        r = cli(login(params) + QStringList{QStringLiteral("batch-update"), QStringLiteral("--column"), QStringLiteral("cm_address"),
                                            QStringLiteral("--set"), QStringLiteral("新地址"), QStringLiteral("--region"), to});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from cm where cm_address = '新地址'")),
                 scalar(params, QStringLiteral("select count(*) from cm where cm_areaname = '%1'").arg(to)));

        // Only the rows the filter names.
        const QString one = scalarText(params, QStringLiteral("select cm_id from cm where id=(select min(id) from cm where "
                                                              "cm_areaname='%1')").arg(to));
        // --field and --value narrow the update to the one customer with that cm_id, the lowest id
        // in to.
        r = cli(login(params) + QStringList{QStringLiteral("batch-update"), QStringLiteral("--column"), QStringLiteral("cm_address"),
                                            QStringLiteral("--set"), QStringLiteral("单独地址"), QStringLiteral("--region"), to,
                                            QStringLiteral("--field"), QStringLiteral("cm_id"), QStringLiteral("--value"), one});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from cm where cm_address = '单独地址'")), qint64(1));
        // SQL text is for administrators; without the update right nothing is changed.
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            // Two groups: one with the query and modify rights, one with the query right only.
            // editor and viewer are placed in region to.
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_info (titlegroup_name) values ('修改')")));
            for (const char* right : {"SYS.QUE.CM", "SYS.MOD.CM"})
                QVERIFY(q.exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select "
                                              "titlegroup_code, '%1' from titlegroup_info where titlegroup_name='修改'")
                                   .arg(QLatin1String(right))));
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_info (titlegroup_name) values ('只看')")));
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select "
                                          "titlegroup_code, 'SYS.QUE.CM' from titlegroup_info where titlegroup_name='只看'")));
            for (const auto& [code, group] : {std::pair{"editor", "修改"}, std::pair{"viewer", "只看"}}) {
                QVERIFY(q.prepare(QStringLiteral(
                    "insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode) "
                    "select ?, '店员', ?, ?, titlegroup_code from titlegroup_info where titlegroup_name=?")));
                q.addBindValue(QLatin1String(code));
                q.addBindValue(PasswordHash::Make(QStringLiteral("pw"), 1000));
                q.addBindValue(to);  // the region of the customers moved above
                q.addBindValue(QString::fromUtf8(group));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }
        // Builds the same batch-update for a given user, setting a marker address. Callers append
        // the filter options.
        const auto as = [&](const char* user) {
            return dbArgs(params) + QStringList{QStringLiteral("--user"), QLatin1String(user), QStringLiteral("--password"),
                                                QStringLiteral("pw"), QStringLiteral("batch-update"), QStringLiteral("--column"),
                                                QStringLiteral("cm_address"), QStringLiteral("--set"), QStringLiteral("改过")};
        };
        // A free --where condition is refused to a non-administrator with exit 1, even one who has
        // the modify right.
        r = cli(as("editor") + QStringList{QStringLiteral("--where"), QStringLiteral("1=1")});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("只有系统管理员")), qPrintable(r.Err));
        r = cli(as("viewer"));
        // viewer lacks the modify right and is refused with exit 3, and no row carries the marker.
        QCOMPARE(r.Code, 3);
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from cm where cm_address = '改过'")), qint64(0));
        // A field filter is allowed to editor, and exactly one row changes.
        r = cli(as("editor") + QStringList{QStringLiteral("--field"), QStringLiteral("cm_id"), QStringLiteral("--value"), one});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(scalar(params, QStringLiteral("select count(*) from cm where cm_address = '改过'")), qint64(1));

        // transfer without --from, and batch-update without --set, are usage errors (exit 2).
        r = cli(login(params) + QStringList{QStringLiteral("transfer"), QStringLiteral("--to"), to});
        QCOMPARE(r.Code, 2);
        r = cli(login(params) + QStringList{QStringLiteral("batch-update"), QStringLiteral("--column"), QStringLiteral("cm_address")});
        QCOMPARE(r.Code, 2);
        // An unknown target region is a failure while working (exit 1), with the same message as
        // the other region commands.
        r = cli(login(params) + QStringList{QStringLiteral("transfer"), QStringLiteral("--from"), from, QStringLiteral("--to"),
                                            QStringLiteral("0.001.999")});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("没有编码为 0.001.999 的地区。")), qPrintable(r.Err));
    }
};

QTEST_GUILESS_MAIN(TestCliRunner)
#include "tst_clirunner.moc"
