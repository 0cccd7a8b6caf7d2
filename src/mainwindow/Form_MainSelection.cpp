// The main window: sorting a grid by a click on its title and selecting the rows of the
// current grid.
#include "Form_Main.h"

#include "MainPresenter.h"
#include "controls/BusyCursor.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

int TForm_Main::GetSelectCount(QTableView* grid) const
{
    if (!grid || !grid->selectionModel())
        return 0;
    return static_cast<int>(grid->selectionModel()->selectedRows().size());
}

void TForm_Main::titleClick(QTableView* grid, int column)
{
    auto* model = grid ? qobject_cast<TDataSetModel*>(grid->model()) : nullptr;
    const QString field = model ? model->DataSetField(column) : QString();
    if (field.isEmpty())
        return;
    TDataSet* ds = model->DataSet();
    // The grid remembers its own order: the header flips its indicator by itself
    // before it reports the click.
    QHeaderView* header = grid->horizontalHeader();
    const bool ascending = grid->property("SortField").toString() == field && !grid->property("SortDescending").toBool();
    const bool listGrid = grid == FGrid;
    const TTitleSort s = FPresenter->TitleClick(field, ascending, listGrid,
                                                listGrid ? FPresenter->RowsHeld(ds) : ds->RecordCount());
    const Qt::SortOrder order = s.Descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    if (s.Requery) {
        runListQuery(FPresenter->Condition());
    } else {
        const TBusyCursor busy;
        ds->SetSort(s.Field, order);
        if (listGrid)
            afterListOpened();
    }
    grid->setProperty("SortField", field);
    grid->setProperty("SortDescending", s.Descending);
    header->setSortIndicator(column, order);
    header->setSortIndicatorShown(true);
    if (auto* list = qobject_cast<TListGrid*>(grid)) {
        list->FrozenView()->horizontalHeader()->setSortIndicator(column, order);
        list->FrozenView()->horizontalHeader()->setSortIndicatorShown(true);
    }
}

void TForm_Main::SelectAllRows()
{
    QTableView* grid = CurrentGrid();
    auto* model = grid ? qobject_cast<TDataSetModel*>(grid->model()) : nullptr;
    if (!model || !model->DataSet() || model->DataSet()->IsEmpty())
        return;
    {
        const TBusyCursor busy;
        model->FetchAll();  // every row of the list, also those not read yet
    }
    grid->selectAll();
    UpdateStatusBar();
}

void TForm_Main::UnselectAllRows()
{
    if (QTableView* grid = CurrentGrid())
        grid->clearSelection();
    UpdateStatusBar();
}
