// The main window: the member-score statistics page.
#include "Form_Main.h"

#include "controls/ListGrid.h"
#include "sales/MemberScoreView.h"

#include <QHeaderView>
#include <QStackedWidget>

void TForm_Main::showMemberScoreView()
{
    // The page is built on first use only; its grid takes the main grid's row height and the
    // settings' font size and line mode, and its header clicks sort through titleClick.
    if (!FScoreView) {
        FScoreView = new TMemberScoreView(FData);
        TListGrid* grid = FScoreView->Grid();
        grid->SetFontSize(FData->Settings.FontSize);
        grid->SetRowHeight(FGrid->RowHeight());
        grid->SetMultiLine(FData->Settings.DrawDataMultiLine);
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, grid](int column) {
            safely("DBGrid_ScoreTitleClick", [&] { titleClick(grid, column); });
        });
        FPages->addWidget(FScoreView);
    }
    FPages->setCurrentWidget(FScoreView);
    // Start runs on the first showing after FScoreYearPending was set, not on every showing.
    if (FScoreYearPending) {
        FScoreYearPending = false;
        FScoreView->Start();
    }
    UpdateStatusBar();
}

QTableView* TForm_Main::memberScoreGrid() const
{
    // Null until the score page has been shown once.
    return FScoreView ? FScoreView->Grid() : nullptr;
}
