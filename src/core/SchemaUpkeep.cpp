#include "SchemaUpkeep.h"

#include "DBClass.h"
#include "IniFile.h"
#include "Log.h"
#include "Messages.h"
#include "Paths.h"
#include "QData.h"
#include "SqlText.h"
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
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

bool isTypeText(const QString& type)
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z][A-Za-z ]*(\\(\\s*\\d+\\s*(,\\s*\\d+\\s*)?\\))?$"));
    return re.match(type.trimmed()).hasMatch();
}

// Runs the statements of one batch in one transaction; false with `error` and the
// failing statement in `failedSql`.
bool execInTransaction(QSqlDatabase db, const QStringList& statements, QString* error, QString* failedSql)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    for (const QString& sql : statements) {
        if (!q.exec(sql)) {
            *error = q.lastError().text();
            *failedSql = sql;
            q.finish();
            db.rollback();
            return false;
        }
        q.finish();
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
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
    if (FData && FTableInfos && FData->TableInfos() == FTableInfos.get())
        FData->SetTableInfos(nullptr);
}

QStringList TSchemaUpkeep::RecordTableCandidates(bool withCourseTables)
{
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
        const QString name = q.value(0).toString().trimmed();
        if (!name.isEmpty() && !rows->contains(name.toLower()))
            rows->insert(name.toLower(), {name, q.value(1).toString()});
    }
    return true;
}
}  // namespace

bool TSchemaUpkeep::BuildTableList(QString* error)
{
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
    FData->SetScoreTableFlags(FData->ColumnExists(QStringLiteral("follow"), QStringLiteral("fscore")),
                              listed(QStringLiteral("AWareInfo")), listed(QStringLiteral("ScoreInfo")));

    auto infos = std::make_unique<TTableInfos>(FData);
    infos->SetTables(list);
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
    if (!readTableInfoRows(FData->adocMain(), &rows, &error)) {
        WriteLog(QStringLiteral("TSchemaUpkeep.AddForeignKeyToCm: ") + error);
        return false;
    }
    const auto row = rows.constFind(table.toLower());
    if (row == rows.constEnd() || list.contains(table, Qt::CaseInsensitive))
        return false;
    list << row->Name;
    if (table.compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0)
        return true;
    if (FData->HasForeignKey(table, QStringLiteral("cm")))
        return true;

    const bool ok = FData->FileMode() ? addForeignKeySQLite(row->Name, &error) : addForeignKeyServer(row->Name, &error);
    FData->ReloadSchema();
    if (!ok) {
        WriteLog(QStringLiteral("TSchemaUpkeep.AddForeignKeyToCm: ") + error);
        Messages::ShowWarning(QStringLiteral("表：") + row->DisplayName + QStringLiteral("没有建立外键关系！"));
    }
    return true;
}

bool TSchemaUpkeep::addForeignKeyServer(const QString& table, QString* error)
{
    if (!isIdentifier(table)) {
        *error = QStringLiteral("表名不合法：") + table;
        return false;
    }
    const QString sql = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + kCrLf
        + QStringLiteral(" CONSTRAINT FK_") + table + QStringLiteral("_cm FOREIGN KEY ") + kCrLf
        + QStringLiteral(" (fcm_areaname, fcm_id)") + kCrLf + QStringLiteral(" REFERENCES cm(cm_areaname, cm_id)")
        + kCrLf + QStringLiteral(" ON DELETE CASCADE  ON UPDATE CASCADE ");
    QString failedSql;
    if (!execInTransaction(FData->adocMain(), {sql}, error, &failedSql)) {
        *error += kCrLf + sql;
        return false;
    }
    return true;
}

