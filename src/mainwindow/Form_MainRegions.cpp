// The main window: the region tree and its maintenance.
#include "Form_Main.h"

#include "admin/UserBounds.h"
#include "controls/ADODBTreeView.h"
#include "controls/BusyCursor.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/RegionTree.h"
#include "mainwindow/BatchAddRegionDialog.h"
#include "mainwindow/TransferDialog.h"

#include <QAction>
#include <QMenu>

// ---------------------------------------------------------------------------
// region tree

void TForm_Main::treeChange()
{
    // The region code is always recorded; when list changes are off, this one change is swallowed
    // and the flag turned back on, so the next change reloads the list.
    FPresenter->SetRegionCode(FTree->NodeCode());
    if (!FPresenter->ListChangeEnabled()) {
        FPresenter->SetListChangeEnabled(true);
        return;
    }
    if (!FViewChosen)
        return;
    ShowCustomerList(FPresenter->Condition(), FPresenter->Description());
}

void TForm_Main::treePopup(const QPoint& pos)
{
    if (!FTreePopup)
        return;
    QTreeWidgetItem* node = FTree->currentItem();
    // Deleting and moving are disabled when no node is current or the current node is the first
    // top-level one.
    const bool notFirst = node && node != FTree->topLevelItem(0);
    for (QAction* a : FTreePopup->actions()) {
        const QString name = a->objectName();
        if (name == QLatin1String("N_DeleteRegion") || name == QLatin1String("N_MoveRegion"))
            a->setEnabled(notFirst);
    }
    FTreePopup->popup(FTree->viewport()->mapToGlobal(pos));
}

void TForm_Main::afterTreeChange(const QString& reselectCode)
{
    // The list is reloaded first, and when a code is given the tree reselects it with list changes
    // off, so reselecting does not run a query; the flag then returns to its earlier value.
    FData->LoadList(-1, true);
    if (!reselectCode.isEmpty()) {
        const bool enabled = FPresenter->ListChangeEnabled();
        FPresenter->SetListChangeEnabled(false);
        FTree->SelectCode(reselectCode);
        FPresenter->SetListChangeEnabled(enabled);
        // The region code is read back from whichever node the tree now has as current.
        FPresenter->SetRegionCode(FTree->NodeCode());
    }
}

void TForm_Main::treeEdit()
{
    const QString code = FTree->NodeCode();
    if (code.isEmpty()) {
        Messages::ShowInfo(RegionMessages::NoNode);
        return;
    }
    if (!FTree->EditNodeByDialog())
        return;
    TRegionService regions(FData);
    // A failure to rebuild the customers' area text is reported, but the tree and list are
    // refreshed anyway.
    if (!regions.RebuildAreaText(code, TRegionService::TAreaScope::RegionAndChildren))
        Messages::ShowInfo(QStringLiteral("地区名称已修改，但客户的地区文字没有更新。"));
    afterTreeChange(code);
    ShowCustomerList(FPresenter->Condition(), FPresenter->Description());
}

void TForm_Main::treeAdd()
{
    const QString code = FTree->NodeCode();
    if (code.isEmpty()) {
        Messages::ShowInfo(RegionMessages::NoNode);
        return;
    }
    if (FTree->AddNodeByDialog())
        afterTreeChange(code);
}

void TForm_Main::treeDelete()
{
    if (FTree->NodeCode().isEmpty()) {
        Messages::ShowInfo(RegionMessages::NoNode);
        return;
    }
    if (FTree->DeleteNode())
        afterTreeChange(QString());
}

void TForm_Main::treeBatchAdd()
{
    const QString parent = FTree->NodeCode();
    if (parent.isEmpty()) {
        Messages::ShowInfo(RegionMessages::NoNode);
        return;
    }
    TBatchAddRegionDialog dialog(FData, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The users made with the regions lie below `parent`, in the group chosen.
    QString refusal;
    // The placement of the users is checked before anything is added; a refusal stops the whole
    // batch.
    if (dialog.WithUsers() && !TUserBounds(FData).MayPlace(parent, dialog.GroupCode(), &refusal)) {
        Messages::ShowWarning(refusal);
        return;
    }
    const bool enabled = FPresenter->ListChangeEnabled();
    // List changes are off while regions are added and the parent's children reloaded, so the
    // tree's reload does not run list queries.
    FPresenter->SetListChangeEnabled(false);
    TRegionService regions(FData);
    const TBatchAddResult result = regions.AddChildren(parent, dialog.Names(), dialog.WithUsers(), dialog.GroupCode());
    FTree->ReloadChildren(FTree->FindNode(parent));
    FPresenter->SetListChangeEnabled(enabled);
    afterTreeChange(parent);
    // A general failure is shown as a warning; otherwise only the users that could not be made are
    // listed, joined by "、".
    if (!result.Ok())
        Messages::ShowWarning(result.Message);
    else if (!result.FailedUsers.isEmpty())
        Messages::ShowInfo(QStringLiteral("以下用户没有建立：") + result.FailedUsers.join(QStringLiteral("、")));
}

void TForm_Main::treeMove()
{
    const QString old = FTree->NodeCode();
    if (old.isEmpty()) {
        Messages::ShowInfo(RegionMessages::NoNode);
        return;
    }
    // The node's position is kept, not its code, so after the tree is rebuilt the node at the same
    // place is selected again, which may now be a different region.
    const QList<int> position = TADODBTreeView::NodePosition(FTree->currentItem());
    TTransferDialog dialog(FData, this);
    dialog.SetUserPanelVisible(false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TRegionService regions(FData);
    TRegionOutcome outcome;
    {
        const TBusyCursor busy;
        outcome = regions.Move(old, dialog.DestRegion());
    }
    if (!outcome.Ok) {
        Messages::ShowInfo(outcome.Message);
        return;
    }
    const bool enabled = FPresenter->ListChangeEnabled();
    FPresenter->SetListChangeEnabled(false);
    // Turning the tree off and on again rebuilds it with the moved region in its new place.
    FTree->SetActive(false);
    FTree->SetActive(true);
    if (QTreeWidgetItem* node = FTree->NodeAtPosition(position))
        FTree->setCurrentItem(node);
    FPresenter->SetListChangeEnabled(enabled);
    // An empty code means no reselection by code; the node chosen by position stays current.
    afterTreeChange(QString());
    ShowCustomerList(FPresenter->Condition(), FPresenter->Description());
}
