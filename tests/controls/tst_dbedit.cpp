/*
 * Qt Test suite that puts the data-aware edit, date edit, memo and combo box into a real window
 * and drives them over a one-row cm table, once per database engine named in each test's data
 * rows. init fetches that engine, connects, inserts the single customer, opens an updatable
 * TDataSet on it, and builds a window holding a spare line edit that later takes the focus away.
 * Each test binds its control to the record before handing it to showWindow. It then types, moves
 * focus or turns the wheel, and compares the control's text and modified flag with the record's
 * state and stored value.
 */
#include "TestDb.h"
#include "controls/DBComboBox.h"
#include "controls/DBDateEdit.h"
#include "controls/DBEdit.h"
#include "controls/DBMemo.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

// Typing into the data-aware controls: text the field refuses stays typed, impossible
// dates are not written, memos stop at their length, and the wheel over a drop-down
// without the focus changes nothing.
class TestDBEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;
    // The record every control under test is bound to; it starts in browse state, and typing into
    // a bound control moves it to edit.
    std::unique_ptr<TDataSet> FRecord;
    std::unique_ptr<QWidget> FWindow;
    // Plain line edit owned by the window, used only to pull focus off the control under test so
    // its leave-focus handling runs.
    QLineEdit* FOther = nullptr;

    // Parents the control to the window and adds it to the layout built in init, then shows and
    // activates the window.
    void showWindow(QWidget* control)
    {
        control->setParent(FWindow.get());
        FWindow->layout()->addWidget(control);
        FWindow->show();
        FWindow->activateWindow();
        // Focus changes and simulated keys only reach the control once the window is active, so
        // the test waits for activation here.
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void init()
    {
        QFETCH(QString, engine);
        FData = std::make_unique<TQData>();
        // The engine comes from the current data row, so every test runs against a freshly
        // installed database for that engine.
        QVERIFY(FData->Connect(TestDb::InstalledDatabase(engine)));
        // The values compared later come from this row: age 40, birth date 1980-03-05 and the name
        // 张三.
        QVERIFY(FData->Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_age, cm_birtdate) "
                                           "values ('0.001', '0010701010001', '张三', 40, '1980-03-05')")));
        FRecord = std::make_unique<TDataSet>(FData->adocMain());
        FRecord->SetSQL(QStringLiteral("select * from cm"));
        // Updates go to cm keyed by id; without this the record could not be posted back in
        // impossibleDateKept.
        FRecord->SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
        QVERIFY(FRecord->Open());
        FWindow = std::make_unique<QWidget>();
        // The layout is owned by the window; showWindow reaches it through FWindow->layout().
        new QVBoxLayout(FWindow.get());
        FOther = new QLineEdit(FWindow.get());
        FWindow->layout()->addWidget(FOther);
    }

    // The window goes first so no control outlives the record it points at, and the record goes
    // before the connection it was opened on.
    void cleanup()
    {
        FWindow.reset();
        FRecord.reset();
        FData.reset();
    }

    // Two refusals per engine: letters in the numeric cm_age, and a day that does not exist in
    // cm_birtdate with the edit in date-only mode; old is what the field holds before typing.
    void refusedTextStays_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("dateOnly");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("old");
        for (const QString& e : TestDb::Engines()) {
            QTest::newRow(qPrintable(e + "-letters in a number")) << e << "cm_age" << false << "12a" << "40";
            QTest::newRow(qPrintable(e + "-no such day")) << e << "cm_birtdate" << true << "2023-02-30" << "1980-03-05";
        }
    }
    void refusedTextStays()
    {
        QFETCH(QString, field);
        QFETCH(bool, dateOnly);
        QFETCH(QString, typed);
        QFETCH(QString, old);
        auto* edit = new TDBEdit;
        // Date-only mode is set before binding, so the field's value is shown in that mode from
        // the start.
        edit->SetDateOnly(dateOnly);
        edit->SetDataSource(FRecord.get());
        edit->SetDataField(field);
        showWindow(edit);
        QCOMPARE(edit->text(), old);
        edit->setFocus();
        // Selecting everything first makes the typed text replace the shown value, e.g. "12a"
        // instead of "40".
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Typing alone puts the record into edit state, even though nothing valid has been written
        // yet.
        QCOMPARE(FRecord->State(), TDataSet::dsEdit);

        // The refusal shows in the return value and LastError, while the typed text and the
        // modified flag stay in the edit and the record still holds the old value.
        QVERIFY(!edit->UpdateRecord());
        QVERIFY(!edit->LastError().isEmpty());
        QCOMPARE(edit->text(), typed);
        QVERIFY(edit->IsModified());
        QCOMPARE(FRecord->AsString(field), old);
        // Leaving the edit does not drop it either.
        FOther->setFocus();
        QCOMPARE(edit->text(), typed);
        QVERIFY(edit->IsModified());
        // Escape brings the field's value back.
        edit->setFocus();
        // Escape is what discards the refused text: the field value returns and the modified flag
        // clears.
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text(), old);
        QVERIFY(!edit->IsModified());
    }

    void impossibleDateKept_data() { TestDb::AddEngineRows(); }
    void impossibleDateKept()
    {
        // Messages the control raises while this scope lives are read back below through
        // Messages::Shown.
        Messages::TTestScope scope;
        auto* date = new TDBDateEdit(TDBDateEdit::dkLunar);
        date->SetDataSource(FRecord.get());
        date->SetDataField(QStringLiteral("cm_birtdate"));
        showWindow(date);
        date->Edit()->setFocus();
        date->Edit()->selectAll();
        QTest::keyClicks(date->Edit(), QStringLiteral("2023-02-30"));
        // Moving focus away is what triggers the check of the lunar date edit; exactly one
        // date-format message must result.
        FOther->setFocus();
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("错误的日期格式。"));
        QCOMPARE(date->Edit()->text(), QStringLiteral("2023-02-30"));
        QCOMPARE(FRecord->AsString(QStringLiteral("cm_birtdate")), QStringLiteral("1980-03-05"));
        // Posting still succeeds, and a read straight from the database shows the old date, so the
        // impossible date was never written.
        QVERIFY(FRecord->Post());
        QCOMPARE(FData->OpenScalar(QStringLiteral("select cm_birtdate from cm")).toString(), QStringLiteral("1980-03-05"));
    }

    void memoStopsAtItsLength_data() { TestDb::AddEngineRows(); }
    void memoStopsAtItsLength()
    {
        auto* memo = new TDBMemo;
        // With a limit of 5 and the two characters of 张三 already there, typing "abcdef" at the end
        // keeps only "abc", giving 张三abc.
        memo->SetMaxLength(5);
        memo->SetDataSource(FRecord.get());
        memo->SetDataField(QStringLiteral("cm_name"));
        showWindow(memo);
        memo->setFocus();
        // The cursor goes to the end so the letters are appended to the name rather than inserted
        // before it.
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, QStringLiteral("abcdef"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("张三abc"));
        // The clipped text, not the typed one, is what reaches the record.
        QVERIFY(memo->UpdateRecord());
        QCOMPARE(FRecord->AsString(QStringLiteral("cm_name")), QStringLiteral("张三abc"));
    }

    void wheelNeedsFocus_data() { TestDb::AddEngineRows(); }
    // The combo box writes through a hidden TDBEdit bound to cm_name, so the box's current text
    // starts as that field's value, 张三.
    void wheelNeedsFocus()
    {
        auto* hidden = new TDBEdit(FWindow.get());
        hidden->hide();
        hidden->SetDataSource(FRecord.get());
        hidden->SetDataField(QStringLiteral("cm_name"));
        auto* box = new TDBComboBox;
        // Three choices in order; the wheel test below expects a downward turn to go from the
        // first to the second.
        box->SetLists({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}, {});
        box->SetEdit(hidden);
        showWindow(box);
        QCOMPARE(box->currentText(), QStringLiteral("张三"));
        // With any policy other than wheel focus, a wheel turn cannot first give the box the focus
        // and then change it.
        QVERIFY(box->focusPolicy() != Qt::WheelFocus);
        // Sends one downward notch (an angle delta of -120) straight to the centre of the box,
        // bypassing the mouse position.
        const auto turn = [box] {
            const QPointF at(box->width() / 2.0, box->height() / 2.0);
            QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &wheel);
        };
        // Without focus the turn must leave both the text and the record untouched, so the record
        // never leaves browse state.
        FOther->setFocus();
        turn();
        QCOMPARE(box->currentText(), QStringLiteral("张三"));
        QCOMPARE(FRecord->State(), TDataSet::dsBrowse);
        // With the focus the wheel chooses, as the user means it.
        box->setFocus();
        // Focus may arrive through queued events, so the test waits until the box really holds it.
        QTRY_VERIFY(box->hasFocus());
        turn();
        QCOMPARE(box->currentText(), QStringLiteral("李四"));
        // The choice goes through the hidden edit into the record, replacing 张三 with 李四.
        QCOMPARE(FRecord->AsString(QStringLiteral("cm_name")), QStringLiteral("李四"));
    }
};

QTEST_MAIN(TestDBEdit)
#include "tst_dbedit.moc"
