/*
 * Tests TDBCheckBoxEx, a check box bound to a dataset field. It maps field values to check states
 * through semicolon-separated lists of checked and unchecked values, and maps states back to
 * values. open() creates and fills the flags table in a fresh database for the engine and opens
 * FSet as an updatable dataset keyed on id. stored() reads through its own connection to show what
 * actually reached the database. The tests cover both mappings, display as the dataset moves,
 * writing on focus loss or UpdateRecord, NULL for the grey state, boolean columns, read-only cases
 * and keys.
 */
#include <QtTest>

#include "TestDb.h"
#include "controls/DBCheckBoxEx.h"
#include "core/DataSet.h"

#include <QApplication>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

// Rows of the table "flags": id 1 "1" / true, 2 "否" / false, 3 "x" / NULL, 4 NULL / NULL.
class TestDBCheckBoxEx : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stateOfValue_data();
    void stateOfValue();
    void valueOfState();
    void showsTheRows_data();
    void showsTheRows();
    void toggleWritesOnFocusLoss_data();
    void toggleWritesOnFocusLoss();
    void greyCycleStoresNull_data();
    void greyCycleStoresNull();
    void booleanField_data();
    void booleanField();
    void readOnlyDoesNotToggle_data();
    void readOnlyDoesNotToggle();
    void keys_data();
    void keys();

private:
    void open(const QString& engine);
    QVariant stored(const QString& sql);
    // The connection on which the table is created and FSet runs.
    QSqlDatabase FDb;
    // Kept so that stored() can open a separate connection to the same database.
    TConnectionParams FParams;
    std::unique_ptr<TDataSet> FSet;
};

void TestDBCheckBoxEx::initTestCase()
{
    TestDb::IsolateHome();
}

void TestDBCheckBoxEx::open(const QString& engine)
{
    // The old dataset is released before its connection is replaced.
    FSet.reset();
    FParams = TestDb::FreshDatabase(engine);
    FDb = TestDb::Connect(FParams);
    QVERIFY(FDb.isOpen());
    // The auto-increment key is spelled differently for sqlite and the other engines.
    const QString id = engine == QLatin1String("sqlite") ? QStringLiteral("integer primary key autoincrement")
                                                           : QStringLiteral("serial primary key");
    QSqlQuery q(FDb);
    QVERIFY2(q.exec(QStringLiteral("create table flags (id %1, ftext varchar(10), fbool boolean)").arg(id)),
             qPrintable(q.lastError().text()));
    QVERIFY(q.exec(QStringLiteral("insert into flags (ftext, fbool) values ('1', true)")));
    QVERIFY(q.exec(QStringLiteral("insert into flags (ftext, fbool) values ('否', false)")));
    QVERIFY(q.exec(QStringLiteral("insert into flags (ftext, fbool) values ('x', NULL)")));
    QVERIFY(q.exec(QStringLiteral("insert into flags (ftext, fbool) values (NULL, NULL)")));
    FSet = std::make_unique<TDataSet>(FDb);
    FSet->SetSQL(QStringLiteral("select * from flags order by id"));
    // Updates go to flags and find their row by id.
    FSet->SetUpdateTable(QStringLiteral("flags"), {QStringLiteral("id")}, QStringLiteral("id"));
    QVERIFY2(FSet->Open(), qPrintable(FSet->LastError()));
}

