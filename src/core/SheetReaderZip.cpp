// The zip workbooks: Office Open XML (.xlsx) and OpenDocument spreadsheets (.ods).
#include "core/SheetReaderParts.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>

#include <cmath>
#include <zip.h>

namespace SheetReading {

namespace {

// No part of a workbook we read is anywhere near this when unpacked; a zip that says
// otherwise is refused before anything is allocated.
constexpr zip_uint64_t kMaxEntrySize = zip_uint64_t(1) << 30;

// The ODS readers compare namespace URIs, not prefixes, so a file that binds these namespaces to
// other prefixes still reads.
const QString kOdsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOdsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kOdsText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// Maps a libzip error code to a reason the user can act on; codes not listed keep their number in
// the text.
QString zipReason(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_SEEK:
    case ZIP_ER_EOF:
        return QStringLiteral("压缩包已损坏或不完整（文件可能只复制了一部分）。");
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
        return QStringLiteral("压缩包中的数据校验失败，文件已损坏。");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("压缩包使用了不支持的压缩方式。");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("工作簿已加密。");
    case ZIP_ER_MEMORY:
        return QStringLiteral("内存不足。");
    default:
        return QStringLiteral("压缩包无法读取（libzip 错误 %1）。").arg(code);
    }
}

// A zip archive over bytes held in memory.
class TZip {
public:
    // The buffer source does not take ownership of `bytes`, so the array must outlive this TZip,
    // as it does in ReadZipWorkbook. ZIP_CHECKCONS makes libzip check the archive's consistency on
    // open. After a successful open the archive owns the source; after a failed open the source is
    // freed here and the reason kept for Error().
    explicit TZip(const QByteArray& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source) {
            FZip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
            if (!FZip)
                zip_source_free(source);
        }
        if (!FZip)
            FError = zipReason(zip_error_code_zip(&error));
        zip_error_fini(&error);
    }
    ~TZip()
    {
        // zip_discard closes without writing anything back, which suits an archive opened
        // read-only.
        if (FZip)
            zip_discard(FZip);
    }
    // Copying is deleted so that two objects never discard the same handle.
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    bool IsOpen() const { return FZip != nullptr; }
    QString Error() const { return FError; }
    bool Has(const QString& name) const { return index(name) >= 0; }

