// The main window: editing rows in place in the list grid.
#include "Form_Main.h"

#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/PostConflict.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "core/TransactionGuard.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <exception>

// ---------------------------------------------------------------------------
// editing in the list grid

void TForm_Main::updateGridEditing()
{
    FModel->SetEditable(FPresenter->MayEditInGrid());
}

bool TForm_Main::commitCell(const QModelIndex& index, const QVariant& value)
{
    if (!FList->Active() || !FModel->Editable())
        return false;
    const QVariant before = FModel->data(index, Qt::EditRole);
    if (TDataSet::FormatValue(before) == TDataSet::FormatValue(value))
        return true;  // nothing typed
    // The row and its modification history are written together.
    TTransactionGuard guard(FList->Connection());
    if (!guard.Begun()) {
        WriteLog(QStringLiteral("TForm_Main.DBGridEdit: ") + guard.LastError());
        Messages::ShowWarning(guard.LastError());
        return false;
    }
    bool ok = FModel->setData(index, value, Qt::EditRole);
    QString error = FList->LastError();
    if (ok && !guard.Commit()) {
        ok = false;
        error = guard.LastError();
        RefreshCurrent();  // the row shows what the database holds
    }
    if (!ok && FList->Conflict() != TDataSet::cfNone) {
        guard.Rollback();
        return resolveGridConflict();
    }
    if (!ok) {
        guard.Rollback();
        FList->Cancel();
        WriteLog(QStringLiteral("TForm_Main.DBGridEdit: ") + error);
        Messages::ShowWarning(error.isEmpty() ? QStringLiteral("保存失败。") : error);
        return false;
    }
    lockImportantFields();
    updateFooter();
    return true;
}

bool TForm_Main::resolveGridConflict()
{
    // Another workstation changed or deleted the row since the list was read; asked
    // outside the transaction, which is already rolled back.
    WriteLog(QStringLiteral("TForm_Main.DBGridEdit: ") + FList->LastError());
    TTableInfos* infos = FData->TableInfos();
    TTableInfo* info = infos ? infos->GetTableInfo(FPresenter->ViewTable()) : nullptr;
    const TPostConflict::TChoice choice =
        TPostConflict::Resolve(*FList, [info](const QString& f) { return info ? info->Caption(f) : QString(); });
    if (choice == TPostConflict::chOverwrite) {
        TTransactionGuard guard(FList->Connection());
        if (guard.Begun() && FList->Post() && guard.Commit()) {
            lockImportantFields();
            updateFooter();
            return true;
        }
        const QString error = FList->LastError().isEmpty() ? guard.LastError() : FList->LastError();
        guard.Rollback();
        WriteLog(QStringLiteral("TForm_Main.DBGridEdit: ") + error);
        Messages::ShowWarning(error.isEmpty() ? QStringLiteral("保存失败。") : error);
    }
    // A cell of the grid holds no edit open: what is shown is the stored row.
    if (FList->State() == TDataSet::dsEdit)
        FList->Cancel();
    return false;
}

bool TForm_Main::listBeforePost(TDataSet& list)
{
    // Every post through the list (grid edits, batch update): the card number in view 0
    // and, for an edit, the modification history.
    const QString refusal = FPresenter->CheckGridPost(list);
    if (!refusal.isEmpty()) {
        list.SetLastError(refusal);
        return false;
    }
    TTableInfos* infos = FData->TableInfos();
    TTableInfo* info = infos ? infos->GetTableInfo(FPresenter->ViewTable()) : nullptr;
    if (list.State() == TDataSet::dsEdit && info)
        TTransactionGuard::Isolated(FData->adocMain(), [&] {
            FData->SaveModInf(&list, FPresenter->ViewTable(), info->FDisplayName, info->FInputOrder,
                              [info](const QString& f) { return info->Caption(f); });
        });
    return true;
}

void TForm_Main::lockImportantFields()
{
    TTableInfos* infos = FData->TableInfos();
    if (!infos || !FList->Active() || FPresenter->ViewTable().isEmpty())
        return;
    infos->SetFieldsReadOnly(FList, FPresenter->ViewTable(), false);
    for (const QString& field : TMainPresenter::GridLockedFields())
        if (FList->HasField(field))
            FList->SetReadOnly(field, true);
}

void TForm_Main::gridDoubleClick()
{
    if (FPresenter->ViewNumber() >= 0)
        EditRecord(false);
}

void TForm_Main::EditRecord(bool add)
{
    // The record editor comes with its own work; until then there is nothing to open.
    if (!OnEditRecord)
        return;
    const bool empty = !FList->Active() || FList->IsEmpty();
    if (FPresenter->ViewNumber() > 0 && (empty || add)) {
        Messages::ShowInfo(QStringLiteral("请先录入基本资料"));
        return;
    }
    try {
        OnEditRecord(add || empty);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TForm_Main.EditRecord: ") + QString::fromUtf8(e.what()));
    }
}

bool TForm_Main::LocateRow(const QString& column, const QVariant& value)
{
    if (!FList->Active())
        return false;
    bool found = false;
    {
        const QSignalBlocker block(FGrid);
        found = FList->Locate(column, value, Qt::CaseSensitive);
    }
    FGrid->clearSelection();
    if (found) {
        FModel->EnsureRowLoaded(FList->RecNo());
        FGrid->selectionModel()->select(FModel->index(FList->RecNo(), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    UpdateStatusBar();
    return found;
}
