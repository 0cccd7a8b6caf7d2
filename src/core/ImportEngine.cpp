/*
 * Imports spreadsheet rows into the customer table and its detail tables as one transaction, and
 * can undo the last run; table index 0 is treated throughout as the customer table cm. Columns are
 * first mapped to table.field through MapHeaders or SetColumn, and Check validates formats,
 * lengths and the required name. Run then prepares per-run state in TPrepared and calls importRow
 * for each row. It recomputes scores of touched customers and stores the created ids in t_option,
 * where UndoLast finds them. importRow settles every value before writing and takes a failed row
 * back.
 */
#include "ImportEngine.h"

#include "CustomerCodes.h"
#include "DBClass.h"
#include "DataSetValues.h"
#include "DatabaseErrorText.h"
#include "IniFile.h"
#include "Log.h"
#include "MemberScore.h"
#include "Paths.h"
#include "QData.h"
#include "SheetReader.h"
#include "SqlText.h"
#include "TableInfo.h"
#include "TransactionGuard.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include <map>
#include <optional>
#include <set>

#include <sqlite3.h>

namespace {

// Holds the number of chunks. Chunk i, counted from 1, is stored under this name followed by i.
const QString kRunOption = QStringLiteral("LastImportRun");
constexpr int kOptionChunk = 1900;  // t_option.optvalue holds 2000 characters

// Used when the table infos list no tables. The constructor keeps only those that exist in the
// database.
const QStringList& defaultTables()
{
    static const QStringList tables{QStringLiteral("cm"), QStringLiteral("gm"), QStringLiteral("follow"),
                                    QStringLiteral("health"), QStringLiteral("t_familymember")};
    return tables;
}

QString cellText(const QVariantList& cells, int column)
{
    // Cells past the end of a short row read as empty text.
    return column < cells.size() ? TSheetReader::CellText(cells[column]).trimmed() : QString();
}

// "1-5,7,9-12": the ids of one table in ascending runs.
QString idRanges(QList<qint64> ids)
{
    // Works on its own sorted copy. Consecutive ids collapse into runs: 3,1,2,5 gives "1-3,5".
    std::sort(ids.begin(), ids.end());
    QStringList parts;
    for (int i = 0; i < ids.size();) {
        int j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1)
            ++j;
        parts << (i == j ? QString::number(ids[i]) : QStringLiteral("%1-%2").arg(ids[i]).arg(ids[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

// A statement prepared once for the run. On SQLite it is bound and stepped on its own
// handle: the driver's bookkeeping for each execution (copies of the bound values,
// the result's column record) costs about as much as the insert itself.
struct TStatement {
    QSqlQuery Query;
    sqlite3_stmt* Lite = nullptr;

    TStatement() = default;
    TStatement(TStatement&&) = default;
    TStatement& operator=(TStatement&&) = default;

    bool Prepare(const QSqlDatabase& db, const QString& sql, QString* error)
    {
        // A fresh query on every Prepare, which drops any earlier native handle.
        Query = QSqlQuery(db);
        Lite = nullptr;
        if (!Query.prepare(sql)) {
            *error = Query.lastError().text();
            return false;
        }
        const QSqlResult* result = Query.result();
        const QVariant handle = result ? result->handle() : QVariant();
        // The native handle is used only when the driver reports a sqlite3_stmt pointer. With any
        // other driver Lite stays null and Exec goes through QSqlQuery.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
            Lite = *static_cast<sqlite3_stmt* const*>(handle.constData());
        return true;
    }

    // Runs it with `binds`. `rows` (when given) receives the text of the first `columns`
    // columns of at most `maxRows` result rows; `id` the identity of an insert (by
    // "returning" when `returnsIdentity`, else the driver's last insert id).
    bool Exec(const QVariantList& binds, QString* error, bool returnsIdentity = false, qint64* id = nullptr,
              QList<QStringList>* rows = nullptr, int columns = 0, int maxRows = 0)
    {
        if (!Lite)
            return execQuery(binds, error, returnsIdentity, id, rows, columns, maxRows);
        // Clears what the previous execution left. SQLite parameter indexes are 1-based, hence i +
        // 1 below.
        sqlite3_reset(Lite);
        sqlite3_clear_bindings(Lite);
        int rc = SQLITE_OK;
        for (int i = 0; i < binds.size() && rc == SQLITE_OK; ++i) {
            const QVariant& v = binds[i];
            switch (v.typeId()) {
            case QMetaType::Double:
                rc = sqlite3_bind_double(Lite, i + 1, v.toDouble());
                break;
            case QMetaType::Int:
            case QMetaType::Bool:
                rc = sqlite3_bind_int(Lite, i + 1, v.toInt());
                break;
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(Lite, i + 1, v.toLongLong());
                break;
            // Text is bound without a copy straight from the QVariant's storage, which lives in
            // binds until the step ends. The byte length is size times two. A null QString binds
            // SQL NULL; an empty one binds empty text.
            case QMetaType::QString: {
                const QString* text = static_cast<const QString*>(v.constData());
                rc = text->isNull() ? sqlite3_bind_null(Lite, i + 1)
                                    : sqlite3_bind_text16(Lite, i + 1, text->utf16(), int(text->size() * sizeof(QChar)),
                                                          SQLITE_STATIC);
                break;
            }
            default:
                // Other types are converted into a temporary string, so SQLite is told to copy it.
                rc = v.isNull() ? sqlite3_bind_null(Lite, i + 1) : sqlite3_bind_text16(Lite, i + 1, v.toString().utf16(), -1, SQLITE_TRANSIENT);
            }
        }
        if (rc == SQLITE_OK) {
            // Steps until the statement stops returning rows. Rows past maxRows are stepped
            // through but not kept, so a successful run ends at SQLITE_DONE.
            while ((rc = sqlite3_step(Lite)) == SQLITE_ROW)
                if (rows && rows->size() < maxRows) {
                    QStringList row;
                    for (int c = 0; c < columns; ++c)
                        row << QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(Lite, c)),
                                                  sqlite3_column_bytes16(Lite, c) / 2);
                    *rows << row;
                }
        }
        // A failed bind or any step result other than DONE fails, with the text taken from the
        // connection. On this path the id is always the connection's last insert rowid, whatever
        // returnsIdentity says.
        const bool ok = rc == SQLITE_DONE;
        if (!ok)
            *error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(Lite)));
        else if (id)
            *id = sqlite3_last_insert_rowid(sqlite3_db_handle(Lite));
        // Reset and unbound at once, so the statement keeps no pointers into the caller's strings
        // between executions.
        sqlite3_reset(Lite);
        sqlite3_clear_bindings(Lite);
        return ok;
    }

private:
    bool execQuery(const QVariantList& binds, QString* error, bool returnsIdentity, qint64* id, QList<QStringList>* rows,
                   int columns, int maxRows)
    {
        for (int i = 0; i < binds.size(); ++i)
            Query.bindValue(i, binds[i]);
        if (!Query.exec()) {
            *error = Query.lastError().text();
            return false;
        }
        // With returning, the identity is column 0 of the first result row. That row is consumed
        // here, so it is not added to rows.
        if (id)
            *id = returnsIdentity ? (Query.next() ? Query.value(0).toLongLong() : 0) : Query.lastInsertId().toLongLong();
        // Reads every result row; those beyond maxRows are skipped.
        while (rows && Query.next())
            if (rows->size() < maxRows) {
                QStringList row;
                for (int c = 0; c < columns; ++c)
                    row << Query.value(c).toString();
                *rows << row;
            }
        // Frees the result so the same prepared query can execute again.
        Query.finish();
        return true;
    }
};

}  // namespace

