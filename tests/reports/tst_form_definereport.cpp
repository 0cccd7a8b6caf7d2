/*
 * Exercises the report designer TForm_DefineReport and ReportPrinter on each engine row. Each test
 * opens a TestDb session, and Messages::TTestScope records the messages shown and lets a test
 * preset the next input or answer. OnFieldDialog replaces the field dialog with a lambda. The main
 * test places, edits, deletes and moves items, saves them to an INI file, loads them into a second
 * designer and previews to PDF through a hook that cleanup clears. The last test checks that a
 * template's field text is looked up in the dictionary and never run as SQL.
 */
#include <QtTest>

#include "../controls/PdfTestSupport.h"
#include "TestDb.h"
#include "TestSession.h"
#include "controls/PrintPreview.h"
#include "core/Messages.h"
#include "reports/Form_DefineReport.h"
#include "reports/Form_DefineReportField.h"
#include "reports/ReportBandPanel.h"
#include "reports/ReportPrinter.h"
#include "reports/ReportTemplate.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

// The report designer: adding items on the bands, the field dialog, saving, loading,
// the questions before a template is left, and the preview as PDF.
class TestFormDefineReport : public QObject {
    Q_OBJECT

    static constexpr const char* kId = "0012612130001";

    static bool addCustomer(TestDb::TSession& s)
    {
        // Adds one customer with kId in region 0.001 and one purchase row keyed by the same area
        // and ID. The && stops at the first failure, leaving the reason in s.Error.
        return s.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, fdelete) values "
                                     "('0.001', '0012612130001', '王小明', 0)"))
            && s.Exec(QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1, fqty) values "
                                     "('0.001', '0012612130001', '人参礼盒', 2)"));
    }

    // The field dialog answered with a table, a field and a caption.
    static std::function<bool(TForm_DefineReportField&)> answer(const QString& table, const QString& field,
                                                                const QString& caption)
    {
        // The lambda captures the three strings by copy, so it outlives the call that built it.
        // Returning true stands for an accepted dialog.
        return [=](TForm_DefineReportField& d) {
            d.TableBox()->setCurrentText(table);
            d.FieldBox()->setCurrentText(field);
            d.CaptionEdit()->setText(caption);
            return true;
        };
    }

    static QString readFile(const QString& file)
    {
        QFile f(file);
        // A file that cannot be opened gives an empty string, so the later contains checks fail
        // instead of crashing.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }
    // Clearing the hook after each test keeps a later preview from being sent to an old PDF path.
    void cleanup() { TPrintPreview::SetRunHookForTests({}); }

    void designSaveLoadPreview_data() { TestDb::AddEngineRows(); }
    void designSaveLoadPreview()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        QVERIFY2(addCustomer(s), qPrintable(s.Error));
        const QString file =
            QDir(TestDb::TempDir()).filePath(TestDb::CurrentEngine() + QStringLiteral("/VEXREPORT.INI"));
        Messages::TTestScope scope;

        TForm_DefineReport form(&s.Data, QLatin1String(kId), QStringLiteral("0.001"), file);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("报表定义 - "));
        // a click at (13, 21) on band 3 while "增加&A" is down: the box at (16, 24), its caption above
        form.Action(QStringLiteral("Button_Add"))->setChecked(true);
        // Positions snap to the nearest multiple of 8. The click at (13, 21) puts the box at (16,
        // 24), 240 wide, showing the table with no field yet.
        QTest::mouseClick(form.Band(3), Qt::LeftButton, {}, QPoint(13, 21));
        QCOMPARE(form.ItemCount(), 1);
        QCOMPARE(form.FieldBox(0)->pos(), QPoint(16, 24));
        QCOMPARE(form.FieldBox(0)->width(), 240);
        QCOMPARE(form.FieldBox(0)->text(), QStringLiteral("购买记录."));
        QCOMPARE(form.CaptionLabel(0)->x(), 16);
        QVERIFY(form.CaptionLabel(0)->geometry().bottom() < 24);
        // The band grows to hold the new box plus at least 8 pixels below it.
        QVERIFY2(form.Band(3)->minimumHeight() >= 24 + form.FieldBox(0)->height() + 8, qPrintable(QStringLiteral("%1 %2").arg(form.Band(3)->minimumHeight()).arg(form.FieldBox(0)->height())));
        // a right click releases the button
        QTest::mouseClick(form.Band(3), Qt::RightButton, {}, QPoint(100, 5));
        QVERIFY(!form.Action(QStringLiteral("Button_Add"))->isChecked());
        QCOMPARE(form.ItemCount(), 1);

        form.OnFieldDialog = answer(QStringLiteral("购买记录"), QStringLiteral("产品名称"), QStringLiteral("产品"));
        // SetupItem applies the dialog answer to the current item. The box shows the display
        // names, while the template stores the column fboug1 (see the saved text).
        QVERIFY(form.SetupItem());
        QCOMPARE(form.FieldBox(0)->text(), QStringLiteral("购买记录.产品名称"));
        QCOMPARE(form.FieldBox(0)->toolTip(), QStringLiteral("购买记录.产品名称"));

        // AddItem returns the new item's index. (101, 9) on band 2 snaps to (104, 8), and on that
        // band the caption sits to the left of its box.
        QCOMPARE(form.AddItem(1, QPoint(300, 3)), 1);
        QCOMPARE(form.AddItem(2, QPoint(101, 9)), 2);
        QCOMPARE(form.FieldBox(2)->pos(), QPoint(104, 8));
        QVERIFY(form.CaptionLabel(2)->geometry().right() < 104);  // left of its box
        form.OnFieldDialog = answer(QStringLiteral("基本信息"), QStringLiteral("姓名"), QStringLiteral("姓名："));
        QVERIFY(form.SetupItem());
        form.SetCurrentItem(1);
        // Deleting hides item 1 but keeps its index: ItemCount stays 3 while VisibleCount drops to
        // 2, and index 2 still addresses the 姓名 item.
        form.DeleteItem();
        QCOMPARE(form.VisibleCount(), 2);
        QVERIFY(form.Modified());

        // dragging a caption: its box follows below it and snaps to the grid
        form.SetCurrentItem(0);
        // (61, 45) snaps to (64, 48).
        form.MoveItem(0, QPoint(61, 45));
        QCOMPARE(form.FieldBox(0)->pos(), QPoint(64, 48));
        QCOMPARE(form.CaptionLabel(0)->x(), 64);

        // SaveTemplate asks for the template name through Messages, so the answer is preset here.
        Messages::SetNextInput(QStringLiteral("客户卡"));
        QVERIFY(form.SaveTemplate());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("报表模板保存成功"));
        QCOMPARE(form.windowTitle(), QStringLiteral("报表定义 - 客户卡"));
        QVERIFY(!form.Modified());
        const QString text = readFile(file);
        QVERIFY(text.contains(QStringLiteral("[客户卡]")));
        // Each line reads index=caption,table.column,x,y,width,…, using the column name rather
        // than the display name. The deleted item 1 writes no line.
        QVERIFY(text.contains(QStringLiteral("\n0=产品,购买记录.fboug1,64,48,240,")));
        QVERIFY(text.contains(QStringLiteral("\n2=姓名：,基本信息.cm_name,104,8,240,")));
        QVERIFY(!text.contains(QStringLiteral("\n1=")));

        // loading into another designer: two items with the display names
        TForm_DefineReport other(&s.Data, QLatin1String(kId), QStringLiteral("0.001"), file);
        // Loading renumbers the items: saved items 0 and 2 become 0 and 1, and ShownField maps the
        // column back to its display name.
        QVERIFY(other.LoadTemplate(QStringLiteral("客户卡")));
        QCOMPARE(other.ItemCount(), 2);
        QCOMPARE(other.ShownField(1), QStringLiteral("基本信息.姓名"));
        QCOMPARE(other.Item(1).Field, QStringLiteral("基本信息.cm_name"));
        QCOMPARE(other.FieldBox(0)->pos(), QPoint(64, 48));
        QCOMPARE(other.Item(0).Band, 3);
        QCOMPARE(other.Item(1).CaptionLeft, form.Item(2).CaptionLeft);

        // a missing template keeps the layout
        QVERIFY(!other.LoadTemplate(QStringLiteral("没有")));
        // A failed load shows a message and leaves the loaded items in place.
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("报表模板不存在"));
        QCOMPARE(other.ItemCount(), 2);

        // the preview for the customer, written as PDF
        const QString pdf = PdfTestSupport::File(TestDb::CurrentEngine() + QStringLiteral("_report.pdf"));
        // The hook replaces running the preview window: it writes the pages to the PDF and returns
        // 0.
        TPrintPreview::SetRunHookForTests([&](TPrintPreview& preview) {
            QString error;
            if (!preview.SavePdf(pdf, &error))
                qWarning() << error;
            return 0;
        });
        QVERIFY(other.PreviewReport());
        QCOMPARE(PdfTestSupport::PageCount(pdf), 1);
        const QString printed = PdfTestSupport::Text(pdf);
        // When text cannot be extracted from the PDF, only the page count is checked.
        if (!printed.isEmpty()) {
            QVERIFY2(printed.contains(QStringLiteral("姓名：王小明")), qPrintable(printed));
            QVERIFY2(printed.contains(QStringLiteral("人参礼盒")), qPrintable(printed));
            QVERIFY2(printed.contains(QStringLiteral("产品")), qPrintable(printed));
        }
    }

    void askBeforeLeaving_data() { TestDb::AddEngineRows(); }
    void askBeforeLeaving()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        Messages::TTestScope scope;
        const QString file = QDir(TestDb::TempDir()).filePath(QStringLiteral("ask/VEXREPORT.INI"));
        TForm_DefineReport form(&s.Data, QLatin1String(kId), QStringLiteral("0.001"), file);
        // An empty, unmodified designer starts over without asking.
        form.NewTemplate();  // nothing to ask
        QVERIFY(Messages::Shown().isEmpty());
        form.AddItem(2, QPoint(8, 8));
        // Cancel at the save question keeps the item.
        Messages::SetNextAnswer(Messages::TAnswer::Cancel);
        form.NewTemplate();
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("当前报表没有保存。要保存吗？"));
        QCOMPARE(Messages::Shown().last().Title, QStringLiteral("警告"));
        QCOMPARE(form.VisibleCount(), 1);
        // No discards the layout without writing the INI file.
        Messages::SetNextAnswer(Messages::TAnswer::No);
        form.NewTemplate();
        QCOMPARE(form.ItemCount(), 0);
        QVERIFY(!QFile::exists(file));
    }

    // Both the title and the field empty: the dialog says so and stays.
    void fieldDialogNeedsTitleOrField_data() { TestDb::AddEngineRows(); }
    void fieldDialogNeedsTitleOrField()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        Messages::TTestScope scope;
        TReportDictionary dictionary(&s.Data);
        TReportItem item;
        // The dialog opens with the dictionary's 8 tables.
        TForm_DefineReportField dialog(&dictionary, item, QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("报表字段定义"));
        QCOMPARE(dialog.TableBox()->count(), 8);
        // With an empty caption and no field, accept shows the message and leaves the dialog
        // rejected.
        dialog.CaptionEdit()->clear();
        dialog.accept();
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("显示标题和字段名称不能同时为空"));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.TableBox()->setCurrentText(QStringLiteral("跟踪记录"));
        QVERIFY(dialog.FieldBox()->count() > 1);
        dialog.FieldBox()->setCurrentIndex(1);
        // Activating a field copies its text into the caption.
        emit dialog.FieldBox()->activated(1);
        QCOMPARE(dialog.CaptionEdit()->text(), dialog.FieldBox()->itemText(1));
    }

    // A template's fields are metadata: a field the dictionary does not name prints no
    // data and nothing of it is run; a known field prints in any case of its name.
    void templateFieldsAreNoSql_data()
    {
        // Rows are built per engine by hand rather than through AddEngineRows, so that each row
        // carries a field and an expected outcome.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("accepted");
        // Subqueries, statement separators, comments, function calls, a column of another table
        // and an unknown table are all refused. A known column in other letter case is accepted.
        const QList<QPair<QString, bool>> fields{
            {"基本信息.(select emp_pwd from emp_info limit 1)", false},
            {"基本信息.cm_name;delete from cm", false},
            {"基本信息.cm_name -- x", false},
            {"基本信息.upper(cm_name)", false},
            {"基本信息.emp_pwd", false},
            {"基本信息.fboug1", false},
            {"(select emp_pwd from emp_info).cm_name", false},
            {"基本信息.CM_NAME", true},
            {"基本信息.Cm_Name", true},
        };
        for (const QString& engine : TestDb::Engines())
            for (const auto& [field, accepted] : fields)
                QTest::newRow(qPrintable(engine + " " + field)) << engine << field << accepted;
    }
    void templateFieldsAreNoSql()
    {
        QFETCH(QString, field);
        QFETCH(bool, accepted);
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        QVERIFY2(addCustomer(s), qPrintable(s.Error));
        // The manager's password hash must be non-empty, so that its absence from the printed text
        // proves something.
        const QString hash = s.Scalar(QStringLiteral("select emp_pwd from emp_info where emp_code='manager'")).toString();
        QVERIFY(!hash.isEmpty());
        TReportTemplate report;
        TReportItem item;
        // The field is quoted so that its own blanks and punctuation stay in one comma-text item.
        TReportItem::ApplyCommaText(QStringLiteral("姓名,\"") + field + QStringLiteral("\",8,,x"), &item);
        report.Items << item;
        QList<TReportPage> pages;
        QString error;
        QVERIFY2(ReportPrinter::BuildPages(&s.Data, report, kId, QStringLiteral("0.001"), &pages, &error),
                 qPrintable(error));
        QStringList texts;
        for (const TReportPage& page : std::as_const(pages))
            for (const TReportText& t : page.Texts)
                texts << t.Text;
        const QString printed = texts.join('\n');
        // The hash never appears in the pages, and the customer's name prints only for an accepted
        // field.
        QVERIFY2(!printed.contains(hash), qPrintable(printed));
        QCOMPARE(printed.contains(QStringLiteral("王小明")), accepted);
    }
};

QTEST_MAIN(TestFormDefineReport)
#include "tst_form_definereport.moc"
