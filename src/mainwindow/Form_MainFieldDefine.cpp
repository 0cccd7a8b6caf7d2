// The main window: "字段定制" (the layout window) and the field definition dialog
// behind every generated control.
#include "Form_Main.h"

#include "core/QData.h"
#include "customisation/Form_FieldDefine.h"
#include "customisation/Form_ItemSelect.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/Form_CMInfo.h"
#include "mainwindow/MainPresenter.h"

#include <QAction>

void TForm_Main::DefineFields()
{
    const QString table = FPresenter->ViewTable().isEmpty() ? QStringLiteral("cm") : FPresenter->ViewTable();
    QList<QPair<QString, QString>> renames;
    if (!TForm_FieldDefine::Execute(FData, table, this, &renames))
        return;
    // the table menus follow a new caption
    for (const auto& [oldCaption, newCaption] : std::as_const(renames))
        for (QAction* a : findChildren<QAction*>())
            if (a->text() == oldCaption)
                a->setText(newCaption);
    // the record editor builds its pages from the new layout on its next opening
    if (auto* editor = findChild<TForm_CMInfo*>(QStringLiteral("Form_CMInfo"))) {
        editor->setObjectName(QString());
        editor->hide();
        editor->deleteLater();
    }
    // the list selects the new columns and shows the new column order
    if (TMainPresenter::IsListView(FPresenter->ViewNumber()))
        ShowCustomerList(FPresenter->Condition(), FPresenter->Description());
    ChangeDisplayFields();
}

void TForm_Main::InstallFieldDefinition()
{
    TQData* data = FData;
    TFormBuilder::EditItemsHandler = [data](const TEditItemsRequest& request) {
        return TForm_ItemSelect::Run(data, request);
    };
}
