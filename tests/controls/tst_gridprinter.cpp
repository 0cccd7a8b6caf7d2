/*
 * Qt Test suite for TGridPrinter: a printer bound to a table view keeps only visible columns in
 * view order, pages long grids with the titles repeated, and fills page texts with date and page
 * numbers. The PDF page count must match PageCount on a 300 dpi writer prepared like the files,
 * and the preview must show the same count. Models come from fill and page texts from texts, whose
 * fixed date keeps the output predictable.
 */
#include <QtTest>

#include "PdfTestSupport.h"
#include "TestDb.h"
#include "controls/GridPrinter.h"
#include "controls/PrintPreview.h"

#include <QHeaderView>
#include <QPdfWriter>
#include <QPrinter>
#include <QStandardItemModel>
#include <QTableView>

// The grid printer: visible columns in their order, paging with the titles on every
// page, page texts with date and page numbers, PDF output and the preview.
class TestGridPrinter : public QObject {
    Q_OBJECT

    static void fill(QStandardItemModel& model, int rows)
    {
        // Four columns, the third holding the same hidden value in every row; row 7 gives K0007,
        // 客户7 and 上海市南京路7号.
        model.setColumnCount(4);
        model.setHorizontalHeaderLabels(
            {QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("隐藏列"), QStringLiteral("地址")});
        for (int r = 0; r < rows; ++r)
            model.appendRow({new QStandardItem(QStringLiteral("K%1").arg(r, 4, 10, QLatin1Char('0'))),
                             new QStandardItem(QStringLiteral("客户%1").arg(r)), new QStandardItem(QStringLiteral("秘密")),
                             new QStandardItem(QStringLiteral("上海市南京路%1号").arg(r))});
    }

    static void texts(TGridPrinter& printer)
    {
        // Placeholders &[Date], &[Page] and &[Pages] are replaced per page; the fixed date prints
        // as 2026-03-07.
        printer.Title = QStringLiteral("客户信息");
        printer.HeaderCentre = QStringLiteral("华东 客户信息");
        printer.FooterLeft = QStringLiteral("星岚");
        printer.FooterCentre = QStringLiteral("打印日期：&[Date]");
        printer.FooterRight = QStringLiteral(" 第&[Page]页 共&[Pages]页");
        printer.Date = QDate(2026, 3, 7);
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }
    void cleanup() { TPrintPreview::SetRunHookForTests({}); }

    void viewToPdf()
    {
        QStandardItemModel model;
        fill(model, 150);
        QTableView view;
        view.setModel(&model);
        // Hiding column 2 and moving column 3 to the front leaves three printed columns, 地址 first.
        view.setColumnHidden(2, true);
        view.horizontalHeader()->moveSection(3, 0);  // 地址 first
        TGridPrinter printer;
        texts(printer);
        printer.SetView(&view);
        QCOMPARE(printer.ColumnCount(), 3);
        QCOMPARE(printer.RowCount(), 150);

        const QString file = PdfTestSupport::File(QStringLiteral("grid.pdf"));
        QString error;
        QVERIFY2(printer.RenderPdf(file, &error), qPrintable(error));
        const int pages = PdfTestSupport::PageCount(file);
        // 150 rows must need more than one page, or the paging checks below prove nothing.
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        QPdfWriter measure(PdfTestSupport::File(QStringLiteral("measure.pdf")));
        measure.setResolution(300);  // as the PDF files are written
        printer.Prepare(&measure);
        // Prepare must run on the measuring writer before PageCount gives a number that matches
        // the PDF.
        QCOMPARE(printer.PageCount(&measure), pages);

        const QString text = PdfTestSupport::Text(file);
        if (text.isEmpty())
            QSKIP("pdftotext is not installed: the page count was checked");
        QVERIFY(text.contains(QStringLiteral("华东客户信息")));
        QVERIFY(text.contains(QStringLiteral("打印日期：2026-03-07")));
        // The footers of the first and the last page both carry the total, e.g. 第1页共3页 and 第3页共3页.
        QVERIFY(text.contains(QStringLiteral("第1页共%1页").arg(pages)));
        QVERIFY(text.contains(QStringLiteral("第%1页共%1页").arg(pages)));
        QCOMPARE(text.count(QStringLiteral("姓名")), pages);  // the titles on every page
        QVERIFY(text.contains(QStringLiteral("客户149")));
        QVERIFY(!text.contains(QStringLiteral("秘密")));       // the hidden column
        // the moved column comes first
        QVERIFY(text.indexOf(QStringLiteral("地址")) < text.indexOf(QStringLiteral("卡号")));
    }

    void emptyGridPrintsOnePage()
    {
        QStandardItemModel model;
        fill(model, 0);
        TGridPrinter printer;
        texts(printer);
        // Only columns 0 and 1 are given; with no rows the printer still produces one page with
        // the titles.
        printer.SetModel(&model, {0, 1});
        const QString file = PdfTestSupport::File(QStringLiteral("grid-empty.pdf"));
        QVERIFY(printer.RenderPdf(file));
        QCOMPARE(PdfTestSupport::PageCount(file), 1);
    }

    void previewShowsThePages()
    {
        QStandardItemModel model;
        fill(model, 120);
        TGridPrinter printer;
        texts(printer);
        printer.SetModel(&model);
        int shown = 0, expected = 0;
        QString title;
        TPrintPreview::SetRunHookForTests([&](TPrintPreview& preview) -> int {
            shown = preview.PageCount();
            // Compares the preview's own page count with the printer's count on the preview's
            // printer.
            expected = printer.PageCount(preview.Printer());
            title = preview.windowTitle();
            return QDialog::Rejected;
        });
        QVERIFY(!printer.Preview());  // closed without printing
        QVERIFY(shown > 1);
        QCOMPARE(shown, expected);
        // The window title of the preview comes from the printer's Title.
        QCOMPARE(title, QStringLiteral("客户信息"));
    }
};

QTEST_MAIN(TestGridPrinter)
#include "tst_gridprinter.moc"
