/*
 * Tests the SMS window TForm_SMS and its pages against one TFakeGateway created in initTestCase,
 * with TFakeSmsService installing per-test gateway behaviour for an account whose stored password
 * is kDigest. Each test opens a TSession database, sets or leaves the account in t_parameter, and
 * opens the window shown and exposed. It then drives the window through clicks, key input and
 * direct calls, and reads back titles, labels, grid columns and the smsinfo and t_parameter
 * tables. Dialogs are captured by Messages::TTestScope and compared as texts; cancelSend sets the
 * gateway handler itself and clears it afterwards.
 */
#include <QtTest>

#include "FakeSmsService.h"
#include "TestDb.h"
#include "TestSession.h"

#include "controls/ListGrid.h"
#include "core/MD5Unit.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "mainwindow/Form_Main.h"
#include "messaging/Form_SMS.h"
#include "messaging/Form_SMSPages.h"
#include "messaging/SMSClient.h"
#include "messaging/SmsWindowModel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

using TestDb::TSession;

// The account password is kept as the MD5 hex of the clear text; the services below are built with
// this digest, so only it is accepted.
const QString kDigest = MD5Hex(QStringLiteral("gwsecret"));

QStringList shownTexts()
{
    QStringList texts;
    for (const Messages::TMessage& m : Messages::Shown())
        texts << m.Text;
    return texts;
}

// The texts of one column of a grid, top to bottom.
QStringList column(QTableView* grid, const QString& caption)
{
    // If no header matches, c ends at columnCount, the indexes are invalid and each row gives an
    // empty string.
    QAbstractItemModel* model = grid->model();
    int c = 0;
    while (c < model->columnCount() && model->headerData(c, Qt::Horizontal).toString() != caption)
        ++c;
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, c).data().toString();
    return out;
}

}  // namespace

// The SMS window against a gateway in the test: three customers get a message, the
// refused number stays for another try, reports and replies come in and show on their
// pages, the account is kept as a digest, and the main window hands its selection over.
class TestFormSms : public QObject {
    Q_OBJECT

    TFakeGateway* FGateway = nullptr;

    // Ids 001010101001 to 001010101003; the third customer gets 13800000009 instead of
    // 13800000003, the number that is refused during the send.
    static bool customers(TSession& s)
    {
        for (int i = 1; i <= 3; ++i)
            if (!s.Exec(QString("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values "
                                "('0.001', '00101010100%1', '客户%1', '1380000000%2', 0)")
                            .arg(i)
                            .arg(i == 3 ? 9 : i)))
                return false;
        return true;
    }
    // Shows the window and waits for it to be exposed; a failed wait only warns, so the checks
    // that follow report the problem.
    static std::unique_ptr<TForm_SMS> openWindow(TSession& s)
    {
        auto w = std::make_unique<TForm_SMS>(&s.Data);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("sms window not exposed");
        return w;
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        FGateway = new TFakeGateway;
        // Sends the SMS client's requests to the fake gateway.
        QVERIFY(TFakeSmsService::UseGateway(*FGateway));
    }
    void cleanupTestCase() { delete FGateway; }

    void sendAndStates_data() { TestDb::AddEngineRows(); }
    void sendAndStates()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        QVERIFY2(customers(s), qPrintable(s.Error));
        // Sets the account: user gw with the digest as password.
        QVERIFY(s.Exec("update t_parameter set smsuser='gw', smspass='" + kDigest + "'"));
        TFakeSmsService service(FGateway, kDigest);
        const Messages::TTestScope scope;
        auto w = openWindow(s);
        TSmsSendPage* page = w->SendPage();
        QCOMPARE(w->windowTitle(), QStringLiteral("短信管理"));
        QCOMPARE(w->Pages()->currentWidget(), page);
        // QTRY because the remaining count arrives from the gateway after the window opens.
        QTRY_COMPARE(page->CountLabel()->text(), QStringLiteral("当前可发送条数：1000"));

