// The main window: the delivery slip of the marked sales lines.
#include "Form_Main.h"

#include "core/DataSet.h"
#include "sales/DeliverySlipView.h"

// Collects the gm_id of each marked row in bookmark order; the result is empty when the list is
// closed, has no gm_id column or nothing is marked.
QList<qint64> TForm_Main::MarkedSalesLineIds() const
{
    QList<qint64> ids;
    if (!FList->Active() || !FList->HasField(QStringLiteral("gm_id")))
        return ids;
    const QList<TDataSet::TBookmark> marked = SelectedBookmarks();
    if (marked.isEmpty())
        return ids;
    // The cursor is saved and restored so walking the marked rows leaves the current row
    // unchanged; rows with a null gm_id are skipped.
    const TDataSet::TBookmark current = FList->GetBookmark();
    for (const TDataSet::TBookmark& b : marked)
        if (FList->GotoBookmark(b) && !FList->IsNull(QStringLiteral("gm_id")))
            ids << FList->Value(QStringLiteral("gm_id")).toLongLong();
    FList->GotoBookmark(current);
    return ids;
}

void TForm_Main::PrintDeliverySlip()
{
    TDeliverySlipView::Execute(FData, MarkedSalesLineIds(), this);
}
