/*
 * Keeps the database structure in line with what the program expects while it runs on a TQData
 * connection. BuildTableList walks a fixed list of record tables and keeps those that TableInfo
 * lists. It tries to give each one a composite foreign key to cm, then hands a fresh TTableInfos
 * to TQData while keeping ownership here. ApplySchemaFixes, RepairUserTypes, AddColumn and
 * ModifyColumn make small column and Dictionary repairs, checking alter or write permission first
 * and reloading TQData's cached schema after changes. User messages gather in FNotes until
 * TakeNotes; RunLittlePatch runs a one-off administrator script batch by batch.
 */
#include "SchemaUpkeep.h"

#include "DBClass.h"
#include "IniFile.h"
#include "Log.h"
#include "Paths.h"
#include "QData.h"
#include "SqlText.h"
#include "TransactionGuard.h"
#include "core/TableInfo.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

using SqlText::Quoted;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Table, column and type words come from the field definitions the user types, and
// names cannot be quoted like values: only plain identifiers are let through.
bool isIdentifier(const QString& name)
{
    // An empty name, a leading digit, or any dot, quote or space fails: cm_id passes, dbo.cm does
    // not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

bool isTypeText(const QString& type)
{
    // Accepts words with spaces plus an optional size of one or two numbers: "numeric(18, 2)" and
    // "double precision" pass, while "varchar(max)" and anything holding a semicolon fail.
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z][A-Za-z ]*(\\(\\s*\\d+\\s*(,\\s*\\d+\\s*)?\\))?$"));
    return re.match(type.trimmed()).hasMatch();
}

// Runs the statements of one batch in one transaction; false with `error` and the
// failing statement in `failedSql`.
bool execInTransaction(const QSqlDatabase& db, const QStringList& statements, QString* error, QString* failedSql)
{
    TTransactionGuard guard(db);
    if (!guard.Begun()) {
        *error = guard.LastError();
        return false;
    }
    {
        // One query object serves the whole batch; finish releases each result before the next
        // statement runs.
        QSqlQuery q(db);
        for (const QString& sql : statements) {
            if (!q.exec(sql)) {
                *error = q.lastError().text();
                *failedSql = sql;
                // Returning before Commit leaves the batch uncommitted, so the statements that
                // already ran in it are not kept.
                return false;
            }
            q.finish();
        }
    }
    if (!guard.Commit()) {
        *error = guard.LastError();
        return false;
    }
    return true;
}

}  // namespace

TSchemaUpkeep::TSchemaUpkeep(TQData* data)
    : FData(data)
{
}

TSchemaUpkeep::~TSchemaUpkeep()
{
    // TQData holds only a raw pointer to the infos owned here. That pointer is cleared when it
    // still points at them, so TQData is not left pointing at a destroyed object.
    if (FData && FTableInfos && FData->TableInfos() == FTableInfos.get())
        FData->SetTableInfos(nullptr);
}

QStringList TSchemaUpkeep::RecordTableCandidates(bool withCourseTables)
{
    // The order here becomes the order of FTables: cm comes first, and the course tables Class and
    // Attend, when enabled, come right after Contract.
    QStringList names{QStringLiteral("cm"),        QStringLiteral("t_familymember"), QStringLiteral("gm"),
                      QStringLiteral("follow"),    QStringLiteral("health"),         QStringLiteral("claim_info"),
                      QStringLiteral("t_questionnaire"), QStringLiteral("Contract")};
    if (withCourseTables)
        names << QStringLiteral("Class") << QStringLiteral("Attend");
    names << QStringLiteral("T_EXTEND1") << QStringLiteral("T_EXTEND2") << QStringLiteral("T_EXTEND3")
          << QStringLiteral("T_EXTEND4") << QStringLiteral("ScoreInfo") << QStringLiteral("AWareInfo")
          << QStringLiteral("SMSInfo") << QStringLiteral("ModInfo");
    return names;
}

// ---------------------------------------------------------------------------
// record tables and their foreign keys

