/*
 * Tests of TForm_FieldEdit, the dialog that describes a new column through a TFieldDefinition. One
 * sqlite session is opened in initTestCase and kept in FSession for all three tests, so lists
 * written by one test stay in the database for the tests after it. Each test builds its own
 * definition and dialog and picks a kind by caption with SetKind. It then checks which inputs are
 * enabled, the message for a bad default, or the list buttons.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "customisation/FieldDefinition.h"
#include "customisation/Form_FieldEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// The new-column dialog: inputs by kind, the default checks, the lists.
class TestFormFieldEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb::TSession> FSession;

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/form_fieldedit.log");
        // The session belongs to the test object and lives until the object is destroyed after the
        // last test.
        FSession = std::make_unique<TestDb::TSession>();
        QVERIFY2(FSession->Open("sqlite"), qPrintable(FSession->Error));
    }

    void inputsByKind()
    {
        TFieldDefinition def(&FSession->Data);
        TForm_FieldEdit dialog(&FSession->Data, &def);
        auto* kind = dialog.findChild<QComboBox*>("ComboBox_Kind");
        QCOMPARE(kind->itemText(0), QStringLiteral("文本"));
        // Eight kinds, with the text kind first and selected when the dialog opens.
        QCOMPARE(kind->count(), 8);
        auto* length = dialog.findChild<QSpinBox*>("SpinEdit_Length");
        auto* scale = dialog.findChild<QSpinBox*>("SpinEdit_Scale");
        auto* notNull = dialog.findChild<QCheckBox*>("CheckBox_NotNull");
        auto* panel = dialog.findChild<QGroupBox*>("Panel_List");
        QVERIFY(length->isEnabled() && !scale->isEnabled() && panel->isEnabled());
        // The text kind starts at length 50. Switching to the number kind enables the scale and
        // resets the length to 19.
        QCOMPARE(length->value(), 50);
        dialog.SetKind("数字");
        QVERIFY(length->isEnabled() && scale->isEnabled() && !panel->isEnabled());
        QCOMPARE(length->value(), 19);
        dialog.SetKind("逻辑");
        // The boolean kind disables both length and the not-null box and forces the box checked.
        QVERIFY(!length->isEnabled() && !notNull->isEnabled() && notNull->isChecked());
        dialog.SetKind("下拉");
        QVERIFY(!length->isEnabled() && notNull->isEnabled() && panel->isEnabled());
        dialog.SetKind("日期");
        QVERIFY(notNull->isEnabled() && !panel->isEnabled());
        // "确定" needs a name
        QVERIFY(!dialog.findChild<QPushButton*>("Button_OK")->isEnabled());
        dialog.findChild<QLineEdit*>("Edit_Name")->setText("生日");
        QVERIFY(dialog.findChild<QPushButton*>("Button_OK")->isEnabled());
    }

    void defaultChecked()
    {
        Messages::TTestScope scope;
        TFieldDefinition def(&FSession->Data);
        TForm_FieldEdit dialog(&FSession->Data, &def);
        dialog.findChild<QLineEdit*>("Edit_Name")->setText("数量");
        dialog.SetKind("整数");
        dialog.findChild<QLineEdit*>("Edit_Default")->setText("1.5");
        dialog.findChild<QPushButton*>("Button_OK")->click();
        // A result of 0 means the dialog stayed open: "1.5" is refused as an integer default with
        // exactly one message.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().last().Title, QStringLiteral("星岚提示"));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("错误：缺省值应该是合法的整数"));
        dialog.findChild<QLineEdit*>("Edit_Default")->setText("2");
        dialog.findChild<QPushButton*>("Button_OK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Once accepted, the integer kind maps to the "int" data type and the default is kept as
        // text.
        QCOMPARE(dialog.Column().DataType, QStringLiteral("int"));
        QCOMPARE(dialog.Column().Default, QStringLiteral("2"));
    }

    // A list added through "增加"; picked while the name is empty it names the field;
    // "选择" copies an item into the default.
    void lists()
    {
        Messages::TTestScope scope;
        TFieldDefinition def(&FSession->Data);
        TForm_FieldEdit dialog(&FSession->Data, &def);
        dialog.SetKind("下拉");
        // Answers the prompt that the add-list button opens. The new list becomes current and
        // carries its id in Qt::UserRole.
        Messages::SetNextInput(QStringLiteral("会员等级"));
        dialog.findChild<QPushButton*>("Button_AddList")->click();
        QCOMPARE(Messages::Shown().last().Title, QStringLiteral("增加分类"));
        auto* lists = dialog.findChild<QListWidget*>("ListBox_Lists");
        QVERIFY(lists->currentItem());
        QCOMPARE(lists->currentItem()->text(), QStringLiteral("会员等级"));
        const int id = lists->currentItem()->data(Qt::UserRole).toInt();
        // The two items are written through the definition directly, outside the dialog.
        QVERIFY(def.SaveUserListItems(id, "会员等级", "", "", {"金卡", "银卡"}));
        // Clearing the row first makes the next setCurrentItem a real change, even when the same
        // list was already current.
        lists->setCurrentRow(-1);
        lists->setCurrentItem(lists->findItems("会员等级", Qt::MatchExactly).value(0));
        // Because the name field was empty, picking the list copies its name into it.
        QCOMPARE(dialog.findChild<QLineEdit*>("Edit_Name")->text(), QStringLiteral("会员等级"));
        auto* items = dialog.findChild<QListWidget*>("ListBox_Items");
        QCOMPARE(items->count(), 2);
        // Row 1 is the second item; the pick button copies it into the default.
        items->setCurrentRow(1);
        dialog.findChild<QPushButton*>("Button_PickItem")->click();
        QCOMPARE(dialog.findChild<QLineEdit*>("Edit_Default")->text(), QStringLiteral("银卡"));
        // The column takes the id of the chosen list as its list code.
        QCOMPARE(dialog.Column().ListCode, id);
        Messages::SetNextInput(QStringLiteral("等级"));
        dialog.findChild<QPushButton*>("Button_RenameList")->click();
        QCOMPARE(lists->currentItem()->text(), QStringLiteral("等级"));
        dialog.findChild<QPushButton*>("Button_DeleteList")->click();
        QVERIFY(lists->findItems("等级", Qt::MatchExactly).isEmpty());
    }
};

QTEST_MAIN(TestFormFieldEdit)
#include "tst_form_fieldedit.moc"
