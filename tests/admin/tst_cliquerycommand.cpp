/*
 * Tests the query command of the command-line runner against a small fixture, once per engine.
 * Each test builds the fixture, runs the command as the limited clerk or as the administrator
 * through TestDb::RunCli, and checks the exit code and the output lines. The cli helper only
 * reorders its arguments for RunCli. The names helper pulls the customer-name column out of a
 * tab-separated listing and sorts it, so rows can be compared in any order. Exit 0 means success,
 * 1 a failure such as an unknown scheme or a missing right, and 2 a wrong use of the command.
 */
#include "TestCli.h"
#include "TestDb.h"

#include "admin/CliRunner.h"
#include "core/PasswordHash.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

using TResult = TestDb::TCliResult;

TResult cli(const TConnectionParams& params, const QString& user, const QString& password, const QStringList& command)
{
    // Puts the user and password before the command at the call sites so each call reads as who
    // runs what; RunCli takes them after the command.
    return TestDb::RunCli(params, command, user, password);
}

// The cm_name column of a list output, sorted.
QStringList names(const QStringList& lines)
{
    if (lines.isEmpty())
        return {};
    // The first line is the header. If it has no cm_name column, indexOf gives -1 and value(-1)
    // yields an empty string for every row instead of failing.
    const int column = lines.first().split('\t').indexOf("cm_name");
    QStringList out;
    // Starts at 1 to skip the header. For example, a header of cm_id and cm_name with a row of x
    // and A yields A.
    for (int i = 1; i < lines.size(); ++i)
        out << lines.at(i).split('\t').value(column);
    out.sort();
    return out;
}

}  // namespace

class TestCliQueryCommand : public QObject {
    Q_OBJECT

