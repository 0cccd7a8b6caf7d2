/*
 * Builds the metadata that record lists and forms use for one table. The metadata comes from the
 * table's and cm's columns in the dialect's catalogue, its Dictionary rows, its TableInfo row and
 * an optional user_defined display setting. From these, InitData derives the display fields and
 * their captions, the query-builder fields, the form's input order and the select list.
 * TTableInfos caches one TTableInfo per upper-cased name, created and initialised on the first
 * GetTableInfo. It also keeps the record-table list that SetTables fills, which IsLinkedTable
 * reads, and the important-field set used to lock dataset fields.
 */
#include "TableInfo.h"

#include "core/ColumnCatalog.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"

#include <QRegularExpression>

using SqlText::Quoted;

namespace {

// Separates an error from the SQL that caused it in log lines.
const QString CRLF = QStringLiteral("\r\n");

// Columns a list may show although the record form does not.
const QStringList kSystemColumns{QStringLiteral("cm_area"),     QStringLiteral("cm_sum"),
                                 QStringLiteral("cm_score"),    QStringLiteral("cm_historyscore"),
                                 QStringLiteral("cm_modify_d"), QStringLiteral("cm_input_d"),
                                 QStringLiteral("input_emp")};

// Trims and ignores case, so " CM_AREA " counts as a system column.
bool isSystemColumn(const QString& field)
{
    return kSystemColumns.contains(field.trimmed(), Qt::CaseInsensitive);
}

// Lines of a stored text; CR LF, a lone CR and a lone LF all end a line.
QStringList splitLines(const QString& text)
{
    // QString::split would turn an empty text into one empty line; this returns no lines at all.
    if (text.isEmpty())
        return {};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // "a\r\nb\n" splits into "a", "b" and "", and only that one trailing empty entry is dropped,
    // so "a\n\n" keeps "a" and "".
    QStringList lines = text.split(breaks);
    // A text that ends with a line break has no further line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isPlainName(const QString& text)
{
    // ASCII identifiers only: "cm" and "_x1" match, while "1x", "a b" and "cm*2" do not. This
    // keeps anything else out of the probe SQL and out of owner stripping.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return name.match(text).hasMatch();
}

// A display entry without its owner prefix: "cm.cm_name" is "cm_name", while a call of a
// database function such as "dbo.func_x(...)" stays whole. Only a plain name before the
// first dot is a prefix; a dot inside an expression ("fmoney*0.5", "coalesce(cm.x, '')")
// is part of the expression and the entry stays as written.
QString withoutOwner(const QString& entry)
{
    // Traces: in "cm.cm_name" the dot is at 2 and "cm" is plain, giving "cm_name". In
    // "dbo.func_x(...)" the three characters before the dot are "dbo", so the entry stays whole.
    // In "fmoney*0.5" the part before the dot is not plain, so the entry also stays whole.
    const int dot = entry.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return entry;
    if (dot >= 3 && entry.mid(dot - 3, 3).compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0)
        return entry;
    if (!isPlainName(entry.left(dot).trimmed()))
        return entry;
    return entry.mid(dot + 1).trimmed();
}

QSet<QString> lowerSet(const QStringList& list)
{
    // Lower-cased and trimmed, so later membership tests ignore case and blanks.
    QSet<QString> out;
    for (const QString& s : list)
        out.insert(s.trimmed().toLower());
    return out;
}

// The tables a display entry or a dictionary field may name a column of: the table,
// and cm for the tables whose rows belong to customers (their lists join cm).
QStringList listTables(const QString& tableName, const TTableInfos* owner)
{
    // cm itself never gets cm twice. Any other table listed in SetTables, directly or with a "t_"
    // prefix, gets {table, "cm"}. Before SetTables has run, every table gets only itself.
    const QString table = tableName.toLower();
    if (table != QLatin1String("cm") && owner && owner->IsLinkedTable(tableName))
        return {table, QStringLiteral("cm")};
    return {table};
}

// The columns of the table and of cm as InitData read them.
TColumnCatalog catalogOf(const QString& table, const QStringList& columns, const QStringList& cmColumns,
                         const TDBClass* dialect)
{
    // cm goes into the catalogue before the table's own columns; when the table is cm, both
    // entries hold cm's columns.
    TCreateTableInfo own;
    own.TableName = table;
    own.ColumnNames = columns;
    TCreateTableInfo cm;
    cm.TableName = QStringLiteral("cm");
    cm.ColumnNames = cmColumns;
    // cm's own object reads cm twice: the second list is the same.
    return TColumnCatalog(QList<TCreateTableInfo>{cm, own}, dialect);
}

// The column a display entry names; an unqualified name that more than one of the
// tables holds is ambiguous and names none.
TColumnCatalog::TItem displayColumn(const TColumnCatalog& catalog, const QString& entry, const QStringList& tables)
{
    // Only unqualified names are counted. For example, "fdate" held by both the table and cm
    // counts 2 holders and is refused, while "cm.fdate" goes straight to Resolve.
    const QString name = entry.trimmed();
    if (!name.contains(QLatin1Char('.'))) {
        int holders = 0;
        for (const QString& t : tables)
            holders += catalog.IsColumn(t, name) ? 1 : 0;
        if (holders > 1)
            return {};
    }
    return catalog.Resolve(name, tables);
}

QString dateFieldOf(const QString& table)
{
    // The date column each table is filtered by; a table not listed here gets an empty string.
    static const QHash<QString, QString> dateFields{
        {QStringLiteral("cm"), QStringLiteral("cm_input_d")},
        {QStringLiteral("follow"), QStringLiteral("fbdate")},
        {QStringLiteral("gm"), QStringLiteral("fdate")},
        {QStringLiteral("t_familymember"), QStringLiteral("familymember_id")},
        {QStringLiteral("health"), QStringLiteral("fdate")},
        {QStringLiteral("t_questionnaire"), QStringLiteral("t_questionnaire_id")},
        {QStringLiteral("modinfo"), QStringLiteral("ModTime")},
        {QStringLiteral("scoreinfo"), QStringLiteral("siDatetime")},
        {QStringLiteral("awareinfo"), QStringLiteral("aiDatetime")},
        {QStringLiteral("smsinfo"), QStringLiteral("SMSTime")},
        {QStringLiteral("class"), QStringLiteral("fJoinDate")},
        {QStringLiteral("attend"), QStringLiteral("fdate")},
    };
    return dateFields.value(table.toLower());
}

}  // namespace

// ---------------------------------------------------------------------------
// TTableInfo

TTableInfo::TTableInfo(TQData* data, TTableInfos* owner, const QString& tableName)
    : FTableName(tableName.trimmed().toUpper())
    , FData(data)
    , FOwner(owner)
{
    // The dictionary dataset belongs to this info and is deleted in the destructor. Without a data
    // module it starts on a default QSqlDatabase, and readDictionary binds it to adocMain before
    // use.
    FDictionary = new TDataSet(data ? data->adocMain() : QSqlDatabase());
    FDictionary->setObjectName(QStringLiteral("Dictionary_") + FTableName);
    FDateField = dateFieldOf(FTableName);
}

TTableInfo::~TTableInfo()
{
    delete FDictionary;
}

void TTableInfo::log(const QString& error, const QString& sql) const
{
    // Every message carries the method name, and the SQL follows after CRLF only when one is
    // given.
    WriteLog(QStringLiteral("TTableInfo.InitData: ") + error + (sql.isEmpty() ? QString() : CRLF + sql));
}

// Reset on each InitData, so the gm option fields follow the options in force at that moment and a
// second InitData does not repeat entries.
void TTableInfo::setFixedFields()
{
    FDateField = dateFieldOf(FTableName);
    FChangeFields.clear();
    const QString t = FTableName.toLower();
    if (t == QLatin1String("cm")) {
        // cm_introcard is a trigger too: without it the introducer's name would never be filled in.
        FChangeFields << QStringLiteral("cm_identity") << QStringLiteral("cm_zgname") << QStringLiteral("cm_areaname")
                      << QStringLiteral("cm_age") << QStringLiteral("cm_address") << QStringLiteral("cm_birtdate")
                      << QStringLiteral("cm_introcard");
    } else if (t == QLatin1String("gm")) {
        FChangeFields << QStringLiteral("fboug1") << QStringLiteral("fcutrate") << QStringLiteral("fprice")
                      << QStringLiteral("fqty") << QStringLiteral("fdate") << QStringLiteral("fgetmoney");
        if (FData && FData->OptionOn(Options::SellerPriceRule))
            FChangeFields << QStringLiteral("gm_new_column_zhuanmaikoulv")
                          << QStringLiteral("gm_new_column_zhuanmaihuikuan") << QStringLiteral("fzgname");
        if (FData && FData->OptionOn(Options::ColumnProductRule))
            FChangeFields << QStringLiteral("gm_new_column_15") << QStringLiteral("gm_new_column_16");
    } else if (t == QLatin1String("scoreinfo")) {
        FChangeFields << QStringLiteral("siname");
    } else if (t == QLatin1String("awareinfo")) {
        FChangeFields << QStringLiteral("ainame");
    } else if (t == QLatin1String("subject")) {
        FChangeFields << QStringLiteral("fitemname");
    }
}

// Columns of the table and of cm, their date kinds and the table's identity column, from
// the catalogue reader of the dialect. False (logged) when the table or cm does not exist.
bool TTableInfo::readColumns(QStringList* cmColumns)
{
    // Needed only for the probe that fetches the database's own error text when a table is
    // missing.
    TDataSet ds(FData->adocMain());
    TCatalogueScope scope;
    scope.Tables = QStringList{FTableName, QStringLiteral("cm")};
    // Views count too, so a view can stand in for a table.
    scope.Views = true;
    QList<TCreateTableInfo> tables;
    QString error;
    // ColumnKinds is read by the same index as ColumnNames, so the catalogue reader must fill both
    // lists in parallel.
    if (!FData->Dialect() || !FData->Dialect()->ReadCatalogue(FData->adocMain(), scope, &tables, &error)) {
        log(FData->Dialect() ? error : QStringLiteral("没有连接数据库"));
        return false;
    }
    // For the table cm, both branches take each column, so cmColumns and FColumns hold the same
    // list.
    const QString table = FTableName.toLower();
    for (const TCreateTableInfo& t : std::as_const(tables)) {
        const QString name = t.TableName.toLower();
        for (int c = 0; c < t.ColumnNames.size(); ++c) {
            const QString column = t.ColumnNames[c].toLower();
            if (name == QLatin1String("cm"))
                cmColumns->append(column);
            if (name != table)
                continue;
            FColumns << column;
            FColumnSet.insert(column);
            FColumnKinds.insert(column, t.ColumnKinds[c]);
            if (t.ColumnKinds[c] == TDataType::dtDateTime)
                FDateColumns.insert(column);
            // Only the first identity column is kept.
            if (FAutoIncField.isEmpty() && t.ColumnKinds[c] == TDataType::dtAutoInc)
                FAutoIncField = column;
        }
    }

    // Either list being empty means that table was not found. The plain-name check keeps other
    // text out of the probe, and if the probe unexpectedly opens, the generic message is logged.
    if (FColumns.isEmpty() || cmColumns->isEmpty()) {
        const QString missing = FColumns.isEmpty() ? FTableName : QStringLiteral("cm");
        // The database's own words when the name can be asked for without harm.
        if (isPlainName(missing)) {
            const QString probe = QStringLiteral("select * from ") + missing + QStringLiteral(" where 1=0");
            ds.SetSQL(probe);
            if (!ds.Open()) {
                log(ds.LastError(), probe);
                return false;
            }
        }
        log(QStringLiteral("表不存在：") + missing);
        return false;
    }
    return true;
}

bool TTableInfo::readDictionary()
{
    // Ordered by id, so for a field named twice, the lowest id wins in the index.
    const QString sql = QStringLiteral("select * From Dictionary where TableName=") + Quoted(FTableName)
        + QStringLiteral(" order by id");
    FDictionary->SetConnection(FData->adocMain());
    FDictionary->SetSQL(sql);
    if (!FDictionary->Open()) {
        log(FDictionary->LastError(), sql);
        return false;
    }
    const int n = FDictionary->RecordCount();
    // FieldIndex gives -1 for an absent column; text() then returns empty, flag() returns false
    // and DisplayItem is 0.
    const int cField = FDictionary->FieldIndex(QStringLiteral("fieldname"));
    const int cCaption = FDictionary->FieldIndex(QStringLiteral("displayname"));
    const int cType = FDictionary->FieldIndex(QStringLiteral("datatype"));
    const int cItem = FDictionary->FieldIndex(QStringLiteral("displayitem"));
    const int cNotNull = FDictionary->FieldIndex(QStringLiteral("notnull"));
    const int cImportant = FDictionary->FieldIndex(QStringLiteral("important"));
    const int cDefault = FDictionary->FieldIndex(QStringLiteral("defaultvalue"));
    auto text = [&](int row, int col) { return col < 0 ? QString() : TDataSet::FormatValue(FDictionary->Value(row, col)); };
    auto flag = [&](int row, int col) {
        if (col < 0)
            return false;
        const QVariant v = FDictionary->Value(row, col);
        if (v.isNull())
            return false;
        if (v.metaType().id() == QMetaType::Bool)
            return v.toBool();
        return v.toDouble() != 0;
    };
    FDictRows.reserve(n);
    for (int r = 0; r < n; ++r) {
        TDictionaryRow row;
        row.FieldName = text(r, cField).trimmed();
        row.DisplayName = text(r, cCaption);
        row.DataType = text(r, cType).trimmed().toLower();
        row.DefaultValue = text(r, cDefault);
        row.DisplayItem = cItem < 0 ? 0 : FDictionary->Value(r, cItem).toInt();
        row.NotNull = flag(r, cNotNull);
        row.Important = flag(r, cImportant);
        // All rows stay in FDictRows, so step 8 still visits duplicates, but lookups through the
        // index reach only the first.
        const QString key = row.FieldName.toLower();
        if (!FDictIndex.contains(key))
            FDictIndex.insert(key, FDictRows.size());
        FDictRows << row;
    }
    // Leaves the dataset on its first record after the reading by row index.
    FDictionary->First();
    return true;
}

// The paramvalue of the first user_defined row of the table's display setting: the
// user's own row sorts before the all-users row.
QString TTableInfo::displayOverride(bool* ok)
{
    // emp_code is '' for all users or the login name. Sorting descending puts a non-empty name
    // before '', and LimitClause(1) keeps that first row. For example, rows '' and 'u01' return
    // the row of 'u01'.
    const QString sql = QStringLiteral("select paramvalue from user_defined where paramname=")
        + Quoted(QStringLiteral("Display_") + FTableName) + QStringLiteral(" AND (emp_code=") + Quoted(QString())
        + QStringLiteral(" OR emp_code=") + Quoted(FData->LoginName) + QStringLiteral(") ORDER BY emp_code desc")
        + FData->Dialect()->LimitClause(1);
    TDataSet ds(FData->adocMain());
    ds.SetSQL(sql);
    *ok = ds.Open();
    if (!*ok) {
        log(ds.LastError(), sql);
        return QString();
    }
    return ds.IsEmpty() ? QString() : ds.AsString(QStringLiteral("paramvalue"));
}

bool TTableInfo::readTableInfoRow(QString* displayOrder)
{
    const QString sql = QStringLiteral("select DisplayName, InputOrder, DisplayOrder from TableInfo where TableName=")
        + Quoted(FTableName);
    TDataSet ds(FData->adocMain());
    ds.SetSQL(sql);
    if (!ds.Open()) {
        log(ds.LastError(), sql);
        return false;
    }
    // A table without a TableInfo row is not an error; its caption, input order and display order
    // stay empty.
    if (ds.IsEmpty())
        return true;
    FDisplayName = ds.AsString(QStringLiteral("displayname"));
    *displayOrder = ds.AsString(QStringLiteral("displayorder"));
    // Cells are trimmed and trailing blank cells dropped. A cell that is not a column of this
    // table is logged and blanked, not removed, so later cells keep their positions. This needs
    // FColumnSet, filled by readColumns first.
    FInputOrder = splitLines(ds.AsString(QStringLiteral("inputorder")));
    for (QString& cell : FInputOrder)
        cell = cell.trimmed();
    while (!FInputOrder.isEmpty() && FInputOrder.last().isEmpty())
        FInputOrder.removeLast();
    for (QString& cell : FInputOrder)
        if (!cell.isEmpty() && !IsColumn(cell)) {
            TColumnCatalog::LogSkipped(QStringLiteral("TTableInfo.InitData"), FTableName.toLower(), cell);
            cell.clear();  // the cell stays, empty
        }
    return true;
}

// Maps cm's lower-cased field names to captions; a name listed twice keeps the first row the
// database returns.
QHash<QString, QString> TTableInfo::cmCaptions(bool* ok)
{
    QHash<QString, QString> out;
    const QString sql = QStringLiteral("select FieldName, DisplayName from Dictionary where TableName=")
        + Quoted(QStringLiteral("cm"));
    TDataSet ds(FData->adocMain());
    ds.SetSQL(sql);
    *ok = ds.Open();
    if (!*ok) {
        log(ds.LastError(), sql);
        return out;
    }
    for (int r = 0; r < ds.RecordCount(); ++r) {
        const QString key = ds.Value(r, 0).toString().trimmed().toLower();
        if (!out.contains(key))
            out.insert(key, TDataSet::FormatValue(ds.Value(r, 1)));
    }
    return out;
}

// InitData runs in this order: columns, dictionary, display setting, TableInfo row, then the
// derived lists. Each step's failure is logged and ends InitData, leaving the later members empty.
void TTableInfo::InitData()
{
    // 1. start afresh
    FDisplayFields.clear();
    FDisplayCaptions.clear();
    FQueryFields.clear();
    FInputOrder.clear();
    FSelectFields.clear();
    FDisplayName.clear();
    FAutoIncField.clear();
    FColumns.clear();
    FColumnSet.clear();
    FDateColumns.clear();
    FColumnKinds.clear();
    FDictRows.clear();
    FDictIndex.clear();
    if (FDictionary)
        FDictionary->Close();
    if (!FData || !FData->Connected() || !FData->Dialect()) {
        log(QStringLiteral("没有连接数据库"));
        return;
    }
    setFixedFields();
    // Checked after setFixedFields, so the date field and change fields are reset even for an
    // empty name.
    if (FTableName.isEmpty()) {
        log(QStringLiteral("表名不能为空。"));
        return;
    }

    // 2, 3. columns of the table (with its identity column) and of cm
    QStringList cmColumns;
    if (!readColumns(&cmColumns))
        return;
    if (!readDictionary())
        return;

    // One catalogue of the table's and cm's columns serves every display and dictionary check
    // below.
    const TColumnCatalog catalog = catalogOf(FTableName, FColumns, cmColumns, FData->Dialect());
    const QStringList tables = listTables(FTableName, FOwner);
    const QString tableList = tables.join(QLatin1Char(','));

    // 4. the display setting of the user, or of all users
    bool ok = false;
    const QString override = displayOverride(&ok);
    if (!ok)
        return;

    // 5. caption and input order
    QString displayOrder;
    if (!readTableInfoRow(&displayOrder))
        return;

    // 6. display order: the table's, upper-cased, unless the setting holds one
    const QStringList entries = override.trimmed().isEmpty() ? splitLines(displayOrder.toUpper()) : splitLines(override);
    for (const QString& e : entries) {
        const QString entry = e.trimmed();
        if (entry.isEmpty())
            continue;
        // "cm.cm_name" is kept as "cm_name" and checked unqualified, so the ambiguity rule of
        // displayColumn applies to it.
        const QString field = withoutOwner(entry);
        if (field.isEmpty())
            continue;
        // Only columns reach the list's SQL: anything else is left out here, so no
        // grid, sort or batch list built from the display order meets it either.
        if (!displayColumn(catalog, field, tables).Ok) {
            TColumnCatalog::LogSkipped(QStringLiteral("TTableInfo.InitData"), tableList, entry);
            continue;
        }
        FDisplayFields << field;
    }

    // 7. a list shows only what the form shows, apart from the system columns
    const QSet<QString> inputCells = lowerSet(FInputOrder);
    // Walks backwards so removeAt does not skip the next entry. Only the table's own columns that
    // are neither on the form nor system columns are removed. For example, cm_name on a linked
    // table is not one of its columns and stays.
    for (int i = FDisplayFields.size() - 1; i >= 0; --i) {
        const QString f = FDisplayFields[i];
        if (IsColumn(f) && !inputCells.contains(f.toLower()) && !isSystemColumn(f))
            FDisplayFields.removeAt(i);
    }

    // 8. fields offered to the query builder
    for (const TDictionaryRow& row : std::as_const(FDictRows)) {
        if (row.FieldName.isEmpty())
            continue;
        if (!catalog.Resolve(row.FieldName, tables).Ok) {
            TColumnCatalog::LogSkipped(QStringLiteral("TTableInfo.InitData"), tableList, row.FieldName);
            continue;
        }
        if (inputCells.contains(row.FieldName.toLower()) || !IsColumn(row.FieldName) || isSystemColumn(row.FieldName))
            FQueryFields << row.FieldName;
    }

    // 9. captions of the display entries; other tables borrow the customer captions
    const bool isCm = FTableName == QLatin1String("CM");
    QHash<QString, QString> cmCaption;
    bool cmCaptionRead = false;
    for (const QString& f : std::as_const(FDisplayFields)) {
        QString caption = Caption(f);
        // cm's captions are read at most once and only when needed. A failed read clears all
        // captions and ends InitData, so steps 10 and 11 do not run.
        if (caption.isEmpty() && !isCm) {
            if (!cmCaptionRead) {
                cmCaption = cmCaptions(&ok);
                cmCaptionRead = true;
                if (!ok) {
                    FDisplayCaptions.clear();
                    return;
                }
            }
            caption = cmCaption.value(f.toLower());
        }
        FDisplayCaptions << caption;
    }

    // 10. the form edits the region code in place of the region name
    for (QString& cell : FInputOrder)
        if (cell.compare(QLatin1String("cm_area"), Qt::CaseInsensitive) == 0)
            cell = QStringLiteral("cm_areaname");

    // 11. the select list of list queries
    FSelectFields = selectFields(cmColumns);

    // 12. (FDateField and FChangeFields were set above)
}

// Every entry is a column the catalogue holds (InitData left out the rest), written
// qualified and quoted: a customer column of a linked table as cm's, the table's own
// under the table's name.
QString TTableInfo::selectFields(const QStringList& cmColumns)
{
    // No display fields means every column is selected.
    if (FDisplayFields.isEmpty())
        return QStringLiteral("*");
    const bool isCm = FTableName == QLatin1String("CM");
    const bool linked = FOwner && FOwner->IsLinkedTable(FTableName);
    const QString table = FTableName.toLower();
    const TColumnCatalog catalog = catalogOf(FTableName, FColumns, cmColumns, FData->Dialect());
    // Customer columns first: for a linked table the customer's column is the one meant.
    QStringList order = listTables(FTableName, FOwner);
    // For a linked table, Resolve tries cm before the table's own columns.
    if (order.size() > 1)
        order = QStringList{QStringLiteral("cm"), table};

    QStringList columns;
    for (const QString& entry : std::as_const(FDisplayFields)) {
        const TColumnCatalog::TItem item = displayColumn(catalog, entry, order);
        if (!item.Ok) {
            TColumnCatalog::LogSkipped(QStringLiteral("TTableInfo.InitData"), order.join(QLatin1Char(',')), entry);
            continue;
        }
        columns << catalog.Qualified(item);
    }
    // FColumns and cmColumns are lower-case, so this set matches them directly.
    const QSet<QString> shown = lowerSet(FDisplayFields);
    // After the display entries come every unshown cm column, for linked tables, then every
    // unshown column of the table, except for cm itself. A column that both tables hold appears
    // once under each table. For example, follow showing cm_name selects cm's cm_name, the rest of
    // cm, then follow's columns.
    if (linked)
        for (const QString& c : cmColumns)
            if (!shown.contains(c))
                columns << catalog.Qualified({true, QStringLiteral("cm"), c});
    if (!isCm)
        for (const QString& c : std::as_const(FColumns))
            if (!shown.contains(c))
                columns << catalog.Qualified({true, table, c});
    if (columns.isEmpty())
        return QStringLiteral("*");
    // Entries are written with a comma after each; the last comma becomes a blank.
    return columns.join(QLatin1Char(',')) + QLatin1Char(' ');
}

int TTableInfo::dictionaryRow(const QString& field) const
{
    // -1 when the field has no dictionary row; the accessors below then give empty, 0 or false.
    return FDictIndex.value(field.trimmed().toLower(), -1);
}

bool TTableInfo::HasDictionaryRow(const QString& field) const
{
    return dictionaryRow(field) >= 0;
}

QString TTableInfo::DataType(const QString& field) const
{
    const int r = dictionaryRow(field);
    return r < 0 ? QString() : FDictRows[r].DataType;
}

QString TTableInfo::Caption(const QString& field) const
{
    const int r = dictionaryRow(field);
    return r < 0 ? QString() : FDictRows[r].DisplayName;
}

int TTableInfo::DisplayItem(const QString& field) const
{
    const int r = dictionaryRow(field);
    return r < 0 ? 0 : FDictRows[r].DisplayItem;
}

bool TTableInfo::NotNull(const QString& field) const
{
    const int r = dictionaryRow(field);
    return r >= 0 && FDictRows[r].NotNull;
}

bool TTableInfo::Important(const QString& field) const
{
    const int r = dictionaryRow(field);
    return r >= 0 && FDictRows[r].Important;
}

QString TTableInfo::DefaultValue(const QString& field) const
{
    const int r = dictionaryRow(field);
    return r < 0 ? QString() : FDictRows[r].DefaultValue;
}

bool TTableInfo::IsColumn(const QString& field) const
{
    return FColumnSet.contains(field.trimmed().toLower());
}

bool TTableInfo::IsDateTimeColumn(const QString& field) const
{
    return FDateColumns.contains(field.trimmed().toLower());
}

TDataType TTableInfo::ColumnKind(const QString& field) const
{
    // A field that is not a column is treated as a string.
    return FColumnKinds.value(field.trimmed().toLower(), TDataType::dtString);
}

// ---------------------------------------------------------------------------
// TTableInfos

TTableInfos::TTableInfos(TQData* data)
    : FData(data)
{
    // Loaded only here. If the data module is not yet connected, the set stays empty until
    // LoadImportantFields is called again.
    LoadImportantFields();
}

TTableInfos::~TTableInfos()
{
    qDeleteAll(FInfos);
}

TTableInfo* TTableInfos::GetTableInfo(const QString& name)
{
    // Names are matched upper-cased and trimmed, so "follow " and "FOLLOW" share one info.
    const QString upper = name.trimmed().toUpper();
    if (upper.isEmpty()) {
        FLastError = QStringLiteral("表名不能为空。");
        WriteLog(QStringLiteral("TTableInfos.GetTableInfo: ") + FLastError);
        return nullptr;
    }
    FLastError.clear();
    for (TTableInfo* info : std::as_const(FInfos))
        if (info->FTableName == upper)
            return info;
    // The info is cached before InitData, so a table whose InitData failed stays cached with empty
    // lists, and later calls return it without trying again.
    auto* info = new TTableInfo(FData, this, upper);
    FInfos << info;
    info->InitData();
    return info;
}

TTableInfo* TTableInfos::TableInfoAt(int i)
{
    // An index outside FTables gives nullptr; otherwise the info comes through the cache, which
    // may create and initialise it.
    if (i < 0 || i >= FTables.size())
        return nullptr;
    return GetTableInfo(FTables[i]);
}

int TTableInfos::IndexOfTable(const QString& name) const
{
    // The name is trimmed, but the stored entries are compared as they stand.
    const QString n = name.trimmed();
    for (int i = 0; i < FTables.size(); ++i)
        if (FTables[i].compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TTableInfos::IsImportantField(const QString& table, const QString& field) const
{
    // Keys take the form "TABLE;FIELD", upper-cased the same way LoadImportantFields builds them.
    return FImportantFields.contains(table.trimmed().toUpper() + QLatin1Char(';') + field.trimmed().toUpper());
}

void TTableInfos::SetFieldsReadOnly(TDataSet* dataset, const QString& table, bool unlockAll)
{
    if (!dataset)
        return;
    const QStringList fields = dataset->FieldNames();
    // unlockAll makes every field writable, regardless of rights or importance.
    if (unlockAll) {
        for (const QString& f : fields)
            dataset->SetReadOnly(f, false);
        return;
    }
    // A user with the right to change important fields gets no locks at all.
    const bool mayChange = FData && FData->HasOtherRight(TOtherRight::ChangeImportantFields);
    // Looking up the info may create and initialise one for a table not used before.
    TTableInfo* info = table.trimmed().isEmpty() ? nullptr : GetTableInfo(table);
    for (const QString& f : fields) {
        bool readOnly = !mayChange && IsImportantField(table, f);
        if (readOnly) {
            const int type = dataset->FieldType(f).id();
            const QString dictType = info ? info->DataType(f) : QString();
            const bool isDate = type == QMetaType::QDateTime || type == QMetaType::QDate
                || (info && info->IsDateTimeColumn(f)) || dictType == QLatin1String("date")
                || dictType == QLatin1String("datetime");
            const QString value = dataset->AsString(f);
            // The test reads the current record's value. An important date stays editable while it
            // is empty or starts with 1900-01-01, so "1900-01-01 00:00:00" is still open.
            if (isDate) {
                // An empty date, or the stand-in 1900-01-01, may still be filled in.
                if (value.trimmed().isEmpty() || value.left(10) == QLatin1String("1900-01-01"))
                    readOnly = false;
            } else if (type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::UnknownType) {
                // An empty text field stays editable, except cm_introcard, which is locked even
                // when empty. Other types, such as numbers, are always locked.
                if (value.isEmpty() && f.compare(QLatin1String("cm_introcard"), Qt::CaseInsensitive) != 0)
                    readOnly = false;
            }
        }
        dataset->SetReadOnly(f, readOnly);
    }
}

void TTableInfos::SetTables(const QStringList& names)
{
    // FTableCaptions runs parallel to FTables. A table without a tableinfo row gets an empty
    // caption, and so does every table when there is no connection or the query fails.
    FTables = names;
    FTableCaptions.clear();
    QHash<QString, QString> captions;
    if (FData && FData->Connected()) {
        TDataSet ds(FData->adocMain());
        if (FData->Open(QStringLiteral("SELECT TableName, DisplayName from tableinfo"), &ds))
            for (int r = 0; r < ds.RecordCount(); ++r) {
                const QString key = ds.Value(r, 0).toString().trimmed().toLower();
                if (!captions.contains(key))
                    captions.insert(key, TDataSet::FormatValue(ds.Value(r, 1)));
            }
    }
    for (const QString& name : names)
        FTableCaptions << captions.value(name.trimmed().toLower());
}

bool TTableInfos::IsLinkedTable(const QString& name) const
{
    const QString n = name.trimmed();
    // For example, "familymember" counts as linked when FTables holds "t_familymember".
    const QString prefixed = QStringLiteral("t_") + n;
    for (const QString& t : FTables)
        if (t.compare(n, Qt::CaseInsensitive) == 0 || t.compare(prefixed, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TTableInfos::LoadImportantFields()
{
    // Cleared first, so a failed reload leaves no field marked important.
    FImportantFields.clear();
    if (!FData || !FData->Connected())
        return;
    TDataSet ds(FData->adocMain());
    if (!FData->Open(QStringLiteral("Select TableName, FieldName From Dictionary Where Important<>0"), &ds))
        return;
    for (int r = 0; r < ds.RecordCount(); ++r) {
        const QString entry = ds.Value(r, 0).toString().trimmed().toUpper() + QLatin1Char(';')
            + ds.Value(r, 1).toString().trimmed().toUpper();
        // Duplicate Dictionary rows yield one entry.
        if (!FImportantFields.contains(entry))
            FImportantFields << entry;
    }
}
