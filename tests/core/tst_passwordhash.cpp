/*
 * Tests PasswordHash's three entry points against each other: Make produces a stored text,
 * IsHashed judges whether a text has the stored shape, and Verify checks a password against a
 * stored text. A stored text has four dollar-separated parts: the scheme, the iteration count, a
 * base64 salt and a base64 key. The tests build, split and alter that form directly. Most cases
 * pass Quick to Make, while storedForm omits it and expects DefaultIterations in the result.
 */
#include "TestDb.h"
#include "core/PasswordHash.h"

#include <QRegularExpression>
#include <QTest>

// Few iterations keep the tests quick; one test uses the default.
static constexpr int Quick = 1000;

class TestPasswordHash : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this once, before any data or test function below.
    void initTestCase() { TestDb::IsolateHome(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("ascii") << "secret";
        QTest::newRow("chinese") << QStringLiteral("星岚密码");
        // A single space is a non-empty password, so it must be hashed, unlike the empty input in
        // emptyPassword.
        QTest::newRow("blank") << " ";
        // Dollar signs inside the password must not disturb the dollar-separated stored form,
        // since only the stored text is ever split.
        QTest::newRow("dollar signs") << "a$b$c$d";
        // A 500-character password is far longer than the 32-byte key the form stores.
        QTest::newRow("long") << QString(500, QLatin1Char('x'));
    }
    void roundTrip()
    {
        QFETCH(QString, password);
        const QString stored = PasswordHash::Make(password, Quick);
        QVERIFY(PasswordHash::IsHashed(stored));
        QVERIFY(PasswordHash::Verify(password, stored));
        QVERIFY(!PasswordHash::Verify(password + QLatin1Char('x'), stored));
        // Builds a case-changed candidate: for "secret" this is "SECRET". Where upper-casing
        // changes nothing, as for " " or the Chinese text, the lower-cased text plus 'A' is used
        // instead, so the candidate always differs from the password.
        QVERIFY(!PasswordHash::Verify(password.toUpper() == password ? password.toLower() + QLatin1Char('A')
                                                                     : password.toUpper(),
                                      stored));
        // An empty candidate never matches a hash made from a non-empty password.
        QVERIFY(!PasswordHash::Verify(QString(), stored));
    }

    void storedForm()
    {
        const QString stored = PasswordHash::Make(QStringLiteral("secret"));
        // The three groups capture the iteration count, the salt and the key, each in the standard
        // base64 alphabet with padding.
        static const QRegularExpression form(
            QStringLiteral("^pbkdf2-sha256\\$(\\d+)\\$([A-Za-z0-9+/=]+)\\$([A-Za-z0-9+/=]+)$"));
        const auto m = form.match(stored);
        QVERIFY2(m.hasMatch(), qPrintable(stored));
        QCOMPARE(m.captured(1).toInt(), PasswordHash::DefaultIterations);
        // The salt must decode to 16 bytes and the key to 32, the size of a SHA-256 output.
        QCOMPARE(QByteArray::fromBase64(m.captured(2).toLatin1()).size(), 16);
        QCOMPARE(QByteArray::fromBase64(m.captured(3).toLatin1()).size(), 32);
        QVERIFY(PasswordHash::Verify(QStringLiteral("secret"), stored));
        // Verification is case-sensitive.
        QVERIFY(!PasswordHash::Verify(QStringLiteral("Secret"), stored));
    }

    void knownVector()
    {
        // The widely published PBKDF2-HMAC-SHA256 vector: "password", salt "salt", 1 iteration, 32 bytes.
        const QString stored = QStringLiteral("pbkdf2-sha256$1$") + QString::fromLatin1(QByteArray("salt").toBase64())
            + QLatin1Char('$')
            + QString::fromLatin1(
                QByteArray::fromHex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b").toBase64());
        QVERIFY(PasswordHash::Verify(QStringLiteral("password"), stored));
        // Changing only the last letter must already fail.
        QVERIFY(!PasswordHash::Verify(QStringLiteral("passwore"), stored));
    }

    void sameValueTwiceDiffers()
    {
        const QString a = PasswordHash::Make(QStringLiteral("secret"), Quick);
        const QString b = PasswordHash::Make(QStringLiteral("secret"), Quick);
        QVERIFY(a != b);
        // Sections 0 to 1 are the scheme and the iteration count, which match. Section 2 is the
        // salt, so the two texts differ only because each Make call gets a different salt.
        QCOMPARE(a.section(QLatin1Char('$'), 0, 1), b.section(QLatin1Char('$'), 0, 1));
        QVERIFY(a.section(QLatin1Char('$'), 2, 2) != b.section(QLatin1Char('$'), 2, 2));  // salts differ
        QVERIFY(PasswordHash::Verify(QStringLiteral("secret"), a));
        QVERIFY(PasswordHash::Verify(QStringLiteral("secret"), b));
    }

    void emptyPassword()
    {
        // A null or empty password gives an empty stored text, not a hash. An empty stored text
        // then matches only an empty candidate.
        QCOMPARE(PasswordHash::Make(QString()), QString());
        QCOMPARE(PasswordHash::Make(QStringLiteral("")), QString());
        QVERIFY(!PasswordHash::IsHashed(QString()));
        QVERIFY(PasswordHash::Verify(QString(), QString()));
        QVERIFY(!PasswordHash::Verify(QStringLiteral("x"), QString()));
    }

    void malformedStoredTexts_data()
    {
        // The salt and key are valid and have the right lengths, so each row below breaks exactly
        // one part of the form.
        const QString salt = QString::fromLatin1(QByteArray(16, 's').toBase64());
        const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain password") << "secret";
        QTest::newRow("md5 hex") << "5ebe2294ecd0e0f08eab7690d2a6ee69";
        QTest::newRow("scheme only") << "pbkdf2-sha256";
        QTest::newRow("too few parts") << "pbkdf2-sha256$1000$" + salt;
        QTest::newRow("too many parts") << "pbkdf2-sha256$1000$" + salt + "$" + key + "$x";
        QTest::newRow("other scheme") << "pbkdf2-sha1$1000$" + salt + "$" + key;
        QTest::newRow("upper-case scheme") << "PBKDF2-SHA256$1000$" + salt + "$" + key;
        QTest::newRow("zero iterations") << "pbkdf2-sha256$0$" + salt + "$" + key;
        QTest::newRow("negative iterations") << "pbkdf2-sha256$-5$" + salt + "$" + key;
        QTest::newRow("iterations not a number") << "pbkdf2-sha256$many$" + salt + "$" + key;
        // A blank before the count is refused, so the count is parsed strictly rather than
        // trimmed.
        QTest::newRow("iterations with blank") << "pbkdf2-sha256$ 1000$" + salt + "$" + key;
        // This count is rejected even though it fits in a 32-bit int.
        QTest::newRow("absurd iterations") << "pbkdf2-sha256$2000000000$" + salt + "$" + key;
        QTest::newRow("salt not base64") << "pbkdf2-sha256$1000$!!!$" + key;
        QTest::newRow("empty salt") << "pbkdf2-sha256$1000$$" + key;
        QTest::newRow("key not base64") << "pbkdf2-sha256$1000$" + salt + "$%%%";
        // 31 bytes is one short of the 32 the form requires.
        QTest::newRow("short key") << "pbkdf2-sha256$1000$" + salt + "$" + QString::fromLatin1(QByteArray(31, 'k').toBase64());
        QTest::newRow("empty key") << "pbkdf2-sha256$1000$" + salt + "$";
    }
    void malformedStoredTexts()
    {
        QFETCH(QString, stored);
        QVERIFY(!PasswordHash::IsHashed(stored));
        QVERIFY(!PasswordHash::Verify(QStringLiteral("secret"), stored));
        QVERIFY(!PasswordHash::Verify(QString(), stored));
        // The stored text used as its own password also fails, so a plain-text value kept where a
        // hash belongs never verifies against itself.
        QVERIFY(!PasswordHash::Verify(stored, stored));
    }

    void tamperedHashFails()
    {
        const QString stored = PasswordHash::Make(QStringLiteral("secret"), Quick);
        QStringList parts = stored.split(QLatin1Char('$'));
        QByteArray key = QByteArray::fromBase64(parts[3].toLatin1());
        // Flipping the low bit of the last key byte keeps the stored shape, so IsHashed still
        // accepts the text, but Verify must reject it.
        key[31] = static_cast<char>(key.at(31) ^ 1);
        parts[3] = QString::fromLatin1(key.toBase64());
        QVERIFY(PasswordHash::IsHashed(parts.join(QLatin1Char('$'))));
        QVERIFY(!PasswordHash::Verify(QStringLiteral("secret"), parts.join(QLatin1Char('$'))));

        parts = stored.split(QLatin1Char('$'));
        // With 1001 iterations the derived key differs from the one Make stored for 1000.
        parts[1] = QString::number(Quick + 1);  // other work factor: other key
        QVERIFY(!PasswordHash::Verify(QStringLiteral("secret"), parts.join(QLatin1Char('$'))));
    }
};

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "tst_passwordhash.moc"
