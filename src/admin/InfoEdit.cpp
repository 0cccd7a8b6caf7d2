/*
 * Holds the rules for editing one settings table: who may open or write it, the select statement,
 * the defaults of a new row, the checks before a row is written, password hashing, and the save
 * and delete inside a transaction. The rows live in a TDataSet bound to the table by FKeyField;
 * its BeforePost hook runs check and preparePasswords, OnNewRecord fills the defaults and
 * AfterScroll relocks the manager row's fields. For emp_info further rules apply: the row whose
 * stored login is "manager" keeps its code, name, region, group and dimission date; login names
 * must be unique; the server role of a user is changed in the same transaction; and stored
 * passwords are never read into the rows. Each public step leaves its message in FLastError or in
 * the returned TInfoEditResult.
 */
#include "InfoEdit.h"

#include "ServerRoleAccounts.h"
#include "UserBounds.h"

#include "core/DataSet.h"
#include "core/DBClass.h"
#include "core/DesEncrypt.h"
#include "core/Login.h"
#include "core/Log.h"
#include "core/PasswordHash.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "core/TransactionGuard.h"
#include "dictionary/FieldRules.h"

#include <QRegularExpression>

#include <optional>

using SqlText::Quoted;

const QString TInfoEdit::SavedText = QStringLiteral("保存成功");
const QString TInfoEdit::SaveFailedText = QStringLiteral("数据保存失败");
const QString TInfoEdit::NoWriteRight = QStringLiteral("您没有权限修改此类数据。");
const QString TInfoEdit::NoManagerDelete = QStringLiteral("不允许删除系统管理员。");

namespace {

const QString kEmpInfo = QStringLiteral("emp_info");
const QString kCode = QStringLiteral("emp_code");
const QString kPwd = QStringLiteral("emp_pwd");
const QString kDimission = QStringLiteral("emp_dimission_date");

// Table names and login names are compared without case, so "Emp_Info" and "emp_info" match.
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Table and column names are put into SQL text as they are, so only a letter or underscore
// followed by letters, digits or underscores passes: "ward" passes, "ward x" and "a;b" fail.
bool plainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

TInfoEditResult result(TInfoEditResult::TStep step, const QString& message, const QString& field = QString())
{
    return {step, message, field};
}

// The lists whose items come from a settings table: reloaded after it changed.
QList<int> listsOf(const QString& table)
{
    const QString t = table.toLower();
    if (t == QLatin1String("emp_info"))
        return {-2, -4};
    if (t == QLatin1String("itemset"))
        return {-3, -11};
    if (t == QLatin1String("scorestyle"))
        return {-12};
    if (t == QLatin1String("awardset"))
        return {-13};
    if (t == QLatin1String("subject"))
        return {-20};
    if (t == QLatin1String("tableinfo"))
        return {-7};
    return {};
}

}  // namespace

QList<TInfoEditTable> TInfoEdit::Tables()
{
    // The fourth value is NeedsAdmin: member, ItemSet and Emp_Info are opened by administrators
    // only (see MayOpen).
    return {
        {QStringLiteral("member"), QStringLiteral("会员设置"), QStringLiteral("Menu_Member"), true},
        {QStringLiteral("ItemSet"), QStringLiteral("产品/赠品设置"), QStringLiteral("Menu_ItemSet"), true},
        {QStringLiteral("AwardSet"), QStringLiteral("奖品设置"), QStringLiteral("Menu_AwardSet"), false},
        {QStringLiteral("ScoreStyle"), QStringLiteral("积分形式"), QStringLiteral("Menu_ScoreStyle"), false},
        {QStringLiteral("Emp_Info"), QStringLiteral("用户管理"), QStringLiteral("Menu_EmpInfo"), true},
        {QStringLiteral("ward"), QStringLiteral("邮政编码设置"), QStringLiteral("Menu_Ward"), false},
        {QStringLiteral("subject"), QStringLiteral("课程信息设置"), QStringLiteral("Menu_Subject"), false},
    };
}

