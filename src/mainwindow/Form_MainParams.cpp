// The main window: the system parameters window.
#include "Form_Main.h"

#include "admin/SystemParamsDialog.h"

void TForm_Main::OpenSystemParams()
{
    TForm_SystemParams::Execute(FData, this);
}
