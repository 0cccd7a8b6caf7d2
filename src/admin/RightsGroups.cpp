/*
 * Maintains the rights groups stored in titlegroup_info and the rights each group holds in
 * titlegroup_rights, and lays out one check box per right of the Rights_Info catalogue.
 * BuildLayout turns the catalogue rows into boxes and group frames. TRightsGroups then keeps the
 * groups dataset, whose AfterScroll reloads the stored rights of the current group and whose
 * BeforePost runs checkRow. SaveRights posts a pending row and rewrites its rights in one
 * transaction, together with the group's server role. DeleteGroup removes the group's staff,
 * rights and row in the same way. On a failed write the dataset is reopened so the grid matches
 * the database again.
 */
#include "RightsGroups.h"

#include "ServerRoleAccounts.h"

#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "core/TransactionGuard.h"
#include "dictionary/FieldRules.h"

#include <QSet>

namespace {

const QString kGroupsTable = QStringLiteral("titlegroup_info");
const QString kCode = QStringLiteral("titlegroup_code");
const QString kName = QStringLiteral("titlegroup_name");
const QString kDept = QStringLiteral("titlegroup_deptcode");
// Height of every check box; widths come from BoxWidth.
const int kBoxHeight = 17;

bool sameCodes(const QStringList& a, const QStringList& b)
{
    // Compares as sets, so order and repeated codes do not count: ["a","b","a"] equals ["b","a"].
    return QSet<QString>(a.begin(), a.end()) == QSet<QString>(b.begin(), b.end());
}

// Whether `name` (lower case) is a record table, as itself or with "t_" in front.
bool isRecordTable(const QString& name, const QStringList& recordTables)
{
    for (const QString& t : recordTables) {
        const QString table = t.toLower();
        // With name "emp_info", both "EMP_INFO" and "t_emp_info" in the list match; the caller
        // must pass name already in lower case.
        if (table == name || table == QStringLiteral("t_") + name)
            return true;
    }
    return false;
}

}  // namespace

const TRightsBox* TRightsLayout::Box(const QString& boxCode) const
{
    // Linear search by BoxCode. The pointer goes into Boxes and is null when no box matches.
    for (const TRightsBox& b : Boxes)
        if (b.BoxCode == boxCode)
            return &b;
    return nullptr;
}

// ---------------------------------------------------------------------------
// rules

