/*
 * Drives the analysis page as a user does. Each test loads the fixture rows, builds a shown page,
 * clicks a section header, ticks dimension boxes and presses the start button. It then reads the
 * result dataset, title, grids, footers, chart and pivot. lines flattens a dataset into |-joined
 * rows, tick and tickBoxes set checks by caption, and texts collects the messages shown. FData and
 * FUpkeep are replaced by each Open and outlive the pages built over them. Each test with a _data
 * row set runs once per engine row added by TestDb::AddEngineRows.
 */
#include "AnalysisRows.h"
#include "TestDb.h"
#include "analysis/AnalysisChart.h"
#include "analysis/AnalysisPage.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "controls/OutLookBar.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

namespace {

QStringList lines(TDataSet* ds)
{
    // The first entry is the field names, so callers use mid(1) to compare data rows only.
    QStringList out{ds->FieldNames().join(QLatin1Char('|'))};
    for (int r = 0; r < ds->RecordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds->FieldCount(); ++f) {
            const QVariant v = ds->Value(r, f);
            bool ok = false;
            const double d = v.toDouble(&ok);
            // A cell prints as a number when it converts to double and is not a string, so 30.0
            // shows as 30. Strings stay as text even when numeric, so a code such as 0010001 keeps
            // its zeros.
            cells << (ok && v.typeId() != QMetaType::QString ? QString::number(d) : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

void tick(QListWidget* list, const QStringList& items)
{
    // Items not named are unchecked, so each call replaces the earlier ticks.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(items.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
}

QStringList texts()
{
    QStringList out;
    for (const Messages::TMessage& m : Messages::Shown())
        out << m.Text;
    return out;
}

}  // namespace

// The analysis page: the sections' dimensions ticked and "开始分析" pressed, as the user does.
class TestAnalysisPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;
    // Kept as members so the connection and upkeep stay alive while the pages built in a test use
    // them.
    std::unique_ptr<TSchemaUpkeep> FUpkeep;

    std::unique_ptr<TAnalysisPage> page()
    {
        // The page works over the current FData, so AnalysisRows::Open must run before page().
        auto p = std::make_unique<TAnalysisPage>(FData.get());
        p->resize(1000, 700);
        p->show();
        p->BuildChoices();
        return p;
    }

    // A click on a section's header, as the user opens it.
    static void openSection(TAnalysisPage* p, const QString& caption)
    {
        // Section gives null for an unknown caption, and the failing QVERIFY then returns from
        // this helper.
        TOutLookSection* s = p->Section(caption);
        QVERIFY(s);
        // The header is clicked rather than set, so the page's own handler decides which section
        // becomes active.
        s->HeaderButton()->click();
        QCOMPARE(p->ActiveCaption(), caption);
    }

    static void tickBoxes(TAnalysisPage* p, const QString& section, const QStringList& captions)
    {
        // Boxes not named are cleared, so earlier ticks in the section do not carry into the next
        // analysis.
        for (QCheckBox* box : p->DimensionBoxes(section))
            box->setChecked(captions.contains(box->text()));
    }

    static void start(TAnalysisPage* p)
    {
        // The tests read the result right after this click, so the analysis has finished when
        // click returns.
        p->findChild<QPushButton*>(QStringLiteral("Button_StartAnalyze"))->click();
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        // The log goes to the temporary dir, so the SQL logged for the failing analysis below
        // lands there.
        Log::SetDailyLogFile(TestDb::TempDir() + "/analysispage.log");
    }

    // The sections from the top; the schemes' section only with schemes.
    void sections_data() { TestDb::AddEngineRows(); }
    void sections()
    {
        QVERIFY(AnalysisRows::Open(&FData, &FUpkeep));
        auto p = page();
        QStringList captions;
        for (int i = 0; i < p->Bar()->SectionCount(); ++i)
            captions << p->Bar()->Section(i)->Caption();
        // 综合分析 is always listed first but stays hidden until a scheme exists.
        QCOMPARE(captions, QStringList({"综合分析", "客户分析", "销售分析", "跟踪分析", "服务分析", "日志分析",
                                        "分析结果显示", "图表风格设置", "二维表格设置"}));
        QVERIFY(p->Section("综合分析")->isHidden());
        // The default period runs from one month before today to today.
        QVERIFY(p->FromEdit()->date() == QDate::currentDate().addMonths(-1));
        QVERIFY(p->ToEdit()->date() == QDate::currentDate());
        QVERIFY(p->ThreeDBox()->isChecked());
        QVERIFY(p->IgnoreEmptyBox()->isChecked());
        QCOMPARE(p->MarkStyleBox()->count(), 8);
        // By default there are 8 mark styles to choose from and 10 points per page.
        QCOMPARE(p->PointsPerPageBox()->value(), 10);

        // The control panel stands in the open analysis section; no period for the customers.
        openSection(p.get(), "客户分析");
        // The single control panel is moved into whichever analysis section is opened.
        QCOMPARE(p->ControlPanel()->parentWidget(), p->Section("客户分析")->Content());
        // Customer analysis has no date, so the period panel is hidden there.
        QVERIFY(p->PeriodPanel()->isHidden());
        openSection(p.get(), "销售分析");
        QCOMPARE(p->ControlPanel()->parentWidget(), p->Section("销售分析")->Content());
        QVERIFY(!p->PeriodPanel()->isHidden());
        QVERIFY(p->SalesSectionActive());
        openSection(p.get(), "二维表格设置");
        // Opening a settings section leaves the panel in the last analysis section.
        QCOMPARE(p->ControlPanel()->parentWidget(), p->Section("销售分析")->Content());

        // With a scheme the section shows; choosing it runs it, without a period for cm.
        QVERIFY(FData->Exec("insert into AnalyzeProject (AnalyzeName, TableName, ColumnName, DisplayName, "
                            "AnalyzeField, Condition) values ('性别人数', 'cm', 'cm_sex', 'cm_sex as 性别', "
                            "'count(*) as 人数', '')"));
        // A new page is built because schemes are read when the choices are built, and the scheme
        // row was inserted after the first page.
        auto q = page();
        QVERIFY(!q->Section("综合分析")->isHidden());
        openSection(q.get(), "综合分析");
        // Clicking the first scheme runs it at once, without the start button.
        q->SchemeGroup()->button(0)->click();
        QVERIFY(q->PeriodPanel()->isHidden());
        // E, in the recycle bin, and F, of the region below, are not counted. That leaves C for 女
        // and A, B and D for 男.
        QCOMPARE(lines(q->Result()), QStringList({"性别|人数", "女|1", "男|3"}));
        QCOMPARE(q->Title(), QString("性别人数"));
    }

    // One row per combination ordered by sex then type, the footer's sums, the title,
    // and the pivot's choices filled.
    void customersBySexAndType_data() { TestDb::AddEngineRows(); }
    void customersBySexAndType()
    {
        QVERIFY(AnalysisRows::Open(&FData, &FUpkeep));
        auto p = page();
        openSection(p.get(), "客户分析");
        tickBoxes(p.get(), "客户分析", {"性别", "客户类型"});
        start(p.get());
        // C is 女 VIP with 30 and 3. A and B are 男 VIP with 100 + 50 = 150 and 10 + 5 = 15. D is 男
        // 普通 with 20 and 2. E and F are left out.
        QCOMPARE(lines(p->Result()), QStringList({"性别|客户类型|数量|累计金额|累计积分", "女|VIP|1|30|3",
                                                  "男|VIP|2|150|15", "男|普通|1|20|2"}));
        QCOMPARE(p->Title(), QString("客户类型 性别 客户分析"));
        QCOMPARE(p->ResultGrid()->model()->rowCount(), 3);
        QCOMPARE(p->DisplayStyle(), 0);
        QCOMPARE(p->CurrentGrid(), p->ResultGrid());
        // A column may be wider than 100 only when its footer shows a value.
        for (int c = 0; c < p->ResultGrid()->model()->columnCount(); ++c)
            QVERIFY(p->ResultGrid()->columnWidth(c) <= 100 || !p->ResultGrid()->Footer()->CellText(c).isEmpty());
        TGridFooter* footer = p->ResultGrid()->Footer();
        QVERIFY(!footer->isHidden());
        QCOMPARE(footer->CellText(0), QString("小计"));
        // The footer sums are 数量 1 + 2 + 1 = 4 and 累计金额 30 + 150 + 20 = 200.
        QCOMPARE(footer->CellText(2), QString("4"));
        QCOMPARE(footer->CellText(3), QString("200"));
        QCOMPARE(footer->Color(), QColor(0x2B, 0xC8, 0xD5));
        // Fewer than 10 rows: one chart page holds them all.
        QCOMPARE(p->PointsPerPageBox()->value(), 3);
        // After an analysis the pivot is preset with the first ticked dimension as row, the second
        // as column, and 累计金额 as data.
        QCOMPARE(p->CheckedRows(), QStringList({"性别"}));
        QCOMPARE(p->CheckedColumns(), QStringList({"客户类型"}));
        QCOMPARE(p->DataFieldBox()->currentText(), QString("累计金额"));

        // A title click sorts in memory: ascending, then descending.
        QTest::mouseClick(p->ResultGrid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(p->ResultGrid()->horizontalHeader()->sectionViewportPosition(3) + 5, 5));
        // The header click sorts the result dataset itself, so Value(0, 3) reads D's 20 first.
        QCOMPARE(p->Result()->Value(0, 3).toDouble(), 20.0);
        QTest::mouseClick(p->ResultGrid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(p->ResultGrid()->horizontalHeader()->sectionViewportPosition(3) + 5, 5));
        // A second click on the same header reverses the order, and B and A's combined 150 comes
        // first.
        QCOMPARE(p->Result()->Value(0, 3).toDouble(), 150.0);
    }

    // Sales by month within the period (its last day included), then shown as bars.
    void salesByMonth_data() { TestDb::AddEngineRows(); }
    void salesByMonth()
    {
        QVERIFY(AnalysisRows::Open(&FData, &FUpkeep));
        auto p = page();
        openSection(p.get(), "销售分析");
        tickBoxes(p.get(), "销售分析", {"月"});
        // B's sale at 23:00 on 29 February must be counted, so the whole last day belongs to the
        // period.
        p->SetPeriod(QDate(2024, 2, 1), QDate(2024, 2, 29));
        start(p.get());
        // The rows counted are A's 1 February line and B's 29 February line. That gives quantity 2
        // + 3 = 5, 2 lines, 实收 150 + 300 = 450, total 200 + 300 = 500 and 应收款 500 − 450 = 50. A's
        // 31 January line, E's deleted line and F's line of the region below are left out.
        QCOMPARE(lines(p->Result()),
                 QStringList({"月|销售数量|次数|实收金额|应收款|总金额", "2024-02|5|2|450|50|500"}));
        QCOMPARE(p->Title(), QString("月 销售分析"));

        // Style_2 shows bars: the table grid is dropped and the chart settings group appears.
        p->findChild<QAbstractButton*>(QStringLiteral("Style_2"))->click();
        QCOMPARE(p->DisplayStyle(), 2);
        QVERIFY(!p->CurrentGrid());
        QVERIFY(p->ChartHolder()->isVisible());
        QVERIFY(!p->findChild<QWidget*>(QStringLiteral("Group_ChartSettings"))->isHidden());
        // There is one series per numeric result column, all ticked by default.
        QCOMPARE(p->SeriesList()->count(), 5);
        for (int i = 0; i < p->SeriesList()->count(); ++i)
            QCOMPARE(p->SeriesList()->item(i)->checkState(), Qt::Checked);
        QCOMPARE(p->PageLabel()->text(), QString("第1页 共1页"));
        QCOMPARE(p->Chart()->ChartStyle(), TChartStyle::Bar);
        QCOMPARE(p->Chart()->PointCount(), 1);

        // A new analysis starts on the table again.
        start(p.get());
        QCOMPARE(p->DisplayStyle(), 0);
        QVERIFY(p->findChild<QWidget*>(QStringLiteral("Group_ChartSettings"))->isHidden());
    }

    // The chart settings of the bar drive the chart: series shown, mark style, 3D, pages.
    void chartSettings_data() { TestDb::AddEngineRows(); }
    void chartSettings()
    {
        QVERIFY(AnalysisRows::Open(&FData, &FUpkeep));
        auto p = page();
        openSection(p.get(), "客户分析");
        tickBoxes(p.get(), "客户分析", {"性别", "客户类型"});
        start(p.get());
        // Style_1 is the line chart.
        p->findChild<QAbstractButton*>(QStringLiteral("Style_1"))->click();
        TAnalysisChart* chart = p->Chart();
        QCOMPARE(chart->ChartStyle(), TChartStyle::Line);
        QCOMPARE(chart->SeriesTitles(), QStringList({"数量", "累计金额", "累计积分"}));
        QCOMPARE(chart->Title(), QString("客户类型 性别 客户分析"));
        // The chart takes the page size already cut to the 3 rows.
        QCOMPARE(chart->PointsPerPage(), 3);

        // One point per page over three rows gives three pages, and the first-page button stays
        // disabled on page 1.
        p->PointsPerPageBox()->setValue(1);
        QCOMPARE(p->PageLabel()->text(), QString("第1页 共3页"));
        auto* first = p->findChild<QPushButton*>(QStringLiteral("Button_FirstPage"));
        auto* next = p->findChild<QPushButton*>(QStringLiteral("Button_NextPage"));
        auto* last = p->findChild<QPushButton*>(QStringLiteral("Button_LastPage"));
        QVERIFY(!first->isEnabled());
        next->click();
        QCOMPARE(p->PageLabel()->text(), QString("第2页 共3页"));
        QVERIFY(first->isEnabled());
        last->click();
        QCOMPARE(chart->Page(), 3);
        QVERIFY(!next->isEnabled());

        // Unticking an item in the series list hides that series on the chart.
        p->SeriesList()->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(!chart->SeriesVisible(0));
        QVERIFY(chart->SeriesVisible(1));
        // Index 2 of the mark style box selects label marks.
        p->MarkStyleBox()->setCurrentIndex(2);
        QCOMPARE(chart->MarkStyle(), TMarkStyle::Label);
        p->ThreeDBox()->setChecked(false);
        QVERIFY(!chart->ThreeD());
        p->IgnoreEmptyBox()->setChecked(false);
        QVERIFY(!chart->IgnoreEmpty());

        // Style_3 is the pie.
        p->findChild<QAbstractButton*>(QStringLiteral("Style_3"))->click();
        QCOMPARE(chart->ChartStyle(), TChartStyle::Pie);
    }

    // Region × year through the pivot section: one row per region, one column per year.
    void pivotRegionByYear_data() { TestDb::AddEngineRows(); }
    void pivotRegionByYear()
    {
        QVERIFY(AnalysisRows::Open(&FData, &FUpkeep));
        // The regions are set after loading: A and C go to 东区, B and D to 西区.
        QVERIFY(FData->Exec("update cm set cm_area='东区' where cm_id in ('0010001', '0010003')"));
        QVERIFY(FData->Exec("update cm set cm_area='西区' where cm_id in ('0010002', '0010004')"));
        // An extra 2023 line for D gives the pivot a second year.
        QVERIFY(FData->Exec("insert into gm (fcm_areaname, fcm_id, fdate, fqty, fmoney, fgetmoney) values "
                            "('0.001', '0010004', '2023-06-01 10:00:00', 6, 60, 60)"));
        auto p = page();
        openSection(p.get(), "销售分析");
        tickBoxes(p.get(), "销售分析", {"年", "地区"});
        // The period spans both years, so D's 2023 line is included.
        p->SetPeriod(QDate(2023, 1, 1), QDate(2024, 12, 31));
        start(p.get());
        // Only the header is compared here; the sums are checked in the pivot below.
        QCOMPARE(lines(p->Result()).mid(0, 1), QStringList({"年|地区|销售数量|次数|实收金额|应收款|总金额"}));

        openSection(p.get(), "二维表格设置");
        tick(p->RowList(), {"地区"});
        tick(p->ColumnList(), {"年"});
        p->DataFieldBox()->setCurrentText("销售数量");
        // The pivot is built from the ticked row and column and the chosen data field, and display
        // style 4 shows it in the matrix grid.
        p->findChild<QPushButton*>(QStringLiteral("Button_StartPivot"))->click();
        QCOMPARE(p->DisplayStyle(), 4);
        QCOMPARE(p->CurrentGrid(), p->MatrixGrid());
        QCOMPARE(DataSetLib::DisplayLabels(p->MatrixData()), QStringList({"年|地区", "2023", "2024"}));
        // 东区: A's lines of 2024 (1 + 2) and C's (4); 西区: D's of 2023 and B's of 2024.
        QCOMPARE(lines(p->MatrixData()).mid(1), QStringList({"东区||7", "西区|6|3"}));
        // The footer sums each year: 2023 has only 6, and 2024 has 7 + 3 = 10.
        QCOMPARE(p->MatrixGrid()->Footer()->CellText(1), QString("6"));
        QCOMPARE(p->MatrixGrid()->Footer()->CellText(2), QString("10"));

        // The pivot as lines: one series per year, a point per region.
        p->findChild<QAbstractButton*>(QStringLiteral("Style_5"))->click();
        QCOMPARE(p->Chart()->SeriesTitles(), QStringList({"2023", "2024"}));
        QCOMPARE(p->Chart()->PointCount(), 2);

        // The table style and back.
        p->findChild<QAbstractButton*>(QStringLiteral("Style_0"))->click();
        // Style_0 returns to the flat result grid, not the matrix.
        QCOMPARE(p->CurrentGrid(), p->ResultGrid());
    }

    // The pivot's checks, in order; nothing is built.
    void pivotChecks_data() { TestDb::AddEngineRows(); }
    void pivotChecks()
    {
        QVERIFY(AnalysisRows::Open(&FData, &FUpkeep));
        auto p = page();
        openSection(p.get(), "客户分析");
        tickBoxes(p.get(), "客户分析", {"性别", "客户类型"});
        start(p.get());
        openSection(p.get(), "二维表格设置");
        auto* button = p->findChild<QPushButton*>(QStringLiteral("Button_StartPivot"));
        struct TCase {
            QStringList Rows, Columns;
            QString Message;
        };
        // Each case breaks one rule: one field on both axes, no row field, or no column field.
        // Exactly one message is expected for each.
        const QList<TCase> cases{{{"性别"}, {"性别", "客户类型"}, "错误：行列不能同时选中一个字段"},
                                 {{}, {"客户类型"}, "请选择行字段"},
                                 {{"性别"}, {}, "请选择列字段"}};
        for (const TCase& c : cases) {
            // A new scope for each case makes the shown list hold only that click's message.
            const Messages::TTestScope messages;
            tick(p->RowList(), c.Rows);
            tick(p->ColumnList(), c.Columns);
            button->click();
            QCOMPARE(texts(), QStringList({c.Message}));
            QCOMPARE(p->DisplayStyle(), 0);
            // Nothing is built: the display stays on the table and MatrixData stays inactive.
            QVERIFY(!p->MatrixData()->Active());
        }
    }

    // A failing analysis says so, logs the SQL and keeps the last result; the list's
    // condition goes with one analysis only.
    void failureKeepsTheResult_data() { TestDb::AddEngineRows(); }
    void failureKeepsTheResult()
    {
        QVERIFY(AnalysisRows::Open(&FData, &FUpkeep));
        auto p = page();
        openSection(p.get(), "客户分析");
        tickBoxes(p.get(), "客户分析", {"性别"});
        start(p.get());
        const QStringList before = lines(p->Result());
        // The header plus one row each for 女 and 男.
        QCOMPARE(before.size(), 3);
        {
            const Messages::TTestScope messages;
            // An unknown column makes the analysis query fail.
            p->SetCondition("cm.no_such_column=1");
            start(p.get());
            QCOMPARE(texts(), QStringList({"分析过程中发生错误"}));
        }
        // The failed run leaves the previous result in place.
        QCOMPARE(lines(p->Result()), before);
        // The condition is cleared even when the run fails.
        QVERIFY(p->Condition().isEmpty());
        p->SetCondition("cm.cm_type='VIP'");
        start(p.get());
        // Only VIP customers remain: C for 女 with 30, and A and B for 男 with 150; D of type 普通 is
        // left out.
        QCOMPARE(lines(p->Result()).mid(1), QStringList({"女|1|30|3", "男|2|150|15"}));
        start(p.get());
        // The condition applied to one run only, so the next start gives the unfiltered result
        // again.
        QCOMPARE(lines(p->Result()), before);
    }
};

QTEST_MAIN(TestAnalysisPage)
#include "tst_analysispage.moc"
