/*
 * Qt Test suite for the FileDialogs wrappers, with FileDialogDriver answering each dialog and
 * reporting what it saw. For each dialog kind, with or without the database file name proposed,
 * two dialogs open in turn on the folder of an open SQLite database. Each must show that folder,
 * list its files, and return nothing when cancelled, while SqliteLocks::Check confirms the
 * database's locks after every round. Two smaller tests check that file types come from names
 * alone and that a chosen file name comes back inside the folder.
 */
#include "FileDialogDriver.h"
#include "SqliteLocks.h"
#include "TestDb.h"
#include "controls/FileDialogs.h"
#include "core/QData.h"

#include <QFileInfo>
#include <QTest>

namespace {
// The database and its write-ahead log and shared-memory files, which the driver expects to find
// listed in the folder.
const QStringList kDatabaseFiles{QStringLiteral("shop.db"), QStringLiteral("shop.db-wal"), QStringLiteral("shop.db-shm")};
}

class TestFileDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the whole suite; the dialogs' remembered folder is sent to the temporary
    // directory so the user's own settings are neither read nor changed.
    void initTestCase()
    {
        TestDb::IsolateHome();
        // Qt's file dialogs keep their last folder in the user's settings.
        qputenv("XDG_CONFIG_HOME", TestDb::TempDir().toUtf8());
    }

    // Every kind of dialog lists the folder of the open database, with icons and types,
    // and SQLite keeps its locks: another process's writes and the program's own stay
    // visible to both, the journal stays where it is.
    void databaseFolderKeepsLocks_data()
    {
        // Ten rows: five dialog kinds, each starting from the folder and again from the database
        // file itself.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("proposeDatabase");
        for (const char* kind : {"open", "openMany", "save", "folder", "created"}) {
            QTest::newRow(kind) << QString::fromLatin1(kind) << false;
            QTest::newRow(qPrintable(QString::fromLatin1(kind) + QStringLiteral("-database"))) << QString::fromLatin1(kind)
                                                                                              << true;
        }
    }

    void databaseFolderKeepsLocks()
    {
        QFETCH(QString, kind);
        QFETCH(bool, proposeDatabase);
        TQData data;
        // An empty string means the database opened; anything else is the reason it did not.
        const QString opened = SqliteLocks::Open(data);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        const QString file = data.adocMain().databaseName();
        const QString folder = QFileInfo(file).absolutePath();
        // The dialog may also be asked to propose the database's own name.
        const QString start = proposeDatabase ? file : folder;

        // Two rounds check that a second dialog, after the first has closed, still leaves the
        // locks in place.
        for (int round = 0; round < 2; ++round) {
            FileDialogDriver::TSeen seen;
            // No file name is given, so the driver cancels the dialog after recording the folder,
            // whether it listed and the types shown.
            FileDialogDriver::Answer(folder, kDatabaseFiles, QString(), &seen);
            QString chosen = QStringLiteral("-");
            const QString caption = QStringLiteral("测试");
            // Dispatches on kind; "created" builds the dialog with Create and runs it separately,
            // and the multi-file results are joined so a single empty check covers them.
            if (kind == QLatin1String("open"))
                chosen = FileDialogs::GetOpenFileName(nullptr, caption, start, QStringLiteral("文本 (*.txt)"));
            else if (kind == QLatin1String("openMany"))
                chosen = FileDialogs::GetOpenFileNames(nullptr, caption, start).join(QLatin1Char(','));
            else if (kind == QLatin1String("save"))
                chosen = FileDialogs::GetSaveFileName(nullptr, caption, start, QStringLiteral("备份文件(*.bak)"));
            else if (kind == QLatin1String("folder"))
                chosen = FileDialogs::GetExistingDirectory(nullptr, caption, start, {});
            else
                chosen = FileDialogs::Run(*FileDialogs::Create(nullptr, caption, start)).join(QLatin1Char(','));
            QVERIFY(seen.Shown);
            QVERIFY2(chosen.isEmpty(), "a cancelled dialog chooses nothing");
            // Canonical paths make the comparison ignore symbolic links and differing spellings of
            // the same folder.
            QCOMPARE(QFileInfo(seen.Folder).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
            QVERIFY2(seen.Listed, qPrintable(seen.Types.join(QLatin1Char(','))));
            // The label joins the kind and the round so a failing check names which dialog
            // preceded it.
            const QString kept = SqliteLocks::Check(data, kind + QString::number(round));
            QVERIFY2(kept.isEmpty(), qPrintable(kept));
        }
    }

    // The types come from the names: the file is not looked into.
    void typesFromNames()
    {
        // A real open database is used so its type would be visible if the file content were read.
        TQData data;
        const QString opened = SqliteLocks::Open(data);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        const QString folder = QFileInfo(data.adocMain().databaseName()).absolutePath();
        FileDialogDriver::TSeen seen;
        FileDialogDriver::Answer(folder, {QStringLiteral("shop.db")}, QString(), &seen);
        FileDialogs::GetOpenFileName(nullptr, QStringLiteral("测试"), folder);
        QVERIFY(seen.Listed);
        // shop.db is shown as "DB 文件", a type derived from its extension.
        QCOMPARE(seen.Types, QStringList{QStringLiteral("DB 文件")});
    }

    void choosesFile()
    {
        const QString folder = TestDb::TempDir();
        FileDialogDriver::TSeen seen;
        // This time the driver answers with neu.bak, so the save dialog returns a path instead of
        // nothing.
        FileDialogDriver::Answer(folder, {}, QStringLiteral("neu.bak"), &seen);
        const QString chosen = FileDialogs::GetSaveFileName(nullptr, QStringLiteral("测试"), folder);
        QVERIFY(seen.Shown);
        QCOMPARE(QFileInfo(chosen).fileName(), QStringLiteral("neu.bak"));
        // The chosen file must sit in the folder the dialog was started on, compared by canonical
        // path.
        QCOMPARE(QFileInfo(QFileInfo(chosen).absolutePath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
