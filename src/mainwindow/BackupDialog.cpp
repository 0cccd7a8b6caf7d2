/*
 * Runs the main window's backup. BackupDatabase asks for a file name, starting in the data folder.
 * BackupTo then checks the user's rights and calls TStartup::BackupTo under a wait cursor, feeding
 * a TBackupProgress window through its callback. Finally it shows either "备份成功" or the error text
 * that the service filled in.
 */
#include "BackupDialog.h"

#include "controls/FileDialogs.h"
#include "core/DatabaseErrorText.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/Paths.h"
#include "core/Startup.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>

TBackupProgress::TBackupProgress(QWidget* parent)
    : FDialog(std::make_unique<QProgressDialog>(QStringLiteral("正在备份数据库..."), QString(), 0, 100, parent))
{
    FDialog->setWindowTitle(QStringLiteral("备份"));
    FDialog->setWindowModality(Qt::ApplicationModal);
    // Passing nullptr removes the cancel button, so a running backup cannot be interrupted from
    // this window.
    FDialog->setCancelButton(nullptr);
    // The window appears only after 500 ms, so a quick backup finishes without a flash of the
    // dialog.
    FDialog->setMinimumDuration(500);
    FDialog->setAutoClose(true);
    FDialog->setAutoReset(true);
    FDialog->setValue(0);
}

TBackupProgress::~TBackupProgress() = default;

std::function<void(int)> TBackupProgress::Progress()
{
    // The lambda keeps a raw pointer, so the callback must not be called after this object is
    // destroyed.
    QProgressDialog* dialog = FDialog.get();
    // setValue of a modal progress window processes pending events, so it repaints.
    return [dialog](int percent) { dialog->setValue(qBound(0, percent, 100)); };
}

namespace BackupDialog {

QString ProposedFileName(const QDate& day)
{
    // The yyyyMMdd format gives eight digits with the year first, so proposed names sort by day.
    return QStringLiteral("Norvale") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".bak");
}

QString StartFolder()
{
    return Paths::EnsureDir(Paths::DataDir());
}

bool MayBackup(const TQData* data)
{
    return data->HasOtherRight(TOtherRight::Administrator) || data->HasOtherRight(TOtherRight::SystemManagement);
}

bool BackupTo(TQData* data, const QString& file)
{
    if (file.isEmpty())
        return false;
    if (!MayBackup(data)) {
        Messages::ShowWarning(DatabaseErrorText::NoRight);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    bool ok = false;
    {
        TBackupProgress progress(QApplication::activeWindow());
        ok = TStartup::BackupTo(data, file, &error, progress.Progress());
    }
    QApplication::restoreOverrideCursor();
    if (ok)
        Messages::ShowInfo(QStringLiteral("备份成功"));
    else
        Messages::ShowError(QStringLiteral("备份失败。"), error);
    return ok;
}

}  // namespace BackupDialog

void BackupDatabase(QWidget* parent, TQData* data)
{
    const QString file = FileDialogs::GetSaveFileName(
        parent, QStringLiteral("请选择要备份的文件名"),
        QDir(BackupDialog::StartFolder()).filePath(BackupDialog::ProposedFileName()),
        QStringLiteral("备份文件(*.bak);;所有文件 (*)"));
    BackupDialog::BackupTo(data, file);
}
