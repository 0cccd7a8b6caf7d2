/*
 * Runs the pivot command end to end: it runs --sql, spreads the --cols values across columns,
 * groups --rows down the side, and either prints the sums of --data or writes them as CSV. kSales
 * is a five-row grouped result, so the totals can be worked out by hand. The tests check that SQL
 * text needs the administrator right, that writing a file needs the analysis export right and adds
 * a system-log entry, and which exit code each refusal gets: 2 for bad choices, 3 for missing
 * rights and 1 when the query or the pivot fails.
 */
#include "CliPivotCommand.h"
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

// A grouped result: sales by region and year; 华北 sold nothing in 2021.
const QString kSales = QStringLiteral(
    "select '华北' as region, 2019 as year, 5 as qty union all select '华东', 2020, 7 "
    "union all select '华北', 2020, 1 union all select '华东', 2021, 2 union all select '华北', 2019, 4");

// Same as the analyze helper, but puts "pivot" in front of the arguments; manager sends "secret"
// and every other user sends "pw".
TestDb::TCliResult cli(const TConnectionParams& params, const QStringList& arguments,
                       const QString& user = QStringLiteral("manager"))
{
    return TestDb::RunCli(params, QStringList{QStringLiteral("pivot")} + arguments, user,
                          user == QLatin1String("manager") ? QStringLiteral("secret") : QStringLiteral("pw"));
}

}  // namespace

