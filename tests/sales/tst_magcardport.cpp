/*
 * Drives the card reader code over a real serial line. socat joins two pseudo-terminals: the code
 * under test opens one end by its link path, and the test reads and writes the other end through a
 * non-blocking descriptor. initTestCase starts socat once and cleanupTestCase stops it, so both
 * tests share one pair of ports. Bytes the first test leaves behind are cleared with drain. The
 * first test checks the bytes exchanged with a bare TMagCard. The second checks what the main
 * window does with each kind of swipe, including while attendance is being taken.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/DataSet.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/SqlText.h"
#include "mainwindow/Form_Main.h"
#include "sales/Form_Attend.h"
#include "sales/MagCard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

// The card reader on a serial port: a pseudo-terminal pair (socat) stands for the
// cable; the test plays the reader at the far end. Then the main window with the
// reader on: a card swiped opens its customer.
class TestMagCardPort : public QObject {
    Q_OBJECT

    QProcess FSocat;
    // Directory holding the two links: a is opened by the code under test, b by the test.
    QString FDir;
    // Stays -1 until initTestCase opens b, and cleanup closes only a descriptor that was opened.
    int FFar = -1;  // the reader's end

    // Collects up to the given number of bytes, polling for at most five seconds, and returns
    // whatever arrived, so a missing answer shows up as a failed comparison rather than a hang. On
    // the non-blocking descriptor an empty read returns at once. QTest::qWait then both pauses and
    // runs the event loop, which lets the card object in this thread read and answer.
    QByteArray readFar(int bytes)
    {
        QByteArray data;
        QElapsedTimer clock;
        clock.start();
        while (data.size() < bytes && clock.elapsed() < 5000) {
            char buffer[64];
            const ssize_t n = ::read(FFar, buffer, sizeof buffer);
            if (n > 0)
                data.append(buffer, n);
            else
                QTest::qWait(20);
        }
        return data;
    }
    // A short write is recorded as a failure by QCOMPARE; because the helper returns void, the
    // calling test keeps running after it.
    void writeFar(const QByteArray& data) { QCOMPARE(qsizetype(::write(FFar, data.constData(), size_t(data.size()))), data.size()); }
    // Drops what an earlier run left at the reader's end.
    void drain()
    {
        char buffer[64];
        // Ends at the first empty read, which on the non-blocking descriptor comes at once when
        // nothing is left.
        while (::read(FFar, buffer, sizeof buffer) > 0) {
        }
    }
    // Frames one track the way both tests send a card block: a header, the track, then a trailer.
    void swipeCard(const QByteArray& track) { writeFar("\x1bs;" + track + "?\x1c"); }
    static QString logText()
    {
        // An absent or unreadable log gives empty text, so a contains check on it simply fails.
        QFile f(Log::DailyLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        // The log goes to the temporary directory before anything writes, so logText sees only
        // this run.
        Log::SetDailyLogFile(TestDb::TempDir() + "/card.log");
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            QSKIP("socat is not installed");
        FDir = TestDb::TempDir() + "/pty";
        QVERIFY(QDir().mkpath(FDir));
        // raw and echo=0 keep the pair from altering or echoing bytes, so what one end writes the
        // other reads unchanged.
        FSocat.start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                               "pty,raw,echo=0,link=" + FDir + "/a",
                                               "pty,raw,echo=0,link=" + FDir + "/b"});
        QVERIFY(FSocat.waitForStarted());
        // The links appear only after socat has created the pair, some time after the process
        // starts, hence the wait of up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(FDir + "/a") && QFileInfo::exists(FDir + "/b"), 5000);
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal; O_NONBLOCK is
        // what readFar and drain rely on.
        FFar = ::open(QFile::encodeName(FDir + "/b").constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(FFar >= 0);
    }
    void cleanupTestCase()
    {
        if (FFar >= 0)
            ::close(FFar);
        if (FSocat.state() != QProcess::NotRunning) {
            FSocat.terminate();
            FSocat.waitForFinished(3000);
        }
    }

    // Opened: the read command goes out; a swiped card comes back through OnRead;
    // the next read command follows; closing sends the reset command.
    void swipe()
    {
        TMagCardSettings settings;
        settings.Ports = {FDir + "/missing", FDir + "/a"};
        auto card = std::make_unique<TMagCard>(settings);
        QCOMPARE(card->OpenPorts(), QStringList{FDir + "/a"});  // the missing port is passed over
        // Opening the port sends the read command at once, before any card is swiped.
        QCOMPARE(readFar(2), QByteArray("\x1b]"));

        QSignalSpy reads(card.get(), &TMagCard::OnRead);
        const QByteArray track = MagCard::CardTrackData(QStringLiteral("8800123")).toLatin1();
        writeFar("\x1bs;" + track.left(5));  // a reader sends its block in pieces
        QTest::qWait(50);
        writeFar(track.mid(5) + "?\x1c");
        // The block split in two still gives exactly one OnRead, so the card joins the pieces
        // before decoding.
        QTRY_COMPARE_WITH_TIMEOUT(reads.size(), 1, 5000);
        // The first argument is the number decoded from the track, the second the raw track text.
        QCOMPARE(reads.at(0).at(0).toString(), QStringLiteral("8800123"));
        QCOMPARE(reads.at(0).at(1).toString(), QString::fromLatin1(track));
        // After every handled card the reader is asked for the next one.
        QCOMPARE(readFar(2), QByteArray("\x1b]"));

        // A card without its check code: no number, the data as read.
        writeFar("\x1bs;001234?\x1c");
        QTRY_COMPARE_WITH_TIMEOUT(reads.size(), 2, 5000);
        QCOMPARE(reads.at(1).at(0).toString(), QString());
        QCOMPARE(reads.at(1).at(1).toString(), QStringLiteral("001234"));
        QCOMPARE(readFar(2), QByteArray("\x1b]"));

        QSignalSpy deals(card.get(), &TMagCard::OnDeal);
        // This answer from the reader raises OnDeal with true.
        writeFar("\x1brp");
        QTRY_COMPARE_WITH_TIMEOUT(deals.size(), 1, 5000);
        QCOMPARE(deals.at(0).at(0).toBool(), true);

        // Destroying the card sends the reset command through the still open port.
        card.reset();
        QCOMPARE(readFar(2), QByteArray("\x1b" "0"));
    }

    // Runs once per database engine; every row uses the same pseudo-terminal pair.
    void mainWindow_data() { TestDb::AddEngineRows(); }
    void mainWindow()
    {
        TIniFile ini(Paths::IniFile());
        // The ini settings are written before the session connects and logs in, so the login
        // already sees the reader switched on, as the check after LogIn confirms.
        QVERIFY(ini.WriteBool("WINDOWS", "MagCard", true));
        QVERIFY(ini.WriteString("WINDOWS", "MagCardPorts", FDir + "/a"));
        TestDb::TSession session;
        QVERIFY2(session.Connect(TestDb::CurrentEngine()), qPrintable(session.Error));
        // Three customers: one whose number is encoded with a check code, one with a test card and
        // one with a number above the test range.
        for (const char* row : {"('0.001', 'K1', '刷卡客户', '8800123')", "('0.001', 'K2', '测试卡客户', '000005')",
                                "('0.001', 'K3', '卡外客户', '001961')"})
            QVERIFY2(session.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno) values ")
                                  + QString::fromUtf8(row)),
                     qPrintable(session.Error));
        QVERIFY2(session.LogIn(), qPrintable(session.Error));
        QVERIFY(session.Data.Settings.MagCard);

        Messages::TTestScope scope;
        // Bytes left by the swipe test or an earlier engine row would otherwise be taken for the
        // window's first read command.
        drain();
        auto window = std::make_unique<TForm_Main>(&session.Data);
        QStringList opened;
        // Records each customer the window opens by name, or new for an added record; the later
        // checks count these entries.
        window->OnEditRecord = [&](bool add) {
            opened << (add ? QStringLiteral("new") : window->List()->AsString(QStringLiteral("cm_name")));
        };
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->MagCard());
        QCOMPARE(window->MagCard()->OpenPorts(), QStringList{FDir + "/a"});
        QVERIFY(logText().contains("InitMagCard:ok"));
        QCOMPARE(readFar(2), QByteArray("\x1b]"));
        auto* cardBox = window->findChild<QLineEdit*>(QStringLiteral("Edit_CardNo"));

        swipeCard(MagCard::CardTrackData(QStringLiteral("8800123")).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{QStringLiteral("刷卡客户")}, 5000);
        QVERIFY(cardBox);
        QCOMPARE(cardBox->text(), QStringLiteral("8800123"));
        // Consumes the read command that follows the card, so the next readFar sees only what
        // comes after.
        readFar(2);

        // A test card: six characters in the range, without a check code.
        swipeCard("000005");
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 5000);
        QCOMPARE(opened.last(), QStringLiteral("测试卡客户"));
        QVERIFY(logText().contains("TESTCARD: 000005"));
        readFar(2);

        // Above the test range, and a valid card nobody has.
        swipeCard("001961");
        QCOMPARE(readFar(2), QByteArray("\x1b]"));  // handled: the reader is asked for the next card
        swipeCard(MagCard::CardTrackData(QStringLiteral("7777")).toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(!Messages::Shown().isEmpty(), 5000);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("没有找到会员卡号：7777"));
        // Neither the out-of-range card nor the unknown number opened a customer.
        QCOMPARE(opened.size(), 2);
        readFar(2);

        // While the attendance window takes attendance, a swipe is recorded there.
        window->ShowAttend();
        TForm_Attend* attend = window->AttendForm();
        QVERIFY(attend);
        auto* course = attend->findChild<QComboBox*>(QStringLiteral("ComboBox_Item"));
        QVERIFY(course && course->count() > 0);
        course->setCurrentIndex(0);
        attend->StartAttend();
        QVERIFY(attend->InAttendMode());
        swipeCard(MagCard::CardTrackData(QStringLiteral("8800123")).toLatin1());
        // During attendance the swipe goes to the attendance form, which confirms it instead of
        // opening the customer.
        QTRY_COMPARE_WITH_TIMEOUT(Messages::Shown().last().Text, QStringLiteral("学员：刷卡客户 正常出勤。"), 5000);
        // Exactly one attendance row for K1 in the chosen course.
        QCOMPARE(session.Scalar("select count(*) from attend where fcm_id='K1' and fitemcode=" + 
                                SqlText::Quoted(attend->CourseCode())).toInt(), 1);
        QVERIFY2(attend->ListItems().contains(QStringLiteral("刷卡客户(出勤)")), qPrintable(attend->ListItems().join(',')));
        QCOMPARE(opened.size(), 2);
        attend->StopAttend();

        window.reset();
        // Asks for more bytes than should come, so it returns all that arrived within five
        // seconds, including the read command still pending from the attendance swipe; only the
        // trailing reset command is checked.
        QVERIFY(readFar(6).endsWith("\x1b" "0"));
    }
};

QTEST_MAIN(TestMagCardPort)
#include "tst_magcardport.moc"
