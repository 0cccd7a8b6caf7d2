#include "core/MD5Unit.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

class TestMD5Unit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Texts of characters below 256: the standard digest (RFC 1321 test suite and Latin-1).
    void standardDigest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("a") << "a" << "0cc175b9c0f1b6a831c399e269772661";
        QTest::newRow("abc") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("message digest") << "message digest" << "f96b697d7cb7938d525a2f31aaf161d0";
        QTest::newRow("alphabet") << "abcdefghijklmnopqrstuvwxyz" << "c3fcd3d76192e4007dfb496cca67e13b";
        QTest::newRow("80 digits")
            << "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
            << "57edf4a22be3c955ac49da2e2107b67a";
        QTest::newRow("Latin-1 byte") << QStringLiteral("é") << "3406877694691ddd1dfb0aca54681407";
    }
    void standardDigest()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MD5Hex(text), expected);
        // The own block function agrees with the library on the same message.
        QCOMPARE(QString::fromLatin1(MD5Unit::DigestPadded(MD5Unit::PaddedMessage(text)).toHex()), expected);
    }

    // Characters above 255 follow the old packing of code units into 32-bit words
    // (values from an independent word-packing reference).
    void wideCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // one unit: its high byte lands on the 0x80 padding byte
        QTest::newRow("one character") << QStringLiteral("星") << "863c5ac3ba735a415f1f62dc16b26c6d";
        QTest::newRow("two characters") << QStringLiteral("星岚") << "810bc37419218901e5b798eec86d1cc0";
        // four units: the last one is at k = 3, its high byte is dropped
        QTest::newRow("four characters") << QStringLiteral("星岚密码") << "3f7a3edb9931bb5258599beb83810b7c";
        QTest::newRow("unit at k = 3") << QStringLiteral("abc星") << "ad213948fd72986afb809e226ae271ae";
        QTest::newRow("unit at k = 2, last") << QStringLiteral("ab星") << "d397e025b91d4680bb277f1e360b3e86";
        QTest::newRow("high byte or-ed into the next character") << QStringLiteral("a星b")
                                                                 << "2db2a675a126f810b3842231f77a069d";
        QTest::newRow("Chinese then digits") << QStringLiteral("密码123") << "2a71f2c46915c6692103aab8072dfc06";
    }
    void wideCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MD5Hex(text), expected);
        QVERIFY(MD5Hex(text) != QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()));
    }

    void byteRule()
    {
        // 星 is U+661F: low byte 1F at its position, high byte 66 or-ed into the next.
        const QByteArray m = MD5Unit::PaddedMessage(QStringLiteral("a星b"));
        QCOMPARE(m.size(), 64);
        QCOMPARE(m.left(3).toHex(), QByteArray("611f66"));  // 0x66 | 'b' (0x62)
        QCOMPARE(static_cast<unsigned char>(m.at(3)), 0x80);
        QCOMPARE(static_cast<unsigned char>(m.at(56)), 3 * 8);
        // At k = 3 the high byte is dropped; the padding byte stays 0x80.
        const QByteArray dropped = MD5Unit::PaddedMessage(QStringLiteral("abc星"));
        QCOMPARE(dropped.left(5).toHex(), QByteArray("6162631f80"));
        // The last unit's high byte is or-ed into the padding byte.
        QCOMPARE(MD5Unit::PaddedMessage(QStringLiteral("星")).left(2).toHex(), QByteArray("1fe6"));
    }

    // The own block function equals the library over block boundaries.
    void blockFunctionAgainstLibrary()
    {
        QRandomGenerator random(1321);
        for (int length = 0; length <= 200; ++length) {
            QByteArray data(length, '\0');
            for (char& c : data)
                c = static_cast<char>(random.bounded(256));
            QCOMPARE(MD5Unit::DigestPadded(MD5Unit::StandardPadding(data)).toHex(),
                     QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
        }
    }

    void lowerCaseHex()
    {
        const QString digest = MD5Hex(QStringLiteral("星岚"));
        QCOMPARE(digest.size(), 32);
        QCOMPARE(digest, digest.toLower());
    }
};

QTEST_GUILESS_MAIN(TestMD5Unit)
#include "tst_md5unit.moc"