bool TInfoEdit::MayOpen(TQData* data, const QString& table)
{
    // The table must exist and be a plain name before any right is looked at; a missing connection
    // refuses everyone.
    if (!data || !data->Connected() || !plainName(table) || !data->TableExists(table))
        return false;
    const bool admin =
        data->HasOtherRight(TOtherRight::Administrator) || data->HasOtherRight(TOtherRight::SystemManagement);
    if (admin)
        return true;
    // The dictionary itself is edited by administrators only.
    if (same(table, QStringLiteral("tableinfo")) || same(table, QStringLiteral("dictionary")))
        return false;
    // A user without administrator or system management rights opens only the listed tables not
    // marked NeedsAdmin: "AwardSet" opens, "member" and any unlisted table don't.
    for (const TInfoEditTable& t : Tables())
        if (same(t.Table, table))
            return !t.NeedsAdmin;
    return false;
}

bool TInfoEdit::MayWrite(TQData* data, const QString& table)
{
    // Writing takes the administrator or system management right, so a user who may open AwardSet
    // still may not change it.
    return MayOpen(data, table)
        && (data->HasOtherRight(TOtherRight::Administrator) || data->HasOtherRight(TOtherRight::SystemManagement));
}

TInfoEdit::TInfoEdit(TQData* data, const QString& table)
    : HashIterations(PasswordHash::DefaultIterations)
    , FData(data)
    , FTable(table)
    , FUsers(same(table, kEmpInfo))
    , FDataSet(std::make_unique<TDataSet>(data ? data->adocMain() : QSqlDatabase()))
{
    TTableInfos* infos = data ? data->TableInfos() : nullptr;
    FInfo = infos && plainName(table) ? infos->GetTableInfo(table) : nullptr;
    if (FInfo) {
        FKeyField = FInfo->FAutoIncField;
        for (const QString& column : FInfo->TableColumns()) {
            // The first column whose display item is -1 becomes the region field that filters,
            // fills and checks rows by the user's region.
            if (FRegionField.isEmpty() && FInfo->DisplayItem(column) == -1)
                FRegionField = column;
            if (FInfo->DataType(column) == QLatin1String("password"))
                FPasswordFields << column;
        }
    }
    // emp_pwd is treated as a password column on emp_info even when the dictionary doesn't mark
    // it, as long as the column exists.
    if (FUsers && !FPasswordFields.contains(kPwd) && data && data->ColumnExists(kEmpInfo, kPwd))
        FPasswordFields << kPwd;
    // Without an auto-increment field in the dictionary, the rows are written back by "id".
    if (FKeyField.isEmpty())
        FKeyField = QStringLiteral("id");
    // The update table is lower-cased like the select; FKeyField is both the key and the field
    // filled by the database.
    FDataSet->SetUpdateTable(table.toLower(), {FKeyField}, FKeyField);
    FDataSet->BeforePost = [this](TDataSet& ds) { return beforePost(ds); };
    FDataSet->OnNewRecord = [this](TDataSet& ds) { newRecord(ds); };
    FDataSet->AfterScroll = [this](TDataSet&) { LockManagerFields(); };
    if (FInfo) {
        FRules = std::make_unique<TFieldRules>(FInfo, data);
        FRules->Attach(FDataSet.get());
    }
}

// Detaching undoes the Attach of the constructor.
TInfoEdit::~TInfoEdit()
{
    if (FRules)
        FRules->Detach();
}

QString TInfoEdit::Caption() const
{
    const QString name = FInfo && !FInfo->FDisplayName.isEmpty() ? FInfo->FDisplayName : FTable;
    // Display name "会员" gives "会员编辑"; without a dictionary entry the table name is used.
    return name + QStringLiteral("编辑");
}

// ---------------------------------------------------------------------------
// reading

QString TInfoEdit::SelectSql(const QString& condition) const
{
    QStringList columns;
    TDBClass* dialect = FData ? FData->Dialect() : nullptr;
    const QStringList tableColumns = FInfo ? FInfo->TableColumns() : QStringList();
    for (const QString& column : tableColumns) {
        const QString name = dialect ? dialect->QuoteAlias(column) : column;
        // A stored password is never read into the form.
        columns << (FPasswordFields.contains(column, Qt::CaseInsensitive) ? QStringLiteral("'' as ") + name : name);
    }
    // With no dictionary columns every column is read. "where 1>0" lets each later condition start
    // with AND; with region field r and user region "01" the text goes on " AND r LIKE " followed
    // by Quoted("01%").
    QString sql = QStringLiteral("select ") + (columns.isEmpty() ? QStringLiteral("*") : columns.join(QLatin1Char(',')))
        + QStringLiteral(" from ") + FTable.toLower() + QStringLiteral(" where 1>0");
    if (!FRegionField.isEmpty() && FData)
        sql += QStringLiteral(" AND ") + FRegionField + QStringLiteral(" LIKE ") + Quoted(FData->UserRegion + QLatin1Char('%'));
    // The caller's condition is put in parentheses so an OR inside it, as in SearchCondition,
    // can't reach past the region filter.
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" AND (") + condition + QLatin1Char(')');
    if (same(FTable, QStringLiteral("member")))
        sql += QStringLiteral(" order by fmin");
    else if (same(FTable, QStringLiteral("itemset")))
        sql += QStringLiteral(" order by item_id");
    return sql;
}