QVariant TestDBCheckBoxEx::stored(const QString& sql)
{
    QSqlDatabase db = TestDb::Connect(FParams);
    QSqlQuery q(db);
    // A failed query or an empty result yields an invalid QVariant, so the caller's comparison
    // fails instead of reading a missing row.
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

void TestDBCheckBoxEx::stateOfValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("allowGrayed");
    QTest::addColumn<int>("state");
    const int c = Qt::Checked, u = Qt::Unchecked, g = Qt::PartiallyChecked;
    QTest::newRow("1") << QVariant(QStringLiteral("1")) << false << c;
    QTest::newRow("T") << QVariant(QStringLiteral("T")) << false << c;
    // Lower-case "y" matches the list entry "Y", so matching ignores case.
    QTest::newRow("y, any case") << QVariant(QStringLiteral("y")) << false << c;
    QTest::newRow("是") << QVariant(QStringLiteral("是")) << false << c;
    // An integer 1 matches the text entry "1".
    QTest::newRow("number 1") << QVariant(qint64(1)) << false << c;
    QTest::newRow("0") << QVariant(QStringLiteral("0")) << true << u;
    QTest::newRow("f, any case") << QVariant(QStringLiteral("f")) << true << u;
    QTest::newRow("N") << QVariant(QStringLiteral("N")) << true << u;
    QTest::newRow("否") << QVariant(QStringLiteral("否")) << true << u;
    QTest::newRow("number 0") << QVariant(qint64(0)) << true << u;
    // A value in neither list is unchecked unless grey is allowed, in which case it is grey.
    QTest::newRow("other text") << QVariant(QStringLiteral("x")) << false << u;
    QTest::newRow("other text, grey allowed") << QVariant(QStringLiteral("x")) << true << g;
    QTest::newRow("number 2, grey allowed") << QVariant(qint64(2)) << true << g;
    // With grey allowed, an empty string and NULL count as neither checked nor unchecked.
    QTest::newRow("empty text, grey allowed") << QVariant(QString()) << true << g;
    QTest::newRow("NULL") << QVariant() << false << u;
    QTest::newRow("NULL, grey allowed") << QVariant() << true << g;
}

void TestDBCheckBoxEx::stateOfValue()
{
    QFETCH(QVariant, value);
    QFETCH(bool, allowGrayed);
    QFETCH(int, state);
    TDBCheckBoxEx box;
    box.SetValueChecked(QStringLiteral("1;T;Y;是"));
    box.SetValueUnchecked(QStringLiteral("0;F;N;否"));
    box.SetAllowGrayed(allowGrayed);
    // The false argument means the field is not boolean, so the value lists apply.
    QCOMPARE(int(box.StateOfValue(value, false)), state);
}

void TestDBCheckBoxEx::valueOfState()
{
    TDBCheckBoxEx box;
    box.SetValueChecked(QStringLiteral("是;1"));
    box.SetValueUnchecked(QStringLiteral("否;0"));
    // For a text field, the first entry of each list is written: 是 rather than 1.
    QCOMPARE(box.ValueOfState(Qt::Checked, false), QVariant(QStringLiteral("是")));
    QCOMPARE(box.ValueOfState(Qt::Unchecked, false), QVariant(QStringLiteral("否")));
    QVERIFY(box.ValueOfState(Qt::PartiallyChecked, false).isNull());
    // For a boolean field, a real boolean is written whatever the lists hold. Grey writes NULL in
    // both cases.
    QCOMPARE(box.ValueOfState(Qt::Checked, true), QVariant(true));
    QCOMPARE(box.ValueOfState(Qt::Unchecked, true), QVariant(false));
    QVERIFY(box.ValueOfState(Qt::PartiallyChecked, true).isNull());
    // A boolean field: NULL is grey when allowed, else unchecked.
    QCOMPARE(box.StateOfValue(QVariant(true), true), Qt::Checked);
    QCOMPARE(box.StateOfValue(QVariant(), true), Qt::Unchecked);
    box.SetAllowGrayed(true);
    QCOMPARE(box.StateOfValue(QVariant(), true), Qt::PartiallyChecked);
}

void TestDBCheckBoxEx::showsTheRows_data()
{
    TestDb::AddEngineRows();
}

