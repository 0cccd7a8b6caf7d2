/*
 * Tests TQData against freshly installed databases on each engine from TestDb, and tests its
 * refusal of bad connections. connect builds an instance on an installed database with LoginName
 * "manager". Most tests then work through Exec, Open, OpenScalar and Query_Temp. RegionFilter and
 * CutToColumnLength are checked against fixed strings first, then against real tables. The
 * connection tests cover non-database files, unreachable servers, a connection ended while opening
 * and PostgreSQL session settings. The tests that need PostgreSQL skip when TestDb lists no such
 * engine.
 */
#include "TestDb.h"
#include "core/ConnectionInfo.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SchemaInstaller.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A TCP port on this machine where nothing listens.
int freePort()
{
    // The zeroed address has port 0, so bind lets the system pick an unused loopback port, which
    // getsockname reads back. Closing the socket leaves nothing listening on it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0)
        ::close(fd);
    // If any step fails, the function falls back to port 1, the port the "refused" row also uses.
    return bound ? ntohs(address.sin_port) : 1;
}
}  // namespace

class TestQData : public QObject {
    Q_OBJECT

    // A connected data module on a freshly installed database of `engine`.
    std::unique_ptr<TQData> connect(const QString& engine)
    {
        auto data = std::make_unique<TQData>();
        // A failed connect only warns, so the checks in the calling test report the failure.
        if (!data->Connect(TestDb::InstalledDatabase(engine)))
            qWarning("connect failed: %s", qPrintable(data->LastError()));
        // SaveModInf records this name as the modifier, as saveModInf expects.
        data->LoginName = QStringLiteral("manager");
        return data;
    }

    static int count(TQData& data, const QString& sql)
    {
        return data.OpenScalar(sql).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
    }

