#pragma once
#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;
class TQData;

// A progress window for a backup: "正在备份数据库..." with a bar and no cancel button,
// shown once the backup has taken a moment. Progress() gives the callback the
// backup services call with their percent (TDatabaseBackup::Progress,
// TStartup::BackupProgress); the window goes at 100 or with this object.
class TBackupProgress {
public:
    explicit TBackupProgress(QWidget* parent = nullptr);
    ~TBackupProgress();
    TBackupProgress(const TBackupProgress&) = delete;
    TBackupProgress& operator=(const TBackupProgress&) = delete;
    std::function<void(int percent)> Progress();
    QProgressDialog* Dialog() const { return FDialog.get(); }

private:
    std::unique_ptr<QProgressDialog> FDialog;
};

// The main window's "备份": a save dialog titled "请选择要备份的文件名" proposes
// "Norvale" + yyyyMMdd + ".bak"; on OK the open database is copied there (an
// existing file is replaced) and "备份成功" is shown. Cancelling does nothing.
// The copy is an online backup, consistent while the database is in use (file
// mode: SQLite's backup; server mode: pg_dump); a progress window shows while it runs.
// The database's own files, folders, devices and the like are refused with a message,
// and an existing file is replaced only by a complete copy.
void BackupDatabase(QWidget* parent, TQData* data);

namespace BackupDialog {
// The folder the dialog opens in: the data folder, beside the database.
QString StartFolder();
// The proposed file name for a day.
QString ProposedFileName(const QDate& day = QDate::currentDate());
// A copy of the whole database is for administrators (SYS, SYS.OTHER.ADM), as the
// command line's backup.
bool MayBackup(const TQData* data);
// The part after the dialog: copies to `file` and tells the user the outcome. An
// empty name (cancelled) does nothing; a user without MayBackup gets the rights
// message and no copy. True when the copy was made.
bool BackupTo(TQData* data, const QString& file);
}  // namespace BackupDialog
