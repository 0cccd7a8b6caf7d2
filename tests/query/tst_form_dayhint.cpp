/*
 * Checks the tip window TForm_DayHint. The tests cover its fixed texts, stepping through the tips
 * with its buttons, the on/off setting written to the ini file when it closes, and the cases where
 * it does not appear at all. init runs before each test and gives it a fresh home and data folder,
 * so each test starts with no ini entry and no tip file. threeTips gives a fixed set whose second
 * tip holds an escaped line break.
 */
#include <QtTest>

#include "TestDb.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "query/Form_DayHint.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

// The tip window: its texts, the way through the tips, the setting it writes and when
// it is not shown at all.
class TestForm_DayHint : public QObject {
    Q_OBJECT

    static bool writeTips(const QByteArray& data)
    {
        // Writes straight to the path the window loads tips from; the data folder made in init
        // must exist first.
        QFile f(TDayHints::FileName());
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }
    static TDayHints threeTips()
    {
        TDayHints hints;
        hints.SetTips({QStringLiteral("甲"), QStringLiteral("乙\\n第二行"), QStringLiteral("丙")});
        return hints;
    }

private slots:
    void init()
    {
        TestDb::IsolateHome();
        Paths::EnsureDir(Paths::DataDir());
    }

    void texts()
    {
        TForm_DayHint form;
        QCOMPARE(form.windowTitle(), QStringLiteral("每日提示"));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label_Title"))->text(), QStringLiteral("你知道吗？"));
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button_Previous"))->text(), QStringLiteral("<<"));
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button_Next"))->text(), QStringLiteral(">>"));
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button_Close"))->text(), QStringLiteral("关闭(&C)"));
        QCOMPARE(form.DontShow()->text(), QStringLiteral("下次不再显示"));
        QVERIFY(form.Memo()->isReadOnly());
    }

    void turnsTheTips()
    {
        TForm_DayHint form;
        // Starting at index 1 shows the second tip, with its escape turned into a line break. Next
        // then goes to the third tip, Next again wraps to the first, and Previous wraps back to
        // the third.
        form.SetHints(threeTips(), 1);
        QCOMPARE(form.Memo()->toPlainText(), QStringLiteral("提示2:\n乙\n第二行"));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button_Next")), Qt::LeftButton);
        QCOMPARE(form.Memo()->toPlainText(), QStringLiteral("提示3:\n丙"));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button_Next")), Qt::LeftButton);
        QCOMPARE(form.Memo()->toPlainText(), QStringLiteral("提示1:\n甲"));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button_Previous")), Qt::LeftButton);
        QCOMPARE(form.Memo()->toPlainText(), QStringLiteral("提示3:\n丙"));
    }

    void closingWritesTheSetting_data()
    {
        QTest::addColumn<bool>("dontShow");
        QTest::addColumn<QString>("stored");
        // The setting is stored as "0" or "1"; a ticked box means the tips are off.
        QTest::newRow("ticked: off") << true << "0";
        QTest::newRow("not ticked: on") << false << "1";
    }
    void closingWritesTheSetting()
    {
        QFETCH(bool, dontShow);
        QFETCH(QString, stored);
        TForm_DayHint form;
        form.SetHints(threeTips(), 0);
        // A fresh home has no ini entry, so the box starts unticked.
        QVERIFY(!form.DontShow()->isChecked());  // DayHint is on by default
        // The form is shown first so that isVisible going false proves the Close button hid it.
        form.show();
        form.DontShow()->setChecked(dontShow);
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button_Close")), Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(TIniFile(Paths::IniFile()).ReadString(QStringLiteral("windows"), QStringLiteral("dayhint")), stored);
    }

    // Opened from the menu while the tips are off, the box is ticked: closing keeps them off.
    void boxShowsTheSetting()
    {
        TIniFile ini(Paths::IniFile());
        QVERIFY(ini.WriteBool(QStringLiteral("WINDOWS"), QStringLiteral("DayHint"), false));
        TForm_DayHint form;
        QVERIFY(form.DontShow()->isChecked());
        // Closing through reject instead of the Close button still leaves the stored value false.
        form.reject();
        QCOMPARE(TIniFile(Paths::IniFile()).ReadBool(QStringLiteral("WINDOWS"), QStringLiteral("DayHint"), true), false);
    }

    void noTipsNoWindow()
    {
        QVERIFY(writeTips(QByteArrayLiteral(":only a remark\n\n")));
        // A file that holds only a remark gives no tips, so Execute returns false without opening
        // a modal window that would block the test.
        QVERIFY(!TForm_DayHint::Execute(nullptr));
    }

    // With no tip file the program's own tips are put there and one of them is shown.
    void firstRunShowsTheSample()
    {
        QVERIFY(!QFile::exists(TDayHints::FileName()));
        QString shown;
        // Execute runs a modal loop. The zero-delay timer fires inside that loop, copies the memo
        // text and clicks Close so that Execute can return. If no modal window is found, shown
        // stays empty and the final check fails.
        QTimer::singleShot(0, this, [&shown] {
            auto* form = qobject_cast<TForm_DayHint*>(QApplication::activeModalWidget());
            if (!form)
                return;
            shown = form->Memo()->toPlainText();
            form->findChild<QPushButton*>(QStringLiteral("Button_Close"))->click();
        });
        QVERIFY(TForm_DayHint::Execute(nullptr));
        QVERIFY(QFile::exists(TDayHints::FileName()));
        QVERIFY2(shown.startsWith(QStringLiteral("提示")), qPrintable(shown));
    }

    void notShownAtStartWhenOff()
    {
        QWidget parent;
        // Passing false must show nothing. processEvents lets any queued work run first, and the
        // missing file proves the sample was not installed either.
        TForm_DayHint::ShowAtStart(&parent, false);
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QFile::exists(TDayHints::FileName()));
    }
};

// QTEST_MAIN is used here because the tests create widgets and need a QApplication.
QTEST_MAIN(TestForm_DayHint)
#include "tst_form_dayhint.moc"
