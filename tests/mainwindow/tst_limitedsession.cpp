/*
 * Runs what the windows run as a clerk connected through the PostgreSQL role nv_limited, while an
 * owner connection in FPg seeds, inspects and restores data. initTestCase seeds group 7 with
 * kRights and two regions: 张三 and 李四 in 0.001.0001, 王五 in 0.001.0002. It then installs the roles
 * and undoes three schema items so start-up repairs are due. Last, it runs TStartup as the clerk's
 * role and sets the login context by hand. The test functions share that one FData session in
 * their declared order, and init clears shown messages before each. Most refusal tests end by
 * checking that a count of cm still runs and returns 2.
 */
#include "TestDb.h"
#include "TestPgRoles.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/DatabaseErrorText.h"
#include "core/ExcelExport.h"
#include "core/ImportEngine.h"
#include "core/Log.h"
#include "core/Login.h"
#include "core/MemberScore.h"
#include "core/Messages.h"
#include "core/NumberedLists.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/SqlText.h"
#include "core/Startup.h"
#include "dictionary/CMInfoPresenter.h"
#include "dictionary/InputFollowEntry.h"
#include "mainwindow/MainPresenter.h"
#include "mainwindow/RecordOperations.h"
#include "mainwindow/RecordOperationsPresenter.h"
#include "query/QuerySchemes.h"
#include "sales/OrderRoutines.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

// A clerk whose rights the server enforces (his own role, his group's grants, the rows
// of his region) runs what the windows run after his login. What he may do works; what
// he may not do tells him so and leaves the session usable. PostgreSQL only.

namespace {

const QString kLogin = QStringLiteral("limited");
// The password contains a space and is set on the role through SqlText::Quoted.
const QString kPassword = QStringLiteral("pw 7");
// The clerk's region: the first child department seeded below, holding 张三 and 李四.
const QString kRegion = QStringLiteral("0.001.0001");
// Query and add rights for customers, family members and follow-ups; no change, delete or orders
// right on customers.
const QStringList kRights = {QStringLiteral("SYS.QUE.CM"),          QStringLiteral("SYS.ADD.CM"),
                             QStringLiteral("SYS.QUE.FAMILYMEMBER"), QStringLiteral("SYS.ADD.FAMILYMEMBER"),
                             QStringLiteral("SYS.QUE.FOLLOW"),       QStringLiteral("SYS.ADD.FOLLOW")};
// Owner statements run before the start: drop a foreign key, drop a column, and null one combo
// entry's displayitem.
const QStringList kRepairsDue = {
    QStringLiteral("ALTER TABLE follow DROP CONSTRAINT fk_follow_cm"),
    QStringLiteral("ALTER TABLE smsinfo DROP COLUMN smsstate"),
    QStringLiteral("UPDATE dictionary SET displayitem = NULL WHERE id = (SELECT min(id) FROM dictionary WHERE datatype = 'combo')"),
};
// Compared with the message part that DatabaseErrorText::Split takes off a refusal text.
const QString kNoRight = QStringLiteral("您没有权限修改此类数据。");

// Joins the text of every collected message, for failure output.
QStringList shownTexts()
{
    QStringList out;
    for (const Messages::TMessage& m : Messages::Shown())
        out << m.Text;
    return out;
}

// The main window's customer list and the record editor on its first row.
struct TWindows {
    explicit TWindows(TQData* data)
        : Presenter(data)
        , List(data->adocMain())
        , Editor(data)
    {
        // View 0 with caption 客户资料 is the customer list the tests open.
        Presenter.SetView(0, QStringLiteral("客户资料"));
    }
    bool Open()
    {
        // An empty condition asks for the whole list; under his role only the two customers of his
        // region come back.
        const TListResult r = Presenter.ComboQuery(&List, QString());
        if (!r.Ok)
            qWarning("%s %s", qPrintable(r.Message), qPrintable(List.LastError()));
        // The editor is opened on table cm only if the list query succeeded, at the list's current
        // first row.
        return r.Ok && Editor.InitData(&List, QStringLiteral("cm"));
    }
    TMainPresenter Presenter;
    TDataSet List;
    TCMInfoPresenter Editor;
};

}  // namespace

class TestLimitedSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init() { Messages::ClearShown(); }

    void startsWithoutMessages();
    void customerListAndCount();
    void regionTreeAndLists();
    void addsTheDetailsHisGroupMay();
    void addsACustomerOfHisRegion();
    void importIsRefusedBeforeTheFirstRow();
    void followUpOutsideHisRegionIsRefused();
    void refusedQuerySchemeLeavesTheSessionUsable();
    void orderNumbersNeedTheOrdersRight();
    void totalsAndHistoryAreWrittenWithinHisRegion();
    void refusedSaveShowsTheRightsMessage();
    void refusedDeleteShowsTheRightsMessage();
    void refusedListDeleteShowsTheRightsMessage();
    void writesHisLogLines();
    void exportsTheList();

private:
    // Runs SQL on the owner connection, unaffected by the clerk's rights; returns false when the
    // query fails or yields no row, leaving *n unchanged.
    bool ownerCount(const QString& sql, qint64* n);
    // Owner-side database, used for seeding and for checks that must not go through the clerk's
    // role.
    TestDb::TOwnedPgDatabase FPg;
    // Held for the whole test case, so shown messages are collected across all tests.
    std::unique_ptr<Messages::TTestScope> FScope;
    std::unique_ptr<TQData> FData;
    std::unique_ptr<TStartup> FStartup;
    // Snapshot of the messages shown while the start ran.
    QStringList FStartMessages;
};

void TestLimitedSession::initTestCase()
{
    TESTDB_START_PG(FPg);
    FScope = std::make_unique<Messages::TTestScope>();
    const QStringList fixture = {
        QStringLiteral("INSERT INTO titlegroup_info (titlegroup_code, titlegroup_name) VALUES (7, '受限')"),
        QStringLiteral("INSERT INTO dept_info (dept_code, dept_fatherid, dept_name) VALUES "
                       "('0.001.0001', '0.001', '东区'), ('0.001.0002', '0.001', '西区')"),
        QStringLiteral("INSERT INTO cm (cm_areaname, cm_id, cm_name) VALUES ('0.001.0001', '001001', '张三'), "
                       "('0.001.0001', '001002', '李四'), ('0.001.0002', '001003', '王五')"),
        QStringLiteral("INSERT INTO emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode) "
                       "VALUES ('limited', '店员', 'x', '0.001.0001', 7)"),
    };
    for (const QString& sql : fixture)
        QVERIFY2(FPg.OwnerExec(sql), qPrintable(FPg.Error));
    for (const QString& right : kRights)
        QVERIFY2(FPg.OwnerExec(QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) "
                                                   "VALUES (7, %1)")
                                        .arg(SqlText::Quoted(right))),
                 qPrintable(FPg.Error));
    QVERIFY2(FPg.InstallRoles(), qPrintable(FPg.Error));
    // Gives nv_limited the password that AsRole uses below to connect as the clerk.
    QVERIFY2(FPg.OwnerExec(QStringLiteral("ALTER ROLE nv_limited PASSWORD %1").arg(SqlText::Quoted(kPassword))),
             qPrintable(FPg.Error));
    // Repairs the start makes by itself are due: a record table without its key to the
    // customers, a column of the start-up fixes, a combo field without its list.
    for (const QString& sql : kRepairsDue)
        QVERIFY2(FPg.OwnerExec(sql), qPrintable(FPg.Error));

    // The start as the program runs it, connected as the clerk's role.
    FData = std::make_unique<TQData>();
    FStartup = std::make_unique<TStartup>(FData.get());
    // Cleared first so the snapshot holds only what Create showed.
    Messages::ClearShown();
    QVERIFY2(FStartup->Create(FPg.AsRole(QStringLiteral("nv_limited"), kPassword)), qPrintable(FData->LastError()));
    FStartMessages = shownTexts();

    // The user context a login leaves.
    FData->LoginName = kLogin;
    // No login dialog runs, so the context a login leaves (name, region, rights, scope filter) is
    // set directly.
    FData->UserRegion = kRegion;
    FData->SetRights(kRights);
    TScopeInput scope;
    scope.UserRegion = kRegion;
    // BuildScopeFilter writes the region filter into FData->ScopeFilter and must succeed.
    QVERIFY(TLoginService::BuildScopeFilter(scope, &FData->ScopeFilter));
}

