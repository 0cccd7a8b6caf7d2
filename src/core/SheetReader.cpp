/*
 * Reads the first sheet of a spreadsheet or delimited text file into TSheetReader's ragged rows of
 * QVariant cells. Read rejects missing or refused files, picks a format with FormatOf from the
 * leading bytes and the extension, and then hands the file to one of three readers: ReadXls
 * (FreeXL, by file name), the zip workbook reader (by bytes), or DecodeText followed by SplitCsv.
 * Every reader fills one TSheetBuilder, and its rows and column count are moved into the reader
 * only on success. Every failure goes through fail, which empties the rows, puts the common prefix
 * before the reason and logs it. Cell, Text and Header then answer from the stored rows, and
 * CellText formats one value.
 */
#include "SheetReader.h"

#include "core/Log.h"
#include "core/SafeFile.h"
#include "core/SheetReaderParts.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTime>

#include <cmath>
#include <freexl.h>

using namespace SheetReading;

namespace {

// Prefix of every LastError text that fail sets.
const QString kCannotRead = QStringLiteral("无法读取文件：");

// These are only compared against a file's first bytes, in FormatOf and Read. A zip with no
// members starts with the second form, so it still reaches the zip reader and gets that reader's
// reason.
const QByteArray kZipMagic("PK\x03\x04", 4);
const QByteArray kEmptyZipMagic("PK\x05\x06", 4);
const QByteArray kOle2Magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Returns up to `size` leading bytes, fewer for a short file, and empty when the file cannot be
// opened; FormatOf then falls back to the extension.
QByteArray head(const QString& file, qint64 size)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(size) : QByteArray();
}

// Compares the suffix after the last dot without regard to case: "Data.XLSM" gives Xlsx and
// "list.txt" gives Csv, while no suffix or any other suffix gives Unknown.
TSheetReader::TFormat formatOfExtension(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return TSheetReader::TFormat::Xls;
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
        return TSheetReader::TFormat::Xlsx;
    if (suffix == QLatin1String("ods"))
        return TSheetReader::TFormat::Ods;
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt") || suffix == QLatin1String("tsv"))
        return TSheetReader::TFormat::Csv;
    return TSheetReader::TFormat::Unknown;
}

// Text with NUL bytes or many other control characters is not text.
bool looksBinary(const QByteArray& bytes)
{
    // Only the first 64 KiB count. A NUL decides at once; otherwise the unlisted control bytes
    // must be more than 1% of those checked, so in 10000 bytes 101 such bytes make it binary but
    // 100 do not.
    const qsizetype n = std::min<qsizetype>(bytes.size(), 65536);
    qsizetype control = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = static_cast<uchar>(bytes.at(i));
        if (c == 0)
            return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A && c != 0x1B)
            ++control;
    }
    return control * 100 > n;
}

// Turns a FreeXL return code into the reason shown to the user; codes not listed keep their number
// in the text.
QString freexlReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件不存在或不可读。");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足。");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("工作簿中有无法转换的文字。");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("文件中没有 Excel 97-2003 工作簿（可能已加密，或是更新版本的格式）。");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        return QStringLiteral("工作簿中没有工作表。");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("文件结构严重损坏。");
    default:
        return QStringLiteral("不是有效的 Excel 97-2003 工作簿，文件可能已损坏或不完整（FreeXL 错误 %1）。").arg(code);
    }
}

// Closes the FreeXL handle however the read ends (it must be closed even after a
// failed open).
struct TFreeXlHandle {
    // Set by freexl_open and closed by the destructor on every return path of ReadXls.
    const void* Handle = nullptr;
    ~TFreeXlHandle() { freexl_close(Handle); }
};

}  // namespace

