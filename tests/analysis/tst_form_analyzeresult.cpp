/*
 * Exercises the analysis result window end to end under Qt Test. Each case builds rowset text with
 * the helpers in the anonymous namespace, passes it to LoadResult, then works the window's widgets
 * and checks the grid, the chart, the pivot and the saved files. Widgets are reached only through
 * findChild by object name, so renaming an object in the window breaks these tests. Cases that
 * read messages hold a Messages::TTestScope for their whole body. Cases that replace the print
 * preview run hook set it back to an empty function before they end, so one case's setup does not
 * reach the next.
 */
#include "Rowsets.h"
#include "TestDb.h"
#include "TestSession.h"
#include "analysis/AnalysisChart.h"
#include "analysis/Form_AnalyzeResult.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "controls/PrintPreview.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

using T = TRowsetType;

// Builds a rowset from parallel field, type and row lists and turns it into text, the same form
// the window receives from an analysis.
QString text(const QStringList& fields, const QList<TRowsetType>& types, const QList<QVariantList>& rows)
{
    return DataSetLib::RowsetToText(Rowsets::Make(fields, types, rows));
}

// What the composite analysis hands over: group, store, product, quantity.
QString composite()
{
    // Five rows with 数量 as the only Float column, after three Text columns; the quantities add up
    // to 3 + 2 + 120.5 + 4 + 1 = 130.5, which the footer check expects, and the store name with a
    // comma and quotes exercises CSV quoting.
    return text({"组别", "药店名称", "产品名称", "数量"}, {T::Text, T::Text, T::Text, T::Float},
                {{"一组", "东店", "参片", 3.0},
                 {"一组", "西店", "参片", 2.0},
                 {"一组", "东店", "回款额", 120.5},
                 {"二组", "东店", "参片", 4.0},
                 {"二组", "南店, \"旗舰\"", "参片", 1.0}});
}

// Lists each item's text in order and marks checked items with a trailing "*", so one comparison
// covers both the order and the check states.
QStringList checks(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "*" : "");
    return out;
}

// Checks exactly the named items and unchecks all others, so default ticks set on entering a page
// do not remain; names with no matching item are ignored.
void tick(QListWidget* list, const QStringList& names)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(names.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
}

QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    // A file that cannot be opened gives an empty array, so the following startsWith and contains
    // checks fail instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The result window "分析结果": loading, the grouping columns, the pivot, the files.
