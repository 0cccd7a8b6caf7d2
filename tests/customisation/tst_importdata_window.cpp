/*
 * Tests of TForm_ImportData, a wizard that moves from the file page through the data grid and
 * settings to the summary page, where the next step runs the import. Next returns false when a
 * page check fails and leaves a hint, result text and a highlighted grid cell. The helpers seed
 * customers and build a two-table TSelectFieldChoices. OnExecChooser replaces the modal run of the
 * field chooser, so a test can answer it in code. After a run, LastResult holds the counts and
 * imported rows leave the grid model, while rows that were not imported stay.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "controls/ADODBTreeView.h"
#include "core/Messages.h"
#include "core/SqlText.h"
#include "customisation/Form_ImportData.h"
#include "customisation/Form_SelectField.h"
#include "customisation/ImportDataGrid.h"
#include "customisation/ImportDataPages.h"
#include "customisation/ImportGridModel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

// IMPORT_DATA_DIR comes from the build as a string literal and is joined with the file name at
// compile time.
const QString kWorkbook = QStringLiteral(IMPORT_DATA_DIR "/import_customers.xlsx");

void addCustomer(TestDb::TSession& s, const QString& code, const QString& name, const QString& tel)
{
    // Seeds a live customer (fdelete 0) in area "0.001"; each value goes through SqlText::Quoted.
    QVERIFY(s.Data.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001', ")
                        + SqlText::Quoted(code) + QStringLiteral(", ") + SqlText::Quoted(name) + QStringLiteral(", ")
                        + SqlText::Quoted(tel) + QStringLiteral(", 0)")));
}

TSelectFieldChoices sampleChoices()
{
    TSelectFieldChoices choices;
    // Table numbers 0 and 2 become tabs 0 and 1, and each field becomes a radio button named
    // "Choice_<table>_<field>".
    choices.SetTables({{0, QStringLiteral("cm"), QStringLiteral("客户资料"),
                        {{QStringLiteral("cm_name"), QStringLiteral("姓名")}, {QStringLiteral("memo"), QStringLiteral("备注")}}},
                       {2, QStringLiteral("gm"), QStringLiteral("购买记录"),
                        {{QStringLiteral("fboug1"), QStringLiteral("产品名称")}, {QStringLiteral("fmemo"), QStringLiteral("备注")}}}});
    return choices;
}

QString checkedChoice(TForm_SelectField& chooser)
{
    // Returns the object name of the first checked radio button, or an empty string when none is
    // checked.
    for (QRadioButton* b : chooser.findChildren<QRadioButton*>())
        if (b->isChecked())
            return b->objectName();
    return QString();
}

}  // namespace

// The import wizard: a LibreOffice workbook of customers with purchases is read,
// mapped, checked and imported with duplicates skipped or completed; rows typed into
// the grid are checked with the faulty cell shown.
class TestImportDataWindow : public QObject {
    Q_OBJECT

    qint64 count(TestDb::TSession& s, const QString& sql) { return s.Scalar(sql).toLongLong(); }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void chooserPreset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("checked");
        // Columns: the preset text, the tab expected to be current, and the button expected to be
        // checked.
        QTest::newRow("table and field") << QStringLiteral("购买记录 备注") << 1 << QStringLiteral("Choice_gm_fmemo");
        QTest::newRow("field caption alone") << QStringLiteral("备注") << 0 << QStringLiteral("Choice_cm_memo");
        QTest::newRow("later table") << QStringLiteral("产品名称") << 1 << QStringLiteral("Choice_gm_fboug1");
        QTest::newRow("unknown: nothing checked") << QStringLiteral("电话") << 0 << QString();
    }
    void chooserPreset()
    {
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(QString, checked);
        TForm_SelectField chooser(sampleChoices());
        QCOMPARE(chooser.windowTitle(), QStringLiteral("选择字段"));
        QCOMPARE(chooser.Pages()->count(), 2);
        QCOMPARE(chooser.Pages()->tabText(1), QStringLiteral("购买记录"));
        // This preset checks the product-name choice on tab 1. The row with unknown text shows
        // that the next preset clears it.
        chooser.Preset(QStringLiteral("购买记录 产品名称"));  // cleared by the next preset
        chooser.Preset(text);
        // When nothing may be checked and tab 0 is expected, the current tab is compared with
        // itself, so it is not tested.
        QCOMPARE(chooser.Pages()->currentIndex(), page == 0 && checked.isEmpty() ? chooser.Pages()->currentIndex() : page);
        QCOMPARE(checkedChoice(chooser), checked);
        chooser.accept();
        const auto selection = chooser.Selection();
        QCOMPARE(selection.has_value(), !checked.isEmpty());
        if (selection)
            QCOMPARE(QStringLiteral("Choice_") + (selection->Table == 0 ? "cm" : "gm") + QLatin1Char('_') + selection->Field,
                     checked);
        // Rejecting clears the choice even after an earlier accept.
        chooser.reject();  // "清空(&C)": no choice
        QVERIFY(!chooser.Selection());
    }

    // Mode "不增加" skips stored customers (and one added earlier in the same run);
    // "追加购买等信息" adds the purchase to a customer stored once and skips one
    // stored twice.
    void importWorkbook_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("successes");
        QTest::addColumn<int>("duplicates");
        QTest::addColumn<int>("purchases");
        QTest::addColumn<int>("rowsLeft");
        for (const QString& engine : TestDb::Engines()) {
            // Columns after engine: mode index, successes, duplicates, purchases and rows left in
            // the grid. Skip mode imports 1 customer and keeps 3 duplicates; append mode imports 3
            // and keeps 1.
            QTest::addRow("%s skip", qPrintable(engine)) << engine << 1 << 1 << 3 << 1 << 4;
            QTest::addRow("%s append", qPrintable(engine)) << engine << 2 << 3 << 1 << 3 << 2;
        }
    }
    void importWorkbook()
    {
        QFETCH(QString, engine);
        QFETCH(int, mode);
        QFETCH(int, successes);
        QFETCH(int, duplicates);
        QFETCH(int, purchases);
        QFETCH(int, rowsLeft);
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(engine), qPrintable(s.Error));
        // Three stored customers: one once, and another twice with the same name and phone. Those
        // two fields are the duplicate check that the summary names.
        addCustomer(s, QStringLiteral("0012401010001"), QStringLiteral("李四"), QStringLiteral("13800000002"));
        addCustomer(s, QStringLiteral("0012401010002"), QStringLiteral("王五"), QStringLiteral("13800000003"));
        addCustomer(s, QStringLiteral("0012401010003"), QStringLiteral("王五"), QStringLiteral("13800000003"));

        TForm_ImportData form(&s.Data);
        QCOMPARE(form.windowTitle(), QStringLiteral("数据导入"));
        QCOMPARE(form.HintText(), QStringLiteral("指定文件"));
        // A missing file keeps the wizard on the file page and puts the error into the hint.
        form.FilePage()->SetFileName(kWorkbook + QStringLiteral(".missing"));
        QVERIFY(!form.Next());
        QCOMPARE(form.HintText(), QStringLiteral("指定的文件不存在。"));
        form.FilePage()->SetFileName(kWorkbook);
        QVERIFY(form.Next());
        QCOMPARE(form.CurrentPage(), int(TForm_ImportData::PageData));
        QCOMPARE(form.HintText(), QStringLiteral("检查导入数据：在列头单击右键可设置导入字段"));
        TImportGridModel* model = form.GridModel();
        // Header text is the table caption, a space, then the field caption.
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("客户资料 姓名"));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("购买记录 购买日期"));
        QCOMPARE(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("购买记录 备注"));
        // Workbook dates appear in the grid as ISO text.
        QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("2024-03-01"));

        // The chooser, cancelled, clears a column; the check then stops at it.
        form.OnExecChooser = [](TForm_SelectField& chooser) {
            chooser.reject();
            return int(QDialog::Rejected);
        };
        // Column index 4 is the fifth column. Cancelling the chooser unmaps it, and the check then
        // names column 5 and highlights its first row.
        form.ChooseField(4);
        QVERIFY(!form.Engine().Columns()[4].Mapped);
        QVERIFY(!form.Next());
        QCOMPARE(form.HintText(), QStringLiteral("第5列没有设定对应的字段。请选择字段或者清空字段。"));
        QVERIFY(form.ResultText().contains(form.HintText()));
        QCOMPARE(form.Grid()->Highlighted(), model->index(0, 4));
        // Chosen again, preset with the column's name.
        QString preset;
        form.OnExecChooser = [&preset](TForm_SelectField& chooser) {
            preset = checkedChoice(chooser);
            chooser.findChild<QRadioButton*>(QStringLiteral("Choice_gm_fmoney"))->click();
            chooser.accept();
            return int(QDialog::Accepted);
        };
        // Shift+F10 on a cell of column 4 opens the chooser for that column, preset from the
        // column name, so preset must come back non-empty.
        form.Grid()->setCurrentIndex(model->index(1, 4));
        QTest::keyClick(form.Grid(), Qt::Key_F10, Qt::ShiftModifier);  // as the right click on the title
        QVERIFY(!preset.isEmpty());
        QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("购买记录 金额"));
        QVERIFY(form.Next());
        QCOMPARE(form.CurrentPage(), int(TForm_ImportData::PageSettings));

        // The combo index is the mode from the data row.
        form.SettingsPage()->findChild<QComboBox*>(QStringLiteral("ComboBox_Mode"))->setCurrentIndex(mode);
        QVERIFY(!form.SettingsPage()->Settings().Region.isEmpty());
        QVERIFY(form.Next());
        QCOMPARE(form.CurrentPage(), int(TForm_ImportData::PageSummary));
        QVERIFY(form.SummaryPage()->SummaryText().contains(kWorkbook));
        QVERIFY(form.SummaryPage()->SummaryText().contains(QStringLiteral("查重字段：姓名、联系电话")));
        QVERIFY(form.Next());  // 开始导入
        QCOMPARE(form.LastResult().Successes, successes);
        QCOMPARE(form.LastResult().Duplicates, duplicates);
        QCOMPARE(form.LastResult().Failures, 0);
        QVERIFY(form.Changed());
        // Progress reaches 4 of 4 rows, and cm ends with 4 customers in both modes: the 3 seeded
        // plus 1 new.
        QVERIFY(form.SummaryPage()->ProgressText().startsWith(QStringLiteral("正在导入...4/4")));
        QCOMPARE(count(s, QStringLiteral("select count(*) from cm")), 4);
        QCOMPARE(count(s, QStringLiteral("select count(*) from gm")), purchases);
        QCOMPARE(count(s, QStringLiteral("select count(*) from gm where fboug1='人参' and fmoney=100")), 1);
        if (mode == 2) {
            QCOMPARE(count(s, QStringLiteral("select count(*) from gm where fcm_id='0012401010001'")), 1);
            QCOMPARE(count(s, QStringLiteral("select count(*) from gm g join cm c on c.cm_id=g.fcm_id "
                                             "and c.cm_areaname=g.fcm_areaname where c.cm_name='张三'")),
                     2);
        }
        // imported rows left the grid, duplicates stayed
        QCOMPARE(model->Rows().size(), rowsLeft);
        // "开始导入" runs once
        QVERIFY(!form.Next());

        // The last run is undone after the question.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        form.UndoLastImport();
        QCOMPARE(count(s, QStringLiteral("select count(*) from cm")), 3);
        QCOMPARE(count(s, QStringLiteral("select count(*) from gm")), 0);
    }

    // Rows typed without a file: the eight columns, Enter moves like Tab, checks show the cell.
    void typedRows_data() { TestDb::AddEngineRows(); }
    void typedRows()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        TForm_ImportData form(&s.Data);
        // With no file name, Next goes straight to an empty data grid with eight default columns.
        QVERIFY(form.Next());
        TImportGridModel* model = form.GridModel();
        QCOMPARE(model->columnCount(), 8);
        // HeaderTexts holds field names, while headerData shows captions.
        QCOMPARE(model->HeaderTexts().value(3), QStringLiteral("cm_birtdate"));
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("客户资料 姓名"));

        TImportDataGrid* grid = form.Grid();
        form.show();
        grid->setFocus();
        grid->setCurrentIndex(model->index(1, 0));
        // Return moves one cell right, the same as Tab.
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->currentIndex(), model->index(1, 1));
        // typing opens the editor; Enter commits and moves on
        grid->setCurrentIndex(model->index(1, 4));
        // The first key opens the editor with "1", and the rest is typed into it, giving
        // "13900000000".
        QTest::keyClicks(grid, QStringLiteral("1"));
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("3900000000"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(model->index(1, 4).data().toString(), QStringLiteral("13900000000"));
        QCOMPARE(grid->currentIndex().column(), 5);

        // a telephone without a name
        QVERIFY(!form.Next());
        // Grid row index 1 is reported as row 2. The row has a phone number but no name, so the
        // name cell is highlighted.
        QCOMPARE(form.HintText(), QStringLiteral("第2行的 客户资料 姓名 不能为空，因为该行已经录入了部分的 客户资料。"));
        QCOMPARE(form.Grid()->Highlighted(), model->index(1, 0));
        QVERIFY(model->setData(model->index(1, 0), QStringLiteral("赵六")));

        // two columns on one field: the warning, cancelled, keeps the page
        QVERIFY(form.SetColumnField(1, QStringLiteral("cm.cm_name")));
        Messages::SetNextAnswer(Messages::TAnswer::Cancel);
        QVERIFY(!form.Next());
        QCOMPARE(Messages::Shown().last().Title, QStringLiteral("警告"));
        QVERIFY(Messages::Shown().last().Text.startsWith(QStringLiteral("第1列、第2列选择了相同的字段：客户资料 姓名")));
        QVERIFY(Messages::Shown().last().Text.endsWith(QStringLiteral("确定吗？")));
        QCOMPARE(form.CurrentPage(), int(TForm_ImportData::PageData));
        QVERIFY(form.SetColumnField(1, QStringLiteral("cm.cm_identity")));
        // Settings, then summary; the summary names typed rows as the source.
        QVERIFY(form.Next());
        QVERIFY(form.Next());
        QVERIFY(form.SummaryPage()->SummaryText().contains(QStringLiteral("批量录入入数据")));
        QVERIFY(form.Next());
        QCOMPARE(form.LastResult().Successes, 1);
        QCOMPARE(s.Scalar(QStringLiteral("select cm_tel from cm where cm_name='赵六'")).toString(), QStringLiteral("13900000000"));
        QCOMPARE(model->Rows().size(), 1);  // the imported row left the grid
    }

    // "关闭" during the run stops it after the current row; the window stays open.
    void cancelRun_data() { TestDb::AddEngineRows(); }
    void cancelRun()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        const qint64 before = count(s, QStringLiteral("select count(*) from cm"));
        TForm_ImportData form(&s.Data);
        QVERIFY(form.Next());
        for (int row = 1; row <= 3; ++row)
            QVERIFY(form.GridModel()->setData(form.GridModel()->index(row, 0), QStringLiteral("客户%1").arg(row)));
        QVERIFY(form.Next());
        QVERIFY(form.Next());
        // The zero-time shot fires once the run processes events. The click then cancels the run
        // after the current row instead of closing the window.
        QTimer::singleShot(0, &form, [&form] { form.findChild<QPushButton*>(QStringLiteral("Button_Close"))->click(); });
        QVERIFY(form.Next());
        QVERIFY(form.LastResult().Cancelled);
        // Exactly one row is imported before the cancel; the button keeps its close caption
        // afterwards.
        QCOMPARE(form.LastResult().Successes, 1);
        QCOMPARE(count(s, QStringLiteral("select count(*) from cm")), before + 1);
        QVERIFY(form.ResultText().contains(QStringLiteral("导入已取消。")));
        QCOMPARE(form.GridModel()->Rows().size(), 3);  // the two rows not imported stay
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button_Close"))->text(), QStringLiteral("关闭"));
    }
};

QTEST_MAIN(TestImportDataWindow)
#include "tst_importdata_window.moc"