namespace {
struct TTableInfoRow {
    QString Name;
    QString DisplayName;
};

bool readTableInfoRows(const QSqlDatabase& db, QHash<QString, TTableInfoRow>* rows, QString* error)
{
    rows->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select tablename, displayname from tableinfo"))) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        // Names are trimmed and keyed in lower case; empty names are skipped, and among rows that
        // differ only in case the first one read wins.
        const QString name = q.value(0).toString().trimmed();
        if (!name.isEmpty() && !rows->contains(name.toLower()))
            rows->insert(name.toLower(), {name, q.value(1).toString()});
    }
    return true;
}
}  // namespace

bool TSchemaUpkeep::BuildTableList(QString* error)
{
    // FTables is cleared first, so a failed build leaves it empty.
    FTables.clear();
    if (!FData || !FData->Connected()) {
        if (error)
            *error = QStringLiteral("没有连接数据库。");
        return false;
    }
    QHash<QString, TTableInfoRow> rows;
    QString message;
    if (!readTableInfoRows(FData->adocMain(), &rows, &message)) {
        if (error)
            *error = QStringLiteral("无法读取 TableInfo：") + message;
        return false;
    }
    QStringList list;
    for (const QString& candidate : RecordTableCandidates(FData->OptionOn(Options::CourseTables)))
        AddForeignKeyToCm(list, candidate);
    FTables = list;

    auto listed = [&](const QString& name) { return list.contains(name, Qt::CaseInsensitive); };
    // The score flags are: whether follow has an fscore column, and whether AWareInfo and
    // ScoreInfo made it into the list.
    FData->SetScoreTableFlags(FData->ColumnExists(QStringLiteral("follow"), QStringLiteral("fscore")),
                              listed(QStringLiteral("AWareInfo")), listed(QStringLiteral("ScoreInfo")));

    auto infos = std::make_unique<TTableInfos>(FData);
    infos->SetTables(list);
    // The new infos reach TQData before the move replaces FTableInfos, so the old object is
    // destroyed only after TQData has stopped pointing at it.
    FData->SetTableInfos(infos.get());
    FTableInfos = std::move(infos);
    return true;
}

bool TSchemaUpkeep::AddForeignKeyToCm(QStringList& list, const QString& table)
{
    if (!FData || !FData->Connected() || !FData->TableExists(table))
        return false;
    QHash<QString, TTableInfoRow> rows;
    QString error;
    // TableInfo is read again on each call, so every candidate in BuildTableList costs one query.
    if (!readTableInfoRows(FData->adocMain(), &rows, &error)) {
        WriteLog(QStringLiteral("TSchemaUpkeep.AddForeignKeyToCm: ") + error);
        return false;
    }
    const auto row = rows.constFind(table.toLower());
    // Returns false, adding nothing, for a table unknown to TableInfo or already in the list; true
    // means the table was appended, whether or not a key was made.
    if (row == rows.constEnd() || list.contains(table, Qt::CaseInsensitive))
        return false;
    list << row->Name;
    if (table.compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0)
        return true;
    // cm itself, and tables that already reference cm, need no key.
    if (FData->HasForeignKey(table, QStringLiteral("cm")))
        return true;

    // Without permission to alter the table, it stays listed and the key is left for an
    // administrator's session.
    if (!mayAlter(row->Name, QStringLiteral("AddForeignKeyToCm")))
        return true;
    bool ok = false;
    if (!isIdentifier(row->Name)) {
        error = QStringLiteral("表名不合法：") + row->Name;
    } else if (FData->Dialect()) {
        TCreateForeignInfo key;
        key.KeyName = QStringLiteral("FK_") + row->Name + QStringLiteral("_cm");
        key.ReferencingTable = row->Name;
        // The key is composite, (fcm_areaname, fcm_id) referencing cm(cm_areaname, cm_id), and
        // named FK_<table>_cm, for example FK_follow_cm.
        key.ReferencingColumns = QStringList{QStringLiteral("fcm_areaname"), QStringLiteral("fcm_id")};
        key.ReferencedTable = QStringLiteral("cm");
        key.ReferencedColumns = QStringList{QStringLiteral("cm_areaname"), QStringLiteral("cm_id")};
        ok = FData->Dialect()->AddForeignKey(FData->adocMain(), key, &error);
    }
    // The cached schema is reloaded even after a failure, so HasForeignKey reflects what the
    // database now holds.
    FData->ReloadSchema();
    if (!ok) {
        WriteLog(QStringLiteral("TSchemaUpkeep.AddForeignKeyToCm: ") + error);
        // A failure is logged and becomes a warning note naming the table by its display name, not
        // a false return.
        FNotes.append({TUpkeepNote::TKind::Warning,
                       QStringLiteral("表：") + row->DisplayName + QStringLiteral("没有建立外键关系！")});
    }
    return true;
}

