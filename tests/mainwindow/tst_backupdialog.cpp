#include "TestDb.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "mainwindow/BackupDialog.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

class TestBackupDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void proposedName() { QCOMPARE(BackupDialog::ProposedFileName(QDate(2024, 3, 9)), QStringLiteral("Norvale20240309.bak")); }

    void startsInDataFolder()
    {
        QCOMPARE(QFileInfo(BackupDialog::StartFolder()).canonicalFilePath(), QFileInfo(Paths::DataDir()).canonicalFilePath());
        QVERIFY(QFileInfo(BackupDialog::StartFolder()).isDir());
    }

    void backupTo()
    {
        Messages::TTestScope messages;
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        QVERIFY(data.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '0010000000001', '张三')")));

        QVERIFY(!BackupDialog::BackupTo(&data, QString()));
        QVERIFY2(Messages::Shown().isEmpty(), "a cancelled dialog does nothing");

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
        QVERIFY(!BackupDialog::BackupTo(&data, TestDb::TempDir()));
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Kind, Messages::TKind::Error);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("备份失败。"));
        QVERIFY(!Messages::Shown().first().Detail.isEmpty());
    }
};

QTEST_MAIN(TestBackupDialog)
#include "tst_backupdialog.moc"
