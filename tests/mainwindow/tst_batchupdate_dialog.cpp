/*
 * Tests the batch update dialog on each installed database engine, using a real TQData and
 * TRecordOperations. The first test builds a two-row customer list with captions from TTableInfos.
 * It then checks in turn: the field box and default option, how the content controls follow the
 * chosen option, the missing-field message, and a confirmed prefix update that changes only the
 * selected row. The second test checks that the options offered follow the user's rights.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "mainwindow/BatchUpdateDialog.h"
#include "mainwindow/RecordOperations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

class TestBatchUpdateDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // AddEngineRows adds one data row per engine; CurrentEngine() returns the engine of the
    // running row.
    void prefixOnSelectedNames_data() { TestDb::AddEngineRows(); }
    void prefixOnSelectedNames()
    {
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        d.LoginName = QStringLiteral("manager");
        // Modify and delete rights on cm, so both updating and deleting are offered.
        d.SetRights({QStringLiteral("SYS.MOD.CM"), QStringLiteral("SYS.DEL.CM")});
        // The table infos supply the field captions and FSelectFields that the dialog and the
        // query below use.
        TTableInfos infos(&d);
        infos.SetTables({QStringLiteral("cm")});
        d.SetTableInfos(&infos);
        QVERIFY(d.Exec("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '0010701010001', '张三')"));
        QVERIFY(d.Exec("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '0010701010002', '李四')"));
        TDataSet list(d.adocMain());
        // Ordering by id puts the second inserted customer (李四) at row index 1.
        QVERIFY(d.Open("select " + infos.GetTableInfo("cm")->FSelectFields + " from cm order by cm.id", &list));
        // Makes the list updatable on table cm, keyed by id.
        list.SetUpdateTable("cm", {"id"}, "id");

        TRecordOperations ops(&d);
        bool refreshed = false;
        TBatchUpdateRequest base;
        base.List = &list;
        base.Table = QStringLiteral("cm");
        base.TableDisplayName = QStringLiteral("客户资料");
        // Selects only row index 1, the 李四 record, so the update must leave 张三 unchanged.
        base.SelectedRows = TRecordOperations::BookmarksOfRows(list, {1});
        // Records that the dialog called back after the update, checked after execution.
        base.AfterUpdate = [&] { refreshed = true; };
        TBatchUpdateDialog dialog(&ops, base);
        dialog.show();
        // Waits until the window is exposed, so the clicks and key presses below reach the
        // widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("批量更新"));

        // the fields by caption, none chosen yet; delete is the first option allowed
        QComboBox* field = dialog.FieldBox();
        QCOMPARE(field->currentIndex(), -1);
        const int name = field->findText(QStringLiteral("姓名"));
        QVERIFY(name >= 0);
        // 客户编号 is not among the offered captions, so findText returns -1.
        QCOMPARE(field->findText(QStringLiteral("客户编号")), -1);
        // Delete is the starting option here because the rights include SYS.DEL.CM.
        QCOMPARE(dialog.Option(), TBatchOption::DeleteRecords);
        auto* content = dialog.findChild<QGroupBox*>(QStringLiteral("GroupBox_Content"));
        // The content group stays disabled while delete is chosen.
        QVERIFY(!content->isEnabled());

        // "替换内容" replaces a part by default and offers the old text
        dialog.OptionButton(TBatchOption::ReplaceContent)->click();
        QVERIFY(content->isEnabled());
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("Radio_Part"))->isChecked());
        QVERIFY(dialog.findChild<QLineEdit*>(QStringLiteral("Edit_Old"))->isEnabled());
        QVERIFY(dialog.findChild<QCheckBox*>(QStringLiteral("CheckBox_Case"))->isEnabled());

        // "增加前缀": the new text is captioned "前缀"; old text and case are off
        dialog.OptionButton(TBatchOption::AddPrefix)->click();
        QVERIFY(!dialog.findChild<QLineEdit*>(QStringLiteral("Edit_Old"))->isEnabled());
        QVERIFY(!dialog.findChild<QCheckBox*>(QStringLiteral("CheckBox_Case"))->isEnabled());
        bool prefixCaption = false;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            prefixCaption = prefixCaption || l->text() == QStringLiteral("前缀");
        QVERIFY(prefixCaption);

        // Messages are captured from here on, covering the two Execute clicks.
        const Messages::TTestScope scope;
        // no field yet
        QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请选择要处理的字段。"));
        // The missing-field message leaves the dialog open.
        QVERIFY(dialog.isVisible());

        field->setCurrentIndex(name);
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("Edit_New")), QStringLiteral("VIP"));
        // Answers the confirmation question with Yes, so the update goes ahead.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("成功更新1条数据。"));
        QVERIFY(refreshed);
        // Only the selected row gets the prefix: VIP plus 李四 gives VIP李四.
        QCOMPARE(d.OpenScalar("select cm_name from cm where cm_id='0010701010002'").toString(), QStringLiteral("VIP李四"));
        QCOMPARE(d.OpenScalar("select cm_name from cm where cm_id='0010701010001'").toString(), QStringLiteral("张三"));
        QCOMPARE(dialog.Result().Count, 1);
    }

    void optionsFollowRights_data() { TestDb::AddEngineRows(); }
    void optionsFollowRights()
    {
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        // Modify right only, without delete.
        d.SetRights({QStringLiteral("SYS.MOD.CM")});
        TDataSet list(d.adocMain());
        QVERIFY(d.Open("select * from cm", &list));
        TRecordOperations ops(&d);
        TBatchUpdateRequest base;
        base.List = &list;
        base.Table = QStringLiteral("cm");
        TBatchUpdateDialog dialog(&ops, base);
        // Without the delete right the delete option is disabled, and SetContent becomes the
        // starting option.
        QVERIFY(!dialog.OptionButton(TBatchOption::DeleteRecords)->isEnabled());
        QVERIFY(dialog.OptionButton(TBatchOption::AddSuffix)->isEnabled());
        QCOMPARE(dialog.Option(), TBatchOption::SetContent);
        // Rights are cleared and a second dialog is built; with no rights at all its option is
        // None.
        d.SetRights({});
        TBatchUpdateDialog none(&ops, base);
        QCOMPARE(none.Option(), TBatchOption::None);
        const Messages::TTestScope scope;
        // Execute with no field still reports the missing field first.
        none.Execute();
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请选择要处理的字段。"));
    }
};

QTEST_MAIN(TestBatchUpdateDialog)
#include "tst_batchupdate_dialog.moc"
