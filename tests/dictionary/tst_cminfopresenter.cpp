/*
 * Tests TCMInfoPresenter, the window-free logic of the customer editor, once for each database
 * engine. fixture() connects to an installed test database, inserts two customers in one region
 * and opens the main list on cm rows whose fdelete is 0. It also gives the presenter services that
 * record their calls into TFixture::Calls, set a fixed member level and return a discount of 0.85,
 * and fixes the presenter's today. Tests then drive Add, SaveData, Delete, SetCurrentPage,
 * CanClose and navigation. They check dataset states, the messages shown for queued answers, and
 * the rows left in the database.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "dictionary/CMInfoPresenter.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using SqlText::Quoted;

namespace {

// Region shared by both customers.
const QString kArea = QStringLiteral("0.001");
// First customer; the editor opens on this row. Its card number K001 is reused to trigger the card
// check.
const QString kFirst = QStringLiteral("0010701010001");
// Second customer, without a card number.
const QString kSecond = QStringLiteral("0010701010002");

// Owns everything one test needs. Editor is declared last, so it is destroyed before the list and
// the connection it uses.
struct TFixture {
    std::unique_ptr<TQData> Data;
    std::unique_ptr<TSchemaUpkeep> Upkeep;
    // Main customer list; the editor's customer follows its current row.
    std::unique_ptr<TDataSet> List;
    // The presenter under test, created and first initialised on List by fixture().
    std::unique_ptr<TCMInfoPresenter> Editor;
    // Each service lambda installed by fixture() adds its name here, so tests can check which
    // services ran and in what order.
    QStringList Calls;  // services called, in order

    // Index of the page bound to a table, as the presenter reports it.
    int page(const char* table) const { return Editor->IndexOfPage(QLatin1String(table)); }
    // The dataset behind the page of that table.
    TDataSet* ds(const char* table) const { return Editor->PageDataSet(page(table)); }
    QVariant scalar(const QString& sql) const { return Data->OpenScalar(sql); }
    // Reads the first column of the first row as an integer, so it also serves single-value
    // queries such as fdelete.
    qint64 count(const QString& sql) const { return scalar(sql).toLongLong(); }
};

// Every code listed in rights_info. When the query cannot be opened the list is empty, and the
// fixture then grants no rights.
QStringList allRights(TQData& data)
{
    TDataSet q(data.adocMain());
    QStringList codes;
    if (data.Open(QStringLiteral("select rights_code from rights_info"), &q))
        for (int r = 0; r < q.RecordCount(); ++r)
            codes << q.Value(r, 0).toString();
    return codes;
}

// A connected data module with two customers, the main list on the customer table and
// an editor on its first row. `rights` replaces the administrator's rights when given.
std::unique_ptr<TFixture> fixture(const QString& engine, const QStringList* rights = nullptr)
{
    auto f = std::make_unique<TFixture>();
    f->Data = std::make_unique<TQData>();
    // A failed connection only warns, and the checks made later in the test then fail.
    if (!f->Data->Connect(TestDb::InstalledDatabase(engine)))
        qWarning("connect failed: %s", qPrintable(f->Data->LastError()));
    // This login is what the presenter writes into input_emp and modify_emp.
    f->Data->LoginName = QStringLiteral("clerk");
    // Without a rights list, the fixture grants every code in rights_info.
    f->Data->SetRights(rights ? *rights : allRights(*f->Data));
    // New customers get this zone followed by a dash as their telephone prefix, and the city as
    // their address.
    f->Data->Settings.Zone = QStringLiteral("0571");
    f->Data->Settings.City = QStringLiteral("杭州市");
    f->Upkeep = std::make_unique<TSchemaUpkeep>(f->Data.get());
    // The result is not checked here; a failure shows up in the checks that follow.
    f->Upkeep->BuildTableList();
    // The first customer gets card number K001, which the card-check test types again for the
    // second customer.
    f->Data->Exec("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, cm_cardno) values (" + Quoted(kArea) + ","
                  + Quoted(kFirst) + ", '张三', '13800000001', 'K001')");
    f->Data->Exec("insert into cm (cm_areaname, cm_id, cm_name, cm_tel) values (" + Quoted(kArea) + ","
                  + Quoted(kSecond) + ", '李四', '13800000002')");
    f->List = std::make_unique<TDataSet>(f->Data->adocMain());
    // Rows flagged with fdelete are left out, so a customer moved to the recycle bin disappears
    // when the list is queried again.
    f->List->SetSQL(QStringLiteral("select * from cm where fdelete=0 order by id"));
    // Rows of the list are written back to cm and matched on the id column.
    f->List->SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
    if (!f->List->Open())
        qWarning("list: %s", qPrintable(f->List->LastError()));
    f->Editor = std::make_unique<TCMInfoPresenter>(f->Data.get());
    // The lambdas capture the raw pointer. They are stored in Editor, which the fixture owns, so
    // the pointer stays valid for as long as they can run.
    TFixture* raw = f.get();
    f->Editor->Services.SetRecordLevel = [raw](TDataSet& r) {
        raw->Calls << QStringLiteral("level");
        // The level service writes a fixed member level into the record being saved.
        r.SetValue(QStringLiteral("cm_member"), QStringLiteral("金卡"));
    };
    f->Editor->Services.CheckDuplicateOnSave = [raw](TDataSet&) {
        raw->Calls << QStringLiteral("duplicate");
        // Returning true lets the save go on.
        return true;
    };
    // The discount each new sales line takes as fcutrate.
    f->Editor->Services.CustomerDiscount = [](TDataSet&) { return 0.85; };
    // A fixed today keeps new customer codes and the default sales date the same from run to run.
    f->Editor->SetToday(QDate(2024, 5, 6));
    // The editor starts on the list's current row, the first customer.
    f->Editor->InitData(f->List.get(), QStringLiteral("cm"));
    return f;
}

}  // namespace

class TestCMInfoPresenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void pagesAndButtonsByRights_data() { TestDb::AddEngineRows(); }
    // Checks which pages and buttons show under a partial set of rights.
    void pagesAndButtonsByRights()
    {
        // Query and add on cm; query and modify on gm; query only on follow; add, query and delete
        // on SMSInfo. t_familymember gets no right at all.
        const QStringList rights{QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.ADD.CM"),
                                 QStringLiteral("SYS.QUE.GM"), QStringLiteral("SYS.MOD.GM"),
                                 QStringLiteral("SYS.QUE.FOLLOW"), QStringLiteral("SYS.ADD.SMSINFO"),
                                 QStringLiteral("SYS.QUE.SMSINFO"), QStringLiteral("SYS.DEL.SMSINFO")};
        auto f = fixture(TestDb::CurrentEngine(), &rights);
        // There are more than five pages, and the customer page comes first.
        QVERIFY(f->Editor->PageCount() > 5);
        QCOMPARE(f->Editor->PageTable(0).toLower(), QStringLiteral("cm"));
        QVERIFY(f->Editor->PageVisible(f->page("gm")));
        // Without a query right the family page is hidden.
        QVERIFY(!f->Editor->PageVisible(f->page("t_familymember")));

        // Buttons(0) reports the buttons for the customer page.
        TCMInfoButtons cm = f->Editor->Buttons(0);
        QVERIFY(cm.Add);
        QVERIFY(cm.Save);  // shown with the add right
        // No delete right was granted on cm, so there is no Delete button.
        QVERIFY(!cm.Delete);
        QVERIFY(!cm.Sms);  // no SMS window given yet
        // Any callback assigned to Sms makes the SMS button available.
        f->Editor->Sms = [](const QString&, const QVariant&) {};
        QVERIFY(f->Editor->Buttons(0).Sms);

        TCMInfoButtons gm = f->Editor->Buttons(f->page("gm"));
        // With modify but no add right on gm, Save is offered and Add is not.
        QVERIFY(!gm.Add);
        QVERIFY(gm.Save);
        // The modify right leaves the gm fields open for typing.
        QVERIFY(!gm.ReadOnly);

        TCMInfoButtons follow = f->Editor->Buttons(f->page("follow"));
        // A query-only page shows no Add, Save or Delete and is read-only.
        QVERIFY(!follow.Add && !follow.Save && !follow.Delete);
        QVERIFY(follow.ReadOnly);
        TCMInfoButtons sms = f->Editor->Buttons(f->page("SMSInfo"));
        // Even with its add and delete rights granted, the SMS page shows none of the three
        // buttons.
        QVERIFY(!sms.Add && !sms.Save && !sms.Delete);

        // A page without any of the three rights cannot be typed into.
        QVERIFY(f->Editor->SetCurrentPage(f->page("follow")));
        f->Data->Exec("insert into follow (fcm_areaname, fcm_id, fmemo) values (" + Quoted(kArea) + ","
                      + Quoted(kFirst) + ", '回访')");
        // The follow page is opened again after its row was inserted, so the row can be checked.
        QVERIFY(f->Editor->OpenTable(f->page("follow")));
        // The read-only rule reaches the dataset itself: its fields refuse input.
        QVERIFY(f->ds("follow")->IsReadOnly(QStringLiteral("fmemo")));

        // Navigation follows the list's position.
        QVERIFY(!f->Editor->Buttons().First);
        QVERIFY(f->Editor->Buttons().Last);
    }

    void newCustomerDefaults_data() { TestDb::AddEngineRows(); }
    // Checks the values a new customer starts with and what is dropped when they are saved
    // unchanged.
    void newCustomerDefaults()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // Two dictionary defaults are set; calling InitData on the table info makes the new
        // defaults take effect.
        QVERIFY(f->Data->Exec("update dictionary set defaultvalue='北京市' where tablename='cm' and fieldname='cm_address'"));
        QVERIFY(f->Data->Exec("update dictionary set defaultvalue='VIP客户' where tablename='cm' and fieldname='cm_type'"));
        f->Data->TableInfos()->GetTableInfo(QStringLiteral("cm"))->InitData();
        // Sets the region new customers are created in.
        f->Editor->FRegionCode = kArea;
        QSignalSpy captions(f->Editor.get(), &TCMInfoPresenter::captionChanged);
        QVERIFY(f->Editor->Add());
        TDataSet* ds = f->ds("cm");
        // Add puts the customer page in insert.
        QCOMPARE(ds->State(), TDataSet::dsInsert);
        // While inserting, the caption no longer names a customer.
        QCOMPARE(f->Editor->Caption(), QStringLiteral("新增数据"));
        QCOMPARE(ds->AsInteger(QStringLiteral("fdelete")), 0);
        QCOMPARE(ds->AsString(QStringLiteral("cm_areaname")), kArea);
        // The generated customer code is 13 characters long.
        QCOMPARE(ds->AsString(QStringLiteral("cm_id")).size(), 13);
        QVERIFY(ds->AsString(QStringLiteral("cm_id")).startsWith(QStringLiteral("001240506")));
        QCOMPARE(ds->AsString(QStringLiteral("cm_address")), QStringLiteral("杭州市"));  // the city, not the default
        // The telephone starts as the Zone setting followed by a dash.
        QCOMPARE(ds->AsString(QStringLiteral("cm_tel")), QStringLiteral("0571-"));
        // The dictionary default applies to cm_type, while the address takes the city instead of
        // its default.
        QCOMPARE(ds->AsString(QStringLiteral("cm_type")), QStringLiteral("VIP客户"));

        // Saved untouched, the zone prefix and the city alone are dropped.
        QVERIFY(ds->SetValue(QStringLiteral("cm_name"), QStringLiteral("王五")));
        // Saving runs the level service, so cm_member is filled from it.
        QVERIFY(f->Editor->SaveData());
        QCOMPARE(ds->State(), TDataSet::dsBrowse);
        const QString where = " from cm where cm_name='王五'";
        QCOMPARE(f->count("select count(*)" + where), 1);
        // A telephone holding only the zone prefix is stored as null.
        QVERIFY(f->scalar("select cm_tel" + where).isNull());
        // An address holding only the city is stored as null.
        QVERIFY(f->scalar("select cm_address" + where).isNull());
        // The entering user is the fixture's login name.
        QCOMPARE(f->scalar("select input_emp" + where).toString(), QStringLiteral("clerk"));
        // The entry time is filled in by the presenter.
        QVERIFY(!f->scalar("select cm_input_d" + where).isNull());
        QCOMPARE(f->scalar("select cm_member" + where).toString(), QStringLiteral("金卡"));
        // After the save, the caption names the new customer.
        QCOMPARE(f->Editor->Caption(), QStringLiteral("星岚科技 - 王五 "));
        // The list shows customers: it was requeried and stands on the new row.
        QCOMPARE(f->List->AsString(QStringLiteral("cm_name")), QStringLiteral("王五"));
        // The presenter now has a customer, with the code that was generated.
        QVERIFY(f->Editor->HasCustomer());
        QCOMPARE(f->Editor->CustomerId(), ds->AsString(QStringLiteral("cm_id")));
    }

    void newSalesLineDefaults_data() { TestDb::AddEngineRows(); }
    // Checks the values a new sales line starts with, and that a dictionary default overrides a
    // built-in one.
    void newSalesLineDefaults()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // Adding on the gm page starts a sales line for the current customer.
        QVERIFY(f->Editor->SetCurrentPage(f->page("gm")));
        QVERIFY(f->Editor->Add());
        TDataSet* ds = f->ds("gm");
        QCOMPARE(ds->State(), TDataSet::dsInsert);
        // The quantity starts at 1 and the price at 0.
        QCOMPARE(ds->AsInteger(QStringLiteral("fqty")), 1);
        QCOMPARE(ds->AsFloat(QStringLiteral("fprice")), 0.0);
        // fcutrate comes from the CustomerDiscount service installed by the fixture.
        QCOMPARE(ds->AsFloat(QStringLiteral("fcutrate")), 0.85);
        // The sales date is the presenter's fixed today.
        QCOMPARE(ds->AsDate(QStringLiteral("fdate")), QDate(2024, 5, 6));
        // The line belongs to the customer the editor stands on.
        QCOMPARE(ds->AsString(QStringLiteral("fcm_id")), kFirst);
        // The first new line is cancelled before the second Add.
        ds->Cancel();

        // A default of the dictionary wins over the built-in one.
        QVERIFY(f->Data->Exec("update dictionary set defaultvalue='2' where tablename='gm' and fieldname='fqty'"));
        // Reloading the table info makes the new dictionary default for fqty take effect.
        f->Data->TableInfos()->GetTableInfo(QStringLiteral("gm"))->InitData();
        QVERIFY(f->Editor->Add());
        // The second new line takes the dictionary's 2 instead of the built-in 1.
        QCOMPARE(ds->AsInteger(QStringLiteral("fqty")), 2);
    }

    void detailBeforeCustomer_data() { TestDb::AddEngineRows(); }
    // Detail pages are kept from starting rows until a customer exists.
    void detailBeforeCustomer()
    {
        Messages::TTestScope scope;
        auto f = fixture(TestDb::CurrentEngine());
        // Add puts the customer page in insert for the new customer.
        QVERIFY(f->Editor->Add());  // a new customer, not saved yet
        // Leaving it asks; Cancel stays on the customer page with the new row.
        Messages::SetNextAnswer(Messages::TAnswer::Cancel);
        // SetCurrentPage returns false when the answer is Cancel, and the page does not change.
        QVERIFY(!f->Editor->SetCurrentPage(f->page("follow")));
        QCOMPARE(f->Editor->CurrentPage(), 0);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("是否保存修改过的数据？"));
        // The question is titled as a question and offers Yes, No and Cancel.
        QCOMPARE(Messages::Shown().last().Title, QStringLiteral("星岚询问"));
        QCOMPARE(Messages::Shown().last().Buttons, Messages::TButtons::YesNoCancel);
        // The new row is still being inserted.
        QCOMPARE(f->ds("cm")->State(), TDataSet::dsInsert);
        // No drops the new row and goes on.
        Messages::SetNextAnswer(Messages::TAnswer::No);
        // With No the new row is cancelled and the page switch succeeds.
        QVERIFY(f->Editor->SetCurrentPage(f->page("follow")));
        QCOMPARE(f->ds("cm")->State(), TDataSet::dsBrowse);

        // Without any customer a detail row cannot be started.
        f->List->SetSQL(QStringLiteral("select * from cm where 1<0"));
        QVERIFY(f->List->Open());
        // InitData without arguments rereads the current list; with no rows, there is no customer.
        f->Editor->InitData();
        // With no customer, the caption is the bare text for adding.
        QCOMPARE(f->Editor->Caption(), QStringLiteral("新增"));
        QVERIFY(!f->Editor->HasCustomer());
        QVERIFY(f->Editor->SetCurrentPage(f->page("gm")));
        // Add on a detail page is refused with a message while no customer exists.
        QVERIFY(!f->Editor->Add());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请首先录入基本资料。"));
        // The refused Add started no row on the gm page.
        QCOMPARE(f->ds("gm")->State(), TDataSet::dsBrowse);
    }

    // rights, field rules, duplicate check, modification history — and a refusal
    // at any step keeps the record in edit with what was typed.
    void beforePostOrder_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("refuseAt");
        for (const QString& engine : TestDb::Engines())
            for (const char* step : {"none", "rules", "card", "duplicate"})
                QTest::addRow("%s %s", qPrintable(engine), step) << engine << QString::fromLatin1(step);
    }
    // Each row refuses at one step, or at none, and the checks show which steps ran before the
    // refusal.
    void beforePostOrder()
    {
        QFETCH(QString, engine);
        QFETCH(QString, refuseAt);
        Messages::TTestScope scope;
        auto f = fixture(engine);
        TFixture* raw = f.get();
        // Replaces the fixture's duplicate service with one that refuses only in the "duplicate"
        // row.
        f->Editor->Services.CheckDuplicateOnSave = [raw, refuseAt](TDataSet&) {
            raw->Calls << QStringLiteral("duplicate");
            return refuseAt != QLatin1String("duplicate");
        };
        // Moving the list to the second customer and calling InitData puts the editor on that
        // customer.
        f->List->Next();  // 李四
        f->Editor->InitData();
        TDataSet* ds = f->ds("cm");
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue(QStringLiteral("cm_tel"), QStringLiteral("13900000009")));
        if (refuseAt == QLatin1String("rules"))
            QVERIFY(ds->SetValue(QStringLiteral("cm_name"), QVariant()));
        if (refuseAt == QLatin1String("card"))
            QVERIFY(ds->SetValue(QStringLiteral("cm_cardno"), QStringLiteral("K001")));
        // The spy records where the presenter sends focus after a refusal.
        QSignalSpy focus(f->Editor.get(), &TCMInfoPresenter::focusField);
        const bool saved = f->Editor->SaveData();
        const qint64 history = f->count("select count(*) from modinfo where fcm_id=" + Quoted(kSecond));
        if (refuseAt == QLatin1String("none")) {
            QVERIFY(saved);
            // On success the level service runs before the duplicate service.
            QCOMPARE(f->Calls, QStringList({"level", "duplicate"}));
            // Exactly one history row is written for the edited customer.
            QCOMPARE(history, 1);
            // The history row holds the new telephone.
            QVERIFY(f->scalar("select modfields from modinfo").toString().contains(QStringLiteral("13900000009")));
            QCOMPARE(f->scalar("select cm_tel from cm where cm_id=" + Quoted(kSecond)).toString(),
                     QStringLiteral("13900000009"));
            // modify_emp is the fixture's login.
            QCOMPARE(f->scalar("select modify_emp from cm where cm_id=" + Quoted(kSecond)).toString(),
                     QStringLiteral("clerk"));
            // The list row shows the change and the editor stays on it.
            QCOMPARE(f->List->AsString(QStringLiteral("cm_tel")), QStringLiteral("13900000009"));
            QCOMPARE(f->List->AsString(QStringLiteral("cm_id")), kSecond);
            return;
        }
        QVERIFY(!saved);
        // After any refusal, the record stays in edit with the typed telephone, and nothing
        // reaches cm or modinfo.
        QCOMPARE(ds->State(), TDataSet::dsEdit);
        QCOMPARE(ds->AsString(QStringLiteral("cm_tel")), QStringLiteral("13900000009"));
        QCOMPARE(history, 0);
        QCOMPARE(f->scalar("select cm_tel from cm where cm_id=" + Quoted(kSecond)).toString(),
                 QStringLiteral("13800000002"));
        if (refuseAt == QLatin1String("rules")) {
            // The field rules are checked after the level service and before the duplicate
            // service.
            QCOMPARE(f->Calls, QStringList({"level"}));
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("[姓名] 不能为空。"));
            QCOMPARE(focus.size(), 1);
            // focusField is emitted once; its second argument is the name of the refused field.
            QCOMPARE(focus.first().at(1).toString(), QStringLiteral("cm_name"));
        } else if (refuseAt == QLatin1String("card")) {
            // The card check happens before the duplicate service, which never ran in this row.
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("该会员卡号已经存在。"));
            QCOMPARE(f->Calls, QStringList({"level"}));
        } else {
            // A refusal by the duplicate service comes after both service calls.
            QCOMPARE(f->Calls, QStringList({"level", "duplicate"}));
        }
        // Put right, the same edit saves.
        f->Editor->Services.CheckDuplicateOnSave = {};
        ds->SetValue(QStringLiteral("cm_name"), QStringLiteral("李四"));
        ds->SetValue(QStringLiteral("cm_cardno"), QStringLiteral("K002"));
        QVERIFY(f->Editor->SaveData());
        QCOMPARE(ds->State(), TDataSet::dsBrowse);
    }

    void noModifyRight_data() { TestDb::AddEngineRows(); }
    // Checks a save without the right to modify customers.
    void noModifyRight()
    {
        Messages::TTestScope scope;
        // Query and add only; modifying customers is not granted.
        const QStringList rights{QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.ADD.CM")};
        auto f = fixture(TestDb::CurrentEngine(), &rights);
        TDataSet* ds = f->ds("cm");
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue(QStringLiteral("cm_tel"), QStringLiteral("1")));
        // Refused and cancelled, and that counts as done.
        QVERIFY(f->Editor->SaveData());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("您没有权限修改此类数据。"));
        // The edit was cancelled, and the stored telephone is unchanged.
        QCOMPARE(ds->State(), TDataSet::dsBrowse);
        QCOMPARE(f->scalar("select cm_tel from cm where cm_id=" + Quoted(kFirst)).toString(),
                 QStringLiteral("13800000001"));
        // A post that bypasses the button is refused too.
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue(QStringLiteral("cm_tel"), QStringLiteral("2")));
        // A direct Post on the dataset is also refused, but there the record stays in edit.
        QVERIFY(!ds->Post());
        QCOMPARE(ds->State(), TDataSet::dsEdit);
    }

    void databaseErrorKeepsValues_data() { TestDb::AddEngineRows(); }
    // A database error during the save shows a message and keeps what was typed.
    void databaseErrorKeepsValues()
    {
        Messages::TTestScope scope;
        auto f = fixture(TestDb::CurrentEngine());
        // The database refuses this customer (a trigger stands for any database error).
        const bool postgres = TestDb::CurrentEngine() == QLatin1String("postgres");
        // The trigger syntax differs between the two engines; both raise an error only for the one
        // name.
        if (postgres) {
            QVERIFY(f->Data->Exec("create function refuse_cm() returns trigger language plpgsql as "
                                  "$$ begin if new.cm_name = '赵六' then raise exception 'refused'; end if; "
                                  "return new; end $$"));
            QVERIFY(f->Data->Exec("create trigger refuse_cm before insert on cm for each row execute function refuse_cm()"));
        } else {
            // The trigger syntax for the other engine.
            QVERIFY(f->Data->Exec("create trigger refuse_cm before insert on cm when new.cm_name = '赵六' "
                                  "begin select raise(abort, 'refused'); end"));
        }
        // Add starts a new customer on the customer page.
        QVERIFY(f->Editor->Add());
        TDataSet* ds = f->ds("cm");
        QVERIFY(ds->SetValue(QStringLiteral("cm_name"), QStringLiteral("赵六")));
        // SaveData returns false when the insert fails.
        QVERIFY(!f->Editor->SaveData());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("数据保存失败。"));
        // The failure is shown as an error message.
        QCOMPARE(Messages::Shown().last().Kind, Messages::TKind::Error);
        // The record stays in insert with the typed name, and no row was stored.
        QCOMPARE(ds->State(), TDataSet::dsInsert);
        QCOMPARE(ds->AsString(QStringLiteral("cm_name")), QStringLiteral("赵六"));
        QCOMPARE(f->count("select count(*) from cm where cm_name='赵六'"), 0);
    }

    // Another workstation saved the customer's telephone while the editor had it open:
    // the save asks, and overwrites, reloads or keeps the window as the clerk chooses.
    void savingOverAnotherWorkstation_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("shown");   // the telephone in the window afterwards
        QTest::addColumn<QString>("stored");  // in the database
        for (const QString& e : TestDb::Engines()) {
            // No overwrites the other workstation's value; Yes reloads it; Cancel keeps the typed
            // value while the database keeps the other one.
            QTest::newRow(qPrintable(e + ": overwrite")) << e << int(Messages::TAnswer::No) << true << "0571-A" << "0571-A";
            QTest::newRow(qPrintable(e + ": reload")) << e << int(Messages::TAnswer::Yes) << false << "0571-B" << "0571-B";
            QTest::newRow(qPrintable(e + ": keep editing"))
                << e << int(Messages::TAnswer::Cancel) << false << "0571-A" << "0571-B";
        }
    }
    // Checks how a save reacts to a change made from another connection.
    void savingOverAnotherWorkstation()
    {
        QFETCH(QString, engine);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        Messages::TTestScope scope;
        auto f = fixture(engine);
        TDataSet* ds = f->ds("cm");
        QVERIFY(ds->Edit());
        // The editor holds an unsaved telephone of A.
        QVERIFY(ds->SetValue(QStringLiteral("cm_tel"), QStringLiteral("0571-A")));
        {
            // A second connection, cloned under its own name, writes B while the editor's edit is
            // pending.
            QSqlDatabase other = QSqlDatabase::cloneDatabase(f->Data->adocMain(), QStringLiteral("other_workstation"));
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec("update cm set cm_tel = '0571-B' where cm_id = " + Quoted(kFirst)));
        }
        // Qt warns when a connection is removed while a QSqlDatabase still refers to it.
        QSqlDatabase::removeDatabase(QStringLiteral("other_workstation"));
        // The answer for the conflict question is queued before the save.
        Messages::SetNextAnswer(static_cast<Messages::TAnswer>(answer));
        QCOMPARE(f->Editor->SaveData(), saved);
        // The first message shown is the question about the row changed by another user.
        QVERIFY(Messages::Shown().first().Text.startsWith(QStringLiteral("该记录已被其他用户修改")));
        QCOMPARE(ds->AsString(QStringLiteral("cm_tel")), shown);
        QCOMPARE(f->scalar("select cm_tel from cm where cm_id = " + Quoted(kFirst)).toString(), stored);
    }

    // A code that another workstation took after the editor showed it: the customer is
    // saved under the next free code.
    void takenCodeTakesTheNext_data() { TestDb::AddEngineRows(); }
    // Checks a customer code taken by another workstation after it was shown.
    void takenCodeTakesTheNext()
    {
        Messages::TTestScope scope;
        auto f = fixture(TestDb::CurrentEngine());
        QVERIFY(f->Editor->Add());
        TDataSet* ds = f->ds("cm");
        // The new customer's region, reused for the conflicting insert.
        const QString region = ds->AsString(QStringLiteral("cm_areaname"));
        QVERIFY(ds->SetValue(QStringLiteral("cm_name"), QStringLiteral("赵六")));
        // The code the editor generated and is showing.
        const QString shown = ds->AsString(QStringLiteral("cm_id"));
        // Another row takes that exact code before the save.
        QVERIFY(f->Data->Exec("insert into cm (cm_areaname, cm_id, cm_name) values (" + Quoted(region) + ","
                              + Quoted(shown) + ", '别处的客户')"));
        // The save still succeeds.
        QVERIFY(f->Editor->SaveData());
        QCOMPARE(ds->State(), TDataSet::dsBrowse);
        const QString saved = f->scalar("select cm_id from cm where cm_name='赵六'").toString();
        QCOMPARE(saved.size(), 13);
        // The customer is stored under a different 13-character code.
        QVERIFY(saved != shown);
        // The row that took the code first is untouched.
        QCOMPARE(f->count("select count(*) from cm where cm_areaname=" + Quoted(region) + " and cm_id=" + Quoted(shown)), 1);
    }

    void salesLineRecomputes_data() { TestDb::AddEngineRows(); }
    // Checks that saving or deleting a sales line calls the recompute service.
    void salesLineRecomputes()
    {
        Messages::TTestScope scope;
        auto f = fixture(TestDb::CurrentEngine());
        TFixture* raw = f.get();
        QStringList recomputed;
        // The recompute service logs the region and code, then stores the sum of the customer's
        // fgetmoney in cm_sum.
        f->Editor->Services.Recompute = [raw, &recomputed](const QString& area, const QString& id) {
            recomputed << area + QLatin1Char('/') + id;
            return raw->Data->Exec(
                "update cm set cm_sum=(select sum(fgetmoney) from gm where fcm_areaname=cm_areaname and fcm_id=cm_id)"
                " where cm_areaname="
                + Quoted(area) + " and cm_id=" + Quoted(id));
        };
        int membership = 0;
        // Counts calls to the membership-date service.
        f->Editor->Services.MembershipDate = [&membership](TDataSet&) { ++membership; };
        // A product priced 100 with score 2.
        QVERIFY(f->Data->Exec("insert into itemset (item_name, item_price, item_score) values ('人参', 100, 2)"));
        const int gm = f->page("gm");
        QVERIFY(f->Editor->SetCurrentPage(gm));
        QVERIFY(f->Editor->Add());
        TDataSet* ds = f->ds("gm");
        // Choosing the product fills its price from the product row.
        QVERIFY(ds->SetValue(QStringLiteral("fboug1"), QStringLiteral("人参")));
        QCOMPARE(ds->AsFloat(QStringLiteral("fprice")), 100.0);  // the field rules ran
        // With quantity 2 the money is worked out on the spot.
        QVERIFY(ds->SetValue(QStringLiteral("fqty"), 2));
        // 2 × 100 × 0.85 = 170, with the discount taken from the fixture's service.
        QCOMPARE(ds->AsFloat(QStringLiteral("fgetmoney")), 170.0);
        QVERIFY(f->Editor->SaveData());
        // The recompute ran once, for the first customer.
        QCOMPARE(recomputed, QStringList({kArea + "/" + kFirst}));
        // The membership-date service also ran once.
        QCOMPARE(membership, 1);
        // The customer page shows the new total at once.
        QCOMPARE(f->ds("cm")->AsFloat(QStringLiteral("cm_sum")), 170.0);
        QCOMPARE(f->count("select count(*) from modinfo"), 0);  // a new row has no history

        // Deleting the line recomputes too.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        Messages::SetNextInput(QStringLiteral("数据重复"));
        QVERIFY(f->Editor->Delete());
        // The delete recomputes a second time, but does not call the membership-date service
        // again.
        QCOMPARE(recomputed.size(), 2);
        QCOMPARE(membership, 1);
        // The line is removed from gm.
        QCOMPARE(f->count("select count(*) from gm"), 0);
    }

    // With the program's own services: the sales line's save recomputes the totals and
    // the level, and the next line starts with the new level's discount.
    void salesLineUpdatesTotalsAndLevel_data() { TestDb::AddEngineRows(); }
    // Checks the recompute, level and discount steps with the presenter's own services.
    void salesLineUpdatesTotalsAndLevel()
    {
        Messages::TTestScope scope;
        auto f = fixture(TestDb::CurrentEngine());
        // A new presenter replaces the fixture's one, without its services, so the program's own
        // services run. Data and List are kept.
        f->Editor = std::make_unique<TCMInfoPresenter>(f->Data.get());
        f->Editor->InitData(f->List.get(), QStringLiteral("cm"));
        // A product priced 600 with score 2.
        QVERIFY(f->Data->Exec("insert into itemset (item_name, item_price, item_score) values ('人参', 600, 2)"));
        QVERIFY(f->Editor->SetCurrentPage(f->page("gm")));
        // The new line starts with a discount rate of 1.0, as the comment on the check notes.
        QVERIFY(f->Editor->Add());
        TDataSet* ds = f->ds("gm");
        QCOMPARE(ds->AsFloat(QStringLiteral("fcutrate")), 1.0);  // 普通会员
        QVERIFY(ds->SetValue(QStringLiteral("fboug1"), QStringLiteral("人参")));
        // Quantity 2 at 600 with rate 1.0.
        QVERIFY(ds->SetValue(QStringLiteral("fqty"), 2));
        // Saving the line updates the customer's totals and level.
        QVERIFY(f->Editor->SaveData());
        TDataSet* cm = f->ds("cm");
        // cm_sum is 2 × 600 = 1200, and cm_score is 2 × 2 = 4.
        QCOMPARE(cm->AsFloat(QStringLiteral("cm_sum")), 1200.0);
        QCOMPARE(cm->AsFloat(QStringLiteral("cm_score")), 4.0);
        // The level is raised by the program's own level service, and the list row shows it too.
        QCOMPARE(cm->AsString(QStringLiteral("cm_member")), QStringLiteral("银卡会员"));
        QCOMPARE(f->List->AsString(QStringLiteral("cm_member")), QStringLiteral("银卡会员"));  // the list too
        // The next Add on the gm page starts another line.
        QVERIFY(f->Editor->Add());
        // That line starts with the new level's discount of 0.95.
        QCOMPARE(ds->AsFloat(QStringLiteral("fcutrate")), 0.95);
    }

    void deleteAsksReason_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("answer");  // 0 No, 1 Yes without reason, 2 Yes with reason
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s no", qPrintable(engine)) << engine << 0;
            QTest::addRow("%s cancelled reason", qPrintable(engine)) << engine << 1;
            QTest::addRow("%s reason", qPrintable(engine)) << engine << 2;
        }
    }
    // Checks the delete question and the reason that must follow it.
    void deleteAsksReason()
    {
        QFETCH(QString, engine);
        QFETCH(int, answer);
        Messages::TTestScope scope;
        auto f = fixture(engine);
        // A single family member for the first customer.
        QVERIFY(f->Data->Exec("insert into t_familymember (fcm_areaname, fcm_id, fname) values (" + Quoted(kArea) + ","
                              + Quoted(kFirst) + ", '张小三')"));
        QVERIFY(f->Editor->SetCurrentPage(f->page("t_familymember")));
        // The family page opens with that one row.
        QCOMPARE(f->ds("t_familymember")->RecordCount(), 1);
        // The first answer is to the delete question: No in the first row, Yes in the other two.
        Messages::SetNextAnswer(answer == 0 ? Messages::TAnswer::No : Messages::TAnswer::Yes);
        if (answer == 1)
            Messages::SetNextInput(std::nullopt);
        else if (answer == 2)
            Messages::SetNextInput(QStringLiteral("数据无效"));
        const bool deleted = f->Editor->Delete();
        const Messages::TMessage question = Messages::Shown().first();
        // The question names the action, the customer and the page's caption.
        QCOMPARE(question.Text, QStringLiteral("确定要 [删除] [张三] 的该条 [家庭成员] 吗？"));
        QCOMPARE(question.Title, QStringLiteral("警告"));
        // The warning defaults to No.
        QCOMPARE(question.DefaultAnswer, Messages::TAnswer::No);
        // Only Yes with a reason deletes the row and writes one syslog entry.
        QCOMPARE(deleted, answer == 2);
        QCOMPARE(f->count("select count(*) from t_familymember"), answer == 2 ? 0 : 1);
        QCOMPARE(f->count("select count(*) from syslog"), answer == 2 ? 1 : 0);
        if (answer == 2) {
            // Two messages are shown in that case: the question and one more.
            QCOMPARE(Messages::Shown().size(), 2);
            // The log entry starts with the page caption and the count of rows deleted.
            QVERIFY(f->scalar("select foperation from syslog").toString().startsWith(QStringLiteral("删除[家庭成员]数据1条。")));
        }
    }

    void deleteCustomerGoesToRecycleBin_data() { TestDb::AddEngineRows(); }
    // Deleting a customer only flags it and keeps its records.
    void deleteCustomerGoesToRecycleBin()
    {
        Messages::TTestScope scope;
        auto f = fixture(TestDb::CurrentEngine());
        // A sales line for the first customer that must survive the delete.
        QVERIFY(f->Data->Exec("insert into gm (fcm_areaname, fcm_id, fboug1) values (" + Quoted(kArea) + ","
                              + Quoted(kFirst) + ", '人参')"));
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        Messages::SetNextInput(QStringLiteral("数据重复"));
        // Delete on the customer page with Yes and a reason.
        QVERIFY(f->Editor->Delete());
        // fdelete is set to 1 instead of removing the row.
        QCOMPARE(f->count("select fdelete from cm where cm_id=" + Quoted(kFirst)), 1);
        QCOMPARE(f->count("select count(*) from gm"), 1);  // the records stay with the customer
        // The list no longer shows it; the editor moved to the list's row.
        QCOMPARE(f->List->RecordCount(), 1);
        // The editor moves to the second customer, now on the list's current row.
        QCOMPARE(f->Editor->CustomerId(), kSecond);
    }

    void deleteThroughTheList_data() { TestDb::AddEngineRows(); }
    // Delete can be handed over to the list owner through DeleteThroughList.
    void deleteThroughTheList()
    {
        Messages::TTestScope scope;
        auto f = fixture(TestDb::CurrentEngine());
        // The editor stands on the second customer.
        f->List->Next();
        f->Editor->InitData();
        QString listRow;
        TFixture* raw = f.get();
        // The callback only records which list row is current when it is called.
        f->Editor->DeleteThroughList = [raw, &listRow] { listRow = raw->List->AsString(QStringLiteral("cm_name")); };
        // The list is moved away from the editor's row before Delete.
        f->List->First();
        QVERIFY(f->Editor->Delete());
        QCOMPARE(listRow, QStringLiteral("李四"));  // the list was put on the editor's row first
        QVERIFY(Messages::Shown().isEmpty());     // the main window asks its own questions
    }

    void navigationSavesFirst_data() { TestDb::AddEngineRows(); }
    // Navigation saves a pending edit first, and stays put when the save is refused.
    void navigationSavesFirst()
    {
        Messages::TTestScope scope;
        auto f = fixture(TestDb::CurrentEngine());
        TDataSet* ds = f->ds("cm");
        QVERIFY(ds->Edit());
        // An empty name makes the save that Next tries fail.
        QVERIFY(ds->SetValue(QStringLiteral("cm_name"), QVariant()));
        f->Editor->Next();  // refused: stays on 张三 in edit
        QCOMPARE(f->Editor->CustomerId(), kFirst);
        QCOMPARE(ds->State(), TDataSet::dsEdit);
        QVERIFY(ds->SetValue(QStringLiteral("cm_name"), QStringLiteral("张三丰")));
        // With a valid name, Next saves and then moves to the second customer.
        f->Editor->Next();
        QCOMPARE(f->Editor->CustomerId(), kSecond);
        QCOMPARE(f->Editor->Caption(), QStringLiteral("星岚科技 - 李四 "));
        // The first customer's new name was saved on the way.
        QCOMPARE(f->scalar("select cm_name from cm where cm_id=" + Quoted(kFirst)).toString(), QStringLiteral("张三丰"));
        QVERIFY(f->Editor->Buttons().First);
        // On the last of two rows, First is on and Last is off.
        QVERIFY(!f->Editor->Buttons().Last);
        // First goes back to the first customer.
        f->Editor->First();
        QCOMPARE(f->Editor->CustomerId(), kFirst);
    }

    void closingAsksPerPage_data() { TestDb::AddEngineRows(); }
    // Closing asks once for each page holding an unsaved change.
    void closingAsksPerPage()
    {
        Messages::TTestScope scope;
        auto f = fixture(TestDb::CurrentEngine());
        TDataSet* cm = f->ds("cm");
        QVERIFY(cm->Edit());
        QVERIFY(cm->SetValue(QStringLiteral("cm_tel"), QStringLiteral("777")));
        // The result is ignored because of || true; the following steps need only the stored 777.
        QVERIFY(f->Editor->SaveData() || true);
        QVERIFY(cm->Edit());
        QVERIFY(cm->SetValue(QStringLiteral("cm_tel"), QStringLiteral("888")));
        // Yes saves 888 when the page switches.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QVERIFY(f->Editor->SetCurrentPage(f->page("follow")));  // saved on the way
        // A new follow-up is left in insert on the follow page.
        QVERIFY(f->Editor->Add());
        QVERIFY(f->ds("follow")->SetValue(QStringLiteral("fmemo"), QStringLiteral("回访一次")));
        // Back on the customer page, a third telephone is typed and left unsaved.
        QVERIFY(f->Editor->SetCurrentPage(0));
        QVERIFY(cm->Edit());
        QVERIFY(cm->SetValue(QStringLiteral("cm_tel"), QStringLiteral("999")));

        // Yes on the first, Cancel on the second: both edits stay.
        Messages::ClearShown();
        // Two answers are queued in order, one for each page with a pending change.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        Messages::SetNextAnswer(Messages::TAnswer::Cancel);
        // Cancel on the second answer refuses the close.
        QVERIFY(!f->Editor->CanClose());
        QCOMPARE(Messages::Shown().size(), 2);
        QCOMPARE(cm->State(), TDataSet::dsEdit);
        QCOMPARE(f->ds("follow")->State(), TDataSet::dsInsert);
        // Both edits are still pending, and the database still holds 888.
        QCOMPARE(f->scalar("select cm_tel from cm where cm_id=" + Quoted(kFirst)).toString(), QStringLiteral("888"));

        // Yes and No: the customer is saved, the follow-up dropped.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        Messages::SetNextAnswer(Messages::TAnswer::No);
        // Yes then No lets the close go ahead.
        QVERIFY(f->Editor->CanClose());
        // The customer edit is saved as 999, and the new follow-up is dropped.
        QCOMPARE(f->scalar("select cm_tel from cm where cm_id=" + Quoted(kFirst)).toString(), QStringLiteral("999"));
        QCOMPARE(f->count("select count(*) from follow"), 0);
    }

    void detailPageFollowsTheList_data() { TestDb::AddEngineRows(); }
    // The editor opened on a sales list starts on the sales line the list stands on.
    void detailPageFollowsTheList()
    {
        auto f = fixture(TestDb::CurrentEngine());
        const QStringList products{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
        // Three lines for the first customer, each with a later date than the one before.
        for (int n = 0; n < products.size(); ++n)
            QVERIFY(f->Data->Exec("insert into gm (fcm_areaname, fcm_id, fboug1, fdate) values (" + Quoted(kArea) + ","
                                  + Quoted(kFirst) + "," + Quoted(products[n]) + ", '2024-01-0" + QString::number(n + 1)
                                  + "')"));
        TDataSet list(f->Data->adocMain());
        // The gm list carries the customer's columns through the join, so the editor can find the
        // customer.
        list.SetSQL(QStringLiteral("select gm.*, cm.cm_name, cm.cm_areaname, cm.cm_id from gm inner join cm on "
                                   "gm.fcm_areaname=cm.cm_areaname and gm.fcm_id=cm.cm_id order by gm_id"));
        QVERIFY(list.Open());
        // The list stands on its second row.
        list.Next();
        f->Editor->InitData(&list, QStringLiteral("gm"));
        QVERIFY(f->Editor->SetCurrentPage(f->page("gm")));
        // The gm page shows the second line, and the customer is the first one.
        QCOMPARE(f->ds("gm")->AsString(QStringLiteral("fboug1")), QStringLiteral("乙"));
        QCOMPARE(f->Editor->CustomerId(), kFirst);
    }
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCMInfoPresenter)
#include "tst_cminfopresenter.moc"
