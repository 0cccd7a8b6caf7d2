// The main window: the attendance window.
#include "Form_Main.h"

#include "sales/Form_Attend.h"

void TForm_Main::ShowAttend()
{
    // The window is built once and deleted when closed; show, raise and activateWindow bring it to
    // the front.
    if (!FAttendForm) {
        FAttendForm = new TForm_Attend(FData, this);
        FAttendForm->setAttribute(Qt::WA_DeleteOnClose);
    }
    FAttendForm->show();
    FAttendForm->raise();
    FAttendForm->activateWindow();
}

TForm_Attend* TForm_Main::AttendForm() const
{
    return FAttendForm;
}