bool TInfoEdit::OpenRows(const QString& condition)
{
    FLastError.clear();
    // FLastError names the table as passed, not its display name.
    if (!MayOpen(FData, FTable)) {
        FLastError = QStringLiteral("没有编辑%1的权限。").arg(FTable);
        return false;
    }
    // The condition is kept in FCondition.
    FCondition = condition;
    FDataSet->SetSQL(SelectSql(condition));
    // BlindFields gets the password columns before Open, and the in-office filter is set again so
    // a reopen keeps it.
    FDataSet->BlindFields = FPasswordFields;
    SetOnlyInOffice(FOnlyInOffice);
    if (!FDataSet->Open()) {
        FLastError = FDataSet->LastError();
        WriteLog(QStringLiteral("TInfoEdit.OpenQuery:") + FLastError + QLatin1Char(' ') + FDataSet->SQL());
        return false;
    }
    // The manager lock depends on the row reached after Open, so it is set here as well as on
    // scrolling.
    LockManagerFields();
    return true;
}

void TInfoEdit::SetOnlyInOffice(bool on)
{
    FOnlyInOffice = on;
    // The flag is kept for every table, but only the users table gets a filter.
    if (!FUsers)
        return;
    if (on)
        FDataSet->SetFilter([](const TDataSet& ds, int row) {
            const int field = ds.FieldIndex(kDimission);
            // A users table without emp_dimission_date shows every row.
            return field < 0 || InOffice(ds.RawValue(row, field));
        });
    else
        FDataSet->SetFilter({});
}

bool TInfoEdit::InOffice(const QVariant& dimissionDate)
{
    const QString text = TDataSet::FormatValue(dimissionDate).trimmed();
    // A row counts as in office when its dimission text is empty or is one of the two 1900-1-1
    // forms the code accepts, with or without a time after it; any other date counts as left.
    return text.isEmpty() || text == QLatin1String("1900-1-1") || text.startsWith(QLatin1String("1900-01-01"));
}

QString TInfoEdit::SearchCondition(const QString& text)
{
    // "li" becomes the pattern %li% for both emp_code and emp_name. The two are joined by OR, and
    // OpenRows wraps them in parentheses.
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    return QStringLiteral("emp_code LIKE") + Quoted(pattern) + QStringLiteral(" OR emp_name LIKE") + Quoted(pattern);
}

// ---------------------------------------------------------------------------
// rows

QString TInfoEdit::NextLeadCusCode(const QVariant& largest)
{
    bool ok = false;
    const qint64 n = TDataSet::FormatValue(largest).trimmed().toLongLong(&ok);
    // 1001 is added and the leading digit cut off, giving three digits: largest 7 gives "1008", so
    // "008"; empty or non-numeric counts as 0, giving "001"; 999 gives "2000", so "000".
    return QString::number((ok ? n : 0) + 1001).mid(1, 3);
}

bool TInfoEdit::Append()
{
    FLastError.clear();
    TInfoEditResult r;
    // A user who may open but not write the table can't start a new row.
    if (!mayEdit(&r)) {
        FLastError = r.Message;
        return false;
    }
    // A closed dataset is opened first, with the SQL it already has.
    if (!FDataSet->Active() && !FDataSet->Open()) {
        FLastError = FDataSet->LastError();
        return false;
    }
    if (!FDataSet->Append()) {
        FLastError = FDataSet->LastError();
        return false;
    }
    return true;
}

