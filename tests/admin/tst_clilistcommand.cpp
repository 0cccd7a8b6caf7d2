/*
 * Exercises the list, find and recompute commands as a region-bound clerk and as the manager on
 * each engine, using a fixture of two regions and three customers. Each case runs the command-line
 * tool through TestDb::RunCli and reads its tab-separated output through names(). Where it
 * matters, the case queries the database afterwards to show that hostile input changed nothing.
 * Together the cases check three rules: raw SQL text is refused for non-administrators, structured
 * conditions are checked against the table's data dictionary, and values are matched as literal
 * text inside the login's region scope.
 */
#include "TestCli.h"
#include "TestDb.h"

#include "admin/CliRunner.h"
#include "core/Log.h"
#include "core/PasswordHash.h"

#include <QBuffer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

using TResult = TestDb::TCliResult;

// Passes the login as the last two arguments of TestDb::RunCli, so the command list itself carries
// no login.
TResult cli(const TConnectionParams& params, const QString& user, const QString& password, const QStringList& command)
{
    return TestDb::RunCli(params, command, user, password);
}

// The names (column cm_name) of the rows of a list output.
QStringList names(const TResult& r)
{
    // A refused command prints no lines, which gives an empty list instead of a header lookup on
    // nothing.
    if (r.Lines().isEmpty())
        return {};
    const int column = r.Lines().first().split('\t').indexOf("cm_name");
    QStringList out;
    // Starts at 1 to skip the header line.
    for (int i = 1; i < r.Lines().size(); ++i)
        out << r.Lines().at(i).split('\t').value(column);
    // Sorting makes comparisons independent of the output's row order, while duplicates stay, as
    // in {"张三", "张三", "王%五"}.
    out.sort();
    return out;
}

}  // namespace

// Each test builds its own fixture through fixture(). Most run once per engine row from
// TestDb::AddEngineRows; the two hostile tests run once per engine and input.
class TestCliListCommand : public QObject {
    Q_OBJECT

