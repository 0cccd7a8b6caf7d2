#pragma once
// For GUI tests: answers the next modal file dialog the program shows.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace FileDialogDriver {

struct TSeen {
    bool Shown = false;
    bool Listed = false;    // every file of `mustList` was in the dialog's list
    QString Folder;         // the folder the dialog showed
    QStringList Types;      // the types the list gave those files
};

// Waits for the next modal QFileDialog, goes to `folder`, shows all files (as the user
// does who picks "all files"), lets its list show the files of `mustList` with their
// icons and types, as the view asks for them, then types `choose` (a name in `folder`)
// and accepts, or cancels when `choose` is empty.
inline void Answer(const QString& folder, const QStringList& mustList, const QString& choose, TSeen* seen)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        seen->Shown = true;
        seen->Folder = dialog->directory().absolutePath();
        // The user goes to the folder.
        if (QFileInfo(seen->Folder).canonicalFilePath() != QFileInfo(folder).canonicalFilePath())
            dialog->setDirectory(folder);
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (model) {
            model->setNameFilters({});
            const QModelIndex root = model->index(folder);
            seen->Listed = QTest::qWaitFor(
                [&] {
                    QStringList types;
                    for (int row = 0; row < model->rowCount(root); ++row) {
                        const QModelIndex index = model->index(row, 0, root);
                        index.data(Qt::DecorationRole);
                        const QString type = index.siblingAtColumn(2).data().toString();
                        if (mustList.contains(index.data().toString()) && !type.isEmpty())
                            types << type;
                    }
                    if (types.size() != mustList.size())
                        return false;
                    seen->Types = types;
                    return true;
                },
                20000);
        }
        if (choose.isEmpty()) {
            dialog->reject();
        } else {
            // Typed by the user into the name field.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(choose);
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the button does
        }
    });
    timer->start();
}

}  // namespace FileDialogDriver
