/*
 * Table-driven Qt Test suite for the pure PrintTexts functions, running without a QApplication:
 * placeholder substitution, the list header made from region and caption, the spaced post code and
 * the print log text.
 */
#include <QtTest>

#include "controls/PrintTexts.h"

// Page texts of printed grids and envelopes.
class TestPrintTexts : public QObject {
    Q_OBJECT

private slots:
    void substitute_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("expected");
        // Each occurrence of a known placeholder is replaced, as the "twice" row shows, while
        // unknown ones such as &[Time] stay as written.
        QTest::newRow("date") << QStringLiteral("打印日期：&[Date]") << 1 << 1 << QStringLiteral("打印日期：2026-03-07");
        QTest::newRow("pages") << QStringLiteral(" 第&[Page]页 共&[Pages]页") << 2 << 12
                               << QStringLiteral(" 第2页 共12页");
        QTest::newRow("twice") << QStringLiteral("&[Page]/&[Page]") << 3 << 4 << QStringLiteral("3/3");
        QTest::newRow("plain") << QStringLiteral("星岚") << 1 << 1 << QStringLiteral("星岚");
        QTest::newRow("unknown kept") << QStringLiteral("&[Time]") << 1 << 1 << QStringLiteral("&[Time]");
    }
    void substitute()
    {
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QString, expected);
        QCOMPARE(PrintTexts::Substitute(text, QDate(2026, 3, 7), page, pages), expected);
    }

    void listHeader_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("华东") << QStringLiteral("客户信息") << QStringLiteral("华东 客户信息");
        // A trailing note in brackets, half- or full-width, is dropped from the caption before
        // region and caption are joined by a space.
        QTest::newRow("note") << QStringLiteral("华东") << QStringLiteral("销售记录(按日期)")
                              << QStringLiteral("华东 销售记录");
        QTest::newRow("full-width note") << QStringLiteral("上海") << QStringLiteral("跟踪记录（全部）")
                                         << QStringLiteral("上海 跟踪记录");
    }
    void listHeader()
    {
        QFETCH(QString, region);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        QCOMPARE(PrintTexts::ListHeader(region, caption), expected);
    }

    void spacedPostCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // Every character is followed by a space, so "1" gives "1 " and an empty code stays empty.
        QTest::newRow("six digits") << QStringLiteral("200001") << QStringLiteral("2 0 0 0 0 1 ");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short") << QStringLiteral("1") << QStringLiteral("1 ");
    }
    void spacedPostCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(PrintTexts::SpacedPostCode(code), expected);
    }

    void printLogText()
    {
        // Title in square brackets followed by the record count.
        QCOMPARE(PrintTexts::PrintLogText(QStringLiteral("客户信息"), 3), QStringLiteral("打印[客户信息]数据3条"));
    }
};

QTEST_APPLESS_MAIN(TestPrintTexts)
#include "tst_printtexts.moc"
