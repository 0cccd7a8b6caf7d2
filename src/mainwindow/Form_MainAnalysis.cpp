// The main window: the analysis page ("决策分析", view -2).
#include "Form_Main.h"

#include "analysis/AnalysisChart.h"
#include "analysis/AnalysisPage.h"
#include "controls/ADODBTreeView.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/SqlText.h"
#include "sales/Form_Order.h"
#include "sales/Form_OrderHistory.h"

#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>

void TForm_Main::showAnalysisPage(const QString& condition)
{
    // The page is created and wired only on the first call; later calls reuse it and only refresh
    // choices, condition, sales section and the current page.
    if (!FAnalysisPage) {
        FAnalysisPage = new TAnalysisPage(FData);
        // The context is read when the page asks for it, so it follows the region chosen in the
        // tree and the sub-region checkbox at that moment, not their state at creation.
        FAnalysisPage->ContextSource = [this] {
            return TListQuery::ContextOf(FData, MainView::Analysis, FPresenter->RegionCode(), FIncludeSub->isChecked());
        };
        FAnalysisPage->OnSectionChanged = [this] {
            FPresenter->SetAnalysisSalesSection(FAnalysisPage->SalesSectionActive());
        };
        FAnalysisPage->OnResultChanged = [this] { UpdateStatusBar(); };
        FAnalysisPage->OnOpenBill = [this](qint64 billId) { openAnalysisBill(billId); };
        OnPrintAnalysis = [this] { printAnalysis(); };
        // Both grids take the list grid's font size and row height only here, when the page is
        // created.
        for (TListGrid* grid : {FAnalysisPage->ResultGrid(), FAnalysisPage->MatrixGrid()}) {
            grid->SetFontSize(FData->Settings.FontSize);
            grid->SetRowHeight(FGrid->RowHeight());
        }
        FPages->addWidget(FAnalysisPage);
    }
    // The choices are read the first time the view is chosen.
    FAnalysisPage->BuildChoices();
    FAnalysisPage->SetCondition(condition);
    // Called here as well as in OnSectionChanged so the presenter matches the page's section on
    // every showing.
    FPresenter->SetAnalysisSalesSection(FAnalysisPage->SalesSectionActive());
    FPages->setCurrentWidget(FAnalysisPage);
    UpdateStatusBar();
}

void TForm_Main::openAnalysisBill(qint64 billId)
{
    // Reads the bill's customer area name and id; if the query fails or finds no row, the SQL and
    // error are logged and nothing opens.
    TDataSet bill(FData->adocMain());
    bill.SetSQL(QStringLiteral("select fcm_areaname, fcm_id from bill where billid=")
                + SqlText::Quoted(QString::number(billId)));
    if (!bill.Open() || bill.RecordCount() == 0) {
        WriteLog(QStringLiteral("TForm_Result.DBGrid_ResultDblClick: ") + bill.SQL() + QStringLiteral("***")
                 + bill.LastError());
        return;
    }
    TForm_Order form(FData, this);
    // The customer must be shown in the history page before the order opens; if either step fails,
    // the form is dropped without showing.
    if (!form.HistoryPage()->ShowCustomer(bill.AsString(QStringLiteral("fcm_areaname")),
                                          bill.AsString(QStringLiteral("fcm_id")))
        || !form.OpenOrder(billId))
        return;
    // The form lives on the stack, so an OnOrderWindow handler must use it during the call;
    // without a handler it runs modally.
    if (OnOrderWindow)
        OnOrderWindow(form);
    else
        form.exec();
}

// "打印(&P)" on the analysis page: the result grid for "数据表格", the pivot grid for
// "二维数据表格", the chart otherwise.
QTableView* TForm_Main::analysisGrid() const
{
    // Returns null before the page exists and when neither grid is the current one.
    return FAnalysisPage ? FAnalysisPage->CurrentGrid() : nullptr;
}

void TForm_Main::printAnalysis()
{
    // Printing acts only while the analysis view is current.
    if (!FAnalysisPage || FPresenter->ViewNumber() != MainView::Analysis)
        return;
    if (QTableView* grid = analysisGrid()) {
        PrintGrid(grid, FAnalysisPage->Title());
        return;
    }
    FAnalysisPage->Chart()->PrintPreview(FAnalysisPage->Title(), this);
}

int TForm_Main::analysisRows() const
{
    // Returns 0 before the page is built, so the status bar can ask at any time.
    return FAnalysisPage ? FAnalysisPage->ResultRows() : 0;
}
