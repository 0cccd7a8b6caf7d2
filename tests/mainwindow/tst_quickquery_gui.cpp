/*
 * GUI tests for the main window's quick-query section and its reminder window, each run once per
 * database engine row. TFixture seeds two regions, four customers, two saved schemes and a clerk
 * whose title group holds the query right, then logs the clerk in. openWindow shows TForm_Main
 * over the fixture's data and gives the window's list data set back to the fixture, so ListNames
 * reads exactly what the window lists. Messages::TTestScope records every shown message and hands
 * out the scripted answers, so clicks that ask for input can be checked without a dialog.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "controls/OutLookBar.h"
#include "core/DataSet.h"
#include "core/Login.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "mainwindow/Form_Main.h"
#include "query/Form_AutoPrompt.h"
#include "query/ReminderCounter.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace {

// Three customers of 华东区 (one deleted), one of 华南区, two schemes, and a clerk of
// 华东区 (no administrator: his parameters are values) logged in.
struct TFixture : TestDb::TSession {
    // Id of the scheme stored with usercode '0.001', read back after the insert because the
    // database assigns it; tests build the "Button_<id>", "Check_<id>" and "Edit_<id>" object
    // names from it.
    qint64 PublicId = 0;  // 姓张 (public, with a remark)
    // Id of the clerk's own scheme; its condition holds "(1)", so running it first asks for one
    // parameter value.
    qint64 NamedId = 0;   // 名为※※ (cm_name=(1))

    // Runs every step in order and stops at the first failure with Error set. The emp row must
    // exist before LogIn, and the scheme ids are read only after both schemes are inserted.
    bool Open(const QString& engine)
    {
        if (!Connect(engine))
            return false;
        // Of the four customers only 张三 is active, in the clerk's region and named 张…: 张五 has
        // fdelete=1 and 张六 is in 华南区. The public scheme's remark keeps its "<0>" prefix, which the
        // button text drops and the tooltip shows.
        const QStringList statements{
            "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.001', '0.001', '华东区')",
            "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002', '0.001', '华南区')",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.001', '0010101010001', '张三', '1', 0)",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.001', '0010101010002', '李四', '2', 0)",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.001', '0010101010003', '张五', '3', 1)",
            "insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001.002', '0010101010004', '张六', '4', 0)",
            "insert into querydescription (name, condition, remark, usercode) values "
            "('姓张', 'cm_name like ''张%''', '<0>姓张的顾客', '0.001')",
            "insert into querydescription (name, condition, remark, usercode) values "
            "('名为※※', 'cm_name=''(1)''', '', 'clerk')",
            "insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) values (50, '业务员', '0.001')",
            "insert into titlegroup_rights (titlegroup_code, rights_code) values (50, 'SYS.QUE.CM')",
        };
        for (const QString& s : statements)
            if (!exec(s))
                return false;
        // OpenScalar gives the first value of the first row; toLongLong turns an empty result into
        // 0, which would name a button that never exists.
        PublicId = Data.OpenScalar("select id from querydescription where usercode='0.001'").toLongLong();
        NamedId = Data.OpenScalar("select id from querydescription where usercode='clerk'").toLongLong();
        QSqlQuery q(Data.adocMain());
        q.prepare("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd, leadcus_code) "
                  "values ('clerk', '业务员甲', '0.001.001', 50, ?, '002')");
        // The hash is bound as a value, so whatever characters it holds need no quoting in the SQL
        // text.
        q.addBindValue(PasswordHash::Make("pw", 1000));
        if (!q.exec())
            return fail(q.lastError().text());
        // The login works only after the emp row and the title group's rights above are in place.
        return LogIn(QStringLiteral("clerk"), QStringLiteral("pw"));
    }
    bool exec(const QString& sql)
    {
        QSqlQuery q(Data.adocMain());
        // On failure the `||` falls through to fail, which records the statement with the driver's
        // error and yields false.
        return q.exec(sql) || fail(sql + ": " + q.lastError().text());
    }
    // Always returns false, so callers can write `return fail(...)`.
    bool fail(const QString& e)
    {
        Error = e;
        return false;
    }
    // Needs ListOf set by openWindow. Sorting makes the comparison independent of the order the
    // window's query returns rows in.
    QStringList ListNames()
    {
        QStringList names;
        for (int r = 0; r < ListOf->RecordCount(); ++r)
            names << ListOf->Value(r, ListOf->FieldIndex("cm_name")).toString();
        names.sort();
        return names;
    }
    // Not owned: it points into the window made by openWindow and is valid only while that window
    // lives.
    TDataSet* ListOf = nullptr;
};

}  // namespace

class TestQuickQueryGui : public QObject {
    Q_OBJECT

    static std::unique_ptr<TForm_Main> openWindow(TFixture& f)
    {
        // The window keeps the address of the fixture's Data, so the fixture must outlive it; each
        // test declares `f` before `w`, so the window is destroyed first.
        auto window = std::make_unique<TForm_Main>(&f.Data);
        window->show();
        // A window that is never exposed only produces a warning; the checks that follow then fail
        // on their own.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("main window not exposed");
        f.ListOf = window->List();
        return window;
    }

private Q_SLOTS:
    // Runs once before all tests.
    void initTestCase() { TestDb::IsolateHome(); }
    // Runs before every test row, so settings stored by one row never reach the next.
    void init() { QFile::remove(Paths::IniFile()); }

    // Opening "快捷查询" builds one button per scheme; a click lists its customers,
    // asking for the parameters first.
    void quickQueryButtons_data() { TestDb::AddEngineRows(); }
    // Opening the section builds one button per scheme; clicking a button runs its scheme, and a
    // scheme with a parameter asks for the value first.
    void quickQueryButtons()
    {
        TFixture f;
        QVERIFY2(f.Open(TestDb::CurrentEngine()), qPrintable(f.Error));
        auto w = openWindow(f);
        TOutLookSection* section = w->QuickQuerySection();
        QVERIFY(section->isVisible());
        // Before the header is clicked, no scheme button exists: the buttons are built on first
        // opening.
        QVERIFY(w->findChildren<QPushButton*>("Button_" + QString::number(f.PublicId)).isEmpty());
        QTest::mouseClick(section->HeaderButton(), Qt::LeftButton);
        auto* open = w->findChild<QPushButton*>("Button_" + QString::number(f.PublicId));
        auto* named = w->findChild<QPushButton*>("Button_" + QString::number(f.NamedId));
        QVERIFY(open && named);
        QCOMPARE(open->text(), QStringLiteral("姓张的顾客"));
        // Buttons sit at x 8 with size 130×30 and step down by 40 pixels: the first at y 40, the
        // second at y 80.
        QCOMPARE(open->geometry(), QRect(8, 40, 130, 30));
        QCOMPARE(named->geometry(), QRect(8, 80, 130, 30));
        QCOMPARE(open->toolTip(), QStringLiteral("<0>姓张的顾客"));
        QVERIFY(named->toolTip().isEmpty());
        // A second opening adds nothing.
        QTest::mouseClick(section->HeaderButton(), Qt::LeftButton);
        // The second click leaves exactly the two buttons of the first.
        QCOMPARE(section->Content()->findChildren<QPushButton*>().size(), 2);

        // From here on, messages are recorded and answered from the script.
        Messages::TTestScope scope;
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(f.ListNames(), QStringList{"张三"});  // his own region

        // The scripted input becomes the value of "(1)", so the scheme runs as cm_name='李四'.
        Messages::SetNextInput(QStringLiteral("李四"));
        QTest::mouseClick(named, Qt::LeftButton);
        QCOMPARE(Messages::Shown().last().Title, QStringLiteral("参数: 名为※※"));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请输入1个参数；多个参数可用逗号分割："));
        QCOMPARE(f.ListNames(), QStringList{"李四"});

        // Two values for a one-parameter scheme are refused with a message, and the earlier list
        // stays as it was.
        Messages::SetNextInput(QStringLiteral("李四,张三"));
        QTest::mouseClick(named, Qt::LeftButton);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("参数个数不正确。"));
        QCOMPARE(f.ListNames(), QStringList{"李四"});  // the list stays
    }

    // At start the reminder window lists the marked schemes: the first one's
    // customers fill the main list, the others are counted in the background.
    void reminders_data() { TestDb::AddEngineRows(); }
    // Schemes are marked for reminders by user_defined rows named query_<id>; the second row uses
    // QUERY_ in upper case and still counts, so Count() is 2. paramvalue carries the scheme's
    // parameter.
    void reminders()
    {
        TFixture f;
        QVERIFY2(f.Open(TestDb::CurrentEngine()), qPrintable(f.Error));
        QVERIFY(f.exec("insert into user_defined (emp_code, paramname, paramvalue) values ('clerk', 'query_"
                       + QString::number(f.PublicId) + "', '')"));
        QVERIFY(f.exec("insert into user_defined (emp_code, paramname, paramvalue) values ('clerk', 'QUERY_"
                       + QString::number(f.NamedId) + "', '李四')"));
        auto w = openWindow(f);
        // The reminder window is made after the main window shows, so the test waits for it.
        QTRY_VERIFY(w->AutoPrompt() && w->AutoPrompt()->isVisible());
        TForm_AutoPrompt* prompt = w->AutoPrompt();
        QVERIFY(prompt->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(prompt->Count(), 2);
        QCOMPARE(prompt->Label_Info()->text(), QStringLiteral("请注意以下自动提醒信息"));
        // Height is 96 plus 32 per listed scheme: with 2 schemes, 96 + 64 = 160.
        QCOMPARE(prompt->height(), 96 + 2 * 32);
        QCOMPARE(prompt->ReminderButton(f.PublicId)->text(), QStringLiteral("姓张的顾客 【1人】"));
        QCOMPARE(prompt->ReminderButton(f.PublicId)->geometry(), QRect(20, 32, 220, 25));
        // The first marked scheme's customers fill the main list at once.
        QCOMPARE(f.ListNames(), QStringList{"张三"});
        // The parameterised scheme's count arrives later from the background, so the check
        // retries; its label shows the stored value 李四 in place of "※※".
        QTRY_COMPARE(prompt->ReminderButton(f.NamedId)->text(), QStringLiteral("名为李四的顾客 【1人】"));
        QCOMPARE(prompt->findChild<QPushButton*>("Button_Setup")->text(), QStringLiteral("设置(&S)"));
        QCOMPARE(prompt->findChild<QPushButton*>("Button_Close")->text(), QStringLiteral("关闭(&C)"));

        // The settings window: a check box per scheme, a parameter box for the one with "(1)".
        TAutoPromptSettings* settings = prompt->SettingsWindow();
        QVERIFY(settings);
        QCOMPARE(settings->windowTitle(), QStringLiteral("自动提醒设置"));
        auto* check = settings->findChild<QCheckBox*>("Check_" + QString::number(f.NamedId));
        auto* edit = settings->findChild<QLineEdit*>("Edit_" + QString::number(f.NamedId));
        QVERIFY(check && edit);
        // In the check box text the "※※" of the scheme name is replaced by 16 blanks, leaving room
        // for the parameter box.
        QCOMPARE(check->text(), "名为" + QString(16, ' ') + "的顾客");
        QCOMPARE(edit->text(), QStringLiteral("李四"));
        // The box covers the blanks that stand for "※※" and nothing of the text after them.
        QCOMPARE(edit->y(), 24 * 1 + 8);
        const QFontMetrics metrics(check->font());
        QVERIFY(edit->x() > 8 + metrics.horizontalAdvance("名为"));
        QVERIFY(edit->x() + edit->width() <= 8 + 40 + metrics.horizontalAdvance("名为" + QString(16, ' ')));
        QVERIFY(!settings->findChild<QLineEdit*>("Edit_" + QString::number(f.PublicId)));

        // Unticking the public scheme and changing the parameter stores both.
        settings->findChild<QCheckBox*>("Check_" + QString::number(f.PublicId))->setChecked(false);
        edit->setText(QStringLiteral("张三"));
        // SettingsOk stores the choices: only the named scheme keeps a query_ row, and the window
        // drops the public one.
        QVERIFY(prompt->SettingsOk());
        QCOMPARE(f.Data.OpenScalar("select count(*) from user_defined where emp_code='clerk' and paramname like 'query_%'").toInt(), 1);
        QCOMPARE(prompt->Count(), 1);
        QVERIFY(!prompt->ReminderButton(f.PublicId));
        // The recount with the new value 张三 runs in the background again, so this check retries.
        QTRY_COMPARE(prompt->ReminderButton(f.NamedId)->text(), QStringLiteral("名为张三的顾客 【1人】"));
        // A click lists the scheme's customers with the parameter box's value.
        QTest::mouseClick(prompt->ReminderButton(f.NamedId), Qt::LeftButton);
        QCOMPARE(f.ListNames(), QStringList{"张三"});

        // "自动提醒" in the menu shows the window again after it was closed.
        QTest::mouseClick(prompt->findChild<QPushButton*>("Button_Close"), Qt::LeftButton);
        QVERIFY(!prompt->isVisible());
        QAction* menu = w->Action(QStringLiteral("Menu_AutoPrompt"));
        QVERIFY(menu);
        QCOMPARE(menu->text(), QStringLiteral("自动提醒"));
        menu->trigger();
        QVERIFY(prompt->isVisible());
    }

    // Without a marked scheme the window stays closed at start.
    void noReminder_data() { TestDb::AddEngineRows(); }
    // No user_defined rows are inserted, so no scheme is marked.
    void noReminder()
    {
        TFixture f;
        QVERIFY2(f.Open(TestDb::CurrentEngine()), qPrintable(f.Error));
        auto w = openWindow(f);
        QTRY_VERIFY(w->AutoPrompt());
        QVERIFY(!w->AutoPrompt()->isVisible());
        QCOMPARE(w->AutoPrompt()->Label_Info()->text(), QStringLiteral("没有设置自动提醒"));
        // 96 is the same base height as in the formula of reminders, with no rows.
        QCOMPARE(w->AutoPrompt()->height(), 96);

        // Schemes saved after the settings window was made make it taller, so that
        // "确定" stays in sight.
        TAutoPromptSettings* settings = w->AutoPrompt()->SettingsWindow();
        QVERIFY(settings);
        const int before = settings->height();
        for (int i = 0; i < 5; ++i)
            QVERIFY(f.exec("insert into querydescription (name, condition, remark, usercode) values ('方案"
                           + QString::number(i) + "', 'cm_id is not null', '', '0.001')"));
        // Rebuilds the window's scheme list from the database after the five inserts.
        w->AutoPrompt()->InitButton(false);
        const int schemes = f.Data.OpenScalar("select count(*) from querydescription").toInt();
        QVERIFY(settings->height() > before);
        // 24 pixels per scheme plus 64, capped at 600: the count covers all seven schemes (two
        // seeded plus five), giving 24·7 + 64 = 232.
        QCOMPARE(settings->height(), qMin(24 * schemes + 64, 600));
    }
};

QTEST_MAIN(TestQuickQueryGui)
#include "tst_quickquery_gui.moc"