struct TImportEngine::TPrepared {
    QSqlDatabase Db;
    bool FileMode = false;          // SQLite: temporary data kept in memory for the run
    bool ReturnsIdentity = false;   // an insert gives its identity back by "returning"
    std::map<QString, TStatement> Inserts;  // "table|col,col," → prepared insert
    // The duplicate look-up. It is prepared again only when the set of non-empty check fields
    // differs from DedupKey.
    TStatement Dedup;
    // The field list Dedup was prepared for, such as "cm_name,". It is empty when preparing
    // failed, which fails every row that needs the look-up until the key changes.
    QString DedupKey;
    QList<QList<qint64>> Created;  // the ids of each table
    QSet<QPair<QString, QString>> Scored;  // customers (area, code) given point-carrying rows
    TMemberScore* Scoring = nullptr;
    // The code of the last customer inserted in this run. Its numeric successor is proposed for
    // the next one.
    QString LastCode;
    QString NameCaption;  // the caption of cm_name, for the messages
    QString StaffName;    // the staff entry's part after "-"
    QList<int> DedupColumns;  // the columns of the checked cm fields, in their order
    QList<QSet<QString>> ColumnSets;  // the columns of each table
    QList<QHash<QString, int>> Lengths;  // the varchar lengths of each table's columns
    QList<bool> CarriesPoints;        // of each table
    QString BuyDateText, FollowDateText;  // the settings' dates shifted; empty: the time of the row
    int DateOffsetSeconds = 0;
    bool RowSavepoint = true;  // each row in a savepoint; else taken back by takeBack()
    QString Broken;            // set when the batch can no longer be committed
    // Reused by every row.
    QStringList Texts;
    // Per table, field and value pairs in the order first set. That order is also the column order
    // of the insert.
    QList<QList<QPair<QString, QVariant>>> Values;
    QVariantList Binds;
    QList<QStringList> Found;  // the duplicate look-up's rows
    QString Key;               // of the insert statement
    QList<QPair<int, qint64>> RowCreated;  // table index, id: written by the current row

