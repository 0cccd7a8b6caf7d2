/*
 * Runs the analyze command end to end on each engine's installed database and checks its exit
 * code, standard output, standard error, CSV file and system-log export entries. Every test first
 * calls database(), which loads the fixture rows and adds a restricted clerk, and then runs the
 * command through cli(). initTestCase has to run before any test, because it isolates the home
 * directory, sends the log to a temporary file and registers the command. The tests expect exit
 * code 0 on success, 2 for a rejected argument and 3 for a missing right.
 */
#include "AnalysisRows.h"
#include "CliAnalyzeCommand.h"
#include "TestCli.h"
#include "TestDb.h"
#include "core/Log.h"
#include "core/PasswordHash.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Puts "analyze" in front of the given arguments, so each test passes only the options, and logs
// in as the given user.
TestDb::TCliResult cli(const TConnectionParams& params, const QStringList& arguments,
                       const QString& user = QStringLiteral("manager"))
{
    // Only the literal "manager" gets "secret"; every other user name, the clerk included, sends
    // "pw", which is the password database() hashes for the clerk.
    return TestDb::RunCli(params, QStringList{QStringLiteral("analyze")} + arguments, user,
                          user == QLatin1String("manager") ? QStringLiteral("secret") : QStringLiteral("pw"));
}

// The analysis database: the rows of the fixture and a clerk who may see the
// customers 0010002 … 0010003 only.
TConnectionParams database()
{
    // The engine comes from the current data row, so the same test body runs once per engine added
    // by AddEngineRows.
    const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
    QSqlDatabase db = TestDb::Connect(params);
    QSqlQuery q(db);
    // Each fixture statement runs on its own and a failure only warns, so a broken fixture shows
    // up later as mismatched output.
    for (const char* sql : AnalysisRows::kRows)
        if (!q.exec(QString::fromUtf8(sql)))
            qWarning() << q.lastError().text();
    // The clerk's title group gets only the customer and sales query rights; the export rights are
    // granted later, in outIsAnExport.
    q.exec("insert into titlegroup_info (titlegroup_name) values ('店员')");
    for (const char* right : {"SYS.QUE.CM", "SYS.QUE.GM"})
        q.exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select titlegroup_code, '%1' "
                              "from titlegroup_info where titlegroup_name='店员'")
                   .arg(right));
    // The insert selects from titlegroup_info so that the clerk takes the group's generated code;
    // pid1 and pid2 carry the customer range named in the comment above.
    q.prepare("insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode, pid1, pid2) "
              "select 'clerk', '店员', ?, '0.001', titlegroup_code, '0010002', '0010004' from titlegroup_info "
              "where titlegroup_name='店员'");
    // The hash is made from "pw", the password cli() sends for any user other than manager.
    q.addBindValue(PasswordHash::Make("pw", 1000));
    if (!q.exec())
        qWarning() << q.lastError().text();
    return params;
}

}  // namespace

