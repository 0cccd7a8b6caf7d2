/*
 * Tests DES in ECB mode (DesEncrypt's block and buffer functions) and the hex string helpers
 * EncryptStrHex and DecryptStrHex built on it. Fixed known answers and a single-block case check
 * the cipher itself. Random keys and texts are compared against the openssl command when it can
 * run DES, and the test is skipped otherwise. The remaining tests pin the conventions: keys are
 * padded with NUL or cut to eight bytes, and trailing partial blocks are dropped. They also cover
 * text padding, lowercase hex output, the refused trailing NUL, and how bad hex input is reported
 * through the optional error string.
 */
#include "TestDb.h"
#include "core/DesEncrypt.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <cstring>

class TestDesEncrypt : public QObject {
    Q_OBJECT

    static QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

    // DES-ECB of `data` (whole blocks) by the openssl command; empty when it cannot.
    static QByteArray opensslEcb(const QByteArray& key, const QByteArray& data, bool decrypt, QString* why)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (program.isEmpty()) {
            *why = QStringLiteral("no openssl program");
            return QByteArray();
        }
        // With -nopad, openssl adds no padding of its own, so its output length must equal the
        // input length, which is checked below. ECB takes no IV, so only -K is needed.
        QStringList args{QStringLiteral("enc"), QStringLiteral("-des-ecb"), QStringLiteral("-nopad"),
                         QStringLiteral("-K"), QString::fromLatin1(key.toHex())};
        if (decrypt)
            args << QStringLiteral("-d");
        // OpenSSL 3 keeps DES in the legacy provider; older versions have no -provider.
        for (const bool legacy : {true, false}) {
            // Each attempt uses a fresh process. The first adds the legacy and default providers,
            // the second uses the plain arguments. A failed first attempt leaves its stderr in why
            // and falls through to the second.
            QProcess p;
            p.start(program, legacy ? args + QStringList{QStringLiteral("-provider"), QStringLiteral("legacy"),
                                                         QStringLiteral("-provider"), QStringLiteral("default")}
                                    : args);
            // A program that will not start moves on to the next variant without changing why.
            if (!p.waitForStarted())
                continue;
            p.write(data);
            // Closing stdin gives openssl end of input. Without it, waitForFinished(-1), which has
            // no timeout, would wait forever.
            p.closeWriteChannel();
            p.waitForFinished(-1);
            const QByteArray out = p.readAllStandardOutput();
            // Output counts only after a normal exit with code 0 and the exact input length, so a
            // truncated result is rejected.
            if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && out.size() == data.size())
                return out;
            *why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        }
        // The callers always pass at least one whole block, so an empty result can only mean
        // failure, and they treat it as a reason to skip.
        return QByteArray();
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // Published known answers: the worked example of the standard's textbook
    // treatment, and the variable-text and variable-key tables of NBS/NIST.
    void knownAnswers_data()
    {
        // Each row gives a key, a plaintext and the expected ciphertext, and the test checks both
        // directions.
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("worked example") << hex("133457799BBCDFF1") << hex("0123456789ABCDEF") << hex("85E813540F0AB405");
        QTest::newRow("to zero") << hex("0E329232EA6D0D73") << hex("8787878787878787") << hex("0000000000000000");
        QTest::newRow("variable text, bit 1") << hex("0101010101010101") << hex("8000000000000000")
                                              << hex("95F8A5E5DD31D900");
        QTest::newRow("variable text, bit 64") << hex("0101010101010101") << hex("0000000000000001")
                                               << hex("166B40B44ABA4BD6");
        QTest::newRow("variable key, bit 1") << hex("8001010101010101") << hex("0000000000000000")
                                             << hex("95A8D72813DAA94D");
        // This key differs from the previous row only in the lowest bit of its first byte, which
        // DES treats as a parity bit, so the ciphertext is unchanged.
        QTest::newRow("parity bits ignored") << hex("8101010101010101") << hex("0000000000000000")
                                             << hex("95A8D72813DAA94D");
        // Three 8-byte blocks of ASCII text check that ECB handles each block on its own and
        // concatenates the results.
        QTest::newRow("three blocks") << hex("0123456789ABCDEF") << QByteArray("Now is the time for all ")
                                      << hex("3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
    }
    void knownAnswers()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        // Comparing hex strings makes a failure print readable values.
        QCOMPARE(DesEncrypt::EncryptEcb(plain, key).toHex(), cipher.toHex());
        QCOMPARE(DesEncrypt::DecryptEcb(cipher, key).toHex(), plain.toHex());
    }

    void blockFunctions()
    {
        const QByteArray key = hex("133457799BBCDFF1");
        unsigned char block[8];
        std::memcpy(block, hex("0123456789ABCDEF").constData(), 8);
        const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
        // Input and output are the same buffer, which checks that the block functions accept
        // aliasing.
        DesEncrypt::EncryptBlock(k, block, block);  // in place
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(block), 8).toHex(), QByteArray("85e813540f0ab405"));
        DesEncrypt::DecryptBlock(k, block, block);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(block), 8).toHex(), QByteArray("0123456789abcdef"));
    }

    // Random keys and texts against the openssl implementation.
    void againstOpenssl()
    {
        // A fixed seed makes the keys and texts the same on every run.
        QRandomGenerator random(20240611);
        for (int round = 0; round < 8; ++round) {
            QByteArray key(8, '\0');
            // The length is 8*(1+5*round): 8 bytes in round 0, 48 in round 1 and up to 288 in
            // round 7. It is always whole blocks, because openssl runs without padding.
            QByteArray data(8 * (1 + round * 5), '\0');
            for (char& c : key)
                c = static_cast<char>(random.bounded(256));
            for (char& c : data)
                c = static_cast<char>(random.bounded(256));
            QString why;
            const QByteArray expected = opensslEcb(key, data, false, &why);
            // QSKIP ends the whole function, so the remaining rounds are skipped as well.
            if (expected.isEmpty())
                QSKIP(qPrintable(QStringLiteral("openssl cannot run DES here (%1); the known answers cover DES").arg(why)));
            QCOMPARE(DesEncrypt::EncryptEcb(data, key).toHex(), expected.toHex());
            // openssl's own decryption of its output must give the data back, which guards against
            // a misread command result.
            QCOMPARE(opensslEcb(key, expected, true, &why).toHex(), data.toHex());
            QCOMPARE(DesEncrypt::DecryptEcb(expected, key).toHex(), data.toHex());
        }
    }

    void keyAndPadding()
    {
        // A key shorter than eight bytes is padded with NUL bytes, a longer one cut.
        QCOMPARE(DesEncrypt::EncryptEcb(QByteArray(8, 'x'), "abc"),
                 DesEncrypt::EncryptEcb(QByteArray(8, 'x'), QByteArray("abc\0\0\0\0\0", 8)));
        // The 13-byte key is cut to its first eight bytes.
        QCOMPARE(DesEncrypt::EncryptEcb(QByteArray(8, 'x'), "administrator"),
                 DesEncrypt::EncryptEcb(QByteArray(8, 'x'), "administ"));
        // A trailing partial block is left out.
        QCOMPARE(DesEncrypt::EncryptEcb(QByteArray(11, 'x'), "k").size(), 8);
    }

    // Values checked with: printf TEXT-with-NUL-padding | openssl enc -des-ecb -nopad -K KEYHEX
    void encryptStrHex_data()
    {
        // Text is padded with NUL to whole blocks, so 8 characters make 16 hex digits and 9 make
        // 32. The 9-character result begins with the 8-character one because ECB encrypts each
        // block alone under the same key.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded text, short key") << "secret" << "manager" << "ad8154eaff847b2b";
        QTest::newRow("eight characters: one block") << "12345678" << "admin" << "1be26ec79dc7bbd7";
        QTest::newRow("nine characters: two blocks") << "123456789" << "admin"
                                                     << "1be26ec79dc7bbd75fe8d60b6af648a1";
        QTest::newRow("Chinese text and key as GBK bytes") << QStringLiteral("星岚12") << QStringLiteral("张三001")
                                                           << "0576495067c6e487";
        QTest::newRow("empty text") << "" << "manager" << "";
    }
    void encryptStrHex()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The error starts out non-empty so the check below proves that success clears it.
        QString error = QStringLiteral("not cleared");
        QCOMPARE(EncryptStrHex(text, key, &error), expected);
        QVERIFY(error.isEmpty());
        // Decryption strips the padding again: "secret" was padded to 8 bytes and comes back as 6
        // characters.
        QCOMPARE(DecryptStrHex(expected, key, &error), text);
        QVERIFY(error.isEmpty());
        // Uppercase hex is accepted, and the error argument can be left out.
        QCOMPARE(DecryptStrHex(expected.toUpper(), key), text);
    }

    void lengths()
    {
        // 8 characters fill one block, giving 16 hex digits; 9 need two blocks, giving 32.
        QCOMPARE(EncryptStrHex(QStringLiteral("abcdefgh"), QStringLiteral("k")).size(), 16);
        QCOMPARE(EncryptStrHex(QStringLiteral("abcdefghi"), QStringLiteral("k")).size(), 32);
        const QString hexText = EncryptStrHex(QStringLiteral("abcdefghi"), QStringLiteral("k"));
        // The output is always lowercase hex.
        QCOMPARE(hexText, hexText.toLower());
    }

    void lastCharNul()
    {
        QString error;
        // A text ending in NUL is refused with an empty result and an error message instead of
        // being encrypted.
        QCOMPARE(EncryptStrHex(QStringLiteral("abc") + QChar(0), QStringLiteral("k"), &error), QString());
        QCOMPARE(error, QStringLiteral("Error: the last char is NULL char."));
        // A NUL inside the text is kept.
        const QString inner = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        // A NUL that is not last comes back unchanged.
        QCOMPARE(DecryptStrHex(EncryptStrHex(inner, QStringLiteral("k"), &error), QStringLiteral("k")), inner);
        QVERIFY(error.isEmpty());
    }

    void decryptBrokenInput_data()
    {
        QTest::addColumn<QString>("hexText");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");
        // 17 digits: the odd last digit is ignored, leaving one whole block that decrypts to
        // "secret".
        QTest::newRow("odd last digit ignored") << "ad431848c4d261911" << "secret" << "";
        QTest::newRow("not hexadecimal") << "ad50db663265f07g" << "" << "Error: not a Hex String";
        // Blanks are not trimmed or skipped, so any non-hex character rejects the whole input.
        QTest::newRow("blank inside") << "ad50db66 3265f07e" << "" << "Error: not a Hex String";
        // Only ASCII hex digits count; the full-width digit is rejected.
        QTest::newRow("full-width digit") << QStringLiteral("ad50db663265f07１") << "" << "Error: not a Hex String";
        // Empty input decrypts to empty text without an error.
        QTest::newRow("empty") << "" << "" << "";
        // 20 digits make 10 bytes, and the 2 bytes after the first block are dropped.
        QTest::newRow("partial block left out") << "addb8c4c062969570c39" << "secret" << "";
    }
    void decryptBrokenInput()
    {
        QFETCH(QString, hexText);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        QString actualError;
        QCOMPARE(DecryptStrHex(hexText, QStringLiteral("manager"), &actualError), expected);
        QCOMPARE(actualError, error);
    }
};

QTEST_GUILESS_MAIN(TestDesEncrypt)
#include "tst_desencrypt.moc"