    void regionFilter_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("subtree");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        // Each result starts with a space so it can follow "where" directly. The whole-company
        // code 0.001 gives no filter. A subtree becomes a half-open text range up to the next
        // sibling: 0.001.009 runs up to 0.001.010, and 099 carries to 100. Code 999 has no numeric
        // next sibling, so the bound appends '/', which sorts right after '.' in ASCII and still
        // covers 0.001.999.x. A single region is an equality, and a quote in the code is doubled.
        QTest::newRow("whole company") << "0.001" << true << "cm_areaname" << "";
        QTest::newRow("subtree") << "0.001.009" << true << "cm_areaname"
                                 << " cm_areaname>='0.001.009' and cm_areaname<'0.001.010'";
        QTest::newRow("single region") << "0.001.009" << false << "fcm_areaname" << " fcm_areaname='0.001.009'";
        QTest::newRow("carry into the hundreds") << "0.001.099" << true << "cm_areaname"
                                                 << " cm_areaname>='0.001.099' and cm_areaname<'0.001.100'";
        QTest::newRow("last number 999") << "0.001.999" << true << "cm_areaname"
                                         << " cm_areaname>='0.001.999' and cm_areaname<'0.001.999/'";
        QTest::newRow("quote in code") << "0.0'1" << false << "cm_areaname" << " cm_areaname='0.0''1'";
    }
    void regionFilter()
    {
        QFETCH(QString, code);
        QFETCH(bool, subtree);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        QCOMPARE(TQData::RegionFilter(code, subtree, column), expected);
    }

    // The subtree filter selects exactly the region and everything below it, on both engines,
    // including a region numbered 999 which has no following sibling.
    void regionFilterSelectsSubtree_data() { TestDb::AddEngineRows(); }
    void regionFilterSelectsSubtree()
    {
        auto data = connect(TestDb::CurrentEngine());
        // 0.001.998 is the neighbouring subtree that must not leak in. 0.002 lies above the
        // ranges, and 0.0011 shares the text prefix 0.001 without being a child of it.
        const QStringList regions{"0.001.998", "0.001.998.001", "0.001.999", "0.001.999.001", "0.001.999.999.005",
                                  "0.002", "0.0011"};
        int n = 0;
        for (const QString& r : regions)
            QVERIFY(data->Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values ('%1', '%2', 'x')")
                                   .arg(r)
                                   .arg(++n, 13, 10, QLatin1Char('0'))));
        QCOMPARE(count(*data, "select count(*) from cm where" + TQData::RegionFilter("0.001.999", true)), 3);
        QCOMPARE(count(*data, "select count(*) from cm where" + TQData::RegionFilter("0.001.998", true)), 2);
        QCOMPARE(count(*data, "select count(*) from cm where" + TQData::RegionFilter("0.001.999", false)), 1);
    }

    void cutToColumnLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        // Lengths count QChars, so each Chinese character counts as one. A limit that would split
        // a surrogate pair keeps the whole pair: a limit of 3 on "ab", emoji, "cd" yields four
        // QChars. A limit that ends just before the pair stops there.
        QTest::newRow("short") << "abc" << 5 << "abc";
        QTest::newRow("ascii cut") << "abcdef" << 4 << "abcd";
        QTest::newRow("chinese cut") << "星岚客户管理" << 3 << "星岚客";
        QTest::newRow("emoji not split") << QString::fromUtf8("ab\xF0\x9F\x98\x80" "cd") << 3 << QString::fromUtf8("ab\xF0\x9F\x98\x80");
        QTest::newRow("emoji at cut") << QString::fromUtf8("ab\xF0\x9F\x98\x80" "cd") << 2 << "ab";
    }
    void cutToColumnLength()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QString, expected);
        TQData data;
        // This TQData is never connected, so the explicit length is what limits the cut.
        QCOMPARE(data.CutToColumnLength(text, "t", "c", length), expected);
    }

    // The cut text is stored whole by both engines (lengths measured in characters).
    void cutTextFitsColumn_data() { TestDb::AddEngineRows(); }
    void cutTextFitsColumn()
    {
        auto data = connect(TestDb::CurrentEngine());
        const int len = data->GetColumnLength("cm", "cm_name");
        QVERIFY(len > 0);
        // Without a length argument, the column's own length applies. len + 10 copies of one
        // non-ASCII character must come back as exactly len characters and then be stored
        // unchanged.
        const QString cut = data->CutToColumnLength(QString(len + 10, QChar(0x661F)), "cm", "cm_name");
        QCOMPARE(cut.size(), len);
        QVERIFY(data->Exec("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '1', '" + cut + "')"));
        QCOMPARE(data->OpenScalar("select cm_name from cm where cm_id='1'").toString(), cut);
    }

    void schemaQuestions_data() { TestDb::AddEngineRows(); }
    void schemaQuestions()
    {
        auto data = connect(TestDb::CurrentEngine());
        // Table and column names match regardless of case, and a missing column reports length -1.
        QVERIFY(data->TableExists("CM"));
        QVERIFY(data->TableExists("t_familymember"));
        QVERIFY(!data->TableExists("no_such_table"));
        QCOMPARE(data->GetColumnLength("cm", "no_such_column"), -1);
        QVERIFY(data->ColumnExists("CM", "CM_NAME"));
        QVERIFY(data->GetColumnLength("cm", "cm_name") > 0);
        QVERIFY(data->HasForeignKey("gm", "cm"));
        QVERIFY(data->TableColumns("cm").contains("cm_areaname"));
    }

    // Staff still employed: no dimission date, or an empty one (compared as text on both engines).
    void empInfoSql_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("date");
        // The dimission date is cast to text before it is compared with ''. The spelling of the
        // type differs per engine, as these expected strings show.
        const QHash<QString, QString> dates{{"sqlite", "CAST(emp_dimission_date AS TEXT)"},
                                            {"postgres", "CAST(emp_dimission_date AS text)"}};
        for (const QString& engine : TestDb::Engines())
            QTest::newRow(qPrintable(engine)) << engine << dates.value(engine);
    }
    void empInfoSql()
    {
        QFETCH(QString, date);
        auto data = connect(TestDb::CurrentEngine());
        // A non-empty condition is appended with " and ". An empty one adds nothing after the
        // parenthesised clause.
        QCOMPARE(data->EmpInfoSql("emp_code", "emp_code='manager'"),
                 "select emp_code from emp_info where (emp_dimission_date is null or " + date + "='') and emp_code='manager'");
        QCOMPARE(data->EmpInfoSql("*", QString()), "select * from emp_info where (emp_dimission_date is null or " + date + "='')");
        // The built SQL runs, and the installed database holds one current employee "manager".
        QCOMPARE(data->OpenScalar(data->EmpInfoSql("count(*)", "emp_code='manager'")).toInt(), 1);
    }

    void addLogAndServerNow_data() { TestDb::AddEngineRows(); }
    void addLogAndServerNow()
    {
        auto data = connect(TestDb::CurrentEngine());
        data->UserRegion = "0.001";
        // AddLog writes one syslog row, storing the operation mode as its enumerator name.
        data->AddLog("登录系统", TOpMode::opLogin);
        QVERIFY(data->Open("select floginname, foperation, fopmode, ftime from syslog"));
        QCOMPARE(data->Query_Temp()->RecordCount(), 1);
        QCOMPARE(data->Query_Temp()->AsString("foperation"), QStringLiteral("登录系统"));
        QCOMPARE(data->Query_Temp()->AsString("fopmode"), QStringLiteral("opLogin"));
        const QDateTime now = data->ServerNow();
        // ServerNow comes from the database, so a five-minute window allows for a clock difference
        // between machines.
        QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) < 300);
    }

    void openFailureIsLogged_data() { TestDb::AddEngineRows(); }
    void openFailureIsLogged()
    {
        const QString log = TestDb::TempDir() + "/open-failure.log";
        // Points the daily log at a temp file so the failures below can be read back. The empty
        // name at the end stops writing there.
        Log::SetDailyLogFile(log);
        auto data = connect(TestDb::CurrentEngine());
        QVERIFY(!data->Open("select * from no_such_table"));
        QVERIFY(!data->Exec("update no_such_table set x=1"));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Each failure is logged with a method prefix, and Open's entry includes its SQL.
        QVERIFY(text.contains("TQData.Open: "));
        QVERIFY(text.contains("select * from no_such_table"));
        QVERIFY(text.contains("TQData.Exec: "));
        Log::SetDailyLogFile(QString());
    }

    void saveModInf_data() { TestDb::AddEngineRows(); }
    void saveModInf()
    {
        auto data = connect(TestDb::CurrentEngine());
        QVERIFY(data->Exec("insert into cm (cm_areaname, cm_id, cm_name, cm_tel) values ('0.001', '0010701010001', '张三', '')"));
        TDataSet ds(data->adocMain());
        ds.SetSQL("select * from cm");
        // cm_areaname and cm_id identify the row, and ModInfo records them as fcm_areaname and
        // fcm_id.
        ds.SetUpdateTable("cm", {"cm_areaname", "cm_id"});
        QVERIFY(ds.Open());
        QVERIFY(ds.Edit());
        ds.SetValue("cm_tel", "13800000000");  // old value empty: not recorded
        auto caption = [](const QString& f) { return f == "cm_name" ? QStringLiteral("姓名") : f; };
        // Only cm_tel changed, and its old value was empty, so nothing is recorded.
        data->SaveModInf(&ds, "cm", "客户资料", {"cm_name", "cm_tel"}, caption);
        QCOMPARE(count(*data, "select count(*) from ModInfo"), 0);
        ds.SetValue("cm_name", "李四");
        // This field list holds an empty name, a padded name and a duplicate. The single row
        // checked below shows that only cm_name is recorded, once. cm_tel, padded or not, still
        // has an empty old value.
        data->SaveModInf(&ds, "cm", "客户资料", {"cm_name", "", " cm_tel ", "cm_name"}, caption);
        QVERIFY(data->Open("select fcm_id, fcm_areaname, ModFields, Moder from ModInfo"));
        QCOMPARE(data->Query_Temp()->RecordCount(), 1);
        QCOMPARE(data->Query_Temp()->AsString("fcm_id"), QStringLiteral("0010701010001"));
        // The field reads: the form caption, a carriage return, then the field's caption followed
        // by its old and new values after their markers.
        QCOMPARE(data->Query_Temp()->AsString("ModFields"), QStringLiteral("客户资料\r姓名:  [原] 张三  [现] 李四"));
        QCOMPARE(data->Query_Temp()->AsString("Moder"), QStringLiteral("manager"));
    }

    void settings_data() { TestDb::AddEngineRows(); }
    void settings()
    {
        auto data = connect(TestDb::CurrentEngine());
        // A bare '1' in CheckRepeated is expanded by LoadSettings into a six-entry list with only
        // cm_name on. The converted text is also written back to t_parameter.
        QVERIFY(data->Exec("update t_parameter set CheckRepeated='1'"));
        data->LoadSettings();
        const QString converted = "t_familymember=0,cm_name=1,cm_cardno=0,cm_tel=0,cm_address=0,cm_identity=0";
        QCOMPARE(data->Settings.CheckRepeated, converted);
        QCOMPARE(data->OpenScalar("select CheckRepeated from t_parameter").toString(), converted);
        QCOMPARE(data->Settings.CheckRepeatedList.size(), 6);
        QVERIFY(!data->Settings.CalcByScore);
        QCOMPARE(data->Settings.ScoreField, QStringLiteral("cm_sum"));
        // A second SetOption replaces the first. Names are looked up regardless of case, and a
        // missing option returns the given default.
        QVERIFY(data->SetOption("PointScheme", "prize"));
        QVERIFY(data->SetOption("PointScheme", "network"));
        QCOMPARE(data->Option("pointscheme"), QStringLiteral("network"));
        QCOMPARE(data->Option("missing", "x"), QStringLiteral("x"));
    }

    // The settings columns come from schema step 4, not from the login: a server
    // database made before them gets them at the upgrade, and LoadSettings reads them.
    void settingsColumnsComeFromTheUpgrade_data() { TestDb::AddEngineRows(); }
    void settingsColumnsComeFromTheUpgrade()
    {
        const QString engine = TestDb::CurrentEngine();
        auto data = connect(engine);
        const QSqlDatabase db = data->adocMain();
        auto scalar = [&](const QString& sql) {
            QSqlQuery q(db);
            return q.exec(sql) && q.next() ? q.value(0) : QVariant();
        };
        QCOMPARE(scalar("select name from schema_version where version = 4").toString(),
                 QStringLiteral("004_parameter_columns"));
        // On PostgreSQL this rebuilds a table from before step 4. It drops the added columns,
        // narrows checkrepeated to 6 characters and removes step 4's version row, so ApplySteps
        // runs the step again.
        if (engine == QLatin1String("postgres")) {
            QVERIFY(data->Exec("update t_parameter set checkrepeated='1'"));
            QVERIFY(data->Exec("alter table t_parameter drop column calcbyscore"));
            QVERIFY(data->Exec("alter table t_parameter drop column quickquery"));
            QVERIFY(data->Exec("alter table t_parameter alter column checkrepeated type varchar(6)"));
            QVERIFY(data->Exec("delete from schema_version where version = 4"));
            QList<TSchemaStep> steps;
            QString error;
            QVERIFY2(TSchemaInstaller::ResourceSteps(false, &steps, &error), qPrintable(error));
            QVERIFY2(TSchemaInstaller::ApplySteps(db, steps, &error), qPrintable(error));
            // The rerun step adds the columns back with 0 and '' on every existing row, and widens
            // checkrepeated to 100.
            QCOMPARE(scalar("select count(*) from t_parameter where calcbyscore = 0 and quickquery = ''").toInt(),
                     scalar("select count(*) from t_parameter").toInt());
            QCOMPARE(scalar("select character_maximum_length from information_schema.columns where "
                            "table_schema = current_schema() and table_name = 't_parameter' and column_name = 'checkrepeated'")
                         .toInt(),
                     100);
            // Reloads so that the module's view of the columns matches the altered table.
            data->ReloadSchema();
        }
        const QStringList before = data->TableColumns("t_parameter");
        data->LoadSettings();
        QCOMPARE(data->TableColumns("t_parameter"), before);  // the login adds nothing
        QVERIFY(!data->Settings.CalcByScore);
        // Only the PostgreSQL branch stored the bare '1', so only there is the converted list
        // expected.
        if (engine == QLatin1String("postgres"))
            QCOMPARE(data->Settings.CheckRepeated,
                     QStringLiteral("t_familymember=0,cm_name=1,cm_cardno=0,cm_tel=0,cm_address=0,cm_identity=0"));
    }

    void notSqliteFileRefused()
    {
        const QString file = TestDb::TempDir() + "/not-a-database.db";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray bytes("this is a text file, not a database\n");
        f.write(bytes);
        f.close();
        TQData data;
        // A file without an SQLite header is refused and left exactly as it was written.
        QVERIFY(!data.Connect(TConnectionParams::SQLite(file)));
        QVERIFY(!data.LastError().isEmpty());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    // A file with an SQLite header but damaged pages is refused and left as it was.
    void corruptSqliteFileRefused()
    {
        const QString file = TestDb::TempDir() + "/corrupt.db";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The header text including its terminating NUL makes 16 bytes. The filler brings the file
        // to 4096 bytes of pages that are not valid.
        QByteArray bytes("SQLite format 3", 16);
        bytes += QByteArray(4080, '\x5a');
        f.write(bytes);
        f.close();
        TQData data;
        QVERIFY(!data.Connect(TConnectionParams::SQLite(file)));
        QVERIFY(!data.LastError().isEmpty());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    // Nothing listens where the server should be (it is restarting, or out of reach):
    // the open says so, with the driver's words as the detail, and never that the
    // database is not ours.
    void unreachableServer_data()
    {
        QTest::addColumn<QString>("where");  // "test server": the test server's conninfo on a port where nothing listens
        // Nothing normally listens on loopback port 1, and connect_timeout bounds the wait.
        QTest::newRow("refused") << "host=127.0.0.1 port=1 dbname=x user=x connect_timeout=2";
        // For libpq, a host starting with '/' names a socket directory, and this one does not
        // exist.
        QTest::newRow("no local socket") << "host=/nonexistent-norvale port=5432 dbname=x";
        QTest::newRow("test server, another port") << "test server";
    }
    void unreachableServer()
    {
        QFETCH(QString, where);
        if (where == QLatin1String("test server")) {
            if (!TestDb::Engines().contains(QStringLiteral("postgres")))
                QSKIP("no PostgreSQL test server (NORVALE_TEST_PG)");
            QStringList parts;
            // Keeps every conninfo key of the test server except host and port, re-quoting each
            // value. It then adds a free loopback port, so only the location is wrong.
            for (const auto& kv : ParseConnInfo(TestDb::FreshDatabase(QStringLiteral("postgres")).ConnInfo))
                if (kv.first.toLower() != QLatin1String("port") && kv.first.toLower() != QLatin1String("host"))
                    parts << kv.first + QLatin1Char('=') + QuoteConnInfoValue(kv.second);
            where = parts.join(QLatin1Char(' ')) + QStringLiteral(" host=127.0.0.1 port=%1").arg(freePort());
        }
        TQData data;
        QVERIFY(!data.Connect(TConnectionParams::Postgres(where)));
        const QString error = data.LastError();
        // The message must open with the server-unavailable text followed by the driver's own
        // words, and must not say the database belongs to another program.
        QVERIFY2(error.startsWith(QStringLiteral("数据库服务器正在重新启动或无法连接，请稍后再试。\n\n数据库的原文：")),
                 qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("connection to server")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("不是星岚数据库")), qPrintable(error));
    }

    // The server ends the connection between the connect and the reading of the tables
    // (a restart): the tables cannot be read, which is told as the restart, not as a
    // database of another program.
    void connectionLostWhileOpening()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL test server (NORVALE_TEST_PG)");
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("postgres"));
        const QString name = QStringLiteral("lost_while_opening");
        {
            QString error;
            // Opens with OpenConnection directly rather than through TQData, so the backend can be
            // ended between connecting and reading the tables.
            QSqlDatabase db = OpenConnection(params, name, &error);
            QVERIFY2(db.isOpen(), qPrintable(error));
            QSqlQuery pid(db);
            QVERIFY(pid.exec(QStringLiteral("select pg_backend_pid()")) && pid.next());
            QSqlDatabase other = TestDb::Connect(params);
            QSqlQuery kill(other);
            // A second connection ends the first one's backend, waiting up to 5000 ms for it to
            // exit.
            QVERIFY2(kill.exec(QStringLiteral("select pg_terminate_backend(%1, 5000)").arg(pid.value(0).toInt())),
                     qPrintable(kill.lastError().text()));
            QSqlError unreadable;
            // Reading the installed version on the dead connection gives Unreadable, and the
            // driver error is kept for the message.
            QCOMPARE(TSchemaInstaller::InstalledVersion(db, &unreadable), TSchemaInstaller::Unreadable);
            const QString message = ConnectionInfo::OpenFailure(db, QStringLiteral("无法读取数据库中的数据表"), unreadable);
            // OpenFailure recognises the lost connection and leads with ServerUnavailableText
            // instead of the fallback text it was given.
            QVERIFY2(message.startsWith(ConnectionInfo::ServerUnavailableText), qPrintable(message));
            QVERIFY2(!message.contains(QStringLiteral("不是星岚数据库")), qPrintable(message));
        }
        // Called after the block closes, so no QSqlDatabase copy for this name is still alive.
        RemoveConnection(name);
    }

    // Server mode: quoting relies on standard_conforming_strings whatever the database's
    // default, and a superuser connection is written to the log.
    void serverSessionSettings()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL test server (NORVALE_TEST_PG)");
        const TConnectionParams params = TestDb::FreshDatabase(QStringLiteral("postgres"));
        {
            QSqlDatabase admin = TestDb::Connect(params);
            QSqlQuery q(admin);
            // Turns the setting off as the database default, so the check below shows the
            // connection switches it on by itself.
            QVERIFY2(q.exec(QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET standard_conforming_strings "
                                           "= off', current_database()); END $$")),
                     qPrintable(q.lastError().text()));
        }
        const QString log = TestDb::TempDir() + QStringLiteral("/session-settings.log");
        // Removes any old log so the text read below comes only from this open.
        QFile::remove(log);
        Log::SetDailyLogFile(log);
        QString error;
        QSqlDatabase db = OpenConnection(params, QStringLiteral("session_settings"), &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("show standard_conforming_strings")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("on"));
            // a backslash stays a character of the value
            QVERIFY(q.exec(QStringLiteral("select length('a\\b')")) && q.next());
            QCOMPARE(q.value(0).toInt(), 3);
            QVERIFY(q.exec(QStringLiteral("select rolsuper from pg_roles where rolname = current_user")) && q.next());
            const bool superuser = q.value(0).toBool();
            QFile f(log);
            const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            // The superuser note appears in the log exactly when the connected role is a
            // superuser.
            QCOMPARE(text.contains(QStringLiteral("以超级用户")), superuser);
        }
        db.close();
        // Drops the last handle before removeDatabase, which otherwise warns that the connection
        // is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("session_settings"));
    }
};

QTEST_GUILESS_MAIN(TestQData)
#include "tst_qdata.moc"
