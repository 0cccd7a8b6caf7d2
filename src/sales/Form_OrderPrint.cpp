/*
 * Shows one order's note on the wizard's print page. The constructor fills the page with a single
 * TBillReport, and ShowOrder loads the bill's data into it and previews it.
 */
#include "sales/Form_OrderPrint.h"

#include "core/QData.h"
#include "sales/BillReport.h"
#include "sales/BillReportData.h"

#include <QVBoxLayout>

TOrderPrintPage::TOrderPrintPage(TQData* data, QWidget* parent) : QWidget(parent), FData(data)
{
    setObjectName(QStringLiteral("Page_Print"));
    FReport = new TBillReport(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FReport, 1);
}

bool TOrderPrintPage::ShowOrder(qint64 billId)
{
    TBillReportData data;
    // Any failure returns before FBillId changes, so BillId() still names the order last
    // previewed.
    if (!FData || billId <= 0 || !BillReportData::Load(FData->adocMain(), int(billId), &data))
        return false;
    FBillId = billId;
    FReport->SetData(data);
    FReport->Preview();
    return true;
}
