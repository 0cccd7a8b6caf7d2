/*
 * Draws the order note and the delivery slip into PDF files and images, and drives the note's
 * designer with mouse and key events. order() and slip() build fixed data. ink() counts dark
 * pixels in a rectangle, so drawing tests check where ink falls rather than exact pixels.
 * pdfText() extracts PDF text only where pdftotext is installed; when it returns nothing, the text
 * checks are skipped. The designer test edits through TBillReport's buttons, canvas, mover and
 * in-place editor, saves, and reads the file into a second report.
 */
#include "TestDb.h"
#include "controls/ControlMover.h"
#include "core/Messages.h"
#include "sales/BillReport.h"
#include "sales/BillReportLayout.h"
#include "sales/DeliverySlipView.h"
#include "sales/ReportLayoutCanvas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

// The order note and the delivery slip on paper (PDF and image) and the note's designer.
class TestBillReportView : public QObject {
    Q_OBJECT

    static TBillReportData order(int status = 0)
    {
        TBillReportData d;
        d.BillId = 10023;
        d.Status = status;
        d.Date = QDateTime(QDate(2026, 5, 6), QTime(9, 30));
        d.PayType = QStringLiteral("现金");
        d.Memo = QStringLiteral("下午送到");
        d.Emp = QStringLiteral("manager");
        d.SendEmp = QStringLiteral("小王");
        d.CustomerName = QStringLiteral("张晓明");
        d.CardNo = QStringLiteral("K0001");
        d.Address = QStringLiteral("杭州市西湖路8号");
        d.Tel = QStringLiteral("13800000000");
        d.CustomerScore = 450;
        // A sale line and a redeem line with quantity 1, money 0 and score -300. With status 0
        // both print; with status 2 or 3 neither does, since their quantities are above 0.
        d.Lines = {{"1", "洗发水（500ml）", "瓶", 2, 120, 12}, {"2", "保湿面霜", "盒", 1, 0, -300}};
        return d;
    }

    static TDeliverySlipData slip()
    {
        TDeliverySlipData s;
        s.CustomerName = QStringLiteral("李四");
        s.CardNo = QStringLiteral("C005");
        s.Tel = QStringLiteral("138");
        s.Address = QStringLiteral("西湖路2号");
        s.SalesPoint = QStringLiteral("总店");
        s.Promoter = QStringLiteral("张三");
        s.ServicePerson = QStringLiteral("王五");
        s.Score = 321;
        s.MemberType = QStringLiteral("金卡");
        s.Gift = QStringLiteral("毛巾  2");
        s.Lines = {{"1", "洗发水", "瓶", 2, 50, 0.9, 90}};
        s.RetailTotal = 100;
        s.Received = 123.45;
        s.Date = QDate(2026, 5, 6);
        return s;
    }

