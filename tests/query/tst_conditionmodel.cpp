/*
 * Tests the condition model of the query builder on each installed database engine: the fixed
 * operator vocabularies, how a field's kind picks its operator list, what each mode shows, the SQL
 * a condition emits, the messages of Check, and round trips through scheme text. Each test builds
 * a fresh fixture, so every test starts from the same known data: five customers with sales lines
 * and follow-ups. It then sets conditions through the TConditions and TCondition setters. The text
 * of GetWhere is run through customers(), which returns the sorted customer numbers it selects.
 * Data-driven tests get one row per engine from TestDb, and every fixture must be connected before
 * a TConditions is built on it.
 */
#include "TestDb.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "query/ConditionModel.h"
#include "query/ListQuery.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// A data module on a new database with the fixture, and the dictionary of the tables
// the builder offers (customers, family members, sales lines, follow-ups, claims).
struct TFixture {
    // Owns the connection. The dictionary below holds a raw pointer to it, and members are
    // destroyed in reverse order, so Infos goes before Data.
    std::unique_ptr<TQData> Data;
    std::unique_ptr<TTableInfos> Infos;
};

// Customer id as stored in cm_id: the number as 13 decimal digits padded with zeros, so 5 gives
// "0000000000005". customers() turns it back with toInt.
QString idOf(int n)
{
    return QStringLiteral("%1").arg(n, 13, 10, QLatin1Char('0'));
}

// Rows written as field|operator|value[|negate[|logic]], separated by ";".
void addRows(TCondition* c, const QString& rows)
{
    // Splitting an empty string would give one empty part and so one blank row; returning early
    // leaves the condition with no rows at all.
    if (rows.isEmpty())
        return;
    for (const QString& rowText : rows.split(QLatin1Char(';'))) {
        // p.value() yields an empty string for a part that is absent, so "cm_tel|为空值|" gets an
        // empty value, negate false and empty logic.
        const QStringList p = rowText.split(QLatin1Char('|'));
        // The new row is always appended, so its index is the last one.
        c->AddSubConditions(1);
        const int r = c->RowCount() - 1;
        // The first row takes empty logic; the modes test shows the first row of a condition
        // carries no logic.
        c->SetRowLogic(r, p.value(4));
        c->SetRowNegate(r, p.value(3) == QLatin1String("1"));
        // The field goes before the operator because choosing a field resets the operator to the
        // first entry of its kind's list (fieldLists checks this), which would overwrite an
        // operator set earlier.
        c->SetRowFieldName(r, p.value(0));
        c->SetRowOperator(r, p.value(1));
        c->SetRowValue(r, p.value(2));
    }
}

}  // namespace

// QtTest suite: each private slot is a test, and each *_data slot fills the table that QFETCH
// reads in the test of the same name.
class TestConditionModel : public QObject {
    Q_OBJECT