void TestLimitedSession::cleanupTestCase()
{
    // Startup and session are released before the database is dropped; the message scope goes
    // last.
    FStartup.reset();
    FData.reset();
    FPg.Drop();
    FScope.reset();
}

bool TestLimitedSession::ownerCount(const QString& sql, qint64* n)
{
    QSqlQuery q(FPg.OwnerDb);
    if (!q.exec(sql) || !q.next())
        return false;
    *n = q.value(0).toLongLong();
    return true;
}

// The start shows nothing; the repairs he may not make wait, with one line in the log,
// for the administrator's start, which makes them.
void TestLimitedSession::startsWithoutMessages()
{
    QVERIFY2(FStartMessages.isEmpty(), qPrintable(FStartMessages.join(QLatin1Char('\n'))));
    QVERIFY(FStartup->Upkeep());
    // Upkeep exists after the start and has read table follow, though the clerk could not repair
    // it.
    QVERIFY(FStartup->Upkeep()->Tables().contains(QStringLiteral("follow"), Qt::CaseInsensitive));
    QVERIFY(FData->TableInfos());
    QFile log(Log::DailyLogFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // Exactly one line saying the repairs are left to the administrator, and no raw server errors
    // in the log.
    QCOMPARE(logged.count(QStringLiteral("留给管理员")), 1);
    QVERIFY2(!logged.contains(QStringLiteral("permission denied")) && !logged.contains(QStringLiteral("must be owner")),
             qPrintable(logged));
    qint64 due = 0;
    // Packs three checks into one number: hundreds for the foreign key, tens for the smsinfo
    // column, units for null combo rows.
    const QString dueSql = QStringLiteral(
        "select (select count(*) from pg_constraint where conname = 'fk_follow_cm') * 100"
        " + (select count(*) from information_schema.columns where table_name = 'smsinfo' and column_name = 'smsstate') * 10"
        " + (select count(*) from dictionary where datatype = 'combo' and displayitem is null)");
    QVERIFY(ownerCount(dueSql, &due));
    // 1 means key and column still absent and the one nulled combo row left as it is: the clerk's
    // start repaired nothing.
    QCOMPARE(due, 1);

    TQData admin;
    QVERIFY2(admin.Connect(FPg.AsRole(FPg.Owner)), qPrintable(admin.LastError()));
    // The owner runs the upkeep steps in order: build the table list, apply the schema step, then
    // repair user types.
    TSchemaUpkeep upkeep(&admin);
    QVERIFY(upkeep.BuildTableList());
    upkeep.ApplySchemaFixes();
    QCOMPARE(upkeep.RepairUserTypes(), 1);
    QVERIFY(upkeep.TakeNotes().isEmpty());
    QVERIFY(ownerCount(dueSql, &due));
    // 110 means key and column are back and no combo row is null.
    QCOMPARE(due, 110);
}

void TestLimitedSession::customerListAndCount()
{
    TMainPresenter presenter(FData.get());
    presenter.SetView(0, QStringLiteral("客户资料"));
    TDataSet list(FData->adocMain());
    const TListResult r = presenter.ComboQuery(&list, QString());
    QVERIFY2(r.Ok, qPrintable(r.Message + list.LastError()));
    // His role sees two of the three customers.
    QCOMPARE(list.RecordCount(), 2);
    // Recount runs in the background; QTRY_VERIFY polls until it finishes.
    presenter.Recount(&list);
    QTRY_VERIFY(!presenter.CountPending());
    QCOMPARE(presenter.TotalCount(), 2);
    // Under a row cap the count runs on a connection of its own, as the same role.
    const int rowCount = FData->Settings.RowCount;
    // With the cap at 1 the list holds one row, while the separately run count still reports 2.
    FData->Settings.RowCount = 1;
    const TListResult capped = presenter.ComboQuery(&list, QString());
    QVERIFY(capped.Ok);
    QCOMPARE(list.RecordCount(), 1);
    QTRY_VERIFY(!presenter.CountPending());
    QCOMPARE(presenter.TotalCount(), 2);
    presenter.Recount(&list);
    QVERIFY(presenter.CountPending());
    QTRY_VERIFY(!presenter.CountPending());
    // The cap is restored so the later tests open full lists.
    FData->Settings.RowCount = rowCount;
    QCOMPARE(presenter.TotalCount(), 2);
    QVERIFY2(Messages::Shown().isEmpty(), qPrintable(shownTexts().join(QLatin1Char('\n'))));
}

void TestLimitedSession::regionTreeAndLists()
{
    TDataSet tree(FData->adocMain());
    // The region tree opened from his region must return at least his own department.
    QVERIFY2(FData->Open(TMainPresenter::DeptInfoSql(kRegion), &tree), qPrintable(tree.LastError()));
    QVERIFY(tree.RecordCount() >= 1);
    TNumberedLists lists(FData.get());
    lists.LoadList(1, true);
    lists.GetListItems(1);
    // Loading numbered list 1 is checked only by the absence of messages.
    QVERIFY2(Messages::Shown().isEmpty(), qPrintable(shownTexts().join(QLatin1Char('\n'))));
}

void TestLimitedSession::addsTheDetailsHisGroupMay()
{
    TWindows w(FData.get());
    QVERIFY(w.Open());
    TCMInfoPresenter& editor = w.Editor;
    for (const char* table : {"t_familymember", "follow"}) {
        const int page = editor.IndexOfPage(QLatin1String(table));
        // Detail pages come after the customer page 0, so a found index is above 0.
        QVERIFY2(page > 0, table);
        QVERIFY(editor.SetCurrentPage(page));
        QVERIFY2(editor.Add(), table);
        TDataSet* ds = editor.PageDataSet(page);
        // follow is filled in fmemo, the family member page in fname.
        ds->SetValue(QLatin1String(table) == QLatin1String("follow") ? QStringLiteral("fmemo") : QStringLiteral("fname"),
                     QStringLiteral("新的"));
        QVERIFY2(editor.SaveData(), qPrintable(shownTexts().join(QLatin1Char('\n'))));
        qint64 n = 0;
        // The new row belongs to 001001, the editor's current customer.
        QVERIFY(ownerCount(QStringLiteral("select count(*) from %1 where fcm_id = '001001'").arg(QLatin1String(table)), &n));
        QCOMPARE(n, 1);
    }
    QVERIFY2(Messages::Shown().isEmpty(), qPrintable(shownTexts().join(QLatin1Char('\n'))));
}

void TestLimitedSession::addsACustomerOfHisRegion()
{
    TWindows w(FData.get());
    QVERIFY(w.Open());
    // Page 0 is the customer page; Add starts a new customer there.
    QVERIFY(w.Editor.SetCurrentPage(0));
    QVERIFY(w.Editor.Add());
    TDataSet* ds = w.Editor.PageDataSet(0);
    ds->SetValue(QStringLiteral("cm_name"), QStringLiteral("赵六"));
    QVERIFY2(w.Editor.SaveData(), qPrintable(shownTexts().join(QLatin1Char('\n'))));
    qint64 n = 0;
    // The new customer is stored in his region.
    QVERIFY(ownerCount(QStringLiteral("select count(*) from cm where cm_name = '赵六' and cm_areaname = '0.001.0001'"), &n));
    QCOMPARE(n, 1);
    QVERIFY2(Messages::Shown().isEmpty(), qPrintable(shownTexts().join(QLatin1Char('\n'))));
    // Deleted as owner so the cm count of 2 holds for the later tests.
    QVERIFY2(FPg.OwnerExec(QStringLiteral("delete from cm where cm_name = '赵六'")), qPrintable(FPg.Error));
}

// Every import is recorded for its undo in a table he may not write: refused before
// the first row, with the rights message.
void TestLimitedSession::importIsRefusedBeforeTheFirstRow()
{
    TImportEngine engine(FData.get());
    engine.MapHeaders({QStringLiteral("cm_name"), QStringLiteral("cm_tel")});
    const QList<QVariantList> rows = {{QStringLiteral("cm_name"), QStringLiteral("cm_tel")},
                                      {QStringLiteral("孙七"), QStringLiteral("13800000007")}};
    TImportEngine::TSettings settings;
    settings.Region = kRegion;
    settings.AreaText = QStringLiteral("东区");
    settings.StaffEntry = QStringLiteral("007-店员");
    settings.Mode = TImportEngine::ModeAdd;
    TImportEngine::TResult result;
    // Run returns false before any row is written: no successes, the rights message, and the count
    // stays 2.
    QVERIFY(!engine.Run(rows, settings, &result));
    QCOMPARE(engine.LastError(), kNoRight);
    QCOMPARE(result.Successes, 0);
    QCOMPARE(FData->OpenScalar(QStringLiteral("select count(*) from cm where cm_name = '孙七'")).toInt(), 0);
    QCOMPARE(FData->OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), 2);
}

