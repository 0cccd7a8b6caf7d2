// The main window: the information editor on the settings tables of "设置(&S)", the
// user administration "用户管理" among them.
#include "Form_Main.h"

#include "admin/Form_InfoEdit.h"
#include "admin/InfoEdit.h"
#include "core/QData.h"
#include "customisation/Form_FieldDefine.h"

#include <QAction>

void TForm_Main::addInfoEditCommands(QHash<QString, std::function<void()>>& handlers)
{
    // "定义" in the editor opens the field definition window on its table.
    TForm_InfoEdit::DefineFieldsHandler = [](TQData* data, const QString& table, QWidget* parent) {
        return TForm_FieldDefine::Execute(data, table, parent);
    };
    for (const TInfoEditTable& t : TInfoEdit::Tables())
        if (FData->TableExists(t.Table))
            handlers.insert(t.CommandName, [this, table = t.Table] { OpenInfoEdit(table); });
}

void TForm_Main::applyInfoEditRights()
{
    for (const TInfoEditTable& t : TInfoEdit::Tables())
        if (QAction* a = FActions.value(t.CommandName))
            a->setVisible(TInfoEdit::MayOpen(FData, t.Table));
}

void TForm_Main::OpenInfoEdit(const QString& table)
{
    TForm_InfoEdit::Execute(FData, table, this);
}
