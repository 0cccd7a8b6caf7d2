// The record operations of the main window: delete, restore, export, transfer and
// its undo, batch update, duplicate search, recount and the enabled state of the
// commands. The work itself is done by the window-free services they call.
#include "Form_Main.h"

#include "controls/BusyCursor.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/MemberScore.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/DuplicateCheck.h"
#include "dictionary/Form_QuickInput.h"
#include "mainwindow/InfoRepeatDialog.h"
#include "mainwindow/MainPresenter.h"
#include "mainwindow/RecordOperations.h"
#include "mainwindow/RecordOperationsGui.h"
#include "mainwindow/RecordOperationsPresenter.h"
#include "query/DisplaySortFields.h"
#include "query/Form_Query.h"
#include "sales/BooksCheckDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>

// ---------------------------------------------------------------------------
// operations on the selected rows

namespace {

// DisplayName of a table ("" when the dictionary does not know it).
QString tableCaption(TQData* data, const QString& table)
{
    // A missing data object, dictionary or table name gives an empty caption without asking the
    // dictionary.
    TTableInfos* infos = data ? data->TableInfos() : nullptr;
    TTableInfo* info = infos && !table.isEmpty() ? infos->GetTableInfo(table) : nullptr;
    return info ? info->FDisplayName : QString();
}

}  // namespace

// Bookmarks of the main list's selected rows; an inactive or empty list, or no selected row, gives
// an empty list.
QList<TDataSet::TBookmark> TForm_Main::SelectedBookmarks() const
{
    if (!FList->Active() || FList->IsEmpty())
        return {};
    QList<int> rows;
    for (const QModelIndex& index : FGrid->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty())
        return {};
    // Rows are sorted so the walk sees them in grid order whatever order they were selected in.
    std::sort(rows.begin(), rows.end());
    const QList<int> walk = TRecordOperations::SelectionWalk(TRecordOperations::TSelectionKind::Bookmarks, rows,
                                                             FList->RecordCount(), -1, -1, FList->RecNo());
    return TRecordOperations::BookmarksOfRows(*FList, walk);
}

void TForm_Main::DeleteRecords()
{
    const int view = FPresenter->ViewNumber();
    if (!TMainPresenter::IsListView(view))
        return;
    TDealRequest request;
    // View 0 deletes into the recycle bin; every other list view clears rows without the recycle
    // bin.
    request.Operation = view == 0 ? RecordOperation::Delete : RecordOperation::Clear;
    request.ToRecycleBin = view == 0;
    request.DataSet = FList;
    request.Rows = SelectedBookmarks();
    request.TableCaption = tableCaption(FData, FPresenter->ListTable(view));
    request.CurrentTableDisplayName = FPresenter->CurrentTableDisplayName();
    const TDealResult result = TRecordOperationsPresenter(*FOperations).DealSelectRecords(request);
    if (!result.Ran)
        return;
    // The total drops by the rows done, clamped at zero: a total of 10 with 12 done shows 0, not
    // -2.
    FPresenter->SetTotalCount(std::max(0, FPresenter->TotalCount() - result.Done));
    RefreshCurrent();
}

void TForm_Main::RestoreRecords()
{
    const int view = FPresenter->ViewNumber();
    // Restoring is offered only in the recycle-bin view.
    if (view != MainView::RecycleBin)
        return;
    TDealRequest request;
    request.Operation = RecordOperation::Restore;
    request.DataSet = FList;
    request.Rows = SelectedBookmarks();
    request.TableCaption = tableCaption(FData, FPresenter->ListTable(view));
    request.CurrentTableDisplayName = FPresenter->CurrentTableDisplayName();
    const TDealResult result = TRecordOperationsPresenter(*FOperations).DealSelectRecords(request);
    if (!result.Ran)
        return;
    // Restored rows leave the recycle-bin list, so its total drops as after a delete.
    FPresenter->SetTotalCount(std::max(0, FPresenter->TotalCount() - result.Done));
    RefreshCurrent();
}

bool TForm_Main::MayExport() const
{
    const int view = FPresenter->ViewNumber();
    // Without a current grid nothing can be exported; non-list views and administrators may always
    // export, others need query right 2 on the list's table.
    if (!CurrentGrid())
        return false;
    if (!TMainPresenter::IsListView(view) || FData->HasOtherRight(TOtherRight::Administrator))
        return true;
    return FData->HasQueryRight(FPresenter->ListTable(view), 2);
}

void TForm_Main::ExportRows()
{
    QTableView* grid = CurrentGrid();
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model || !MayExport())
        return;
    QList<int> rows;
    // Selected rows are sorted into grid order, and hidden columns are left out so the export
    // holds only what the grid shows.
    for (const QModelIndex& index : grid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<int> columns;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            columns << c;
    RecordOperationsGui::RunExport(this, *FOperations, model, rows, columns, FPresenter->CurrentTableDisplayName(),
                                   OnExportFile);
}