// A follow-up note for a customer outside his region: the row policy refuses it.
void TestLimitedSession::followUpOutsideHisRegionIsRefused()
{
    TInputFollowEntry entry(FData.get());
    // 001003 belongs to 0.001.0002, outside his region.
    entry.SetCustomer(QStringLiteral("0.001.0002"), QStringLiteral("001003"));
    QVERIFY(entry.Open());
    QVERIFY(!entry.Add(QStringLiteral("来电咨询")));
    // The row policy's error is recognised by IsRefused.
    QVERIFY2(DatabaseErrorText::IsRefused(entry.Record()->LastError()), qPrintable(entry.Record()->LastError()));
    QCOMPARE(FData->OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), 2);
}

// His own query scheme goes to a table every user only reads: refused, and the
// transaction it ran in leaves the session usable.
void TestLimitedSession::refusedQuerySchemeLeavesTheSessionUsable()
{
    TQuerySchemes schemes(FData.get());
    // Save reports the refusal with -1.
    QCOMPARE(schemes.Save(QStringLiteral("本区客户"), QStringLiteral("cm_name<>''"), QString(), false), -1);
    QVERIFY2(DatabaseErrorText::IsRefused(schemes.LastError()), qPrintable(schemes.LastError()));
    // A query right after the refused transaction still works.
    QCOMPARE(FData->OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), 2);
}

