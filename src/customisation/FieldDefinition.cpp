/*
 * Applies schema and dictionary changes for the customisation windows through the TQData
 * connection. It adds columns with their Dictionary rows, maintains user lists in UserType and
 * usertypeitem, saves table layouts and widens text columns. Each public operation checks its
 * input, builds SQL text with values quoted by SqlText::Quoted, and hands the statements to
 * runAll, which runs them in one transaction. Failures go through fail, which records LastError
 * and writes the log, so callers see only false, an empty name or -1. After a successful write,
 * the list caches, schema or table dictionary held by TQData are reloaded.
 */
#include "customisation/FieldDefinition.h"

#include "core/ColumnCatalog.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "core/TransactionGuard.h"
#include "core/UserRights.h"
#include "customisation/LayoutItems.h"
#include "customisation/LayoutText.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

using SqlText::Quoted;

TFieldDefinition::TFieldDefinition(TQData* data)
    : FData(data)
{
}

// It always returns false, so callers can write return fail(...). The operation name appears only
// in the log line; LastError keeps the bare error text.
bool TFieldDefinition::fail(const QString& operation, const QString& error)
{
    FLastError = error;
    WriteLog(QStringLiteral("TFieldDefinition.") + operation + QStringLiteral(": ") + error);
    return false;
}

// Runs the statements in one transaction; on the first failure everything is rolled back.
bool TFieldDefinition::runAll(const QStringList& statements, const QString& operation)
{
    // The connection is checked here as well, because RenameUserList, DeleteUserList,
    // SaveUserListItems and SaveLayout reach runAll without a check of their own.
    if (!FData || !FData->Connected())
        return fail(operation, QStringLiteral("没有连接数据库。"));
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun())
        return fail(operation, guard.LastError());
    for (const QString& sql : statements) {
        // The error text is taken before rolling back. The failing SQL is appended after CR LF, so
        // the log names the statement that broke.
        if (!FData->Exec(sql)) {
            const QString error = FData->Query_Temp()->LastError();
            guard.Rollback();
            return fail(operation, error + QStringLiteral("\r\n") + sql);
        }
    }
    if (!guard.Commit())
        return fail(operation, guard.LastError());
    // Success clears LastError, so a message from an earlier failed call is not reported again.
    FLastError.clear();
    return true;
}

QStringList TFieldDefinition::takenNames(const QString& table)
{
    // Names are collected from both the physical columns and the Dictionary rows, so a name left
    // in the dictionary without a column is also avoided. If the Dictionary query does not open,
    // only the physical columns count.
    QStringList taken = FData->TableColumns(table);
    TDataSet ds(FData->adocMain());
    ds.SetSQL(QStringLiteral("select fieldname from Dictionary where TableName=") + Quoted(table));
    if (ds.Open())
        for (ds.First(); !ds.Eof(); ds.Next())
            taken << ds.AsString(QStringLiteral("fieldname"));
    return taken;
}

QString TFieldDefinition::AddTextField(const QString& table, const QString& caption)
{
    TNewColumn column;
    column.Caption = caption;
    column.DataType = QStringLiteral("string");
    // DataType string with length 50 makes ColumnType give varchar(50). Default stays empty and
    // NotNull false, so no DEFAULT clause is added.
    column.Length = 50;
    return AddColumn(table, column);
}

