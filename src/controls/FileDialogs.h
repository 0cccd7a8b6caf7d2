#pragma once
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>

// Every file dialog of the program is made here.
//
// The database file stays open while the program runs, and SQLite's locks on it are
// POSIX locks, which belong to the process: whatever else in the process opens that
// file (or its "-wal"/"-shm" companion) and closes it again drops every lock SQLite
// holds, and other workstations then checkpoint and delete the journal under the
// program. The dialogs of the desktop open files to guess their types and icons, so
// the dialogs here are Qt's own, with a list that names types and icons from the file
// names alone. The dialog is built on an empty folder and only then, with that list in
// place, turned to the folder the caller asked for; when it closes it goes back to the
// empty folder, so that the next dialog (which starts where the last one was) never
// looks at a folder before its list is in place.
namespace FileDialogs {

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString(), QString* selectedFilter = nullptr,
                        QFileDialog::Options options = {});
QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir = QString(),
                             const QString& filter = QString(), QString* selectedFilter = nullptr,
                             QFileDialog::Options options = {});
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString(), QString* selectedFilter = nullptr,
                        QFileDialog::Options options = {});
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = QString(),
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly);

// For a caller that sets the dialog up further: the dialog on `dir` (a folder, or a
// file whose folder is shown and whose name is proposed); run it with Run().
std::unique_ptr<QFileDialog> Create(QWidget* parent, const QString& caption, const QString& dir = QString(),
                                    const QString& filter = QString());
// Runs the dialog; the chosen files, or none when it was cancelled.
QStringList Run(QFileDialog& dialog);

}  // namespace FileDialogs