void TForm_Main::ChangeRegion()
{
    // A negative view number means no view has been chosen yet.
    if (FPresenter->ViewNumber() < 0)
        return;
    const QList<qint64> ids = TRecordOperations::CustomerIds(*FList, SelectedBookmarks());
    if (!TRecordOperationsPresenter::RequireSelection(static_cast<int>(ids.size())))
        return;
    // When OnTransfer is set it takes the place of the built-in transfer dialog; either way the
    // result says whether any customer moved.
    const bool moved = OnTransfer ? OnTransfer(*FOperations, ids, selectedRegion())
                                  : RecordOperationsGui::RunTransfer(this, *FOperations, ids, selectedRegion());
    if (moved)
        RefreshCurrent();
    // States are updated even when nothing moved, since "Action_UnChange" follows
    // FOperations->CanUndoTransfer.
    UpdateCommandStates();
}

void TForm_Main::UndoChange()
{
    if (TRecordOperationsPresenter(*FOperations).UndoTransfer())
        RefreshCurrent();
    UpdateCommandStates();
}

void TForm_Main::BatchUpdate()
{
    const int view = FPresenter->ViewNumber();
    // A batch update needs a list view whose list is open.
    if (!TMainPresenter::IsListView(view) || !FList->Active())
        return;
    TBatchUpdateRequest request;
    request.List = FList;
    request.Table = FPresenter->ListTable(view);
    request.TableDisplayName = FPresenter->CurrentTableDisplayName();
    request.SelectedRows = SelectedBookmarks();
    request.ToRecycleBin = view == 0;
    request.TableCaption = tableCaption(FData, request.Table);
    request.AfterUpdate = [this] { RefreshCurrent(); };
    // Totals are recomputed per customer key with a fresh TMemberScore on each call.
    request.RecomputeTotals = [this](const TCustomerKey& key) {
        TMemberScore score(FData);
        score.RecomputeByInstallation(key.AreaName, key.Id);
    };
    RecordOperationsGui::RunBatchUpdate(this, *FOperations, request);
}

void TForm_Main::RepeatSearch()
{
    // The duplicate search shows its result in view 0, so without that view's action it does
    // nothing.
    QAction* first = FViewActions.value(0);
    if (!first)
        return;
    TDuplicateCheck check(FData);
    // The dialog is made once with the duplicate check's columns and kept for later searches.
    if (!FRepeatDialog)
        FRepeatDialog = new TInfoRepeatDialog(check.RepeatColumns(), this);
    const TRepeatSearch search = RecordOperationsGui::RunRepeatSearch(FRepeatDialog, check, selectedRegion(),
                                                                      FIncludeSub->isChecked(), FPresenter->Condition());
    // An empty search changes nothing: the view, columns and query stay as they were.
    if (search.IsEmpty())
        return;
    // The current query is saved before view 0's list replaces it, so it can be put back below.
    const QString oldCondition = FPresenter->Condition();
    const QString oldDescription = FPresenter->Description();
    first->setChecked(true);
    FPresenter->SetView(0, first->text());
    FViewMenu->setTitle(TMainPresenter::ViewMenuCaption(first->text()));
    updateGridEditing();
    // The column layout and sort marker are cleared, and the search's order is set only for this
    // one list, then cleared after the display fields are applied.
    FModel->SetColumns({});
    FGrid->ClearSortMarker();
    FPresenter->SetOrderBy(search.OrderBy);
    ShowCustomerList(search.Condition, search.Description);
    ChangeDisplayFields();
    FPresenter->SetOrderBy(QString());
    // A later refresh or search starts from the query before; the label keeps telling
    // of the duplicates shown until the list changes.
    FPresenter->SetCondition(oldCondition);
    FPresenter->SetDescription(oldDescription);
    UpdateCommandStates();
}

void TForm_Main::SendInvitation()
{
    if (FPresenter->ViewNumber() < 0)
        return;
    const QList<TCustomerKey> customers = TRecordOperations::CustomerKeys(*FList, SelectedBookmarks());
    if (!TRecordOperationsPresenter::RequireSelection(static_cast<int>(customers.size())))
        return;
    const QString table = QStringLiteral("follow");
    // Invitations are entered through a quick-input form on the "follow" table and added for every
    // selected customer.
    TForm_QuickInput entry(FData, table, this);
    if (entry.exec() != QDialog::Accepted)
        return;
    const TRecordOutcome outcome = FOperations->AddInvitations(customers, entry.EnteredFields(), table);
    if (!outcome.Ok)
        return;  // logged by the operation
    Messages::ShowInfo(outcome.Message);
    // The list is refreshed only when the current view shows the "follow" table, compared without
    // regard to case.
    if (FPresenter->ViewTable().compare(table, Qt::CaseInsensitive) == 0)
        RefreshCurrent();
}

