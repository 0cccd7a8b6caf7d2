// The main window: "迁移到服务器…" of the File menu, for administrators in file mode. The
// database file goes to a PostgreSQL server (TServerMoveDialog); from the next start on
// this machine works there, so the program ends after a successful move.
#include "Form_Main.h"

#include "core/Messages.h"
#include "core/QData.h"
#include "mainwindow/ServerMoveDialog.h"

void TForm_Main::MoveToServer()
{
    if (!FData->FileMode() || !FData->HasOtherRight(TOtherRight::Administrator))
        return;
    TConnectionParams server;
    if (!TServerMoveDialog::Move(FData->Params().File, this, &server))
        return;
    Messages::ShowInfo(QStringLiteral("数据已复制到服务器，本机的设置已改为使用服务器。\n"
                                      "程序现在退出，请重新启动；以后的修改都在服务器上进行。"));
    // The user was told the program ends; asking whether to end would let it go on
    // working on the file that is no longer used.
    FEndWithoutAsking = true;
    close();
}