    // The unpacked member `name`; false with the reason when it is missing or damaged.
    bool Entry(const QString& name, QByteArray* data, QString* error) const
    {
        // The declared unpacked size is checked against kMaxEntrySize before `data` is resized, so
        // a forged size cannot force a huge allocation.
        const zip_int64_t at = index(name);
        zip_stat_t st;
        zip_stat_init(&st);
        if (at < 0 || zip_stat_index(FZip, zip_uint64_t(at), 0, &st) != 0) {
            *error = QStringLiteral("压缩包中缺少 %1。").arg(name);
            return false;
        }
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxEntrySize) {
            *error = QStringLiteral("压缩包中的 %1 过大或已损坏。").arg(name);
            return false;
        }
        zip_file_t* file = zip_fopen_index(FZip, zip_uint64_t(at), 0);
        if (!file) {
            *error = zipReason(zip_error_code_zip(zip_get_error(FZip)));
            return false;
        }
        data->resize(qsizetype(st.size));
        zip_int64_t got = 0;
        // Stops on a zero or negative read; a short member then leaves `got` below the size and
        // makes `tail` -1.
        while (got < zip_int64_t(st.size)) {
            const zip_int64_t n = zip_fread(file, data->data() + got, st.size - zip_uint64_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        // Reading past the end makes libzip compare the checksum.
        char extra = 0;
        // `tail` is 0 only at a clean end. A member longer than its declared size gives 1, and a
        // checksum error gives -1 with the libzip code, so both fail.
        const zip_int64_t tail = got == zip_int64_t(st.size) ? zip_fread(file, &extra, 1) : -1;
        const int code = zip_error_code_zip(zip_file_get_error(file));
        zip_fclose(file);
        if (tail != 0) {
            *error = code != ZIP_ER_OK ? zipReason(code) : QStringLiteral("压缩包中的 %1 不完整。").arg(name);
            return false;
        }
        return true;
    }

private:
    // Tries the exact name first and then ignores letter case, so an exact match wins but a member
    // stored in other case is still found.
    zip_int64_t index(const QString& name) const
    {
        const QByteArray utf8 = name.toUtf8();
        zip_int64_t at = zip_name_locate(FZip, utf8.constData(), 0);
        if (at < 0)
            at = zip_name_locate(FZip, utf8.constData(), ZIP_FL_NOCASE);
        return at;
    }

    zip_t* FZip = nullptr;
    QString FError;
};

// The message names the part, the XML line and the parser's error text.
QString xmlReason(const QString& part, const QXmlStreamReader& xml)
{
    return QStringLiteral("%1 的内容有误（第 %2 行：%3）。").arg(part).arg(xml.lineNumber()).arg(xml.errorString());
}

// Office Open XML writes control characters as "_x000D_".
QString unescapeOoxml(QString text)
{
    // Most texts hold no escape and are returned as they are.
    if (!text.contains(QLatin1String("_x")))
        return text;
    // Each "_xHHHH_" becomes the UTF-16 unit with that hexadecimal value, and the text between
    // matches is copied unchanged: "A_x000D_B" becomes "A", a carriage return, then "B".
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// --- Office Open XML ---

// The text of a string item (<si> or <is>): its <t> runs, without phonetic guides.
QString readStringItem(QXmlStreamReader& xml)
{
    QString text;
    // Depth 1 stands for the <si> or <is> the reader is on. readElementText consumes a whole <t>
    // and skipCurrentElement a whole <rPh>, so only other elements such as a run change depth.
    // <si><r><t>ab</t></r><t>c</t></si> gives "abc", and the reader is left after </si>.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh"))
                xml.skipCurrentElement();
            else if (xml.name() == QLatin1String("t"))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return unescapeOoxml(text);
}

// Resolves a relationship target against the folder of the part that names it.
QString resolveTarget(const QString& fromPart, const QString& target)
{
    // Member names inside the zip have no leading slash, so one is dropped from an absolute
    // target.
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // From "xl/workbook.xml", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and
    // "../media/x" gives "media/x". From the package root (empty part) the folder is empty, so
    // "xl/workbook.xml" stays as it is.
    QStringList path = fromPart.split(QLatin1Char('/'));
    path.removeLast();
    for (const QString& step : target.split(QLatin1Char('/'))) {
        if (step == QLatin1String(".."))
            path.removeLast();
        else if (!step.isEmpty() && step != QLatin1String("."))
            path << step;
    }
    return path.join(QLatin1Char('/'));
}

// The relationships of `part`: id → (type, resolved target).
QHash<QString, QPair<QString, QString>> readRelationships(const TZip& zip, const QString& part)
{
    QHash<QString, QPair<QString, QString>> rels;
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty part gives "_rels/.rels",
    // which holds the package's own relationships.
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    const QString relsPart = part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1)
                             + QStringLiteral(".rels");
    QByteArray data;
    QString ignored;
    // A missing relationships part gives an empty hash, and callers then fall back to the usual
    // part names.
    if (!zip.Entry(relsPart, &data, &ignored))
        return rels;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        // Matches on local name only; when an Id repeats, the later entry replaces the earlier
        // one.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.attributes();
            rels.insert(a.value(QLatin1String("Id")).toString(),
                        {a.value(QLatin1String("Type")).toString(),
                         resolveTarget(part, a.value(QLatin1String("Target")).toString())});
        }
    }
    return rels;
}

QString targetOfType(const QHash<QString, QPair<QString, QString>>& rels, const QString& typeEnd,
                     const QString& fallback)
{
    // Matches only the end of the Type URI. When several relationships match, the hash's iteration
    // order picks which one is returned.
    for (auto it = rels.cbegin(); it != rels.cend(); ++it)
        if (it.value().first.endsWith(typeEnd))
            return it.value().second;
    return fallback;
}

