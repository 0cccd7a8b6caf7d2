/*
 * Runs TSMSClient end to end against a TFakeGateway HTTP stub and an installed test database,
 * checking what reaches the gateway, what comes back, and which rows land in smsinfo. initTestCase
 * points the client's settings file at the stub and sends the daily log to a temporary file.
 * cleanupTestCase then scans that log for pieces of the password, so it relies on the slots before
 * it having logged. Most slots seed a database with fixture(), install a handler that fixes the
 * gateway's answer, send, and compare rows read through Rows, whose expected values join columns
 * with '|'. FGateway is shared by all slots, so slots that count its Requests or Agents clear them
 * first.
 */
#include <QtTest>

#include "FakeGateway.h"
#include "SmsTestSql.h"
#include "TestDb.h"

#include "core/IniFile.h"
#include "core/Log.h"
#include "messaging/SMSClient.h"
#include "messaging/SmsHttp.h"

namespace {

// Account password that fixture() writes into t_parameter; the client must pass it unchanged as
// the Password query item, and neither its first nor its last eight characters may appear in the
// log.
const QString kPass = QStringLiteral("5f4dcc3b5aa765d61d8327deb882cf99");

using SmsTestSql::Exec;
using SmsTestSql::Rows;

}  // namespace

// The SMS client against a gateway in the test: sends in batches, records outcomes,
// reports and replies in smsinfo on both engines, and never logs the password.
class TestSmsClient : public QObject {
    Q_OBJECT

    TFakeGateway* FGateway = nullptr;
    // Path of the daily log file set in initTestCase and read back in cleanupTestCase.
    QString FLog;

    // Opens the installed database of TestDb::CurrentEngine() and seeds two customers. The first
    // has a mobile in cm_tel; the second has only a landline, and its family member holds the
    // second mobile, so send can check that the member's name is recorded.
    QSqlDatabase fixture()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        Exec(db, "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values "
                 "('0.001', '0010101010001', '张三', '13800000001', 0)");
        Exec(db, "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values "
                 "('0.001', '0010101010002', '李四', '010-1', 0)");
        Exec(db, "insert into t_familymember (fcm_areaname, fcm_id, fname, fmobile) values "
                 "('0.001', '0010101010002', '李小四', '13800000002')");
        // Sets the gateway account every client built afterwards reads from t_parameter.
        Exec(db, "update t_parameter set smsuser='gw', smspass='" + kPass + "'");
        return db;
    }
    // Returns the cm.id of a customer code; on no matching row, value(0) is an empty string and
    // toInt() gives 0.
    int idOf(QSqlDatabase db, const QString& code)
    {
        return Rows(db, "select id from cm where cm_id='" + code + "'").value(0).toInt();
    }

