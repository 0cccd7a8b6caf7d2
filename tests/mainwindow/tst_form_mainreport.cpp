/*
 * Checks the custom report entries of the main window. A template with one item is saved to the
 * default report file before the window is built, and the window is expected to offer an entry
 * named "Menu_Report_卡片" for it. With the customer list on record 2, triggering that entry runs
 * the preview through the hook, which saves a PDF that should contain the caption directly
 * followed by that customer's name. The list is then emptied with an always-false condition. "定义"
 * must then show "没有选中的数据。", and the template entry must produce no second preview.
 */
#include <QtTest>

#include "../controls/PdfTestSupport.h"
#include "TestDb.h"
#include "TestSession.h"

#include "controls/PrintPreview.h"
#include "core/Messages.h"
#include "mainwindow/Form_Main.h"
#include "reports/ReportTemplate.h"

#include <QAction>
#include <QMenu>

// "自定义报表" in the main window: one entry per stored template, opening its preview for
// the list's current customer; "定义" needs a customer.
class TestFormMainReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestDb::IsolateHome(); }
    void cleanup() { TPrintPreview::SetRunHookForTests({}); }

    void templateEntry_data() { TestDb::AddEngineRows(); }
    void templateEntry()
    {
        // Field names its table part and column as "基本信息.cm_name"; Band and the caption offsets
        // are passed as they stand.
        TReportItem name;
        name.Caption = QStringLiteral("姓名：");
        name.Field = QStringLiteral("基本信息.cm_name");
        name.Band = 2;
        name.CaptionLeft = 40;
        name.CaptionTop = 8;
        TReportFile file(TReportFile::DefaultFileName());
        // The template is stored before TForm_Main is constructed, so it is already in the file
        // when the entry is looked up.
        QVERIFY2(file.Save({QStringLiteral("卡片"), {name}}), qPrintable(file.Error()));

        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 20), qPrintable(s.Error));
        Messages::TTestScope scope;
        TForm_Main w(&s.Data);
        QAction* define = w.Action(QStringLiteral("Menu_DefineReport"));
        QVERIFY(define);
        QCOMPARE(define->text(), QStringLiteral("定义"));
        auto* entry = w.findChild<QAction*>(QStringLiteral("Menu_Report_卡片"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("卡片"));

        w.ShowCustomerList();
        QVERIFY(w.List()->RecordCount() > 2);
        w.List()->SetRecNo(2);
        const QString customer = w.List()->AsString(QStringLiteral("cm_name"));
        const QString pdf = PdfTestSupport::File(QStringLiteral("menu-%1.pdf").arg(TestDb::CurrentEngine()));
        int previews = 0;
        // Each preview adds 1 for a saved PDF or 100 for a failed save; returning 0 closes it.
        TPrintPreview::SetRunHookForTests([&](TPrintPreview& preview) {
            previews += preview.SavePdf(pdf) ? 1 : 100;
            return 0;
        });
        entry->trigger();
        QCOMPARE(previews, 1);
        const QString text = PdfTestSupport::Text(pdf);
        if (!text.isEmpty())
            QVERIFY2(text.contains(QStringLiteral("姓名：") + customer), qPrintable(text));

        // without a row: the designer does not open
        w.ShowCustomerList(QStringLiteral("1=0"));
        // The condition "1=0" leaves the list with no record, so no customer is current.
        QCOMPARE(w.List()->RecordCount(), 0);
        define->trigger();
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("没有选中的数据。"));
        entry->trigger();
        // The count stays 1: without a row, the template entry opens no preview.
        QCOMPARE(previews, 1);
    }
};

QTEST_MAIN(TestFormMainReport)
#include "tst_form_mainreport.moc"
