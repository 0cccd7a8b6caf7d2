/*
 * Tests the e-mail window by filling its widgets and calling Send directly, while an SMTP sink
 * from MailTestSupport records each envelope and message file. The helpers in the anonymous
 * namespace seed customers, write the mail settings into the ini file that TFM_Email reads, create
 * picture and attachment files, and read back shown messages and database columns.
 * Messages::TTestScope captures dialogs so they can be compared as text, and SetNextAnswer sets
 * the answer to the next question before Send runs. Each sending test then checks the server side
 * (envelopes, parsed summaries) and the follow rows the window writes for accepted recipients.
 */
#include <QtTest>

#include "MailTestSupport.h"
#include "TestDb.h"

#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "messaging/FM_Email.h"
#include "messaging/HtmlMailMaker.h"
#include "messaging/MailDraft.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextEdit>

namespace {

QString address(int i)
{
    return QStringLiteral("guest%1@example.com").arg(i, 2, 10, QLatin1Char('0'));
}

// Hex digest as text, compared with the hashes the mail summaries give for inline parts and
// attachments.
QString md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// A failing query only logs a warning and returns an empty list, so the caller's QCOMPARE reports
// the mismatch.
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

// Texts of the messages captured under the current TTestScope, in the order they were shown.
QStringList shownTexts()
{
    QStringList texts;
    for (const Messages::TMessage& m : Messages::Shown())
        texts << m.Text;
    return texts;
}

// Creates the parent directories first, so paths like pics/logo.png work; returns the same bytes
// so the caller can keep them for the md5 checks.
QByteArray writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qWarning("cannot write %s", qPrintable(path));
    return data;
}

// Twelve customers with addresses; the records the main window hands over.
QStringList addCustomers(QSqlDatabase db, int count)
{
    QStringList records;
    for (int i = 0; i < count; ++i) {
        // Ids E00 to E11 with two digits, so ordering by fcm_id follows numeric order.
        const QString id = QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0'));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_email) values (?,?,?,?)"));
        q.addBindValue(QStringLiteral("0.001"));
        q.addBindValue(id);
        q.addBindValue(QStringLiteral("客户%1").arg(i));
        q.addBindValue(address(i));
        if (!q.exec())
            qWarning("%s", qPrintable(q.lastError().text()));
        // Fields are name|address|sex|id|area; field 1 is the address, the index passed to
        // RecipientField below.
        records << QStringLiteral("客户%1|%2|男|%3|0.001").arg(i).arg(address(i), id);
    }
    return records;
}

// Saves through TMailSettings into the ini file at Paths::IniFile, which the window loads when it
// is built; notSend fills the do-not-send list.
void saveSettings(int port, const QStringList& notSend = QStringList())
{
    TMailSettings s;
    s.MailServer = QStringLiteral("127.0.0.1");
    s.MailPort = port;
    s.MailUser = QStringLiteral("shop@example.com");
    s.MailSender = QStringLiteral("星岚客服");
    s.MailPass = QStringLiteral("secret");
    s.MailTls = TMailSettings::TlsPlainUnsafe;  // the test's server offers no STARTTLS
    s.NotSend = notSend;
    TIniFile ini(Paths::IniFile());
    QVERIFY(s.Save(ini));
}

}  // namespace