    // Dark pixels in a rectangle of an image.
    static int ink(const QImage& image, const QRect& r)
    {
        int n = 0;
        // The rectangle is inclusive and clipped at the image's right and bottom edges. A pixel
        // with a grey value below 128 counts as ink.
        for (int y = r.top(); y <= r.bottom() && y < image.height(); ++y)
            for (int x = r.left(); x <= r.right() && x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ++n;
        return n;
    }

    static QImage billImage(const TBillReportData& data, const TReportLayout& layout = BillReportLayout::Default())
    {
        // A white page of the note's size, so ink() only counts what Paint draws.
        QImage image(BillReportLayout::PageWidth, BillReportLayout::PageHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        TBillReport::Paint(p, nullptr, layout, data, QImage());
        return image;
    }

    static QString pdfText(const QString& file)
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // An empty result means the tool is absent; callers then skip their text checks.
        if (tool.isEmpty())
            return QString();
        QProcess p;
        // The trailing "-" sends the text to standard output, and -layout keeps the page's
        // arrangement.
        p.start(tool, {QStringLiteral("-layout"), file, QStringLiteral("-")});
        p.waitForFinished(60000);
        // blanks between characters are a matter of layout, not of text
        return QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' '));
    }

    static void send(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        // Press, release and double click name the left button as the cause, while a move names
        // none. The buttons held during the event come from the caller.
        QMouseEvent e(type, QPointF(local), w->mapToGlobal(QPointF(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // NORVALE_TEST_KEEP names a folder where the PDF files stay for a look.
    static QString pdfFile(const QString& name)
    {
        // When the variable names a folder, output stays there after the run; otherwise it goes
        // into the test's temp folder.
        const QString keep = qEnvironmentVariable("NORVALE_TEST_KEEP");
        return QDir(keep.isEmpty() ? TestDb::TempDir() : keep).filePath(name);
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void billPdf_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("title");
        QTest::newRow("pending") << 0 << "送货单";
        QTest::newRow("returned") << 2 << "退货单";
        QTest::newRow("exchanged") << 3 << "调货单";
    }
    void billPdf()
    {
        QFETCH(int, status);
        QFETCH(QString, title);
        TBillReportData data = order(status);
        // A return line (quantity -1) is added, so every status has at least one printed line, and
        // its name must appear in each PDF.
        data.Lines << TBillReportLine{"1", "退回洗发水", "瓶", -1, -60, 0};
        const QString file = pdfFile(QStringLiteral("bill%1.pdf").arg(status));
        QString error;
        QVERIFY2(TBillReport::RenderToPdf(file, BillReportLayout::Default(), data, &error), qPrintable(error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A real PDF is larger than 1000 bytes and begins with the PDF signature.
        QVERIFY(f.size() > 1000);
        QVERIFY(f.read(5) == "%PDF-");
        const QString text = pdfText(file);
        if (text.isEmpty())
            return;  // no pdftotext here: the image tests below look at the drawing
        for (const QString& s : {title, QStringLiteral("提货单编号："), QStringLiteral("10023"), QStringLiteral("张晓明"),
                                 QStringLiteral("商品名称（规格）"), QStringLiteral("赠送点券"), QStringLiteral("合计"),
                                 QStringLiteral("客户签收："), QStringLiteral("退回洗发水"),
                                 QStringLiteral("本提单必须加盖发货单位公章方有效")})
            QVERIFY2(text.contains(s), qPrintable(s));
        // The redeem line (quantity 1) prints only on a pending note, matching PrintedLines, which
        // keeps lines of quantity 0 or less for returns and exchanges.
        QCOMPARE(text.contains(QStringLiteral("保湿面霜")), status == 0);
    }

    // Where the note puts ink: the title block, the column heads, one detail band per
    // printed line, the summary; nothing below it.
    void billImage()
    {
        const TReportLayout layout = BillReportLayout::Default();
        // The second line is probed 24 pixels below the first, one detail band per printed line.
        const int detailTop = BillReportLayout::Margin + 196 + 24;
        const QImage pending = billImage(order(0), layout);
        QVERIFY(ink(pending, QRect(250, 45, 300, 45)) > 50);                   // the title
        QVERIFY(ink(pending, QRect(300, detailTop + 2, 200, 18)) > 20);         // first line's name
        QVERIFY(ink(pending, QRect(300, detailTop + 24, 200, 18)) > 20);        // second line's name
        // Nothing may be drawn in the rectangle below the summary band.
        QCOMPARE(ink(pending, QRect(0, 800, 794, 300)), 0);                     // below the summary
        // a returned order prints only its return lines: here none, so no detail band
        const QImage returned = billImage(order(2), layout);
        // order(2) has no line with quantity 0 or less, so its note prints no detail band and has
        // less ink there.
        QVERIFY(ink(returned, QRect(300, detailTop + 2, 200, 18)) < ink(pending, QRect(300, detailTop + 2, 200, 18)));
    }

    void longOrderRunsOntoNextPage()
    {
        TBillReportData data = order();
        // 60 more one-item lines are added to overflow a single page.
        for (int i = 0; i < 60; ++i)
            data.Lines << TBillReportLine{QString::number(i), QStringLiteral("商品"), QStringLiteral("个"), 1, 1, 0};
        const QString file = pdfFile(QStringLiteral("long.pdf"));
        QVERIFY(TBillReport::RenderToPdf(file, BillReportLayout::Default(), data));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        // The phrase "/Type /Page" also matches inside "/Type /Pages", so those matches are
        // subtracted to count page objects only.
        QVERIFY(pdf.count("/Type /Page") - pdf.count("/Type /Pages") >= 2);
    }

    // The designer: move an element, retitle a label and a memo in place, save, read again.
    void designEditSaveReload()
    {
        // Within this scope, shown messages are recorded in Messages::Shown() for the asserts
        // below.
        Messages::TTestScope scope;
        const QString file = pdfFile(QStringLiteral("BillReport.rpt"));
        // Removed first, so the report starts from the default layout and the save below must
        // create the file.
        QFile::remove(file);
        TBillReport report;
        report.resize(900, 700);
        // The layout file is set before the data.
        report.SetLayoutFile(file);
        report.SetData(order());
        report.show();
        QVERIFY(report.Button(QStringLiteral("设计")));
        report.Button(QStringLiteral("设计"))->click();
        QVERIFY(report.DesignMode());
        TReportLayoutCanvas* canvas = report.Canvas();
        QVERIFY(canvas);

        QWidget* tel = canvas->ItemWidget(QStringLiteral("LabelShopTel"));
        QVERIFY(tel);
        const QRect before = tel->geometry();
        // Dragging from (4,4) to (-16,10) moves the label by -20 and +6. The layout's geometry
        // changes at once, without a save.
        send(tel, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
        send(tel, QEvent::MouseMove, QPoint(4 - 20, 4 + 6), Qt::LeftButton);
        send(tel, QEvent::MouseButtonRelease, QPoint(4 - 20, 4 + 6), Qt::NoButton);
        QCOMPARE(report.Layout().Find(QStringLiteral("LabelShopTel"))->Geometry, before.translated(-20, 6));
        // Together these leave the width 10 wider and the position where the drag put it, as the
        // reload below expects. ResizeBy adds 9, Shift+Right gives the other 1, and Up then Down
        // cancel out.
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
        canvas->Mover()->ResizeBy(9, 0);
        QTest::keyClick(canvas, Qt::Key_Up);
        QTest::keyClick(canvas, Qt::Key_Down);

        // a double click opens the editor over the label; typing changes the label at once
        send(tel, QEvent::MouseButtonDblClick, QPoint(4, 4), Qt::LeftButton);
        auto* edit = qobject_cast<QLineEdit*>(canvas->Editor());
        QVERIFY(edit);
        QVERIFY(edit->width() >= 100 && edit->height() >= 20);
        QCOMPARE(edit->pos(), tel->mapTo(canvas, QPoint(0, 0)));
        edit->selectAll();
        // The typed text has a comma and quotes, so saving must quote it; it reaches the layout on
        // each keystroke.
        QTest::keyClicks(edit, QStringLiteral("Tel, \"24h\""));
        QCOMPARE(report.Layout().Find(QStringLiteral("LabelShopTel"))->Text, QStringLiteral("Tel, \"24h\""));

        // a small memo still gets an editor of 100 × 20
        QWidget* notice = canvas->ItemWidget(QStringLiteral("MemoNotice"));
        // The memo is shrunk to 50×10 through the mover, below the editor's minimum of 100×20.
        canvas->Mover()->Select(notice);
        canvas->Mover()->ResizeBy(50 - notice->width(), 10 - notice->height());
        QCOMPARE(notice->size(), QSize(50, 10));
        QVERIFY(canvas->EditText(QStringLiteral("MemoNotice")));
        auto* memo = qobject_cast<QPlainTextEdit*>(canvas->Editor());
        QVERIFY(memo);
        QVERIFY(memo->width() >= 100 && memo->height() >= 20);
        memo->setPlainText(QStringLiteral("第一行，说明\n第二行"));
        QCOMPARE(report.Layout().Find(QStringLiteral("MemoNotice"))->Text, QStringLiteral("第一行，说明\n第二行"));
        // fields have no text to edit
        QVERIFY(!canvas->EditText(QStringLiteral("FieldBillId")));
        // The designer's screenshot is saved only when a keep folder is named.
        if (!qEnvironmentVariableIsEmpty("NORVALE_TEST_KEEP"))
            report.grab().save(pdfFile(QStringLiteral("designer.png")));

        // Saving reports its outcome as a message, and the last one must be the success text.
        report.Button(QStringLiteral("保存"))->click();
        QVERIFY(!Messages::Shown().isEmpty());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("报表保存成功"));
        QVERIFY(QFile::exists(file));

        // Leaving design mode also closes the open editor.
        report.Button(QStringLiteral("预览"))->click();
        QVERIFY(!report.DesignMode());
        QVERIFY(!canvas->Editor());

        // A second report reads the file through SetLayoutFile alone, with no data set.
        TBillReport again;
        again.SetLayoutFile(file);
        const TReportElement* e = again.Layout().Find(QStringLiteral("LabelShopTel"));
        QCOMPARE(e->Text, QStringLiteral("Tel, \"24h\""));
        // The position is the dragged one, and the width is 10 larger from the key and mover
        // resizes.
        QCOMPARE(e->Geometry, QRect(before.topLeft() + QPoint(-20, 6), before.size() + QSize(10, 0)));
        QCOMPARE(again.Layout().Find(QStringLiteral("MemoNotice"))->Text, QStringLiteral("第一行，说明\n第二行"));
        QCOMPARE(again.Layout().Find(QStringLiteral("MemoNotice"))->Geometry.size(), QSize(50, 10));
    }

    void slipPdf()
    {
        const QString file = pdfFile(QStringLiteral("slip.pdf"));
        QString error;
        // The true argument draws the slip with its form, as the form flag of Paint does in the
        // next test.
        QVERIFY2(TDeliverySlipView::RenderToPdf(file, slip(), true, &error), qPrintable(error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.size() > 1000);
        const QString text = pdfText(file);
        if (text.isEmpty())
            return;
        for (const QString& s : {QStringLiteral("送货单"), QStringLiteral("李四"), QStringLiteral("王五"),
                                 QStringLiteral("零售价合计"), QStringLiteral("123.45"), QStringLiteral("伍"),
                                 QStringLiteral("2026年05月06日")})
            QVERIFY2(text.contains(s), qPrintable(s));
    }

    // Printing leaves the form's lines and frames out; the data stay.
    void slipWithoutForm()
    {
        // The same slip is drawn twice, once with the form's lines and frames and once without.
        auto draw = [](bool form) {
            QImage image(TDeliverySlipView::PageWidth, TDeliverySlipView::PageHeight, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            TDeliverySlipView::Paint(p, slip(), form);
            return image;
        };
        const QImage withForm = draw(true);
        const QImage dataOnly = draw(false);
        const QRect page(0, 0, TDeliverySlipView::PageWidth, TDeliverySlipView::PageHeight);
        QVERIFY(ink(dataOnly, page) > 500);
        // The form adds more than 1000 dark pixels over the data alone, and the data alone still
        // leave over 500.
        QVERIFY(ink(withForm, page) > ink(dataOnly, page) + 1000);
        // a frame line between two cells of the first row is there only with the form
        QVERIFY(ink(withForm, QRect(40 + 80 + 158 - 1, 80, 3, 20)) > 0);
        QCOMPARE(ink(dataOnly, QRect(40 + 80 + 158 - 1, 80, 3, 20)), 0);
    }

    void slipPaperIsPortraitOfItsOwnSize()
    {
        TDeliverySlipView view(slip());
        // The slip's own paper is 210 by 140 mm in portrait, within 1 mm, and prints one copy.
        const QPageLayout layout = view.Printer()->pageLayout();
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
        QCOMPARE(view.Printer()->copyCount(), 1);
        const QSizeF mm = layout.fullRect(QPageLayout::Millimeter).size();
        QVERIFY2(qAbs(mm.width() - 210) < 1 && qAbs(mm.height() - 140) < 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(mm.width()).arg(mm.height())));
    }

    void slipWithoutMarkedLines()
    {
        Messages::TTestScope scope;
        // With no marked lines, Execute shows exactly one message and prints nothing.
        TDeliverySlipView::Execute(nullptr, {});
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("没有选中的记录。"));
    }
};

QTEST_MAIN(TestBillReportView)
#include "tst_billreportview.moc"
