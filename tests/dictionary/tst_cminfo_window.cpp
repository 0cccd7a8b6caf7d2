/*
 * Drives the customer editor window through its real widgets against an installed test database,
 * once for each engine row. init connects, grants every code found in rights_info, builds the
 * table list, inserts one customer and one priced product, opens a list on cm and shows a
 * TForm_CMInfo on that list. Each test types through synthesized key events, clicks buttons found
 * by name, and then checks both the widgets and the rows in the database. Questions are answered
 * from answers queued with Messages, and the texts shown are read back from Messages::Shown().
 */
#include "TestDb.h"
#include "controls/DBEdit.h"
#include "controls/DBMemo.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/SqlText.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/Form_CMInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using SqlText::Quoted;

namespace {

// Region code written to cm_areaname for the test customer, and passed to the window as its area.
const QString kArea = QStringLiteral("0.001");
// cm_id of the single customer inserted by init; 13 characters long, the same length the presenter
// tests expect for generated codes.
const QString kCustomer = QStringLiteral("0010701010001");

}  // namespace

class TestCMInfoWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;
    // Only needed so that init can run BuildTableList against the new connection.
    std::unique_ptr<TSchemaUpkeep> FUpkeep;
    // The main list the window is opened on; the tests check that it picks up saved edits.
    std::unique_ptr<TDataSet> FList;
    // Declared after FData and FList, so even without cleanup the window is destroyed before the
    // list and the connection it uses.
    std::unique_ptr<TForm_CMInfo> FWindow;

    // Reads the first column of the first row as an integer, so it also serves single-value
    // queries such as fqty or fgetmoney, not only count(*).
    qint64 count(const QString& sql) { return FData->OpenScalar(sql).toLongLong(); }

    template <class T>
    T* control(const QString& name)
    {
        // Controls are named TABLE_field by the form builder, for example CM_cm_name. qobject_cast
        // yields null when the widget found is not a T, which is why callers QVERIFY the result.
        return qobject_cast<T*>(TFormBuilder::FindControl(FWindow.get(), name));
    }

    // Typed key by key, Chinese included (QTest::keyClicks takes ASCII only).
    static void keys(QWidget* target, const QString& text)
    {
        // Each character goes out as its own press and release. The key code is Key_unknown and
        // the character travels as the event text, so the widget inserts the text itself.
        for (const QChar ch : text) {
            // The press carries the character as its text; that text is what the edit inserts.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            // The matching release is sent as well, so widgets that act on key release see a
            // complete keystroke.
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
    }

    // Replaces the whole content of a line edit, the same way a user would select all and type
    // over it.
    void type(QLineEdit* edit, const QString& text)
    {
        // A missing control fails the test here instead of crashing on the focus call below.
        QVERIFY(edit);
        edit->setFocus();
        // Selecting everything first makes the typed text replace the old value instead of being
        // added to it.
        edit->selectAll();
        // An empty text sends no characters through keys(), so Delete is what clears the selected
        // text.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        // With empty text this sends nothing; the Delete above has already cleared the field.
        keys(edit, text);
    }

    // Buttons are found by object name through the window, for example "Button_Save".
    void click(const char* button)
    {
        // Passes through Latin-1, so button names must be plain ASCII.
        QPushButton* b = FWindow->Button(QLatin1String(button));
        QVERIFY(b);
        // A hidden button fails here instead of taking the click, because the buttons shown depend
        // on the rights and the page.
        QVERIFY(b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Page index for a table name; the same index selects the tab in Pages() and the grid in
    // Grid().
    int page(const char* table) { return FWindow->Presenter()->IndexOfPage(QLatin1String(table)); }

    // Gives the customer a birthday, an age and a post code and shows it again.
    void giveBirthday()
    {
        // Writes the values directly to the database, bypassing the window. The list is then
        // reopened and InitData is called again so the window shows the stored row. Later checks
        // compare against the age 40 and the post code set here.
        QVERIFY(FData->Exec("update cm set cm_birtdate='1980-03-05', cm_age=40, cm_post='100001' where cm_id="
                            + Quoted(kCustomer)));
        // Reopening the list makes it read the updated row before the window is pointed at it
        // again.
        QVERIFY(FList->Open());
        FWindow->InitData(FList.get(), QStringLiteral("cm"), kArea);
    }

    QString customerValue(const char* field)
    {
        // FormatValue turns the stored value into display text, so a number can be compared with a
        // string such as "40".
        return TDataSet::FormatValue(
            FData->OpenScalar(QStringLiteral("select %1 from cm where cm_id=").arg(QLatin1String(field)) + Quoted(kCustomer)));
    }

private Q_SLOTS:
    // Runs once, before the first init of any test.
    void initTestCase() { TestDb::IsolateHome(); }

    // Runs before each data row. Every test function therefore needs a _data slot with an engine
    // column, because QFETCH(engine) is done here.
    void init()
    {
        QFETCH(QString, engine);
        FData = std::make_unique<TQData>();
        QVERIFY(FData->Connect(TestDb::InstalledDatabase(engine)));
        // The login name is what the saved rows record as the person who entered or changed them.
        FData->LoginName = QStringLiteral("manager");
        TDataSet rights(FData->adocMain());
        // Every code in rights_info is granted, so no page or button is hidden for lack of a
        // right.
        QVERIFY(FData->Open(QStringLiteral("select rights_code from rights_info"), &rights));
        QStringList codes;
        for (int r = 0; r < rights.RecordCount(); ++r)
            codes << rights.Value(r, 0).toString();
        FData->SetRights(codes);
        // The schema helper must exist before BuildTableList can run on the new connection.
        FUpkeep = std::make_unique<TSchemaUpkeep>(FData.get());
        QVERIFY(FUpkeep->BuildTableList());
        // One customer in the kArea region; the window opens on it as the first and only list row.
        QVERIFY(FData->Exec("insert into cm (cm_areaname, cm_id, cm_name, cm_tel) values (" + Quoted(kArea) + ","
                            + Quoted(kCustomer) + ", '张三', '13800000001')"));
        // The product gets price 100 and score 2; a purchase line copies both when the product is
        // chosen.
        QVERIFY(FData->Exec("insert into itemset (item_name, item_price, item_score) values ('人参', 100, 2)"));
        FList = std::make_unique<TDataSet>(FData->adocMain());
        FList->SetSQL(QStringLiteral("select * from cm order by id"));
        // Rows of the list are written back to cm and matched on the id column.
        FList->SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
        QVERIFY(FList->Open());
        // The window shares this connection, so the checks made through FData see what the window
        // saved.
        FWindow = std::make_unique<TForm_CMInfo>(FData.get());
        FWindow->Open(FList.get(), QStringLiteral("cm"), kArea, false);
        FWindow->show();
        FWindow->activateWindow();
        // Waiting for the window to be exposed lets later focus and visibility checks see a mapped
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void cleanup()
    {
        Messages::SetNextAnswer(Messages::TAnswer::No);  // closing drops what is left
        // The window goes first because it still refers to the list and the data module.
        FWindow.reset();
        FList.reset();
        FUpkeep.reset();
        FData.reset();
    }

    // One row per engine, as every test in this class needs.
    void customerWithRecords_data() { TestDb::AddEngineRows(); }
    void customerWithRecords()
    {
        Messages::TTestScope scope;
        // The caption is a fixed prefix, then the customer name, then a trailing space.
        QCOMPARE(FWindow->windowTitle(), QStringLiteral("星岚科技 - 张三 "));
        QCOMPARE(FWindow->Pages()->tabText(0), QStringLiteral("客户资料"));
        auto* name = control<QLineEdit>(QStringLiteral("CM_cm_name"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("张三"));
        QVERIFY(FWindow->Button(QStringLiteral("Button_Add"))->isVisible());
        // Nothing else hides the print button here; a print form is required for it to show.
        QVERIFY(!FWindow->Button(QStringLiteral("Button_Print"))->isVisible());  // no print form given
        // First is disabled because the window stands on the first and only row of the list.
        QVERIFY(!FWindow->Button(QStringLiteral("Button_First"))->isEnabled());

        // A purchase line: choosing the product fills price and points.
        FWindow->Pages()->setCurrentIndex(page("gm"));
        // The page switch went through without a question, since the customer page held no edit.
        QCOMPARE(FWindow->CurrentPage(), page("gm"));
        // Add starts a new purchase line on the current page, the gm page.
        click("Button_Add");
        auto* product = control<QComboBox>(QStringLiteral("GM_fboug1_COMBO"));
        QVERIFY(product);
        product->setFocus();
        // The product name is typed into the combo's own line edit; the window looks it up and
        // fills price and points from the product row.
        keys(product->lineEdit(), QStringLiteral("人参"));
        QCOMPARE(control<QLineEdit>(QStringLiteral("GM_fprice"))->text(), QStringLiteral("100"));
        QCOMPARE(control<QLineEdit>(QStringLiteral("GM_fscore"))->text(), QStringLiteral("2"));
        // The quantity is typed last, after the product has filled price and points.
        type(control<QLineEdit>(QStringLiteral("GM_fqty")), QStringLiteral("3"));
        click("Button_Save");
        // Exactly one line was saved. fgetmoney 300 is 3 × 100 and fscore 6 is 3 × 2, so no
        // discount was applied to this line.
        QCOMPARE(count("select count(*) from gm"), 1);
        QCOMPARE(count("select fqty from gm"), 3);
        QCOMPARE(count("select fgetmoney from gm"), 300);
        QCOMPARE(count("select fscore from gm"), 6);
        TListGrid* grid = FWindow->Grid(page("gm"));
        QCOMPARE(grid->model()->rowCount(), 1);
        QVERIFY(grid->Footer()->isVisible());
        // The footer caption counts the rows in the grid, here the one line just saved.
        QCOMPARE(grid->Footer()->Caption(), QStringLiteral("小计:1条记录"));
        // Money sums show two decimals, and no footer text is cut.
        auto* gmModel = qobject_cast<TDataSetModel*>(grid->model());
        QVERIFY(gmModel);
        // Model column of the money field; a value below zero means the field is not in the model.
        const int moneyColumn = gmModel->FieldColumn(QStringLiteral("fgetmoney"));
        QVERIFY(moneyColumn >= 0);
        // The money sum is shown with two decimals: 300 becomes "300.00".
        QCOMPARE(grid->Footer()->CellText(moneyColumn), QStringLiteral("300.00"));
        // Hidden columns are skipped; every visible column must be at least as wide as its footer
        // text in the footer's font.
        for (int c = 0; c < gmModel->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                QVERIFY(grid->columnWidth(c) >= grid->Footer()->fontMetrics().horizontalAdvance(grid->Footer()->CellText(c)));

        // A follow-up.
        FWindow->Pages()->setCurrentIndex(page("follow"));
        // Add on the follow page opens a new follow-up row for the same customer.
        click("Button_Add");
        auto* memo = control<TDBMemo>(QStringLiteral("FOLLOW_fmemo"));
        QVERIFY(memo);
        memo->setFocus();
        // The memo gets its text through keys(), since the text is not ASCII.
        keys(memo, QStringLiteral("电话回访，很满意"));
        click("Button_Save");
        // The follow-up is stored against the shown customer through fcm_id.
        QCOMPARE(count("select count(*) from follow where fmemo='电话回访，很满意' and fcm_id=" + Quoted(kCustomer)), 1);

        // A family member.
        FWindow->Pages()->setCurrentIndex(page("t_familymember"));
        click("Button_Add");
        // The family member needs only a name to be saved.
        type(control<QLineEdit>(QStringLiteral("T_FAMILYMEMBER_fname")), QStringLiteral("张小三"));
        click("Button_Save");
        QCOMPARE(count("select count(*) from t_familymember where fname='张小三'"), 1);

        // Editing the customer writes the history.
        FWindow->Pages()->setCurrentIndex(0);
        // Changing a field of the customer page puts its dataset in edit before the save.
        type(control<QLineEdit>(QStringLiteral("CM_cm_tel")), QStringLiteral("13911112222"));
        click("Button_Save");
        QCOMPARE(FData->OpenScalar("select cm_tel from cm where cm_id=" + Quoted(kCustomer)).toString(),
                 QStringLiteral("13911112222"));
        // Only this edit of the customer wrote a history row; the purchase line, follow-up and
        // family member inserted above wrote none.
        QCOMPARE(count("select count(*) from modinfo"), 1);
        QCOMPARE(FList->AsString(QStringLiteral("cm_tel")), QStringLiteral("13911112222"));  // the list follows
    }

    void refusedSaveKeepsTyping_data() { TestDb::AddEngineRows(); }
    // A save refused by a field rule must leave the window exactly as typed.
    void refusedSaveKeepsTyping()
    {
        Messages::TTestScope scope;
        // Empty text clears the name, so the required rule refuses the save.
        type(control<QLineEdit>(QStringLiteral("CM_cm_name")), QString());
        type(control<QLineEdit>(QStringLiteral("CM_cm_tel")), QStringLiteral("555"));
        click("Button_Save");
        // The message is built from the field caption and the required rule.
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("[姓名] 不能为空。"));
        // The telephone typed beside the empty name is kept, not reloaded from the database.
        QCOMPARE(control<QLineEdit>(QStringLiteral("CM_cm_tel"))->text(), QStringLiteral("555"));
        // The customer page stays in edit after the refusal.
        QCOMPARE(FWindow->Presenter()->PageDataSet(0)->State(), TDataSet::dsEdit);
        // Focus moves to the field that was refused.
        QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(QStringLiteral("CM_cm_name")));

        // Closing asks; Cancel keeps the window with the edit.
        Messages::SetNextAnswer(Messages::TAnswer::Cancel);
        // Closing with an unsaved edit asks first; the queued Cancel keeps the window open.
        FWindow->close();
        // The window is still shown after close(), because the answer was Cancel.
        QVERIFY(FWindow->isVisible());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("是否保存修改过的数据？"));
        // The edit survived the question and is still pending.
        QCOMPARE(FWindow->Presenter()->PageDataSet(0)->State(), TDataSet::dsEdit);
    }

    // Letters typed into a number field are refused with the field's message; the text
    // stays where it was typed and nothing is saved until it is corrected.
    void refusedNumbers_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        for (const QString& e : TestDb::Engines()) {
            // The customer case types into the integer age field, the sales case into the price of
            // a new line; each row carries the message expected for that field.
            QTest::newRow(qPrintable(e + "-age")) << e << "cm" << "cm_age" << "四十五" << "[年龄] 必须是整数。";
            QTest::newRow(qPrintable(e + "-price")) << e << "gm" << "fprice" << "12元" << "[单价] 必须是数字。";
        }
    }
    // Shared by both rows of refusedNumbers_data: the table column picks the customer page or the
    // sales page.
    void refusedNumbers()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Messages::TTestScope scope;
        // The birthday, age and post code set here are what the customer case checks stay
        // unchanged.
        giveBirthday();
        const bool customer = table == QLatin1String("cm");
        // For the sales row a new line is started and a product chosen first, so the line exists
        // and its price field can be typed into.
        if (!customer) {
            FWindow->Pages()->setCurrentIndex(page("gm"));
            click("Button_Add");
            auto* product = control<QComboBox>(QStringLiteral("GM_fboug1_COMBO"));
            product->setFocus();
            keys(product->lineEdit(), QStringLiteral("人参"));
        }
        // The control name is the upper-cased table, an underscore and the field, for example
        // GM_fprice.
        auto* edit = control<QLineEdit>(table.toUpper() + QLatin1Char('_') + field);
        type(edit, typed);
        // Leaving the field keeps what was typed.
        control<QLineEdit>(customer ? QStringLiteral("CM_cm_tel") : QStringLiteral("GM_fqty"))->setFocus();
        // The text is kept even though it is not a number.
        QCOMPARE(edit->text(), typed);

        click("Button_Save");
        // The save is refused with the field's own message.
        QCOMPARE(Messages::Shown().last().Text, message);
        QCOMPARE(edit->text(), typed);
        // After the refusal, focus returns to the field that was refused.
        QCOMPARE(QApplication::focusWidget(), edit);
        // The page still holds its unsaved record.
        QVERIFY(FWindow->Presenter()->IsEditing(page(qPrintable(table))));
        // For the customer the stored age is still 40 from giveBirthday(); for the sales row no
        // line was written.
        if (customer)
            QCOMPARE(customerValue("cm_age"), QStringLiteral("40"));
        else
            QCOMPARE(count("select count(*) from gm"), 0);

        // Corrected, it is saved.
        type(edit, QStringLiteral("45"));
        click("Button_Save");
        // A successful save ends the edit on that page.
        QVERIFY(!FWindow->Presenter()->IsEditing(page(qPrintable(table))));
        if (customer)
            QCOMPARE(customerValue("cm_age"), QStringLiteral("45"));
        else
            QCOMPARE(count("select fprice from gm"), 45);
    }

    // An impossible date is refused when the field is left and again on saving; the
    // birthday the customer has stays until the text is corrected.
    void impossibleBirthday_data() { TestDb::AddEngineRows(); }
    // Two checks happen at different times: one when the field is left and one on saving, each
    // with its own message.
    void impossibleBirthday()
    {
        Messages::TTestScope scope;
        giveBirthday();
        auto* birthday = control<QLineEdit>(QStringLiteral("CM_cm_birtdate"));
        // A date that does not exist is typed, so the date check refuses it when the field is
        // left.
        type(birthday, QStringLiteral("2023-02-30"));
        control<QLineEdit>(QStringLiteral("CM_cm_tel"))->setFocus();
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("错误的日期格式。"));
        // The text stays in the edit even though it was refused.
        QCOMPARE(birthday->text(), QStringLiteral("2023-02-30"));
        // The dataset still holds the birthday set by giveBirthday(); the bad text never reached
        // it.
        QCOMPARE(FWindow->Presenter()->PageDataSet(0)->AsString(QStringLiteral("cm_birtdate")), QStringLiteral("1980-03-05"));

        click("Button_Save");
        // On saving, the refusal uses the field's caption in its message.
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("[出生日期] 必须是合法的日期。"));
        QCOMPARE(birthday->text(), QStringLiteral("2023-02-30"));
        // The database still has the old birthday.
        QCOMPARE(customerValue("cm_birtdate"), QStringLiteral("1980-03-05"));

        // A real date replaces the bad text, and the save goes through.
        type(birthday, QStringLiteral("2023-02-28"));
        click("Button_Save");
        QVERIFY(!FWindow->Presenter()->IsEditing(0));
        QCOMPARE(customerValue("cm_birtdate"), QStringLiteral("2023-02-28"));
    }

    // A text field takes no more characters than its column holds.
    void textLimitedToColumn_data() { TestDb::AddEngineRows(); }
    // The limit comes from the column length reported by the database, not from a fixed number.
    void textLimitedToColumn()
    {
        Messages::TTestScope scope;
        // The cm_name column is 50 characters long on every engine tested.
        QCOMPARE(FData->GetColumnLength(QStringLiteral("cm"), QStringLiteral("cm_name")), 50);
        auto* name = control<QLineEdit>(QStringLiteral("CM_cm_name"));
        // The line edit's maxLength is taken from that column length.
        QCOMPARE(name->maxLength(), 50);
        // 80 characters are typed and the edit keeps only the first 50.
        type(name, QString(80, QChar(0x738B)));  // 80 × 王
        QCOMPARE(name->text().size(), 50);
        click("Button_Save");
        // The shortened name saves without any refusal.
        QVERIFY(!FWindow->Presenter()->IsEditing(0));
        // Exactly 50 characters reach the database.
        QCOMPARE(customerValue("cm_name"), QString(50, QChar(0x738B)));
        // Dates and numbers have no such limit of their own.
        QVERIFY(control<QLineEdit>(QStringLiteral("CM_cm_age"))->maxLength() > 50);
    }

    // Turning the mouse wheel over the form's drop-downs (as when the list behind was
    // being scrolled when the editor opened) changes nothing of the record: no staff,
    // post code or lunar birthday, and so no new customer code.
    void wheelLeavesRecord_data() { TestDb::AddEngineRows(); }
    // Wheel events are sent straight to each drop-down while the record is only being browsed.
    void wheelLeavesRecord()
    {
        Messages::TTestScope scope;
        // Gives the record a post code and a birthday, so the lunar birthday boxes have values
        // that a wheel turn could change.
        giveBirthday();
        TDataSet* ds = FWindow->Presenter()->PageDataSet(0);
        // Focus is put on a line edit, so no drop-down holds focus while the wheel events arrive.
        control<QLineEdit>(QStringLiteral("CM_cm_name"))->setFocus();
        for (const char* name : {"CM_cm_post_COMBO", "CM_cm_birtdate_LunarMONTH", "CM_cm_birtdate_LunarDAY",
                                 "CM_cm_areaname_COMBO", "CM_cm_zgname_COMBO"}) {
            // The five boxes cover the post code, the two lunar birthday parts, the region and the
            // staff member.
            auto* box = control<QComboBox>(QLatin1String(name));
            QVERIFY2(box, name);
            // With a policy other than WheelFocus, turning the wheel does not give the box focus.
            QVERIFY(box->focusPolicy() != Qt::WheelFocus);
            // Two notches one way and one back: 120 is one notch of a standard wheel.
            for (const int delta : {-120, -120, 120}) {
                const QPointF at(box->width() / 2.0, box->height() / 2.0);
                // The event is placed at the centre of the box, in both local and global
                // coordinates, with a vertical angle delta only.
                QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(box, &wheel);
            }
            // After each box the customer page is still only being browsed; no value was written.
            QCOMPARE(ds->State(), TDataSet::dsBrowse);
        }
        // The customer code, post code and birthday are all still the original values.
        QCOMPARE(ds->AsString(QStringLiteral("cm_id")), kCustomer);
        QCOMPARE(ds->AsString(QStringLiteral("cm_post")), QStringLiteral("100001"));
        QCOMPARE(ds->AsString(QStringLiteral("cm_birtdate")), QStringLiteral("1980-03-05"));
        // Save runs with nothing to save; the count then shows no second row under this customer
        // code.
        click("Button_Save");
        QCOMPARE(count("select count(*) from cm where cm_id=" + Quoted(kCustomer)), 1);
        QCOMPARE(customerValue("cm_post"), QStringLiteral("100001"));
    }

    // Leaving a new customer for another page asks first, with the customer page still
    // in front: the rows of the customer shown before never appear behind the question.
    void pageQuestionBeforeSwitch_data() { TestDb::AddEngineRows(); }
    // The question about the unsaved customer must be shown while the customer page is still the
    // current tab.
    void pageQuestionBeforeSwitch()
    {
        // One purchase line for the existing customer, so the gm page would show a row if it
        // switched too early.
        QVERIFY(FData->Exec("insert into gm (fcm_areaname, fcm_id, fboug1, fqty, fdate) values (" + Quoted(kArea) + ","
                            + Quoted(kCustomer) + ", '人参', 1, '2024-01-01')"));
        const int gm = page("gm");
        FWindow->Pages()->setCurrentIndex(gm);
        // The existing customer's line is visible before the new customer is started.
        QCOMPARE(FWindow->Grid(gm)->model()->rowCount(), 1);
        FWindow->Pages()->setCurrentIndex(0);
        {
            Messages::TTestScope scope;
            click("Button_Add");
        }
        QVERIFY(FWindow->Presenter()->IsEditing(0));
        type(control<QLineEdit>(QStringLiteral("CM_cm_name")), QStringLiteral("李四"));

        // Records the current tab index each time the save question appears.
        QList<int> frontAtQuestion;
        Messages::TAnswer answer = Messages::TAnswer::Cancel;
        // Question kinds get the answer chosen below; any other kind is answered Yes.
        Messages::SetHandler([&](const Messages::TMessage& m) {
            if (m.Text == QStringLiteral("是否保存修改过的数据？"))
                frontAtQuestion << FWindow->Pages()->currentIndex();
            return Messages::TReply{m.Kind == Messages::TKind::Question ? answer : Messages::TAnswer::Yes, QString()};
        });
        // Cancel: the new customer stays in front, still being entered.
        FWindow->Pages()->setCurrentIndex(gm);
        // The question was asked once, with the customer page (index 0) in front.
        QCOMPARE(frontAtQuestion, QList<int>{0});
        // Cancel left the customer page in front.
        QCOMPARE(FWindow->Pages()->currentIndex(), 0);
        QVERIFY(FWindow->Presenter()->IsEditing(0));
        // Yes: saved first, then the page of the new customer, without rows.
        answer = Messages::TAnswer::Yes;
        // This time Yes saves the new customer before the page switches.
        FWindow->Pages()->setCurrentIndex(gm);
        // The handler is removed before the checks, since it refers to locals of this test.
        Messages::SetHandler({});
        // The second question was also asked with the customer page in front.
        QCOMPARE(frontAtQuestion, (QList<int>{0, 0}));
        QCOMPARE(FWindow->Pages()->currentIndex(), gm);
        QCOMPARE(count("select count(*) from cm where cm_name='李四'"), 1);
        // The gm page now belongs to the new customer, who has no lines yet.
        QCOMPARE(FWindow->Grid(gm)->model()->rowCount(), 0);
    }

    // Opened on a detail list the window shows the page whole, grid rows included; the
    // size the user leaves it in is used the next time.
    void sizeShowsPageAndIsRemembered_data() { TestDb::AddEngineRows(); }
    // The editor here is opened on a sales list rather than the customer list, next to the window
    // made by init.
    void sizeShowsPageAndIsRemembered()
    {
        Messages::TTestScope scope;
        // One line exists, so the sales grid has a row to show.
        QVERIFY(FData->Exec("insert into gm (fcm_areaname, fcm_id, fboug1, fqty, fdate) values (" + Quoted(kArea) + ","
                            + Quoted(kCustomer) + ", '人参', 1, '2024-01-01')"));
        // A list over gm makes the editor open on the sales page.
        TDataSet lines(FData->adocMain());
        lines.SetSQL(QStringLiteral("select * from gm"));
        QVERIFY(lines.Open());
        auto editor = std::make_unique<TForm_CMInfo>(FData.get());
        // The editor is opened on a gm list, so it starts on the gm page.
        editor->Open(&lines, QStringLiteral("gm"), kArea, false);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        const int gm = editor->Presenter()->IndexOfPage(QStringLiteral("gm"));
        QCOMPARE(editor->CurrentPage(), gm);
        TListGrid* grid = editor->Grid(gm);
        // QTRY_VERIFY waits for the layout until the grid's viewport can hold at least three rows
        // of the default height.
        QTRY_VERIFY(grid->viewport()->height() >= 3 * grid->verticalHeader()->defaultSectionSize());
        // The first row starts inside the viewport and is not scrolled out above it.
        QVERIFY(grid->rowViewportPosition(0) >= 0);

        // The window is made 60 wider and 20 taller than it opened.
        editor->resize(editor->width() + 60, editor->height() + 20);
        const QSize chosen = editor->size();
        // Closing the editor is when its size is kept for the next window.
        editor->close();
        QVERIFY(!editor->isVisible());
        editor.reset();
        // A new window built on the same data module starts at the size left by the closed one.
        TForm_CMInfo again(FData.get());
        QCOMPARE(again.width(), chosen.width());
        // The height is only checked against the smaller of the chosen height and 500.
        QVERIFY(again.height() >= qMin(chosen.height(), 500));
    }

    void enterMovesOn_data() { TestDb::AddEngineRows(); }
    // Return moves focus forward and Shift+Return moves it back.
    void enterMovesOn()
    {
        // The setting is switched off before the keys are sent.
        FData->Settings.AutoPopup = false;
        auto* name = control<QLineEdit>(QStringLiteral("CM_cm_name"));
        name->setFocus();
        // QTRY_COMPARE waits until the name field really has focus.
        QTRY_COMPARE(QApplication::focusWidget(), name);
        // Return on the name field moves focus to another widget.
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(QApplication::focusWidget() != name);
        QWidget* next = QApplication::focusWidget();
        // Shift+Return from that widget brings focus back to the name field.
        QTest::keyClick(next, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), name);
    }
};

// QTEST_MAIN builds a full QApplication, since these tests show widgets.
QTEST_MAIN(TestCMInfoWindow)
#include "tst_cminfo_window.moc"
