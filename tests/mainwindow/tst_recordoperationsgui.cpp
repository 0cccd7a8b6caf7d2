/*
 * Checks that asking for an export file through RecordOperationsGui leaves SQLite's locks on the
 * open database in place. The home and config folders are first moved to a temporary directory,
 * and a scripted file dialog then answers the save dialog.
 */
#include "FileDialogDriver.h"
#include "SqliteLocks.h"
#include "TestDb.h"
#include "core/QData.h"
#include "mainwindow/RecordOperationsGui.h"

#include <QFileInfo>
#include <QTest>

class TestRecordOperationsGui : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
        // XDG_CONFIG_HOME points at the temporary directory, so settings read or written here stay
        // out of the user's own configuration.
        qputenv("XDG_CONFIG_HOME", TestDb::TempDir().toUtf8());
    }

    // The export's save dialog lists the folder of the database in use and chooses a
    // file there; SQLite keeps its locks on the database.
    void exportDialogKeepsLocks()
    {
        TQData data;
        const QString opened = SqliteLocks::Open(data);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        const QString folder = QFileInfo(data.adocMain().databaseName()).absolutePath();
        FileDialogDriver::TSeen seen;
        FileDialogDriver::Answer(folder, {QStringLiteral("shop.db"), QStringLiteral("shop.db-wal"),
                                          QStringLiteral("shop.db-shm")},
                                 QStringLiteral("客户"), &seen);
        const QString chosen = RecordOperationsGui::AskExportFile(nullptr);
        QVERIFY(seen.Shown);
        QVERIFY(seen.Listed);
        // Only the base name was typed, so AskExportFile adds the .xlsx suffix to the chosen path.
        QCOMPARE(QFileInfo(chosen).fileName(), QStringLiteral("客户.xlsx"));
        const QString kept = SqliteLocks::Check(data, QStringLiteral("export"));
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
    }
};

QTEST_MAIN(TestRecordOperationsGui)
#include "tst_recordoperationsgui.moc"
