/*
 * Checks the tip-of-the-day logic with no window involved. It covers how TDayHints::Parse splits
 * text into tips, how TipText numbers and formats one tip, and how SetIndex, Next and Previous
 * wrap around. It also checks the empty state, loading UTF-8 and GB18030 files, random choice and
 * installing the sample file. Most cases are table-driven: each *_data slot adds rows, and the
 * matching slot reads them back with QFETCH. initTestCase calls TestDb::IsolateHome once, before
 * any of these tests runs.
 */
#include <QtTest>

#include "TestDb.h"
#include "core/Paths.h"
#include "query/DayHints.h"

#include <QFile>

// The tips of the day without the window: the file's rules, the text of a tip and the
// way through the tips.
class TestDayHints : public QObject {
    Q_OBJECT

    static bool write(const QString& file, const QByteArray& data)
    {
        // Returns true only when the file opens and every byte is written, so a short write counts
        // as failure.
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("one a line") << "甲\n乙\n" << QStringList{"甲", "乙"};
        QTest::newRow("empty lines dropped") << "\n甲\n\n\n乙" << QStringList{"甲", "乙"};
        QTest::newRow("blank lines dropped") << "甲\n  \t\n乙" << QStringList{"甲", "乙"};
        QTest::newRow("remarks dropped") << ":说明\n甲\n:另一条说明" << QStringList{"甲"};
        // Only a colon in the very first column marks a remark. The expected " :甲" keeps its
        // leading space, which shows that tips are not trimmed.
        QTest::newRow("colon later is a tip") << " :甲\n乙:丙" << QStringList{" :甲", "乙:丙"};
        // Lone CR, CR LF and LF all end a line, so mixed line endings give three tips here.
        QTest::newRow("CR LF and CR") << "甲\r\n乙\r丙" << QStringList{"甲", "乙", "丙"};
        QTest::newRow("nothing") << "" << QStringList{};
        QTest::newRow("remarks only") << ":a\n:b\n\n" << QStringList{};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tips);
        QCOMPARE(TDayHints::Parse(text), tips);
    }

    void tipText_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("text");
        // The index is zero-based and the heading shows index + 1, so index 0 gives "提示1:" and
        // index 11 gives "提示12:".
        QTest::newRow("first") << 0 << "按 F1 打开手册" << "提示1:\n按 F1 打开手册";
        // "\\n" in the C++ source is a backslash followed by n in the data, and TipText turns each
        // one into a real line break.
        QTest::newRow("line breaks") << 11 << "甲\\n乙\\n丙" << "提示12:\n甲\n乙\n丙";
        QTest::newRow("capital N too") << 1 << "甲\\N乙" << "提示2:\n甲\n乙";
        // A backslash followed by anything other than n or N is left as written.
        QTest::newRow("backslash alone stays") << 2 << "C:\\data\\x" << "提示3:\nC:\\data\\x";
    }
    void tipText()
    {
        QFETCH(int, index);
        QFETCH(QString, tip);
        QFETCH(QString, text);
        QCOMPARE(TDayHints::TipText(index, tip), text);
    }

    void navigation_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        // Any character other than 'n' calls Previous.
        QTest::addColumn<QString>("steps");  // n: next, p: previous
        QTest::addColumn<int>("index");
        QTest::newRow("next") << 3 << 0 << "n" << 1;
        QTest::newRow("next from the last to the first") << 3 << 2 << "n" << 0;
        QTest::newRow("previous from the first to the last") << 3 << 0 << "p" << 2;
        QTest::newRow("round trip") << 3 << 1 << "nnnppp" << 1;
        QTest::newRow("one tip stays") << 1 << 0 << "npn" << 0;
        // SetIndex wraps the start into range: 7 with three tips becomes 1, and -1 becomes 2, so a
        // plain C++ % on -1 would not pass.
        QTest::newRow("start wraps") << 3 << 7 << "" << 1;
        QTest::newRow("negative start wraps") << 3 << -1 << "" << 2;
    }
    void navigation()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(QString, steps);
        QFETCH(int, index);
        TDayHints hints;
        QStringList tips;
        for (int i = 0; i < count; ++i)
            tips << QStringLiteral("第%1条").arg(i + 1);
        hints.SetTips(tips);
        hints.SetIndex(start);
        for (const QChar c : steps)
            c == QLatin1Char('n') ? hints.Next() : hints.Previous();
        QCOMPARE(hints.Index(), index);
        // CurrentText must be exactly TipText for the current index, heading included.
        QCOMPARE(hints.CurrentText(), TDayHints::TipText(index, tips.at(index)));
    }

    void noTips()
    {
        TDayHints hints;
        // A file in a missing folder makes Load return false and leaves no tips. Stepping and
        // ShowRandom then keep index 0 and the text stays empty.
        QVERIFY(!hints.Load(TestDb::TempDir() + QStringLiteral("/no such folder/DayHint.txt")));
        QVERIFY(hints.IsEmpty());
        hints.Next();
        hints.Previous();
        hints.ShowRandom();
        QCOMPARE(hints.Index(), 0);
        QCOMPARE(hints.CurrentText(), QString());
    }

    void load()
    {
        const QString file = TestDb::TempDir() + QStringLiteral("/load.txt");
        // The stored tips keep the escaped "\\n" as written; the escape only becomes a line break
        // in TipText.
        QVERIFY(write(file, QStringLiteral(":说明\r\n甲\r\n\r\n乙\\n丙\r\n").toUtf8()));
        TDayHints hints;
        QVERIFY(hints.Load(file));
        QCOMPARE(hints.Tips(), QStringList({"甲", "乙\\n丙"}));
        // A file in the Chinese ANSI code page is read too.
        QVERIFY(write(file, QByteArray("\xbc\xd7\n\xd2\xd2\n")));  // 甲, 乙 in GB18030
        // Loading a second time replaces the earlier tips rather than adding to them.
        QVERIFY(hints.Load(file));
        QCOMPARE(hints.Tips(), QStringList({"甲", "乙"}));
    }

    void randomTipIsATip()
    {
        TDayHints hints;
        hints.SetTips({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // Twenty draws, each of which must fall in 0..2.
        for (int i = 0; i < 20; ++i) {
            hints.ShowRandom();
            QVERIFY(hints.Index() >= 0 && hints.Index() < 3);
        }
    }

    // The program's own tips go to the data folder when it has none, and never over a
    // file that is there.
    void installSample()
    {
        // The sample is installed into a temporary path rather than the real FileName, which lies
        // in the data folder.
        QCOMPARE(TDayHints::FileName(), Paths::DataDir() + QStringLiteral("/DayHint.txt"));
        const QString file = TestDb::TempDir() + QStringLiteral("/sample/DayHint.txt");
        QVERIFY(TDayHints::InstallSample(file));
        TDayHints hints;
        QVERIFY(hints.Load(file));
        // The sample must hold at least 12 tips, and each one must survive the parse rules: not
        // blank and not a remark.
        QVERIFY(hints.Count() >= 12);
        for (const QString& tip : hints.Tips())
            QVERIFY2(!tip.trimmed().isEmpty() && !tip.startsWith(QLatin1Char(':')), qPrintable(tip));

        QVERIFY(write(file, QByteArrayLiteral(":nothing to show\n")));
        // A file that already exists is left alone: InstallSample still reports true, and Load
        // succeeds with no tips, so Load's result means the file was read, not that it held tips.
        QVERIFY(TDayHints::InstallSample(file));
        QVERIFY(hints.Load(file));
        QVERIFY(hints.IsEmpty());
    }
};

// QTEST_GUILESS_MAIN is enough here because these tests create no widgets.
QTEST_GUILESS_MAIN(TestDayHints)
#include "tst_dayhints.moc"
