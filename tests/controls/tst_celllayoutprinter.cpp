/*
 * Prints a record page from a cell-layout script and the customer's last row, and checks the
 * resulting PDF. The preview hook replaces showing the preview: it records the page count, saves a
 * PDF and rejects the dialog. cleanup clears the hook after each test so that it cannot reach
 * later ones.
 */
#include <QtTest>

#include "PdfTestSupport.h"
#include "TestDb.h"
#include "TestSession.h"
#include "controls/CellLayoutPrinter.h"
#include "controls/PrintPreview.h"
#include "core/DataSet.h"


// A record page printed from a cell-layout script with the customer's row.
class TestCellLayoutPrinter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestDb::IsolateHome(); }
    void cleanup() { TPrintPreview::SetRunHookForTests({}); }

    void customerPage_data() { TestDb::AddEngineRows(); }
    void customerPage()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 2), qPrintable(s.Error));
        TDataSet customer(s.Data.adocMain());
        QVERIFY(s.Data.Open(QStringLiteral("select cm_id, cm_name from cm order by cm_id"), &customer));
        customer.Last();
        const QString name = customer.AsString(QStringLiteral("cm_name"));
        const QString script = QStringLiteral("initgrid,10,10,400\nnewline,30\nnewcell,100,姓名\nnewcell,300,d1.cm_name");

        const QString file = PdfTestSupport::File(QStringLiteral("cell-layout-%1.pdf").arg(TestDb::CurrentEngine()));
        bool saved = false;
        int pages = 0;
        // The hook runs in place of the preview dialog. Its return value stands for the dialog's
        // result.
        TPrintPreview::SetRunHookForTests([&](TPrintPreview& preview) -> int {
            pages = preview.PageCount();
            saved = preview.SavePdf(file);
            return QDialog::Rejected;
        });
        // No page dataset is given, so only "d1." references can resolve.
        PrintCellLayout(&customer, nullptr, script);
        QVERIFY(saved);
        QCOMPARE(pages, 1);
        QCOMPARE(PdfTestSupport::PageCount(file), 1);
        const QString text = PdfTestSupport::Text(file);
        // An empty text means pdftotext is unavailable, and only the page checks above are kept.
        if (text.isEmpty())
            QSKIP("pdftotext is not installed: the page count was checked");
        // The caption and the resolved name of the one row are expected next to each other in the
        // extracted text.
        QVERIFY2(text.contains(QStringLiteral("姓名") + name), qPrintable(text));
    }
};

QTEST_MAIN(TestCellLayoutPrinter)
#include "tst_celllayoutprinter.moc"
