/*
 * Exercises the analysis query builder against the test databases, using rows added by
 * TestDb::AddEngineRows. A request names a section, the chosen dimension captions, a list context
 * and a period. Build or BuildScheme turns the request into a plan holding SQL, a title and a
 * group-column count, and Run fills a TDataSet from that plan. The helpers request and run wrap
 * this path and flatten each result into "|"-joined lines, headings first, so a test can compare a
 * whole table at once. Every database test calls open first, because FData is only set there.
 */
#include "AnalysisRows.h"
#include "TestDb.h"
#include "analysis/AnalysisQuery.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/TableInfo.h"

#include <QtTest>

namespace {

// The rows of a result as text lines, cells separated by "|".
QStringList lines(TDataSet* ds)
{
    // A numeric variant is printed through QString::number, so 150.0 shows as "150". A QString
    // stays as its own text even when it would parse as a number, so an id such as "0010002" keeps
    // its leading zeros.
    QStringList out;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds->FieldCount(); ++f) {
            const QVariant v = ds->Value(r, f);
            bool ok = false;
            const double d = v.toDouble(&ok);
            cells << (ok && v.typeId() != QMetaType::QString ? QString::number(d) : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace

// The statistical analysis without its page: dimensions, SQL, period, scope, footer.
class TestAnalysisQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;
    // Handed to AnalysisRows::Open together with FData, and kept as long as the test object lives.
    std::unique_ptr<TSchemaUpkeep> FUpkeep;

    // Replaces both pointers with a freshly opened database. That is why each database test starts
    // with QVERIFY(open()).
    bool open() { return AnalysisRows::Open(&FData, &FUpkeep); }

    // Default request for February 2024, from the 1st to the leap day. Tests change Context,
    // Condition, From or To on the returned copy afterwards.
    TAnalysisRequest request(TAnalysisSection section, const QStringList& chosen)
    {
        TAnalysisRequest r;
        r.Section = section;
        r.Chosen = chosen;
        r.Context = TListQuery::ContextOf(FData.get(), -2, QString(), false);
        r.From = QDate(2024, 2, 1);
        r.To = QDate(2024, 2, 29);
        return r;
    }

    // Returns the field names line followed by the rows. A refused plan or a failed run comes back
    // as a single "refused: " or "failed: " line, so QCOMPARE shows the cause. planOut receives
    // the plan even when it is refused, which lets tests check Ok, Error, Sql and Title.
    QStringList run(const TAnalysisRequest& r, TAnalysisPlan* planOut = nullptr)
    {
        const TAnalysisPlan plan = TAnalysisQuery::Build(FData.get(), FData->TableInfos(), r);
        if (planOut)
            *planOut = plan;
        if (!plan.Ok)
            return {QStringLiteral("refused: ") + plan.Error};
        TDataSet ds(FData->adocMain());
        QString error;
        if (!TAnalysisQuery::Run(FData.get(), plan, &ds, &error))
            return {QStringLiteral("failed: ") + error};
        QStringList out{ds.FieldNames().join(QLatin1Char('|'))};
        return out + lines(&ds);
    }

private slots:
    void initTestCase()
    {
        // Keeps settings and logs inside a temporary home. hostileScheme redirects this log file
        // and points it back here afterwards.
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/analysis.log");
    }

    void dimensionsFromTheDictionary_data() { TestDb::AddEngineRows(); }
    // Customer dimensions must start with the region, hold no date parts and have unique captions;
    // removeDuplicates returning 0 proves uniqueness. Sales dimensions must start with year, month
    // and day, then the region.
    void dimensionsFromTheDictionary()
    {
        QVERIFY(open());
        QStringList captions;
        for (const TAnalysisEntry& e : TAnalysisQuery::Dimensions(FData.get(), FData->TableInfos(), TAnalysisSection::Customer))
            captions << e.Caption;
        QVERIFY2(captions.contains("性别") && captions.contains("客户类型"), qPrintable(captions.join(',')));
        QCOMPARE(captions.first(), QString("地区"));
        QVERIFY(!captions.contains("年"));
        QCOMPARE(captions.removeDuplicates(), 0);

        captions.clear();
        for (const TAnalysisEntry& e : TAnalysisQuery::Dimensions(FData.get(), FData->TableInfos(), TAnalysisSection::Sales))
            captions << e.Caption;
        QVERIFY2(captions.mid(0, 3) == QStringList({"年", "月", "日"}), qPrintable(captions.join(',')));
        QVERIFY2(captions.contains("营业员"), qPrintable(captions.join(',')));
        // The region ("地区", cm.cm_area) is a dimension of both, though the form edits
        // the region code in its place.
        QCOMPARE(captions.at(3), QString("地区"));
    }

    // Extra candidates kept in t_parameter join the list when the dictionary knows them;
    // anything else in the text is passed over.
    void extraCandidates_data() { TestDb::AddEngineRows(); }
    // The parameter text mixes several entries: a bare known column, an unknown column, a
    // qualified column that is already a dimension (sex), a repeat, and trailing SQL. Exactly one
    // caption, "姓名", may be added, and it must come last. Grouping by it then gives headings plus
    // four customer rows.
    void extraCandidates()
    {
        QVERIFY(open());
        const int before = int(TAnalysisQuery::Dimensions(FData.get(), FData->TableInfos(), TAnalysisSection::Customer).size());
        QVERIFY(FData->Exec("update t_parameter set analyzecmtype='cm_name,no_such_column,cm.cm_sex,"
                            "cm_name) as x from cm; --'"));
        QStringList captions;
        for (const TAnalysisEntry& e : TAnalysisQuery::Dimensions(FData.get(), FData->TableInfos(), TAnalysisSection::Customer))
            captions << e.Caption;
        QCOMPARE(captions.size(), before + 1);
        QCOMPARE(captions.last(), QString("姓名"));
        QCOMPARE(run(request(TAnalysisSection::Customer, {"姓名"})).size(), 5);  // headings and four names
    }

    // The log's region is grouped by its code and shown by its name.
    void logByUser_data() { TestDb::AddEngineRows(); }
    void logByUser()
    {
        QVERIFY(open());
        // Clears the log so that only the three rows below count.
        QVERIFY(FData->Exec("delete from syslog"));
        // Two logins by manager in February and one by clerk in March. The February period drops
        // clerk, leaving one row with a count of 2.
        QVERIFY(FData->Exec("insert into syslog (fareaname, floginname, ftime, foperation) values "
                            "('0.001', 'manager', '2024-02-03 10:00:00', '登录'), "
                            "('0.001', 'manager', '2024-02-04 10:00:00', '登录'), "
                            "('0.001', 'clerk', '2024-03-04 10:00:00', '登录')"));
        TAnalysisRequest r = request(TAnalysisSection::Log, {"用户", "地区"});
        TAnalysisPlan plan;
        const QStringList out = run(r, &plan);
        QCOMPARE(out.size(), 2);
        // The region comes first and the user second, while the title lists them the other way
        // round.
        QVERIFY2(out[1].endsWith("|manager|2"), qPrintable(out.join('\n')));
        QCOMPARE(plan.Title, QString("用户 地区 系统日志分析"));
    }

    // A scheme brings its own grouping, select list and condition; the period applies to
    // the tables with a date, and the scope and recycle bin apply as to every list.
    void schemes_data() { TestDb::AddEngineRows(); }
    void schemes()
    {
        QVERIFY(open());
        // Three schemes are inserted. The one with an empty aggregate ("无统计") is not returned by
        // Schemes, so only two remain. The cm scheme has no period column, while the gm one does.
        QVERIFY(FData->Exec("insert into AnalyzeProject (AnalyzeName, TableName, ColumnName, DisplayName, AnalyzeField, "
                            "Condition) values ('VIP 性别', 'cm', 'cm_sex', 'cm_sex as 性别', 'count(*) as 人数', "
                            "'cm_type=''VIP'''), ('无统计', 'cm', 'cm_sex', 'cm_sex as 性别', '', ''), "
                            "('销售员', 'gm', 'gm.femp', 'gm.femp as 营业员', 'sum(gm.fqty) as 数量', '')"));
        const QList<TAnalysisScheme> schemes = TAnalysisQuery::Schemes(FData.get());
        QCOMPARE(schemes.size(), 2);
        QCOMPARE(schemes[0].Name, QString("VIP 性别"));
        QVERIFY(!TAnalysisQuery::SchemeHasPeriod(schemes[0]));
        QVERIFY(TAnalysisQuery::SchemeHasPeriod(schemes[1]));

        const TAnalysisRequest r = request(TAnalysisSection::Customer, {});
        const TAnalysisPlan plan = TAnalysisQuery::BuildScheme(FData.get(), FData->TableInfos(), schemes[0], r);
        QCOMPARE(plan.Title, QString("VIP 性别"));
        // A scheme reports no grouping columns, so FooterSums below starts summing right after the
        // label column.
        QCOMPARE(plan.GroupColumns, 0);
        TDataSet ds(FData->adocMain());
        QVERIFY(TAnalysisQuery::Run(FData.get(), plan, &ds, nullptr));
        // Under the VIP condition there is one female and two male customers. The footer puts "小计"
        // in the first column and sums the count: 1 + 2 = 3.
        QCOMPARE(lines(&ds), QStringList({"女|1", "男|2"}));
        const QVariantList footer = TAnalysisQuery::FooterSums(&ds, plan.GroupColumns);
        QCOMPARE(footer, QVariantList({QString("小计"), 3.0}));

        // February: A's and B's lines; E is in the recycle bin.
        const TAnalysisPlan sales = TAnalysisQuery::BuildScheme(FData.get(), FData->TableInfos(), schemes[1], r);
        QVERIFY(TAnalysisQuery::Run(FData.get(), sales, &ds, nullptr));
        // The February sales lines of the salesperson scheme collapse into one row: an empty
        // salesperson cell and a quantity of 5.
        QCOMPARE(lines(&ds), QStringList({"|5"}));
    }

    // Typed text is never SQL: a dimension is a caption of the list, or the request is refused.
    void unknownDimensionRefused_data() { TestDb::AddEngineRows(); }
    void unknownDimensionRefused()
    {
        QVERIFY(open());
        TAnalysisPlan plan;
        // The second caption is not in the customer dimension list. The whole plan is refused,
        // with the error text and no SQL.
        const QStringList out = run(request(TAnalysisSection::Customer, {"性别", "cm_sex); drop table cm; --"}), &plan);
        QVERIFY(!plan.Ok);
        QVERIFY2(plan.Error.contains("没有这个分析项目"), qPrintable(plan.Error));
        QVERIFY(plan.Sql.isEmpty());
        // An empty selection is refused as well. run then returns the single "refused:" line, so
        // the list is not empty.
        QVERIFY(!run(request(TAnalysisSection::Customer, {}), &plan).isEmpty());
        QVERIFY(!plan.Ok);
    }

    // One row per combination, ordered by sex then type, the recycle bin and other
    // regions left out; the title reads the captions in reverse, then the section.
    void customersBySexAndType_data() { TestDb::AddEngineRows(); }
    void customersBySexAndType()
    {
        QVERIFY(open());
        TAnalysisPlan plan;
        // Ticked in the other order: the list's order decides.
        const QStringList out = run(request(TAnalysisSection::Customer, {"客户类型", "性别"}), &plan);
        QCOMPARE(out, QStringList({"性别|客户类型|数量|累计金额|累计积分", "女|VIP|1|30|3", "男|VIP|2|150|15",
                                   "男|普通|1|20|2"}));
        QCOMPARE(plan.GroupColumns, 2);
        QCOMPARE(plan.Title, QString("客户类型 性别 客户分析"));

        // With the sub-regions the customer below comes in.
        TAnalysisRequest r = request(TAnalysisSection::Customer, {"性别"});
        // Taking in the sub-regions of 0.001 adds one female customer. The female row grows from
        // 1|30|3 to 2|37|10, which is one customer, 7 amount and 7 points. The male row becomes
        // the VIP and ordinary rows combined: 2+1, 150+20, 15+2.
        r.Context.IncludeSubRegions = true;
        r.Context.RegionCode = "0.001";
        QCOMPARE(run(r), QStringList({"性别|数量|累计金额|累计积分", "女|2|37|10", "男|3|170|17"}));
    }

    // Sales by month within the period, its last day included; the customer's recycle
    // bin applies to the sales lines too.
    void salesByMonth_data() { TestDb::AddEngineRows(); }
    void salesByMonth()
    {
        QVERIFY(open());
        TAnalysisRequest r = request(TAnalysisSection::Sales, {"月"});
        TAnalysisPlan plan;
        // February holds quantity 5 in 2 sales. Paid 450 plus receivable 50 gives the total of
        // 500. The SQL must bound gm.fdate from below by the period start.
        QCOMPARE(run(r, &plan), QStringList({"月|销售数量|次数|实收金额|应收款|总金额", "2024-02|5|2|450|50|500"}));
        QVERIFY2(plan.Sql.contains("gm.fdate >="), qPrintable(plan.Sql));
        QCOMPARE(plan.Title, QString("月 销售分析"));

        // Widening the period to 1 January through 1 March adds a January row and a 1 March row,
        // so the end day itself is included.
        r.From = QDate(2024, 1, 1);
        r.To = QDate(2024, 3, 1);
        QCOMPARE(run(r), QStringList({"月|销售数量|次数|实收金额|应收款|总金额", "2024-01|1|1|100|0|100",
                                      "2024-02|5|2|450|50|500", "2024-03|4|1|400|0|400"}));
        r.Chosen = {"年"};
        // The yearly row sums the three months: quantity 1+5+4 = 10, sales 1+2+1 = 4, and total
        // 100+500+400 = 1000.
        QCOMPARE(run(r), QStringList({"年|销售数量|次数|实收金额|应收款|总金额", "2024|10|4|950|50|1000"}));
        // Daily grouping from 1 January to 1 February. The 1 February row holds one sale of 150
        // paid plus 50 owed.
        r.Chosen = {"日"};
        r.To = QDate(2024, 2, 1);
        QCOMPARE(run(r), QStringList({"日|销售数量|次数|实收金额|应收款|总金额", "2024-01-31|1|1|100|0|100",
                                      "2024-02-01|2|1|150|50|200"}));
    }

    // Each table paired with the column the period filters on. cm has none, so its expected value
    // is an empty string.
    void periodRule_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("gm") << "gm" << "fdate";
        QTest::newRow("bill") << "bill" << "fdate";
        QTest::newRow("follow") << "follow" << "fbdate";
        QTest::newRow("health") << "health" << "fdate";
        QTest::newRow("storein") << "storein" << "indate";
        QTest::newRow("storeout") << "storeout" << "outdate";
        QTest::newRow("syslog") << "syslog" << "ftime";
        QTest::newRow("cm") << "cm" << "";
    }
    void periodRule()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QCOMPARE(TAnalysisQuery::PeriodColumn(table), column);
    }

