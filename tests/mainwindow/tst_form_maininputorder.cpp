/*
 * Checks that the main window's two input-order actions in the File menu carry their captions and
 * are visible on a PostgreSQL session, and that on an SQLite session they are absent or hidden.
 * The server test deletes each table's input-order file under the data directory before it
 * triggers the export. The existence check that follows therefore proves that the export wrote
 * those files. The test then reads the last message collected by Messages::Shown().
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "customisation/InputOrderFiles.h"
#include "mainwindow/Form_Main.h"

#include <QAction>
#include <QFile>
#include <QTest>

// "录入界面导出" and "录入界面修改" in the File menu: shown on a server database, hidden
// on the embedded file.
class TestFormMainInputOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void serverDatabase()
    {
        // The server case runs only when TestDb::Engines lists postgres; otherwise the whole test
        // function is skipped.
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL server for the test (NORVALE_TEST_PG)");
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("postgres")), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        QAction* exportAction = w.Action(QStringLiteral("Menu_InputOrderExport"));
        QAction* editAction = w.Action(QStringLiteral("Menu_InputOrderEdit"));
        QVERIFY(exportAction && editAction);
        QCOMPARE(exportAction->text(), QStringLiteral("录入界面导出"));
        QCOMPARE(editAction->text(), QStringLiteral("录入界面修改"));
        QVERIFY(exportAction->isVisible());
        QVERIFY(editAction->isVisible());

        // Removing the files first keeps a file left by an earlier run from passing the existence
        // check below.
        for (const QString& table : InputOrderFiles::Tables())
            QFile::remove(InputOrderFiles::FileName(Paths::DataDir(), table));
        exportAction->trigger();
        for (const QString& table : InputOrderFiles::Tables())
            QVERIFY(QFile::exists(InputOrderFiles::FileName(Paths::DataDir(), table)));
        QVERIFY(Messages::Shown().last().Text.startsWith(QStringLiteral("软件录入界面导出成功。\r\n如果需要修改录入界面，\r\n")));
    }

    void fileDatabase()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        for (const char* name : {"Menu_InputOrderExport", "Menu_InputOrderEdit"}) {
            QAction* a = w.Action(QLatin1String(name));
            // Either outcome passes: the window may not create the action at all, or it may create
            // it hidden.
            QVERIFY(!a || !a->isVisible());
        }
    }
};

QTEST_MAIN(TestFormMainInputOrder)
#include "tst_form_maininputorder.moc"