namespace SheetReading {

QString TooLargeText()
{
    return QStringLiteral("工作表太大（超过 %1 个单元格）。").arg(TSheetReader::MaxCells);
}

// Out-of-range and empty values return true without being counted, so only stored cells count
// toward MaxCells. The count rises before the store, so the cell that would be number MaxCells+1
// fails. Example: Set(2, 4, "x") on an empty builder gives 3 rows; rows 0 and 1 are empty, row 2
// holds 5 entries (4 nulls, then "x"), and Columns becomes 5.
bool TSheetBuilder::Set(int row, int column, const QVariant& value, QString* error)
{
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return true;
    if (row < 0 || column < 0 || row >= TSheetReader::MaxRows || column >= TSheetReader::MaxColumns)
        return true;  // beyond any workbook's sheet: nothing a user could have put there
    if (++Cells > TSheetReader::MaxCells) {
        *error = TooLargeText();
        return false;
    }
    if (Rows.size() <= row)
        Rows.resize(row + 1);
    QVariantList& cells = Rows[row];
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = value;
    Columns = std::max(Columns, column + 1);
    return true;
}

bool ReadXls(const QString& file, TSheetBuilder* sheet, QString* error)
{
    TFreeXlHandle xls;
    // FreeXL opens the file itself by name, in the local 8-bit encoding of file names.
    int rc = freexl_open(QFile::encodeName(file).constData(), &xls.Handle);
    if (rc != FREEXL_OK) {
        *error = freexlReason(rc);
        return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(xls.Handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        *error = QStringLiteral("工作簿有密码保护。");
        return false;
    }
    if (freexl_get_info(xls.Handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0) {
        *error = freexlReason(FREEXL_BIFF_ILLEGAL_SHEET_INDEX);
        return false;
    }
    // Only worksheet 0 is read, after the checks for a password and for at least one sheet.
    rc = freexl_select_active_worksheet(xls.Handle, 0);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(xls.Handle, &rows, &columns);
    if (rc != FREEXL_OK) {
        *error = freexlReason(rc);
        return false;
    }
    // Walks every position inside the reported dimensions; a failed cell read ends the whole sheet
    // with FreeXL's reason.
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            rc = freexl_get_cell_value(xls.Handle, r, c, &cell);
            if (rc != FREEXL_OK) {
                *error = freexlReason(rc);
                return false;
            }
            QVariant value;
            switch (cell.type) {
            // Integers become double so that numbers from every reader share one type, which
            // CellText prints without a fraction when whole.
            case FREEXL_CELL_INT:
                value = double(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                value = cell.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                value = QString::fromUtf8(cell.value.text_value);
                break;
            // FreeXL hands dates and times over as text, so they are parsed back into QDate,
            // QDateTime or QTime here.
            case FREEXL_CELL_DATE:
                value = QDate::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
                break;
            case FREEXL_CELL_DATETIME:
                value = QDateTime::fromString(QString::fromLatin1(cell.value.text_value),
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                break;
            case FREEXL_CELL_TIME:
                value = QTime::fromString(QString::fromLatin1(cell.value.text_value), QStringLiteral("HH:mm:ss"));
                break;
            // Any other cell type leaves the value null, which Set skips.
            default:
                break;
            }
            if (!sheet->Set(int(r), int(c), value, error))
                return false;
        }
    }
    return true;
}

}  // namespace SheetReading

// Read calls this first, so a failed Read leaves no rows from an earlier file.
void TSheetReader::Clear()
{
    FFormat = TFormat::Unknown;
    FRows.clear();
    FColumns = 0;
    FError.clear();
}

// Keeps FFormat as it was found and returns false, so callers can write `return fail(...)`.
bool TSheetReader::fail(const QString& file, const QString& reason)
{
    FRows.clear();
    FColumns = 0;
    FError = kCannotRead + reason;
    WriteLog(QStringLiteral("TSheetReader.Read: ") + file + QStringLiteral(": ") + FError);
    return false;
}

// Zip content gives Ods only when the extension says ods, and Xlsx otherwise; ReadZipWorkbook
// makes the final choice from the zip's members. A text file named .xls reads as Csv, while an
// empty .xls stays Xls and Read then fails on size zero.
TSheetReader::TFormat TSheetReader::FormatOf(const QString& file)
{
    // A file this process holds open (the database) is not looked into.
    if (SafeFile::IsOpenDatabaseFile(file))
        return formatOfExtension(file);
    const QByteArray start = head(file, 8);
    if (start.startsWith(kZipMagic) || start.startsWith(kEmptyZipMagic)) {
        const TFormat byName = formatOfExtension(file);
        return byName == TFormat::Ods ? TFormat::Ods : TFormat::Xlsx;  // the reader looks inside
    }
    if (start.startsWith(kOle2Magic))
        return TFormat::Xls;
    const TFormat byName = formatOfExtension(file);
    // Text saved under a workbook's name (a common export of other programs) reads as text.
    return byName == TFormat::Xls && !start.isEmpty() && !looksBinary(head(file, 65536)) ? TFormat::Csv : byName;
}

bool TSheetReader::Read(const QString& file)
{
    Clear();
    QFile f(file);
    // The checks run in order: existence, the SafeFile refusal, the format, opening, then
    // emptiness.
    if (!QFileInfo(file).isFile())
        return fail(file, QStringLiteral("文件“%1”不存在。").arg(file));
    if (const QString refusal = SafeFile::ReadRefusal(file); !refusal.isEmpty())
        return fail(file, refusal);
    FFormat = FormatOf(file);  // before `f` is opened: FormatOf leaves files held open alone
    if (!f.open(QIODevice::ReadOnly))
        return fail(file, QStringLiteral("无法打开“%1”：%2").arg(file, f.errorString()));
    if (f.size() == 0)
        return fail(file, QStringLiteral("文件是空的。"));
    TSheetBuilder sheet;
    QString reason;
    bool ok = false;
    switch (FFormat) {
    case TFormat::Xls:
        // Closes the file because ReadXls opens it again by name through FreeXL.
        f.close();
        ok = ReadXls(file, &sheet, &reason);
        break;
    case TFormat::Xlsx:
    case TFormat::Ods: {
        // Holds the whole file in memory for the zip reader. The magic check repeats so that a
        // file named .xlsx or .ods without zip content gets a reason naming that format. FFormat
        // is passed so the reader can switch between Xlsx and Ods.
        const QByteArray bytes = f.readAll();
        if (bytes.startsWith(kZipMagic) || bytes.startsWith(kEmptyZipMagic))
            ok = ReadZipWorkbook(bytes, &FFormat, &sheet, &reason);
        else
            reason = QStringLiteral("文件内容不是 %1 工作簿。").arg(FFormat == TFormat::Ods ? "ods" : "xlsx");
        break;
    }
    case TFormat::Csv: {
        QString text;
        ok = DecodeText(f.readAll(), &text, &reason);
        if (ok) {
            // Tab-separated text (other programs' "Excel" exports) is told by its first line.
            const QString first = text.left(text.indexOf(QLatin1Char('\n')));
            const bool tabs = first.contains(QLatin1Char('\t')) && !first.contains(QLatin1Char(','));
            const QList<QStringList> lines = SplitCsv(text, tabs ? QLatin1Char('\t') : QLatin1Char(','));
            // Both loops stop at the first failed Set, which leaves its reason in `reason`.
            for (int r = 0; ok && r < lines.size(); ++r)
                for (int c = 0; ok && c < lines[r].size(); ++c)
                    ok = sheet.Set(r, c, lines[r][c], &reason);
        }
        break;
    }
    case TFormat::Unknown:
        reason = QStringLiteral("不支持的文件类型“%1”（可读取 .xls、.xlsx、.ods 和 .csv）。").arg(QFileInfo(file).suffix());
        break;
    }
    if (!ok)
        return fail(file, reason);
    // Only here do the builder's rows replace the reader's, so a failure leaves the reader empty.
    FRows = std::move(sheet.Rows);
    FColumns = sheet.Columns;
    return true;
}

// A row out of range gives null, and QList::value gives null for a negative column or one past
// that row's last stored cell.
QVariant TSheetReader::Cell(int row, int column) const
{
    if (row < 0 || row >= FRows.size())
        return QVariant();
    return FRows[row].value(column);
}

// Row 0 is padded with "" up to ColumnCount; a reader with no rows gives an empty list.
QStringList TSheetReader::Header() const
{
    QStringList header;
    for (int c = 0; c < FColumns; ++c)
        header << Text(0, c);
    return header;
}

// Whole finite numbers below 1e15 in size print as integers: 42.0 gives "42", 1e15 gives "1e+15",
// and 0.1 gives "0.1" (15 significant digits). Any other type falls back to QVariant::toString.
QString TSheetReader::CellText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double v = value.toDouble();
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
            return QString::number(qint64(v));
        return QString::number(v, 'g', 15);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

// The UTF-16 BOM test runs before the binary test because UTF-16 text is full of NUL bytes.
// GB18030 is tried only without a BOM and only when the Qt build provides that codec; on failure
// `text` is cleared.
bool TSheetReader::DecodeText(const QByteArray& bytes, QString* text, QString* error)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        *text = utf16.decode(bytes.mid(2));
        if (!utf16.hasError())
            return true;
        *error = QStringLiteral("文件的 UTF-16 编码有误。");
        return false;
    }
    if (looksBinary(bytes)) {
        *error = QStringLiteral("文件不是文本文件（含有二进制数据）。");
        return false;
    }
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = utf8.decode(bom ? bytes.mid(3) : bytes);
    if (!utf8.hasError())
        return true;
    QStringDecoder gb18030("GB18030");
    if (!bom && gb18030.isValid()) {
        *text = gb18030.decode(bytes);
        if (!gb18030.hasError())
            return true;
    }
    text->clear();
    *error = bom ? QStringLiteral("文件标明为 UTF-8 编码，但其中有无效的字节。")
                 : QStringLiteral("文件的编码既不是 UTF-8 也不是 GB18030。");
    return false;
}

// A quote starts quoting only at the start of a field; elsewhere it is kept as a character.
// Example: "a,\"b,c\"\r\n\r\nx" gives ["a","b,c"], then [], then ["x"]. A final line break adds no
// extra row.
QList<QStringList> TSheetReader::SplitCsv(const QString& text, QChar separator)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;      // inside a quoted part of a field
    bool lineHasData = false; // the current line has a character (so a line break ends a row)
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += ch;
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (ch == QLatin1Char('\r')) {
                field += QLatin1Char('\n');  // a CR LF or CR inside a field is one line break
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                    ++i;
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            lineHasData = true;
        } else if (ch == separator) {
            row << field;
            field.clear();
            lineHasData = true;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            row << field;
            // A blank line stays as an empty row instead of one empty field, so the row numbers
            // keep matching the file's lines.
            rows << (lineHasData || !field.isEmpty() ? row : QStringList());
            row.clear();
            field.clear();
            lineHasData = false;
        } else {
            field += ch;
            lineHasData = true;
        }
    }
    // Keeps the last line when the text does not end in a line break.
    if (lineHasData || !field.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}
