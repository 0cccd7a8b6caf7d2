// "邮件": the e-mail window opened with the selected customers.
#include "Form_Main.h"

#include "core/QData.h"
#include "mainwindow/RecordOperations.h"
#include "messaging/FM_Email.h"

void TForm_Main::SendMail()
{
    const int view = FPresenter->ViewNumber();
    if (view < 0)
        return;
    // Rows without an address and repeated addresses are left out; with nobody
    // selected the window opens for typed addresses.
    const TMailRecipients recipients = TRecordOperations::MailRecipients(*FList, SelectedBookmarks(), view);
    TFM_Email window(FData->adocMain(), this);
    window.SetRecipientBox(recipients.Addresses, recipients.Caption);
    window.SetRecipients(recipients.Records);
    if (OnMailWindow)
        OnMailWindow(window);
    else
        window.exec();
    // The follow-ups of the sent mail show at once in the follow-up view.
    if (window.LastOutcome().Sent > 0 && FPresenter->ViewTable().compare(QStringLiteral("follow"), Qt::CaseInsensitive) == 0)
        RefreshCurrent();
}