// ---------------------------------------------------------------------------
// start-up fixes

bool TSchemaUpkeep::mayAlter(const QString& table, const QString& step)
{
    // With no dialect there is no permission check, so altering is allowed.
    if (!FData->Dialect() || FData->Dialect()->MayAlterTable(FData->adocMain(), table))
        return true;
    leaveToAdministrator(step, table);
    return false;
}

bool TSchemaUpkeep::mayWrite(const QStringList& tables, const QString& step)
{
    // Stops at the first table the user may not write; a single refusal blocks the whole step.
    for (const QString& table : tables)
        if (FData->Dialect() && !FData->Dialect()->MayWriteTable(FData->adocMain(), table)) {
            leaveToAdministrator(step, table);
            return false;
        }
    return true;
}

void TSchemaUpkeep::leaveToAdministrator(const QString& step, const QString& table)
{
    // Only the first refusal per object is logged, however many steps or tables are refused
    // afterwards.
    if (FLeftLogged)
        return;
    FLeftLogged = true;
    WriteLog(QStringLiteral("TSchemaUpkeep.") + step + QStringLiteral(": 当前用户不能修改表 ") + table
             + QStringLiteral("，数据库结构的修复留给管理员登录时进行。"));
}

bool TSchemaUpkeep::liveColumnExists(const QString& table, const QString& column)
{
    if (!FData->Dialect())
        return false;
    TCatalogueScope scope;
    scope.Tables = QStringList{table};
    QList<TCreateTableInfo> tables;
    QString error;
    // Asks the catalogue directly instead of the cached facts, so it sees columns added since the
    // last reload; a failed read is reported as a missing column.
    if (!FData->Dialect()->ReadCatalogue(FData->adocMain(), scope, &tables, &error))
        return false;
    for (const TCreateTableInfo& t : std::as_const(tables))
        if (t.ColumnNames.contains(column, Qt::CaseInsensitive))
            return true;
    return false;
}

void TSchemaUpkeep::ApplySchemaFixes()
{
    if (!FData || !FData->Connected())
        return;
    struct TFix {
        const char* Table;
        const char* Column;
        const char* Type;
    };
    // Each fix adds a column only where the table exists, the column is missing and altering is
    // allowed; AddColumn also registers the column in Dictionary with an empty caption.
    static const TFix fixes[] = {{"smsinfo", "smsState", "int"},
                                 {"smsinfo", "seqno", "bigint"},
                                 {"t_parameter", "CheckRepeated", "Varchar(100)"}};
    for (const TFix& f : fixes) {
        const QString table = QString::fromLatin1(f.Table);
        const QString column = QString::fromLatin1(f.Column);
        if (FData->TableExists(table) && !liveColumnExists(table, column)
            && mayAlter(table, QStringLiteral("ApplySchemaFixes")))
            AddColumn(table, column, QString::fromLatin1(f.Type), QString());
    }
    // Gateway sequence numbers pass 2^31.
    if (FData->Dialect() && FData->TableExists(QStringLiteral("smsinfo"))) {
        const QString widen
            = FData->Dialect()->WidenToBigintSql(FData->adocMain(), QStringLiteral("smsinfo"), QStringLiteral("seqno"));
        // An empty statement from the dialect means there is nothing to widen.
        if (!widen.isEmpty() && mayAlter(QStringLiteral("smsinfo"), QStringLiteral("ApplySchemaFixes")))
            FData->Exec(widen);
    }
}

