/*
 * Exercises the information editor opened on emp_info, once for each engine row that
 * TestDb::AddEngineRows adds, with a fresh session and message scope for every test. Tests open
 * the form through open(), press buttons by object name, and read results back both from the
 * widgets and through SQL on the same session. Message boxes are captured by Messages::TTestScope:
 * Shown() records what was displayed and SetNextAnswer supplies the reply, so the closing prompts
 * are answered without a real dialog. DefineFieldsHandler is static, so cleanup clears it to keep
 * one test's handler from reaching the next test.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "admin/Form_InfoEdit.h"
#include "admin/InfoEdit.h"
#include "controls/DBComboBox.h"
#include "controls/DBEdit.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Login.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"

#include <QHeaderView>
#include <QPushButton>
#include <QtTest>

#include <memory>

// The information editor on the users table, as the manager uses it.
class TestFormInfoEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb::TSession> FSession;
    std::unique_ptr<TForm_InfoEdit> FForm;
    std::unique_ptr<Messages::TTestScope> FScope;

    // Looks a widget up by object name and logs the name when it is missing, so a renamed widget
    // shows up in the output rather than only as a null pointer.
    template <class T>
    T* child(const QString& name)
    {
        T* w = FForm->findChild<T*>(name);
        if (!w)
            qWarning("no %s", qPrintable(name));
        return w;
    }
    void click(const QString& button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Returns an empty string when no message has been shown in the current scope.
    QString lastMessage() const { return Messages::Shown().isEmpty() ? QString() : Messages::Shown().last().Text; }
    // Turns the first value of a query into text with the data set's own formatting, so counts and
    // codes compare as plain strings.
    QString scalar(const QString& sql) { return TDataSet::FormatValue(FSession->Scalar(sql)); }
    void open()
    {
        FForm = std::make_unique<TForm_InfoEdit>(&FSession->Data, QStringLiteral("emp_info"));
        // A low iteration count keeps hashing on save cheap; addUser's login check still has to
        // accept the resulting hash.
        FForm->Editor()->HashIterations = 1000;
        FForm->show();
        // Mouse clicks, key clicks and focus moves need the window to be shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }
    void init()
    {
        // The scope is created before the session opens, so any message raised while opening is
        // captured too.
        FScope = std::make_unique<Messages::TTestScope>();
        FSession = std::make_unique<TestDb::TSession>();
        QVERIFY2(FSession->Open(TestDb::CurrentEngine()), qPrintable(FSession->Error));
    }
    void cleanup()
    {
        // The form holds a pointer to the session's data, so it is destroyed before the session.
        FForm.reset();
        TForm_InfoEdit::DefineFieldsHandler = nullptr;
        FSession.reset();
        FScope.reset();
    }

    // "新增(&A)", typing into the generated form, "保存(&S)": the new user is in the grid
    // and logs in with the typed password, which is stored as a hash.
    void addUser_data() { TestDb::AddEngineRows(); }
    void addUser()
    {
        open();
        QCOMPARE(FForm->windowTitle(), QStringLiteral("用户编辑"));
        QVERIFY(child<QPushButton>("Button_Query"));
        QVERIFY(!FForm->findChild<QPushButton*>("Button_Define"));  // no field definition window set
        QCOMPARE(child<QPushButton>("Button_All")->text(), QStringLiteral("在职/全部"));
        auto* grid = child<TListGrid>("DBGrid1");
        auto* model = qobject_cast<TDataSetModel*>(grid->model());
        QVERIFY(model);
        // The password column must not be visible in the grid: it is either absent or hidden.
        QVERIFY(model->FieldColumn("emp_pwd") < 0 || grid->isColumnHidden(model->FieldColumn("emp_pwd")));

        click("Button_Add");
        // While a row is being added, the grid is disabled, so the current row cannot change in
        // the middle of the edit.
        QVERIFY(!grid->isEnabled());
        QTest::keyClicks(child<TDBEdit>("EMP_INFO_emp_code"), "sun");
        QTest::keyClicks(child<TDBEdit>("EMP_INFO_emp_name"), "SunBa");
        auto* password = child<TDBEdit>("EMP_INFO_emp_pwd");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), QString());
        QTest::keyClicks(password, "pw9");
        auto* group = child<TDBComboBox>("EMP_INFO_emp_titlegroupcode_COMBO");
        group->setCurrentIndex(group->findText(QStringLiteral("管理员")));
        click("Button_Save");
        QCOMPARE(lastMessage(), QStringLiteral("保存成功"));
        QVERIFY(grid->isEnabled());
        QVERIFY(PasswordHash::IsHashed(scalar("select emp_pwd from emp_info where emp_code='sun'")));
        // The department code was never typed, yet after the save it reads 0.001.
        QCOMPARE(scalar("select emp_deptcode from emp_info where emp_code='sun'"), QStringLiteral("0.001"));
        // The password editor is emptied after the save, so the stored hash is not shown.
        QCOMPARE(password->text(), QString());
        // Two rows: the seeded manager row plus the new one.
        QCOMPARE(FForm->Editor()->DataSet()->RecordCount(), 2);
        TLoginService login(&FSession->Data);
        // The typed plain password must match the stored hash.
        QVERIFY(login.CheckPassword("sun", "pw9"));
    }

    // On the administrator row "删除(&D)" is disabled and its protected fields are
    // read-only; a delete asked for anyway is refused.
    void managerRow_data() { TestDb::AddEngineRows(); }
    void managerRow()
    {
        open();
        // Locate makes the manager row current; the delete button and the read-only states follow
        // the current row.
        QVERIFY(FForm->Editor()->DataSet()->Locate("emp_code", "manager"));
        QVERIFY(!child<QPushButton>("Button_Delete")->isEnabled());
        QVERIFY(child<TDBEdit>("EMP_INFO_emp_code")->isReadOnly());
        QVERIFY(!child<TDBEdit>("EMP_INFO_emp_tel")->isReadOnly());
        // Calling DeleteRow directly goes past the disabled button; it is still refused, and the
        // row count stays at 1.
        QVERIFY(!FForm->DeleteRow());
        QCOMPARE(lastMessage(), QStringLiteral("不允许删除系统管理员。"));
        QCOMPARE(scalar("select count(*) from emp_info"), QStringLiteral("1"));
    }

    // A refused save tells why and keeps what was typed; closing with a pending edit
    // asks: Cancel stays, No drops the row.
    void refusedAndClosing_data() { TestDb::AddEngineRows(); }
    void refusedAndClosing()
    {
        open();
        click("Button_Add");
        QTest::keyClicks(child<TDBEdit>("EMP_INFO_emp_code"), "zhou");
        QTest::keyClicks(child<TDBEdit>("EMP_INFO_emp_name"), "ZhouJiu");
        auto* group = child<TDBComboBox>("EMP_INFO_emp_titlegroupcode_COMBO");
        group->setCurrentIndex(group->findText(QStringLiteral("管理员")));
        click("Button_Save");
        QCOMPARE(lastMessage(), QStringLiteral("请输入新用户的密码。"));
        // The refused save keeps the typed code in the editor.
        QCOMPARE(child<TDBEdit>("EMP_INFO_emp_code")->text(), QStringLiteral("zhou"));

        // Cancel keeps the form open; the No answer below closes it and discards the new row.
        Messages::SetNextAnswer(Messages::TAnswer::Cancel);
        FForm->reject();
        QCOMPARE(lastMessage(), QStringLiteral("数据没有保存。要保存吗？"));
        QVERIFY(FForm->isVisible());
        Messages::SetNextAnswer(Messages::TAnswer::No);
        FForm->reject();
        QVERIFY(!FForm->isVisible());
        QCOMPARE(scalar("select count(*) from emp_info where emp_code='zhou'"), QStringLiteral("0"));
    }

    // Enter moves to the next field; F3 on a drop-down tells its list number; a move
    // saves the pending edit first; a title click sorts the rows.
    void keysAndMoves_data() { TestDb::AddEngineRows(); }
    void keysAndMoves()
    {
        // A second user whose code sorts before manager, so the sorting checks below have a
        // visible effect.
        QVERIFY(FSession->Exec("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, "
                               "leadcus_code) values ('aaa', 'Aaa', '0.001', 1, '002')"));
        open();
        TDataSet* ds = FForm->Editor()->DataSet();
        QVERIFY(ds->Locate("emp_code", "manager"));
        auto* tel = child<TDBEdit>("EMP_INFO_emp_tel");
        tel->setFocus();
        QTest::keyClicks(tel, "010-5");
        QTest::keyClick(tel, Qt::Key_Return);
        QVERIFY(QApplication::focusWidget() != tel);
        auto* group = child<TDBComboBox>("EMP_INFO_emp_titlegroupcode_COMBO");
        QTest::keyClick(group, Qt::Key_F3);
        QCOMPARE(lastMessage(), QStringLiteral("下拉列表编号：-5"));

        const int before = ds->RecNo();
        // With two rows the current record is 0 or 1, so this moves to whichever neighbour exists.
        click(before == 0 ? "Button_Next" : "Button_Prior");
        QVERIFY(ds->RecNo() != before);
        // The move saved the telephone number typed into the manager row beforehand.
        QCOMPARE(scalar("select emp_tel from emp_info where emp_code='manager'"), QStringLiteral("010-5"));

        auto* grid = child<TListGrid>("DBGrid1");
        auto* model = qobject_cast<TDataSetModel*>(grid->model());
        const int codeColumn = model->FieldColumn("emp_code");
        QVERIFY(codeColumn >= 0);
        // The first title click puts aaa first; the second click reverses the order and puts
        // manager first.
        grid->horizontalHeader()->sectionClicked(codeColumn);
        QCOMPARE(ds->AsString("emp_code").isEmpty(), false);
        QCOMPARE(TDataSet::FormatValue(ds->Value(0, ds->FieldIndex("emp_code"))), QStringLiteral("aaa"));
        grid->horizontalHeader()->sectionClicked(codeColumn);
        QCOMPARE(TDataSet::FormatValue(ds->Value(0, ds->FieldIndex("emp_code"))), QStringLiteral("manager"));
    }

    // "定义" (administrators, when the program set the field definition window) opens
    // it on the table; OK rebuilds the form.
    void defineFields_data() { TestDb::AddEngineRows(); }
    void defineFields()
    {
        QStringList asked;
        // Records the table it was asked about; returning true counts as OK, which makes the form
        // rebuild.
        TForm_InfoEdit::DefineFieldsHandler = [&asked](TQData*, const QString& table, QWidget*) {
            asked << table;
            return true;
        };
        open();
        click("Button_Define");
        QCOMPARE(asked, QStringList{"emp_info"});
        // After the rebuild the generated editors exist again, and the data still has its single
        // row.
        QVERIFY(child<TDBEdit>("EMP_INFO_emp_code"));
        QCOMPARE(FForm->Editor()->DataSet()->RecordCount(), 1);
    }
};

QTEST_MAIN(TestFormInfoEdit)
#include "tst_form_infoedit.moc"
