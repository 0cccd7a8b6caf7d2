/*
 * Builds messages with TMailMessage and checks them through MailTestSupport::Summary. Summary
 * writes the built bytes to an .eml file in the temporary folder and returns a JSON summary. That
 * summary holds the part tree, the defect count, decoded headers and bodies, and the inline and
 * attached parts keyed by content id or name with their MD5 sums. structure varies HTML, inline
 * pictures and attachments and compares the whole MIME tree. texts checks that subjects and bodies
 * needing encoding come back unchanged, and that no built line is longer than 78 bytes.
 */
#include <QtTest>

#include "MailTestSupport.h"
#include "TestDb.h"
#include "messaging/MailMessage.h"

#include <QCryptographicHash>

namespace {

QString md5(const QByteArray& data)
{
    // Hex MD5 of a part's bytes, compared with the sums in the summary so every part is checked
    // byte for byte.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Expected shape of one tree node: its type and, only when children are passed, a parts array in
// order; leaves carry the type alone.
QJsonObject node(const QString& type, const QJsonArray& parts = {})
{
    QJsonObject o{{QStringLiteral("type"), type}};
    if (!parts.isEmpty())
        o.insert(QStringLiteral("parts"), parts);
    return o;
}

}  // namespace

// The MIME builder, read back by Python's email package: the structure of the parts,
// encoded subjects and names, texts that survive quoted-printable, pictures by content id.
class TestMailMessage : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Numbers the .eml files 0, 1, 2 and so on, so successive read-backs never overwrite each
    // other.
    int FCount = 0;

    // Builds the message and returns the summary of the written file.
    QJsonObject readBack(const TMailMessage& message)
    {
        return MailTestSupport::Summary(message.Build(), FDir.filePath(QString::number(FCount++) + QStringLiteral(".eml")));
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        QVERIFY(FDir.isValid());
    }