// The date kind of every cell format (the s attribute of a cell indexes cellXfs).
QList<TDateKind> readCellFormats(const TZip& zip, const QString& part)
{
    // A missing or unreadable styles part gives an empty list, so every numeric cell stays a plain
    // number.
    QList<TDateKind> kinds;
    QByteArray data;
    QString ignored;
    if (!zip.Entry(part, &data, &ignored))
        return kinds;
    QHash<int, TDateKind> custom;
    bool inCellXfs = false;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The end of cellXfs is tested before non-start tokens are skipped, so xf elements outside
        // cellXfs, such as those of cellStyleXfs, are never counted.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        // Custom formats are collected as they appear; an xf whose id has no custom entry uses the
        // built-in table.
        if (xml.name() == QLatin1String("numFmt")) {
            custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                          DateKindOfFormat(a.value(QLatin1String("formatCode")).toString()));
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            // A cell's s attribute is the index into this list: the third xf, with numFmtId 14 and
            // no custom entry, makes kinds[2] Date.
            kinds << custom.value(id, DateKindOfBuiltinFormat(id));
            // Skips the xf's children so that none of them is taken for another element of
            // interest.
            xml.skipCurrentElement();
        }
    }
    return kinds;
}

// "C5" → column 2, row 4; false for anything else.
bool parseReference(QStringView ref, int* row, int* column)
{
    // Reads ASCII letters as base 26 with A = 1, so "AA" gives 27 and column 26. It stops once the
    // value passes MaxColumns, so a long run of letters cannot overflow. The rest must be a
    // positive integer, so "5", "C0", "C" and "C5x" all fail.
    int c = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > TSheetReader::MaxColumns)
            return false;
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1)
        return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

bool readXlsxSheet(const QByteArray& data, const QString& part, const QStringList& shared,
                   const QList<TDateKind>& formats, bool date1904, TSheetBuilder* sheet, QString* error)
{
    QXmlStreamReader xml(data);
    // These hold the position used for rows and cells that carry no r attribute.
    int row = -1;
    int column = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            // Row numbers are 1-based; a missing or invalid r follows the previous row, and the
            // column resets so the first cell without a reference lands in column 0.
            row = r > 0 ? r - 1 : row + 1;
            column = -1;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QStringView ref = a.value(QLatin1String("r"));
        // A cell without r goes in the current row (row 0 before any row) at the next column. A
        // reference wins and also moves the running column.
        int r = std::max(row, 0);
        int c = column + 1;
        if (!ref.isEmpty() && !parseReference(ref, &r, &c)) {
            *error = QStringLiteral("%1 中的单元格引用“%2”无效。").arg(part, ref.toString());
            return false;
        }
        column = c;
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        QString v;
        QString inlineText;
        // Walks the children of <c> up to its end tag, skipping formulas and anything else.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("v"))
                v = xml.readElementText();
            else if (xml.name() == QLatin1String("is"))
                inlineText = readStringItem(xml);
            else
                xml.skipCurrentElement();
        }
        QVariant value;
        // The index must fall inside the shared list; with no shared strings part every such index
        // fails.
        if (type == QLatin1String("s") && !v.isEmpty()) {
            bool ok = false;
            const int at = v.toInt(&ok);
            if (!ok || at < 0 || at >= shared.size()) {
                *error = QStringLiteral("%1 的单元格 %2 指向不存在的共享文字。").arg(part, ref.toString());
                return false;
            }
            value = shared[at];
        } else if (type == QLatin1String("s")) {
            // a styled cell without a value
        } else if (type == QLatin1String("inlineStr")) {
            value = inlineText;
        } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
            // Formula results given as text ("str") and error values ("e") are both kept as text.
            value = unescapeOoxml(v);
        } else if (type == QLatin1String("b")) {
            // "1" gives true, any other non-empty text gives false, and an empty value gives null.
            value = !v.isEmpty() ? QVariant(v.trimmed() == QLatin1String("1")) : QVariant();
        } else if (type == QLatin1String("d")) {
            // ISO 8601 text becomes a date-time when it holds 'T', and a date otherwise.
            value = v.contains(QLatin1Char('T')) ? QVariant(QDateTime::fromString(v, Qt::ISODate))
                                                 : QVariant(QDate::fromString(v, Qt::ISODate));
        } else if (!v.isEmpty()) {
            // A value that is not a number fails the sheet. A style index outside the formats list
            // counts as None, so the number stays a double; a date style converts the serial.
            bool ok = false;
            const double number = v.toDouble(&ok);
            if (!ok) {
                *error = QStringLiteral("%1 的单元格 %2 的数值“%3”无效。").arg(part, ref.toString(), v);
                return false;
            }
            const TDateKind kind = formats.value(style, TDateKind::None);
            value = kind == TDateKind::None ? QVariant(number) : DateFromSerial(number, kind, date1904);
        }
        if (!sheet->Set(r, c, value, error))
            return false;
    }
    // atEnd also becomes true on a parse error, so errors are checked only after the loop.
    if (xml.hasError()) {
        *error = xmlReason(part, xml);
        return false;
    }
    return true;
}

