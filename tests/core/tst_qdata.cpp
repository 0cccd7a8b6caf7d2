#include "TestDb.h"
#include "core/Log.h"
#include "core/QData.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>

class TestQData : public QObject {
    Q_OBJECT

    // A connected data module on a freshly installed database of `engine`.
    std::unique_ptr<TQData> connect(const QString& engine)
    {
        auto data = std::make_unique<TQData>();
        if (!data->Connect(TestDb::InstalledDatabase(engine)))
            qWarning("connect failed: %s", qPrintable(data->LastError()));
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

    void newCustomerCode_data() { TestDb::AddEngineRows(); }
    void newCustomerCode()
    {
        auto data = connect(TestDb::CurrentEngine());
        data->CodePrefix = QStringLiteral("005");
        const QDate day(2007, 3, 15);
        const QString region = QStringLiteral("0.001.002");
        QCOMPARE(data->NewCustomerCode(region, QString(), 0, day), QStringLiteral("0050703150001"));
        QVERIFY(data->Exec("insert into cm (cm_areaname, cm_id) values ('0.001.002', '0050703150001')"));
        QVERIFY(data->Exec("insert into cm (cm_areaname, cm_id) values ('0.001.002', '0050703200017')"));
        QVERIFY(data->Exec("insert into cm (cm_areaname, cm_id) values ('0.001.003', '0050703290099')"));
        // the largest code of the month in that region, plus one (other regions do not count)
        QCOMPARE(data->NewCustomerCode(region, QString(), 0, day), QStringLiteral("0050703200018"));
        // a proposal is completed from the template
        QCOMPARE(data->NewCustomerCode(region, QStringLiteral("0050703101"), 0, day), QStringLiteral("0050703101001"));
        // moving customers: the identity number makes the serial
        QCOMPARE(data->NewCustomerCode(region, QString(), 42, day), QStringLiteral("0050700000042"));
        // an invalid prefix becomes 001
        data->CodePrefix = QStringLiteral("x1");
        QCOMPARE(data->NewCustomerCode(region, QString(), 0, day), QStringLiteral("0010703150001"));
    }

    // Two workstations creating customers in the same region at the same moment all succeed.
    void concurrentCustomerCodes_data() { TestDb::AddEngineRows(); }
    void concurrentCustomerCodes()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        constexpr int perThread = 40;
        std::atomic<int> created{0};
        auto work = [&]() {
            TQData data;
            if (!data.Connect(params))
                return;
            for (int i = 0; i < perThread; ++i)
                if (!data.InsertCustomerWithNewCode("0.001.001", {"cm_name"}, {QStringLiteral("并发客户")}).isEmpty())
                    ++created;
        };
        QThread* a = QThread::create(work);
        QThread* b = QThread::create(work);
        a->start();
        b->start();
        a->wait();
        b->wait();
        delete a;
        delete b;
        QCOMPARE(created.load(), 2 * perThread);
        TQData data;
        QVERIFY(data.Connect(params));
        QCOMPARE(count(data, "select count(distinct cm_id) from cm where cm_areaname='0.001.001'"), 2 * perThread);
    }