class TestFormAnalyzeResult : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the cases, so every case works under the home folder TestDb isolates.
    void initTestCase() { TestDb::IsolateHome(); }

    void damagedTextIsRefused()
    {
        // The scope is held for the whole case because Messages::Shown() is read after the failed
        // load.
        const Messages::TTestScope scope;
        TForm_AnalyzeResult window;
        // Text that is not a rowset makes LoadResult return false and show exactly one message,
        // starting with the conversion failure text.
        QVERIFY(!window.LoadResult(QStringLiteral("no rowset"), QString()));
        QCOMPARE(Messages::Shown().size(), 1);
        QVERIFY(Messages::Shown().last().Text.startsWith(QStringLiteral("无法转换数据")));
        // The static ShowResult with no parent refuses the same text and returns false as well.
        QVERIFY(!TForm_AnalyzeResult::ShowResult(nullptr, QStringLiteral("no rowset"), QString()));
    }

    // "g" is the expected count of grouping columns, "dataFields" the items of ComboDataField and
    // "series" the items of ListSeries.
    void groupColumns_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("g");
        QTest::addColumn<QStringList>("dataFields");
        QTest::addColumn<QStringList>("series");
        // In composite() 数量 is column 3, so the three columns before it group the data, and 数量 is
        // both the only data field and the only chart series.
        QTest::newRow("groupings before 数量") << composite() << 3 << QStringList{"数量"} << QStringList{"数量"};
        // Without a 数量 column both columns count as grouping columns, including the Integer 次数,
        // and no data field or series is offered.
        QTest::newRow("no 数量: every column is a grouping column")
            << text({"地区", "次数"}, {T::Text, T::Integer}, {{"华北", Rowsets::N(2)}}) << 2 << QStringList() << QStringList();
        // Here 数量 is typed Text, so it counts like any other column: all three are grouping
        // columns, and even the Float 金额 is not offered as a data field.
        QTest::newRow("a 数量 in text does not count")
            << text({"地区", "数量", "金额"}, {T::Text, T::Text, T::Float}, {{"华北", "2", 1.0}}) << 3 << QStringList()
            << QStringList();
    }

    void groupColumns()
    {
        QFETCH(QString, result);
        QFETCH(int, g);
        TForm_AnalyzeResult window;
        QVERIFY(window.LoadResult(result, QStringLiteral("标题")));
        // GroupColumns() must equal the number of items in ListRows, because every grouping column
        // is offered as a pivot row choice.
        QCOMPARE(window.GroupColumns(), g);
        auto* rows = window.findChild<QListWidget*>("ListRows");
        QCOMPARE(rows->count(), g);
        auto* data = window.findChild<QComboBox*>("ComboDataField");
        QStringList dataFields;
        for (int i = 0; i < data->count(); ++i)
            dataFields << data->itemText(i);
        QTEST(dataFields, "dataFields");
        auto* series = window.findChild<QListWidget*>("ListSeries");
        QStringList seriesNames;
        for (int i = 0; i < series->count(); ++i)
            seriesNames << series->item(i)->text();
        QTEST(seriesNames, "series");
    }

    void tableAndChart()
    {
        TForm_AnalyzeResult window;
        // A fixed size gives the grid a known width to fit its columns into; each must end up at
        // most 100 wide.
        window.resize(1000, 700);
        QVERIFY(window.LoadResult(composite(), QStringLiteral("综合分析")));
        auto* grid = window.findChild<TListGrid*>("GridResult");
        QCOMPARE(grid->model()->rowCount(), 5);
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            QVERIFY(grid->columnWidth(c) <= 100);
        // The footer shows the subtotal label in column 0 and the sum of the Float column in
        // column 3, which is 130.5 for composite().
        QCOMPARE(grid->Footer()->CellText(0), QStringLiteral("小计"));
        QCOMPARE(grid->Footer()->CellText(3), QStringLiteral("130.5"));

        // Fewer than 10 rows: one page with all of them.
        auto* perPage = window.findChild<QSpinBox*>("SpinPerPage");
        // With fewer than 10 rows the page size starts at the row count, 5.
        QCOMPARE(perPage->value(), 5);
        QCOMPARE(window.findChild<QLabel*>("LabelPage")->text(), QStringLiteral("第1页 共1页 5条记录"));
        QVERIFY(!window.findChild<QPushButton*>("ButtonNext")->isEnabled());
        // Two rows per page gives ceil(5 / 2) = 3 pages.
        perPage->setValue(2);
        QCOMPARE(window.findChild<QLabel*>("LabelPage")->text(), QStringLiteral("第1页 共3页 5条记录"));
        QTest::mouseClick(window.findChild<QPushButton*>("ButtonLast"), Qt::LeftButton);
        QCOMPARE(window.findChild<QLabel*>("LabelPage")->text(), QStringLiteral("第3页 共3页 5条记录"));
        QVERIFY(window.findChild<QPushButton*>("ButtonFirst")->isEnabled());
        auto* chart = window.findChild<TAnalysisChart*>("Chart");
        // After the jump to page 3 the chart has one mark, for the single fifth row: the series
        // name and its 数量, 1.
        QCOMPARE(chart->MarkTexts(), (QList<QStringList>{{"数量:1"}}));
        window.findChild<QRadioButton*>("RadioBar")->setChecked(true);
        QCOMPARE(chart->ChartStyle(), TChartStyle::Bar);
        window.findChild<QComboBox*>("ComboMarks")->setCurrentIndex(2);  // "值": the label
        // With the label mark style, the mark joins the series name to that row's grouping values,
        // separated by blanks.
        QCOMPARE(chart->MarkTexts(), (QList<QStringList>{{QStringLiteral("数量: 二组 南店, \"旗舰\" 参片")}}));
        window.findChild<QListWidget*>("ListSeries")->item(0)->setCheckState(Qt::Unchecked);
        // Unchecking the only series leaves the chart with no marks at all.
        QVERIFY(chart->MarkTexts().isEmpty());

        // A title click sorts ascending, the next one descending.
        const int amount = 3;
        // Emitting the header's sectionClicked signal directly stands in for a mouse click on the
        // title; the first click sorts 数量 ascending, so row 0 holds the smallest value, 1.
        grid->horizontalHeader()->sectionClicked(amount);
        QCOMPARE(window.Result()->Value(0, amount).toDouble(), 1.0);
        grid->horizontalHeader()->sectionClicked(amount);
        QCOMPARE(window.Result()->Value(0, amount).toDouble(), 120.5);
    }

    void popupHidesAndShowsColumns()
    {
        TForm_AnalyzeResult window;
        window.resize(800, 600);
        QVERIFY(window.LoadResult(composite(), QString()));
        // The window is shown so that the context menu can become the active popup widget.
        window.show();
        auto* grid = window.findChild<TListGrid*>("GridResult");
        // Column 1 is made current because it is the column the hide action is expected to act on.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        const auto choose = [grid](const QString& caption) {
            // The timer is queued before the menu is requested. The checks right after choose hold
            // only because the menu runs its own event loop; in that loop this zero-delay timer
            // finds the menu as the active popup, triggers the action with the given caption and
            // closes the menu.
            QTimer::singleShot(0, [caption] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                for (QAction* a : menu->actions())
                    if (a->text() == caption)
                        a->trigger();
                menu->close();
            });
            grid->customContextMenuRequested(QPoint(5, 5));
        };
        choose(QStringLiteral("隐藏字段"));
        QVERIFY(grid->isColumnHidden(1));
        choose(QStringLiteral("显示所有字段"));
        QVERIFY(!grid->isColumnHidden(1));
    }

    void pivotChecks_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("message");
        // Each row gives the ticks and the one message StartPivot must show: a field ticked as
        // both row and column, no row field, or no column field.
        QTest::newRow("the same column as row and column")
            << QStringList{"组别"} << QStringList{"组别", "药店名称"} << "错误：行列不能同时选中一个字段";
        QTest::newRow("no row column") << QStringList() << QStringList{"药店名称"} << "请选择行字段";
        QTest::newRow("no column column") << QStringList{"组别"} << QStringList() << "请选择列字段";
    }

    void pivotChecks()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, columns);
        QFETCH(QString, message);
        const Messages::TTestScope scope;
        TForm_AnalyzeResult window;
        QVERIFY(window.LoadResult(composite(), QString()));
        tick(window.findChild<QListWidget*>("ListRows"), rows);
        tick(window.findChild<QListWidget*>("ListColumns"), columns);
        // A refused start shows exactly one message and leaves the pivot inactive.
        QVERIFY(!window.StartPivot());
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().last().Text, message);
        QVERIFY(!window.Pivot()->Active());
    }

    void pivotAndCsv()
    {
        const Messages::TTestScope scope;
        TForm_AnalyzeResult window;
        QVERIFY(window.LoadResult(composite(), QString()));
        auto* pages = window.findChild<QTabWidget*>("Pages");
        pages->setCurrentIndex(2);
        // On entry: the first row choice, the second column choice and 数量.
        QCOMPARE(checks(window.findChild<QListWidget*>("ListRows")), (QStringList{"组别*", "药店名称", "产品名称"}));
        QCOMPARE(checks(window.findChild<QListWidget*>("ListColumns")), (QStringList{"组别", "药店名称*", "产品名称"}));
        QCOMPARE(window.findChild<QComboBox*>("ComboDataField")->currentText(), QStringLiteral("数量"));
        // Starting with 组别 as rows, 药店名称 as columns and 数量 summed gives two group rows; 一组's 东店
        // cell is 3 + 120.5 = 123.5.
        QTest::mouseClick(window.findChild<QPushButton*>("ButtonStart"), Qt::LeftButton);
        QVERIFY(Messages::Shown().isEmpty());
        auto* pivot = window.findChild<TListGrid*>("GridPivot");
        QCOMPARE(pivot->model()->rowCount(), 2);
        // Column 0 holds the row headings, so column 2 is the second store after 东店, with its
        // comma and quotes kept as they are.
        QCOMPARE(pivot->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("南店, \"旗舰\""));
        QCOMPARE(pivot->Footer()->CellText(0), QStringLiteral("小计"));

        QTemporaryDir dir;
        const QString csv = dir.filePath("pivot.csv");
        // While the pivot page is current, SaveTo writes the pivot. The corner cell joins the
        // column and row field names with "|", and an empty cell, such as 一组 at 南店, is written as
        // nothing.
        QVERIFY(window.SaveTo(csv));
        QVERIFY(fileBytes(csv).startsWith("\xEF\xBB\xBF"));  // UTF-8 with its byte-order mark
        QCOMPARE(QString::fromUtf8(fileBytes(csv)),
                 QStringLiteral("药店名称|组别,东店,\"南店, \"\"旗舰\"\"\",西店\r\n"
                                "二组,4,1,\r\n"
                                "一组,123.5,,2\r\n"));

        // The table page: a hidden column is not written.
        pages->setCurrentIndex(0);
        auto* grid = window.findChild<TListGrid*>("GridResult");
        // Hiding column 2, 产品名称, drops it from the heading and from every row of the saved table.
        grid->setColumnHidden(2, true);
        const QString table = dir.filePath("table.csv");
        QVERIFY(window.SaveTo(table));
        const QStringList lines = QString::fromUtf8(fileBytes(table)).split("\r\n");
        QCOMPARE(lines.first(), QStringLiteral("组别,药店名称,数量"));
        QCOMPARE(lines.at(5), QStringLiteral("二组,\"南店, \"\"旗舰\"\"\",1"));

        // A folder that does not exist.
        QVERIFY(!window.SaveTo(dir.filePath("missing/table.csv")));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("保存文件失败！"));
    }

    // "另存为" writes an export of the customers: a clerk without their export right is
    // refused and nothing is written; with it the file is entered in the system log.
    void saveIsAnExport_data() { TestDb::AddEngineRows(); }
    // The case runs once for each row TestDb::AddEngineRows adds, and the session opens on
    // TestDb::CurrentEngine().
    void saveIsAnExport()
    {
        const Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        s.Data.LoginName = QStringLiteral("clerk");
        // These rights lack SYS.EXCEL.CM, so both saves below are refused.
        s.Data.SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.ANALYZE.QUE")});
        const auto exports = [&s] {
            TDataSet q(s.Data.adocMain());
            // Only export entries, in insert order, each as login name and operation text joined
            // by "|"; a query that fails to open gives an empty list.
            q.SetSQL(QStringLiteral("select floginname, foperation from syslog where fopmode='opExport' order by id"));
            QStringList out;
            if (q.Open())
                for (int r = 0; r < q.RecordCount(); ++r)
                    out << q.Value(r, 0).toString() + QLatin1Char('|') + q.Value(r, 1).toString();
            return out;
        };
        // The window gets the session data, so its saves are checked against the login's rights
        // and entered in the log.
        TForm_AnalyzeResult window(&s.Data);
        QVERIFY(window.LoadResult(composite(), QStringLiteral("综合分析")));
        auto* pages = window.findChild<QTabWidget*>("Pages");
        QTemporaryDir dir;
        const QString csv = dir.filePath("table.csv");
        const QString png = dir.filePath("chart.png");
        QVERIFY(!window.SaveTo(csv));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("用户没有导出 cm 的权限。"));
        pages->setCurrentIndex(1);
        QVERIFY(!window.SaveTo(png));
        // The refused saves leave neither a file nor a log entry.
        QVERIFY(!QFile::exists(csv) && !QFile::exists(png));
        QVERIFY(exports().isEmpty());

        s.Data.SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.EXCEL.CM")});
        pages->setCurrentIndex(0);
        QVERIFY(window.SaveTo(csv));
        pages->setCurrentIndex(1);
        QVERIFY(window.SaveTo(png));
        // Each entry names the login, the window title in brackets and the 5 rows of composite(),
        // followed by the file's absolute path; there is one entry per save, in save order.
        const QString line = QStringLiteral("clerk|导出[综合分析]数据5条。文件：");
        QCOMPARE(exports(), (QStringList{line + QFileInfo(csv).absoluteFilePath(), line + QFileInfo(png).absoluteFilePath()}));
    }

    void chartFilesAndPrint()
    {
        TForm_AnalyzeResult window;
        QVERIFY(window.LoadResult(composite(), QStringLiteral("综合分析")));
        // Index 1 is the chart page; on it a .png name writes an image and a .svg name an SVG
        // document.
        window.findChild<QTabWidget*>("Pages")->setCurrentIndex(1);
        QTemporaryDir dir;
        QVERIFY(window.SaveTo(dir.filePath("chart.png")));
        QVERIFY(!QImage(dir.filePath("chart.png")).isNull());
        QVERIFY(window.SaveTo(dir.filePath("chart.svg")));
        QVERIFY(fileBytes(dir.filePath("chart.svg")).contains("<svg"));

        // "打印&P" previews the chart and the table; the previews are written as PDF.
        QStringList printed;
        // The hook runs in place of the preview dialog. It saves each preview as a numbered PDF
        // and records that path, or records the error text when there are no pages or saving
        // fails, so the check below reports why.
        TPrintPreview::SetRunHookForTests([&](TPrintPreview& preview) {
            const QString pdf = dir.filePath(QStringLiteral("print%1.pdf").arg(printed.size()));
            QString error;
            printed << (preview.PageCount() > 0 && preview.SavePdf(pdf, &error) ? pdf : error);
            return 0;
        });
        // Chart page first, then the table page; each print click hands one preview to the hook.
        for (int page : {1, 0}) {
            window.findChild<QTabWidget*>("Pages")->setCurrentIndex(page);
            QTest::mouseClick(window.findChild<QPushButton*>("ButtonPrint"), Qt::LeftButton);
        }
        // Clearing the hook brings back the normal preview for later cases.
        TPrintPreview::SetRunHookForTests({});
        QCOMPARE(printed.size(), 2);
        for (const QString& pdf : printed)
            QVERIFY2(fileBytes(pdf).startsWith("%PDF"), qPrintable(pdf));
    }

    void envelopes()
    {
        const Messages::TTestScope scope;
        // A value of -1 means the preview never ran.
        int pages = -1;
        TPrintPreview::SetRunHookForTests([&pages](TPrintPreview& preview) {
            pages = preview.PageCount();
            return 0;
        });
        TForm_AnalyzeResult window;
        QVERIFY(window.LoadResult(text({"姓名", "地址", "邮编"}, {T::Text, T::Text, T::Text}, {{"张三", "北京", "100000"}}),
                                  QString()));
        window.SetEnvelopeFields(QStringLiteral("姓名,地址"));
        // Two fields where three are needed are refused with a warning.
        QVERIFY(!window.PrintEnvelopes());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("警告：姓名，通讯地址和邮编字段没有全部选择"));
        window.SetEnvelopeFields(QStringLiteral("姓名,地址,电话"));
        // Three fields where 电话 is not a column of the result are refused as well, before any
        // preview is made, so pages stays -1.
        QVERIFY(!window.PrintEnvelopes());
        QCOMPARE(pages, -1);
        window.SetEnvelopeFields(QStringLiteral("姓名, 地址, 邮编"));
        // Blanks after the commas are accepted; the one record gives a preview of one page.
        QTest::mouseClick(window.findChild<QPushButton*>("ButtonEnvelopes"), Qt::LeftButton);
        TPrintPreview::SetRunHookForTests({});
        QCOMPARE(pages, 1);
    }

    // Pictures of the three pages for a person to look at (NORVALE_TEST_SHOTS=folder).
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("NORVALE_TEST_SHOTS");
        if (folder.isEmpty())
            QSKIP("NORVALE_TEST_SHOTS is not set");
        QList<QVariantList> rows;
        const QStringList groups{"一组", "二组", "三组"};
        const QStringList stores{"东店", "西店", "南店", "北店"};
        for (int g = 0; g < groups.size(); ++g)
            for (int s = 0; s < stores.size(); ++s)
                rows << QVariantList{groups[g], stores[s], "参片", double(3 + (g * 7 + s * 5) % 11)};
        TForm_AnalyzeResult window;
        window.resize(1280, 800);
        QVERIFY(window.LoadResult(text({"组别", "药店名称", "产品名称", "数量"}, {T::Text, T::Text, T::Text, T::Float}, rows),
                                  QStringLiteral("综合分析")));
        window.show();
        auto* pages = window.findChild<QTabWidget*>("Pages");
        pages->setCurrentIndex(0);
        // The short wait lets the window paint before it is grabbed.
        QTest::qWait(50);
        window.grab().save(folder + "/result-table.png");
        pages->setCurrentIndex(1);
        window.findChild<QCheckBox*>("Check3D")->setChecked(false);
        QTest::qWait(50);
        window.grab().save(folder + "/result-line.png");
        window.findChild<QCheckBox*>("Check3D")->setChecked(true);
        window.findChild<QRadioButton*>("RadioBar")->setChecked(true);
        window.findChild<QComboBox*>("ComboMarks")->setCurrentIndex(3);
        QTest::qWait(50);
        window.grab().save(folder + "/result-bar.png");
        window.findChild<QRadioButton*>("RadioPie")->setChecked(true);
        QTest::qWait(50);
        window.grab().save(folder + "/result-pie.png");
        pages->setCurrentIndex(2);
        // StartPivot is called directly, with the default ticks that the pivot page sets on entry.
        QVERIFY(window.StartPivot());
        QTest::qWait(50);
        window.grab().save(folder + "/result-pivot.png");
        QVERIFY(window.SaveTo(folder + "/pivot.csv"));
        // Reloading composite() before the table is saved puts the quoted store name into
        // table.csv.
        QVERIFY(window.LoadResult(composite(), QString()));
        pages->setCurrentIndex(0);
        QVERIFY(window.SaveTo(folder + "/table.csv"));
    }
};

QTEST_MAIN(TestFormAnalyzeResult)
#include "tst_form_analyzeresult.moc"
