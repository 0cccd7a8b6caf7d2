/*
 * Tests of TForm_ItemSelect, a dialog built from the session, the current selection text and a
 * list code, which SetField ties to a table column. listItems runs per engine and fills list 90
 * with ten items. It checks the check list, the selection round trip and saving the memo back into
 * usertypeitem. panelOnly and modify use sqlite with list code -1, which leaves only the caption
 * and length panel; modify checks that the new width and caption reach the database.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "customisation/Form_ItemSelect.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// The field definition dialog of a generated control.
class TestFormItemSelect : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/form_itemselect.log");
    }

    void listItems_data() { TestDb::AddEngineRows(); }
    void listItems()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // List 90 and its items are inserted by SQL, and LoadList then loads them into the
        // session.
        QVERIFY(s.Exec("insert into usertype (typeid, typename, tablename, fieldname) values (90, '爱好', 'cm', '.cm_hobby.')"));
        QString values;
        for (int i = 0; i < 10; ++i)
            values += QStringLiteral("%1(90, %2, '项%2')").arg(i ? "," : "").arg(i);
        QVERIFY(s.Exec("insert into usertypeitem (typeid, itemid, itemname) values " + values));
        s.Data.LoadList(90, true);

        // The selection text lists item names separated by spaces, and SelectedText must return it
        // unchanged.
        TForm_ItemSelect dialog(&s.Data, "项1 项3", 90);
        dialog.SetField("cm", "cm_name");
        auto* checks = dialog.findChild<QListWidget*>("CheckListBox_Items");
        QCOMPARE(checks->count(), 10);
        // Each check entry shows the item id in parentheses before the name.
        QCOMPARE(checks->item(0)->text(), QStringLiteral("(0) 项0"));
        QCOMPARE(dialog.SelectedText(), QStringLiteral("项1 项3"));
        QCOMPARE(dialog.findChild<QLineEdit*>("Edit_Caption")->text(), QStringLiteral("姓名"));
        QVERIFY(dialog.findChild<QSpinBox*>("SpinEdit_Length")->value() > 0);

        // The blank middle line is dropped, but ids follow line positions, so the saved items are
        // 0 and 2.
        dialog.findChild<QPlainTextEdit*>("Memo_Items")->setPlainText("甲\n\n乙");
        QVERIFY(dialog.SaveList());
        QCOMPARE(TestDb::PairRows(s.Data.Params(), "select itemid, itemname from usertypeitem where typeid=90 order by itemid"),
                 (QStringList{"0|甲", "2|乙"}));
        // GetListItems joins the names with CRLF; the first one is now the new item 0.
        QCOMPARE(s.Data.GetListItems(90).split("\r\n").value(0), QStringLiteral("甲"));
    }

    // A negative list code shows only the caption and length panel; check boxes
    // never edit a length.
    void panelOnly()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open("sqlite"), qPrintable(s.Error));
        TForm_ItemSelect dialog(&s.Data, QString(), -1);
        // The false argument is the check-box case, where the length spin box stays disabled.
        dialog.SetField("cm", "cm_name", false);
        QVERIFY(!dialog.findChild<QPlainTextEdit*>("Memo_Items")->isVisibleTo(&dialog));
        QVERIFY(!dialog.findChild<QSpinBox*>("SpinEdit_Length")->isEnabled());
    }

    // "修改" widens the column and stores the caption.
    void modify()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open("sqlite"), qPrintable(s.Error));
        TForm_ItemSelect dialog(&s.Data, QString(), -1);
        dialog.SetField("cm", "cm_name");
        const int length = s.Data.GetColumnLength("cm", "cm_name");
        // Widens the column by 10 over its current length; ModifyField must change the database
        // column.
        dialog.findChild<QSpinBox*>("SpinEdit_Length")->setValue(length + 10);
        dialog.findChild<QLineEdit*>("Edit_Caption")->setText("客户姓名");
        QVERIFY(dialog.ModifyField());
        QCOMPARE(s.Data.GetColumnLength("cm", "cm_name"), length + 10);
        QCOMPARE(s.Data.FieldDisplayName("cm", "cm_name"), QStringLiteral("客户姓名"));
    }
};

QTEST_MAIN(TestFormItemSelect)
#include "tst_form_itemselect.moc"
