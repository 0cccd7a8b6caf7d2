// The main window: the permission groups window.
#include "Form_Main.h"

#include "admin/Form_TitleGroup.h"
#include "core/Login.h"

void TForm_Main::OpenRightsGroups()
{
    TForm_TitleGroup::Execute(FData, this);
    // The groups may have changed the user's own: the checks and the menus follow.
    TLoginService(FData).ReloadRights();
    applyRights();
}
