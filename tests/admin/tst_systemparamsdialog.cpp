/*
 * Drives TForm_SystemParams through its named child widgets. Opening shows the stored values; OK
 * writes the INI file, t_parameter and t_option; Cancel writes nothing; the visible pages depend
 * on rights and engine; and bad scheme input keeps the dialog open. init builds a fresh session,
 * seeds t_parameter and the PointScheme option, then creates and shows the form, and cleanup
 * destroys the form before the session it is built on. Messages::TTestScope is opened before each
 * accept so that the messages shown can be read back through Messages::Shown.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "admin/SystemParamsDialog.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"
#include "core/Paths.h"
#include "core/SqlText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

// The system parameters window on a session of the manager, with two duplicate check
// entries and the prize point scheme.
class TestSystemParamsDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb::TSession> FSession;
    // Reset in cleanup before FSession, because the form is built on FSession->Data.
    std::unique_ptr<TForm_SystemParams> FForm;

    // Finds a child widget by object name, warns with that name when none exists, and then returns
    // null, so the log names any widget the form lacks.
    template <class T>
    T* child(const QString& name)
    {
        T* w = FForm->findChild<T*>(name);
        if (!w)
            qWarning("no %s", qPrintable(name));
        return w;
    }
    QString scalar(const QString& sql) { return FSession->Scalar(sql).toString(); }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void init()
    {
        QFile::remove(Paths::IniFile());
        FSession = std::make_unique<TestDb::TSession>();
        QVERIFY2(FSession->Open(TestDb::CurrentEngine()), qPrintable(FSession->Error));
        // Seeds two duplicate-check entries without a trailing comma, plus five scheme parameters
        // separated by CR.
        QVERIFY(FSession->Exec("update t_parameter set CheckRepeated='t_familymember=0,cm_name=1', "
                               "MemberScoreSet='MemMoneyOnce=500\rExpdPerScore=10\rMoneyPerScoreA=3\r"
                               "MoneyPerScoreB=2\rMoneyPerScoreC=1'"));
        QVERIFY(FSession->Data.SetOption(Options::PointScheme, "prize"));
        // The form is built after the seeding so it opens with these values, and it is shown so
        // that visibility and page changes behave as they do for a user.
        FForm = std::make_unique<TForm_SystemParams>(&FSession->Data);
        FForm->show();
    }
    void cleanup()
    {
        FForm.reset();
        FSession.reset();
    }

    // Opening shows the stored values; OK writes the changes to the INI file, t_parameter
    // and t_option and reloads the settings.
    void loadChangeOk_data() { TestDb::AddEngineRows(); }
    void loadChangeOk()
    {
        // Each check box is named after an entry of CheckRepeated: "=0" opens unchecked and "=1"
        // opens checked.
        auto* family = child<QCheckBox>("t_familymember");
        auto* name = child<QCheckBox>("cm_name");
        QVERIFY(family && name);
        QVERIFY(!family->isChecked());
        QVERIFY(name->isChecked());
        // The caption is built from the display name of field cm_name in table cm.
        QCOMPARE(name->text(), "保存时针对" + FSession->Data.FieldDisplayName("cm", "cm_name") + "查重");
        QCOMPARE(child<QLineEdit>("ed_MemMoneyOnce1")->text(), QStringLiteral("500"));

        family->setChecked(true);
        child<QCheckBox>("CheckBox_DisplaySum")->setChecked(false);
        child<QSpinBox>("SpinEdit_RowCount")->setValue(2500);
        child<QLineEdit>("Edit_City")->setText("杭州");
        child<QLineEdit>("ed_ExpdPerScore")->setText("7");
        auto* post = child<QComboBox>("Option_PostCodeRule");
        // Selects the item whose data is "1", the value that turns PostCodeRule on.
        post->setCurrentIndex(post->findData("1"));
        Messages::TTestScope scope;
        FForm->accept();
        QCOMPARE(FForm->result(), int(QDialog::Accepted));

        const TIniFile ini(Paths::IniFile());
        // The read passes a default of true, so getting false proves the value was written.
        QCOMPARE(ini.ReadBool("WINDOWS", "DisplaySum", true), false);
        QCOMPARE(ini.ReadInteger("SETUP", "ROWCOUNT", 0), 2500);
        QCOMPARE(FSession->Data.Settings.RowCount, 2500);
        QCOMPARE(FSession->Data.Settings.City, QStringLiteral("杭州"));
        // Written back with a comma after each entry, and with family now set to 1.
        QCOMPARE(scalar("select CheckRepeated from t_parameter"), QStringLiteral("t_familymember=1,cm_name=1,"));
        QCOMPARE(FSession->Data.ScoreParams.ExpdPerScore, 7);
        // MemMoneyOnce was not edited and keeps its stored 500 after the reload.
        QCOMPARE(FSession->Data.ScoreParams.MemMoneyOnce, 500);
        QVERIFY(FSession->Data.OptionOn(Options::PostCodeRule));
    }

    // Scheme parameters left as read are not written, even when some are missing (-1).
    void unchangedSchemeKept_data() { TestDb::AddEngineRows(); }
    void unchangedSchemeKept()
    {
        // Only MemMoneyOnce stays stored, so the other scheme fields open as -1.
        QVERIFY(FSession->Exec("update t_parameter set MemberScoreSet='MemMoneyOnce=500'"));
        // A second form replaces the one from init, which had read the full parameter set.
        FForm = std::make_unique<TForm_SystemParams>(&FSession->Data);
        QCOMPARE(FForm->findChild<QLineEdit*>("ed_ExpdPerScore")->text(), QStringLiteral("-1"));
        child<QLineEdit>("Edit_Zone")->setText("0571");
        Messages::TTestScope scope;
        FForm->accept();
        QCOMPARE(FForm->result(), int(QDialog::Accepted));
        // The -1 fields are neither written nor refused by the above-zero rule, because nobody
        // edited them; the Zone change is still saved.
        QCOMPARE(scalar("select MemberScoreSet from t_parameter"), QStringLiteral("MemMoneyOnce=500"));
        QCOMPARE(FSession->Data.Settings.Zone, QStringLiteral("0571"));
    }

    // Where the database computes points and no scheme page applies, the database's own
    // parameters get a row each by type; OK writes them as name=type:value lines. The
    // embedded file has no database routine, so there the page is never shown.
    void databaseParamsPage_data() { TestDb::AddEngineRows(); }
    void databaseParamsPage()
    {
        // An empty scheme with DatabaseComputesPoints on selects the database parameters page.
        QVERIFY(FSession->Data.SetOption(Options::PointScheme, ""));
        QVERIFY(FSession->Data.SetOption(Options::DatabaseComputesPoints, "1"));
        // On the server engine, the function p_getmemberscoreparam supplies five rows of name,
        // type and value; the embedded file gets no such function.
        if (!FSession->Data.FileMode())
            QVERIFY(FSession->Exec(
                "create or replace function p_getmemberscoreparam() "
                "returns table (paramname varchar, paramtype varchar, paramvalue varchar) language sql as $$ "
                "values ('启用'::varchar, 'Bit'::varchar, '-1'::varchar), ('起始日', 'date', '2026-03-01'), "
                "('比例', 'numeric', 'x'), ('名称', 'string', 'a,b'), ('金额', 'money', '7') $$"));
        // Built after the function exists, since the page and its rows are already checked right
        // after construction.
        FForm = std::make_unique<TForm_SystemParams>(&FSession->Data);
        if (FSession->Data.FileMode()) {
            QVERIFY(!FForm->findChild<QWidget*>("Page_DatabaseParams"));
            return;
        }
        QVERIFY(FForm->findChild<QWidget*>("Page_DatabaseParams"));
        // Controls are named by row index. Row 0 is the Bit row, and its "-1" opens checked.
        auto* bit = child<QCheckBox>("CONTROL_MEMBERSCORE_0");
        QVERIFY(bit && bit->isChecked());
        // The money row gets a hidden line edit whose buddy label shows the type. Its value still
        // goes into the written text.
        auto* money = child<QLineEdit>("CONTROL_MEMBERSCORE_4");
        QVERIFY(money && money->isHidden());
        const QList<QLabel*> labels = FForm->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [money](QLabel* l) { return l->buddy() == money && l->text() == "money"; }));
        bit->setChecked(false);
        child<QLineEdit>("CONTROL_MEMBERSCORE_3")->setText("c'd");
        Messages::TTestScope scope;
        FForm->accept();
        QCOMPARE(FForm->result(), int(QDialog::Accepted));
        // The lines keep the function's order and end in CR LF. The unchecked bit becomes 0, the
        // non-numeric "x" becomes 0, the string keeps its quote and the money value stays 7.
        QCOMPARE(scalar("select MemberScoreSet from t_parameter"),
                 QStringLiteral("启用=Bit:0\r\n起始日=date:2026-03-01\r\n比例=numeric:0\r\n名称=string:c'd\r\n"
                                "金额=money:7\r\n"));
    }

    // Somebody without SYS.OTHER.ADM sees only the per-machine page.
    void clerkSeesDisplayPageOnly_data() { TestDb::AddEngineRows(); }
    void clerkSeesDisplayPageOnly()
    {
        // The form is reset first because it points into the session that is replaced next.
        FForm.reset();
        FSession = std::make_unique<TestDb::TSession>();
        QVERIFY2(FSession->Connect(TestDb::CurrentEngine()), qPrintable(FSession->Error));
        // Group 50 holds SYS.QUE.CM only, without SYS.OTHER.ADM.
        QVERIFY2(FSession->Exec("insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) "
                                "values (50, '业务员', '0.001')"),
                 qPrintable(FSession->Error));
        QVERIFY(FSession->Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (50, 'SYS.QUE.CM')"));
        // The password is hashed with 1000 iterations and quoted into the insert text.
        QVERIFY(FSession->Exec("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd) "
                               "values ('clerk', '业务员甲', '0.001', 50, " + SqlText::Quoted(PasswordHash::Make("pw", 1000)) + ")"));
        QVERIFY2(FSession->LogIn("clerk", "pw"), qPrintable(FSession->Error));
        FForm = std::make_unique<TForm_SystemParams>(&FSession->Data);
        auto* pages = child<QTabWidget>("PageControl");
        QCOMPARE(pages->count(), 1);
        QCOMPARE(pages->tabText(0), QStringLiteral("显示设置"));
        Messages::TTestScope scope;
        FForm->accept();
        QCOMPARE(FForm->result(), int(QDialog::Accepted));
        // Even the clerk's OK writes the per-machine INI file.
        QVERIFY(QFile::exists(Paths::IniFile()));
    }

    // Cancel writes nothing.
    void cancelWritesNothing_data() { TestDb::AddEngineRows(); }
    void cancelWritesNothing()
    {
        child<QCheckBox>("cm_name")->setChecked(false);
        child<QLineEdit>("Edit_City")->setText("杭州");
        FForm->reject();
        // No INI file exists, because init removed it and reject wrote none.
        QVERIFY(!QFile::exists(Paths::IniFile()));
        // Still the seeded text with no trailing comma, so t_parameter was not rewritten.
        QCOMPARE(scalar("select CheckRepeated from t_parameter"), QStringLiteral("t_familymember=0,cm_name=1"));
    }

    // The caption line tells which pages hold per-machine options.
    void captionLine_data() { TestDb::AddEngineRows(); }
    void captionLine()
    {
        auto* pages = child<QTabWidget>("PageControl");
        auto* line = child<QLabel>("Label_Caption");
        // The manager sees four pages. Page 0 holds per-machine options, and the caption says so.
        QCOMPARE(pages->count(), 4);
        QCOMPARE(line->text(), QStringLiteral("以上参数设置仅对本台计算机有效。"));
        // Pages 1 and 2 hold options for every client, and so does page 3, the install options.
        for (int i : {1, 2}) {
            pages->setCurrentIndex(i);
            QCOMPARE(line->text(), QStringLiteral("以上参数设置对所有客户机有效。"));
        }
        pages->setCurrentIndex(3);
        QCOMPARE(pages->tabText(3), QStringLiteral("安装选项"));
        QCOMPARE(line->text(), QStringLiteral("以上参数设置对所有客户机有效。"));
        // Returning to page 0 restores the first caption, so the line follows the current page in
        // both directions.
        pages->setCurrentIndex(0);
        QCOMPARE(line->text(), QStringLiteral("以上参数设置仅对本台计算机有效。"));
    }

    // A scheme value that is not an integer above 0 keeps the dialog open and writes nothing.
    void badSchemeValue_data()
    {
        // The engine column lists only sqlite, so these rows run on the embedded file alone.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("text");
        // Zero, text and a negative number each fail the rule of an integer above zero.
        QTest::newRow("zero") << "sqlite" << "0";
        QTest::newRow("text") << "sqlite" << "abc";
        QTest::newRow("negative") << "sqlite" << "-3";
    }
    void badSchemeValue()
    {
        QFETCH(QString, text);
        child<QLineEdit>("ed_MoneyPerScoreA")->setText(text);
        // A valid per-machine change rides along to show that the refusal also stops the INI
        // write.
        child<QLineEdit>("Edit_City")->setText("杭州");
        Messages::TTestScope scope;
        FForm->accept();
        // The form is still visible, so accept did not close it.
        QVERIFY(FForm->isVisible());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("必须填写大于0的整数。"));
        QVERIFY(!QFile::exists(Paths::IniFile()));
        QVERIFY(scalar("select MemberScoreSet from t_parameter").contains("MoneyPerScoreA=3"));
    }
};

QTEST_MAIN(TestSystemParamsDialog)
#include "tst_systemparamsdialog.moc"
