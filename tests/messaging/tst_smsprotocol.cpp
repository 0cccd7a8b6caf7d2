/*
 * Checks the SmsRules and SmsProtocol helpers without a database or network. Covered are number
 * kinds chosen by switch bits, number cleanup and sorting, batch splitting, segment counts and
 * time parsing. Also covered are request URLs with their masked log text, and the parsing of the
 * gateway's send, report and reply answers. Most checks are table-driven through _data slots;
 * batches, sendSummary, lineUp, dealReport and dealReply are single cases.
 */
#include <QtTest>

#include "messaging/SmsProtocol.h"
#include "messaging/SmsRules.h"

#include <QUrlQuery>

// The window-free rules of the SMS client: number kinds, batches, segments, the
// requests and every response form of the gateway.
class TestSmsProtocol : public QObject {
    Q_OBJECT

private slots:
    void numberKinds_data()
    {
        QTest::addColumn<QString>("number");
        // Bit mask, as the rows show: 2 lets group A mobiles through, 4 group B, 8 landlines; 14
        // is all three and 6 refuses landlines.
        QTest::addColumn<int>("switches");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("group A mobile, all") << "13912345678" << 14 << true;
        QTest::newRow("group A mobile, B only") << "13912345678" << 4 << false;
        QTest::newRow("133 is group B") << "13312345678" << 4 << true;
        QTest::newRow("133 not group A") << "13312345678" << 2 << false;
        QTest::newRow("156 is group B") << "15612345678" << 4 << true;
        QTest::newRow("153 is group B") << "15312345678" << 4 << true;
        QTest::newRow("158 is group A") << "15812345678" << 2 << true;
        // Ten digits fail even with every switch set, and so does an 11-digit number whose prefix
        // 12 is not above 13.
        QTest::newRow("10 digits") << "1391234567" << 14 << false;
        QTest::newRow("12 starts not above 13") << "12912345678" << 14 << false;
        // Landlines start with 0 and may have 11 or 12 digits.
        QTest::newRow("landline 11") << "01012345678" << 8 << true;
        QTest::newRow("landline 12") << "075512345678" << 8 << true;
        QTest::newRow("landline refused without switch") << "075512345678" << 6 << false;
    }
    void numberKinds()
    {
        QFETCH(QString, number);
        QFETCH(int, switches);
        QFETCH(bool, accepted);
        QCOMPARE(SmsRules::Accepted(number, switches), accepted);
    }

    void dealMobiles_data()
    {
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QStringList>("expected");
        // Spaces split the text into 3, 4 and 4 digits, none of them a mobile.
        QTest::newRow("three groups of digits are no mobiles") << "139 1234 5678" << QStringList{};
        // The output is sorted and a number given twice stays twice.
        QTest::newRow("sorted, twice stays twice")
            << "13912345678;13812345678,13912345678" << QStringList{"13812345678", "13912345678", "13912345678"};
        // CR, LF, a full-width digit and letters all split numbers; "123" is dropped while both
        // mobiles remain.
        QTest::newRow("separators of any kind") << "13812345678\r\n０13712345678 x 123"
                                                << QStringList{"13712345678", "13812345678"};
        // A short number that begins with 0 is kept as it stands.
        QTest::newRow("short numbers beginning 0 stay") << "0123,13812345678" << QStringList{"0123", "13812345678"};
    }
    void dealMobiles()
    {
        QFETCH(QString, numbers);
        QFETCH(QStringList, expected);
        QCOMPARE(SmsRules::DealMobiles(numbers, SmsRules::AcceptAll), expected);
    }

    void batches()
    {
        QStringList numbers;
        for (int i = 0; i < 120; ++i)
            numbers << QString::number(13800000000LL + i);
        const QList<QStringList> b = SmsRules::Batches(numbers, 50);
        QCOMPARE(b.size(), 3);
        QCOMPARE(b.at(0).size(), 50);
        QCOMPARE(b.at(1).size(), 50);
        QCOMPARE(b.at(2).size(), 20);
        // The third batch starts at index 100, so batching keeps the input order.
        QCOMPARE(b.at(2).first(), QStringLiteral("13800000100"));
    }

