/*
 * Checks the static helpers of TMailDraft that parse and format the mail window's boxes, plus
 * TMailBatch::Text and TMailDraft::FailedText. Each slot pairs a _data table with a body that
 * calls one helper and compares the result. No state is shared between slots and no window is
 * created. A recipient record is a '|'-separated line of name, address, sex, customer number and
 * region, while a bare typed address fills only the address field.
 */
#include <QtTest>

#include "messaging/MailDraft.h"

// The rules of the e-mail window's boxes: recipient fields, who gets the mail, the
// attachment box, the do-not-send box, the settings check and the result texts.
class TestMailDraft : public QObject {
    Q_OBJECT

private slots:
    void recipientField_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("expected");
        // Fields are picked by index 0 to 4, and the blanks around the address field must be
        // trimmed.
        const QString full = QStringLiteral("张三| zhang@example.com |男|C01|0.001");
        QTest::newRow("name") << full << 0 << "张三";
        QTest::newRow("address trimmed") << full << 1 << "zhang@example.com";
        // The sex field is turned into a form of address; 男 gives one and 女 the other, and any
        // other value gives an empty string.
        QTest::newRow("man") << full << 2 << "先生";
        QTest::newRow("woman") << QStringLiteral("李四|li@x.com|女|C02|0.002") << 2 << "女士";
        QTest::newRow("unknown sex") << QStringLiteral("王五|w@x.com|未知|C03|0.002") << 2 << "";
        QTest::newRow("number") << full << 3 << "C01";
        QTest::newRow("region") << full << 4 << "0.001";
        // A record without '|' is taken as the address alone, so index 1 returns it and the other
        // indexes return empty text.
        QTest::newRow("typed address") << QStringLiteral("typed@x.com") << 1 << "typed@x.com";
        QTest::newRow("typed has no number") << QStringLiteral("typed@x.com") << 3 << "";
    }
    void recipientField()
    {
        QFETCH(QString, record);
        QFETCH(int, field);
        QFETCH(QString, expected);
        QCOMPARE(TMailDraft::RecipientField(record, field), expected);
    }

    void recipients_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        const QStringList given{QStringLiteral("甲|a@x.com||C1|0.001"), QStringLiteral("乙|b@x.com||C2|0.001")};
        // When records are given they alone decide the recipients, and the typed box is ignored.
        QTest::newRow("given, box ignored") << given << "c@x.com" << QStringList{"a@x.com", "b@x.com"};
        // Typed lines are trimmed and empty ones dropped, whether they end in CR LF or LF.
        QTest::newRow("typed only") << QStringList() << " c@x.com \r\n\r\nd@x.com\n" << QStringList{"c@x.com", "d@x.com"};
        // All given ones are on the list (in another case): the box's lines go to the sender,
        // which leaves them out again.
        QTest::newRow("all blocked") << QStringList{QStringLiteral("甲|blocked@x.com||C1|0.001")} << "blocked@x.com"
                                     << QStringList{"blocked@x.com"};
        // A box holding only blanks gives nobody.
        QTest::newRow("nobody") << QStringList() << "  " << QStringList();
    }
    void recipients()
    {
        QFETCH(QStringList, records);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QStringList got;
        // The do-not-send entry differs from the record's address only in case, so the rows check
        // that matching ignores case.
        for (const TMailRecipient& r : TMailDraft::Recipients(records, typed, {QStringLiteral("BLOCKED@x.com")}))
            got << r.Address;
        QCOMPARE(got, expected);
    }

    void attachments()
    {
        // AddAttachment wraps each path in double quotes and joins entries with '|', so a path
        // that itself holds '|' survives the split back in Attachments.
        QString box = TMailDraft::AddAttachment(QString(), QStringLiteral("/home/a/价目表.pdf"));
        QCOMPARE(box, QStringLiteral("\"/home/a/价目表.pdf\""));
        box = TMailDraft::AddAttachment(box, QStringLiteral("/home/a/b|c.txt"));
        QCOMPARE(box, QStringLiteral("\"/home/a/价目表.pdf\"|\"/home/a/b|c.txt\""));
        QCOMPARE(TMailDraft::Attachments(box), (QStringList{"/home/a/价目表.pdf", "/home/a/b|c.txt"}));
        // Unquoted entries typed by hand are split on '|'; blank entries are dropped and
        // surrounding quotes removed.
        QCOMPARE(TMailDraft::Attachments(QStringLiteral("/typed one.doc| |\"/q.txt\"")),
                 (QStringList{"/typed one.doc", "/q.txt"}));
        // An empty box gives an empty list.
        QCOMPARE(TMailDraft::Attachments(QString()), QStringList());
    }

    void notSendBox()
    {
        // Entries may be separated by CR LF, LF or ';'; each is trimmed and blanks are dropped,
        // and writing them back joins them with plain LF.
        const QStringList list = TMailDraft::NotSendFromBox(QStringLiteral(" a@x.com\r\n\r\nb@x.com;c@x.com\n"));
        QCOMPARE(list, (QStringList{"a@x.com", "b@x.com", "c@x.com"}));
        QCOMPARE(TMailDraft::NotSendToBox(list), QStringLiteral("a@x.com\nb@x.com\nc@x.com"));
    }

    void settingsProblem_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("refused");
        // Only the server and the mailbox are required. A server made only of blanks counts as
        // empty, and an empty password is allowed because a server may need no login.
        QTest::newRow("complete") << "smtp.x.com" << "shop@x.com" << "secret" << false;
        QTest::newRow("no server") << " " << "shop@x.com" << "secret" << true;
        QTest::newRow("no mailbox") << "smtp.x.com" << "" << "secret" << true;
        QTest::newRow("no password: a server without login") << "smtp.x.com" << "shop@x.com" << "" << false;
    }
    void settingsProblem()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, refused);
        TMailSettings s;
        s.MailServer = server;
        s.MailUser = user;
        s.MailPass = password;
        QCOMPARE(TMailDraft::SettingsProblem(s),
                 refused ? QStringLiteral("邮件服务器和邮箱帐号不能为空。") : QString());
    }

    void resultTexts_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QString>("expected");
        // Every expected text ends with the batch's full address list after a full-width colon.
        const QString to = QStringLiteral("：a@x.com, b@x.com");
        QTest::newRow("all taken") << true << false << QStringList{"a@x.com", "B@x.com"} << "第2封 已发送" + to;
        // Any address of the batch that is missing from Accepted is named as refused.
        QTest::newRow("one refused") << true << false << QStringList{"a@x.com"} << "第2封 已发送，服务器拒收 b@x.com" + to;
        // A failed batch quotes its Error text inside full-width brackets.
        QTest::newRow("failed") << false << false << QStringList()
                                << "第2封 发送失败（Couldn't connect to server）" + to;
        // A cancelled batch gets a text of its own; the Error string set below for unsent batches
        // does not appear in it.
        QTest::newRow("stopped") << false << true << QStringList() << "第2封 已取消，未发送" + to;
    }
    void resultTexts()
    {
        QFETCH(bool, sent);
        QFETCH(bool, cancelled);
        QFETCH(QStringList, accepted);
        QFETCH(QString, expected);
        TMailBatch batch;
        batch.Number = 2;
        batch.Addresses = QStringList{"a@x.com", "b@x.com"};
        batch.Accepted = accepted;
        batch.Sent = sent;
        batch.Cancelled = cancelled;
        batch.Error = sent ? QString() : QStringLiteral("Couldn't connect to server");
        QCOMPARE(batch.Text(), expected);

        TMailOutcome outcome;
        outcome.Failed = QStringList{"b@x.com", "c@x.com"};
        // FailedText gives a heading line and then each failed address on its own line, joined by
        // CR LF.
        QCOMPARE(TMailDraft::FailedText(outcome), QStringLiteral("未能发送邮件的地址：\r\nb@x.com\r\nc@x.com"));
    }
};

QTEST_GUILESS_MAIN(TestMailDraft)
#include "tst_maildraft.moc"