        w->ResetNumbers();
        // Each number is added with its customer's record id, which lets the sent rows and the
        // replies find the customer.
        for (int i = 1; i <= 3; ++i)
            w->AddNumbers(s.Scalar(QString("select cm_tel from cm where cm_id='00101010100%1'").arg(i)).toString(),
                          s.Scalar(QString("select id from cm where cm_id='00101010100%1'").arg(i)));
        QCOMPARE(page->PhoneGroup()->title(), QStringLiteral("接收手机号码（共3条）"));
        page->MessageMemo()->setPlainText(QStringLiteral("周末会员日，全场8折"));
        // 周末会员日，全场8折 is ten characters and fits in one part.
        QCOMPARE(page->MessageGroup()->title(), QStringLiteral("短信内容（字符数：10，目前拆分为1条）："));
        QTest::mouseClick(page->SendButton(), Qt::LeftButton);

        QCOMPARE(service.Messages, QStringList{"周末会员日，全场8折"});
        // Only the refused number stays in the list, and the title count follows it from 3 down to
        // 1.
        QCOMPARE(w->Numbers(), QStringList{"13800000009"});
        QCOMPARE(page->PhoneGroup()->title(), QStringLiteral("接收手机号码（共1条）"));
        QCOMPARE(page->HintMemo()->toPlainText().split('\n').mid(0, 4),
                 (QStringList{"发送结束。", "已经发送:2", "发送失败:1", "号码无效"}));
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join('\n')));

        // the report page queries when it is first shown, then the states come in
        TSmsQueryPage* report = w->ReportPage();
        w->Pages()->setCurrentWidget(report);
        QVERIFY(report->Opened());
        // Three records of all states: the refused send is recorded too.
        QCOMPARE(report->CountLabel()->text(), QStringLiteral("有3条 所有发送状态 记录。"));
        QTest::mouseClick(report->DownloadButton(), Qt::LeftButton);
        // The download summary appears in the settings page's info memo, not on the report page.
        QCOMPARE(w->SettingsPage()->InfoMemo()->toPlainText(), QStringLiteral("发送状态下载成功。\n  发送成功:1\n  正在转发:1"));
        QStringList states = column(report->Grid(), "发送状态");
        states.sort();
        // Sorted because the grid's row order is not what this check is about.
        QCOMPARE(states, (QStringList{"发送失败:号码无效", "发送成功:已被接收", "发送成功:正在转发:正在转发"}));
        report->StateBox()->setCurrentText(QStringLiteral("发送成功"));
        QTest::mouseClick(report->QueryButton(), Qt::LeftButton);
        QCOMPARE(column(report->Grid(), "发送号码"), QStringList{"13800000001"});
        QCOMPARE(report->CountLabel()->text(), QStringLiteral("有1条 发送成功 记录。"));
        for (int c = 0; c < report->Grid()->model()->columnCount() - 1; ++c)
            QVERIFY(report->Grid()->columnWidth(c) <= TSmsQueryPage::MaxColumnWidth(report->Grid()));

        TSmsQueryPage* reply = w->ReplyPage();
        w->Pages()->setCurrentWidget(reply);
        QCOMPARE(reply->CountLabel()->text(), QStringLiteral("有0条回复记录。"));
        QTest::mouseClick(reply->DownloadButton(), Qt::LeftButton);
        QCOMPARE(column(reply->Grid(), "回复内容"), QStringList{"好的"});
        // The replier's name comes from the customer tied to 13800000001.
        QCOMPARE(column(reply->Grid(), "回复人"), QStringList{"客户1"});
        QCOMPARE(reply->CountLabel()->text(), QStringLiteral("有1条回复记录。"));

        // closing empties the memos
        w->reject();
        QVERIFY(page->PhoneMemo()->toPlainText().isEmpty());
        QVERIFY(page->HintMemo()->toPlainText().isEmpty());
    }

    // "取消" in the progress dialog ends a send whose request the gateway leaves
    // unanswered: nothing is recorded and every number stays for another try.
    void cancelSend()
    {
        TSession s;
        QVERIFY2(s.Open("sqlite"), qPrintable(s.Error));
        QVERIFY(s.Exec("update t_parameter set smsuser='gw', smspass='" + kDigest + "'"));
        const Messages::TTestScope scope;
        TForm_SMS* form = nullptr;
        // form is captured by reference because the window is created after the handler is set; a
        // send request queues a click on the progress dialog's button and gets no answer, so only
        // the cancel ends SendClick.
        FGateway->SetHandler([&form](const QUrl& url) {
            if (url.path().endsWith("getusersendcount.asp"))
                return TFakeGateway::TAnswer{200, "1000"};
            // Queued with singleShot so the click runs in the event loop SendClick waits in, once
            // the progress dialog exists.
            QTimer::singleShot(0, form, [&form] {
                if (auto* progress = form->findChild<QProgressDialog*>())
                    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            });
            return TFakeGateway::TAnswer{0, {}};  // never answers
        });
        auto w = openWindow(s);
        form = w.get();
        QTRY_COMPARE(w->SendPage()->CountLabel()->text(), QStringLiteral("当前可发送条数：1000"));
        w->AddNumbers("13800000001 13800000002");
        w->SendPage()->MessageMemo()->setPlainText("hi");
        w->SendClick();
        // Cleared once SendClick returns, so no later request queues another click.
        FGateway->SetHandler({});
        QVERIFY(w->Model().Client()->Cancelled());
        QCOMPARE(w->Numbers(), (QStringList{"13800000001", "13800000002"}));
        QVERIFY2(w->SendPage()->HintMemo()->toPlainText().contains(QStringLiteral("发送已取消")),
                 qPrintable(w->SendPage()->HintMemo()->toPlainText()));
        // Nothing reaches smsinfo for the cancelled send.
        QCOMPARE(s.Scalar("select count(*) from smsinfo").toInt(), 0);
    }

    // One number a line: the twelfth digit starts a new line, letters stay out.
    void numbersMemo()
    {
        TSession s;
        QVERIFY2(s.Open("sqlite"), qPrintable(s.Error));
        const Messages::TTestScope scope;
        auto w = openWindow(s);
        // Without an account, opening the window shows this notice.
        QTRY_COMPARE(shownTexts(), QStringList{"您还没有设置短信帐号，\r\n请先与星岚公司联系申请短信帐号。"});
        TSmsNumbersMemo* memo = w->SendPage()->PhoneMemo();
        memo->setFocus();
        // 1380000000 is ten digits, the "a" is dropped and the next 1 completes 13800000001; then
        // 139 starts the second line, the "-" is dropped and 00000002 completes 13900000002.
        QTest::keyClicks(memo, "1380000000a1139-00000002");
        QCOMPARE(memo->toPlainText(), QStringLiteral("13800000001\n13900000002"));
        QCOMPARE(w->SendPage()->PhoneGroup()->title(), QStringLiteral("接收手机号码（共2条）"));
        // without an account nothing is sent
        w->SendPage()->MessageMemo()->setPlainText("hi");
        Messages::ClearShown();
        FGateway->Requests.clear();
        w->SendClick();
        QCOMPARE(shownTexts(), QStringList{"您还没有设置短信帐号，\r\n请先与星岚公司联系申请短信帐号。"});
        // The missing account stops the send before any request reaches the gateway.
        QCOMPARE(FGateway->Requests.size(), 0);
    }

    void activation_data() { TestDb::AddEngineRows(); }
    // A clear password of an older version becomes its digest when the window opens;
    // "激活帐号" stores what the password box holds after leaving it: the digest.
    void activation()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        QVERIFY(s.Exec("update t_parameter set smsuser='gw', smspass='oldclear'"));
        TFakeSmsService service(FGateway, kDigest);
        const Messages::TTestScope scope;
        auto w = openWindow(s);
        TSmsSettingsPage* settings = w->SettingsPage();
        // Opening replaces the clear password with its MD5 both in the table and in the password
        // box.
        QCOMPARE(s.Scalar("select smspass from t_parameter").toString(), MD5Hex("oldclear"));
        QCOMPARE(settings->PasswordEdit()->text(), MD5Hex("oldclear"));
        // The digest of oldclear is not kDigest, so the service refuses to give the count.
        QTRY_COMPARE(w->SendPage()->CountLabel()->text(), QStringLiteral("帐号或密码错误，\n无法获取可发送条数"));
        QVERIFY(settings->ActivateButton()->isEnabled());

        w->Pages()->setCurrentWidget(settings);
        settings->PasswordEdit()->clear();
        settings->PasswordEdit()->setFocus();
        QTest::keyClicks(settings->PasswordEdit(), "gwsecret");
        settings->UserCodeEdit()->setFocus();
        // Leaving the box turns the typed clear text into its digest.
        QCOMPARE(settings->PasswordEdit()->text(), kDigest);
        Messages::ClearShown();
        QTest::mouseClick(settings->ActivateButton(), Qt::LeftButton);
        QCOMPARE(shownTexts(), QStringList{"保存成功"});
        // Disabled after a successful activation until the password changes.
        QVERIFY(!settings->ActivateButton()->isEnabled());
        QCOMPARE(w->SendPage()->CountLabel()->text(), QStringLiteral("当前可发送条数：1000"));
        QCOMPARE(s.Scalar("select smsuser || '|' || smspass from t_parameter").toString(), "gw|" + kDigest);
        // No clear text of the password reaches the table.
        QCOMPARE(s.Scalar("select count(*) from t_parameter where smspass like '%gwsecret%'").toInt(), 0);

        // a change enables the button again; a wrong password is refused
        settings->PasswordEdit()->setText("nottheone");
        QVERIFY(settings->ActivateButton()->isEnabled());
        Messages::ClearShown();
        w->ActivateClick();
        QCOMPARE(shownTexts(), QStringList{"帐号或密码错误，无法激活短信帐号。"});
        // Even after the refusal, the table holds the digest of the new entry.
        QCOMPARE(s.Scalar("select smspass from t_parameter").toString(), MD5Hex("nottheone"));
    }

    // "短信" in the main window: the telephones and ids of the selected customers.
    void fromMainWindow()
    {
        TSession s;
        QVERIFY2(s.Open("sqlite", 30), qPrintable(s.Error));
        const Messages::TTestScope scope;
        TForm_Main main(&s.Data);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        QAction* action = main.Action(QStringLiteral("Action_SMS"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("短信"));
        TDataSet* list = main.List();
        QStringList expected;
        QStringList ids;
        main.ListGrid()->clearSelection();
        // Takes the first three rows whose telephone yields a mobile by the same MobilesOf rule
        // the window uses, selecting whole rows.
        for (int row = 0; row < list->RecordCount() && expected.size() < 3; ++row) {
            const QString tel = list->Value(row, list->FieldIndex("cm_tel")).toString();
            if (!TSmsWindowModel::MobilesOf(tel).isEmpty()) {
                expected << tel;
                ids << list->Value(row, list->FieldIndex("id")).toString();
                main.ListGrid()->selectionModel()->select(main.ListGrid()->model()->index(row, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        QCOMPARE(expected.size(), 3);
        QStringList shown;
        QStringList shownIds;
        bool visible = false;
        // The SMS window runs modally inside trigger(), so the checks are queued to run inside it
        // and then reject it, which lets trigger() return.
        QTimer::singleShot(0, &main, [&] {
            if (auto* form = main.findChild<TForm_SMS*>()) {
                visible = form->isVisible();
                shown = form->Numbers();
                shownIds = form->Model().RecordIds(shown);
                form->reject();
            }
        });
        action->trigger();
        QVERIFY(visible);
        QCOMPARE(shown, expected);
        QCOMPARE(shownIds, ids);
        // The window is a child of the main window, and only one exists after it closed.
        QCOMPARE(main.findChildren<TForm_SMS*>().size(), 1);
    }
};

QTEST_MAIN(TestFormSms)
#include "tst_form_sms.moc"