QStringList TFieldDefinition::AddColumnSql(const QString& table, const QString& name, const TNewColumn& column) const
{
    // A null FData gives a null dialect, and ColumnType then uses its own type names for the check
    // and date kinds.
    const QString type = FieldKinds::ColumnType(column, FData ? FData->Dialect() : nullptr);
    QString alter = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + name + QLatin1Char(' ') + type;
    const QString defaultValue = FieldKinds::DefaultLiteral(column);
    // Both engines give the rows already there the default of a column added with one.
    if (!defaultValue.isEmpty())
        alter += QStringLiteral(" DEFAULT ") + defaultValue;
    // The Dictionary row puts the new field at display and input index 99. It stores the list code
    // in displayitem, with 0 for no list or a negative code, and writes notnull as a double-quoted
    // identifier holding 1 or 0.
    const QString insert =
        QStringLiteral("Insert into Dictionary (tablename,fieldname,displayname,displayindex,inputindex,datatype,"
                       "displayitem,\"notnull\") VALUES(")
        + Quoted(table) + QLatin1Char(',') + Quoted(name) + QLatin1Char(',') + Quoted(column.Caption)
        + QStringLiteral(",99,99,") + Quoted(column.DataType) + QLatin1Char(',')
        + QString::number(column.ListCode > 0 ? column.ListCode : 0) + QLatin1Char(',')
        + (column.NotNull ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char(')');
    // The statements are returned in the order they run, ALTER before the Dictionary insert.
    // AddColumn passes both to a single runAll call.
    return {alter, insert};
}

QString TFieldDefinition::AddColumn(const QString& table, const TNewColumn& column)
{
    if (!FData || !FData->Connected()) {
        fail(QStringLiteral("AddColumn"), QStringLiteral("没有连接数据库。"));
        return QString();
    }
    // The table name goes into the DDL unquoted, so it must be a plain identifier and an existing
    // table.
    if (!FieldKinds::IsPlainName(table) || !FData->TableExists(table)) {
        fail(QStringLiteral("AddColumn"), QStringLiteral("表名不合法：") + table);
        return QString();
    }
    // A kind with no column type, such as the one with an empty DataType, is refused before any
    // SQL is built.
    if (FieldKinds::ColumnType(column, FData->Dialect()).isEmpty()) {
        fail(QStringLiteral("AddColumn"), QStringLiteral("这种类型不能增加字段：") + column.DataType);
        return QString();
    }
    const QString check = FieldKinds::CheckDefault(column);
    if (!check.isEmpty()) {
        fail(QStringLiteral("AddColumn"), check);
        return QString();
    }
    // The table name is lower-cased first. For table T_Person, with t_person_NEW_COLUMN_1 already
    // taken (matched without regard to case), the new name is t_person_NEW_COLUMN_2.
    const QString name = FieldKinds::NewColumnName(table.toLower(), takenNames(table));
    const bool ok = runAll(AddColumnSql(table.toLower(), name, column), QStringLiteral("AddColumn"));
    // The schema is reloaded even after a failure. The new name is returned only if the
    // transaction committed.
    FData->ReloadSchema();
    return ok ? name : QString();
}

int TFieldDefinition::NewUserList(const QString& table, const QString& field, const QString& caption)
{
    return AddUserList(caption, table, field);
}

int TFieldDefinition::AddUserList(const QString& title, const QString& table, const QString& field)
{
    if (!FData || !FData->Connected()) {
        fail(QStringLiteral("AddUserList"), QStringLiteral("没有连接数据库。"));
        return -1;
    }
    // The next id is the highest TypeID plus one. An empty table gives a null Max, which toInt
    // turns into 0, so the first id is 1; a Max of 7 gives 8.
    const int id = std::max(FData->OpenScalar(QStringLiteral("select Max(TypeID) from UserType")).toInt(), 0) + 1;
    const QString sql = QStringLiteral("insert into UserType (TypeID,TypeName,TableName,FieldName) Values(")
        + QString::number(id) + QLatin1Char(',') + Quoted(title) + QLatin1Char(',') + Quoted(table) + QLatin1Char(',')
        + Quoted(field.isEmpty() ? QString() : QString(QLatin1Char('.') + field + QLatin1Char('.'))) + QLatin1Char(')');
    if (!runAll({sql}, QStringLiteral("AddUserList")))
        return -1;
    // List -8 holds the user lists themselves. Reloading it makes the new title visible to
    // UserLists and the dialogs.
    FData->LoadList(-8, true);
    return id;
}

bool TFieldDefinition::RenameUserList(int typeId, const QString& title)
{
    const bool ok = runAll({QStringLiteral("update UserType set TypeName=") + Quoted(title)
                            + QStringLiteral(" where TypeID=") + QString::number(typeId)},
                           QStringLiteral("RenameUserList"));
    if (ok)
        FData->LoadList(-8, true);
    return ok;
}

bool TFieldDefinition::DeleteUserList(int typeId)
{
    const QString id = QString::number(typeId);
    // Items are deleted before their UserType row, and both deletes run in one transaction. If
    // either fails, the list and its items stay as they were.
    const bool ok = runAll({QStringLiteral("delete from usertypeitem where TypeID=") + id,
                            QStringLiteral("delete from UserType where TypeID=") + id},
                           QStringLiteral("DeleteUserList"));
    if (ok) {
        FData->LoadList(-8, true);
        // The deleted list's own item list is reloaded too, as well as the list of lists.
        FData->LoadList(typeId, true);
    }
    return ok;
}

bool TFieldDefinition::SaveUserListItems(int typeId, const QString& caption, const QString& table,
                                         const QString& field, const QStringList& lines)
{
    if (typeId < 1)
        return fail(QStringLiteral("SaveUserListItems"), QStringLiteral("QData.Query_UserType.Locate返回False"));
    const QString id = QString::number(typeId);
    QStringList statements;
    // Without FData the row counts as missing and the insert is queued. runAll then fails on the
    // missing connection.
    const bool exists =
        FData && FData->OpenScalar(QStringLiteral("select count(*) from UserType where TypeID=") + id).toInt() > 0;
    if (!exists)
        statements << QStringLiteral("insert into UserType (TypeID,TypeName,TableName,FieldName) Values(") + id
                          + QLatin1Char(',') + Quoted(caption) + QLatin1Char(',') + Quoted(table) + QLatin1Char(',')
                          + Quoted(QLatin1Char('.') + field + QLatin1Char('.')) + QLatin1Char(')');
    // The items are replaced in full: the existing ones are deleted and each non-blank line is
    // inserted again.
    statements << QStringLiteral("delete from usertypeitem where TypeID=") + id;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        // ItemID is the line's position with blank lines counted, so lines A, blank, B give
        // ItemIDs 0 and 2. Only the blank test trims; the stored name keeps its spaces.
        statements << QStringLiteral("insert into usertypeitem (TypeID,ItemID,ItemName) values(") + id
                          + QLatin1Char(',') + QString::number(i) + QLatin1Char(',') + Quoted(lines.at(i)) + QLatin1Char(')');
    }
    if (!runAll(statements, QStringLiteral("SaveUserListItems")))
        return false;
    FData->LoadList(typeId, true);
    FData->LoadList(-8, true);
    return true;
}