void TestDBCheckBoxEx::showsTheRows()
{
    open(TestDb::CurrentEngine());
    TDBCheckBoxEx box;
    box.SetValueChecked(QStringLiteral("1;T;Y;是"));
    box.SetValueUnchecked(QStringLiteral("0;F;N;否"));
    box.SetAllowGrayed(true);
    box.SetDataSource(FSet.get());
    // The upper-case name still binds to the column ftext.
    box.SetDataField(QStringLiteral("FTEXT"));  // names without regard to case
    QCOMPARE(box.checkState(), Qt::Checked);
    FSet->Next();
    QCOMPARE(box.checkState(), Qt::Unchecked);
    FSet->Next();
    // Row 3 holds "x" and row 4 NULL, and both are grey while grey is allowed.
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);
    FSet->Next();
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);
    box.SetAllowGrayed(false);
    // Switching grey off updates the displayed NULL row at once.
    QCOMPARE(box.checkState(), Qt::Unchecked);
}

void TestDBCheckBoxEx::toggleWritesOnFocusLoss_data()
{
    TestDb::AddEngineRows();
}

void TestDBCheckBoxEx::toggleWritesOnFocusLoss()
{
    open(TestDb::CurrentEngine());
    QWidget window;
    auto* box = new TDBCheckBoxEx(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 30);
    box->SetValueChecked(QStringLiteral("是;1"));
    box->SetValueUnchecked(QStringLiteral("否;0"));
    box->SetDataSource(FSet.get());
    box->SetDataField(QStringLiteral("ftext"));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QCOMPARE(box->checkState(), Qt::Checked);
    QCOMPARE(FSet->State(), TDataSet::dsBrowse);
    // The click puts the dataset into edit state. The field keeps its old text until the box loses
    // focus.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    QCOMPARE(FSet->State(), TDataSet::dsEdit);
    QCOMPARE(FSet->AsString(QStringLiteral("ftext")), QStringLiteral("1"));  // not yet written

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(FSet->AsString(QStringLiteral("ftext")), QStringLiteral("否"));  // first entry of ValueUnchecked
    // Post writes the edited row, which stored() then reads over its own connection.
    QVERIFY(FSet->Post());

    QCOMPARE(stored(QStringLiteral("select ftext from flags where id=1")).toString(), QStringLiteral("否"));

    // Moving to another row shows that row.
    FSet->Next();
    QCOMPARE(box->checkState(), Qt::Unchecked);
    FSet->First();
    // Row 2 holds 否. Row 1 now holds 否 as well, after the write above.
    QCOMPARE(box->checkState(), Qt::Unchecked);
}

void TestDBCheckBoxEx::greyCycleStoresNull_data()
{
    TestDb::AddEngineRows();
}

void TestDBCheckBoxEx::greyCycleStoresNull()
{
    open(TestDb::CurrentEngine());
    TDBCheckBoxEx box;
    box.SetValueChecked(QStringLiteral("1;T;Y;是"));
    box.SetValueUnchecked(QStringLiteral("0;F;N;否"));
    box.SetAllowGrayed(true);
    box.SetDataSource(FSet.get());
    box.SetDataField(QStringLiteral("ftext"));
    FSet->Next();  // "否"
    QCOMPARE(box.checkState(), Qt::Unchecked);
    // With grey allowed, clicks cycle from unchecked to grey to checked and back to unchecked.
    box.click();
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);
    QVERIFY(box.UpdateRecord());
    QVERIFY(FSet->IsNull(QStringLiteral("ftext")));
    box.click();
    QCOMPARE(box.checkState(), Qt::Checked);
    QVERIFY(box.UpdateRecord());
    // UpdateRecord writes NULL for grey, then the first checked entry "1", then the first
    // unchecked entry "0".
    QCOMPARE(FSet->AsString(QStringLiteral("ftext")), QStringLiteral("1"));
    box.click();
    QCOMPARE(box.checkState(), Qt::Unchecked);
    QVERIFY(box.UpdateRecord());
    QCOMPARE(FSet->AsString(QStringLiteral("ftext")), QStringLiteral("0"));
}

void TestDBCheckBoxEx::booleanField_data()
{
    TestDb::AddEngineRows();
}

