// The sales commands of the main window.
#include "mainwindow/Form_Main.h"

#include "core/DatabaseErrorText.h"
#include "core/Messages.h"
#include "sales/Form_Order.h"
#include "sales/OrderBook.h"

void TForm_Main::InputBill()
{
    if (!TOrderBook::MayWrite(FData)) {
        Messages::ShowWarning(DatabaseErrorText::NoRight);
        return;
    }
    TForm_Order::Execute(FData, this);
    // Orders change the customers' totals.
    RefreshCurrent();
}
