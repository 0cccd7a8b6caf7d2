/*
 * Exercises the analysis chart widget on in-memory data, without a database. loadMonths fills a
 * dataset with twelve months of sales, and each test hands it to SetResult. The tests then change
 * the chart style, mark style, page size, series switches or 3D flag, and check the series, mark
 * texts and pages the chart builds. Other tests save the chart as PNG and SVG, copy it to the
 * clipboard, trigger the pop-up menu's actions, and check that saving into a missing folder fails
 * with a message. seriesOfType counts the series of one kind in the underlying QChart.
 */
#include "TestDb.h"
#include "analysis/AnalysisChart.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"

#include <QApplication>
#include <QBarSeries>
#include <QChart>
#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QPieSeries>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Sales by month: 12 months, 数量 = month, 金额 = 10 × month; one month without a name.
void loadMonths(TDataSet* data)
{
    TRowset r;
    r.Fields = {"月", "数量", "金额"};
    r.Types = {TRowsetType::Text, TRowsetType::Integer, TRowsetType::Float};
    // Month 12 gets a null name, so with empty records ignored 11 points remain. The series totals
    // still span all 12 months: 数量 sums to 78 and 金额 to 660.
    for (int m = 1; m <= 12; ++m)
        r.Rows << QVariantList{m == 12 ? QVariant() : QVariant(QStringLiteral("2024-%1").arg(m, 2, 10, QLatin1Char('0'))),
                               QVariant(qlonglong(m)), QVariant(10.0 * m)};
    // A failing QVERIFY here returns only from this helper. The calling test goes on and fails at
    // its own checks.
    QVERIFY(DataSetLib::LoadRowset(data, r));
}

int seriesOfType(QChart* chart, QAbstractSeries::SeriesType type)
{
    int count = 0;
    // The bool comparison adds 0 or 1.
    for (QAbstractSeries* s : chart->series())
        count += s->type() == type;
    return count;
}

}  // namespace

