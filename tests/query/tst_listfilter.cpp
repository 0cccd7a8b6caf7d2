/*
 * Tests `TListFilter`, which turns field, operator and value terms into a SQL condition and turns
 * sort keys into an ORDER BY list. Text-only tests build it with a null dialect over
 * `sampleColumns` and compare the exact SQL, the refusals and the sort text. Database tests create
 * the fixture customers and run each term through `TListQuery::ComboQuery` inside a scope limited
 * to area 0.001.001. Rows from outside the scope count as failures. After each run the tests
 * confirm that the customer and staff tables are unchanged, so every hostile value must have been
 * matched as a plain literal.
 */
#include "TestDb.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "query/ListFilter.h"
#include "query/ListQuery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// Columns of a small customer table, without a database.
QList<TFilterColumn> sampleColumns()
{
    // Each entry gives the table, the field, the caption and the type. Only the name and age carry
    // captions, which the rows that name a field by caption rely on; the others have to be named
    // by field.
    return {
        {QStringLiteral("cm"), QStringLiteral("cm_name"), QStringLiteral("姓名"), TDataType::dtString},
        {QStringLiteral("cm"), QStringLiteral("cm_age"), QStringLiteral("年龄"), TDataType::dtInteger},
        {QStringLiteral("cm"), QStringLiteral("cm_sum"), QString(), TDataType::dtNumeric},
        {QStringLiteral("cm"), QStringLiteral("cm_memberdate"), QString(), TDataType::dtDateTime},
        {QStringLiteral("cm"), QStringLiteral("flag"), QString(), TDataType::dtBoolean},
    };
}

// What a user may try instead of a value; each stays a value.
QStringList hostileValues()
{
    // Each of these is fed to the equal, contains, starts and not-equal operators in
    // `onDatabase_data`. The expected rows show each one being matched as text, with only "%" and
    // "_" finding anything, through the literal wildcard in "50%_off".
    return {
        QStringLiteral("x' or '1'='1"),
        QStringLiteral("x' or 1=1 --"),
        QStringLiteral("x' /* */ or /* */ '1'='1"),
        QStringLiteral("x'; delete from cm; --"),
        QStringLiteral("x'; update emp_info set emp_pwd=''; --"),
        QStringLiteral("x' union select * from cm --"),
        QStringLiteral("x' or (select count(*) from emp_info where emp_code='manager')>0 or 'a'='b"),
        QStringLiteral("x' or exists(select 1 from cm where cm_areaname<>'0.001.001') or 'a'='b"),
        QStringLiteral("\\' or 1=1 --"),
        QStringLiteral("x\\"),
        QString::fromUtf8("x\u2019 or \u20181\u2019=\u20191"),
        QString::fromUtf8("x\uff07 or 1=1 --"),
        QString::fromUtf8("x\u02bc or 1=1"),
        QStringLiteral("%"),
        QStringLiteral("_"),
        QStringLiteral("%' or '%'='"),
        QStringLiteral(") or (1=1"),
        QStringLiteral("*/ or 1=1 /*"),
        QStringLiteral("x\0' or 1=1 --"),
    };
}

}  // namespace

class TestListFilter : public QObject {
    Q_OBJECT