    // Customers (all in 0.001.001):
    //  1 张三   age 30  tel 13800000001  unit 星岚科技  joined 2005-01-05
    //  2 李四   age —   tel ''           joined 2005-01-06
    //  3 O'Neil age 40  tel NULL
    //  4 (NULL name)    tel 13900000004
    //  5 赵六   age 50  tel 13900000005  joined 2004-12-31
    // Sales lines (gm: fdate, fboug1, fqty, fmoney):
    //  1: 2005-01-05 10:00 X 1 100;  2005-02-01 Y 3 50
    //  2: 2005-01-06 Y 2 200
    //  3: 2004-06-01 X 5 30;  2004-07-01 W (no quantity) 0
    //  5: ten days ago Z 1 10
    // Follow-ups: 1 电话 2005-03-01, 2 上门 2005-03-02.
    static TFixture fixture(const QString& engine, bool administrator = true)
    {
        // On a failed connection the fixture comes back with a null Infos; tests that go on check
        // Connected() first.
        TFixture f;
        f.Data = std::make_unique<TQData>();
        if (!f.Data->Connect(TestDb::InstalledDatabase(engine))) {
            qWarning("connect failed: %s", qPrintable(f.Data->LastError()));
            return f;
        }
        // The login and the "SYS" right decide whether TConditions counts as Administrator(),
        // which changes how raw values are quoted and checked.
        f.Data->LoginName = administrator ? QStringLiteral("manager") : QStringLiteral("clerk");
        f.Data->SetRights(administrator ? QStringList{QStringLiteral("SYS")} : QStringList{});
        f.Infos = std::make_unique<TTableInfos>(f.Data.get());
        // Order matters: condition i starts on table i, so GM is the third condition's table and
        // claim_info, the fifth, is the one firstWithoutTimeField reaches by adding conditions.
        f.Infos->SetTables({QStringLiteral("cm"), QStringLiteral("t_familymember"), QStringLiteral("gm"),
                            QStringLiteral("follow"), QStringLiteral("claim_info")});
        // Must happen before any TConditions is made on this data module, since the model reads
        // its tables from here.
        f.Data->SetTableInfos(f.Infos.get());
        TDBClass* d = f.Data->Dialect();
        // A dialect expression, spliced unquoted into the insert, so customer 5's sale is always
        // ten days before the run and stays inside a "30 days" window whenever the test runs.
        const QString tenDaysAgo = d->DateAddExpr(QStringLiteral("d"), QStringLiteral("-10"), d->NowExpr());
        // Customer 2 has a blank phone and customer 3 a NULL one, so the empty-text tests can tell
        // the two apart; 'O''Neil' is the SQL-escaped quote; customer 4 has a NULL name.
        const QStringList sql{
            "insert into cm (cm_areaname, cm_id, cm_name, cm_age, cm_tel, cm_work_unit, cm_memberdate) values "
            "('0.001.001', '" + idOf(1) + "', '张三', 30, '13800000001', '星岚科技', '2005-01-05')",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, cm_memberdate) values "
            "('0.001.001', '" + idOf(2) + "', '李四', '', '2005-01-06')",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_age) values ('0.001.001', '" + idOf(3) + "', 'O''Neil', 40)",
            "insert into cm (cm_areaname, cm_id, cm_tel) values ('0.001.001', '" + idOf(4) + "', '13900000004')",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_age, cm_tel, cm_memberdate) values "
            "('0.001.001', '" + idOf(5) + "', '赵六', 50, '13900000005', '2004-12-31')",
            "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fmoney) values "
            "('0.001.001', '" + idOf(1) + "', '2005-01-05 10:00:00', 'X', 1, 100)",
            "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fmoney) values "
            "('0.001.001', '" + idOf(1) + "', '2005-02-01 00:00:00', 'Y', 3, 50)",
            "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fmoney) values "
            "('0.001.001', '" + idOf(2) + "', '2005-01-06 00:00:00', 'Y', 2, 200)",
            "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fmoney) values "
            "('0.001.001', '" + idOf(3) + "', '2004-06-01 00:00:00', 'X', 5, 30)",
            "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fmoney) values "
            "('0.001.001', '" + idOf(3) + "', '2004-07-01 00:00:00', 'W', NULL, 0)",
            "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fmoney) values "
            "('0.001.001', '" + idOf(5) + "', " + tenDaysAgo + ", 'Z', 1, 10)",
            "insert into follow (fcm_areaname, fcm_id, fbdate, fbyway) values "
            "('0.001.001', '" + idOf(1) + "', '2005-03-01 00:00:00', '电话')",
            "insert into follow (fcm_areaname, fcm_id, fbdate, fbyway) values "
            "('0.001.001', '" + idOf(2) + "', '2005-03-02 00:00:00', '上门')",
        };
        // A failing insert only warns; the comparisons that follow show which data went missing.
        for (const QString& s : sql)
            if (!f.Data->Exec(s))
                qWarning("fixture failed: %s\n%s", qPrintable(f.Data->Query_Temp()->LastError()), qPrintable(s));
        return f;
    }

    // The customers a where expression selects; with a shown detail table, through the
    // customer list's own query over that table.
    static QList<int> customers(TQData* data, const QString& where, const QString& shownTable = QString(),
                                QString* error = nullptr)
    {
        // Without a shown table the expression filters cm directly, skipping rows with fdelete
        // set, with marker blocks unwrapped for cm.
        QString sql;
        if (shownTable.isEmpty()) {
            sql = QStringLiteral("select cm_id from cm where fdelete=0 and (")
                  + TListQuery::UnwrapMarkerBlocks(where, QStringLiteral("cm")) + QStringLiteral(")");
        } else {
            // With a shown table each detail row is joined to its customer on area and id;
            // distinct folds the several lines of one customer into one number.
            const QString t = shownTable.toLower();
            sql = QStringLiteral("select distinct cm.cm_id from ") + t + QStringLiteral(" inner join cm on cm.cm_areaname=")
                  + t + QStringLiteral(".fcm_areaname and cm.cm_id=") + t + QStringLiteral(".fcm_id where (")
                  + TListQuery::UnwrapMarkerBlocks(where, shownTable) + QStringLiteral(")");
        }
        TDataSet ds(data->adocMain());
        QList<int> out;
        // A failed query gives {-1}, which matches no real expected list, and passes the engine's
        // error together with the SQL to the caller.
        if (!data->Open(sql, &ds)) {
            if (error)
                *error = ds.LastError() + QStringLiteral("\n") + sql;
            return {-1};
        }
        for (int r = 0; r < ds.RecordCount(); ++r)
            out << ds.Value(r, 0).toString().toInt();
        // Sorted, so comparisons ignore the order the engine returns rows in.
        std::sort(out.begin(), out.end());
        return out;
    }

    // The first condition of a fresh list set up as told (the others hidden).
    static TCondition* setUp(TConditions& list, const QString& table, const QString& range, const QString& rows,
                             bool except = false, const QString& aggregate = QString(),
                             const QString& comparator = QString(), const QString& value = QString())
    {
        // Mode 2 makes the range of later conditions editable (see modes); hiding all but the
        // first keeps the other conditions out of GetWhere.
        list.SetMode(2, false);
        for (int i = 1; i < list.Count(); ++i)
            list.Item(i)->SetVisible(false);
        TCondition* c = list.Item(0);
        // Table names are matched whole and case-insensitively against TableNames(), which holds
        // upper-case names such as "GM"; a name not found gives index -1.
        c->SetTableIndex(list.TableNames().indexOf(QRegularExpression(
            QStringLiteral("^") + table + QStringLiteral("$"), QRegularExpression::CaseInsensitiveOption)));
        // The range is set before the aggregate field because switching to 合计 empties an aggregate
        // field it does not offer (fieldLists shows this).
        c->SetRange(range);
        c->SetExcept(except);
        if (!aggregate.isEmpty()) {
            TTableInfo* info = c->Table();
            // The aggregate is given as a column name and turned into its caption, the form
            // SetAggregateField takes.
            c->SetAggregateField(info->Caption(aggregate));
        }
        // An empty comparator leaves the default, which fieldLists shows is 等于.
        if (!comparator.isEmpty())
            c->SetComparator(comparator);
        c->SetCompareValue(value);
        addRows(c, rows);
        return c;
    }

