/*
 * Tests TMailSender: its pure helpers for grouping recipients into batches, filtering the
 * do-not-send list, building the plain body and the follow-up memo, and TMailSettings saving with
 * the password kept out of the INI. It also runs real sends. endToEnd and loginNeedsTls start
 * smtp_sink.py under Python, read the port it prints and send through TMailSender. They then check
 * the recipient and .eml files in the inbox folder and the follow rows left in the test database.
 * endToEnd and unreachable run once per engine row from TestDb::AddEngineRows, while loginNeedsTls
 * always uses sqlite.
 */
#include <QtTest>

#include "MailTestSupport.h"
#include "TestDb.h"

#include "core/IniFile.h"
#include "core/Paths.h"
#include "messaging/HtmlMailMaker.h"
#include "messaging/MailSender.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Returns the first column of every row as text; a failing query only logs a warning and yields an
// empty list, so the compare that follows shows the mismatch.
QStringList column(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    QStringList out;
    if (!q.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString address(int i)
{
    return QStringLiteral("member%1@example.com").arg(i, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Sending to many: batches of one main recipient and blind copies, the do-not-send list,
// and an aiosmtpd server that receives the mail (and refuses one address): what arrived,
// and follow-ups only for the recipients the server accepted, on both engines.
class TestMailSend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void batches_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("one") << 1 << "0";
        QTest::newRow("two") << 2 << "0|1";
        // Recipient 0 always goes alone and the rest go in groups of at most five: 7 gives 0, then
        // 1 to 5, then 6.
        QTest::newRow("six") << 6 << "0|1,2,3,4,5";
        QTest::newRow("seven") << 7 << "0|1,2,3,4,5|6";
        QTest::newRow("twelve") << 12 << "0|1,2,3,4,5|6,7,8,9,10|11";
    }
    void batches()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        QStringList got;
        // Each batch is a list of indexes into the recipients; indexes are joined with ',' and
        // batches with '|' for one string compare.
        for (const QList<int>& batch : TMailSender::Batches(count)) {
            QStringList ids;
            for (int i : batch)
                ids << QString::number(i);
            got << ids.join(QLatin1Char(','));
        }
        QCOMPARE(got.join(QLatin1Char('|')), expected);
    }

    void notSend()
    {
        const QList<TMailRecipient> given{TMailRecipient::FromRecord(QStringLiteral("张三|Zhang@Example.com|男|C1|0.001")),
                                          TMailRecipient::FromRecord(QStringLiteral("li@example.com")),
                                          TMailRecipient::FromRecord(QStringLiteral("王五||女|C3|0.001"))};
        // The list entry has a leading blank and a different case from the first record's address,
        // yet must still block it.
        const auto working = TMailSender::WithoutNotSend(given, {QStringLiteral(" zhang@example.COM")});
        QCOMPARE(working.size(), 1);  // the blocked one in another case, and the one without address
        QCOMPARE(working.at(0).Address, QStringLiteral("li@example.com"));
        // A typed address carries no customer number.
        QCOMPARE(working.at(0).CustomerId, QString());
        // The given list keeps its fields, since the filter returns a new list.
        QCOMPARE(given.at(0).CustomerId, QStringLiteral("C1"));
        QCOMPARE(given.at(0).Region, QStringLiteral("0.001"));
    }

    void plainBody()
    {
        const QDate day(2026, 3, 5);
        // With the flag set, the sender name and the date follow on lines of their own, each
        // indented by two tabs.
        QCOMPARE(TMailSender::PlainBody(QStringLiteral("您好"), QStringLiteral("星岚"), true, day),
                 QStringLiteral("您好\r\n\t\t星岚\r\n\t\t2026-03-05"));
        // A CR LF already ending the text is not doubled, and without the flag no date line is
        // added.
        QCOMPARE(TMailSender::PlainBody(QStringLiteral("您好\r\n"), QStringLiteral("星岚"), false, day),
                 QStringLiteral("您好\r\n\t\t星岚"));
        // The memo keeps the first 100 of the 120 characters, adds an ellipsis, then a line with
        // the attachment box text as given.
        QCOMPARE(TMailSender::FollowUpMemo(QString(120, QLatin1Char('x')), QStringLiteral("\"/a.pdf\"")),
                 QString(100, QLatin1Char('x')) + QStringLiteral("...\r\n附件：\"/a.pdf\""));
    }

    // The settings keep the password out of the INI, in an owner-only file.
    void settings()
    {
        TIniFile ini(Paths::IniFile());
        // A password is written into the INI first, so the test can see Save remove it.
        ini.WriteString(QStringLiteral("Email"), QStringLiteral("MailPass"), QStringLiteral("0A1B2C"));
        TMailSettings s;
        s.MailServer = QStringLiteral("smtp.example.com");
        s.MailPort = 587;
        s.MailUser = QStringLiteral("shop@example.com");
        s.MailSender = QStringLiteral("星岚");
        s.MailPass = QStringLiteral("p@ss 密码");
        s.NotSend = QStringList{QStringLiteral("a@x.com"), QStringLiteral("b@x.com")};
        QString notice;
        // The first Save may fill in a notice about where the password went.
        QVERIFY(s.Save(ini, &notice));
        QString again;
        QVERIFY(s.Save(ini, &again));
        QCOMPARE(again, QString());  // said once at most
        if (QFile::exists(TMailSettings::SecretFile())) {  // no keyring service here (as on CI)
            QVERIFY(notice.contains(TMailSettings::SecretFile()));
            // The 0x0FFF mask drops the owner flags (0x7000) and keeps the user, group and other
            // bits, so only read and write for the user may remain.
            QCOMPARE(QFile::permissions(TMailSettings::SecretFile()) & 0x0FFF,
                     QFile::ReadUser | QFile::WriteUser);  // rw for the user, nothing for group and others
        } else {
            QCOMPARE(notice, QString());
        }
        TIniFile reread(Paths::IniFile());
        QVERIFY(!reread.ValueExists(QStringLiteral("Email"), QStringLiteral("MailPass")));
        // The do-not-send list is stored joined by ';'.
        QCOMPARE(reread.ReadString(QStringLiteral("Email"), QStringLiteral("NotSend")), QStringLiteral("a@x.com;b@x.com"));
        const TMailSettings loaded = TMailSettings::Load(reread);
        QCOMPARE(loaded.MailPass, s.MailPass);
        QCOMPARE(loaded.MailPort, 587);
        // With no login name set, the login is the part of MailUser before '@'.
        QCOMPARE(loaded.LoginName(), QStringLiteral("shop"));
        QCOMPARE(loaded.NotSend, s.NotSend);
    }

    void endToEnd_data() { TestDb::AddEngineRows(); }
    void endToEnd()
    {
        if (!MailTestSupport::HasAiosmtpd())
            QSKIP("python3-aiosmtpd is not installed: no SMTP server to send to");
        // Each engine row opens its own freshly installed database.
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        QVERIFY(db.isOpen());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString inbox = dir.filePath(QStringLiteral("inbox"));
        QVERIFY(QDir().mkpath(inbox));

        // Thirteen customers; one is on the do-not-send list, the server refuses another.
        QList<TMailRecipient> recipients;
        // Each customer gets a cm row, so follow-ups can be recorded against its id, and a
        // matching record; ids run from M00 to M12.
        for (int i = 0; i < 13; ++i) {
            const QString id = QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0'));
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_email) values (?,?,?,?)"));
            q.addBindValue(QStringLiteral("0.001"));
            q.addBindValue(id);
            q.addBindValue(QStringLiteral("会员%1").arg(i));
            q.addBindValue(address(i));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            recipients << TMailRecipient::FromRecord(QStringLiteral("会员%1|%2|女|%3|0.001").arg(i).arg(address(i), id));
        }
        // Customer 4 goes on the do-not-send list, and the server is told to refuse customer 8's
        // address.
        const QString blocked = address(4);
        const QString refused = address(8);

        QProcess server;
        // The script gets the inbox folder and the address to refuse, and prints its port as its
        // first output line.
        server.start(MailTestSupport::Python(),
                     {MailTestSupport::Script(QStringLiteral("smtp_sink.py")), inbox, refused});
        // Waits up to 30 s for that port line.
        QVERIFY(server.waitForReadyRead(30000));
        const int port = server.readLine().trimmed().toInt();
        QVERIFY(port > 0);
        // Closes the server's input first, and kills the server only if it has not exited within
        // 10 s.
        auto stop = qScopeGuard([&server] {
            server.closeWriteChannel();
            if (!server.waitForFinished(10000))
                server.kill();
        });

        // A page with two pictures (one referenced twice) and an attachment.
        const QByteArray picture1(700, '\x89'), picture2(900, 'G');
        const QByteArray document("%PDF-1.4 price list");
        for (const auto& [name, data] : {std::pair{QStringLiteral("pics/logo.png"), picture1},
                                         std::pair{QStringLiteral("pics/cake one.gif"), picture2},
                                         std::pair{QStringLiteral("价目表.pdf"), document}}) {
            QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        const QString page = dir.filePath(QStringLiteral("greeting.html"));
        {
            QFile f(page);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // logo.png is referenced twice, once with a backslash, and the gif name holds %20, so
            // the page gives two ids with id 0 used twice.
            f.write(QStringLiteral("<html><body><p>亲爱的会员，祝您生日快乐！</p><img src=\"pics/logo.png\">"
                                   "<img src=\"pics/cake%20one.gif\"><img src=\"pics\\logo.png\"></body></html>")
                        .toUtf8());
        }

        TMailSettings settings;
        settings.MailServer = QStringLiteral("127.0.0.1");
        settings.MailPort = port;
        settings.MailUser = QStringLiteral("shop@example.com");
        settings.MailSender = QStringLiteral("星岚客服");
        // Upper-cased, so blocking has to ignore case.
        settings.NotSend = QStringList{blocked.toUpper()};
        TMailSender sender(db, settings);
        int progress = 0;
        // Only the latest done count is kept, and it should end at the number of working
        // recipients.
        sender.OnProgress = [&progress](int done, int) { progress = done; };
        TMailJob job;
        job.Subject = QStringLiteral("生日快乐");
        job.HtmlFile = page;
        // gone.doc does not exist; it gives a notice but does not stop the send.
        job.Attachments = QStringList{dir.filePath(QStringLiteral("价目表.pdf")), dir.filePath(QStringLiteral("gone.doc"))};
        job.Recipients = recipients;
        const TMailOutcome outcome = sender.Send(job);

        // Thirteen customers less the blocked one leave 12 working, 12 form 4 messages, and the
        // refused address leaves 11 sent and one failed.
        QCOMPARE(outcome.Working, 12);
        QCOMPARE(outcome.Messages, 4);
        QCOMPARE(outcome.Sent, 11);
        QCOMPARE(outcome.Failed, QStringList{refused});
        QCOMPARE(outcome.Notices, QStringList{QStringLiteral("文件") + dir.filePath(QStringLiteral("gone.doc"))
                                              + QStringLiteral("不存在。")});
        QCOMPARE(outcome.Summary(), QStringLiteral("成功发送11封邮件，有1封邮件不能发送。"));
        QCOMPARE(progress, 12);

        // Twelve working recipients: 0 alone, then 1–5, 6–10 and 11 (4 is blocked, so the
        // addresses are those of customers 0, 1–3 5 6, 7 8 9 10 11, 12).
        const QList<QStringList> envelopes{{address(0)},
                                           {address(1), address(2), address(3), address(5), address(6)},
                                           {address(7), address(9), address(10), address(11)},
                                           {address(12)}};
        QStringList files;
        for (int n = 0; n < 4; ++n) {
            // For message n the sink leaves n.rcpt with the envelope recipients one per line and
            // n.eml with the message; the third envelope lacks customer 8's refused address.
            QFile rcpt(inbox + QStringLiteral("/%1.rcpt").arg(n));
            QVERIFY(rcpt.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(rcpt.readAll()).split(QLatin1Char('\n')), envelopes.at(n));
            files << inbox + QStringLiteral("/%1.eml").arg(n);
        }
        // Only four messages arrived, so there is no fifth file.
        QVERIFY(!QFile::exists(inbox + QStringLiteral("/4.eml")));
        const QJsonArray arrived = MailTestSupport::Summaries(files);
        QCOMPARE(arrived.size(), 4);
        const QString id0 = THtmlMailMaker::IdPrefix() + QLatin1Char('0');
        const QString id1 = THtmlMailMaker::IdPrefix() + QLatin1Char('1');
        for (int n = 0; n < 4; ++n) {
            const QJsonObject m = arrived.at(n).toObject();
            QCOMPARE(m.value(QStringLiteral("subject")).toString(), QStringLiteral("生日快乐"));
            // The To header holds only the first address of the batch; the rest are blind copies,
            // and no Bcc header shows.
            QCOMPARE(m.value(QStringLiteral("to")).toString(), envelopes.at(n).first());
            QCOMPARE(m.value(QStringLiteral("bcc")).toBool(), false);
            QCOMPARE(m.value(QStringLiteral("defects")).toInt(), 0);
            const QString html = m.value(QStringLiteral("html")).toString();
            // The picture referenced twice keeps one id, so its cid appears twice and the other
            // picture's once.
            QCOMPARE(html.count(QStringLiteral("cid:") + id0), 2);
            QCOMPARE(html.count(QStringLiteral("cid:") + id1), 1);
            QVERIFY(m.value(QStringLiteral("plain")).toString().contains(QStringLiteral("祝您生日快乐")));
            const QJsonObject inlines = m.value(QStringLiteral("inline")).toObject();
            QCOMPARE(inlines.size(), 2);
            QCOMPARE(inlines.value(id0).toArray(), (QJsonArray{QStringLiteral("image/png"), md5(picture1)}));
            QCOMPARE(inlines.value(id1).toArray(), (QJsonArray{QStringLiteral("image/gif"), md5(picture2)}));
            // Only the existing attachment arrives, under its non-ASCII name.
            QCOMPARE(m.value(QStringLiteral("attachments")).toObject(),
                     (QJsonObject{{QStringLiteral("价目表.pdf"), md5(document)}}));
        }

        // Follow-ups for the eleven accepted, none for the blocked or the refused one.
        QStringList expected;
        for (int i = 0; i < 13; ++i)
            if (i != 4 && i != 8)
                expected << QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0'));
        // Only mail follow-ups are selected; the sorted ids skip M04 and M08.
        QCOMPARE(column(db, QStringLiteral("select fcm_id from follow where fbyway='邮件' order by fcm_id")), expected);
        // Every follow-up is recorded under the sender name from the settings.
        QCOMPARE(column(db, QStringLiteral("select distinct fempname from follow")), QStringList{settings.MailSender});
        const QStringList memos = column(db, QStringLiteral("select distinct fmemo from follow"));
        QCOMPARE(memos.size(), 1);
        // The memo is the page's visible text, then the attachment line.
        QVERIFY(memos.at(0).startsWith(QStringLiteral("亲爱的会员，祝您生日快乐！\r\n附件：")));
        // The region comes from the recipient records.
        QCOMPARE(column(db, QStringLiteral("select distinct fcm_areaname from follow")), QStringList{"0.001"});
    }

    // A server that cannot be reached: nothing is recorded, every recipient is failed.
    void unreachable_data() { TestDb::AddEngineRows(); }
    void unreachable()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        // A matching cm row exists, so only the failed connection keeps a follow-up from being
        // written.
        QVERIFY(q.exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_email) values ('0.001','U1','u@example.com')")));
        TMailSettings settings;
        settings.MailServer = QStringLiteral("127.0.0.1");
        settings.MailPort = 1;  // nobody listens there
        settings.MailUser = QStringLiteral("shop@example.com");
        TMailSender sender(db, settings);
        TMailJob job;
        job.Subject = QStringLiteral("x");
        // Plain text only, with no HTML file.
        job.Text = QStringLiteral("y");
        job.Recipients = {TMailRecipient::FromRecord(QStringLiteral("U|u@example.com||U1|0.001")),
                          TMailRecipient::FromRecord(QStringLiteral("typed@example.com"))};
        const TMailOutcome outcome = sender.Send(job);
        QCOMPARE(outcome.Sent, 0);
        QCOMPARE(outcome.Messages, 0);
        // Failed keeps the recipients' order and includes the typed address.
        QCOMPARE(outcome.Failed, (QStringList{QStringLiteral("u@example.com"), QStringLiteral("typed@example.com")}));
        QCOMPARE(column(db, QStringLiteral("select count(*) from follow")), QStringList{"0"});
    }

    // A login never goes in clear by default: to a server without STARTTLS the mail is
    // refused with the setting to change, unless the shop chose the plain login; a
    // server without login takes plain SMTP.
    void loginNeedsTls_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("tls");
        QTest::addColumn<bool>("sent");
        // The mode ints come from TMailSettings' TLS values; against this sink, only the plain
        // login chosen on purpose or no login under the default gets through.
        QTest::newRow("password, default") << "" << "secret" << int(TMailSettings::TlsWhenOffered) << false;
        // A login name alone, with no password, still counts as a login.
        QTest::newRow("login name, default") << "shop" << "" << int(TMailSettings::TlsWhenOffered) << false;
        QTest::newRow("password, STARTTLS required") << "" << "secret" << int(TMailSettings::TlsRequired) << false;
        QTest::newRow("no login, STARTTLS required") << "" << "" << int(TMailSettings::TlsRequired) << false;
        QTest::newRow("password, plain chosen") << "" << "secret" << int(TMailSettings::TlsPlainUnsafe) << true;
        QTest::newRow("no login, default") << "" << "" << int(TMailSettings::TlsWhenOffered) << true;
    }
    void loginNeedsTls()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, tls);
        QFETCH(bool, sent);
        if (!MailTestSupport::HasAiosmtpd())
            QSKIP("python3-aiosmtpd is not installed: no SMTP server to send to");
        // Uses sqlite only, since the engine does not matter here.
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite")));
        QVERIFY(db.isOpen());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess server;
        server.start(MailTestSupport::Python(), {MailTestSupport::Script(QStringLiteral("smtp_sink.py")), dir.path()});
        QVERIFY(server.waitForReadyRead(30000));
        const int port = server.readLine().trimmed().toInt();
        QVERIFY(port > 0);
        auto stop = qScopeGuard([&server] {
            server.closeWriteChannel();
            if (!server.waitForFinished(10000))
                server.kill();
        });
        TMailSettings settings;
        settings.MailServer = QStringLiteral("127.0.0.1");
        settings.MailPort = port;
        settings.MailUser = QStringLiteral("shop@example.com");
        settings.MailUserID = login;
        settings.MailPass = password;
        settings.MailTls = tls;
        TMailSender sender(db, settings);
        TMailJob job;
        job.Subject = QStringLiteral("x");
        job.Text = QStringLiteral("y");
        job.Recipients = {TMailRecipient::FromRecord(QStringLiteral("typed@example.com"))};
        const TMailOutcome outcome = sender.Send(job);
        QCOMPARE(outcome.Sent, sent ? 1 : 0);
        // 0.eml exists exactly when the mail went through.
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("0.eml"))), sent);
        if (!sent) {
            // A refused send still forms one batch, and its error is the fixed text that names the
            // setting to change.
            QCOMPARE(outcome.Batches.size(), 1);
            QCOMPARE(outcome.Batches.at(0).Error, TMailSettings::NoTlsText());
        }
    }
};

QTEST_GUILESS_MAIN(TestMailSend)
#include "tst_mailsend.moc"
