/*
 * Tests the ToolLib helpers with Qt Test data-driven cases: pinyin initials over sample texts and
 * over GB18030 code edges, scrambling round trips and hand-worked hex, Base64 decoding and
 * encoding, file version text, and database compaction per engine. init runs before every test
 * function, pointing the daily log at the file named by FLog so the compaction tests can read back
 * what was logged. Two helpers in the anonymous namespace build one character from a two-byte code
 * and read a log file as UTF-8.
 */
#include "TestDb.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/ToolLib.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTest>

namespace {

// Splits code into its high byte then its low byte and decodes the pair as one GB18030 sequence;
// e.g. 0xB0C4 becomes the bytes 0xB0, 0xC4. Only the low 16 bits of code are used.
QString gbCharacter(int code)
{
    QStringDecoder d("GB18030");
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return d.decode(QByteArrayView(bytes, 2));
}

QString readLog(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened yields an empty string, so a missing log makes a contains()
    // check false instead of aborting the test.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class TestToolLib : public QObject {
    Q_OBJECT

    QString FLog;

private Q_SLOTS:
    void init()
    {
        // Set again before each test function, so the log checks below read the file named here.
        FLog = TestDb::IsolateHome() + QStringLiteral("/Error.Log");
        Log::SetDailyLogFile(FLog);
    }

    // --- pinyin initials ---

    void pinyinInitials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initials");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("name") << QStringLiteral("张三") << QStringLiteral("ZS");
        // ASCII letters are upper-cased, while digits, dashes, underscores and spaces add nothing.
        QTest::newRow("ascii letters upper-cased, digits dropped") << QStringLiteral("abc123Def-_ x") << QStringLiteral("ABCDEFX");
        QTest::newRow("mixed") << QStringLiteral("Li小明2号") << QStringLiteral("LIXMH");
        QTest::newRow("O range") << QStringLiteral("欧阳") << QStringLiteral("OY");
        QTest::newRow("first of level one") << QStringLiteral("啊") << QStringLiteral("A");
        QTest::newRow("last of level one") << QStringLiteral("座") << QStringLiteral("Z");
        // Full-width letters and digits and CJK punctuation add nothing, so the expected result is
        // empty.
        QTest::newRow("full-width letters and signs") << QStringLiteral("ＡＢ１，。、“”") << QString();
        QTest::newRow("latin and euro") << QStringLiteral("é€ß") << QString();
        // Characters outside the first level of GB 2312 by their pinyin.
        QTest::newRow("second level") << QStringLiteral("王鑫李琪") << QStringLiteral("WXLQ");
        QTest::newRow("GBK only") << QStringLiteral("朱镕基") << QStringLiteral("ZRJ");
        // A character outside the BMP, stored as a surrogate pair, adds no letter, while the ASCII
        // letter after it still counts.
        QTest::newRow("extension B") << QStringLiteral("𠀀a") << QStringLiteral("A");
        QTest::newRow("emoji") << QStringLiteral("😀b") << QStringLiteral("B");
    }
    void pinyinInitials()
    {
        QFETCH(QString, text);
        QFETCH(QString, initials);
        QCOMPARE(ToolLib::PinyinInitials(text), initials);
    }

