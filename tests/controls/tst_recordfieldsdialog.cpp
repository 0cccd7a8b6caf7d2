/*
 * Checks TRecordFieldsDialog against one dept_info row held in a TDataSet opened on an installed
 * SQLite database. initTestCase builds the row shared by all the slots. Each slot puts the row
 * into edit mode and then cancels or posts it, so the next slot finds it unchanged or saved.
 * DialogFields picks and captions the columns, the dialog lays them out, and ShowRecordDialog runs
 * the dialog modally and reports OK or cancel.
 */
#include "TestDb.h"
#include "controls/DBEdit.h"
#include "controls/RecordFieldsDialog.h"
#include "core/DataSet.h"
#include "core/QData.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestRecordFieldsDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;
    TDataSet* FRow = nullptr;

    // Entries are written as column=caption, and a trailing * on a caption marks a label drawn in
    // red.
    const QStringList FCaptions{"dept_code=部门编码", "dept_fatherid=上级编码", "dept_name=部门名称*",
                                "Dept_Tel=部门电话",  "Dept_Post=部门邮编",    "Dept_Memo=备注"};

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
        FData = std::make_unique<TQData>();
        QVERIFY(FData->Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        // The table is cleared first so that the select below finds exactly the one inserted row.
        QVERIFY(FData->Exec("delete from dept_info"));
        QVERIFY(FData->Exec("insert into dept_info (dept_code, dept_fatherid, dept_name, dept_tel) values ('0.001', '0', '总公司', '010')"));
        FRow = new TDataSet(FData->adocMain(), this);
        QVERIFY(FData->Open("select * from dept_info where dept_code='0.001'", FRow));
        // Naming the table and its key lets Post write edits of this row back to dept_info.
        FRow->SetUpdateTable("dept_info", {"dept_code"});
    }

    void cleanupTestCase()
    {
        // The row is deleted before FData is reset, because it was opened on FData's connection.
        delete FRow;
        FData.reset();
    }

    // Columns in table order; code, parent, unnamed and memo columns left out.
    void fields()
    {
        // The excluded names and the caption keys differ in case from the columns yet still match.
        // The predicate also leaves out dept_memo.
        const auto fields = TRecordFieldsDialog::DialogFields(*FRow, FCaptions, {"Dept_code", "Dept_FatherID"},
                                                              [](const QString& c) { return c == QLatin1String("dept_memo"); });
        QStringList names;
        QStringList captions;
        for (const auto& f : fields) {
            names << f.Name;
            captions << f.Caption;
        }
        QCOMPARE(names, (QStringList{"dept_name", "dept_tel", "dept_post"}));
        QCOMPARE(captions, (QStringList{"部门名称*", "部门电话", "部门邮编"}));
    }

    void layout()
    {
        QVERIFY(FRow->Edit());
        const auto fields = TRecordFieldsDialog::DialogFields(*FRow, FCaptions, {"dept_code", "dept_fatherid"});
        QCOMPARE(fields.size(), 4);
        TRecordFieldsDialog dialog(FRow, fields);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("字段值编辑"));
        // Four fields at 24 pixels each, plus 120, give a height of 216.
        QCOMPARE(dialog.height(), 4 * 24 + 120);
        for (int n = 0; n < 4; ++n) {
            // Labels sit at x 32, 4 pixels below the top of their edit, which is at x 112 and y (n
            // + 1) * 24.
            QCOMPARE(dialog.Labels().at(n)->pos(), QPoint(32, n * 24 + 28));
            QCOMPARE(dialog.Edits().at(n)->pos(), QPoint(112, (n + 1) * 24));
        }
        QCOMPARE(dialog.Edits().at(0)->text(), QStringLiteral("总公司"));
        QCOMPARE(dialog.Edits().at(1)->text(), QStringLiteral("010"));
        // A caption with "*" is red, the others are not.
        QVERIFY(dialog.Labels().at(0)->styleSheet().contains(QStringLiteral("#FF0000")));
        QVERIFY(dialog.Labels().at(1)->styleSheet().isEmpty());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The first edit takes focus once the dialog is shown.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.Edits().at(0)));
        FRow->Cancel();
    }

    // OK writes the typed text into the row; cancel gives false.
    void showAndAnswer()
    {
        QVERIFY(FRow->Edit());
        // ShowRecordDialog blocks in its modal loop, so the answer is queued to run from inside
        // that loop. The edit is found by its object name, Edit_ plus the column name, and
        // selectAll makes the typed 020 replace 010.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<TRecordFieldsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            TDBEdit* tel = dialog->findChild<TDBEdit*>(QStringLiteral("Edit_dept_tel"));
            tel->setFocus();
            tel->selectAll();
            QTest::keyClicks(tel, QStringLiteral("020"));
            dialog->findChild<QPushButton*>(QStringLiteral("Button_OK"))->click();
        });
        QVERIFY(TRecordFieldsDialog::ShowRecordDialog(FRow, FCaptions, {"dept_code", "dept_fatherid"}));
        // OK writes into the row only; the database changes only after Post.
        QCOMPARE(FRow->AsString("dept_tel"), QStringLiteral("020"));
        QVERIFY(FRow->Post());
        QCOMPARE(FData->OpenScalar("select dept_tel from dept_info where dept_code='0.001'").toString(), QStringLiteral("020"));

        QVERIFY(FRow->Edit());
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->findChild<QPushButton*>(QStringLiteral("Button_Cancel"))->click(); });
        QVERIFY(!TRecordFieldsDialog::ShowRecordDialog(FRow, FCaptions, {}));
        FRow->Cancel();
    }
};

QTEST_MAIN(TestRecordFieldsDialog)
#include "tst_recordfieldsdialog.moc"
