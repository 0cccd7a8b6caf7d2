/*
 * Exercises TIniFile against real files: each slot writes raw bytes with writeBytes, opens a
 * TIniFile on that path, then checks what it reads and what readBytes finds on disk after writes.
 * Before each slot, init stores the folder returned by TestDb::IsolateHome, and file() places
 * every test file below it. Data-driven slots pair a _data table with a body that fetches its
 * columns with QFETCH. SampleIni mixes CRLF endings, a comment, blanks around '=' and non-ASCII
 * values, so in-place writes can be compared byte for byte.
 */
#include "TestDb.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTest>

namespace {

// Truncate drops any earlier content. A failed open or short write is recorded as a test failure,
// but QVERIFY returns only from this helper, so the calling slot goes on.
void writeBytes(const QString& file, const QByteArray& data)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readBytes(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The leading comment, CRLF endings, blank separator lines and the blanks in "DayHint = 0" are all
// expected to survive writes unchanged in writeKeepsCommentsAndOtherKeys.
const char* const SampleIni =
    "; per-machine settings\r\n"
    "[WINDOWS]\r\n"
    "XPStyle=0\r\n"
    "DayHint = 0\r\n"
    "\r\n"
    "[Setup]\r\n"
    "Zone=华东\r\n"
    "RowCount=500\r\n"
    "Custom_Key=keep me\r\n"
    "\r\n"
    "[Database]\r\n"
    "DBFile=/data/norvale.db\r\n";

}  // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private:
    // Folder of the current slot, set by init; file() joins a name below it with '/'.
    QString FDir;
    QString file(const QString& name) const { return FDir + QLatin1Char('/') + name; }

private slots:
    // Qt Test calls init before every test function, so each slot uses the folder IsolateHome
    // returns at that moment.
    void init() { FDir = TestDb::IsolateHome(); }

