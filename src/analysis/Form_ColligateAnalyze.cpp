/*
 * Asks for a region, a period and optionally a condition from the query window, then runs the
 * composite analysis. The constructor fills the region box from the database's list -1 and sets
 * the period to one month ending today. Both start buttons lead to StartAnalyze, which builds a
 * TCompositeRequest and runs TCompositeAnalysis::Run into a local data set. It hands the result on
 * as record-set text through ShowResult and then accepts the dialog. Execute sets both callbacks
 * and runs the dialog modally.
 */
#include "Form_ColligateAnalyze.h"

#include "CompositeAnalysis.h"

#include "controls/BusyCursor.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QDateEdit* dateEdit(const QDate& date, const char* name, QWidget* parent)
{
    auto* e = new QDateEdit(date, parent);
    e->setObjectName(QLatin1String(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return e;
}

}  // namespace

TForm_ColligateAnalyze::TForm_ColligateAnalyze(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("Form_ColligateAnalyze"));
    setWindowTitle(QStringLiteral("综合分析"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    FRegion = new QComboBox(this);
    FRegion->setObjectName(QStringLiteral("ComboBox_Region"));
    // The user's regions (list -1: names indented by level, codes beside them).
    if (FData) {
        // Names and codes arrive as CRLF-separated texts and are paired by position. Empty parts
        // are dropped, and items beyond the shorter list are ignored.
        FData->LoadList(-1, false);
        const QStringList names = FData->GetListItems(-1).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const QStringList codes = FData->GetListValues(-1).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (int i = 0; i < names.size() && i < codes.size(); ++i)
            FRegion->addItem(names.at(i), codes.at(i));
    }
    // With no regions nothing is selected, and StartAnalyze then sends an empty RegionCode.
    FRegion->setCurrentIndex(FRegion->count() > 0 ? 0 : -1);
    form->addRow(QStringLiteral("选择要分析的地区："), FRegion);

    const QDate today = QDate::currentDate();
    FFrom = dateEdit(today.addMonths(-1), "DateTimePicker_From", this);
    FTo = dateEdit(today, "DateTimePicker_To", this);
    form->addRow(QStringLiteral("要分析的开始时间："), FFrom);
    form->addRow(QStringLiteral("要分析的终止时间："), FTo);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto button = [this, buttons](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // autoDefault is off on every button, so Enter starts the analysis through the default
        // button "开始分析(&S)" only.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* condition = button(QStringLiteral("分析条件(&Q)"), "BitBtn_Condition");
    QPushButton* start = button(QStringLiteral("开始分析(&S)"), "BitBtn1");
    QPushButton* close = button(QStringLiteral("退出(&C)"), "BitBtn_Close");
    start->setDefault(true);
    connect(condition, &QPushButton::clicked, this, [this] { AnalyzeWithCondition(); });
    connect(start, &QPushButton::clicked, this, [this] { StartAnalyze(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

bool TForm_ColligateAnalyze::AnalyzeWithCondition()
{
    QString condition;
    // An unset AskCondition counts as cancelled, so nothing runs.
    if (!AskCondition || !AskCondition(&condition))
        return false;
    return StartAnalyze(condition);
}

bool TForm_ColligateAnalyze::StartAnalyze(const QString& condition)
{
    TCompositeRequest request;
    request.RegionCode = FRegion->currentData().toString();
    request.From = FFrom->date();
    request.To = FTo->date();
    request.Condition = condition;
    // The result uses FData's connection, so StartAnalyze needs a database even though the
    // constructor accepts none.
    TDataSet result(FData->adocMain());
    QString error;
    bool ok = false;
    {
        const TBusyCursor busy;
        ok = TCompositeAnalysis::Run(FData, request, &result, &error);
    }
    if (!ok) {
        // A setting the installation must fix is named; a failing query is not shown raw.
        Messages::ShowWarning(error.isEmpty() ? QStringLiteral("分析过程出现错误") : error);
        return false;
    }
    // The dialog closes so that the result window, which it would keep blocked, takes the input.
    if (ShowResult)
        ShowResult(DataSetLib::RecordsetToText(&result), windowTitle());
    accept();
    return true;
}

void TForm_ColligateAnalyze::Execute(TQData* data, QWidget* parent, std::function<bool(QString*)> askCondition,
                                     std::function<void(const QString&, const QString&)> showResult)
{
    TForm_ColligateAnalyze form(data, parent);
    form.AskCondition = std::move(askCondition);
    form.ShowResult = std::move(showResult);
    // Modal: the dialog lives on the stack and is destroyed when exec returns.
    form.exec();
}
