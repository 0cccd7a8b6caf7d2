/*
 * Checks that the elapsed time read right after starting the timer is a non-negative decimal text
 * with exactly two fraction digits and below sixty.
 */
#include "core/Stopwatch.h"

#include <QRegularExpression>
#include <QTest>

class TestStopwatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondsWithTwoDecimals()
    {
        static const QRegularExpression form(QStringLiteral("^\\d+\\.\\d\\d$"));
        StartTimer();
        const QString s = ElapsedSeconds();
        QVERIFY2(form.match(s).hasMatch(), qPrintable(s));
        QVERIFY(s.size() >= 3);
        QVERIFY(s.toDouble() >= 0.0);
        QVERIFY(s.toDouble() < 60.0);
    }
};

QTEST_GUILESS_MAIN(TestStopwatch)
#include "tst_stopwatch.moc"