void TInfoEdit::newRecord(TDataSet& ds)
{
    if (FInfo)
        for (const QString& field : ds.FieldNames()) {
            const QString value = FInfo->DefaultValue(field);
            if (!value.isEmpty() && !FPasswordFields.contains(field, Qt::CaseInsensitive))
                ds.StoreValue(field, value);
        }
    // A new row lies in the user's own region.
    if (!FRegionField.isEmpty() && FData && !ds.AsString(FRegionField).startsWith(FData->UserRegion))
        ds.StoreValue(FRegionField, FData->UserRegion);
    if (!FUsers)
        return;
    for (const char* field : {"pid1", "pid3"})
        ds.StoreValue(QLatin1String(field), QStringLiteral("000"));
    for (const char* field : {"pid2", "pid4"})
        ds.StoreValue(QLatin1String(field), QStringLiteral("999"));
    ds.StoreValue(QStringLiteral("emp_deptcode"), FData->UserRegion);
    // The code comes from the largest stored leadcus_code of all users, not only the rows shown.
    ds.StoreValue(QStringLiteral("leadcus_code"),
                  NextLeadCusCode(FData->OpenScalar(QStringLiteral("select max(leadcus_code) from emp_info"))));
}

bool TInfoEdit::IsManagerName(const QString& loginName)
{
    // Surrounding spaces and case don't count: " Manager " is the administrator.
    return loginName.trimmed().compare(QLatin1String("manager"), Qt::CaseInsensitive) == 0;
}

QStringList TInfoEdit::ManagerFields()
{
    return {kCode, QStringLiteral("emp_name"), QStringLiteral("emp_deptcode"), QStringLiteral("emp_titlegroupcode"),
            kDimission};
}

bool TInfoEdit::IsManagerRow() const
{
    // The old value is used so typing a new code into the form neither makes a row the manager row
    // nor frees it; a row being inserted never is.
    if (!FUsers || !FDataSet->Active() || FDataSet->State() == TDataSet::dsInsert || FDataSet->IsEmpty())
        return false;
    return IsManagerName(TDataSet::FormatValue(FDataSet->OldValue(kCode)));
}

void TInfoEdit::LockManagerFields()
{
    if (!FUsers)
        return;
    // Every move sets all five fields, to read-only on the manager row and back to writable
    // elsewhere.
    const bool manager = IsManagerRow();
    for (const QString& field : ManagerFields())
        FDataSet->SetReadOnly(field, manager);
}

// ---------------------------------------------------------------------------
// saving

bool TInfoEdit::mayEdit(TInfoEditResult* r) const
{
    // Two refusals: the table can't be opened at all (message with its display name), or it can be
    // opened but not written.
    if (!MayOpen(FData, FTable)) {
        *r = result(TInfoEditResult::Refused, QStringLiteral("没有编辑%1的权限。").arg(FInfo ? FInfo->FDisplayName : FTable));
        return false;
    }
    if (MayWrite(FData, FTable))
        return true;
    *r = result(TInfoEditResult::Refused, NoWriteRight);
    return false;
}

bool TInfoEdit::storedLoginTaken(const QString& loginName, const QVariant& key) const
{
    // A separate query on the same connection, so the rows shown, filtered by region or dimission,
    // don't hide a taken name.
    TDataSet q(FData->adocMain());
    const bool isNew = TDataSet::FormatValue(key).isEmpty();
    // Case is ignored, so "Li" is taken when "li" exists; when the row is edited its own key is
    // left out so it doesn't collide with itself.
    q.SetSQL(QStringLiteral("select count(*) from emp_info where lower(emp_code) = lower(?)")
             + (isNew ? QString() : QStringLiteral(" and ") + FKeyField + QStringLiteral(" <> ?")));
    q.SetParams(isNew ? QVariantList{loginName} : QVariantList{loginName, key});
    // A failed query counts as not taken.
    return q.Open() && !q.IsEmpty() && q.Value(0, 0).toLongLong() > 0;
}