void TestDBCheckBoxEx::booleanField()
{
    open(TestDb::CurrentEngine());
    TDBCheckBoxEx box;
    box.SetValueChecked(QStringLiteral("是"));
    box.SetValueUnchecked(QStringLiteral("否"));
    box.SetAllowGrayed(true);
    box.SetDataSource(FSet.get());
    box.SetDataField(QStringLiteral("fbool"));
    QCOMPARE(box.checkState(), Qt::Checked);
    FSet->Next();
    QCOMPARE(box.checkState(), Qt::Unchecked);
    FSet->Next();
    // Row 3's boolean is NULL, which shows as grey.
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);  // NULL

    // Grey → checked: stored as a boolean, not as the text "是".
    box.click();
    QCOMPARE(box.checkState(), Qt::Checked);
    QVERIFY(box.UpdateRecord());
    QVERIFY(FSet->Post());
    const QVariant value = stored(QStringLiteral("select fbool from flags where id=3"));
    QVERIFY(!value.isNull());
    QVERIFY(value.toBool());
}

void TestDBCheckBoxEx::readOnlyDoesNotToggle_data()
{
    TestDb::AddEngineRows();
}

void TestDBCheckBoxEx::readOnlyDoesNotToggle()
{
    open(TestDb::CurrentEngine());
    TDBCheckBoxEx box;
    box.SetValueChecked(QStringLiteral("1"));
    box.SetValueUnchecked(QStringLiteral("0;否"));
    box.SetDataSource(FSet.get());
    box.SetDataField(QStringLiteral("ftext"));

    // A read-only box ignores the click and leaves the dataset browsing.
    box.SetReadOnly(true);
    box.click();
    QCOMPARE(box.checkState(), Qt::Checked);
    QCOMPARE(FSet->State(), TDataSet::dsBrowse);

    box.SetReadOnly(false);
    // A field marked read-only in the dataset blocks the toggle the same way.
    FSet->SetReadOnly(QStringLiteral("ftext"), true);
    box.click();
    QCOMPARE(box.checkState(), Qt::Checked);
    QCOMPARE(FSet->State(), TDataSet::dsBrowse);
    FSet->SetReadOnly(QStringLiteral("ftext"), false);

    // Unbound: nothing to toggle.
    TDBCheckBoxEx loose;
    // A box with no data source does not change state when clicked.
    loose.click();
    QCOMPARE(loose.checkState(), Qt::Unchecked);
}

void TestDBCheckBoxEx::keys_data()
{
    TestDb::AddEngineRows();
}

void TestDBCheckBoxEx::keys()
{
    open(TestDb::CurrentEngine());
    QWidget window;
    auto* box = new TDBCheckBoxEx(&window);
    box->SetValueChecked(QStringLiteral("1"));
    box->SetValueUnchecked(QStringLiteral("0"));
    box->SetDataSource(FSet.get());
    box->SetDataField(QStringLiteral("ftext"));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();

    // Backspace: edit state, no change.
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(FSet->State(), TDataSet::dsEdit);
    QCOMPARE(box->checkState(), Qt::Checked);
    FSet->Cancel();

    // Space toggles and puts the dataset into edit state.
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    QCOMPARE(FSet->State(), TDataSet::dsEdit);

    // Escape brings back the field's value; nothing is written afterwards.
    QTest::keyClick(box, Qt::Key_Escape);
    // Escape resets the box from the field and clears its modified flag, so UpdateRecord then
    // writes nothing and the dataset is not modified.
    QCOMPARE(box->checkState(), Qt::Checked);
    QVERIFY(!box->IsModified());
    QVERIFY(box->UpdateRecord());
    QCOMPARE(FSet->AsString(QStringLiteral("ftext")), QStringLiteral("1"));
    QVERIFY(!FSet->Modified());

    // Cancel of the edit drops a toggle that was not written.
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->IsModified());
    // Cancelling the dataset edit also resets the box from the field and clears its pending
    // toggle.
    FSet->Cancel();
    QCOMPARE(box->checkState(), Qt::Checked);
    QVERIFY(!box->IsModified());
}

QTEST_MAIN(TestDBCheckBoxEx)
#include "tst_dbcheckboxex.moc"
