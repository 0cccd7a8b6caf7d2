/*
 * Tests the spreadsheet reader against LibreOffice fixtures in four formats, and against zip
 * workbooks built in memory so that each xlsx and ods rule can be pinned to one cell. Each test
 * writes its bytes into one temporary directory, has a fresh TSheetReader read the path, and
 * checks row and column counts, cell values and their types, the header, and the error text. The
 * error text must also appear in the daily log file set up in initTestCase. The date-format
 * classifier, the cell-to-text conversion and the command-line "sheet" command are each tested on
 * their own.
 */
#include "TestCli.h"
#include "core/Log.h"
#include "core/SheetReader.h"
#include "core/SheetReaderParts.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <zlib.h>

namespace {

// SHEET_DATA_DIR must expand to a string literal, because it is pasted onto "/" at compile time
// rather than joined at run time.
QString fixture(const QString& name)
{
    return QStringLiteral(SHEET_DATA_DIR "/") + name;
}

// Returns an empty array when the file cannot be opened, so a missing fixture shows up as an empty
// or failing read in the test that uses it.
QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Appends the low `bytes` bytes of v, least significant first, as zip headers require; for example
// v = 0x0102 with bytes = 2 appends 0x02 and then 0x01.
void putLe(QByteArray& b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A zip of stored (uncompressed) members, in the order given.
QByteArray zipOf(const QList<QPair<QString, QByteArray>>& members)
{
    // Each member gets a local header followed by its data in `zip`, and a matching
    // central-directory entry is collected in `directory`. Once every member is written, the
    // directory and the end record are appended. Because nothing is compressed, the compressed and
    // uncompressed sizes are both data.size().
    QByteArray zip;
    QByteArray directory;
    for (const auto& [name, data] : members) {
        const QByteArray n = name.toUtf8();
        // The CRC is zlib's crc32 seeded with 0, which is the value a zip reader recomputes over
        // the stored bytes.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        // This is the offset of this member's local header; the central-directory entry below must
        // point back to it.
        const quint32 offset = quint32(zip.size());
        zip.append("PK\x03\x04", 4);
        putLe(zip, 20, 2);  // version needed
        putLe(zip, 0, 2);   // flags
        putLe(zip, 0, 2);   // stored
        putLe(zip, 0, 4);   // time, date
        putLe(zip, crc, 4);
        putLe(zip, quint32(data.size()), 4);
        putLe(zip, quint32(data.size()), 4);
        putLe(zip, quint32(n.size()), 2);
        putLe(zip, 0, 2);
        zip.append(n).append(data);
        // Central-directory entry: "version made by" and "version needed" are both 20, then it
        // repeats the flags, method, time, CRC and sizes of the local header.
        directory.append("PK\x01\x02", 4);
        putLe(directory, 20, 2);
        putLe(directory, 20, 2);
        putLe(directory, 0, 2);
        putLe(directory, 0, 2);
        putLe(directory, 0, 4);
        putLe(directory, crc, 4);
        putLe(directory, quint32(data.size()), 4);
        putLe(directory, quint32(data.size()), 4);
        putLe(directory, quint32(n.size()), 2);
        putLe(directory, 0, 2);   // extra
        putLe(directory, 0, 2);   // comment
        putLe(directory, 0, 2);   // disk
        putLe(directory, 0, 2);   // internal attributes
        putLe(directory, 0, 4);   // external attributes
        putLe(directory, offset, 4);
        directory.append(n);
    }
    // The end record needs the directory's start offset, which is the size of everything written
    // before the directory is appended.
    const quint32 directoryAt = quint32(zip.size());
    zip.append(directory);
    // End of central directory: a 4-byte write zeroes both disk-number fields, the entry count is
    // written twice (this disk, total), then the directory size and offset, and finally a zero
    // comment length.
    zip.append("PK\x05\x06", 4);
    putLe(zip, 0, 4);
    putLe(zip, quint32(members.size()), 2);
    putLe(zip, quint32(members.size()), 2);
    putLe(zip, quint32(directory.size()), 4);
    putLe(zip, directoryAt, 4);
    putLe(zip, 0, 2);
    return zip;
}

// An empty content-types part; it is present only so the package looks like an xlsx.
const QByteArray kXlsxTypes = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
// Points the package at xl/workbook.xml through an officeDocument relationship.
const QByteArray kRootRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// rId7 uses an absolute target and rId8 a target relative to xl/, so both ways of resolving a path
// are exercised. Shared strings and styles are reached through the relationships file as well, not
// by their usual member names.
const QByteArray kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"/xl/worksheets/first.xml\"/>"
    "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/second.xml\"/>"
    "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"strings.xml\"/>"
    "<Relationship Id=\"rId10\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// The first listed sheet has sheetId 3 and the second has 1. A reader that ordered sheets by
// sheetId would open second.xml, while xlsxCells expects the contents of first.xml.
QByteArray workbookXml(bool date1904)
{
    // The second sheet is listed first in the relationships but second in the workbook.
    return QByteArray("<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">")
           + (date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>")
           + "<sheets><sheet name=\"甲\" sheetId=\"3\" r:id=\"rId7\"/><sheet name=\"乙\" sheetId=\"1\" r:id=\"rId8\"/></sheets></workbook>";
}

// Entry 1 mixes runs with a phonetic guide, and xlsxCells expects only the runs, keeping the
// trailing preserved space. Entry 2 holds an _x000D_ escape that must become a carriage return
// before the literal newline.
const QByteArray kStrings =
    "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>客户</t></si>"
    "<si><r><t>东</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">京 </t></r><rPh sb=\"0\" eb=\"1\"><t>とうきょう</t></rPh></si>"
    "<si><t>行一_x000D_\n行二</t></si></sst>";

// Cell formats: 0 General, 1 builtin 14 (date), 2 builtin 22 (date-time), 3 builtin 20
// (time), 4 custom "yyyy/m/d", 5 custom "0.00", 6 custom "[Red]#,##0", 7 builtin 31
// (Chinese date), 8 custom "[h]:mm".
const QByteArray kStyles =
    "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts><numFmt numFmtId=\"170\" formatCode=\"yyyy/m/d\"/><numFmt numFmtId=\"171\" formatCode=\"0.00\"/>"
    "<numFmt numFmtId=\"172\" formatCode=\"[Red]#,##0\"/><numFmt numFmtId=\"173\" formatCode=\"[h]:mm\"/></numFmts>"
    "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/><xf numFmtId=\"20\"/><xf numFmtId=\"170\"/>"
    "<xf numFmtId=\"171\"/><xf numFmtId=\"172\"/><xf numFmtId=\"31\"/><xf numFmtId=\"173\"/></cellXfs></styleSheet>";

// Row 2 and the row after row 5 carry no r attribute, so their position follows the previous cell
// or row. AA5 makes the sheet 27 columns wide, and H6 and I6 are a styled cell and a shared-string
// cell that both lack a value.
const QByteArray kFirstSheet =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>内联</t></is></c></row>"
    "<row r=\"2\"><c t=\"s\"><v>2</v></c><c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c t=\"str\"><f>A1</f><v>公式结果</v></c>"
    "<c t=\"e\"><v>#DIV/0!</v></c></row>"
    "<row r=\"5\"><c r=\"C5\" s=\"1\"><v>45292</v></c><c r=\"AA5\"><v>1.5</v></c></row>"
    "<row><c r=\"A6\" s=\"2\"><v>45292.75</v></c><c r=\"B6\" s=\"3\"><v>0.5</v></c><c r=\"C6\" s=\"4\"><v>36585</v></c>"
    "<c r=\"D6\" s=\"5\"><v>3.25</v></c><c r=\"E6\" s=\"6\"><v>-7</v></c><c r=\"F6\" s=\"7\"><v>1</v></c>"
    "<c r=\"G6\" s=\"8\"><v>1.25</v></c><c r=\"H6\" s=\"1\"/><c r=\"I6\" t=\"s\"/></row>"
    "</sheetData></worksheet>";
// This sheet's text must never show up, because only the first sheet of the workbook is read.
const QByteArray kSecondSheet =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>第二页</t></is></c></row></sheetData></worksheet>";

// Builds a complete xlsx; date1904 switches the workbook to the 1904 date base for xlsxDate1904.
QByteArray handMadeXlsx(bool date1904 = false)
{
    return zipOf({{QStringLiteral("[Content_Types].xml"), kXlsxTypes},
                  {QStringLiteral("_rels/.rels"), kRootRels},
                  {QStringLiteral("xl/workbook.xml"), workbookXml(date1904)},
                  {QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRels},
                  {QStringLiteral("xl/strings.xml"), kStrings},
                  {QStringLiteral("xl/styles.xml"), kStyles},
                  {QStringLiteral("xl/worksheets/first.xml"), kFirstSheet},
                  {QStringLiteral("xl/worksheets/second.xml"), kSecondSheet}});
}

// Wraps table XML in a minimal ods package: a mimetype member and a content.xml that declares the
// office, table, text and dc namespaces the tables use.
QByteArray odsOf(const QByteArray& tableContent)
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><office:body><office:spreadsheet>"
        + tableContent + "</office:spreadsheet></office:body></office:document-content>";
    // The mimetype is stored first, which is the order ods packages use.
    return zipOf({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                  {QStringLiteral("content.xml"), content}});
}

// A sheet of LibreOffice's habits: whole-sheet formatting written as trailing repeats
// of empty cells and rows, repeated values, groups of rows, notes.
const QByteArray kOdsTable =
    "<table:table table:name=\"一\"><table:table-column table:number-columns-repeated=\"16384\"/>"
    "<table:table-header-rows><table:table-row>"
    "<table:table-cell office:value-type=\"string\"><text:p>名</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"3\"/>b<text:tab/>c</text:p>"
    "<text:p>d<text:line-break/>e<text:span>f</text:span></text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"float\" office:value=\"7\"><office:annotation><dc:creator>x</dc:creator>"
    "<text:p>批注</text:p></office:annotation><text:p>7</text:p></table:table-cell>"
    "<table:table-cell table:number-columns-repeated=\"16381\"/></table:table-row></table:table-header-rows>"
    "<table:table-row table:number-rows-repeated=\"2\">"
    "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>TRUE</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"time\" office:time-value=\"PT13H05M09S\"><text:p>13:05</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25%</text:p></table:table-cell>"
    "<table:covered-table-cell/>"
    "<table:table-cell office:value-type=\"string\" table:number-columns-repeated=\"2\"><text:p>同</text:p></table:table-cell>"
    "</table:table-row>"
    "<table:table-row-group><table:table-row table:number-rows-repeated=\"3\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
    "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>"
    "<table:table-cell office:value-type=\"date\" office:date-value=\"2023-07-01T08:00:00\"><text:p>x</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"currency\" office:value=\"-12.5\"><text:p>x</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\" office:string-value=\"属性值\"/></table:table-row>"
    "</table:table-row-group>"
    "<table:table-row table:number-rows-repeated=\"1048569\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
    "</table:table><table:table table:name=\"二\"><table:table-row><table:table-cell office:value-type=\"string\">"
    "<text:p>第二页</text:p></table:table-cell></table:table-row></table:table>";

}  // namespace

// kOdsTable's row repeats add up to 1 + 2 + 3 + 1 + 1048569 = 1048576 rows, and its column repeat
// is 16384. This lets odsCells check that only the first seven rows and six columns hold anything.
class TestSheetReader : public QObject {
    Q_OBJECT

private:
    // Every file a test writes lives here, and so does the log file, so all of them are removed
    // together when the test object is destroyed.
    QTemporaryDir FDir;

    // No database is opened: the file named need not exist.
    TConnectionParams noDatabase() const
    {
        TConnectionParams params;
        params.File = FDir.filePath(QStringLiteral("unused.db"));
        return params;
    }

    // Aborts the whole run if the file cannot be opened or is written short, since every later
    // check would then be about the wrong bytes.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = FDir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // Sending the log into the temporary directory lets damaged() read the log back and find each
    // error message in it.
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        Log::SetDailyLogFile(FDir.filePath(QStringLiteral("Error.Log")));
    }

    // Workbooks written by LibreOffice from one sheet (tests/core/data/sheet_customers.fods).
    void libreOfficeWorkbooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        struct TCell {
            const char* Ref;
            int Row, Column, Type;
            const char* Text;
        };
        // Row and Column are zero-based, so "G1" is (0, 6). Type is the QMetaType id the cell's
        // QVariant must carry, and UnknownType means an empty cell.
        const QList<TCell> cells = {
            {"A1", 0, 0, QMetaType::QString, "姓名"},
            {"G1", 0, 6, QMetaType::QString, "入会日期"},
            {"A2", 1, 0, QMetaType::QString, "张三"},
            {"B2 long number", 1, 1, QMetaType::Double, "13800138000"},
            {"C2 ISO date", 1, 2, QMetaType::QDate, "1980-05-17"},
            {"D2 formatted number", 1, 3, QMetaType::Double, "1234.5"},
            {"E2 rich text", 1, 4, QMetaType::QString, "老客户，\"VIP\""},
            {"F2 date-time", 1, 5, QMetaType::QDateTime, "2024-03-01 09:30:00"},
            {"G2 Chinese date format", 1, 6, QMetaType::QDate, "2019-12-31"},
            {"B3 number as text", 2, 1, QMetaType::QString, "0571-88886666"},
            {"C3 empty", 2, 2, QMetaType::UnknownType, ""},
            {"E3 two paragraphs", 2, 4, QMetaType::QString, "第一行\n第二行"},
            {"A4 formatted but empty", 3, 0, QMetaType::UnknownType, ""},
            {"A6 empty before values", 5, 0, QMetaType::UnknownType, ""},
            {"D6 negative", 5, 3, QMetaType::Double, "-3.25"},
            {"G6 leap day", 5, 6, QMetaType::QDate, "2000-02-29"},
            {"B7 zero", 6, 1, QMetaType::Double, "0"},
            {"C7 early date", 6, 2, QMetaType::QDate, "1900-03-01"},
            {"E7 blanks kept", 6, 4, QMetaType::QString, "a,b  c"},
        };
        // Every cell is checked once per binary format, because the same sheet saved by
        // LibreOffice must read the same way from xls, xlsx and ods.
        for (const char* format : {"xls", "xlsx", "ods"})
            for (const TCell& c : cells)
                QTest::addRow("%s %s", format, c.Ref)
                    << fixture(QStringLiteral("sheet_customers.") + QLatin1String(format)) << c.Row << c.Column << c.Type
                    << QString::fromUtf8(c.Text);
        // The text export holds the cells as shown.
        const QList<TCell> csv = {
            {"A1", 0, 0, QMetaType::QString, "姓名"},
            {"D2 as shown", 1, 3, QMetaType::QString, "1,234.50"},
            {"E2 quoted quotes", 1, 4, QMetaType::QString, "老客户，\"VIP\""},
            {"F2 as shown", 1, 5, QMetaType::QString, "2024/03/01 09:30"},
            {"C3 empty", 2, 2, QMetaType::UnknownType, ""},
            {"E3 line break in quotes", 2, 4, QMetaType::QString, "第一行\n第二行"},
            {"E7 comma in quotes", 6, 4, QMetaType::QString, "a,b  c"},
        };
        for (const TCell& c : csv)
            QTest::addRow("csv %s", c.Ref) << fixture(QStringLiteral("sheet_customers.csv")) << c.Row << c.Column << c.Type
                                           << QString::fromUtf8(c.Text);
    }
    void libreOfficeWorkbooks()
    {
        QFETCH(QString, file);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, type);
        QFETCH(QString, text);
        TSheetReader reader;
        QVERIFY2(reader.Read(file), qPrintable(reader.LastError()));
        // The fixture has seven rows and seven columns even though some of its trailing cells are
        // empty or only formatted.
        QCOMPARE(reader.RowCount(), 7);
        QCOMPARE(reader.ColumnCount(), 7);
        QCOMPARE(reader.Cell(row, column).typeId(), type);
        QCOMPARE(reader.Text(row, column), text);
        QCOMPARE(reader.Header().join(QLatin1Char('|')), QStringLiteral("姓名|电话|生日|金额|备注|购买时间|入会日期"));
        // Only the first sheet is read.
        for (int r = 0; r < reader.RowCount(); ++r)
            QVERIFY(!reader.Rows()[r].contains(QStringLiteral("不应读到")));
    }

    void formatFromContent_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("savedAs");
        QTest::addColumn<int>("format");
        // Each source is saved under a wrong extension, so the expected format can only come from
        // the file's bytes.
        QTest::newRow("xlsx named xls") << "sheet_customers.xlsx" << "a.xls" << int(TSheetReader::TFormat::Xlsx);
        QTest::newRow("xls named xlsx") << "sheet_customers.xls" << "b.xlsx" << int(TSheetReader::TFormat::Xls);
        QTest::newRow("ods named zip") << "sheet_customers.ods" << "c.zip" << int(TSheetReader::TFormat::Ods);
        QTest::newRow("csv named xls") << "sheet_customers.csv" << "d.xls" << int(TSheetReader::TFormat::Csv);
    }
    void formatFromContent()
    {
        QFETCH(QString, source);
        QFETCH(QString, savedAs);
        QFETCH(int, format);
        // The fixture is copied byte for byte under the misleading name inside the temporary
        // directory.
        const QString file = write(savedAs, fileBytes(fixture(source)));
        TSheetReader reader;
        QVERIFY2(reader.Read(file), qPrintable(reader.LastError()));
        QCOMPARE(int(reader.Format()), format);
        QCOMPARE(reader.Text(1, 0), QStringLiteral("张三"));
    }

    void xlsxCells_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("shared string") << 0 << 0 << QVariant(QStringLiteral("客户"));
        // The phonetic-guide run is dropped and the bold run is joined to the plain one, leaving
        // "东京 " with its trailing space.
        QTest::newRow("rich text without phonetic guide") << 0 << 1 << QVariant(QStringLiteral("东京 "));
        QTest::newRow("inline string") << 0 << 2 << QVariant(QStringLiteral("内联"));
        // Shared string 2: the _x000D_ escape becomes \r and the literal newline that follows
        // stays, giving \r\n.
        QTest::newRow("escaped carriage return") << 1 << 0 << QVariant(QStringLiteral("行一\r\n行二"));
        // The second cell of row 2 has no r attribute, so it takes the column after A, that is B.
        QTest::newRow("cell without reference follows") << 1 << 1 << QVariant(true);
        QTest::newRow("false") << 1 << 2 << QVariant(false);
        QTest::newRow("formula text") << 1 << 3 << QVariant(QStringLiteral("公式结果"));
        QTest::newRow("error value") << 1 << 4 << QVariant(QStringLiteral("#DIV/0!"));
        QTest::newRow("skipped rows stay empty") << 2 << 0 << QVariant();
        // Serial 45292 with builtin format 14 on the 1900 base is 2024-01-01; row index 4 is sheet
        // row 5.
        QTest::newRow("sparse C5, date 14") << 4 << 2 << QVariant(QDate(2024, 1, 1));
        QTest::newRow("sparse AA5") << 4 << 26 << QVariant(1.5);
        QTest::newRow("gap before AA5") << 4 << 10 << QVariant();
        // 45292.75 is the same day plus three quarters of 24 hours, which is 18:00.
        QTest::newRow("row without number, date-time 22") << 5 << 0 << QVariant(QDateTime(QDate(2024, 1, 1), QTime(18, 0)));
        // Builtin 20 turns the fraction 0.5 into half a day, 12:00, with no date part.
        QTest::newRow("time 20") << 5 << 1 << QVariant(QTime(12, 0));
        // Serial 36585 under the custom yyyy/m/d format is 2000-02-29.
        QTest::newRow("custom yyyy/m/d") << 5 << 2 << QVariant(QDate(2000, 2, 29));
        QTest::newRow("custom 0.00 is a number") << 5 << 3 << QVariant(3.25);
        QTest::newRow("colour bracket is no date") << 5 << 4 << QVariant(-7.0);
        // Builtin 31 is a date format, and serial 1 is 1900-01-01.
        QTest::newRow("Chinese builtin 31, first day") << 5 << 5 << QVariant(QDate(1900, 1, 1));
        // Under [h]:mm the value 1.25 becomes the day for serial 1 plus a quarter day: 1900-01-01
        // 06:00.
        QTest::newRow("elapsed hours past a day") << 5 << 6 << QVariant(QDateTime(QDate(1900, 1, 1), QTime(6, 0)));
        QTest::newRow("styled empty cell") << 5 << 7 << QVariant();
    }
    // Each row rebuilds and rereads the whole workbook, so no state is carried from one row of
    // data to the next.
    void xlsxCells()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QVariant, value);
        TSheetReader reader;
        QVERIFY2(reader.Read(write(QStringLiteral("hand.xlsx"), handMadeXlsx())), qPrintable(reader.LastError()));
        // Six rows: 1, 2 and 5 are numbered, and the unnumbered row follows row 5. Sheet rows 3
        // and 4 stay empty.
        QCOMPARE(reader.RowCount(), 6);
        QCOMPARE(reader.ColumnCount(), 27);
        QCOMPARE(reader.Cell(row, column), value);
        // The type is compared as well, because QVariant equality alone could treat a double and a
        // date or a string as equal.
        QCOMPARE(reader.Cell(row, column).typeId(), value.typeId());
        QCOMPARE(reader.Header().size(), 27);
    }

    void xlsxDate1904()
    {
        TSheetReader reader;
        QVERIFY2(reader.Read(write(QStringLiteral("mac.xlsx"), handMadeXlsx(true))), qPrintable(reader.LastError()));
        // The same serial 45292 counted from the 1904 base lands 45292 days after 1904-01-01, not
        // on 2024-01-01.
        QCOMPARE(reader.Cell(4, 2), QVariant(QDate(1904, 1, 1).addDays(45292)));
    }

    void odsCells_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("header row") << 0 << 0 << QVariant(QStringLiteral("名"));
        // text:s with c=3 gives three spaces and text:tab gives a tab. A second paragraph and a
        // line break each give \n, and a span's text is kept inline.
        QTest::newRow("spaces, tab, paragraphs, line break, span")
            << 0 << 1 << QVariant(QStringLiteral("a   b\tc\nd\nef"));
        // The annotation's creator and text are ignored, leaving only the float value.
        QTest::newRow("note left out") << 0 << 2 << QVariant(7.0);
        QTest::newRow("boolean") << 1 << 0 << QVariant(true);
        QTest::newRow("time") << 1 << 1 << QVariant(QTime(13, 5, 9));
        QTest::newRow("percentage") << 1 << 2 << QVariant(0.25);
        QTest::newRow("covered cell") << 1 << 3 << QVariant();
        // A covered cell still takes up a column, so the string repeated twice lands in columns 4
        // and 5.
        QTest::newRow("repeated value 1") << 1 << 4 << QVariant(QStringLiteral("同"));
        QTest::newRow("repeated value 2") << 1 << 5 << QVariant(QStringLiteral("同"));
        // The row with number-rows-repeated="2" fills rows 1 and 2 with the same values.
        QTest::newRow("repeated row") << 2 << 5 << QVariant(QStringLiteral("同"));
        QTest::newRow("empty repeated rows") << 4 << 0 << QVariant();
        // Rows inside a row group count like other rows: three empty repeats fill rows 3 to 5, so
        // the group's last row is row 6. Its two empty cells push the date to column 2.
        QTest::newRow("date-time in a row group") << 6 << 2 << QVariant(QDateTime(QDate(2023, 7, 1), QTime(8, 0)));
        QTest::newRow("currency") << 6 << 3 << QVariant(-12.5);
        QTest::newRow("text as an attribute") << 6 << 4 << QVariant(QStringLiteral("属性值"));
    }
    // kOdsTable holds a second table; only the first one is read.
    void odsCells()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QVariant, value);
        TSheetReader reader;
        QVERIFY2(reader.Read(write(QStringLiteral("hand.ods"), odsOf(kOdsTable))), qPrintable(reader.LastError()));
        // The trailing repeats of empty rows and columns add nothing.
        QCOMPARE(reader.RowCount(), 7);
        // Six columns come from row 1: three cells, one covered cell and a string repeated twice.
        // The 16381 and 16384 trailing empty repeats are not counted.
        QCOMPARE(reader.ColumnCount(), 6);
        QCOMPARE(reader.Cell(row, column), value);
    }

    // A repeated value is not copied without end.
    void odsRepeatedValueIsCapped()
    {
        // 1048576 rows × 16384 columns of the value 1, about 1.7e10 cells, which the reader must
        // refuse.
        const QByteArray table = "<table:table><table:table-row table:number-rows-repeated=\"1048576\">"
                                 "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
                                 "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>";
        TSheetReader reader;
        QVERIFY(!reader.Read(write(QStringLiteral("huge.ods"), odsOf(table))));
        QVERIFY2(reader.LastError().contains(QStringLiteral("工作表太大")), qPrintable(reader.LastError()));
        // Nothing is kept from the refused sheet.
        QCOMPARE(reader.RowCount(), 0);
    }

    void csvText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The expected layout is a single string: rows are joined by "/" and cells by "|".
        QTest::addColumn<QString>("rows");  // rows by "/", cells by "|"
        const QString chinese = QStringLiteral("姓名,电话\n张三,138\n");
        QTest::newRow("UTF-8") << chinese.toUtf8() << QStringLiteral("姓名|电话/张三|138");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + chinese.toUtf8() << QStringLiteral("姓名|电话/张三|138");
        QStringEncoder gb("GB18030");
        QTest::newRow("GB18030") << QByteArray(gb.encode(chinese)) << QStringLiteral("姓名|电话/张三|138");
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("UTF-16 with BOM") << QByteArray(utf16.encode(chinese)) << QStringLiteral("姓名|电话/张三|138");
        // A CRLF ending with no break after the last record still gives two rows.
        QTest::newRow("CRLF, no final break") << QByteArray("a,b\r\nc,d") << QStringLiteral("a|b/c|d");
        QTest::newRow("CR only") << QByteArray("a,b\rc,d\r") << QStringLiteral("a|b/c|d");
        QTest::newRow("quoted comma and quotes") << QByteArray("\"x,y\",\"say \"\"hi\"\"\"\n")
                                                 << QStringLiteral("x,y|say \"hi\"");
        // The CRLF inside quotes becomes a single \n, while the CRLF outside quotes ends the
        // record.
        QTest::newRow("quoted CRLF becomes a line break") << QByteArray("\"l1\r\nl2\",z\r\nnext\r\n")
                                                          << QStringLiteral("l1\nl2|z/next");
        // The blank line is kept as an empty row, so two "/" separators meet.
        QTest::newRow("empty fields and blank line") << QByteArray("a,,c\r\n\r\n,,x\r\n") << QStringLiteral("a||c//||x");
        // A quote that does not open a field is kept as an ordinary character.
        QTest::newRow("quote inside a field stays") << QByteArray("5\" disk,b\n") << QStringLiteral("5\" disk|b");
        // Tabs are the separators here, and the space inside "b c" stays part of the cell.
        QTest::newRow("tab-separated") << QByteArray("a\tb c\n1\t2\n") << QStringLiteral("a|b c/1|2");
    }
    // Each row is rebuilt to its own length from Rows(), so trailing empty cells that a row lacks
    // do not appear in `got`.
    void csvText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, rows);
        TSheetReader reader;
        QVERIFY2(reader.Read(write(QStringLiteral("t.csv"), bytes)), qPrintable(reader.LastError()));
        QStringList got;
        for (int r = 0; r < reader.RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < reader.Rows()[r].size(); ++c)
                cells << reader.Text(r, c);
            got << cells.join(QLatin1Char('|'));
        }
        QCOMPARE(got.join(QLatin1Char('/')), rows);
    }

    void damaged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray xlsx = fileBytes(fixture(QStringLiteral("sheet_customers.xlsx")));
        const QByteArray xls = fileBytes(fixture(QStringLiteral("sheet_customers.xls")));
        // Half the fixture drops the zip's central directory and end record.
        QTest::newRow("truncated xlsx") << "cut.xlsx" << xlsx.left(xlsx.size() / 2) << QStringLiteral("压缩包已损坏或不完整");
        QByteArray flipped = xlsx;
        // Inverts 16 bytes starting 40 bytes after the first occurrence of the sheet member's
        // name, so the archive's layout stays whole while that member's contents are damaged.
        const qsizetype at = flipped.indexOf("xl/worksheets/sheet1.xml") + 40;
        for (qsizetype i = at; i < at + 16; ++i)
            flipped[i] = char(~flipped[i]);
        QTest::newRow("damaged member") << "bad.xlsx" << flipped << QStringLiteral("无法读取文件：");
        QTest::newRow("zip without a sheet") << "other.xlsx" << zipOf({{QStringLiteral("readme.txt"), "hello"}})
                                             << QStringLiteral("压缩包中没有工作表");
        QTest::newRow("workbook listing no sheet")
            << "nosheet.xlsx"
            << zipOf({{QStringLiteral("[Content_Types].xml"), kXlsxTypes},
                      {QStringLiteral("xl/workbook.xml"), "<workbook><sheets/></workbook>"}})
            << QStringLiteral("工作簿中没有工作表");
        // The workbook and its relationships name sheet members that are not in the zip; the
        // expected error is the same as for an empty sheet list.
        QTest::newRow("listed sheet missing")
            << "gone.xlsx"
            << zipOf({{QStringLiteral("[Content_Types].xml"), kXlsxTypes},
                      {QStringLiteral("xl/workbook.xml"), workbookXml(false)},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRels}})
            << QStringLiteral("工作簿中没有工作表");
        QTest::newRow("broken sheet XML")
            << "xml.xlsx"
            << zipOf({{QStringLiteral("[Content_Types].xml"), kXlsxTypes},
                      {QStringLiteral("xl/workbook.xml"), workbookXml(false)},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRels},
                      {QStringLiteral("xl/worksheets/first.xml"), "<worksheet><sheetData><row><c><v>1</v></row>"}})
            << QStringLiteral("内容有误");
        // Index 9 names a shared string, and the package has no strings part.
        QTest::newRow("shared string out of range")
            << "sst.xlsx"
            << zipOf({{QStringLiteral("[Content_Types].xml"), kXlsxTypes},
                      {QStringLiteral("xl/workbook.xml"), workbookXml(false)},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRels},
                      {QStringLiteral("xl/worksheets/first.xml"), "<worksheet><sheetData><row><c t=\"s\"><v>9</v></c></row></sheetData></worksheet>"}})
            << QStringLiteral("不存在的共享文字");
        QTest::newRow("ods without content") << "empty.ods"
                                             << zipOf({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"}})
                                             << QStringLiteral("没有 content.xml");
        QTest::newRow("ods of a text document") << "doc.ods"
                                                << zipOf({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"}})
                                                << QStringLiteral("不是电子表格");
        QTest::newRow("ods without a table") << "notable.ods" << odsOf(QByteArray()) << QStringLiteral("工作簿中没有工作表");
        QTest::newRow("truncated xls") << "cut.xls" << xls.left(xls.size() / 2) << QStringLiteral("无法读取文件：");
        // Only the first 512 bytes of the xls are kept.
        QTest::newRow("OLE2 header only") << "head.xls" << xls.left(512) << QStringLiteral("无法读取文件：");
        QByteArray garbage;
        // The bytes follow a fixed formula, so every run reads exactly the same garbage and fails
        // the same way.
        for (int i = 0; i < 4096; ++i)
            garbage.append(char((i * 7919 + 13) % 256));
        QTest::newRow("binary garbage named csv") << "garbage.csv" << garbage << QStringLiteral("二进制数据");
        QTest::newRow("binary garbage named xlsx") << "garbage.xlsx" << garbage << QStringLiteral("不是 xlsx 工作簿");
        QTest::newRow("empty csv") << "empty.csv" << QByteArray() << QStringLiteral("文件是空的");
        QTest::newRow("empty xlsx") << "empty.xlsx" << QByteArray() << QStringLiteral("文件是空的");
        // 0x81 cannot start a UTF-8 sequence, and a space cannot follow it as a GB18030 trail
        // byte, so neither decoding fits.
        QTest::newRow("neither UTF-8 nor GB18030") << "odd.csv" << QByteArray("a,b\n\x81\x20,c\n")
                                                   << QStringLiteral("既不是 UTF-8 也不是 GB18030");
        QTest::newRow("unknown kind") << "notes.doc" << QByteArray("hello") << QStringLiteral("不支持的文件类型");
    }
    // Every failure must return false, use the common message prefix, contain the specific reason,
    // leave no rows or columns, and be written to the log.
    void damaged()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        TSheetReader reader;
        QVERIFY(!reader.Read(write(name, bytes)));
        QVERIFY2(reader.LastError().startsWith(QStringLiteral("无法读取文件：")), qPrintable(reader.LastError()));
        QVERIFY2(reader.LastError().contains(reason), qPrintable(reader.LastError()));
        QCOMPARE(reader.RowCount(), 0);
        QCOMPARE(reader.ColumnCount(), 0);
        // The log is checked only for containing the message, so earlier entries from other tests
        // do not matter.
        QVERIFY(fileBytes(Log::DailyLogFile()).contains(reader.LastError().toUtf8()));
    }

    void missingFile()
    {
        TSheetReader reader;
        QVERIFY(!reader.Read(FDir.filePath(QStringLiteral("none.xlsx"))));
        QVERIFY2(reader.LastError().contains(QStringLiteral("不存在")), qPrintable(reader.LastError()));
    }

    void dateFormats_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        using SheetReading::TDateKind;
        QTest::newRow("General") << "General" << int(TDateKind::None);
        // Backslash-escaped dashes are literal text; the y, m and d letters still make the format
        // a date.
        QTest::newRow("escaped ISO") << "yyyy\\-mm\\-dd" << int(TDateKind::Date);
        QTest::newRow("locale and Chinese") << "[$-804]yyyy\\年m\\月d\\日" << int(TDateKind::Date);
        QTest::newRow("date and time") << "yyyy/mm/dd\\ hh:mm" << int(TDateKind::DateTime);
        QTest::newRow("minutes") << "h:mm AM/PM" << int(TDateKind::Time);
        QTest::newRow("month name") << "mmm" << int(TDateKind::Date);
        // Letters inside quotes are literal text, so "days" contains no date code.
        QTest::newRow("quoted letters") << "0.0\"days\"" << int(TDateKind::None);
        QTest::newRow("scientific") << "0.00E+00" << int(TDateKind::None);
        QTest::newRow("colour and currency") << "[Red][$$-409]#,##0.00" << int(TDateKind::None);
        // A bracketed elapsed-time code counts as a time, while bracketed colours and locales do
        // not.
        QTest::newRow("elapsed") << "[mm]:ss" << int(TDateKind::Time);
        // Padding (_) and fill (*) are each followed by a character that must be skipped, so
        // neither the bracket nor the parenthesis that follows can be taken for a code.
        QTest::newRow("padding") << "_(* #,##0_);_(* (#,##0)" << int(TDateKind::None);
    }
    void dateFormats()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QCOMPARE(int(SheetReading::DateKindOfFormat(code)), kind);
    }

    void cellText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QVariant() << QString();
        QTest::newRow("whole number") << QVariant(42.0) << QStringLiteral("42");
        QTest::newRow("fraction") << QVariant(0.1) << QStringLiteral("0.1");
        // An eleven-digit number must print in full rather than in exponent form.
        QTest::newRow("eleven digits") << QVariant(13800138000.0) << QStringLiteral("13800138000");
        // Very large values do fall back to exponent form.
        QTest::newRow("huge") << QVariant(1e20) << QStringLiteral("1e+20");
        QTest::newRow("boolean") << QVariant(true) << QStringLiteral("TRUE");
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << QStringLiteral("2024-02-29");
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(7, 8, 9)))
                                   << QStringLiteral("2024-02-29 07:08:09");
        QTest::newRow("time") << QVariant(QTime(23, 59, 1)) << QStringLiteral("23:59:01");
    }
    // CellText is static, so no reader or file is needed.
    void cellText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(TSheetReader::CellText(value), text);
    }

    void cliPrintsTheFirstSheet()
    {
        const TestDb::TCliResult result =
            TestDb::RunCli(noDatabase(), {QStringLiteral("sheet"), fixture(QStringLiteral("sheet_customers.xlsx"))});
        QCOMPARE(result.Code, 0);
        const QStringList lines = result.Out.split(QLatin1Char('\n'));
        // Seven rows end in a newline, which leaves an empty eighth piece after the split.
        QCOMPARE(lines.size(), 8);  // seven rows and the end of the last line
        QCOMPARE(lines[1], QStringLiteral("张三\t13800138000\t1980-05-17\t1234.5\t老客户，\"VIP\"\t2024-03-01 09:30:00\t2019-12-31"));
        // The newline inside a cell is printed as the two characters backslash and n, so each row
        // stays on one line, and empty cells leave adjacent tabs.
        QCOMPARE(lines[2], QStringLiteral("李四\t0571-88886666\t\t\t第一行\\n第二行\t\t"));
        // A row that holds only formatting prints as seven empty cells, that is six tabs.
        QCOMPARE(lines[3], QStringLiteral("\t\t\t\t\t\t"));
    }

    void cliReportsDamage()
    {
        // Four bytes, starting with a NUL, make a csv the reader must reject.
        const QString file = write(QStringLiteral("cli.csv"), QByteArray("\0\1\2\3", 4));
        const TestDb::TCliResult result = TestDb::RunCli(noDatabase(), {QStringLiteral("sheet"), file});
        QCOMPARE(result.Code, 1);
        QVERIFY2(result.Err.startsWith(QStringLiteral("无法读取文件：")), qPrintable(result.Err));
        QVERIFY(result.Out.isEmpty());
        // Reporting the error must not create the database file named in the connection
        // parameters.
        QVERIFY(!QFile::exists(noDatabase().File));
    }
};

// A test main without a GUI application, since the reader and the CLI need no widgets.
QTEST_GUILESS_MAIN(TestSheetReader)
#include "tst_sheetreader.moc"
