/*
 * Turns the edited TableInfo and Dictionary into an update script, and runs such a script on the
 * connected database. Build refuses a layout that names anything outside the dictionary. Otherwise
 * it emits a guarded ADD COLUMN for every dictionary field named table + "_NEW_COLUMN_" + n. It
 * then adds every metadata column, and writes one insert-or-update per metadata row, keyed on
 * tablename (plus fieldname for Dictionary). ApplyScript runs all statements in one transaction.
 * It turns each guarded ADD COLUMN into a plain ADD, or skips it when the column exists, and
 * checks the resulting layout before committing.
 */
#include "InputOrderScript.h"

#include "FieldKinds.h"
#include "LayoutItems.h"

#include "core/ConnectionParams.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/DataSetValues.h"
#include "core/DatabaseBusy.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TransactionGuard.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace InputOrderScript {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kIdentity = QStringLiteral("id");

bool isPlainName(const QString& name)
{
    return FieldKinds::IsPlainName(name);
}

const QRegularExpression& guardedAdd()
{
    // The captures are: 1 the table, 2 an optional quote, 3 the column, and 4 the rest of the line
    // as the type; \2 requires the closing quote to match the opening one. Example: ALTER TABLE cm
    // ADD COLUMN IF NOT EXISTS "notnull" integer gives cm, ", notnull, integer.
    static const QRegularExpression re(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+COLUMN\\s+IF\\s+NOT\\s+EXISTS\\s+(\"?)(\\w+)\\2\\s+(.+)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// The column name is quoted: metadata columns such as "notnull" are key words.
QString addColumn(const TDBClass& dialect, const QString& table, const QString& column, const QString& type)
{
    // Both names are lower-cased, and the column is also quoted through the dialect.
    return QStringLiteral("ALTER TABLE ") + table.toLower() + QStringLiteral(" ADD COLUMN IF NOT EXISTS ")
           + dialect.QuoteName(column.toLower()) + QLatin1Char(' ') + type;
}

QString valueText(const QVariant& value)
{
    // Null or invalid values give NULL and booleans give 1 or 0. Integers and floating-point
    // numbers give their formatted text unquoted, and anything else gives quoted formatted text.
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    const int type = value.metaType().id();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (TDataSetValues::IsIntegerType(type) || type == QMetaType::Double || type == QMetaType::Float)
        return TDataSet::FormatValue(value);
    return SqlText::Quoted(TDataSet::FormatValue(value));
}

QString metadataColumnType(const TDBClass& dialect, QMetaType type)
{
    // Each metadata column gets the dialect type nearest its Qt type. Strings and every type not
    // listed fall to the memo type.
    switch (type.id()) {
    case QMetaType::Bool:
        return dialect.TypeName(TDataType::dtBoolean);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return dialect.TypeName(TDataType::dtInteger);
    case QMetaType::Double:
    case QMetaType::Float:
        return dialect.TypeName(TDataType::dtNumeric);
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return dialect.TypeName(TDataType::dtDateTime);
    default:
        return dialect.TypeName(TDataType::dtMemo);
    }
}

// The statements of one metadata table; false with the reason.
bool tableStatements(TDataSet* ds, const QString& table, const QStringList& keys, const TDBClass& dialect,
                     QStringList* columnLines, QStringList* rowLines, QString* reason)
{
    // Every column name must be a plain name before any statement is built, because the names are
    // written into SQL.
    if (!ds || !ds->Active()) {
        *reason = QStringLiteral("没有数据。");
        return false;
    }
    // Clearing the filter gives every row its own statement.
    ds->SetFilter({});
    QStringList columns;
    QList<int> indexes;
    for (int f = 0; f < ds->FieldCount(); ++f) {
        const QString name = ds->FieldName(f);
        if (!isPlainName(name)) {
            *reason = QStringLiteral("列名不合法：") + name;
            return false;
        }
        // A column named id, in any case, is left out of the added columns, the insert list and
        // the values.
        if (name.compare(kIdentity, Qt::CaseInsensitive) == 0)
            continue;
        // Lower-casing makes the key check below match the lower-case key names.
        columns << name.toLower();
        indexes << f;
        columnLines->append(addColumn(dialect, table, name, metadataColumnType(dialect, ds->FieldType(name))));
    }
    for (const QString& key : keys)
        if (!columns.contains(key)) {
            *reason = QStringLiteral("缺少列：") + key;
            return false;
        }
    QStringList quoted;
    QStringList updates;
    for (const QString& column : std::as_const(columns)) {
        quoted << dialect.QuoteName(column);
        // Key columns are never updated. Example: Dictionary with tablename, fieldname and
        // displayname gives ON CONFLICT (tablename,fieldname) DO UPDATE SET
        // displayname=excluded.displayname. With only key columns, the statement becomes DO
        // NOTHING.
        if (!keys.contains(column))
            updates << dialect.QuoteName(column) + QStringLiteral("=excluded.") + dialect.QuoteName(column);
    }
    QStringList keyNames;
    for (const QString& key : keys)
        keyNames << dialect.QuoteName(key);
    const QString head = QStringLiteral("INSERT INTO ") + table.toLower() + QStringLiteral(" (")
                         + quoted.join(QLatin1Char(',')) + QStringLiteral(")") + kCrLf + QStringLiteral("VALUES(");
    const QString tail = QStringLiteral(")") + kCrLf + QStringLiteral("ON CONFLICT (") + keyNames.join(QLatin1Char(','))
                         + QStringLiteral(") DO ")
                         + (updates.isEmpty() ? QStringLiteral("NOTHING")
                                              : QStringLiteral("UPDATE SET ") + updates.join(QLatin1Char(',')));
    for (int r = 0; r < ds->RecordCount(); ++r) {
        QStringList values;
        // The values follow `indexes`, so they line up with the column list in `head`.
        for (int f : std::as_const(indexes))
            values << valueText(ds->Value(r, f));
        rowLines->append(head + values.join(QLatin1Char(',')) + tail);
    }
    return true;
}

// The items of every TableInfo and Dictionary row that are no column, read through the
// connection of the running transaction.
QStringList badItems(TQData* data, const QSqlDatabase& db)
{
    // Everything is read through `db`, the transaction's connection, so the script's uncommitted
    // columns and rows are what gets checked. If either query fails to open, its error text
    // becomes a single bad item, which refuses the script.
    const TColumnCatalog catalog = TColumnCatalog::Read(db, data->Dialect());
    TDataSet tableInfo(db);
    tableInfo.SetSQL(QStringLiteral("select tablename, inputorder, displayorder from tableinfo"));
    TDataSet dictionary(db);
    dictionary.SetSQL(QStringLiteral("select tablename, fieldname from dictionary"));
    if (!tableInfo.Open() || !dictionary.Open())
        return {tableInfo.LastError() + dictionary.LastError()};
    tableInfo.FetchAll();
    dictionary.FetchAll();
    return LayoutItems::BadRows(catalog, &tableInfo, &dictionary);
}

}  // namespace

TDBClass* CreateDialect(const QString& engine)
{
    // Engine names are trimmed and compared regardless of case. Any name other than sqlite,
    // postgres, postgresql or pg gives nullptr, so callers must check the result.
    const QString e = engine.trimmed().toLower();
    TConnectionParams params;
    if (e == QLatin1String("sqlite"))
        params.FileMode = true;
    else if (e == QLatin1String("postgres") || e == QLatin1String("postgresql") || e == QLatin1String("pg"))
        params.FileMode = false;
    else
        return nullptr;
    return TDBClass::Create(params);
}

QString ColumnType(const TDBClass& dialect, const QString& dataType)
{
    const QString t = dataType.trimmed().toLower();
    if (t == QLatin1String("date") || t == QLatin1String("datetime"))
        return dialect.TypeName(TDataType::dtDateTime);
    if (t == QLatin1String("numeric"))
        return dialect.TypeName(TDataType::dtNumeric);
    if (t == QLatin1String("int"))
        return dialect.TypeName(TDataType::dtInteger);
    if (t == QLatin1String("check"))
        return dialect.TypeName(TDataType::dtBoolean);
    const QString varchar = dialect.TypeName(TDataType::dtString);
    // The dialect's string type carries a '?' for its length. "memo" fills in 200, and every other
    // value, including empty or unknown ones, fills in 50. Example: " Memo" → "memo" → 200.
    return QString(varchar).replace(QLatin1Char('?'), t == QLatin1String("memo") ? QStringLiteral("200") : QStringLiteral("50"));
}

QString Build(TDataSet* tableInfo, TDataSet* dictionary, const TDBClass& dialect, QString* error)
{
    // A layout that names anything but the dictionary's fields gives no script.
    const QStringList bad =
        LayoutItems::BadRows(LayoutItems::DictionaryCatalog(dictionary), tableInfo, dictionary);
    // A refused layout gives an empty script, with the message logged and placed in `error`.
    if (!bad.isEmpty()) {
        const QString text = LayoutItems::RefusalMessage(bad);
        WriteLog(QStringLiteral("CreateTableDataSQL: ") + text);
        if (error)
            *error = text;
        return QString();
    }
    QStringList statements;
    // new columns of the business tables
    if (dictionary && dictionary->Active()) {
        dictionary->SetFilter({});
        for (int r = 0; r < dictionary->RecordCount(); ++r) {
            const QString table = dictionary->Value(r, dictionary->FieldIndex(QStringLiteral("tablename"))).toString();
            const QString field = dictionary->Value(r, dictionary->FieldIndex(QStringLiteral("fieldname"))).toString();
            // Only fields named table + "_NEW_COLUMN_" + n, as AddField names them, get a new
            // column. Example: table cm and field cm_NEW_COLUMN_1 pass this check.
            if (!field.startsWith(table + QStringLiteral("_NEW_COLUMN_"), Qt::CaseInsensitive))
                continue;
            // A name that is not plain is logged and skipped, without setting `error`.
            if (!isPlainName(table) || !isPlainName(field)) {
                WriteLog(QStringLiteral("CreateTableDataSQL: 字段名不合法：") + table + QLatin1Char('.') + field);
                continue;
            }
            const QVariant type = dictionary->Value(r, dictionary->FieldIndex(QStringLiteral("datatype")));
            statements << addColumn(dialect, table, field, ColumnType(dialect, type.toString()));
        }
    }
    // the metadata rows
    QStringList columnLines;
    QStringList rowLines;
    const QList<std::pair<TDataSet*, QString>> tables = {{tableInfo, QStringLiteral("TableInfo")},
                                                        {dictionary, QStringLiteral("Dictionary")}};
    for (const auto& [ds, table] : tables) {
        const QStringList keys = table == QLatin1String("TableInfo")
                                     ? QStringList{QStringLiteral("tablename")}
                                     : QStringList{QStringLiteral("tablename"), QStringLiteral("fieldname")};
        QStringList columns;
        QStringList rows;
        QString reason;
        if (!tableStatements(ds, table, keys, dialect, &columns, &rows, &reason)) {
            const QString text = QStringLiteral("CreateTableDataSQL: ") + table + QLatin1Char(' ') + reason;
            WriteLog(text);
            // Messages from both tables join with CR LF. The failing table's statements are left
            // out, but the script is still built, so the caller can receive both a script and an
            // error.
            if (error)
                *error += (error->isEmpty() ? QString() : kCrLf) + text;
            continue;
        }
        columnLines << columns;
        rowLines << rows;
    }
    // New business columns come first, then the metadata column additions, then the rows, so every
    // column exists before a statement fills it.
    statements << columnLines << rowLines;

    const QString engine = dialect.IsFileMode() ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    QString script = QStringLiteral("-- Norvale 录入界面更新脚本（") + engine + QStringLiteral("）") + kCrLf;
    script += QStringLiteral("-- 执行：norvale-cli --db 目标数据库 --user 管理员 layout apply inputorder.sql") + kCrLf;
    if (dialect.IsFileMode())
        script += QStringLiteral("-- SQLite 不认识 ADD COLUMN IF NOT EXISTS，只能由 layout apply 执行（已有的列跳过）。") + kCrLf;
    else
        script += QStringLiteral("-- 也可以用 norvale-cli sql --file inputorder.sql 执行。") + kCrLf;
    script += QStringLiteral("-- 整个脚本是一批语句，在一个事务里执行：要么全部生效，要么全部不变。") + kCrLf;
    // Each statement ends with ';' and CR LF, and the dialect's batch separator closes the whole
    // script.
    for (const QString& statement : std::as_const(statements))
        script += statement + QLatin1Char(';') + kCrLf;
    script += dialect.BatchSeparator() + kCrLf;
    return script;
}

bool ApplyScript(TQData* data, const QString& script, QString* error)
{
    const auto fail = [error](const QString& text) {
        WriteLog(QStringLiteral("InputOrderScript.ApplyScript: ") + text);
        if (error)
            *error = text;
        return false;
    };
    if (!data || !data->Connected() || !data->Dialect())
        return fail(QStringLiteral("没有连接数据库。"));
    const QSqlDatabase db = data->adocMain();
    // `done` becomes true only after a successful commit. Each earlier return leaves the guard's
    // scope without calling Commit.
    bool done = false;
    {
        TTransactionGuard transaction(db);
        if (!transaction.Begun())
            return fail(transaction.LastError());
        for (const QString& batch : data->Dialect()->SplitScript(script)) {
            for (QString statement : data->Dialect()->BatchStatements(batch)) {
                // comment lines before a statement stay with it
                static const QRegularExpression leadingComments(QStringLiteral("^(\\s*--[^\\n]*\\n)+"));
                // Leading comment lines are removed so that guardedAdd, which is anchored at the
                // start, can match the statement they precede.
                statement.remove(leadingComments);
                const QRegularExpressionMatch m = guardedAdd().match(statement);
                if (m.hasMatch()) {
                    // If the table's record already has the column, the statement is skipped.
                    // Otherwise it is rewritten as a plain ADD that keeps the quotes and the type.
                    if (db.record(m.captured(1)).indexOf(m.captured(3)) >= 0)
                        continue;
                    statement = QStringLiteral("ALTER TABLE ") + m.captured(1) + QStringLiteral(" ADD ") + m.captured(2)
                                + m.captured(3) + m.captured(2) + QLatin1Char(' ') + m.captured(4);
                }
                QSqlQuery q(db);
                // The first statement that fails stops the run. The message carries the database
                // error followed by the statement text.
                if (!q.exec(statement))
                    return fail(DatabaseBusy::Text(q.lastError()) + kCrLf + statement);
            }
        }
        // The layout as the script leaves it, checked against the columns as the script
        // leaves them: an item that is no column refuses the whole script.
        if (const QStringList bad = badItems(data, db); !bad.isEmpty())
            return fail(LayoutItems::RefusalMessage(bad));
        if (!transaction.Commit())
            return fail(transaction.LastError());
        done = true;
    }
    // This runs only after a commit, because every failure inside the block has already returned.
    data->ReloadSchema();
    return done;
}

}  // namespace InputOrderScript
