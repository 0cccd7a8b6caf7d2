/*
 * Qt Test suite for EnvelopePrinter on paper: the geometry of the list layout, list envelopes
 * rendered to PDF, envelopes built from model columns by header label and shown through the
 * preview, and no preview for no envelopes. Page counts in a PDF are checked against a 300 dpi PDF
 * writer prepared the same way the files are written. PdfTestSupport counts pages and extracts
 * text, and the text checks are skipped when no extractor is installed. cleanup removes the
 * preview run hook so it cannot reach another test.
 */
#include <QtTest>

#include "PdfTestSupport.h"
#include "TestDb.h"
#include "controls/EnvelopePrinter.h"
#include "controls/PrintPreview.h"

#include <QPdfWriter>
#include <QStandardItemModel>

// The two envelope layouts on paper.
class TestEnvelopePrinter : public QObject {
    Q_OBJECT

    static QList<TEnvelopeRecord> records(int count)
    {
        // Builds count records numbered from 1, e.g. count 12 ends with 上海市南京路12号 and 王芳12 收; all
        // share one post code and work unit, and the fifth field stays empty.
        QList<TEnvelopeRecord> list;
        for (int i = 0; i < count; ++i)
            list << TEnvelopeRecord{QStringLiteral("200001"), QStringLiteral("上海市南京路%1号").arg(i + 1),
                                    QStringLiteral("星岚贸易公司"), QStringLiteral("王芳%1 收").arg(i + 1), QString()};
        return list;
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }
    void cleanup() { TPrintPreview::SetRunHookForTests({}); }

    void listGeometry()
    {
        const int h = 16;
        const EnvelopePrinter::TListGeometry g = EnvelopePrinter::ListGeometry(h);
        // the addressee's top: 16 pixels above the band's bottom plus its own height
        QCOMPARE(g.Name.top(), EnvelopePrinter::ListHeight - 16 - g.Name.height());
        // The post code starts at a fixed corner of the band, independent of the line height
        // passed in.
        QCOMPARE(g.Code.topLeft(), QPoint(16, 8));
        QVERIFY(g.Address.top() > g.Code.bottom());
        QCOMPARE(g.Address.bottom() + 1, g.Name.top());  // the address block reaches the addressee
        QVERIFY(g.Address.height() >= 2 * h);            // room for address and work unit
        // The band height is tied to 154 * 0.7 rounded, so a change to either side shows up here.
        QCOMPARE(EnvelopePrinter::ListHeight, qRound(154 * 0.7));
    }

    void listEnvelopesToPdf()
    {
        const QString file = PdfTestSupport::File(QStringLiteral("envelopes.pdf"));
        QString error;
        // Twelve records go through the list layout; error receives the reason when rendering
        // fails.
        QVERIFY2(EnvelopePrinter::RenderPdf(file, EnvelopePrinter::TLayout::List, records(12), 12, &error),
                 qPrintable(error));
        // A separate writer with the same 300 dpi resolution measures how many envelopes fit a
        // page.
        QPdfWriter measure(PdfTestSupport::File(QStringLiteral("measure.pdf")));
        measure.setResolution(300);  // as the PDF files are written
        EnvelopePrinter::Prepare(&measure);
        const int perPage = EnvelopePrinter::EnvelopesPerPage(EnvelopePrinter::TLayout::List, &measure);
        QVERIFY(perPage > 1 && perPage < 12);
        // The page count is the ceiling of 12 / perPage; with 5 per page, (12 + 4) / 5 gives 3
        // pages.
        QCOMPARE(PdfTestSupport::PageCount(file), (12 + perPage - 1) / perPage);
        const QString text = PdfTestSupport::Text(file);
        if (text.isEmpty())
            QSKIP("pdftotext is not installed: the page count was checked");
        QVERIFY(text.contains(QStringLiteral("200001")));
        QVERIFY(text.contains(QStringLiteral("上海市南京路12号")));
        QVERIFY(text.contains(QStringLiteral("星岚贸易公司")));
        QVERIFY(text.contains(QStringLiteral("王芳12收")));
    }

    void resultEnvelopesFromColumns()
    {
        // Three columns labelled 邮编, 姓名 and 地址 with two rows; ResultRecords finds the columns by
        // these labels.
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({QStringLiteral("邮编"), QStringLiteral("姓名"), QStringLiteral("地址")});
        model.appendRow({new QStandardItem(QStringLiteral("100080")), new QStandardItem(QStringLiteral("王芳")),
                         new QStandardItem(QStringLiteral("北京市海淀路1号"))});
        model.appendRow({new QStandardItem(QStringLiteral("310000")), new QStandardItem(QStringLiteral("李雷")),
                         new QStandardItem(QStringLiteral("杭州市西湖路2号"))});
        const QList<TEnvelopeRecord> r =
            Envelope::ResultRecords(model, QStringLiteral("姓名"), QStringLiteral("地址"), QStringLiteral("邮编"));
        QCOMPARE(r.size(), 2);
        QCOMPARE(r.at(1).Name, QStringLiteral("李雷"));
        QCOMPARE(r.at(1).Code, QStringLiteral("310000"));
        QCOMPARE(r.at(0).Address, QStringLiteral("北京市海淀路1号"));
        // A label that matches no header gives an empty name rather than a failure.
        QCOMPARE(Envelope::ResultRecords(model, QStringLiteral("收件人"), {}, {}).at(0).Name, QString());

        const QString file = PdfTestSupport::File(QStringLiteral("result-envelopes.pdf"));
        bool shown = false, saved = false;
        int pages = 0;
        // The hook runs in place of the preview dialog: it records that it ran, reads the page
        // count, saves the pages as a PDF and reports the dialog as closed.
        TPrintPreview::SetRunHookForTests([&](TPrintPreview& preview) -> int {
            shown = true;
            pages = preview.PageCount();
            saved = preview.SavePdf(file);
            return QDialog::Rejected;
        });
        EnvelopePrinter::PreviewResult(model, QStringLiteral("姓名"), QStringLiteral("地址"), QStringLiteral("邮编"));
        QVERIFY(shown);
        QVERIFY(saved);
        // Two envelopes fit on one page in the result layout, both in the preview and in the saved
        // file.
        QCOMPARE(pages, 1);
        QCOMPARE(PdfTestSupport::PageCount(file), 1);
        const QString text = PdfTestSupport::Text(file);
        if (text.isEmpty())
            QSKIP("pdftotext is not installed: the page count was checked");
        // The result layout prints labels before the post code, the address and the addressee.
        QVERIFY(text.contains(QStringLiteral("邮编：100080")));
        QVERIFY(text.contains(QStringLiteral("寄：杭州市西湖路2号")));
        QVERIFY(text.contains(QStringLiteral("收件人李雷")));
    }

    void noEnvelopesNoPreview()
    {
        bool shown = false;
        TPrintPreview::SetRunHookForTests([&](TPrintPreview&) -> int {
            shown = true;
            return 0;
        });
        // With an empty record list the hook is never called, so no preview dialog is opened.
        EnvelopePrinter::Preview(EnvelopePrinter::TLayout::List, {}, 12);
        QVERIFY(!shown);
    }
};

QTEST_MAIN(TestEnvelopePrinter)
#include "tst_envelopeprinter.moc"