QList<QPair<QString, int>> TFieldDefinition::UserLists()
{
    QList<QPair<QString, int>> out;
    if (!FData)
        return out;
    const QStringList titles = LayoutText::SplitLines(FData->GetListItems(-8));
    const QStringList codes = LayoutText::SplitLines(FData->GetListValues(-8));
    // Titles and codes are paired by position. Extra lines in the longer list are dropped, and
    // empty titles are skipped.
    for (int i = 0; i < titles.size() && i < codes.size(); ++i) {
        if (titles.at(i).isEmpty())
            continue;
        out.append({titles.at(i), codes.at(i).toInt()});
    }
    // Titles are compared with a Chinese-locale collator. The stable sort keeps equal titles in
    // list order.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::stable_sort(out.begin(), out.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    return out;
}

bool TFieldDefinition::SaveLayout(const TLayoutSave& save)
{
    if (!FieldKinds::IsPlainName(save.Table))
        return fail(QStringLiteral("SaveLayout"), QStringLiteral("表名不合法：") + save.Table);
    if (save.NewCaption.trimmed().isEmpty())
        return fail(QStringLiteral("SaveLayout"), QStringLiteral("新表名不能为空。"));
    // The item checks need the column catalog, so they run only when there is a data module.
    // Without one, runAll fails later on the connection.
    if (FData) {
        const TColumnCatalog catalog = TColumnCatalog::Of(FData);
        const QStringList bad =
            LayoutItems::BadInputItems(catalog, save.Table, LayoutItems::Lines(save.InputOrderText))
            + LayoutItems::BadDisplayItems(catalog, save.Table, save.DisplayFields);
        if (!bad.isEmpty())
            return fail(QStringLiteral("SaveLayout"), LayoutItems::RefusalMessage(bad));
    }
    const QString table = Quoted(save.Table);
    // The display row is keyed by Display_ plus the upper-cased table name, e.g. Display_T_PERSON.
    // It is looked up and written with an empty emp_code.
    const QString paramName = Quoted(QStringLiteral("Display_") + save.Table.toUpper());
    QStringList statements;
    statements << QStringLiteral("update TableInfo set InputOrder=") + Quoted(save.InputOrderText)
                      + QStringLiteral(" where TableName=") + table;
    const QString displayText = LayoutText::DisplayOrderText(save.DisplayFields);
    const QVariant rowId = FData ? FData->OpenScalar(QStringLiteral("select id from user_defined where paramname=")
                                                     + paramName + QStringLiteral(" AND (emp_code=")
                                                     + Quoted(QString()) + QLatin1Char(')'))
                                 : QVariant();
    // A found row is updated by its id. A missing or null id inserts a new row instead.
    if (rowId.isValid() && !rowId.isNull())
        statements << QStringLiteral("update user_defined set ParamValue=") + Quoted(displayText)
                          + QStringLiteral(" where id=") + QString::number(rowId.toLongLong());
    else
        statements << QStringLiteral("insert into user_defined (emp_code,ParamName,ParamValue) values(")
                          + Quoted(QString()) + QLatin1Char(',') + paramName + QLatin1Char(',') + Quoted(displayText)
                          + QLatin1Char(')');
    // A caption change also renames every rights_info row whose code ends in a dot plus the table
    // word. The word is escaped for LIKE, so an underscore or percent sign in it matches only
    // itself.
    if (save.NewCaption != save.OldCaption) {
        statements << QStringLiteral("update TableInfo set DisplayName=") + Quoted(save.NewCaption)
                          + QStringLiteral(" where TableName=") + table;
        // The rights of a table end in its rights word (t_familymember: FAMILYMEMBER).
        statements << QStringLiteral("update rights_info set rights_name=") + Quoted(save.NewCaption)
                          + QStringLiteral(" where rights_code like ")
                          + Quoted(QStringLiteral("%.") + SqlText::EscapeLike(TUserRights::RightsTableWord(save.Table)))
                          + SqlText::LikeEscapeClause();
    }
    if (!runAll(statements, QStringLiteral("SaveLayout")))
        return false;
    // This runs only after commit, when FData is known to be set. The table's cached info is
    // reinitialised, and the table list is copied and passed back to SetTables.
    if (TTableInfos* infos = FData->TableInfos()) {
        if (TTableInfo* info = infos->GetTableInfo(save.Table))
            info->InitData();
        const QStringList tables = infos->FTables;
        infos->SetTables(tables);
    }
    return true;
}

bool TFieldDefinition::ModifyColumn(const QString& table, const QString& field, int newLength,
                                    const QString& caption, QString* note)
{
    TSchemaUpkeep upkeep(FData);
    // When the length lookup fails or FData is null, the old length is passed on as 0. The
    // requested length is capped at MaxColumnLength, so 8000 becomes 5000.
    const int oldLength = FData ? FData->GetColumnLength(table, field) : -1;
    const auto result = upkeep.ModifyColumn(table, field, std::min(newLength, MaxColumnLength()),
                                            oldLength < 0 ? 0 : oldLength, caption);
    QStringList texts;
    // The notes are joined with CR LF, both for the caller's note and, on failure, for LastError.
    for (const auto& n : upkeep.TakeNotes())
        texts << n.Text;
    if (note)
        *note = texts.join(QStringLiteral("\r\n"));
    if (result == TSchemaUpkeep::TModifyResult::Failed)
        return fail(QStringLiteral("ModifyColumn"), texts.join(QStringLiteral("\r\n")));
    return true;
}
