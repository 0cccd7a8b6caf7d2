/*
 * Tests TSystemParams: per-machine options written to the INI file and read back through
 * TParamsSet, the input method kept per login, the list of input methods built from plugin file
 * names and an active module, shared options saved to t_parameter, option batches written to
 * t_option, and the text form of database point parameters. initTestCase isolates the home
 * directory once, and init deletes the INI file before every test, so anything a test finds in
 * that file came from that test. The database tests run once per engine row, and each opens a
 * session of its own.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "admin/SystemParams.h"
#include "core/IniFile.h"
#include "core/Paths.h"

#include <QFile>
#include <QTest>

class TestSystemParams : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }
    // Without this, a file left by an earlier test could satisfy the ValueExists and read-back
    // checks below.
    void init() { QFile::remove(Paths::IniFile()); }

    // Every per-machine option goes to its key; the input method is kept per login.
    void machineSettingsRoundTrip()
    {
        TIniFile ini(Paths::IniFile());
        TParamsSet s;
        s.DrawDataMultiLine = true;
        s.DisplaySum = false;
        s.MagCard = true;
        s.City = QStringLiteral("杭州");
        s.Zone = QStringLiteral("0571");
        s.RowCount = 2500;
        s.FixCol = 4;
        s.FontSize = 12;
        s.IMEName = QStringLiteral("fcitx");
        // The login name goes with the write because ReadIme below finds "fcitx" only under
        // "manager".
        QVERIFY(TSystemParams::WriteMachine(ini, s, QStringLiteral("manager")));

        TParamsSet read;
        // A new TIniFile over the same path, so the values are read from the file on disk and not
        // from the object that wrote them.
        read.ReadIni(TIniFile(Paths::IniFile()));
        QCOMPARE(read.DrawDataMultiLine, true);
        QCOMPARE(read.DisplaySum, false);
        QCOMPARE(read.MagCard, true);
        QCOMPARE(read.City, s.City);
        QCOMPARE(read.Zone, s.Zone);
        QCOMPARE(read.RowCount, 2500);
        QCOMPARE(read.FixCol, 4);
        QCOMPARE(read.FontSize, 12);
        const TIniFile again(Paths::IniFile());
        QVERIFY(again.ValueExists("SETUP", "ROWCOUNT"));
        QCOMPARE(TSystemParams::ReadIme(again, "manager"), QStringLiteral("fcitx"));
        // A login that has no stored input method reads as an empty QString.
        QCOMPARE(TSystemParams::ReadIme(again, "clerk"), QString());
    }

    void inputMethods_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QStringList>("expected");
        // The rows show the rule. A file named lib<name>platforminputcontextplugin.so yields
        // <name>, and a leading directory is ignored. The compose plugin is never listed, and the
        // order of the files is kept.
        QTest::newRow("none") << QStringList{} << "" << QStringList{};
        QTest::newRow("compose only") << QStringList{"libcomposeplatforminputcontextplugin.so"} << "" << QStringList{};
        QTest::newRow("installed") << QStringList{"/p/libibusplatforminputcontextplugin.so",
                                                  "libfcitx5platforminputcontextplugin.so",
                                                  "libcomposeplatforminputcontextplugin.so"}
                                   << "" << QStringList{"ibus", "fcitx5"};
        // "IBus" together with the ibus plugin gives the single entry "ibus", so a module that
        // matches an installed plugin in another letter case is not listed twice.
        QTest::newRow("module first, once") << QStringList{"libibusplatforminputcontextplugin.so"} << "IBus"
                                            << QStringList{"ibus"};
        QTest::newRow("module only") << QStringList{} << "fcitx" << QStringList{"fcitx"};
    }
    void inputMethods()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, module);
        QFETCH(QStringList, expected);
        QCOMPARE(TSystemParams::InputMethods(files, module), expected);
    }

    // The shared options are written in one go and read back through LoadSettings;
    // a quote in a value stays a value.
    void sharedSettings_data() { TestDb::AddEngineRows(); }
    void sharedSettings()
    {
        TestDb::TSession session;
        QVERIFY2(session.Open(TestDb::CurrentEngine()), qPrintable(session.Error));
        TSystemParams params(&session.Data);
        // Starting from the stored values keeps the fields this test does not set at what they
        // were, since Save writes them all at once.
        TSystemParams::TShared s = params.ReadShared();
        s.CheckRepeatedList = QStringList{"t_familymember=0", "cm_name=1"};
        s.LevelChoice = true;
        s.CalcByScore = true;
        s.WriteScoreSet = true;
        s.MemberScoreSet = QStringLiteral("MemMoneyOnce=5'00");
        // Save is given the settings object to reload, so session.Data.Settings below shows the
        // new values without reopening.
        QVERIFY2(params.Save(session.Data.Settings, &s), qPrintable(params.LastError()));
        // Every entry of CheckRepeatedList is followed by a comma, including the last.
        QCOMPARE(session.Scalar("select CheckRepeated from t_parameter").toString(),
                 QStringLiteral("t_familymember=0,cm_name=1,"));
        QCOMPARE(session.Data.Settings.CheckRepeatedList, s.CheckRepeatedList);
        QCOMPARE(session.Data.Settings.CalcByScore, true);
        QCOMPARE(session.Scalar("select MemberScoreSet from t_parameter").toString(), s.MemberScoreSet);
    }

    void databaseParamsText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        // A bit is written as 1 for "1" and as 0 for other values, as "-1" shows. The type keeps
        // its letter case, as "BIT" shows.
        QTest::newRow("bit on") << "bit" << "1" << "bit:1";
        QTest::newRow("bit other") << "BIT" << "-1" << "BIT:0";
        // Numbers are trimmed, and text that is not a number is written as 0. Dates and strings
        // pass through, with "=" and ":" inside a value left alone.
        QTest::newRow("numeric") << "numeric" << " 12.5 " << "numeric:12.5";
        QTest::newRow("numeric not a number") << "numeric" << "abc" << "numeric:0";
        QTest::newRow("date") << "date" << "2026-03-01" << "date:2026-03-01";
        QTest::newRow("text kept") << "string" << "a=b:c" << "string:a=b:c";
    }
    void databaseParamsText()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, written);
        // Each entry is name, type, value and becomes a name=type:value line ending in CR LF. The
        // second entry shows that an empty value still gives "Q=string:".
        QCOMPARE(TSystemParams::DatabaseParamsText({{"P", type, value}, {"Q", "string", ""}}),
                 "P=" + written + "\r\nQ=string:\r\n");
    }

    // Options: unknown names and values outside the allowed set are refused and nothing
    // of the batch is written.
    void options_data() { TestDb::AddEngineRows(); }
    void options()
    {
        TestDb::TSession session;
        QVERIFY2(session.Open(TestDb::CurrentEngine()), qPrintable(session.Error));
        TSystemParams params(&session.Data);
        // The lowercase "pointscheme" is accepted and stored as PointScheme, so option names match
        // regardless of letter case.
        QVERIFY(params.WriteOptions({{"pointscheme", "prize"}, {"PostCodeRule", "1"}}));
        QCOMPARE(params.OptionValue("PointScheme"), QStringLiteral("prize"));
        QVERIFY(session.Data.OptionOn(Options::PostCodeRule));

        // The first pair is valid, but the second carries a value outside PointScheme's allowed
        // set, so the whole batch is refused and PostCodeRule stays on.
        QVERIFY(!params.WriteOptions({{"PostCodeRule", "0"}, {"PointScheme", "x'y"}}));
        QVERIFY(params.LastError().contains("PointScheme"));
        QVERIFY(session.Data.OptionOn(Options::PostCodeRule));
        QVERIFY(!params.WriteOptions({{"NoSuchOption", "1"}}));
        // The message for an unknown option name contains "未知".
        QVERIFY(params.LastError().contains(QStringLiteral("未知")));
    }
};

QTEST_GUILESS_MAIN(TestSystemParams)
#include "tst_systemparams.moc"