private Q_SLOTS:
    // Runs once before the first test.
    void initTestCase() { TestDb::IsolateHome(); }

    // ---------------------------------------------------------------- vocabularies

    void vocabularies()
    {
        using namespace ConditionLists;
        // Captions() drops the SQL half of each "caption=sql" entry, as the raw values below show,
        // e.g. "合计=SUM".
        QCOMPARE(Captions(Logic()), (QStringList{"且", "或"}));
        QCOMPARE(Captions(Range()), (QStringList{"存在", "首次", "上次", "每次", "次数", "合计"}));
        QCOMPARE(Range().value(5), QStringLiteral("合计=SUM"));
        QCOMPARE(Captions(TextOperators()),
                 (QStringList{"左似", "右似", "包含", "等于", "不等于", "小于", "小于等于", "大于", "大于等于",
                              "为空值", "不为空值"}));
        // An entry whose SQL is "=" reads "等于==": caption, separator, then the operator itself.
        QCOMPARE(TextOperators().value(3), QStringLiteral("等于=="));
        QCOMPARE(Captions(NumberOperators()),
                 (QStringList{"等于", "不等于", "小于", "小于等于", "大于", "大于等于", "为空值", "不为空值"}));
        // Thirteen date operators, the count fieldLists sees once a row gets a date field.
        QCOMPARE(Captions(DateOperators(nullptr)),
                 (QStringList{"等于", "不等于", "小于", "小于等于", "大于", "大于等于", "年为", "月为", "日为",
                              "在……天前", "在……天后", "为空值", "不为空值"}));
        QCOMPARE(Captions(CheckOperators()), (QStringList{"等于", "不等于", "为空值", "不为空值"}));
        // A field of unknown kind offers no operator, so it cannot be used in a row.
        QVERIFY(Operators(fkOther, nullptr).isEmpty());
        QCOMPARE(Captions(Comparators()), (QStringList{"等于", "不等于", "小于", "小于等于", "大于", "大于等于"}));
        // SqlOf pads the SQL with spaces so it can be joined between operands; an unknown caption
        // yields an empty string.
        QCOMPARE(SqlOf(Logic(), QStringLiteral("且")), QStringLiteral(" AND "));
        QCOMPARE(SqlOf(Range(), QStringLiteral("存在")), QStringLiteral(" EXISTS "));
        QCOMPARE(SqlOf(TextOperators(), QStringLiteral("包含")), QStringLiteral(" LIKE "));
        QCOMPARE(SqlOf(TextOperators(), QStringLiteral("不等于")), QStringLiteral(" <> "));
        QCOMPARE(SqlOf(TextOperators(), QStringLiteral("没有")), QString());
        // Ten header labels and ten widths, one of each per column.
        QCOMPARE(TConditions::HeaderLabels().size(), 10);
        QCOMPARE(TConditions::ColumnWidths(), (QList<int>{20, 35, 25, 90, 80, 80, 25, 25, 60, 50}));
    }

    // ---------------------------------------------------------------- field kinds and lists

    void fieldTypes_data()
    {
        TestDb::AddEngineRows();
    }
    void fieldTypes()
    {
        TFixture f = fixture(TestDb::CurrentEngine());
        QVERIFY(f.Data && f.Data->Connected());
        TConditions list(f.Data.get());
        TCondition* c = list.Item(0);
        // Combo and cndate fields are compared as text; cm_sum and cm_input_d carry no type and
        // still come out as number and date.
        QCOMPARE(c->GetFieldType(QStringLiteral("cm"), QStringLiteral("cm_name")), int(fkText));
        QCOMPARE(c->GetFieldType(QStringLiteral("cm"), QStringLiteral("cm_age")), int(fkNumber));
        QCOMPARE(c->GetFieldType(QStringLiteral("gm"), QStringLiteral("fmoney")), int(fkNumber));
        QCOMPARE(c->GetFieldType(QStringLiteral("cm"), QStringLiteral("cm_memberdate")), int(fkDate));
        QCOMPARE(c->GetFieldType(QStringLiteral("cm"), QStringLiteral("cm_sex")), int(fkText));        // combo
        QCOMPARE(c->GetFieldType(QStringLiteral("cm"), QStringLiteral("cm_birtdate")), int(fkText));   // cndate
        QCOMPARE(c->GetFieldType(QStringLiteral("cm"), QStringLiteral("cm_sum")), int(fkNumber));      // no type
        QCOMPARE(c->GetFieldType(QStringLiteral("cm"), QStringLiteral("cm_input_d")), int(fkDate));    // no type
        // A name not in the dictionary is fkOther, the kind with no operators.
        QCOMPARE(c->GetFieldType(QStringLiteral("cm"), QStringLiteral("no_such_field")), int(fkOther));
    }

    void fieldLists_data()
    {
        TestDb::AddEngineRows();
    }
    void fieldLists()
    {
        TFixture f = fixture(TestDb::CurrentEngine());
        TConditions list(f.Data.get());
        // Four conditions by default even though the fixture's dictionary has five tables.
        QCOMPARE(list.Count(), 4);
        TCondition* c = list.Item(0);
        QVERIFY(!c->HasLogic());
        QVERIFY(list.Item(1)->HasLogic());
        // The third condition starts on the third dictionary table.
        QCOMPARE(list.Item(2)->TableName(), QStringLiteral("GM"));
        QVERIFY(!c->FieldCaptions().isEmpty());
        QVERIFY(!c->FieldCaptions().contains(QStringLiteral("所属地区")));
        // In reading (pinyin) order: 出生日期 (chu) before 姓名 (xing) before 邮政编码 (you).
        const QStringList captions = c->FieldCaptions();
        QVERIFY(captions.indexOf(QStringLiteral("出生日期")) < captions.indexOf(QStringLiteral("姓名")));
        QVERIFY(captions.indexOf(QStringLiteral("姓名")) < captions.indexOf(QStringLiteral("邮政编码")));
        // SUM offers only number fields to sum up; the rows keep every field.
        list.SetMode(2, false);
        TCondition* g = list.Item(2);
        // With the default range a text field is still accepted as the aggregate.
        g->SetAggregateField(QStringLiteral("产品名称"));
        QCOMPARE(g->AggregateField(), QStringLiteral("产品名称"));
        g->SetRange(QStringLiteral("合计"));
        QVERIFY(g->AggregateFieldCaptions().contains(QStringLiteral("金额")));
        QVERIFY(!g->AggregateFieldCaptions().contains(QStringLiteral("产品名称")));
        QVERIFY(g->FieldCaptions().contains(QStringLiteral("产品名称")));
        // Switching to 合计 kept only number fields, so the text field chosen before is cleared.
        QCOMPARE(g->AggregateField(), QString());  // no longer offered: emptied
        QCOMPARE(g->Comparator(), QStringLiteral("等于"));
        QVERIFY(g->ComparatorVisible() && g->AggregateVisible() && list.CompareHeaderVisible());
        // Under 次数 the comparator stays but there is no field to aggregate.
        g->SetRange(QStringLiteral("次数"));
        QVERIFY(g->ComparatorVisible() && !g->AggregateVisible());
        // A row's operator list follows its field's kind; the first entry is chosen.
        g->AddSubConditions(1);
        // A date field selects the thirteen date operators, the first of which, 等于, becomes the
        // operator.
        g->SetRowField(0, QStringLiteral("购买日期"));
        QCOMPARE(g->Row(0).Operator, QStringLiteral("等于"));
        QCOMPARE(g->Row(0).Operators.size(), 13);
        // A text field switches to the text operators, first 左似, and the row's column name follows
        // the caption.
        g->SetRowField(0, QStringLiteral("产品名称"));
        QCOMPARE(g->Row(0).Operator, QStringLiteral("左似"));
        QCOMPARE(g->Row(0).FieldName, QStringLiteral("fboug1"));
        // Changing to the first table brings the range back to 存在.
        g->SetTableIndex(0);
        QCOMPARE(g->Range(), QStringLiteral("存在"));
        QCOMPARE(g->Row(0).FieldCaption, QString());  // 产品名称 is not a customer field
    }

    void modes_data()
    {
        TestDb::AddEngineRows();
    }
    void modes()
    {
        TFixture f = fixture(TestDb::CurrentEngine());
        int calls = 0;
        // The callback counts how many conditions AddCondition creates; QuickFields supplies the
        // preset rows of mode 0.
        TConditions list(f.Data.get(), TConditions::QuickFields(), [&] { ++calls; });
        // Set before changing mode so that mode 1 can be seen putting the range back.
        list.Item(2)->SetRange(QStringLiteral("次数"));
        // Mode 0 shows only the first condition, locks its table and fills it with the four quick
        // fields, first 工作单位 with 左似.
        list.SetMode(0, true);
        QVERIFY(list.Item(0)->Visible());
        QVERIFY(!list.Item(1)->Visible());
        QVERIFY(!list.Item(0)->TableEnabled());
        TCondition* first = list.Item(0);
        QCOMPARE(first->RowCount(), 4);
        QCOMPARE(first->Row(0).FieldCaption, QStringLiteral("工作单位"));
        QCOMPARE(first->Row(1).FieldName, QStringLiteral("cm_name"));
        QCOMPARE(first->Row(2).FieldName, QStringLiteral("cm_tel"));
        QCOMPARE(first->Row(3).FieldName, QStringLiteral("cm_address"));
        QCOMPARE(first->Row(0).Operator, QStringLiteral("左似"));
        QVERIFY(!first->Row(0).HasLogic);
        QVERIFY(first->Row(1).HasLogic);
        // Mode 1 shows every condition but fixes each range at 存在.
        list.SetMode(1, false);
        QVERIFY(list.Item(3)->Visible());
        QCOMPARE(list.Item(2)->Range(), QStringLiteral("存在"));
        QVERIFY(list.Item(2)->TableEnabled());
        QVERIFY(!list.Item(2)->RangeEnabled());
        // Mode 2 frees the range except on the first condition, which stays on the customer table.
        list.SetMode(2, false);
        QVERIFY(list.Item(2)->RangeEnabled());
        QVERIFY(!list.Item(0)->RangeEnabled());

        // Adding past the last dictionary table reuses the last table.
        const int tables = list.TableNames().size();
        // With five tables, going from four conditions to seven takes three adds, so the callback
        // runs 5 + 2 − 4 = 3 times.
        calls = 0;
        while (list.Count() < tables + 2)
            QVERIFY(list.AddCondition());
        QCOMPARE(calls, tables + 2 - 4);
        // Indexes 4, 5 and 6 all point at the last table, index 4.
        QCOMPARE(list.Item(tables - 1)->TableIndex(), tables - 1);
        QCOMPARE(list.Item(tables)->TableIndex(), tables - 1);
        QCOMPARE(list.Item(tables + 1)->TableIndex(), tables - 1);
        // A hidden condition is shown again before a new one is made.
        list.SetMode(0, false);
        const int count = list.Count();
        QCOMPARE(list.AddCondition(), list.Item(1));
        QCOMPARE(list.Count(), count);
    }

    void tenConditions_data()
    {
        TestDb::AddEngineRows();
    }
    // Ten conditions on a dictionary of four tables: the ones past the last table reuse it.
    void tenConditions()
    {
        TFixture f = fixture(TestDb::CurrentEngine());
        // Shrinks the dictionary to four tables after the fixture, so TConditions built next sees
        // FOLLOW as its last table.
        f.Infos->SetTables({QStringLiteral("cm"), QStringLiteral("t_familymember"), QStringLiteral("gm"),
                            QStringLiteral("follow")});
        TConditions list(f.Data.get());
        list.SetMode(2, false);
        while (list.Count() < 10)
            list.AddCondition();
        for (int i = 4; i < 10; ++i)
            QCOMPARE(list.Item(i)->TableName(), QStringLiteral("FOLLOW"));
        // Condition 0 asks for 张三, conditions 1 to 3 stay without rows and add nothing, and 4 to 9
        // all ask for a 电话 follow-up, which only customer 1 has.
        for (int i = 0; i < 10; ++i)
            addRows(list.Item(i), i == 0 ? QStringLiteral("cm_name|等于|张三")
                                         : (i < 4 ? QString() : QStringLiteral("fbyway|等于|电话")));
        QVERIFY(!list.Check().Failed());
        QString error;
        QCOMPARE(customers(f.Data.get(), list.GetWhere(), QString(), &error), QList<int>{1});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // ---------------------------------------------------------------- SQL of one condition

    void conditionSql_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("except");
        QTest::addColumn<QString>("aggregate");
        QTest::addColumn<QString>("comparator");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // An empty expected SQL means only the selected customers are compared, for SQL that
        // differs by engine or holds the current time.
        QTest::addColumn<QString>("sql");  // "" when not compared for this engine
        // {-2} marks a row whose SQL may fail or select a subset; conditionSql handles it apart.
        QTest::addColumn<QList<int>>("expected");

        // The correlation every detail sub-select uses to tie its rows to the outer cm row.
        const QString gmKey = QStringLiteral(" where fcm_id = cm.cm_id and fcm_areaname = cm.cm_areaname");
        // Worked cases. "left to right": ((张三 OR age>35) AND tel LIKE '139%') picks 1,3,5, then
        // 4,5 by phone, leaving 5; SQL precedence would give 张三 OR (age>35 AND 139…), i.e. 1 and
        // 5. "negated row": not(name='张三' AND not name is null) keeps customer 4, whose NULL name
        // would otherwise make the whole test NULL and drop it.
        for (const QString& engine : TestDb::Engines()) {
            // SQLite takes plain string dates and LIKE; the other engine's SQL uses DATE/TIMESTAMP
            // literals, ILIKE and INTERVAL arithmetic.
            const bool lite = engine == QLatin1String("sqlite");
            // Returns the new data row after the engine column, so a row's cells can be streamed
            // on; the engine prefix keeps row names unique across engines.
            auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(engine + QStringLiteral(": ") + QString::fromUtf8(name))) << engine);
            };
            // Date cases. 等于 2005-01-05 covers the whole day (customer 1). 大于 starts at 2005-01-06
            // (customer 2). 小于等于 stops before 2005-01-06 (1 and 5). 不等于 gives 2 and 5, because
            // NULL dates drop out. Year 2005 gives 1 and 2. "30 days before" gives 1, 2 and 3,
            // whose sales are old; customer 5's sale from ten days back is left out. "days after
            // −20" gives only 5.
            const QString now = lite ? QStringLiteral("datetime('now','localtime')") : QStringLiteral("LOCALTIMESTAMP(0)");
            *row("date equal: the whole day") << true << "CM" << "存在" << "cm_memberdate|等于|2005-01-05" << false
                << "" << "" << "" << ""
                << (lite ? " (cm_memberdate between '2005-01-05' and '2005-01-05 23:59:59') "
                         : " (cm_memberdate between DATE '2005-01-05' and TIMESTAMP '2005-01-05 23:59:59') ")
                << QList<int>{1};
            *row("date greater: from the next day") << true << "CM" << "存在" << "cm_memberdate|大于|2005-01-05"
                << false << "" << "" << "" << ""
                << (lite ? " (cm_memberdate >= '2005-01-06') " : " (cm_memberdate >= DATE '2005-01-06') ")
                << QList<int>{2};
            *row("date at most: before the next day") << true << "CM" << "存在" << "cm_memberdate|小于等于|2005-01-05"
                << false << "" << "" << "" << ""
                << (lite ? " (cm_memberdate < '2005-01-06') " : " (cm_memberdate < DATE '2005-01-06') ")
                << QList<int>{1, 5};
            *row("date not equal") << true << "CM" << "存在" << "cm_memberdate|不等于|2005-01-05" << false << ""
                << "" << "" << ""
                << (lite ? " (cm_memberdate not  between '2005-01-05' and '2005-01-05 23:59:59') "
                         : " (cm_memberdate not  between DATE '2005-01-05' and TIMESTAMP '2005-01-05 23:59:59') ")
                << QList<int>{2, 5};
            *row("year") << true << "CM" << "存在" << "cm_memberdate|年为|2005" << false << "" << "" << "" << ""
                << (lite ? " ( CAST(strftime('%Y', cm_memberdate) AS INTEGER)= 2005) "
                         : " ( CAST(EXTRACT(YEAR FROM CAST(cm_memberdate AS timestamp)) AS integer)= 2005) ")
                << QList<int>{1, 2};
            *row("days before") << true << "GM" << "存在" << "fdate|在……天前|30" << false << "" << "" << "" << ""
                << (lite ? " EXISTS(select 1 from GM" + gmKey + " and  ( fdate<=datetime(" + now
                               + ", (-30) || ' days') ) ) /*GM AND ( ( fdate<=datetime(" + now
                               + ", (-30) || ' days') ) ) GM*/"
                         : " EXISTS(select 1 from GM" + gmKey + " and  ( fdate<=(CAST(" + now
                               + " AS timestamp) + (-30) * INTERVAL '1 day') ) ) /*GM AND ( ( fdate<=(CAST(" + now
                               + " AS timestamp) + (-30) * INTERVAL '1 day') ) ) GM*/")
                << QList<int>{1, 2, 3};
            *row("days after, negative amount") << true << "GM" << "存在" << "fdate|在……天后|-20" << false << ""
                << "" << "" << "" << "" << QList<int>{5};
            *row("empty text: NULL or blank") << true << "CM" << "存在" << "cm_tel|为空值|" << false << "" << ""
                << "" << "" << " ((cm_tel IS NULL  or cm_tel='')) " << QList<int>{2, 3};
            *row("not empty text") << true << "CM" << "存在" << "cm_tel|不为空值|" << false << "" << "" << "" << ""
                << " ((cm_tel IS NOT NULL  and cm_tel<>'')) " << QList<int>{1, 4, 5};
            *row("empty number: NULL only") << true << "GM" << "存在" << "fqty|为空值|" << false << "" << "" << ""
                << "" << " EXISTS(select 1 from GM" + gmKey + " and  ((fqty IS NULL )) ) /*GM AND ( ((fqty IS NULL )) ) GM*/"
                << QList<int>{3};
            *row("negated row keeps empty names") << true << "CM" << "存在" << "cm_name|等于|张三|1" << false << ""
                << "" << "" << "" << " ( not (cm_name = '张三' AND not cm_name is null)) " << QList<int>{2, 3, 4, 5};
            *row("quote in a value") << false << "CM" << "存在" << "cm_name|等于|O'Neil" << false << "" << "" << ""
                << "" << " (cm_name = 'O''Neil') " << QList<int>{3};
            *row("contains") << false << "CM" << "存在" << "cm_work_unit|包含|岚科" << false << "" << "" << "" << ""
                << (lite ? " (cm_work_unit LIKE '%岚科%') " : " (cm_work_unit ILIKE '%岚科%') ") << QList<int>{1};
            *row("left to right, not by precedence") << false << "CM" << "存在"
                << "cm_name|等于|张三;cm_age|大于|35|0|或;cm_tel|左似|139|0|且" << false << "" << "" << "" << ""
                << (lite ? " ( ( (cm_name = '张三')  OR cm_age > 35)  AND cm_tel LIKE '139%') "
                         : " ( ( (cm_name = '张三')  OR cm_age > 35)  AND cm_tel ILIKE '139%') ")
                << QList<int>{5};
            *row("except on ALL negates the MIN comparison only") << true << "GM" << "每次" << "" << true << "fqty"
                << "大于" << "1" << ""
                << "not(select MIN(fqty) from GM" + gmKey + ") > 1 AND (select MAX(fqty) from GM" + gmKey + ") > 1"
                << QList<int>{1};
            *row("EXISTS on the shown table is not wrapped") << true << "GM" << "存在" << "fboug1|等于|X" << false
                << "" << "" << "" << "GM" << " (fboug1 = 'X') " << QList<int>{1, 3};
            *row("EXISTS on a detail table") << true << "FOLLOW" << "存在" << "fbyway|等于|电话" << false << "" << ""
                << "" << ""
                << " EXISTS(select 1 from FOLLOW where fcm_id = cm.cm_id and fcm_areaname = cm.cm_areaname and  ("
                   "fbyway = '电话') ) /*FOLLOW AND ( (fbyway = '电话') ) FOLLOW*/"
                << QList<int>{1};
            *row("count without rows") << true << "GM" << "次数" << "" << false << "" << "大于等于" << "2" << ""
                << "(select count(*) from GM" + gmKey + ") >= 2" << QList<int>{1, 3};
            *row("sum with a text row, non-administrator: quoted") << false << "GM" << "合计" << "fboug1|等于|Y"
                << false << "fmoney" << "大于" << "100" << ""
                << "(select SUM(fmoney) from GM" + gmKey + " and  (fboug1 = 'Y') ) > 100/*GM AND ( (fboug1 = 'Y') ) GM*/"
                << QList<int>{2};
            *row("sum with a text row, administrator: as typed") << true << "GM" << "合计" << "fboug1|等于|'Y'"
                << false << "fmoney" << "大于" << "100" << ""
                << "(select SUM(fmoney) from GM" + gmKey + " and  (fboug1 = 'Y') ) > 100/*GM AND ( (fboug1 = 'Y') ) GM*/"
                << QList<int>{2};
            // 上次 requires the customer's latest line, ordered by fdate then gm_id, to be also its
            // latest Y line. That gives 1 (February Y) and 2, but not 3 (latest is W). 首次 with X
            // likewise gives 1 and 3, whose earliest lines are X.
            const QString desc = lite ? QStringLiteral(" desc") : QStringLiteral(" desc NULLS LAST");
            *row("last row") << true << "GM" << "上次" << "fboug1|等于|Y" << false << "" << "" << "" << ""
                << " EXISTS(select * From GM where GM.fcm_areaname=cm.cm_areaname and GM.fcm_id=cm.cm_id and gm_id in "
                   "(select gm_id from GM b where GM.fcm_areaname=b.fcm_areaname and GM.fcm_id=b.fcm_id order by fdate"
                       + desc + ", gm_id" + desc + " LIMIT 1) and gm_id in (select gm_id from GM b where "
                   "GM.fcm_areaname=b.fcm_areaname and GM.fcm_id=b.fcm_id and ( (fboug1 = 'Y') ) order by fdate"
                       + desc + ", gm_id" + desc + " LIMIT 1))/*GM AND ( (fboug1 = 'Y') ) GM*/"
                << QList<int>{1, 2};
            *row("first row") << true << "GM" << "首次" << "fboug1|等于|X" << false << "" << "" << "" << "" << ""
                << QList<int>{1, 3};
            *row("administrator's sub-select") << true << "CM" << "存在" << "cm_age|大于|(select 35)" << false << ""
                << "" << "" << "" << " (cm_age > (select 35)) " << QList<int>{3, 5};
            *row("non-administrator's parenthesis is a quoted value") << false << "CM" << "存在"
                << "cm_name|等于|(select cm_name from cm)" << false << "" << "" << "" << ""
                << " (cm_name = '(select cm_name from cm)') " << QList<int>{};
            *row("non-administrator's number that is none is quoted") << false << "CM" << "存在"
                << "cm_age|大于|1 or 1=1" << false << "" << "" << "" << "" << " (cm_age > '1 or 1=1') "
                << QList<int>{-2};
        }
    }
    void conditionSql()
    {
        QFETCH(QString, engine);
        QFETCH(bool, admin);
        QFETCH(QString, table);
        QFETCH(QString, range);
        QFETCH(QString, rows);
        QFETCH(bool, except);
        QFETCH(QString, aggregate);
        QFETCH(QString, comparator);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QFETCH(QString, sql);
        QFETCH(QList<int>, expected);
        TFixture f = fixture(engine, admin);
        QVERIFY(f.Data && f.Data->Connected());
        TConditions list(f.Data.get());
        QCOMPARE(list.Administrator(), admin);
        // Set before setUp, so the condition knows whether its table is the one customers() joins;
        // then EXISTS is left off, as the GM row shows.
        list.SetShownTable(shown);
        setUp(list, table, range, rows, except, aggregate, comparator, value);
        // The number guard of Check would refuse the last row; SQL is made regardless.
        if (!rows.contains(QStringLiteral("1 or 1=1")))
            QCOMPARE(list.Check().Message, QString());
        // Quoting cases: a non-administrator's Y and an administrator's typed 'Y' give the same
        // SQL, while a non-administrator's "(select …)" or "1 or 1=1" becomes a quoted literal, so
        // "(select cm_name from cm)" matches no name.
        const QString where = list.GetWhere();
        if (!sql.isEmpty())
            QCOMPARE(where, sql);
        QString error;
        const QList<int> got = customers(f.Data.get(), where, shown, &error);
        // A quoted "1 or 1=1" against a number may raise an engine error, giving {-1}, or match
        // some rows; either way fewer than all five customers.
        if (expected == QList<int>{-2}) {
            // A failed comparison of a number with a text, or no row: never every customer.
            QVERIFY(got.size() < 5);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Aggregate cases: 次数 ≥ 2 gives 1 and 3, each with two lines. SUM of Y money > 100 gives 2
        // (200 against customer 1's 50). Except on 每次 negates only the MIN test: customer 1 has
        // MIN 1 and MAX 3; customer 3 has MIN 5, because MIN skips its NULL quantity.
        QCOMPARE(got, expected);
    }

    // ---------------------------------------------------------------- several conditions

    void whereJoinsConditions_data()
    {
        TestDb::AddEngineRows();
    }
    void whereJoinsConditions()
    {
        TFixture f = fixture(TestDb::CurrentEngine());
        TConditions list(f.Data.get());
        list.SetMode(2, false);
        addRows(list.Item(0), QStringLiteral("cm_name|等于|张三"));
        // A hidden condition contributes nothing, even though it keeps its place in the list.
        list.Item(1)->SetVisible(false);
        list.Item(2)->SetLogic(QStringLiteral("或"));
        addRows(list.Item(2), QStringLiteral("fboug1|等于|W"));
        list.Item(3)->SetLogic(QStringLiteral("且"));
        addRows(list.Item(3), QStringLiteral("fbyway|等于|上门"));
        QVERIFY(!list.Check().Failed());
        const QString where = list.GetWhere();
        // Conditions are joined with their logic and no brackets, so the SQL reads 张三 OR W AND 上门.
        QVERIFY(where.startsWith(QStringLiteral(" (cm_name = '张三')  OR  EXISTS(select 1 from GM")));
        QVERIFY(where.contains(QStringLiteral("GM*/ AND  EXISTS(select 1 from FOLLOW")));
        // Nothing bracketed: 张三 OR (W AND 上门), as SQL binds AND first.
        QCOMPARE(customers(f.Data.get(), where), QList<int>{1});
        // A condition without usable rows contributes nothing.
        list.Item(0)->ClearSubConditions();
        // With condition 0 empty, the OR of the next condition is dropped too, so the text begins
        // with its EXISTS.
        QVERIFY(list.GetWhere().startsWith(QStringLiteral(" EXISTS(select 1 from GM")));
        for (int i = 0; i < list.Count(); ++i)
            list.Item(i)->ClearSubConditions();
        QVERIFY(!list.Check().Failed());
        // A condition with no rows is left at state 0 by Check rather than passed (1) or failed
        // (−1).
        QCOMPARE(list.Item(0)->State(), 0);
        QCOMPARE(list.GetWhere(), QString());
    }

    // ---------------------------------------------------------------- checks

    void checkMessages_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("aggregate");
        QTest::addColumn<QString>("comparator");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // The control Check points at; −1 in the row column means the problem lies in the
        // condition, not in one of its rows.
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("row");
        // Cases: 不等于 is refused under 次数 and 合计; a count value of 1.5 is no integer; 合计 and 每次
        // need a field. "abc" fails as a number on row 1, after a valid row 0. An invalid calendar
        // date fails. 为空值 is refused under 合计. A non-administrator's sub-select fails for numbers
        // and dates. An administrator's passes, a non-administrator's "(3)" passes, and day
        // offsets are not checked.
        for (const QString& engine : TestDb::Engines()) {
            // Same row helper as in conditionSql_data: the engine column first, then the rest of
            // the cells.
            auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(engine + QStringLiteral(": ") + QString::fromUtf8(name))) << engine);
            };
            *row("count with not equal") << true << "GM" << "次数" << "" << "" << "不等于" << "1"
                                         << "此时不能使用“不等于”。" << int(TConditionControl::Comparator) << -1;
            *row("sum with not equal") << true << "GM" << "合计" << "" << "fmoney" << "不等于" << "1"
                                       << "此时不能使用“不等于”。" << int(TConditionControl::Comparator) << -1;
            *row("count with a value that is no integer") << true << "GM" << "次数" << "" << "" << "大于" << "1.5"
                << "次数或合计值应该是整数。" << int(TConditionControl::CompareValue) << -1;
            *row("sum without a field") << true << "GM" << "合计" << "" << "" << "大于" << "1" << "请选择字段。"
                                        << int(TConditionControl::AggregateField) << -1;
            *row("all without a field") << true << "GM" << "每次" << "" << "" << "大于" << "1" << "请选择字段。"
                                        << int(TConditionControl::AggregateField) << -1;
            *row("number that is none") << true << "CM" << "存在" << "cm_name|等于|张三;cm_age|大于|abc" << "" << ""
                                        << "" << "不是合法的数值。" << int(TConditionControl::RowValue) << 1;
            *row("date that is none") << true << "CM" << "存在" << "cm_memberdate|等于|2005-13-45" << "" << "" << ""
                                      << "不是合法的日期数据。" << int(TConditionControl::RowValue) << 0;
            *row("empty operator under sum") << true << "GM" << "合计" << "fqty|为空值|" << "fmoney" << "大于" << "1"
                                             << "此时不能使用“为空值”" << int(TConditionControl::RowOperator) << 0;
            *row("non-administrator's sub-select on a number") << false << "CM" << "存在" << "cm_age|大于|(select 1)"
                << "" << "" << "" << "不是合法的数值。" << int(TConditionControl::RowValue) << 0;
            *row("non-administrator's sub-select on a date") << false << "CM" << "存在"
                << "cm_memberdate|大于|(select max(fdate) from gm)" << "" << "" << "" << "不是合法的日期数据。"
                << int(TConditionControl::RowValue) << 0;
            *row("administrator's sub-select passes") << true << "CM" << "存在" << "cm_age|大于|(select 1)" << ""
                                                      << "" << "" << "" << int(TConditionControl::None) << -1;
            *row("non-administrator's marker passes") << false << "CM" << "存在" << "cm_age|大于|(3)" << "" << ""
                                                      << "" << "" << int(TConditionControl::None) << -1;
            *row("day offsets are not validated") << false << "GM" << "存在" << "fdate|在……天前|abc" << "" << "" << ""
                                                  << "" << int(TConditionControl::None) << -1;
        }
    }
    void checkMessages()
    {
        QFETCH(QString, engine);
        QFETCH(bool, admin);
        QFETCH(QString, table);
        QFETCH(QString, range);
        QFETCH(QString, rows);
        QFETCH(QString, aggregate);
        QFETCH(QString, comparator);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(int, control);
        QFETCH(int, row);
        TFixture f = fixture(engine, admin);
        TConditions list(f.Data.get());
        TCondition* c = setUp(list, table, range, rows, false, aggregate, comparator, value);
        // Check reports one problem; here it is compared with the message, control and row the
        // data row expects.
        const TConditionProblem p = list.Check();
        QCOMPARE(p.Message, message);
        QCOMPARE(int(p.Control), control);
        QCOMPARE(p.Row, row);
        if (p.Failed()) {
            // Only condition 0 is visible, so it is the one at fault. It and every row from the
            // failing one on (from row 0 for a condition-level problem) are marked −1.
            QCOMPARE(p.Condition, 0);
            QCOMPARE(c->State(), -1);
            for (int r = std::max(row, 0); r < c->RowCount(); ++r)
                QCOMPARE(c->Row(r).State, -1);
        } else {
            // Passing sets state 1.
            QCOMPARE(c->State(), 1);
            // Whatever passes runs: a marker as text, a day offset quoted.
            const QString where = list.GetWhere();
            // A non-administrator's "(3)" reaches the SQL unquoted, and a day offset "abc" reaches
            // it as a quoted literal.
            if (value.isEmpty() && rows.contains(QStringLiteral("(3)")))
                QVERIFY(where.contains(QStringLiteral("cm_age > (3)")));
            if (rows.contains(QStringLiteral("abc")))
                QVERIFY(where.contains(QStringLiteral("'abc'")));
        }
    }

    void firstWithoutTimeField_data()
    {
        TestDb::AddEngineRows();
    }
    void firstWithoutTimeField()
    {
        TFixture f = fixture(TestDb::CurrentEngine());
        TConditions list(f.Data.get());
        list.SetMode(2, false);
        // The fifth condition is the first one on claim_info, the fifth dictionary table.
        while (list.Count() < 5)
            list.AddCondition();
        for (int i = 0; i < 4; ++i)
            list.Item(i)->SetVisible(false);
        TCondition* c = list.Item(4);
        QCOMPARE(c->TableName(), QStringLiteral("CLAIM_INFO"));
        // 首次 orders a customer's lines by the table's date field, and claim_info has none.
        QVERIFY(c->Table()->FDateField.isEmpty());
        c->SetRange(QStringLiteral("首次"));
        c->AddSubConditions(1);
        c->SetRowField(0, c->FieldCaptions().value(0));
        c->SetRowOperator(0, QStringLiteral("不为空值"));
        // Check lets this through; GetWhere then reports the condition and leaves it out. With
        // every other condition hidden, the text is empty.
        QVERIFY(!list.Check().Failed());
        QList<TConditionProblem> problems;
        QCOMPARE(list.GetWhere(&problems), QString());
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems[0].Message,
                 QStringLiteral("不能在") + c->TableCaption() + QStringLiteral("上执行首次操作，此条件被忽略。"));
        // The problem names condition 4, its index in the list.
        QCOMPARE(problems[0].Condition, 4);
    }

    // ---------------------------------------------------------------- scheme text

    void schemeText_data()
    {
        TestDb::AddEngineRows();
    }
    void schemeText()
    {
        TFixture f = fixture(TestDb::CurrentEngine());
        TConditions list(f.Data.get());
        // Mode 1, so the scheme is saved as kind 1 and its first main block shows the fixed range
        // 存在.
        list.SetMode(1, false);
        addRows(list.Item(0), QStringLiteral("cm_name|包含|张"));
        for (int i = 1; i < list.Count(); ++i)
            list.Item(i)->SetVisible(false);
        QVERIFY(!list.Check().Failed());
        // The text opens with the kind in angle brackets, then one <main> block per visible
        // condition. Its fields, split by <^>, start with logic, except, table and range. Each row
        // is a <sub> block of logic, negate, field name, operator and value.
        QCOMPARE(list.SaveToText(1),
                 QStringLiteral("<1><main><^>0<^>CM<^>存在<^><^><sub><^>0<^>cm_name<^>包含<^>张</sub></main>"));

        // Advanced: a negated row, a COUNT without rows, a SUM with its field.
        list.SetMode(2, false);
        list.Item(0)->ClearSubConditions();
        // The third row has no value and is left out of the saved text, which holds only the first
        // two rows.
        addRows(list.Item(0), QStringLiteral("cm_name|等于|张三|1;cm_tel|为空值||0|或;cm_age|大于|"));
        list.Item(1)->SetVisible(false);
        TCondition* count = list.Item(2);
        count->SetVisible(true);
        count->SetLogic(QStringLiteral("且"));
        count->SetExcept(true);
        count->SetRange(QStringLiteral("次数"));
        count->SetComparator(QStringLiteral("大于等于"));
        count->SetCompareValue(QStringLiteral("2"));
        TCondition* sum = list.Item(3);
        sum->SetVisible(true);
        sum->SetLogic(QStringLiteral("或"));
        sum->SetRange(QStringLiteral("合计"));
        sum->SetAggregateField(QStringLiteral("积分"));
        // The table is changed after the field is chosen, and the aggregate is kept, as the next
        // check shows.
        sum->SetTableIndex(3);  // follow
        QCOMPARE(sum->AggregateField(), QStringLiteral("积分"));
        sum->SetComparator(QStringLiteral("大于"));
        sum->SetCompareValue(QStringLiteral("10"));
        addRows(sum, QStringLiteral("fbyway|等于|'电话'"));  // under SUM an administrator writes the quotes
        QVERIFY(!list.Check().Failed());
        const QString text = list.SaveToText(2);
        // The aggregate is saved by column name (fscore) though it was set by caption; the hidden
        // condition 1 leaves no block.
        QCOMPARE(text, QStringLiteral("<2><main><^>0<^>CM<^>存在<^><^><sub><^>1<^>cm_name<^>等于<^>张三</sub>"
                                      "<sub>或<^>0<^>cm_tel<^>为空值<^></sub></main>"
                                      "<main>且<^>1<^>GM<^>次数<^>大于等于<^>2</main>"
                                      "<main>或<^>0<^>FOLLOW<^>合计<^>大于<^>10<^>fscore"
                                      "<sub><^>0<^>fbyway<^>等于<^>'电话'</sub></main>"));
        const QString where = list.GetWhere();

        // The text holds three conditions, so they load into items 0 to 2 and item 3 stays hidden;
        // the SQL is still the same.
        TConditions loaded(f.Data.get());
        loaded.SetMode(2, false);
        QString message;
        QVERIFY(loaded.LoadFromText(text, 2, &message));
        QVERIFY(!loaded.Check().Failed());
        QCOMPARE(loaded.SaveToText(2), text);
        QCOMPARE(loaded.GetWhere(), where);
        QVERIFY(!loaded.Item(3)->Visible());
        QString error;
        // Condition 0 keeps 2, 3, 4 and 5; the excepted 次数 ≥ 2 drops 3, who has two lines, leaving
        // 2, 4 and 5, since no customer's follow-ups pass the SUM.
        QCOMPARE(customers(f.Data.get(), where, QString(), &error), (QList<int>{2, 4, 5}));
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // The kind rule and broken texts.
        QVERIFY(!loaded.LoadFromText(text, 1, &message));
        QCOMPARE(message, QStringLiteral("此方案属于高级查询，不能在组合查询中加载。"));
        QVERIFY(!loaded.LoadFromText(text, 0, &message));
        QCOMPARE(message, QStringLiteral("此方案属于高级查询，不能在快捷查询中加载。"));
        QVERIFY(!loaded.LoadFromText(QStringLiteral("<0><main>x"), 2, &message));
        QCOMPARE(message, QStringLiteral("方案格式无效。"));
        QVERIFY(!loaded.LoadFromText(QString(), 2, &message));
        QCOMPARE(message, QStringLiteral("方案格式无效。"));
        // A quick scheme loads everywhere; a caption no longer known leaves its choice empty.
        const QString quick = QStringLiteral("<0><main><^>0<^>CM<^>存在<^><^><sub><^>0<^>cm_name<^>好像<^>张</sub>"
                                             "<sub>且<^>0<^>cm_gone<^>等于<^>1</sub></main>");
        // A kind 0 scheme loads in all three tabs; the checks below see the last load, in tab 2.
        for (int tab = 0; tab < 3; ++tab)
            QVERIFY(loaded.LoadFromText(quick, tab, &message));
        QCOMPARE(loaded.Item(0)->RowCount(), 2);
        QCOMPARE(loaded.Item(0)->Row(0).FieldCaption, QStringLiteral("姓名"));
        // An operator caption not in the list (好像) and a field no longer in the dictionary
        // (cm_gone) both load as empty choices, not as errors.
        QCOMPARE(loaded.Item(0)->Row(0).Operator, QString());
        QCOMPARE(loaded.Item(0)->Row(1).FieldCaption, QString());
        QVERIFY(!loaded.Item(1)->Visible());
        // Nothing usable: no text at all.
        TConditions empty(f.Data.get());
        QVERIFY(!empty.Check().Failed());
        // A fresh list has no usable row, so it saves as an empty string with no kind tag.
        QCOMPARE(empty.SaveToText(0), QString());
    }
};

// Runs the suite without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestConditionModel)
#include "tst_conditionmodel.moc"
