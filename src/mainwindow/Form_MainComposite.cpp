// The main window: the composite analysis "综合分析" (view -21), a modal dialog; the
// view stays as it was.
#include "Form_Main.h"

#include "MainPresenter.h"

#include "analysis/Form_ColligateAnalyze.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/DataSetModel.h"
#include "core/Messages.h"
#include "query/Form_Query.h"

#include <QDialog>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The result as a plain table, for as long as no result window is set.
void showResultTable(QWidget* parent, const QString& text, const QString& title)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("Form_AnalysisResult"));
    dialog.setWindowTitle(title);
    TDataSet rows;
    QString error;
    if (!DataSetLib::TextToRecordset(&rows, text, &error)) {
        Messages::ShowWarning(QStringLiteral("无法转换数据") + error);
        return;
    }
    TDataSetModel model(&rows);
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QTableView(&dialog);
    grid->setModel(&model);
    grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid);
    dialog.resize(640, 480);
    dialog.exec();
}

}  // namespace

void TForm_Main::OpenComposite()
{
    const auto askCondition = [this](QString* condition) {
        // Conditions on the sales lines apply to them directly in the gm view; in every
        // other view the condition is one over the customers.
        const QString viewTable = FPresenter->ViewTable();
        const QString table = viewTable.compare(QLatin1String("gm"), Qt::CaseInsensitive) == 0 ? QStringLiteral("GM")
                                                                                            : QStringLiteral("CM");
        if (!execQueryForm(table))
            return false;
        *condition = FQueryForm->Where();
        return true;
    };
    const auto showResult = [this](const QString& text, const QString& title) {
        if (OnAnalysisResult)
            OnAnalysisResult(text, title);
        else
            showResultTable(this, text, title);
    };
    TForm_ColligateAnalyze::Execute(FData, this, askCondition, showResult);
}