bool readXlsx(const TZip& zip, TSheetBuilder* sheet, QString* error)
{
    // The package relationships name the main part by the officeDocument type; "xl/workbook.xml"
    // is used when none does.
    const QString workbook = targetOfType(readRelationships(zip, QString()), QStringLiteral("/officeDocument"),
                                          QStringLiteral("xl/workbook.xml"));
    QByteArray data;
    // Entry's own reason is replaced by one that says the file is not an xlsx.
    if (!zip.Entry(workbook, &data, error)) {
        *error = QStringLiteral("压缩包中没有工作簿（不是 xlsx 文件）。");
        return false;
    }
    // The first sheet of the workbook's list and the date system.
    QString firstSheetId;
    bool date1904 = false;
    QXmlStreamReader xml(data);
    // Stops at the first sheet with a namespaced id, so workbookPr is taken as the reader passes
    // it before that point.
    while (!xml.atEnd() && firstSheetId.isEmpty()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView v = a.value(QLatin1String("date1904"));
            date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            // Takes the namespaced id attribute, the relationship id, and not the plain sheetId.
            for (const QXmlStreamAttribute& attribute : a)
                if (attribute.name() == QLatin1String("id") && !attribute.namespaceUri().isEmpty())
                    firstSheetId = attribute.value().toString();
        }
    }
    if (xml.hasError()) {
        *error = xmlReason(workbook, xml);
        return false;
    }
    const QHash<QString, QPair<QString, QString>> rels = readRelationships(zip, workbook);
    // An unknown id gives an empty pair, so the path is empty and the check below reports no
    // sheet.
    const QString sheetPart = rels.value(firstSheetId).second;
    if (firstSheetId.isEmpty() || sheetPart.isEmpty() || !zip.Has(sheetPart)) {
        *error = QStringLiteral("工作簿中没有工作表。");
        return false;
    }
    // Shared strings (absent in a workbook without text).
    QStringList shared;
    // Found by relationship type with a default name. A workbook without it just has no shared
    // strings, but a part that is present and unreadable fails the read.
    const QString sharedPart = targetOfType(rels, QStringLiteral("/sharedStrings"), QStringLiteral("xl/sharedStrings.xml"));
    if (zip.Has(sharedPart)) {
        if (!zip.Entry(sharedPart, &data, error))
            return false;
        QXmlStreamReader sst(data);
        while (!sst.atEnd()) {
            if (sst.readNext() == QXmlStreamReader::StartElement && sst.name() == QLatin1String("si"))
                shared << readStringItem(sst);
        }
        if (sst.hasError()) {
            *error = xmlReason(sharedPart, sst);
            return false;
        }
    }
    // Styles are optional: failing to read them only drops date detection.
    const QList<TDateKind> formats =
        readCellFormats(zip, targetOfType(rels, QStringLiteral("/styles"), QStringLiteral("xl/styles.xml")));
    if (!zip.Entry(sheetPart, &data, error))
        return false;
    return readXlsxSheet(data, sheetPart, shared, formats, date1904, sheet, error);
}

// --- OpenDocument ---