// The analysis chart widget: styles, marks, pages, series switches and its files.
class TestAnalysisChart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls initTestCase once, before the first test function.
    void initTestCase() { TestDb::IsolateHome(); }

    void stylesMarksAndPages()
    {
        TDataSet data;
        loadMonths(&data);
        TAnalysisChart chart;
        chart.resize(900, 600);
        QSignalSpy paging(&chart, &TAnalysisChart::PagingChanged);
        // With argument 1 the two numeric fields become the series, and the text field 月 does not.
        chart.SetResult(&data, 1);
        QCOMPARE(chart.SeriesTitles(), (QStringList{"数量", "金额"}));
        QCOMPARE(chart.PointCount(), 11);  // "忽略空记录" is on: the month without a name is left out
        chart.SetPointsPerPage(5);
        // At 5 points per page, 11 points fill pages of 5, 5 and 1, which gives 3 pages.
        QCOMPARE(chart.PageCount(), 3);
        // Loading the result or changing the page size must have emitted PagingChanged at least
        // once.
        QVERIFY(paging.count() > 0);

        // Lines, the first mark of each series with its title.
        QCOMPARE(seriesOfType(chart.Chart(), QAbstractSeries::SeriesTypeLine), 2);
        QCOMPARE(chart.MarkTexts().size(), 2);
        // Only the first mark of a series carries its title. The rest give the bare values, here
        // months 1 to 5 of page one.
        QCOMPARE(chart.MarkTexts()[0], (QStringList{"数量:1", "2", "3", "4", "5"}));

        // The last page, bars, labels as marks.
        chart.LastPage();
        QCOMPARE(chart.Page(), 3);
        // The format is filled with the page, the page count and the record count passed in. That
        // count is 12 here, not the chart's 11 points.
        QCOMPARE(chart.Paging().Label(QStringLiteral("第%d页 共%d页 %d条记录"), 12), QStringLiteral("第3页 共3页 12条记录"));
        chart.SetChartStyle(TChartStyle::Bar);
        chart.SetMarkStyle(TMarkStyle::Label);
        // The bar style puts both value sets into a single bar series rather than one per field.
        QCOMPARE(seriesOfType(chart.Chart(), QAbstractSeries::SeriesTypeBar), 1);
        // The last page holds only the 11th named month, 2024-11, so each series has one mark. A
        // label mark shows the series title and the point's label.
        QCOMPARE(chart.MarkTexts()[1], (QStringList{"金额: 2024-11"}));

        // A switched-off series is not drawn.
        chart.SetSeriesVisible(0, false);
        // MarkTexts lists only the series still drawn, so 金额 moves to index 0.
        QCOMPARE(chart.MarkTexts().size(), 1);
        QCOMPARE(chart.MarkTexts()[0], (QStringList{"金额: 2024-11"}));

        // Pie: the marks carry no title; shares of the whole series.
        chart.FirstPage();
        chart.SetChartStyle(TChartStyle::Pie);
        chart.SetMarkStyle(TMarkStyle::Percent);
        QCOMPARE(seriesOfType(chart.Chart(), QAbstractSeries::SeriesTypePie), 1);
        QVERIFY(chart.Chart()->axes().isEmpty());  // a pie has no axes
        // The percent is taken over the whole series, not the page. The first 金额 point is 10 of
        // 660, printed with two decimals as 1.52 %.
        QCOMPARE(chart.MarkTexts()[0].first(), QStringLiteral("1.52 %"));  // 10 of 660

        // Without "忽略空记录" the empty month is a point again.
        chart.SetIgnoreEmpty(false);
        // Clearing the switch brings month 12 back as a point.
        QCOMPARE(chart.PointCount(), 12);
        QVERIFY(!chart.SeriesVisible(0));  // the switches stay
    }

    // The pivot's Labels give display names: the first names both axes, the others the years. Null
    // cells stand for missing combinations.
    void matrixAsLines()
    {
        TRowset r;
        r.Fields = {"0", "1", "2"};
        r.Types = {TRowsetType::Text, TRowsetType::Float, TRowsetType::Float};
        r.Labels = {"year|region", "2019", "2020"};
        r.Rows = {{"华北", 9.0, QVariant()}, {"华东", QVariant(), 7.0}};
        TDataSet pivot;
        QVERIFY(DataSetLib::LoadRowset(&pivot, r));
        TAnalysisChart chart;
        chart.SetChartStyle(TChartStyle::Bar);
        chart.SetMatrix(&pivot);
        // SetMatrix switches to lines even though bars were chosen before.
        QCOMPARE(chart.ChartStyle(), TChartStyle::Line);
        QCOMPARE(chart.SeriesTitles(), (QStringList{"2019", "2020"}));
        QCOMPARE(seriesOfType(chart.Chart(), QAbstractSeries::SeriesTypeLine), 2);
        // A null cell is drawn as 0: 华北 has no 2020 value, so the 2020 series reads 0 then 7.
        QCOMPARE(chart.MarkTexts()[1], (QStringList{"2020:0", "7"}));
    }

    // files runs once per row: bars in 3D, flat lines, and a 3D pie.
    void files_data()
    {
        QTest::addColumn<bool>("threeD");
        QTest::addColumn<int>("style");
        QTest::newRow("bars, 3D") << true << int(TChartStyle::Bar);
        QTest::newRow("lines, flat") << false << int(TChartStyle::Line);
        QTest::newRow("pie, 3D") << true << int(TChartStyle::Pie);
    }

    void files()
    {
        QFETCH(bool, threeD);
        QFETCH(int, style);
        TDataSet data;
        loadMonths(&data);
        TAnalysisChart chart;
        chart.SetTitle(QStringLiteral("月 销售分析"));
        chart.SetThreeD(threeD);
        chart.SetChartStyle(TChartStyle(style));
        chart.SetResult(&data, 1);
        QTemporaryDir dir;
        QString error;

        const QString png = dir.filePath("chart.png");
        QVERIFY2(chart.SaveImage(png, &error), qPrintable(error));
        QImage image(png);
        QVERIFY(!image.isNull());
        // The saved image is 1000×700 even though this widget was never resized.
        QCOMPARE(image.size(), QSize(1000, 700));
        // Not a blank picture: the series colours are there.
        QSet<QRgb> colours;
        // Every 7th pixel in both directions is sampled. More than 10 distinct colours rules out a
        // blank picture.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        QVERIFY(colours.size() > 10);

        const QString svg = dir.filePath("chart.svg");
        QVERIFY2(chart.SaveSvg(svg, &error), qPrintable(error));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        bool svgRoot = false;
        // Only the first start element is tested for the svg name. Reading on to the end lets a
        // malformed file show up in hasError.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && !svgRoot)
                svgRoot = xml.name() == QStringLiteral("svg");
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(svgRoot);
    }

    void refusedTarget()
    {
        TDataSet data;
        loadMonths(&data);
        TAnalysisChart chart;
        chart.SetResult(&data, 1);
        QTemporaryDir dir;
        QString error;
        // The subfolder does not exist inside the temporary dir, so the save fails and sets the
        // error text.
        QVERIFY(!chart.SaveImage(dir.filePath("missing/chart.png"), &error));
        QCOMPARE(error, QStringLiteral("保存文件失败！"));
    }

    void clipboard()
    {
        TDataSet data;
        loadMonths(&data);
        TAnalysisChart chart;
        chart.SetResult(&data, 1);
        chart.CopyToClipboard();
        // A null image would mean nothing was copied.
        QVERIFY(!QApplication::clipboard()->image().isNull());
    }

    // The pop-up menu copies the chart and saves it as SVG or PNG by the name's suffix.
    void popupMenu()
    {
        TDataSet data;
        loadMonths(&data);
        TAnalysisChart chart;
        chart.SetResult(&data, 1);
        // The clipboard is cleared first, so the image found after the copy action comes from that
        // action and not from the earlier test.
        QApplication::clipboard()->clear();
        auto* copy = chart.PopupMenu()->findChild<QAction*>(QStringLiteral("ActionCopyChart"));
        auto* save = chart.PopupMenu()->findChild<QAction*>(QStringLiteral("ActionSaveChart"));
        QVERIFY(copy && save);
        QCOMPARE(copy->text(), QStringLiteral("复制图形"));
        copy->trigger();
        QVERIFY(!QApplication::clipboard()->image().isNull());

        QTemporaryDir dir;
        for (const QString& name : {QStringLiteral("chart.SVG"), QStringLiteral("chart.png")}) {
            // Each trigger of the save action writes to the path this callback returns.
            chart.OnSaveFile = [&dir, name] { return dir.filePath(name); };
            save->trigger();
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray head = file.read(64);
            // The upper-case suffix must still produce SVG, so the suffix is matched without
            // regard to case. A PNG file is recognised by its signature.
            QVERIFY2(name.endsWith(QLatin1String("SVG")) ? head.contains("<?xml") : head.startsWith("\x89PNG"),
                     head.constData());
        }
    }
};

// QTEST_MAIN creates the QApplication that the widgets and the clipboard need.
QTEST_MAIN(TestAnalysisChart)
#include "tst_analysischart.moc"