bool TInfoEdit::check(TDataSet& ds, TInfoEditResult* r)
{
    // The checks run in this order and the first failure returns, with the field to put the cursor
    // on: write right, user bounds, dictionary rules, region, then the users table's own checks.
    if (!mayEdit(r))
        return false;
    QString refusal;
    QString field;
    if (FUsers && !TUserBounds(FData).MaySave(ds, &refusal, &field)) {
        *r = result(TInfoEditResult::Refused, refusal, field);
        return false;
    }
    if (FRules) {
        const TFieldCheckResult checked = FRules->CheckFieldValues(&ds);
        if (!checked.ok) {
            *r = result(TInfoEditResult::Invalid, checked.message, checked.field);
            return false;
        }
    }
    // A region not starting with the user's region is refused: user "01" may save "0102" but not
    // "02".
    if (!FRegionField.isEmpty() && ds.HasField(FRegionField)
        && !ds.AsString(FRegionField).startsWith(FData->UserRegion)) {
        *r = result(TInfoEditResult::Refused, QStringLiteral("只能保存本地区及下级地区的数据。"), FRegionField);
        return false;
    }
    if (!FUsers)
        return true;

    const bool inserting = ds.State() == TDataSet::dsInsert;
    const QString code = ds.AsString(kCode).trimmed();
    // On the manager row every one of the five protected fields is compared as text with its
    // stored value; any difference refuses the save.
    if (!inserting && IsManagerName(TDataSet::FormatValue(ds.OldValue(kCode)))) {
        for (const QString& field : ManagerFields())
            if (ds.HasField(field) && TDataSet::FormatValue(ds.Value(field)) != TDataSet::FormatValue(ds.OldValue(field))) {
                *r = result(TInfoEditResult::Refused, QStringLiteral("不允许修改系统管理员的编码、姓名、地区、权限组和离职日期。"), field);
                return false;
            }
    }
    // Trimmed: "abc" changed to "abc " is not a new code for the uniqueness test, though the
    // untrimmed test below still sends "abc " to LoginNameError.
    const bool codeChanged = inserting || code != TDataSet::FormatValue(ds.OldValue(kCode)).trimmed();
    // A new or changed login name (compared as typed: a line break added is a change).
    if (inserting || ds.AsString(kCode) != TDataSet::FormatValue(ds.OldValue(kCode))) {
        const QString refusal = LoginNameError(ds.AsString(kCode), FData->GetColumnLength(kEmpInfo, kCode));
        if (!refusal.isEmpty()) {
            *r = result(TInfoEditResult::Refused, refusal, kCode);
            return false;
        }
    }
    // The key of the stored row is passed when editing, so the test looks only at other users.
    if (codeChanged && !code.isEmpty() && storedLoginTaken(code, inserting ? QVariant() : ds.OldValue(FKeyField))) {
        *r = result(TInfoEditResult::Refused, QStringLiteral("用户编码 %1 已经存在。").arg(code), kCode);
        return false;
    }
    // Only a new user needs a password; on an edit an empty password keeps the stored one.
    if (inserting && ds.HasField(kPwd) && ds.AsString(kPwd).isEmpty()) {
        *r = result(TInfoEditResult::Refused, QStringLiteral("请输入新用户的密码。"), kPwd);
        return false;
    }
    return true;
}

bool TInfoEdit::preparePasswords(TDataSet& ds, TInfoEditResult* r)
{
    if (!FUsers || !ds.HasField(kPwd))
        return true;
    const QString typed = ds.AsString(kPwd);
    // SelectSql reads every password as an empty string, so on an edit any typed text differs from
    // the old value and is hashed.
    const bool changed = ds.State() == TDataSet::dsInsert || typed != TDataSet::FormatValue(ds.OldValue(kPwd));
    if (!typed.isEmpty() && changed) {
        const QString hash = PasswordHash::Make(typed, HashIterations);
        if (!PasswordHash::IsHashed(hash)) {
            *r = result(TInfoEditResult::Failed, QStringLiteral("无法生成密码的散列值。"), kPwd);
            return false;
        }
        // The hash replaces the typed text in the row, so only the hash is posted.
        ds.StoreValue(kPwd, hash);
        return true;
    }
    // Nothing typed: the stored password stays. Only the older DES form depends on the
    // login name; on a rename it becomes a hash of the same password.
    if (ds.State() != TDataSet::dsEdit)
        return true;
    const QString oldCode = TDataSet::FormatValue(ds.OldValue(kCode));
    const QString newCode = ds.AsString(kCode);
    if (oldCode == newCode)
        return true;
    TDataSet q(FData->adocMain());
    // The stored password is read from the database because the rows hold only the empty string.
    q.SetSQL(QStringLiteral("select emp_pwd from emp_info where ") + FKeyField + QStringLiteral(" = ?"));
    q.SetParams({ds.OldValue(FKeyField)});
    if (!q.Open()) {
        *r = result(TInfoEditResult::Failed, q.LastError());
        return false;
    }
    const QString stored = q.IsEmpty() ? QString() : q.AsString(kPwd);
    if (stored.isEmpty() || PasswordHash::IsHashed(stored))
        return true;
    const QString password = DecryptStrHex(stored, oldCode);
    // The stored text is taken as DES only when decrypting with the old code and encrypting again
    // gives it back, case ignored; anything else is left as stored.
    if (password.isEmpty() || EncryptStrHex(password, oldCode).toUpper() != stored.toUpper())
        return true;  // MD5 or the password itself: neither depends on the login name
    // Rehashing the same password means the user logs in with it under the new code.
    const QString hash = PasswordHash::Make(password, HashIterations);
    if (!PasswordHash::IsHashed(hash)) {
        *r = result(TInfoEditResult::Failed, QStringLiteral("无法生成密码的散列值。"), kPwd);
        return false;
    }
    ds.StoreValue(kPwd, hash);
    return true;
}

