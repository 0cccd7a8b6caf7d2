// Messaging from the main window: the selected rows' telephones go to the SMS window.
#include "Form_Main.h"

#include "core/Messages.h"
#include "core/QData.h"
#include "mainwindow/RecordOperations.h"
#include "messaging/Form_SMS.h"

void TForm_Main::SendSms()
{
    // Administrators may send without the SendSms right; any other user needs that right, and
    // without it only a notice shows and no window opens.
    if (!FData->HasOtherRight(TOtherRight::Administrator) && !FData->HasOtherRight(TOtherRight::SendSms)) {
        Messages::ShowInfo(QStringLiteral("没有短信发送的权限。"));
        return;
    }
    TForm_SMS* form = TForm_SMS::Instance(FData, this);
    // The window comes from TForm_SMS::Instance and may still hold numbers from an earlier call,
    // so it is emptied before this selection's numbers go in.
    form->ResetNumbers();
    const int view = FPresenter->ViewNumber();
    // Only a list view with an open list supplies recipients; in any other view the window opens
    // with no numbers.
    if (TMainPresenter::IsListView(view) && FList->Active()) {
        const QList<TSmsRecipient> recipients = TRecordOperations::SmsRecipients(*FList, SelectedBookmarks(), view);
        for (const TSmsRecipient& r : recipients)
            form->AddNumbers(r.Mobile, r.Id);
    }
    form->exec();
}
