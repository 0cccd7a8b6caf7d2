// The main window: "导入", the import wizard.
#include "Form_Main.h"

#include "customisation/Form_ImportData.h"

bool TForm_Main::MayImport() const
{
    return FData->HasOtherRight(TOtherRight::Administrator) || FData->HasTableRight(QStringLiteral("cm"), 1);
}

void TForm_Main::ImportData()
{
    if (!MayImport())
        return;
    const bool changed = OnImportData ? OnImportData(FData, this) : TForm_ImportData::Execute(FData, this);
    // The list is read again with its count: new customers may belong to it.
    if (changed)
        ShowCustomerList(FPresenter->Condition(), FPresenter->Description());
}
