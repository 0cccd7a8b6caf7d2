/*
 * Qt Test suite for TQueryPanel as shown in a window: property defaults and their limits, the
 * boxes, labels and buttons built by Configure, rebuilding when one list changes, and the where
 * clause built with the SQLite dialect. It also covers the buttons and Enter raising
 * OnButtonClickEvent with the panel and a button index, a handler that replaces the buttons, and
 * the date box's tick. Most tests start from configure, which sets up three fields in two columns.
 */
#include <QtTest>

#include "TestDb.h"
#include "controls/DatePicker.h"
#include "controls/QueryDateBox.h"
#include "controls/QueryPanel.h"
#include "core/DBClass.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

// The query panel as a window shows it: boxes, buttons and what they raise.
class TestQueryPanel : public QObject {
    Q_OBJECT

    // name (text), amount (int), day (date); buttons 查询 and 清除; two columns.
    static void configure(TQueryPanel& panel)
    {
        // Only two captions are given, so the third box is labelled with its field name; the
        // defaults give a like on 张 and a date bound of 2005-01-05.
        panel.SetButtons({QStringLiteral("查询"), QStringLiteral("清除")});
        panel.Configure(2, {QStringLiteral("FName"), QStringLiteral("famount"), QStringLiteral("fdate")},
                        {QString(), QStringLiteral("INT"), QStringLiteral("date")},
                        {QStringLiteral("姓名"), QStringLiteral("金额")}, {QStringLiteral("like"), QStringLiteral(">="), QStringLiteral("<=")},
                        {QStringLiteral("张"), QString(), QStringLiteral("2005-01-05")});
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void defaults()
    {
        TQueryPanel panel;
        // Default sizes before any configuration; the setters below clamp their values.
        QCOMPARE(panel.property("ColCount").toInt(), 0);
        QCOMPARE(panel.property("CaptionWidth").toInt(), 56);
        QCOMPARE(panel.property("FieldWidth").toInt(), 114);
        QCOMPARE(panel.property("FieldHeight").toInt(), 21);
        QCOMPARE(panel.property("BorderWidth").toInt(), 3);
        // A width of 10 is raised to 50 and a border of -2 to 0, and setProperty still reports
        // success.
        QVERIFY(panel.setProperty("FieldWidth", 10));
        QCOMPARE(panel.FieldWidth(), 50);
        QVERIFY(panel.setProperty("BorderWidth", -2));
        QCOMPARE(panel.BorderWidth(), 0);
    }

    void rebuild()
    {
        TQueryPanel panel;
        panel.resize(400, 100);
        configure(panel);
        // Field names and data types come back lower-cased.
        QCOMPARE(panel.FieldName(), QStringList({"fname", "famount", "fdate"}));
        QCOMPARE(panel.DataType(), QStringList({"", "int", "date"}));
        auto* name = panel.findChild<QLineEdit*>(QStringLiteral("Box_0"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("张"));
        // The first box's geometry reflects the default caption width, border and box size.
        QCOMPARE(name->geometry(), QRect(59, 6, 114, 21));
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("Label_0"))->text(), QStringLiteral("姓名"));
        // The third field has no caption, so its label falls back to the field name.
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("Label_2"))->text(), QStringLiteral("fdate"));
        auto* date = panel.findChild<TQueryDateBox*>(QStringLiteral("Box_2"));
        QVERIFY(date);
        QVERIFY(date->Ticked());
        QCOMPARE(date->Date(), QDate(2005, 1, 5));
        QCOMPARE(panel.Button(0)->text(), QStringLiteral("查询"));
        QCOMPARE(panel.Button(1)->geometry(), QRect(59, 54, 75, 21));  // after the date box, on a new line

        // Lists set one by one rebuild too; the old boxes are gone.
        panel.SetFieldName({QStringLiteral("a"), QStringLiteral("b"), QString(), QString(), QStringLiteral("c")});
        // Empty names become separators with no box, so indices 2 and 3 have none while index 4
        // gets a line edit.
        QCOMPARE(panel.findChildren<QFrame*>(QStringLiteral("Separator_0")).size(), 1);
        QVERIFY(!panel.Box(2) && !panel.Box(3));
        QVERIFY(qobject_cast<QLineEdit*>(panel.Box(4)));
        QCOMPARE(panel.findChildren<QLineEdit*>(QStringLiteral("Box_0")).size(), 1);
        // Values keep their positions across the rebuild, and the new fields start empty.
        QCOMPARE(panel.Value(), QStringList({"张", "", "2005-01-05", "", ""}));
    }

    void getWhere()
    {
        TQueryPanel panel;
        const std::unique_ptr<TDBClass> sqlite(TDBClass::Create(TConnectionParams::SQLite(QStringLiteral("x.db"))));
        panel.SetDialect(sqlite.get());
        configure(panel);
        // The empty amount is left out, the name becomes a LIKE with a trailing %, and the date
        // bound comes out one day after the box's date, 2005-01-05 giving '2005-01-06'.
        QCOMPARE(panel.GetWhere(), QStringLiteral("fname LIKE '张%' AND fdate<= '2005-01-06'"));
        // Text that is not a number in the INT box is left out of the clause, reported by LeftOut
        // as index 1 and still returned by Value.
        QTest::keyClicks(panel.Box(1), QStringLiteral("1 or 1=1"));
        QCOMPARE(panel.GetWhere(), QStringLiteral("fname LIKE '张%' AND fdate<= '2005-01-06'"));
        QCOMPARE(panel.LeftOut(), QList<int>{1});
        QCOMPARE(panel.Value().at(1), QStringLiteral("1 or 1=1"));
    }

    void enterRaisesButtonZero_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter);
    }
    void enterRaisesButtonZero()
    {
        QFETCH(int, key);
        QDialog dialog;  // its default button must not be pressed as well
        auto* ok = new QPushButton(QStringLiteral("确定"), &dialog);
        ok->setDefault(true);
        QSignalSpy okSpy(ok, &QPushButton::clicked);
        auto* panel = new TQueryPanel(&dialog);
        configure(*panel);
        dialog.show();
        QSignalSpy spy(panel, &TQueryPanel::OnButtonClickEvent);
        QTest::keyClick(panel->Box(1), Qt::Key(key));
        // Enter in any box raises button 0 once, with the panel as sender, and the dialog's
        // default button is neither clicked nor allowed to close the dialog.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<QObject*>(), panel);
        QCOMPARE(spy.at(0).at(1).toInt(), 0);
        QCOMPARE(okSpy.count(), 0);
        QVERIFY(dialog.isVisible());
    }

    void buttonsRaiseTheirIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
    }
    void buttonsRaiseTheirIndex()
    {
        QFETCH(int, index);
        TQueryPanel panel;
        configure(panel);
        panel.show();
        QSignalSpy spy(&panel, &TQueryPanel::OnButtonClickEvent);
        QTest::mouseClick(panel.Button(index), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).toInt(), index);
    }

    // A handler may rebuild the panel from the button that was clicked.
    void rebuildFromAButton()
    {
        TQueryPanel panel;
        configure(panel);
        panel.show();
        // The handler replaces the buttons while the clicked button's signal is still being
        // delivered.
        connect(&panel, &TQueryPanel::OnButtonClickEvent, &panel, [&panel] { panel.SetButtons({QStringLiteral("再查")}); });
        QTest::mouseClick(panel.Button(1), Qt::LeftButton);
        // Pending deferred deletions are run so the count below sees only the new button.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(panel.Buttons(), QStringList{QStringLiteral("再查")});
        QCOMPARE(panel.findChildren<QPushButton*>().size(), 1);
    }

    void clear()
    {
        TQueryPanel panel;
        configure(panel);
        // Clearing empties the text boxes and unticks the date box, so the where clause is empty.
        panel.Clear();
        QCOMPARE(panel.BoxText(0), QString());
        QVERIFY(!qobject_cast<TQueryDateBox*>(panel.Box(2))->Ticked());
        QCOMPARE(panel.GetWhere(), QString());
    }

    void setValueOnADateBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("a date") << "2010-07-08" << QDate(2010, 7, 8);
        QTest::newRow("no date keeps the date") << "abc" << QDate(2005, 1, 5);
    }
    void setValueOnADateBox()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        TQueryPanel panel;
        configure(panel);
        auto* box = qobject_cast<TQueryDateBox*>(panel.Box(2));
        // A valid date replaces the box's date, text that is not a date keeps 2005-01-05, and
        // either way the tick goes, the edit is disabled and BoxText is empty.
        panel.SetBoxValue(2, text);
        QCOMPARE(box->Date(), date);
        QVERIFY(!box->Ticked());  // the tick goes in either case
        QVERIFY(!box->Edit()->isEnabled());
        QCOMPARE(panel.BoxText(2), QString());
        // Picking a date ticks the box again.
        box->Picker()->Pick(QDate(2011, 2, 3));
        QVERIFY(box->Ticked());
        QVERIFY(box->Edit()->isEnabled());
        // Once ticked again, BoxText gives the picked date in ISO form.
        QCOMPARE(panel.BoxText(2), QStringLiteral("2011-02-03"));
        // On a text box SetBoxValue simply replaces the text.
        panel.SetBoxValue(0, QStringLiteral("李"));
        QCOMPARE(panel.BoxText(0), QStringLiteral("李"));
    }
};

QTEST_MAIN(TestQueryPanel)
#include "tst_querypanel.moc"