bool TInfoEdit::beforePost(TDataSet& ds)
{
    TInfoEditResult r;
    if (check(ds, &r) && preparePasswords(ds, &r))
        return true;
    // The message goes to the dataset so its Post fails with it.
    ds.SetLastError(r.Message);
    return false;
}

bool TInfoEdit::updateRightsCaptions(TDataSet& ds)
{
    // Only a tableinfo row with a tablename field changes rights captions; every other table
    // passes.
    if (!same(FTable, QStringLiteral("tableinfo")) || !ds.HasField(QStringLiteral("tablename")))
        return true;
    TDataSet update(FData->adocMain());
    update.SetSQL(QStringLiteral("update rights_info set rights_name=? where rights_code like ?"));
    // The rights name a table by its word (t_familymember → FAMILYMEMBER).
    update.SetParams({ds.AsString(QStringLiteral("displayname")),
                      QStringLiteral("%.") + TQData::RightsTableWord(ds.AsString(QStringLiteral("tablename")))});
    // FLastError keeps this error, and Save reports it before any dataset or commit error.
    if (update.ExecSQL())
        return true;
    FLastError = update.LastError();
    WriteLog(QStringLiteral("TInfoEdit.UpdateRightsCaptions: ") + FLastError + QStringLiteral("\r\n") + update.SQL());
    return false;
}

TInfoEditResult TInfoEdit::Save()
{
    FLastError.clear();
    TDataSet& ds = *FDataSet;
    // Outside edit or insert there is nothing to write, and no rights are looked at.
    if (ds.State() != TDataSet::dsEdit && ds.State() != TDataSet::dsInsert)
        return result(TInfoEditResult::Nothing, QString());
    TInfoEditResult r;
    // The checks run here before the server role and the transaction, and run again in BeforePost
    // when Post is called.
    if (!check(ds, &r))
        return r;
    // A user's server role (where the database keeps them) changes with his row.
    std::optional<TServerRoleAccounts> roles;
    TUserRoleChange change;
    if (FUsers) {
        roles.emplace(FData->adocMain());
        change = TServerRoleAccounts::ChangeOf(ds, ds.HasField(kPwd) ? ds.AsString(kPwd) : QString());
        QString refusal;
        // The role change is checked before the transaction begins, so a refusal writes nothing.
        if (!roles->CheckUser(change, &refusal))
            return result(TInfoEditResult::Refused, refusal, kCode);
    }
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun()) {
        FLastError = guard.LastError();
        WriteLog(QStringLiteral("TInfoEdit.Save: ") + FLastError);
        return result(TInfoEditResult::Failed, FLastError);
    }
    // Kept before Post, because preparePasswords replaces the typed text with its hash.
    const QString typedPassword = FUsers && ds.HasField(kPwd) ? ds.AsString(kPwd) : QString();
    if (roles)
        ds.AfterWrite = roles->AfterUserWrite(change);
    // The rights captions are written first, in the same transaction; if they fail, Post is not
    // tried.
    const bool written = updateRightsCaptions(ds) && ds.Post();
    ds.AfterWrite = nullptr;
    if (!written || !guard.Commit()) {
        guard.Rollback();
        // The first error wins: the captions update, then the Post, then the commit.
        if (FLastError.isEmpty())
            FLastError = written ? guard.LastError() : ds.LastError();
        // What was typed stays in the form, the typed password included.
        if (ds.State() != TDataSet::dsBrowse && FUsers && ds.HasField(kPwd))
            ds.StoreValue(kPwd, typedPassword);
        WriteLog(QStringLiteral("TInfoEdit.Save: ") + FLastError);
        return result(TInfoEditResult::Failed, FLastError);
    }
    if (FUsers) {
        const QString code = ds.AsString(kCode);
        FData->AddLog(QStringLiteral("保存用户：") + code, TOpMode::opUpdate);
        // The rows in memory never hold a stored password: read them again.
        if (!ds.AsString(kPwd).isEmpty()) {
            const QVariant key = ds.Value(FKeyField);
            if (FDataSet->Open())
                FDataSet->Locate(FKeyField, key);
        }
    }
    // The lists fed by this table are reloaded, then the manager lock is set for the row now
    // current.
    reloadLists();
    LockManagerFields();
    return result(TInfoEditResult::Saved, SavedText);
}

