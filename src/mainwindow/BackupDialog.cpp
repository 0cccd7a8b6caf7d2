#include "BackupDialog.h"

#include "core/Messages.h"
#include "core/Paths.h"
#include "core/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace BackupDialog {

QString ProposedFileName(const QDate& day)
{
    return QStringLiteral("Norvale") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".bak");
}

QString StartFolder()
{
    return Paths::EnsureDir(Paths::DataDir());
}

bool BackupTo(TQData* data, const QString& file)
{
    if (file.isEmpty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = TStartup::BackupTo(data, file, &error);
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
    const QString file = QFileDialog::getSaveFileName(
        parent, QStringLiteral("请选择要备份的文件名"),
        QDir(BackupDialog::StartFolder()).filePath(BackupDialog::ProposedFileName()),
        QStringLiteral("备份文件(*.bak);;所有文件 (*)"));
    BackupDialog::BackupTo(data, file);
}