    void segments_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("segments");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("65") << 65 << 1;
        QTest::newRow("66") << 66 << 2;
        QTest::newRow("130") << 130 << 2;
        // 65 characters fit one segment here: 65 gives 1, 66 gives 2, 130 gives 2, 131 gives 3.
        QTest::newRow("131") << 131 << 3;
    }
    void segments()
    {
        QFETCH(int, length);
        QFETCH(int, segments);
        QCOMPARE(SmsRules::Segments(QString(length, QChar(0x4F60))), segments);
    }

    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // The fallback time is passed in, so rows that fail to parse have a fixed expected value.
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
        QTest::newRow("program format") << "2025-12-31 23:59:58" << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58));
        // Besides "yyyy-MM-dd HH:mm:ss", exactly 14 digits are read; 13 digits fall back to the
        // given time.
        QTest::newRow("14 digits") << "20251231235958" << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58));
        QTest::newRow("other gives now") << "yesterday" << now;
        QTest::newRow("13 digits gives now") << "2025123123595" << now;
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(SmsRules::ParseTime(text, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), expected);
    }

    // Every value arrives as written, whatever it holds.
    void requestEncoding_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("ampersand") << "A&B=C";
        QTest::newRow("hash") << "第#1号";
        QTest::newRow("percent and plus") << "100% + 5%20";
        QTest::newRow("chinese and blanks") << "您好 张三，生日快乐！";
        QTest::newRow("semicolon and quote") << "a;b'c\"d";
    }
    void requestEncoding()
    {
        QFETCH(QString, message);
        // Values hold '&', '#', '%', '+' and quotes; the path is GatewayPage appended to the base
        // address.
        const QUrl url = SmsProtocol::Request("https://gw.example:8443/", SmsProtocol::GatewayPage,
                                              {{"Action", "send"}, {"Password", "p&ss#"}, {"Messages", message}});
        QVERIFY(url.isValid());
        QCOMPARE(url.path(), QStringLiteral("/sms/SmsGateway/smsserver.asp"));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        const QByteArray wire = url.toEncoded();
        // An unencoded '#' would start a fragment; exactly two '&' means only the separators of
        // the three items remain raw.
        QVERIFY(!wire.contains('#'));
        QCOMPARE(wire.count('&'), 2);
        // the gateway decodes percent-encoded UTF-8
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("Messages", QUrl::FullyDecoded), message);
        QCOMPARE(query.queryItemValue("Password", QUrl::FullyDecoded), QStringLiteral("p&ss#"));
        // LogText replaces the password with *** so neither its raw nor its percent-encoded form
        // shows.
        const QString logged = SmsProtocol::LogText(url);
        QVERIFY(logged.contains("Password=***"));
        QVERIFY(!logged.contains("p%26ss"));
        QVERIFY(!logged.contains("p&ss"));
    }

    void dealSend_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<QStringList>("results");  // mobile|seq|text
        QTest::addColumn<QString>("error");
        // Each result reads mobile|seq|text; for a "seq,mobile" line the text is the sequence
        // number itself.
        QTest::newRow("empty") << "" << QStringList{} << "";
        QTest::newRow("success per number")
            << "100\r\n901,13800000001\r\n902,13800000002\r\n#已经发送:2\r\n"
            << QStringList{"13800000001|901|901", "13800000002|902|902"} << "";
        // The 300 code, the bare 995 and 100 lines and the blank line are skipped; only the
        // sequence line yields a result.
        QTest::newRow("300 with 995 and 100 lines skipped")
            << "300\n995\n100\n\n903,13800000003\n" << QStringList{"13800000003|903|903"} << "";
        // Lines without a comma keep their text, with an empty mobile and seq 0.
        QTest::newRow("text results without mobile")
            << "100\r\n重复未发送\r\n发送成功" << QStringList{"|0|重复未发送", "|0|发送成功"} << "";
        // For an HTML page the error joins the title and the h1 text.
        QTest::newRow("error page") << "<html><head><title>500</title></head><body><h1>服务器错误</h1></body></html>"
                                    << QStringList{} << "500服务器错误";
        QTest::newRow("negative code") << "-1 帐号错误" << QStringList{} << "-1 帐号错误";
        // A negative code keeps the whole line as the error; for a positive error code, the text
        // after the code.
        QTest::newRow("positive error code") << "101\r\n帐号或密码错误" << QStringList{} << "\r\n帐号或密码错误";
    }
    void dealSend()
    {
        QFETCH(QString, response);
        QFETCH(QStringList, results);
        QFETCH(QString, error);
        QString e;
        const TSendResults r = SmsProtocol::DealSend(response, &e);
        QStringList got;
        for (const TSendResult& x : r)
            got << x.Mobile + "|" + QString::number(x.SeqNo) + "|" + x.Text;
        QCOMPARE(got, results);
        QCOMPARE(e, error);
    }

    void sendSummary()
    {
        // Repeated '#' keys add up: sent 3 + 1 = 4.
        const auto s = SmsProtocol::SendSummary("100\n#已经发送:3\n#发送失败:2\n#重复未发送:1\n#已经发送:1");
        QCOMPARE(s.Sent, 4);
        QCOMPARE(s.Failed, 2);
        QCOMPARE(s.Duplicate, 1);
    }

    // Two results for five numbers: the rest take the last result.
    void lineUp()
    {
        // LineUp gives the results the numbers in order; numbers three to five copy the last
        // result, seq 12.
        TSendResults r{{"", 11, "11"}, {"", 12, "12"}};
        SmsProtocol::LineUp(&r, {"n1", "n2", "n3", "n4", "n5"});
        QCOMPARE(r.size(), 5);
        QCOMPARE(r.at(1).Mobile, QStringLiteral("n2"));
        QCOMPARE(r.at(4).Mobile, QStringLiteral("n5"));
        QCOMPARE(r.at(4).SeqNo, 12);
        QCOMPARE(r.at(3).Text, QStringLiteral("12"));
    }

    void dealReport()
    {
        QString e;
        // The '#' line is skipped; non-numeric fields read as 0 and the bad time becomes the given
        // fallback.
        const TReportResults r = SmsProtocol::DealReport(
            "100\r\n#comment\r\n901,7,13800000001,2,DELIVRD,20260101120000\r\nx,y,13800000002,z,null,bad\r\n", &e,
            QDateTime(QDate(2026, 2, 2), QTime(0, 0)));
        QCOMPARE(e, QString());
        QCOMPARE(r.size(), 2);
        QCOMPARE(r.at(0).SeqNo, 901);
        QCOMPARE(r.at(0).Second, 7);
        QCOMPARE(r.at(0).State, 2);
        QCOMPARE(r.at(0).Status, QStringLiteral("DELIVRD"));
        QCOMPARE(r.at(0).Time, QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
        QCOMPARE(r.at(1).SeqNo, 0);
        QCOMPARE(r.at(1).State, 0);
        QCOMPARE(r.at(1).Time, QDateTime(QDate(2026, 2, 2), QTime(0, 0)));
        // After code 102 the rest of the line is the error, and nothing is returned.
        QVERIFY(SmsProtocol::DealReport("102无权限", &e).isEmpty());
        QCOMPARE(e, QStringLiteral("无权限"));
    }

    void dealReply()
    {
        QString e;
        // Code 300 is accepted too; content after the third comma is joined back, commas included.
        const TReplyResults r = SmsProtocol::DealReply("300\n1,13800000001,2026-01-01 08:00:00,好的,谢谢\n", &e);
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.at(0).Mobile, QStringLiteral("13800000001"));
        QCOMPARE(r.at(0).Content, QStringLiteral("好的,谢谢"));
        QCOMPARE(r.at(0).Time, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
        // a partial answer: the first line alone
        QVERIFY(SmsProtocol::DealReply("100", &e).isEmpty());
        QCOMPARE(e, QString());
    }
};

// Runs without a GUI application; the moc include is needed for the Q_OBJECT class in this file.
QTEST_GUILESS_MAIN(TestSmsProtocol)
#include "tst_smsprotocol.moc"
