/*
 * Drives the quick-entry dialogs against a real database for each engine row: the sales form
 * TForm_InputGM, the single follow-up form TForm_InputFollow, the batch form TForm_QuickInput and
 * the field editor TForm_DetailEdit. init connects a fresh TQData for the row, logs in as clerk,
 * builds the table list through TSchemaUpkeep and seeds one customer and one product priced 100.
 * cleanup releases both before the next row. Slots without data rows skip that setup and only call
 * static helpers.
 */
#include "TestDb.h"
#include "controls/DBEdit.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/SqlText.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/Form_DetailEdit.h"
#include "dictionary/Form_InputFollow.h"
#include "dictionary/Form_InputGM.h"
#include "dictionary/Form_QuickInput.h"
#include "dictionary/InputFollowEntry.h"
#include "dictionary/InputGMBatch.h"
#include "dictionary/QuickInputEntry.h"

#include <QComboBox>
#include <QFile>
#include <QSqlQuery>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using SqlText::Quoted;

namespace {
const QString kArea = QStringLiteral("0.001");
const QString kCustomer = QStringLiteral("0010701010001");
}  // namespace

class TestQuickEntryWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;
    // FUpkeep keeps the raw pointer from FData, which is why cleanup resets it before FData.
    std::unique_ptr<TSchemaUpkeep> FUpkeep;

    // Reads the first column of the first row as a 64-bit number.
    qint64 count(const QString& sql) { return FData->OpenScalar(sql).toLongLong(); }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void init()
    {
        // A slot without rows has no engine column, so there is nothing to fetch and no database
        // is opened.
        if (!QTest::currentDataTag())
            return;  // a test without a database
        QFETCH(QString, engine);
        FData = std::make_unique<TQData>();
        QVERIFY(FData->Connect(TestDb::InstalledDatabase(engine)));
        // This login name is what followEntry later finds in the fempname column.
        FData->LoginName = QStringLiteral("clerk");
        FUpkeep = std::make_unique<TSchemaUpkeep>(FData.get());
        QVERIFY(FUpkeep->BuildTableList());
        QVERIFY(FData->Exec("insert into cm (cm_areaname, cm_id, cm_name) values (" + Quoted(kArea) + ","
                            + Quoted(kCustomer) + ", '张三')"));
        QVERIFY(FData->Exec("insert into itemset (item_name, item_price, item_score) values ('人参', 100, 2)"));
    }
    void cleanup()
    {
        FUpkeep.reset();
        FData.reset();
    }

    void salesEntry_data() { TestDb::AddEngineRows(); }
    void salesEntry()
    {
        Messages::TTestScope scope;
        {
            // The rate 0.9 becomes the discount of each line entered here.
            TForm_InputGM form(FData.get(), kArea, kCustomer, QStringLiteral("张三"), 0.9);
            QCOMPARE(form.windowTitle(), QStringLiteral("销售记录快速录入"));
            QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label_Customer"))->text(), QStringLiteral("当前记录：张三"));
            QCOMPARE(form.DateEdit()->date(), QDate::currentDate());
            // Without a place no line starts.
            form.PlaceBox()->setEditText(QString());
            QVERIFY(!form.AddLine());
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请输入购买地点"));
            form.PlaceBox()->setEditText(QStringLiteral("总店"));
            form.SalespersonBox()->setEditText(QStringLiteral("003-王芳"));
            // setEditText does not emit editingFinished, so it is emitted by hand; the box then
            // keeps only the name after the code.
            emit form.SalespersonBox()->lineEdit()->editingFinished();
            QCOMPARE(form.SalespersonBox()->currentText(), QStringLiteral("王芳"));
            for (int qty : {2, 3}) {
                QVERIFY(form.AddLine());
                QAbstractItemModel* model = form.Grid()->model();
                const int row = model->rowCount() - 1;
                // Grid columns: 0 is the product, 1 the quantity, 2 the price and 4 the money
                // after discount.
                QVERIFY(model->setData(model->index(row, 0), QStringLiteral("人参")));
                QVERIFY(model->setData(model->index(row, 1), qty));
            }
            QCOMPARE(form.Grid()->model()->index(0, 2).data().toString(), QStringLiteral("100"));
            // The first line gives 100 × 2 × 0.9 = 180.
            QCOMPARE(form.Grid()->model()->index(0, 4).data().toString(), QStringLiteral("180"));
            form.accept();
            QCOMPARE(form.result(), int(QDialog::Accepted));
        }
        // The two lines of one product were merged: quantity 5, money 100 × 5 × 0.9 = 450, and the
        // customer's cm_sum recomputed to the same.
        QCOMPARE(count("select count(*) from gm"), 1);
        QCOMPARE(count("select fqty from gm"), 5);
        QCOMPARE(count("select fgetmoney from gm"), 450);
        QCOMPARE(count("select cm_sum from cm"), 450);  // recomputed
        const TIniFile ini(Paths::IniFile());
        // The place and the salesperson are stored in the ini file, and the next form reads them
        // back.
        QCOMPARE(ini.ReadString(QStringLiteral("SETUP"), QStringLiteral("FEMP")), QStringLiteral("王芳"));
        QCOMPARE(ini.ReadString(QStringLiteral("SETUP"), QStringLiteral("FZGName")), QStringLiteral("总店"));
        // The next entry starts with them.
        TForm_InputGM next(FData.get(), kArea, kCustomer, QStringLiteral("张三"), 1);
        QCOMPARE(next.PlaceBox()->currentText(), QStringLiteral("总店"));
        QCOMPARE(next.SalespersonBox()->currentText(), QStringLiteral("王芳"));
    }

    // The database cannot be written (file mode: the file became read-only): the save
    // fails, the lines stay, closing asks before dropping them; once the file can be
    // written again the same lines are saved.
    // On the server the session ended by the server (a restart) is restored when the
    // save begins, and the save runs whole on the new connection.
    void linesKeptWhileDatabaseUnusable_data() { TestDb::AddEngineRows(); }
    void linesKeptWhileDatabaseUnusable()
    {
        Messages::TTestScope scope;
        TForm_InputGM form(FData.get(), kArea, kCustomer, QStringLiteral("张三"), 1);
        form.PlaceBox()->setEditText(QStringLiteral("总店"));
        form.SalespersonBox()->setEditText(QStringLiteral("王芳"));
        QVERIFY(form.AddLine());
        QAbstractItemModel* model = form.Grid()->model();
        QVERIFY(model->setData(model->index(0, 0), QStringLiteral("人参")));
        QVERIFY(model->setData(model->index(0, 1), 2));

        if (!FData->FileMode()) {
            // On the server engine, this session's backend is ended from a second connection; the
            // save reconnects and succeeds without any message.
            const QString pid = FData->OpenScalar(QStringLiteral("select pg_backend_pid()")).toString();
            QSqlDatabase other = TestDb::Connect(FData->Params());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid)));
            form.accept();
            QCOMPARE(form.result(), int(QDialog::Accepted));
            QVERIFY(Messages::Shown().isEmpty());
            QCOMPARE(count("select fqty from gm"), 2);
            return;
        }
        const QString file = FData->Params().File;
        const auto permissions = QFile::permissions(file);
        // Leaving only read permission on the database file makes the save's write fail.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        form.accept();  // the automatic reconnect fails, the user cancels
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(Messages::Shown().first().Text.startsWith(QStringLiteral("数据库文件已变成只读：")));
        // After the failed save the unsaved line is still in the grid.
        QCOMPARE(model->rowCount(), 1);
        // The form is shown so that staying visible after reject can be checked.
        form.show();
        form.reject();  // "放弃?" answered with the default No
        QVERIFY(form.isVisible());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("输入的销售记录还没有保存，确定要放弃吗？"));

        // With the old permissions back, the same line is saved by the next accept.
        QVERIFY(QFile::setPermissions(file, permissions));
        form.accept();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(count("select fqty from gm"), 2);
    }

    void salesEntryOnlyOnCustomers_data() { TestDb::AddEngineRows(); }
    void salesEntryOnlyOnCustomers()
    {
        Messages::TTestScope scope;
        TDataSet list(FData->adocMain());
        list.SetSQL(QStringLiteral("select * from gm"));
        QVERIFY(list.Open());
        // The list shows gm, not the customer view, so both entry forms refuse to open.
        QVERIFY(!TForm_InputGM::Execute(FData.get(), &list, QStringLiteral("gm")));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请首先在主界面中切换到“客户资料”。"));
        QVERIFY(!TForm_InputFollow::Execute(FData.get(), &list, QStringLiteral("gm")));
        // The follow-up form gives its own refusal message, making two messages in all.
        QCOMPARE(Messages::Shown().size(), 2);

        // The message names the customer view as the dictionary calls it.
        QVERIFY(FData->Exec(QStringLiteral("update tableinfo set displayname='会员档案' where tablename='cm'")));
        // The table list is rebuilt so the new display name is read into the refusal message.
        QVERIFY(FUpkeep->BuildTableList());
        QVERIFY(!TForm_InputFollow::Execute(FData.get(), &list, QStringLiteral("gm")));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请首先在主界面中切换到“会员档案”。"));
    }

    void followEntry_data() { TestDb::AddEngineRows(); }
    void followEntry()
    {
        Messages::TTestScope scope;
        // A remembered channel is preselected in the next follow-up form.
        TInputFollowEntry(FData.get()).RememberChannel(QStringLiteral("电话"));
        {
            TForm_InputFollow form(FData.get(), kArea, kCustomer, QStringLiteral("张三"));
            QVERIFY(TFormBuilder::FindControl(&form, QStringLiteral("FOLLOW_fbyway_COMBO")));
            QCOMPARE(TFormBuilder::FindControl(&form, QStringLiteral("FOLLOW_fbyway_COMBO"))->geometry(),
                     QRect(184, 8, 129, 21));
            QCOMPARE(form.ChannelText(), QStringLiteral("电话"));
            form.accept();  // an empty note adds nothing
            QCOMPARE(count("select count(*) from follow"), 0);
        }
        TForm_InputFollow form(FData.get(), kArea, kCustomer, QStringLiteral("张三"));
        auto* channel = qobject_cast<QComboBox*>(TFormBuilder::FindControl(&form, QStringLiteral("FOLLOW_fbyway_COMBO")));
        channel->setEditText(QStringLiteral("上门"));
        form.Memo()->setPlainText(QStringLiteral("送货上门，顺便回访"));
        form.accept();
        // The saved row carries the chosen channel, the login name from init and the customer's
        // id.
        QCOMPARE(count("select count(*) from follow where fbyway='上门' and fempname='clerk' and fcm_id=" + Quoted(kCustomer)),
                 1);
        QCOMPARE(FData->OpenScalar(QStringLiteral("select fmemo from follow")).toString(), QStringLiteral("送货上门，顺便回访"));
    }

    void batchFollowEntry_data() { TestDb::AddEngineRows(); }
    void batchFollowEntry()
    {
        Messages::TTestScope scope;
        TForm_QuickInput form(FData.get(), QStringLiteral("follow"));
        QCOMPARE(form.windowTitle(), QStringLiteral("跟进记录快速录入"));
        QCOMPARE(form.width(), 640);
        // The height is the built form's height plus 80, the same rule that WindowGeometry
        // applies.
        QCOMPARE(form.height(), form.FormHeight() + 80);
        QVERIFY(TFormBuilder::FindControl(&form, QStringLiteral("FOLLOW_fmemo")));
        // The follow-up text is required: the window stays open.
        form.accept();
        // fmemo is still empty, so the required-field message is shown and the dialog is not
        // accepted.
        QVERIFY(Messages::Shown().last().Text.endsWith(QStringLiteral("不能为空。")));
        QVERIFY(form.result() != QDialog::Accepted);
        QVERIFY(form.Record()->SetValue(QStringLiteral("fbdate"), QDate(2024, 6, 1)));
        QVERIFY(form.Record()->SetValue(QStringLiteral("fmemo"), QStringLiteral("邀请参加新品发布会")));
        form.accept();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        const auto fields = form.EnteredFields();
        QStringList names;
        // Names are lowercased before the comparison.
        for (const auto& f : fields)
            names << f.first.toLower();
        QVERIFY(names.contains(QStringLiteral("fmemo")));
        // The customer id and the row key are not among the fields the user entered.
        QVERIFY(!names.contains(QStringLiteral("fcm_id")));
        QVERIFY(!names.contains(QStringLiteral("follow_id")));
    }

    void inputOrderWithoutBlankLines()
    {
        const QStringList order{"a", "a", "b", "", "", "", "c", "", "", "", " ", ""};
        QCOMPARE(QuickInputEntry::InputOrderWithoutBlankLines(order), QStringList({"a", "a", "b", "c", "", ""}));
        // The window is 640 wide and centred across 1280 at (1280 − 640) / 2 = 320, and its height
        // is 200 + 80 = 280.
        QCOMPARE(QuickInputEntry::WindowGeometry(QSize(1280, 800), 200), QRect(320, 160, 640, 280));
    }

    void fieldValueDialog_data() { TestDb::AddEngineRows(); }
    void fieldValueDialog()
    {
        TDataSet ds(FData->adocMain());
        ds.SetSQL(QStringLiteral("select * from cm"));
        QVERIFY(ds.Open());
        TForm_DetailEdit dialog;
        dialog.SetDataSource(&ds);
        // AddField returns the editor bound to that column of the data source, so it shows the
        // customer's name at once.
        TDBEdit* name = dialog.AddField(QStringLiteral("姓名"), QStringLiteral("cm_name"));
        TDBEdit* tel = dialog.AddField(QStringLiteral("电话"), QStringLiteral("cm_tel"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("字段值编辑"));
        QCOMPARE(name->text(), QStringLiteral("张三"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        name->setFocus();
        // Return moves the focus to the next field instead of closing the dialog.
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), tel);
        // Escape rejects the dialog and hides it.
        QTest::keyClick(tel, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestQuickEntryWindow)
#include "tst_quickentry_window.moc"