    // The current time as stored, shifted by `offsetSeconds` (0 or DateOffsetSeconds);
    // taken again every half second instead of for every row.
    const QString& Now(int offsetSeconds)
    {
        // Formats at most every 500 ms, so rows written within that window share one timestamp.
        // Both texts are built together; any nonzero argument returns the copy shifted by
        // DateOffsetSeconds.
        if (!Clock.isValid() || Clock.elapsed() >= 500) {
            const QDateTime now = QDateTime::currentDateTime();
            NowText = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            NowShiftedText = now.addSecs(DateOffsetSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            Clock.start();
        }
        return offsetSeconds == 0 ? NowText : NowShiftedText;
    }

private:
    QElapsedTimer Clock;
    QString NowText, NowShiftedText;
};

TImportEngine::~TImportEngine() = default;

// Creates its own TTableInfos only when the data module has none. FInfos points to whichever
// exists, and is null without data.
TImportEngine::TImportEngine(TQData* data)
    : FData(data)
{
    if (data && !data->TableInfos())
        FOwnInfos = std::make_unique<TTableInfos>(data);
    FInfos = FOwnInfos ? FOwnInfos.get() : data ? data->TableInfos() : nullptr;
    TTableInfos* infos = FInfos;
    // The order here fixes the table indexes used everywhere else. Tables that do not exist are
    // skipped, so an index depends on which tables are present.
    const QStringList names = infos && !infos->FTables.isEmpty() ? infos->FTables : defaultTables();
    for (const QString& name : names) {
        const QString table = name.toLower();
        if (!data || !data->TableExists(table))
            continue;
        TTableInfo* info = infos ? infos->GetTableInfo(table) : nullptr;
        FTables << table;
        FTableCaptions << (info && !info->FDisplayName.isEmpty() ? info->FDisplayName : table);
        FTableColumns << data->TableColumns(table);
        // The identity column, lower-cased. It is empty when the table has none, which makes Run
        // use a savepoint for every row.
        FIdentities << (info ? info->FAutoIncField.toLower() : QString());
    }
}

QString TImportEngine::TableCaption(int table) const
{
    return table >= 0 && table < FTableCaptions.size() ? FTableCaptions[table] : QString();
}

// Stores and logs the text. It always returns false, so callers can write return fail(...).
bool TImportEngine::fail(const QString& text)
{
    FError = text;
    WriteLog(QStringLiteral("TImportEngine: ") + text);
    return false;
}

bool TImportEngine::SetColumn(int column, const QString& tableDotField)
{
    // A negative column is refused without touching the mapping.
    if (column < 0)
        return false;
    // Pads the list with unmapped entries so any column index can be set.
    while (FColumns.size() <= column)
        FColumns << TColumn();
    TColumn c;
    const int dot = tableDotField.indexOf(QLatin1Char('.'));
    // An empty entry clears the column and counts as success. Text without a dot clears it and
    // fails.
    if (tableDotField.trimmed().isEmpty() || dot < 0) {
        FColumns[column] = c;
        return tableDotField.trimmed().isEmpty();
    }
    const int table = FTables.indexOf(tableDotField.left(dot).trimmed().toLower());
    const QString field = tableDotField.mid(dot + 1).trimmed().toLower();
    // An unknown table or field also clears the column, so a failed call never leaves an earlier
    // mapping in place.
    if (table < 0 || !FTableColumns[table].contains(field)) {
        FColumns[column] = c;
        return false;
    }
    TTableInfo* info = FInfos ? FInfos->GetTableInfo(FTables[table]) : nullptr;
    c.Mapped = true;
    c.Table = table;
    c.Field = field;
    c.Caption = info ? info->Caption(field) : QString();
    if (c.Caption.isEmpty())
        c.Caption = field;
    const QString type = info ? info->DataType(field) : QString();
    const TDataType kind = info ? info->ColumnKind(field) : TDataType::dtString;
    // Date takes precedence: a declared date type or the table info's own test makes KindDate.
    // Otherwise numeric types make KindNumber, and anything else keeps the TColumn default.
    if (type == QLatin1String("date") || type == QLatin1String("datetime") || (info && info->IsDateTimeColumn(field))
        || kind == TDataType::dtDateTime)
        c.Kind = KindDate;
    else if (type == QLatin1String("int") || type == QLatin1String("numeric") || kind == TDataType::dtInteger
             || kind == TDataType::dtNumeric)
        c.Kind = KindNumber;
    // For example "客户 姓名". It names the column in every message about it.
    c.Header = TableCaption(table) + QLatin1Char(' ') + c.Caption;
    FColumns[column] = c;
    return true;
}

void TImportEngine::MapHeaders(const QStringList& headers)
{
    FColumns.clear();
    for (int c = 0; c < headers.size(); ++c) {
        const QString h = headers[c].trimmed();
        // A header with a dot is taken as an explicit table.field; an empty header clears the
        // column.
        if (h.isEmpty() || h.contains(QLatin1Char('.'))) {
            SetColumn(c, h);
            continue;
        }
        SetColumn(c, QString());
        // A plain header goes to the first table whose column name matches it case-insensitively,
        // or whose caption matches exactly, and whose field no earlier column has taken. So two
        // equal headers map to the first and then the next table having that field.
        for (int t = 0; t < FTables.size(); ++t) {
            QString field;
            if (FTableColumns[t].contains(h.toLower())) {
                field = h.toLower();
            } else if (TTableInfo* info = FInfos ? FInfos->GetTableInfo(FTables[t]) : nullptr) {
                for (const QString& col : FTableColumns[t])
                    if (info->Caption(col) == h) {
                        field = col;
                        break;
                    }
            }
            if (field.isEmpty())
                continue;
            bool taken = false;
            for (int e = 0; e < c; ++e)
                taken = taken || (FColumns[e].Mapped && FColumns[e].Table == t && FColumns[e].Field == field);
            if (!taken) {
                SetColumn(c, FTables[t] + QLatin1Char('.') + field);
                break;
            }
        }
    }
}

QString TImportEngine::MappingText() const
{
    QStringList entries;
    for (const TColumn& c : FColumns)
        entries << (c.Mapped ? FTables[c.Table] + QLatin1Char('.') + c.Field : QString());
    return entries.join(QLatin1Char(','));
}

QStringList TImportEngine::HeadersWithRemembered(const QStringList& headers, const QString& remembered)
{
    const QStringList entries = remembered.split(QLatin1Char(','));
    // The remembered mapping replaces the headers only when it has exactly one entry per header.
    return !remembered.isEmpty() && entries.size() == headers.size() ? entries : headers;
}

QString TImportEngine::RememberedMapping()
{
    return TIniFile(Paths::IniFile()).ReadString(QStringLiteral("SETUP"), QStringLiteral("IMPORTFIELD"));
}

void TImportEngine::RememberMapping(const QString& text)
{
    TIniFile(Paths::IniFile()).WriteString(QStringLiteral("SETUP"), QStringLiteral("IMPORTFIELD"), text);
}

QVariant TImportEngine::convert(const TColumn& column, const QString& text, bool* ok) const
{
    *ok = true;
    // A number becomes a double; text that does not parse sets ok to false.
    if (column.Kind == KindNumber)
        return text.toDouble(ok);
    if (column.Kind == KindDate) {
        // the common "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss" without the format parser
        const auto number = [&text](int from, int length) {
            int value = 0;
            for (int i = from; i < from + length; ++i) {
                const QChar ch = text[i];
                if (!ch.isDigit())
                    return -1;
                value = value * 10 + ch.digitValue();
            }
            return value;
        };
        // Fast path: text already in the stored form is returned unchanged once its digits form a
        // valid date, and a valid time for the 19-character form.
        if ((text.size() == 10 || text.size() == 19) && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-')) {
            // number gives -1 for a non-digit, which makes the date invalid and sends the text on
            // to the parsers below.
            const QDate d(number(0, 4), number(5, 2), number(8, 2));
            if (d.isValid() && text.size() == 10)
                return text;
            if (d.isValid() && text[10] == QLatin1Char(' ') && text[13] == QLatin1Char(':') && text[16] == QLatin1Char(':')
                && QTime::isValid(number(11, 2), number(14, 2), number(17, 2)))
                return text;
        }
        // Date-times are normalised to yyyy-MM-dd HH:mm:ss. A text in the form yyyy/M/d H:mm comes
        // back zero-padded, with 00 seconds.
        for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy/M/d H:mm:ss", "yyyy/M/d H:mm"}) {
            const QDateTime dt = QDateTime::fromString(text, QLatin1String(format));
            if (dt.isValid())
                return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        // Plain dates become yyyy-MM-dd. Text matching none of the formats fails the cell.
        for (const char* format : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"}) {
            const QDate d = QDate::fromString(text, QLatin1String(format));
            if (d.isValid())
                return d.toString(QStringLiteral("yyyy-MM-dd"));
        }
        *ok = false;
        return QVariant();
    }
    // Other kinds keep the trimmed text.
    return text;
}

int TImportEngine::columnLength(const TColumn& column) const
{
    // A shared column's text is joined with others: checked when its row is put together.
    if (!FData || !column.Mapped || column.Shared || column.Table < 0 || column.Table >= FTables.size())
        return 0;
    return FData->GetColumnLength(FTables[column.Table], column.Field);
}

bool TImportEngine::Check(const QList<QVariantList>& rows, int startRow, QString* message, int* row,
                          int* column) const
{
    auto stop = [&](const QString& text, int r, int c) {
        if (message)
            *message = text;
        if (row)
            *row = r;
        if (column)
            *column = c;
        return false;
    };
    // Every sheet column must be mapped. The first unmapped one is reported at row 1.
    for (int c = 0; c < FColumns.size(); ++c)
        if (!FColumns[c].Mapped)
            return stop(QStringLiteral("第%1列没有设定对应的字段。请选择字段或者清空字段。").arg(c + 1), 1, c + 1);
    int nameColumn = -1;
    bool anyCm = false;
    for (int c = 0; c < FColumns.size(); ++c) {
        anyCm = anyCm || FColumns[c].Table == 0;
        if (FColumns[c].Table == 0 && FColumns[c].Field == QLatin1String("cm_name") && nameColumn < 0)
            nameColumn = c;
    }
    // Any customer-table column requires a cm_name column as well; the failure is reported at row
    // 2, column 1.
    if (anyCm && nameColumn < 0) {
        QString caption = QStringLiteral("cm_name");
        if (TTableInfo* info = FInfos ? FInfos->GetTableInfo(QStringLiteral("cm")) : nullptr)
            if (!info->Caption(caption).isEmpty())
                caption = info->Caption(caption);
        return stop(QStringLiteral("必须定义 %1 表中的 %2 字段！").arg(TableCaption(0), caption), 2, 1);
    }
    // Row 0 is the header row. StartRow is 1-based and counts the header, so StartRow 1 and 2 both
    // begin at the first data row.
    for (int r = qMax(1, startRow - 1); r < rows.size(); ++r) {
        const QVariantList& cells = rows[r];
        bool cmValue = false;
        for (int c = 0; c < FColumns.size(); ++c) {
            const QString text = cellText(cells, c);
            if (text.isEmpty())
                continue;
            cmValue = cmValue || FColumns[c].Table == 0;
            bool ok = true;
            const QVariant value = convert(FColumns[c], text, &ok);
            if (!ok)
                return stop(QStringLiteral("第%1行 %2 的数据格式不正确！").arg(r + 1).arg(FColumns[c].Header), r + 1, c + 1);
            // Shared columns report length 0 here; their joined text is checked in importRow.
            const QString tooLong = TDataSetValues::LengthRefusal(value, columnLength(FColumns[c]), FColumns[c].Header);
            if (!tooLong.isEmpty())
                return stop(QStringLiteral("第%1行 ").arg(r + 1) + tooLong, r + 1, c + 1);
        }
        // A row with any customer value needs the name. A row with only detail values passes this
        // check.
        if (cmValue && cellText(cells, nameColumn).isEmpty())
            return stop(QStringLiteral("第%1行的 %2 不能为空，因为该行已经录入了部分的 %3。")
                            .arg(r + 1)
                            .arg(FColumns[nameColumn].Header, TableCaption(0)),
                        r + 1, nameColumn + 1);
    }
    return true;
}

QString TImportEngine::SameFieldWarning() const
{
    QStringList lines;
    QList<bool> done(FColumns.size(), false);
    // Each field's columns are grouped once. Columns 2 and 5 on one field give a line starting
    // "第2列、第5列".
    for (int i = 0; i < FColumns.size(); ++i) {
        if (done[i] || !FColumns[i].Mapped)
            continue;
        QString line = QStringLiteral("第%1列").arg(i + 1);
        bool same = false;
        for (int j = i + 1; j < FColumns.size(); ++j)
            if (FColumns[j].Mapped && FColumns[j].Table == FColumns[i].Table && FColumns[j].Field == FColumns[i].Field) {
                line += QStringLiteral("、第%1列").arg(j + 1);
                done[j] = same = true;
            }
        if (same)
            lines << line + QStringLiteral("选择了相同的字段：") + FColumns[i].Header;
    }
    // Empty when no field is mapped twice, so the caller can skip asking.
    return lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n确定吗？");
}

QString TImportEngine::ProgressText(int done, int total, const TResult& result)
{
    return QStringLiteral("正在导入...%1/%2\r\n%3 条成功 %4 条失败 %5 条重复 ")
        .arg(done)
        .arg(total)
        .arg(result.Successes)
        .arg(result.Failures)
        .arg(result.Duplicates);
}

bool TImportEngine::Run(const QList<QVariantList>& rows, const TSettings& settings, TResult* result,
                        const std::function<bool(int, int, const TResult&)>& progress)
{
    FError.clear();
    TResult local;
    TResult& res = result ? *result : local;
    res = TResult();
    if (!FData || !FData->Connected())
        return fail(QStringLiteral("没有连接数据库。"));
    // Every run is recorded for its undo: a user whose role may not write the record
    // (a server that enforces each user's rights) is refused before the first row.
    if (!FData->Dialect()->MayWriteTable(FData->adocMain(), QStringLiteral("t_option"))) {
        WriteLog(QStringLiteral("TImportEngine.Run: 当前用户不能写入 t_option，无法记录本次导入。"));
        return fail(DatabaseErrorText::NoRight);
    }
    // Marks every column whose table.field is mapped by another column too. It is recomputed on
    // each run, so mapping changes since the last run count.
    for (int i = 0; i < FColumns.size(); ++i) {
        FColumns[i].Shared = false;
        for (int j = 0; j < FColumns.size(); ++j)
            if (i != j && FColumns[i].Mapped && FColumns[j].Mapped && FColumns[i].Table == FColumns[j].Table
                && FColumns[i].Field == FColumns[j].Field)
                FColumns[i].Shared = true;
    }
    TPrepared prepared;
    TMemberScore scoring(FData);
    prepared.Scoring = &scoring;
    prepared.Db = FData->adocMain();
    TTableInfo* cmInfo = FInfos ? FInfos->GetTableInfo(QStringLiteral("cm")) : nullptr;
    prepared.NameCaption = cmInfo && !cmInfo->Caption(QStringLiteral("cm_name")).isEmpty()
                               ? cmInfo->Caption(QStringLiteral("cm_name"))
                               : QStringLiteral("cm_name");
    prepared.FileMode = FData->Dialect()->IsFileMode();
    prepared.ReturnsIdentity = TDBClass::InsertReturnsIdentity(prepared.Db);
    // The part after the first "-": "001-abc" gives "abc". It is the default staff name for new
    // rows.
    prepared.StaffName = settings.StaffEntry.section(QLatin1Char('-'), 1);
    // Check fields are matched only against customer-table columns, the first mapped column
    // winning. A field no column maps is ignored.
    for (const QString& field : settings.DedupFields)
        for (int c = 0; c < FColumns.size(); ++c)
            if (FColumns[c].Mapped && FColumns[c].Table == 0 && FColumns[c].Field == field.toLower()) {
                prepared.DedupColumns << c;
                break;
            }
    bool identities = true;
    for (int t = 0; t < FTables.size(); ++t) {
        prepared.ColumnSets << QSet<QString>(FTableColumns[t].cbegin(), FTableColumns[t].cend());
        QHash<QString, int> lengths;
        for (const QString& column : std::as_const(FTableColumns[t]))
            if (const int length = FData->GetColumnLength(FTables[t], column); length > 0)
                lengths.insert(column, length);
        prepared.Lengths << lengths;
        prepared.CarriesPoints << scoring.CarriesPoints(FTables[t]);
        // identities stays true only when every table has an identity column.
        identities = identities && !FIdentities[t].isEmpty();
    }
    prepared.Values.resize(FTables.size());
    prepared.Created.resize(FTables.size());
    // A failed row is deleted by its ids only when every table has an identity and a failed
    // statement keeps the transaction usable. In every other case each row gets its own savepoint.
    prepared.RowSavepoint = !identities || !TTransactionGuard::StatementFailureKeepsTransaction(prepared.Db);
    prepared.DateOffsetSeconds = settings.DateOffsetSeconds;
    const auto shifted = [&settings](const QDateTime& d) {
        return d.isValid() ? d.addSecs(settings.DateOffsetSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    };
    prepared.BuyDateText = shifted(settings.BuyDate);
    prepared.FollowDateText = shifted(settings.FollowDate);

    // The code prefix of the new customers is the staff entry's part before "-".
    const QString savedPrefix = FData->CodePrefix;
    const QString prefix = settings.StaffEntry.section(QLatin1Char('-'), 0, 0).trimmed();
    // Only a three-character prefix is used; anything else gives "001". The saved prefix is put
    // back on both exits below.
    FData->CodePrefix = prefix.size() == 3 ? prefix : QStringLiteral("001");

    // For the run SQLite keeps temporary data in memory (a row's savepoint, and each
    // statement inside the batch, copies the pages it changes to a sub-journal, a
    // temporary file otherwise) and a bigger page cache: the customers' dozen indexes
    // are written all over, and with the default cache most of their pages are read
    // back from the file for every row. Both are set back afterwards.
    QList<QPair<QString, int>> savedPragmas;
    // Only for the file database, and only when no transaction is open on the connection. Each
    // setting's current value must read as a number before it is changed, so only settings
    // actually changed are restored.
    if (prepared.FileMode && TTransactionGuard::Depth(prepared.Db) == 0) {
        QSqlQuery pragma(prepared.Db);
        for (const auto& [name, value] : {qMakePair(QStringLiteral("temp_store"), QStringLiteral("MEMORY")),
                                          qMakePair(QStringLiteral("cache_size"), QStringLiteral("-131072"))}) {
            bool numeric = false;
            if (pragma.exec(QStringLiteral("PRAGMA ") + name) && pragma.next()) {
                const int before = pragma.value(0).toInt(&numeric);
                pragma.finish();
                if (numeric && pragma.exec(QStringLiteral("PRAGMA %1 = %2").arg(name, value)))
                    savedPragmas << qMakePair(name, before);
            }
        }
    }
    // Starts at the same row as Check. total is the count the progress callback reports against.
    const int first = qMax(1, settings.StartRow - 1);
    const int total = qMax(0, int(rows.size()) - first);
    bool ok = true;
    {
        TTransactionGuard batch(prepared.Db);
        if (!batch.Begun()) {
            FData->CodePrefix = savedPrefix;
            return fail(batch.LastError());
        }
        for (int r = first; r < rows.size(); ++r) {
            // r + 1 is the row number shown in messages.
            const int state = importRow(rows[r], r + 1, settings, prepared, &res.Messages);
            // A broken batch stops before the row that broke it is counted.
            if (!prepared.Broken.isEmpty())
                break;
            res.RowResults << state;
            // Empty rows get a RowResults entry but no count.
            if (state != RowEmpty)
                (state == RowSuccess ? res.Successes : state == RowDuplicate ? res.Duplicates : res.Failures)++;
            // A callback returning false cancels the loop. The rows already written are still
            // scored, recorded and committed below.
            if (progress && !progress(r - first + 1, total, res)) {
                res.Cancelled = true;
                break;
            }
        }
        // A row that could not be taken back spoils the batch: nothing of it is kept.
        if (!prepared.Broken.isEmpty()) {
            ok = false;
            // With ok false, the scoring and the record below are skipped.
            batch.Rollback();
        }
        // Totals, points and levels of the customers given sales lines or other
        // point-carrying rows, as a save in the record editor would leave them.
        ok = ok && recomputeScored(scoring, prepared.Scored, settings.Region);
        // The record of a run that created something replaces the one before; a run
        // that created nothing leaves the earlier one to be undone.
        QStringList parts;
        std::map<QString, QList<qint64>> createdByName;
        for (int t = 0; t < FTables.size(); ++t)
            if (!prepared.Created[t].isEmpty())
                createdByName[FTables[t]] = prepared.Created[t];
        for (const auto& [table, ids] : createdByName)
            parts << table + QLatin1Char(':') + idRanges(ids);
        const QString record = parts.join(QLatin1Char(';'));
        // Ceiling division: a 4000-character record gives 3 chunks of at most 1900 characters.
        const int chunks = int((record.size() + kOptionChunk - 1) / kOptionChunk);
        // The count is written first, then each slice under its numbered name, all inside the
        // batch so they commit together with the rows.
        if (ok && chunks > 0)
            ok = FData->SetOption(kRunOption, QString::number(chunks));
        for (int i = 0; ok && i < chunks; ++i)
            ok = FData->SetOption(kRunOption + QString::number(i + 1), record.mid(i * kOptionChunk, kOptionChunk));
        if (ok && !batch.Commit())
            ok = false;
        // The first error wins: a fail() from scoring has already set FError.
        if (!ok && FError.isEmpty())
            FError = !prepared.Broken.isEmpty()    ? prepared.Broken
                     : batch.LastError().isEmpty() ? QStringLiteral("无法记录本次导入。")
                                                   : batch.LastError();
    }
    FData->CodePrefix = savedPrefix;
    prepared.Inserts.clear();
    prepared.Dedup = TStatement();
    if (!savedPragmas.isEmpty()) {
        QSqlQuery pragma(prepared.Db);
        for (const auto& [name, value] : savedPragmas)
            pragma.exec(QStringLiteral("PRAGMA %1 = %2").arg(name).arg(value));
    }
    if (!ok) {
        WriteLog(QStringLiteral("TImportEngine.Run: ") + FError);
        // A failed run reports no successes.
        res.Successes = 0;
    }
    return ok;
}

bool TImportEngine::recomputeScored(TMemberScore& scoring, const QSet<QPair<QString, QString>>& customers,
                                    const QString& region)
{
    // Many new customers of the target region: one pass over its subtree costs less
    // than one statement per customer. Customers elsewhere (appended to) one by one.
    constexpr std::size_t kRegionPass = 200;
    std::size_t inRegion = 0;
    for (const auto& customer : customers)
        inRegion += customer.first == region ? 1 : 0;
    const bool regionPass = inRegion > kRegionPass;
    if (regionPass && !scoring.RecomputeByInstallation(region))
        return fail(QStringLiteral("无法重新统计积分：") + scoring.LastError());
    for (const auto& [area, id] : customers) {
        if (regionPass && area == region)
            continue;
        if (!scoring.RecomputeByInstallation(area, id))
            return fail(QStringLiteral("无法重新统计积分：") + scoring.LastError());
    }
    return true;
}

// Returns RowEmpty, RowSuccess, RowDuplicate or RowFailure; each failure adds one message line.
// The work lists in prepared are cleared and reused rather than rebuilt for each row.
int TImportEngine::importRow(const QVariantList& cells, int gridRow, const TSettings& settings, TPrepared& prepared,
                             QStringList* messages)
{
    // The trimmed text of each column, taken once.
    QStringList& texts = prepared.Texts;
    texts.clear();
    bool anyValue = false;
    for (int c = 0; c < FColumns.size(); ++c) {
        texts << cellText(cells, c);
        anyValue = anyValue || (FColumns[c].Mapped && !texts[c].isEmpty());
    }
    // A row whose text is only in unmapped columns counts as empty.
    if (!anyValue)
        return RowEmpty;
    // 1. Duplicates: the checked fields whose cm column has a value.
    QString matchRegion, matchCode;
    // Duplicates are looked up only in skip and append modes.
    if (settings.Mode == ModeSkip || settings.Mode == ModeAppend) {
        QString key;
        QVariantList dedupValues;
        // Only check fields with a value take part. The key lists them in DedupColumns order, so
        // it can differ from row to row and the look-up is prepared again when it does.
        for (int c : prepared.DedupColumns)
            if (!texts[c].isEmpty()) {
                key += FColumns[c].Field + QLatin1Char(',');
                dedupValues << texts[c];
            }
        if (!dedupValues.isEmpty()) {
            QString error;
            if (prepared.DedupKey != key) {
                QString sql = QStringLiteral("select cm_areaname, cm_id from cm where 1>0");
                for (const QString& f : key.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    sql += QStringLiteral(" and ") + f + QStringLiteral("=?");
                // Two rows are enough to tell no match, one match, or several.
                prepared.DedupKey = prepared.Dedup.Prepare(prepared.Db, sql + QStringLiteral(" limit 2"), &error) ? key : QString();
            }
            QList<QStringList>& found = prepared.Found;
            found.clear();
            if (prepared.DedupKey.isEmpty() || !prepared.Dedup.Exec(dedupValues, &error, false, nullptr, &found, 2, 2)) {
                *messages << QStringLiteral("第%1行的 %2 数据不正确:%3").arg(gridRow).arg(TableCaption(0), error);
                return RowFailure;
            }
            if (!found.isEmpty()) {
                matchRegion = found[0].value(0);
                matchCode = found[0].value(1);
            }
            // Two or more matches always make a duplicate. One match is a duplicate in skip mode,
            // and in append mode it is the customer to append to.
            if (found.size() > 1 || (found.size() == 1 && settings.Mode == ModeSkip))
                return RowDuplicate;
        }
    }
    // True only when exactly one existing customer matched in append mode.
    const bool append = !matchCode.isEmpty();

    // 2./3. The values of each table.
    QList<QList<QPair<QString, QVariant>>>& values = prepared.Values;
    for (auto& list : values)
        list.clear();
    auto setValue = [&values](int table, const QString& field, const QVariant& value) {
        for (auto& pair : values[table])
            if (pair.first == field) {
                pair.second = value;
                return;
            }
        values[table] << qMakePair(field, value);
    };
    auto valueOf = [&values](int table, const QString& field) {
        for (const auto& pair : values[table])
            if (pair.first == field)
                return pair.second;
        return QVariant();
    };
    for (int c = 0; c < FColumns.size(); ++c) {
        const TColumn& col = FColumns[c];
        const QString& text = texts[c];
        if (!col.Mapped || text.isEmpty())
            continue;
        bool ok = true;
        QVariant value = convert(col, text, &ok);
        if (!ok) {
            *messages << QStringLiteral("第%1行 %2 的数据格式不正确！").arg(gridRow).arg(col.Header);
            return RowFailure;
        }
        // Several columns on one text field are joined as "Header:text" lines in column order. For
        // other kinds the later column overwrites the earlier.
        if (col.Shared && col.Kind == KindText) {
            const QString before = valueOf(col.Table, col.Field).toString();
            const QString part = col.Header + QLatin1Char(':') + text;
            value = before.isEmpty() ? part : before + QStringLiteral("\r\n") + part;
        }
        setValue(col.Table, col.Field, value);
    }
    // An appended row never changes the existing customer: its customer-table values are dropped
    // and only detail rows are written.
    if (append)
        values[0].clear();

    const QString& staffName = prepared.StaffName;
    const QString region = append ? matchRegion : settings.Region;
    auto dated = [&prepared](const QString& fixed) {
        return fixed.isEmpty() ? prepared.Now(prepared.DateOffsetSeconds) : fixed;
    };
    auto setDefault = [&](int t, const QString& field, const QVariant& value) {
        if (valueOf(t, field).toString().isEmpty() && !value.toString().isEmpty())
            setValue(t, field, value);
    };
    auto failRow = [&](int t, const QString& error) {
        *messages << QStringLiteral("第%1行的 %2 数据不正确:%3").arg(gridRow).arg(TableCaption(t), error);
        return RowFailure;
    };

    // 4. Every value, default and required field of every table is settled before the
    // first write, so a faulty row nearly always fails without having written anything.
    const QString& nameCaption = prepared.NameCaption;
    // A new customer needs some customer-table value. A row with only detail values and no match
    // fails just below.
    const bool newCustomer = !append && !values[0].isEmpty();
    if (newCustomer) {
        // The region always comes from the settings, overriding the sheet. The setDefault calls
        // below fill only empty fields.
        setValue(0, QStringLiteral("cm_areaname"), settings.Region);
        setDefault(0, QStringLiteral("cm_area"), settings.AreaText);
        setDefault(0, QStringLiteral("cm_zgname"), staffName);
        setDefault(0, QStringLiteral("input_emp"), staffName);
        setDefault(0, QStringLiteral("cm_input_d"), prepared.Now(0));
        setValue(0, QStringLiteral("fdelete"), 0);
        if (valueOf(0, QStringLiteral("cm_name")).toString().isEmpty())
            return failRow(0, nameCaption + QStringLiteral("不能为空！"));
    } else if (!append) {
        // detail values without a customer: nothing to attach them to
        return failRow(0, nameCaption + QStringLiteral("不能为空！"));
    }
    for (int t = 1; t < FTables.size(); ++t) {
        if (values[t].isEmpty())
            continue;
        const QString& table = FTables[t];
        setValue(t, QStringLiteral("fcm_areaname"), region);
        // matchCode is empty for a new customer until the customer insert gives its code; the
        // write loop sets it again.
        setValue(t, QStringLiteral("fcm_id"), matchCode);  // a new customer's code once it is written
        QList<QPair<QString, QString>> required;  // field, caption of its default
        if (table == QLatin1String("gm")) {
            setDefault(t, QStringLiteral("fzgname"), settings.BuyPlace.isEmpty() ? settings.AreaText : settings.BuyPlace);
            setDefault(t, QStringLiteral("fboug1"), settings.Product);
            setDefault(t, QStringLiteral("fdate"), dated(prepared.BuyDateText));
            required = {{QStringLiteral("fzgname"), QStringLiteral("购买地点")},
                        {QStringLiteral("fboug1"), QStringLiteral("购买产品")},
                        {QStringLiteral("fdate"), QStringLiteral("购买日期")}};
        } else if (table == QLatin1String("follow")) {
            setDefault(t, QStringLiteral("fbdate"), dated(prepared.FollowDateText));
            setDefault(t, QStringLiteral("fempname"), settings.Follower.isEmpty() ? staffName : settings.Follower);
            required = {{QStringLiteral("fbdate"), QStringLiteral("跟踪日期")},
                        {QStringLiteral("fempname"), QStringLiteral("跟踪人")}};
        } else if (table == QLatin1String("health")) {
            setDefault(t, QStringLiteral("fdate"), dated(prepared.BuyDateText));
            setDefault(t, QStringLiteral("femp"), settings.Seller.isEmpty() ? staffName : settings.Seller);
            required = {{QStringLiteral("fdate"), QStringLiteral("购买日期")},
                        {QStringLiteral("femp"), QStringLiteral("营业员")}};
        } else if (table == QLatin1String("t_familymember")) {
            TTableInfo* info = FInfos ? FInfos->GetTableInfo(table) : nullptr;
            const QString caption = info ? info->Caption(QStringLiteral("fname")) : QString();
            required = {{QStringLiteral("fname"), caption.isEmpty() ? QStringLiteral("fname") : caption}};
        }
        // A required field counts only when the table really has that column.
        for (const auto& [field, caption] : required)
            if (prepared.ColumnSets[t].contains(field) && valueOf(t, field).toString().isEmpty())
                return failRow(t, caption + QStringLiteral("不能为空！"));
    }

    // Every value fits its column: SQLite would keep a longer one, which no server
    // database would take later.
    for (int t = 0; t < FTables.size(); ++t)
        for (const auto& [field, value] : std::as_const(values[t])) {
            // Fields without a stored length, and fields the table lacks, are not checked.
            const int length = prepared.Lengths[t].value(field);
            if (length <= 0 || !prepared.ColumnSets[t].contains(field)
                || TDataSetValues::LengthRefusal(value, length, QString()).isEmpty())
                continue;
            TTableInfo* info = FInfos ? FInfos->GetTableInfo(FTables[t]) : nullptr;
            const QString caption = info && !info->Caption(field).isEmpty() ? info->Caption(field) : field;
            // Asked again with the caption, so the message names the field.
            return failRow(t, TDataSetValues::LengthRefusal(value, length, caption));
        }

    // 5. The writes. Where a refused statement leaves the batch usable and every table
    // has an identity (SQLite), a row that fails after its first write is taken back by
    // deleting what it wrote, by the ids it got; elsewhere each row is a savepoint.
    std::optional<TTransactionGuard> rowGuard;
    // Begun before the first write so everything the row writes can go back in one step.
    if (prepared.RowSavepoint) {
        rowGuard.emplace(prepared.Db);
        if (!rowGuard->Begun())
            return failRow(0, rowGuard->LastError());
    }
    QList<QPair<int, qint64>>& created = prepared.RowCreated;
    created.clear();

    // The key is the table plus the fields it has columns for, such as
    // "gm|fcm_areaname,fcm_id,fdate,". Rows with the same field set reuse one prepared insert.
    // Fields the table lacks are left out of both the key and the binds.
    auto insert = [&](int t, QString* error) -> bool {
        QString& key = prepared.Key;
        key.clear();
        key += FTables[t] + QLatin1Char('|');
        QVariantList& binds = prepared.Binds;
        binds.clear();
        for (const auto& pair : values[t]) {
            if (!prepared.ColumnSets[t].contains(pair.first))
                continue;
            key += pair.first + QLatin1Char(',');
            binds << pair.second;
        }
        auto it = prepared.Inserts.find(key);
        if (it == prepared.Inserts.end()) {
            QStringList cols = key.section(QLatin1Char('|'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
            QString sql = QStringLiteral("insert into ") + FTables[t] + QStringLiteral(" (") + cols.join(QLatin1Char(','))
                          + QStringLiteral(") values (") + QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))
                          + QLatin1Char(')');
            if (prepared.ReturnsIdentity && !FIdentities[t].isEmpty())
                sql += QStringLiteral(" returning ") + FIdentities[t];
            TStatement statement;
            if (!statement.Prepare(prepared.Db, sql, error))
                return false;
            it = prepared.Inserts.emplace(key, std::move(statement)).first;
        }
        qint64 id = 0;
        if (!it->second.Exec(binds, error, prepared.ReturnsIdentity && !FIdentities[t].isEmpty(), &id))
            return false;
        // Only positive ids are recorded, for the take-back and for the run's record.
        if (id > 0)
            created << qMakePair(t, id);
        return true;
    };
    // Undoes what the row wrote, by its savepoint or else by takeBack, before the row's message is
    // added.
    auto failWritten = [&](int t, const QString& error) {
        if (rowGuard)
            rowGuard->Rollback();
        else
            takeBack(prepared);
        return failRow(t, error);
    };

    QString code = matchCode;
    // cm first (it gives the code the detail rows need), then the detail tables.
    if (newCustomer) {
        // The next code after the last one of this run is tried first; a taken code
        // makes the one path for customer codes look up the next free one.
        QString proposal;
        // The proposal keeps the width and the leading zeros: "00041" proposes "00042". A
        // non-numeric last code proposes nothing.
        if (!prepared.LastCode.isEmpty()) {
            bool numeric = false;
            const qint64 n = prepared.LastCode.toLongLong(&numeric);
            if (numeric)
                proposal = QStringLiteral("%1").arg(n + 1, prepared.LastCode.size(), 10, QLatin1Char('0'));
        }
        QString error;
        // Each candidate code is set as cm_id and the insert is tried. The call returns the code
        // that succeeded, or empty on failure.
        code = FData->CustomerCodes()->InsertWithNewCode(
            settings.Region, proposal,
            [&](const QString& c) {
                setValue(0, QStringLiteral("cm_id"), c);
                return insert(0, &error);
            },
            true);
        if (code.isEmpty())
            return failWritten(0, error.isEmpty() ? QStringLiteral("取编码错误") : error);
        // Remembered only after a successful insert.
        prepared.LastCode = code;
    }
    for (int t = 1; t < FTables.size(); ++t) {
        if (values[t].isEmpty())
            continue;
        // Detail rows of a new customer get its code now; appended rows already carry matchCode.
        if (newCustomer)
            setValue(t, QStringLiteral("fcm_id"), code);
        QString error;
        if (!insert(t, &error))
            return failWritten(t, error);
    }
    // The savepoint is released only after every table was written. Ids reach Created only after
    // this, so a failed row never enters the run's record.
    if (rowGuard && !rowGuard->Commit())
        return failRow(0, rowGuard->LastError());
    for (const auto& [t, id] : created) {
        prepared.Created[t] << id;
        // The customer is queued for recomputation when any of its new rows is in a point-carrying
        // table.
        if (prepared.CarriesPoints[t])
            prepared.Scored.insert({region, code});
    }
    return RowSuccess;
}

void TImportEngine::takeBack(TPrepared& prepared)
{
    // A refused statement has undone itself; the rows written before it go, last first.
    const QList<QPair<int, qint64>>& created = prepared.RowCreated;
    // Deletes in reverse order and stops at the first failure. Each delete must hit exactly one
    // row, or the batch is marked broken.
    for (qsizetype i = created.size() - 1; i >= 0 && prepared.Broken.isEmpty(); --i) {
        const int t = created[i].first;
        QSqlQuery q(prepared.Db);
        q.prepare(QStringLiteral("delete from ") + FTables[t] + QStringLiteral(" where ") + FIdentities[t]
                  + QStringLiteral("=?"));
        q.bindValue(0, created[i].second);
        if (!q.exec() || q.numRowsAffected() != 1)
            prepared.Broken = QStringLiteral("无法撤回未导入完的一行：") + q.lastError().text();
    }
    // Cleared even after a failure; once Broken is set, Run stops on its next check.
    prepared.RowCreated.clear();
    // The engine may have ended the transaction by itself (a full disk): the rows that
    // follow would no longer be one batch with those before.
    if (prepared.Broken.isEmpty() && !TTransactionGuard::StillOpen(prepared.Db))
        prepared.Broken = QStringLiteral("导入的事务已被数据库中止。");
}

bool TImportEngine::UndoLast(TQData* data, QString* message, int* customers, int* details)
{
    auto fail = [message](const QString& text) {
        if (message)
            *message = text;
        WriteLog(QStringLiteral("TImportEngine.UndoLast: ") + text);
        return false;
    };
    if (!data || !data->Connected())
        return fail(QStringLiteral("没有连接数据库。"));
    // A missing option, or the 0 written after an undo, means there is nothing to undo.
    const int chunks = data->Option(kRunOption).toInt();
    if (chunks <= 0)
        return fail(QStringLiteral("没有可以撤销的导入。"));
    QString record;
    for (int i = 0; i < chunks; ++i)
        record += data->Option(kRunOption + QString::number(i + 1));
    // All deletes, the recomputation and the reset happen in one transaction, so a failure leaves
    // the data and the record as they were.
    TTransactionGuard guard(data->adocMain());
    if (!guard.Begun())
        return fail(guard.LastError());
    std::unique_ptr<TTableInfos> own;
    TTableInfos* infos = data->TableInfos();
    if (!infos) {
        own = std::make_unique<TTableInfos>(data);
        infos = own.get();
    }
    int cmRows = 0, detailRows = 0;
    TMemberScore scoring(data);
    std::set<std::pair<QString, QString>> scored;  // customers whose point-carrying rows go
    // Detail rows before the customers they belong to.
    QStringList parts = record.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A stable sort that moves customer parts last and keeps the rest in record order.
    std::stable_sort(parts.begin(), parts.end(), [](const QString& a, const QString& b) {
        return !a.startsWith(QLatin1String("cm:")) && b.startsWith(QLatin1String("cm:"));
    });
    for (const QString& part : parts) {
        const QString table = part.section(QLatin1Char(':'), 0, 0);
        TTableInfo* info = infos->GetTableInfo(table);
        const QString identity = info ? info->FAutoIncField.toLower() : QString();
        if (identity.isEmpty() || !data->TableExists(table))
            return fail(QStringLiteral("无法撤销：") + table);
        // Each range, "a-b" or a single "a", is deleted with one between query.
        for (const QString& range : part.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const qint64 from = range.section(QLatin1Char('-'), 0, 0).toLongLong();
            const qint64 to = range.contains(QLatin1Char('-')) ? range.section(QLatin1Char('-'), 1).toLongLong() : from;
            // The owners are read before their rows are deleted, since afterwards they could no
            // longer be found.
            if (scoring.CarriesPoints(table)) {
                QSqlQuery owners(data->adocMain());
                owners.prepare(QStringLiteral("select distinct fcm_areaname, fcm_id from ") + table + QStringLiteral(" where ")
                               + identity + QStringLiteral(" between ? and ?"));
                owners.bindValue(0, from);
                owners.bindValue(1, to);
                if (!owners.exec())
                    return fail(owners.lastError().text());
                while (owners.next())
                    scored.insert({owners.value(0).toString(), owners.value(1).toString()});
            }
            QSqlQuery q(data->adocMain());
            q.prepare(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + identity
                      + QStringLiteral(" between ? and ?"));
            q.bindValue(0, from);
            q.bindValue(1, to);
            if (!q.exec())
                return fail(q.lastError().text());
            (table == QLatin1String("cm") ? cmRows : detailRows) += q.numRowsAffected();
        }
    }
    // The customers that stay get their totals back without the rows taken away.
    QSqlQuery stays(data->adocMain());
    stays.prepare(QStringLiteral("select count(*) from cm where cm_areaname=? and cm_id=?"));
    for (const auto& [area, id] : scored) {
        stays.bindValue(0, area);
        stays.bindValue(1, id);
        if (!stays.exec() || !stays.next())
            return fail(stays.lastError().text());
        // Only customers still present are recomputed; deleted ones need nothing.
        if (stays.value(0).toInt() > 0 && !scoring.RecomputeByInstallation(area, id))
            return fail(QStringLiteral("无法重新统计积分：") + scoring.LastError());
    }
    // Setting the count to 0 makes a second undo report that there is nothing to undo.
    if (!data->SetOption(kRunOption, QStringLiteral("0")) || !guard.Commit())
        return fail(guard.LastError().isEmpty() ? QStringLiteral("无法撤销导入。") : guard.LastError());
    if (customers)
        *customers = cmRows;
    if (details)
        *details = detailRows;
    if (message)
        *message = QStringLiteral("已撤销上次导入：%1 个客户，%2 条附加信息。").arg(cmRows).arg(detailRows);
    return true;
}
