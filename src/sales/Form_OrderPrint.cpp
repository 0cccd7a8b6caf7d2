#include "sales/Form_OrderPrint.h"

#include "sales/OrderBook.h"

#include <QLabel>
#include <QVBoxLayout>

TOrderPrintPage::TOrderPrintPage(TQData* data, TOrderBook* book, QWidget* parent)
    : QWidget(parent), FData(data), FBook(book)
{
    setObjectName(QStringLiteral("Page_Print"));
    FPlaceholder = new QLabel(this);
    FPlaceholder->setObjectName(QStringLiteral("Label_Preview"));
    FPlaceholder->setAlignment(Qt::AlignCenter);
    FPlaceholder->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPlaceholder, 1);
}

bool TOrderPrintPage::ShowOrder(qint64 billId)
{
    FBillId = billId;
    return billId > 0;
}
