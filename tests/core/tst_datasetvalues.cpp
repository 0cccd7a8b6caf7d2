/*
 * Checks the date-text reader and the length check of TDataSetValues through data-driven QtTest
 * rows. Every row of parseDateText_data goes through both ParseDateText and ToDateTime, so the two
 * must agree on each text. Each lengthRefusal_data row pairs a value and a column length with the
 * character count the refusal should report, where 0 means the value fits. toDateTimeOfTypedValues
 * covers values that already carry a date type, NULL and a plain integer.
 */
#include "core/DataSetValues.h"

#include <QTest>

// The one reader of date texts: what the dataset, the field rules and the date edit
// accept between them.
class TestDataSetValues : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseDateText_data()
    {
        QTest::addColumn<QString>("text");
        // The refusal rows further down expect a default QDateTime, so a text that is not a date
        // must come back as that invalid value and never as some nearby day.
        QTest::addColumn<QDateTime>("expected");  // invalid: not a date
        const QDate d(2024, 3, 5);
        // All accepted rows name the same day, so only the parsing differs between them; a date
        // with no time reads as the start of that day in local time.
        QTest::newRow("date") << "2024-03-05" << d.startOfDay();
        QTest::newRow("one-digit parts") << "2024-3-5" << d.startOfDay();
        QTest::newRow("slashes") << "2024/3/5" << d.startOfDay();
        QTest::newRow("dots") << "2024.03.05" << d.startOfDay();
        // The two separators need not match, so each part boundary is checked on its own.
        QTest::newRow("mixed separators") << "2024-03/05" << d.startOfDay();
        QTest::newRow("blanks around") << "  2024-03-05 \t" << d.startOfDay();
        QTest::newRow("date time") << "2024-03-05 14:30:09" << QDateTime(d, QTime(14, 30, 9));
        QTest::newRow("minutes only") << "2024-03-05 14:30" << QDateTime(d, QTime(14, 30));
        QTest::newRow("one-digit time") << "2024-03-05 9:5:7" << QDateTime(d, QTime(9, 5, 7));
        // A T between date and time, with or without blanks around it, counts as a blank; missing
        // seconds become zero.
        QTest::newRow("T separator") << "2024-03-05T14:30:00" << QDateTime(d, QTime(14, 30));
        QTest::newRow("several blanks") << "2024-03-05   14:30" << QDateTime(d, QTime(14, 30));
        QTest::newRow("T between blanks") << "2024-03-05 T 14:30" << QDateTime(d, QTime(14, 30));
        // The fraction is milliseconds: .5 gives 500, and digits past the third are dropped rather
        // than rounded, so .2504 gives 250 and .9999 gives 999 without carrying into the next
        // second.
        QTest::newRow("milliseconds") << "2024-03-05 14:30:00.250" << QDateTime(d, QTime(14, 30, 0, 250));
        QTest::newRow("tenths") << "2024-03-05 14:30:00.5" << QDateTime(d, QTime(14, 30, 0, 500));
        QTest::newRow("comma fraction") << "2024-03-05 14:30:00,25" << QDateTime(d, QTime(14, 30, 0, 250));
        QTest::newRow("long fraction") << "2024-03-05 14:30:00.2504" << QDateTime(d, QTime(14, 30, 0, 250));
        QTest::newRow("fraction rounds below a second") << "2024-03-05 14:30:00.9999" << QDateTime(d, QTime(14, 30, 0, 999));
        // 2023 has no Feb 29, so the text is refused instead of being moved on to Mar 1.
        QTest::newRow("no such day") << "2023-02-29" << QDateTime();
        QTest::newRow("month 13") << "2024-13-01" << QDateTime();
        QTest::newRow("hour 25") << "2024-01-01 25:00:00" << QDateTime();
        QTest::newRow("minute 60") << "2024-01-01 10:60" << QDateTime();
        // An hour needs its minutes; a lone hour after the date is refused.
        QTest::newRow("hour without minutes") << "2024-01-01 10" << QDateTime();
        QTest::newRow("T without time") << "2024-01-01T" << QDateTime();
        QTest::newRow("trailing letter") << "2024-01-01x" << QDateTime();
        // The year must have four digits and the parts must be separated, so neither a short year
        // nor a run of eight digits is taken.
        QTest::newRow("two-digit year") << "24-01-01" << QDateTime();
        QTest::newRow("no separators") << "20240101" << QDateTime();
        QTest::newRow("words") << "明天" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void parseDateText()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(TDataSetValues::ParseDateText(text), expected);
        // Given a text, ToDateTime must read it exactly as ParseDateText does.
        QCOMPARE(TDataSetValues::ToDateTime(text), expected);
    }

    // Lengths are counted in characters, as both engines count a varchar's length.
    void lengthRefusal_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("characters");  // 0: the value fits
        const QString han(QStringLiteral("星"));
        const QString outsideBmp = QString::fromUcs4(U"\U00020000");  // one character, two UTF-16 units
        QTest::newRow("exactly the length") << QVariant(QString(5, QLatin1Char('a'))) << 5 << 0;
        QTest::newRow("one more") << QVariant(QString(6, QLatin1Char('a'))) << 5 << 6;
        QTest::newRow("Chinese, exactly the length") << QVariant(han.repeated(5)) << 5 << 0;
        QTest::newRow("Chinese, one more") << QVariant(han.repeated(6)) << 5 << 6;
        // Five such characters are ten UTF-16 units, yet they still fit length 5, so the count is
        // taken in code points, not QString::size().
        QTest::newRow("characters beyond the BMP") << QVariant(outsideBmp.repeated(5)) << 5 << 0;
        QTest::newRow("characters beyond the BMP, one more") << QVariant(outsideBmp.repeated(6)) << 5 << 6;
        QTest::newRow("NULL") << QVariant() << 5 << 0;
        QTest::newRow("empty text") << QVariant(QString()) << 5 << 0;
        // Trailing blanks are not counted: abcde plus three blanks fits length 5.
        QTest::newRow("blanks beyond the length") << QVariant(QStringLiteral("abcde   ")) << 5 << 0;
        // Length 0 means no limit, even for 100000 characters.
        QTest::newRow("no length") << QVariant(QString(100000, QLatin1Char('x'))) << 0 << 0;
        QTest::newRow("number in a column without length") << QVariant(12345678.25) << 0 << 0;
        // A number is checked through its text: 123456 has six characters, one over 5, so the
        // message reports 6.
        QTest::newRow("number as text in a short column") << QVariant(123456) << 5 << 6;
        // A 50 MiB text is counted in full, and the message reports all 52428800 characters
        // against the limit of 500.
        QTest::newRow("a big cell") << QVariant(QString(50 * 1024 * 1024, QLatin1Char('x'))) << 500 << 50 * 1024 * 1024;
    }
    void lengthRefusal()
    {
        QFETCH(QVariant, value);
        QFETCH(int, length);
        QFETCH(int, characters);
        const QString refusal = TDataSetValues::LengthRefusal(value, length, QStringLiteral("姓名"));
        if (characters == 0) {
            QCOMPARE(refusal, QString());
            return;
        }
        // The Chinese message must match its template exactly, with the column length as %1 and
        // the counted characters as %2.
        QCOMPARE(refusal, QStringLiteral("“姓名”的内容太长：最多只能有 %1 个字，现在有 %2 个字。").arg(length).arg(characters));
    }

    void toDateTimeOfTypedValues()
    {
        const QDate d(2024, 3, 5);
        QCOMPARE(TDataSetValues::ToDateTime(QVariant(d)), d.startOfDay());
        QCOMPARE(TDataSetValues::ToDateTime(QVariant(QDateTime(d, QTime(1, 2)))), QDateTime(d, QTime(1, 2)));
        QCOMPARE(TDataSetValues::ToDateTime(QVariant()), QDateTime());
        // Only text and date types convert; an integer shaped like a date gives an invalid result.
        QCOMPARE(TDataSetValues::ToDateTime(QVariant(20240305)), QDateTime());
    }
};

QTEST_GUILESS_MAIN(TestDataSetValues)
#include "tst_datasetvalues.moc"
