/*
 * Checks the two member point schemes computed by TMemberPointSchemes against hand-worked rows, on
 * each installed database engine. connect rebuilds the customers in cm and the sales lines in gm
 * for every test. run computes a scheme for a year, and rowsOf turns the result set into text
 * lines, so whole results compare as string lists. Beyond the totals, the tests cover introducer
 * chains that loop, a year with no sales, a condition limiting the rows, default or invalid
 * settings, and how the stored settings text becomes rows. SQLite and PostgreSQL must give equal
 * rows when both are present.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "sales/MemberPointSchemes.h"

#include <QTest>

// Introducers (card ← introducer): A001 ← B001 ← C001 ← D001 ← E001, A001 ← F001;
// S001 introduced by himself; X001 and Y001 introduced by each other; one customer
// without a card (introduced by A001) whose purchases count for nobody.
// Prize settings: 100 per gold point, prizes 1/2/3 per gold/silver/bronze point.
// Network settings: 10 % purchase points, 5 % introduction, 2 % network, network
// points from 1000 a month.
class TestMemberPointSchemes : public QObject {
    Q_OBJECT

    static bool exec(TQData& d, const QString& sql)
    {
        // On failure, logs the database error together with the statement, so a broken fixture
        // points at its row.
        if (d.Exec(sql))
            return true;
        qWarning("%s\n%s", qPrintable(d.Query_Temp()->LastError()), qPrintable(sql));
        return false;
    }

    // Each call starts from a cleared customer table. With withLines false no sales lines are
    // added, which is all the settings test needs.
    static std::unique_ptr<TQData> connect(const QString& engine, bool withLines = true)
    {
        auto data = std::make_unique<TQData>();
        if (!data->Connect(TestDb::InstalledDatabase(engine)))
            qWarning("connect failed: %s", qPrintable(data->LastError()));
        data->LoginName = QStringLiteral("manager");
        // Clears the customers so that each test sees only the ten rows below.
        bool ok = exec(*data, QStringLiteral("delete from cm"));
        // Columns are cm_id, card number and introducer card. E001's introducer is written with
        // spaces around it, yet the expected rows still link it to D001. Customer 10 has no card
        // at all.
        const QList<QStringList> customers{
            {QStringLiteral("1"), QStringLiteral("A001"), QString()},
            {QStringLiteral("2"), QStringLiteral("B001"), QStringLiteral("A001")},
            {QStringLiteral("3"), QStringLiteral("C001"), QStringLiteral("B001")},
            {QStringLiteral("4"), QStringLiteral("D001"), QStringLiteral("C001")},
            {QStringLiteral("5"), QStringLiteral("E001"), QStringLiteral(" D001 ")},
            {QStringLiteral("6"), QStringLiteral("F001"), QStringLiteral("A001")},
            {QStringLiteral("7"), QStringLiteral("S001"), QStringLiteral("S001")},
            {QStringLiteral("8"), QStringLiteral("X001"), QStringLiteral("Y001")},
            {QStringLiteral("9"), QStringLiteral("Y001"), QStringLiteral("X001")},
            {QStringLiteral("10"), QString(), QStringLiteral("A001")},
        };
        // exec comes first in the expression, so every row is still tried after an earlier
        // failure, while ok keeps whether all of them succeeded.
        for (const QStringList& c : customers)
            ok = exec(*data, QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_introcard) "
                                            "values ('0.001', '%1', '客户%2', '%2', '%3')")
                                 .arg(c[0], c[1], c[2]))
                && ok;
        if (!withLines)
            return data;
        // Lines are customer id, date and amount. The line at 23:00 on the last day of 2024
        // belongs to 2024 only, the June line is negative, and customer 10's 999.00 appears in no
        // expected row.
        const QList<QStringList> lines{
            {QStringLiteral("1"), QStringLiteral("2025-03-05 10:00:00"), QStringLiteral("1000.00")},
            {QStringLiteral("1"), QStringLiteral("2025-03-25 10:00:00"), QStringLiteral("650.50")},
            {QStringLiteral("1"), QStringLiteral("2024-12-31 23:00:00"), QStringLiteral("5000.00")},
            {QStringLiteral("2"), QStringLiteral("2025-03-10 10:00:00"), QStringLiteral("800.00")},
            {QStringLiteral("2"), QStringLiteral("2025-04-23 10:00:00"), QStringLiteral("300.00")},
            {QStringLiteral("2"), QStringLiteral("2025-06-01 10:00:00"), QStringLiteral("-50.00")},
            {QStringLiteral("3"), QStringLiteral("2025-03-28 10:00:00"), QStringLiteral("1234.50")},
            {QStringLiteral("4"), QStringLiteral("2025-03-01 10:00:00"), QStringLiteral("200.00")},
            {QStringLiteral("5"), QStringLiteral("2025-03-02 10:00:00"), QStringLiteral("100.00")},
            {QStringLiteral("6"), QStringLiteral("2025-03-15 10:00:00"), QStringLiteral("800.00")},
            {QStringLiteral("7"), QStringLiteral("2025-03-03 10:00:00"), QStringLiteral("500.00")},
            {QStringLiteral("8"), QStringLiteral("2025-05-10 10:00:00"), QStringLiteral("300.00")},
            {QStringLiteral("9"), QStringLiteral("2025-05-11 10:00:00"), QStringLiteral("200.00")},
            {QStringLiteral("10"), QStringLiteral("2025-03-04 10:00:00"), QStringLiteral("999.00")},
        };
        for (const QStringList& l : lines)
            ok = exec(*data, QStringLiteral("insert into gm (fcm_areaname, fcm_id, fdate, fgetmoney, fscore) "
                                            "values ('0.001', '%1', %2, %3, 0)")
                                 .arg(l[0], data->Dialect()->DateLiteral(l[1]), l[2]))
                && ok;
        if (!ok)
            qWarning("fixture incomplete");
        return data;
    }

    // The network condition of 1000 is met by a member's own purchases in the month. C001, with
    // 1234.50, earns network points although its downline bought only 100, while B001, with 800,
    // earns none.
    static TMemberScoreParams settings()
    {
        TMemberScoreParams p;
        p.ExpdPerScore = 100;
        p.MoneyPerScoreA = 1;
        p.MoneyPerScoreB = 2;
        p.MoneyPerScoreC = 3;
        p.ExpdScoreRate = 10;
        p.IntroScoreRate = 5;
        p.NetScoreRate = 2;
        p.NetScoreCondition = 1000;
        return p;
    }

    static QString cell(const QVariant& v, bool number)
    {
        // A null value becomes empty text, so a prize row without a contributor shows an empty
        // cell.
        if (v.isNull())
            return QString();
        // Numbers are printed with two decimals, so a gold point count of 16 reads as 16.00.
        return number ? QString::number(v.toDouble(), 'f', 2) : v.toString();
    }

    // The rows as "card|name|month|…" with amounts and points to two decimals.
    static QStringList rowsOf(TDataSet& rows)
    {
        QStringList out;
        for (int r = 0; r < rows.RecordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < rows.FieldCount(); ++c) {
                if (c == 2)
                    continue;  // the year
                // Text columns are card, name and the two contributor columns. The contributors
                // are found by title, since only the prize scheme has them.
                const bool text = c <= 1 || rows.FieldName(c) == QStringLiteral("银分贡献者")
                    || rows.FieldName(c) == QStringLiteral("铜分贡献者");
                // The month column is printed as a whole number.
                cells << (c == 3 ? QString::number(rows.Value(r, c).toInt()) : cell(rows.Value(r, c), !text));
            }
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // Each call builds a new TMemberPointSchemes on the same connection. A failure is logged, and
    // the data set is still turned into lines, whatever it holds then.
    static QStringList run(TQData& data, TPointScheme scheme, int year, bool* ok)
    {
        TMemberPointSchemes schemes(&data);
        TDataSet rows(data.adocMain());
        *ok = schemes.Run(scheme, year, settings(), &rows);
        if (!*ok)
            qWarning("%s", qPrintable(schemes.LastError()));
        return rowsOf(rows);
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void results_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<int>("year");
        QTest::addColumn<QStringList>("expected");
        // card|name|month|amount|4th week|gold|prize|silver|prize|from|bronze|prize|from|total|introduced
        const QStringList prize2025{
            "A001|客户A001|3|1650.50|650.50|16.00|16.00|16.00|32.00|B001|12.00|36.00|C001|84.00|1.00",
            "A001|客户A001|4|0.00|0.00|0.00|0.00|3.00|6.00|B001|0.00|0.00||6.00|1.00",
            "B001|客户B001|3|800.00|0.00|8.00|8.00|12.00|24.00|C001|2.00|6.00|D001|38.00|1.00",
            "B001|客户B001|4|300.00|300.00|3.00|3.00|0.00|0.00||0.00|0.00||3.00|1.00",
            "B001|客户B001|6|-50.00|0.00|0.00|0.00|0.00|0.00||0.00|0.00||0.00|1.00",
            "C001|客户C001|3|1234.50|1234.50|12.00|12.00|2.00|4.00|D001|1.00|3.00|E001|19.00|1.00",
            "D001|客户D001|3|200.00|0.00|2.00|2.00|1.00|2.00|E001|0.00|0.00||4.00|1.00",
            "E001|客户E001|3|100.00|0.00|1.00|1.00|0.00|0.00||0.00|0.00||1.00|0.00",
            "F001|客户F001|3|800.00|0.00|8.00|8.00|0.00|0.00||0.00|0.00||8.00|0.00",
            "S001|客户S001|3|500.00|0.00|5.00|5.00|0.00|0.00||0.00|0.00||5.00|0.00",
            "X001|客户X001|5|300.00|0.00|3.00|3.00|2.00|4.00|Y001|0.00|0.00||7.00|1.00",
            "Y001|客户Y001|5|200.00|0.00|2.00|2.00|3.00|6.00|X001|0.00|0.00||8.00|1.00",
        };
        // card|name|month|amount|purchase|introduction|network|total
        const QStringList network2025{
            "A001|客户A001|3|1650.50|165.05|80.00|30.69|275.74",
            "A001|客户A001|4|0.00|0.00|15.00|0.00|15.00",
            "B001|客户B001|3|800.00|80.00|61.73|0.00|141.73",
            "B001|客户B001|4|300.00|30.00|0.00|0.00|30.00",
            "B001|客户B001|6|-50.00|0.00|0.00|0.00|0.00",
            "C001|客户C001|3|1234.50|123.45|10.00|2.00|135.45",
            "D001|客户D001|3|200.00|20.00|5.00|0.00|25.00",
            "E001|客户E001|3|100.00|10.00|0.00|0.00|10.00",
            "F001|客户F001|3|800.00|80.00|0.00|0.00|80.00",
            "S001|客户S001|3|500.00|50.00|0.00|0.00|50.00",
            "X001|客户X001|5|300.00|30.00|10.00|0.00|40.00",
            "Y001|客户Y001|5|200.00|20.00|15.00|0.00|35.00",
        };
        // Only the 31 December line falls in 2024, and nobody else bought that year, so A001 has
        // neither silver nor introduction points.
        const QStringList prize2024{"A001|客户A001|12|5000.00|5000.00|50.00|50.00|0.00|0.00||0.00|0.00||50.00|1.00"};
        const QStringList network2024{"A001|客户A001|12|5000.00|500.00|0.00|0.00|500.00"};
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // Worked prize row, A001 in March. 1650.50 gives 16 gold points, with the fraction
            // dropped, and a prize of 16. Silver is the gold of the two members A001 introduced,
            // B001's 8 and F001's 8: 16 points at 2 each make 32. Bronze is C001's 12 at 3 each,
            // 36, for a total of 84. Customer 10's 999.00 adds nothing, and S001 gets no silver
            // from himself.
            QTest::newRow(e + " prize 2025") << engine << int(TPointScheme::Prize) << 2025 << prize2025;
            // Worked network row, A001 in March. 10 % of 1650.50 is 165.05. 5 % of what B001 and
            // F001 bought, 1600, is 80. 2 % of the purchases of C001, D001 and E001 further down,
            // 1534.50, is 30.69. The total is 275.74. B001's negative June line gives 0 purchase
            // points rather than a negative amount.
            QTest::newRow(e + " network 2025") << engine << int(TPointScheme::Network) << 2025 << network2025;
            QTest::newRow(e + " prize 2024") << engine << int(TPointScheme::Prize) << 2024 << prize2024;
            QTest::newRow(e + " network 2024") << engine << int(TPointScheme::Network) << 2024 << network2024;
            // A year without sales lines yields no rows, yet the run still reports success.
            QTest::newRow(e + " prize, year without lines") << engine << int(TPointScheme::Prize) << 2023 << QStringList();
            QTest::newRow(e + " network, year without lines") << engine << int(TPointScheme::Network) << 2023 << QStringList();
        }
    }
    void results()
    {
        QFETCH(QString, engine);
        QFETCH(int, scheme);
        QFETCH(int, year);
        QFETCH(QStringList, expected);
        auto data = connect(engine);
        bool ok = false;
        const QStringList rows = run(*data, TPointScheme(scheme), year, &ok);
        QVERIFY(ok);
        QCOMPARE(rows, expected);
    }

    // The same fixture on both engines gives the same rows.
    void sameOnBothEngines_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::newRow("prize") << int(TPointScheme::Prize);
        QTest::newRow("network") << int(TPointScheme::Network);
    }
    void sameOnBothEngines()
    {
        QFETCH(int, scheme);
        // Without a PostgreSQL server there is nothing to compare with, so the test is skipped.
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL server (NORVALE_TEST_PG)");
        auto lite = connect(QStringLiteral("sqlite"));
        auto pg = connect(QStringLiteral("postgres"));
        bool okLite = false;
        bool okPg = false;
        const QStringList a = run(*lite, TPointScheme(scheme), 2025, &okLite);
        const QStringList b = run(*pg, TPointScheme(scheme), 2025, &okPg);
        QVERIFY(okLite && okPg);
        // Two empty results would compare equal, so rows are required first.
        QVERIFY(!a.isEmpty());
        QCOMPARE(a, b);
    }

    // Introducer chains stop before a card already in them: a member introduced by
    // himself has no introducer, a ring of two ends after one step.
    void chains_data() { TestDb::AddEngineRows(); }
    void chains()
    {
        auto data = connect(TestDb::CurrentEngine());
        bool ok = false;
        // The network run fills the work table tempnet, which is read back below.
        run(*data, TPointScheme::Network, 2025, &ok);
        QVERIFY(ok);
        TDataSet net(data->adocMain());
        // Each member keeps up to four introducers. E001, four deep, reaches A001 in the last
        // column, and its padded introducer text still matches D001.
        net.SetSQL(QStringLiteral("select cm_cardno, cm_introcard, cm_introcard1, cm_introcard2, cm_introcard3 "
                                  "from tempnet order by cm_cardno"));
        QVERIFY(net.Open());
        QStringList chains;
        for (int r = 0; r < net.RecordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 5; ++c)
                cells << net.Value(r, c).toString();
            chains << cells.join(QLatin1Char('<'));
        }
        // Nine rows: customer 10, having no card, gets no row in the work table.
        const QStringList expected{
            "A001<<<<", "B001<A001<<<", "C001<B001<A001<<", "D001<C001<B001<A001<", "E001<D001<C001<B001<A001",
            "F001<A001<<<", "S001<<<<", "X001<Y001<<<", "Y001<X001<<<",
        };
        QCOMPARE(chains, expected);
    }

    // Without any sales line there are no rows, and a new computation replaces the last.
    void noSales_data() { TestDb::AddEngineRows(); }
    void noSales()
    {
        auto data = connect(TestDb::CurrentEngine());
        bool ok = false;
        // A first run does produce rows, so the empty results afterwards show they were replaced
        // and not merely never made.
        QVERIFY(!run(*data, TPointScheme::Prize, 2025, &ok).isEmpty());
        QVERIFY(exec(*data, QStringLiteral("delete from gm")));
        QCOMPARE(run(*data, TPointScheme::Prize, 2025, &ok), QStringList());
        QVERIFY(ok);
        QCOMPARE(run(*data, TPointScheme::Network, 2025, &ok), QStringList());
        QVERIFY(ok);
    }

    // The rows limited to the customers of a condition (the user's scope).
    void limitedRows_data() { TestDb::AddEngineRows(); }
    void limitedRows()
    {
        auto data = connect(TestDb::CurrentEngine());
        TMemberPointSchemes schemes(data.get());
        // Compute and Result split what Run does: compute once, then read the rows with an extra
        // condition on the customer columns.
        QVERIFY(schemes.Compute(TPointScheme::Network, 2025, settings()));
        TDataSet rows(data->adocMain());
        // Customers 8 and 9 are X001 and Y001.
        QVERIFY(schemes.Result(TPointScheme::Network, &rows, QStringLiteral("cm_id in ('8', '9')")));
        QCOMPARE(rowsOf(rows), (QStringList{"X001|客户X001|5|300.00|30.00|10.00|0.00|40.00",
                                            "Y001|客户Y001|5|200.00|20.00|15.00|0.00|35.00"}));
    }

    // Missing settings (-1) count as 0; a year must have four digits.
    void missingSettings_data() { TestDb::AddEngineRows(); }
    void missingSettings()
    {
        auto data = connect(TestDb::CurrentEngine());
        TMemberPointSchemes schemes(data.get());
        TDataSet rows(data->adocMain());
        // A default TMemberScoreParams has every setting missing. The 5000.00 still shows as
        // amount and as fourth-week sum, but every point and prize is 0.
        QVERIFY(schemes.Run(TPointScheme::Prize, 2024, TMemberScoreParams(), &rows));
        QCOMPARE(rowsOf(rows), QStringList{"A001|客户A001|12|5000.00|5000.00|0.00|0.00|0.00|0.00||0.00|0.00||0.00|1.00"});
        // A two-digit year is refused, and so is the None scheme, even with valid settings.
        QVERIFY(!schemes.Compute(TPointScheme::Prize, 99, settings()));
        QVERIFY(!schemes.Compute(TPointScheme::None, 2025, settings()));
    }
    // The settings of the installation's point scheme as the settings window lists them.
    void paramRows_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("expected");
        // One text with several traps: a name in other case with spaces around it, two entries on
        // one line joined by a comma, a decimal value, a name given twice (first x, then 7), a
        // plus sign, leading zeros and a number too large for an int.
        const QString text = QStringLiteral("MemMoneyOnce=500\r\n expdperscore = 100 ,MoneyPerScoreA=1.5\r\n"
                                            "MoneyPerScoreB=x\r\nMoneyPerScoreB=7\r\nNetScoreRate=+3\r\n"
                                            "IntroScoreRate=0012\r\nExpdScoreRate=99999999999");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // Each scheme lists MemMoneyOnce first, then its own settings in a fixed order,
            // whatever the order in the text. 1.5, the doubled MoneyPerScoreB and 99999999999 all
            // read -1, while +3 and 0012 read 3 and 12.
            QTest::newRow(e + " prize") << engine << QStringLiteral("prize") << text
                                        << QStringList{"MemMoneyOnce numeric 500", "ExpdPerScore numeric 100",
                                                       "MoneyPerScoreA numeric -1", "MoneyPerScoreB numeric -1",
                                                       "MoneyPerScoreC numeric -1"};
            // The scheme name written as Network, with a capital, still selects the network
            // settings.
            QTest::newRow(e + " network") << engine << QStringLiteral("Network") << text
                                          << QStringList{"MemMoneyOnce numeric 500", "NetScoreCondition numeric -1",
                                                         "ExpdScoreRate numeric -1", "IntroScoreRate numeric 12",
                                                         "NetScoreRate numeric 3"};
            // With no scheme set there are no rows at all, even though settings text is present.
            QTest::newRow(e + " no scheme") << engine << QString() << text << QStringList();
            // An empty settings text leaves every value of the scheme at -1.
            QTest::newRow(e + " no settings") << engine << QStringLiteral("prize") << QString()
                                              << QStringList{"MemMoneyOnce numeric -1", "ExpdPerScore numeric -1",
                                                             "MoneyPerScoreA numeric -1", "MoneyPerScoreB numeric -1",
                                                             "MoneyPerScoreC numeric -1"};
        }
    }
    void paramRows()
    {
        QFETCH(QString, engine);
        QFETCH(QString, scheme);
        QFETCH(QString, settings);
        QFETCH(QStringList, expected);
        // Only the customers are needed; sales lines would play no part in the settings rows.
        auto data = connect(engine, false);
        // Both the scheme option and the settings text are stored before TMemberPointSchemes is
        // created, so ParamRows sees them.
        QVERIFY(data->SetOption(QStringLiteral("PointScheme"), scheme));
        TDataSet update(data->adocMain());
        update.SetSQL(QStringLiteral("update t_parameter set MemberScoreSet = ?"));
        // Bound as a parameter, the text with its line breaks is stored as it stands.
        update.SetParams({settings});
        QVERIFY2(update.ExecSQL(), qPrintable(update.LastError()));
        TMemberPointSchemes schemes(data.get());
        QList<TMemberPointSchemes::TParamRow> rows;
        QVERIFY2(schemes.ParamRows(&rows), qPrintable(schemes.LastError()));
        QStringList got;
        for (const auto& row : rows)
            got << row.Name + ' ' + row.Type + ' ' + row.Value;
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestMemberPointSchemes)
#include "tst_memberpointschemes.moc"
