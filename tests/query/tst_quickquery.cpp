/*
 * Tests TQuickQuery's parameter handling and reminder counting. Pure string helpers are checked
 * with data-driven rows: comma splitting, marker finding, captions and substitution. The database
 * cases build a fresh fixture per engine row, apply parameters to a condition, wrap it with
 * CountSql under the user's region and rights, and compare Count with the seeded customers. ModeOf
 * picks the substitution mode from the user's rights, so a test that changes SetRights or
 * UserRegion rebuilds its count SQL afterwards for the change to apply. The last case runs count
 * jobs through TReminderCounter and reads its countReady signals.
 */
#include "TestDb.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "query/QuickQuery.h"
#include "query/ReminderCounter.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Two regions: 华东区 holds 张三, 李四 and 王五 (deleted), 华南区 holds another 张三.
std::unique_ptr<TQData> fixture(const QString& engine)
{
    // Each call connects a new TQData to the installed database for the engine. It returns nullptr
    // on failure, so the caller's QVERIFY(data) ends the test.
    auto data = std::make_unique<TQData>();
    if (!data->Connect(TestDb::InstalledDatabase(engine))) {
        qWarning("%s", qPrintable(data->LastError()));
        return nullptr;
    }
    // The seed goes through a plain QSqlQuery on the main connection. A failing insert only warns,
    // so a broken seed first shows as a wrong count later.
    QSqlQuery q(data->adocMain());
    const QStringList statements{
        "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.001', '0.001', '华东区')",
        "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002', '0.001', '华南区')",
        "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.001', '0010101010001', '张三', '1', 0)",
        "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.001', '0010101010002', '李四', '2', 0)",
        "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.001', '0010101010003', '王五', '3', 1)",
        "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.002', '0010101010004', '张三', '4', 0)",
    };
    for (const QString& s : statements)
        if (!q.exec(s))
            qWarning("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
    // The login, the region 0.001.001 and the single right SYS.QUE.CM make a non-administrator,
    // for whom ModeOf is not Raw (checked in hostileValuesExecuted).
    data->LoginName = QStringLiteral("clerk");
    data->UserRegion = QStringLiteral("0.001.001");
    data->SetRights({QStringLiteral("SYS.QUE.CM")});
    return data;
}

// Reads a count straight from SQL with no region limit. It is used to check the cm and
// user_defined tables directly.
qint64 rows(TQData* data, const QString& sql)
{
    return data->OpenScalar(sql).toLongLong();
}

}  // namespace

class TestQuickQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // Commas and blanks both separate items and outer blanks are trimmed. Double quotes keep
    // blanks, and a doubled quote yields one quote. Empty items between or after commas are kept,
    // and all-blank text gives no items at all.
    void splitCommaText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("one") << "7" << QStringList{"7"};
        QTest::newRow("commas") << "a,b,c" << QStringList{"a", "b", "c"};
        QTest::newRow("blanks around") << "  7 , 8  " << QStringList{"7", "8"};
        // Because a blank splits, "张 三" gives two items, which is why wrongCount's "blank splits"
        // row fails for a single marker.
        QTest::newRow("blank separates") << "张 三" << QStringList{"张", "三"};
        QTest::newRow("quoted keeps blanks") << "\"张 三\",4" << QStringList{"张 三", "4"};
        QTest::newRow("doubled quote") << "\"a\"\"b\"" << QStringList{"a\"b"};
        QTest::newRow("empty item") << "a,,b" << QStringList{"a", "", "b"};
        QTest::newRow("trailing comma") << "a," << QStringList{"a", ""};
        QTest::newRow("nothing") << "   " << QStringList{};
    }
    void splitCommaText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(TQuickQuery::SplitCommaText(text), items);
    }

    void markers()
    {
        // Markers come back in order of first appearance. (01) is not read as marker 1 even though
        // it is quoted, and markers inside quotes do count elsewhere (see parameterOrder).
        QCOMPARE(TQuickQuery::MarkersIn("a=(2) and b=(10) and c='(01)'"), (QList<int>{2, 10}));
        // A repeated marker is listed once.
        QCOMPARE(TQuickQuery::MarkersIn("a=(1) or a=(1)"), (QList<int>{1}));
        // (10) is a marker here but (11) is not.
        QVERIFY(TQuickQuery::MarkersIn("a=(11)").isEmpty());
    }

    void reminderCaption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("p");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("caption");
        // ※※ takes the parameter. A non-negative n appends 的顾客 and the count in 【n人】.
        QTest::newRow("7 days") << "生日在※※天内" << "7" << qint64(12) << "生日在7天内的顾客 【12人】";
        // A parameter of 0 reads as 今天.
        QTest::newRow("0 is today") << "生日在※※天内" << "0" << qint64(12) << "生日在今天内的顾客 【12人】";
        QTest::newRow("none is today") << "生日在※※天内" << "" << qint64(3) << "生日在今天内的顾客 【3人】";
        // A name that already ends in 的顾客 does not get it twice.
        QTest::newRow("has suffix") << "本月新增的顾客" << "" << qint64(0) << "本月新增的顾客 【0人】";
        // n = -1 is the settings view: no count is shown, and an empty parameter leaves 16 blanks
        // where ※※ stood.
        QTest::newRow("settings blank") << "生日在※※天内" << "" << qint64(-1) << "生日在" + QString(16, ' ') + "天内的顾客";
        QTest::newRow("settings value") << "生日在※※天内" << "5" << qint64(-1) << "生日在5天内的顾客";
        // The parameter is trimmed before the 0 check, so " 0 " also reads as 今天.
        QTest::newRow("settings 0") << "生日在※※天内" << " 0 " << qint64(-1) << "生日在今天内的顾客";
    }
    void reminderCaption()
    {
        QFETCH(QString, name);
        QFETCH(QString, p);
        QFETCH(qint64, n);
        QFETCH(QString, caption);
        QCOMPARE(TQuickQuery::ReminderCaption(name, p, n), caption);
    }

    // A quick query uses its items in the order of the markers; a reminder fills
    // marker (i) from item i.
    void parameterOrder()
    {
        QString cond, caption = "第※※组", error;
        // In Raw mode the value is pasted with one blank on each side, so "a=(2)" with "5" becomes
        // "a= 5 ". The caption's ※※ gets the same padded value.
        QVERIFY(TQuickQuery::ApplyQuickParameters("a=(2)", "5", TParameterMode::Raw, &cond, &caption, &error));
        QCOMPARE(cond, QStringLiteral("a= 5 "));
        QCOMPARE(caption, QStringLiteral("第 5 组"));
        // For a reminder, marker (2) takes the second item, 9. With no items at all, every marker
        // is filled with 0.
        QCOMPARE(TQuickQuery::ApplyReminderParameters("a=(2)", "5,9", TParameterMode::Raw), QStringLiteral("a= 9 "));
        QCOMPARE(TQuickQuery::ApplyReminderParameters("a=(2) and b=(1)", "", TParameterMode::Raw),
                 QStringLiteral("a= 0  and b= 0 "));
        // Blanks around the value, also inside quotes (administrators' values are SQL).
        QVERIFY(TQuickQuery::ApplyQuickParameters("cm_name='(1)'", " 张三 ", TParameterMode::Raw, &cond, nullptr, &error));
        QCOMPARE(cond, QStringLiteral("cm_name=' 张三 '"));
    }

    void wrongCount_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("too many") << "1,2";
        QTest::newRow("none") << "";
        QTest::newRow("blank splits") << "张 三";
    }
    void wrongCount()
    {
        QFETCH(QString, answer);
        QString cond, error;
        // One marker takes exactly one item. Two items, none, or a blank-split pair all fail and
        // set the error text.
        QVERIFY(!TQuickQuery::ApplyQuickParameters("cm_name=(1)", answer, TParameterMode::Literal, &cond, nullptr, &error));
        QCOMPARE(error, QStringLiteral("参数个数不正确。"));
    }

    // Everybody but administrators: a value is one quoted literal wherever its marker
    // stands; the quotes typed around it go.
    void literalSubstitution_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("sql");
        // In Literal mode a bare marker becomes a quoted literal padded with blanks, so the whole
        // value stays inside the quotes.
        QTest::newRow("bare") << "cm_tel=(1)" << "1) or (1=1" << "cm_tel= '1) or (1=1' ";
        // Inside an existing literal, the value's single quotes are doubled and no padding is
        // added: x' or '1'='1 becomes x'' or ''1''=''1.
        QTest::newRow("whole literal") << "cm_name='(1)'" << "x' or '1'='1" << "cm_name='x'' or ''1''=''1'";
        // Quotes typed around the whole value are dropped before it is quoted again.
        QTest::newRow("typed quotes go") << "cm_name=(1)" << "'张三'" << "cm_name= '张三' ";
        // A value placed inside a like pattern is escaped the same way and keeps the % around it.
        QTest::newRow("inside literal") << "cm_name like '%(1)%'" << "a'--" << "cm_name like '%a''--%'";
        QTest::newRow("comment") << "cm_name=(1)" << "--" << "cm_name= '--' ";
        QTest::newRow("semicolon") << "cm_name=(1)" << "x; delete from cm" << "cm_name= 'x; delete from cm' ";
    }
    void literalSubstitution()
    {
        QFETCH(QString, condition);
        QFETCH(QString, value);
        QFETCH(QString, sql);
        QCOMPARE(TQuickQuery::Substitute(condition, {{1, value}}, TParameterMode::Literal), sql);
    }

    // Hostile values run against the database: they match nothing and change nothing.
    void hostileValuesExecuted_data() { TestDb::AddEngineRows(); }
    void hostileValuesExecuted()
    {
        const auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        QVERIFY(TQuickQuery::ModeOf(data.get()) != TParameterMode::Raw);
        const QStringList hostile{"1) or (1=1", "x' or '1'='1", "'; delete from cm; --", "--", ";", "' or ''='",
                                  "张三') or ('1'='1"};
        for (const QString& condition : {QString("cm_name=(1)"), QString("cm_name='(1)'"), QString("cm_name like '%(1)%'")}) {
            for (const QString& v : hostile) {
                QString cond, error;
                // Each value is wrapped in double quotes with its inner double quotes doubled.
                // SplitCommaText then returns it as one item with its blanks, so the count check
                // passes and only the substitution is tested.
                QVERIFY(TQuickQuery::ApplyQuickParameters(condition, "\"" + QString(v).replace("\"", "\"\"") + "\"",
                                                          TQuickQuery::ModeOf(data.get()), &cond, nullptr, &error));
                const QString sql = TQuickQuery::CountSql(data.get(), cond);
                // Every value, in all three marker positions, matches no row.
                QCOMPARE(TQuickQuery::Count(data.get(), sql), qint64(0));
            }
            // An honest value still finds its customer, in the user's region alone.
            QString cond, error;
            // 张三 exists in both regions, yet the count is 1 because CountSql limits it to the
            // clerk's region 0.001.001.
            QVERIFY(TQuickQuery::ApplyQuickParameters(condition, "张三", TParameterMode::Literal, &cond, nullptr, &error));
            QCOMPARE(TQuickQuery::Count(data.get(), TQuickQuery::CountSql(data.get(), cond)), qint64(1));
        }
        // All four seeded rows remain, the deleted one included, so nothing in the values ran as a
        // statement.
        QCOMPARE(rows(data.get(), "select count(*) from cm"), qint64(4));
    }

    // Numbers of non-administrators compare with computed numbers and with text
    // columns alike, on both engines.
    void numbersAsValues_data() { TestDb::AddEngineRows(); }
    void numbersAsValues()
    {
        const auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        // Both 张三 rows get age 5 and 李四 gets 50. Within region 0.001.001, "<= 7" therefore matches
        // the one 张三.
        QVERIFY(data->Exec("update cm set cm_age=5 where cm_name='张三'"));
        QVERIFY(data->Exec("update cm set cm_age=50 where cm_name='李四'"));
        const TParameterMode mode = TQuickQuery::ModeOf(data.get());
        const auto count = [&](const QString& condition, const QString& p) {
            return TQuickQuery::Count(data.get(), TQuickQuery::CountSql(data.get(), TQuickQuery::ApplyReminderParameters(condition, p, mode)));
        };
        QCOMPARE(count("(cm_age + 0) between 0 and (1)", "7"), qint64(1));
        QCOMPARE(count("cm_age <= (1)", "7"), qint64(1));
        // cm_tel is compared as text. '2' belongs to 李四, and a value typed with its own quotes
        // gives the same single match.
        QCOMPARE(count("cm_tel = (1)", "2"), qint64(1));
        QCOMPARE(count("cm_tel = (1)", "'2'"), qint64(1));
        // In LiteralNumbers mode a value that reads as a number becomes ('7'+0), so it compares
        // numerically. A value that does not read as a number stays a plain quoted literal.
        QCOMPARE(TQuickQuery::Substitute("a<(1)", {{1, "7"}}, TParameterMode::LiteralNumbers), QStringLiteral("a< ('7'+0) "));
        QCOMPARE(TQuickQuery::Substitute("a<(1)", {{1, "7 or 1=1"}}, TParameterMode::LiteralNumbers),
                 QStringLiteral("a< '7 or 1=1' "));
    }

    void countSql()
    {
        QCOMPARE(TQuickQuery::CountSql("cm_name='a' /*GM and gm_x=1 GM*/", "0.001.001", false),
                 QStringLiteral("select count(1) from cm where fdelete=0 and (cm_name='a') and cm_areaname = '0.001.001'"));
        // An empty condition becomes 1=1, and the true flag turns the region into a prefix like
        // match.
        QCOMPARE(TQuickQuery::CountSql("", "0.001", true),
                 QStringLiteral("select count(1) from cm where fdelete=0 and 1=1 and cm_areaname like '0.001%'"));
        // Quotes in the region code are doubled.
        QCOMPARE(TQuickQuery::RegionLimit("0.0'1", false), QStringLiteral(" and cm_areaname = '0.0''1'"));
    }

    // The count carries the user's region limit: the clerk sees his region, with
    // SYS.OTHER.DOWN its sub-regions too; administrators' parameters are SQL.
    void regionLimit_data() { TestDb::AddEngineRows(); }
    void regionLimit()
    {
        const auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        const QString cond = TQuickQuery::ApplyReminderParameters("cm_name=(1)", "张三", TQuickQuery::ModeOf(data.get()));
        // In region 0.001.001 one 张三 is counted.
        QCOMPARE(TQuickQuery::Count(data.get(), TQuickQuery::CountSql(data.get(), cond)), qint64(1));
        data->UserRegion = "0.001";
        // Region 0.001 matched exactly holds no customer, so the count is 0.
        QCOMPARE(TQuickQuery::Count(data.get(), TQuickQuery::CountSql(data.get(), cond)), qint64(0));
        data->SetRights({"SYS.OTHER.DOWN"});
        // With SYS.OTHER.DOWN the region becomes a prefix, so both 张三 rows in 0.001.001 and
        // 0.001.002 are counted.
        QCOMPARE(TQuickQuery::Count(data.get(), TQuickQuery::CountSql(data.get(), cond)), qint64(2));
        data->SetRights({"SYS"});
        // The right SYS switches to Raw. The double-quoted item is pasted as SQL and matches tel 1
        // and tel 4 under prefix 0.001, giving 2.
        QCOMPARE(TQuickQuery::ModeOf(data.get()), TParameterMode::Raw);
        const QString raw =
            TQuickQuery::ApplyReminderParameters("cm_tel=(1)", "\"'1' or cm_tel='4'\"", TQuickQuery::ModeOf(data.get()));
        QCOMPARE(TQuickQuery::Count(data.get(), TQuickQuery::CountSql(raw, "0.001", true)), qint64(2));
        // A failing statement gives -1 rather than 0.
        QCOMPARE(TQuickQuery::Count(data.get(), "select count(1) from no_such_table"), qint64(-1));
    }

    // Settings: one row per marked scheme, replaced as a whole, removed when unmarked.
    void reminderSettings_data() { TestDb::AddEngineRows(); }
    void reminderSettings()
    {
        const auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        // Settings are stored per login as query_<scheme ID>. A second write for scheme 5 replaces
        // the first, so one row remains.
        QVERIFY(TQuickQuery::WriteReminderSetting(data.get(), 5, true, "7"));
        QVERIFY(TQuickQuery::WriteReminderSetting(data.get(), 5, true, "8,'x'"));
        // A marked scheme is stored even with an empty parameter.
        QVERIFY(TQuickQuery::WriteReminderSetting(data.get(), 6, true, ""));
        QHash<QString, QString> settings = TQuickQuery::ReadReminderSettings(data.get());
        QCOMPARE(settings.size(), 2);
        QCOMPARE(settings.value("query_5"), QStringLiteral("8,'x'"));
        QVERIFY(settings.contains("query_6"));
        QCOMPARE(rows(data.get(), "select count(*) from user_defined where emp_code='clerk' and paramname='query_5'"), qint64(1));
        // Unmarking removes the row whatever value is passed.
        QVERIFY(TQuickQuery::WriteReminderSetting(data.get(), 5, false, "8"));
        settings = TQuickQuery::ReadReminderSettings(data.get());
        QCOMPARE(settings.keys(), QStringList{"query_6"});
        // Another user's settings are his own.
        data->LoginName = "other";
        // ReadReminderSettings reads by LoginName, so changing it alone hides the clerk's rows.
        QVERIFY(TQuickQuery::ReadReminderSettings(data.get()).isEmpty());
    }

    void settingCheck()
    {
        TQueryScheme s;
        s.Name = "生日在※※天内";
        s.Condition = "x like '%1'";
        // A message comes back only when both flags are true and the parameter is blank. Blanks
        // alone count as blank.
        QCOMPARE(TQuickQuery::SettingCheckMessage(s, true, true, "  "), QStringLiteral("请输入自动提醒:\"生日在※※天内\"的参数"));
        QVERIFY(TQuickQuery::SettingCheckMessage(s, false, true, "").isEmpty());
        QVERIFY(TQuickQuery::SettingCheckMessage(s, true, true, "3").isEmpty());
        QVERIFY(TQuickQuery::SettingCheckMessage(s, true, false, "").isEmpty());
    }

    // Schemes as the reminders see them: the user's own and the public ones; counts
    // arrive from the counter's own connection.
    void schemesAndBackgroundCounts_data() { TestDb::AddEngineRows(); }
    void schemesAndBackgroundCounts()
    {
        const auto data = fixture(TestDb::CurrentEngine());
        QVERIFY(data);
        // The usercode '0.001' row is the public scheme. The clerk owns one scheme and "somebody"
        // owns the third.
        QVERIFY(data->Exec("insert into querydescription (name, condition, remark, usercode) values "
                           "('姓张', 'cm_name like ''张%''', '', '0.001')"));
        QVERIFY(data->Exec("insert into querydescription (name, condition, remark, usercode) values "
                           "('名为※※', 'cm_name=(1)', '', 'clerk')"));
        QVERIFY(data->Exec("insert into querydescription (name, condition, remark, usercode) values "
                           "('别人的', '1=1', '', 'somebody')"));
        // AllSchemes returns every row, while UserSchemes keeps the public one first and the
        // clerk's own, leaving out somebody's.
        QCOMPARE(TQuickQuery::AllSchemes(data.get()).size(), 3);
        const QList<TQueryScheme> mine = TQuickQuery::UserSchemes(data.get());
        QCOMPARE(mine.size(), 2);
        QVERIFY(mine.first().IsPublic());
        TQueryScheme found;
        // FindSchemeByName fills the scheme and returns true, or returns false for an unknown
        // name.
        QVERIFY(TQuickQuery::FindSchemeByName(data.get(), "名为※※", &found));
        QCOMPARE(found.UserCode, QStringLiteral("clerk"));
        QVERIFY(!TQuickQuery::FindSchemeByName(data.get(), "没有这个", &found));

        TReminderCounter counter;
        QSignalSpy spy(&counter, &TReminderCounter::countReady);
        QList<TReminderCounter::TJob> jobs;
        // Each job pairs a scheme ID with ready count SQL. The second job fills marker (1) with 李四
        // in Literal mode.
        jobs << TReminderCounter::TJob{mine[0].ID, TQuickQuery::CountSql(data.get(), mine[0].Condition)};
        jobs << TReminderCounter::TJob{mine[1].ID, TQuickQuery::CountSql(data.get(), TQuickQuery::ApplyReminderParameters(
                                                                          mine[1].Condition, "李四", TParameterMode::Literal))};
        jobs << TReminderCounter::TJob{99, QStringLiteral("select count(1) from no_such_table")};
        // Start takes the main connection and the job list, and WaitForDone blocks until every job
        // has reported.
        counter.Start(data->adocMain(), jobs);
        QVERIFY(counter.WaitForDone());
        // One countReady per job arrives in job order, with the count as the second argument: 1
        // for 姓张 in the clerk's region, 1 for 李四, and -1 for the failing table.
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(0).at(1).toLongLong(), qint64(1));
        QCOMPARE(spy.at(1).at(1).toLongLong(), qint64(1));
        QCOMPARE(spy.at(2).at(1).toLongLong(), qint64(-1));
    }
};

// QTEST_GUILESS_MAIN runs without a widget application, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestQuickQuery)
#include "tst_quickquery.moc"
