/*
 * Runs the command-line sms subcommand end to end: each cli() call goes through TestDb::RunCli
 * against an installed database, and a fake HTTP gateway set up once in initTestCase answers the
 * balance, send, report and reply requests. The single data-driven test runs its steps in order
 * for each engine, because the reports and replies steps read and update the smsinfo rows that the
 * earlier sends wrote.
 */
#include <QtTest>

#include "CliSmsCommand.h"
#include "FakeGateway.h"
#include "TestCli.h"
#include "TestDb.h"

#include "admin/CliRunner.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "messaging/SMSBaseClass.h"

#include <QBuffer>
#include <QSqlError>
#include <QSqlQuery>

namespace {

using TResult = TestDb::TCliResult;

// Prepends "sms", so each step passes only the subcommand and its options.
TResult cli(const TConnectionParams& params, const QStringList& command)
{
    return TestDb::RunCli(params, QStringList{"sms"} + command);
}

}  // namespace

// `norvale-cli sms`: balance, sending to numbers and to the customers of a filter,
// reports and replies, through a gateway in the test.
class TestCliSms : public QObject {
    Q_OBJECT
    TFakeGateway* FGateway = nullptr;

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/cli.log");
        // Done once before any cli() call, so the runner can dispatch "sms".
        TCliSmsCommand::Register();
        FGateway = new TFakeGateway;
        // The handler chooses by path and by the Action query item; any other request gets a 404,
        // so a wrong URL shows up as a failed step.
        FGateway->SetHandler([](const QUrl& url) {
            const QUrlQuery q(url);
            if (url.path().endsWith("getusersendcount.asp"))
                return TFakeGateway::TAnswer{200, "88"};
            const QString action = q.queryItemValue("Action");
            // Echoes each number in Mobiles back with a sequence from 501 upward: Mobiles=a,b
            // gives 100, then 501,a and 502,b on separate lines.
            if (action == "send") {
                QByteArray body = "100";
                int seq = 500;
                for (const QString& m : q.queryItemValue("Mobiles", QUrl::FullyDecoded).split(','))
                    body += "\r\n" + QByteArray::number(++seq) + "," + m.toUtf8();
                return TFakeGateway::TAnswer{200, body};
            }
            // The one report line names 13800000001, so only that smsinfo row gets a new result
            // and state in the reports step.
            if (action == "report")
                return TFakeGateway::TAnswer{200, "100\n501,0,13800000001,2,DELIVRD,20260101100000\n"};
            if (action == "reply")
                return TFakeGateway::TAnswer{200, "100\n0,13800000001,20260101100000,收到\n"};
            return TFakeGateway::TAnswer{404, "<h1>not found</h1>"};
        });
        TIniFile ini(TSMSBaseClass::SettingsFile());
        // Writing the gateway's base address here sends every request the CLI makes to the handler
        // above.
        QVERIFY(ini.WriteString("SETUP", "BaseAddress", FGateway->Base()));
    }
    void cleanupTestCase() { delete FGateway; }

    void commands_data() { TestDb::AddEngineRows(); }
    void commands()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        {
            // The block keeps this connection to the inserts: two customers, only one of which
            // matches the filter used by the second send.
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            QVERIFY2(q.exec("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values "
                            "('0.001', '0010101010001', '张三', '13800000001', 0)"),
                     qPrintable(q.lastError().text()));
            QVERIFY(q.exec("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values "
                           "('0.001', '0010101010002', '李四', '13800000002', 0)"));
        }
        TResult r = cli(params, {"balance"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Out, QStringLiteral("88\n"));

        // The summary counts one success and no failure, so the three-digit "123" is dropped
        // before sending and not counted as failed.
        r = cli(params, {"send", "--to", "13900000009", "--to", "123", "--text", "生日快乐&#"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err + r.Out));
        QCOMPARE(r.Out, QStringLiteral("发送成功 1，发送失败 0，重复未发送 0\n"));

        // Selects customers whose cm_name is 张三; the rows checked next tie that number to its
        // cm_id, while the number given with --to keeps an empty fcm_id.
        r = cli(params, {"send", "--field", "cm_name", "--value", "张三", "--text", "hi"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err + r.Out));
        QCOMPARE(TestDb::PairRows(params, "select smsmobile, fcm_id from smsinfo order by smsmobile"),
                 (QStringList{"13800000001|0010101010001", "13900000009|"}));

        // Applies the fake report line to the matching row, which sets its result text and a state
        // of 2.
        r = cli(params, {"reports"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(TestDb::PairRows(params, "select smsresult, smsstate from smsinfo where smsmobile='13800000001'"),
                 QStringList{"发送成功:已被接收|2"});

        // The reply is stored as a row of type 用户回复, and its fcm_id is found from the sender's
        // number.
        r = cli(params, {"replies"});
        QCOMPARE(r.Code, 0);
        QCOMPARE(r.Out, QStringLiteral("回复 1 条\n"));
        QCOMPARE(TestDb::PairRows(params, "select smsback, fcm_id from smsinfo where smstype='用户回复'"),
                 QStringList{"收到|0010101010001"});

        // Exit code 2 both when send has no recipient option and for an unknown subcommand.
        r = cli(params, {"send", "--text", "x"});
        QCOMPARE(r.Code, 2);
        r = cli(params, {"unknown"});
        QCOMPARE(r.Code, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliSms)
#include "tst_clisms.moc"
