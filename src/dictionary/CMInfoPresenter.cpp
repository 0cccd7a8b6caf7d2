/*
 * Runs the customer-information window without widgets. There is one page per table of TableInfos:
 * page 0 is the customer, and the later pages hold the customer's detail rows, keyed by
 * fcm_areaname and fcm_id. Each page owns a TDataSet, whose insert, post, scroll and, on sales
 * pages, delete hooks call back into the presenter, and optional TFieldRules. The customer key
 * (FArea, FId) is read from the attached list's current row and replaced when the customer is
 * posted. InitData opens page 0 and the current page and closes the rest. A save runs its checks
 * before posting (FChecked tells beforePost they already ran), lets the user resolve write
 * conflicts, then requeries the list. The program's work is reached through the Services functions
 * and the host callbacks.
 */
#include "dictionary/CMInfoPresenter.h"

#include "core/DataSet.h"
#include "core/DeleteReason.h"
#include "core/Log.h"
#include "core/MemberScore.h"
#include "core/Messages.h"
#include "core/PostConflict.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "core/TransactionGuard.h"
#include "dictionary/DuplicateCheck.h"
#include "dictionary/FieldRules.h"

using SqlText::Quoted;

namespace {

const QString kSaveQuestion = QStringLiteral("是否保存修改过的数据？");
const QString kQuestionTitle = QStringLiteral("星岚询问");
const QString kNoModifyRight = QStringLiteral("您没有权限修改此类数据。");
const QString kSaveFailed = QStringLiteral("数据保存失败。");

// Compares a name case-insensitively with an ASCII literal; used for table and field names.
bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

// One page of the window. It is created in createPages and deleted by the destructor, and its
// dataset is parented to the presenter.
struct TCMInfoPresenter::TPage {
    QString Table;
    QString Caption;
    TTableInfo* Info = nullptr;
    TDataSet* DataSet = nullptr;
    std::unique_ptr<TFieldRules> Rules;
    bool Visible = true;
    bool Sales = false;
};

TCMInfoPresenter::TCMInfoPresenter(TQData* data, QObject* parent) : QObject(parent), FData(data)
{
    createPages();
    useProgramServices();
}

void TCMInfoPresenter::useProgramServices()
{
    TQData* data = FData;
    // Each service builds a fresh TMemberScore on the shared TQData at every call.
    Services.SetRecordLevel = [data](TDataSet& record) {
        QString notice;
        if (TMemberScore(data).LevelOfRecord(&record, &notice) && !notice.isEmpty())
            Messages::ShowInfo(notice);
    };
    Services.CustomerDiscount = [data](TDataSet& customer) { return TMemberScore(data).DiscountOfRecord(&customer); };
    // Captures this to read the customer page. The introducer is recomputed only after the
    // member's own recompute succeeded.
    Services.Recompute = [this, data](const QString& area, const QString& id) {
        TMemberScore score(data);
        bool ok = score.RecomputeByInstallation(area, id);
        // Where the database computes points the introducer's points change with the member's.
        TDataSet* customer = PageDataSet(0);
        const QString introducer =
            customer && customer->Active() ? customer->AsString(QStringLiteral("cm_introcard")).trimmed() : QString();
        if (ok && !introducer.isEmpty() && score.DatabaseComputes())
            ok = score.RecomputeIntroducer(introducer);
        return ok;
    };
    Services.MembershipDate = [data](TDataSet& line) { TMemberScore(data).ApplyMembershipDate(&line); };
    Services.DatabaseComputesPoints = [data] { return TMemberScore(data).DatabaseComputes(); };
    Services.CheckDuplicateOnSave = [data](TDataSet& record) { return CheckDuplicateOnSave(data, &record); };
}

TCMInfoPresenter::~TCMInfoPresenter()
{
    // The rules are detached from their dataset before the page is deleted.
    for (TPage* p : std::as_const(FPages)) {
        if (p->Rules)
            p->Rules->Detach();
        delete p;
    }
}

// ---------------------------------------------------------------------------
// pages

void TCMInfoPresenter::createPages()
{
    // Without table infos no page is made, and InitData later reports that there is no table.
    TTableInfos* infos = FData ? FData->TableInfos() : nullptr;
    if (!infos)
        return;
    const bool administrator = FData->HasOtherRight(TOtherRight::Administrator);
    for (int i = 0; i < infos->FTables.size(); ++i) {
        auto* p = new TPage;
        p->Table = infos->FTables[i];
        p->Info = infos->GetTableInfo(p->Table);
        // The caption comes from the TableInfos caption list when it has a non-empty entry,
        // otherwise from the table info's display name, otherwise it is the table name.
        p->Caption = i < infos->FTableCaptions.size() && !infos->FTableCaptions[i].isEmpty() ? infos->FTableCaptions[i]
                                                                                             : (p->Info ? p->Info->FDisplayName : p->Table);
        // Administrators see every page; other users need query right 1 on the table.
        p->Visible = administrator || FData->HasQueryRight(p->Table, 1);
        p->Sales = TMemberScore(FData).CarriesPoints(p->Table);
        p->DataSet = new TDataSet(FData->adocMain(), this);
        p->DataSet->setObjectName(QStringLiteral("Query_") + p->Table);
        p->DataSet->setProperty("tag", i);
        const QString autoInc = p->Info ? p->Info->FAutoIncField : QString();
        // The customer page always gets an update key: the auto-increment field, or "id" when
        // there is none. A detail page gets one only when its table info names an auto-increment
        // field.
        if (i == 0)
            p->DataSet->SetUpdateTable(p->Table, {autoInc.isEmpty() ? QStringLiteral("id") : autoInc},
                                       autoInc.isEmpty() ? QStringLiteral("id") : autoInc);
        else if (!autoInc.isEmpty())
            p->DataSet->SetUpdateTable(p->Table, {autoInc}, autoInc);
        if (i == 0 && same(p->Table, "cm"))
            FData->AttachCustomerCodes(p->DataSet);  // a new customer's code stands up to other workstations
        FPages << p;

        TDataSet* ds = p->DataSet;
        // The hooks capture i, so each dataset reports its own page number.
        ds->BeforePost = [this, i](TDataSet& d) { return beforePost(i, d); };
        ds->AfterPost = [this, i](TDataSet& d) { afterPost(i, d); };
        ds->AfterInsert = [this, i](TDataSet& d) { afterInsert(i, d); };
        // Fields are re-locked on scroll, but not while inserting, because afterInsert has set
        // them up for the new row.
        ds->AfterScroll = [this, i](TDataSet& d) {
            if (d.State() != TDataSet::dsInsert)
                lockFields(i);
        };
        // Only sales pages recompute after a delete; the true argument marks the row as deleted.
        if (p->Sales)
            ds->AfterDelete = [this, i](TDataSet& d) { salesAfterPost(i, d, true); };
        if (p->Info) {
            p->Rules = std::make_unique<TFieldRules>(p->Info, FData);
            p->Rules->Attach(ds);
        }
    }
}

TCMInfoPresenter::TPage* TCMInfoPresenter::page(int i) const
{
    // Any index out of range gives null, so the Page… accessors return empty values for it.
    return i >= 0 && i < FPages.size() ? FPages[i] : nullptr;
}

QString TCMInfoPresenter::PageTable(int i) const
{
    const TPage* p = page(i);
    return p ? p->Table : QString();
}

QString TCMInfoPresenter::PageCaption(int i) const
{
    const TPage* p = page(i);
    return p ? p->Caption : QString();
}

TTableInfo* TCMInfoPresenter::PageInfo(int i) const
{
    const TPage* p = page(i);
    return p ? p->Info : nullptr;
}

TDataSet* TCMInfoPresenter::PageDataSet(int i) const
{
    const TPage* p = page(i);
    return p ? p->DataSet : nullptr;
}

TFieldRules* TCMInfoPresenter::PageRules(int i) const
{
    const TPage* p = page(i);
    return p ? p->Rules.get() : nullptr;
}

bool TCMInfoPresenter::PageVisible(int i) const
{
    const TPage* p = page(i);
    return p && p->Visible;
}

// Table names compare case-insensitively, with the argument trimmed.
int TCMInfoPresenter::IndexOfPage(const QString& table) const
{
    for (int i = 0; i < FPages.size(); ++i)
        if (FPages[i]->Table.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TCMInfoPresenter::IsSalesPage(int i) const
{
    const TPage* p = page(i);
    return p && p->Sales;
}

bool TCMInfoPresenter::IsEditing(int i) const
{
    const TDataSet* ds = PageDataSet(i);
    return ds && (ds->State() == TDataSet::dsEdit || ds->State() == TDataSet::dsInsert);
}

void TCMInfoPresenter::SetRulesView(TFieldRulesView* view)
{
    if (TFieldRules* rules = PageRules(0))
        rules->SetView(view);
}

// Leaving the customer page while it is being edited asks whether to save. Yes saves, and a failed
// save keeps the page. No cancels the edit and refreshes the list row. Cancel keeps the page.
// Detail pages in the middle of an edit are left as they are.
bool TCMInfoPresenter::SetCurrentPage(int i)
{
    if (!page(i))
        return false;
    if (i == FCurrentPage)
        return true;
    if (FCurrentPage == 0 && IsEditing(0)) {
        const Messages::TAnswer answer =
            Messages::Ask(kSaveQuestion, kQuestionTitle, Messages::TButtons::YesNoCancel, Messages::TAnswer::Yes);
        if (answer == Messages::TAnswer::Cancel)
            return false;
        if (answer == Messages::TAnswer::Yes) {
            if (!SavePage(0))
                return false;
        } else {
            PageDataSet(0)->Cancel();
            refreshListRow();
        }
    }
    FCurrentPage = i;
    // A page left in the middle of an edit keeps it.
    if (!IsEditing(i))
        OpenTable(i);
    else
        emit pageChanged(i);
    return true;
}

// ---------------------------------------------------------------------------
// the list and the customer

void TCMInfoPresenter::SetList(TDataSet* list, const QString& listTable)
{
    FList = list;
    FListTable = listTable.trimmed();
}

bool TCMInfoPresenter::ListShows(const QString& table) const
{
    return FList && !FListTable.isEmpty() && FListTable.compare(table.trimmed(), Qt::CaseInsensitive) == 0;
}

void TCMInfoPresenter::customerFromList()
{
    FArea.clear();
    FId.clear();
    TDataSet* list = FList.data();
    // With no usable list row, FArea and FId stay empty, and page 0 is then queried for an empty
    // area and id.
    if (!list || !list->Active() || list->IsEmpty() || list->RecNo() < 0)
        return;
    // The list is read as a customer list when it has both cm_areaname and cm_id, otherwise as a
    // detail list with fcm_areaname and fcm_id.
    const bool own = list->HasField(QStringLiteral("cm_areaname")) && list->HasField(QStringLiteral("cm_id"));
    FArea = list->AsString(own ? QStringLiteral("cm_areaname") : QStringLiteral("fcm_areaname"));
    FId = list->AsString(own ? QStringLiteral("cm_id") : QStringLiteral("fcm_id"));
}

bool TCMInfoPresenter::InitData(TDataSet* list, const QString& listTable)
{
    SetList(list, listTable);
    return InitData();
}

bool TCMInfoPresenter::InitData()
{
    if (FPages.isEmpty()) {
        WriteLog(QStringLiteral("TForm_CMInfo.InitData: 没有记录表。"));
        return false;
    }
    customerFromList();
    TDataSet* list = FList.data();
    if (list && list->Active() && !list->IsEmpty() && list->RecNo() >= 0)
        setCaption(QStringLiteral("星岚科技 - ") + list->AsString(QStringLiteral("cm_name")) + QLatin1Char(' '));
    else
        setCaption(QStringLiteral("新增"));
    // Page 0 always opens. The other pages, except the current one, are closed and open again when
    // shown. The result is false if either open fails.
    bool ok = OpenTable(0);
    for (int i = 1; i < FPages.size(); ++i)
        if (i != FCurrentPage)
            FPages[i]->DataSet->Close();
    if (FCurrentPage != 0)
        ok = OpenTable(FCurrentPage) && ok;
    emit pageChanged(FCurrentPage);
    return ok;
}

bool TCMInfoPresenter::HasCustomer() const
{
    const TDataSet* ds = PageDataSet(0);
    // A customer counts only when page 0 holds a browsed row and the id is known. While the
    // customer is being inserted this is false, so Add on a detail page refuses.
    return ds && ds->Active() && !ds->IsEmpty() && ds->State() == TDataSet::dsBrowse && !FId.isEmpty();
}

void TCMInfoPresenter::setCaption(const QString& caption)
{
    // captionChanged is emitted only when the caption really changes.
    if (caption == FCaption)
        return;
    FCaption = caption;
    emit captionChanged(caption);
}

bool TCMInfoPresenter::OpenTable(int i)
{
    return openPage(i);
}

bool TCMInfoPresenter::openPage(int i)
{
    TPage* p = page(i);
    if (!p)
        return false;
    TDataSet* ds = p->DataSet;
    QString sql;
    if (i == 0) {
        // The key values are quoted with SqlText::Quoted; the table name goes in as it stands.
        sql = QStringLiteral("select * from ") + p->Table + QStringLiteral(" where cm_areaname=") + Quoted(FArea)
            + QStringLiteral(" and cm_id=") + Quoted(FId);
    } else {
        sql = QStringLiteral("select * from ") + p->Table + QStringLiteral(" where fcm_areaname=") + Quoted(FArea)
            + QStringLiteral(" and fcm_id=") + Quoted(FId);
        // Detail rows come newest first when the table info names a date field.
        if (p->Info && !p->Info->FDateField.isEmpty())
            sql += QStringLiteral("\r\norder by ") + p->Info->FDateField + QStringLiteral(" desc");
    }
    ds->SetSQL(sql);
    if (!ds->Open()) {
        WriteLog(QStringLiteral("TForm_CMInfo.OpenTable:") + ds->LastError() + QStringLiteral("\r\n") + sql);
        emit pageChanged(i);
        return false;
    }
    // The page shows the row the list is on when the list shows this table.
    const QString autoInc = p->Info ? p->Info->FAutoIncField : QString();
    TDataSet* list = FList.data();
    // The page is moved to the list's row only when the list shows this very table and both
    // datasets carry the auto-increment field.
    if (ListShows(p->Table) && list && list->Active() && !list->IsEmpty() && !autoInc.isEmpty()
        && list->HasField(autoInc) && ds->HasField(autoInc))
        ds->Locate(autoInc, list->Value(autoInc));
    lockFields(i);
    emit pageChanged(i);
    return true;
}

void TCMInfoPresenter::lockFields(int i)
{
    TPage* p = page(i);
    if (!p || !p->DataSet->Active())
        return;
    // A page with no add, save or delete right gets every field read-only. Otherwise the table
    // infos decide field by field; the false is the value for an existing row, where afterInsert
    // passes true.
    if (Buttons(i).ReadOnly) {
        for (const QString& f : p->DataSet->FieldNames())
            p->DataSet->SetReadOnly(f, true);
        return;
    }
    if (FData->TableInfos())
        FData->TableInfos()->SetFieldsReadOnly(p->DataSet, p->Table, false);
}

// ---------------------------------------------------------------------------
// rights and buttons

bool TCMInfoPresenter::mayAdd(int i) const
{
    const TPage* p = page(i);
    // Right 1 is add, 2 modify and 3 delete, as used here. SMSInfo pages never add or modify,
    // whatever the rights.
    return p && !same(p->Table, "SMSInfo") && FData->HasTableRight(p->Table, 1);
}

bool TCMInfoPresenter::mayModify(int i) const
{
    const TPage* p = page(i);
    return p && !same(p->Table, "SMSInfo") && FData->HasTableRight(p->Table, 2);
}

TCMInfoButtons TCMInfoPresenter::Buttons(int i) const
{
    TCMInfoButtons b;
    const TPage* p = page(i);
    if (!p)
        return b;
    if (!same(p->Table, "SMSInfo")) {
        b.Add = FData->HasTableRight(p->Table, 1);
        // Save is on with the modify right, or with the add right alone, since a new row must be
        // saved. An add-only user gets Add and Save but not Delete, so ReadOnly stays false.
        b.Save = FData->HasTableRight(p->Table, 2) || b.Add;
        b.Delete = FData->HasTableRight(p->Table, 3);
    }
    b.ReadOnly = !b.Add && !b.Save && !b.Delete;
    // Sms and Print also need their host callbacks to be set.
    b.Sms = Sms && (same(p->Table, "cm") || same(p->Table, "t_familymember"))
        && FData->HasTableRight(QStringLiteral("SMSInfo"), 1);
    b.Print = Print && (same(p->Table, "t_extend1") || same(p->Table, "t_extend2"))
        && FData->OptionOn(Options::PrintExtendPages);
    const TDataSet* list = FList.data();
    // First and Last follow the list position: on row 0 of 5, First is false and Last is true.
    if (list && list->Active() && !list->IsEmpty()) {
        b.First = list->RecNo() > 0;
        b.Last = list->RecNo() < list->RecordCount() - 1;
    }
    return b;
}

// ---------------------------------------------------------------------------
// adding

bool TCMInfoPresenter::Add()
{
    const int i = FCurrentPage;
    TPage* p = page(i);
    if (!p || !mayAdd(i))
        return false;
    // Detail rows need a saved customer to belong to.
    if (i > 0 && !HasCustomer()) {
        Messages::ShowInfo(QStringLiteral("请首先录入基本资料。"));
        return false;
    }
    // A pending edit on the same page is saved first; a refused save stops the add.
    if (IsEditing(i) && !SavePage(i))
        return false;
    TDataSet* ds = p->DataSet;
    if (!ds->Active() && !openPage(i))
        return false;
    // The defaults of the new row run no field rules.
    if (p->Rules)
        p->Rules->Detach();
    // The rules are attached again whatever Insert returns.
    const bool ok = ds->Insert();
    if (p->Rules)
        p->Rules->Attach(ds);
    if (!ok)
        return false;
    if (i == 0)
        setCaption(QStringLiteral("新增数据"));
    emit pageChanged(i);
    emit focusFirstField(i);
    return true;
}

void TCMInfoPresenter::afterInsert(int i, TDataSet& ds)
{
    TPage* p = page(i);
    if (!p)
        return;
    TTableInfos* infos = FData->TableInfos();
    // On a new row, the table infos make read-only the fields that are closed to new rows.
    if (infos)
        infos->SetFieldsReadOnly(&ds, p->Table, true);
    auto set = [&ds](const QString& field, const QVariant& value) {
        if (ds.HasField(field))
            ds.SetValue(field, value);
    };
    const QDate today = Today();
    // Detail rows get the key of the customer shown.
    if (i > 0) {
        set(QStringLiteral("fcm_areaname"), FArea);
        set(QStringLiteral("fcm_id"), FId);
    }
    if (same(p->Table, "gm")) {
        double rate = 1;
        TDataSet* customer = PageDataSet(0);
        // fcutrate starts at the customer's discount, or at 1 when there is no customer row or no
        // discount service.
        if (Services.CustomerDiscount && customer && customer->Active() && !customer->IsEmpty())
            rate = Services.CustomerDiscount(*customer);
        set(QStringLiteral("fboug1"), QString());
        set(QStringLiteral("fqty"), 1);
        set(QStringLiteral("fprice"), 0);
        set(QStringLiteral("fcutrate"), rate);
        set(QStringLiteral("fmoney"), 0);
        set(QStringLiteral("fgetmoney"), 0);
        set(QStringLiteral("fscore"), 0);
        set(QStringLiteral("fdate"), today);
    } else if (same(p->Table, "follow")) {
        set(QStringLiteral("fbdate"), today);
    } else if (same(p->Table, "attend")) {
        set(QStringLiteral("fattend"), QStringLiteral("出勤"));
        set(QStringLiteral("fdate"), today);
    } else if (i == 0) {
        // The region is FRegionCode when set, otherwise the user's region; the new customer code
        // is drawn for that region and today's date.
        const QString region = FRegionCode.isEmpty() ? FData->UserRegion : FRegionCode;
        set(QStringLiteral("fdelete"), 0);
        set(QStringLiteral("cm_areaname"), region);
        set(QStringLiteral("cm_id"), FData->NewCustomerCode(region, FData->CodePrefix, 0, today));
        set(QStringLiteral("cm_address"), FData->Settings.City);
        // cm_tel is prefilled with the zone and a dash. customerBeforePost clears it again when
        // nothing more was typed, and clears cm_address the same way when it still equals the
        // city.
        if (!FData->Settings.Zone.isEmpty())
            set(QStringLiteral("cm_tel"), FData->Settings.Zone + QLatin1Char('-'));
        if (!region.isEmpty())
            set(QStringLiteral("cm_area"), FData->RegionDisplayName(region));
    }
    // Dictionary defaults are set after the fixed values, so a non-empty default overrides them,
    // except that cm_address keeps the city. A default the dataset refuses is logged, and the
    // other fields go on.
    if (p->Info) {
        for (const QString& field : ds.FieldNames()) {
            if (same(field, "cm_address"))
                continue;
            const QString value = p->Info->DefaultValue(field);
            if (!value.isEmpty() && !ds.SetValue(field, value))
                WriteLog(QStringLiteral("TForm_CMInfo.QueryAfterInsert: ") + field + QStringLiteral(": ")
                         + ds.LastError());
        }
    }
}

// ---------------------------------------------------------------------------
// saving

bool TCMInfoPresenter::SaveData()
{
    return SavePage(FCurrentPage);
}

bool TCMInfoPresenter::SavePage(int i)
{
    TPage* p = page(i);
    // A page that is not being edited has nothing to save, so the answer is true.
    if (!p || !IsEditing(i))
        return true;
    TDataSet* ds = p->DataSet;
    // An edit without the modify right is dropped and true is returned, so callers carry on as
    // after a save.
    if (ds->State() == TDataSet::dsEdit && !mayModify(i)) {
        Messages::ShowWarning(kNoModifyRight);
        ds->Cancel();
        refreshListRow();
        emit pageChanged(i);
        return true;
    }
    FAborted = false;
    // CommitTyping returns texts that the view could not put into their fields. They live in
    // FRefused only while runChecks runs, and checkFields reports them.
    FRefused = CommitTyping ? CommitTyping(i) : QList<TTypedRefusal>();
    const bool checked = runChecks(i, *ds);
    FRefused.clear();
    if (!checked) {
        emit pageChanged(i);
        return false;
    }
    // FChecked tells beforePost that the checks already ran, so their questions are not asked
    // again inside the post. It is reset whatever postPage returns.
    FChecked = true;
    const bool ok = postPage(i);
    FChecked = false;
    emit pageChanged(i);
    return ok;
}

bool TCMInfoPresenter::postPage(int i)
{
    TPage* p = page(i);
    TDataSet* ds = p->DataSet;
    bool ok = false;
    QString error;
    // With field rules, the post goes through them together with their pending updates; otherwise
    // the dataset posts directly.
    if (p->Rules) {
        // The record, the other lines' end dates and the history go in one transaction;
        // the after-post work runs once it is committed.
        ok = p->Rules->PostWithPendingUpdates(ds);
        error = p->Rules->LastError();
    } else {
        ok = ds->Post();
        error = ds->LastError();
    }
    if (ok)
        return true;
    if (ds->Conflict() != TDataSet::cfNone) {
        // Another workstation saved or deleted the row meanwhile: the clerk decides.
        WriteLog(QStringLiteral("TForm_CMInfo.SaveData: ") + error);
        const TTableInfo* info = p->Info;
        const TPostConflict::TChoice choice = TPostConflict::Resolve(
            *ds, [info](const QString& field) { return info ? info->Caption(field) : QString(); });
        // Overwrite posts again with the checks marked as done, and a new conflict asks again.
        // Reload on the customer page refreshes the list row. Every other choice ends the save as
        // failed.
        if (choice == TPostConflict::chOverwrite) {
            FChecked = true;  // the checks passed before the first attempt
            const bool saved = postPage(i);
            FChecked = false;
            return saved;
        }
        if (choice == TPostConflict::chReload && i == 0)
            refreshListRow();
        return false;
    }
    // A refusal by the checks has already shown its message, so no second error is shown.
    if (!FAborted) {
        WriteLog(QStringLiteral("TForm_CMInfo.SaveData: ") + error);
        Messages::ShowError(kSaveFailed, error);
    }
    return false;
}

bool TCMInfoPresenter::beforePost(int i, TDataSet& ds)
{
    // While Delete marks a customer deleted, the post skips the checks and the history.
    if (FDeleting)
        return true;
    // A save from the window ran the checks before its transaction began (their
    // questions never hold the database); any other post runs them here.
    const bool checked = FChecked;
    FChecked = false;
    if (!checked && !runChecks(i, ds))
        return false;
    // The modification history of an edit goes in the same transaction as the post.
    TPage* p = page(i);
    // History is written only for edits on pages with a table info; inserts write none.
    if (ds.State() == TDataSet::dsEdit && p->Info)
        saveModInf(i, ds);
    return true;
}

bool TCMInfoPresenter::runChecks(int i, TDataSet& ds)
{
    // refuse marks the post as aborted and leaves the reason as the dataset's last error, which
    // keeps postPage from showing a save failure.
    auto refuse = [this, &ds](const QString& why) {
        FAborted = true;
        ds.SetLastError(why);
        return false;
    };
    // 1. rights
    if ((ds.State() == TDataSet::dsEdit && !mayModify(i)) || (ds.State() == TDataSet::dsInsert && !mayAdd(i))) {
        Messages::ShowWarning(kNoModifyRight);
        return refuse(kNoModifyRight);
    }
    // The customer key is set again before the checks, so a detail row is always saved under the
    // customer shown.
    if (i > 0) {
        // 2. a detail row belongs to the customer shown; the field rules
        if (ds.HasField(QStringLiteral("fcm_areaname")))
            ds.SetValue(QStringLiteral("fcm_areaname"), FArea);
        if (ds.HasField(QStringLiteral("fcm_id")))
            ds.SetValue(QStringLiteral("fcm_id"), FId);
        if (!checkFields(i, ds))
            return refuse(QStringLiteral("field check"));
    } else if (!customerBeforePost(ds)) {
        // 3. the customer: stamps, level, field rules, card number, duplicates
        return refuse(QStringLiteral("customer check"));
    }
    return true;
}

bool TCMInfoPresenter::customerBeforePost(TDataSet& ds)
{
    const bool inserting = ds.State() == TDataSet::dsInsert;
    auto set = [&ds](const QString& field, const QVariant& value) {
        if (ds.HasField(field))
            ds.SetValue(field, value);
    };
    const QString zoneDash = FData->Settings.Zone + QLatin1Char('-');
    if (inserting) {
        set(QStringLiteral("fdelete"), 0);
        // The region's telephone prefix and the city alone are no data.
        if (ds.AsString(QStringLiteral("cm_tel")) == zoneDash)
            set(QStringLiteral("cm_tel"), QVariant());
        if (!FData->Settings.City.isEmpty() && ds.AsString(QStringLiteral("cm_address")) == FData->Settings.City)
            set(QStringLiteral("cm_address"), QVariant());
        set(QStringLiteral("input_emp"), FData->LoginName);
        set(QStringLiteral("cm_input_d"), FData->ServerNow());
    } else {
        set(QStringLiteral("modify_emp"), FData->LoginName);
        set(QStringLiteral("cm_modify_d"), FData->ServerNow());
    }
    // The level is set before the field checks, so the rules see the record with its level.
    if (Services.SetRecordLevel)
        Services.SetRecordLevel(ds);
    if (!checkFields(0, ds))
        return false;
    // The order is field rules, then the card number, then duplicates; the first failure stops the
    // save.
    if (CardNumberTaken(ds)) {
        Messages::ShowWarning(QStringLiteral("该会员卡号已经存在。"));
        emit focusField(0, QStringLiteral("cm_cardno"));
        return false;
    }
    if (Services.CheckDuplicateOnSave && !Services.CheckDuplicateOnSave(ds))
        return false;
    return true;
}

bool TCMInfoPresenter::CardNumberTaken(TDataSet& record) const
{
    return CardNumberTaken(FData, record);
}

// No data, no card field or a blank card counts as free. An edit that keeps the old card is free
// without a query. Otherwise cm rows with the card are counted, leaving out the record's own id
// unless it is being inserted: editing id 7 to card "B3" counts rows with B3 and id<>7.
bool TCMInfoPresenter::CardNumberTaken(TQData* data, TDataSet& record)
{
    if (!data || !record.HasField(QStringLiteral("cm_cardno")))
        return false;
    const QString card = record.AsString(QStringLiteral("cm_cardno")).trimmed();
    if (card.isEmpty())
        return false;
    if (record.State() == TDataSet::dsEdit
        && TDataSet::FormatValue(record.OldValue(QStringLiteral("cm_cardno"))).trimmed() == card)
        return false;
    QString sql = QStringLiteral("select count(*) from cm where cm_cardno=") + Quoted(card);
    if (record.State() != TDataSet::dsInsert && record.HasField(QStringLiteral("id"))
        && !record.IsNull(QStringLiteral("id")))
        sql += QStringLiteral(" and id<>") + QString::number(record.Value(QStringLiteral("id")).toLongLong());
    return data->OpenScalar(sql).toLongLong() > 0;
}

bool TCMInfoPresenter::checkFields(int i, TDataSet& ds)
{
    TFieldRules* rules = PageRules(i);
    // Refused texts are keyed by lower-case field name for the rules' check.
    QHash<QString, QString> typed;
    for (const TTypedRefusal& r : std::as_const(FRefused))
        typed.insert(r.Field.toLower(), r.Text);
    TFieldCheckResult r = rules ? rules->CheckFieldValues(&ds, QStringList(), {}, typed) : TFieldCheckResult();
    // When the dictionary's checks pass but a text was refused, the first refusal fails the save
    // as "[caption] reason".
    if (r.ok && !FRefused.isEmpty()) {
        // Refused text the dictionary has no check for: the record's own reason.
        const TTypedRefusal& refused = FRefused.first();
        r.ok = false;
        r.field = refused.Field;
        r.message = QStringLiteral("[") + fieldCaption(i, refused.Field) + QStringLiteral("] ")
            + refusalReason(ds, refused);
    }
    if (r.ok)
        return true;
    Messages::ShowWarning(r.message);
    emit focusField(i, r.field);
    return false;
}

QString TCMInfoPresenter::fieldCaption(int i, const QString& field) const
{
    const TPage* p = page(i);
    const QString caption = p && p->Info ? p->Info->Caption(field) : QString();
    // Falls back to the field name when the table info gives no caption.
    return caption.isEmpty() ? field : caption;
}

QString TCMInfoPresenter::refusalReason(const TDataSet& ds, const TTypedRefusal& refused)
{
    // The reason follows the field's type: integer, decimal and date types get fixed texts; other
    // types get the view's reason, or a general text when it is empty.
    switch (ds.FieldType(refused.Field).id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("必须是整数。");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("必须是数字。");
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return QStringLiteral("必须是合法的日期。");
    default:
        return refused.Reason.isEmpty() ? QStringLiteral("输入的内容无效。") : refused.Reason;
    }
}

void TCMInfoPresenter::saveModInf(int i, TDataSet& ds)
{
    TPage* p = page(i);
    TTableInfo* info = p->Info;
    // A history row the database refuses (logged) does not spoil the save itself.
    TTransactionGuard::Isolated(FData->adocMain(), [&] {
        FData->SaveModInf(&ds, p->Table, p->Caption, info->FInputOrder,
                          [info](const QString& f) { return info->Caption(f); });
    });
}

void TCMInfoPresenter::afterPost(int i, TDataSet& ds)
{
    TPage* p = page(i);
    if (!p)
        return;
    const QString autoInc = p->Info ? p->Info->FAutoIncField : QString();
    // The auto-increment value is read before anything requeries, so the list can be moved back to
    // the saved row.
    const QVariant saved = autoInc.isEmpty() ? QVariant() : ds.Value(autoInc);
    if (i == 0) {
        // The customer saved is the one the pages belong to, also when the list is elsewhere.
        FArea = ds.AsString(QStringLiteral("cm_areaname"));
        FId = ds.AsString(QStringLiteral("cm_id"));
        setCaption(QStringLiteral("星岚科技 - ") + ds.AsString(QStringLiteral("cm_name")) + QLatin1Char(' '));
    }
    // Sales pages leave the list handling to salesAfterPost.
    if (p->Sales) {
        salesAfterPost(i, ds, false);
        return;
    }
    if (ListShows(p->Table))
        requeryList(p->Table, saved);
}

void TCMInfoPresenter::salesAfterPost(int i, TDataSet& ds, bool deleted)
{
    TPage* p = page(i);
    // Without a customer area nothing is recomputed.
    if (!p || FArea.isEmpty())
        return;
    const QString autoInc = p->Info ? p->Info->FAutoIncField : QString();
    // A deleted row has no value to locate, so the list keeps its current row.
    const QVariant saved = deleted || autoInc.isEmpty() ? QVariant() : ds.Value(autoInc);
    if (Services.Recompute && !Services.Recompute(FArea, FId))
        WriteLog(QStringLiteral("TForm_CMInfo.GMAfterPost: 重新统计失败 ") + FArea + QLatin1Char(' ') + FId);
    // When the database computes points, only a customer list is requeried. The membership date
    // and the reopening of page 0 are skipped.
    if (Services.DatabaseComputesPoints && Services.DatabaseComputesPoints()) {
        if (ListShows(QStringLiteral("cm")))
            requeryList(FListTable, QVariant());
        return;
    }
    if (!deleted && same(p->Table, "gm") && Services.MembershipDate)
        Services.MembershipDate(ds);
    // The new totals show at once.
    TDataSet* customer = PageDataSet(0);
    // Page 0 reopens only while it is browsed, so an unsaved customer edit is not lost.
    if (customer && customer->State() == TDataSet::dsBrowse)
        openPage(0);
    if (ListShows(p->Table))
        requeryList(p->Table, saved);
    else if (ListShows(QStringLiteral("cm")))
        requeryList(FListTable, QVariant());
}

void TCMInfoPresenter::requeryList(const QString& table, const QVariant& autoIncValue)
{
    TDataSet* list = FList.data();
    if (!list)
        return;
    TTableInfo* info = FData->TableInfos() ? FData->TableInfos()->GetTableInfo(table) : nullptr;
    const QString autoInc = info ? info->FAutoIncField : QString();
    // Without a target, the list's current row is kept.
    QVariant target = autoIncValue;
    if (!target.isValid() && !autoInc.isEmpty() && list->Active() && list->HasField(autoInc) && !list->IsEmpty())
        target = list->Value(autoInc);
    // A host RequeryList takes the place of the plain reopen; either way listChanged follows.
    if (RequeryList) {
        RequeryList(table, target);
    } else {
        // A pending list edit is cancelled before the list reopens.
        if (list->State() == TDataSet::dsEdit || list->State() == TDataSet::dsInsert)
            list->Cancel();
        if (!list->Open())
            WriteLog(QStringLiteral("TForm_CMInfo.RequeryList: ") + list->LastError() + QStringLiteral("\r\n")
                     + list->SQL());
        else if (target.isValid() && !autoInc.isEmpty() && list->HasField(autoInc))
            list->Locate(autoInc, target);
    }
    emit listChanged();
}

void TCMInfoPresenter::refreshListRow()
{
    if (FList)
        requeryList(FListTable, QVariant());
}

// ---------------------------------------------------------------------------
// deleting

bool TCMInfoPresenter::Delete()
{
    const int i = FCurrentPage;
    TPage* p = page(i);
    // Right 3 is delete; SMSInfo rows are never deleted here.
    if (!p || !FData->HasTableRight(p->Table, 3) || same(p->Table, "SMSInfo"))
        return false;
    TDataSet* ds = p->DataSet;
    if (!ds->Active() || ds->IsEmpty())
        return false;
    if (ds->State() == TDataSet::dsInsert) {
        // A row not saved yet only goes away.
        ds->Cancel();
        if (i == 0)
            InitData();
        emit pageChanged(i);
        return true;
    }
    if (ds->State() == TDataSet::dsEdit)
        ds->Cancel();
    const QString autoInc = p->Info ? p->Info->FAutoIncField : QString();
    TDataSet* list = FList.data();
    // When the list shows this table and finds the row, the host's DeleteThroughList deletes it.
    // Afterwards the customer page reinitialises, and a detail page recomputes sales and reopens.
    if (ListShows(p->Table) && DeleteThroughList && list && !autoInc.isEmpty() && list->HasField(autoInc)
        && list->Locate(autoInc, ds->Value(autoInc))) {
        DeleteThroughList();
        if (i == 0) {
            InitData();
        } else {
            if (p->Sales)
                salesAfterPost(i, *ds, true);
            openPage(i);
        }
        return true;
    }
    TDataSet* customer = PageDataSet(0);
    const QString name = customer && customer->Active() ? customer->AsString(QStringLiteral("cm_name")) : QString();
    const QString question = QStringLiteral("确定要 [删除] [") + name + QStringLiteral("] 的该条 [") + p->Caption
        + QStringLiteral("] 吗？");
    if (Messages::Ask(question, QStringLiteral("警告"), Messages::TButtons::YesNo, Messages::TAnswer::No)
        != Messages::TAnswer::Yes)
        return false;
    if (!AskDeleteReason(FData, QStringLiteral("删除[") + p->Caption + QStringLiteral("]数据1条。"), TOpMode::opDelete))
        return false;
    // FDeleting lets the marking post through beforePost without checks or history.
    FDeleting = true;
    bool ok;
    if (i == 0) {
        // A customer goes to the recycle bin with its records, from where it can be restored.
        ok = ds->Edit() && ds->SetValue(QStringLiteral("fdelete"), 1);
        // AfterPost is taken off during the marking, so afterPost neither renames the window nor
        // requeries the list for a customer that is going away. It is put back afterwards.
        const std::function<void(TDataSet&)> after = ds->AfterPost;
        ds->AfterPost = nullptr;
        ok = ok && ds->Post();
        ds->AfterPost = after;
        // A failed marking leaves the row browsed rather than half edited.
        if (!ok && ds->State() != TDataSet::dsBrowse)
            ds->Cancel();
    } else {
        ok = ds->Delete();
    }
    FDeleting = false;
    if (!ok) {
        WriteLog(QStringLiteral("TForm_CMInfo.Delete: ") + ds->LastError());
        Messages::ShowError(QStringLiteral("删除失败。"), ds->LastError());
        emit pageChanged(i);
        return false;
    }
    // The list is requeried without a target, and InitData then takes the customer from the list's
    // new current row.
    if (i == 0) {
        if (ListShows(p->Table))
            requeryList(p->Table, QVariant());
        InitData();
    } else {
        if (ListShows(p->Table))
            requeryList(p->Table, QVariant());
        emit pageChanged(i);
    }
    return true;
}

// ---------------------------------------------------------------------------
// navigation and closing

void TCMInfoPresenter::navigate(int how)
{
    // Every page being edited is saved first; a refused save keeps the window where it is.
    for (int i = 0; i < FPages.size(); ++i) {
        if (!IsEditing(i))
            continue;
        // A refused save makes that page current and shown, and the list does not move.
        if (!SavePage(i)) {
            if (i != FCurrentPage) {
                FCurrentPage = i;
                emit showPage(i);
            }
            return;
        }
    }
    TDataSet* list = FList.data();
    if (list && list->Active()) {
        // 0 is first, 1 prior, 2 next and anything else last. A missing or closed list still
        // reinitialises the pages.
        switch (how) {
        case 0: list->First(); break;
        case 1: list->Prior(); break;
        case 2: list->Next(); break;
        default: list->Last(); break;
        }
    }
    InitData();
}

void TCMInfoPresenter::First() { navigate(0); }
void TCMInfoPresenter::Prior() { navigate(1); }
void TCMInfoPresenter::Next() { navigate(2); }
void TCMInfoPresenter::Last() { navigate(3); }

bool TCMInfoPresenter::CanClose()
{
    // Every edited page is asked first; Cancel on any of them keeps every edit.
    QList<QPair<int, Messages::TAnswer>> answers;
    // All questions are asked before anything is saved, so Cancel leaves every page untouched.
    for (int i = 0; i < FPages.size(); ++i) {
        if (!IsEditing(i))
            continue;
        FCurrentPage = i;
        emit showPage(i);
        const Messages::TAnswer answer =
            Messages::Ask(kSaveQuestion, kQuestionTitle, Messages::TButtons::YesNoCancel, Messages::TAnswer::Yes);
        if (answer == Messages::TAnswer::Cancel)
            return false;
        answers << qMakePair(i, answer);
    }
    // The first failed save shows its page and stops. Pages saved or cancelled before it stay so,
    // and later pages keep their edits.
    for (const auto& [i, answer] : std::as_const(answers)) {
        if (answer == Messages::TAnswer::Yes) {
            if (!SavePage(i)) {
                FCurrentPage = i;
                emit showPage(i);
                return false;
            }
        } else {
            FPages[i]->DataSet->Cancel();
            refreshListRow();
        }
    }
    return true;
}

void TCMInfoPresenter::CloseAll()
{
    for (TPage* p : std::as_const(FPages))
        p->DataSet->Close();
}

// ---------------------------------------------------------------------------
// SMS and print

void TCMInfoPresenter::SmsClick()
{
    // The button state is checked again at the click.
    if (!Buttons().Sms)
        return;
    TDataSet* ds = PageDataSet(FCurrentPage);
    TDataSet* customer = PageDataSet(0);
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // The customer page dials cm_tel, a detail page dials fmobile; the customer's id goes along.
    const QString number =
        FCurrentPage == 0 ? ds->AsString(QStringLiteral("cm_tel")) : ds->AsString(QStringLiteral("fmobile"));
    const QVariant id = customer && customer->Active() ? customer->Value(QStringLiteral("id")) : QVariant();
    Sms(number, id);
}

QString TCMInfoPresenter::PrintFormat(int i) const
{
    const TPage* p = page(i);
    if (!p)
        return QString();
    // The format is read from user_defined under "print_" plus the lower-case table name, e.g.
    // print_t_extend1. A null value gives an empty format.
    const QVariant v = FData->OpenScalar(QStringLiteral("select paramvalue from user_defined where paramname=")
                                         + Quoted(QStringLiteral("print_") + p->Table.toLower()));
    return v.isNull() ? QString() : v.toString();
}

void TCMInfoPresenter::PrintClick()
{
    if (!Buttons().Print)
        return;
    const QString format = PrintFormat(FCurrentPage);
    // A blank format only informs the user, and Print is not called.
    if (format.trimmed().isEmpty()) {
        Messages::ShowInfo(QStringLiteral("没有设置打印格式。"));
        return;
    }
    Print(FCurrentPage, format);
}
