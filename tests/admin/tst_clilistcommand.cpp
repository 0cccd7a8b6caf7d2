#include "TestDb.h"

#include "admin/CliListCommand.h"
#include "admin/CliRunner.h"
#include "core/PasswordHash.h"

#include <QBuffer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

struct TResult {
    int Code = -1;
    QStringList Lines;  // standard output, one entry a line
    QString Err;
};

TResult cli(const TConnectionParams& params, const QString& user, const QString& password, const QStringList& command)
{
    QBuffer in;
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliRunner runner;
    runner.SetStreams(&in, &out, &err);
    QStringList args = params.FileMode ? QStringList{"--db", params.File} : QStringList{"--pg", params.ConnInfo};
    args << "--user" << user << "--password" << password << command;
    TResult r;
    r.Code = runner.Run(args);
    r.Lines = QString::fromUtf8(out.data()).split('\n', Qt::SkipEmptyParts);
    r.Err = QString::fromUtf8(err.data());
    return r;
}

// The names (column cm_name) of the rows of a list output.
QStringList names(const TResult& r)
{
    if (r.Lines.isEmpty())
        return {};
    const int column = r.Lines.first().split('\t').indexOf("cm_name");
    QStringList out;
    for (int i = 1; i < r.Lines.size(); ++i)
        out << r.Lines.at(i).split('\t').value(column);
    out.sort();
    return out;
}

}  // namespace

class TestCliListCommand : public QObject {
    Q_OBJECT

    // Two regions, three customers, and a clerk who may see only the first region.
    TConnectionParams fixture(const QString& engine)
    {
        const TConnectionParams params = TestDb::InstalledDatabase(engine);
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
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
        for (const QString& s : statements)
            if (!q.exec(s))
                qWarning("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
        q.prepare("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd, leadcus_code) "
                  "values ('clerk', '业务员甲', '0.001.001', 50, ?, '002')");
        q.addBindValue(PasswordHash::Make("pw", 1000));
        if (!q.exec())
            qWarning("clerk: %s", qPrintable(q.lastError().text()));
        return params;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void selfContained_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("plain") << "cm_sex='女'" << true;
        QTest::newRow("nested") << "(a=1 or (b=2)) and c in (1,2)" << true;
        QTest::newRow("bracket in literal") << "cm_name=')'" << true;
        QTest::newRow("doubled quote") << "cm_name='a'')b'" << true;
        QTest::newRow("closes the wrapper") << "1=1) or (1=1" << false;
        QTest::newRow("unclosed") << "(a=1" << false;
        QTest::newRow("open literal") << "cm_name='abc" << false;
        QTest::newRow("statement end") << "1=1; delete from cm" << false;
        QTest::newRow("comment") << "1=1 --" << false;
        QTest::newRow("dashes in literal") << "cm_tel='--'" << true;
    }
    void selfContained()
    {
        QFETCH(QString, condition);
        QFETCH(bool, ok);
        QCOMPARE(TCliListCommand::IsSelfContainedCondition(condition), ok);
    }

    void listAndFind_data() { TestDb::AddEngineRows(); }
    void listAndFind()
    {
        const TConnectionParams params = fixture(TestDb::CurrentEngine());

        TResult r = cli(params, "manager", "secret", {"list", "--sub-regions"});
        QCOMPARE(r.Code, 0);
        QVERIFY(r.Lines.value(0).startsWith("cm_id\t"));
        QCOMPARE(names(r), (QStringList{"张三", "张三", "王%五"}));

        r = cli(params, "manager", "secret", {"list", "--region", "0.001.001", "--where", "cm_cardno='C3'"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"王%五"});

        // The union form of quick find keeps the clerk inside the scope of the login.
        r = cli(params, "clerk", "pw", {"find", "--name", "张三", "--whole-db"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"张三"});
        QVERIFY(r.Lines.value(1).contains("0.001.001"));

        // "%" typed by the user is a literal character, also in the fuzzy form (which needs 精确查询 off).
        r = cli(params, "manager", "secret", {"find", "--name", "%", "--fuzzy", "--prefix"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{"王%五"});

        r = cli(params, "manager", "secret", {"find", "--tel", "x'; delete from cm; --"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(names(r), QStringList{});

        r = cli(params, "clerk", "pw", {"list", "--where", "1=1) or (1=1"});
        QCOMPARE(r.Code, 1);
        QVERIFY(r.Lines.isEmpty());

        r = cli(params, "manager", "secret", {"find"});
        QCOMPARE(r.Code, 1);
        QVERIFY(r.Err.contains("请填写查询条件。"));

        // recompute: the same recomputation as 重新统计, for administrators only.
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            QVERIFY(q.exec("insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fprice, fmoney, fgetmoney, fscore) "
                           "values ('0.001.001', '0010101010001', '2024-01-05', 'x', 1, 100, 100, 100, 10)"));
        }
        r = cli(params, "clerk", "pw", {"recompute", "--region", "0.001.001"});
        QCOMPARE(r.Code, 3);
        r = cli(params, "manager", "secret", {"recompute", "--region", "0.001.001"});
        QCOMPARE(r.Code, 0);
        QVERIFY(r.Lines.value(0).startsWith("统计成功。"));
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            QVERIFY(q.exec("select cm_sum, cm_score from cm where cm_id='0010101010001'") && q.next());
            QCOMPARE(q.value(0).toDouble(), 100.0);
            QCOMPARE(q.value(1).toDouble(), 10.0);
        }

        const QString csv = TestDb::TempDir() + "/list-" + TestDb::CurrentEngine() + ".csv";
        r = cli(params, "manager", "secret", {"list", "--sub-regions", "--out", csv});
        QCOMPARE(r.Code, 0);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains("cm_id,cm_name"));
        QVERIFY(text.contains("王%五"));
    }
};

QTEST_GUILESS_MAIN(TestCliListCommand)
#include "tst_clilistcommand.moc"