// The e-mail window against an aiosmtpd server: an HTML mail with two pictures put into
// the editor goes to twelve customers as four messages (one main recipient and blind
// copies), the pictures inside by content id; only the recipients the server accepted
// get a follow-up; the settings group; stopping a sending half-way.
class TestFM_Email : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void htmlToTwelve_data() { TestDb::AddEngineRows(); }
    void htmlToTwelve()
    {
        if (!MailTestSupport::HasAiosmtpd())
            QSKIP("python3-aiosmtpd is not installed: no SMTP server to send to");
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        QVERIFY(db.isOpen());
        QTemporaryDir dir;
        const QStringList records = addCustomers(db, 12);
        const QString refused = address(7);
        MailTestSupport::TSmtpSink sink;
        // The sink is told to refuse guest07, which the expected envelope of the third message
        // leaves out.
        QVERIFY(sink.Start(dir.filePath(QStringLiteral("inbox")), {refused}));
        saveSettings(sink.Port());
        // The bytes are not real images; only their md5 is compared with what arrives. The second
        // name contains a space and non-ASCII letters.
        const QByteArray logo = writeFile(dir.filePath(QStringLiteral("pics/logo.png")), QByteArray(600, '\x89'));
        const QByteArray cake = writeFile(dir.filePath(QStringLiteral("pics/生日 蛋糕.jpg")), QByteArray(800, '\xff'));
        const QByteArray list = writeFile(dir.filePath(QStringLiteral("价目表.pdf")), "%PDF-1.4 prices");

        TFM_Email window(db);
        QStringList addresses;
        for (const QString& r : records)
            addresses << TMailDraft::RecipientField(r, 1);
        window.SetRecipientBox(addresses, QStringLiteral("收件人：\r\n(共12)"));
        window.SetRecipients(records);
        QVERIFY(window.RecipientBox()->isReadOnly());
        // The caption given with \r\n is expected back with a plain \n.
        QCOMPARE(window.RecipientCaption()->text(), QStringLiteral("收件人：\n(共12)"));
        // The maximum counts the twelve records, not the four messages.
        QCOMPARE(window.Progress()->maximum(), 12);

        // The user switches to HTML without a page, writes and puts in the pictures
        // (the first one twice) and a file.
        window.OnChooseFiles = [&](const QString&, const QString& filter, bool) {
            if (filter.contains(QStringLiteral("*.htm")))
                return QStringList();
            return QStringList{dir.filePath(QStringLiteral("价目表.pdf"))};
        };
        window.UseHtml();
        QVERIFY(window.HtmlMode());
        window.SubjectEdit()->setText(QStringLiteral("周年庆邀请"));
        window.HtmlEditor()->insertHtml(QStringLiteral("<p>尊敬的会员：欢迎光临周年庆！</p>"));
        window.InsertPicture(dir.filePath(QStringLiteral("pics/logo.png")));
        window.InsertPicture(dir.filePath(QStringLiteral("pics/生日 蛋糕.jpg")));
        // The logo a second time: the HTML expected below has two references to id 0 but only two
        // inline parts in all, so a repeated picture reuses its content id.
        window.InsertPicture(dir.filePath(QStringLiteral("pics/logo.png")));
        window.AddAttachment();
        // The attachment box holds the path in double quotes.
        QCOMPARE(window.AttachmentEdit()->text(), QLatin1Char('"') + dir.filePath(QStringLiteral("价目表.pdf")) + QLatin1Char('"'));

        const Messages::TTestScope scope;
        // Yes here adds a third shown message that lists the refused address.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);  // "是否要查看未能发送邮件的地址？"
        window.Send();

        QCOMPARE(shownTexts(), (QStringList{QStringLiteral("成功发送11封邮件，有1封邮件不能发送。"),
                                            QStringLiteral("是否要查看未能发送邮件的地址？"),
                                            QStringLiteral("未能发送邮件的地址：\r\n") + refused}));
        QCOMPARE(window.Progress()->value(), 12);
        QVERIFY(!window.Sending());
        QVERIFY(window.SendButton()->isEnabled());

        // Four messages: recipient 0, then 1 to 5, 6 to 10 and 11.
        const QList<QStringList> envelopes{{address(0)},
                                           {address(1), address(2), address(3), address(4), address(5)},
                                           {address(6), address(8), address(9), address(10)},
                                           {address(11)}};
        QCOMPARE(sink.Count(), 4);
        QStringList files;
        for (int n = 0; n < 4; ++n) {
            QCOMPARE(sink.Envelope(n), envelopes.at(n));
            files << sink.Message(n);
        }
        QCOMPARE(window.Results()->count(), 4);
        QCOMPARE(window.Results()->item(0)->text(), QStringLiteral("第1封 已发送：") + address(0));
        // The third result line names the refused address after its sending note.
        QVERIFY(window.Results()->item(2)->text().startsWith(QStringLiteral("第3封 已发送，服务器拒收 ") + refused));

        const QJsonArray arrived = MailTestSupport::Summaries(files);
        QCOMPARE(arrived.size(), 4);
        // Content ids are the maker's prefix plus the picture's order of first insertion: 0 for
        // the logo, 1 for the cake.
        const QString id0 = THtmlMailMaker::IdPrefix() + QLatin1Char('0');
        const QString id1 = THtmlMailMaker::IdPrefix() + QLatin1Char('1');
        for (int n = 0; n < 4; ++n) {
            const QJsonObject m = arrived.at(n).toObject();
            QCOMPARE(m.value(QStringLiteral("subject")).toString(), QStringLiteral("周年庆邀请"));
            // The To header holds only the first address of each envelope; the others travel in
            // the envelope alone.
            QCOMPARE(m.value(QStringLiteral("to")).toString(), envelopes.at(n).first());
            QCOMPARE(m.value(QStringLiteral("bcc")).toBool(), false);
            QCOMPARE(m.value(QStringLiteral("defects")).toInt(), 0);
            const QString html = m.value(QStringLiteral("html")).toString();
            QCOMPARE(html.count(QStringLiteral("cid:") + id0), 2);
            QCOMPARE(html.count(QStringLiteral("cid:") + id1), 1);
            // Inserted pictures must be referenced by content id, not by their local file path.
            QVERIFY(!html.contains(dir.path()));  // no path of this machine leaves with the mail
            QVERIFY(m.value(QStringLiteral("plain")).toString().contains(QStringLiteral("尊敬的会员：欢迎光临周年庆！")));
            const QJsonObject inlines = m.value(QStringLiteral("inline")).toObject();
            QCOMPARE(inlines.size(), 2);
            QCOMPARE(inlines.value(id0).toArray(), (QJsonArray{QStringLiteral("image/png"), md5(logo)}));
            QCOMPARE(inlines.value(id1).toArray(), (QJsonArray{QStringLiteral("image/jpeg"), md5(cake)}));
            QCOMPARE(m.value(QStringLiteral("attachments")).toObject(),
                     (QJsonObject{{QStringLiteral("价目表.pdf"), md5(list)}}));
        }

        // A follow-up for each accepted recipient, none for the refused one.
        QStringList expected;
        // E07 was refused; every other customer expects one follow row of way 邮件.
        for (int i = 0; i < 12; ++i)
            if (i != 7)
                expected << QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(column(db, QStringLiteral("select fcm_id from follow where fbyway='邮件' order by fcm_id")), expected);
        // The employee name recorded is the MailSender saved by saveSettings.
        QCOMPARE(column(db, QStringLiteral("select distinct fempname from follow")), QStringList{"星岚客服"});
        const QStringList memos = column(db, QStringLiteral("select distinct fmemo from follow"));
        QCOMPARE(memos.size(), 1);
        QVERIFY(memos.at(0).startsWith(QStringLiteral("尊敬的会员：欢迎光临周年庆！")));
        // The memo is the mail text followed by the attachment path in quotes.
        QVERIFY(memos.at(0).endsWith(QStringLiteral("附件：\"") + dir.filePath(QStringLiteral("价目表.pdf")) + "\""));
    }

    // "停止" after the first message: the others do not go and their recipients get no follow-up.
    void stopHalfWay()
    {
        if (!MailTestSupport::HasAiosmtpd())
            QSKIP("python3-aiosmtpd is not installed: no SMTP server to send to");
        // Runs on sqlite only, not for every engine.
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite")));
        QVERIFY(db.isOpen());
        QTemporaryDir dir;
        const QStringList records = addCustomers(db, 12);
        MailTestSupport::TSmtpSink sink;
        QVERIFY(sink.Start(dir.filePath(QStringLiteral("inbox"))));
        // The upper-case form still matches, so the do-not-send check ignores case and guest03 is
        // left out before the batches are formed.
        saveSettings(sink.Port(), {address(3).toUpper()});  // on the do-not-send list, in another case

        TFM_Email window(db);
        window.SetRecipients(records);
        window.SubjectEdit()->setText(QStringLiteral("通知"));
        window.TextEditor()->setPlainText(QStringLiteral("本周六店庆。"));
        // Clicks Cancel from inside the sending loop as soon as the first result row is inserted,
        // so sending stops between the first and second messages.
        connect(window.Results()->model(), &QAbstractItemModel::rowsInserted, &window, [&window] {
            if (window.Results()->count() == 1)
                window.CancelButton()->click();
        });
        const Messages::TTestScope scope;
        // No to viewing the unsent addresses, so only two texts are shown.
        Messages::SetNextAnswer(Messages::TAnswer::No);
        window.Send();

        QCOMPARE(sink.Count(), 1);
        // Working is 11: twelve records minus the do-not-send address; one is sent and the other
        // ten stay unsent.
        QCOMPARE(window.LastOutcome().Working, 11);
        QCOMPARE(window.LastOutcome().Sent, 1);
        QVERIFY(window.LastOutcome().Cancelled);
        QCOMPARE(window.Results()->count(), 3);
        // The second batch lists guests 1, 2, 4, 5 and 6, because guest 3 was dropped before the
        // five were taken.
        QCOMPARE(window.Results()->item(1)->text(),
                 QStringLiteral("第2封 已取消，未发送：%1, %2, %3, %4, %5")
                     .arg(address(1), address(2), address(4), address(5), address(6)));
        QCOMPARE(shownTexts(), (QStringList{QStringLiteral("成功发送1封邮件，有10封邮件不能发送。（发送已停止）"),
                                            QStringLiteral("是否要查看未能发送邮件的地址？")}));
        // Only the one delivered recipient gets a follow row.
        QCOMPARE(column(db, QStringLiteral("select fcm_id from follow")), QStringList{"E00"});
        const QJsonObject m = MailTestSupport::Summaries({sink.Message(0)}).at(0).toObject();
        const QString plain = m.value(QStringLiteral("plain")).toString();
        // The text after the line break and two tabs is the MailSender that saveSettings wrote.
        QVERIFY2(plain.startsWith(QStringLiteral("本周六店庆。")) && plain.contains(QStringLiteral("\n\t\t星岚客服")),
                 qPrintable(plain));
    }

    // The settings group: hidden at first, "保存" refuses without server, mailbox and
    // password, and otherwise writes section Email (the do-not-send lines joined by ";").
    void settings()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite")));
        TFM_Email window(db);
        // The window must be shown for isVisible to tell whether the group is hidden.
        window.show();
        QVERIFY(!window.SettingsGroup()->isVisible());
        window.ToggleSettings();
        QVERIFY(window.SettingsGroup()->isVisible());

        const Messages::TTestScope scope;
        // The server is empty while the password and mailbox are filled: the save is refused with
        // one message.
        window.ServerEdit()->clear();
        window.PasswordEdit()->setText(QStringLiteral("pw"));
        window.MailUserEdit()->setText(QStringLiteral("shop@example.com"));
        QVERIFY(!window.SaveSettings());
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("邮件服务器和邮箱帐号不能为空。")});

        Messages::ClearShown();
        window.ServerEdit()->setText(QStringLiteral("smtp.example.com"));
        window.PortEdit()->setValue(465);
        // The combo box index is used as the TMailSettings value, as the read-back of MailTls
        // below shows.
        window.TlsBox()->setCurrentIndex(TMailSettings::TlsFromStart);
        window.SignatureEdit()->setText(QStringLiteral("星岚"));
        window.AutoDateBox()->setChecked(false);
        window.NotSendBox()->setPlainText(QStringLiteral("a@x.com\nb@x.com\n"));
        QVERIFY(window.SaveSettings());
        QCOMPARE(shownTexts().last(), QStringLiteral("设置保存成功。"));
        const TIniFile ini(Paths::IniFile());
        QCOMPARE(ini.ReadString(QStringLiteral("Email"), QStringLiteral("NotSend")), QStringLiteral("a@x.com;b@x.com"));
        QCOMPARE(ini.ReadString(QStringLiteral("Email"), QStringLiteral("MailServer")), QStringLiteral("smtp.example.com"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("Email"), QStringLiteral("MailTls"), -1), int(TMailSettings::TlsFromStart));
        // MailPass is absent from the Email section, yet Load still gives back pw.
        QVERIFY(!ini.ValueExists(QStringLiteral("Email"), QStringLiteral("MailPass")));
        const TMailSettings loaded = TMailSettings::Load(ini);
        QCOMPARE(loaded.MailPass, QStringLiteral("pw"));
        QCOMPARE(loaded.MailPort, 465);
        QCOMPARE(loaded.AutoAddDate, false);

        window.ToggleSettings();
        QVERIFY(!window.SettingsGroup()->isVisible());
    }
};

QTEST_MAIN(TestFM_Email)
#include "tst_fm_email.moc"
