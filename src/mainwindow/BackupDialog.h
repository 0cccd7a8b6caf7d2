#pragma once
#include <QDate>
#include <QString>

class QWidget;
class TQData;

// The main window's "备份": a save dialog titled "请选择要备份的文件名" proposes
// "Norvale" + yyyyMMdd + ".bak"; on OK the open database is copied there (an
// existing file is replaced) and "备份成功" is shown. Cancelling does nothing.
// The copy is an online backup, consistent while the database is in use (file
// mode: SQLite's backup; server mode: pg_dump).
void BackupDatabase(QWidget* parent, TQData* data);

namespace BackupDialog {
// The folder the dialog opens in: the data folder, beside the database.
QString StartFolder();
// The proposed file name for a day.
QString ProposedFileName(const QDate& day = QDate::currentDate());
// The part after the dialog: copies to `file` and tells the user the outcome. An
// empty name (cancelled) does nothing. True when the copy was made.
bool BackupTo(TQData* data, const QString& file);
}  // namespace BackupDialog