void TForm_Main::Recount()
{
    // Recount needs the SystemManagement right itself; being an administrator is not enough here.
    if (!FData->HasOtherRight(TOtherRight::SystemManagement))
        return;
    const QString region = selectedRegion();
    if (Messages::Ask(TMemberScore::RecountQuestion(FPresenter->RegionName(region)), QStringLiteral("警告"),
                      Messages::TButtons::YesNo)
        != Messages::TAnswer::Yes)
        return;
    TRecountOutcome outcome;
    {
        // The busy cursor is scoped to the recount so it is gone before any message box shows.
        const TBusyCursor busy;
        TMemberScore score(FData);
        outcome = score.Recount(region);
    }
    if (outcome.Ok) {
        // On success the current query runs again so the list shows the new totals.
        ShowCustomerList(FPresenter->Condition(), FPresenter->Description());
        Messages::ShowInfo(outcome.Message);
    } else {
        Messages::ShowError(outcome.Message);
    }
}

void TForm_Main::CheckBooks()
{
    // Checking the books is for administrators only.
    if (!FData->HasOtherRight(TOtherRight::Administrator))
        return;
    TBooksCheckDialog dialog(FData, this);
    dialog.exec();
}

void TForm_Main::UpdateCommandStates()
{
    // Until a view has been chosen the command states are left untouched.
    if (!FViewChosen)
        return;
    const int view = FPresenter->ViewNumber();
    const bool admin = FData->HasOtherRight(TOtherRight::Administrator);
    const bool listView = TMainPresenter::IsListView(view);
    const QString table = listView ? FPresenter->ListTable(view) : QString();
    // A name with no entry in FActions is skipped quietly, so a missing action causes no error.
    const auto set = [this](const char* name, bool enabled) {
        if (QAction* a = FActions.value(QLatin1String(name)))
            a->setEnabled(enabled);
    };
    // Adding is allowed with table right 1 on either the customers table of view 0 or the current
    // list's table, so the add command also works in other views.
    const QString customers = FPresenter->ListTable(0);
    set("Action_Add", view >= 0 && (admin || FData->HasTableRight(customers, 1) || FData->HasTableRight(table, 1)));
    set("Action_Delete", listView && (admin || FData->HasTableRight(table, 3)));
    set("Action_UnselectAll", CurrentGrid() != nullptr);
    set("Action_Invite", view >= 0 && (admin || FData->HasTableRight(QStringLiteral("follow"), 1)));
    set("Action_Restore", view == MainView::RecycleBin && (admin || FData->HasTableRight(table, 3)));
    set("Action_Export", MayExport());
    set("Menu_Export", MayExport());
    set("Action_Import", MayImport());
    set("Menu_Import", MayImport());
    set("Action_Repeat", FViewActions.contains(0) && (admin || FData->HasOtherRight(TOtherRight::CheckDuplicates)));
    set("Action_Change", view >= 0 && (admin || FData->HasOtherRight(TOtherRight::ChangeCustomers)));
    set("Action_UnChange", FOperations->CanUndoTransfer() && (admin || FData->HasOtherRight(TOtherRight::ChangeCustomers)));
    set("Action_Update",
        listView && (admin || FData->HasOtherRight(TOtherRight::BatchUpdate) || FData->HasTableRight(table, 2) || FData->HasTableRight(table, 3)));
    set("Menu_InputGM", admin || FData->HasTableRight(QStringLiteral("gm"), 1));
    set("Menu_InputFollow", admin || FData->HasTableRight(QStringLiteral("follow"), 1));
    set("Menu_Recount", FData->HasOtherRight(TOtherRight::SystemManagement));
}

// ---------------------------------------------------------------------------
// the query window

bool TForm_Main::execQueryForm(const QString& table)
{
    // The query window is made once and kept, so its settings stay between calls.
    if (!FQueryForm)
        FQueryForm = new TForm_Query(FData, this);
    FQueryForm->SetShownTable(table);
    // The sort entries are rebuilt on each call from the presenter's current order and the table's
    // display sort fields.
    FQueryForm->SetSortEntries(
        TDisplaySortFields::SortEntriesOf(FPresenter->OrderBy(), TDisplaySortFields::Build(FData, table)));
    return FQueryForm->exec() == QDialog::Accepted;
}

void TForm_Main::QueryCustomers()
{
    // With no table in the current view the query runs against "CM".
    const QString table = FPresenter->ViewTable().isEmpty() ? QStringLiteral("CM") : FPresenter->ViewTable();
    if (!execQueryForm(table))
        return;
    // the columns chosen there are the user's display setting now
    if (TTableInfo* info = FData->TableInfos() ? FData->TableInfos()->GetTableInfo(table) : nullptr)
        info->InitData();
    // Columns and sort marker are reset so the list is rebuilt with the new display setting and
    // the order chosen in the query window.
    FModel->SetColumns({});
    FGrid->ClearSortMarker();
    FPresenter->SetOrderBy(FQueryForm->SortExpression());
    ShowCustomerList(FQueryForm->Where(), QString());
    // Display fields are applied only when the result is shown in a list view.
    if (FPresenter->IsListView())
        ChangeDisplayFields();
}