private slots:
    void initTestCase()
    {
        // Isolates the home directory before any settings are read, so the ini file written below
        // belongs to this run alone.
        TestDb::IsolateHome();
        FLog = TestDb::TempDir() + "/sms.log";
        Log::SetDailyLogFile(FLog);
        FGateway = new TFakeGateway;
        // Every TSMSClient built later reads BaseAddress and TimeoutSeconds from this file, so all
        // of them target the stub with a two-second limit.
        TIniFile ini(TSMSBaseClass::SettingsFile());
        QVERIFY(ini.WriteString("SETUP", "BaseAddress", FGateway->Base()));
        QVERIFY(ini.WriteInteger("SETUP", "TimeoutSeconds", 2));
    }
    void cleanupTestCase()
    {
        // no log line carries the password or any part of it
        QFile f(FLog);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        // An empty log would pass both password checks without proving anything, so some logging
        // must have happened.
        QVERIFY(!log.isEmpty());
        // Both ends are checked so that a copy that is masked or cut on only one side would still
        // fail.
        QVERIFY2(!log.contains(kPass.left(8)), qPrintable(log));
        QVERIFY(!log.contains(kPass.right(8)));
        delete FGateway;
    }

    // Adds the engine rows so the slot runs once for each engine that fixture() opens.
    void send_data() { TestDb::AddEngineRows(); }
    // One line per number: every number recorded as in transit, on its customer; a
    // number of a family member carries the member's name; an unknown number the
    // placeholder customer.
    void send()
    {
        QSqlDatabase db = fixture();
        FGateway->SetHandler([](const QUrl&) {
            // After code 100 comes one "seq,mobile" line per number, then a '#' summary; 901 to
            // 903 become the seqno of each row.
            return TFakeGateway::TAnswer{200, "100\r\n901,13800000001\r\n902,13800000002\r\n903,13900000003\r\n#已经发送:3"};
        });
        FGateway->Requests.clear();
        FGateway->Agents.clear();
        TSMSClient client(db, "manager");
        QVERIFY(client.PlaceholderId() > 0);
        // 999999 matches no cm row, so the third number falls to the placeholder customer and is
        // stored with empty fcm_id and name.
        const QString ids = QString("%1,%2,%3").arg(idOf(db, "0010101010001")).arg(idOf(db, "0010101010002")).arg(999999);
        // '&', '#' and '%' would break or cut the query if sent unencoded; the check of Messages
        // below proves they arrive exactly.
        const QString text = "张三&李四 #1 100%好";
        const QString result = client.Send("", "", ids, text, "13800000001,13800000002,13900000003", "10.0.0.1", "manager");
        QVERIFY2(result.startsWith("100"), qPrintable(result));
        QCOMPARE(client.SentList().size(), 3);
        QCOMPARE(FGateway->Requests.size(), 1);
        // Exactly one request was made for the three numbers, with this user agent.
        QCOMPARE(FGateway->Agents.value(0), QByteArray("Quillon_App"));
        const QUrlQuery q(FGateway->Requests.first());
        QCOMPARE(q.queryItemValue("Messages", QUrl::FullyDecoded), text);
        QCOMPARE(q.queryItemValue("Action"), QStringLiteral("send"));
        QCOMPARE(q.queryItemValue("Password"), kPass);
        QCOMPARE(q.queryItemValue("CurrentUser"), QStringLiteral("manager"));
        // State 0 with the in-transit text is what a seq line records; sendcount 1 and smssender
        // come from this single send by manager.
        QCOMPARE(Rows(db, "select smsmobile, fcm_id, smsusername, smsstate, seqno, smsresult, smstype, sendcount, smssender "
                          "from smsinfo order by smsmobile"),
                 (QStringList{"13800000001|0010101010001|张三|0|901|发送成功:正在转发|软件发送|1|manager",
                              "13800000002|0010101010002|李小四|0|902|发送成功:正在转发|软件发送|1|manager",
                              "13900000003|||0|903|发送成功:正在转发|软件发送|1|manager"}));
        // the placeholder is made once
        TSMSClient again(db, "manager");
        // A second client finds the existing placeholder instead of inserting another, and the
        // next check confirms one cm row with an empty cm_id.
        QCOMPARE(again.PlaceholderId(), client.PlaceholderId());
        QCOMPARE(Rows(db, "select cm_name from cm where cm_id=''"), QStringList{TSMSClient::PlaceholderName()});
    }

    void partialAnswers_data() { TestDb::AddEngineRows(); }
    // Two lines for five numbers: numbers three to five take the second line; an answer
    // cut off after those lines is read as far as it came.
    void partialAnswers()
    {
        QSqlDatabase db = fixture();
        // Per the comment above, status -1 makes the stub break off after these lines; two
        // sequence lines cover five numbers.
        FGateway->SetHandler([](const QUrl&) { return TFakeGateway::TAnswer{-1, "100\r\n11\r\n12\r\n"}; });
        TSMSClient client(db, "manager");
        const QString result =
            client.Send("", "", "", "hi", "13800000005,13800000004,13800000003,13800000002,13800000001", "", "manager");
        QVERIFY2(result.startsWith("100"), qPrintable(result));
        // Numbers are lined up in sorted order, so 13800000001 takes the first line (11) and the
        // other four all take the last one (12).
        QCOMPARE(Rows(db, "select smsmobile, seqno from smsinfo order by smsmobile"),
                 (QStringList{"13800000001|11", "13800000002|12", "13800000003|12", "13800000004|12", "13800000005|12"}));
    }

    void errorPage_data() { TestDb::AddEngineRows(); }
    // An error page refuses the whole batch: one row, every number failed, code 995.
    void errorPage()
    {
        QSqlDatabase db = fixture();
        FGateway->SetHandler([](const QUrl&) {
            // The h1 text of the page becomes the error text that follows 995 in the result.
            return TFakeGateway::TAnswer{500, "<html><body><h1>帐号被锁定</h1></body></html>"};
        });
        TSMSClient client(db, "manager");
        QStringList numbers;
        // Seven numbers, 13800000010 to 13800000016.
        for (int i = 0; i < 7; ++i)
            numbers << QString::number(13800000010LL + i);
        const QString result = client.Send("", "", "", "hi", numbers.join(','), "", "manager");
        QVERIFY2(result.startsWith("995"), qPrintable(result));
        QVERIFY(result.endsWith("#帐号被锁定"));
        QCOMPARE(client.FailedList(), numbers);
        // A refused batch leaves one summary row: the first number plus a count of seven, state
        // -1, seqno 0.
        QCOMPARE(Rows(db, "select smsmobile, smsresult, smsstate, seqno from smsinfo"),
                 QStringList{"13800000010等7个手机|发送失败:帐号被锁定|-1|0"});
    }

    // Results of a send that records nothing or stops early.
    void sendResults_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("message");
        // -2 does not reach the stub: the slot points the client at port 1, where nothing listens.
        QTest::addColumn<int>("status");  // the gateway's answer; -2: nobody listens
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");
        // Without a sender the send stops before any request; likewise an empty message.
        QTest::newRow("not logged in") << "" << "13800000001" << "hi" << 200 << "" << "" << "请先登录系统" << 0;
        QTest::newRow("empty message") << "manager" << "13800000001" << "" << 200 << "" << "" << "发送消息不能为空" << 0;
        // Spaces split the text into three pieces, none a mobile, so nothing is sent yet the
        // result is still "100".
        QTest::newRow("no mobile among three groups") << "manager" << "139 1234 5678" << "hi" << 200 << "" << "100" << "" << 0;
        QTest::newRow("gateway unreachable") << "manager" << "13800000001" << "hi" << -2 << "" << "995" << "" << 0;
        // A text line with no mobile after 100 fails the batch; the send stops after that first
        // request.
        QTest::newRow("sensitive word stops at the first batch")
            << "manager" << "13800000001" << "hi" << 200 << "100\n含有敏感词" << "\r\n发送失败:含有敏感词,13800000001\r\n#含有敏感词"
            << "" << 1;
    }
    void sendResults()
    {
        QFETCH(QString, sender);
        QFETCH(QString, numbers);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, result);
        QFETCH(QString, error);
        QFETCH(int, requests);
        // Uses SQLite only; these cases do not depend on the engine.
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase("sqlite"));
        FGateway->Requests.clear();
        // Captures status and body by value, so the handler does not refer to this slot's locals.
        FGateway->SetHandler([status, body](const QUrl&) { return TFakeGateway::TAnswer{status, body.toUtf8()}; });
        TSMSClient client(db, "manager");
        if (status == -2)
            client.BaseAddress = "http://127.0.0.1:1/";
        QString e;
        QCOMPARE(client.Send("", "", "", message, numbers, "", sender, &e), result);
        QCOMPARE(e, error);
        QCOMPARE(FGateway->Requests.size(), requests);
        // An unreachable gateway must leave smsinfo untouched.
        if (status == -2)
            QCOMPARE(Rows(db, "select count(*) from smsinfo"), QStringList{"0"});
    }

    void batches_data() { TestDb::AddEngineRows(); }
    void batches()
    {
        QSqlDatabase db = fixture();
        QList<int> sizes;
        // Echoes one "7,mobile" line per number it receives and records each batch's size.
        FGateway->SetHandler([&sizes](const QUrl& url) {
            const QStringList mobiles = QUrlQuery(url).queryItemValue("Mobiles", QUrl::FullyDecoded).split(',');
            sizes << mobiles.size();
            QByteArray body = "100";
            for (const QString& m : mobiles)
                body += "\r\n7," + m.toUtf8();
            return TFakeGateway::TAnswer{200, body};
        });
        QStringList numbers;
        for (int i = 0; i < 120; ++i)
            numbers << QString::number(13800000000LL + i);
        TSMSClient client(db, "manager");
        QList<int> firsts;
        client.OnProgress = [&firsts](TSMSBaseClass*, const QString&, int first) { firsts << first; };
        client.Send("", "", "", "hi", numbers.join(','), "", "manager");
        // With 50 numbers per batch, 120 numbers give 50, 50 and 20.
        QCOMPARE(sizes, (QList<int>{50, 50, 20}));
        // OnProgress receives the index of the first number of each batch: 0, 50 and 100.
        QCOMPARE(firsts, (QList<int>{0, 50, 100}));
        QCOMPARE(Rows(db, "select count(*) from smsinfo where smsstate=0"), QStringList{"120"});
    }

    void reports_data() { TestDb::AddEngineRows(); }
    void reports()
    {
        QSqlDatabase db = fixture();
        FGateway->SetHandler([](const QUrl&) {
            // The send records seqno 1, 2 and 3 for the three numbers.
            return TFakeGateway::TAnswer{200, "100\n1,13800000001\n2,13800000002\n3,13800000003\n"};
        });
        TSMSClient client(db, "manager");
        client.Send("", "", "", "hi", "13800000001,13800000002,13800000003", "", "manager");
        // Only Action=report is answered, so AutoGetReport must ask for reports with that action.
        FGateway->SetHandler([](const QUrl& url) {
            if (QUrlQuery(url).queryItemValue("Action") != "report")
                return TFakeGateway::TAnswer{404, "no"};
            // Fields per line are seq, second, mobile, state, status and time: state 2 is
            // delivered, state 1 with status null stays in transit, state 3 fails with its status
            // text.
            return TFakeGateway::TAnswer{200, "100\n1,0,13800000001,2,DELIVRD,20260101100000\n"
                                              "2,0,13800000002,1,null,20260101100001\n"
                                              "3,0,13800000003,3,MK:0001,20260101100002\n"};
        });
        client.AutoGetReport();
        QCOMPARE(Rows(db, "select smsmobile, smsresult, smsstate from smsinfo order by smsmobile"),
                 (QStringList{"13800000001|发送成功:已被接收|2", "13800000002|发送成功:正在转发:正在转发|0",
                              "13800000003|发送失败:MK:0001|3"}));
        // Each report lands in exactly one list: delivered, failed, or (for the in-transit state
        // 1) duplicate.
        QCOMPARE(client.SentList(), QStringList{"13800000001"});
        QCOMPARE(client.FailedList(), QStringList{"13800000003"});
        QCOMPARE(client.DuplicateList(), QStringList{"13800000002"});
        // A row without a state yet takes its report too (each update is conditional on
        // the state it read, null included).
        QSqlQuery(db).exec("update smsinfo set smsstate=null, smsresult=null where smsmobile='13800000003'");
        // The row with null state and result is updated again, ending with the same failed result
        // and state 3.
        client.AutoGetReport();
        QCOMPARE(Rows(db, "select smsresult, smsstate from smsinfo where smsmobile='13800000003'"),
                 QStringList{"发送失败:MK:0001|3"});
    }

    void replies_data() { TestDb::AddEngineRows(); }
    // A reply is stored once, on the customer last written to; an unknown number's on
    // the placeholder.
    void replies()
    {
        QSqlDatabase db = fixture();
        FGateway->SetHandler([](const QUrl&) { return TFakeGateway::TAnswer{200, "100\n1,13800000001\n"}; });
        TSMSClient client(db, "manager");
        const int id = idOf(db, "0010101010001");
        // Sending with the customer's id ties the mobile to that customer, which the reply is
        // later stored on.
        client.Send("", "", QString::number(id), "hi", "13800000001", "", "manager");
        FGateway->SetHandler([](const QUrl&) {
            // The first reply's content contains a comma and must stay whole; the second has a
            // 14-digit time and an unknown number.
            return TFakeGateway::TAnswer{200, "100\n0,13800000001,2026-01-01 08:00:00,好的,谢谢\n"
                                              "0,13700000009,20260101080100,退订\n"};
        });
        client.GetReply();
        // Fetching twice must not store the same replies twice; the expected rows are one per
        // reply.
        client.GetReply();
        QCOMPARE(Rows(db, "select smsmobile, fcm_id, smsusername, smsback, smstype, smsresult from smsinfo "
                          "where smstype='用户回复' order by smsmobile"),
                 (QStringList{"13700000009|||退订|用户回复|回复成功", "13800000001|0010101010001|张三|好的,谢谢|用户回复|回复成功"}));
    }

    void balance_data() { TestDb::AddEngineRows(); }
    void balance()
    {
        QSqlDatabase db = fixture();
        TSMSClient client(db, "manager");
        FGateway->SetHandler([](const QUrl& url) {
            // Answers the count only on that page and only for UserCode gw; GetSendCount strips
            // the trailing CRLF.
            if (url.path().endsWith("getusersendcount.asp") && QUrlQuery(url).queryItemValue("UserCode") == "gw")
                return TFakeGateway::TAnswer{200, "1234\r\n"};
            return TFakeGateway::TAnswer{200, "error"};
        });
        QCOMPARE(client.GetSendCount(), QStringLiteral("1234"));
        FGateway->SetHandler([](const QUrl& url) {
            // Echoes the password after a blank; the result keeps just the text before it, and
            // cleanupTestCase checks the log as well.
            return TFakeGateway::TAnswer{200, "登录失败 " + QUrlQuery(url).queryItemValue("Password").toUtf8()};
        });
        QCOMPARE(client.GetSendCount(), QStringLiteral("登录失败"));
    }

    // A per-user account from the database routine on PostgreSQL.
    void accountOfUser()
    {
        if (!TestDb::Engines().contains("postgres"))
            QSKIP("no PostgreSQL");
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase("postgres"));
        // Returns a row only for login 'clerk', so clerk gets UserCode u_clerk and manager gets
        // none, leaving UserCode empty.
        Exec(db, "create function p_getsmsuser(login text) returns table (usercode text, password text) "
                 "language sql as $$ select 'u_' || login, 'pw' where login = 'clerk' $$");
        QCOMPARE(TSMSClient(db, "clerk").UserCode, QStringLiteral("u_clerk"));
        QCOMPARE(TSMSClient(db, "manager").UserCode, QString());
    }

    // A gateway that does not answer: the time limit, or a cancel, gives an empty response.
    void slowGateway()
    {
        // Status 0 with no body: per the comment above, the stub does not answer.
        FGateway->SetHandler([](const QUrl&) { return TFakeGateway::TAnswer{0, {}}; });
        TSmsHttp http;
        // A 300 ms limit makes Get return an empty string with LastError "timeout".
        http.SetTimeoutMs(300);
        QCOMPARE(http.Get(QUrl(FGateway->Base() + "x")), QString());
        QCOMPARE(http.LastError(), QStringLiteral("timeout"));
        http.SetTimeoutMs(60000);
        // With a 60 s limit, the timer fires while Get waits, so Cancel ends it early and
        // Cancelled() is set.
        QTimer::singleShot(50, &http, &TSmsHttp::Cancel);
        QCOMPARE(http.Get(QUrl(FGateway->Base() + "x")), QString());
        QVERIFY(http.Cancelled());
        // nothing listening
        TSmsHttp closed;
        // Nothing listens on port 1, so the error text is not empty.
        QCOMPARE(closed.Get(QUrl("http://127.0.0.1:1/")), QString());
        QVERIFY(!closed.LastError().isEmpty());
    }
};

// Runs without a GUI application; the moc include below is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestSmsClient)
#include "tst_smsclient.moc"
