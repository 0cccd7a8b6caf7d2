/*
 * Tests TParamsSet. ReadIni fills display and setup fields from an INI file, with defaults for
 * missing or unreadable keys. ConvertCheckRepeated turns an old digit string into a comma list of
 * field flags, and SplitCommaText splits such lists. SetCalcByScore switches the level columns,
 * and TMemberScoreParams::Parse reads point settings for a chosen scheme. Each INI file is written
 * into an isolated home before it is read.
 */
#include "TestDb.h"
#include "core/IniFile.h"
#include "core/ParamsSet.h"

#include <QFile>
#include <QTest>

// Lets TPointScheme serve as a column type in the data-driven tests.
Q_DECLARE_METATYPE(TPointScheme)

namespace {

// Writes the raw bytes to the INI path in the isolated home and returns that path; if the open
// fails, no data is written.
QString writeIni(const QByteArray& data)
{
    const QString name = TestDb::IsolateHome() + QStringLiteral("/Norvale.INI");
    QFile f(name);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return name;
}

// Lists the eleven fields in the order of the expected columns below, so a single QCOMPARE checks
// them all.
QList<int> values(const TMemberScoreParams& p)
{
    return {p.MemMoneyOnce,   p.ExpdPerScore,  p.MoneyPerScoreA, p.MoneyPerScoreB,
            p.MoneyPerScoreC, p.NetScoreCondition, p.ExpdScoreRate, p.IntroScoreRate,
            p.NetScoreRate,   p.Reserved1,     p.Reserved2};
}

}  // namespace

class TestParamsSet : public QObject {
    Q_OBJECT

private slots:
    void defaultsWithoutSettingsFile()
    {
        // No file is written here, so every key is missing and each field must fall back to its
        // default.
        TIniFile ini(TestDb::IsolateHome() + QStringLiteral("/Norvale.INI"));
        TParamsSet p;
        // Spoil every field first: the defaults must come from reading, not from construction.
        p.DrawDataMultiLine = p.AutoRefresh = p.MagCard = true;
        p.ShowInfoDialog = p.DayHint = p.AutoPopup = p.DisplayNotNullField = p.DisplayNews = p.XPStyle = p.DisplaySum
            = p.DisplayParentName = false;
        p.Zone = p.City = QStringLiteral("x");
        p.RowCount = p.FixCol = p.ActiveTime = p.FontSize = p.EnvlopFontSize = -5;
        p.ReadIni(ini);

        QCOMPARE(p.DrawDataMultiLine, false);
        QCOMPARE(p.AutoRefresh, false);
        QCOMPARE(p.DisplaySum, true);
        QCOMPARE(p.ShowInfoDialog, true);
        QCOMPARE(p.DayHint, true);
        QCOMPARE(p.AutoPopup, true);
        QCOMPARE(p.DisplayNotNullField, true);
        QCOMPARE(p.DisplayNews, true);
        QCOMPARE(p.DisplayParentName, true);
        QCOMPARE(p.MagCard, false);
        QCOMPARE(p.XPStyle, true);
        QCOMPARE(p.Zone, QString());
        QCOMPARE(p.City, QString());
        QCOMPARE(p.RowCount, 1000);
        QCOMPARE(p.FixCol, 2);
        QCOMPARE(p.ActiveTime, 20);
        QCOMPARE(p.FontSize, 9);
        QCOMPARE(p.EnvlopFontSize, 12);
    }

    // Setup keys are spread over [Setup], [SETUP] and [setup], and all of them are read, so
    // section names match regardless of case. Key names such as XPSTYLE and fontsize match the
    // same way, and RowCount=1 under [Other] is ignored.
    void readsEveryKeyFromItsSection()
    {
        const QString name = writeIni(
            "[windows]\n"
            "DrawDataMultiLine=1\nAutoRefresh=1\nDisplaySum=0\nShowInfoDialog=0\nDayHint=0\nAutoPopup=0\n"
            "DisplayNotNullField=0\nDisplayNews=0\nDisplayParentName=0\nMagCard=1\nXPSTYLE=0\n"
            "[Setup]\n"
            "Zone=华北\nCity=天津\nRowCount=30000\nFixCol=3\n"
            "[SETUP]\n"
            "ActiveTime=5\nfontsize=11\n"
            "[setup]\n"
            "EnvlopFontSize=16\n"
            "[Other]\n"
            "RowCount=1\n");
        TIniFile ini(name);
        TParamsSet p;
        p.ReadIni(ini);
        QCOMPARE(p.DrawDataMultiLine, true);
        QCOMPARE(p.AutoRefresh, true);
        QCOMPARE(p.DisplaySum, false);
        QCOMPARE(p.ShowInfoDialog, false);
        QCOMPARE(p.DayHint, false);
        QCOMPARE(p.AutoPopup, false);
        QCOMPARE(p.DisplayNotNullField, false);
        QCOMPARE(p.DisplayNews, false);
        QCOMPARE(p.DisplayParentName, false);
        QCOMPARE(p.MagCard, true);
        QCOMPARE(p.XPStyle, false);
        QCOMPARE(p.Zone, QStringLiteral("华北"));
        QCOMPARE(p.City, QStringLiteral("天津"));
        QCOMPARE(p.RowCount, 30000);
        QCOMPARE(p.FixCol, 3);
        QCOMPARE(p.ActiveTime, 5);
        QCOMPARE(p.FontSize, 11);
        QCOMPARE(p.EnvlopFontSize, 16);
    }