    // Two regions, four customers (one deleted), a public scheme of the administrator,
    // a clerk's scheme with a parameter, and the clerk, who sees his region alone.
    TConnectionParams fixture(const QString& engine)
    {
        const TConnectionParams params = TestDb::InstalledDatabase(engine);
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        // Region 0.001.001 holds three customers, one of them marked deleted, and 0.001.002 holds
        // one. The administrator's scheme (usercode 0.001) matches names by their first character,
        // which fits the deleted one and the one in the other region too. The clerk's scheme has
        // one placeholder, (1). Group 50 holds the query right only.
        const QStringList statements{
            "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.001', '0.001', '华东区')",
            "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002', '0.001', '华南区')",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.001', '0010101010001', '张三', '1', 0)",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.001', '0010101010002', '李四', '2', 0)",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.001', '0010101010003', '张五', '3', 1)",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.002', '0010101010004', '张六', '4', 0)",
            "insert into querydescription (name, condition, remark, usercode) values "
            "('姓张', 'cm_name like ''张%''', '', '0.001')",
            "insert into querydescription (name, condition, remark, usercode) values "
            "('名为※※', 'cm_name=''(1)''', '', 'clerk')",
            "insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) values (50, '业务员', '0.001')",
            "insert into titlegroup_rights (titlegroup_code, rights_code) values (50, 'SYS.QUE.CM')",
        };
        // fixture returns a value, so QVERIFY, which returns from the function, cannot be used; a
        // failed statement is only logged and the tests then fail on their own checks.
        for (const QString& s : statements)
            if (!q.exec(s))
                qWarning("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
        // The clerk belongs to region 0.001.001 and group 50, and his password is stored hashed.
        q.prepare("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd, leadcus_code) "
                  "values ('clerk', '业务员甲', '0.001.001', 50, ?, '002')");
        q.addBindValue(PasswordHash::Make("pw", 1000));
        if (!q.exec())
            qWarning("clerk: %s", qPrintable(q.lastError().text()));
        return params;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // The scheme runs in the user's scope: the clerk sees his region, the administrator all.
    void listInScope_data() { TestDb::AddEngineRows(); }
    void listInScope()
    {
        const TConnectionParams params = fixture(TestDb::CurrentEngine());
        // The scheme matches three customers. One is deleted and one lies in the other region, so
        // the clerk gets a single name.
        TResult r = cli(params, "clerk", "pw", {"query", "--scheme", "姓张"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r.Lines()), QStringList{"张三"});
        // The administrator sees both regions, so the same scheme counts 2, since the deleted
        // customer is still left out.
        r = cli(params, "manager", "secret", {"query", "--scheme", "姓张", "--count"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Lines(), QStringList{"2"});
        r = cli(params, "clerk", "pw", {"query", "--scheme", "姓张", "--count"});
        QCOMPARE(r.Lines(), QStringList{"1"});
    }

    // Parameters of a non-administrator are values: hostile ones find nobody and change nothing.
    void parameters_data() { TestDb::AddEngineRows(); }
    void parameters()
    {
        const TConnectionParams params = fixture(TestDb::CurrentEngine());
        // The parameter fills the placeholder as a value, so the clerk's scheme finds the one
        // undeleted customer of that name in his region.
        TResult r = cli(params, "clerk", "pw", {"query", "--scheme", "名为※※", "--params", "李四", "--count"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Lines(), QStringList{"1"});
        // Each of these texts would change the condition if it were pasted into it. Each must
        // still count as one plain name: exit 0 and a count of 0.
        for (const QString& hostile : {QString("\"x' or '1'='1\""), QString("\"1) or (1=1\""), QString("\"'; delete from cm; --\""),
                                       QString("--"), QString(";")}) {
            r = cli(params, "clerk", "pw", {"query", "--scheme", "名为※※", "--params", hostile, "--count"});
            QCOMPARE(r.Code, 0);
            QCOMPARE(r.Lines(), QStringList{"0"});
        }
        // Two values for a scheme with one placeholder is a usage error (exit 2), and so is giving
        // no value at all.
        r = cli(params, "clerk", "pw", {"query", "--scheme", "名为※※", "--params", "李四,张三"});
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains("参数个数不正确。"), qPrintable(r.Err));
        r = cli(params, "clerk", "pw", {"query", "--scheme", "名为※※"});
        QCOMPARE(r.Code, 2);
        // An unknown scheme name is a failure while working (exit 1), not a usage error.
        r = cli(params, "manager", "secret", {"query", "--scheme", "没有的方案", "--count"});
        QCOMPARE(r.Code, 1);
        QVERIFY(r.Err.contains("没有查询方案"));
        r = cli(params, "manager", "secret", {"query", "--scheme", "姓张"});
        QCOMPARE(names(r.Lines()), (QStringList{"张三", "张六"}));
        // A separate connection confirms that all four fixture rows, the deleted one included, are
        // still in the table after the hostile runs.
        QSqlQuery q(TestDb::Connect(params));
        QVERIFY(q.exec("select count(*) from cm") && q.next());
        QCOMPARE(q.value(0).toInt(), 4);
    }

    // --out writes through the export path: it needs the export right.
    void out_data() { TestDb::AddEngineRows(); }
    void out()
    {
        const TConnectionParams params = fixture(TestDb::CurrentEngine());
        // The engine name in the file name keeps the rows of each engine apart. The old file is
        // removed so a leftover cannot pass the exists check.
        const QString file = QDir(TestDb::TempDir()).filePath(TestDb::CurrentEngine() + "-birthdays.csv");
        QFile::remove(file);
        // The clerk's group has only the query right, so the export is refused with exit 1 and no
        // file appears.
        TResult r = cli(params, "clerk", "pw", {"query", "--scheme", "姓张", "--out", file});
        QCOMPARE(r.Code, 1);
        QVERIFY(!QFile::exists(file));
        r = cli(params, "manager", "secret", {"query", "--scheme", "姓张", "--out", file});
        QCOMPARE(r.Code, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The exported file holds both undeleted matches of the scheme and not the customer it
        // does not match.
        QVERIFY(text.contains("张三") && text.contains("张六") && !text.contains("李四"));
        // --count together with --out is refused as a usage error (exit 2).
        r = cli(params, "manager", "secret", {"query", "--scheme", "姓张", "--count", "--out", file});
        QCOMPARE(r.Code, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliQueryCommand)
#include "tst_cliquerycommand.moc"