// `norvale-cli pivot`: the pivot of a query's result, printed or written as CSV.
class TestCliPivot : public QObject {
    Q_OBJECT

private slots:
    // Registers the command before any RunCli call needs it.
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/cli.log");
        TCliPivotCommand::Register();
    }

    void printsAndWrites_data() { TestDb::AddEngineRows(); }
    void printsAndWrites()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // The two 华北 2019 rows add up to 5+4=9; a region with no row for a year gets an empty
        // cell, and 小计 sums each year: 9, 7+1=8, 2.
        TestDb::TCliResult r = cli(params, {"--sql", kSales, "--rows", "region", "--cols", "year", "--data", "qty"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QString("year|region\t2019\t2020\t2021\n"
                                "华北\t9\t1\t\n"
                                "华东\t\t7\t2\n"
                                "小计\t9\t8\t2\n"));

        QTemporaryDir dir;
        const QString file = dir.filePath("pivot.csv");
        // With the axes swapped, the rows are the three years, so standard error reports 3 written
        // rows and standard output stays empty.
        r = cli(params, {"--sql", kSales, "--rows", "year", "--cols", "region", "--data", "qty", "--out", file});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY(r.Out.isEmpty());
        QVERIFY2(r.Err.contains("已写入 3 行"), qPrintable(r.Err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // After the first three bytes are dropped, the CSV has no 小计 row and keeps the empty cells
        // as empty fields.
        QCOMPARE(QString::fromUtf8(f.readAll().mid(3)),
                 QString("region|year,华北,华东\r\n2019,9,\r\n2020,1,7\r\n2021,,2\r\n"));
    }

    // A pivot written to a file is an export: an administrator of the installation
    // (SYS.OTHER.ADM) prints it, but writes it only with the analysis export right, and
    // the file is entered in the system log.
    void outIsAnExport_data() { TestDb::AddEngineRows(); }
    // keeper holds the administrator right, which is enough to run SQL text, but at first lacks
    // SYS.ANALYZE.EXCEL.
    void outIsAnExport()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        QVERIFY(q.exec("insert into titlegroup_info (titlegroup_name) values ('系统维护')"));
        for (const char* right : {"SYS.QUE.CM", "SYS.OTHER.ADM"})
            QVERIFY(q.exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select "
                                          "titlegroup_code, '%1' from titlegroup_info where titlegroup_name='系统维护'")
                               .arg(right)));
        QVERIFY(q.prepare("insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode) "
                          "select 'keeper', '维护', ?, '0.001', titlegroup_code from titlegroup_info "
                          "where titlegroup_name='系统维护'"));
        q.addBindValue(PasswordHash::Make("pw", 1000));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // Re-runs the syslog query on the test's own connection every time it is called, so each
        // call sees the command's latest entries.
        const auto exports = [&q] {
            QStringList out;
            if (q.exec("select floginname, foperation from syslog where fopmode = 'opExport' order by id"))
                while (q.next())
                    out << q.value(0).toString() + '|' + q.value(1).toString();
            return out;
        };

        const QStringList good{"--sql", kSales, "--rows", "region", "--cols", "year", "--data", "qty"};
        QTemporaryDir dir;
        const QString file = dir.filePath("pivot.csv");
        TestDb::TCliResult r = cli(params, good, "keeper");
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The refused write leaves no file and no log entry.
        r = cli(params, good + QStringList{"--out", file}, "keeper");
        QCOMPARE(r.Code, 3);
        QCOMPARE(r.Err, QStringLiteral("用户没有导出分析结果的权限。\n"));
        QVERIFY(!QFile::exists(file));
        QVERIFY(exports().isEmpty());

        // After this grant, keeper's write succeeds; manager's write succeeds as well.
        QVERIFY(q.exec("insert into titlegroup_rights (titlegroup_code, rights_code) select titlegroup_code, "
                       "'SYS.ANALYZE.EXCEL' from titlegroup_info where titlegroup_name='系统维护'"));
        r = cli(params, good + QStringList{"--out", file}, "keeper");
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY(QFile::exists(file));
        r = cli(params, good + QStringList{"--out", file});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The logged count is the pivot's 2 rows (华北 and 华东), not the 5 source rows, and the two
        // entries appear in the order the writes happened.
        const QString logged = QStringLiteral("|导出[二维表格]数据2条。文件：") + QFileInfo(file).absoluteFilePath();
        QCOMPARE(exports(), (QStringList{"keeper" + logged, "manager" + logged}));
    }

    void refusals_data() { TestDb::AddEngineRows(); }
    void refusals()
    {
        // The clerk's group holds only SYS.QUE.CM, which is not enough to run SQL text.
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            QVERIFY(q.exec("insert into titlegroup_info (titlegroup_name) values ('只读')"));
            QVERIFY(q.exec("insert into titlegroup_rights (titlegroup_code, rights_code) select titlegroup_code, "
                           "'SYS.QUE.CM' from titlegroup_info where titlegroup_name='只读'"));
            QVERIFY(q.prepare("insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode) "
                              "select 'clerk', '店员', ?, '0.001', titlegroup_code from titlegroup_info "
                              "where titlegroup_name='只读'"));
            q.addBindValue(PasswordHash::Make("pw", 1000));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        const QStringList good{"--sql", kSales, "--rows", "region", "--cols", "year", "--data", "qty"};
        // SQL text is for administrators.
        TestDb::TCliResult r = cli(params, good, "clerk");
        // The refusal comes before the query runs, so nothing is printed.
        QCOMPARE(r.Code, 3);
        QVERIFY2(r.Err.contains("需要系统管理员权限"), qPrintable(r.Err));
        QVERIFY(r.Out.isEmpty());

        // Bad choices are exit code 2: the same field as row and column, or no data field.
        r = cli(params, {"--sql", kSales, "--rows", "region", "--cols", "region", "--data", "qty"});
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains("错误：行列不能同时选中一个字段"), qPrintable(r.Err));
        r = cli(params, {"--sql", kSales, "--rows", "region", "--cols", "year"});
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains("请选择数据字段"), qPrintable(r.Err));

        // A column missing from the query result fails only once the pivot is built, so it is code
        // 1, and the message names the missing field.
        r = cli(params, {"--sql", kSales, "--rows", "region", "--cols", "month", "--data", "qty"});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains("无法转置为二维表格") && r.Err.contains("month"), qPrintable(r.Err));

        // A query that fails is also code 1.
        r = cli(params, {"--sql", "select * from no_such_table", "--rows", "a", "--cols", "b", "--data", "c"});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains("查询失败"), qPrintable(r.Err));
    }
};

QTEST_GUILESS_MAIN(TestCliPivot)
#include "tst_clipivot.moc"