    // Every range of the first level: its first character and the character before it.
    void pinyinRanges_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("letter");
        const QList<QPair<int, char>> ranges = {
            {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
            {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
            {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
            {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
        };
        // Each range adds its first code with its own letter and, from the second range on, the
        // code just below it with the previous letter; e.g. 0xB0C5 gives B and 0xB0C4 gives A.
        for (int i = 0; i < ranges.size(); ++i) {
            const int first = ranges[i].first;
            QTest::addRow("%04X first", first) << first << QString(QLatin1Char(ranges[i].second));
            if (i > 0)
                QTest::addRow("%04X last", first - 1) << first - 1 << QString(QLatin1Char(ranges[i - 1].second));
        }
        // The last range has no successor to add its "last" row, so its upper end is added here.
        QTest::addRow("D7F9 end of level one") << 0xD7F9 << QStringLiteral("Z");
    }
    void pinyinRanges()
    {
        QFETCH(int, code);
        QFETCH(QString, letter);
        const QString ch = gbCharacter(code);
        // Guards the input: if the two bytes did not decode to exactly one character, the next
        // comparison would test something else.
        QCOMPARE(ch.size(), 1);
        QCOMPARE(ToolLib::PinyinInitials(ch), letter);
    }

    // --- scrambling ---

    void scrambleRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("password") << QStringLiteral("secret") << QStringLiteral("Norvale");
        QTest::newRow("empty text") << QString() << QStringLiteral("k");
        QTest::newRow("chinese") << QStringLiteral("数据库密码") << QStringLiteral("钥匙");
        QTest::newRow("longer than the key") << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789") << QStringLiteral("ab");
        QTest::newRow("default key") << QStringLiteral("p@ss w0rd") << QString();
        QTest::newRow("NUL and high bytes") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("ÿ\x7f")) << QStringLiteral("k");
    }
    void scrambleRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        // The checks must hold whatever seed a call picks.
        for (int i = 0; i < 20; ++i) {  // different random seeds
            const QString hex = ToolLib::ScrambleText(text, key);
            // The pattern rejects upper-case digits and needs at least one character, so even
            // empty text must give the seed pair.
            static const QRegularExpression lowerHex(QStringLiteral("^[0-9a-f]+$"));
            QVERIFY(lowerHex.match(hex).hasMatch());
            // Output is one seed byte plus one byte per UTF-8 byte of the text, two hex digits
            // each; e.g. "secret" has 6 bytes and gives 14 digits.
            QCOMPARE(hex.size(), 2 + 2 * text.toUtf8().size());
            QCOMPARE(ToolLib::UnscrambleText(hex, key), text);
        }
    }

