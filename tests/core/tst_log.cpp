/*
 * Tests the logging code from core/Log.h and core/LogText.h. WriteLog appends one line per entry,
 * either to the daily log set by Log::SetDailyLogFile or to a path it is given, and
 * Log::WriteSyslog passes text to a sink installed with SetSyslogSink. Before each slot, init
 * points the daily log at Error.Log in the folder from TestDb::IsolateHome, so most slots read
 * that one file back. EntryStart matches the fixed entry prefix, and slots compare the text after
 * the match with the message.
 */
#include "TestDb.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/Paths.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace {

// Returns an empty array when the file cannot be opened, so an entry that was never written shows
// up as empty content.
QByteArray readBytes(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// date, blank, time, program, version, message
const QRegularExpression EntryStart(QStringLiteral(
    "^(\\d{4}-\\d{2}-\\d{2}) (\\d{2}:\\d{2}:\\d{2}) (\\S+) (\\d+\\.\\d+\\.\\d+\\.\\d+) "));

}  // namespace

class TestLog : public QObject {
    Q_OBJECT

private:
    QString FDir;
    QString file(const QString& name) const { return FDir + QLatin1Char('/') + name; }

private slots:
    void init()
    {
        FDir = TestDb::IsolateHome();
        // Every slot starts with the daily log at this path inside its own folder.
        Log::SetDailyLogFile(file(QStringLiteral("Error.Log")));
    }