// SQLite cannot add a constraint to a table, so the table is made anew: a copy with
// the key is created, filled, swapped in under the old name, and its indexes and
// triggers are made again. Foreign keys are off meanwhile (a PRAGMA that only works
// outside a transaction) and the legacy rename keeps other objects pointing at the
// old name, which the new table takes over. Rows without a customer fail the check
// at the end and roll everything back.
bool TSchemaUpkeep::addForeignKeySQLite(const QString& table, QString* error)
{
    QSqlDatabase db = FData->adocMain();
    QSqlQuery q(db);
    q.setForwardOnly(true);

    q.prepare(QStringLiteral("select name, sql from sqlite_master where type = 'table' and lower(name) = lower(?)"));
    q.addBindValue(table);
    if (!q.exec() || !q.next()) {
        *error = QStringLiteral("找不到数据表 ") + table + QLatin1Char(' ') + q.lastError().text();
        return false;
    }
    const QString name = q.value(0).toString();
    const QString createSql = q.value(1).toString();
    q.finish();

    QStringList objects;  // indexes and triggers of the table, made again afterwards
    q.prepare(QStringLiteral("select sql from sqlite_master where type in ('index', 'trigger') and tbl_name = ? "
                             "and sql is not null order by type, name"));
    q.addBindValue(name);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next())
        objects << q.value(0).toString();
    q.finish();

    QStringList columns;
    q.prepare(QStringLiteral("select name from pragma_table_info(?) order by cid"));
    q.addBindValue(name);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next())
        columns << QLatin1Char('"') + q.value(0).toString().replace(QLatin1Char('"'), QStringLiteral("\"\""))
                       + QLatin1Char('"');
    q.finish();

    static const QRegularExpression header(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(IF\\s+NOT\\s+EXISTS\\s+)?(\"[^\"]+\"|\\[[^\\]]+\\]|`[^`]+`|[^\\s(]+)\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = header.match(createSql);
    const int close = createSql.lastIndexOf(QLatin1Char(')'));
    if (!m.hasMatch() || close < m.capturedEnd()) {
        *error = QStringLiteral("无法解析数据表定义：") + createSql;
        return false;
    }
    const QString quotedName = QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    const QString tempName = QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QStringLiteral("_fk_rebuild\"");
    // A line break first: the last column line may end in a "--" comment.
    const QString newCreate = QStringLiteral("CREATE TABLE ") + tempName + QLatin1Char(' ')
        + createSql.mid(m.capturedEnd(), close - m.capturedEnd()) + kCrLf
        + QStringLiteral("    , CONSTRAINT FK_") + name
        + QStringLiteral("_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) "
                         "ON DELETE CASCADE ON UPDATE CASCADE")
        + kCrLf + createSql.mid(close);

    qint64 sequence = -1;
    if (q.exec(QStringLiteral("select 1 from sqlite_master where name = 'sqlite_sequence'")) && q.next()) {
        q.finish();
        q.prepare(QStringLiteral("select seq from sqlite_sequence where name = ?"));
        q.addBindValue(name);
        if (q.exec() && q.next())
            sequence = q.value(0).toLongLong();
    }
    q.finish();

    const bool foreignKeysWereOn = q.exec(QStringLiteral("PRAGMA foreign_keys")) && q.next() && q.value(0).toInt() == 1;
    q.finish();
    q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    q.exec(QStringLiteral("PRAGMA legacy_alter_table=ON"));
    q.finish();

    QStringList statements;
    statements << newCreate
               << QStringLiteral("INSERT INTO ") + tempName + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                      + QStringLiteral(") SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                      + quotedName
               << QStringLiteral("DROP TABLE ") + quotedName
               << QStringLiteral("ALTER TABLE ") + tempName + QStringLiteral(" RENAME TO ") + quotedName;
    statements << objects;
    if (sequence >= 0)
        statements << QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, %1) WHERE name = %2")
                          .arg(sequence)
                          .arg(Quoted(name));

    bool ok = false;
    QString failedSql;
    if (!db.transaction()) {
        *error = db.lastError().text();
    } else {
        ok = true;
        for (const QString& sql : std::as_const(statements)) {
            if (!q.exec(sql)) {
                *error = q.lastError().text() + kCrLf + sql;
                ok = false;
                break;
            }
            q.finish();
        }
        if (ok) {
            q.prepare(QStringLiteral("select count(*) from pragma_foreign_key_check(?)"));
            q.addBindValue(name);
            if (!q.exec() || !q.next()) {
                *error = q.lastError().text();
                ok = false;
            } else if (q.value(0).toLongLong() > 0) {
                *error = QStringLiteral("%1 中有 %2 条记录找不到对应的客户。").arg(name).arg(q.value(0).toLongLong());
                ok = false;
            }
            q.finish();
        }
        if (ok && !db.commit()) {
            *error = db.lastError().text();
            ok = false;
        }
        if (!ok)
            db.rollback();
    }
    q.exec(QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    if (foreignKeysWereOn)
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    return ok;
}

// ---------------------------------------------------------------------------
// start-up fixes

bool TSchemaUpkeep::liveColumnExists(const QString& table, const QString& column)
{
    QSqlQuery q(FData->adocMain());
    q.setForwardOnly(true);
    if (FData->FileMode())
        q.prepare(QStringLiteral("select count(*) from sqlite_master m join pragma_table_info(m.name) p "
                                 "where m.type = 'table' and lower(m.name) = lower(?) and lower(p.name) = lower(?)"));
    else
        q.prepare(QStringLiteral("select count(*) from information_schema.columns where table_schema = current_schema() "
                                 "and lower(table_name) = lower(?) and lower(column_name) = lower(?)"));
    q.addBindValue(table);
    q.addBindValue(column);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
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
    static const TFix fixes[] = {{"smsinfo", "smsState", "int"},
                                 {"smsinfo", "seqno", "bigint"},
                                 {"t_parameter", "CheckRepeated", "Varchar(100)"}};
    for (const TFix& f : fixes) {
        const QString table = QString::fromLatin1(f.Table);
        const QString column = QString::fromLatin1(f.Column);
        if (FData->TableExists(table) && !liveColumnExists(table, column))
            AddColumn(table, column, QString::fromLatin1(f.Type), QString());
    }
    // Gateway sequence numbers pass 2^31. SQLite integers are 64 bits already.
    if (!FData->FileMode() && FData->TableExists(QStringLiteral("smsinfo"))) {
        QSqlQuery q(FData->adocMain());
        if (q.exec(QStringLiteral("select data_type from information_schema.columns where table_schema = current_schema() "
                                  "and table_name = 'smsinfo' and column_name = 'seqno'"))
            && q.next()) {
            const QString type = q.value(0).toString();
            q.finish();
            if (type != QLatin1String("bigint") && type != QLatin1String("numeric"))
                FData->Exec(QStringLiteral("alter table smsinfo alter column seqno type bigint"));
        }
    }
}

int TSchemaUpkeep::RepairUserTypes()
{
    if (!FData || !FData->Connected() || !FData->Dialect())
        return 0;
    QSqlDatabase db = FData->adocMain();
    QSqlQuery q(db);
    q.setForwardOnly(true);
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

    int repaired = 0;
    for (const TRow& row : std::as_const(rows)) {
        const qint64 typeId = next + 1;
        bool ok = db.transaction();
        if (ok) {
            q.prepare(QStringLiteral("insert into usertype (typeid, typename, tablename, fieldname) values (?, ?, ?, ?)"));
            q.addBindValue(typeId);
            q.addBindValue(row.Caption);
            q.addBindValue(row.Table);
            q.addBindValue(QLatin1Char('.') + row.Field + QLatin1Char('.'));
            ok = q.exec();
            if (ok) {
                q.prepare(QStringLiteral("update dictionary set displayitem = ? where id = ?"));
                q.addBindValue(typeId);
                q.addBindValue(row.Id);
                ok = q.exec();
            }
            const QString message = q.lastError().text();
            q.finish();
            if (ok)
                ok = db.commit();
            if (!ok) {
                WriteLog(QStringLiteral("TSchemaUpkeep.RepairUserTypes: ") + message + db.lastError().text() + kCrLf
                         + row.Table + QLatin1Char('.') + row.Field);
                db.rollback();
            }
        } else {
            WriteLog(QStringLiteral("TSchemaUpkeep.RepairUserTypes: ") + db.lastError().text());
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
    if (!isIdentifier(table) || !isIdentifier(column) || (!type.isEmpty() && !isTypeText(type))) {
        WriteLog(QStringLiteral("TSchemaUpkeep.AddColumn: 表名、字段名或类型不合法：") + table + QLatin1Char('.') + column
                 + QLatin1Char(' ') + type);
        return false;
    }
    if (!type.isEmpty() && !liveColumnExists(table, column)) {
        const QString sql = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + column + QLatin1Char(' ')
            + columnType(type);
        const bool added = FData->Exec(sql);
        FData->ReloadSchema();
        if (!added)
            return false;
    }
    QString typeWord = type.trimmed().toLower();
    if (typeWord.startsWith(QLatin1String("varchar")))
        typeWord = QStringLiteral("string");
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
        Messages::ShowInfo(QStringLiteral("为了避免数据丢失，不允许减小字段长度。"));
        refused = true;
    } else if (newLength > oldLength) {
        if (!liveColumnExists(table, column)) {
            error = QStringLiteral("字段不存在：") + table + QLatin1Char('.') + column;
        } else if (FData->FileMode()) {
            // SQLite keeps the declared type; the data module reads widened lengths from here.
            statements << QStringLiteral("delete from t_columnlength where tablename=") + Quoted(table)
                              + QStringLiteral(" and fieldname=") + Quoted(column)
                       << QStringLiteral("insert into t_columnlength (tablename, fieldname, fieldlength) values (")
                              + Quoted(table) + QLatin1Char(',') + Quoted(column) + QLatin1Char(',')
                              + QString::number(newLength) + QLatin1Char(')');
        } else {
            statements << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ALTER COLUMN ") + column
                              + QStringLiteral(" TYPE varchar(") + QString::number(newLength) + QLatin1Char(')');
        }
    }
    QString failedSql;
    if (error.isEmpty()) {
        statements << QStringLiteral("Update Dictionary Set DisplayName=") + Quoted(caption) + QStringLiteral(" WHERE TableName=")
                          + Quoted(table) + QStringLiteral(" AND FieldName=") + Quoted(column);
        if (execInTransaction(FData->adocMain(), statements, &error, &failedSql)) {
            FData->ReloadSchema();
            Messages::ShowInfo(QStringLiteral("字段修改成功！\r\n但需重启软件方可生效。"));
            return refused ? TModifyResult::ShrinkRefused : TModifyResult::Modified;
        }
    }
    Messages::ShowError(QStringLiteral("关键字段等的长度不能被修改。"));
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
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList batches;
    QStringList current;
    for (QString line : scriptText.split(lineBreak)) {
        const int comment = line.indexOf(QStringLiteral("--"));
        if (comment >= 0)
            line.truncate(comment);
        if (line.trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) == 0) {
            const QString batch = current.join(kCrLf);
            if (!batch.trimmed().isEmpty())
                batches << batch;
            current.clear();
        } else {
            current << line;
        }
    }
    // What follows the last "go" line is not run.
    return batches;
}

bool TSchemaUpkeep::RunLittlePatch(TQData* data, bool isAdministrator, const QString& file)
{
    const QString path = file.isEmpty() ? LittlePatchFile() : file;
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
    const QString text = TIniFile::DecodeText(f.readAll());
    f.close();

    const QStringList batches = PatchBatches(text);
    bool ok = true;
    for (int i = 0; i < batches.size(); ++i) {
        QString error;
        QString failedSql;
        if (!execInTransaction(data->adocMain(), data->Dialect()->BatchStatements(batches.at(i)), &error, &failedSql)) {
            WriteLog(QStringLiteral("TSchemaUpkeep.RunLittlePatch: ") + error + kCrLf + failedSql);
            WriteLog(QStringLiteral("TSchemaUpkeep.RunLittlePatch: 第 %1 批语句出错，已撤销；其后的 %2 批没有执行。")
                         .arg(i + 1)
                         .arg(batches.size() - i - 1));
            ok = false;
            break;
        }
    }
    if (!QFile::remove(path))
        WriteLog(QStringLiteral("TSchemaUpkeep.RunLittlePatch: 无法删除 ") + path);
    data->ReloadSchema();
    return ok;
}