// Order numbers are drawn only by saving an order: his group has no orders right, so
// the server refuses him the counter, and the session stays usable.
void TestLimitedSession::orderNumbersNeedTheOrdersRight()
{
    TOrderRoutines routines(FData.get());
    // NextBillId gives 0 when the server refuses the counter.
    QCOMPARE(routines.NextBillId(), 0);
    QVERIFY2(DatabaseErrorText::IsRefused(routines.LastError()), qPrintable(routines.LastError()));
    QCOMPARE(FData->OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), 2);
}

// The recount puts the totals of his purchases on his customer, and the history of a
// change is kept, though he may not change customers; outside his region the server
// refuses both.
void TestLimitedSession::totalsAndHistoryAreWrittenWithinHisRegion()
{
    // The recount reads the purchases and points: he may look at them for this test.
    QVERIFY2(FPg.OwnerExec(QStringLiteral("INSERT INTO titlegroup_rights (titlegroup_code, rights_code) VALUES "
                                          "(7, 'SYS.QUE.GM'), (7, 'SYS.QUE.SCOREINFO'), (7, 'SYS.QUE.AWAREINFO')")),
             qPrintable(FPg.Error));
    // nv_sync_group(7) runs after each change to group 7's rights, here and in the guard.
    QVERIFY2(FPg.OwnerExec(QStringLiteral("SELECT nv_sync_group(7)")), qPrintable(FPg.Error));
    // The guard removes the extra rights on any exit from the test, a failed check included.
    auto restore = qScopeGuard([this] {
        FPg.OwnerExec(QStringLiteral("DELETE FROM titlegroup_rights WHERE titlegroup_code = 7 "
                                     "AND rights_code IN ('SYS.QUE.GM', 'SYS.QUE.SCOREINFO', 'SYS.QUE.AWAREINFO')"));
        FPg.OwnerExec(QStringLiteral("SELECT nv_sync_group(7)"));
    });
    // Both customers get a nonzero cm_sum, one in each region.
    QVERIFY2(FPg.OwnerExec(QStringLiteral("UPDATE cm SET cm_sum = 5 WHERE cm_id IN ('001001', '001003')")),
             qPrintable(FPg.Error));
    TMemberScore score(FData.get());
    // The recount sets his customer's cm_sum to 0 or null, as coalesce allows.
    QVERIFY(score.Recompute(QStringLiteral("0.001.0001"), QStringLiteral("001001")));
    qint64 n = -1;
    QVERIFY(ownerCount(QStringLiteral("SELECT count(*) FROM cm WHERE cm_id = '001001' AND coalesce(cm_sum, 0) = 0"), &n));
    QCOMPARE(n, 1);
    // Outside his region the customer is not there for him: nothing changes.
    score.Recompute(QStringLiteral("0.001.0002"), QStringLiteral("001003"));
    QVERIFY(ownerCount(QStringLiteral("SELECT count(*) FROM cm WHERE cm_id = '001003' AND cm_sum = 5"), &n));
    QCOMPARE(n, 1);
    // No other column of the customer is his to change.
    QVERIFY(!FData->Exec(QStringLiteral("update cm set cm_name = 'x' where cm_id = '001001'")));

    // The same history insert succeeds in his region and fails outside it, leaving exactly one row
    // by limited.
    const QString history = QStringLiteral("insert into modinfo (fcm_areaname, fcm_id, modfields, moder) values (%1, %2, "
                                           "'姓名', 'limited')");
    QVERIFY(FData->Exec(history.arg(SqlText::Quoted(QStringLiteral("0.001.0001")), SqlText::Quoted(QStringLiteral("001001")))));
    QVERIFY(!FData->Exec(history.arg(SqlText::Quoted(QStringLiteral("0.001.0002")), SqlText::Quoted(QStringLiteral("001003")))));
    QVERIFY(ownerCount(QStringLiteral("SELECT count(*) FROM modinfo WHERE moder = 'limited'"), &n));
    QCOMPARE(n, 1);
}

