/*
 * Drives the login dialog through Qt Test against installed test databases, checking its layout,
 * its key navigation, the login outcome, failure counting, throttling and the change-password
 * panel. Each test connects a TQData and opens the dialog with open(). Most tests also go through
 * connect(), which resets the manager's stored password to a hash of a known word. The tests then
 * type into or click the dialog's children, found by object name. Messages raised while a
 * Messages::TTestScope is alive are read back through shownTexts(). init() deletes the ini file
 * before every test, so a remembered user name exists only when a test writes one.
 */
#include "TestDb.h"
#include "core/Form_Login.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"
#include "core/Paths.h"
#include "core/QData.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {
// Low iteration count used for every hash the tests make and for the dialog's service, so hashing
// and verifying stay fast.
constexpr int QuickIterations = 1000;
}

class TestLoginDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> connect(const QString& engine = TestDb::CurrentEngine())
    {
        // Returns null when the connection fails, so the caller's QVERIFY(data) fails the test
        // instead of running on a dead connection.
        auto data = std::make_unique<TQData>();
        if (!data->Connect(TestDb::InstalledDatabase(engine)))
            return nullptr;
        // Gives the manager account the known password "secret", hashed with the quick work
        // factor, so logins in the tests have a fixed credential.
        QSqlQuery q(data->adocMain());
        q.prepare("update emp_info set emp_pwd = ? where emp_code = 'manager'");
        q.addBindValue(PasswordHash::Make("secret", QuickIterations));
        q.exec();
        return data;
    }

    static QString storedPassword(TQData& data, const QString& code)
    {
        QSqlQuery q(data.adocMain());
        q.prepare("select emp_pwd from emp_info where emp_code = ?");
        q.addBindValue(code);
        // A failed query or a missing row yields a marker text rather than an empty string, so a
        // later hash check fails on it visibly.
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
    }

    template <typename T>
    static T* child(TForm_Login& dialog, const char* name)
    {
        // Logs the missing object name before returning null, which makes a renamed widget easy to
        // spot in the test output.
        T* w = dialog.findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qWarning("no child %s", name);
        return w;
    }

    // The dialog shown and ready for keys, with the quick work factor.
    static std::unique_ptr<TForm_Login> open(TQData* data)
    {
        auto dialog = std::make_unique<TForm_Login>(data);
        // Both service settings are changed before show(), so no login made through this dialog
        // uses the default work factor or calls the RunLittlePatch hook.
        dialog->Service()->HashIterations = QuickIterations;
        dialog->Service()->RunLittlePatch = nullptr;
        dialog->show();
        // Waits for the window to be exposed, because focus and simulated keys only reach widgets
        // of a mapped window.
        if (!QTest::qWaitForWindowExposed(dialog.get()))
            qWarning("dialog not exposed");
        dialog->activateWindow();
        return dialog;
    }

    static QStringList shownTexts()
    {
        QStringList texts;
        for (const Messages::TMessage& m : Messages::Shown())
            texts << m.Text;
        return texts;
    }

