/*
 * Runs norvale-cli mail through TestDb::RunCli and checks its usage errors and real sends. Each
 * usage row expects exit code 2 and its own message on stderr. The send test seeds two customers,
 * starts smtp_sink.py as a local SMTP server and saves settings with the password read from stdin.
 * It then checks that sending is refused without TLS until the plain login is chosen, that a
 * filtered send and a typed send each deliver one mail, and that only the customer's mail records
 * a follow-up.
 */
#include <QtTest>

#include "CliMailCommand.h"
#include "MailTestSupport.h"
#include "TestCli.h"
#include "TestDb.h"

#include "admin/CliRunner.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "messaging/MailSender.h"

#include <QBuffer>
#include <QSqlError>
#include <QSqlQuery>

namespace {

using TResult = TestDb::TCliResult;

TResult cli(const TConnectionParams& params, const QStringList& command, const QByteArray& input = QByteArray())
{
    // Every call runs the mail command as manager with password secret, feeding input on stdin
    // when given.
    return TestDb::RunCli(params, QStringList{"mail"} + command, "manager", "secret", input);
}

}  // namespace

// `norvale-cli mail`: the settings of this machine, and sending to addresses and to the
// customers of a filter through an aiosmtpd server, with the follow-ups it records.
class TestCliMail : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        // Registers the mail command before any test runs it.
        TCliMailCommand::Register();
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("no action") << QStringList{} << "请给出 settings 或 send 之一。";
        QTest::newRow("no subject") << QStringList{"send", "--to", "a@x.com", "--text", "t"}
                                    << "请用 --subject 给出主题。";
        QTest::newRow("text and html") << QStringList{"send", "--subject", "s", "--to", "a@x.com", "--text", "t",
                                                      "--html", "x.html"}
                                       << "请用 --text 给出内容，或用 --html 给出网页文件（二者选一）。";
        QTest::newRow("no recipients") << QStringList{"send", "--subject", "s", "--text", "t"}
                                       << "请用 --to 给出地址，或用 --field 筛选客户（二者选一）。";
        QTest::newRow("missing page") << QStringList{"send", "--subject", "s", "--to", "a@x.com", "--html", "/nonexistent.html"}
                                      << "文件 /nonexistent.html 不存在。";
        QTest::newRow("settings without mailbox") << QStringList{"settings", "--server", "h"}
                                                  << "邮件服务器和邮箱帐号不能为空。";
        QTest::newRow("settings with unknown encryption") << QStringList{"settings", "--server", "h", "--tls", "4"}
                                                          << "--tls 只能是 0、1、2 或 3。";
    }
    void usage()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, message);
        // Removing the secret file keeps a password saved by an earlier row from affecting this
        // one.
        QFile::remove(TMailSettings::SecretFile());
        const TResult r = cli(TestDb::InstalledDatabase(QStringLiteral("sqlite")), command);
        // Code 2 is the exit code every usage row expects.
        QCOMPARE(r.Code, 2);
        QVERIFY2(r.Err.contains(message), qPrintable(r.Err));
    }

    void send_data() { TestDb::AddEngineRows(); }
    void send()
    {
        if (!MailTestSupport::HasAiosmtpd())
            QSKIP("python3-aiosmtpd is not installed: no SMTP server to send to");
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        {
            QSqlDatabase db = TestDb::Connect(params);
            QSqlQuery q(db);
            QVERIFY2(q.exec("insert into cm (cm_areaname, cm_id, cm_name, cm_email, fdelete) values "
                            "('0.001', '0010101010001', '张三', 'zhang@example.com', 0)"),
                     qPrintable(q.lastError().text()));
            QVERIFY(q.exec("insert into cm (cm_areaname, cm_id, cm_name, cm_email, fdelete) values "
                           "('0.001', '0010101010002', '李四', 'li@example.com', 0)"));
        }
        QTemporaryDir inbox;
        QVERIFY(inbox.isValid());
        QProcess server;
        // smtp_sink.py writes each arriving message to the inbox as N.eml and prints its port as
        // its first line; that port is passed to settings below.
        server.start(MailTestSupport::Python(), {MailTestSupport::Script(QStringLiteral("smtp_sink.py")), inbox.path()});
        QVERIFY(server.waitForReadyRead(30000));
        const QString port = QString::fromLatin1(server.readLine().trimmed());
        // Stops the server when the test ends, on failure too: closing its stdin lets it finish,
        // and it is killed after ten seconds.
        auto stop = qScopeGuard([&server] {
            server.closeWriteChannel();
            if (!server.waitForFinished(10000))
                server.kill();
        });

        QFile::remove(TMailSettings::SecretFile());
        TResult r = cli(params,
                        {"settings", "--server", "127.0.0.1", "--port", port, "--tls", "0", "--from", "shop@example.com", "--sender",
                         "星岚", "--not-send", "blocked@example.com", "--password-stdin"},
                        "s3cret\n");
        QVERIFY2(r.Code == 0, qPrintable(r.Err + r.Out));
        QCOMPARE(r.Out, QStringLiteral("设置保存成功。\n"));
        if (QFile::exists(TMailSettings::SecretFile()))
            QVERIFY(r.Err.contains(TMailSettings::SecretFile()));  // no keyring: where the password went
        QCOMPARE(TMailSettings::ReadSecret(), QStringLiteral("s3cret"));
        // The test's server offers no STARTTLS: the password is not sent in clear.
        r = cli(params, {"send", "--subject", "s", "--text", "t", "--to", "typed@example.com"});
        // The refused send exits with 1, NoTlsText may appear on either stream, and no message
        // reaches the inbox.
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Out.contains(TMailSettings::NoTlsText()) || r.Err.contains(TMailSettings::NoTlsText()),
                 qPrintable(r.Err + r.Out));
        QVERIFY(!QFileInfo::exists(inbox.filePath(QStringLiteral("0.eml"))));
        // ... unless the shop chooses the plain login, which is warned about.
        r = cli(params, {"settings", "--tls", "3"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err + r.Out));
        // The warning about the clear-text login goes to stderr while the exit code stays 0.
        QVERIFY(r.Err.contains(QStringLiteral("明文")));

        // The filter cm_name = 张三 selects only the first customer, so one mail is sent.
        r = cli(params, {"send", "--subject", "生日快乐", "--text", "祝您生日快乐", "--field", "cm_name", "--value", "张三"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err + r.Out));
        QCOMPARE(r.Out, QStringLiteral("成功发送1封邮件，有0封邮件不能发送。\n"));
        r = cli(params, {"send", "--subject", "s", "--text", "t", "--to", "typed@example.com", "--to", "BLOCKED@example.com"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err + r.Out));
        QCOMPARE(r.Out, QStringLiteral("成功发送1封邮件，有0封邮件不能发送。\n"));

        // One follow-up, for the customer; typed addresses belong to no customer.
        QCOMPARE(TestDb::PairRows(params, "select fcm_id, fempname from follow where fbyway='邮件'"),
                 QStringList{"0010101010001|星岚"});
        // The sink numbers messages from 0 in arrival order, so 0.eml is the customer's mail and
        // 1.eml the typed one; both are read back through Python's email package.
        const QJsonArray arrived = MailTestSupport::Summaries(
            {inbox.filePath(QStringLiteral("0.eml")), inbox.filePath(QStringLiteral("1.eml"))});
        QCOMPARE(arrived.size(), 2);
        const QJsonObject first = arrived.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("to")).toString(), QStringLiteral("zhang@example.com"));
        QCOMPARE(first.value(QStringLiteral("subject")).toString(), QStringLiteral("生日快乐"));
        // The plain body is the text, then the sender name 星岚 on a line indented by two tabs, then
        // a further line with the same indent.
        QVERIFY(first.value(QStringLiteral("plain")).toString().startsWith(QStringLiteral("祝您生日快乐\n\t\t星岚\n\t\t")));
        QCOMPARE(arrived.at(1).toObject().value(QStringLiteral("to")).toString(), QStringLiteral("typed@example.com"));
    }
};

QTEST_GUILESS_MAIN(TestCliMail)
#include "tst_climail.moc"
