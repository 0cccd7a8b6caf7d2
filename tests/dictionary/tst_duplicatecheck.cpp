/*
 * Exercises the duplicate-customer check: the SQL conditions built from the configured check list,
 * the Yes/No question asked when a customer row is saved, and the grouped "查重" search over a
 * region. Each database test gets a fresh fixture connected to the installed test database for the
 * current engine, with the check list stored both as text and pre-split, and table infos limited
 * to cm and t_familymember. Helpers insert customers and prepare an unsaved row.
 * Messages::TTestScope records every shown message and takes a pre-set answer, and readLog reads
 * the daily log file to confirm which query was run and how many rows it found.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/DuplicateCheck.h"
#include "query/ListQuery.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

// Region code for the north branch; addCustomer also picks the north area name from it, and every
// other code gets the east name.
const QString kNorth = QStringLiteral("0.001.002");
const QString kEast = QStringLiteral("0.001.003");
// Check list as comma-separated name=flag pairs; here only the name and telephone flags are on.
const QString kNameAndTel = QStringLiteral("t_familymember=0,cm_name=1,cm_cardno=0,cm_tel=1,cm_address=0,cm_identity=0");

// Both members live on the heap, so moving the fixture out of fixture() keeps the raw pointers
// that Data and Infos hold to each other valid.
struct TFixture {
    std::unique_ptr<TQData> Data;
    std::unique_ptr<TTableInfos> Infos;
};

}  // namespace

class TestDuplicateCheck : public QObject {
    Q_OBJECT

    static TFixture fixture(const QString& checkRepeated = kNameAndTel)
    {
        TFixture f;
        f.Data = std::make_unique<TQData>();
        // A failed connection only warns; the later steps then fail with their own errors.
        if (!f.Data->Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())))
            qWarning("connect failed: %s", qPrintable(f.Data->LastError()));
        f.Data->LoginName = QStringLiteral("manager");
        f.Data->Settings.CheckRepeated = checkRepeated;
        // The pre-split list is the form Entries and RowValues read, so it must match the text
        // form.
        f.Data->Settings.CheckRepeatedList = checkRepeated.split(QLatin1Char(','));
        f.Infos = std::make_unique<TTableInfos>(f.Data.get());
        f.Infos->SetTables({QStringLiteral("cm"), QStringLiteral("t_familymember")});
        f.Data->SetTableInfos(f.Infos.get());
        return f;
    }
    static qint64 addCustomer(TQData& d, const QString& region, const QString& code, const QString& name,
                              const QString& tel, int deleted = 0)
    {
        // Inserts one customer and returns its database id, looked up by cm_id, so each call needs
        // a cm_id that is not already in the table.
        TDataSet q(d.adocMain());
        q.SetSQL(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, cm_area, cm_address, fdelete) "
                                "values (?, ?, ?, ?, ?, '长安街1号', ?)"));
        // The area name is derived from the region: kNorth gives the 华北 name, any other code the
        // 华东 name, which is what the question text later shows.
        q.SetParams({region, code, name, tel, region == kNorth ? QStringLiteral("星岚总部-华北") : QStringLiteral("星岚总部-华东"),
                     deleted});
        if (!q.ExecSQL())
            qWarning("insert failed: %s", qPrintable(q.LastError()));
        return d.OpenScalar(QStringLiteral("select id from cm where cm_id='%1'").arg(code)).toLongLong();
    }
    // A new customer row being inserted, as the list or the record editor holds it.
    static void newRow(TQData& d, TDataSet& row, const QString& name, const QString& tel)
    {
        // "where 1=0" returns no rows but the full cm column set, so Append creates an empty
        // record with every column the check may read.
        QVERIFY(d.Open(QStringLiteral("select * from cm where 1=0"), &row));
        // Keyed on id, so the appended record is saved as a new cm row.
        row.SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
        QVERIFY(row.Append());
        row.SetValue(QStringLiteral("cm_name"), name);
        row.SetValue(QStringLiteral("cm_tel"), tel);
        row.SetValue(QStringLiteral("cm_address"), QStringLiteral("长安街1号"));
    }
    static QString readLog()
    {
        // A missing log file yields an empty string, so later contains() checks fail instead of
        // throwing.
        QFile f(Log::DailyLogFile());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }
    // Returns the first column of each row as text; a failed query yields a single "<failed>"
    // entry, so a comparison against the expected ids fails visibly.
    static QStringList ids(TQData& d, const QString& sql)
    {
        QStringList out;
        TDataSet ds(d.adocMain());
        if (!d.Open(sql, &ds))
            return {QStringLiteral("<failed>")};
        for (int r = 0; r < ds.RecordCount(); ++r)
            out << ds.Value(r, 0).toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // --- conditions without a database ---

    void customerCondition_data()
    {
        // Each row sets the check list and the new row's name and telephone, and gives the exact
        // customer condition expected.
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QString>("condition");
        // The name is compared with =, the telephone matched as a substring with LIKE and a
        // backslash escape, and the parts are joined with " or ".
        QTest::newRow("name and telephone")
            << kNameAndTel << "张三" << "13800001111"
            << "cm_name='张三' or cm_tel like '%13800001111%' ESCAPE '\\'";
        // An empty name adds no part, and every character in the telephone is literal: input 1%_\'
        // becomes 1\%\_\\'' inside '%…%'.
        QTest::newRow("telephone wildcards are literal")
            << kNameAndTel << "" << "1%_\\'" << "cm_tel like '%1\\%\\_\\\\''%' ESCAPE '\\'";
        QTest::newRow("quote in a name") << kNameAndTel << "O'Neil" << "" << "cm_name='O''Neil'";
        // With both customer flags off the condition is empty even though values are set; the
        // family flag plays no part in the customer condition.
        QTest::newRow("flags off") << "t_familymember=1,cm_name=0,cm_tel=0" << "张三" << "1" << "";
        QTest::newRow("family entry adds nothing here") << "t_familymember=1,cm_name=1" << "张三" << "1"
                                                        << "cm_name='张三'";
    }
    void customerCondition()
    {
        QFETCH(QString, list);
        QFETCH(QString, name);
        QFETCH(QString, tel);
        QFETCH(QString, condition);
        // Entries keeps the order of the list, so values are assigned by column name rather than
        // position.
        QList<TRepeatEntry> entries = TDuplicateCheck::Entries(list.split(','));
        for (TRepeatEntry& e : entries) {
            if (e.Name == "cm_name")
                e.Value = name;
            if (e.Name == "cm_tel")
                e.Value = tel;
        }
        QCOMPARE(TDuplicateCheck::CustomerCondition(entries), condition);
    }

    // The family condition maps the name, telephone and address values onto fname, ftel and
    // faddress. It is gated only by the t_familymember flag, which is the first entry, whatever
    // the customer flags are.
    void familyCondition()
    {
        QList<TRepeatEntry> entries = TDuplicateCheck::Entries(
            QStringLiteral("t_familymember=1,cm_name=0,cm_tel=0,cm_address=0").split(','));
        entries[1].Value = QStringLiteral("张三");
        entries[2].Value = QStringLiteral("5%");
        // The quote in the address is doubled, and the address uses = rather than LIKE.
        entries[3].Value = QStringLiteral("X'路");
        QCOMPARE(TDuplicateCheck::FamilyCondition(entries),
                 QStringLiteral("fname='张三' or ftel like '%5\\%%' ESCAPE '\\' or faddress='X''路'"));
        entries[0].Check = false;
        QCOMPARE(TDuplicateCheck::FamilyCondition(entries), QString());
    }

    void repeatSearchText()
    {
        // RepeatPrefix folds the region condition and, when the second argument is true, the
        // bracketed active condition into the grouping sub-select. The columns are grouped over
        // non-empty, non-deleted rows with count(*) > 1 and joined back on each column.
        const TRepeatSearch s = TDuplicateCheck::BuildRepeatSearch(
            {"cm_name", "cm_tel"}, {QStringLiteral("姓名"), QStringLiteral("联系电话")},
            TDuplicateCheck::RepeatPrefix(QStringLiteral(" cm_areaname='0.001.002'"), true, QStringLiteral("a=1 or b=2")));
        QCOMPARE(s.Condition,
                 QStringLiteral(" id in (select cm.id from cm inner join(select cm_name,cm_tel from cm where cm_name<>'' "
                                " and cm_tel<>''  and  cm_areaname='0.001.002' and (a=1 or b=2) and  fdelete<>1 group by "
                                "cm_name,cm_tel having count(*) >1) as a on  cm.cm_name=a.cm_name and  cm.cm_tel=a.cm_tel) "
                                "and cm_name<>''  and cm_tel<>'' "));
        // The description is the captions joined by spaces followed by 重复, and OrderBy is the
        // column names joined by commas.
        QCOMPARE(s.Description, QStringLiteral("姓名 联系电话 重复"));
        QCOMPARE(s.OrderBy, QStringLiteral("cm_name,cm_tel"));
        // No columns give an empty search, and an empty region with an empty active condition
        // gives an empty prefix.
        QVERIFY(TDuplicateCheck::BuildRepeatSearch({}, {}, QString()).IsEmpty());
        QCOMPARE(TDuplicateCheck::RepeatPrefix(QString(), true, QString()), QString());
    }

    // --- the check on save ---

    void newCustomerByNameOrTelephone_data()
    {
        QTest::addColumn<QString>("engine");
        // -1 leaves no answer set, so the question returns its default answer.
        QTest::addColumn<int>("answer");  // -1: none (the default)
        QTest::addColumn<bool>("mayPost");
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s yes", qPrintable(engine)) << engine << int(Messages::TAnswer::Yes) << true;
            QTest::addRow("%s no", qPrintable(engine)) << engine << int(Messages::TAnswer::No) << false;
            QTest::addRow("%s default is no", qPrintable(engine)) << engine << -1 << false;
        }
    }
    void newCustomerByNameOrTelephone()
    {
        QFETCH(int, answer);
        QFETCH(bool, mayPost);
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三", "010-555");
        // Matches by telephone only: "13800001111" contains "0000111".
        addCustomer(d, kEast, "0010701010002", "李四", "13800001111");
        // Same name as the new row, but fdelete=1, so the fdelete=0 filter keeps it out of the
        // question.
        addCustomer(d, kEast, "0010701010003", "张三", "", 1);  // in the recycle bin
        TDataSet row(d.adocMain());
        newRow(d, row, QStringLiteral("张三"), QStringLiteral("0000111"));
        const Messages::TTestScope scope;
        if (answer >= 0)
            Messages::SetNextAnswer(Messages::TAnswer(answer));
        // The result of the question decides whether the row may be posted: Yes allows it, while
        // No or no answer blocks it.
        QCOMPARE(CheckDuplicateOnSave(&d, &row), mayPost);
        QCOMPARE(Messages::Shown().size(), 1);
        const Messages::TMessage m = Messages::Shown().first();
        QCOMPARE(m.Title, QStringLiteral("星岚提示"));
        QCOMPARE(m.Buttons, Messages::TButtons::YesNo);
        QCOMPARE(m.DefaultAnswer, Messages::TAnswer::No);
        // The question lists each match on its own numbered line, with the area name, code, name,
        // telephone, an empty unit telephone and the address separated by tabs, and each line ends
        // with \r.
        QCOMPARE(m.Text, QStringLiteral("已经有此顾客的资料，是否提交该条记录？\r\r"
                                        "1、[所属地区]星岚总部-华北\t[客户编号]0010701010001\t[姓名]张三\t[联系电话]010-555\t[单位电话]\t[联系地址]长安街1号\r"
                                        "2、[所属地区]星岚总部-华东\t[客户编号]0010701010002\t[姓名]李四\t[联系电话]13800001111\t[单位电话]\t[联系地址]长安街1号\r"));
        // The logged query ends with the number of matches found, 2 here.
        QVERIFY(readLog().contains(QStringLiteral("Repeat:Select * From cm Where (cm_name='张三' or cm_tel like "
                                                  "'%0000111%' ESCAPE '\\') and fdelete=0 2")));
    }

    void hostileTelephoneNeverWidens_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QStringList>("found");
        for (const QString& engine : TestDb::Engines()) {
            // A lone % finds only the customer whose telephone contains a literal %, not every
            // row.
            QTest::addRow("%s percent", qPrintable(engine)) << engine << "%" << QStringList{"0010701010002"};
            QTest::addRow("%s underscore", qPrintable(engine)) << engine << "_" << QStringList{"0010701010003"};
            QTest::addRow("%s quote", qPrintable(engine)) << engine << "'" << QStringList{"0010701010004"};
            QTest::addRow("%s backslash", qPrintable(engine)) << engine << "\\" << QStringList{"0010701010005"};
            // The injected text is searched for as one literal substring, so nothing matches.
            QTest::addRow("%s injection", qPrintable(engine)) << engine << "' or 1=1 or cm_tel like '" << QStringList{};
            // Statements, comments and sub-selects stay part of the telephone text.
            const QStringList hostile{
                "x'; delete from cm; --",
                "x'/**/or/**/1=1--",
                "x' or exists(select 1 from emp_info where emp_code='manager') or cm_tel like '",
                "x' union select * from cm --",
                "\\' or 1=1 --",
                QString::fromUtf8("x\u2019 or \u20181\u2019=\u20181"),
            };
            for (int i = 0; i < hostile.size(); ++i)
                QTest::addRow("%s hostile %d", qPrintable(engine), i + 1) << engine << hostile.at(i) << QStringList{};
            // Plain digits still match as a substring: "1111" is in both 13800001111 and 1_1111.
            QTest::addRow("%s plain digits", qPrintable(engine)) << engine << "1111"
                                                                 << QStringList{"0010701010001", "0010701010003"};
        }
    }
    void hostileTelephoneNeverWidens()
    {
        QFETCH(QString, tel);
        QFETCH(QStringList, found);
        // Only the telephone flag is on, so the name "新" plays no part.
        TFixture f = fixture(QStringLiteral("cm_tel=1"));
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "甲", "13800001111");
        addCustomer(d, kNorth, "0010701010002", "乙", "100%");
        addCustomer(d, kNorth, "0010701010003", "丙", "1_1111");
        addCustomer(d, kNorth, "0010701010004", "丁", "O'Brien 5");
        addCustomer(d, kNorth, "0010701010005", "戊", "12\\34");
        TDataSet row(d.adocMain());
        newRow(d, row, QStringLiteral("新"), tel);
        // RowValues reads the listed columns from the current record of the row.
        const QList<TRepeatEntry> entries = TDuplicateCheck::RowValues(d.Settings.CheckRepeatedList, row);
        const QString sql = TDuplicateCheck::CustomerSql(TDuplicateCheck::CustomerCondition(entries));
        // Wrapping the generated query in a sub-select lets the result be ordered by cm_id
        // whatever order the query returns.
        QCOMPARE(ids(d, "select cm_id from (" + sql + ") x order by cm_id"), found);
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        // With Yes pre-set the save goes on, and a question is shown only when something matched.
        QVERIFY(CheckDuplicateOnSave(&d, &row));
        QCOMPARE(Messages::Shown().size(), found.isEmpty() ? 0 : 1);
        // All five customers are still there, so no hostile telephone changed the table.
        QCOMPARE(ids(d, "select cm_id from cm").size(), 5);
    }

    void editingChecksChangedColumnsOnly_data() { TestDb::AddEngineRows(); }
    void editingChecksChangedColumnsOnly()
    {
        TFixture f = fixture(QStringLiteral("t_familymember=0,cm_name=1,cm_tel=1,cm_address=0"));
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三", "13800001111");
        addCustomer(d, kNorth, "0010701010002", "张三", "13900002222");
        TDataSet row(d.adocMain());
        // An existing customer is edited, so its own row must not count as a duplicate of itself.
        QVERIFY(d.Open("select * from cm where cm_id='0010701010001'", &row));
        row.SetUpdateTable("cm", {"id"}, "id");
        const Messages::TTestScope scope;
        // only the address changes, and its flag is off
        QVERIFY(row.Edit());
        row.SetValue("cm_address", QStringLiteral("另一个地址"));
        // Only the address changed and its flag is off, so no question is asked.
        QVERIFY(CheckDuplicateOnSave(&d, &row));
        QCOMPARE(Messages::Shown().size(), 0);
        // a shorter telephone would find the row itself; only the other customer counts
        row.SetValue("cm_tel", QStringLiteral("1380000111"));
        QVERIFY(CheckDuplicateOnSave(&d, &row));
        QCOMPARE(Messages::Shown().size(), 0);
        row.SetValue("cm_tel", QStringLiteral("2222"));
        // "2222" is inside the other customer's 13900002222, and with no answer set the question
        // returns No.
        QVERIFY(!CheckDuplicateOnSave(&d, &row));
        // Shown() accumulates over the scope, so this is the first question in the whole test.
        QCOMPARE(Messages::Shown().size(), 1);
        QVERIFY(Messages::Shown().first().Text.contains(QStringLiteral("0010701010002")));
        QVERIFY(!Messages::Shown().first().Text.contains(QStringLiteral("0010701010001")));
    }

    void twentyFiveMatches_data() { TestDb::AddEngineRows(); }
    void twentyFiveMatches()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        // The codes run 0010701010001 to 0010701010025, and all 25 share the name with an empty
        // telephone.
        for (int i = 1; i <= 25; ++i)
            addCustomer(d, kNorth, QStringLiteral("00107010100%1").arg(i, 2, 10, QLatin1Char('0')), "张三", QString());
        TDataSet row(d.adocMain());
        newRow(d, row, QStringLiteral("张三"), QString());
        const Messages::TTestScope scope;
        QVERIFY(!CheckDuplicateOnSave(&d, &row));
        const QString text = Messages::Shown().first().Text;
        QVERIFY(text.contains(QStringLiteral("\r20、[所属地区]")));
        QVERIFY(!text.contains(QStringLiteral("21、")));
        // The question ends with the total and the shown count, and the log still records all 25
        // rows.
        QVERIFY(text.endsWith(QStringLiteral("\r共25条，显示20条。")));
        QVERIFY(readLog().contains(QStringLiteral("and fdelete=0 25")));
    }

    void familyContacts_data() { TestDb::AddEngineRows(); }
    void familyContacts()
    {
        // Only the family flag is on, so only t_familymember is searched.
        TFixture f = fixture(QStringLiteral("t_familymember=1,cm_name=0,cm_tel=0,cm_address=0"));
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三", "1");
        d.Exec("insert into t_familymember (fcm_areaname, fcm_id, fname, ftel, faddress) values "
               "('0.001.002', '0010701010001', '张小三', '13800001111', '东城区')");
        d.Exec("insert into t_familymember (fcm_areaname, fcm_id, fname, ftel, faddress) values "
               "('0.001.002', '0010701010001', '张老三', '100%', '西城区')");
        TDataSet row(d.adocMain());
        // Telephone "0000111" matches 张小三's 13800001111. 张老三's 100% does not contain it, and
        // neither family address equals 长安街1号.
        newRow(d, row, QStringLiteral("王五"), QStringLiteral("0000111"));
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QVERIFY(CheckDuplicateOnSave(&d, &row));
        QCOMPARE(Messages::Shown().size(), 1);  // no customer question: the customer flags are off
        // Family matches show the region code itself, the family member's name and telephone, and
        // an address column.
        QCOMPARE(Messages::Shown().first().Text,
                 QStringLiteral("在[联系方式]中已有类似资料，是否提交该条记录？\r\r"
                                "1、[所属地区]0.001.002\t[客户编号]0010701010001\t[姓名]张小三\t[联系电话]13800001111\t[地址]东城区\r"));
        Messages::ClearShown();
        // The same match with no answer set defaults to No, so the save is blocked.
        QVERIFY(!CheckDuplicateOnSave(&d, &row));  // no pre-answer: No
        // a hostile telephone does not widen the family match either
        row.SetValue("cm_tel", QStringLiteral("%"));
        // With the address cleared and the telephone set to %, only the literal % in 张老三's
        // telephone matches.
        row.SetValue("cm_address", QString());
        Messages::ClearShown();
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QVERIFY(CheckDuplicateOnSave(&d, &row));
        QVERIFY(Messages::Shown().first().Text.contains(QStringLiteral("张老三")));
        QVERIFY(!Messages::Shown().first().Text.contains(QStringLiteral("张小三")));
    }

    void failingQueryFindsNothing_data() { TestDb::AddEngineRows(); }
    void failingQueryFindsNothing()
    {
        // a column the table does not have: the query fails, is logged, the save goes on
        TFixture f = fixture(QStringLiteral("cm_nosuch=1"));
        TQData& d = *f.Data;
        TDataSet row(d.adocMain());
        QVERIFY(d.Open("select cm.*, 'x' as cm_nosuch from cm where 1=0", &row));
        QVERIFY(row.Append());
        row.SetValue("cm_nosuch", QStringLiteral("x"));
        const Messages::TTestScope scope;
        // A failed duplicate query counts as no match: nothing is shown and the save is allowed.
        QVERIFY(CheckDuplicateOnSave(&d, &row));
        QCOMPARE(Messages::Shown().size(), 0);
        // The failure is written to the log by TQData.Open.
        QVERIFY(readLog().contains(QStringLiteral("TQData.Open: ")));
    }

    // --- "查重" ---

    void findDuplicatesInTheRegion_data() { TestDb::AddEngineRows(); }
    void findDuplicatesInTheRegion()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        // Department rows for both regions are inserted before the repeat search runs.
        d.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002', '0.001', '华北')");
        d.Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.003', '0.001', '华东')");
        addCustomer(d, kNorth, "A1", "张三", "111");
        addCustomer(d, kNorth, "A2", "张三", "111");
        addCustomer(d, kNorth, "A3", "张三", "222");    // another telephone
        addCustomer(d, kNorth, "A4", "李四", "333");
        addCustomer(d, kNorth, "A5", "李四", "333");
        addCustomer(d, kNorth, "A6", "李四", "333", 1);  // in the recycle bin
        addCustomer(d, kNorth, "A7", "", "");
        addCustomer(d, kNorth, "A8", "", "");          // both empty
        addCustomer(d, kNorth, "A9", "王五", "444");
        addCustomer(d, kEast, "B1", "王五", "444");     // same as A9, other region
        addCustomer(d, kNorth, "AA", "赵六", "555");
        // AB is deleted, so AA has no live twin and is not reported.
        addCustomer(d, kNorth, "AB", "赵六", "555", 1);  // its twin is deleted

        // RepeatColumns gives the checkable columns as name-caption pairs, five here, in a fixed
        // order.
        TDuplicateCheck check(&d);
        const QList<QPair<QString, QString>> columns = check.RepeatColumns();
        QCOMPARE(columns.size(), 5);
        QCOMPARE(columns.first(), qMakePair(QStringLiteral("cm_name"), QStringLiteral("姓名")));
        // Column names match case-insensitively, unknown names are dropped, and the order follows
        // RepeatColumns, so name comes before telephone whatever order is passed in.
        const TRepeatSearch s = check.RepeatSearch({"cm_tel", "CM_NAME", "cm_nosuch"}, kNorth, false, false, QString());
        QCOMPARE(s.Description, QStringLiteral("姓名 联系电话 重复"));
        QCOMPARE(s.OrderBy, QStringLiteral("cm_name,cm_tel"));

        TListContext context;
        context.RegionCode = kNorth;
        TTableFacts facts;
        facts.Known = facts.Linked = true;
        // cm_id is appended to the order so that rows within a duplicate group come back in a
        // stable order.
        const QString sql = TListQuery::BuildSelectSQL(d.Dialect(), context, facts, "cm", "cm_id", QString(),
                                                       s.OrderBy + ",cm_id", s.Condition);
        // A3 has a different telephone, A6 is deleted, A7 and A8 are empty, and A9's twin B1 is in
        // the other region.
        QCOMPARE(ids(d, sql), (QStringList{"A1", "A2", "A4", "A5"}));

        // within the current result: only what the active condition selects
        const TRepeatSearch within = check.RepeatSearch({"cm_name"}, kNorth, false, true,
                                                        QStringLiteral("cm_tel='333' or cm_tel='111'"));
        const QString sql2 = TListQuery::BuildSelectSQL(d.Dialect(), context, facts, "cm", "cm_id", QString(),
                                                        within.OrderBy + ",cm_id", within.Condition);
        // The active condition also limits the grouping: A3 shares the name 张三 but has telephone
        // 222, so it is neither counted nor returned.
        QCOMPARE(ids(d, sql2), (QStringList{"A1", "A2", "A4", "A5"}));  // A3 shares the name but is outside

        // the whole company with its sub-regions
        context.RegionCode = "0.001";
        context.IncludeSubRegions = true;
        // The parent code with the sub-region flag set groups across both regions, so A9 and B1
        // now pair up.
        const TRepeatSearch all = check.RepeatSearch({"cm_name", "cm_tel"}, "0.001", true, false, QString());
        QCOMPARE(ids(d, TListQuery::BuildSelectSQL(d.Dialect(), context, facts, "cm", "cm_id", QString(),
                                                   all.OrderBy + ",cm_id", all.Condition)),
                 (QStringList{"A1", "A2", "A4", "A5", "A9", "B1"}));
        // With only unknown columns there is nothing to group by, so the search is empty.
        QVERIFY(check.RepeatSearch({"cm_nosuch"}, kNorth, false, false, QString()).IsEmpty());
    }
};

// Runs the tests without a GUI application; the moc include is needed because the test class with
// Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestDuplicateCheck)
#include "tst_duplicatecheck.moc"