// The text of a cell: its paragraphs joined by line breaks; notes are left out.
QString readOdsCellText(QXmlStreamReader& xml)
{
    QString text;
    int paragraphs = 0;
    // Depth 1 stands for the cell. Elements outside the text namespace, such as annotations, are
    // skipped with their text. Characters count only at depth above 1, inside a paragraph, so
    // whitespace between the cell's own children is dropped. Spans in the text namespace only
    // raise depth, so their text is kept. Two paragraphs "a" and "b" give "a\nb".
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = xml.name();
            if (xml.namespaceUri() != kOdsText) {  // notes, drawings
                xml.skipCurrentElement();
                --depth;
            } else if (name == QLatin1String("p") || name == QLatin1String("h")) {
                if (paragraphs++ > 0)
                    text += QLatin1Char('\n');
            } else if (name == QLatin1String("s")) {
                // text:s stands for c spaces, at least one.
                const int count = xml.attributes().value(kOdsText, QLatin1String("c")).toInt();
                text += QString(std::max(count, 1), QLatin1Char(' '));
            } else if (name == QLatin1String("tab")) {
                text += QLatin1Char('\t');
            } else if (name == QLatin1String("line-break")) {
                text += QLatin1Char('\n');
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::Characters && depth > 1) {
            text += xml.text();
        }
    }
    return text;
}

// "PT09H30M00S" (hours may run past a day in a duration; those stay text).
QVariant odsTime(const QString& value)
{
    // A value that does not match, is negative or has 24 or more hours is returned as text.
    // "PT09H30M05.5S" gives 09:30:05.500.
    static const QRegularExpression duration(QStringLiteral("^-?PT(\\d+)H(\\d+)M(\\d+(?:\\.\\d+)?)S$"));
    const QRegularExpressionMatch m = duration.match(value);
    if (!m.hasMatch() || value.startsWith(QLatin1Char('-')) || m.captured(1).toInt() >= 24)
        return value;
    const double seconds = m.captured(3).toDouble();
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), int(seconds), int(std::lround((seconds - std::floor(seconds)) * 1000)) % 1000);
}

QVariant odsValue(QXmlStreamReader& xml)
{
    // The attributes are copied first because readOdsCellText moves the reader past the cell.
    const QXmlStreamAttributes a = xml.attributes();
    const QString type = a.value(kOdsOffice, QLatin1String("value-type")).toString();
    // The text is read for every type, so the reader always ends on the cell's end tag; it also
    // serves as the fallback value.
    const QString text = readOdsCellText(xml);
    if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency")) {
        bool ok = false;
        // Uses the stored office:value, not the displayed text, so formatting never reaches the
        // number; an unparsable value falls back to the text.
        const double v = a.value(kOdsOffice, QLatin1String("value")).toDouble(&ok);
        return ok ? QVariant(v) : QVariant(text);
    }
    if (type == QLatin1String("date")) {
        const QString v = a.value(kOdsOffice, QLatin1String("date-value")).toString();
        // A date without a time part becomes a QDate as it parses, even when invalid.
        if (!v.contains(QLatin1Char('T')))
            return QDate::fromString(v, Qt::ISODate);
        const QDateTime dt = QDateTime::fromString(v, Qt::ISODate);
        return dt.isValid() ? QVariant(dt) : QVariant(text);
    }
    if (type == QLatin1String("time"))
        return odsTime(a.value(kOdsOffice, QLatin1String("time-value")).toString());
    if (type == QLatin1String("boolean")) {
        const QStringView v = a.value(kOdsOffice, QLatin1String("boolean-value"));
        // Any other boolean value gives false.
        return v == QLatin1String("true") || v == QLatin1String("1");
    }
    // Some writers give a text cell's value as an attribute instead of paragraphs.
    return text.isEmpty() ? a.value(kOdsOffice, QLatin1String("string-value")).toString() : text;
}

// A missing, zero, negative or non-numeric count gives 1.
int repeatCount(const QXmlStreamAttributes& a, QLatin1String name)
{
    const int n = a.value(kOdsTable, name).toInt();
    return n > 0 ? n : 1;
}

