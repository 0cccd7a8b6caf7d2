// The main window: printing the grid of the current view and address envelopes.
#include "Form_Main.h"

#include "controls/ADODBTreeView.h"
#include "controls/BusyCursor.h"
#include "controls/GridPrinter.h"
#include "controls/ListGrid.h"
#include "controls/PrintTexts.h"
#include "core/DataSetModel.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "reports/Form_Envelope.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeWidgetItem>

// The region named in the print header is taken from the current tree node, else from the first
// top-level node, else from the presenter's name for the user's own region.
QString TForm_Main::SelectedRegionName() const
{
    if (QTreeWidgetItem* node = FTree->currentItem())
        return node->text(0);
    if (FTree->topLevelItemCount() > 0)
        return FTree->topLevelItem(0)->text(0);
    return FPresenter->RegionName(FData->UserRegion);
}

// Margins are 2 on every side and the font size follows the user's settings; the "&[...]" markers
// stay in the strings as written.
void TForm_Main::SetupGridPrinter(TGridPrinter& printer, const QString& headerCentre) const
{
    printer.Title = windowTitle();
    printer.Margins = QMarginsF(2, 2, 2, 2);
    printer.FontSize = FData->Settings.FontSize;
    printer.HeaderCentre = headerCentre;
    printer.FooterLeft = ApplicationTitle();
    printer.FooterCentre = QStringLiteral("打印日期：&[Date]");
    printer.FooterRight = QStringLiteral(" 第&[Page]页 共&[Pages]页");
}

// Analysis and Composite views print through OnPrintAnalysis only when that hook is set; without
// it they fall through to printing their grid like any other view.
void TForm_Main::PrintList()
{
    if ((FPresenter->ViewNumber() == MainView::Analysis || FPresenter->ViewNumber() == MainView::Composite)
        && OnPrintAnalysis) {
        OnPrintAnalysis();
        return;
    }
    QTableView* grid = CurrentGrid();
    if (!grid || !grid->model())
        return;
    PrintGrid(grid, PrintTexts::ListHeader(SelectedRegionName(), FPresenter->ViewCaption()));
}

void TForm_Main::PrintGrid(QTableView* grid, const QString& headerCentre)
{
    if (!grid || !grid->model())
        return;
    TGridPrinter printer;
    {
        TBusyCursor busy;
        // Only the main list grid with its model has its rows fetched in full; any other grid
        // prints what its model already holds.
        if (grid == FGrid && FModel)
            FModel->FetchAll();  // the list prints every row it holds, not only those shown so far
        SetupGridPrinter(printer, headerCentre);
        printer.SetView(grid);
    }
    printer.Preview(this);
    // The print is logged with the number of selected rows after the preview closes; with no rows
    // selected nothing is logged.
    const int selected = GetSelectCount(grid);
    if (selected > 0)
        FData->AddLog(PrintTexts::PrintLogText(FPresenter->CurrentTableDisplayName(), selected), TOpMode::opPrint);
}

void TForm_Main::PrintEnvelopes()
{
    const QList<TDataSet::TBookmark> marked = SelectedBookmarks();
    if (marked.isEmpty()) {
        Messages::ShowInfo(QStringLiteral("没有选中的记录。"));
        return;
    }
    // The form is looked up by object name, so it is reused only if TForm_Envelope gives itself
    // the name "Form_Envelope"; otherwise a new one is made on each call.
    auto* form = findChild<TForm_Envelope*>(QStringLiteral("Form_Envelope"));
    if (!form)
        form = new TForm_Envelope(FData, this);  // made once and kept with its choices
    form->Execute(*FList, marked);
}
