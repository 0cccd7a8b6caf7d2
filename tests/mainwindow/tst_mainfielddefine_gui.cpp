/*
 * Exercises the field-definition window opened from the main window. In one test a field added to
 * the customer table appears as the list's third visible column, and an open customer editor goes
 * away. In the other, renaming the purchases table changes the caption in the view menu. The modal
 * window is driven by whenShown, which must be armed before the call that opens it, because that
 * call blocks until the window is accepted. titles reads the headers of the visible columns only.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "controls/ListGrid.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "customisation/Form_FieldDefine.h"
#include "customisation/LayoutEditor.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/Form_CMInfo.h"
#include "mainwindow/Form_Main.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

// "字段定制" in the main window: a field added to the customer table shows in the list,
// the record editor is built again, and a new table caption renames the menu entries.
class TestMainFieldDefine : public QObject {
    Q_OBJECT

    // Runs `work` on the layout window once it is shown modally.
    static void whenShown(const std::function<void(TForm_FieldDefine*)>& work)
    {
        // Polls every 20 ms. The timer stops and deletes itself before `work` runs, so a later
        // modal window cannot run `work` a second time.
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, work] {
            if (auto* window = qobject_cast<TForm_FieldDefine*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                work(window);
            }
        });
        timer->start();
    }
    static QStringList titles(QTableView* grid)
    {
        // Hidden columns are skipped, so index 2 of the result is the third column the user sees.
        QStringList out;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                out << grid->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void newFieldInList_data() { TestDb::AddEngineRows(); }
    void newFieldInList()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 5), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAction* action = w.Action(QStringLiteral("Menu_FieldDefine"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("字段定制"));
        QVERIFY(action->isVisible());
        // The form builder's EditItemsHandler must be set once the main window exists.
        QVERIFY(TFormBuilder::EditItemsHandler);
        // View 0 is the customer list, which the new field is added to.
        QVERIFY(w.ChooseView(0));
        // An open customer editor named Form_CMInfo belongs to the window; once the field is added
        // it must be gone.
        auto* editor = new TForm_CMInfo(&s.Data, &w);
        editor->setObjectName(QStringLiteral("Form_CMInfo"));

        whenShown([](TForm_FieldDefine* window) {
            QCOMPARE(window->Table(), QStringLiteral("cm"));
            QVERIFY(window->AddField(QStringLiteral("爱好")));
            const QStringList cells = window->Editor()->Cells();
            // `free` ends one past the last non-empty cell. For example, cells {a, b, "", ""} give
            // 2, so the new column takes the first cell after the used ones.
            int free = cells.size();
            while (free > 0 && cells.at(free - 1).isEmpty())
                --free;
            window->Editor()->PutField(QStringLiteral("cm_NEW_COLUMN_1"), free);
            // The last dictionary record is the field just added, and it becomes display entry 2,
            // matching the third visible title checked below.
            window->Editor()->InsertDisplayEntry(window->DictionaryData()->RecordCount() - 1, 2);
            window->accept();
        });
        action->trigger();
        // Waits until the accepted window has actually left the screen before the list is
        // inspected.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(titles(w.ListGrid()).value(2), QStringLiteral("爱好"));
        QVERIFY(w.List()->HasField(QStringLiteral("cm_NEW_COLUMN_1")));
        // QTRY_VERIFY is used because the editor may disappear only after the event loop has run.
        QTRY_VERIFY(!w.findChild<TForm_CMInfo*>(QStringLiteral("Form_CMInfo")));
    }

    // A new caption of the purchases table renames its menu entries.
    void renameTable()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        // renameTable has no engine rows and uses sqlite only.
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        whenShown([](TForm_FieldDefine* window) {
            QVERIFY(window->LoadTable(QStringLiteral("gm")));
            window->findChild<QLineEdit*>(QStringLiteral("Edit_NewName"))->setText(QStringLiteral("消费记录"));
            window->accept();
        });
        // DefineFields opens the window directly instead of going through the menu action.
        w.DefineFields();
        QStringList captions;
        for (QAction* a : w.ViewMenu()->actions())
            captions << a->text();
        QVERIFY(captions.contains(QStringLiteral("消费记录")));
        QVERIFY(!captions.contains(QStringLiteral("购买记录")));
    }
};

QTEST_MAIN(TestMainFieldDefine)
#include "tst_mainfielddefine_gui.moc"