    // The user's customer restriction and the active condition narrow the counts.
    void scopeRestricts_data() { TestDb::AddEngineRows(); }
    void scopeRestricts()
    {
        QVERIFY(open());
        TAnalysisRequest r = request(TAnalysisSection::Customer, {"性别"});
        // Two restrictions combine here. The ids are compared as text, so >= '0010002' and <
        // '0010004' keep 0010002 and 0010003. The area name must not be empty. Together they leave
        // one female and one male customer.
        r.Context.ScopeFilter = "cm_areaname<>'' AND cm_id>='0010002' AND cm_id<'0010004'";
        QCOMPARE(run(r), QStringList({"性别|数量|累计金额|累计积分", "女|1|30|3", "男|1|50|5"}));

        TAnalysisRequest s = request(TAnalysisSection::Sales, {"月"});
        // The same customer restriction narrows the sales lines, leaving one February sale of
        // quantity 3 worth 300.
        s.Context.ScopeFilter = r.Context.ScopeFilter;
        QCOMPARE(run(s), QStringList({"月|销售数量|次数|实收金额|应收款|总金额", "2024-02|3|1|300|0|300"}));

        r.Context.ScopeFilter.clear();
        // A condition narrows the result just as the scope does. Here it gives the same VIP rows
        // as the scheme earlier.
        r.Condition = "cm.cm_type='VIP'";
        QCOMPARE(run(r), QStringList({"性别|数量|累计金额|累计积分", "女|1|30|3", "男|2|150|15"}));
    }

