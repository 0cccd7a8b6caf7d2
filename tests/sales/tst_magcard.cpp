/*
 * Exercises the magnetic card reader logic without a serial port, using QtTest data-driven pairs:
 * each *_data slot fills a table, and the matching slot fetches its rows by column name and checks
 * them. MagCard's free functions supply the command table for each track, the check code and track
 * text, the processing of one finished block, and the choice of a card number to search for.
 * TMagCardBuffer collects received pieces and reports events for the last one. TMagCardSettings
 * lists ports and reads the ini. initTestCase runs before all rows and registers the card command
 * that the cli rows reach through TestDb::RunCli.
 */
#include "CliCardCommand.h"
#include "TestCli.h"
#include "TestDb.h"
#include "core/IniFile.h"
#include "sales/MagCardProtocol.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Lets TTrackType values be used as QTest column types and fetched with QFETCH; without it the
// track columns below cannot be added.
Q_DECLARE_METATYPE(TTrackType)

namespace {

// The control characters are named so that the block rows read as prefix, sentinel and end marker;
// FS is the last character of a Track2 block.
const QString ESC = QStringLiteral("\x1b");
const QString FS = QStringLiteral("\x1c");
const QString STX = QStringLiteral("\x02");

}  // namespace

// The card reader's rules that need no port: the command table, the buffer, the
// processing of a card, the check code and the test cards.
class TestMagCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before any row; the card command is registered here so that the cli rows,
        // which go through RunCli, find it.
        TestDb::IsolateHome();
        TCliCardCommand::Register();
    }

    void commands_data()
    {
        // Each row is the expected command table for one track type, and an empty QByteArray means
        // that command or sentinel is absent. Only Track1_2 and Track2_3 have a start sentinel.
        // TrackReadOnly has no read, answer or reset command, its prefix is STX followed by ';',
        // and it ends on a plain '?'.
        QTest::addColumn<TTrackType>("track");
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QByteArray>("sentinel");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("reset");
        QTest::newRow("Track1") << TTrackType::Track1 << QByteArray("\x1br") << QByteArray() << QByteArray("?\x1c")
                                << QByteArray("\x1bs") << QByteArray("\x1b" "Dr") << QByteArray("\x1b" "0");
        QTest::newRow("Track2") << TTrackType::Track2 << QByteArray("\x1b]") << QByteArray() << QByteArray("?\x1c")
                                << QByteArray("\x1bs") << QByteArray("\x1br") << QByteArray("\x1b" "0");
        QTest::newRow("Track3") << TTrackType::Track3 << QByteArray("\x1bT]") << QByteArray() << QByteArray("?\x1c")
                                << QByteArray("\x1bsA") << QByteArray("\x1bTr") << QByteArray("\x1b" "0");
        QTest::newRow("Track1_2") << TTrackType::Track1_2 << QByteArray("\x1b" "D]") << QByteArray("\x02")
                                  << QByteArray("?\x1c") << QByteArray("\x1bs") << QByteArray("\x1b" "Dr")
                                  << QByteArray("\x1b" "0");
        QTest::newRow("Track2_3") << TTrackType::Track2_3 << QByteArray("\x1b" "B]") << QByteArray("A")
                                  << QByteArray("?\x1c") << QByteArray("\x1bs") << QByteArray("\x1b" "Br")
                                  << QByteArray("\x1b" "0");
        QTest::newRow("TrackReadOnly") << TTrackType::TrackReadOnly << QByteArray() << QByteArray() << QByteArray("?")
                                       << QByteArray("\x02;") << QByteArray() << QByteArray();
    }
    void commands()
    {
        QFETCH(TTrackType, track);
        // Commands is called once per row, so each row checks all six fields of one track's table
        // against the columns of the same names.
        const TMagCardCommands c = MagCard::Commands(track);
        QTEST(c.Read, "read");
        QTEST(c.StartSentinel, "sentinel");
        QTEST(c.EndMarker, "end");
        QTEST(c.BlockPrefix, "prefix");
        QTEST(c.AnswerMarker, "answer");
        QTEST(c.Reset, "reset");
    }

    // CRC-16/CCITT-FALSE modulo 10000: "123456789" has the CRC 0x29B1 = 10673.
    void checkCode_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("code");
        // Worked example: 0x29B1 is 10673, which modulo 10000 is 673, padded to four digits as
        // 0673. The one-digit row gives 55203, so 5203.
        QTest::newRow("standard check value") << "123456789" << "0673";
        QTest::newRow("one digit") << "0" << "5203";         // 0xD7A3
        QTest::newRow("member number") << "8800123" << "4661";  // 0xAE75
    }
    void checkCode()
    {
        QFETCH(QString, number);
        QTEST(MagCard::CardCheckCode(number), "code");
        // The code column is fetched only now because QTEST above reads it by name. The track text
        // must be the number, then '=', then the four-digit code.
        QFETCH(QString, code);
        QCOMPARE(MagCard::CardTrackData(number), number + "=" + code);
    }

    // One card block: what its processing gives.
    void processing_data()
    {
        QTest::addColumn<TTrackType>("track");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("value");
        // good is 8800123, then '=', then its correct code, so rows built on it carry a valid
        // code.
        const QString good = MagCard::CardTrackData("8800123");
        // Value keeps the text between the sentinel and the end marker, including '=' and the
        // code. CardNo is filled only when the right four-digit code follows '='. Extra digits
        // after the code still pass, but a wrong or three-digit code, or no '=' at all, leaves
        // CardNo empty while Value is still returned.
        QTest::newRow("code matches") << TTrackType::Track2 << ESC + "s;" + good + "?" + FS << "8800123" << good;
        QTest::newRow("more digits after the code")
            << TTrackType::Track2 << ESC + "s;" + good + "4912?" + FS << "8800123" << good + "4912";
        QTest::newRow("wrong code") << TTrackType::Track2 << ESC + "s;8800123=0000?" + FS << "" << "8800123=0000";
        QTest::newRow("code too short") << TTrackType::Track2 << ESC + "s;" + good.chopped(1) + "?" + FS << ""
                                        << good.chopped(1);
        QTest::newRow("no equals sign") << TTrackType::Track2 << ESC + "s;000123?" + FS << "" << "000123";
        // On Track1 the leading %B and the trailing ^NAME do not reach Value. On the combined
        // tracks the STX or 'A' start sentinel, and for Track2_3 the 'A' before '?', are removed
        // in the same way.
        QTest::newRow("letters dropped") << TTrackType::Track1 << ESC + "s%B" + good + "^NAME?" + FS << "8800123"
                                         << good;
        QTest::newRow("start sentinel") << TTrackType::Track1_2 << ESC + "s" + STX + good + "?" + FS << "8800123"
                                        << good;
        QTest::newRow("sentinel A") << TTrackType::Track2_3 << ESC + "sA" + good + "A?" + FS << "8800123"
                                                 << good;
    }
    void processing()
    {
        QFETCH(TTrackType, track);
        QFETCH(QString, block);
        QFETCH(QString, cardNo);
        QFETCH(QString, value);
        // ProcessCard takes one whole block, including its prefix and end marker, not separate
        // pieces.
        const MagCard::TCardRead read = MagCard::ProcessCard(block, track);
        QCOMPARE(read.Value, value);
        QCOMPARE(read.CardNo, cardNo);
    }

    // Pieces arriving one after another on Track2: what the last one completes.
    void buffer_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("cardRead");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rest");  // the buffer afterwards
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("status");
        // good is '42=' followed by its code, so good.mid(3) in the appended row is just the four
        // code digits.
        const QString good = MagCard::CardTrackData("42");
        QTest::newRow("one piece") << QStringList{ESC + "s;" + good + "?" + FS} << true << good << "" << false << false;
        // The rows show the buffer rules: pieces are appended until an end arrives, and text
        // before the ESC s prefix is discarded. A '?' or a carriage return completes the card even
        // without FS. A completed card empties the buffer, while an incomplete one stays in it
        // whole.
        QTest::newRow("pieces appended")
            << QStringList{ESC + "s;4", "2=" + good.mid(3), "?" + FS} << true << good << "" << false << false;
        QTest::newRow("prefix restarts")
            << QStringList{"77=1", ESC + "s;" + good, "?"} << true << good << "" << false << false;
        QTest::newRow("carriage return ends") << QStringList{ESC + "s;" + good + "\r"} << true << good << "" << false
                                              << false;
        QTest::newRow("incomplete") << QStringList{ESC + "s;" + good} << false << "" << ESC + "s;" + good << false
                                    << false;
        // After the Track2 answer marker ESC r, a 'p' reports a good status and a '0' a failed
        // one; in both cases the answer text stays in the buffer.
        QTest::newRow("answer ok") << QStringList{ESC + "r", "p"} << false << "" << ESC + "rp" << true << true;
        QTest::newRow("answer failed") << QStringList{ESC + "r0"} << false << "" << ESC + "r0" << true << false;
    }
    void buffer()
    {
        QFETCH(QStringList, pieces);
        TMagCardBuffer b(TTrackType::Track2);
        // Only the events returned for the last piece are checked, because each Receive overwrites
        // the events of the one before.
        TMagCardBuffer::TEvents last;
        for (const QString& piece : pieces)
            last = b.Receive(piece);
        QTEST(last.CardRead, "cardRead");
        QTEST(last.Card.Value, "value");
        QTEST(b.Buffer(), "rest");
        QTEST(last.Answered, "answered");
        QTEST(last.Status, "status");
    }

    void testCards_data()
    {
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("number");
        // A card number already read with a valid code is returned unchanged. Otherwise the raw
        // value counts only as a six-character number from 000001 to 001960. Anything else,
        // including 000000, 001961, seven characters or empty input, yields an empty string.
        QTest::newRow("lowest") << "" << "000001" << "000001";
        QTest::newRow("highest") << "" << "001960" << "001960";
        QTest::newRow("above the range") << "" << "001961" << "";
        QTest::newRow("zero") << "" << "000000" << "";
        QTest::newRow("seven characters") << "" << "0000010" << "";
        QTest::newRow("valid card wins") << "8800123" << "000005" << "8800123";
        QTest::newRow("nothing") << "" << "" << "";
    }
    void testCards()
    {
        QFETCH(QString, cardNo);
        QFETCH(QString, value);
        QTEST(MagCard::NumberToFind(cardNo, value), "number");
    }

    void settings()
    {
        const QString dev = TestDb::TempDir() + "/dev";
        QVERIFY(QDir().mkpath(dev));
        // Empty files are enough for MachinePorts to list. The expected list keeps the ttyS and
        // ttyUSB names but not tty0 or ttyACM0, and it puts ttyS2 before ttyS10, so the order is
        // numeric rather than plain text order.
        for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "tty0", "ttyACM0"}) {
            QFile f(dev + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(TMagCardSettings::MachinePorts(dev),
                 (QStringList{dev + "/ttyS2", dev + "/ttyS10", dev + "/ttyUSB0"}));

        const QString iniFile = TestDb::TempDir() + "/card.ini";
        TIniFile ini(iniFile);
        // Ports may be separated by ';' or ',' with spaces around them, and the spaces are trimmed
        // away.
        QVERIFY(ini.WriteString("WINDOWS", "MagCardPorts", "/dev/ttyUSB3; /dev/ttyS0,/tmp/reader"));
        QVERIFY(ini.WriteInteger("WINDOWS", "MagCardBaud", 19200));
        // Read receives a fresh TIniFile on the same path, so the writes made through ini must be
        // visible there.
        const TMagCardSettings s = TMagCardSettings::Read(TIniFile(iniFile));
        QCOMPARE(s.Ports, (QStringList{"/dev/ttyUSB3", "/dev/ttyS0", "/tmp/reader"}));
        QCOMPARE(s.BaudRate, 19200);
        QVERIFY(ini.DeleteKey("WINDOWS", "MagCardBaud"));
        // With MagCardBaud deleted, the rate falls back to 9600.
        QCOMPARE(TMagCardSettings::Read(TIniFile(iniFile)).BaudRate, 9600);
    }

    // `norvale-cli card`: what card writers use.
    void cli_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        // Successful output ends in a newline. Non-digits, a missing number or an unknown
        // operation give exit code 2 and leave Out empty.
        QTest::newRow("code") << QStringList{"code", "123456789"} << 0 << "0673\n";
        QTest::newRow("track") << QStringList{"track", "123456789"} << 0 << "123456789=0673\n";
        QTest::newRow("not digits") << QStringList{"code", "12a"} << 2 << "";
        QTest::newRow("no number") << QStringList{"code"} << 2 << "";
        QTest::newRow("unknown operation") << QStringList{"write", "12"} << 2 << "";
    }
    void cli()
    {
        QFETCH(QStringList, arguments);
        // The database path never exists, and the check after the call shows that the card command
        // runs without creating it.
        const TestDb::TCliResult r = TestDb::RunCli(TConnectionParams::SQLite(TestDb::TempDir() + "/none.db"),
                                                    QStringList{"card"} + arguments);
        QTEST(r.Code, "code");
        QTEST(r.Out, "out");
        QVERIFY(!QFile::exists(TestDb::TempDir() + "/none.db"));
    }
};

// Runs the slots with a QCoreApplication only. The .moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMagCard)
#include "tst_magcard.moc"
