// The main window: the quick-find bar and the rows linked to the current customer.
#include "Form_Main.h"

#include "controls/ADODBTreeView.h"
#include "controls/BusyCursor.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "mainwindow/MainPresenter.h"
#include "query/ListQuery.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QTreeWidgetItem>

void TForm_Main::QuickFind()
{
    // Works only in list views; the bar's fields, type and search options are gathered into one
    // input.
    if (!TMainPresenter::IsListView(FPresenter->ViewNumber()))
        return;
    TQuickFindInput input;
    input.CardNo = FCardEdit->text();
    input.Name = FNameEdit->text();
    input.Tel = FTelEdit->text();
    input.WorkUnit = FWorkUnitEdit->text();
    input.Type = FTypeBox->currentText();
    input.SearchAll = FSearchAll->isChecked();
    input.Exact = FExact->isChecked();
    input.Fuzzy = FFuzzy->isChecked();
    // The tree's node code is set first so the presenter searches within that region.
    FPresenter->SetRegionCode(FTree->NodeCode());
    TListResult r;
    {
        const TBusyCursor busy;
        r = FPresenter->QuickFind(FList, input);
    }
    // A message alone stops the find only when no SQL was built; with SQL the opened list is still
    // described and shown.
    if (!r.Message.isEmpty()) {
        Messages::ShowInfo(r.Message);
        if (r.Sql.isEmpty())
            return;
    }
    FGrid->ClearSortMarker();
    QString region;
    // The description names the tree's current node, or the user's own region when no node is
    // current.
    if (QTreeWidgetItem* node = FTree->currentItem())
        region = node->text(0);
    else
        region = FPresenter->RegionName(FData->UserRegion);
    FDescriptionLabel->setText(TMainPresenter::QuickFindDescription(region, input.SearchAll, FPresenter->ViewCaption()));
    afterListOpened();
}

void TForm_Main::ShowLinkedData(int viewNumber)
{
    QAction* a = FViewActions.value(viewNumber);
    // Needs an action for the target view and a current list view; ids come from the id column of
    // the selected grid rows.
    if (!a || !TMainPresenter::IsListView(FPresenter->ViewNumber()))
        return;
    QList<qint64> ids;
    const int idField = FList->FieldIndex(QStringLiteral("id"));
    if (FList->Active() && idField >= 0)
        for (const QModelIndex& index : FGrid->selectionModel()->selectedRows())
            ids << FList->Value(index.row(), idField).toLongLong();
    // With no row selected, the view stays as it was.
    if (ids.isEmpty()) {
        Messages::ShowInfo(QStringLiteral("没有选择的记录。"));
        return;
    }
    a->setChecked(true);
    FPresenter->SetView(viewNumber, a->text());
    FViewMenu->setTitle(TMainPresenter::ViewMenuCaption(a->text()));
    updateGridEditing();
    const QString table = FPresenter->ViewTable();
    const QString sql = TMainPresenter::LinkedDataSql(FPresenter->Facts(table), table, FPresenter->SelectFields(table), ids);
    {
        const TBusyCursor busy;
        // Columns, sort and filter are reset before the new SQL so nothing of the earlier list
        // carries over.
        FModel->SetColumns({});
        FList->Close();
        FList->SetSort(QString());
        FList->SetFilter(TListQuery::ClientFilter(viewNumber));
        FList->SetSQL(sql);
        // A failed open is only logged; the list is then inactive and the total below becomes 0.
        if (!FList->Open())
            WriteLog(QStringLiteral("TForm_Main.LinkedDataClick: ") + FList->LastError() + QStringLiteral("\r\n") + sql);
    }
    FList->FetchAll();  // the rows of the selected customers: their number is the count
    // Any count under way is cancelled and the total is set from the fetched rows.
    FPresenter->CancelCount();
    FPresenter->SetTotalCount(FList->Active() ? FList->RecordCount() : 0);
    FGrid->ClearSortMarker();
    updateDescription();
    ChangeDisplayFields();
    afterListOpened();
    UpdateCommandStates();
}