private Q_SLOTS:
    // Runs once before all tests, ahead of any dialog or ini access.
    void initTestCase() { TestDb::IsolateHome(); }
    void init() { QFile::remove(Paths::IniFile()); }

    void opening_data() { TestDb::AddEngineRows(); }
    void opening()
    {
        auto data = connect();
        QVERIFY(data);
        // The remembered name "zhang" is not in the user list, yet the combo must show it: the
        // edit text comes from the ini file, not from the list.
        TIniFile(Paths::IniFile()).WriteString("setup", "UserName", "zhang");
        auto dialog = open(data.get());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("用户登录"));
        auto* combo = child<QComboBox>(*dialog, "ComboBox_User");
        QVERIFY(combo);
        // The installed database lists the manager as its only user.
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->itemText(0), QStringLiteral("manager"));
        QCOMPARE(combo->currentText(), QStringLiteral("zhang"));  // the remembered name
        QVERIFY(!child<QWidget>(*dialog, "Panel_ChangePwd")->isVisible());
        // QTRY_VERIFY polls because focus lands only after the window has been activated.
        QTRY_VERIFY(child<QLineEdit>(*dialog, "Edit_Password")->hasFocus());
        for (const char* name : {"Edit_Password", "Edit_OldPwd", "Edit_NewPwd", "Edit_Confirm"})
            QCOMPARE(child<QLineEdit>(*dialog, name)->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QPushButton>(*dialog, "Button_OK")->text(), QStringLiteral("确定"));
        QVERIFY(child<QPushButton>(*dialog, "Button_OK")->isDefault());
        QCOMPARE(child<QPushButton>(*dialog, "Button_Cancel")->text(), QStringLiteral("取消"));
        QCOMPARE(child<QPushButton>(*dialog, "Button_ChangePwd")->text(), QStringLiteral("修改密码"));
        QCOMPARE(child<QPushButton>(*dialog, "Button_Modify")->text(), QStringLiteral("修  改"));
    }

    // With the ini file removed by init(), the combo shows "manager" even though the dialog is
    // never shown.
    void defaultName()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase("sqlite")));
        TForm_Login dialog(&data);
        QCOMPARE(dialog.findChild<QComboBox*>("ComboBox_User")->currentText(), QStringLiteral("manager"));
    }

    // Typing the name, Enter to the password, typing it, Enter: logged in.
    void typingAndEnter_data() { TestDb::AddEngineRows(); }
    void typingAndEnter()
    {
        auto data = connect();
        QVERIFY(data);
        // The scope is created before the dialog, so every message the dialog raises is collected
        // and can be read back through Messages::Shown().
        const Messages::TTestScope scope;
        auto dialog = open(data.get());
        auto* combo = child<QComboBox>(*dialog, "ComboBox_User");
        auto* password = child<QLineEdit>(*dialog, "Edit_Password");
        // Clears the prefilled name so the typed text is not appended to it.
        combo->lineEdit()->clear();
        combo->setFocus();
        QTest::keyClicks(combo->lineEdit(), "manager");
        // Enter in the name field only moves focus to the password and must not close the dialog.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QVERIFY(password->hasFocus());
        QVERIFY(dialog->isVisible());
        QTest::keyClicks(password, "secret");
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
        QVERIFY(Messages::Shown().isEmpty());
        QCOMPARE(data->LoginName, QStringLiteral("manager"));
        // The manager's filter; compare the clerk case further down, where the filter is "1<0".
        QCOMPARE(data->ScopeFilter, QStringLiteral("cm_areaname<>''"));
        // A successful login writes the name back to the ini file for the next start.
        QCOMPARE(TIniFile(Paths::IniFile()).ReadString("setup", "UserName"), QStringLiteral("manager"));
    }

    void emptyName()
    {
        auto data = connect("sqlite");
        QVERIFY(data);
        const Messages::TTestScope scope;
        auto dialog = open(data.get());
        // An empty name is refused before any credential check, so the failure counter stays at
        // zero.
        child<QComboBox>(*dialog, "ComboBox_User")->setEditText(QString());
        child<QPushButton>(*dialog, "Button_OK")->click();
        QCOMPARE(shownTexts(), QStringList{"请输入用户名。"});
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->Service()->FailedAttempts(), 0);
    }

    void threeWrongPasswords_data() { TestDb::AddEngineRows(); }
    void threeWrongPasswords()
    {
        auto data = connect();
        QVERIFY(data);
        const Messages::TTestScope scope;
        auto dialog = open(data.get());
        auto* password = child<QLineEdit>(*dialog, "Edit_Password");
        // Two wrong passwords: after each one the dialog stays open and the password stays focused
        // and fully selected, so the next typing replaces it.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            password->setFocus();
            password->clear();
            QTest::keyClicks(password, QStringLiteral("wrong%1").arg(attempt));
            QTest::keyClick(password, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            QVERIFY(password->hasFocus());
            QCOMPARE(password->selectedText(), QStringLiteral("wrong%1").arg(attempt));
        }
        QCOMPARE(shownTexts(), (QStringList{"用户名或密码错误，请重试。", "用户名或密码错误，请重试。"}));
        // No clear() is needed here because "wrong2" is still selected and the typed text replaces
        // it; this third failure closes the dialog.
        QTest::keyClicks(password, "wrong3");
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(shownTexts().last(), QStringLiteral("您已经重试三次，系统将关闭。"));
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!dialog->isVisible());
        QVERIFY(data->LoginName.isEmpty());
    }

    // A name that failed too often is told how long to wait; the dialog stays open, the
    // attempt is not counted, and once the wait is over the right password logs in.
    void throttledNameWaits_data() { TestDb::AddEngineRows(); }
    void throttledNameWaits()
    {
        auto data = connect();
        QVERIFY(data);
        QSqlQuery q(data->adocMain());
        // Records five earlier failures for the manager, which puts the name under throttling.
        QVERIFY(q.exec("insert into t_loginfail (login_name, fail_count, last_fail) "
                       "values ('manager', 5, '2026-03-01 09:00:00')"));
        const Messages::TTestScope scope;
        auto dialog = open(data.get());
        QDateTime now(QDate(2026, 3, 1), QTime(9, 0, 1));
        // The lambda captures now by reference, so later changes to now move the service's clock.
        dialog->Service()->Clock = [&now] { return now; };
        auto* password = child<QLineEdit>(*dialog, "Edit_Password");
        password->setFocus();
        QTest::keyClicks(password, "secret");
        QTest::keyClick(password, Qt::Key_Return);
        // Worked numbers: the clock is one second past the stored last failure and the message
        // asks for 4 more seconds, so the wait ends five seconds after that failure.
        QCOMPARE(shownTexts(), QStringList{"登录失败次数过多，请在4秒后再试。"});
        QVERIFY(dialog->isVisible());
        QVERIFY(password->hasFocus());
        QCOMPARE(password->selectedText(), QStringLiteral("secret"));
        // A throttled attempt is not counted as a failure, even though the password is correct.
        QCOMPARE(dialog->Service()->FailedAttempts(), 0);
        QVERIFY(data->LoginName.isEmpty());

        // Moving the clock 4 seconds reaches the end of the wait; the password is still in the
        // edit, so Enter submits it again.
        now = now.addSecs(4);
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(data->LoginName, QStringLiteral("manager"));
    }

    void userWithoutRightStaysOpen()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase("sqlite")));
        QSqlQuery q(data.adocMain());
        // Group 60 holds only the right SYS.ADD.CM; the login check treats this as no right to use
        // the software.
        QVERIFY(q.exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values (60, 'clerks')"));
        QVERIFY(q.exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (60, 'SYS.ADD.CM')"));
        // The clerk gets password "pw", hashed with the quick work factor so the dialog can verify
        // it.
        q.prepare("insert into emp_info (emp_code, emp_pwd, emp_deptcode, emp_titlegroupcode) values (?, ?, ?, ?)");
        q.addBindValue("clerk");
        q.addBindValue(PasswordHash::Make("pw", QuickIterations));
        q.addBindValue("0.001");
        q.addBindValue(60);
        QVERIFY(q.exec());
        const Messages::TTestScope scope;
        auto dialog = open(&data);
        QVERIFY(dialog->findChild<QComboBox*>("ComboBox_User")->findText("clerk") >= 0);
        dialog->findChild<QComboBox*>("ComboBox_User")->setEditText("clerk");
        dialog->findChild<QLineEdit*>("Edit_Password")->setText("pw");
        dialog->findChild<QPushButton*>("Button_OK")->click();
        QCOMPARE(shownTexts(), QStringList{"用户没有使用软件的权限。"});
        QVERIFY(dialog->isVisible());
        // A failed rights check leaves the filter at "1<0", which matches no rows.
        QCOMPARE(data.ScopeFilter, QStringLiteral("1<0"));
    }

    void cancel()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase("sqlite")));
        auto dialog = open(&data);
        // Cancel rejects the dialog and leaves LoginName empty.
        dialog->findChild<QPushButton*>("Button_Cancel")->click();
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(data.LoginName.isEmpty());
    }

    // The panel: toggled open (the dialog grows), Enter through its edits, the new
    // password stored as a hash, the panel closed again.
    void changePassword_data() { TestDb::AddEngineRows(); }
    void changePassword()
    {
        auto data = connect();
        QVERIFY(data);
        const Messages::TTestScope scope;
        auto dialog = open(data.get());
        child<QComboBox>(*dialog, "ComboBox_User")->setEditText("manager");
        auto* toggle = child<QPushButton>(*dialog, "Button_ChangePwd");
        auto* panel = child<QWidget>(*dialog, "Panel_ChangePwd");
        // The height with the panel closed is kept to check that the dialog grows when the panel
        // opens and shrinks back when it closes.
        const int closedHeight = dialog->height();
        toggle->click();
        QVERIFY(panel->isVisible());
        // Polled because the resize can happen after the click returns.
        QTRY_VERIFY(dialog->height() > closedHeight);
        auto* oldPwd = child<QLineEdit>(*dialog, "Edit_OldPwd");
        auto* newPwd = child<QLineEdit>(*dialog, "Edit_NewPwd");
        auto* confirm = child<QLineEdit>(*dialog, "Edit_Confirm");
        QVERIFY(oldPwd->hasFocus());

        // A confirmation that differs.
        QTest::keyClicks(oldPwd, "secret");
        QTest::keyClick(oldPwd, Qt::Key_Return);
        QVERIFY(newPwd->hasFocus());
        newPwd->insert(QStringLiteral("新的密码"));  // QTest types ASCII only
        QTest::keyClick(newPwd, Qt::Key_Return);
        QVERIFY(confirm->hasFocus());
        QTest::keyClicks(confirm, "other");
        QTest::keyClick(confirm, Qt::Key_Return);
        // A mismatched confirmation only shows a message; the panel stays open for a second try.
        QCOMPARE(shownTexts(), QStringList{"新密码确认错误。"});
        QVERIFY(panel->isVisible());

        confirm->setText(QStringLiteral("新的密码"));
        QTest::keyClick(confirm, Qt::Key_Return);
        QCOMPARE(shownTexts().last(), QStringLiteral("密码修改成功，请用新的密码登录系统。"));
        QVERIFY(!panel->isVisible());
        QVERIFY(!toggle->isChecked());
        // Closing the panel must restore exactly the earlier height, not just a smaller one.
        QTRY_COMPARE(dialog->height(), closedHeight);
        QVERIFY(child<QLineEdit>(*dialog, "Edit_Password")->hasFocus());
        QVERIFY(dialog->isVisible());  // changing is not logging in
        // The new password is read straight from emp_info and must be stored as a hash that
        // verifies, not as plain text.
        const QString stored = storedPassword(*data, "manager");
        QVERIFY(PasswordHash::IsHashed(stored));
        QVERIFY(PasswordHash::Verify(QStringLiteral("新的密码"), stored));

        auto* password = child<QLineEdit>(*dialog, "Edit_Password");
        // Logging in with the new password proves that the stored hash is the one the login path
        // checks.
        password->insert(QStringLiteral("新的密码"));
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // A wrong old password in the panel counts toward the three attempts.
    void wrongOldPasswordCounts()
    {
        auto data = connect("sqlite");
        QVERIFY(data);
        const Messages::TTestScope scope;
        auto dialog = open(data.get());
        dialog->findChild<QComboBox*>("ComboBox_User")->setEditText("manager");
        dialog->findChild<QPushButton*>("Button_ChangePwd")->click();
        auto* oldPwd = dialog->findChild<QLineEdit*>("Edit_OldPwd");
        // Three Modify clicks with a wrong old password: the first two show the wrong-password
        // message, and the third shows the closing message and rejects the dialog.
        for (int i = 0; i < 3; ++i) {
            oldPwd->setText("bad");
            dialog->findChild<QLineEdit*>("Edit_NewPwd")->setText("n");
            dialog->findChild<QLineEdit*>("Edit_Confirm")->setText("n");
            dialog->findChild<QPushButton*>("Button_Modify")->click();
        }
        QCOMPARE(shownTexts(), (QStringList{"用户名或密码错误，请重试。", "用户名或密码错误，请重试。",
                                            "您已经重试三次，系统将关闭。"}));
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!dialog->isVisible());
    }
};

// QTEST_MAIN supplies main() and runs the private slots in order; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLoginDialog)
#include "tst_login_dialog.moc"
