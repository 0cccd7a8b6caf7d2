/*
 * Drives TForm_Attend, the attendance window, through its widgets on each engine. init seeds a
 * course with three enrolled members, loads the course list and shows the window, then waits until
 * it is active so the focus checks hold. cleanup destroys the window before the session whose data
 * it uses. Widgets are found by object name. Messages::TTestScope captures what the window shows,
 * so lastMessage reads the latest text and SetNextAnswer answers the next question.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/Messages.h"
#include "sales/Form_Attend.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

// The attendance window: attendance mode, a card typed with Enter, the batch buttons.
// Course PN01 "钢琴入门" with members M01 … M03 enrolled (cards 9001 … 9003).
class TestAttendWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb::TSession> FSession;
    // Reset before FSession in cleanup, because the form is built on the session's data.
    std::unique_ptr<TForm_Attend> FForm;

    template <class T>
    T* child(const char* name)
    {
        // A missing name logs a warning and returns null, so the failing check points at a known
        // widget.
        T* w = FForm->findChild<T*>(QLatin1String(name));
        if (!w)
            qWarning("no %s", name);
        return w;
    }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QString lastMessage() const
    {
        // Empty when nothing has been shown yet.
        const QList<Messages::TMessage> shown = Messages::Shown();
        return shown.isEmpty() ? QString() : shown.last().Text;
    }
    QStringList listItems() const { return FForm->ListItems(); }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void init()
    {
        FSession = std::make_unique<TestDb::TSession>();
        QVERIFY2(FSession->Open(TestDb::CurrentEngine()), qPrintable(FSession->Error));
        // Member numbers here have one digit, so M0%1 gives M01 … M03 with cards 9001 … 9003.
        QStringList sql{QStringLiteral("insert into subject (fitemcode, fitemname) values ('PN01', '钢琴入门')")};
        for (int i = 1; i <= 3; ++i)
            sql << QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno) values "
                                  "('0.001', 'M0%1', '学员0%1', '900%1')")
                       .arg(i)
                << QStringLiteral("insert into class (fcm_areaname, fcm_id, fitemcode, fjoindate, fbyway) values "
                                  "('0.001', 'M0%1', 'PN01', '2026-02-01', '现场报名')")
                       .arg(i);
        for (const QString& s : sql)
            QVERIFY2(FSession->Exec(s), qPrintable(FSession->Error));
        // The course list is loaded before the form is built, so the course combo can offer PN01.
        FSession->Data.LoadList(-20, true);
        FForm = std::make_unique<TForm_Attend>(&FSession->Data);
        FForm->show();
        FForm->activateWindow();
        // The focus checks below need an active window.
        QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    }
    void cleanup()
    {
        FForm.reset();
        FSession.reset();
    }

    void attendMode_data() { TestDb::AddEngineRows(); }
    void attendMode()
    {
        Messages::TTestScope scope;
        QCOMPARE(FForm->windowTitle(), QStringLiteral("考勤管理"));
        auto* course = child<QComboBox>("ComboBox_Item");
        auto* state = child<QComboBox>("ComboBox_Attend");
        auto* cardNo = child<QLineEdit>("Edit_Cardno");
        QCOMPARE(state->currentText(), QStringLiteral("出勤"));
        auto* pages = child<QTabWidget>("PageControl_Attend");
        QCOMPARE(pages->tabText(1), QStringLiteral("使用说明"));

        // No course: refused.
        button("Button_Start")->click();
        QCOMPARE(lastMessage(), QStringLiteral("请先选择课程编码和考勤情况。"));
        QVERIFY(!FForm->InAttendMode());

        // Choosing the course lists its members.
        course->setCurrentText(QStringLiteral("PN01 钢琴入门"));
        // Setting the text selects the matching entry, which fills the member list.
        QCOMPARE(course->currentIndex(), course->findText(QStringLiteral("PN01 钢琴入门")));
        QCOMPARE(listItems(), (QStringList{"学员01()", "学员02()", "学员03()"}));

        button("Button_Start")->click();
        // In attendance mode the course, state, date and memo lock and both batch buttons are
        // disabled, so the settings cannot change while cards are read.
        QVERIFY(FForm->InAttendMode());
        QVERIFY(!button("Button_Start")->isEnabled());
        QVERIFY(button("Button_Stop")->isEnabled());
        QVERIFY(!button("Button_BatchAttend")->isEnabled());
        QVERIFY(!button("Button_BatchAbsent")->isEnabled());
        for (QWidget* input : {static_cast<QWidget*>(course), static_cast<QWidget*>(state),
                               static_cast<QWidget*>(child<QDateEdit>("DateTimePicker")),
                               static_cast<QWidget*>(child<QPlainTextEdit>("Memo_Memo"))})
            QVERIFY(!input->isEnabled());
        QTRY_VERIFY(cardNo->hasFocus());
        // The focus comes back to the card box.
        button("Button_Add")->setFocus();
        // The form pulls focus back from any other widget, and QTRY_VERIFY waits because this does
        // not happen at once.
        QTRY_VERIFY(cardNo->hasFocus());

        // Closing is refused while attendance is taken.
        QVERIFY(!FForm->close());
        QVERIFY(FForm->isVisible());
        QCOMPARE(lastMessage(), QStringLiteral("正在考勤中，不能关闭本窗口"));

        // A card typed (or scanned) with Enter records the member.
        QTest::keyClicks(cardNo, QStringLiteral("9002"));
        // Return records the card, clears the box and refreshes the list, and a second Return on
        // the empty box only prompts for a card.
        QTest::keyClick(cardNo, Qt::Key_Return);
        QCOMPARE(lastMessage(), QStringLiteral("学员：学员02 正常出勤。"));
        QCOMPARE(cardNo->text(), QString());
        QCOMPARE(listItems(), (QStringList{"学员01()", "学员02(出勤)", "学员03()"}));
        QTest::keyClick(cardNo, Qt::Key_Return);
        QCOMPARE(lastMessage(), QStringLiteral("请输入会员卡号。"));

        // Stop unlocks the inputs and re-enables the batch buttons.
        button("Button_Stop")->click();
        QVERIFY(!FForm->InAttendMode());
        QVERIFY(button("Button_Start")->isEnabled());
        QVERIFY(!button("Button_Stop")->isEnabled());
        QVERIFY(course->isEnabled() && state->isEnabled());
        QVERIFY(button("Button_BatchAbsent")->isEnabled());
        button("Button_Add")->setFocus();
        // Once stopped, focus is no longer pulled back, and the wait gives any delayed return of
        // focus time to happen.
        QTest::qWait(400);
        QVERIFY(!cardNo->hasFocus());
        QVERIFY(FForm->close());
    }

    // The batch buttons: the question, the records of the others, the message.
    void batch_data() { TestDb::AddEngineRows(); }
    void batch()
    {
        Messages::TTestScope scope;
        button("Button_View")->click();
        // View needs a course before it shows anything else.
        QCOMPARE(lastMessage(), QStringLiteral("请选择课程编码"));
        child<QComboBox>("ComboBox_Item")->setCurrentText(QStringLiteral("PN01 钢琴入门"));
        child<QDateEdit>("DateTimePicker")->setDate(QDate(2026, 3, 9));
        auto* cardNo = child<QLineEdit>("Edit_Cardno");
        cardNo->setText(QStringLiteral("9001"));
        button("Button_Add")->click();
        QCOMPARE(lastMessage(), QStringLiteral("学员：学员01 正常出勤。"));

        // Answering No to the question writes nothing, so there is still one record.
        Messages::SetNextAnswer(Messages::TAnswer::No);
        button("Button_BatchAbsent")->click();
        QCOMPARE(Messages::Shown().last().Kind, Messages::TKind::Question);
        QCOMPARE(lastMessage(), QStringLiteral("PN01 钢琴入门班级：\r\n应到3人，2人尚未考勤。\r\n要全部将其他人设置为旷课吗？"));
        QCOMPARE(FSession->Scalar("select count(*) from attend").toInt(), 1);

        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        button("Button_BatchAbsent")->click();
        // The message counts the three enrolled members, though only two records were added.
        QCOMPARE(lastMessage(), QStringLiteral("增加了3条旷课记录。"));
        QCOMPARE(listItems(), (QStringList{"学员01(出勤)", "学员02(旷课)", "学员03(旷课)"}));

        // Everyone recorded: only the summary.
        button("Button_BatchAttend")->click();
        QCOMPARE(lastMessage(), QStringLiteral("PN01 钢琴入门班级：\r\n3人已经全部考勤完毕。"));
        QCOMPARE(FSession->Scalar("select count(*) from attend where fattend='出勤'").toInt(), 1);
        button("Button_View")->click();
        QCOMPARE(lastMessage(), QStringLiteral("PN01 钢琴入门班级：\r\n3人已经全部考勤完毕。"));
    }
};

QTEST_MAIN(TestAttendWindow)
#include "tst_attendwindow.moc"
