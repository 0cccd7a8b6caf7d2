/*
 * Tests of TForm_FieldDefine, the layout window, on the customer table "cm" and the purchase table
 * "gm". Most tests run once for each engine row that TestDb::AddEngineRows adds, and each opens a
 * fresh TestDb::TSession on that engine. Each test loads a table into the window and drives its
 * TLayoutEditor or the buttons found by object name. It then reads the outcome back from the
 * session's table infos or with scalar queries. Messages::TTestScope collects the prompts, so
 * SetNextInput answers them and Shown lists what was displayed.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/TableInfo.h"
#include "customisation/Form_FieldDefine.h"
#include "customisation/LayoutEditor.h"
#include "dictionary/FormBuilder.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

// The layout window on the customer table: a new field placed on the form and in the
// list, the caption check, a field turned into a drop-down.
class TestFormFieldDefine : public QObject {
    Q_OBJECT

    static int dictRow(const TDataSet* ds, const QString& field)
    {
        // Scans every dictionary record and compares "fieldname" case-insensitively, so
        // "cm_NEW_COLUMN_1" finds a stored "cm_new_column_1". Returns -1 when no record matches;
        // comboGetsList checks for that, newFieldOnFormAndList passes the result on unchecked.
        for (int r = 0; r < ds->RecordCount(); ++r)
            if (ds->Value(r, ds->FieldIndex("fieldname")).toString().compare(field, Qt::CaseInsensitive) == 0)
                return r;
        return -1;
    }
    // Returns the index just past the last non-empty cell, not the first gap. For example, cells
    // {"a", "", "b", ""} leave last at 2 and return 3, and an editor with no filled cells returns
    // 0.
    static int firstFreeCell(const TLayoutEditor* editor)
    {
        const QStringList cells = editor->Cells();
        int last = -1;
        for (int i = 0; i < cells.size(); ++i)
            if (!cells.at(i).isEmpty())
                last = i;
        return last + 1;
    }

private slots:
    void initTestCase()
    {
        // Isolation comes first, so the daily log file is then created under the temporary
        // directory.
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/form_fielddefine.log");
    }

    // One data row per engine; TestDb::CurrentEngine in the test body reads the engine of the
    // running row.
    void newFieldOnFormAndList_data() { TestDb::AddEngineRows(); }
    void newFieldOnFormAndList()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        TForm_FieldDefine window(&s.Data);
        QVERIFY(window.LoadTable("cm"));
        TLayoutEditor* editor = window.Editor();
        // The field count before the add; the new field must be appended at exactly this index.
        const int fields = editor->FieldList()->count();
        QVERIFY(fields > 10);

        // Queued answer for the name prompt that the add button opens. Shown must then hold only
        // that prompt, and QVERIFY2 prints the last message if an error appears too.
        Messages::SetNextInput(QStringLiteral("爱好"));
        window.findChild<QPushButton*>("Button_AddField")->click();
        QVERIFY2(Messages::Shown().size() == 1, qPrintable(Messages::Shown().last().Text));
        QCOMPARE(Messages::Shown().first().Title, QStringLiteral("输入"));
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("请输入要增加的字段名称"));
        QCOMPARE(editor->FieldList()->count(), fields + 1);
        QCOMPARE(editor->FieldList()->item(fields)->text(), QStringLiteral("爱好"));
        // The database column gets a generated name, while the list shows the caption that was
        // typed.
        QVERIFY(s.Data.ColumnExists("cm", "cm_new_column_1"));

        const int cell = firstFreeCell(editor);
        // The mixed-case name works here because the lookups match field names regardless of case.
        editor->PutField("cm_NEW_COLUMN_1", cell);
        // Position 1 makes the new field the second column of the list display.
        editor->InsertDisplayEntry(dictRow(window.DictionaryData(), "cm_NEW_COLUMN_1"), 1);
        window.findChild<QPushButton*>("Button_Save")->click();
        // Saving must add no message, so the count stays at the one prompt.
        QCOMPARE(Messages::Shown().size(), 1);

        TTableInfo* info = s.Data.TableInfos()->GetTableInfo("cm");
        // The free cell chosen before saving becomes the field's slot in the input order, and the
        // typed name becomes its display caption.
        QCOMPARE(info->FInputOrder.value(cell), QStringLiteral("cm_NEW_COLUMN_1"));
        QCOMPARE(info->FDisplayFields.value(1), QStringLiteral("cm_NEW_COLUMN_1"));
        QCOMPARE(info->FDisplayCaptions.value(1), QStringLiteral("爱好"));
        QVERIFY(info->FSelectFields.contains("cm_NEW_COLUMN_1", Qt::CaseInsensitive));
        // the record form has the field
        TDataSet customer(s.Data.adocMain());
        customer.SetSQL("select * from cm");
        QVERIFY(customer.Open());
        QWidget panel;
        TFormBuilder builder(info, &s.Data);
        builder.CreateControls(&panel, &customer);
        // The form built from the updated table info must contain a control under this name.
        QVERIFY(TFormBuilder::FindControl(&panel, "CM_cm_NEW_COLUMN_1"));
    }

    // A blank caption is refused on the "表名" page; a new caption is stored.
    void caption_data() { TestDb::AddEngineRows(); }
    void caption()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        TForm_FieldDefine window(&s.Data);
        QVERIFY(window.LoadTable("gm"));
        auto* newName = window.findChild<QLineEdit*>("Edit_NewName");
        QCOMPARE(window.findChild<QLineEdit*>("Edit_OldName")->text(), QStringLiteral("购买记录"));
        // A lone space counts as blank. Save returns false, shows the message and switches the
        // editor to the table-name page.
        newName->setText(" ");
        QVERIFY(!window.Save());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("新表名不能为空。"));
        QCOMPARE(window.Editor()->Pages()->tabText(window.Editor()->Pages()->currentIndex()), QStringLiteral("表名"));
        newName->setText("消费记录");
        QVERIFY(window.Save());
        // The rename is recorded as an old/new pair and also applied to the rights entry for
        // adding to "gm".
        QCOMPARE(window.Renames(), (QList<QPair<QString, QString>>{{"购买记录", "消费记录"}}));
        QCOMPARE(s.Data.TableInfos()->GetTableInfo("gm")->FDisplayName, QStringLiteral("消费记录"));
        QCOMPARE(s.Scalar("select rights_name from rights_info where rights_code='SYS.ADD.GM'").toString(),
                 QStringLiteral("消费记录"));
    }

    // A field turned into a drop-down without a list gets a list of its own.
    void comboGetsList_data() { TestDb::AddEngineRows(); }
    void comboGetsList()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        TForm_FieldDefine window(&s.Data);
        QVERIFY(window.LoadTable("cm"));
        const int row = dictRow(window.DictionaryData(), "cm_name");
        QVERIFY(row >= 0);
        // With no usertype rows the max is null and toInt gives 0, so std::max(before, 0) + 1
        // expects id 1. With a max of 7 the new list gets 8.
        const int before = s.Scalar("select max(typeid) from usertype").toInt();
        QAbstractItemModel* model = window.Editor()->DictionaryGrid()->model();
        // Column 2 of the dictionary grid holds the data type. Setting it through the model
        // creates the list at once, with no save.
        QVERIFY(model->setData(model->index(row, 2), "combo"));
        const int id = s.Scalar("select displayitem from dictionary where tablename='cm' and fieldname='cm_name'").toInt();
        QCOMPARE(id, std::max(before, 0) + 1);
        QCOMPARE(s.Scalar("select fieldname from usertype where typeid=" + QString::number(id)).toString(),
                 QStringLiteral(".cm_name."));
        QCOMPARE(s.Scalar("select datatype from dictionary where tablename='cm' and fieldname='cm_name'").toString(),
                 QStringLiteral("combo"));
    }

    // The display entry dragged back to the dictionary hides the column for every
    // user without a display row of his own.
    void hideColumn_data() { TestDb::AddEngineRows(); }
    void hideColumn()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        TForm_FieldDefine window(&s.Data);
        QVERIFY(window.LoadTable("cm"));
        const QStringList before = window.Editor()->DisplayFields();
        QVERIFY(before.size() > 2);
        // Removes the first display entry, which moves the field back to the dictionary.
        window.Editor()->RemoveDisplayEntry(0);
        QVERIFY(window.Save());
        // The shared display row has an empty emp_code and joins the fields with carriage returns.
        // For example, {a, b, c} less its first entry is stored as "b\rc".
        QCOMPARE(s.Scalar("select paramvalue from user_defined where paramname='Display_CM' and emp_code=''").toString(),
                 before.mid(1).join('\r'));
        QCOMPARE(s.Data.TableInfos()->GetTableInfo("cm")->FDisplayFields, before.mid(1));
    }
};

QTEST_MAIN(TestFormFieldDefine)
#include "tst_form_fielddefine.moc"
