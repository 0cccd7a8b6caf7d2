/*
 * Drives the main window's print and envelope actions over a seeded customer list, once per
 * database engine row. openSession renames a department and sets the display name of table cm, and
 * these texts are then expected in the list caption and in the printed header. A run hook stands
 * in for the preview dialog. It saves the page to a PDF and bumps a counter by 1 per saved file or
 * by 100 per failed save, so a failed save breaks the count comparisons. cleanup clears the hook
 * after every row. Printing is checked through syslog counts. The modal envelope dialog is
 * answered from a zero-delay timer queued before the action runs.
 */
#include <QtTest>

#include "../controls/PdfTestSupport.h"
#include "TestDb.h"
#include "TestSession.h"

#include "controls/ListGrid.h"
#include "controls/PrintPreview.h"
#include "core/Messages.h"
#include "mainwindow/Form_Main.h"
#include "reports/Form_Envelope.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>

// "打印(&P)" and "打印信封" in the main window.
class TestFormMainPrint : public QObject {
    Q_OBJECT

    static constexpr int kCustomers = 40;

    static bool openSession(TestDb::TSession& s)
    {
        // Connect seeds kCustomers rows; the && chain stops at the first failing step, and the
        // caller reports s.Error.
        return s.Connect(TestDb::CurrentEngine(), kCustomers)
            && s.Exec(QStringLiteral("update dept_info set dept_name='华东' where dept_code='0.001'"))
            && s.Exec(QStringLiteral("update tableinfo set displayname='客户信息' where tablename='cm'")) && s.LogIn();
    }
    // The selection is cleared first, so only the given rows end up selected; the Rows flag widens
    // each column-0 index to its whole row.
    static void selectRows(TForm_Main& w, const QList<int>& rows)
    {
        w.ListGrid()->clearSelection();
        for (const int row : rows)
            w.ListGrid()->selectionModel()->select(w.ListGrid()->model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The text is pasted into the SQL with arg(), so it must hold no single quote; only lines with
    // mode opPrint and exactly this operation text are counted.
    static int printLogs(TestDb::TSession& s, const QString& text)
    {
        return s.Scalar(QStringLiteral("select count(*) from syslog where fopmode='opPrint' and foperation='%1'").arg(text))
            .toInt();
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }
    // Without this reset the hook, which captures locals of a finished test, would stay installed
    // for the next row.
    void cleanup() { TPrintPreview::SetRunHookForTests({}); }

    // One run per engine row, read back through TestDb::CurrentEngine below.
    void printList_data() { TestDb::AddEngineRows(); }
    void printList()
    {
        TestDb::TSession s;
        QVERIFY2(openSession(s), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAction* print = w.Action(QStringLiteral("Action_Print"));
        QVERIFY(print);
        QCOMPARE(print->text(), QStringLiteral("打印(&P)"));
        QCOMPARE(w.Presenter()->ViewCaption(), QStringLiteral("客户信息"));

        const QString file = PdfTestSupport::File(QStringLiteral("list-%1.pdf").arg(TestDb::CurrentEngine()));
        int shown = 0;
        // Returning Rejected closes the preview without printing; shown becomes 1 after one good
        // save, or 100 or more if any save failed.
        TPrintPreview::SetRunHookForTests([&](TPrintPreview& preview) -> int {
            shown += preview.SavePdf(file) ? 1 : 100;
            return QDialog::Rejected;
        });
        // no selected row: no log entry
        w.ListGrid()->clearSelection();
        // Baseline of all print log lines, so the unchanged count after an unselected print can be
        // compared.
        const int before = s.Scalar(QStringLiteral("select count(*) from syslog where fopmode='opPrint'")).toInt();
        print->trigger();
        QCOMPARE(shown, 1);
        QCOMPARE(s.Scalar(QStringLiteral("select count(*) from syslog where fopmode='opPrint'")).toInt(), before);

        const QString text = PdfTestSupport::RawText(file);
        // When no text can be read from the PDF, the content checks are skipped and only the hook
        // count is tested.
        if (!text.isEmpty()) {
            // \s+ accepts any run of whitespace the raw extraction leaves between the department
            // name and the caption.
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("华东\\s+客户信息"))), qPrintable(text.left(400)));
            const QString compact = PdfTestSupport::Text(file);
            QVERIFY(compact.contains(QStringLiteral("打印日期：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
            QVERIFY(compact.contains(QStringLiteral("第1页共")));
            // Moving to the last record lets AsString read that customer's name; finding it in the
            // PDF shows the list was printed to its end.
            w.List()->Last();
            QVERIFY(compact.contains(w.List()->AsString(QStringLiteral("cm_name"))));  // the last row is printed
        }

        // three selected rows: one entry
        selectRows(w, {0, 4, 7});
        // Rows 0, 4 and 7 give one log line whose text names the caption and the count,
        // "打印[客户信息]数据3条".
        print->trigger();
        QCOMPARE(shown, 2);
        QCOMPARE(printLogs(s, QStringLiteral("打印[客户信息]数据3条")), 1);
    }

    void envelopes_data() { TestDb::AddEngineRows(); }
    void envelopes()
    {
        TestDb::TSession s;
        QVERIFY2(openSession(s), qPrintable(s.Error));
        // Every customer gets the same postcode, so the first envelope record's Code can be
        // compared against a fixed value.
        QVERIFY(s.Exec(QStringLiteral("update cm set cm_post='200001'")));
        TForm_Main w(&s.Data);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAction* envelope = w.Action(QStringLiteral("Action_Envelope"));
        QVERIFY(envelope);
        QCOMPARE(envelope->text(), QStringLiteral("打印信封"));

        {  // nothing selected
            // The scope covers only the empty-selection case, so Shown() holds exactly the one
            // refusal message.
            const Messages::TTestScope scope;
            w.ListGrid()->clearSelection();
            envelope->trigger();
            QVERIFY(!w.findChild<TForm_Envelope*>());
            QCOMPARE(Messages::Shown().size(), 1);
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("没有选中的记录。"));
        }

        // Rows are selected in the order 5, 1, 2, but the expected names are built in list order
        // 1, 2, 5, so the records must come back sorted by row.
        selectRows(w, {5, 1, 2});
        QStringList names;
        for (const int row : {1, 2, 5}) {
            w.List()->SetRecNo(row);
            // Each envelope name is the customer's cm_name followed by " 收".
            names << w.List()->AsString(QStringLiteral("cm_name")) + QStringLiteral(" 收");
        }
        const QString file = PdfTestSupport::File(QStringLiteral("envelopes-%1.pdf").arg(TestDb::CurrentEngine()));
        int previews = 0;
        TPrintPreview::SetRunHookForTests([&](TPrintPreview& preview) -> int {
            previews += preview.SavePdf(file) ? 1 : 100;
            return QDialog::Rejected;
        });
        // The envelope form is modal, so the click is queued first; singleShot(0) fires inside the
        // dialog's event loop, finds the form by object name and presses OK or Cancel.
        const auto answer = [&](bool ok) {
            QTimer::singleShot(0, &w, [&w, ok] {
                auto* form = w.findChild<TForm_Envelope*>(QStringLiteral("Form_Envelope"));
                QVERIFY(form && form->isVisible());
                form->findChild<QPushButton*>(ok ? QStringLiteral("Button_OK") : QStringLiteral("Button_Cancel"))->click();
            });
        };
        answer(true);
        envelope->trigger();
        QCOMPARE(previews, 1);
        // The form stays a child of the main window after it closes, which lets its records be
        // read here.
        auto* form = w.findChild<TForm_Envelope*>(QStringLiteral("Form_Envelope"));
        QVERIFY(form);
        QCOMPARE(form->Records().size(), 3);
        QStringList printed;
        for (const TEnvelopeRecord& r : form->Records())
            printed << r.Name;
        QCOMPARE(printed, names);
        QCOMPARE(form->Records().at(0).Code, QStringLiteral("200001"));
        const QString text = PdfTestSupport::Text(file);
        if (!text.isEmpty())
            QVERIFY(text.contains(QString(names.at(2)).remove(QLatin1Char(' '))));

        // the dialog is kept with its choices; "取消" prints nothing
        form->CodeBox()->setCurrentIndex(0);
        // After setting index 0 and pressing Cancel, previews stays 1, the window still has a
        // single envelope form, and the chosen index is kept.
        answer(false);
        envelope->trigger();
        QCOMPARE(previews, 1);
        QCOMPARE(w.findChildren<TForm_Envelope*>().size(), 1);
        QCOMPARE(form->CodeBox()->currentIndex(), 0);
    }
};

QTEST_MAIN(TestFormMainPrint)
#include "tst_form_mainprint.moc"
