/*
 * Wrappers around Qt's non-native QFileDialog. Create builds a dialog in an empty temporary folder
 * and stores that folder as Qt's last visited one. It installs an icon provider that looks only at
 * file names, then moves to the requested folder and file, else the last folder used, else home.
 * Run executes the dialog, remembers the folder of the first chosen file and moves the dialog back
 * to the empty folder. The Get functions go through ask, choose mode and accept mode, and return
 * the first file, or an empty string on cancel.
 */
#include "FileDialogs.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Icons and types from the file's name alone: nothing is opened (Qt's own provider
// reads a file whose name does not tell its type).
class TNameOnlyIconProvider : public QFileIconProvider {
public:
    TNameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    using QFileIconProvider::icon;
    // Roots get the drive icon and folders the folder icon. Other files get a themed icon for the
    // MIME type of their name, falling back to the generic file icon.
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return QFileIconProvider::icon(Drive);
        if (info.isDir())
            return QFileIconProvider::icon(Folder);
        const QMimeType mime = byName(info);
        const QIcon themed = mime.isValid() ? QIcon::fromTheme(mime.iconName()) : QIcon();
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }

    QString type(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return QStringLiteral("驱动器");
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QMimeType mime = byName(info);
        if (mime.isValid() && !mime.comment().isEmpty())
            return mime.comment();
        const QString suffix = info.suffix();
        // An unrecognised "data.xyz" is described as "XYZ 文件"; a name without a suffix is "文件".
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }

private:
    QMimeType byName(const QFileInfo& info) const
    {
        const QList<QMimeType> types = FMimes.mimeTypesForFileName(info.fileName());
        // When a name fits several MIME types, the first candidate is used.
        return types.isEmpty() ? QMimeType() : types.first();
    }

    QMimeDatabase FMimes;
};

TNameOnlyIconProvider& iconProvider()
{
    // One provider is shared by every dialog, and its static lifetime outlasts them all.
    static TNameOnlyIconProvider provider;
    return provider;
}

// An empty folder of this process: where every dialog is built and left.
QString emptyFolder()
{
    // Created on first use and kept for the rest of the process.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/norvale-dialog-XXXXXX"));
    return folder.path();
}

// The folder the user last chose a file in, for callers that name none.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

}  // namespace

namespace FileDialogs {

std::unique_ptr<QFileDialog> Create(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    const QString empty = emptyFolder();
    // A new dialog first shows the folder the last dialog of any Qt program ended in.
    {
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        // Qt's stored last-visited folder is replaced before the dialog is built, so a new dialog
        // never opens first in a folder left by another program. The inner block destroys the
        // QSettings before construction, which writes the value.
        settings.setValue(QStringLiteral("FileDialog/lastVisited"), QUrl::fromLocalFile(empty).toString());
    }
    auto dialog = std::make_unique<QFileDialog>(parent, caption, empty);
    // The custom icon provider and the folder handling apply only to Qt's own dialog, so the
    // native one is turned off.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setIconProvider(&iconProvider());
    if (!filter.isEmpty())
        dialog->setNameFilters(filter.split(QStringLiteral(";;")));

    QString folder = dir;
    QString name;
    const QFileInfo info(dir);
    // A dir that names a file, or a path that is not an existing folder, is split: "/tmp/out.pdf"
    // gives the folder "/tmp" and the preselected name "out.pdf".
    if (!dir.isEmpty() && !info.isDir()) {
        folder = info.absolutePath();
        name = info.fileName();
    }
    // The fallback order is the requested folder, then the last folder used if it still exists,
    // then home.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = !lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir() ? lastFolder() : QDir::homePath();
    dialog->setDirectory(folder);
    if (!name.isEmpty())
        dialog->selectFile(name);
    return dialog;
}

QStringList Run(QFileDialog& dialog)
{
    QStringList files;
    if (dialog.exec() == QDialog::Accepted)
        files = dialog.selectedFiles();
    // Only an accepted dialog with files updates the last folder; a cancel leaves it as it was.
    if (!files.isEmpty())
        lastFolder() = QFileInfo(files.first()).absolutePath();
    // The next dialog starts where this one ends.
    dialog.setDirectory(emptyFolder());
    return files;
}

namespace {

QStringList ask(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                QString* selectedFilter, QFileDialog::Options options, QFileDialog::FileMode mode,
                QFileDialog::AcceptMode accept)
{
    const std::unique_ptr<QFileDialog> dialog = Create(parent, caption, dir, filter);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(accept);
    // setOptions replaces every option, so DontUseNativeDialog must be added again here.
    dialog->setOptions(options | QFileDialog::DontUseNativeDialog);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog->selectNameFilter(*selectedFilter);
    const QStringList files = Run(*dialog);
    // The chosen filter is handed back only when files were accepted.
    if (selectedFilter && !files.isEmpty())
        *selectedFilter = dialog->selectedNameFilter();
    return files;
}

}  // namespace

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter, QFileDialog::Options options)
{
    const QStringList files = ask(parent, caption, dir, filter, selectedFilter, options, QFileDialog::ExistingFile,
                                  QFileDialog::AcceptOpen);
    // value(0) yields an empty string when the dialog was cancelled.
    return files.value(0);
}

QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                             QString* selectedFilter, QFileDialog::Options options)
{
    return ask(parent, caption, dir, filter, selectedFilter, options, QFileDialog::ExistingFiles,
               QFileDialog::AcceptOpen);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter, QFileDialog::Options options)
{
    const QStringList files = ask(parent, caption, dir, filter, selectedFilter, options, QFileDialog::AnyFile,
                                  QFileDialog::AcceptSave);
    return files.value(0);
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                             QFileDialog::Options options)
{
    // Picking a folder takes no name filter and hands none back.
    const QStringList files = ask(parent, caption, dir, QString(), nullptr, options, QFileDialog::Directory,
                                  QFileDialog::AcceptOpen);
    return files.value(0);
}

}  // namespace FileDialogs