    void structure_data()
    {
        QTest::addColumn<bool>("html");
        QTest::addColumn<int>("inlines");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<QJsonObject>("tree");
        const QJsonObject plain = node(QStringLiteral("text/plain"));
        const QJsonObject html = node(QStringLiteral("text/html"));
        const QJsonObject png = node(QStringLiteral("image/png"));
        const QJsonObject pdf = node(QStringLiteral("application/pdf"));
        // Expected trees: any attachment wraps everything in multipart/mixed; HTML adds
        // multipart/alternative with plain first; inline pictures put the HTML and the pictures
        // together in multipart/related inside the alternative.
        QTest::newRow("plain") << false << 0 << 0 << plain;
        QTest::newRow("plain with attachment")
            << false << 0 << 1 << node(QStringLiteral("multipart/mixed"), {plain, pdf});
        QTest::newRow("html") << true << 0 << 0 << node(QStringLiteral("multipart/alternative"), {plain, html});
        QTest::newRow("html with pictures")
            << true << 2 << 0
            << node(QStringLiteral("multipart/alternative"),
                    {plain, node(QStringLiteral("multipart/related"), {html, png, png})});
        QTest::newRow("html with pictures and attachments")
            << true << 2 << 2
            << node(QStringLiteral("multipart/mixed"),
                    {node(QStringLiteral("multipart/alternative"),
                          {plain, node(QStringLiteral("multipart/related"), {html, png, png})}),
                     pdf, pdf});
    }
    void structure()
    {
        QFETCH(bool, html);
        QFETCH(int, inlines);
        QFETCH(int, attachments);
        QFETCH(QJsonObject, tree);
        TMailMessage m;
        m.FromName = QStringLiteral("星岚客服");
        m.FromAddress = QStringLiteral("shop@example.com");
        m.To = QStringLiteral("a@example.com");
        m.Bcc = QStringList{QStringLiteral("b@example.com"), QStringLiteral("c@example.com")};
        m.Subject = QStringLiteral("生日快乐 Happy birthday");
        m.TextBody = QStringLiteral("您好：\r\n祝您生日快乐！");
        if (html)
            m.HtmlBody = QStringLiteral("<p>祝您生日快乐！</p>");
        QHash<QString, QString> inlineSums;
        for (int i = 0; i < inlines; ++i) {
            // Each picture differs in length and byte value (300 bytes of 1, then 301 bytes of 2),
            // so their sums tell them apart.
            const QByteArray data = QByteArray(300 + i, char(i + 1));
            const QString id = QStringLiteral("pic_%1").arg(i);
            m.Inlines.append({QStringLiteral("p%1.png").arg(i), QStringLiteral("image/png"), id, data});
            inlineSums.insert(id, md5(data));
        }
        QHash<QString, QString> attachmentSums;
        for (int i = 0; i < attachments; ++i) {
            // The first name is non-ASCII, to test encoded file names; the type is taken from the
            // .pdf ending.
            const QString name = i == 0 ? QStringLiteral("价目表.pdf") : QStringLiteral("list.pdf");
            // Bytes from 0x80 up are not ASCII text, so they must survive whatever transfer
            // encoding the builder picks.
            const QByteArray data = QByteArray(1000 + i, char(0x80 + i));
            m.Attachments.append({name, TMailMessage::TypeOfFile(name), QString(), data});
            attachmentSums.insert(name, md5(data));
        }
        const QJsonObject r = readBack(m);
        QCOMPARE(r.value(QStringLiteral("tree")).toObject(), tree);
        QCOMPARE(r.value(QStringLiteral("defects")).toInt(), 0);
        QCOMPARE(r.value(QStringLiteral("subject")).toString(), m.Subject);
        // The non-ASCII display name must decode back, followed by the address in angle brackets.
        QCOMPARE(r.value(QStringLiteral("from")).toString(), QStringLiteral("星岚客服 <shop@example.com>"));
        QCOMPARE(r.value(QStringLiteral("to")).toString(), m.To);
        QCOMPARE(r.value(QStringLiteral("bcc")).toBool(), false);  // blind copies stay blind
        QVERIFY(r.value(QStringLiteral("date")).toBool());
        // The Message-ID must end in the example.com domain.
        QVERIFY(r.value(QStringLiteral("messageId")).toString().endsWith(QStringLiteral("@example.com>")));
        // CR LF in the body reads back as LF; trimmed because the decoded body may end with a line
        // break.
        QCOMPARE(r.value(QStringLiteral("plain")).toString().trimmed(), QStringLiteral("您好：\n祝您生日快乐！"));
        if (html)
            QCOMPARE(r.value(QStringLiteral("html")).toString().trimmed(), m.HtmlBody);
        const QJsonObject gotInline = r.value(QStringLiteral("inline")).toObject();
        QCOMPARE(gotInline.size(), inlineSums.size());
        for (auto it = inlineSums.cbegin(); it != inlineSums.cend(); ++it)
            QCOMPARE(gotInline.value(it.key()).toArray().at(1).toString(), it.value());
        const QJsonObject gotAttached = r.value(QStringLiteral("attachments")).toObject();
        QCOMPARE(gotAttached.size(), attachmentSums.size());
        for (auto it = attachmentSums.cbegin(); it != attachmentSums.cend(); ++it)
            QCOMPARE(gotAttached.value(it.key()).toString(), it.value());
        // Recipients lists To first and then each Bcc, even though no Bcc header is written.
        QCOMPARE(m.Recipients(), (QStringList{m.To} + m.Bcc));
    }

    // Texts and subjects that stress the encodings come back unchanged.
    void texts_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "Hello" << "plain words";
        // Six repeats make a subject far too long for one header line, so it has to be folded and
        // still decode to the same text.
        QTest::newRow("long Chinese subject")
            << QString(QStringLiteral("会员生日祝福与优惠活动通知")).repeated(6) << "x";
        // Stresses quoted-printable: a line far over 78 characters, '=' signs, blanks before a
        // line end, a lone dot on a line, a line starting with a dot and a tab at a line end.
        QTest::newRow("long line, trailing blanks, leading dot, equals")
            << "a=b" << QString(QStringLiteral("很长的一行文字=")).repeated(40) + "  \r\n.\r\n.dot line\t\r\nend";
        // Characters outside the Basic Multilingual Plane, stored as surrogate pairs in QString.
        QTest::newRow("emoji") << QStringLiteral("🎂 生日") << QStringLiteral("🎂🎉");
    }
    void texts()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        TMailMessage m;
        m.FromAddress = QStringLiteral("shop@example.com");
        m.To = QStringLiteral("a@example.com");
        m.Subject = subject;
        m.TextBody = text;
        const QByteArray built = m.Build();
        // Splitting on LF leaves the CR at the end of each piece, so the 78-byte limit counts it
        // too.
        for (const QByteArray& line : built.split('\n'))
            QVERIFY2(line.size() <= 78, line.constData());
        const QJsonObject r = readBack(m);
        QCOMPARE(r.value(QStringLiteral("subject")).toString(), subject);
        QString expected = text;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The read-back body ends with exactly one added LF.
        QCOMPARE(r.value(QStringLiteral("plain")).toString(), expected + QLatin1Char('\n'));
    }
};

QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mailmessage.moc"