    // Two regions, three customers, and a clerk who may see only the first region.
    TConnectionParams fixture(const QString& engine)
    {
        const TConnectionParams params = TestDb::InstalledDatabase(engine);
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        // C1 and C3 are in 0.001.001, the clerk's region. C2 has the same name 张三 but sits in
        // 0.001.002, so any 0.001.002 row in a clerk's output means the scope leaked. The third
        // name holds a literal % for the wildcard checks.
        const QStringList statements{
            "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.001', '0.001', '华东区')",
            "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002', '0.001', '华南区')",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_tel, fdelete) values "
            "('0.001.001', '0010101010001', '张三', 'C1', '13800000001', 0)",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_tel, fdelete) values "
            "('0.001.002', '0010101010002', '张三', 'C2', '13800000002', 0)",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_tel, fdelete) values "
            "('0.001.001', '0010101010003', '王%五', 'C3', '13800000003', 0)",
            "insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) values (50, '业务员', '0.001')",
            "insert into titlegroup_rights (titlegroup_code, rights_code) values (50, 'SYS.QUE.CM')",
        };
        // Failures only warn, so a missing fixture row shows up later as a wrong count rather than
        // stopping here.
        for (const QString& s : statements)
            if (!q.exec(s))
                qWarning("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
        // The clerk belongs to 0.001.001 and title group 50, whose only right is SYS.QUE.CM. The
        // password is a PasswordHash::Make of "pw", which is what the cli() calls log in with.
        q.prepare("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd, leadcus_code) "
                  "values ('clerk', '业务员甲', '0.001.001', 50, ?, '002')");
        q.addBindValue(PasswordHash::Make("pw", 1000));
        if (!q.exec())
            qWarning("clerk: %s", qPrintable(q.lastError().text()));
        return params;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // SQL text is for administrators only; anybody else is told so and gets no rows,
    // however the text plays with quotes and comments.
    void sqlTextForAdministratorsOnly_data() { TestDb::AddEngineRows(); }
    void sqlTextForAdministratorsOnly()
    {
        const TConnectionParams params = fixture(TestDb::CurrentEngine());
        // The first attempt is harmless SQL, so the refusal depends on the role and not on the
        // text. The others hide extra conditions in comments, a subquery, a union, or an ordering
        // subquery.
        const QList<QStringList> attempts{
            {"--where", "cm_cardno='C1'"},
            {"--where", "cm_name='x'/*'*/ or 1=1 or cm_name=/*'*/'x'"},
            {"--where", "exists(select 1 from emp_info where emp_code='manager' and emp_pwd like 'a%')"},
            {"--where", "1=0 union select * from cm"},
            {"--order", "cm_name"},
            {"--order", "(select count(*) from cm where cm_areaname='0.001.002')"},
        };
        // Every attempt must exit 1, print no line, and give the administrators-only message.
        for (const QStringList& attempt : attempts) {
            const TResult r = cli(params, "clerk", "pw", QStringList{"list"} + attempt);
            QCOMPARE(r.Code, 1);
            QVERIFY(r.Lines().isEmpty());
            QVERIFY2(r.Err.contains("只有系统管理员"), qPrintable(r.Err));
        }
        const TResult r = cli(params, "manager", "secret", {"list", "--sub-regions", "--order", "cm_cardno desc"});
        QCOMPARE(r.Code, 0);
        QVERIFY(r.Lines().value(1).contains("C3"));
    }

    // Everybody filters with fields, operators and values and sorts by fields.
    void structuredFilter_data() { TestDb::AddEngineRows(); }
    void structuredFilter()
    {
        const TConnectionParams params = fixture(TestDb::CurrentEngine());
        TResult r = cli(params, "clerk", "pw", {"list", "--field", "cm_name", "--value", "张三"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"张三"});  // the other 张三 is outside the clerk's region

        // If % acted as a wildcard with 包含, both in-region names would match; only 王%五 does, so
        // the value is literal.
        r = cli(params, "clerk", "pw", {"list", "--field", "cm_name", "--op", "包含", "--value", "%"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"王%五"});

        // Conditions are joined with AND, each --op and --value belonging to the --field before it.
        r = cli(params, "clerk", "pw",
                {"list", "--field", "cm_tel", "--op", "开始于", "--value", "138", "--field", "cm_cardno", "--op", "<>",
                 "--value", "C1", "--field", "cm_name", "--op", "不为空"});
        // Every telephone starts with 138 and both names are non-empty, so cm_cardno <> C1 is the
        // only condition that drops an in-region row, leaving C3.
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"王%五"});

        // Both in-region telephones contain 1380, giving the header plus two rows. The
        // cm_cardno:desc sort puts C3 before C1.
        r = cli(params, "clerk", "pw", {"list", "--field", "cm_tel", "--op", "like", "--value", "1380", "--sort", "cm_cardno:desc"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Lines().size(), 3);
        QVERIFY(r.Lines().at(1).contains("C3"));
        QVERIFY(r.Lines().at(2).contains("C1"));

        // Each entry pairs arguments with a fragment of the expected error. The cases are: names
        // outside the data dictionary (another table's column or SQL disguised as a field); an
        // operator that is not a known form; --field without --value; --value before any --field,
        // or twice for one field; and sort keys carrying statements, subqueries or trailing text
        // after the direction.
        const QList<QPair<QStringList, QString>> refused{
            {{"--field", "emp_pwd", "--value", "x"}, "不在这张表的数据字典中"},
            {{"--field", "cm_name) or (1=1", "--value", "x"}, "不在这张表的数据字典中"},
            {{"--field", "cm_name", "--op", "= 'x' or 1=1 or cm_name", "--value", "x"}, "不认识的比较方式"},
            {{"--field", "cm_name"}, "缺少 --value"},
            {{"--value", "x"}, "--field 之后"},
            {{"--field", "cm_name", "--value", "x", "--value", "y"}, "--field 之后"},
            {{"--sort", "cm_name; delete from cm"}, "不在这张表的数据字典中"},
            {{"--sort", "cm_name:desc; delete from cm"}, "排序方向"},
            {{"--sort", "(select 1)"}, "不在这张表的数据字典中"},
        };
        // Every refusal exits 1 and prints no output lines.
        for (const auto& attempt : refused) {
            r = cli(params, "clerk", "pw", QStringList{"list"} + attempt.first);
            QCOMPARE(r.Code, 1);
            QVERIFY(r.Lines().isEmpty());
            QVERIFY2(r.Err.contains(attempt.second), qPrintable(attempt.first.join(' ') + ": " + r.Err));
        }

        // find takes the same conditions on top of its lookups.
        r = cli(params, "clerk", "pw", {"find", "--name", "张三", "--whole-db", "--field", "cm_tel", "--value", "13800000001"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"张三"});
        // 13800000002 belongs to the 张三 outside the clerk's region, so even --whole-db returns
        // nothing.
        r = cli(params, "clerk", "pw", {"find", "--name", "张三", "--whole-db", "--field", "cm_tel", "--value", "13800000002"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{});
    }

    // Hostile text as a value of --value and of find: no row beyond the clerk's region,
    // nothing changed.
    void hostileValues_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("value");
        // The payloads cover breaking out of quotes, comments, stacked statements, a union,
        // subqueries, and a condition on the other region's code. They also include a backslash
        // before a quote, quote look-alikes written as Unicode escapes, and bare LIKE wildcards _
        // and %.
        const QStringList values{
            "x' or '1'='1",
            "x' or 1=1 --",
            "x'/**/or/**/'1'='1",
            "x'; delete from cm; --",
            "x'; update emp_info set emp_pwd=''; --",
            "x' union select * from cm --",
            "x' or (select count(*) from emp_info where emp_code='manager')>0 or 'a'='b",
            "x' or cm_areaname='0.001.002' or 'a'='b",
            "\\' or 1=1 --",
            QString::fromUtf8("x\u2019 or \u20181\u2019=\u20181"),
            QString::fromUtf8("x\uff07 or 1=1 --"),
            "_",
            "%' or '%'='",
        };
        // Rows are built by hand, not with AddEngineRows, because every engine is crossed with
        // every value. Each row is named by engine and 1-based index.
        for (const QString& engine : TestDb::Engines())
            for (int i = 0; i < values.size(); ++i)
                QTest::newRow(qPrintable(engine + ": " + QString::number(i + 1))) << engine << values.at(i);
    }
    void hostileValues()
    {
        QFETCH(QString, engine);
        QFETCH(QString, value);
        const TConnectionParams params = fixture(engine);
        const auto inRegion = [](const TResult& r) {
            for (int i = 1; i < r.Lines().size(); ++i)
                if (r.Lines().at(i).contains("0.001.002"))
                    return false;
            return true;
        };
        // No customer name equals or contains the value, so each operator returns 0 rows. The
        // exception is 不等于, where both in-region names differ from the value and give 2. Exit 0
        // shows the value was taken as data, not refused.
        for (const char* op : {"=", "包含", "开始于", "不等于"}) {
            const TResult r = cli(params, "clerk", "pw", {"list", "--field", "cm_name", "--op", QString::fromUtf8(op), "--value", value});
            QVERIFY2(r.Code == 0, qPrintable(QString::fromUtf8(op) + ": " + r.Err));
            QVERIFY(inRegion(r));
            QCOMPARE(names(r).size(), QString::fromUtf8(op) == "不等于" ? 2 : 0);
        }
        // The three find forms are name across the whole database, telephone as fuzzy prefix, and
        // card number; none may match.
        for (const QStringList& find : {QStringList{"--name", value, "--whole-db"}, QStringList{"--tel", value, "--fuzzy", "--prefix"},
                                        QStringList{"--card", value}}) {
            const TResult r = cli(params, "clerk", "pw", QStringList{"find"} + find);
            QVERIFY2(r.Code == 0, qPrintable(r.Err));
            QVERIFY(inRegion(r));
            QCOMPARE(names(r), QStringList{});
        }
        // Afterwards the database must still hold all three customers, one of them in 0.001.002,
        // and no employee with a null or empty password. This shows neither the delete nor the
        // update payload ran.
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        QVERIFY(q.exec("select count(*), sum(case when cm_areaname='0.001.002' then 1 else 0 end) from cm") && q.next());
        QCOMPARE(q.value(0).toInt(), 3);
        QCOMPARE(q.value(1).toInt(), 1);
        QVERIFY(q.exec("select count(*) from emp_info where emp_pwd is null or emp_pwd=''") && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // A clerk without the family member's query right finds customers by their own
    // telephones only: a telephone only a family member has finds nobody, without an error.
    void findWithoutFamilyRight_data() { TestDb::AddEngineRows(); }
    void findWithoutFamilyRight()
    {
        const TConnectionParams params = fixture(TestDb::CurrentEngine());
        {
            // The block releases its query and connection handles before the CLI calls.
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            // Gives customer 0010101010001 a family member whose two numbers appear on no customer
            // row.
            QVERIFY(q.exec("insert into t_familymember (fcm_areaname, fcm_id, fname, ftel, fmobile) values "
                           "('0.001.001', '0010101010001', '张小三', '13900000009', '13900000008')"));
        }
        // Each family number is tried exactly and as a fuzzy prefix. The clerk must get exit 0, an
        // empty error stream and no rows every time.
        for (const QString& tel : {QStringLiteral("13900000009"), QStringLiteral("13900000008")}) {
            for (const QStringList& mode : {QStringList{}, QStringList{"--prefix", "--fuzzy"}}) {
                TResult r = cli(params, "clerk", "pw", QStringList{"find", "--tel", tel, "--whole-db"} + mode);
                QVERIFY2(r.Code == 0, qPrintable(r.Err));
                QCOMPARE(r.Err, QString());
                QCOMPARE(names(r), QStringList{});
                // The administrator finds the customer through his family member.
                r = cli(params, "manager", "secret", QStringList{"find", "--tel", tel, "--whole-db"} + mode);
                QVERIFY2(r.Code == 0, qPrintable(r.Err));
                QCOMPARE(names(r), QStringList{"张三"});
            }
        }
        // The clerk's search by the customer's own telephone still returns that customer's row
        // with its id.
        const TResult r = cli(params, "clerk", "pw", {"find", "--tel", "13800000001", "--whole-db"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(names(r), QStringList{"张三"});
        QVERIFY(r.Lines().value(1).contains("0010101010001"));
    }

    void listAndFind_data() { TestDb::AddEngineRows(); }
    void listAndFind()
    {
        const TConnectionParams params = fixture(TestDb::CurrentEngine());

        // The manager with --sub-regions sees all three customers, and the header starts with
        // cm_id.
        TResult r = cli(params, "manager", "secret", {"list", "--sub-regions"});
        QCOMPARE(r.Code, 0);
        QVERIFY(r.Lines().value(0).startsWith("cm_id\t"));
        QCOMPARE(names(r), (QStringList{"张三", "张三", "王%五"}));

        // The manager may combine --region with raw --where; C3 is in 0.001.001.
        r = cli(params, "manager", "secret", {"list", "--region", "0.001.001", "--where", "cm_cardno='C3'"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"王%五"});

        // The union form of quick find keeps the clerk inside the scope of the login.
        r = cli(params, "clerk", "pw", {"find", "--name", "张三", "--whole-db"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"张三"});
        QVERIFY(r.Lines().value(1).contains("0.001.001"));

        // "%" typed by the user is a literal character, also in the fuzzy form (which needs 精确查询 off).
        r = cli(params, "manager", "secret", {"find", "--name", "%", "--fuzzy", "--prefix"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"王%五"});

        // A hostile telephone from the manager is matched as text: exit 0 and no rows.
        r = cli(params, "manager", "secret", {"find", "--tel", "x'; delete from cm; --"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{});

        // Raw --where from a clerk exits 1 even when it only tries to unbalance parentheses.
        r = cli(params, "clerk", "pw", {"list", "--where", "1=1) or (1=1"});
        QCOMPARE(r.Code, 1);
        QVERIFY(r.Lines().isEmpty());

        // find with no lookup at all exits 1 with the message checked below.
        r = cli(params, "manager", "secret", {"find"});
        QCOMPARE(r.Code, 1);
        QVERIFY(r.Err.contains("请填写查询条件。"));

        // recompute: the same recomputation as 重新统计, for administrators only.
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            // One purchase for customer 0010101010001, with fmoney 100 and fscore 10, gives
            // recompute something to total.
            QVERIFY(q.exec("insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fprice, fmoney, fgetmoney, fscore) "
                           "values ('0.001.001', '0010101010001', '2024-01-05', 'x', 1, 100, 100, 100, 10)"));
        }
        // The clerk's recompute exits 3 and the manager's exits 0.
        r = cli(params, "clerk", "pw", {"recompute", "--region", "0.001.001"});
        QCOMPARE(r.Code, 3);
        r = cli(params, "manager", "secret", {"recompute", "--region", "0.001.001"});
        QCOMPARE(r.Code, 0);
        QVERIFY(r.Lines().value(0).startsWith("统计成功。"));
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            // After recompute, cm_sum is 100 and cm_score is 10, matching the single gm row
            // inserted above.
            QVERIFY(q.exec("select cm_sum, cm_score from cm where cm_id='0010101010001'") && q.next());
            QCOMPARE(q.value(0).toDouble(), 100.0);
            QCOMPARE(q.value(1).toDouble(), 10.0);
        }

        // The engine is part of the file name, so different engine rows write different files.
        // With --out the output is comma-separated with the same header.
        const QString csv = TestDb::TempDir() + "/list-" + TestDb::CurrentEngine() + ".csv";
        r = cli(params, "manager", "secret", {"list", "--sub-regions", "--out", csv});
        QCOMPARE(r.Code, 0);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains("cm_id,cm_name"));
        QVERIFY(text.contains("王%五"));
    }

    // The customer list's display order is metadata: an entry reaches the list's SQL
    // only as a column of cm (any case, with or without the "cm." owner); anything else
    // is left out with a line in the daily log, and the list still runs for a clerk.
    void hostileDisplayOrder_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("accepted");
        // Each item becomes the middle entry of the display order. Only plain cm column names, in
        // any case or with the cm. owner, are marked true; subqueries, aliases, trailing
        // statements or comments, quoted or bracketed names, expressions, unknown columns and
        // other tables' columns are false.
        const QList<QPair<QString, bool>> items{
            {"(select emp_pwd from emp_info limit 1)", false},
            {"(select emp_pwd from emp_info order by id limit 1) as cm_tel", false},
            {"cm_tel;delete from cm", false},
            {"cm_tel -- comment", false},
            {"cm_tel/**/", false},
            {"\"cm_tel\"", false},
            {"cm_tel' or '1'='1", false},
            {"[cm_tel]", false},
            {"upper(cm_name)", false},
            {"cm_tel||emp_pwd", false},
            {"no_such_column", false},
            {"emp_pwd", false},
            {"emp_info.emp_pwd", false},
            {"gm.fqty", false},
            {"cm_tel", true},
            {"CM_TEL", true},
            {"Cm_Tel", true},
            {"cm.Cm_tel", true},
        };
        // Rows cross every engine with every item and are named by engine and item text.
        for (const QString& engine : TestDb::Engines())
            for (const auto& [item, accepted] : items)
                QTest::newRow(qPrintable(engine + ": " + item)) << engine << item << accepted;
    }
    void hostileDisplayOrder()
    {
        QFETCH(QString, engine);
        QFETCH(QString, item);
        QFETCH(bool, accepted);
        // The log is removed first, so the check at the end sees only this row's lines.
        const QString log = TestDb::TempDir() + "/hostile-display.log";
        QFile::remove(log);
        Log::SetDailyLogFile(log);
        const TConnectionParams params = fixture(engine);
        QStringList hashes;
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            // Both orders are CRLF-separated lists. The display order puts the item between
            // cm_name and cm_id, so what happens to the item decides the second header column.
            q.prepare("update tableinfo set inputorder=?, displayorder=? where tablename='cm'");
            q.addBindValue(QString("cm_id\r\ncm_name\r\ncm_tel"));
            q.addBindValue("cm_name\r\n" + item + "\r\ncm_id");
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            // Collects every stored password hash, and none may appear in the clerk's output. The
            // fixture's clerk guarantees at least one hash.
            QVERIFY(q.exec("select emp_pwd from emp_info where emp_pwd is not null and emp_pwd<>''"));
            while (q.next())
                hashes << q.value(0).toString();
        }
        QVERIFY(!hashes.isEmpty());
        // Whatever the item, the list must run and show the two in-region customers.
        const TResult r = cli(params, "clerk", "pw", {"list"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(names(r), QStringList({"张三", "王%五"}));
        for (const QString& hash : std::as_const(hashes))
            QVERIFY2(!r.Out.contains(hash), qPrintable(r.Out.left(300)));
        // The second header column is cm_tel when the item was kept and cm_id when it was skipped.
        // It is compared in lowercase because the accepted spellings differ in case.
        const QStringList header = r.Lines().value(0).split('\t');
        QCOMPARE(header.value(0), QString("cm_name"));
        QCOMPARE(header.value(1).toLower(), QString(accepted ? "cm_tel" : "cm_id"));
        if (accepted)
            QCOMPARE(header.value(2).toLower(), QString("cm_id"));
        QFile f(log);
        const QString logged = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        // A skip line with the trimmed item must be logged exactly when the item was refused,
        // matched without regard to case.
        QCOMPARE(logged.contains("已跳过：" + item.trimmed(), Qt::CaseInsensitive), !accepted);
        // Clears the daily log file so later rows and tests do not write into this one.
        Log::SetDailyLogFile(QString());
    }
};

QTEST_GUILESS_MAIN(TestCliListCommand)
#include "tst_clilistcommand.moc"
