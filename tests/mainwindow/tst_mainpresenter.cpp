/*
 * Tests the presenter behind the main window without building the window: the view menu by rights,
 * description and status texts, footer sums, row colours from level ranges, SQL for linked data,
 * the system log and users, scroll arithmetic and command texts. Pure static functions are checked
 * with data rows. The rest open a real database per engine through TConnected. The count tests
 * also drive TListCounter, whose countReady signal carries a generation number, the count and a
 * success flag; a newer query's generation outdates an older one.
 */
#include "TestDb.h"
#include "core/ConnectionParams.h"
#include "core/DataSet.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "mainwindow/MainPresenter.h"
#include "query/ListCount.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Flattens menu entries into "Caption=ViewNumber" strings, with "-" for a separator, so whole
// menus compare as string lists; for example, the recycle bin reads 回收站=-1.
QStringList captionsOf(const QList<TViewEntry>& entries)
{
    QStringList out;
    for (const TViewEntry& e : entries)
        out << (e.Separator ? QStringLiteral("-") : e.Caption + QLatin1Char('=') + QString::number(e.ViewNumber));
    return out;
}

// Runs raw SQL on the main connection and, on failure, logs the statement with the driver's error
// so that the failing QVERIFY has context.
bool exec(TQData& data, const QString& sql)
{
    QSqlQuery q(data.adocMain());
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// A connected data module with the record tables, the dictionary and the settings.
struct TConnected {
    TQData Data;
    // Created only after a successful connect, and it builds the table list the presenter reads.
    std::unique_ptr<TSchemaUpkeep> Upkeep;
    // True only when the connect succeeded and BuildTableList returned true; every test checks it
    // first.
    bool Ok = false;

    // Stops with Ok false at a failed connect. Settings load before the table list is built, and
    // the login name is set to manager, whom the presenter treats as an administrator.
    explicit TConnected(const QString& engine)
    {
        if (!Data.Connect(TestDb::InstalledDatabase(engine)))
            return;
        Data.LoadSettings();
        Upkeep = std::make_unique<TSchemaUpkeep>(&Data);
        Ok = Upkeep->BuildTableList();
        Data.LoginName = QStringLiteral("manager");
    }
};

// Ranges as {min, max, colour}; for example, 6000 lies in 5000 to 20000 and takes colour 4.
// Neighbouring ranges share a boundary, so 1000 belongs to both the first and the second range.
const QList<TLevelRange> kSeedRanges = {{0, 1000, 2}, {1000, 5000, 3}, {5000, 20000, 4}, {20000, 99999999, 12}};

}  // namespace

class TestMainPresenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // --- view menu by rights ---
    void viewMenu_data()
    {
        // Administrators see all three tables, then the recycle bin and 综合分析. OtherAdm adds 终端信息
        // and 系统日志, each behind its own separator.
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<bool>("otherAdm");
        QTest::addColumn<QStringList>("queryable");
        QTest::addColumn<QStringList>("expected");
        const QStringList all = {QStringLiteral("客户资料=0"), QStringLiteral("家庭成员=1"), QStringLiteral("购买记录=2")};
        QTest::newRow("administrator") << true << false << QStringList()
                                       << (all + QStringList{QStringLiteral("-"), QStringLiteral("回收站=-1"), QStringLiteral("综合分析=-21")});
        QTest::newRow("administrator with ADM")
            << true << true << QStringList()
            << (all + QStringList{QStringLiteral("-"), QStringLiteral("回收站=-1"), QStringLiteral("综合分析=-21"), QStringLiteral("-"),
                                  QStringLiteral("终端信息=-3"), QStringLiteral("-"), QStringLiteral("系统日志=-4")});
        // Without Administrator only queryable tables appear, so 家庭成员 and the recycle bin drop
        // out, while 综合分析 stays.
        QTest::newRow("query rights only")
            << false << false << QStringList{QStringLiteral("cm"), QStringLiteral("gm")}
            << QStringList{QStringLiteral("客户资料=0"), QStringLiteral("购买记录=2"), QStringLiteral("-"),
                           QStringLiteral("综合分析=-21")};
        QTest::newRow("ADM without SYS")
            << false << true << QStringList{QStringLiteral("cm")}
            << QStringList{QStringLiteral("客户资料=0"), QStringLiteral("-"), QStringLiteral("综合分析=-21"), QStringLiteral("-"),
                           QStringLiteral("终端信息=-3"), QStringLiteral("-"), QStringLiteral("系统日志=-4")};
    }

    // "决策分析" (after the recycle bin, before "综合分析") for users with any analysis right.
    void viewMenuAnalysis()
    {
        // With Analyze set and no administrator right, two separators precede 决策分析=-2, which comes
        // before 综合分析=-21.
        TViewRights rights;
        rights.MayQuery = [](const QString& t) { return t == QLatin1String("cm"); };
        rights.Analyze = true;
        QCOMPARE(captionsOf(TMainPresenter::BuildViewMenu({QStringLiteral("cm")}, {QStringLiteral("客户资料")}, rights)),
                 (QStringList{QStringLiteral("客户资料=0"), QStringLiteral("-"), QStringLiteral("-"),
                              QStringLiteral("决策分析=-2"), QStringLiteral("综合分析=-21")}));
        TQData data;
        data.LoginName = QStringLiteral("zhang");
        data.SetRights({QStringLiteral("SYS.QUE.CM")});
        // SYS.QUE.CM alone leaves Analyze false, and adding SYS.ANALYZE.PRINT sets it.
        QVERIFY(!TMainPresenter::RightsOf(&data).Analyze);
        data.SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.ANALYZE.PRINT")});
        QVERIFY(TMainPresenter::RightsOf(&data).Analyze);
    }
    void viewMenu()
    {
        QFETCH(bool, administrator);
        QFETCH(bool, otherAdm);
        QFETCH(QStringList, queryable);
        QFETCH(QStringList, expected);
        TViewRights rights;
        rights.Administrator = administrator;
        rights.OtherAdm = otherAdm;
        // MayQuery is a plain membership test on the row's queryable tables.
        rights.MayQuery = [queryable](const QString& t) { return queryable.contains(t); };
        // Tables and captions pair by position, which gives view numbers 0, 1 and 2.
        const QList<TViewEntry> menu = TMainPresenter::BuildViewMenu(
            {QStringLiteral("cm"), QStringLiteral("t_familymember"), QStringLiteral("gm")},
            {QStringLiteral("客户资料"), QStringLiteral("家庭成员"), QStringLiteral("购买记录")}, rights);
        QCOMPARE(captionsOf(menu), expected);
    }

    // The rights come from the data module: "SYS.QUE." + table word, "SYS", "SYS.OTHER.ADM".
    void viewMenuFromRights()
    {
        TQData data;
        data.LoginName = QStringLiteral("zhang");
        // The right SYS.QUE.FAMILYMEMBER grants t_familymember, so the right uses the table word
        // without its t_ prefix, in upper case.
        data.SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.QUE.FAMILYMEMBER")});
        TViewRights rights = TMainPresenter::RightsOf(&data);
        QVERIFY(!rights.Administrator);
        QVERIFY(!rights.OtherAdm);
        QVERIFY(rights.MayQuery(QStringLiteral("t_familymember")));
        QVERIFY(!rights.MayQuery(QStringLiteral("gm")));
        data.LoginName = QStringLiteral("Manager");  // the login name manager is an administrator
        // SYS.OTHER.ADM sets OtherAdm, and Administrator comes from the login name, matched
        // regardless of case since it is written Manager here.
        data.SetRights({QStringLiteral("SYS.OTHER.ADM")});
        rights = TMainPresenter::RightsOf(&data);
        QVERIFY(rights.Administrator);
        QVERIFY(rights.OtherAdm);
    }

    void viewMenuOfDatabase_data() { TestDb::AddEngineRows(); }
    void viewMenuOfDatabase()
    {
        TConnected c(TestDb::CurrentEngine());
        QVERIFY(c.Ok);
        // SYS together with SYS.OTHER.ADM gives the full menu, which runs from the customer table
        // to 系统日志.
        c.Data.SetRights({QStringLiteral("SYS"), QStringLiteral("SYS.OTHER.ADM")});
        TMainPresenter p(&c.Data);
        const QList<TViewEntry> menu = p.ViewMenu();
        QVERIFY(menu.size() > 6);
        QCOMPARE(menu.first().Caption, QStringLiteral("客户资料"));
        QCOMPARE(menu.first().Table.toLower(), QStringLiteral("cm"));
        QCOMPARE(menu.last().Caption, QStringLiteral("系统日志"));
        // The recycle bin lists the customer table.
        QCOMPARE(p.ListTable(MainView::RecycleBin).toLower(), QStringLiteral("cm"));
    }

    // --- description ---
    void description_data()
    {
        // A region with sub-regions gets (含下级); a condition appends 查询结果; a menu caption loses
        // (&I); leading spaces of a region name are trimmed.
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("sub");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("condition");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "星岚总部" << false << "" << "客户资料" << false << "星岚总部 的客户资料";
        QTest::newRow("sub-regions") << "华东" << true << "" << "客户资料" << false << "华东(含下级) 的客户资料";
        QTest::newRow("query") << "华东" << false << "生日提醒" << "购买记录" << true << "华东生日提醒 的购买记录 查询结果";
        QTest::newRow("menu caption") << "华东" << false << "" << "客户资料(&I)" << false << "华东 的客户资料";
        QTest::newRow("indented name") << "  浦东" << false << "" << "回收站" << false << "浦东 的回收站";
    }
    void description()
    {
        QFETCH(QString, region);
        QFETCH(bool, sub);
        QFETCH(QString, description);
        QFETCH(QString, caption);
        QFETCH(bool, condition);
        QFETCH(QString, expected);
        QCOMPARE(TMainPresenter::DescriptionText(region, sub, description, caption, condition), expected);
    }

    void quickFindDescription_data()
    {
        // Searching all regions names 全部地区; otherwise the own region always gets (含下级). Both
        // append 查询结果.
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("searchAll");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all regions") << "北京市" << true << "全部地区快速查询 的客户资料 查询结果";
        QTest::newRow("own region") << "北京市" << false << "北京市(含下级)快速查询 的客户资料 查询结果";
    }
    void quickFindDescription()
    {
        QFETCH(QString, region);
        QFETCH(bool, searchAll);
        QFETCH(QString, expected);
        QCOMPARE(TMainPresenter::QuickFindDescription(region, searchAll, QStringLiteral("客户资料(&I)")), expected);
    }

    // --- editing in the list grid ---
    void mayEditInGrid_data()
    {
        // manager may edit with no rights at all. A clerk needs SYS.MOD.CM for view 0,
        // SYS.OTHER.CHANGE alone is not enough, and the customer right does not reach view 1. The
        // recycle bin and system log refuse editing even to manager.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("expected");
        const QStringList both{QStringLiteral("SYS.MOD.CM"), QStringLiteral("SYS.OTHER.CHANGE")};
        QTest::newRow("administrator") << "manager" << QStringList() << 0 << true;
        QTest::newRow("modify and change") << "clerk" << both << 0 << true;
        QTest::newRow("modify only") << "clerk" << QStringList{QStringLiteral("SYS.MOD.CM")} << 0 << true;
        QTest::newRow("change only") << "clerk" << QStringList{QStringLiteral("SYS.OTHER.CHANGE")} << 0 << false;
        QTest::newRow("another table's right") << "clerk" << both << 1 << false;
        QTest::newRow("recycle bin") << "manager" << QStringList() << int(MainView::RecycleBin) << false;
        QTest::newRow("system log") << "manager" << QStringList() << int(MainView::SystemLog) << false;
    }
    void mayEditInGrid()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, rights);
        QFETCH(int, view);
        QFETCH(bool, expected);
        // Each row opens the sqlite database, sets login and rights, and then chooses the view by
        // number.
        TConnected c(QStringLiteral("sqlite"));
        QVERIFY(c.Ok);
        c.Data.LoginName = login;
        c.Data.SetRights(rights);
        TMainPresenter p(&c.Data);
        p.SetView(view, QStringLiteral("视图"));
        QCOMPARE(p.MayEditInGrid(), expected);
    }

    // --- what the workstation remembers ---
    void windowSettings_data()
    {
        // The result is true only with SYS.OTHER.DOWN and no stored false: a first run defaults to
        // on, and a stored true is refused without the right.
        QTest::addColumn<bool>("stored");     // the INI file holds the check box
        QTest::addColumn<bool>("checked");    // the value it holds
        QTest::addColumn<bool>("mayUse");     // SYS.OTHER.DOWN
        QTest::addColumn<bool>("expected");
        QTest::newRow("first run, with the right") << false << false << true << true;
        QTest::newRow("first run, without") << false << false << false << false;
        QTest::newRow("turned off") << true << false << true << false;
        QTest::newRow("on, but no right") << true << true << false << false;
    }
    void windowSettings()
    {
        QFETCH(bool, stored);
        QFETCH(bool, checked);
        QFETCH(bool, mayUse);
        QFETCH(bool, expected);
        // The INI file is removed first so a value stored by one row cannot leak into the next.
        QFile::remove(Paths::IniFile());
        TIniFile ini(Paths::IniFile());
        if (stored)
            QVERIFY(ini.WriteBool(QStringLiteral("WINDOWS"), QStringLiteral("IncludeSubRegions"), checked));
        const TMainWindowSettings read = TMainWindowSettings::Read(ini, mayUse);
        QCOMPARE(read.IncludeSubRegions, expected);
        // Nothing else was written, so the region code and geometry read back empty.
        QVERIFY(read.RegionCode.isEmpty());
        QVERIFY(read.Geometry.isEmpty());
    }
    void windowSettingsRoundTrip()
    {
        QFile::remove(Paths::IniFile());
        TMainWindowSettings s;
        s.IncludeSubRegions = false;
        s.RegionCode = QStringLiteral("0.001.002.003");
        // The geometry contains non-text bytes, so the round trip must keep binary data intact.
        s.Geometry = QByteArray("\x01\x02geometry\xff", 11);
        s.State = QByteArray("state");
        TIniFile ini(Paths::IniFile());
        QVERIFY(s.Write(ini));
        // Reads through a new TIniFile on the same path rather than through the writer.
        const TMainWindowSettings read = TMainWindowSettings::Read(TIniFile(Paths::IniFile()), true);
        QCOMPARE(read.IncludeSubRegions, false);
        QCOMPARE(read.RegionCode, s.RegionCode);
        QCOMPARE(read.Geometry, s.Geometry);
        QCOMPARE(read.State, s.State);
    }

    // --- row colours ---
    void colourIndex_data()
    {
        // Against kSeedRanges: 500 gives 2 and 1500 gives 3. The shared boundary 1000 takes the
        // last match (3), while 0 takes the first (2). -5 and 123456789 match no range and get 2.
        QTest::addColumn<double>("score");
        QTest::addColumn<int>("expected");
        QTest::newRow("ordinary") << 500.0 << 2;
        QTest::newRow("silver") << 1500.0 << 3;
        QTest::newRow("boundary from the last") << 1000.0 << 3;  // both 0–1000 and 1000–5000 hold it
        QTest::newRow("zero from the first") << 0.0 << 2;
        QTest::newRow("diamond") << 25000.0 << 12;
        QTest::newRow("in no range") << 123456789.0 << 2;
        QTest::newRow("negative") << -5.0 << 2;
    }
    void colourIndex()
    {
        QFETCH(double, score);
        QFETCH(int, expected);
        QCOMPARE(TMainPresenter::ColorIndexFor(kSeedRanges, score), expected);
    }

    void colourSearchDirection()
    {
        // Overlapping ranges: a score ≤ 0 takes the first match, a positive score the last.
        const QList<TLevelRange> ranges = {{-10, 10, 5}, {-10, 10, 6}};
        QCOMPARE(TMainPresenter::ColorIndexFor(ranges, 0), 5);
        QCOMPARE(TMainPresenter::ColorIndexFor(ranges, 1), 6);
        // An empty range list gives 2, the same value as no match.
        QCOMPARE(TMainPresenter::ColorIndexFor({}, 100), 2);
    }

    void colourTable()
    {
        // Indices 1 to 16 map to 0xRRGGBB values, and 0 and 17 fall outside and give 0x000000, as
        // index 2 does.
        QCOMPARE(TMainPresenter::ColourRgb(1), 0x00FFFFu);
        QCOMPARE(TMainPresenter::ColourRgb(2), 0x000000u);
        QCOMPARE(TMainPresenter::ColourRgb(12), 0xFF0000u);
        QCOMPARE(TMainPresenter::ColourRgb(16), 0xFFFF00u);
        QCOMPARE(TMainPresenter::ColourRgb(0), 0x000000u);
        QCOMPARE(TMainPresenter::ColourRgb(17), 0x000000u);
    }

    void levelRanges_data() { TestDb::AddEngineRows(); }
    void levelRanges()
    {
        TConnected c(TestDb::CurrentEngine());
        QVERIFY(c.Ok);
        TMainPresenter p(&c.Data);
        // The seed holds four ranges for region 0.001, and 6000 falls in the one with colour 4.
        QVERIFY(p.LoadLevelRanges());
        QCOMPARE(p.LevelRanges().size(), 4);
        QCOMPARE(p.ColorIndexFor(6000), 4);
        // Levels of other regions do not colour the list.
        QVERIFY(exec(c.Data, QStringLiteral("insert into member (fname, fmin, fmax, minscore, maxscore, fcolor, fdeptcode) "
                                            "values ('分部会员', 0, 100, 0, 100, 7, '0.001.001')")));
        // The new row belongs to 0.001.001, so reloading still finds four ranges.
        QVERIFY(p.LoadLevelRanges());
        QCOMPARE(p.LevelRanges().size(), 4);
        // The score column names are used as given, the filter is fdeptcode '0.001', and rows are
        // ordered by minscore.
        QCOMPARE(TMainPresenter::LevelRangesSql(QStringLiteral("minscore"), QStringLiteral("maxscore")),
                 QStringLiteral("select minscore,maxscore,fcolor from member where fdeptcode='0.001' order by minscore"));
    }

    // --- footer ---
    void footer()
    {
        // With the flag on, views 0, 2 and the recycle bin have a footer; view 3 and the system
        // log do not; with the flag off, no view does.
        QVERIFY(TMainPresenter::HasFooter(true, 0));
        QVERIFY(TMainPresenter::HasFooter(true, 2));
        QVERIFY(TMainPresenter::HasFooter(true, MainView::RecycleBin));
        QVERIFY(!TMainPresenter::HasFooter(true, 3));
        QVERIFY(!TMainPresenter::HasFooter(true, MainView::SystemLog));
        QVERIFY(!TMainPresenter::HasFooter(false, 0));
        QCOMPARE(TMainPresenter::FooterSumFields(),
                 (QStringList{"cm_score", "cm_sum", "cm_historyscore", "fgetmoney", "fscore", "fmoney", "fqty", "fsendqty"}));
        QCOMPARE(TMainPresenter::FooterCaption(), QStringLiteral("小计"));
        // SumText drops float noise and trailing zeros: 329423.18000000005 gives 329423.18, 2.5
        // stays, and -0.001 shows as 0.
        QCOMPARE(TMainPresenter::SumText(100), QStringLiteral("100"));
        QCOMPARE(TMainPresenter::SumText(329423.18000000005), QStringLiteral("329423.18"));
        QCOMPARE(TMainPresenter::SumText(2.5), QStringLiteral("2.5"));
        QCOMPARE(TMainPresenter::SumText(0), QStringLiteral("0"));
        QCOMPARE(TMainPresenter::SumText(-0.001), QStringLiteral("0"));
        // Money keeps two decimals; other sums (quantities, points) do not.
        QCOMPARE(TMainPresenter::FooterText(QStringLiteral("cm_sum"), 329423.1), QStringLiteral("329423.10"));
        QCOMPARE(TMainPresenter::FooterText(QStringLiteral("fgetmoney"), 100), QStringLiteral("100.00"));
        // Field names match regardless of case, and -0.001 rounds to 0.00 for money.
        QCOMPARE(TMainPresenter::FooterText(QStringLiteral("FMONEY"), -0.001), QStringLiteral("0.00"));
        QCOMPARE(TMainPresenter::FooterText(QStringLiteral("fqty"), 12), QStringLiteral("12"));
        QCOMPARE(TMainPresenter::FooterText(QStringLiteral("cm_score"), 2.5), QStringLiteral("2.5"));
    }

    // Date-times are written to the second, whatever the value held.
    void dateTimesWithoutMilliseconds_data() { TestDb::AddEngineRows(); }
    void dateTimesWithoutMilliseconds()
    {
        TConnected c(TestDb::CurrentEngine());
        QVERIFY(c.Ok);
        QVERIFY(exec(c.Data, "insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '0010101010009', '丙')"));
        TDataSet list(c.Data.adocMain());
        list.SetSQL(QStringLiteral("select * from cm where cm_id='0010101010009'"));
        // The data set posts back to cm, keyed on id.
        list.SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
        QVERIFY(list.Open());
        // The time carries 890 ms, and those milliseconds must not survive the post.
        const QDateTime moment(QDate(2026, 3, 4), QTime(5, 6, 7, 890));
        QVERIFY(list.Edit());
        QVERIFY(list.SetValue(QStringLiteral("cm_input_d"), moment));
        QVERIFY2(list.Post(), qPrintable(list.LastError()));
        const QVariant stored = c.Data.OpenScalar(QStringLiteral("select cm_input_d from cm where cm_id='0010101010009'"));
        // Engines return the column either as QDateTime or as text, so both are turned into one
        // string before the checks.
        const QString text = stored.typeId() == QMetaType::QDateTime
            ? stored.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            : stored.toString();
        QVERIFY2(text.startsWith(QStringLiteral("2026-03-04 05:06:07")), qPrintable(text));
        // Checking for .89 as well covers a form without the trailing zero.
        QVERIFY2(!text.contains(QStringLiteral(".890")) && !text.contains(QStringLiteral(".89")), qPrintable(text));
    }

    void footerSums_data() { TestDb::AddEngineRows(); }
    void footerSums()
    {
        TConnected c(TestDb::CurrentEngine());
        QVERIFY(c.Ok);
        // cm_sum 100.5 and 200 give 300.5; cm_score 3 and NULL give 3, so the NULL adds nothing.
        QVERIFY(exec(c.Data, "insert into cm (cm_areaname, cm_id, cm_name, cm_sum, cm_score) values "
                             "('0.001', '0010101010001', '甲', 100.5, 3), ('0.001', '0010101010002', '乙', 200, NULL)"));
        TDataSet list(c.Data.adocMain());
        QVERIFY(c.Data.Open(QStringLiteral("select cm_name, cm_sum, cm_score from cm order by cm_id"), &list));
        const QHash<QString, double> sums = TMainPresenter::FooterSums(list, TMainPresenter::FooterSumFields());
        // Only footer fields present in the list get a sum, so of the eight just cm_sum and
        // cm_score appear.
        QCOMPARE(sums.size(), 2);
        QCOMPARE(sums.value("cm_sum"), 300.5);
        QCOMPARE(sums.value("cm_score"), 3.0);
    }

    // --- linked data ---
    void linkedDataSql()
    {
        TTableFacts detail;
        detail.Known = true;
        detail.Linked = true;
        // A linked detail table joins cm on region and customer id. The id list starts with 0, so
        // an empty selection still gives a valid in (0), and a trailing space in the field list is
        // trimmed.
        QCOMPARE(TMainPresenter::LinkedDataSql(detail, "t_familymember", "*", {7, 9}),
                 QStringLiteral("select * From t_familymember inner join cm on t_familymember.fcm_areaname=cm.cm_areaname "
                                "and t_familymember.fcm_id=cm.cm_id where cm.id in (0,7,9)"));
        QCOMPARE(TMainPresenter::LinkedDataSql(detail, "cm", "cm.cm_name ", {}),
                 QStringLiteral("select cm.cm_name From cm where cm.id in (0)"));
    }

    void linkedDataRows_data() { TestDb::AddEngineRows(); }
    void linkedDataRows()
    {
        TConnected c(TestDb::CurrentEngine());
        QVERIFY(c.Ok);
        QVERIFY(exec(c.Data, "insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', 'A1', '甲'), "
                             "('0.001', 'A2', '乙'), ('0.001', 'A3', '丙')"));
        QVERIFY(exec(c.Data, "insert into t_familymember (fcm_areaname, fcm_id, fname) values ('0.001', 'A1', '甲妻'), "
                             "('0.001', 'A1', '甲子'), ('0.001', 'A2', '乙母'), ('0.001', 'A3', '丙父')"));
        // a1 and a2 are the generated ids of A1 and A2; A3 stays unselected.
        const qint64 a1 = c.Data.OpenScalar("select id from cm where cm_id='A1'").toLongLong();
        const qint64 a2 = c.Data.OpenScalar("select id from cm where cm_id='A2'").toLongLong();
        TMainPresenter p(&c.Data);
        const QString table = QStringLiteral("t_familymember");
        TDataSet list(c.Data.adocMain());
        // Facts and SelectFields come from the presenter for this table, and ordering by fname
        // keeps the result stable.
        QVERIFY(c.Data.Open(TMainPresenter::LinkedDataSql(p.Facts(table), table, p.SelectFields(table), {a1, a2}) +
                                QStringLiteral(" order by fname"),
                            &list));
        QStringList names;
        for (list.First(); !list.Eof(); list.Next())
            names << list.AsString("fname");
        // A1 has two family members and A2 has one, so three names come back and A3's member is
        // not among them.
        QCOMPARE(names.size(), 3);
        QVERIFY(!names.contains(QStringLiteral("丙父")));
        // The customer table itself: only the chosen customers.
        QVERIFY(c.Data.Open(TMainPresenter::LinkedDataSql(p.Facts("cm"), "cm", p.SelectFields("cm"), {a2}), &list));
        QCOMPARE(list.RecordCount(), 1);
        QCOMPARE(list.AsString("cm_name"), QStringLiteral("乙"));
    }

    // --- system log ---
    void systemLogSql_data()
    {
        // The whole company with sub-regions needs no filter. One region compares fareaname
        // exactly. A subtree is a range up to the next sibling code, for example 0.001.002 up to
        // below 0.001.003. A quote inside the code is doubled.
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("sub");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole company") << "0.001" << true << "select * from syslog";
        QTest::newRow("one region") << "0.001.002" << false << "select * from syslog where fareaname='0.001.002'";
        QTest::newRow("subtree") << "0.001.002" << true
                                 << "select * from syslog where fareaname>='0.001.002' and fareaname<'0.001.003'";
        QTest::newRow("quote") << "0.001'x" << false << "select * from syslog where fareaname='0.001''x'";
    }
    void systemLogSql()
    {
        QFETCH(QString, region);
        QFETCH(bool, sub);
        QFETCH(QString, expected);
        QCOMPARE(TMainPresenter::SystemLogSql(region, sub), expected);
    }

    void systemLogRows_data() { TestDb::AddEngineRows(); }
    void systemLogRows()
    {
        TConnected c(TestDb::CurrentEngine());
        QVERIFY(c.Ok);
        QVERIFY(exec(c.Data, "delete from syslog"));
        QVERIFY(exec(c.Data, "insert into syslog (fareaname, floginname, foperation, fopmode) values "
                             "('0.001', 'manager', '登录系统', 'opLogin'), ('0.001.002', 'zhang', '导出', 'opExport'), "
                             "('0.001.002.001', 'li', '删除', 'opDelete'), ('0.001.003', 'wang', '打印', 'opPrint')"));
        const auto count = [&](const QString& region, bool sub) {
            TDataSet ds(c.Data.adocMain());
            return c.Data.Open(TMainPresenter::SystemLogSql(region, sub), &ds) ? ds.RecordCount() : -1;
        };
        // Counts: the whole tree holds 4, 0.001 alone 1, 0.001.002 with its child 2, and 0.001.002
        // alone 1.
        QCOMPARE(count("0.001", true), 4);
        QCOMPARE(count("0.001", false), 1);
        QCOMPARE(count("0.001.002", true), 2);
        QCOMPARE(count("0.001.002", false), 1);
        // Known columns get their captions, and an unknown column keeps its name.
        const QStringList captions = TMainPresenter::SystemLogCaptions({"ftime", "foperation", "other"});
        QCOMPARE(captions, (QStringList{"时间", "操作内容", "other"}));
    }

    // --- terminal information ---
    void terminal_data() { TestDb::AddEngineRows(); }
    void terminal()
    {
        TConnected c(TestDb::CurrentEngine());
        QVERIFY(c.Ok);
        TMainPresenter p(&c.Data);
        QCOMPARE(TMainPresenter::DeptInfoSql("0.001"), QStringLiteral("select * from dept_info where dept_code='0.001'"));
        TDataSet users(c.Data.adocMain());
        // The seed has manager in 0.001 and nobody in 0.001.009, and the user fields leave out
        // emp_pwd.
        QVERIFY(c.Data.Open(p.UsersSql(QStringLiteral("0.001")), &users));
        QCOMPARE(users.RecordCount(), 1);
        QCOMPARE(users.AsString("emp_code"), QStringLiteral("manager"));
        QVERIFY(!users.HasField("emp_pwd"));  // the password never reaches a window
        QVERIFY(users.HasField("emp_deptcode"));
        QVERIFY(c.Data.Open(p.UsersSql(QStringLiteral("0.001.009")), &users));
        QCOMPARE(users.RecordCount(), 0);
        QCOMPARE(p.RegionName(QStringLiteral("0.001")), QStringLiteral("星岚总部"));
        // A code with a quote and an always-true clause yields an empty name, not the name of some
        // region.
        QCOMPARE(p.RegionName(QStringLiteral("0.001' or '1'='1")), QString());
    }

    // --- current table ---
    void currentTableName_data()
    {
        // Table views give their name in upper case. The recycle bin, system log and analysis fall
        // back to CM, while analysis with the sales flag gives GM. The flag does nothing in other
        // views, and view 7, past the three tables, gives an empty name.
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("expected");
        QTest::newRow("customers") << 0 << false << "CM";
        QTest::newRow("detail") << 2 << false << "GM";
        QTest::newRow("recycle bin") << MainView::RecycleBin << false << "CM";
        QTest::newRow("system log") << MainView::SystemLog << false << "CM";
        QTest::newRow("analysis") << MainView::Analysis << false << "CM";
        QTest::newRow("analysis, sales section") << MainView::Analysis << true << "GM";
        QTest::newRow("sales section elsewhere") << MainView::Terminal << true << "CM";
        QTest::newRow("beyond the tables") << 7 << false << "";
    }
    void currentTableName()
    {
        QFETCH(int, view);
        QFETCH(bool, sales);
        QFETCH(QString, expected);
        const QStringList tables = {"cm", "t_familymember", "gm"};
        QCOMPARE(TMainPresenter::CurrentTableName(tables, view, sales), expected);
    }

    void currentTableOfDatabase_data() { TestDb::AddEngineRows(); }
    void currentTableOfDatabase()
    {
        TConnected c(TestDb::CurrentEngine());
        QVERIFY(c.Ok);
        TMainPresenter p(&c.Data);
        // The database names the family table T_FAMILYMEMBER, and the system log falls back to the
        // customer table and its caption.
        p.SetView(1, QStringLiteral("家庭成员"));
        QCOMPARE(p.CurrentTableName(), QStringLiteral("T_FAMILYMEMBER"));
        QCOMPARE(p.CurrentTableDisplayName(), QStringLiteral("家庭成员"));
        p.SetView(MainView::SystemLog, QStringLiteral("系统日志"));
        QCOMPARE(p.CurrentTableName(), QStringLiteral("CM"));
        QCOMPARE(p.CurrentTableDisplayName(), QStringLiteral("客户资料"));
    }

    // A view change clears the server-side order.
    void viewChangeClearsOrder()
    {
        // SetOrderBy and SetView work here without a data module.
        TMainPresenter p(nullptr);
        p.SetOrderBy(QStringLiteral("\"cm_name\" DESC"));
        p.SetView(1, QStringLiteral("家庭成员"));
        QVERIFY(p.OrderBy().isEmpty());
        QCOMPARE(p.ViewNumber(), 1);
    }

    // --- status bar and scroll bar ---
    void statusText_data()
    {
        // The 显示 part appears only when fewer rows were fetched than exist, for example 1000 of
        // 1523. A total of -1 means the count is still pending and shows as ….
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("fetched");
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("capped") << 1523 << 1000 << 1 << 0 << " [共 1523 条] [显示 1000 条] [当前第 1 条] [选中 0 条]";
        QTest::newRow("complete") << 20 << 20 << 1 << 0 << " [共 20 条] [当前第 1 条] [选中 0 条]";
        QTest::newRow("empty list") << 0 << 0 << 0 << 0 << " [共 0 条] [当前第 0 条] [选中 0 条]";
        QTest::newRow("selection") << 20 << 20 << 7 << 3 << " [共 20 条] [当前第 7 条] [选中 3 条]";
        QTest::newRow("count pending") << -1 << 1000 << 1 << 0 << " [共 … 条] [当前第 1 条] [选中 0 条]";
    }
    void statusText()
    {
        QFETCH(int, total);
        QFETCH(int, fetched);
        QFETCH(int, record);
        QFETCH(int, selected);
        QFETCH(QString, expected);
        QCOMPARE(TMainPresenter::StatusText(total, fetched, record, selected), expected);
    }

    // A list of the whole company shows its first rows at once; "[共 N 条]" follows
    // when the count arrives from its thread, and a newer list drops an older count.
    void countAfterRows_data() { TestDb::AddEngineRows(); }
    void countAfterRows()
    {
        const QString engine = TestDb::CurrentEngine();
        TConnected c(engine);
        QVERIFY(c.Ok);
        // Generates 2500 customers in 0.001.001, alternating M and F, using generate_series on
        // PostgreSQL and a recursive query elsewhere.
        const QString series = engine == QLatin1String("postgres")
            ? QStringLiteral("select i from generate_series(1, 2500) as g(i)")
            : QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2500) select i from n");
        QVERIFY(exec(c.Data, QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_sex, fdelete) "
                                            "select '0.001.001', 'C' || i, 'n' || i, "
                                            "case when i % 2 = 0 then 'F' else 'M' end, 0 from (")
                                 + series + QStringLiteral(") s")));
        c.Data.Settings.RowCount = 0;  // no row cap
        TMainPresenter presenter(&c.Data);
        presenter.SetView(0, QStringLiteral("客户资料"));
        presenter.SetRegionCode(QStringLiteral("0.001"));
        presenter.SetIncludeSubRegions(true);
        int changes = 0;
        // Counts how often a total arrives, and only one may arrive.
        presenter.OnTotalCountChanged = [&changes] { ++changes; };
        QSignalSpy ready(presenter.Counter(), &TListCounter::countReady);
        TDataSet list(c.Data.adocMain());
        // A fetch size of 1000 makes the first open hold 1000 rows while the count runs in its own
        // thread.
        list.SetFetchSize(1000);

        // an older list whose count must go unheard
        QVERIFY(presenter.ComboQuery(&list, QStringLiteral("cm_sex='M'")).Ok);
        QVERIFY(presenter.CountPending());
        // This second query starts a newer count, so the result of the first, M-only count must be
        // dropped.
        QVERIFY(presenter.ComboQuery(&list, QString()).Ok);
        QCOMPARE(list.RecordCount(), 1000);
        QVERIFY(presenter.CountPending());
        // While the count is pending, the status shows … and no 显示 part, even though only 1000
        // rows are held.
        QCOMPARE(presenter.StatusText(presenter.RowsHeld(&list), 1, 0),
                 QStringLiteral(" [共 … 条] [当前第 1 条] [选中 0 条]"));

        QVERIFY(ready.wait(20000));
        // A short wait gives any late signal from the older count the chance to arrive before the
        // signals are counted.
        QTest::qWait(100);
        QCOMPARE(ready.count(), 1);
        // The signal carries the counter's current generation and the total 2500.
        QCOMPARE(ready.at(0).at(0).toULongLong(), presenter.Counter()->Generation());
        QCOMPARE(ready.at(0).at(1).toLongLong(), 2500);
        QCOMPARE(changes, 1);
        QVERIFY(!presenter.CountPending());
        QCOMPARE(presenter.TotalCount(), 2500);
        // With no cap and the count known, RowsHeld reports the full 2500.
        QCOMPARE(presenter.RowsHeld(&list), 2500);
        QCOMPARE(presenter.StatusText(presenter.RowsHeld(&list), 1, 0),
                 QStringLiteral(" [共 2500 条] [当前第 1 条] [选中 0 条]"));

        // under a row cap the list holds the cap
        c.Data.Settings.RowCount = 1500;
        QVERIFY(presenter.ComboQuery(&list, QString()).Ok);
        QVERIFY(ready.wait(20000));
        // With RowCount 1500 the held rows stop at the cap, the status adds [显示 1500 条], and
        // FetchAll cannot go past it.
        QCOMPARE(presenter.RowsHeld(&list), 1500);
        QCOMPARE(presenter.StatusText(presenter.RowsHeld(&list), 1, 0),
                 QStringLiteral(" [共 2500 条] [显示 1500 条] [当前第 1 条] [选中 0 条]"));
        list.FetchAll();
        QCOMPARE(list.RecordCount(), 1500);
    }

    // After records were added or deleted the list is read again and "[共 N 条]"
    // follows: at once when every row was read, by the count query under a row cap.
    // The list ends its order with the customer key.
    void countAfterAddAndDelete_data() { TestDb::AddEngineRows(); }
    void countAfterAddAndDelete()
    {
        TConnected c(TestDb::CurrentEngine());
        QVERIFY(c.Ok);
        // Three customers, K1 to K3, share one name, so only the key order separates them.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(exec(c.Data, QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, fdelete) "
                                                "values ('0.001.001', 'K%1', '同名', 0)").arg(i)));
        c.Data.Settings.RowCount = 0;
        TMainPresenter presenter(&c.Data);
        presenter.SetView(0, QStringLiteral("客户资料"));
        presenter.SetRegionCode(QStringLiteral("0.001"));
        presenter.SetIncludeSubRegions(true);
        TDataSet list(c.Data.adocMain());
        QVERIFY(presenter.ComboQuery(&list, QString()).Ok);
        QVERIFY2(list.SQL().contains(QStringLiteral("ORDER BY cm.id")), qPrintable(list.SQL()));
        QCOMPARE(presenter.TotalCount(), 3);

        // two added, one to the recycle bin
        QVERIFY(exec(c.Data, QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, fdelete) values "
                                            "('0.001.001', 'K4', '同名', 0), ('0.001.001', 'K5', '同名', 0)")));
        // Two inserts and one deletion flag give 3 + 2 - 1 = 4 rows.
        QVERIFY(exec(c.Data, QStringLiteral("update cm set fdelete = 1 where cm_id = 'K2'")));
        QVERIFY(list.Open());
        // With no cap every row is in the list, so Recount sets the total at once and nothing is
        // pending.
        presenter.Recount(&list);
        QVERIFY(!presenter.CountPending());
        QCOMPARE(presenter.TotalCount(), 4);
        QCOMPARE(presenter.StatusText(presenter.RowsHeld(&list), 1, 0),
                 QStringLiteral(" [共 4 条] [当前第 1 条] [选中 0 条]"));

        // under a row cap the count query tells
        c.Data.Settings.RowCount = 2;
        QVERIFY(presenter.ComboQuery(&list, QString()).Ok);
        QSignalSpy ready(presenter.Counter(), &TListCounter::countReady);
        QVERIFY(ready.wait(20000));
        QCOMPARE(presenter.TotalCount(), 4);
        QVERIFY(exec(c.Data, QStringLiteral("update cm set fdelete = 1 where cm_id = 'K3'")));
        QVERIFY(list.Open());
        presenter.Recount(&list);
        QVERIFY(presenter.CountPending());
        QVERIFY(ready.wait(20000));
        QCOMPARE(presenter.TotalCount(), 3);
        QCOMPARE(presenter.StatusText(presenter.RowsHeld(&list), 1, 0),
                 QStringLiteral(" [共 3 条] [显示 2 条] [当前第 1 条] [选中 0 条]"));
    }

    // A database in memory has one connection only: it is counted at once, and the
    // result still comes through the event loop; Cancel() silences a count.
    void countInMemory()
    {
        // A named in-memory connection holding three rows, kept apart from the default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count_in_memory"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table t (i integer)")));
        QVERIFY(q.exec(QStringLiteral("insert into t values (1), (2), (3)")));
        {
            TListCounter counter;
            QSignalSpy ready(&counter, &TListCounter::countReady);
            // Cancel silences the first count. The second Start returns a higher generation, and
            // only its result (2, for i > 1) is emitted, with success true.
            const quint64 first = counter.Start(db, QStringLiteral("select count(*) from t"));
            counter.Cancel();
            const quint64 second = counter.Start(db, QStringLiteral("select count(*) from t where i > 1"));
            QVERIFY(second > first);
            QCOMPARE(ready.count(), 0);  // not before the event loop runs
            QVERIFY(ready.wait(5000));
            QTest::qWait(50);
            QCOMPARE(ready.count(), 1);
            QCOMPARE(ready.at(0), QVariantList({QVariant::fromValue(second), QVariant::fromValue(qint64(2)), true}));
            // A query on a missing table still emits countReady, with the success flag false.
            counter.Start(db, QStringLiteral("select count(*) from no_such_table"));
            QVERIFY(ready.wait(5000));
            QCOMPARE(ready.at(1).at(2).toBool(), false);
        }
        // The query and the handle are released before removeDatabase, which Qt needs to remove a
        // connection that is no longer in use.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("count_in_memory"));
    }

    void otherStatusTexts()
    {
        QCOMPARE(TMainPresenter::AnalysisStatusText(12), QStringLiteral("共 12 条分析结果"));
        QCOMPARE(TMainPresenter::LogStatusText(345), QStringLiteral("共 345 条日志记录"));
        QCOMPARE(TMainPresenter::ElapsedText(87), QStringLiteral("  [耗时87毫秒]"));
        using S = TMainPresenter::TSelection;
        // Bookmarks give their own count, All and Columns give the row total, a rectangle from row
        // 3 to 8 gives 8 - 3 + 1 = 6, and None gives 0.
        QCOMPARE(TMainPresenter::SelectCount(S::Bookmarks, 4, 100, 0, 0), 4);
        QCOMPARE(TMainPresenter::SelectCount(S::All, 0, 100, 0, 0), 100);
        QCOMPARE(TMainPresenter::SelectCount(S::Columns, 0, 100, 0, 0), 100);
        QCOMPARE(TMainPresenter::SelectCount(S::Rectangle, 0, 100, 3, 8), 6);
        QCOMPARE(TMainPresenter::SelectCount(S::None, 5, 100, 3, 8), 0);
    }

    void scrollBar()
    {
        // The maximum is count - 1 with a floor of 1, and the large step is the page less 2, at
        // least 1.
        QCOMPARE(TMainPresenter::ScrollMaximum(0), 1);
        QCOMPARE(TMainPresenter::ScrollMaximum(1), 1);
        QCOMPARE(TMainPresenter::ScrollMaximum(2), 1);
        QCOMPARE(TMainPresenter::ScrollMaximum(1000), 999);
        QCOMPARE(TMainPresenter::ScrollLargeStep(30), 28);
        QCOMPARE(TMainPresenter::ScrollLargeStep(2), 1);
        // The position is record - 1, clamped to 0 and count - 1; for example, 5000 of 1000 gives
        // 999.
        QCOMPARE(TMainPresenter::ScrollPosition(1, 1000), 0);
        QCOMPARE(TMainPresenter::ScrollPosition(500, 1000), 499);
        QCOMPARE(TMainPresenter::ScrollPosition(0, 0), 0);
        QCOMPARE(TMainPresenter::ScrollPosition(5000, 1000), 999);
        // The record is position + 1, capped at the count. An empty list, or the flag off, gives
        // 0.
        QCOMPARE(TMainPresenter::RecordForScroll(0, 1000, true), 1);
        QCOMPARE(TMainPresenter::RecordForScroll(999, 1000, true), 1000);
        QCOMPARE(TMainPresenter::RecordForScroll(1, 1, true), 1);
        QCOMPARE(TMainPresenter::RecordForScroll(10, 0, true), 0);
        QCOMPARE(TMainPresenter::RecordForScroll(10, 100, false), 0);
    }

    // --- commands and texts ---
    void commands()
    {
        const QList<TCommandEntry> tools = TMainPresenter::ToolCommands();
        QCOMPARE(tools.size(), 20);
        QCOMPARE(tools.first().Caption, QStringLiteral("查询(&Q)"));
        QCOMPARE(tools.first().Hint, QStringLiteral("信息查询（快捷键：Alt+Q）"));
        QCOMPARE(tools.at(10).Caption, QStringLiteral("刷新(&R)"));
        QCOMPARE(tools.at(10).Hint, QStringLiteral("刷新当前区域客户信息（快捷键：Alt+R）"));
        QCOMPARE(tools.at(11).Hint, QStringLiteral("全选当前区域客户信息"));
        QCOMPARE(tools.at(12).Caption, QStringLiteral("全清"));
        QVERIFY(tools.at(13).GroupStart);  // the separator before "短信"
        QCOMPARE(tools.at(18).Caption, QStringLiteral("发送邀请"));
        QCOMPARE(TMainPresenter::MenuCommands(QStringLiteral("快速录入(&E)")).first().Shortcut, QStringLiteral("F3"));
        QCOMPARE(TMainPresenter::CloseQuestion(QStringLiteral("星岚")), QStringLiteral("是否退出星岚"));
        QCOMPARE(TMainPresenter::WindowTitle(QStringLiteral("星岚"), QStringLiteral("2.5.1.0")), QStringLiteral("星岚2.5"));
        QCOMPARE(TMainPresenter::NoViewHint(), QStringLiteral("选择 “客户信息(&I)” 下的菜单项可以获取数据"));
        QCOMPARE(TMainPresenter::StripParenthesis(QStringLiteral("家庭成员(&I)")), QStringLiteral("家庭成员"));
    }

    void aboutText()
    {
        // Describe() keeps host, database and user but leaves out the password; for SQLite it is
        // just the file path.
        const TConnectionParams server =
            TConnectionParams::Postgres(QStringLiteral("host=db.example dbname=norvale user=crm password=geheim"));
        const QString text = TMainPresenter::AboutText(QStringLiteral("星岚"), QStringLiteral("2.5.1.0"), server.Describe(),
                                                       QStringLiteral("/home/u/.local/share/Norvale"));
        QVERIFY(text.startsWith(QStringLiteral("星岚\n版本 2.5.1.0")));
        QVERIFY(text.contains(QStringLiteral("数据库：PostgreSQL host=db.example dbname=norvale user=crm")));
        QVERIFY(!text.contains(QStringLiteral("geheim")));
        QVERIFY(text.contains(QStringLiteral("数据文件夹：/home/u/.local/share/Norvale")));
        const TConnectionParams file = TConnectionParams::SQLite(QStringLiteral("/data/shop.db"));
        QVERIFY(TMainPresenter::AboutText(QStringLiteral("星岚"), QStringLiteral("2"), file.Describe(), QString())
                    .contains(QStringLiteral("数据库：/data/shop.db")));
    }
};

// QTEST_GUILESS_MAIN runs without widgets, and its core event loop still carries the count
// signals.
QTEST_GUILESS_MAIN(TestMainPresenter)
#include "tst_mainpresenter.moc"
