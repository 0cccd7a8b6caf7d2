/*
 * Drives the offline layout designer TForm_CreateInputOrder as a user would. Layout files are
 * exported from a session into a temporary folder and the form is opened on them; the test then
 * edits cells and display entries, adds a field, previews, confirms, and rereads the written files
 * with TInputOrderDesign. Messages::TTestScope captures shown messages and scripted input for its
 * scope, so nothing waits on a user and Shown() can be inspected. Edits change the loaded design
 * in memory, and inputorder.sql is written only on Confirm. databaseColumn adds a column to the
 * connected database instead, which leaves the loaded files unchanged.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "customisation/Form_CreateInputOrder.h"
#include "customisation/InputOrderDesign.h"
#include "customisation/InputOrderFiles.h"
#include "customisation/LayoutEditor.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>


// The offline layout designer, driven as a user drives it.
class TestFormCreateInputOrder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/designer.log");
    }

    void editAndConfirm()
    {
        // Messages and inputs during this test go through the scope instead of real dialogs.
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        QTemporaryDir dir;
        QString error;
        // The export must come first: Open needs TableInfo.tmp (see missingFiles).
        QVERIFY(InputOrderFiles::Export(&s.Data, dir.path(), &error));

        TForm_CreateInputOrder form(&s.Data);
        QVERIFY(form.Open(dir.path()));
        QVERIFY(form.windowTitle().startsWith(QStringLiteral("页面布局定义-")));
        // The form starts on the cm table.
        QCOMPARE(form.CurrentTable().toLower(), QStringLiteral("cm"));
        auto* tables = form.findChild<QComboBox*>("ComboBox_Table");
        QVERIFY(tables && tables->count() > 1);
        auto* pages = form.findChild<QTabWidget*>("PageControl_Layout");
        QCOMPARE(pages->tabText(0), QStringLiteral("显示顺序"));
        QCOMPARE(pages->tabText(1), QStringLiteral("录入顺序"));
        QCOMPARE(pages->tabText(2), QStringLiteral("表名"));
        // The buttons are found by object name.
        for (const char* name : {"BitBtn_AddField", "BitBtn_Preview", "BitBtn_OK", "BitBtn_Cancel"})
            QVERIFY(form.findChild<QPushButton*>(name));

        // a field put on the first cell changes the loaded TableInfo at once
        TLayoutEditor* editor = form.Editor();
        auto* fields = form.findChild<QListWidget*>("ListBox_Fields");
        QVERIFY(editor && fields && fields->count() > 2);
        const QString caption = fields->item(2)->text();
        const QString field = form.Design()->FieldOfCaption("cm", caption);
        // Placing a field in cell 0 updates the design's input order at once.
        editor->PutField(field, 0);
        QCOMPARE(form.Design()->InputOrder("cm").value(0), field);
        QVERIFY(editor->IsPlaced(caption));
        // swapping two cells
        const QString second = editor->Cells().value(1);
        editor->SwapCells(0, 1);
        QCOMPARE(editor->Cells().value(0), second);
        QCOMPARE(form.Design()->InputOrder("cm").value(1), field);

        // the display list: a dictionary row inserted at the top, an entry removed
        const int before = editor->DisplayFields().size();
        // The entry placed at the top is the table's first field name in the design.
        editor->InsertDisplayEntry(0, 0);
        const QString first = form.Design()->FieldNames("cm").value(0);
        QCOMPARE(editor->DisplayFields().value(0), first);
        editor->RemoveDisplayEntry(editor->DisplayFields().size() - 1);
        // One entry was inserted and one removed, so the list is no longer than before.
        QVERIFY(editor->DisplayFields().size() <= before);

        // "增加字段"
        Messages::SetNextInput(QStringLiteral("新字段"));
        form.findChild<QPushButton*>("BitBtn_AddField")->click();
        QVERIFY(!fields->findItems(QStringLiteral("新字段"), Qt::MatchExactly).isEmpty());
        QVERIFY(form.Design()->FieldNames("cm").contains(QStringLiteral("cm_NEW_COLUMN_1")));
        const QStringList shown = editor->DisplayFields();

        // blank caption: the "表名" page and the message
        auto* caption2 = form.findChild<QLineEdit*>("Edit_NewName");
        caption2->setText(QString());
        // Confirm with an empty caption fails, shows the message and switches to the caption page,
        // index 2.
        QVERIFY(!form.Confirm());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("新表名不能为空。"));
        QCOMPARE(pages->currentIndex(), 2);
        caption2->setText(QStringLiteral("会员"));

        // "预览" shows the generated form of the edited layout
        int controls = 0;
        // The hook receives the preview dialog, so the test can check its title, its 640x480 size
        // and how many child widgets it builds.
        form.OnPreview = [&](QDialog& preview) {
            QCOMPARE(preview.windowTitle(), QStringLiteral("预览"));
            QCOMPARE(preview.size(), QSize(640, 480));
            controls = preview.findChildren<QWidget*>().size();
        };
        form.findChild<QPushButton*>("BitBtn_Preview")->click();
        QVERIFY(controls > 10);
        // nothing written before "确定(&O)"
        QVERIFY(!QFile::exists(dir.filePath("inputorder.sql")));

        // Confirm writes inputorder.sql and reports success.
        QVERIFY(form.Confirm());
        QVERIFY(Messages::Shown().last().Text.startsWith(QStringLiteral("软件录入界面修改成功。")));
        QVERIFY(QFile::exists(dir.filePath("inputorder.sql")));
        TInputOrderDesign reread;
        QVERIFY(reread.Open(dir.path(), &error));
        QCOMPARE(reread.TableCaption("cm"), QStringLiteral("会员"));
        QCOMPARE(reread.InputOrder("cm").value(1), field);
        QCOMPARE(reread.DisplayOrder("cm"), shown);
        QVERIFY(reread.FieldNames("cm").contains(QStringLiteral("cm_NEW_COLUMN_1")));
    }

    // A double click on the dictionary grid adds the column to the connected database,
    // not to the loaded files.
    void databaseColumn_data() { TestDb::AddEngineRows(); }
    void databaseColumn()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        QTemporaryDir dir;
        QString error;
        QVERIFY(InputOrderFiles::Export(&s.Data, dir.path(), &error));
        TForm_CreateInputOrder form(&s.Data);
        QVERIFY(form.Open(dir.path()));
        const int loaded = form.Design()->FieldNames(QStringLiteral("cm")).size();
        TNewColumn column;
        column.Caption = QStringLiteral("会员卡类");
        column.DataType = QStringLiteral("int");
        column.Default = QStringLiteral("3");
        // The column is added to cm in the database, with its Dictionary caption.
        QVERIFY(form.AddDatabaseColumn(column));
        QVERIFY(s.Data.TableColumns(QStringLiteral("cm")).contains(QStringLiteral("cm_new_column_1"), Qt::CaseInsensitive));
        QCOMPARE(s.Data.OpenScalar(QStringLiteral("select displayname from dictionary where tablename='cm' and "
                                                  "fieldname='cm_NEW_COLUMN_1'")).toString(),
                 QStringLiteral("会员卡类"));
        // The loaded design keeps the same number of cm fields.
        QCOMPARE(form.Design()->FieldNames(QStringLiteral("cm")).size(), loaded);
        QVERIFY(Messages::Shown().last().Text.contains(QStringLiteral("cm_NEW_COLUMN_1")));
        // a bad default is refused with the dialog's message, and nothing is added
        column.Default = QStringLiteral("abc");
        QVERIFY(!form.AddDatabaseColumn(column));
        QVERIFY(!s.Data.TableColumns(QStringLiteral("cm")).contains(QStringLiteral("cm_new_column_2"), Qt::CaseInsensitive));
    }

    void missingFiles()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        QTemporaryDir dir;
        TForm_CreateInputOrder form(&s.Data);
        // An empty folder fails on the missing TableInfo.tmp.
        QVERIFY(!form.Open(dir.path()));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("文件TableInfo.tmp不存在"));
        // the folder dialog cancelled: nothing opens
        TForm_CreateInputOrder::ChooseFolder = [](QWidget*, const QString&) { return QString(); };
        QVERIFY(!TForm_CreateInputOrder::Execute(&s.Data, nullptr));
    }
};

// QTEST_MAIN provides the application object the form's widgets need.
QTEST_MAIN(TestFormCreateInputOrder)
#include "tst_form_createinputorder.moc"