QString TRightsGroups::BoxNameOf(const QString& code)
{
    // "sys.other.adm" becomes "SYS_OTHER_ADM".
    return code.toUpper().replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString TRightsGroups::BoxCodeOf(const QString& boxName)
{
    QString code = boxName;
    int from = 0;
    // Only the first two underscores turn back into dots, so a table name's own underscores
    // survive: "SYS_ADD_EMP_INFO" gives "SYS.ADD.EMP_INFO".
    for (int n = 0; n < 2; ++n) {
        const int at = code.indexOf(QLatin1Char('_'), from);
        if (at < 0)
            break;
        code[at] = QLatin1Char('.');
        from = at + 1;
    }
    return code;
}

bool TRightsGroups::IsAdministratorGroupName(const QString& name)
{
    const QString n = name.trimmed();
    // Trims first; the Latin name matches in any case, the other name only exactly.
    return n.compare(QLatin1String("Administrator"), Qt::CaseInsensitive) == 0 || n == QStringLiteral("管理员");
}

int TRightsGroups::BoxWidth(const QString& caption)
{
    int bytes = 0;
    for (const QChar c : caption)
        bytes += c.unicode() < 0x80 ? 1 : 2;
    return bytes * 6 + 24;
}

TRightsLayout TRightsGroups::BuildLayout(const QList<TRightsCatalogueRow>& rows, const QStringList& recordTables)
{
    static const QStringList tableParents = {QStringLiteral("sys.add"), QStringLiteral("sys.mod"),
                                             QStringLiteral("sys.del"), QStringLiteral("sys.excel"),
                                             QStringLiteral("sys.pri"), QStringLiteral("sys.que")};
    static const QStringList tableWords = {QStringLiteral("que"), QStringLiteral("add"), QStringLiteral("del"),
                                           QStringLiteral("mod"), QStringLiteral("exc"), QStringLiteral("pri")};
    TRightsLayout layout;
    // g is the index of the current group frame (-1 before the first), r is the item row within
    // it, and m is the largest item count seen, which sets the height of every frame band.
    int g = -1;
    int r = 0;
    int m = 0;
    for (const TRightsCatalogueRow& row : rows) {
        const QString code = row.Code.toLower();
        const QString father = row.FatherCode.toLower();
        if (tableParents.contains(father) && code.startsWith(father + QLatin1Char('.'))) {
            const QString table = code.mid(father.size() + 1);
            // A right under one of the six table parents whose table is not a record table gets no
            // box at all. A bare parent code with an empty table part is kept.
            if (!table.isEmpty() && !isRecordTable(table, recordTables))
                continue;
        }
        TRightsBox box;
        box.Code = row.Code;
        box.Name = row.Name;
        box.BoxName = BoxNameOf(row.Code);
        box.BoxCode = BoxCodeOf(box.BoxName);
        const int width = BoxWidth(row.Name);

        // A table right of a table that is not a record table (under another parent).
        if (code.startsWith(QLatin1String("sys."))) {
            const QString rest = code.mid(4);
            const int dot = rest.indexOf(QLatin1Char('.'));
            const QString word = (dot < 0 ? rest : rest.left(dot)).left(3);
            const QString table = dot < 0 ? QString() : rest.mid(dot + 1);
            // The first three letters of the second segment pick the word, so "sys.query.x" counts
            // as "que". A table that is not a record table still gets a box here, but it is hidden
            // and placed at the origin.
            if (tableWords.contains(word) && !table.isEmpty() && !isRecordTable(table, recordTables)) {
                box.Visible = false;
                box.Geometry = QRect(0, 0, width, kBoxHeight);
                layout.Boxes << box;
                continue;
            }
        }

        // A null order counts as 0. Order 0 places the box at the top left and resets r. A
        // multiple of 10 opens a new group. Any other order is the next item of the current group,
        // so group headers must come before their items, as readCatalogue's ordering gives.
        const int order = row.Order.isNull() ? 0 : row.Order.toInt();
        if (order == 0) {
            r = 0;
            box.Geometry = QRect(8, 8, width, kBoxHeight);
        } else if (order % 10 == 0) {
            ++g;
            r = 0;
            // Four groups per band of width 150. The fifth group (g=4) starts the second band at y
            // = (m*20+20)+28, using m as it stands when the box is placed.
            box.Geometry = QRect((g % 4) * 150 + 16, (m * 20 + 20) * (g / 4) + 28, width, kBoxHeight);
        } else {
            ++r;
            box.Geometry = QRect((g % 4) * 150 + 24, (m * 20 + 20) * (g / 4) + r * 20 + 28, width, kBoxHeight);
            // Only the first five groups (g up to 4) can raise m.
            if (g <= 4 && r > m)
                ++m;
        }
        layout.Boxes << box;
    }
    // One frame per group 0..g, 140 wide, drawn with the final m. With m=3 each frame is 80 high
    // and AreaHeight is 200.
    for (int i = 0; i <= g; ++i)
        layout.Frames << QRect((i % 4) * 150 + 8, (i / 4) * (m * 20 + 20) + 28, 140, m * 20 + 20);
    layout.AreaHeight = m * 40 + 80;
    return layout;
}

// ---------------------------------------------------------------------------
// the service

TRightsGroups::TRightsGroups(TQData* data)
    : FData(data)
    , FGroups(new TDataSet(data->adocMain()))
{
    // Every move of the dataset reloads the stored rights, and every Post goes through checkRow,
    // whichever caller posts.
    FGroups->AfterScroll = [this](TDataSet&) { currentChanged(); };
    FGroups->BeforePost = [this](TDataSet&) { return checkRow(); };
}

TRightsGroups::~TRightsGroups()
{
    // FGroups is owned here as a raw pointer created in the constructor.
    delete FGroups;
}

bool TRightsGroups::MayOpen() const
{
    return FData->HasOtherRight(TOtherRight::SystemManagement);
}

bool TRightsGroups::MayChange() const
{
    // Changing groups needs the management right and the region code 0.001 as well; any other
    // region may only look.
    return MayOpen() && FData->UserRegion == QLatin1String("0.001");
}

// Records the error, logs it with its context and returns false, so callers can write "return
// fail(...)". The message box appears only when show is set.
bool TRightsGroups::fail(const QString& context, const QString& error, bool show)
{
    FLastError = error;
    WriteLog(QStringLiteral("TRightsGroups.") + context + QStringLiteral(": ") + error);
    if (show)
        Messages::ShowError(QStringLiteral("数据保存失败"), error);
    return false;
}

// A refusal is shown as information and not logged, unlike fail.
bool TRightsGroups::refuse(const QString& text)
{
    FLastError = text;
    Messages::ShowInfo(text);
    return false;
}

bool TRightsGroups::readCatalogue(QList<TRightsCatalogueRow>* rows)
{
    TDataSet q(FData->adocMain());
    // order is quoted through the dialect because it is an SQL keyword. Sorting by it first gives
    // BuildLayout the header-before-items sequence it needs.
    if (!FData->Open(QStringLiteral("select * from Rights_Info order by ")
                         + FData->Dialect()->QuoteName(QStringLiteral("order")) + QStringLiteral(", Rights_Code"),
                     &q))
        return false;
    const int code = q.FieldIndex(QStringLiteral("rights_code"));
    const int father = q.FieldIndex(QStringLiteral("rights_fathercode"));
    const int name = q.FieldIndex(QStringLiteral("rights_name"));
    const int order = q.FieldIndex(QStringLiteral("order"));
    for (int row = 0; row < q.RecordCount(); ++row)
        rows->append({q.Value(row, code).toString(), q.Value(row, father).toString(), q.Value(row, name).toString(),
                      q.Value(row, order)});
    return true;
}

bool TRightsGroups::Open()
{
    if (!MayOpen())
        return refuse(QStringLiteral("您没有维护权限组的权限。"));
    QList<TRightsCatalogueRow> rows;
    if (!readCatalogue(&rows)) {
        FLastError = QStringLiteral("权限目录读取失败。");
        Messages::ShowError(FLastError, FData->LastError());
        return false;
    }
    // Without table infos the list is empty, so every table right drops out or is hidden by
    // BuildLayout.
    const QStringList tables = FData->TableInfos() ? FData->TableInfos()->FTables : QStringList();
    FLayout = BuildLayout(rows, tables);

    FGroups->SetSQL(QStringLiteral("select * from titlegroup_info order by titlegroup_code"));
    // Writes of the dataset go to titlegroup_info, keyed by titlegroup_code.
    FGroups->SetUpdateTable(kGroupsTable, {kCode}, kCode);
    if (!FGroups->Open()) {
        FLastError = FGroups->LastError();
        Messages::ShowError(QStringLiteral("权限组读取失败。"), FLastError);
        return false;
    }
    return true;
}

QString TRightsGroups::WindowCaption() const
{
    QString caption;
    if (TTableInfos* infos = FData->TableInfos())
        if (TTableInfo* info = infos->GetTableInfo(kGroupsTable))
            caption = info->FDisplayName;
    if (caption.isEmpty())
        caption = QStringLiteral("权限组");
    return caption + QStringLiteral("编辑");
}

// ---------------------------------------------------------------------------
// the current group

bool TRightsGroups::CurrentIsAdministrator() const
{
    if (!FGroups->Active() || (FGroups->IsEmpty() && FGroups->State() != TDataSet::dsInsert))
        return false;
    // The name as stored decides: a rename in progress does not make or unmake one.
    const QVariant stored = FGroups->State() == TDataSet::dsEdit ? FGroups->OldValue(kName) : FGroups->Value(kName);
    // A row being inserted never counts, and in edit the old name decides, so typing
    // "Administrator" into a group does not make it one until saved.
    return FGroups->State() != TDataSet::dsInsert && IsAdministratorGroupName(stored.toString());
}

void TRightsGroups::currentChanged()
{
    // Cleared first, so a new row or a failed read leaves no stored rights. Pending then compares
    // the ticks against an empty set.
    FReadRights.clear();
    const QVariant code = FGroups->Value(kCode);
    if (FGroups->State() != TDataSet::dsInsert && !code.isNull() && code.isValid()) {
        TDataSet q(FData->adocMain());
        q.SetSQL(QStringLiteral("select rights_code from titlegroup_rights where titlegroup_code=?"));
        q.SetParams({code});
        if (q.Open()) {
            for (int row = 0; row < q.RecordCount(); ++row)
                FReadRights << q.Value(row, 0).toString();
        } else {
            // A read failure is only logged; the group still shows, with no stored rights.
            WriteLog(QStringLiteral("TRightsGroups.ShowGroup: ") + q.LastError());
        }
    }
    // The code ties the rights and the staff to the group: never typed.
    FGroups->SetReadOnly(kCode, true);
    FGroups->SetReadOnly(kName, CurrentIsAdministrator());
    if (OnCurrentChanged)
        OnCurrentChanged();
}

bool TRightsGroups::checkRow()
{
    // Checks run in this order: right to change, administrator rename, dictionary checks, empty
    // name. Each refusal fills FLastError, which tells SaveRights the failure has already been
    // explained.
    if (!MayChange())
        return refuse(QStringLiteral("您没有修改权限组的权限。"));
    if (FGroups->State() == TDataSet::dsEdit && IsAdministratorGroupName(FGroups->OldValue(kName).toString())
        && FGroups->AsString(kName) != FGroups->OldValue(kName).toString())
        return refuse(QStringLiteral("不允许修改系统管理员组的名称。"));
    if (TTableInfos* infos = FData->TableInfos())
        if (TTableInfo* info = infos->GetTableInfo(kGroupsTable)) {
            const TFieldCheckResult check = TFieldRules(info, FData).CheckFieldValues(FGroups);
            if (!check.ok) {
                FLastError = check.message;
                Messages::ShowWarning(check.message);
                return false;
            }
        }
    if (FGroups->AsString(kName).trimmed().isEmpty())
        return refuse(QStringLiteral("权限组名称不能为空。"));
    // Every saved group gets the department code 0.001, whatever was typed.
    FGroups->StoreValue(kDept, QStringLiteral("0.001"));
    return true;
}

bool TRightsGroups::exec(const QString& sql, const QVariantList& params)
{
    TDataSet q(FData->adocMain());
    q.SetSQL(sql);
    q.SetParams(params);
    if (q.ExecSQL())
        return true;
    FLastError = q.LastError();
    return false;
}

bool TRightsGroups::writeRights(const QVariant& code, const QStringList& codes)
{
    // Rewrites the set by deleting and inserting. Empty and repeated codes are skipped, so
    // ["A","A",""] inserts A once. The caller's transaction is what keeps a half-written set from
    // staying.
    if (!exec(QStringLiteral("delete from titlegroup_rights where titlegroup_code=?"), {code}))
        return false;
    QStringList written;
    for (const QString& c : codes) {
        if (c.isEmpty() || written.contains(c))
            continue;
        written << c;
        if (!exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) values (?, ?)"), {code, c}))
            return false;
    }
    return true;
}

bool TRightsGroups::Pending(const QStringList& ticked) const
{
    const TDataSet::TState state = FGroups->State();
    // An open edit or insert always counts as pending, even when no value changed; in browse state
    // only a difference between the ticks and the stored rights does.
    if (state == TDataSet::dsEdit || state == TDataSet::dsInsert)
        return true;
    return FGroups->Active() && !FGroups->IsEmpty() && !sameCodes(ticked, FReadRights);
}

bool TRightsGroups::SaveRights(const QStringList& ticked)
{
    // Cleared so an empty FLastError after a failed Post means the database refused the row rather
    // than checkRow.
    FLastError.clear();
    if (!FGroups->Active())
        return false;
    if (!Pending(ticked))
        return true;
    if (!MayChange())
        return refuse(QStringLiteral("您没有修改权限组的权限。"));
    const int state = FGroups->State();
    const bool editing = state == TDataSet::dsEdit || state == TDataSet::dsInsert;
    const QString name = FGroups->AsString(kName);
    // Checks the stored name and the typed one, so a group being renamed to the administrator name
    // must keep AdminRight too.
    if ((CurrentIsAdministrator() || IsAdministratorGroupName(name)) && !ticked.contains(AdminRight))
        return refuse(QStringLiteral("不允许取消系统管理员组的系统管理权限。"));

    // Field values are copied by index before the post, so restoreAfterFailure can put the typed
    // values back after a rollback.
    QVariantList values;
    for (int f = 0; f < FGroups->FieldCount(); ++f)
        values << FGroups->Value(FGroups->FieldName(f));

    // The group's server role (where the database keeps them) follows its rights.
    const TServerRoleAccounts roles(FData->adocMain());
    // The role check runs before the transaction opens, so a refusal leaves nothing to roll back.
    if (!roles.CheckAllowed(&FLastError))
        return fail(QStringLiteral("SaveRights"), FLastError, true);
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun())
        return fail(QStringLiteral("SaveRights"), guard.LastError(), true);
    // The row is posted inside the transaction, so the row, its rights and its role commit or roll
    // back together.
    if (editing && !FGroups->Post()) {
        guard.Rollback();
        // A refused row has been explained already; a failed write has not.
        if (FLastError.isEmpty())
            return fail(QStringLiteral("SaveRights"), FGroups->LastError(), true);
        return false;
    }
    const QVariant code = FGroups->Value(kCode);
    if (!writeRights(code, ticked) || !roles.GroupSaved(code.toInt(), &FLastError) || !guard.Commit()) {
        // An empty FLastError means the commit itself failed, so the guard's error is reported.
        const QString error = FLastError.isEmpty() ? guard.LastError() : FLastError;
        guard.Rollback();
        if (editing)
            restoreAfterFailure(state, values, code);
        return fail(QStringLiteral("SaveRights"), error, true);
    }
    // Makes Pending false until the boxes change again.
    FReadRights = ticked;
    return true;
}

