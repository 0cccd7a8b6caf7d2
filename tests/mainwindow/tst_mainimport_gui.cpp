/*
 * Checks that both import entries, in the tool bar and in the File menu, are enabled and reach the
 * import hook, and that the customer list is read again afterwards. The OnImportData hook takes
 * the wizard's place and inserts one customer, so the reread list grows by one and can locate the
 * new name.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "core/DataSet.h"
#include "core/QData.h"
#include "mainwindow/Form_Main.h"

#include <QAction>
#include <QTest>

// "导入" in the tool bar and the File menu opens the import wizard; after it changed
// customers the list is read again.
class TestMainImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void importRefreshesList_data() { TestDb::AddEngineRows(); }
    void importRefreshesList()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 5), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        // Both actions must exist, read 导入 and be enabled before anything runs.
        for (const char* name : {"Action_Import", "Menu_Import"}) {
            QAction* action = w.Action(QLatin1String(name));
            QVERIFY(action);
            QCOMPARE(action->text(), QStringLiteral("导入"));
            QVERIFY(action->isEnabled());
        }
        QVERIFY(w.MayImport());
        int calls = 0;
        // Counting the calls shows that each action reaches the hook exactly once.
        w.OnImportData = [&calls](TQData* data, QWidget*) {
            ++calls;
            return data->Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, fdelete) values "
                                             "('0.001', '0012612139999', '导入的客户', 0)"));
        };
        // The count is taken before the import so that the growth can be measured.
        const int before = w.List()->RecordCount();
        w.Action(QStringLiteral("Action_Import"))->trigger();
        QCOMPARE(calls, 1);
        // FetchAll comes first so that RecordCount covers every row and not just the part already
        // fetched.
        w.List()->FetchAll();
        QCOMPARE(w.List()->RecordCount(), before + 1);
        QVERIFY(w.List()->Locate(QStringLiteral("cm_name"), QStringLiteral("导入的客户")));
        w.Action(QStringLiteral("Menu_Import"))->trigger();
        QCOMPARE(calls, 2);
    }
};

QTEST_MAIN(TestMainImport)
#include "tst_mainimport_gui.moc"