    // A data module on a new database with customers in two regions; the caller sees
    // 0.001.001 only (its scope). In scope: 1 张三, 2 O'Brien, 3 50%_off, 4 a\b, 5 ’引号;
    // outside: 6 李四, 7 x' or '1'='1.
    std::unique_ptr<TQData> fixture(const QString& engine)
    {
        // Returns nullptr if the connection or any insert fails; every caller checks the pointer
        // before use.
        auto data = std::make_unique<TQData>();
        if (!data->Connect(TestDb::InstalledDatabase(engine))) {
            qWarning("connect failed: %s", qPrintable(data->LastError()));
            return nullptr;
        }
        data->LoginName = QStringLiteral("manager");
        // The columns follow the insert's placeholders: area, id, name, age, sum, date. Row 3
        // leaves age, sum and date null for the empty tests, and row 7 lies outside the scope yet
        // exactly equals hostile value 1.
        const QList<QVariantList> rows{
            {"0.001.001", "0000000000001", QStringLiteral("张三"), 30, 100.5, "2024-01-05"},
            {"0.001.001", "0000000000002", "O'Brien", 41, 0, "2023-06-30"},
            {"0.001.001", "0000000000003", "50%_off", QVariant(), QVariant(), QVariant()},
            {"0.001.001", "0000000000004", "a\\b", 18, 3, "2024-01-06"},
            {"0.001.001", "0000000000005", QString::fromUtf8("\u2019引号"), 55, 7, "2022-12-31"},
            {"0.001.002", "0000000000006", QStringLiteral("李四"), 30, 100.5, "2024-01-05"},
            {"0.001.002", "0000000000007", "x' or '1'='1", 30, 1, "2024-01-05"},
        };
        for (const QVariantList& r : rows) {
            // A fresh query binds each row, so names holding quotes and backslashes are stored
            // exactly as written.
            QSqlQuery q(data->adocMain());
            q.prepare(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_age, cm_sum, cm_memberdate, fdelete) "
                                     "values (?, ?, ?, ?, ?, ?, 0)"));
            for (const QVariant& v : r)
                q.addBindValue(v);
            if (!q.exec()) {
                qWarning("insert failed: %s", qPrintable(q.lastError().text()));
                return nullptr;
            }
        }
        return data;
    }

    // Keeps only the last character of each id, for example "0000000000002" becomes "2", and sorts
    // the list so the comparison ignores row order.
    static QStringList ids(TDataSet& ds)
    {
        QStringList out;
        for (int i = 0; i < ds.RecordCount(); ++i)
            out << ds.Value(i, ds.FieldIndex(QStringLiteral("cm_id"))).toString().right(1);
        out.sort();
        return out;
    }

    // The rows the list shows the caller for one condition.
    static bool list(TQData* data, TTableInfos* infos, const TFilterTerm& term, QStringList* found, QString* error)
    {
        // The columns come from the `cm` dictionary entry, so only fields the dictionary knows can
        // be filtered.
        TListFilter filter(data->Dialect(), TListFilter::ColumnsOf(infos->GetTableInfo(QStringLiteral("cm")),
                                                                   QStringLiteral("cm")));
        if (!filter.AddTerm(term)) {
            *error = filter.LastError();
            return false;
        }
        TListContext c = TListQuery::ContextOf(data, 0, QStringLiteral("0.001"), true);
        // The scope filter is replaced with area 0.001.001 alone, which is what makes rows 6 and 7
        // invisible.
        c.ScopeFilter = QStringLiteral("cm_areaname<>'' AND cm_areaname = '0.001.001'");
        TDataSet ds(data->adocMain());
        // Only `cm_id` and `cm_areaname` are selected, so column 0 is the id and column 1 the area
        // that the check below reads.
        const TListResult r = TListQuery::ComboQuery(data, &ds, c, TListQuery::FactsOf(infos, QStringLiteral("cm")),
                                                     QStringLiteral("cm"), QStringLiteral("cm.cm_id, cm.cm_areaname"),
                                                     filter.OrderBy(), filter.Condition());
        if (!r.Ok) {
            *error = ds.LastError() + QStringLiteral("\n") + r.Sql;
            return false;
        }
        // Any returned row outside the area fails the test and names the id, even if the expected
        // list would have matched.
        for (int i = 0; i < ds.RecordCount(); ++i)
            if (ds.Value(i, 1).toString() != QLatin1String("0.001.001")) {
                *error = QStringLiteral("a row outside the scope: ") + ds.Value(i, 0).toString();
                return false;
            }
        *found = ids(ds);
        return true;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // The expected values show that Chinese and symbolic spellings map to the same operator and
    // that surrounding or doubled spaces are accepted. Anything holding SQL, and the empty text,
    // maps to `Unknown`.
    void operatorOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("op");
        QTest::newRow("等于") << QStringLiteral("等于") << int(TFilterOperator::Equal);
        QTest::newRow("=") << "=" << int(TFilterOperator::Equal);
        QTest::newRow("不等于") << QStringLiteral("不等于") << int(TFilterOperator::NotEqual);
        QTest::newRow("<>") << "<>" << int(TFilterOperator::NotEqual);
        QTest::newRow("大于等于") << QStringLiteral("大于等于") << int(TFilterOperator::GreaterEqual);
        QTest::newRow("<=") << " <= " << int(TFilterOperator::LessEqual);
        QTest::newRow("包含") << QStringLiteral("包含") << int(TFilterOperator::Contains);
        QTest::newRow("LIKE") << "LIKE" << int(TFilterOperator::Contains);
        QTest::newRow("不包含") << QStringLiteral("不包含") << int(TFilterOperator::NotContains);
        QTest::newRow("not  like") << "not  like" << int(TFilterOperator::NotContains);
        QTest::newRow("开始于") << QStringLiteral("开始于") << int(TFilterOperator::StartsWith);
        QTest::newRow("左似") << QStringLiteral("左似") << int(TFilterOperator::StartsWith);
        QTest::newRow("为空") << QStringLiteral("为空") << int(TFilterOperator::IsEmpty);
        QTest::newRow("不为空值") << QStringLiteral("不为空值") << int(TFilterOperator::IsNotEmpty);
        QTest::newRow("SQL") << "= 1 or 1=1" << int(TFilterOperator::Unknown);
        QTest::newRow("union") << "union" << int(TFilterOperator::Unknown);
        QTest::newRow("empty") << "" << int(TFilterOperator::Unknown);
    }
    void operatorOf()
    {
        QFETCH(QString, text);
        QFETCH(int, op);
        QCOMPARE(int(TListFilter::OperatorOf(text)), op);
    }

    // The SQL a condition becomes: the column as the dictionary names it, the value a literal.
    void conditionText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("sql");
        QTest::newRow("text") << "cm_name" << "=" << "张三" << QStringLiteral("cm.cm_name='张三'");
        QTest::newRow("caption") << QStringLiteral("姓名") << QStringLiteral("不等于") << "a"
                                 << "cm.cm_name<>'a'";
        QTest::newRow("qualified, any case") << "CM.CM_NAME" << "=" << "a" << "cm.cm_name='a'";
        QTest::newRow("quote") << "cm_name" << "=" << "x'; delete from cm; --"
                               << "cm.cm_name='x''; delete from cm; --'";
        QTest::newRow("contains") << "cm_name" << QStringLiteral("包含") << "50%_\\"
                                  << "cm.cm_name LIKE '%50\\%\\_\\\\%' ESCAPE '\\'";
        QTest::newRow("starts") << "cm_name" << QStringLiteral("开始于") << "a'" << "cm.cm_name LIKE 'a''%' ESCAPE '\\'";
        QTest::newRow("not contains") << "cm_name" << "not like" << "a"
                                      << "(cm.cm_name IS NULL OR NOT cm.cm_name LIKE '%a%' ESCAPE '\\')";
        QTest::newRow("empty text") << "cm_name" << QStringLiteral("为空") << "ignored"
                                    << "(cm.cm_name IS NULL OR cm.cm_name='')";
        QTest::newRow("integer") << QStringLiteral("年龄") << ">=" << " 30 " << "cm.cm_age>='30'";
        QTest::newRow("number") << "cm_sum" << "<" << "-1.5e2" << "cm.cm_sum<'-1.5e2'";
        QTest::newRow("integer empty") << "cm_age" << QStringLiteral("不为空") << "" << "cm.cm_age IS NOT NULL";
        QTest::newRow("flag") << "flag" << "=" << QStringLiteral("是") << "cm.flag='1'";
        QTest::newRow("day") << "cm_memberdate" << "=" << "2024-1-5"
                             << "(cm.cm_memberdate>='2024-01-05' AND cm.cm_memberdate<'2024-01-06')";
        QTest::newRow("day, not") << "cm_memberdate" << "<>" << "2024/12/31"
                                  << "(cm.cm_memberdate<'2024-12-31' OR cm.cm_memberdate>='2025-01-01')";
        QTest::newRow("after a day") << "cm_memberdate" << ">" << "2024-01-05" << "cm.cm_memberdate>='2024-01-06'";
        QTest::newRow("moment") << "cm_memberdate" << "<" << "2024-01-05 8:30"
                                << "cm.cm_memberdate<'2024-01-05 08:30:00'";
    }
    void conditionText()
    {
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QString, sql);
        // A null dialect is enough here because only the generated text is compared and nothing
        // runs.
        TListFilter filter(nullptr, sampleColumns());
        QVERIFY2(filter.AddTerm({field, op, value}), qPrintable(filter.LastError()));
        QCOMPARE(filter.Condition(), sql);
    }

    // Anything that is not a known field, operator or value of the column's kind is refused.
    void refused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown field") << "emp_pwd" << "=" << "x" << QStringLiteral("不在这张表的数据字典中");
        QTest::newRow("expression") << "cm_name||emp_pwd" << "=" << "x" << QStringLiteral("不在这张表的数据字典中");
        QTest::newRow("sub-select") << "(select emp_pwd from emp_info)" << "=" << "x"
                                    << QStringLiteral("不在这张表的数据字典中");
        QTest::newRow("other table") << "emp_info.emp_pwd" << "=" << "x" << QStringLiteral("不在这张表的数据字典中");
        QTest::newRow("operator with SQL") << "cm_name" << "= 'a' or 1=1 or cm_name" << "x"
                                           << QStringLiteral("不认识的比较方式");
        QTest::newRow("integer with SQL") << "cm_age" << "=" << "1 or 1=1" << QStringLiteral("必须是整数");
        QTest::newRow("integer with statement") << "cm_age" << ">" << "1; delete from cm" << QStringLiteral("必须是整数");
        QTest::newRow("number with SQL") << "cm_sum" << "=" << "1) or (1=1" << QStringLiteral("必须是数字");
        QTest::newRow("date with SQL") << "cm_memberdate" << "=" << "2024-01-05' or '1'='1"
                                       << QStringLiteral("必须是日期");
        QTest::newRow("no such day") << "cm_memberdate" << "=" << "2024-02-30" << QStringLiteral("必须是日期");
        QTest::newRow("flag") << "flag" << "=" << "1 or 1=1" << QStringLiteral("必须是");
    }
    void refused()
    {
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TListFilter filter(nullptr, sampleColumns());
        QVERIFY(!filter.AddTerm({field, op, value}));
        QVERIFY2(filter.LastError().contains(message), qPrintable(filter.LastError()));
        QVERIFY(filter.IsEmpty());
    }

    // Keys take the form "field" or "field:dir", and ":ASC" adds no suffix. Keys with a space, a
    // statement, a sub-select or a bare number are refused, and the ORDER BY text stays as it was.
    void sortKeys()
    {
        TListFilter filter(nullptr, sampleColumns());
        QVERIFY(filter.AddSort(QStringLiteral("cm_age:desc")));
        QVERIFY(filter.AddSort(QStringLiteral("姓名")));
        QVERIFY(filter.AddSort(QStringLiteral("cm_sum:ASC")));
        QCOMPARE(filter.OrderBy(), QStringLiteral("cm.cm_age DESC, cm.cm_name, cm.cm_sum"));
        QVERIFY(!filter.AddSort(QStringLiteral("cm_age:desc; delete from cm")));
        QVERIFY(!filter.AddSort(QStringLiteral("(select 1)")));
        QVERIFY(!filter.AddSort(QStringLiteral("cm_name desc")));
        QVERIFY(!filter.AddSort(QStringLiteral("1")));
        QCOMPARE(filter.OrderBy(), QStringLiteral("cm.cm_age DESC, cm.cm_name, cm.cm_sum"));
    }

    // Conditions on the real dictionary, on both engines, inside the caller's scope.
    void onDatabase_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
        for (const QString& engine : TestDb::Engines()) {
            // The helper returns a pointer to the new test-data row so the `<<` chain can
            // continue, and prefixes the engine to each row name so names stay unique across
            // engines.
            const auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(engine + QStringLiteral(": ") + QString::fromUtf8(name))) << engine);
            };
            *row("name") << "cm_name" << "=" << QStringLiteral("张三") << QStringList{"1"};
            *row("name outside the scope") << "cm_name" << "=" << QStringLiteral("李四") << QStringList{};
            *row("quote") << "cm_name" << "=" << "O'Brien" << QStringList{"2"};
            *row("contains quote") << "cm_name" << "like" << "'" << QStringList{"2"};
            *row("backslash") << "cm_name" << "=" << "a\\b" << QStringList{"4"};
            *row("contains backslash") << "cm_name" << QStringLiteral("包含") << "\\" << QStringList{"4"};
            *row("percent underscore") << "cm_name" << QStringLiteral("包含") << "%_" << QStringList{"3"};
            *row("lone underscore") << "cm_name" << QStringLiteral("开始于") << "_" << QStringList{};
            *row("unicode quote") << "cm_name" << QStringLiteral("开始于") << QString::fromUtf8("\u2019")
                                  << QStringList{"5"};
            *row("not equal") << "cm_name" << "<>" << QStringLiteral("张三") << QStringList{"2", "3", "4", "5"};
            *row("not contains") << "cm_name" << QStringLiteral("不包含") << "a" << QStringList{"1", "2", "3", "5"};
            *row("integer") << "cm_age" << ">=" << "30" << QStringList{"1", "2", "5"};
            *row("integer empty") << "cm_age" << QStringLiteral("为空") << "" << QStringList{"3"};
            *row("number") << "cm_sum" << ">" << "3" << QStringList{"1", "5"};
            *row("number contains") << "cm_age" << QStringLiteral("包含") << "1" << QStringList{"2", "4"};
            *row("day") << "cm_memberdate" << "=" << "2024-01-05" << QStringList{"1"};
            *row("before a day") << "cm_memberdate" << "<=" << "2023-06-30" << QStringList{"2", "5"};
            *row("after a day") << "cm_memberdate" << ">" << "2024-01-05" << QStringList{"4"};
            // Every hostile value as a not-equal term must return all five in-scope rows, and as
            // an equal term none. This includes value 1, whose only exact match is row 7, outside
            // the scope.
            int i = 0;
            for (const QString& value : hostileValues()) {
                const QByteArray n = QByteArray::number(++i);
                *row(("hostile value " + n + ", equal").constData()) << "cm_name" << "=" << value << QStringList{};
                // "50%_off" does hold a "%" and a "_".
                const bool wildcard = value == QLatin1String("%") || value == QLatin1String("_");
                *row(("hostile value " + n + ", contains").constData())
                    << "cm_name" << QStringLiteral("包含") << value << (wildcard ? QStringList{"3"} : QStringList{});
                *row(("hostile value " + n + ", starts").constData())
                    << "cm_name" << QStringLiteral("开始于") << value << QStringList{};
                *row(("hostile value " + n + ", not equal").constData())
                    << "cm_name" << QStringLiteral("不等于") << value << QStringList{"1", "2", "3", "4", "5"};
            }
        }
    }
    void onDatabase()
    {
        QFETCH(QString, engine);
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        // Each data row gets its own fixture, so the seven customers are inserted fresh before
        // every term.
        auto data = fixture(engine);
        QVERIFY(data);
        TTableInfos infos(data.get());
        infos.SetTables({QStringLiteral("cm")});
        // The table infos are set only around the query and are cleared before any check can
        // return early. Otherwise the data module would keep a pointer to `infos`, which is
        // destroyed first.
        data->SetTableInfos(&infos);
        // The staff count is taken before the query, so the checks below can show the term
        // inserted, deleted and updated nothing in either table.
        const qlonglong staff = data->OpenScalar(QStringLiteral("select count(*) from emp_info")).toLongLong();
        QStringList found;
        QString error;
        const bool ok = list(data.get(), &infos, {field, op, value}, &found, &error);
        data->SetTableInfos(nullptr);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(found, expected);
        QCOMPARE(data->OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), 7);
        QCOMPARE(data->OpenScalar(QStringLiteral("select count(*) from emp_info")).toLongLong(), staff);
        QCOMPARE(data->OpenScalar(QStringLiteral("select count(*) from emp_info where emp_pwd=''")).toInt(), 0);
    }

    // A detail list may filter on its own columns and on the customer's, each qualified.
    void detailTable_data() { TestDb::AddEngineRows(); }
    void detailTable()
    {
        auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        // Detail rows for customers 1 and 2. `fqty > 0` matches both, and "O'" in the customer
        // name matches only customer 2, so the single row expected has `fboug1` 'Y'.
        QVERIFY(data->Exec(QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty) values "
                                          "('0.001.001', '0000000000001', 'X', 1)")));
        QVERIFY(data->Exec(QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty) values "
                                          "('0.001.001', '0000000000002', 'Y', 5)")));
        TTableInfos infos(data.get());
        infos.SetTables({QStringLiteral("cm"), QStringLiteral("gm")});
        data->SetTableInfos(&infos);
        TListFilter filter(data->Dialect(), TListFilter::ListColumns(infos.GetTableInfo(QStringLiteral("gm")),
                                                                     QStringLiteral("gm"),
                                                                     infos.GetTableInfo(QStringLiteral("cm"))));
        QVERIFY2(filter.AddTerm({QStringLiteral("fqty"), QStringLiteral(">"), QStringLiteral("0")}),
                 qPrintable(filter.LastError()));
        QVERIFY2(filter.AddTerm({QStringLiteral("cm.cm_name"), QStringLiteral("包含"), QStringLiteral("O'")}),
                 qPrintable(filter.LastError()));
        // The sort key names a column of the detail table and comes back qualified as `gm.gm_id`.
        QVERIFY(filter.AddSort(QStringLiteral("gm_id:desc")));
        QCOMPARE(filter.OrderBy(), QStringLiteral("gm.gm_id DESC"));
        TListContext c = TListQuery::ContextOf(data.get(), 1, QStringLiteral("0.001"), true);
        TDataSet ds(data->adocMain());
        const TListResult r = TListQuery::ComboQuery(data.get(), &ds, c, TListQuery::FactsOf(&infos, QStringLiteral("gm")),
                                                     QStringLiteral("gm"), QStringLiteral("gm.fboug1"),
                                                     filter.OrderBy(), filter.Condition());
        // Cleared before the first check for the same reason as in `onDatabase`: `infos` is a
        // local that is destroyed before `data`.
        data->SetTableInfos(nullptr);
        QVERIFY2(r.Ok, qPrintable(ds.LastError() + QStringLiteral("\n") + r.Sql));
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.Value(0, 0).toString(), QStringLiteral("Y"));
    }
};

QTEST_GUILESS_MAIN(TestListFilter)
#include "tst_listfilter.moc"