void TRightsGroups::restoreAfterFailure(int state, const QVariantList& values, const QVariant& code)
{
    // The row was written inside the transaction that was rolled back: read the groups
    // again and put the typed values back into an edit of the same row.
    if (!FGroups->Open())
        return;
    if (state == TDataSet::dsEdit) {
        // An edit is resumed on the row found by its code; an insert becomes a fresh Append. If
        // reopening, locating or editing fails, the dataset stays reopened without the typed
        // values.
        if (!FGroups->Locate(kCode, code) || !FGroups->Edit())
            return;
    } else if (!FGroups->Append()) {
        return;
    }
    // Values are matched by field index, so this relies on the reopened query giving the same
    // column order. The code column is never written back, and unchanged values are skipped.
    for (int f = 0; f < FGroups->FieldCount() && f < values.size(); ++f) {
        const QString field = FGroups->FieldName(f);
        if (field.compare(kCode, Qt::CaseInsensitive) != 0 && FGroups->Value(field) != values[f])
            FGroups->StoreValue(field, values[f]);
    }
}

bool TRightsGroups::MoveTo(int row, const QStringList& ticked)
{
    // Staying on the same row does nothing, so nothing is saved.
    if (!FGroups->Active() || row == FGroups->RecNo())
        return true;
    // A user with the change right has pending work saved first and stays on the row when that
    // fails; a user without it has his edits discarded.
    if (MayChange()) {
        if (!SaveRights(ticked))
            return false;
    } else if (FGroups->State() != TDataSet::dsBrowse) {
        FGroups->Cancel();
    }
    return FGroups->SetRecNo(row);
}

