/*
 * Checks the member-score view query against the shared fixture: year parsing, how the installed
 * point scheme is read, the yearly run on each engine under the user's scope, and the client-side
 * filter over the fetched rows. Each database test connects afresh through the fixture, runs the
 * query for 2025 into a data set on the connection's main command, and compares column names and
 * "card|month" keys. A filter works on rows that Run already fetched and is undone by
 * RemoveFilter, so Run must come first, and the query's Scheme decides which filter parts apply.
 */
#include "TestDb.h"
#include "tst_memberscoreview_fixture.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "sales/MemberScoreViewQuery.h"

#include <QTest>

// Test class; the two static helpers only forward to the fixture so each test can read as a short
// call.
class TestMemberScoreViewQuery : public QObject {
    Q_OBJECT

    static std::unique_ptr<TQData> connect(const QString& engine, const QString& scheme)
    {
        // Every call builds a new connection and rewrites the customer, purchase and settings
        // tables, so no test sees another's rows or option.
        return MemberScoreFixture::Connect(engine, scheme);
    }

    static QStringList keys(const TDataSet& rows) { return MemberScoreFixture::Keys(rows); }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    // Only exactly four ASCII digits parse; every other shape, including signs, blanks and
    // full-width digits, gives 0.
    void year_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year");
        QTest::newRow("four digits") << "2025" << 2025;
        // A leading zero is kept as a digit, so "0999" yields 999; Run still refuses that year, as
        // failures() shows.
        QTest::newRow("leading zero") << "0999" << 999;
        QTest::newRow("zero") << "0000" << 0;
        QTest::newRow("three digits") << "202" << 0;
        QTest::newRow("five digits") << "20250" << 0;
        QTest::newRow("letters") << "abcd" << 0;
        QTest::newRow("negative") << "-202" << 0;
        QTest::newRow("plus sign") << "+202" << 0;
        QTest::newRow("blank before") << " 2025" << 0;
        QTest::newRow("blank inside") << "20 5" << 0;
        QTest::newRow("full-width digits") << QStringLiteral("２０２５") << 0;
        QTest::newRow("empty") << "" << 0;
    }
    // ParseYear is static and needs no database.
    void year()
    {
        QFETCH(QString, text);
        QFETCH(int, year);
        QCOMPARE(TMemberScoreViewQuery::ParseYear(text), year);
    }

    // The option text is trimmed and compared without regard to case; an empty or unknown text
    // means no scheme.
    void installedScheme_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("scheme");
        QTest::newRow("prize") << "prize" << int(TPointScheme::Prize);
        QTest::newRow("network, any case") << " Network " << int(TPointScheme::Network);
        QTest::newRow("none") << "" << int(TPointScheme::None);
        QTest::newRow("unknown") << "lottery" << int(TPointScheme::None);
    }
    void installedScheme()
    {
        QFETCH(QString, option);
        QFETCH(int, scheme);
        // sqlite alone is enough here because only the stored option is read, not the purchase
        // tables.
        auto data = connect(QStringLiteral("sqlite"), option);
        QCOMPARE(int(TMemberScoreViewQuery::InstalledScheme(data.get())), scheme);
    }

    // The columns of the scheme, and only the customers the user may see.
    void run_data()
    {
        // One row per engine and case; the expected keys come from the fixture's three customers
        // and four purchases grouped by card and month.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("expected");
        const QStringList prize{"会员卡号", "姓名", "年份", "月份", "月度累计金额", "第四周累计金额", "金分", "金分奖",
                                "银分", "银分奖", "银分贡献者", "铜分", "铜分奖", "铜分贡献者", "月度总奖金",
                                "有转介绍会员"};
        const QStringList network{"会员卡号", "姓名", "年份", "月份", "月度累计金额", "消费积分", "推荐积分",
                                  "网络积分", "月度总积分"};
        const QStringList all{"A001|3", "A001|4", "B001|3", "B001|4", "C001|4"};
        // A001 and C001 are in region 0.001.001, while B001 is in 0.001.002, so the region filter
        // drops both B001 months.
        const QStringList scoped{"A001|3", "A001|4", "C001|4"};
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " prize, every customer") << engine << "prize" << "" << prize << all;
            QTest::newRow(e + " network, every customer") << engine << "network" << "" << network << all;
            QTest::newRow(e + " prize, one region") << engine << "prize" << "cm_areaname like '0.001.001%'" << prize
                                                    << scoped;
            QTest::newRow(e + " network, one region") << engine << "network" << "cm_areaname like '0.001.001%'"
                                                      << network << scoped;
            // A condition that is always false still lets Run succeed, with the scheme's columns
            // and no rows.
            QTest::newRow(e + " no customer") << engine << "network" << "1<0" << network << QStringList();
        }
    }
    // The scope filter is set on the connection before the query is built, and the run must use it
    // to limit the customers.
    void run()
    {
        QFETCH(QString, engine);
        QFETCH(QString, scheme);
        QFETCH(QString, scope);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, expected);
        auto data = connect(engine, scheme);
        data->ScopeFilter = scope;
        TMemberScoreViewQuery query(data.get());
        TDataSet rows(data->adocMain());
        // Run returns false with a text in LastError, which is printed if the check fails.
        QVERIFY2(query.Run(2025, &rows), qPrintable(query.LastError()));
        QCOMPARE(rows.FieldNames(), columns);
        QCOMPARE(keys(rows), expected);
    }

    // The settings in force are read at each run.
    void settingsReadAtRun_data() { TestDb::AddEngineRows(); }
    void settingsReadAtRun()
    {
        auto data = connect(TestDb::CurrentEngine(), QStringLiteral("prize"));
        // The update replaces the whole settings text, leaving only 1000 per gold point.
        QVERIFY(data->Exec(QStringLiteral("update t_parameter set MemberScoreSet = 'ExpdPerScore=1000'")));
        TMemberScoreViewQuery query(data.get());
        TDataSet rows(data->adocMain());
        QVERIFY2(query.Run(2025, &rows), qPrintable(query.LastError()));
        QVERIFY(rows.Locate(QStringLiteral("会员卡号"), QStringLiteral("B001")));
        // B001 spent 1800 in March; at 1000 per point that gives 1 gold point, while the fixture's
        // 100 per point would give a different count, so this shows the updated row was read.
        QCOMPARE(rows.Value(QStringLiteral("金分")).toInt(), 1);
    }

    // Without a point scheme, or with a year out of range, the run fails with a text.
    void failures_data() { TestDb::AddEngineRows(); }
    void failures()
    {
        // An empty scheme option leaves the installation without a point scheme, so even a valid
        // year fails.
        auto data = connect(TestDb::CurrentEngine(), QString());
        TDataSet rows(data->adocMain());
        TMemberScoreViewQuery none(data.get());
        QVERIFY(!none.Run(2025, &rows));
        QVERIFY(!none.LastError().isEmpty());
        // The option is changed on the same connection and a second query is built after it.
        QVERIFY(data->SetOption(Options::PointScheme, QStringLiteral("prize")));
        TMemberScoreViewQuery prize(data.get());
        // 999 is refused with the fixed year text, even though ParseYear("0999") accepts it.
        QVERIFY(!prize.Run(999, &rows));
        QCOMPARE(prize.LastError(), TMemberScoreViewQuery::YearError());
    }

    // Filters run over the five prize rows of the fixture; the keys left visible are compared
    // after each apply.
    void filter_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("introduced");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("expected");
        const QString amountError = QStringLiteral("金额应该是数值。");
        const QString monthError = QStringLiteral("月份应该在0～12范围。");
        const QStringList all{"A001|3", "A001|4", "B001|3", "B001|4", "C001|4"};
        // Defaults: fourth-week amount at least 1600 and an introduced member; only B001's March
        // row with 1800 passes.
        QTest::newRow("prize defaults") << "prize" << "1600" << true << "" << "" << "" << "" << QStringList{"B001|3"};
        // Amount 0 with the introduced flag drops only C001, the one card that introduced nobody.
        QTest::newRow("amount 0, introduced") << "prize" << "0" << true << "" << "" << "" << ""
                                              << QStringList{"A001|3", "A001|4", "B001|3", "B001|4"};
        QTest::newRow("amount 0, anyone") << "prize" << "0" << false << "" << "" << "" << "" << all;
        // The bound is inclusive: A001's March fourth-week amount of exactly 700 passes, as does
        // B001's 1800, while the April rows with 0 and 200 do not.
        QTest::newRow("amount 700 is reached") << "prize" << "700" << false << "" << "" << "" << ""
                                               << QStringList{"A001|3", "B001|3"};
        QTest::newRow("amount with blanks") << "prize" << " 700 " << false << "" << "" << "" << ""
                                            << QStringList{"A001|3", "B001|3"};
        // A refused amount returns false with the message and leaves all five rows visible.
        QTest::newRow("amount not a number") << "prize" << "abc" << false << "" << "" << "" << amountError << all;
        // Only whole numbers are taken as amounts.
        QTest::newRow("amount with decimals") << "prize" << "1600.5" << false << "" << "" << "" << amountError << all;
        QTest::newRow("amount empty") << "prize" << "" << false << "" << "" << "" << amountError << all;
        // Under the network scheme the amount text is not checked and the introduced flag does not
        // drop C001, so all rows stay.
        QTest::newRow("network has no amount") << "network" << "abc" << true << "" << "" << "" << "" << all;
        QTest::newRow("month") << "network" << "" << true << "4" << "" << "" << ""
                               << QStringList{"A001|4", "B001|4", "C001|4"};
        // 13 passes the month check and simply matches no row.
        QTest::newRow("month 13 is taken") << "network" << "" << true << "13" << "" << "" << "" << QStringList();
        // 0 and non-digit months are refused with the range message.
        QTest::newRow("month 0 is refused") << "network" << "" << true << "0" << "" << "" << monthError << all;
        QTest::newRow("month not a number") << "network" << "" << true << "三" << "" << "" << monthError << all;
        // Card matching ignores case and finds the text anywhere in the card number.
        QTest::newRow("card, any case") << "network" << "" << true << "" << "a0" << "" << ""
                                        << QStringList{"A001|3", "A001|4"};
        // "01" is inside every card number, so nothing is dropped.
        QTest::newRow("card inside") << "network" << "" << true << "" << "01" << "" << "" << all;
        // % and _ are matched as plain characters, not as patterns, so A_01 does not match A001.
        QTest::newRow("card percent is a character") << "network" << "" << true << "" << "%" << "" << ""
                                                     << QStringList();
        QTest::newRow("card underscore is a character") << "network" << "" << true << "" << "A_01" << "" << ""
                                                        << QStringList();
        // A quote in the card text is neither an error nor a match.
        QTest::newRow("card quote") << "network" << "" << true << "" << "A'" << "" << "" << QStringList();
        // Names are "客户" followed by the card, so 客户B matches only B001.
        QTest::newRow("name") << "network" << "" << true << "" << "" << "客户B" << "" << QStringList{"B001|3", "B001|4"};
        // All parts combine with and: month 3, a card containing B and a name containing 客户 leave
        // B001's March row.
        QTest::newRow("all parts") << "prize" << "0" << true << "3" << "B" << "客户" << "" << QStringList{"B001|3"};
    }
    void filter()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, amount);
        QFETCH(bool, introduced);
        QFETCH(QString, month);
        QFETCH(QString, card);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QStringList, expected);
        // Filtering runs on fetched rows, so one engine is enough.
        auto data = connect(QStringLiteral("sqlite"), scheme);
        TMemberScoreViewQuery query(data.get());
        TDataSet rows(data->adocMain());
        QVERIFY2(query.Run(2025, &rows), qPrintable(query.LastError()));
        TMemberScoreFilterInput input;
        input.Amount = amount;
        input.WithIntroduced = introduced;
        input.Month = month;
        input.CardNo = card;
        input.Name = name;
        QString said;
        // ApplyFilter returns true exactly when it gives no message; the message goes to the
        // optional out parameter.
        QCOMPARE(TMemberScoreViewQuery::ApplyFilter(&rows, query.Scheme(), input, &said), message.isEmpty());
        QCOMPARE(said, message);
        QCOMPARE(keys(rows), expected);
        // Removing the filter brings back all five rows whatever the filter did.
        TMemberScoreViewQuery::RemoveFilter(&rows);
        QCOMPARE(rows.RecordCount(), 5);
    }

    // A refused filter leaves the rows of the one before.
    void refusedFilterKeepsRows()
    {
        // A refused filter keeps the previous filter in force rather than showing all rows again.
        auto data = connect(QStringLiteral("sqlite"), QStringLiteral("prize"));
        TMemberScoreViewQuery query(data.get());
        TDataSet rows(data->adocMain());
        QVERIFY(query.Run(2025, &rows));
        // A default input under the prize scheme applies the 1600 and introduced conditions.
        QVERIFY(TMemberScoreViewQuery::ApplyFilter(&rows, TPointScheme::Prize, TMemberScoreFilterInput()));
        QCOMPARE(keys(rows), QStringList{"B001|3"});
        TMemberScoreFilterInput bad;
        bad.Month = QStringLiteral("0");
        QVERIFY(!TMemberScoreViewQuery::ApplyFilter(&rows, TPointScheme::Prize, bad));
        QCOMPARE(keys(rows), QStringList{"B001|3"});
    }

    void filterText_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("introduced");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("text");
        // BuildFilter only makes text; in this run it joins parts with and and uses the data set's
        // column names.
        QTest::newRow("prize defaults") << "prize" << true << "" << "" << "第四周累计金额>=1600 and 有转介绍会员=1";
        QTest::newRow("prize, everyone") << "prize" << false << "" << "" << "第四周累计金额>=1600";
        QTest::newRow("network, nothing") << "network" << true << "" << "" << "";
        // The card quote is doubled and the text wrapped in % for a Like match.
        QTest::newRow("network, month and card")
            << "network" << true << "3" << "O'1" << "月份 = 3 and 会员卡号 Like '%O''1%'";
    }
    void filterText()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, introduced);
        QFETCH(QString, month);
        QFETCH(QString, card);
        QFETCH(QString, text);
        TMemberScoreFilterInput input;
        input.WithIntroduced = introduced;
        input.Month = month;
        input.CardNo = card;
        const TMemberScoreFilter f = TMemberScoreViewQuery::BuildFilter(
            scheme == QLatin1String("prize") ? TPointScheme::Prize : TPointScheme::Network, input);
        QCOMPARE(f.Message, QString());
        QCOMPARE(f.Text, text);
        // Accept is set exactly when there is a filter text, so an empty network filter has no
        // accept function.
        QCOMPARE(bool(f.Accept), !text.isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestMemberScoreViewQuery)
#include "tst_memberscoreviewquery.moc"
