// The sales commands of the main window.
#include "mainwindow/Form_Main.h"

#include "sales/Form_Order.h"

void TForm_Main::InputBill()
{
    TForm_Order::Execute(FData, this);
    // Orders change the customers' totals.
    RefreshCurrent();
}
