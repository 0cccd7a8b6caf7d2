// The main window: the stock window and the prices per region.
#include "Form_Main.h"

#include "sales/PriceWindow.h"
#include "sales/StockWindow.h"

void TForm_Main::OpenStock()
{
    TForm_Stock::Execute(FData, this);
}

void TForm_Main::OpenPrices()
{
    TForm_Price::Execute(FData, this);
}