    void entryFormat()
    {
        // The dates taken before and after the write bound the entry's date, so a write across
        // midnight still passes.
        const QDate before = QDate::currentDate();
        WriteLog(QStringLiteral("TQData.Open: 表不存在"));
        const QDate after = QDate::currentDate();

        const QString text = QString::fromUtf8(readBytes(file(QStringLiteral("Error.Log"))));
        QVERIFY(text.endsWith(QLatin1Char('\n')));
        // Exactly one line break: the entry, message included, is one line.
        QCOMPARE(text.count(QLatin1Char('\n')), 1);
        const auto m = EntryStart.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        const QDate date = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
        QVERIFY(date == before || date == after);
        QVERIFY(QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss")).isValid());
        // The program field is the file name of the running executable, without its folder.
        QCOMPARE(m.captured(3), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QCOMPARE(m.captured(4), Log::ProgramVersion());
        // The message follows the prefix unchanged, including its non-ASCII text.
        QCOMPARE(text.mid(m.capturedEnd()), QStringLiteral("TQData.Open: 表不存在\n"));
    }

    void versionHasFourNumbers()
    {
        // Static, so the pattern is built once.
        static const QRegularExpression form(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
        QVERIFY2(form.match(Log::ProgramVersion()).hasMatch(), qPrintable(Log::ProgramVersion()));
    }

    // Messages without control characters are written as they are.
    void messagesAreWrittenUnchanged_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("text") << QStringLiteral("TQData.Exec: 语法错误 select * from cm where");
        // An empty message still gives a full entry: the prefix, with its trailing blank, then the
        // line break.
        QTest::newRow("empty") << QString();
        // '%' and backslashes must reach the file as plain text and not be treated as format
        // codes.
        QTest::newRow("percent and backslash") << QStringLiteral("%1 %s \\n 100%");
    }
    void messagesAreWrittenUnchanged()
    {
        QFETCH(QString, message);
        WriteLog(message);
        const QString text = QString::fromUtf8(readBytes(file(QStringLiteral("Error.Log"))));
        const auto m = EntryStart.match(text);
        QVERIFY(m.hasMatch());
        QCOMPARE(text.mid(m.capturedEnd()), message + QLatin1Char('\n'));
    }

    void entriesAreAppended()
    {
        WriteLog(QStringLiteral("one"));
        WriteLog(QStringLiteral("two"));
        // An explicit path sends the entry only there, so the daily log holds just two lines.
        WriteLog(QStringLiteral("three"), file(QStringLiteral("other.txt")));
        const QStringList lines =
            QString::fromUtf8(readBytes(file(QStringLiteral("Error.Log")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QLatin1String(" one")));
        QVERIFY(lines.at(1).endsWith(QLatin1String(" two")));
        QVERIFY(QString::fromUtf8(readBytes(file(QStringLiteral("other.txt")))).endsWith(QLatin1String(" three\n")));
    }

    void largeFileStartsAnew_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("startsAnew");
        QTest::newRow("one byte below the limit") << Log::MaxLogSize - 1 << false;
        // The limit itself already triggers a new file: a size of MaxLogSize or more.
        QTest::newRow("at the limit") << Log::MaxLogSize << true;
        QTest::newRow("above the limit") << Log::MaxLogSize + 4096 << true;
    }
    void largeFileStartsAnew()
    {
        QFETCH(qint64, size);
        QFETCH(bool, startsAnew);
        // Pins the limit to 51200000 bytes, so a change to the constant fails here and not only in
        // the size rows.
        QCOMPARE(Log::MaxLogSize, qint64(51200000));
        const QString name = file(QStringLiteral("Error.Log"));
        {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(size));  // sparse: no real disk use
        }
        WriteLog(QStringLiteral("after the limit"));
        const QFileInfo info(name);
        if (startsAnew) {
            const QByteArray data = readBytes(name);
            // Under 200 bytes means the old content is gone and only the new entry remains.
            QVERIFY(data.size() < 200);
            QVERIFY(EntryStart.match(QString::fromUtf8(data)).hasMatch());
            QVERIFY(data.endsWith(" after the limit\n"));
        } else {
            // Below the limit the entry is appended, so the bytes from the old size on are exactly
            // the new entry.
            QVERIFY(info.size() > size);
            QFile f(name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.seek(size));
            const QByteArray tail = f.readAll();
            QVERIFY(EntryStart.match(QString::fromUtf8(tail)).hasMatch());
            QVERIFY(tail.endsWith(" after the limit\n"));
        }
        // Removes the large file so it does not outlast the row.
        QFile::remove(name);
    }

    void unwritableTargetLosesTheEntry_data()
    {
        QTest::addColumn<QString>("target");
        // A regular file where a folder should be: nothing can be created below it, even as root.
        QTest::newRow("parent is a file") << "blocker/Error.Log";
        QTest::newRow("grandparent is a file") << "blocker/sub/Error.Log";
        // Here the target path is an existing folder, which cannot be opened as a log file.
        QTest::newRow("target is a folder") << "folder";
    }
    void unwritableTargetLosesTheEntry()
    {
        QFETCH(QString, target);
        {
            QFile blocker(file(QStringLiteral("blocker")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("not a folder");
        }
        QVERIFY(QDir(FDir).mkdir(QStringLiteral("folder")));

        WriteLog(QStringLiteral("lost"), file(target));  // must neither throw nor crash
        // The same target is then tried as the daily log, so both write paths are checked.
        Log::SetDailyLogFile(file(target));
        WriteLog(QStringLiteral("lost too"));

        QCOMPARE(readBytes(file(QStringLiteral("blocker"))), QByteArray("not a folder"));
        QVERIFY(QFileInfo(file(QStringLiteral("folder"))).isDir());
        // Nothing may be created inside the folder that blocked the write.
        QVERIFY(QDir(file(QStringLiteral("folder"))).isEmpty());
    }

    void dailyLogIsNamedAfterTheDay()
    {
        Log::SetDailyLogFile(QString());  // back to the default name, fixed at its first use
        // The expected default name is Error, then the current date as yyyyMMdd, then .Log,
        // directly in FDir.
        const QString expected = FDir + QStringLiteral("/Error") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral(".Log");
        const QString name = Log::DailyLogFile();
        if (name != expected)  // the day changed between the two lines
            QCOMPARE(name.left(FDir.size() + 6), FDir + QStringLiteral("/Error"));
        else
            QCOMPARE(name, expected);
        // A second call returns the same name, because the name is fixed at first use.
        QCOMPARE(Log::DailyLogFile(), name);
        WriteLog(QStringLiteral("into the daily log"));
        QVERIFY(readBytes(name).endsWith(" into the daily log\n"));
    }

    void missingFolderIsCreated()
    {
        const QString name = file(QStringLiteral("logs/deeper/Error.Log"));
        // Both logs and logs/deeper are missing, so WriteLog must create them before writing.
        WriteLog(QStringLiteral("made"), name);
        QVERIFY(readBytes(name).endsWith(" made\n"));
    }

    // The log names customers and users: a new log folder and file are the owner's alone,
    // and so is the data folder.
    void ownerOnly()
    {
        // The path is below TempDir rather than FDir, and private-log/sub is made by WriteLog
        // itself, so these are the permissions WriteLog gives new folders and files.
        const QString folder = TestDb::TempDir() + QStringLiteral("/private-log/sub");
        const QString file = folder + QStringLiteral("/Error.Log");
        WriteLog(QStringLiteral("x"), file);
        const auto ownerRw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Masking with owner read and write plus every group and other bit must leave only owner
        // read and write, as with mode 0600.
        QCOMPARE(QFileInfo(file).permissions() & (ownerRw | others), ownerRw);
        QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());

        const QString data = Paths::DataDir();
        // First opens the data folder to others, so EnsureDir has permissions to take away again.
        QVERIFY(QFile::setPermissions(data, QFileInfo(data).permissions() | QFileDevice::ReadOther | QFileDevice::ExeOther));
        Paths::EnsureDir(data);
        // After EnsureDir, the data folder grants nothing to group or others.
        QCOMPARE(QFileInfo(data).permissions() & others, QFileDevice::Permissions());
    }

    // Hostile texts (a login name typed with a line break and a forged entry after it,
    // terminal escapes, C1 controls, Unicode line separators): every writer gives one
    // line with the control characters escaped, the daily log, the system log and the
    // escaping function alike.
    void hostileTextsAreEscaped_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("login failed for user '张三'") << QStringLiteral("login failed for user '张三'");
        QTest::newRow("forged entry after LF")
            << QStringLiteral("login failed for user 'x\n2026-03-01 09:00:00 norvale 1.0.0.0 login ok'")
            << QStringLiteral("login failed for user 'x\\n2026-03-01 09:00:00 norvale 1.0.0.0 login ok'");
        QTest::newRow("CR LF of an SQL text") << QStringLiteral("TQData.Exec: 语法错误\r\nselect * from cm")
                                            << QStringLiteral("TQData.Exec: 语法错误\\r\\nselect * from cm");
        QTest::newRow("lone CR rewinds a terminal line") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        // ESC becomes \x followed by two hex digits; the bracketed text after it stays as it is.
        QTest::newRow("ANSI escape") << QStringLiteral("a\x1b[2J\x1b[31mb") << QStringLiteral("a\\x1b[2J\\x1b[31mb");
        QTest::newRow("NUL, BEL, backspace, DEL")
            << QString(QStringLiteral("a") + QChar(0) + QChar(7) + QChar(8) + QChar(0x7f) + QStringLiteral("b"))
            << QStringLiteral("a\\x00\\x07\\x08\\x7fb");
        // C1 code points such as U+0085 and U+009B are escaped like ASCII controls.
        QTest::newRow("C1: NEL and CSI") << QString(QStringLiteral("a") + QChar(0x85) + QChar(0x9b) + QStringLiteral("b"))
                                         << QStringLiteral("a\\x85\\x9bb");
        QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c")
                                                       << QStringLiteral("a\\u2028b\\u2029c");
        // A no-break space is not a control character and is kept as it is.
        QTest::newRow("no-break space and CJK stay") << QStringLiteral("张\u00a0三") << QStringLiteral("张\u00a0三");
        QTest::newRow("percent and backslash are text") << QStringLiteral("100%s %n \\n") << QStringLiteral("100%s %n \\n");
    }
    void hostileTextsAreEscaped()
    {
        QFETCH(QString, message);
        QFETCH(QString, written);
        // The escaping function is checked on its own first, then through the daily log and the
        // syslog sink.
        QCOMPARE(Log::Escaped(message), written);

        WriteLog(message);
        const QString text = QString::fromUtf8(readBytes(file(QStringLiteral("Error.Log"))));
        QCOMPARE(text.count(QLatin1Char('\n')), 1);
        // No carriage return survives, so a terminal cannot rewind the line.
        QVERIFY(!text.contains(QLatin1Char('\r')));
        const auto m = EntryStart.match(text);
        QVERIFY(m.hasMatch());
        QCOMPARE(text.mid(m.capturedEnd()), written + QLatin1Char('\n'));

        QStringList got;
        // The lambda holds got by reference, so it must be removed before got goes out of scope.
        Log::SetSyslogSink([&](Log::TSyslogLevel level, const QString& sent) {
            QCOMPARE(level, Log::TSyslogLevel::Warning);
            got << sent;
        });
        Log::WriteSyslog(Log::TSyslogLevel::Warning, message);
        // Resetting the sink keeps later slots from calling a lambda tied to this slot's local
        // list.
        Log::SetSyslogSink({});
        // The sink must be called exactly once, with the escaped text.
        QCOMPARE(got, QStringList{written});
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
