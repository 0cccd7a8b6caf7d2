#include "sales/OrderLines.h"
#include "sales/OrderRoutines.h"

#include <QTest>

// The lines of an order: flags, payment type, money and points of each line, the
// running points of a formula, footers and the sums saving checks.
class TestOrderLines : public QObject {
    Q_OBJECT

    static TOrderItem item(const QString& name, double price, double score, double changeScore)
    {
        TOrderItem i;
        i.ItemId = 1;
        i.Name = name;
        i.Price = price;
        i.Score = score;
        i.ChangeScore = changeScore;
        return i;
    }

    // Scoring through the program's own routines, counting the calls and recording
    // the lifetime points each line was given.
    struct TProbe {
        int AddCalls = 0;
        int TruncCalls = 0;
        QList<double> Histories;
    };
    static TOrderScoring scoring(TProbe* probe, const QString& formula, int mode, double history)
    {
        TOrderScoring s;
        s.Formula = formula;
        s.RoundingMode = mode;
        s.HistoryScore = history;
        s.Region = QStringLiteral("0.001");
        s.AddScore = [probe](const QString&, double h, double money, double base, const QString& f, double* points) {
            ++probe->AddCalls;
            probe->Histories << h;
            return TOrderRoutines::Evaluate(f, money, base, h, points);
        };
        s.TruncScore = [probe](double accumulated, double granted, int m, double* points) {
            ++probe->TruncCalls;
            *points = TOrderRoutines::Trunc(accumulated, granted, m);
            return true;
        };
        return s;
    }

private slots:
    void columns()
    {
        QCOMPARE(TOrderLines::ColumnNames(),
                 (QStringList{"item_id", "item_name", "item_price", "item_score", "item_changescore", "item_usetimes",
                              "fqty", "fcutrate", "fmoney", "fscore", "赠品", "点券兑换"}));
        QVERIFY(TOrderLines::Editable(TOrderLines::ColQty, false));
        QVERIFY(!TOrderLines::Editable(TOrderLines::ColCutRate, false));
        QVERIFY(TOrderLines::Editable(TOrderLines::ColCutRate, true));
        QVERIFY(!TOrderLines::Editable(TOrderLines::ColMoney, true));
        QCOMPARE(TOrderLines::CaptionTable(TOrderLines::ColItemPrice), QStringLiteral("itemset"));
        QCOMPARE(TOrderLines::CaptionTable(TOrderLines::ColQty), QStringLiteral("gm"));
    }

    // A redeem line of 2 units at 150 points each costs 300 points and no money; the
    // header pays with points.
    void redeemLine()
    {
        TOrderLines lines;
        QVERIFY(lines.Append(item("茶", 80, 5, 150)));
        QVERIFY(lines.SetGift(0, true));
        QVERIFY(lines.SetQty(0, 2));
        QVERIFY(lines.SetRedeem(0, true));
        QVERIFY(!lines.Line(0).Gift);
        QCOMPARE(lines.Line(0).Score, -300.0);
        QCOMPARE(lines.Line(0).Money, 0.0);
        QCOMPARE(lines.PayType(), QStringLiteral("点券"));
        QCOMPARE(lines.Cell(0, TOrderLines::ColRedeem).toString(), QStringLiteral("1"));
        QCOMPARE(lines.Cell(0, TOrderLines::ColGift).toString(), QStringLiteral("0"));
        // A negative change score counts by its size.
        QVERIFY(lines.Append(item("杯", 10, 1, -20), false, true));
        QCOMPARE(lines.Line(1).Score, -20.0);
        // The gift flag clears the redeem flag and the header pays cash again.
        QVERIFY(lines.SetGift(0, true));
        QVERIFY(!lines.Line(0).Redeem);
        QCOMPARE(lines.Line(0).Score, 0.0);
        QCOMPARE(lines.PayType(), QStringLiteral("现金"));
    }

    // Without a formula a sale line earns item_score × quantity and the point routines
    // are never called.
    void saleWithoutFormula()
    {
        TProbe probe;
        TOrderLines lines;
        lines.SetScoring(scoring(&probe, QString(), 2, 100));
        QVERIFY(lines.Append(item("茶", 80, 5, 150)));
        QVERIFY(lines.SetQty(0, 3));
        QVERIFY(lines.SetCell(0, TOrderLines::ColCutRate, QStringLiteral("0.9")));
        QCOMPARE(lines.Line(0).Money, 216.0);
        QCOMPARE(lines.Line(0).Score, 15.0);
        QVERIFY(lines.Append(item("杯", 10, 1, 20), true));
        QCOMPARE(lines.Line(1).Money, 0.0);
        QCOMPARE(lines.Line(1).Score, 0.0);
        QCOMPARE(probe.AddCalls, 0);
        QCOMPARE(probe.TruncCalls, 0);
        QCOMPARE(lines.MoneySum(), 216.0);
        QCOMPARE(lines.ScoreSum(), 15.0);
    }

