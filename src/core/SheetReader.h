#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reads the first sheet of a spreadsheet file into rows of cells: Excel 97-2003 (.xls,
// through FreeXL), Office Open XML (.xlsx) and OpenDocument (.ods) workbooks (read
// from the zip with libzip and QXmlStreamReader), and comma-separated text (.csv, in
// UTF-8 with or without BOM, UTF-16 with BOM, or GB18030).
//
// The kind of file is found from its first bytes (a zip, an OLE2 compound file, or
// text), so a workbook saved under the wrong extension still reads.
//
// Row 0 is the first row of the sheet (the header row of an import), column 0 its
// first column; empty rows and columns before used ones are kept, so a cell stays
// where the sheet has it. Cells are null (empty), QString, double, bool, QDate,
// QDateTime or QTime. Workbook numbers shown through a date format arrive as dates.
// Text files give text cells only. Each row holds its cells up to its last non-empty
// one; Cell() and Text() answer for any position.
//
// A file that cannot be read gives false and a message that starts with
// "无法读取文件：" and names the reason; the daily log gets it as well.
class TSheetReader {
public:
    enum class TFormat { Unknown, Xls, Xlsx, Ods, Csv };

    // The largest sheet read: the limits of the workbook formats, and a cap on the
    // cells kept so that a file claiming millions of repeated cells is refused.
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    static constexpr qint64 MaxCells = 20000000;

    bool Read(const QString& file);
    void Clear();

    TFormat Format() const { return FFormat; }
    const QList<QVariantList>& Rows() const { return FRows; }
    int RowCount() const { return int(FRows.size()); }
    int ColumnCount() const { return FColumns; }
    QVariant Cell(int row, int column) const;
    QString Text(int row, int column) const { return CellText(Cell(row, column)); }
    // The texts of row 0 across ColumnCount() columns.
    QStringList Header() const;
    QString LastError() const { return FError; }

    // A cell as text: numbers without a trailing ".0" (15 significant digits), dates
    // "yyyy-MM-dd", date-times "yyyy-MM-dd HH:mm:ss", times "HH:mm:ss", booleans
    // "TRUE"/"FALSE", empty cells "".
    static QString CellText(const QVariant& value);

    // The kind of `file` from its first bytes, then its extension.
    static TFormat FormatOf(const QString& file);

    // Decodes text bytes: a BOM decides; valid UTF-8 is UTF-8; anything else GB18030.
    // False (with the reason) for binary data or bytes that are neither.
    static bool DecodeText(const QByteArray& bytes, QString* text, QString* error);

    // Splits comma-separated (or `separator`-separated) text into rows: quoted fields
    // may hold separators, doubled quotes and line breaks; lines end in LF, CR LF or CR.
    static QList<QStringList> SplitCsv(const QString& text, QChar separator = QLatin1Char(','));

private:
    bool fail(const QString& file, const QString& reason);

    TFormat FFormat = TFormat::Unknown;
    QList<QVariantList> FRows;
    int FColumns = 0;
    QString FError;
};