    void unreadableNumbersKeepTheirDefaults()
    {
        // Words, an empty value and a fraction are not whole numbers, and maybe is not a flag, so
        // each of these keys keeps its default.
        TIniFile ini(writeIni("[SETUP]\nRowCount=很多\nFixCol=\nFontSize=9.5\n[WINDOWS]\nXPStyle=maybe\n"));
        TParamsSet p;
        p.ReadIni(ini);
        QCOMPARE(p.RowCount, 1000);
        QCOMPARE(p.FixCol, 2);
        QCOMPARE(p.FontSize, 9);
        QCOMPARE(p.XPStyle, true);
    }

    // An old value is read from the right: the last digit flags t_familymember, and the digits
    // before it flag cm_name, cm_cardno, cm_tel, cm_address and cm_identity. So 110 acts as 000110
    // and sets cm_name and cm_cardno. A lone 1 is the exception and sets cm_name only; an empty
    // value clears every flag.
    void convertCheckRepeated_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("converted");
        QTest::newRow("single one")
            << "1" << "t_familymember=0,cm_name=1,cm_cardno=0,cm_tel=0,cm_address=0,cm_identity=0" << true;
        QTest::newRow("empty")
            << "" << "t_familymember=0,cm_name=0,cm_cardno=0,cm_tel=0,cm_address=0,cm_identity=0" << true;
        QTest::newRow("six digits")
            << "010101" << "t_familymember=1,cm_name=0,cm_cardno=1,cm_tel=0,cm_address=1,cm_identity=0" << true;
        QTest::newRow("family member only")
            << "000001" << "t_familymember=1,cm_name=0,cm_cardno=0,cm_tel=0,cm_address=0,cm_identity=0" << true;
        QTest::newRow("three digits padded")
            << "110" << "t_familymember=0,cm_name=1,cm_cardno=1,cm_tel=0,cm_address=0,cm_identity=0" << true;
        QTest::newRow("new form unchanged")
            << "t_familymember=1,cm_name=0,cm_cardno=1,cm_tel=1,cm_address=0,cm_identity=0"
            << "t_familymember=1,cm_name=0,cm_cardno=1,cm_tel=1,cm_address=0,cm_identity=0" << false;
        QTest::newRow("other text unchanged") << "cm_name=1" << "cm_name=1" << false;
    }
    void convertCheckRepeated()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QFETCH(bool, converted);
        // Starts opposite to the expected flag, so the call must set it for the check to pass.
        bool wasConverted = !converted;
        QCOMPARE(TParamsSet::ConvertCheckRepeated(value, &wasConverted), expected);
        QCOMPARE(wasConverted, converted);
        // The result is in the new form: converting again changes nothing.
        QCOMPARE(TParamsSet::ConvertCheckRepeated(expected), expected);
    }

    // Items are split at commas outside double quotes and trimmed, and empty items are dropped. An
    // item that starts with a quote loses its enclosing quotes and has doubled quotes turned into
    // one, while quotes inside any other item are kept.
    void splitCommaText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("plain") << "t_familymember=0,cm_name=1"
                               << QStringList{QStringLiteral("t_familymember=0"), QStringLiteral("cm_name=1")};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks and empty items") << " a=1 ,, b=2 "
                                                << QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")};
        QTest::newRow("quoted comma") << "\"x=1,2\",y=\"\"" << QStringList{QStringLiteral("x=1,2"), QStringLiteral("y=\"\"")};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\"" << QStringList{QStringLiteral("say \"hi\"")};
    }
    void splitCommaText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(TParamsSet::SplitCommaText(text), items);
    }

    // The score column switches between cm_historyscore and cm_sum, and the min and max columns
    // follow it; a new object starts with cm_sum.
    void calcByScoreChoosesTheLevelColumns()
    {
        TParamsSet p;
        QCOMPARE(p.ScoreField, QStringLiteral("cm_sum"));
        p.SetCalcByScore(true);
        QCOMPARE((QStringList{p.ScoreField, p.MinField, p.MaxField}),
                 (QStringList{QStringLiteral("cm_historyscore"), QStringLiteral("minscore"), QStringLiteral("maxscore")}));
        QVERIFY(p.CalcByScore);
        p.SetCalcByScore(false);
        QCOMPARE((QStringList{p.ScoreField, p.MinField, p.MaxField}),
                 (QStringList{QStringLiteral("cm_sum"), QStringLiteral("fmin"), QStringLiteral("fmax")}));
        QVERIFY(!p.CalcByScore);
    }

    void memberScoreParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TPointScheme>("scheme");
        // MemMoneyOnce, ExpdPerScore, MoneyPerScoreA..C, NetScoreCondition, ExpdScoreRate,
        // IntroScoreRate, NetScoreRate, Reserved1, Reserved2
        QTest::addColumn<QList<int>>("expected");

        // Entries are separated by bare CR in this text.
        const QString all = QStringLiteral(
            "MemMoneyOnce=500\rExpdPerScore=10\rMoneyPerScoreA=3\rMoneyPerScoreB=2\rMoneyPerScoreC=1\r"
            "NetScoreCondition=200\rExpdScoreRate=5\rIntroScoreRate=4\rNetScoreRate=3");
        // MemMoneyOnce is read under every scheme: Prize adds ExpdPerScore and the three
        // MoneyPerScore fields, and Network adds NetScoreCondition and the three rates. Every
        // field that a scheme does not read, Reserved1 and Reserved2 included, stays -1.
        QTest::newRow("no scheme reads MemMoneyOnce only")
            << all << TPointScheme::None << QList<int>{500, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        QTest::newRow("prize scheme")
            << all << TPointScheme::Prize << QList<int>{500, 10, 3, 2, 1, -1, -1, -1, -1, -1, -1};
        QTest::newRow("network scheme")
            << all << TPointScheme::Network << QList<int>{500, -1, -1, -1, -1, 200, 5, 4, 3, -1, -1};
        // Names match regardless of case, blanks around the equals sign are allowed, and CR LF, LF
        // and empty lines all separate entries.
        QTest::newRow("CR LF lines, other case, blanks")
            << "memmoneyonce = 800\r\nEXPDPERSCORE=20\r\n\r\nmoneyperscorea=7\n" << TPointScheme::Prize
            << QList<int>{800, 20, 7, -1, -1, -1, -1, -1, -1, -1, -1};
        // Commas separate entries as well.
        QTest::newRow("comma text")
            << "MemMoneyOnce=100,NetScoreCondition=50,ExpdScoreRate=8" << TPointScheme::Network
            << QList<int>{100, -1, -1, -1, -1, 50, 8, -1, -1, -1, -1};
        // Only a whole integer is taken; 12.5, an empty value and a number behind a prefix all
        // give -1.
        QTest::newRow("non-numeric values give -1")
            << "MemMoneyOnce=abc\rExpdPerScore=12.5\rMoneyPerScoreA=\rMoneyPerScoreB=numeric:3\rMoneyPerScoreC=9"
            << TPointScheme::Prize << QList<int>{-1, -1, -1, -1, 9, -1, -1, -1, -1, -1, -1};
        QTest::newRow("empty text") << "" << TPointScheme::Network
                                    << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        // A line without an equals sign sets nothing, even when the next line holds a number.
        QTest::newRow("lines without equals sign")
            << "MemMoneyOnce\r600\rNetScoreRate=2" << TPointScheme::Network
            << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, 2, -1, -1};
        // When a name repeats, the first line wins.
        QTest::newRow("first of two lines of one name")
            << "MemMoneyOnce=1\rMemMoneyOnce=2" << TPointScheme::None
            << QList<int>{1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        // A negative number is kept as it stands.
        QTest::newRow("negative value") << "MemMoneyOnce=-3" << TPointScheme::None
                                        << QList<int>{-3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    }
    void memberScoreParse()
    {
        QFETCH(QString, text);
        QFETCH(TPointScheme, scheme);
        QFETCH(QList<int>, expected);
        QCOMPARE(values(TMemberScoreParams::Parse(text, scheme)), expected);
    }
};

QTEST_GUILESS_MAIN(TestParamsSet)
#include "tst_paramsset.moc"