int TSchemaUpkeep::RepairUserTypes()
{
    if (!FData || !FData->Connected() || !FData->Dialect())
        return 0;
    QSqlDatabase db = FData->adocMain();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The highest TypeID, or 0 when usertype is empty, is the starting point for numbering new
    // types.
    const QString maxSql = QStringLiteral("select ") + FData->Dialect()->IsNullExpr(QStringLiteral("max(TypeID)"), QStringLiteral("0"))
        + QStringLiteral(" from usertype");
    if (!q.exec(maxSql) || !q.next()) {
        WriteLog(QStringLiteral("TSchemaUpkeep.RepairUserTypes: ") + q.lastError().text() + kCrLf + maxSql);
        return 0;
    }
    qint64 next = q.value(0).toLongLong();
    q.finish();

    struct TRow {
        QVariant Id;
        QString Table;
        QString Field;
        QString Caption;
    };
    QList<TRow> rows;
    // Picks every combo field whose DisplayItem is null or points at no UserType row; and binds
    // tighter than or, so the missing-type test applies only when DisplayItem > 0.
    const QString sql = QStringLiteral(
        "select id, tablename, fieldname, displayname from Dictionary where DataType='combo' and (DisplayItem>0  and "
        "not exists(select * from UserType where TypeId=DisplayItem) or DisplayItem is null) order by id");
    if (!q.exec(sql)) {
        WriteLog(QStringLiteral("TSchemaUpkeep.RepairUserTypes: ") + q.lastError().text() + kCrLf + sql);
        return 0;
    }
    while (q.next())
        rows.append({q.value(0), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    q.finish();

    // Both reads are finished before the permission check, and when there is nothing to repair no
    // permission is asked for.
    if (rows.isEmpty() || !mayWrite({QStringLiteral("usertype"), QStringLiteral("dictionary")}, QStringLiteral("RepairUserTypes")))
        return 0;
    int repaired = 0;
    for (const TRow& row : std::as_const(rows)) {
        // Each repair takes the next free id in its own transaction: with a maximum of 41, the
        // first row gets 42. next moves on only after a commit, so the id of a failed row is tried
        // again by the following row.
        const qint64 typeId = next + 1;
        TTransactionGuard guard(db);
        bool ok = guard.Begun();
        if (ok) {
            q.prepare(QStringLiteral("insert into usertype (typeid, typename, tablename, fieldname) values (?, ?, ?, ?)"));
            q.addBindValue(typeId);
            q.addBindValue(row.Caption);
            q.addBindValue(row.Table);
            // The field name is stored wrapped in dots, so field status is stored as .status.
            q.addBindValue(QLatin1Char('.') + row.Field + QLatin1Char('.'));
            ok = q.exec();
            if (ok) {
                q.prepare(QStringLiteral("update dictionary set displayitem = ? where id = ?"));
                q.addBindValue(typeId);
                q.addBindValue(row.Id);
                ok = q.exec();
            }
            // The query error is captured before finish, because it is what gets logged when the
            // insert or update failed.
            const QString message = q.lastError().text();
            q.finish();
            if (ok)
                ok = guard.Commit();
            if (!ok) {
                WriteLog(QStringLiteral("TSchemaUpkeep.RepairUserTypes: ") + message + guard.LastError() + kCrLf
                         + row.Table + QLatin1Char('.') + row.Field);
                guard.Rollback();
            }
        } else {
            WriteLog(QStringLiteral("TSchemaUpkeep.RepairUserTypes: ") + guard.LastError());
        }
        if (ok) {
            next = typeId;
            ++repaired;
        }
    }
    return repaired;
}

// ---------------------------------------------------------------------------
// columns

QString TSchemaUpkeep::columnType(const QString& type) const
{
    // Maps type words from other engines to portable ones. "NVARCHAR(20)" lower-cases to
    // "nvarchar(20)" and drops its first letter to become "varchar(20)", while unknown words pass
    // through trimmed with their case kept.
    const QString t = type.trimmed().toLower();
    TDBClass* dialect = FData->Dialect();
    if (t == QLatin1String("bit") || t == QLatin1String("boolean"))
        return dialect ? dialect->TypeName(TDataType::dtBoolean) : QStringLiteral("smallint");
    if (t == QLatin1String("datetime") || t == QLatin1String("smalldatetime"))
        return dialect ? dialect->TypeName(TDataType::dtDateTime) : QStringLiteral("timestamp");
    if (t == QLatin1String("int"))
        return QStringLiteral("integer");
    if (t == QLatin1String("money"))
        return QStringLiteral("numeric(18,2)");
    if (t == QLatin1String("ntext") || t == QLatin1String("memo"))
        return QStringLiteral("text");
    if (t.startsWith(QLatin1String("nvarchar")))
        return t.mid(1);
    return type.trimmed();
}

bool TSchemaUpkeep::AddColumn(const QString& table, const QString& column, const QString& type, const QString& caption)
{
    if (!FData || !FData->Connected())
        return false;
    // Names and the type are checked before being pasted into SQL, since identifiers cannot be
    // bound; an empty type is allowed and skips the ALTER.
    if (!isIdentifier(table) || !isIdentifier(column) || (!type.isEmpty() && !isTypeText(type))) {
        WriteLog(QStringLiteral("TSchemaUpkeep.AddColumn: 表名、字段名或类型不合法：") + table + QLatin1Char('.') + column
                 + QLatin1Char(' ') + type);
        return false;
    }
    // The column is added only when the live catalogue lacks it; an existing column just gets its
    // Dictionary row.
    if (!type.isEmpty() && !liveColumnExists(table, column)) {
        const QString sql = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + column + QLatin1Char(' ')
            + columnType(type);
        const bool added = FData->Exec(sql);
        // The cached schema is reloaded even when the ALTER failed.
        FData->ReloadSchema();
        if (!added)
            return false;
    }
    // Dictionary's DataType is the lower-cased type word, with any varchar type recorded as
    // string: "Varchar(100)" becomes string, while "int" stays int.
    QString typeWord = type.trimmed().toLower();
    if (typeWord.startsWith(QLatin1String("varchar")))
        typeWord = QStringLiteral("string");
    // The row is added only for tables listed in TableInfo, and only once per table and field. Its
    // result is not checked, so the method returns true after a successful or skipped ALTER.
    FData->Exec(QStringLiteral("INSERT into Dictionary(TableName,FieldName,DisplayName,DataType) SELECT ") + Quoted(table)
                + QLatin1Char(',') + Quoted(column) + QLatin1Char(',') + Quoted(caption) + QLatin1Char(',')
                + Quoted(typeWord) + QStringLiteral(" WHERE exists(select * From TableInfo where TableName=")
                + Quoted(table) + QStringLiteral(") and not exists(select * From Dictionary where TableName=")
                + Quoted(table) + QStringLiteral(" and FieldName=") + Quoted(column) + QLatin1Char(')'));
    return true;
}

TSchemaUpkeep::TModifyResult TSchemaUpkeep::ModifyColumn(const QString& table, const QString& column, int newLength,
                                                          int oldLength, const QString& caption)
{
    // Empty names or a missing TQData give Nothing, with no note and no log entry.
    if (!FData || table.isEmpty() || column.isEmpty())
        return TModifyResult::Nothing;

    QStringList statements;
    QString error;
    bool refused = false;
    if (!FData->Connected()) {
        error = QStringLiteral("没有连接数据库。");
    } else if (!isIdentifier(table) || !isIdentifier(column)) {
        error = QStringLiteral("表名或字段名不合法：") + table + QLatin1Char('.') + column;
    } else if (newLength < oldLength) {
        FNotes.append({TUpkeepNote::TKind::Info, QStringLiteral("为了避免数据丢失，不允许减小字段长度。")});
        refused = true;
    } else if (newLength > oldLength) {
        if (!liveColumnExists(table, column)) {
            error = QStringLiteral("字段不存在：") + table + QLatin1Char('.') + column;
        } else if (FData->Dialect()) {
            // Without a dialect no widening statement is added, and only the caption is updated.
            statements << FData->Dialect()->WidenVarcharSql(table, column, newLength);
        }
    }
    QString failedSql;
    if (error.isEmpty()) {
        statements << QStringLiteral("Update Dictionary Set DisplayName=") + Quoted(caption) + QStringLiteral(" WHERE TableName=")
                          + Quoted(table) + QStringLiteral(" AND FieldName=") + Quoted(column);
        // Widening and the caption change share one transaction, so if either fails, neither is
        // kept.
        if (execInTransaction(FData->adocMain(), statements, &error, &failedSql)) {
            // After success the cached schema is reloaded, and the user is told a restart is
            // needed for the change to take effect.
            FData->ReloadSchema();
            FNotes.append({TUpkeepNote::TKind::Info, QStringLiteral("字段修改成功！\r\n但需重启软件方可生效。")});
            return refused ? TModifyResult::ShrinkRefused : TModifyResult::Modified;
        }
    }
    // Every failure, whatever its cause, ends with this same error note. The log carries the real
    // error and the failing statement, or all the statements when no single one failed.
    FNotes.append({TUpkeepNote::TKind::Error, QStringLiteral("关键字段等的长度不能被修改。")});
    WriteLog(QStringLiteral("TQData.ModifyColumn: ") + error + QStringLiteral("***")
             + (failedSql.isEmpty() ? statements.join(kCrLf) : failedSql));
    return TModifyResult::Failed;
}

// ---------------------------------------------------------------------------
// patch script

QString TSchemaUpkeep::LittlePatchFile()
{
    return Paths::DataDir() + QStringLiteral("/LittlePatch.sql");
}

QStringList TSchemaUpkeep::PatchBatches(const QString& scriptText)
{
    TScriptCut how;
    how.StripLineComments = true;
    how.KeepTail = false;  // what follows the last "go" line is not run
    how.DropBlank = true;
    how.EndLastLine = false;
    QStringList batches;
    for (const TScriptBatch& batch : TDBClass::CutBatches(scriptText, QStringLiteral("go"), how))
        batches << batch.Text;
    return batches;
}

QList<TSchemaUpkeep::TUpkeepNote> TSchemaUpkeep::TakeNotes()
{
    // Hands out the gathered notes and leaves the list empty, so each note is shown only once.
    return std::exchange(FNotes, {});
}

bool TSchemaUpkeep::RunLittlePatch(TQData* data, bool isAdministrator, const QString& file)
{
    const QString path = file.isEmpty() ? LittlePatchFile() : file;
    // Non-administrators and a missing file count as success with nothing done, so the patch waits
    // for an administrator's login.
    if (!isAdministrator || !QFile::exists(path))
        return true;
    if (!data || !data->Connected() || !data->Dialect()) {
        WriteLog(QStringLiteral("TSchemaUpkeep.RunLittlePatch: 没有连接数据库，补丁没有执行：") + path);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        WriteLog(QStringLiteral("TSchemaUpkeep.RunLittlePatch: 无法读取 ") + path + QStringLiteral("：") + f.errorString());
        return false;
    }
    // The bytes are decoded by TIniFile::DecodeText rather than read as a fixed encoding.
    const QString text = TIniFile::DecodeText(f.readAll());
    f.close();

    const QStringList batches = PatchBatches(text);
    bool ok = true;
    for (int i = 0; i < batches.size(); ++i) {
        QString error;
        QString failedSql;
        // The dialect splits each batch into statements, and each batch runs in its own
        // transaction. The first failing batch stops the run, while the batches before it stay
        // committed.
        if (!execInTransaction(data->adocMain(), data->Dialect()->BatchStatements(batches.at(i)), &error, &failedSql)) {
            WriteLog(QStringLiteral("TSchemaUpkeep.RunLittlePatch: ") + error + kCrLf + failedSql);
            WriteLog(QStringLiteral("TSchemaUpkeep.RunLittlePatch: 第 %1 批语句出错，已撤销；其后的 %2 批没有执行。")
                         .arg(i + 1)
                         .arg(batches.size() - i - 1));
            ok = false;
            break;
        }
    }
    // The file is removed whether or not every batch ran, so a patch is attempted only once.
    if (!QFile::remove(path))
        WriteLog(QStringLiteral("TSchemaUpkeep.RunLittlePatch: 无法删除 ") + path);
    // The cached schema is reloaded after any run, since batches committed before a failure may
    // have changed it.
    data->ReloadSchema();
    return ok;
}