    void rights_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("expected");
        const QStringList del{"SYS.DEL.FAMILYMEMBER"};
        QTest::newRow("delete family member") << del << "u" << "table:t_familymember:3" << true;
        QTest::newRow("add family member missing") << del << "u" << "table:t_familymember:1" << false;
        QTest::newRow("any table right") << del << "u" << "table:cm:-1" << true;
        QTest::newRow("query cm") << QStringList{"SYS.QUE.CM"} << "u" << "query:cm:1" << true;
        QTest::newRow("excel cm") << QStringList{"SYS.EXCEL.CM"} << "u" << "query:cm:2" << true;
        QTest::newRow("analyze any") << QStringList{"SYS.ANALYZE.PRINT"} << "u" << "analyze:-1" << true;
        QTest::newRow("analyze que missing") << QStringList{"SYS.ANALYZE.PRINT"} << "u" << "analyze:3" << false;
        QTest::newRow("manager is admin") << QStringList{} << "Manager" << "other:0" << true;
        QTest::newRow("SYS is admin") << QStringList{"SYS"} << "x" << "other:0" << true;
        QTest::newRow("no admin") << QStringList{"SYS.OTHER.ADM"} << "x" << "other:0" << false;
        QTest::newRow("adm") << QStringList{"SYS.OTHER.ADM"} << "x" << "other:7" << true;
        QTest::newRow("stock") << QStringList{"SYS.OTHER.STOCK"} << "x" << "other:21" << true;
        QTest::newRow("prefix is not exact") << QStringList{"SYS.OTHER.ADMX"} << "x" << "other:7" << false;
    }
    void rights()
    {
        QFETCH(QStringList, rights);
        QFETCH(QString, login);
        QFETCH(QString, check);
        QFETCH(bool, expected);
        TQData data;
        data.LoginName = login;
        data.SetRights(rights);
        const QStringList p = check.split(':');
        bool result = false;
        if (p[0] == "table")
            result = data.HasTableRight(p[1], p[2].toInt());
        else if (p[0] == "query")
            result = data.HasQueryRight(p[1], p[2].toInt());
        else if (p[0] == "analyze")
            result = data.HasAnalyzeRight(p[1].toInt());
        else
            result = data.HasOtherRight(p[1].toInt());
        QCOMPARE(result, expected);
    }

    void cutToColumnLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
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
        QCOMPARE(data.CutToColumnLength(text, "t", "c", length), expected);
    }

    // The cut text is stored whole by both engines (lengths measured in characters).
    void cutTextFitsColumn_data() { TestDb::AddEngineRows(); }
    void cutTextFitsColumn()
    {
        auto data = connect(TestDb::CurrentEngine());
        const int len = data->GetColumnLength("cm", "cm_name");
        QVERIFY(len > 0);
        const QString cut = data->CutToColumnLength(QString(len + 10, QChar(0x661F)), "cm", "cm_name");
        QCOMPARE(cut.size(), len);
        QVERIFY(data->Exec("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '1', '" + cut + "')"));
        QCOMPARE(data->OpenScalar("select cm_name from cm where cm_id='1'").toString(), cut);
    }

    void schemaQuestions_data() { TestDb::AddEngineRows(); }
    void schemaQuestions()
    {
        auto data = connect(TestDb::CurrentEngine());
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
        const QHash<QString, QString> dates{{"sqlite", "CAST(emp_dimission_date AS TEXT)"},
                                            {"postgres", "CAST(emp_dimission_date AS text)"}};
        for (const QString& engine : TestDb::Engines())
            QTest::newRow(qPrintable(engine)) << engine << dates.value(engine);
    }
    void empInfoSql()
    {
        QFETCH(QString, date);
        auto data = connect(TestDb::CurrentEngine());
        QCOMPARE(data->EmpInfoSql("emp_code", "emp_code='manager'"),
                 "select emp_code from emp_info where (emp_dimission_date is null or " + date + "='') and emp_code='manager'");
        QCOMPARE(data->EmpInfoSql("*", QString()), "select * from emp_info where (emp_dimission_date is null or " + date + "='')");
        QCOMPARE(data->OpenScalar(data->EmpInfoSql("count(*)", "emp_code='manager'")).toInt(), 1);
    }

    void addLogAndServerNow_data() { TestDb::AddEngineRows(); }
    void addLogAndServerNow()
    {
        auto data = connect(TestDb::CurrentEngine());
        data->UserRegion = "0.001";
        data->AddLog("登录系统", TOpMode::opLogin);
        QVERIFY(data->Open("select floginname, foperation, fopmode, ftime from syslog"));
        QCOMPARE(data->Query_Temp()->RecordCount(), 1);
        QCOMPARE(data->Query_Temp()->AsString("foperation"), QStringLiteral("登录系统"));
        QCOMPARE(data->Query_Temp()->AsString("fopmode"), QStringLiteral("opLogin"));
        const QDateTime now = data->ServerNow();
        QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) < 300);
    }

    void openFailureIsLogged_data() { TestDb::AddEngineRows(); }
    void openFailureIsLogged()
    {
        const QString log = TestDb::TempDir() + "/open-failure.log";
        Log::SetDailyLogFile(log);
        auto data = connect(TestDb::CurrentEngine());
        QVERIFY(!data->Open("select * from no_such_table"));
        QVERIFY(!data->Exec("update no_such_table set x=1"));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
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
        ds.SetUpdateTable("cm", {"cm_areaname", "cm_id"});
        QVERIFY(ds.Open());
        QVERIFY(ds.Edit());
        ds.SetValue("cm_tel", "13800000000");  // old value empty: not recorded
        auto caption = [](const QString& f) { return f == "cm_name" ? QStringLiteral("姓名") : f; };
        data->SaveModInf(&ds, "cm", "客户资料", {"cm_name", "cm_tel"}, caption);
        QCOMPARE(count(*data, "select count(*) from ModInfo"), 0);
        ds.SetValue("cm_name", "李四");
        data->SaveModInf(&ds, "cm", "客户资料", {"cm_name", "", " cm_tel ", "cm_name"}, caption);
        QVERIFY(data->Open("select fcm_id, fcm_areaname, ModFields, Moder from ModInfo"));
        QCOMPARE(data->Query_Temp()->RecordCount(), 1);
        QCOMPARE(data->Query_Temp()->AsString("fcm_id"), QStringLiteral("0010701010001"));
        QCOMPARE(data->Query_Temp()->AsString("ModFields"), QStringLiteral("客户资料\r姓名:  [原] 张三  [现] 李四"));
        QCOMPARE(data->Query_Temp()->AsString("Moder"), QStringLiteral("manager"));
    }

    void lists_data() { TestDb::AddEngineRows(); }
    void lists()
    {
        auto data = connect(TestDb::CurrentEngine());
        data->UserRegion = "0.001";
        QVERIFY(data->Exec("insert into dept_info (dept_code, dept_name) values ('0.001.001', '华东区')"));
        QVERIFY(data->Exec("insert into dept_info (dept_code, dept_name) values ('0.001.001.001', '上海')"));
        const QStringList regions = data->GetListItems(-1).split("\r\n");
        QVERIFY(regions.size() >= 3);
        QVERIFY(regions.contains("  华东区"));
        QVERIFY(regions.contains("    上海"));
        QCOMPARE(data->TextToCode(-1, "    上海"), QStringLiteral("0.001.001.001"));
        QCOMPARE(data->CodeToText(-1, "0.001.001"), QStringLiteral("  华东区"));
        QCOMPARE(data->RegionDisplayName("0.001.001.001"), QStringLiteral("华东区-上海"));
        QCOMPARE(data->TextToCode(-5, "没有这个组"), QStringLiteral("没有这个组"));
        QCOMPARE(data->GetListItems(-9).split("\r\n").size(), 16);
        QCOMPARE(data->TextToCode(-9, "黄色"), QStringLiteral("16"));
        const QStringList titles = data->GetListItems(-8).split("\r\n");
        QCOMPARE(titles.first(), QStringLiteral("地区列表"));
        QCOMPARE(data->GetListValues(-8).split("\r\n").at(9), QStringLiteral("-10"));
        QVERIFY(data->GetListItems(-10).isEmpty());
        // the cache is kept until a reload is asked
        QVERIFY(data->Exec("insert into dept_info (dept_code, dept_name) values ('0.001.002', '华南区')"));
        QVERIFY(!data->GetListItems(-1).contains("华南区"));
        data->LoadList(-1, true);
        QVERIFY(data->GetListItems(-1).contains("华南区"));
    }

    void settings_data() { TestDb::AddEngineRows(); }
    void settings()
    {
        auto data = connect(TestDb::CurrentEngine());
        QVERIFY(data->Exec("update t_parameter set CheckRepeated='1'"));
        data->LoadSettings();
        const QString converted = "t_familymember=0,cm_name=1,cm_cardno=0,cm_tel=0,cm_address=0,cm_identity=0";
        QCOMPARE(data->Settings.CheckRepeated, converted);
        QCOMPARE(data->OpenScalar("select CheckRepeated from t_parameter").toString(), converted);
        QCOMPARE(data->Settings.CheckRepeatedList.size(), 6);
        QVERIFY(!data->Settings.CalcByScore);
        QCOMPARE(data->Settings.ScoreField, QStringLiteral("cm_sum"));
        QVERIFY(data->SetOption("PointScheme", "prize"));
        QVERIFY(data->SetOption("PointScheme", "network"));
        QCOMPARE(data->Option("pointscheme"), QStringLiteral("network"));
        QCOMPARE(data->Option("missing", "x"), QStringLiteral("x"));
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

    void unreachableServer()
    {
        TQData data;
        QVERIFY(!data.Connect(TConnectionParams::Postgres("host=127.0.0.1 port=1 dbname=x user=x connect_timeout=2")));
        QVERIFY(data.LastError().contains("PostgreSQL"));
    }
};

QTEST_GUILESS_MAIN(TestQData)
#include "tst_qdata.moc"
