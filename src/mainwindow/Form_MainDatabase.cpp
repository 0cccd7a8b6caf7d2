// The main window and its database: which one it works on (title and status bar), and
// the wait for another user's recount.
#include "Form_Main.h"

#include "core/ConnectionInfo.h"
#include "core/DatabaseBusy.h"
#include "core/QData.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QThread>

void TForm_Main::showDatabase()
{
    const TConnectionParams& params = FData->Params();
    const QString label = ConnectionInfo::Label(params);
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + label);
    auto* panel = new QLabel(QStringLiteral("数据库：") + label, this);
    panel->setObjectName(QStringLiteral("StatusPanel_Database"));
    panel->setToolTip(ConnectionInfo::FullName(params));
    statusBar()->addPermanentWidget(panel);

    // A save that waits for a recount on another workstation blocks the window: the
    // status bar says so (painted at once, as no event is handled while it waits).
    QPointer<TForm_Main> self(this);
    DatabaseBusy::SetWaitNotice([self](const QString& text) {
        if (!self || QThread::currentThread() != self->thread())
            return;
        if (!text.isEmpty()) {
            self->statusBar()->showMessage(text);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            self->statusBar()->clearMessage();
            QApplication::restoreOverrideCursor();
        }
        self->repaint();  // also where a closed question was
    });
}