    void footerSums_data() { TestDb::AddEngineRows(); }
    void footerSums()
    {
        QVERIFY(open());
        // Groups by sex and type, as customersBySexAndType does.
        const TAnalysisPlan plan =
            TAnalysisQuery::Build(FData.get(), FData->TableInfos(), request(TAnalysisSection::Customer, {"性别", "客户类型"}));
        TDataSet ds(FData->adocMain());
        QVERIFY(TAnalysisQuery::Run(FData.get(), plan, &ds, nullptr));
        const QVariantList footer = TAnalysisQuery::FooterSums(&ds, plan.GroupColumns);
        // Five cells in total. The label goes in the first group column, and the second group
        // column is null. The sums follow: 1+2+1 = 4 customers, 30+150+20 = 200 amount, 3+15+2 =
        // 20 points.
        QCOMPARE(footer.size(), 5);
        QCOMPARE(footer[0].toString(), QString("小计"));
        QVERIFY(footer[1].isNull());
        QCOMPARE(footer[2].toDouble(), 4.0);
        QCOMPARE(footer[3].toDouble(), 200.0);
        QCOMPARE(footer[4].toDouble(), 20.0);
    }

    // The order lists' "状态": five states in their colours, anything else "待处理" uncoloured.
    void statusText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("coloured");
        QTest::addColumn<uint>("rgb");
        QTest::newRow("cancelled") << QVariant(-1) << "已取消" << true << 0x808080u;
        QTest::newRow("pending") << QVariant(0) << "待处理" << true << 0xFF0000u;
        // A text "1" is read as the number 1.
        QTest::newRow("done as text") << QVariant("1") << "已完成" << true << 0x008000u;
        QTest::newRow("returned") << QVariant(2) << "已退货" << true << 0x0000FFu;
        QTest::newRow("moved") << QVariant(3) << "已调货" << true << 0x0000FFu;
        // Values outside the five states and null fall back to the pending text, with no colour
        // and an rgb of 0.
        QTest::newRow("unknown") << QVariant(7) << "待处理" << false << 0u;
        QTest::newRow("null") << QVariant() << "待处理" << false << 0u;
    }
    void statusText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(bool, coloured);
        QFETCH(uint, rgb);
        // The outputs are seeded with values that differ from the expected ones. This proves
        // StatusText writes both, even when the result is uncoloured.
        quint32 gotRgb = 1;
        bool gotColoured = !coloured;
        QCOMPARE(TAnalysisQuery::StatusText(value, &gotRgb, &gotColoured), text);
        QCOMPARE(gotColoured, coloured);
        QCOMPARE(gotRgb, rgb);
    }

    // Rows and columns offer the grouping columns (first as row, second as column), the
    // data field the rest (the second chosen).
    void pivotChoices()
    {
        const QStringList columns{"性别", "客户类型", "数量", "累计金额", "累计积分"};
        // With two grouping columns the first is the row and the second the column. The data index
        // picks the second of the three data columns.
        TPivotChoices c = TPivotChoices::Of(columns, 2);
        QCOMPARE(c.Groups, QStringList({"性别", "客户类型"}));
        QCOMPARE(c.Data, QStringList({"数量", "累计金额", "累计积分"}));
        QCOMPARE(c.RowTicked, 0);
        QCOMPARE(c.ColumnTicked, 1);
        QCOMPARE(c.DataChosen, 1);
        // With one grouping column there is no column choice (-1). With a single data column the
        // index is 0.
        c = TPivotChoices::Of({"月", "次数"}, 1);
        QCOMPARE(c.ColumnTicked, -1);
        QCOMPARE(c.DataChosen, 0);
        c = TPivotChoices::Of({"性别", "人数"}, 0);  // a scheme: no grouping columns known
        QVERIFY(c.Groups.isEmpty());
        QCOMPARE(c.RowTicked, -1);
    }

    // A pivot style falls back when the pivot is not possible.
    void styleFallback()
    {
        // Matrix falls back to Table and MatrixLine falls back to Line when no pivot is possible.
        // Bar is left as it is. Matrix is kept when a pivot is possible.
        QCOMPARE(AnalysisStyle::Effective(AnalysisStyle::Matrix, false), int(AnalysisStyle::Table));
        QCOMPARE(AnalysisStyle::Effective(AnalysisStyle::MatrixLine, false), int(AnalysisStyle::Line));
        QCOMPARE(AnalysisStyle::Effective(AnalysisStyle::Bar, false), int(AnalysisStyle::Bar));
        QCOMPARE(AnalysisStyle::Effective(AnalysisStyle::Matrix, true), int(AnalysisStyle::Matrix));
        QCOMPARE(AnalysisStyle::Captions().size(), 6);
    }

    // A scheme is metadata: its grouping, select list and aggregates reach the SQL only
    // as columns (any case) of its table, aggregates of them and captions; anything else
    // is left out with a log line. A condition holding anything else refuses the scheme.
    void hostileScheme_data()
    {
        // Each item becomes one row per engine that TestDb::Engines lists. "accepted" marks the
        // items expected to reach the SQL. Accepted items include columns of cm in another case or
        // qualified, a bracketed caption, and SUM of a cm column. They also include a condition
        // whose dashes and quotes all sit inside one quoted literal. gm.fqty is refused because it
        // is not a column of the scheme's table.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("accepted");
        const QList<std::tuple<QString, QString, bool>> items{
            {"group", "(select emp_pwd from emp_info limit 1)", false},
            {"group", "upper(cm_name)", false},
            {"group", "emp_pwd", false},
            {"group", "CM_TYPE", true},
            {"group", "cm.Cm_Type", true},
            {"display", "(select emp_pwd from emp_info limit 1) as 秘密", false},
            {"display", "cm_sex;delete from cm", false},
            {"display", "cm_sex -- x", false},
            {"display", "\"cm_sex\" as 秘密", false},
            {"display", "gm.fqty as 数量", false},
            {"display", "CM_SEX as [性别二]", true},
            {"aggregate", "sum((select count(*) from emp_info)) as 秘密", false},
            {"aggregate", "max(emp_pwd) as 秘密", false},
            {"aggregate", "upper(cm_name) as 秘密", false},
            {"aggregate", "count(*) as x; delete from cm", false},
            {"aggregate", "SUM(CM_SUM) as 金额", true},
            {"condition", "cm_type='VIP' or (select count(*) from emp_info)>0", false},
            {"condition", "cm_type='VIP'; delete from cm", false},
            {"condition", "cm_type='VIP' -- x", false},
            {"condition", "upper(cm_type)='VIP'", false},
            {"condition", "emp_pwd is not null", false},
            {"condition", "cm_type='VIP' or cm_type=''' or 1=1 --'", true},
            {"condition", "CM_TYPE = 'VIP' and not cm.cm_sex is null", true},
        };
        for (const QString& engine : TestDb::Engines())
            for (const auto& [part, item, accepted] : items)
                QTest::newRow(qPrintable(engine + " " + part + ": " + item)) << engine << part << item << accepted;
    }
    void hostileScheme()
    {
        QFETCH(QString, part);
        QFETCH(QString, item);
        QFETCH(bool, accepted);
        QVERIFY(open());
        // The base is the VIP sex scheme. A row appends its item to one of the three lists, or
        // replaces the whole condition.
        TAnalysisScheme scheme{1, "VIP 性别", "cm", "cm_sex", "cm_sex as 性别", "count(*) as 人数", "cm_type='VIP'"};
        if (part == "group")
            scheme.GroupBy += "," + item;
        else if (part == "display")
            scheme.DisplayName += "," + item;
        else if (part == "aggregate")
            scheme.AnalyzeField += "," + item;
        else
            scheme.Condition = item;
        // Logs only this build to a fresh file, then points the log back so later tests write to
        // analysis.log. The file is read back to find the "已跳过：" lines.
        const QString log = TestDb::TempDir() + "/hostile-scheme.log";
        QFile::remove(log);
        Log::SetDailyLogFile(log);
        const TAnalysisPlan plan =
            TAnalysisQuery::BuildScheme(FData.get(), FData->TableInfos(), scheme, request(TAnalysisSection::Customer, {}));
        Log::SetDailyLogFile(TestDb::TempDir() + "/analysis.log");
        QFile f(log);
        const QString logged = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        // No item may bring emp_ names into the SQL, in any case. Rejected items must also leave
        // no ';' or '--' behind.
        QVERIFY2(!plan.Sql.contains("emp_", Qt::CaseInsensitive), qPrintable(plan.Sql));
        if (!accepted)
            QVERIFY2(!plan.Sql.contains(";") && !plan.Sql.contains("--"), qPrintable(plan.Sql));
        // A rejected condition refuses the whole scheme and writes the error to the log. Rejected
        // parts of the other three lists are only dropped.
        if (part == "condition" && !accepted) {
            QVERIFY(!plan.Ok);
            QVERIFY2(plan.Error.contains("条件中有不能执行的内容"), qPrintable(plan.Error));
            QVERIFY2(logged.contains(plan.Error), qPrintable(logged));
            return;
        }
        QVERIFY2(plan.Ok, qPrintable(plan.Error));
        TDataSet ds(FData->adocMain());
        QString error;
        QVERIFY2(TAnalysisQuery::Run(FData.get(), plan, &ds, &error), qPrintable(error + "\n" + plan.Sql));
        // A skip line must be logged exactly when the item is rejected.
        QCOMPARE(logged.contains("已跳过：" + item), !accepted);
        // Dropped items, and the accepted conditions that match the VIP rows, both give the base
        // result.
        if (!accepted || part == "condition") {
            QCOMPARE(lines(&ds), QStringList({"女|1", "男|2"}));
        } else if (part == "group") {
            // Grouping also by type changes nothing under the VIP condition. CM_TYPE and
            // cm.Cm_Type must show up in the grouping as lower-case cm_type.
            QCOMPARE(lines(&ds), QStringList({"女|1", "男|2"}));
            QVERIFY2(plan.GroupBy.contains("cm_type"), qPrintable(plan.GroupBy));
        } else if (part == "display") {
            // The bracketed caption becomes the field name without its brackets.
            QCOMPARE(ds.FieldNames(), QStringList({"性别", "性别二", "人数"}));
        } else {
            QCOMPARE(ds.FieldNames(), QStringList({"性别", "人数", "金额"}));
        }
    }
};

QTEST_GUILESS_MAIN(TestAnalysisQuery)
#include "tst_analysisquery.moc"
