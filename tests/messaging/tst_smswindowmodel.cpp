/*
 * Checks TSmsWindowModel, the window-free logic behind the SMS window, together with SmsAccount
 * and cancelling a TSMSClient batch send. Static helpers (number extraction, captions, the key
 * rule, send hints, state filters, panel defaults) are checked from tables. send and account run
 * once per engine row, with TFakeSmsService on top of the shared TFakeGateway answering sends,
 * balances, reports and replies. initTestCase registers the gateway with
 * TFakeSmsService::UseGateway once; slots that reach the gateway build a service with the expected
 * digest.
 */
#include <QtTest>

#include "FakeSmsService.h"
#include "SmsTestSql.h"
#include "TestDb.h"

#include "core/MD5Unit.h"
#include "messaging/SMSClient.h"
#include "messaging/SmsAccount.h"
#include "messaging/SmsWindowModel.h"


namespace {

using TKey = TSmsWindowModel::TKeyAction;

using SmsTestSql::Exec;
using SmsTestSql::Rows;

// Digest of the clear password these tests type; fixture() stores it in t_parameter and the
// service is built with it.
const QString kDigest = MD5Hex(QStringLiteral("gwsecret"));

}  // namespace

// The SMS window without its window: recipients and counters, the key rule of the
// numbers memo, the send and its report against a gateway in the test, the account
// kept as a digest, and the history queries with the state filter, on both engines.
class TestSmsWindowModel : public QObject {
    Q_OBJECT

    TFakeGateway* FGateway = nullptr;