// The program believes he may change customers (his rights were read before the
// administrator took that right away); the server refuses.
void TestLimitedSession::refusedSaveShowsTheRightsMessage()
{
    // SYS.MOD.CM lets the program open the edit; the server still refuses the save.
    FData->SetRights(kRights + QStringList{QStringLiteral("SYS.MOD.CM")});
    TWindows w(FData.get());
    QVERIFY(w.Open());
    TCMInfoPresenter& editor = w.Editor;
    TDataSet* ds = editor.PageDataSet(0);
    QVERIFY(ds->Edit());
    ds->SetValue(QStringLiteral("cm_name"), QStringLiteral("改名"));
    QVERIFY(!editor.SaveData());
    FData->SetRights(kRights);
    QCOMPARE(Messages::Shown().size(), 1);
    QString message, detail;
    // Split gives the rights message and a detail that carries the server's "permission denied".
    QVERIFY2(DatabaseErrorText::Split(Messages::Shown().first().Text, &message, &detail),
             qPrintable(Messages::Shown().first().Text + Messages::Shown().first().Detail));
    QCOMPARE(message, kNoRight);
    QVERIFY2(detail.contains(QStringLiteral("permission denied")), qPrintable(detail));
    QCOMPARE(ds->Value(QStringLiteral("cm_name")).toString(), QStringLiteral("改名"));  // nothing typed is lost
    // The session goes on.
    QCOMPARE(FData->OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), 2);
    // Cancel discards the pending edit on the editor's dataset.
    ds->Cancel();
}

