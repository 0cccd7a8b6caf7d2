/*
 * Exports a grid model to .xlsx and CSV through ExportGridToExcel, then reads the results back
 * without a spreadsheet library. TGridModel serves fixed titles and values: the raw value under
 * EditRole and TDataSet::FormatValue text under DisplayRole. sampleModel builds the eight-column,
 * three-row sample that most tests share. zipEntry pulls one member out of the written workbook by
 * walking the zip central directory and inflating it with zlib. sheetCells turns the first sheet
 * into a map from cell reference to type and value, and init gives each test a fresh home folder
 * with its own log file.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/DataSetModel.h"
#include "core/ExcelExport.h"
#include "core/Log.h"

#include <QAbstractTableModel>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

#include <zlib.h>

namespace {

// A grid model with fixed titles and values (EditRole = the value itself).
class TGridModel : public QAbstractTableModel {
public:
    TGridModel(QStringList titles, QList<QVariantList> rows)
        : FTitles(std::move(titles))
        , FRows(std::move(rows))
    {
    }
    // Only the root has rows; a valid parent would be a child item, and a flat table has none.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(FRows.size()); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(FTitles.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Roles other than display and edit return an invalid variant, so decoration, alignment
        // and similar queries get nothing.
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        // QVariantList::value returns an invalid variant for a column past the end of a row, so a
        // short row reads as empty cells.
        const QVariant v = FRows[index.row()].value(index.column());
        // Display text comes from TDataSet::FormatValue, while EditRole hands back the variant
        // itself, so an exporter reading EditRole sees a QDate or a double rather than formatted
        // text.
        return role == Qt::DisplayRole ? QVariant(TDataSet::FormatValue(v)) : v;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // Only horizontal display headers carry titles; a section beyond the list yields an empty
        // string through QStringList::value.
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(FTitles.value(section)) : QVariant();
    }

private:
    QStringList FTitles;
    QList<QVariantList> FRows;
};

// Reads an unsigned little-endian integer of the given number of bytes starting at at, as zip
// headers store them. The loop starts at the highest byte and shifts it up, so bytes 0x34 0x12
// give 0x1234. The caller must keep at + bytes inside b.
quint32 le(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uchar>(b.at(at + i));
    return v;
}

// One member of a zip file, found through the central directory. (A workbook reader
// library cannot share the process with libxlsxwriter: both bring their own minizip
// under the same symbol names.)
QByteArray zipEntry(const QString& file, const QString& entry)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray zip = f.readAll();
    // The end-of-central-directory record starts with this signature and is 22 bytes long without
    // its comment. Searching from the end finds the last such record, and a file too short to hold
    // all 22 bytes is rejected.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return QByteArray();
    // Offset 10 of that record holds the total number of entries, and offset 16 holds the position
    // of the central directory.
    const int count = static_cast<int>(le(zip, end + 10, 2));
    qsizetype at = le(zip, end + 16, 4);
    // Each central directory header is 46 fixed bytes followed by a name, an extra field and a
    // comment; the loop stops early if a header would run past the data.
    for (int i = 0; i < count && at + 46 <= zip.size(); ++i) {
        // Inside a central header, the compression method is at offset 10, the compressed size at
        // 20 and the uncompressed size at 24. The three variable lengths are at 28, 30 and 32, and
        // the local header offset is at 42.
        const quint32 method = le(zip, at + 10, 2);
        const quint32 packedSize = le(zip, at + 20, 4);
        const quint32 size = le(zip, at + 24, 4);
        const quint32 nameLength = le(zip, at + 28, 2);
        const quint32 extra = le(zip, at + 30, 2);
        const quint32 comment = le(zip, at + 32, 2);
        const quint32 local = le(zip, at + 42, 4);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        // The position advances before the name check, so a skipped entry still leads to the next
        // header.
        at += 46 + nameLength + extra + comment;
        if (name != entry)
            continue;
        // The data begins after the 30-byte local header plus that header's own name and extra
        // lengths, read at offsets 26 and 28. These can differ from the lengths in the central
        // header.
        const qsizetype data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        const QByteArray packedData = zip.mid(data, packedSize);
        // Method 0 means stored, so the bytes are returned as they are; any other method is
        // treated as deflate.
        if (method == 0)
            return packedData;
        // The output is sized to the recorded uncompressed size, so the single inflate call with
        // Z_FINISH must end the stream. Any result other than Z_STREAM_END yields an empty array.
        QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
        z_stream zs{};
        // A negative window size tells zlib to expect raw deflate data without a zlib header,
        // which is how zip members are stored.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return QByteArray();
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packedData.constData()));
        zs.avail_in = static_cast<uInt>(packedData.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        return rc == Z_STREAM_END ? out : QByteArray();
    }
    return QByteArray();
}

// The cells of the first sheet as reference → (type attribute, value text), with
// shared strings resolved.
QHash<QString, QPair<QString, QString>> sheetCells(const QString& file)
{
    // Shared strings are read first because cells of type s hold only an index into this list. A
    // missing sharedStrings.xml gives an empty reader and an empty list.
    QStringList shared;
    QXmlStreamReader s(zipEntry(file, QStringLiteral("xl/sharedStrings.xml")));
    QString current;
    bool inSi = false;
    while (!s.atEnd()) {
        s.readNext();
        if (s.isStartElement() && s.name() == QLatin1String("si")) {
            inSi = true;
            current.clear();
        } else if (s.isStartElement() && s.name() == QLatin1String("t") && inSi) {
            current += s.readElementText();
        } else if (s.isEndElement() && s.name() == QLatin1String("si")) {
            shared << current;
            inSi = false;
        }
    }
    QHash<QString, QPair<QString, QString>> cells;
    QXmlStreamReader x(zipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref;
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        // The c start element sets the reference and type under which the following v element is
        // filed. A cell with no v element adds nothing, which is why the tests see empty cells as
        // absent.
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            QString v = x.readElementText();
            if (type == QLatin1String("s"))
                v = shared.value(v.toInt());
            cells.insert(ref, {type, v});
        }
    }
    return cells;
}

// Returns an empty string when the log cannot be opened, so a missing log fails the caller's
// contains check.
QString readLog(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The caller owns the returned model. The rows cover text starting with "=", a CRLF, comma and
// quote inside one cell, a code with leading zeros, negative and very large numbers, and booleans.
// They also cover dates, a date before 1900, ISO date text, an impossible date, and empty cells
// given both as null variants and as empty strings.
TGridModel* sampleModel()
{
    return new TGridModel(
        {QStringLiteral("姓名"), QStringLiteral("备注"), QStringLiteral("金额"), QStringLiteral("数量"), QStringLiteral("日期"),
         QStringLiteral("时间"), QStringLiteral("会员"), QStringLiteral("文本日期")},
        {
            {QStringLiteral("张三"), QStringLiteral("a=b"), 123.5, 42, QDate(2024, 1, 15),
             QDateTime(QDate(2024, 1, 15), QTime(12, 0)), true, QStringLiteral("2024-01-15")},
            {QStringLiteral("=SUM(A1:A2)"), QStringLiteral("逗号,引号\"换行\r\n"), -0.25, QVariant(), QVariant(), QVariant(),
             false, QStringLiteral("2024-01-15 06:00:00")},
            {QStringLiteral("0050703150001"), QString(), 1e10, 0, QDate(1850, 6, 1), QVariant(), QVariant(),
             QStringLiteral("2024-13-45")},
        });
}

}  // namespace

class TestExcelExport : public QObject {
    Q_OBJECT

    QString FDir;
    QString FLog;

private Q_SLOTS:
    // Qt Test calls init before every test function. Each test therefore gets a new isolated home
    // folder, and the daily log points at Error.Log inside it, where failureIsReportedAndLogged
    // reads it.
    void init()
    {
        FDir = TestDb::IsolateHome();
        FLog = FDir + QStringLiteral("/Error.Log");
        Log::SetDailyLogFile(FLog);
    }

    // Row 1 holds the titles, so the sample's first row lands in sheet row 2 and its third row in
    // row 4. Numeric cells carry no t attribute, hence the empty QString expected as their type.
    void workbookCells()
    {
        std::unique_ptr<TGridModel> model(sampleModel());
        const QString file = FDir + QStringLiteral("/导出.xlsx");
        QString error;
        QVERIFY2(ExportGridToExcel(model.get(), file, &error), qPrintable(error));
        const auto cells = sheetCells(file);
        QVERIFY(!cells.isEmpty());
        // titles
        QCOMPARE(cells.value("A1").second, QStringLiteral("姓名"));
        QCOMPARE(cells.value("H1").second, QStringLiteral("文本日期"));
        // text, "=" made harmless, Chinese as it is
        QCOMPARE(cells.value("A2"), qMakePair(QStringLiteral("s"), QStringLiteral("张三")));
        QCOMPARE(cells.value("B2").second, QStringLiteral("a＝b"));
        QCOMPARE(cells.value("A3").second, QStringLiteral("＝SUM(A1:A2)"));
        QCOMPARE(cells.value("B3").second, QStringLiteral("逗号,引号\"换行\n"));  // cells break at LF
        QCOMPARE(cells.value("A4"), qMakePair(QStringLiteral("s"), QStringLiteral("0050703150001")));  // codes stay text
        // numbers as numbers
        QCOMPARE(cells.value("C2"), qMakePair(QString(), QStringLiteral("123.5")));
        QCOMPARE(cells.value("D2"), qMakePair(QString(), QStringLiteral("42")));
        QCOMPARE(cells.value("C3"), qMakePair(QString(), QStringLiteral("-0.25")));
        QCOMPARE(cells.value("C4").first, QString());
        QCOMPARE(cells.value("C4").second.toDouble(), 1e10);
        QCOMPARE(cells.value("G2"), qMakePair(QString(), QStringLiteral("1")));
        QCOMPARE(cells.value("G3"), qMakePair(QString(), QStringLiteral("0")));
        // dates as date serials (2024-01-15 is day 45306), also from ISO text
        QCOMPARE(cells.value("E2"), qMakePair(QString(), QStringLiteral("45306")));
        // The noon time adds half a day to the day serial: 45306 + 12/24 = 45306.5. In the same
        // way, 06:00 in H3 gives 45306.25.
        QCOMPARE(cells.value("F2"), qMakePair(QString(), QStringLiteral("45306.5")));
        QCOMPARE(cells.value("H2"), qMakePair(QString(), QStringLiteral("45306")));
        QCOMPARE(cells.value("H3"), qMakePair(QString(), QStringLiteral("45306.25")));
        // not a date: text; before 1900: text
        QCOMPARE(cells.value("H4"), qMakePair(QStringLiteral("s"), QStringLiteral("2024-13-45")));
        QCOMPARE(cells.value("E4"), qMakePair(QStringLiteral("s"), QStringLiteral("1850-06-01")));
        // empty cells are not written
        QVERIFY(!cells.contains("D3"));
        QVERIFY(!cells.contains("B4"));
        QVERIFY(!cells.contains("A5"));
        // date cells carry a number format
        const QByteArray styles = zipEntry(file, QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains("yyyy-mm-dd"));
    }

    void chosenColumnsInOrder()
    {
        std::unique_ptr<TGridModel> model(sampleModel());
        const QString file = FDir + QStringLiteral("/columns.xlsx");
        // The list picks model columns by index in the given order: column 2 becomes A, column 0
        // becomes B, and no third column is written.
        QVERIFY(ExportGridToExcel(model.get(), file, nullptr, {2, 0}));
        const auto cells = sheetCells(file);
        QCOMPARE(cells.value("A1").second, QStringLiteral("金额"));
        QCOMPARE(cells.value("B1").second, QStringLiteral("姓名"));
        QCOMPARE(cells.value("B2").second, QStringLiteral("张三"));
        QVERIFY(!cells.contains("C1"));
    }

    void csvFile()
    {
        std::unique_ptr<TGridModel> model(sampleModel());
        // The upper-case extension still selects CSV output.
        const QString file = FDir + QStringLiteral("/导出.CSV");
        QVERIFY(ExportGridToExcel(model.get(), file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The file must start with the UTF-8 byte order mark; the text is decoded after those
        // three bytes.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0], QStringLiteral("姓名,备注,金额,数量,日期,时间,会员,文本日期"));
        QCOMPARE(lines[1], QStringLiteral("张三,a＝b,123.5,42,2024-01-15,2024-01-15 12:00:00,1,2024-01-15"));
        // The second data row holds a CRLF inside a quoted field, so splitting on CRLF cuts the
        // row there. Only the start of the row is compared, including the embedded quote written
        // twice.
        QVERIFY2(lines[2].startsWith(QStringLiteral("＝SUM(A1:A2),\"逗号,引号\"\"换行")), qPrintable(lines[2]));
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    }

    void allRowsOfAChunkedModel()
    {
        // A one-column integer rowset holding 0 to 2499 is loaded into a TDataSet.
        TRowset r;
        r.Fields = {QStringLiteral("n")};
        r.Types = {TRowsetType::Integer};
        for (int i = 0; i < 2500; ++i)
            r.Rows << QVariantList{i};
        TDataSet q;
        QVERIFY(DataSetLib::LoadRowset(&q, r));
        TDataSetModel model(&q);
        model.SetColumns({QStringLiteral("n")}, {QStringLiteral("编号")});
        // The model reports fewer rows than the data set holds, so the export must fetch the rest
        // itself. A2501 is the last of 2500 data rows under the title row.
        QVERIFY(model.rowCount() < 2500);  // handed to views in chunks
        const QString file = FDir + QStringLiteral("/many.xlsx");
        QVERIFY(ExportGridToExcel(&model, file));
        const auto cells = sheetCells(file);
        QCOMPARE(cells.value("A1").second, QStringLiteral("编号"));
        QCOMPARE(cells.value("A2").second, QStringLiteral("0"));
        QCOMPARE(cells.value("A2501").second, QStringLiteral("2499"));
    }

    void failureIsReportedAndLogged_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx in a missing folder") << QStringLiteral("/no/such/folder/x.xlsx");
        QTest::newRow("csv in a missing folder") << QStringLiteral("/no/such/folder/x.csv");
    }
    void failureIsReportedAndLogged()
    {
        QFETCH(QString, file);
        std::unique_ptr<TGridModel> model(sampleModel());
        QString error;
        // Both formats must fail for a missing folder: the error text is filled, no file is left
        // behind and the log gains an exporttoexcel: entry. A null model must fail as well.
        QVERIFY(!ExportGridToExcel(model.get(), file, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(file));
        QVERIFY(readLog(FLog).contains(QStringLiteral("exporttoexcel:")));
        QVERIFY(!ExportGridToExcel(nullptr, FDir + QStringLiteral("/x.xlsx"), &error));
    }

    // When LibreOffice is there, it must read the workbook as we wrote it.
    void libreOfficeReadsTheWorkbook()
    {
        // QSKIP marks the test as skipped rather than failed when no libreoffice executable is on
        // the path.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed");
        std::unique_ptr<TGridModel> model(sampleModel());
        const QString file = FDir + QStringLiteral("/office.xlsx");
        QVERIFY(ExportGridToExcel(model.get(), file));
        QProcess p;
        p.start(office, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                         // comma, double quote, UTF-8: the default follows the locale
                         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                         QStringLiteral("--outdir"), FDir, file});
        // The conversion may take up to 120000 ms. LibreOffice names its output after the workbook
        // with a .csv extension and places it in the --outdir folder.
        QVERIFY(p.waitForFinished(120000));
        QFile csv(FDir + QStringLiteral("/office.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        QVERIFY2(text.contains(QStringLiteral("张三")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("a＝b")));
        QVERIFY(text.contains(QStringLiteral("123.5")));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestExcelExport)
#include "tst_excelexport.moc"
