/*
 * Exports a model's rows to CSV or xlsx through a TSafeFileWriter, which is opened before anything
 * is read from the model. ExportGridToExcel chooses the columns, fetches every pending row, and
 * then picks a writer by the file's extension. Both writers turn each value into a TCell through
 * cellOf. The CSV path turns the cell back into text with cellText, while the xlsx path writes
 * numbers and dates as typed cells through libxlsxwriter. Every failure goes through fail, which
 * logs the text and hands it back.
 */
#include "ExcelExport.h"

#include "DataSet.h"
#include "DataSetValues.h"
#include "Log.h"
#include "SafeFile.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <xlsxwriter.h>

namespace {

constexpr int kMaxCellText = 32767;       // Excel's limit of a cell's text
constexpr qint64 kMaxSheetRows = 1048576;  // Excel's limit of a sheet's rows

enum class TCellKind { Empty, Number, Date, DateTime, Text };

// Holds one exported value: Kind says which of Number, When or Text is used, and an Empty cell
// uses none of them.
struct TCell {
    TCellKind Kind = TCellKind::Empty;
    double Number = 0;
    QDateTime When;
    QString Text;
};

// A text that holds nothing but a date or a date and time in the program's form.
bool isoDate(const QString& text, QDateTime* when, bool* withTime)
{
    // Accepts a bare date, or a date followed by a space or T and hours:minutes, with optional
    // seconds and up to three fraction digits. TDataSet::ToDateTime must also accept the text, so
    // a well-formed but impossible date stays text.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}(?:[ T]\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d{1,3})?)?)?$"));
    if (!form.match(text).hasMatch())
        return false;
    const QDateTime dt = TDataSet::ToDateTime(text);
    if (!dt.isValid())
        return false;
    *when = dt;
    *withTime = text.size() > 10;
    return true;
}

QString noFormula(QString text)
{
    // Every "=" is replaced, not only a leading one; U+FF1D is the full-width equals sign.
    return text.replace(QLatin1Char('='), QChar(0xFF1D));
}

TCell cellOf(const QAbstractItemModel* model, int row, int column)
{
    const QModelIndex index = model->index(row, column);
    // EditRole comes first so that the typed value, such as a number or a date, is exported rather
    // than its shown form. DisplayRole is used only when EditRole gives an invalid variant.
    QVariant v = model->data(index, Qt::EditRole);
    if (!v.isValid())
        v = model->data(index, Qt::DisplayRole);
    TCell c;
    if (!v.isValid() || v.isNull())
        return c;
    const int type = v.metaType().id();
    // The checks run in order: numbers, then booleans as 1 or 0, then QDate at midnight, then
    // QDateTime. Anything else becomes text; an empty text gives an empty cell and an ISO date
    // text gives a date.
    if (TDataSetValues::IsNumberType(type)) {
        c.Kind = TCellKind::Number;
        c.Number = v.toDouble();
        return c;
    }
    if (type == QMetaType::Bool) {
        c.Kind = TCellKind::Number;
        c.Number = v.toBool() ? 1 : 0;
        return c;
    }
    if (type == QMetaType::QDate) {
        c.Kind = TCellKind::Date;
        c.When = QDateTime(v.toDate(), QTime(0, 0));
        return c;
    }
    if (type == QMetaType::QDateTime) {
        c.Kind = TCellKind::DateTime;
        c.When = v.toDateTime();
        return c;
    }
    const QString text = v.toString();
    if (text.isEmpty())
        return c;
    bool withTime = false;
    if (isoDate(text, &c.When, &withTime)) {
        c.Kind = withTime ? TCellKind::DateTime : TCellKind::Date;
        return c;
    }
    c.Kind = TCellKind::Text;
    c.Text = noFormula(text);
    return c;
}

// This text form is used for CSV fields, for xlsx dates whose year lies outside 1900 to 9999, and
// for measuring column widths.
QString cellText(const TCell& c)
{
    switch (c.Kind) {
    case TCellKind::Empty:
        return QString();
    case TCellKind::Number:
        return TDataSet::FormatValue(c.Number);
    case TCellKind::Date:
        return c.When.date().toString(QStringLiteral("yyyy-MM-dd"));
    case TCellKind::DateTime:
        return TDataSet::FormatValue(c.When);
    case TCellKind::Text:
        break;
    }
    return c.Text;
}

QString headerText(const QAbstractItemModel* model, int column)
{
    return noFormula(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
}

// Width in characters, Chinese characters counting two.
int displayWidth(const QString& text)
{
    int w = 0;
    // Characters from U+2E80 up count as two, so "ab中" measures 4.
    for (const QChar ch : text)
        w += ch.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

bool fail(QString* error, const QString& text)
{
    WriteLog(QStringLiteral("exporttoexcel:") + text);
    if (error)
        *error = text;
    return false;
}

// A field is quoted only when it holds a comma, a quote, CR or LF, and inner quotes are doubled:
// a"b becomes "a""b".
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool writeCsv(const QAbstractItemModel* model, TSafeFileWriter& file, const QList<int>& columns, QString* error)
{
    // The output starts with the byte order mark; fields are joined with commas and each line ends
    // in CR LF.
    QByteArray out("\xEF\xBB\xBF");
    QStringList fields;
    for (const int column : columns)
        fields << csvField(headerText(model, column));
    out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row) {
        fields.clear();
        for (const int column : columns)
            fields << csvField(cellText(cellOf(model, row, column)));
        out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
        // The buffer is written out each time it passes 1 MiB, so a large grid is never held
        // whole. The final Write covers the remainder, which may be empty, before Commit.
        if (out.size() > (1 << 20)) {
            if (!file.Write(out))
                return fail(error, file.ErrorString());
            out.clear();
        }
    }
    if (!file.Write(out) || !file.Commit())
        return fail(error, file.ErrorString());
    return true;
}

// A cell breaks lines at LF; a CR would be kept as a character.
QString excelText(QString text)
{
    // CR LF is replaced before a lone CR, so each pair becomes one line break, not two. The result
    // is then cut to Excel's cell limit.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.left(kMaxCellText);
}

lxw_datetime excelDateTime(const QDateTime& dt)
{
    lxw_datetime x{};
    x.year = dt.date().year();
    x.month = dt.date().month();
    x.day = dt.date().day();
    x.hour = dt.time().hour();
    x.min = dt.time().minute();
    // Milliseconds become a fraction of a second: second 12 with msec 345 gives 12.345.
    x.sec = dt.time().second() + dt.time().msec() / 1000.0;
    return x;
}

// Owns the workbook so that every early return closes it. Close returns the library's error and
// clears FBook, so the destructor does not close the workbook a second time.
class TWorkbook {
public:
    explicit TWorkbook(const QString& file)
        : FFile(QFile::encodeName(file))
        , FBook(workbook_new(FFile.constData()))
    {
    }
    ~TWorkbook()
    {
        if (FBook)
            workbook_close(FBook);  // an unfinished export: close without caring
    }
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;
    lxw_workbook* Book() const { return FBook; }
    lxw_error Close()
    {
        lxw_error e = workbook_close(FBook);
        FBook = nullptr;
        return e;
    }

private:
    QByteArray FFile;
    lxw_workbook* FBook;
};

// libxlsxwriter opens the file by name: it writes the writer's temporary file.
bool writeXlsx(const QAbstractItemModel* model, TSafeFileWriter& file, const QList<int>& columns, QString* error)
{
    const int rows = model->rowCount();
    // Row 0 holds the titles, so the data rows must stay one below the sheet limit.
    if (rows + 1 > kMaxSheetRows)
        return fail(error, QStringLiteral("行数 %1 超过了 Excel 工作表的上限。").arg(rows));
    TWorkbook book(file.HandOver());
    if (!book.Book())
        return fail(error, QStringLiteral("无法创建工作簿 ") + file.Target());
    lxw_worksheet* sheet = workbook_add_worksheet(book.Book(), nullptr);
    lxw_format* header = workbook_add_format(book.Book());
    format_set_bold(header);
    lxw_format* dateFormat = workbook_add_format(book.Book());
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format* dateTimeFormat = workbook_add_format(book.Book());
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");

    QList<int> widths;
    lxw_error e = LXW_NO_ERROR;
    // The shared e stops every loop at the first library error. That error is reported once, after
    // the loops.
    for (qsizetype c = 0; c < columns.size() && e == LXW_NO_ERROR; ++c) {
        const QString title = headerText(model, columns[c]).left(kMaxCellText);
        widths << displayWidth(title);
        e = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), title.toUtf8().constData(), header);
    }
    for (int row = 0; row < rows && e == LXW_NO_ERROR; ++row) {
        const auto r = static_cast<lxw_row_t>(row + 1);
        for (qsizetype c = 0; c < columns.size() && e == LXW_NO_ERROR; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            const TCell cell = cellOf(model, row, columns[c]);
            switch (cell.Kind) {
            case TCellKind::Empty:
                break;
            case TCellKind::Number:
                e = worksheet_write_number(sheet, r, col, cell.Number, nullptr);
                break;
            case TCellKind::Date:
            case TCellKind::DateTime: {
                const int year = cell.When.date().year();
                // Only years 1900 to 9999 become Excel dates; other years are written as their
                // text.
                if (year >= 1900 && year <= 9999) {
                    lxw_datetime dt = excelDateTime(cell.When);
                    e = worksheet_write_datetime(sheet, r, col, &dt,
                                                 cell.Kind == TCellKind::Date ? dateFormat : dateTimeFormat);
                } else {
                    e = worksheet_write_string(sheet, r, col, cellText(cell).toUtf8().constData(), nullptr);
                }
                break;
            }
            case TCellKind::Text:
                e = worksheet_write_string(sheet, r, col, excelText(cell.Text).toUtf8().constData(), nullptr);
                break;
            }
            if (row < 200)  // the first rows are enough to size the columns
                widths[c] = qMax(widths[c], displayWidth(cellText(cell)));
        }
    }
    if (e != LXW_NO_ERROR)
        return fail(error, QString::fromUtf8(lxw_strerror(e)));
    // Each width is the longest measured text plus two, kept within 8 to 60: a longest text of 3
    // gives 8, one of 70 gives 60.
    for (qsizetype c = 0; c < columns.size(); ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             qBound(8, widths[c] + 2, 60), nullptr);
    // The workbook is finished before Commit, so the target is replaced only by a complete file.
    e = book.Close();
    if (e != LXW_NO_ERROR)
        return fail(error, QString::fromUtf8(lxw_strerror(e)) + QStringLiteral(": ") + file.Target());
    if (!file.Commit())
        return fail(error, file.ErrorString());
    return true;
}

}  // namespace

bool ExportGridToExcel(const QAbstractItemModel* model, const QString& file, QString* error, const QList<int>& columns)
{
    if (!model)
        return fail(error, QStringLiteral("没有要导出的表格。"));
    if (file.isEmpty())
        return fail(error, QStringLiteral("没有文件名。"));
    // The target is checked (and its temporary file made) before any row is read.
    TSafeFileWriter writer(file);
    if (!writer.Open())
        return fail(error, writer.ErrorString());
    // An empty column list means every model column, in model order.
    QList<int> chosen = columns;
    if (chosen.isEmpty())
        for (int c = 0; c < model->columnCount(); ++c)
            chosen << c;
    // A model that hands its rows in chunks (TDataSetModel) gives them all first.
    while (const_cast<QAbstractItemModel*>(model)->canFetchMore(QModelIndex()))
        const_cast<QAbstractItemModel*>(model)->fetchMore(QModelIndex());
    // Only a ".csv" ending, in any case, gives CSV; every other name gets an xlsx workbook.
    if (file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return writeCsv(model, writer, chosen, error);
    return writeXlsx(model, writer, chosen, error);
}
