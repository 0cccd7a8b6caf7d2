/*
 * Sends e-mail to twelve selected customers through a local SMTP sink, then checks what the sink
 * received and which follow-up rows were written. The sink refuses the eighth selected address,
 * and follow-ups must exist for every other recipient. The test is skipped when the Python
 * aiosmtpd package is missing, because the sink depends on it.
 */
#include "../messaging/MailTestSupport.h"
#include "TestDb.h"
#include "TestSession.h"

#include "controls/ListGrid.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "mainwindow/Form_Main.h"
#include "mainwindow/RecordOperations.h"
#include "messaging/FM_Email.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

// "邮件" in the main window: the selected customers become the recipients of the e-mail
// window, and what it sends is recorded as follow-ups of those the server accepted.
class TestMainMail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void mailToSelected_data() { TestDb::AddEngineRows(); }
    void mailToSelected()
    {
        if (!MailTestSupport::HasAiosmtpd())
            QSKIP("python3-aiosmtpd is not installed: no SMTP server to send to");
        TestDb::TSession s;
        QVERIFY2(s.Connect(TestDb::CurrentEngine(), 30), qPrintable(s.Error));
        // Each customer gets an address built from its lowercased id, so every recipient's address
        // is distinct.
        QVERIFY2(s.Exec(QStringLiteral("update cm set cm_email = lower(cm_id) || '@example.com'")), qPrintable(s.Error));
        QVERIFY2(s.LogIn(), qPrintable(s.Error));
        // Emptying follow means the final query sees only the rows written by this send.
        QVERIFY(s.Exec(QStringLiteral("delete from follow")));
        TForm_Main w(&s.Data);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAction* action = w.Action(QStringLiteral("Action_Email"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("邮件"));

        w.ListGrid()->clearSelection();
        // Rows 0 to 11 are added to the selection one by one as whole rows.
        for (int row = 0; row < 12; ++row)
            w.ListGrid()->selectionModel()->select(w.ListGrid()->model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // MailRecipients computes, from the same selection, the list the mail window must show; it
        // serves as the expected value.
        const TMailRecipients selected = TRecordOperations::MailRecipients(*w.List(), w.SelectedBookmarks(), 0);
        QCOMPARE(selected.Addresses.size(), 12);
        const QString refused = selected.Addresses.at(7);

        QTemporaryDir dir;
        MailTestSupport::TSmtpSink sink;
        // The sink stores mail under the temporary directory and refuses only the address in the
        // list.
        QVERIFY(sink.Start(dir.filePath(QStringLiteral("inbox")), {refused}));
        TMailSettings settings;
        settings.MailServer = QStringLiteral("127.0.0.1");
        settings.MailPort = sink.Port();
        settings.MailUser = QStringLiteral("shop@example.com");
        settings.MailSender = QStringLiteral("店长");
        TIniFile ini(Paths::IniFile());
        QVERIFY(settings.Save(ini));

        bool opened = false;
        // The hook runs while the mail window is open. It checks the caption (12 recipients) and
        // the read-only recipient box, fills in the subject and body, and sends inside a
        // TTestScope.
        w.OnMailWindow = [&](TFM_Email& window) {
            opened = true;
            QCOMPARE(window.RecipientCaption()->text(), QStringLiteral("收件人：\n(共12)"));
            QCOMPARE(window.RecipientBox()->toPlainText().split(QLatin1Char('\n')), selected.Addresses);
            QVERIFY(window.RecipientBox()->isReadOnly());
            window.SubjectEdit()->setText(QStringLiteral("新品到店"));
            window.TextEditor()->setPlainText(QStringLiteral("新品已到，欢迎选购。"));
            const Messages::TTestScope scope;
            window.Send();
        };
        action->trigger();
        QVERIFY(opened);

        // The sink received four envelopes: the first holds only the first address and the second
        // the next five.
        QCOMPARE(sink.Count(), 4);
        QCOMPARE(sink.Envelope(0), QStringList{selected.Addresses.at(0)});
        QCOMPARE(sink.Envelope(1), selected.Addresses.mid(1, 5));
        QStringList expected;
        // Records are split on '|': field 1 is the address and field 3 the value stored as fcm_id.
        // The refused address is left out, and the rest are sorted to match the query's order by
        // fcm_id.
        for (const QString& record : selected.Records)
            if (record.section(QLatin1Char('|'), 1, 1) != refused)
                expected << record.section(QLatin1Char('|'), 3, 3);
        std::sort(expected.begin(), expected.end());
        QStringList recorded;
        TDataSet ds(s.Data.adocMain());
        QVERIFY(s.Data.Open(QStringLiteral("select fcm_id from follow where fbyway='邮件' and fempname='店长' order by fcm_id"),
                            &ds));
        for (ds.First(); !ds.Eof(); ds.Next())
            recorded << ds.AsString(QStringLiteral("fcm_id"));
        QCOMPARE(recorded, expected);
    }
};

QTEST_MAIN(TestMainMail)
#include "tst_mainmail_gui.moc"