    void readsNamesWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spelling of the file") << "Setup" << "Zone" << QStringLiteral("华东");
        QTest::newRow("upper case") << "SETUP" << "ZONE" << QStringLiteral("华东");
        QTest::newRow("lower case") << "setup" << "zone" << QStringLiteral("华东");
        QTest::newRow("mixed, other section") << "database" << "dbfile" << "/data/norvale.db";
        // The file has "DayHint = 0", so the key and value are expected without the blanks around
        // '='.
        QTest::newRow("blanks around the equals sign") << "windows" << "dayhint" << "0";
        // Zone exists only under Setup, so looking it up under WINDOWS must miss rather than
        // search every section.
        QTest::newRow("key of another section") << "WINDOWS" << "Zone" << "<none>";
        QTest::newRow("missing section") << "Email" << "MailServer" << "<none>";
    }
    void readsNamesWithoutRegardToCase()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeBytes(file(QStringLiteral("a.ini")), SampleIni);
        TIniFile ini(file(QStringLiteral("a.ini")));
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("<none>")), expected);
        QCOMPARE(ini.ValueExists(section, key), expected != QLatin1String("<none>"));
    }

    void typedReads_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("asInteger");  // default 7
        QTest::addColumn<bool>("asBool");    // default true
        QTest::newRow("one") << "1" << 1 << true;
        QTest::newRow("zero") << "0" << 0 << false;
        QTest::newRow("negative") << "-12" << -12 << true;
        // Blanks around the number are expected to be ignored.
        QTest::newRow("blanks") << "  42  " << 42 << true;
        // A 0x prefix is read as hexadecimal: 0x1F gives 31.
        QTest::newRow("hex") << "0x1F" << 31 << true;
        // Surrounding double quotes are stripped before parsing.
        QTest::newRow("quoted") << "\"15\"" << 15 << true;
        // "false" is no integer, so ReadInteger falls back to 7, while ReadBool reads the word as
        // false.
        QTest::newRow("word false") << "false" << 7 << false;
        QTest::newRow("word TRUE") << "TRUE" << 7 << true;
        QTest::newRow("empty value") << "" << 7 << true;
        // Trailing letters make the whole value invalid rather than giving 12; ReadBool yields
        // true, the same as its default.
        QTest::newRow("garbage") << "12abc" << 7 << true;
        // A leading zero is not an octal prefix: "010" gives 10, not 8.
        QTest::newRow("leading zero is decimal") << "010" << 10 << true;
    }
    void typedReads()
    {
        QFETCH(QString, value);
        QFETCH(int, asInteger);
        QFETCH(bool, asBool);
        // The file spells the names S and K, but the reads use s and k, so each row also checks
        // case-insensitive lookup.
        writeBytes(file(QStringLiteral("t.ini")), QByteArray("[S]\nK=") + value.toUtf8() + "\n");
        TIniFile ini(file(QStringLiteral("t.ini")));
        QCOMPARE(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("k"), 7), asInteger);
        // The "negative" row reads true, so any nonzero integer counts as true, not only 1.
        QCOMPARE(ini.ReadBool(QStringLiteral("s"), QStringLiteral("k"), true), asBool);
    }

    void missingFileGivesDefaults()
    {
        // The folder nowhere does not exist either.
        const QString name = file(QStringLiteral("nowhere/Norvale.INI"));
        TIniFile ini(name);
        // Reload reports false when the file cannot be read, and the object then behaves as empty.
        QVERIFY(!ini.Reload());
        // Without a default argument, ReadString gives an empty QString.
        QCOMPARE(ini.ReadString(QStringLiteral("Database"), QStringLiteral("DBFile")), QString());
        QCOMPARE(ini.ReadString(QStringLiteral("Setup"), QStringLiteral("City"), QStringLiteral("北京")),
                 QStringLiteral("北京"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("RowCount"), 1000), 1000);
        QCOMPARE(ini.ReadBool(QStringLiteral("WINDOWS"), QStringLiteral("XPStyle"), true), true);
        QVERIFY(ini.Sections().isEmpty());
        QVERIFY(!QFile::exists(name));  // reading never creates the file
    }

    void malformedLinesAreSkipped()
    {
        writeBytes(file(QStringLiteral("broken.ini")),
                   "garbage before any section\n"
                   "[WINDOWS\n"  // header without its bracket
                   "Orphan=1\n"
                   "[Setup]\n"
                   "RowCount=300\n"
                   "this line has no equals sign\n"
                   "=value without a key\n"
                   "[]\n"
                   "FixCol=4\n"
                   "\xff\xfe\n"  // stray bytes
                   "City=上海\n");
        TIniFile ini(file(QStringLiteral("broken.ini")));
        // Malformed lines do not make Reload fail; they are skipped.
        QVERIFY(ini.Reload());
        QCOMPARE(ini.ReadInteger(QStringLiteral("setup"), QStringLiteral("RowCount"), 0), 300);
        QCOMPARE(ini.ReadInteger(QStringLiteral("setup"), QStringLiteral("FixCol"), 0), 4);
        QCOMPARE(ini.ReadString(QStringLiteral("setup"), QStringLiteral("City")), QStringLiteral("上海"));
        // "[WINDOWS" lacks its closing bracket, so it opens no section, and Orphan, which comes
        // before any valid header, is dropped.
        QVERIFY(!ini.ValueExists(QStringLiteral("WINDOWS"), QStringLiteral("Orphan")));
        // "[]" opens no section either, so FixCol and City after it, and after the stray bytes,
        // still count under Setup.
        QCOMPARE(ini.Sections(), QStringList{QStringLiteral("Setup")});
        // ReadSection keeps the keys in file order and in the spelling of the file.
        QCOMPARE(ini.ReadSection(QStringLiteral("SETUP")),
                 (QStringList{QStringLiteral("RowCount"), QStringLiteral("FixCol"), QStringLiteral("City")}));
    }

    void writeKeepsCommentsAndOtherKeys()
    {
        const QString name = file(QStringLiteral("keep.ini"));
        writeBytes(name, SampleIni);
        TIniFile ini(name);
        // "rowcount" matches the existing RowCount line, and the expected text keeps the file's
        // spelling "RowCount=2000".
        QVERIFY(ini.WriteInteger(QStringLiteral("SETUP"), QStringLiteral("rowcount"), 2000));
        // City is new, so it is expected at the end of the Setup section, before the blank line
        // that precedes [Database].
        QVERIFY(ini.WriteString(QStringLiteral("setup"), QStringLiteral("City"), QStringLiteral("杭州")));
        // WriteBool stores 1, and the rewritten "DayHint = 1" keeps the original blanks around
        // '='.
        QVERIFY(ini.WriteBool(QStringLiteral("Windows"), QStringLiteral("dayhint"), true));
        // A missing section is appended after a blank line, using the CRLF endings the file
        // already has.
        QVERIFY(ini.WriteString(QStringLiteral("Email"), QStringLiteral("MailServer"), QStringLiteral("smtp.example.cn")));

        const QString expected = QStringLiteral(
            "; per-machine settings\r\n"
            "[WINDOWS]\r\n"
            "XPStyle=0\r\n"
            "DayHint = 1\r\n"
            "\r\n"
            "[Setup]\r\n"
            "Zone=华东\r\n"
            "RowCount=2000\r\n"
            "Custom_Key=keep me\r\n"
            "City=杭州\r\n"
            "\r\n"
            "[Database]\r\n"
            "DBFile=/data/norvale.db\r\n"
            "\r\n"
            "[Email]\r\n"
            "MailServer=smtp.example.cn\r\n");
        QCOMPARE(QString::fromUtf8(readBytes(name)), expected);

        // A fresh object reads the file again, showing that the writes reached the disk and not
        // only the first object's memory.
        TIniFile again(name);
        QCOMPARE(again.ReadInteger(QStringLiteral("Setup"), QStringLiteral("RowCount"), 0), 2000);
        QCOMPARE(again.ReadString(QStringLiteral("email"), QStringLiteral("mailserver")),
                 QStringLiteral("smtp.example.cn"));
    }

    void deleteKeyAndEraseSection()
    {
        const QString name = file(QStringLiteral("del.ini"));
        writeBytes(name, SampleIni);
        TIniFile ini(name);
        QVERIFY(ini.DeleteKey(QStringLiteral("SETUP"), QStringLiteral("custom_key")));
        QVERIFY(!ini.ValueExists(QStringLiteral("Setup"), QStringLiteral("Custom_Key")));
        // Deleting a key that does not exist still returns true.
        QVERIFY(ini.DeleteKey(QStringLiteral("SETUP"), QStringLiteral("not there")));
        // EraseSection removes the header together with every key below it.
        QVERIFY(ini.EraseSection(QStringLiteral("windows")));
        TIniFile again(name);
        QCOMPARE(again.Sections(), (QStringList{QStringLiteral("Setup"), QStringLiteral("Database")}));
        // Only Custom_Key is gone from Setup; Zone and RowCount keep their order.
        QCOMPARE(again.ReadSection(QStringLiteral("setup")), (QStringList{QStringLiteral("Zone"), QStringLiteral("RowCount")}));
        QVERIFY(!QString::fromUtf8(readBytes(name)).contains(QLatin1String("XPStyle")));
    }

    // Both objects exist before either writes, so the test expects each write to start from the
    // file as it is on disk; otherwise the second write would drop the first one's DBFile.
    void twoObjectsOnOneFileKeepBothWrites()
    {
        const QString name = file(QStringLiteral("shared.ini"));
        TIniFile first(name);
        TIniFile second(name);
        QVERIFY(first.WriteString(QStringLiteral("Database"), QStringLiteral("DBFile"), QStringLiteral("a.db")));
        QVERIFY(second.WriteString(QStringLiteral("SETUP"), QStringLiteral("Zone"), QStringLiteral("华南")));
        TIniFile reader(name);
        QCOMPARE(reader.ReadString(QStringLiteral("database"), QStringLiteral("dbfile")), QStringLiteral("a.db"));
        QCOMPARE(reader.ReadString(QStringLiteral("setup"), QStringLiteral("zone")), QStringLiteral("华南"));
    }

    void firstWriteCreatesFileAndFolder()
    {
        const QString name = file(QStringLiteral("deep/er/Norvale.INI"));
        TIniFile ini(name);
        QVERIFY(!QFile::exists(name));
        QVERIFY(ini.WriteString(QStringLiteral("Database"), QStringLiteral("DBFile"), QStringLiteral("/tmp/x.db")));
        QVERIFY(QFile::exists(name));
        // A file made from scratch uses LF endings and has no blank line before its first section.
        QCOMPARE(readBytes(name), QByteArray("[Database]\nDBFile=/tmp/x.db\n"));
        QCOMPARE(QDir(file(QStringLiteral("deep/er"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Norvale.INI")});  // no temporary file left behind
    }

    void writeFailsWhenFolderCannotBeMade()
    {
        // A regular file where the folder should be: no folder can be made (even as root).
        writeBytes(file(QStringLiteral("blocker")), "x");
        TIniFile ini(file(QStringLiteral("blocker/Norvale.INI")));
        QVERIFY(!ini.WriteString(QStringLiteral("Setup"), QStringLiteral("Zone"), QStringLiteral("x")));
        // The failed write leaves the blocking file untouched.
        QCOMPARE(readBytes(file(QStringLiteral("blocker"))), QByteArray("x"));
    }

    void invalidNamesAreRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row holds a name or value that could not be read back as written: an empty or blank
        // name, '=' or a leading ';' in a key, ']' in a section, or a line break in a value. Each
        // must be refused before any file is created.
        QTest::newRow("empty section") << "" << "K" << "v";
        QTest::newRow("empty key") << "S" << "  " << "v";
        QTest::newRow("key with equals sign") << "S" << "a=b" << "v";
        QTest::newRow("key like a comment") << "S" << ";k" << "v";
        QTest::newRow("section with bracket") << "S]x" << "K" << "v";
        QTest::newRow("value with line break") << "S" << "K" << "one\ntwo";
    }
    void invalidNamesAreRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString name = file(QStringLiteral("refuse.ini"));
        TIniFile ini(name);
        QVERIFY(!ini.WriteString(section, key, value));
        // A refused write must not create the file.
        QVERIFY(!QFile::exists(name));
    }

    void decodesEncodings_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("encoding");
        const QString text = QStringLiteral("[Setup]\nCity=广州市\n");
        QStringEncoder gb("GB18030");
        // QStringEncoder takes the codec by name; the row set cannot be built if this Qt build
        // lacks GB18030.
        QVERIFY(gb.isValid());
        QByteArray gbBytes = gb.encode(text);
        // WriteBom puts the UTF-16 byte order mark first, so the decoder can tell the encoding
        // from it.
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QByteArray utf16Bytes = utf16.encode(text);
        QTest::newRow("UTF-8") << text.toUtf8() << "UTF-8";
        // The UTF-8 byte order mark is still reported as UTF-8 and must not appear in the decoded
        // text.
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf") + text.toUtf8() << "UTF-8";
        QTest::newRow("GB18030") << gbBytes << "GB18030";
        QTest::newRow("UTF-16LE with BOM") << utf16Bytes << "UTF-16LE";
    }
    void decodesEncodings()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, encoding);
        QString found;
        // DecodeText returns the decoded text and reports the name of the detected encoding
        // through the pointer.
        QCOMPARE(TIniFile::DecodeText(data, &found), QStringLiteral("[Setup]\nCity=广州市\n"));
        QCOMPARE(found, encoding);

        const QString name = file(QStringLiteral("enc.ini"));
        writeBytes(name, data);
        TIniFile ini(name);
        // Reading through a TIniFile must give the same text for every encoding.
        QCOMPARE(ini.ReadString(QStringLiteral("SETUP"), QStringLiteral("city")), QStringLiteral("广州市"));
    }

    void gb18030FileIsWrittenBackAsUtf8()
    {
        const QString name = file(QStringLiteral("gb.ini"));
        QStringEncoder gb("GB18030");
        writeBytes(name, gb.encode(QStringLiteral("; 本机设置\r\n[SETUP]\r\nZone=西南\r\n")));
        TIniFile ini(name);
        QCOMPARE(ini.ReadString(QStringLiteral("Setup"), QStringLiteral("Zone")), QStringLiteral("西南"));
        QVERIFY(ini.WriteString(QStringLiteral("Setup"), QStringLiteral("City"), QStringLiteral("成都")));
        // The whole file is written back as UTF-8, keeping the comment, the header's original case
        // and the CRLF endings.
        QCOMPARE(QString::fromUtf8(readBytes(name)), QStringLiteral("; 本机设置\r\n[SETUP]\r\nZone=西南\r\nCity=成都\r\n"));
    }

    void duplicateSectionsAndKeys()
    {
        writeBytes(file(QStringLiteral("dup.ini")),
                   "[setup]\nZone=first\n[Other]\nA=1\n[SETUP]\nzone=second\nCity=later\n");
        TIniFile ini(file(QStringLiteral("dup.ini")));
        // The header [SETUP] repeats [setup] in another case; the first Zone wins, and
        // "zone=second" is ignored.
        QCOMPARE(ini.ReadString(QStringLiteral("Setup"), QStringLiteral("Zone")), QStringLiteral("first"));
        // City appears only under the repeated header, yet is found, so repeated headers are read
        // as one section.
        QCOMPARE(ini.ReadString(QStringLiteral("Setup"), QStringLiteral("City")), QStringLiteral("later"));
        // Each section name is listed once, spelled as at its first header.
        QCOMPARE(ini.Sections(), (QStringList{QStringLiteral("setup"), QStringLiteral("Other")}));
        // The key keeps the spelling of its first occurrence, "Zone".
        QCOMPARE(ini.ReadSection(QStringLiteral("Setup")), (QStringList{QStringLiteral("Zone"), QStringLiteral("City")}));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