void TestLimitedSession::refusedDeleteShowsTheRightsMessage()
{
    TDataSet list(FData->adocMain());
    list.SetSQL(QStringLiteral("select * from cm order by cm_id"));
    // Updates go to cm keyed by id.
    list.SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
    QVERIFY(list.Open());
    // Deleting the first record is refused by the server.
    QVERIFY(!list.Delete());
    QString message, detail;
    QVERIFY2(DatabaseErrorText::Split(list.LastError(), &message, &detail), qPrintable(list.LastError()));
    QCOMPARE(message, kNoRight);
    QCOMPARE(FData->OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), 2);
}

// The list's delete (to the recycle bin) the program allows and the server refuses.
void TestLimitedSession::refusedListDeleteShowsTheRightsMessage()
{
    // SYS.DEL.CM lets the program offer the delete.
    FData->SetRights(kRights + QStringList{QStringLiteral("SYS.DEL.CM")});
    TWindows w(FData.get());
    QVERIFY(w.Open());
    TRecordOperations operations(FData.get());
    TDealRequest request;
    request.Operation = RecordOperation::Delete;
    request.ToRecycleBin = true;
    request.DataSet = &w.List;
    // Only the list's current row is passed.
    request.Rows = {w.List.GetBookmark()};
    request.TableCaption = QStringLiteral("客户资料");
    request.CurrentTableDisplayName = QStringLiteral("客户资料");
    // The queued answer and input are used for the confirmation and the text the delete asks for.
    Messages::SetNextAnswer(Messages::TAnswer::Yes);
    Messages::SetNextInput(QStringLiteral("重复的客户"));
    const TDealResult result = TRecordOperationsPresenter(operations).DealSelectRecords(request);
    FData->SetRights(kRights);
    // The operation ran but completed nothing, and no cm row got the fdelete mark.
    QVERIFY(result.Ran);
    QCOMPARE(result.Done, 0);
    QString message, detail;
    QVERIFY(!Messages::Shown().isEmpty());
    QVERIFY2(DatabaseErrorText::Split(Messages::Shown().last().Text, &message, &detail),
             qPrintable(Messages::Shown().last().Text));
    QCOMPARE(message, kNoRight);
    qint64 n = -1;
    QVERIFY(ownerCount(QStringLiteral("select count(*) from cm where fdelete = 1"), &n));
    QCOMPARE(n, 0);
}

void TestLimitedSession::writesHisLogLines()
{
    // The log line is written as the clerk and found under his login name.
    FData->AddLog(QStringLiteral("登录系统"), TOpMode::opLogin);
    qint64 n = 0;
    QVERIFY(ownerCount(QStringLiteral("select count(*) from syslog where floginname = 'limited' and foperation = '登录系统'"), &n));
    QCOMPARE(n, 1);
}

void TestLimitedSession::exportsTheList()
{
    TWindows w(FData.get());
    QVERIFY(w.Open());
    // The list is exported through a model over the dataset; the file must exist afterwards.
    TDataSetModel model(&w.List);
    const QString file = TestDb::TempDir() + QStringLiteral("/list.csv");
    QString error;
    QVERIFY2(ExportGridToExcel(&model, file, &error), qPrintable(error));
    QVERIFY(QFile::exists(file));
}

QTEST_GUILESS_MAIN(TestLimitedSession)
#include "tst_limitedsession.moc"