// One <table:table-row> with its repeats, at `*row`.
bool readOdsRow(QXmlStreamReader& xml, int* row, TSheetBuilder* sheet, QString* error)
{
    // Non-empty values are collected once with their columns and then written for each repeat of
    // the row.
    const int rowRepeats = repeatCount(xml.attributes(), QLatin1String("number-rows-repeated"));
    QList<QPair<int, QVariant>> cells;
    int column = 0;
    while (xml.readNextStartElement()) {
        const bool cell = xml.name() == QLatin1String("table-cell") || xml.name() == QLatin1String("covered-table-cell");
        if (!cell) {
            xml.skipCurrentElement();
            continue;
        }
        const int columnRepeats = repeatCount(xml.attributes(), QLatin1String("number-columns-repeated"));
        const QVariant value = odsValue(xml);
        // Empty cells only move on, however many are repeated (a sheet formatted to its last
        // column says so with one repeated empty cell).
        const bool empty = value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
        // A repeated value fills each column up to MaxColumns: repeat 3 at column 2 writes columns
        // 2, 3 and 4, and the next cell starts at 5.
        for (int i = 0; !empty && i < columnRepeats && column + i < TSheetReader::MaxColumns; ++i)
            cells.append({column + i, value});
        // 64-bit arithmetic with a cap, so a huge repeat count cannot overflow int.
        column = int(std::min<qint64>(qint64(column) + columnRepeats, TSheetReader::MaxColumns));
    }
    // A row of empty cells only moves the row number on, capped at MaxRows, without storing
    // anything.
    if (cells.isEmpty()) {
        *row = int(std::min<qint64>(qint64(*row) + rowRepeats, TSheetReader::MaxRows));
        return true;
    }
    // A repeated row of values is refused before any copy when it would pass the cap.
    const qint64 copies = std::min<qint64>(rowRepeats, TSheetReader::MaxRows - *row);
    if (sheet->Cells + copies * cells.size() > TSheetReader::MaxCells) {
        *error = TooLargeText();
        return false;
    }
    // Leaves *row at the row after the last copy, ready for the next row.
    for (int i = 0; i < rowRepeats && *row < TSheetReader::MaxRows; ++i, ++*row)
        for (const auto& [c, value] : cells)
            if (!sheet->Set(*row, c, value, error))
                return false;
    return true;
}

bool readOds(const TZip& zip, TSheetBuilder* sheet, QString* error)
{
    QByteArray data;
    if (!zip.Entry(QStringLiteral("content.xml"), &data, error)) {
        *error = QStringLiteral("压缩包中没有 content.xml（不是 ods 文件）。");
        return false;
    }
    QXmlStreamReader xml(data);
    bool found = false;
    // Stops at the first table:table, so only the first sheet is read.
    while (!xml.atEnd() && !found) {
        found = xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("table")
                && xml.namespaceUri() == kOdsTable;
    }
    if (!found) {
        *error = xml.hasError() ? xmlReason(QStringLiteral("content.xml"), xml) : QStringLiteral("工作簿中没有工作表。");
        return false;
    }
    // Rows stand in the table directly or in header-row and row groups.
    int row = 0;
    // Depth 1 stands for the table. Row groups raise depth and their end tags lower it. readOdsRow
    // consumes each row through its end tag, other children are skipped whole, and the table's own
    // end tag ends the loop.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("table-row")) {
                if (!readOdsRow(xml, &row, sheet, error))
                    return false;
            } else if (name == QLatin1String("table-header-rows") || name == QLatin1String("table-row-group")
                       || name == QLatin1String("table-rows")) {
                ++depth;
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    if (xml.hasError()) {
        *error = xmlReason(QStringLiteral("content.xml"), xml);
        return false;
    }
    return true;
}

}  // namespace