TInfoEditResult TInfoEdit::DeleteCurrent()
{
    FLastError.clear();
    TInfoEditResult r;
    if (!mayEdit(&r))
        return r;
    TDataSet& ds = *FDataSet;
    // A closed or empty dataset has nothing to delete; this counts as Nothing, not as a failure.
    if (!ds.Active() || ds.IsEmpty())
        return result(TInfoEditResult::Nothing, QString());
    // The manager row is refused before an insert is cancelled, though an inserted row is never
    // the manager row.
    if (IsManagerRow())
        return result(TInfoEditResult::Refused, NoManagerDelete);
    // A row not yet written is only dropped; this is reported as Saved with no message.
    if (ds.State() == TDataSet::dsInsert) {
        ds.Cancel();
        return result(TInfoEditResult::Saved, QString());
    }
    QString refusal;
    if (FUsers && !TUserBounds(FData).MayChangeRow(ds, &refusal))
        return result(TInfoEditResult::Refused, refusal);
    const QString code = FUsers ? ds.AsString(kCode) : QString();
    // Users are deleted together with their server role; other tables delete the row only.
    if (!(FUsers ? deleteUser() : ds.Delete())) {
        if (FLastError.isEmpty())
            FLastError = ds.LastError();
        WriteLog(QStringLiteral("TInfoEdit.Delete: ") + FLastError);
        return result(TInfoEditResult::Failed, FLastError);
    }
    if (FUsers)
        FData->AddLog(QStringLiteral("删除用户：") + code, TOpMode::opDelete);
    reloadLists();
    LockManagerFields();
    return result(TInfoEditResult::Saved, QString());
}

bool TInfoEdit::deleteUser()
{
    TDataSet& ds = *FDataSet;
    // Without active server role accounts the row is deleted alone.
    const TServerRoleAccounts roles(FData->adocMain());
    if (!roles.Active())
        return ds.Delete();
    // The role goes with the row, in one transaction.
    const bool editing = ds.State() == TDataSet::dsEdit;
    // While editing, the stored code is used, so a rename typed but not saved doesn't name the
    // wrong role.
    const QString login = TDataSet::FormatValue(editing ? ds.OldValue(kCode) : ds.Value(kCode));
    const QVariant key = editing ? ds.OldValue(FKeyField) : ds.Value(FKeyField);
    TTransactionGuard guard(FData->adocMain());
    // The role is removed before the row, and both stop at the first failure; nothing is committed
    // unless every step succeeded.
    const bool deleted = guard.Begun() && roles.UserRemoved(login, &FLastError) && ds.Delete();
    if (deleted && guard.Commit())
        return true;
    if (FLastError.isEmpty())
        FLastError = deleted || !guard.Begun() ? guard.LastError() : ds.LastError();
    guard.Rollback();
    // The row left the dataset but the database kept it: read the rows again.
    if (deleted && FDataSet->Open())
        FDataSet->Locate(FKeyField, key);
    return false;
}

void TInfoEdit::reloadLists()
{
    // Each list fed by this table is reloaded; tables with no list change nothing.
    for (int n : listsOf(FTable))
        FData->LoadList(n, true);
}
