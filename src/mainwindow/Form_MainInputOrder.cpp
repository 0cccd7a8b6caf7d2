// The main window: export of the input layouts and the offline layout designer.
#include "Form_Main.h"

#include "core/Messages.h"
#include "core/QData.h"
#include "customisation/Form_CreateInputOrder.h"
#include "customisation/InputOrderFiles.h"

void TForm_Main::ExportInputOrder()
{
    QString error;
    if (!InputOrderFiles::Export(FData, InputOrderFiles::DefaultFolder(), &error)) {
        Messages::ShowError(error);
        return;
    }
    Messages::ShowInfo(InputOrderFiles::ExportedMessage());
}

void TForm_Main::EditInputOrder()
{
    TForm_CreateInputOrder::Execute(FData, this);
}
