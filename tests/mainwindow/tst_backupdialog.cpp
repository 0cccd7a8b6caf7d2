/*
 * Tests the database backup: the menu path through a scripted file dialog beside a live SQLite
 * database, the proposed file name and start folder, BackupTo's handling of cancel, success,
 * refused targets and missing rights, and the progress window. Each backup test opens a TQData,
 * grants rights with SetRights, calls the backup, and then reads Messages::Shown() to check
 * exactly what the user would have been told. The menu test also reopens the written copy and
 * queries it, to show that the data really arrived.
 */
#include "FileDialogDriver.h"
#include "SqliteLocks.h"
#include "TestDb.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "mainwindow/BackupDialog.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

class TestBackupDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Runs before every test, so the later Paths and settings lookups start from the isolated
        // home.
        TestDb::IsolateHome();
        // Points the XDG configuration folder at the test's temporary directory, so configuration
        // read or written during the run stays there.
        qputenv("XDG_CONFIG_HOME", TestDb::TempDir().toUtf8());
    }

    // The menu's backup: the file dialog lists the database's folder, the backup goes
    // there (twice) and SQLite keeps its locks
    // throughout, so other programs' writes and the program's stay visible to each other.
    void backupBesideDatabaseKeepsLocks()
    {
        // Captures the messages for this test; they are read back through Messages::Shown() below.
        Messages::TTestScope messages;
        TQData data;
        const QString opened = SqliteLocks::Open(data);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        data.SetRights({QStringLiteral("SYS.OTHER.ADM")});  // 备份 is the administrator's
        // The folder the file dialog is expected to open in is the folder that holds the live
        // database file.
        const QString folder = QFileInfo(data.adocMain().databaseName()).absolutePath();
        // Two rounds, each writing its own file (shop0.bak, then shop1.bak), so a second backup
        // after the first lock check must also succeed and keep the locks.
        for (int round = 0; round < 2; ++round) {
            // Clears the messages at the start of each round, so the size check below counts only
            // this round's message.
            Messages::ClearShown();
            FileDialogDriver::TSeen seen;
            // Primes the scripted dialog with the folder and the files it must list, and with the
            // file name to answer; seen records whether the dialog was shown and whether it listed
            // those files.
            FileDialogDriver::Answer(folder, {QStringLiteral("shop.db"), QStringLiteral("shop.db-wal"),
                                              QStringLiteral("shop.db-shm")},
                                     QStringLiteral("shop%1.bak").arg(round), &seen);
            // A null parent is passed because the test has no window.
            BackupDatabase(nullptr, &data);
            QVERIFY(seen.Shown);
            QVERIFY(seen.Listed);
            QCOMPARE(Messages::Shown().size(), 1);
            QCOMPARE(Messages::Shown().first().Text, QStringLiteral("备份成功"));
            // The lock check is labelled per round ("backup0", "backup1"); an empty string means
            // that it passed, and any text is the failure reason.
            const QString kept = SqliteLocks::Check(data, QStringLiteral("backup") + QString::number(round));
            QVERIFY2(kept.isEmpty(), qPrintable(kept));
        }
        // Opens the second copy (shop1.bak), made after round 0's lock check.
        QSqlDatabase copy = TestDb::Connect(TConnectionParams::SQLite(folder + QStringLiteral("/shop1.bak")));
        QSqlQuery q(copy);
        // The copy must hold exactly one row tagged 'other-backup0', matching round 0's label, so
        // data written between the two backups reaches the later copy.
        QVERIFY(q.exec(QStringLiteral("select count(*) from lockprobe where v='other-backup0'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // The date goes into the name as yyyyMMdd with zero padding: 9 March 2024 gives 20240309,
    // followed by .bak.
    void proposedName() { QCOMPARE(BackupDialog::ProposedFileName(QDate(2024, 3, 9)), QStringLiteral("Norvale20240309.bak")); }

    void startsInDataFolder()
    {
        // Canonical paths are compared so that symbolic links or trailing separators cannot make
        // equal folders differ.
        QCOMPARE(QFileInfo(BackupDialog::StartFolder()).canonicalFilePath(), QFileInfo(Paths::DataDir()).canonicalFilePath());
        QVERIFY(QFileInfo(BackupDialog::StartFolder()).isDir());
    }

    void backupTo()
    {
        Messages::TTestScope messages;
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        data.SetRights({QStringLiteral("SYS.OTHER.ADM")});
        QVERIFY(data.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '0010000000001', '张三')")));

        // An empty path stands for a cancelled file dialog: the result is false and no message is
        // shown.
        QVERIFY(!BackupDialog::BackupTo(&data, QString()));
        QVERIFY2(Messages::Shown().isEmpty(), "a cancelled dialog does nothing");

        // A UUID in Id128 form (hex digits only, no braces or dashes) gives each run its own file
        // name in the temporary folder.
        const QString file = TestDb::TempDir() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".bak");
        QVERIFY(BackupDialog::BackupTo(&data, file));
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Kind, Messages::TKind::Info);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("备份成功"));
        {
            QSqlDatabase copy = TestDb::Connect(TConnectionParams::SQLite(file));
            QSqlQuery q(copy);
            QVERIFY(q.exec(QStringLiteral("select cm_name from cm")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("张三"));
        }

        Messages::ClearShown();
        // The target is a directory, so the backup fails with an error message whose detail is not
        // empty.
        QVERIFY(!BackupDialog::BackupTo(&data, TestDb::TempDir()));
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Kind, Messages::TKind::Error);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("备份失败。"));
        QVERIFY(!Messages::Shown().first().Detail.isEmpty());
    }

    // The database's own files are refused with the reason; nothing changes beside them.
    void databaseFilesRefused_data()
    {
        // One row for the database file itself and one for each SQLite companion file named after
        // it.
        QTest::addColumn<QString>("suffix");
        QTest::newRow("database") << "";
        QTest::newRow("wal") << "-wal";
        QTest::newRow("shm") << "-shm";
        QTest::newRow("journal") << "-journal";
    }
    void databaseFilesRefused()
    {
        QFETCH(QString, suffix);
        Messages::TTestScope messages;
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        data.SetRights({QStringLiteral("SYS.OTHER.ADM")});
        // The target is built from the open database's own path plus the row's suffix.
        const QString target = data.Params().File + suffix;
        // Existence and size are recorded first, so the checks at the end can show that the
        // refused backup left the target untouched; a file that does not exist reports size 0.
        const bool existed = QFileInfo::exists(target);
        const qint64 size = QFileInfo(target).size();
        QVERIFY(!BackupDialog::BackupTo(&data, target));
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("备份失败。"));
        // The detail must name the reason, that the file is a database file in use; on failure the
        // actual detail is printed.
        QVERIFY2(Messages::Shown().first().Detail.contains(QStringLiteral("正在使用的数据库文件")),
                 qPrintable(Messages::Shown().first().Detail));
        QCOMPARE(QFileInfo::exists(target), existed);
        QCOMPARE(QFileInfo(target).size(), size);
    }

    // A copy of the whole database needs administration: a clerk who may only query
    // gets the rights message and no file.
    void backupNeedsAdministration_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("allowed");
        // Query and export rights are refused; only the administration right or the bare SYS right
        // allows a backup.
        QTest::newRow("query only") << QStringList{"SYS.QUE.CM"} << false;
        QTest::newRow("export") << QStringList{"SYS.QUE.CM", "SYS.EXCEL.CM"} << false;
        QTest::newRow("administration") << QStringList{"SYS.OTHER.ADM"} << true;
        QTest::newRow("administrator") << QStringList{"SYS"} << true;
    }
    void backupNeedsAdministration()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, allowed);
        Messages::TTestScope messages;
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        data.LoginName = QStringLiteral("clerk");
        data.SetRights(rights);
        const QString file = TestDb::TempDir() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".bak");
        QCOMPARE(BackupDialog::BackupTo(&data, file), allowed);
        // The backup file exists exactly when the backup was allowed.
        QCOMPARE(QFileInfo::exists(file), allowed);
        QCOMPARE(Messages::Shown().size(), 1);
        // Each case shows exactly one message: the success text, or the rights message when
        // refused.
        QCOMPARE(Messages::Shown().first().Text, allowed ? QStringLiteral("备份成功") : QStringLiteral("您没有权限修改此类数据。"));
    }

    // The progress window follows the backup and goes when it is done.
    void progressWindow()
    {
        // Progress() hands out a callable that takes a percentage and drives the dialog.
        TBackupProgress progress;
        const auto report = progress.Progress();
        report(40);
        QCOMPARE(progress.Dialog()->value(), 40);
        QCOMPARE(progress.Dialog()->labelText(), QStringLiteral("正在备份数据库..."));
        // Reporting 100 marks the end, and the window must then be hidden.
        report(100);
        QVERIFY(!progress.Dialog()->isVisible());
    }
};

QTEST_MAIN(TestBackupDialog)
#include "tst_backupdialog.moc"