bool TRightsGroups::AddGroup(const QStringList& ticked)
{
    if (!MayChange())
        return refuse(QStringLiteral("您没有修改权限组的权限。"));
    // The current group's rows and ticks are saved before the new row starts, so they are not
    // lost.
    if (!SaveRights(ticked))
        return false;
    return FGroups->Append();
}

bool TRightsGroups::DeleteGroup()
{
    if (!MayChange())
        return refuse(QStringLiteral("您没有修改权限组的权限。"));
    if (!FGroups->Active())
        return false;
    // A row being inserted was never stored, so cancelling it is the whole deletion.
    if (FGroups->State() == TDataSet::dsInsert) {
        FGroups->Cancel();
        return true;
    }
    if (FGroups->IsEmpty())
        return false;
    if (CurrentIsAdministrator()) {
        Messages::ShowInfo(QStringLiteral("不允许删除系统管理员组。"));
        FLastError = QStringLiteral("不允许删除系统管理员组。");
        return false;
    }
    // In edit the stored code is used, since the typed values are about to be cancelled.
    const QVariant code = FGroups->State() == TDataSet::dsEdit ? FGroups->OldValue(kCode) : FGroups->Value(kCode);
    // Deleting the group deletes its staff: never the system administrator or oneself.
    TDataSet q(FData->adocMain());
    // Counts members of the group who are the administrator login (in any case) or the logged-in
    // login; any match refuses the deletion.
    q.SetSQL(QStringLiteral("select count(*) from emp_info where emp_titlegroupcode=? and (lower(emp_code)='manager' "
                            "or emp_code=?)"));
    q.SetParams({code, FData->LoginName});
    if (!q.Open())
        return fail(QStringLiteral("DeleteGroup"), q.LastError(), true);
    if (q.Value(0, 0).toInt() > 0)
        return refuse(QStringLiteral("该组包含系统管理员或当前用户，不允许删除。"));
    if (Messages::Ask(QStringLiteral("系统将同时删除属于该组的用户，是否继续？"), QStringLiteral("警告"),
                      Messages::TButtons::YesNo, Messages::TAnswer::No)
        != Messages::TAnswer::Yes)
        return false;
    // Cancelled before Delete so the stored row is removed, not the edit buffer.
    if (FGroups->State() == TDataSet::dsEdit)
        FGroups->Cancel();

    // The server roles of its users and of the group itself go with the rows.
    const TServerRoleAccounts roles(FData->adocMain());
    QStringList logins;
    // Logins are only gathered where the database keeps server roles; otherwise GroupUsersRemoved
    // gets an empty list.
    if (roles.Active()) {
        if (!roles.CheckAllowed(&FLastError))
            return fail(QStringLiteral("DeleteGroup"), FLastError, true);
        TDataSet users(FData->adocMain());
        users.SetSQL(QStringLiteral("select emp_code from emp_info where emp_titlegroupcode=?"));
        users.SetParams({code});
        if (!users.Open())
            return fail(QStringLiteral("DeleteGroup"), users.LastError(), true);
        for (int row = 0; row < users.RecordCount(); ++row)
            logins << TDataSet::FormatValue(users.Value(row, 0));
    }
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun())
        return fail(QStringLiteral("DeleteGroup"), guard.LastError(), true);
    // Order inside the transaction: user roles, users, rights, group row, group role. The comma
    // expression copies the dataset's error into FLastError before failing.
    const bool ok = roles.GroupUsersRemoved(logins, &FLastError)
        && exec(QStringLiteral("delete from emp_info where emp_titlegroupcode=?"), {code})
        && exec(QStringLiteral("delete from titlegroup_rights where titlegroup_code=?"), {code})
        && (FGroups->Delete() || (FLastError = FGroups->LastError(), false))
        && roles.GroupRemoved(code.toInt(), &FLastError);
    if (!ok || !guard.Commit()) {
        const QString error = FLastError.isEmpty() ? guard.LastError() : FLastError;
        guard.Rollback();
        // After a rollback the rows are read again and the cursor goes back to the group that was
        // not deleted.
        if (FGroups->Open())
            FGroups->Locate(kCode, code);
        return fail(QStringLiteral("DeleteGroup"), error, true);
    }
    FData->AddLog(QStringLiteral("删除权限组 ") + code.toString(), TOpMode::opDelete);
    return true;
}

bool TRightsGroups::ConfirmClose(const QStringList& ticked)
{
    if (!FGroups->Active())
        return true;
    const TDataSet::TState state = FGroups->State();
    // Without the change right, closing only discards edits and never saves.
    if (!MayChange()) {
        if (state != TDataSet::dsBrowse)
            FGroups->Cancel();
        return true;
    }
    if (state == TDataSet::dsEdit || state == TDataSet::dsInsert) {
        switch (Messages::Ask(QStringLiteral("数据没有保存。要保存吗？"), QStringLiteral("警告"),
                              Messages::TButtons::YesNoCancel, Messages::TAnswer::Yes)) {
        // Yes saves and closes only on success; No discards; Cancel keeps the window open.
        case Messages::TAnswer::Yes: return SaveRights(ticked);
        case Messages::TAnswer::No: FGroups->Cancel(); return true;
        case Messages::TAnswer::Cancel: return false;
        }
    }
    // In browse state, changed ticks are saved without asking.
    return SaveRights(ticked);
}
