// The main window: the composite analysis "综合分析" (view -21), a modal dialog; the
// view stays as it was. Its result opens in the result window "分析结果".
#include "Form_Main.h"

#include "MainPresenter.h"

#include "analysis/Form_AnalyzeResult.h"
#include "analysis/Form_ColligateAnalyze.h"
#include "query/Form_Query.h"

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
        TForm_AnalyzeResult::ShowResult(FData, text, title, this);
    };
    TForm_ColligateAnalyze::Execute(FData, this, askCondition, showResult);
}