    // With a formula every sale line is recomputed in order: the lifetime points grow
    // line by line and the rounded points add up to the rounded sum.
    void saleWithFormula_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<double>>("points");
        QTest::newRow("no rounding") << 0 << QList<double>{2.5, 0, 2.5, 2.5};
        QTest::newRow("down") << 1 << QList<double>{2, 0, 3, 2};
        QTest::newRow("nearest") << 2 << QList<double>{3, 0, 2, 3};
        QTest::newRow("up") << 3 << QList<double>{3, 0, 2, 3};
    }
    void saleWithFormula()
    {
        QFETCH(int, mode);
        QFETCH(QList<double>, points);
        TProbe probe;
        TOrderLines lines;
        lines.SetScoring(scoring(&probe, QStringLiteral("money / 10"), mode, 1000));
        QVERIFY(lines.Append(item("茶", 25, 5, 150)));
        QVERIFY(lines.Append(item("杯", 10, 1, 20), true));  // a gift takes no part
        QVERIFY(lines.Append(item("壶", 25, 0, 0)));
        QVERIFY(lines.Append(item("盘", 25, 0, 0)));
        probe = TProbe();
        QVERIFY(lines.SetQty(0, 1));
        QList<double> got;
        for (int r = 0; r < lines.Count(); ++r)
            got << lines.Line(r).Score;
        QCOMPARE(got, points);
        QCOMPARE(probe.AddCalls, 3);
        QCOMPARE(probe.TruncCalls, mode > 0 ? 3 : 0);
        QCOMPARE(probe.Histories, (QList<double>{1000, 1000 + points[0], 1000 + points[0] + points[2]}));
    }

    // The history formula sees the lifetime points before each line.
    void historyFormula()
    {
        TProbe probe;
        TOrderLines lines;
        lines.SetScoring(scoring(&probe, QStringLiteral("base + min(history / 100, 3)"), 0, 150));
        QVERIFY(lines.Append(item("茶", 10, 2, 0)));
        QVERIFY(lines.Append(item("壶", 10, 2, 0)));
        QCOMPARE(lines.Line(0).Score, 3.5);    // 2 + 1.5
        QCOMPARE(lines.Line(1).Score, 3.54);   // 2 + 153.5 / 100
    }

    void refusals()
    {
        TOrderLines lines;
        QVERIFY(lines.Append(item("茶", 80, 5, 150)));
        QVERIFY(!lines.SetCell(0, TOrderLines::ColMoney, 5));
        QVERIFY(!lines.SetCell(0, TOrderLines::ColQty, QStringLiteral("abc")));
        QVERIFY(!lines.SetCell(0, TOrderLines::ColQty, QStringLiteral("1.5")));
        QVERIFY(!lines.SetCell(3, TOrderLines::ColQty, 1));
        QCOMPARE(lines.Line(0).Qty, 1.0);
        // A failing point routine is reported.
        TOrderScoring s;
        s.Formula = QStringLiteral("money");
        s.AddScore = [](const QString&, double, double, double, const QString&, double*) { return false; };
        lines.SetScoring(s);
        QVERIFY(!lines.SetQty(0, 2));
        QVERIFY(!lines.LastError().isEmpty());
    }

    // Saving counts the lines with a quantity: money, points, positive points.
    void totals()
    {
        TOrderLines lines;
        QVERIFY(lines.Append(item("茶", 80, 5, 150)));
        QVERIFY(lines.Append(item("杯", 10, 1, 20), false, true));
        QVERIFY(lines.Append(item("壶", 30, 2, 0)));
        QVERIFY(lines.SetQty(2, 0));
        const TOrderTotals t = lines.Totals();
        QCOMPARE(t.Money, 80.0);
        QCOMPARE(t.Score, -15.0);
        QCOMPARE(t.PositiveScore, 5.0);
        QVERIFY(t.AnyPositiveQty);
        QVERIFY(!t.Empty());
        QCOMPARE(lines.MoneySum(), 80.0);

        TOrderLines none;
        QVERIFY(none.Totals().Empty());
        QVERIFY(none.Append(item("茶", 0, 0, 0)));
        QVERIFY(none.SetQty(0, 0));
        QVERIFY(none.Totals().Empty());
    }

    // Opening a stored order: negative points make a redeem line, no points and no
    // received money a gift line; the stored values stay.
    void storedLines()
    {
        TOrderLines lines;
        lines.AppendStored(item("茶", 80, 5, 150), 2, 0.9, 144, 0, -300);
        lines.AppendStored(item("杯", 10, 1, 20), 1, 1, 0, 0, 0);
        lines.AppendStored(item("壶", 30, 2, 0), 1, 1, 30, 30, 0);
        QVERIFY(lines.Line(0).Redeem && !lines.Line(0).Gift);
        QCOMPARE(lines.Line(0).Money, 144.0);
        QVERIFY(lines.Line(1).Gift && !lines.Line(1).Redeem);
        QVERIFY(!lines.Line(2).Gift && !lines.Line(2).Redeem);
    }
};

QTEST_GUILESS_MAIN(TestOrderLines)
#include "tst_orderlines.moc"
