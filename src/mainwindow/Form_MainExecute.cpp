// The main window: the SQL console "执行" of the File menu, for administrators only.
#include "Form_Main.h"

#include "admin/Form_Execute.h"
#include "core/QData.h"

void TForm_Main::OpenSqlConsole()
{
    if (!FData->HasOtherRight(TOtherRight::Administrator))
        return;
    TForm_Execute::Execute(FData, this);
}
