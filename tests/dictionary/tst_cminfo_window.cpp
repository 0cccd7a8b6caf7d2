#include "TestDb.h"
#include "controls/DBEdit.h"
#include "controls/DBMemo.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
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
#include <QTabWidget>
#include <QTest>

#include <memory>

using SqlText::Quoted;

namespace {

const QString kArea = QStringLiteral("0.001");
const QString kCustomer = QStringLiteral("0010701010001");

}  // namespace

class TestCMInfoWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;
    std::unique_ptr<TSchemaUpkeep> FUpkeep;
    std::unique_ptr<TDataSet> FList;
    std::unique_ptr<TForm_CMInfo> FWindow;

    qint64 count(const QString& sql) { return FData->OpenScalar(sql).toLongLong(); }

    template <class T>
    T* control(const QString& name)
    {
        return qobject_cast<T*>(TFormBuilder::FindControl(FWindow.get(), name));
    }

    // Typed key by key, Chinese included (QTest::keyClicks takes ASCII only).
    static void keys(QWidget* target, const QString& text)
    {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
    }

    void type(QLineEdit* edit, const QString& text)
    {
        QVERIFY(edit);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        keys(edit, text);
    }

    void click(const char* button)
    {
        QPushButton* b = FWindow->Button(QLatin1String(button));
        QVERIFY(b);
        QVERIFY(b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
    }

    int page(const char* table) { return FWindow->Presenter()->IndexOfPage(QLatin1String(table)); }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void init()
    {
        QFETCH(QString, engine);
        FData = std::make_unique<TQData>();
        QVERIFY(FData->Connect(TestDb::InstalledDatabase(engine)));
        FData->LoginName = QStringLiteral("manager");
        TDataSet rights(FData->adocMain());
        QVERIFY(FData->Open(QStringLiteral("select rights_code from rights_info"), &rights));
        QStringList codes;
        for (int r = 0; r < rights.RecordCount(); ++r)
            codes << rights.Value(r, 0).toString();
        FData->SetRights(codes);
        FUpkeep = std::make_unique<TSchemaUpkeep>(FData.get());
        QVERIFY(FUpkeep->BuildTableList());
        QVERIFY(FData->Exec("insert into cm (cm_areaname, cm_id, cm_name, cm_tel) values (" + Quoted(kArea) + ","
                            + Quoted(kCustomer) + ", '张三', '13800000001')"));
        QVERIFY(FData->Exec("insert into itemset (item_name, item_price, item_score) values ('人参', 100, 2)"));
        FList = std::make_unique<TDataSet>(FData->adocMain());
        FList->SetSQL(QStringLiteral("select * from cm order by id"));
        FList->SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
        QVERIFY(FList->Open());
        FWindow = std::make_unique<TForm_CMInfo>(FData.get());
        FWindow->Open(FList.get(), QStringLiteral("cm"), kArea, false);
        FWindow->show();
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void cleanup()
    {
        Messages::SetNextAnswer(Messages::TAnswer::No);  // closing drops what is left
        FWindow.reset();
        FList.reset();
        FUpkeep.reset();
        FData.reset();
    }

    void customerWithRecords_data() { TestDb::AddEngineRows(); }
    void customerWithRecords()
    {
        Messages::TTestScope scope;
        QCOMPARE(FWindow->windowTitle(), QStringLiteral("星岚科技 - 张三 "));
        QCOMPARE(FWindow->Pages()->tabText(0), QStringLiteral("客户资料"));
        auto* name = control<QLineEdit>(QStringLiteral("CM_cm_name"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("张三"));
        QVERIFY(FWindow->Button(QStringLiteral("Button_Add"))->isVisible());
        QVERIFY(!FWindow->Button(QStringLiteral("Button_Print"))->isVisible());  // no print form given
        QVERIFY(!FWindow->Button(QStringLiteral("Button_First"))->isEnabled());

        // A purchase line: choosing the product fills price and points.
        FWindow->Pages()->setCurrentIndex(page("gm"));
        QCOMPARE(FWindow->CurrentPage(), page("gm"));
        click("Button_Add");
        auto* product = control<QComboBox>(QStringLiteral("GM_fboug1_COMBO"));
        QVERIFY(product);
        product->setFocus();
        keys(product->lineEdit(), QStringLiteral("人参"));
        QCOMPARE(control<QLineEdit>(QStringLiteral("GM_fprice"))->text(), QStringLiteral("100"));
        QCOMPARE(control<QLineEdit>(QStringLiteral("GM_fscore"))->text(), QStringLiteral("2"));
        type(control<QLineEdit>(QStringLiteral("GM_fqty")), QStringLiteral("3"));
        click("Button_Save");
        QCOMPARE(count("select count(*) from gm"), 1);
        QCOMPARE(count("select fqty from gm"), 3);
        QCOMPARE(count("select fgetmoney from gm"), 300);
        QCOMPARE(count("select fscore from gm"), 6);
        TListGrid* grid = FWindow->Grid(page("gm"));
        QCOMPARE(grid->model()->rowCount(), 1);
        QVERIFY(grid->Footer()->isVisible());
        QCOMPARE(grid->Footer()->Caption(), QStringLiteral("小计:1条记录"));

        // A follow-up.
        FWindow->Pages()->setCurrentIndex(page("follow"));
        click("Button_Add");
        auto* memo = control<TDBMemo>(QStringLiteral("FOLLOW_fmemo"));
        QVERIFY(memo);
        memo->setFocus();
        keys(memo, QStringLiteral("电话回访，很满意"));
        click("Button_Save");
        QCOMPARE(count("select count(*) from follow where fmemo='电话回访，很满意' and fcm_id=" + Quoted(kCustomer)), 1);

        // A family member.
        FWindow->Pages()->setCurrentIndex(page("t_familymember"));
        click("Button_Add");
        type(control<QLineEdit>(QStringLiteral("T_FAMILYMEMBER_fname")), QStringLiteral("张小三"));
        click("Button_Save");
        QCOMPARE(count("select count(*) from t_familymember where fname='张小三'"), 1);

        // Editing the customer writes the history.
        FWindow->Pages()->setCurrentIndex(0);
        type(control<QLineEdit>(QStringLiteral("CM_cm_tel")), QStringLiteral("13911112222"));
        click("Button_Save");
        QCOMPARE(FData->OpenScalar("select cm_tel from cm where cm_id=" + Quoted(kCustomer)).toString(),
                 QStringLiteral("13911112222"));
        QCOMPARE(count("select count(*) from modinfo"), 1);
        QCOMPARE(FList->AsString(QStringLiteral("cm_tel")), QStringLiteral("13911112222"));  // the list follows
    }

    void refusedSaveKeepsTyping_data() { TestDb::AddEngineRows(); }
    void refusedSaveKeepsTyping()
    {
        Messages::TTestScope scope;
        type(control<QLineEdit>(QStringLiteral("CM_cm_name")), QString());
        type(control<QLineEdit>(QStringLiteral("CM_cm_tel")), QStringLiteral("555"));
        click("Button_Save");
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("[姓名] 不能为空。"));
        QCOMPARE(control<QLineEdit>(QStringLiteral("CM_cm_tel"))->text(), QStringLiteral("555"));
        QCOMPARE(FWindow->Presenter()->PageDataSet(0)->State(), TDataSet::dsEdit);
        QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(QStringLiteral("CM_cm_name")));

        // Closing asks; Cancel keeps the window with the edit.
        Messages::SetNextAnswer(Messages::TAnswer::Cancel);
        FWindow->close();
        QVERIFY(FWindow->isVisible());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("是否保存修改过的数据？"));
        QCOMPARE(FWindow->Presenter()->PageDataSet(0)->State(), TDataSet::dsEdit);
    }

    void enterMovesOn_data() { TestDb::AddEngineRows(); }
    void enterMovesOn()
    {
        FData->Settings.AutoPopup = false;
        auto* name = control<QLineEdit>(QStringLiteral("CM_cm_name"));
        name->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), name);
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(QApplication::focusWidget() != name);
        QWidget* next = QApplication::focusWidget();
        QTest::keyClick(next, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), name);
    }
};

QTEST_MAIN(TestCMInfoWindow)
#include "tst_cminfo_window.moc"
