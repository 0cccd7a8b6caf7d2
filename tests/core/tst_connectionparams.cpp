#include <QtTest>

#include "SqliteLocks.h"
#include "TestDb.h"
#include "core/ConnectionParams.h"
#include "core/DataSet.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/PgSQLClass.h"
#include "core/QData.h"
#include "core/Startup.h"
#include "core/TransactionGuard.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A server of our own for the tests that stop it: the throwaway server of the test
// command is shared by every test running at the same time.
class TOwnServer {
public:
    bool Create()
    {
        const QString source = qEnvironmentVariable("NORVALE_SOURCE_DIR");
        if (source.isEmpty() || !FDir.isValid())
            return false;
        FScript = source + QStringLiteral("/scripts/pg-test-server.sh");
        QProcess p;
        p.start(QStringLiteral("bash"), {FScript, QStringLiteral("start"), FDir.path()});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return false;
        FConnInfo = QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QStringLiteral(" dbname=norvale_test");
        return true;
    }
    // Stops the server; Start() starts it again with the options of its last start.
    bool Stop() { return pgCtl(QStringLiteral("stop")); }
    bool Start() { return pgCtl(QStringLiteral("restart")); }
    bool pgCtl(const QString& action)
    {
        const QString command = QStringLiteral(
            "bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1); "
            "if [ \"$(id -u)\" -eq 0 ]; then run='runuser -u postgres --'; else run=; fi; "
            "$run \"$bindir/pg_ctl\" -D '%1/data' -m fast -w %2 -l '%1/server.log' >/dev/null 2>&1")
                                    .arg(FDir.path(), action);
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }
    ~TOwnServer()
    {
        if (FConnInfo.isEmpty())
            return;
        QProcess p;
        p.start(QStringLiteral("bash"), {FScript, QStringLiteral("stop"), FDir.path()});
        p.waitForFinished(60000);
    }
    QString ConnInfo() const { return FConnInfo; }

private:
    QTemporaryDir FDir;
    QString FScript;
    QString FConnInfo;
};

// Ends the server session of `db` from another connection, as a server restart does.
bool endSession(const QSqlDatabase& db, const TConnectionParams& params)
{
    QSqlQuery pid(db);
    if (!pid.exec(QStringLiteral("select pg_backend_pid()")) || !pid.next())
        return false;
    QSqlDatabase other = TestDb::Connect(params);
    QSqlQuery q(other);
    return q.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid.value(0).toInt())) && q.next()
        && q.value(0).toBool();
}

QString scalar(const QSqlDatabase& db, const QString& sql)
{
    TDataSet ds(db);
    ds.SetSQL(sql);
    return ds.Open() ? ds.Value(0, 0).toString() : QStringLiteral("error: ") + ds.LastError();
}

}  // namespace

class TestConnectionParams : public QObject {
    Q_OBJECT

    // A database with table t on `engine`, opened with a statement timeout of 7 s.
    TConnectionParams database(const QString& engine)
    {
        TConnectionParams params = TestDb::FreshDatabase(engine);
        params.StatementTimeoutMs = 7000;
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery(db).exec(QStringLiteral("create table t (v integer not null)"));
        return params;
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    // The database in use is recognised (and a second connection opened on it, as the
    // move to the server and the end-of-day backup do) without another descriptor of
    // its file being opened and closed, which would drop SQLite's locks.
    void openDatabaseLooksLikeSQLite()
    {
        TQData data;
        const QString opened = SqliteLocks::Open(data);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        const QString file = data.adocMain().databaseName();
        QVERIFY(LooksLikeSQLiteFile(file));
        QVERIFY(!LooksLikeSQLiteFile(file + QStringLiteral("-wal")));
        {
            QString error;
            QSqlDatabase second = OpenConnection(TConnectionParams::SQLite(file), QStringLiteral("second"), &error);
            QVERIFY2(second.isOpen(), qPrintable(error));
            second.close();
        }
        RemoveConnection(QStringLiteral("second"));
        const QString kept = SqliteLocks::Check(data, QStringLiteral("looks"));
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
    }

    // The server ends the session (a restart): the next read and the next single
    // write connect again on their own, with the session settings set again.
    void reconnectsAfterServerEndedSession()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("NORVALE_TEST_PG is not set");
        Messages::TTestScope scope;
        const TConnectionParams params = database(QStringLiteral("postgres"));
        QSqlDatabase db = TestDb::Connect(params);
        TDataSet write(db);
        write.SetSQL(QStringLiteral("insert into t (v) values (1)"));
        QVERIFY(write.ExecSQL());

        QVERIFY(endSession(db, params));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from t")), QStringLiteral("1"));
        QCOMPARE(scalar(db, QStringLiteral("show statement_timeout")), QStringLiteral("7s"));
        QCOMPARE(scalar(db, QStringLiteral("show standard_conforming_strings")), QStringLiteral("on"));

        QVERIFY(endSession(db, params));
        QVERIFY2(write.ExecSQL(), qPrintable(write.LastError()));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from t")), QStringLiteral("2"));
        QVERIFY(Messages::Shown().isEmpty());
    }