// `norvale-cli analyze`: the grouped counts and sums of the analysis page.
class TestCliAnalyze : public QObject {
    Q_OBJECT

private slots:
    // This must run before every test: the home directory is isolated before anything can write
    // settings, and the command is registered before RunCli looks it up.
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/cli.log");
        TCliAnalyzeCommand::Register();
    }

    // The same table on both engines: printed, pivoted, written as CSV.
    void printsPivotsWrites_data() { TestDb::AddEngineRows(); }
    void printsPivotsWrites()
    {
        const TConnectionParams params = database();
        // --by takes display names separated by commas; the subtotal row adds up each numeric
        // column, for example count 1+2+1=4 and money 30+150+20=200.
        TestDb::TCliResult r = cli(params, {"--section", "客户分析", "--by", "性别,客户类型"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QString("性别\t客户类型\t数量\t累计金额\t累计积分\n"
                                "女\tVIP\t1\t30\t3\n"
                                "男\tVIP\t2\t150\t15\n"
                                "男\t普通\t1\t20\t2\n"
                                "小计\t\t4\t200\t20\n"));
        // The title on standard error lists the grouping fields in reverse, then the section: --by
        // "性别,客户类型" gives "客户类型 性别 客户分析".
        QVERIFY2(r.Err.contains("客户类型 性别 客户分析"), qPrintable(r.Err));

        // With --from and --to, only the three months inside the range are grouped: quantity
        // 1+5+4=10 over 1+2+1=4 sales.
        r = cli(params, {"--section", "销售分析", "--by", "月", "--from", "2024-01-01", "--to", "2024-03-01"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QString("月\t销售数量\t次数\t实收金额\t应收款\t总金额\n"
                                "2024-01\t1\t1\t100\t0\t100\n"
                                "2024-02\t5\t2\t450\t50\t500\n"
                                "2024-03\t4\t1\t400\t0\t400\n"
                                "小计\t10\t4\t950\t50\t1000\n"));

        // --pivot is row:column:data in display names; the heading cell joins the column and row
        // fields with '|', and 小计 sums each column, VIP being 2+1=3.
        r = cli(params, {"--section", "客户分析", "--by", "性别,客户类型", "--pivot", "性别:客户类型:数量"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The pivot sorts its headings by the collation (pinyin for Chinese).
        QCOMPARE(r.Out, QString("客户类型|性别\t普通\tVIP\n"
                                "男\t1\t2\n"
                                "女\t\t1\n"
                                "小计\t1\t3\n"));

        QTemporaryDir dir;
        const QString file = dir.filePath("analysis.csv");
        // With --out, the table goes to the file and standard output stays empty.
        r = cli(params, {"--section", "客户分析", "--by", "性别", "--out", file});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY(r.Out.isEmpty());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file's first three bytes come before the heading and are dropped before comparing;
        // lines end in CRLF, there is no 小计 row, and the men's row merges VIP and 普通 (150+20=170).
        QCOMPARE(QString::fromUtf8(f.readAll().mid(3)),
                 QString("性别,数量,累计金额,累计积分\r\n女,1,30,3\r\n男,3,170,17\r\n"));
    }

    // The clerk's customer restriction narrows the counts.
    void scopeApplies_data() { TestDb::AddEngineRows(); }
    void scopeApplies()
    {
        const TConnectionParams params = database();
        // The clerk's range leaves one woman and one man, so the totals fall to 2 customers, 80
        // and 8.
        TestDb::TCliResult r = cli(params, {"--section", "客户分析", "--by", "性别"}, "clerk");
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QString("性别\t数量\t累计金额\t累计积分\n女\t1\t30\t3\n男\t1\t50\t5\n小计\t2\t80\t8\n"));
        // Inside the clerk's range, the whole year holds only 2 of the sales, 7 items worth 700 in
        // total.
        r = cli(params, {"--section", "销售分析", "--by", "年", "--from", "2024-01-01", "--to", "2024-12-31"}, "clerk");
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QString("年\t销售数量\t次数\t实收金额\t应收款\t总金额\n2024\t7\t2\t700\t0\t700\n"
                                "小计\t7\t2\t700\t0\t700\n"));
    }

    void scheme_data() { TestDb::AddEngineRows(); }
    // A saved scheme supplies the grouping, heading, aggregate and condition in place of --by:
    // DisplayName gives the 性别 heading, AnalyzeField the 人数 column, and Condition keeps only the
    // VIP rows (1 woman, 2 men).
    void scheme()
    {
        const TConnectionParams params = database();
        {
            // The inner block closes this query and connection before the command runs.
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            QVERIFY(q.exec("insert into AnalyzeProject (AnalyzeName, TableName, ColumnName, DisplayName, AnalyzeField, "
                           "Condition) values ('VIP 性别', 'cm', 'cm_sex', 'cm_sex as 性别', 'count(*) as 人数', "
                           "'cm_type=''VIP''')"));
        }
        TestDb::TCliResult r = cli(params, {"--section", "综合分析", "--scheme", "VIP 性别"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QString("性别\t人数\n女\t1\n男\t2\n小计\t3\n"));
        // An unknown scheme is exit code 2, and the message lists the existing scheme names, here
        // 'VIP 性别'.
        r = cli(params, {"--section", "综合分析", "--scheme", "无此方案"});
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains("VIP 性别"), qPrintable(r.Err));
    }

    // The list's condition, built from fields, operators and values, narrows the analysis.
    void conditionApplies_data() { TestDb::AddEngineRows(); }
    void conditionApplies()
    {
        const TConnectionParams params = database();
        // --field and --value narrow the customers to the VIP rows, giving the same totals as the
        // VIP rows of the first test: 1+2=3 customers and 30+150=180.
        TestDb::TCliResult r = cli(params, {"--section", "客户分析", "--by", "性别", "--field", "客户类型", "--value", "VIP"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QString("性别\t数量\t累计金额\t累计积分\n女\t1\t30\t3\n男\t2\t150\t15\n小计\t3\t180\t18\n"));
        // A field name the section does not offer is rejected with code 2.
        r = cli(params, {"--section", "客户分析", "--by", "性别", "--field", "no_such_field", "--value", "1"});
        QCOMPARE(r.Code, 2);
    }

    // A result written to a file is an export of the analysed table: refused without
    // its export right, with nothing written and nothing logged; allowed with it, and
    // entered in the system log.
    void outIsAnExport_data()
    {
        // table is the suffix of the SYS.EXCEL right that the command demands, written in upper
        // case, and title is the text that the log entry quotes; each engine gets one customer row
        // and one pivoted sales row.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("title");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " customers") << engine << QStringList{"--section", "客户分析", "--by", "性别"} << "cm"
                                            << "性别 客户分析";
            QTest::newRow(e + " sales pivoted")
                << engine
                << QStringList{"--section", "销售分析", "--by", "年,月", "--from", "2024-01-01", "--to", "2024-12-31",
                               "--pivot", "年:月:实收金额"}
                << "gm" << "月 年 销售分析";
        }
    }
    void outIsAnExport()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, table);
        QFETCH(QString, title);
        const TConnectionParams params = database();
        // Opens a fresh connection on each call and returns the export entries in insertion order
        // as "login|operation", so it sees what the command has written.
        const auto exports = [&params] {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            QStringList out;
            if (q.exec("select floginname, foperation from syslog where fopmode = 'opExport' order by id"))
                while (q.next())
                    out << q.value(0).toString() + '|' + q.value(1).toString();
            return out;
        };
        QTemporaryDir dir;
        const QString file = dir.filePath("result.csv");
        TestDb::TCliResult r = cli(params, arguments + QStringList{"--out", file}, "clerk");
        // Without the right the command stops with code 3 and the exact message naming the table,
        // before it creates the file or writes a log entry.
        QCOMPARE(r.Code, 3);
        QCOMPARE(r.Err, QStringLiteral("用户没有导出 %1 的权限。\n").arg(table));
        QVERIFY(!QFile::exists(file));
        QVERIFY(exports().isEmpty());
        // Printing the result is no export.
        r = cli(params, arguments, "clerk");
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY(exports().isEmpty());

        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            // Grants SYS.EXCEL.CM or SYS.EXCEL.GM, according to the data row, to the clerk's group
            // only.
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select titlegroup_code, "
                                          "'SYS.EXCEL.%1' from titlegroup_info where titlegroup_name='店员'")
                               .arg(table.toUpper())));
        }
        r = cli(params, arguments + QStringList{"--out", file}, "clerk");
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The count of written rows is the number of CRLF line ends less one for the heading; the
        // log entry has to carry this same count.
        const int rows = QString::fromUtf8(f.readAll()).count(QStringLiteral("\r\n")) - 1;
        QVERIFY(rows > 0);
        // Exactly one entry is expected, made by the clerk, with the title, the row count and the
        // file's absolute path.
        QCOMPARE(exports(), QStringList{QStringLiteral("clerk|导出[%1]数据%2条。文件：%3")
                                            .arg(title)
                                            .arg(rows)
                                            .arg(QFileInfo(file).absoluteFilePath())});
    }

    void refusals_data() { TestDb::AddEngineRows(); }
    // Each of the four calls is a refusal with code 2; the second passes a column name where a
    // display name is needed, and its message lists the display names.
    void refusals()
    {
        const TConnectionParams params = database();
        TestDb::TCliResult r = cli(params, {"--section", "无此分析", "--by", "性别"});
        QCOMPARE(r.Code, 2);
        r = cli(params, {"--section", "客户分析", "--by", "cm_sex"});
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains("没有这个分析项目") && r.Err.contains("性别"), qPrintable(r.Err));
        // Month 13 is not a valid date, so --from is rejected before anything runs.
        r = cli(params, {"--section", "销售分析", "--by", "月", "--from", "2024-13-01"});
        QCOMPARE(r.Code, 2);
        r = cli(params, {"--section", "客户分析", "--by", "性别", "--pivot", "性别:性别:数量"});
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains("错误：行列不能同时选中一个字段"), qPrintable(r.Err));
    }
};

QTEST_GUILESS_MAIN(TestCliAnalyze)
#include "tst_clianalyze.moc"