    QSqlDatabase fixture()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        // Three customers with codes 001010101001 to 003; the third's mobile ends in 9, which is
        // the number the gateway refuses in send.
        for (int i = 1; i <= 3; ++i)
            Exec(db, QString("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values "
                             "('0.001', '00101010100%1', '客户%1', '1380000000%2', 0)")
                         .arg(i)
                         .arg(i == 3 ? 9 : i));
        Exec(db, "update t_parameter set smsuser='gw', smspass='" + kDigest + "'");
        return db;
    }
    // Returns the customer's cm.id as text, an empty string when there is no row.
    static QString idOf(QSqlDatabase db, int i)
    {
        return Rows(db, QString("select id from cm where cm_id='00101010100%1'").arg(i)).value(0);
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        FGateway = new TFakeGateway;
        QVERIFY(TFakeSmsService::UseGateway(*FGateway));
    }
    void cleanupTestCase() { delete FGateway; }

    // Only mobiles stay of what a caller hands over.
    void mobilesOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("mobiles");
        // Only 11-digit numbers starting above 12 remain: groups, slashes, landlines and 12-digit
        // runs give nothing.
        QTest::newRow("groups, slash and a mobile") << "010-6234-5678/13912345678" << QStringList{"13912345678"};
        // The full-width semicolon and the trailing blank act as separators.
        QTest::newRow("two mobiles") << "13800000001；13900000002 " << QStringList{"13800000001", "13900000002"};
        QTest::newRow("not above 13") << "12900000001,13000000001" << QStringList{"13000000001"};
        QTest::newRow("twelve digits") << "138000000012" << QStringList{};
        QTest::newRow("landline") << "01062345678" << QStringList{};
    }
    void mobilesOf()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, mobiles);
        QCOMPARE(TSmsWindowModel::MobilesOf(text), mobiles);
    }

    // A number typed by hand between two from records passes an empty id; the records
    // keep theirs; a region's telephone has the id 0.
    void recordIds()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase("sqlite"));
        TSmsWindowModel model(db, "manager");
        // The second argument is the record id; a null QVariant marks a region's telephone, which
        // reads back as "0".
        model.AddNumbers("13800000001", 11);
        model.AddNumbers("13800000003", 33);
        model.AddNumbers("13800000004", QVariant());
        // Adding a number again keeps the id from its first record, so 11 stays.
        model.AddNumbers("13800000001", 99);  // the first record stays
        QCOMPARE(model.RecordIds({"13800000001", "13800000002", "13800000003", "13800000004"}),
                 (QStringList{"11", "", "33", "0"}));
        model.ResetNumbers();
        // ResetNumbers forgets every record, so the id is empty again.
        QCOMPARE(model.RecordIds({"13800000001"}), QStringList{""});
    }

    void captions_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        // Here 60 characters fit one segment: 60 gives 1 and 61 gives 2; empty text has 0
        // segments.
        QTest::newRow("empty") << "" << "短信内容（字符数：0，目前拆分为0条）：";
        QTest::newRow("60") << QString(60, QChar(0x597D)) << "短信内容（字符数：60，目前拆分为1条）：";
        QTest::newRow("61") << QString(61, 'a') << "短信内容（字符数：61，目前拆分为2条）：";
        // The line break counts as one character, so "ab\ncd" is 5.
        QTest::newRow("line break counts") << "ab\ncd" << "短信内容（字符数：5，目前拆分为1条）：";
    }
    void captions()
    {
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QCOMPARE(TSmsWindowModel::MessageCaption(message), caption);
        QCOMPARE(TSmsWindowModel::NumbersCaption(3), QStringLiteral("接收手机号码（共3条）"));
        // A trailing line break adds no empty line, and empty text yields no lines.
        QCOMPARE(TSmsWindowModel::MemoLines("a\nb\n"), (QStringList{"a", "b"}));
        QCOMPARE(TSmsWindowModel::MemoLines(""), QStringList{});
    }

    void numberKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("control");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("action");
        // Digits pass, letters and blanks drop; from column 11 on, any key gets a line break
        // first.
        QTest::newRow("digit") << int(Qt::Key_5) << "5" << false << 3 << int(TKey::Pass);
        QTest::newRow("letter") << int(Qt::Key_A) << "a" << false << 3 << int(TKey::Drop);
        QTest::newRow("blank") << int(Qt::Key_Space) << " " << false << 0 << int(TKey::Drop);
        QTest::newRow("digit at column 11") << int(Qt::Key_1) << "1" << false << 11 << int(TKey::BreakThenPass);
        QTest::newRow("letter at column 12") << int(Qt::Key_A) << "a" << false << 12 << int(TKey::BreakThenPass);
        // Editing and caret keys pass; with Control, paste passes but select-all is dropped.
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << false << 11 << int(TKey::Pass);
        QTest::newRow("enter") << int(Qt::Key_Return) << "\r" << false << 4 << int(TKey::Pass);
        QTest::newRow("paste") << int(Qt::Key_V) << "\x16" << true << 3 << int(TKey::Pass);
        QTest::newRow("select all") << int(Qt::Key_A) << "\x01" << true << 3 << int(TKey::Drop);
        QTest::newRow("caret left") << int(Qt::Key_Left) << "" << false << 11 << int(TKey::Pass);
    }
    void numberKey()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, control);
        QFETCH(int, column);
        QFETCH(int, action);
        QCOMPARE(int(TSmsWindowModel::NumberKey(key, text, control, column)), action);
    }

    // The hint after a send, decided by the balance read before it.
    void sendReport_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("hint");
        // FailedBalance gives the account hint whatever the result; a zero balance gives the
        // no-balance hint.
        QTest::newRow("account refused") << TSmsWindowModel::FailedBalance << "100\r\n1,13800000001"
                                         << QStringList{"帐号或密码错误，无法发送短信。"};
        QTest::newRow("no balance") << 0.0 << "100" << QStringList{"余额不足，无法发送短信。"};
        // A result starting with 999 asks for a new send.
        QTest::newRow("999") << 10.0 << "999\r\nx" << QStringList{"发送失败，请重新发送。"};
        QTest::newRow("sent and failed")
            << 10.0 << "100\r\n7,13800000001\r\n#\r\n号码无效,13800000009\r\n#号码无效\r\n7,13800000008\r\n#号码无效"
            << QStringList{"发送结束。", "已经发送:2", "重复未发送:1", "发送失败:1", "号码无效", ""};
    }
    void sendReport()
    {
        QFETCH(double, balance);
        QFETCH(QString, result);
        QFETCH(QStringList, hint);
        QCOMPARE(TSmsWindowModel::SendReport(balance, result, 2, 1, 1), hint);
    }

    void send_data() { TestDb::AddEngineRows(); }
    // Three customers, one of whose numbers the gateway refuses: the two sent leave
    // the memo, the refused one stays; each row is on its customer.
    void send()
    {
        QSqlDatabase db = fixture();
        TFakeSmsService service(FGateway, kDigest);
        TSmsWindowModel model(db, "manager");
        // The client takes the stored digest as its password.
        QCOMPARE(model.Client()->Password, kDigest);
        for (int i = 1; i <= 3; ++i)
            model.AddNumbers(Rows(db, QString("select cm_tel from cm where cm_id='00101010100%1'").arg(i)).value(0),
                             idOf(db, i));
        const TSmsWindowModel::TBalance balance = model.RefreshBalance("gw", kDigest);
        QVERIFY(balance.Ok);
        QCOMPARE(balance.Label, QStringLiteral("当前可发送条数：1000"));
        const TSmsWindowModel::TSendOutcome out =
            model.Send("13800000001\n13800000002\n13800000009\n", "会员日 8折 & 积分#2", "gw", kDigest, "10.0.0.2", "manager");
        QVERIFY2(out.Error.isEmpty(), qPrintable(out.Error));
        QVERIFY(out.Reported);
        // Only the refused number stays in the memo; the two that were sent leave it.
        QCOMPARE(out.Remaining, QStringList{"13800000009"});
        QCOMPARE(out.Hint, (QStringList{"发送结束。", "已经发送:2", "发送失败:1", "号码无效", ""}));
        QCOMPARE(service.Messages, QStringList{"会员日 8折 & 积分#2"});
        // Each row carries its customer; the refused number has state -1.
        QCOMPARE(Rows(db, "select smsmobile, fcm_id, smsusername, smsstate from smsinfo order by smsmobile"),
                 (QStringList{"13800000001|001010101001|客户1|0", "13800000002|001010101002|客户2|0",
                              "13800000009|001010101003|客户3|-1"}));
        // Of the two sent, the service reports one delivered and one still in transit.
        QCOMPARE(model.DownloadReports(), (QStringList{"发送状态下载成功。", "  发送成功:1", "  正在转发:1"}));
        QCOMPARE(model.DownloadReplies(), (QStringList{"回复下载成功。", "  收到回复:1"}));

        // the report page's states
        const QList<std::pair<int, QStringList>> states{
            {0, {"13800000001", "13800000002", "13800000009"}}, {2, {"13800000002"}}, {3, {"13800000009"}}, {4, {"13800000001"}}};
        for (const auto& [state, mobiles] : states)
            QCOMPARE(Rows(db, "select 发送号码 from (" + TSmsWindowModel::ReportSql(QString(), state) + ") r order by 1"),
                     mobiles);
        // section('|', 1) drops the first column, leaving mobile, name and reply text.
        QCOMPARE(Rows(db, TSmsWindowModel::ReplySql("smsmobile LIKE '%0001%'")).value(0).section('|', 1),
                 QStringLiteral("13800000001|客户1|好的"));
    }

    void sendWithoutAccount()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase("sqlite"));
        TSmsWindowModel model(db, "manager");
        // An empty user and password report NoAccount for both send and balance.
        QVERIFY(model.Send("13800000001", "hi", "", "", "", "manager").NoAccount);
        QVERIFY(model.RefreshBalance("", "").NoAccount);
        const TSmsWindowModel::TSendOutcome empty = model.Send("13800000001", "", "gw", kDigest, "", "manager");
        QCOMPARE(empty.Error, QStringLiteral("发送消息不能为空"));
        // An empty message fails and leaves the numbers in the memo.
        QCOMPARE(empty.Remaining, QStringList{"13800000001"});
    }

    // Cancel during a send: the batch under way ends, later batches are not sent.
    void cancel()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase("sqlite"));
        Exec(db, "update t_parameter set smsuser='gw', smspass='" + kDigest + "'");
        TFakeSmsService service(FGateway, kDigest);
        FGateway->Requests.clear();
        TSMSClient client(db, "manager");
        QStringList numbers;
        for (int i = 0; i < 120; ++i)
            numbers << QString::number(13800000100LL + i * 10);
        client.OnProgress = [](TSMSBaseClass* c, const QString&, int first) {
            // The callback for the batch starting at 50 cancels before its request is made, so
            // only the first batch reaches the gateway.
            if (first == 50)
                c->Cancel();
        };
        client.Send("", "", "", "hi", numbers.join(','), "", "manager");
        QVERIFY(client.Cancelled());
        QCOMPARE(FGateway->Requests.size(), 1);
        QCOMPARE(client.SentList().size(), 50);
        // the next send starts afresh
        client.OnProgress = nullptr;
        // Send clears the cancel flag, so this single number goes out.
        client.Send("", "", "", "hi again", "13800000001", "", "manager");
        QVERIFY(!client.Cancelled());
        QCOMPARE(client.SentList(), QStringList{"13800000001"});
    }

    void storedPassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // A clear password becomes its digest; a digest is kept as is; empty stays empty.
        QTest::newRow("clear") << "gwsecret" << kDigest;
        QTest::newRow("digest kept") << kDigest << kDigest;
        QTest::newRow("empty") << "" << "";
    }
    void storedPassword()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(SmsAccount::StoredPassword(typed), stored);
    }

    void account_data() { TestDb::AddEngineRows(); }
    // The account is saved as a digest; a clear password of an older version is read
    // once and replaced by its digest.
    void account()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        // Stores the clear password, as found from an older version.
        Exec(db, "update t_parameter set smsuser='gw', smspass='gwsecret'");
        TFakeSmsService service(FGateway, kDigest);
        TSMSClient client(db, "manager");
        QCOMPARE(client.Password, kDigest);
        // Constructing the client replaced the clear password in t_parameter with its digest.
        QCOMPARE(Rows(db, "select smsuser, smspass from t_parameter"), QStringList{"gw|" + kDigest});

        TSmsWindowModel model(db, "manager");
        TSmsWindowModel::TBalance balance;
        // Activate saves host, user and digest and reads the balance of 1000.
        QVERIFY(model.Activate("http://operator/", "gw", "gwsecret", &balance));
        QCOMPARE(Rows(db, "select smshost, smsuser, smspass from t_parameter"),
                 QStringList{"http://operator/|gw|" + kDigest});
        QCOMPARE(model.Balance(), 1000.0);
        // A wrong password fails, sets FailedBalance, and is not written to t_parameter in any
        // form.
        QVERIFY(!model.Activate("http://operator/", "gw", "wrong", &balance));
        QCOMPARE(balance.Label, QStringLiteral("帐号或密码错误，\r\n无法获取可发送条数"));
        QCOMPARE(model.Balance(), TSmsWindowModel::FailedBalance);
        QCOMPARE(Rows(db, "select count(*) from t_parameter where smspass like '%wrong%'"), QStringList{"0"});
    }

    void stateConditions()
    {
        QCOMPARE(TSmsWindowModel::StateItems().size(), 6);
        // Filter index 1 covers states 1, 3 and 4; index 5 matches state -2.
        QCOMPARE(TSmsWindowModel::StateCondition(1), QStringLiteral(" and SmsState in (1,3,4)"));
        QCOMPARE(TSmsWindowModel::StateCondition(5), QStringLiteral(" and SmsState =-2"));
        QCOMPARE(TSmsWindowModel::ReportCountText(3, "发送成功"), QStringLiteral("有3条 发送成功 记录。"));
        // The reply panel defaults to the day before the given date through that date, with an
        // empty mobile.
        const TSmsWindowModel::TPanelSetup reply = TSmsWindowModel::PanelSetup(true, QDate(2026, 3, 1));
        QCOMPARE(reply.Values, (QStringList{"2026-02-28", "2026-03-01", ""}));
        QCOMPARE(reply.DisplayNames, (QStringList{"回复时间从", "到", "回复手机"}));
    }
};

QTEST_GUILESS_MAIN(TestSmsWindowModel)
#include "tst_smswindowmodel.moc"