    // A transaction the loss cuts off fails as a whole and nothing of it runs again;
    // the next transaction begins on a new connection.
    void transactionCutOffFailsWhole()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("NORVALE_TEST_PG is not set");
        Messages::TTestScope scope;
        const TConnectionParams params = database(QStringLiteral("postgres"));
        QSqlDatabase db = TestDb::Connect(params);
        TDataSet write(db);
        write.SetSQL(QStringLiteral("insert into t (v) values (1)"));
        {
            TTransactionGuard guard(db);
            QVERIFY(guard.Begun());
            QVERIFY(write.ExecSQL());
            QVERIFY(endSession(db, params));
            QVERIFY(!write.ExecSQL());
            QVERIFY2(write.LastError().startsWith(QStringLiteral("与数据库服务器的连接已断开。")),
                     qPrintable(write.LastError()));
            QVERIFY(!guard.Commit());
        }
        {
            TTransactionGuard guard(db);
            QVERIFY2(guard.Begun(), qPrintable(guard.LastError()));
            QVERIFY(write.ExecSQL());
            QVERIFY(guard.Commit());
        }
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from t")), QStringLiteral("1"));
    }

    // The server itself stops and starts again: while it is down a read fails (the
    // automatic reconnect fails, the user cancels) and says so; once it is back the
    // user's "重新连接" restores the connection and the read runs.
    void reconnectsAfterServerRestart()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("NORVALE_TEST_PG is not set");
        Messages::TTestScope scope;
        TOwnServer server;
        if (!server.Create())
            QSKIP("no server of its own can be started here");
        const TConnectionParams params = TConnectionParams::Postgres(server.ConnInfo());
        QSqlDatabase db = TestDb::Connect(params);
        QVERIFY(db.isOpen());
        QCOMPARE(scalar(db, QStringLiteral("select 1")), QStringLiteral("1"));

        QVERIFY(server.Stop());
        const QString failed = scalar(db, QStringLiteral("select 2"));
        QVERIFY2(failed.startsWith(QStringLiteral("error: 与数据库服务器的连接已断开。")), qPrintable(failed));
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().last().Buttons, Messages::TButtons::ReconnectCancel);

        QVERIFY(server.Start());
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QCOMPARE(scalar(db, QStringLiteral("select 3")), QStringLiteral("3"));
        QCOMPARE(Messages::Shown().size(), 2);
        // restored: the next loss is met by the automatic reconnect again
        QVERIFY(server.Stop());
        QVERIFY(server.Start());
        QCOMPARE(scalar(db, QStringLiteral("select 4")), QStringLiteral("4"));
        QCOMPARE(Messages::Shown().size(), 2);
    }

    // File mode: a database file that vanished or became read-only is told as a lost
    // connection; once it is back the connection goes on.
    void fileGoneOrReadOnly_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("message");
        QTest::newRow("vanished") << true << QStringLiteral("数据库文件不见了：");
        QTest::newRow("read-only") << false << QStringLiteral("数据库文件已变成只读：");
    }
    void fileGoneOrReadOnly()
    {
        QFETCH(bool, remove);
        QFETCH(QString, message);
        Messages::TTestScope scope;
        const TConnectionParams params = database(QStringLiteral("sqlite"));
        QSqlDatabase db = TestDb::Connect(params);
        TDataSet write(db);
        write.SetSQL(QStringLiteral("insert into t (v) values (1)"));
        QVERIFY(write.ExecSQL());

        const QString aside = params.File + QStringLiteral(".aside");
        const auto permissions = QFile::permissions(params.File);
        if (remove)
            QVERIFY(QFile::rename(params.File, aside));
        else
            QVERIFY(QFile::setPermissions(params.File, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        QVERIFY(!write.ExecSQL());
        QVERIFY2(write.LastError().startsWith(message), qPrintable(write.LastError()));
        QVERIFY(ConnectionLost(db));

        if (remove)
            QVERIFY(QFile::rename(aside, params.File));
        else
            QVERIFY(QFile::setPermissions(params.File, permissions));
        // the file is back: the same connection goes on
        QVERIFY2(write.ExecSQL(), qPrintable(write.LastError()));
        QCOMPARE(Messages::Shown().size(), 1);  // the loss, answered "取消"
        QCOMPARE(Messages::Shown().last().Buttons, Messages::TButtons::ReconnectCancel);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from t")), QStringLiteral("2"));
    }

    // A server that takes the connection and never answers: the connect gives up after
    // connect_timeout, and the wait without blocking stops when told to.
    void silentServer()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 4), 0);  // the system accepts; nobody ever answers
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const QString connInfo = QStringLiteral("host=127.0.0.1 port=%1 dbname=x user=x sslmode=disable")
                                     .arg(ntohs(address.sin_port));

        QString error;
        QSqlDatabase db = OpenConnection(TConnectionParams::Postgres(connInfo + QStringLiteral(" connect_timeout=2")),
                                         QStringLiteral("silent"), &error);
        QVERIFY(!db.isOpen());
        QVERIFY2(error.startsWith(QStringLiteral("数据库服务器正在重新启动或无法连接，请稍后再试。")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("timeout expired")), qPrintable(error));

        QVERIFY(!TPgSQLClass::WaitForServer(connInfo + QStringLiteral(" connect_timeout=2"), {}, &error));
        QVERIFY2(error.contains(QStringLiteral("服务器在 2 秒内没有应答")), qPrintable(error));
        int asked = 0;
        QVERIFY(!TPgSQLClass::WaitForServer(connInfo, [&asked] { return ++asked < 3; }, &error));
        QVERIFY2(error.contains(QStringLiteral("已取消连接")), qPrintable(error));
        ::close(listener);
    }

    // [Database] of the settings file: every value quoted, the defaults added, the
    // session timeouts taken, unknown keys logged.
    void settingsFile()
    {
        const QString home = TestDb::IsolateHome();
        TIniFile ini(home + QStringLiteral("/test.ini"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Mode"), QStringLiteral("server"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Host"), QStringLiteral("db 1"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("SSLRootCert"), QStringLiteral("/etc/ca's.crt"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("ApplicationName"), QStringLiteral("Norvale WS1"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("ConnectTimeout"), QStringLiteral("3"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("StatementTimeout"), QStringLiteral("30"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("LockTimeout"), QStringLiteral("2.5"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Colour"), QStringLiteral("blue"));
        const TConnectionParams p = TStartup::ConnectionFromSettings(ini);
        QVERIFY(!p.FileMode);
        QCOMPARE(p.ConnInfo, QStringLiteral("host='db 1' sslrootcert='/etc/ca\\'s.crt' connect_timeout='3' "
                                            "application_name='Norvale WS1'"));
        QCOMPARE(p.StatementTimeoutMs, 30000);
        QCOMPARE(p.LockTimeoutMs, 2500);
        QFile log(Log::DailyLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("未知的项 Colour")));

        const QString withDefaults = WithConnInfoDefaults(QStringLiteral("host=h"));
        QVERIFY(withDefaults.startsWith(QStringLiteral("host=h connect_timeout=10 application_name='Norvale")));
        QCOMPARE(WithConnInfoDefaults(p.ConnInfo), p.ConnInfo);
    }

    // A value with a blank reaches the server as it is.
    void quotedOptionReachesServer()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("NORVALE_TEST_PG is not set");
        TConnectionParams params = TestDb::FreshDatabase(QStringLiteral("postgres"));
        params.ConnInfo += QStringLiteral(" application_name='Norvale WS1'");
        QSqlDatabase db = TestDb::Connect(params);
        QVERIFY(db.isOpen());
        QCOMPARE(scalar(db, QStringLiteral("show application_name")), QStringLiteral("Norvale WS1"));
        QCOMPARE(scalar(db, QStringLiteral("show lock_timeout")), QStringLiteral("5s"));
    }
};

QTEST_GUILESS_MAIN(TestConnectionParams)
#include "tst_connectionparams.moc"