TDateKind DateKindOfFormat(const QString& code)
{
    // "yyyy\-mm\-dd" gives Date: y marks a date, the backslash skips '-', and m is a month.
    // "[$-804]h:mm" gives Time: the bracket is neither h, m nor s only, h marks time, and m then
    // counts as minutes. "[h]:mm" gives Time and "0.00" gives None.
    bool date = false;
    bool time = false;
    bool month = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (ch == QLatin1Char(';'))
            break;  // the first section decides
        // Quoted literal text is skipped whole; an unclosed quote ends the scan.
        if (ch == QLatin1Char('"')) {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? code.size() : end;
        } else if (ch == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time; other brackets are colours, locales, conditions.
            if (!inside.isEmpty() && (inside.count(QLatin1Char('h')) == inside.size() || inside.count(QLatin1Char('m')) == inside.size()
                                      || inside.count(QLatin1Char('s')) == inside.size()))
                time = true;
            i = end < 0 ? code.size() : end;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else {
            const char16_t c = ch.toLower().unicode();
            if (c == u'y' || c == u'd')
                date = true;
            else if (c == u'h' || c == u's')
                time = true;
            else if (c == u'm')
                month = true;
        }
    }
    // "m" is minutes next to hours or seconds, else a month.
    if (month && !time)
        date = true;
    if (date && time)
        return TDateKind::DateTime;
    return date ? TDateKind::Date : (time ? TDateKind::Time : TDateKind::None);
}

TDateKind DateKindOfBuiltinFormat(int id)
{
    // 14-17 and 22 are the international dates; 27-36 and 50-58 the dates and times of
    // the Chinese, Japanese and Korean editions.
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57 || id == 58)
        return TDateKind::Date;
    if (id == 22)
        return TDateKind::DateTime;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return TDateKind::Time;
    return TDateKind::None;
}

QVariant DateFromSerial(double serial, TDateKind kind, bool date1904)
{
    // A serial that is not finite, is negative or is out of range comes back as the plain number.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0)  // up to 9999-12-31
        return serial;
    // The serial is rounded to whole milliseconds before it is split: 0.75 gives 64800000 ms, 0
    // days and 18:00, which a Time kind returns as a QTime alone.
    qint64 ms = std::llround(serial * 86400000.0);
    qint64 days = ms / 86400000;
    ms %= 86400000;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    if (kind == TDateKind::Time && days == 0)
        return time;
    // With the 1900 system, the later base for days below 60 makes serials 59 and 60 land on the
    // same date.
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // The 1900 system counts a 29 February 1900 that never was: days before it are one off.
    if (!date1904 && days < 60)
        base = QDate(1899, 12, 31);
    const QDate date = base.addDays(days);
    // A Date kind with a time of day, or a Time kind with whole days, becomes a QDateTime so no
    // part is lost.
    if (kind == TDateKind::Date && ms == 0)
        return date;
    return QDateTime(date, time);
}

bool ReadZipWorkbook(const QByteArray& bytes, TSheetReader::TFormat* format, TSheetBuilder* sheet, QString* error)
{
    TZip zip(bytes);
    if (!zip.IsOpen()) {
        *error = zip.Error();
        return false;
    }
    // An OpenDocument file names its kind first; an Office Open XML file has its content types.
    QByteArray mimetype;
    QString ignored;
    // The mimetype member must name an OpenDocument spreadsheet, so other OpenDocument files are
    // refused. When it cannot be read, the tests below decide instead.
    if (zip.Has(QStringLiteral("mimetype")) && zip.Entry(QStringLiteral("mimetype"), &mimetype, &ignored)) {
        if (!mimetype.contains("opendocument.spreadsheet")) {
            *error = QStringLiteral("文件不是电子表格（%1）。").arg(QString::fromLatin1(mimetype.left(80)));
            return false;
        }
        *format = TSheetReader::TFormat::Ods;
    } else if (zip.Has(QStringLiteral("content.xml")) && !zip.Has(QStringLiteral("[Content_Types].xml"))) {
        *format = TSheetReader::TFormat::Ods;
    } else if (zip.Has(QStringLiteral("[Content_Types].xml")) || zip.Has(QStringLiteral("xl/workbook.xml"))) {
        *format = TSheetReader::TFormat::Xlsx;
    } else {
        *error = QStringLiteral("压缩包中没有工作表（不是 xlsx 或 ods 工作簿）。");
        return false;
    }
    return *format == TSheetReader::TFormat::Ods ? readOds(zip, sheet, error) : readXlsx(zip, sheet, error);
}

}  // namespace SheetReading
