/*
 * Checks that the order point routines agree on every installed engine, using one connection per
 * engine opened in initTestCase and kept in FData. addScore runs each formula row on every engine
 * and expects either the result to two decimals or an error naming the formula, then checks that
 * table cm still answers. truncScore compares the static Trunc with each engine's TruncScore.
 * stringParam writes options through the shared connection and sets them back to an empty formula
 * and mode 2 at the end, the defaults it expects at its start. nextBillId and counterRollsBack
 * open their own connections for their transactions.
 */
#include "TestDb.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"
#include "sales/OrderRoutines.h"

#include <QTest>
#include <map>
#include <memory>

// The point routines of orders give the same results on every engine: the program's
// own computation on SQLite, the database functions on PostgreSQL.
class TestOrderRoutines : public QObject {
    Q_OBJECT

    static std::unique_ptr<TQData> connect(const QString& engine)
    {
        auto data = std::make_unique<TQData>();
        // A failed connection only warns and the object is still returned, so the failure shows up
        // in the later checks for that engine instead of stopping setup.
        if (!data->Connect(TestDb::InstalledDatabase(engine)))
            qWarning("connect failed: %s", qPrintable(data->LastError()));
        data->LoginName = QStringLiteral("manager");
        return data;
    }

    // One connection per engine for the whole test.
    std::map<QString, std::unique_ptr<TQData>> FData;

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        // FData is keyed by the same engine names the tests loop over, so FData[engine] later
        // finds the connection made here.
        for (const QString& engine : TestDb::Engines())
            FData[engine] = connect(engine);
    }

    void addScore_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<double>("money");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("history");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("expected");
        QTest::newRow("empty gives base") << "" << 100.0 << 7.0 << 0.0 << true << 7.0;
        QTest::newRow("blanks only") << "  \t" << 100.0 << 7.5 << 0.0 << true << 7.5;
        QTest::newRow("money per 10") << "money/10" << 125.0 << 0.0 << 0.0 << true << 12.5;
        QTest::newRow("precedence") << "base + money * 2 - 1" << 3.0 << 4.0 << 0.0 << true << 9.0;
        QTest::newRow("parentheses") << "(base + money) * 2" << 3.0 << 4.0 << 0.0 << true << 14.0;
        // Two minus signs cancel: with base 4 and money 3, -4 + 3 gives -1.
        QTest::newRow("unary minus") << "-base + --money" << 3.0 << 4.0 << 0.0 << true << -1.0;
        QTest::newRow("names any case") << "MONEY + Base + History" << 1.0 << 2.0 << 3.0 << true << 6.0;
        QTest::newRow("min") << "min(money / 10, 20)" << 500.0 << 0.0 << 0.0 << true << 20.0;
        QTest::newRow("max nested") << "max(base, min(history, 5) * 2)" << 0.0 << 3.0 << 9.0 << true << 10.0;
        // With history 1500, max(500, 0) is 500, min(500, 1) is 1 and 1 + 1/10 is 1.1, so 20 × 1.1
        // gives 22.
        QTest::newRow("bonus above 1000 points") << "base * (1 + min(max(history - 1000, 0), 1) / 10)" << 0.0 << 20.0
                                                  << 1500.0 << true << 22.0;
        // Division by zero is not an error here; the result counts as 0.
        QTest::newRow("division by zero") << "money / (base - base)" << 5.0 << 1.0 << 0.0 << true << 0.0;
        // 100 / 3 is 33.333…, kept as 33.33 at cents.
        QTest::newRow("thirds to cents") << "money / 3" << 100.0 << 0.0 << 0.0 << true << 33.33;
        // 0.04 / 8 is exactly half a cent and rounds away from zero to 0.01; the next row gives
        // -0.01.
        QTest::newRow("half cent away from zero") << "money / 8" << 0.04 << 0.0 << 0.0 << true << 0.01;
        QTest::newRow("negative half cent") << "0 - money / 8" << 0.04 << 0.0 << 0.0 << true << -0.01;
        QTest::newRow("decimal number") << "base * 1.5" << 0.0 << 3.0 << 0.0 << true << 4.5;
        QTest::newRow("unknown name") << "price * 2" << 0.0 << 0.0 << 0.0 << false << 0.0;
        // Text that is not a formula must be refused as a formula error; the check after the loop
        // confirms that table cm still exists.
        QTest::newRow("sql text") << "money; drop table cm" << 0.0 << 0.0 << 0.0 << false << 0.0;
        QTest::newRow("quote") << "money'" << 0.0 << 0.0 << 0.0 << false << 0.0;
        QTest::newRow("open parenthesis") << "(money" << 0.0 << 0.0 << 0.0 << false << 0.0;
        QTest::newRow("dangling operator") << "money *" << 0.0 << 0.0 << 0.0 << false << 0.0;
        // A decimal point with no digits after it is refused.
        QTest::newRow("number without decimals") << "5." << 0.0 << 0.0 << 0.0 << false << 0.0;
        QTest::newRow("min with one argument") << "min(money)" << 0.0 << 0.0 << 0.0 << false << 0.0;
        // Only ASCII digits count as numbers; a full-width digit is refused.
        QTest::newRow("full-width digit") << "１" << 0.0 << 0.0 << 0.0 << false << 0.0;
    }
    void addScore()
    {
        QFETCH(QString, formula);
        QFETCH(double, money);
        QFETCH(double, base);
        QFETCH(double, history);
        QFETCH(bool, valid);
        QFETCH(double, expected);
        for (const QString& engine : TestDb::Engines()) {
            TOrderRoutines routines(FData[engine].get());
            // An unlikely start value, so a routine that leaves points untouched cannot match an
            // expected result by chance.
            double points = -12345;
            const bool ok = routines.AddScore(QStringLiteral("0.001"), history, money, base, formula, &points);
            QVERIFY2(ok == valid, qPrintable(engine + ": " + routines.LastError()));
            // Comparing text at two decimals ignores differences below a cent between engines.
            if (valid)
                QCOMPARE(QString::number(points, 'f', 2), QString::number(expected, 'f', 2));
            else
                QVERIFY2(routines.LastError().contains(QStringLiteral("积分公式错误")),
                         qPrintable(engine + ": " + routines.LastError()));
        }
        // The customers are still there: a formula is never run as SQL.
        for (const QString& engine : TestDb::Engines())
            QVERIFY(FData[engine]->OpenScalar(QStringLiteral("select count(*) from cm")).isValid());
    }

    void truncScore_data()
    {
        QTest::addColumn<double>("accumulated");
        QTest::addColumn<int>("granted");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("expected");
        // Trunc rounds the accumulated points by mode and subtracts the points already granted.
        QTest::newRow("down") << 2.7 << 0 << 1 << 2.0;
        // 5.4 rounded down is 5, and 5 − 2 gives 3.
        QTest::newRow("down running") << 5.4 << 2 << 1 << 3.0;
        // Rounding down goes toward zero: -2.7 becomes -2.
        QTest::newRow("down negative") << -2.7 << 0 << 1 << -2.0;
        QTest::newRow("nearest") << 2.5 << 0 << 2 << 3.0;
        QTest::newRow("nearest below half") << 2.49 << 1 << 2 << 1.0;
        // Nearest rounds halves away from zero: -2.5 becomes -3.
        QTest::newRow("nearest negative half") << -2.5 << 0 << 2 << -3.0;
        QTest::newRow("up") << 2.01 << 0 << 3 << 3.0;
        // A whole number stays as it is when rounding up: 3 − 1 gives 2.
        QTest::newRow("up whole stays") << 3.0 << 1 << 3 << 2.0;
        // Rounding up goes away from zero: -2.01 becomes -3.
        QTest::newRow("up negative") << -2.01 << 0 << 3 << -3.0;
        // An unknown mode such as 9 acts as nearest: 7.5 becomes 8, and 8 − 3 gives 5.
        QTest::newRow("other mode as nearest") << 7.5 << 3 << 9 << 5.0;
    }
    void truncScore()
    {
        QFETCH(double, accumulated);
        QFETCH(int, granted);
        QFETCH(int, mode);
        QFETCH(double, expected);
        // The static result is the reference that each engine's TruncScore must match.
        QCOMPARE(TOrderRoutines::Trunc(accumulated, granted, mode), expected);
        for (const QString& engine : TestDb::Engines()) {
            TOrderRoutines routines(FData[engine].get());
            double points = -12345;
            QVERIFY2(routines.TruncScore(accumulated, granted, mode, &points), qPrintable(routines.LastError()));
            QCOMPARE(points, expected);
        }
    }

    // Settings come from t_option; a missing one gives the default.
    void stringParam_data() { TestDb::AddEngineRows(); }
    void stringParam()
    {
        TQData* data = FData[TestDb::CurrentEngine()].get();
        TOrderRoutines routines(data);
        // With no options stored, the formula is empty and the rounding mode is 2.
        QCOMPARE(routines.Formula(), QString());
        QCOMPARE(routines.RoundingMode(), 2);
        QCOMPARE(routines.StringParam(QStringLiteral("没有这个"), QStringLiteral("x")), QStringLiteral("x"));
        QVERIFY(data->SetOption(QStringLiteral("Format"), QStringLiteral("money/10")));
        QVERIFY(data->SetOption(QStringLiteral("取整方式"), QStringLiteral("1")));
        QCOMPARE(routines.Formula(), QStringLiteral("money/10"));
        QCOMPARE(routines.RoundingMode(), 1);
        // A mode that is not a number falls back to 2.
        QVERIFY(data->SetOption(QStringLiteral("取整方式"), QStringLiteral("abc")));
        QCOMPARE(routines.RoundingMode(), 2);
        // Sets the options back, so a later run starts from the defaults checked above.
        QVERIFY(data->SetOption(QStringLiteral("Format"), QString()));
        QVERIFY(data->SetOption(QStringLiteral("取整方式"), QStringLiteral("2")));
    }

    // Every draw gives a new, larger number, going on after the orders already there.
    void nextBillId_data() { TestDb::AddEngineRows(); }
    void nextBillId()
    {
        // Uses its own connection, so the transaction below does not run on the shared one.
        auto data = connect(TestDb::CurrentEngine());
        TOrderRoutines routines(data.get());
        const qint64 first = routines.NextBillId();
        QVERIFY2(first > 0, qPrintable(routines.LastError()));
        const qint64 second = routines.NextBillId();
        // Each draw is exactly one more than the one before.
        QCOMPARE(second, first + 1);
        // Inside a caller's transaction that commits, the number stays drawn.
        {
            TTransactionGuard guard(data->adocMain());
            QCOMPARE(routines.NextBillId(), second + 1);
            QVERIFY(guard.Commit());
        }
        // The draw committed inside the guard is not handed out again.
        QCOMPARE(routines.NextBillId(), second + 2);
    }

    // SQLite: the counter row is part of the caller's transaction; a rolled back save
    // gives its number back.
    void counterRollsBack()
    {
        auto data = connect(QStringLiteral("sqlite"));
        TOrderRoutines routines(data.get());
        const qint64 first = routines.NextBillId();
        {
            TTransactionGuard guard(data->adocMain());
            QCOMPARE(routines.NextBillId(), first + 1);
            // Rolling back undoes the counter update, so the next draw gives first + 1 again.
            guard.Rollback();
        }
        QCOMPARE(routines.NextBillId(), first + 1);
        // Without its row (a database from before the counter) it goes on after the orders there.
        QVERIFY(data->Exec(QStringLiteral("delete from t_counter")));
        QVERIFY(data->Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '1', 'a')")));
        // The bill row belongs to the customer inserted just before, under the same area name and
        // id.
        QVERIFY(data->Exec(QStringLiteral("insert into bill (fcm_areaname, fcm_id, billid) values ('0.001', '1', 500)")));
        // The next number is the highest billid + 1, here 500 + 1; after that the counter goes on
        // to 502.
        QCOMPARE(routines.NextBillId(), qint64(501));
        QCOMPARE(routines.NextBillId(), qint64(502));
    }
};

QTEST_GUILESS_MAIN(TestOrderRoutines)
#include "tst_orderroutines.moc"