    void unscrambleKnownTexts_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // seed 0, "A" = 0x41: ((0 + 0x41) mod 255) xor 'k' = 0x2a
        QTest::newRow("one byte") << "002a" << "k" << "A";
        // Upper-case hex digits decode the same as lower-case ones.
        QTest::newRow("upper-case digits") << "002A" << "k" << "A";
        QTest::newRow("seed not hexadecimal counts as 0") << "zz2a" << "k" << "A";
        // A trailing single digit is dropped, and decoding stops at the first pair that is not
        // hexadecimal, so only "A" comes back.
        QTest::newRow("odd last digit ignored") << "002a3" << "k" << "A";
        QTest::newRow("ends at a pair that is not hexadecimal") << "002axx2a" << "k" << "A";
        // seed 0xfe, "ab": a = ((0xfe + 0x61) mod 255) xor 'x' = 0x60 ^ 0x78 = 0x18;
        // then ((0x18 + 0x62) mod 255) xor 'y' = 0x7a ^ 0x79 = 0x03
        QTest::newRow("chained") << "fe1803" << "xy" << "ab";
        // Fewer than two digits, or only the seed pair, decodes to an empty text.
        QTest::newRow("too short") << "0" << "k" << "";
        QTest::newRow("seed only") << "7f" << "k" << "";
    }
    void unscrambleKnownTexts()
    {
        QFETCH(QString, hex);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(ToolLib::UnscrambleText(hex, key), text);
    }

    void wrongKeyGivesOtherText()
    {
        const QString hex = ToolLib::ScrambleText(QStringLiteral("secret"), QStringLiteral("right"));
        // Only inequality is checked; the wrong key may yield any other text.
        QVERIFY(ToolLib::UnscrambleText(hex, QStringLiteral("wrong")) != QStringLiteral("secret"));
    }

    // --- Base64 ---

    void base64Decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "" << QByteArray();
        // Decoding uses only complete groups of four characters: inputs shorter than four give
        // nothing, and "QUJDRA" keeps just the three bytes of "QUJD".
        QTest::newRow("one char") << "Q" << QByteArray();
        QTest::newRow("two chars") << "QQ" << QByteArray();
        QTest::newRow("three chars") << "QQ=" << QByteArray();
        QTest::newRow("one group padded") << "QQ==" << QByteArray("A");
        QTest::newRow("one group") << "QUJD" << QByteArray("ABC");
        QTest::newRow("partial group ignored") << "QUJDRA" << QByteArray("ABC");
        QTest::newRow("two groups") << "QUJDRA==" << QByteArray("ABCD");
        // A character outside the Base64 alphabet makes the result empty.
        QTest::newRow("not the alphabet") << "Q!==" << QByteArray();
        // Covers '+' and '/' in the input and bytes at 0x80 and above in the output.
        QTest::newRow("binary") << "AP+A/w==" << QByteArray::fromHex("00ff80ff");
    }
    void base64Decode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ToolLib::Base64Decode(text), bytes);
    }

    void base64Encode()
    {
        QCOMPARE(ToolLib::Base64Encode(QByteArray()), QString());
        QCOMPARE(ToolLib::Base64Encode("ABC"), QStringLiteral("QUJD"));
        QCOMPARE(ToolLib::Base64Encode("A"), QStringLiteral("QQ=="));
        QByteArray all;
        // Since 7 is coprime with 256, every 256 consecutive values of i give all byte values
        // once, and the 1000 bytes make a long enough text to show no line breaks are inserted.
        for (int i = 0; i < 1000; ++i)
            all += static_cast<char>(i * 7);
        const QString text = ToolLib::Base64Encode(all);
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QCOMPARE(ToolLib::Base64Decode(text), all);
    }

    // --- version ---

    void fileVersionText()
    {
        // With no argument or with the running executable's path the result equals
        // Log::ProgramVersion; a file without version data and a missing file both give an empty
        // string.
        QCOMPARE(ToolLib::GetFileVersionText(), Log::ProgramVersion());
        QCOMPARE(ToolLib::GetFileVersionText(QCoreApplication::applicationFilePath()), Log::ProgramVersion());
        QCOMPARE(ToolLib::GetFileVersionText(QStringLiteral("/etc/hostname")), QString());
        QCOMPARE(ToolLib::GetFileVersionText(QStringLiteral("/no/such/file")), QString());
    }

    // --- compaction ---

    void compactDatabase_data()
    {
        // The engine rows come from TestDb, and the test body reads the row's engine back through
        // TestDb::CurrentEngine.
        TestDb::AddEngineRows();
    }
    void compactDatabase()
    {
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        QVERIFY(d.Exec(QStringLiteral("create table t_compact (id integer, txt varchar(200))")));
        // 200 rows of 150 characters, half deleted next, leave free space for compaction to
        // reclaim; the count afterwards shows the remaining 100 rows survive.
        for (int i = 0; i < 200; ++i)
            QVERIFY(d.Exec(QStringLiteral("insert into t_compact values (%1, '%2')").arg(i).arg(QString(150, QLatin1Char('x')))));
        QVERIFY(d.Exec(QStringLiteral("delete from t_compact where id >= 100")));
        QVERIFY(ToolLib::CompactDatabase(&d));
        QCOMPARE(d.OpenScalar(QStringLiteral("select count(*) from t_compact")).toInt(), 100);
        // A successful compaction writes no line mentioning CompactDatabase to the log.
        QVERIFY(!readLog(FLog).contains(QStringLiteral("CompactDatabase")));
    }

    void compactionFailureLeavesTheDatabase_data()
    {
        TestDb::AddEngineRows();
    }
    void compactionFailureLeavesTheDatabase()
    {
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        QVERIFY(d.Exec(QStringLiteral("create table t_compact (id integer)")));
        QVERIFY(d.Exec(QStringLiteral("insert into t_compact values (1)")));
        // A transaction is open: compaction cannot run there.
        QVERIFY(d.adocMain().transaction());
        QVERIFY(d.Exec(QStringLiteral("insert into t_compact values (2)")));
        // Compaction must return false here; after the rollback only row 1 remains, so the failed
        // call did not commit the pending insert of 2.
        QVERIFY(!ToolLib::CompactDatabase(&d));
        QVERIFY(d.adocMain().rollback());
        QCOMPARE(d.OpenScalar(QStringLiteral("select count(*) from t_compact")).toInt(), 1);
        const QString log = readLog(FLog);
        // The log's content is printed as the failure message so a missing entry can be diagnosed.
        QVERIFY2(log.contains(QStringLiteral("CompactDatabase:")), qPrintable(log));
    }

    void compactionWithoutConnection()
    {
        TQData d;
        // Both an unconnected object and a null pointer must return false, and a
        // "CompactDatabase:" entry must appear in the log.
        QVERIFY(!ToolLib::CompactDatabase(&d));
        QVERIFY(!ToolLib::CompactDatabase(nullptr));
        QVERIFY(readLog(FLog).contains(QStringLiteral("CompactDatabase:")));
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, which applicationFilePath in fileVersionText
// requires.
QTEST_GUILESS_MAIN(TestToolLib)
#include "tst_toollib.moc"
