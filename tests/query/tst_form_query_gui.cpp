/*
 * Exercises the query window against a real database, once per engine row that `AddEngineRows`
 * supplies. Each test opens a `TSession`, builds a `TForm_Query` on its data module, and drives
 * the widgets directly or through QTest clicks. It then checks widget state, the texts the
 * `Messages` layer recorded, and the rows written to `QueryDescription` and `user_defined`. Under
 * `Messages::TTestScope`, prompts are answered from values queued with `SetNextInput` and
 * `SetNextAnswer`, so each answer must be queued before the call that asks. The main-window test
 * reaches the query window through zero-delay timers queued before the action is triggered, so the
 * lambda acts on the window while it is open.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "mainwindow/Form_Main.h"
#include "query/ConditionModel.h"
#include "query/ConditionsView.h"
#include "query/DisplaySortView.h"
#include "query/Form_Query.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using TestDb::TSession;

// Gathers the text of each message that `Messages::Shown()` reports, in the order it yields them;
// the tests read `last()` as the message just shown.
QStringList shownTexts()
{
    QStringList texts;
    for (const Messages::TMessage& m : Messages::Shown())
        texts << m.Text;
    return texts;
}

// The row of the quick tab that holds the field with this display name.
int rowOfField(TConditionsView* view, const QString& caption)
{
    // Searches only tab 0, the quick tab, comparing the field combo's current caption. It returns
    // -1 when no row matches, so callers verify the result before using it as a row index.
    for (int r = 0; r < view->RowWidgetCount(0); ++r)
        if (view->RowField(0, r)->currentText() == caption)
            return r;
    return -1;
}

// Matches the action text exactly, including any mnemonic ampersand. It returns nullptr when
// nothing matches, which the tests use to prove that a deleted scheme has left both the load menu
// and the delete menu.
QAction* menuEntry(QMenu* menu, const QString& name)
{
    for (QAction* a : menu->actions())
        if (a->text() == name)
            return a;
    return nullptr;
}

}  // namespace

// Each slot paired with a `_data` slot runs once per engine row. Each test builds its own session
// and window, so no state carries over between tests except the isolated home set up in
// `initTestCase`.
class TestFormQuery : public QObject {
    Q_OBJECT

    static std::unique_ptr<TForm_Query> openWindow(TSession& s)
    {
        // The unique_ptr owns the window, so it is destroyed when the test slot returns, even
        // after a failed check.
        auto w = std::make_unique<TForm_Query>(&s.Data);
        w->show();
        // A window that is never exposed only produces a warning; the focus checks that follow are
        // the ones that would then fail.
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("query window not exposed");
        return w;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // The window as it opens: caption, tabs, buttons, and the quick tab with one row per
    // quick field on the customer table.
    void opening_data() { TestDb::AddEngineRows(); }
    void opening()
    {
        TSession s;
        // A failed open stops the test with the session's own error text as the message.
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        QCOMPARE(w->windowTitle(), QStringLiteral("查询"));
        QCOMPARE(w->Tabs()->count(), 4);
        QCOMPARE(w->Tabs()->tabText(0), QStringLiteral("快捷查询"));
        QCOMPARE(w->Tabs()->tabText(1), QStringLiteral("组合查询"));
        QCOMPARE(w->Tabs()->tabText(2), QStringLiteral("高级查询"));
        QCOMPARE(w->Tabs()->tabText(3), QStringLiteral("显示/排序字段（非基本资料的内容用绿色表示）"));
        // The captions carry their `&` mnemonics, so the comparison is against the full button
        // text rather than the displayed label.
        for (const char* caption : {"保存方案(&S)", "读取方案(&L)", "删除方案(&D)", "增加条件(&A)", "查询(&Q)", "关闭(&C)"}) {
            bool found = false;
            for (QPushButton* b : w->findChildren<QPushButton*>())
                found = found || b->text() == QString::fromUtf8(caption);
            QVERIFY2(found, caption);
        }
        QVERIFY(w->findChild<QPushButton*>(QStringLiteral("Button_Query"))->isDefault());
        TConditionsView* view = w->ConditionsView();
        QVERIFY(view->isVisible());
        // The quick tab opens with four rows, one per quick field of the customer table; the name
        // field must be among them.
        QCOMPARE(view->RowWidgetCount(0), 4);
        QVERIFY(rowOfField(view, s.Data.FieldDisplayName(QStringLiteral("cm"), QStringLiteral("cm_name"))) >= 0);
        QVERIFY(!view->TableChoice(0)->isEnabled());  // quick tab: the customer table only
        QVERIFY(!view->ConditionPanel(1)->isVisible());
        QCOMPARE(view->TableChoice(0)->maxVisibleItems(), 14);
        QVERIFY(!view->TableChoice(0)->isEditable());
        // Enter moves on to the next control instead of closing the window
        w->activateWindow();
        view->RowValue(0, 0)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), view->RowValue(0, 0));
        QTest::keyClick(view->RowValue(0, 0), Qt::Key_Return);
        // Focus has left the value box and the window is still shown, so Return did not trigger
        // the default `Button_Query`.
        QVERIFY(QApplication::focusWidget() != view->RowValue(0, 0));
        QVERIFY(w->isVisible());
        // the combined tab shows every condition and lets the table change
        w->Tabs()->setCurrentIndex(1);
        QVERIFY(view->isVisible());
        QVERIFY(view->ConditionPanel(1)->isVisible());
        QVERIFY(view->TableChoice(1)->isEnabled());
        // The range choice on panel 1 is disabled on the combined tab and becomes enabled only
        // once the advanced tab is selected.
        QVERIFY(!view->RangeChoice(1)->isEnabled());
        w->Tabs()->setCurrentIndex(2);
        QVERIFY(view->RangeChoice(1)->isEnabled());

        // "×" removes the rows and folds the panel; "√" unfolds it with a new row
        const int folded = view->ConditionPanel(0)->height();
        QTest::mouseClick(view->ClearRowsButton(0), Qt::LeftButton);
        QCOMPARE(view->RowWidgetCount(0), 0);
        QVERIFY(view->Folded(0));
        // A folded panel is exactly 30 pixels high, and its fold button switches to "＋".
        QCOMPARE(view->ConditionPanel(0)->height(), 30);
        QCOMPARE(view->FoldButton(0)->text(), QStringLiteral("＋"));
        QTest::mouseClick(view->AddRowButton(0), Qt::LeftButton);
        QCOMPARE(view->RowWidgetCount(0), 1);
        QVERIFY(!view->Folded(0));
        QVERIFY(view->ConditionPanel(0)->height() > 30);
        QVERIFY(view->ConditionPanel(0)->height() < folded);
        QVERIFY(view->RowValue(0, 0)->isVisible());
        // the fold button hides the rows and shows them again
        QTest::mouseClick(view->FoldButton(0), Qt::LeftButton);
        QCOMPARE(view->ConditionPanel(0)->height(), 30);
        QTest::mouseClick(view->FoldButton(0), Qt::LeftButton);
        QCOMPARE(view->FoldButton(0)->text(), QStringLiteral("－"));
        QVERIFY(view->ConditionPanel(0)->height() > 30);

        // a range with a comparison shows its comparator and the two last header labels
        QComboBox* range = view->RangeChoice(1);
        // Before a range is chosen, the comparator and `Label_Header8` stay hidden.
        QVERIFY(!view->ComparatorChoice(1)->isVisible());
        QVERIFY(!w->findChild<QLabel*>(QStringLiteral("Label_Header8"))->isVisible());
        // Choosing the "合计" range reveals the comparator, the aggregate choice and the header
        // labels, and `Label_Header9` reads "查询值".
        range->setCurrentIndex(range->findText(QStringLiteral("合计")));
        QVERIFY(view->ComparatorChoice(1)->isVisible());
        QVERIFY(view->AggregateChoice(1)->isVisible());
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("Label_Header8"))->isVisible());
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("Label_Header9"))->text(), QStringLiteral("查询值"));
    }

    // A condition typed on the quick tab is saved as a scheme with its exact text and
    // its where expression, loads on every tab, is deleted, and OK hands it over.
    void schemes_data() { TestDb::AddEngineRows(); }
    void schemes()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // The scope records every shown message and supplies the queued inputs and answers until
        // the test returns.
        Messages::TTestScope scope;
        auto w = openWindow(s);
        TConditionsView* view = w->ConditionsView();
        const int nameRow = rowOfField(view, s.Data.FieldDisplayName(QStringLiteral("cm"), QStringLiteral("cm_name")));
        QVERIFY(nameRow >= 0);
        // The name row starts with "左似"; the test switches it to "包含" so the saved expression uses
        // a contains match.
        QCOMPARE(view->RowOperator(0, nameRow)->currentText(), QStringLiteral("左似"));
        view->RowOperator(0, nameRow)->setCurrentIndex(view->RowOperator(0, nameRow)->findText(QStringLiteral("包含")));
        view->RowValue(0, nameRow)->insert(QStringLiteral("张"));  // typed (keyClicks takes Latin-1 only)

        // `SaveScheme` asks for a name and then whether the scheme is public, and both replies
        // must be queued first. No stores the scheme under the login code "manager", while Yes
        // (later in this test) stores it under "0.001".
        Messages::SetNextInput(QStringLiteral("姓张的客户"));
        Messages::SetNextAnswer(Messages::TAnswer::No);  // not public
        QVERIFY(w->SaveScheme());
        QCOMPARE(shownTexts().last(), QStringLiteral("方案姓张的客户已经保存。"));
        const QString where = s.Scalar(QStringLiteral("select condition from QueryDescription where name='姓张的客户'")).toString();
        const QString remark = s.Scalar(QStringLiteral("select remark from QueryDescription where name='姓张的客户'")).toString();
        QCOMPARE(s.Scalar(QStringLiteral("select usercode from QueryDescription where name='姓张的客户'")).toString(),
                 QStringLiteral("manager"));
        // The stored condition must match, byte for byte, the where text the builder produces now.
        QCOMPARE(where, w->Conditions()->GetWhere());
        QVERIFY2(where.contains(QStringLiteral("cm_name")) && where.contains(QStringLiteral("LIKE '%张%'")), qPrintable(where));
        // The remark is the serialized builder state; only its start and end are fixed, so just
        // those are checked.
        QVERIFY2(remark.startsWith(QStringLiteral("<0><main><^>0<^>CM<^>存在<^><^><sub>")), qPrintable(remark));
        QVERIFY2(remark.endsWith(QStringLiteral("<^>0<^>cm_name<^>包含<^>张</sub></main>")), qPrintable(remark));
        QAction* load = menuEntry(w->LoadMenu(), QStringLiteral("姓张的客户"));
        QVERIFY(load);
        QVERIFY(menuEntry(w->DeleteMenu(), QStringLiteral("姓张的客户")));

        // loads on every tab: the builder shows it again and writes the same text
        for (int tab = 0; tab < 4; ++tab) {
            w->Tabs()->setCurrentIndex(tab);
            view->RowValue(0, 0)->clear();
            menuEntry(w->LoadMenu(), QStringLiteral("姓张的客户"))->trigger();
            QCOMPARE(view->RowWidgetCount(0), 1);
            QCOMPARE(view->RowValue(0, 0)->text(), QStringLiteral("张"));
            QCOMPARE(view->RowOperator(0, 0)->currentText(), QStringLiteral("包含"));
            QVERIFY(!w->Conditions()->Check().Failed());  // the states a saved text is written from
            // The text written again from the loaded state must equal the stored remark exactly.
            QCOMPARE(w->SaveToText(0), remark);
        }

        // an advanced scheme stays on the advanced tab
        w->Tabs()->setCurrentIndex(2);
        Messages::SetNextInput(QStringLiteral("高级方案"));
        Messages::SetNextAnswer(Messages::TAnswer::Yes);  // public
        QVERIFY(w->SaveScheme());
        QCOMPARE(s.Scalar(QStringLiteral("select usercode from QueryDescription where name='高级方案'")).toString(),
                 QStringLiteral("0.001"));
        w->Tabs()->setCurrentIndex(0);
        // Loading an advanced scheme on the quick tab is refused with a message rather than a
        // partial load.
        menuEntry(w->LoadMenu(), QStringLiteral("高级方案"))->trigger();
        QCOMPARE(shownTexts().last(), QStringLiteral("此方案属于高级查询，不能在快捷查询中加载。"));

        // deleting asks first; No keeps the scheme
        Messages::SetNextAnswer(Messages::TAnswer::No);
        menuEntry(w->DeleteMenu(), QStringLiteral("高级方案"))->trigger();
        QCOMPARE(shownTexts().last(), QStringLiteral("确定要删除方案 高级方案吗？"));
        QCOMPARE(s.Scalar(QStringLiteral("select count(*) from QueryDescription where name='高级方案'")).toInt(), 1);
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        menuEntry(w->DeleteMenu(), QStringLiteral("高级方案"))->trigger();
        QCOMPARE(s.Scalar(QStringLiteral("select count(*) from QueryDescription where name='高级方案'")).toInt(), 0);
        QVERIFY(!menuEntry(w->LoadMenu(), QStringLiteral("高级方案")));
        QVERIFY(!menuEntry(w->DeleteMenu(), QStringLiteral("高级方案")));

        // OK hands over the expression the scheme stored
        menuEntry(w->LoadMenu(), QStringLiteral("姓张的客户"))->trigger();
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Button_Query")), Qt::LeftButton);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(w->Where(), where);
    }

    // A failed check shows its message and puts the focus on the offending control.
    void checkFocus_data() { TestDb::AddEngineRows(); }
    void checkFocus()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        Messages::TTestScope scope;
        auto w = openWindow(s);
        w->activateWindow();
        w->Tabs()->setCurrentIndex(2);
        TConditionsView* view = w->ConditionsView();
        QComboBox* range = view->RangeChoice(1);
        // The "次数" range shows the comparator, which defaults to "等于".
        range->setCurrentIndex(range->findText(QStringLiteral("次数")));
        QVERIFY(view->ComparatorChoice(1)->isVisible());
        QCOMPARE(view->ComparatorChoice(1)->currentText(), QStringLiteral("等于"));
        // A non-integer count makes `RunQuery` return false, shows the integer message, and puts
        // focus on the value box.
        view->CompareValueBox(1)->setText(QStringLiteral("两次"));
        QVERIFY(!w->RunQuery());
        QCOMPARE(shownTexts().last(), QStringLiteral("次数或合计值应该是整数。"));
        QTRY_COMPARE(QApplication::focusWidget(), view->CompareValueBox(1));
        // With this range, "不等于" is refused and focus moves to the comparator. After both failed
        // checks the window stays open.
        view->ComparatorChoice(1)->setCurrentIndex(view->ComparatorChoice(1)->findText(QStringLiteral("不等于")));
        QVERIFY(!w->RunQuery());
        QCOMPARE(shownTexts().last(), QStringLiteral("此时不能使用“不等于”。"));
        QTRY_COMPARE(QApplication::focusWidget(), view->ComparatorChoice(1));
        QVERIFY(w->isVisible());
    }

    // The display tab: the ticked fields become the user's display setting, the sort
    // list the sort expression.
    void displayAndSort_data() { TestDb::AddEngineRows(); }
    void displayAndSort()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        Messages::TTestScope scope;
        auto w = openWindow(s);
        w->Tabs()->setCurrentIndex(3);
        TDisplayFieldList* fields = w->DisplaySortView()->FieldList();
        // More than four fields are needed so that item 2 exists and can be checked to have stayed
        // unticked.
        QVERIFY(fields->count() > 4);
        for (int i = 0; i < fields->count(); ++i)
            fields->item(i)->setCheckState(i < 2 ? Qt::Checked : Qt::Unchecked);
        // The first two entries swap places, and the snapshot is taken after the move, so
        // `entries[0]` is the field now shown first.
        fields->MoveEntry(1, 0);
        const QList<TDisplayFieldEntry> entries = fields->Entries();
        // another page and back: the choices stay until the window is shown again
        w->Tabs()->setCurrentIndex(1);
        w->Tabs()->setCurrentIndex(3);
        QCOMPARE(fields->Entries().size(), entries.size());
        QCOMPARE(fields->item(0)->text(), entries[0].Caption);
        QCOMPARE(fields->item(2)->checkState(), Qt::Unchecked);
        TSortFieldList* sort = w->DisplaySortView()->SortList();
        // Inserting at -1 appends. Inserting the same caption again is refused as a duplicate, and
        // entry 0 then goes in at the front, giving the order entries[0], entries[1].
        QVERIFY(sort->InsertCaption(entries[1].Caption, -1));
        QVERIFY(!sort->InsertCaption(entries[1].Caption, 0));
        QVERIFY(sort->InsertCaption(entries[0].Caption, 0));
        // Ticking a sort entry marks it "↓[降序]" (descending); an unticked entry shows "↑[升序]".
        sort->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(sort->item(1)->text(), QStringLiteral("↓[降序]") + entries[1].Caption);
        QCOMPARE(sort->item(0)->text(), QStringLiteral("↑[升序]") + entries[0].Caption);
        // With no conditions, `Where()` is empty. The sort expression lists the fields in
        // sort-list order, adding " DESC" only to the ticked entry. The display setting stores the
        // ticked field names joined by "\r" under `Display_CM` for "manager".
        QVERIFY(w->RunQuery());
        QCOMPARE(w->Where(), QString());
        QCOMPARE(w->SortExpression(), entries[0].FieldName + QStringLiteral(",") + entries[1].FieldName + QStringLiteral(" DESC"));
        QCOMPARE(s.Scalar(QStringLiteral("select paramvalue from user_defined where paramname='Display_CM' and emp_code='manager'"))
                     .toString(),
                 entries[0].FieldName + QStringLiteral("\r") + entries[1].FieldName);
    }

    // The main window's "查询(&Q)" opens the window and shows what it chose.
    void mainWindow_data() { TestDb::AddEngineRows(); }
    void mainWindow()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 20), qPrintable(s.Error));
        Messages::TTestScope scope;
        TForm_Main main(&s.Data);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QAction* query = main.Action(QStringLiteral("Action_Query"));
        QVERIFY(query);
        QCOMPARE(query->text(), QStringLiteral("查询(&Q)"));
        // Queued before `trigger`, the lambda runs while the query window is open. It returns
        // early if the main window has not created that window yet.
        QTimer::singleShot(0, &main, [&main] {
            TForm_Query* w = main.QueryForm();
            if (!w)
                return;
            TConditionsView* view = w->ConditionsView();
            // The row is found by the caption of row 1's field, and a name no customer has is
            // entered so that the list shows zero records.
            const int row = rowOfField(view, view->RowField(0, 1)->currentText());
            view->RowValue(0, row)->setText(QStringLiteral("不存在的名字"));
            w->RunQuery();
        });
        // Once the trigger returns, the main window's presenter must hold exactly the condition
        // the query window built, and the list must be empty.
        query->trigger();
        QVERIFY(main.QueryForm());
        QVERIFY(!main.QueryForm()->Where().isEmpty());
        QCOMPARE(main.Presenter()->Condition(), main.QueryForm()->Where());
        QCOMPARE(main.List()->RecordCount(), 0);
        QVERIFY(main.findChild<QLabel*>(QStringLiteral("Label_Description"))->text().contains(QStringLiteral("查询结果")));

        // the same window again: no condition, the list sorted by the name, descending
        QTimer::singleShot(0, &main, [&main] {
            TForm_Query* w = main.QueryForm();
            for (int r = 0; r < w->ConditionsView()->RowWidgetCount(0); ++r)
                w->ConditionsView()->RowValue(0, r)->clear();
            w->Tabs()->setCurrentIndex(3);
            TSortFieldList* sort = w->DisplaySortView()->SortList();
            // The sort list is emptied, and then only the entry whose field is `cm_name` (in any
            // case) is inserted and ticked, which makes it descending.
            sort->SetEntries({});
            for (const TDisplayFieldEntry& e : w->DisplaySortView()->FieldList()->Entries())
                if (e.FieldName.compare(QLatin1String("cm_name"), Qt::CaseInsensitive) == 0)
                    sort->InsertCaption(e.Caption, 0);
            sort->item(0)->setCheckState(Qt::Checked);
            w->RunQuery();
        });
        query->trigger();
        QCOMPARE(main.QueryForm()->Where(), QString());
        // The order text is lowercased before comparing, so different letter case in the column
        // name still matches.
        QCOMPARE(main.Presenter()->OrderBy().toLower(), QStringLiteral("cm_name desc"));
        QVERIFY(main.List()->RecordCount() > 0);
    }
};

QTEST_MAIN(TestFormQuery)
#include "tst_form_query_gui.moc"
