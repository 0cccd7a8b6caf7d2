/*
 * Tests TRecordOperations, the service behind the main window's record commands, and
 * TRecordOperationsPresenter, which asks the user and then calls it. The first group checks pure
 * text and selection rules without a database. The later groups run once per engine row on a
 * fixture from `fixture`, covering delete, restore and clear, transfer between regions with undo,
 * batch updates, export, and mail and SMS recipients. Messages::TTestScope scripts the answers and
 * inputs and records what was shown. The service itself never shows anything. main doubles as a
 * helper process: with --transfer-one it runs a single transfer and exits, which lets
 * transferTwoAtOnce act as two workstations.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "mainwindow/RecordOperations.h"
#include "mainwindow/RecordOperationsPresenter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// kNorth and kEast are the two child regions that `fixture` inserts. addCustomer picks the area
// name from them.
const QString kNorth = QStringLiteral("0.001.002");
const QString kEast = QStringLiteral("0.001.003");

// Infos holds a pointer to Data, and Data is given a pointer to Infos. Members are destroyed in
// reverse order, so Infos goes first.
struct TFixture {
    std::unique_ptr<TQData> Data;
    std::unique_ptr<TTableInfos> Infos;
};

// When main sees this as the first argument, it runs transferOne instead of the tests.
const char* const kTransferOne = "--transfer-one";

// The tables and the user of these tests on a connection to `params`.
TFixture connectTo(const TConnectionParams& params)
{
    // A failed connect only warns. The fixture is still returned, and the test's first query then
    // fails.
    TFixture f;
    f.Data = std::make_unique<TQData>();
    if (!f.Data->Connect(params))
        qWarning("connect failed: %s", qPrintable(f.Data->LastError()));
    // This login name is what a transfer writes into modify_emp and modinfo.moder.
    f.Data->LoginName = QStringLiteral("manager");
    f.Data->UserRegion = QStringLiteral("0.001");
    // With the modify and delete rights of both customers and follow-ups, every operation is
    // allowed. batchFields and batchRefusals later replace this set through SetRights.
    f.Data->SetRights({QStringLiteral("SYS"), QStringLiteral("SYS.MOD.CM"), QStringLiteral("SYS.DEL.CM"),
                       QStringLiteral("SYS.MOD.FOLLOW"), QStringLiteral("SYS.DEL.FOLLOW")});
    f.Infos = std::make_unique<TTableInfos>(f.Data.get());
    // Only these tables get table info. Field captions and the detail tables of a clear come from
    // here.
    f.Infos->SetTables({QStringLiteral("cm"), QStringLiteral("t_familymember"), QStringLiteral("gm"),
                        QStringLiteral("follow")});
    f.Data->SetTableInfos(f.Infos.get());
    return f;
}

// Another workstation (a process of its own) moves one customer: arguments conninfo,
// customer id, destination region. Exit code 0 when it was moved, 1 when not.
int transferOne(const QStringList& args)
{
    // Too few arguments returns 99, which is neither success nor a lost race, so the parent's {0,
    // 1} check fails.
    if (args.size() < 3)
        return 99;
    // The helper always connects to Postgres, because only transferTwoAtOnce starts it.
    TFixture f = connectTo(TConnectionParams::Postgres(args[0]));
    TRecordOperations ops(f.Data.get());
    // The call has the same argument shape as the presenter's Transfer calls in this file: ids,
    // destination region, number prefix (empty, so no prefix), and a region code.
    const TTransferResult r = ops.Transfer({args[1].toLongLong()}, args[2], QString(), QStringLiteral("0.001.002"));
    // Exit 0 only when exactly one row moved and none failed. The row that lost the race gives 1.
    return r.Moved == 1 && r.Failed == 0 ? 0 : 1;
}

}  // namespace

class TestRecordOperations : public QObject {
    Q_OBJECT

    // On the engine of the current row, or on `engine`; `used` gets the database.
    static TFixture fixture(const QString& engine = QString(), TConnectionParams* used = nullptr)
    {
        // With no engine given, the current data row's engine is used. `used` lets a caller open
        // more connections to the same database.
        const TConnectionParams params = TestDb::InstalledDatabase(engine.isEmpty() ? TestDb::CurrentEngine() : engine);
        if (used)
            *used = params;
        TFixture f = connectTo(params);
        // The two regions are children of 0.001, the user's region. Customers need an existing
        // region code to be moved there.
        exec(*f.Data, "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002', '0.001', '华北')");
        exec(*f.Data, "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.003', '0.001', '华东')");
        return f;
    }
    static void exec(TQData& d, const QString& sql)
    {
        // Only a warning: the test's own checks later catch a setup statement that failed.
        if (!d.Exec(sql))
            qWarning("failed: %s\n%s", qPrintable(d.Query_Temp()->LastError()), qPrintable(sql));
    }
    // A customer; returns its id.
    static qint64 addCustomer(TQData& d, const QString& region, const QString& code, const QString& name)
    {
        // Any region other than the two known ones gets the base area name with no suffix.
        const QString area = region == kNorth ? QStringLiteral("星岚总部-华北")
                                              : (region == kEast ? QStringLiteral("星岚总部-华东") : QStringLiteral("星岚总部"));
        // The values are bound, so names such as O'Neil need no quoting.
        TDataSet q(d.adocMain());
        q.SetSQL(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_area, cm_zgname, fdelete) "
                                "values (?, ?, ?, ?, '原专员', 0)"));
        q.SetParams({region, code, name, area});
        if (!q.ExecSQL())
            qWarning("insert failed: %s", qPrintable(q.LastError()));
        // The region plus the number find the row just inserted. The id is the database's identity
        // value.
        return d.OpenScalar(QStringLiteral("select id from cm where cm_areaname='%1' and cm_id='%2'").arg(region, code))
            .toLongLong();
    }
    static QString text(TQData& d, const QString& sql) { return d.OpenScalar(sql).toString(); }
    static int count(TQData& d, const QString& sql) { return d.OpenScalar(sql).toInt(); }
    // Returns empty when the daily log cannot be opened, so the `contains` checks on it fail.
    static QString readLog()
    {
        QFile f(Log::DailyLogFile());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }
    // Reads the newest syslog row by descending id. Returns an empty string when there is none or
    // the query fails. `mode` is filled only when given.
    static QString lastSyslog(TQData& d, QString* mode = nullptr)
    {
        TDataSet ds(d.adocMain());
        if (!d.Open(QStringLiteral("select foperation, fopmode from syslog order by id desc"), &ds) || ds.IsEmpty())
            return QString();
        if (mode)
            *mode = ds.AsString(QStringLiteral("fopmode"));
        return ds.AsString(QStringLiteral("foperation"));
    }
    // The customer list of a view as the main window holds it.
    static void openList(TQData& d, TDataSet& list, const QString& where)
    {
        // Ordering by id makes row numbers follow insertion order: row 0 is the first customer
        // added.
        if (!d.Open(QStringLiteral("select * from cm where ") + where + QStringLiteral(" order by id"), &list))
            qWarning("list failed: %s", qPrintable(list.LastError()));
        // Posts of this list write back to cm, keyed by id.
        list.SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
    }
    static QList<TDataSet::TBookmark> rows(TDataSet& list, const QList<int>& numbers)
    {
        return TRecordOperations::BookmarksOfRows(list, numbers);
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // --- texts and rules without a database ---

    void dealQuestion()
    {
        // The first argument picks the verb: 0 is 删除 and 1 is 清除. With a count of 1 and a name,
        // the question names the record. With a count of 3 and no name, it gives the count.
        QCOMPARE(TRecordOperations::DealQuestion(0, 1, QStringLiteral("张三"), QStringLiteral("客户资料")),
                 QStringLiteral("确定要 [删除] [张三] 的该条 [客户资料] 吗？"));
        QCOMPARE(TRecordOperations::DealQuestion(1, 3, QString(), QStringLiteral("跟进记录")),
                 QStringLiteral("确定要 [清除] 选择的 [3] 条 [跟进记录] 吗？"));
        QCOMPARE(TRecordOperations::Verb(2), QStringLiteral("还原"));
        QCOMPARE(TRecordOperations::Verb(6), QStringLiteral("发送短信"));
    }

    // Every row works on a grid of 5 rows, as passed on by selectionWalk. Bookmarks keep their
    // given order. Rectangle walks top to bottom inclusive. All and Columns walk every row. None
    // walks only the current row, or nothing when the current row is -1.
    void selectionWalk_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("bookmarks");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("walk");
        using K = TRecordOperations::TSelectionKind;
        QTest::newRow("bookmarks in bookmark order") << int(K::Bookmarks) << QList<int>{3, 0, 2} << -1 << -1 << 1
                                                     << QList<int>{3, 0, 2};
        // With 5 rows, bookmark 9 is past the end and is left out, so {1, 9} walks only {1}.
        QTest::newRow("bookmark past the end dropped") << int(K::Bookmarks) << QList<int>{1, 9} << -1 << -1 << 0
                                                        << QList<int>{1};
        QTest::newRow("rectangle top to bottom") << int(K::Rectangle) << QList<int>{} << 1 << 3 << 0
                                                 << QList<int>{1, 2, 3};
        QTest::newRow("whole grid") << int(K::All) << QList<int>{} << -1 << -1 << 2 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("columns") << int(K::Columns) << QList<int>{} << -1 << -1 << 2 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("current row alone") << int(K::None) << QList<int>{} << -1 << -1 << 2 << QList<int>{2};
        QTest::newRow("no current row") << int(K::None) << QList<int>{} << -1 << -1 << -1 << QList<int>{};
    }
    void selectionWalk()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, bookmarks);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(int, current);
        QFETCH(QList<int>, walk);
        QCOMPARE(TRecordOperations::SelectionWalk(TRecordOperations::TSelectionKind(kind), bookmarks, 5, top, bottom,
                                                  current),
                 walk);
    }

    void transferNumber_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("expected");
        // The prefix replaces as many leading characters as it has. "005" over "0010701010001"
        // gives "005" + "0701010001". Nine characters keep only the last four, "0001". A prefix
        // longer than the whole number becomes the number.
        QTest::newRow("three digits replace the first three") << "005" << "0010701010001" << "0050701010001";
        QTest::newRow("empty prefix keeps the number") << "" << "0010701010001" << "0010701010001";
        QTest::newRow("nine characters") << "123456789" << "0010701010001" << "1234567890001";
        QTest::newRow("prefix longer than the number") << "00500" << "001" << "00500";
    }
    void transferNumber()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, old);
        QFETCH(QString, expected);
        QCOMPARE(TRecordOperations::TransferNumber(prefix, old), expected);
    }

    void modifyHistoryRoundTrip()
    {
        // Packs region, number, area name and staff name into one fixed-width text. The third
        // value starts at character 200, padded with blanks, and SplitModifyHistory gives the four
        // values back, with an empty string for the empty fourth.
        const QString history = TRecordOperations::ModifyHistoryText(kNorth, QStringLiteral("0010701010001"),
                                                                     QStringLiteral("星岚总部-华北"), QString());
        QCOMPARE(history.size(), 400);  // characters, not bytes
        QCOMPARE(history.mid(200, 8), QStringLiteral("星岚总部-华北 "));
        QCOMPARE(TRecordOperations::SplitModifyHistory(history),
                 (QStringList{kNorth, QStringLiteral("0010701010001"), QStringLiteral("星岚总部-华北"), QString()}));
    }

    void batchNewValue_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // SetContent ignores the old value. A whole replace writes the new text even though "x"
        // never occurs. A partial replace without case turns "AbcaB" into "-c-". With case on,
        // only the lower-case "ab" of "AbcaBab" is replaced. An empty search text changes nothing.
        QTest::newRow("set") << int(TBatchOption::SetContent) << false << "" << "普通客户" << false << "VIP" << "普通客户";
        QTest::newRow("replace whole") << int(TBatchOption::ReplaceContent) << true << "x" << "新" << false << "旧值"
                                       << "新";
        QTest::newRow("replace part ignoring case") << int(TBatchOption::ReplaceContent) << false << "ab" << "-" << false
                                                    << "AbcaB" << "-c-";
        QTest::newRow("replace part with case") << int(TBatchOption::ReplaceContent) << false << "ab" << "-" << true
                                                << "AbcaBab" << "AbcaB-";
        QTest::newRow("replace nothing looked for") << int(TBatchOption::ReplaceContent) << false << "" << "-" << false
                                                    << "abc" << "abc";
        QTest::newRow("prefix") << int(TBatchOption::AddPrefix) << false << "" << "VIP" << false << "张三" << "VIP张三";
        QTest::newRow("suffix") << int(TBatchOption::AddSuffix) << false << "" << "(老)" << false << "张三" << "张三(老)";
    }
    void batchNewValue()
    {
        QFETCH(int, option);
        QFETCH(bool, whole);
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(bool, caseSensitive);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(TRecordOperations::BatchNewValue(value, TBatchOption(option), whole, oldText, newText, caseSensitive),
                 expected);
    }

    // --- delete, restore, clear ---

    void recycleBinRoundTrip_data() { TestDb::AddEngineRows(); }
    // Deleting to the recycle bin sets fdelete on the chosen rows and logs the reason. Restoring
    // clears fdelete again on the rows picked in the bin.
    void recycleBinRoundTrip()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        const qint64 a = addCustomer(d, kNorth, "0010701010001", "张三");
        const qint64 b = addCustomer(d, kNorth, "0010701010002", "李四");
        const qint64 c = addCustomer(d, kNorth, "0010701010003", "王五");
        TRecordOperations ops(&d);

        TDataSet list(d.adocMain());
        openList(d, list, "fdelete=0");
        int checks = 0;
        // Counts the list's own posts. A count of 0 after the delete shows the walk ran with the
        // list's checks switched off.
        list.BeforePost = [&](TDataSet&) { ++checks; return true; };
        {
            const Messages::TTestScope scope;
            // The presenter first asks the question (answered Yes), then asks for the reason
            // (answered with the scripted text).
            Messages::SetNextAnswer(Messages::TAnswer::Yes);
            Messages::SetNextInput(QStringLiteral("数据重复"));
            TDealRequest r;
            r.Operation = RecordOperation::Delete;
            r.DataSet = &list;
            // Rows 0 and 2 of the id-ordered list are 张三 and 王五. 李四 stays active.
            r.Rows = rows(list, {0, 2});
            r.ToRecycleBin = true;
            r.TableCaption = QStringLiteral("客户资料");
            r.CurrentTableDisplayName = QStringLiteral("客户资料");
            const TDealResult result = TRecordOperationsPresenter(ops).DealSelectRecords(r);
            QVERIFY(result.Ran);
            QCOMPARE(result.Done, 2);
            QCOMPARE(Messages::Shown().first().Text, QStringLiteral("确定要 [删除] 选择的 [2] 条 [客户资料] 吗？"));
            QCOMPARE(Messages::Shown().first().Title, QStringLiteral("询问"));
        }
        QCOMPARE(checks, 0);          // the list's checks were off during the walk
        QVERIFY(list.BeforePost);     // and are back afterwards
        QCOMPARE(count(d, QStringLiteral("select count(*) from cm where fdelete=1")), 2);
        QCOMPARE(count(d, QStringLiteral("select fdelete from cm where id=%1").arg(b)), 0);
        QString mode;
        // The log text is the plan's prefix, then "理由：" and the reason. The mode names the
        // operation.
        QCOMPARE(lastSyslog(d, &mode), QStringLiteral("删除[客户资料]数据2条。理由：数据重复"));
        QCOMPARE(mode, QStringLiteral("opDelete"));

        // the recycle bin: restore one row
        TDataSet bin(d.adocMain());
        // The bin lists 张三 and 王五 in id order, so row 1 is 王五, as the question below shows.
        openList(d, bin, "fdelete=1");
        QCOMPARE(bin.RecordCount(), 2);
        {
            const Messages::TTestScope scope;
            Messages::SetNextAnswer(Messages::TAnswer::Yes);
            TDealRequest r;
            r.Operation = RecordOperation::Restore;
            r.DataSet = &bin;
            r.Rows = rows(bin, {1});
            r.TableCaption = QStringLiteral("客户资料");
            QVERIFY(TRecordOperationsPresenter(ops).DealSelectRecords(r).Ran);
            QCOMPARE(Messages::Shown().size(), 1);  // no reason is asked for a restore
            QCOMPARE(Messages::Shown().first().Text, QStringLiteral("确定要 [还原] [王五] 的该条 [客户资料] 吗？"));
        }
        QCOMPARE(count(d, QStringLiteral("select fdelete from cm where id=%1").arg(c)), 0);
        // Only 王五 came back. 张三 is still in the bin.
        QCOMPARE(count(d, QStringLiteral("select fdelete from cm where id=%1").arg(a)), 1);
    }

    void deleteForGoodCascades_data() { TestDb::AddEngineRows(); }
    // Clearing a customer from the recycle bin removes the customer and its follow and
    // family-member rows, but not the rows of other customers. Clearing on a follow-up view
    // removes only the follow-up.
    void deleteForGoodCascades()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        const qint64 a = addCustomer(d, kNorth, "0010701010001", "张三");
        addCustomer(d, kNorth, "0010701010002", "李四");
        // Both customers are flagged deleted, so both appear in the bin.
        exec(d, "update cm set fdelete=1");
        exec(d, "insert into follow (fcm_areaname, fcm_id, fbyway) values ('0.001.002', '0010701010001', '电话')");
        exec(d, "insert into t_familymember (fcm_areaname, fcm_id, fname) values ('0.001.002', '0010701010001', '张小三')");
        exec(d, "insert into follow (fcm_areaname, fcm_id, fbyway) values ('0.001.002', '0010701010002', '上门')");
        TRecordOperations ops(&d);

        TDataSet bin(d.adocMain());
        openList(d, bin, "fdelete=1");
        {
            const Messages::TTestScope scope;
            Messages::SetNextAnswer(Messages::TAnswer::Yes);
            Messages::SetNextInput(QStringLiteral("数据无效"));
            TDealRequest r;
            r.Operation = RecordOperation::Clear;
            r.DataSet = &bin;
            // Row 0 of the id-ordered bin is 张三, the customer with the follow and family rows.
            r.Rows = rows(bin, {0});
            r.TableCaption = QStringLiteral("客户资料");
            r.CurrentTableDisplayName = QStringLiteral("客户资料");
            QCOMPARE(TRecordOperationsPresenter(ops).DealSelectRecords(r).Done, 1);
        }
        QCOMPARE(count(d, QStringLiteral("select count(*) from cm where id=%1").arg(a)), 0);
        QCOMPARE(count(d, "select count(*) from follow where fcm_id='0010701010001'"), 0);
        QCOMPARE(count(d, "select count(*) from t_familymember"), 0);
        QCOMPARE(count(d, "select count(*) from follow"), 1);  // the other customer's row stays
        QString mode;
        QCOMPARE(lastSyslog(d, &mode), QStringLiteral("清除[客户资料]数据1条。理由：数据无效"));
        QCOMPARE(mode, QStringLiteral("opClearRecycle"));

        // a detail view removes the detail row only
        TDataSet follow(d.adocMain());
        // After the first clear, the only follow row left belongs to 李四. The join brings in
        // cm_name, which the question shows.
        QVERIFY(d.Open("select follow.*, cm.id, cm.cm_name from follow inner join cm on cm.cm_areaname=follow.fcm_areaname "
                       "and cm.cm_id=follow.fcm_id",
                       &follow));
        // The update table is follow, keyed by follow_id, so the clear removes follow rows and
        // leaves cm alone.
        follow.SetUpdateTable("follow", {"follow_id"}, "follow_id");
        {
            const Messages::TTestScope scope;
            Messages::SetNextAnswer(Messages::TAnswer::Yes);
            Messages::SetNextInput(QStringLiteral("数据过期"));
            TDealRequest r;
            r.Operation = RecordOperation::Clear;
            r.DataSet = &follow;
            r.Rows = TRecordOperations::AllBookmarks(follow);
            r.TableCaption = QStringLiteral("跟进记录");
            r.CurrentTableDisplayName = QStringLiteral("跟进记录");
            QCOMPARE(TRecordOperationsPresenter(ops).DealSelectRecords(r).Done, 1);
            QCOMPARE(Messages::Shown().first().Text, QStringLiteral("确定要 [清除] [李四] 的该条 [跟进记录] 吗？"));
        }
        QCOMPARE(count(d, "select count(*) from follow"), 0);
        QCOMPARE(count(d, "select count(*) from cm"), 1);
    }

    // For each engine, three rows. Answering No stops at the question. A cancelled reason input
    // stops at the reason prompt, whose text ends in a tab. A blank reason is refused with its own
    // message.
    void nothingHappensWithoutConsentOrReason_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("lastMessage");
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s answered no", qPrintable(engine)) << engine << false << false << QString()
                                                               << QStringLiteral("确定要 [删除] [张三] 的该条 [客户资料] 吗？");
            QTest::addRow("%s reason cancelled", qPrintable(engine)) << engine << true << true << QString()
                                                                    << QStringLiteral("请输入删除理由：\t");
            QTest::addRow("%s blank reason", qPrintable(engine)) << engine << true << false << QStringLiteral("  ")
                                                                << QStringLiteral("没有说明理由，不能删除。");
        }
    }
    void nothingHappensWithoutConsentOrReason()
    {
        QFETCH(bool, yes);
        QFETCH(bool, cancel);
        QFETCH(QString, reason);
        QFETCH(QString, lastMessage);
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        // The syslog count taken before the attempt shows that a refused delete writes no log row.
        const int logRows = count(d, "select count(*) from syslog");
        TRecordOperations ops(&d);
        TDataSet list(d.adocMain());
        openList(d, list, "fdelete=0");
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(yes ? Messages::TAnswer::Yes : Messages::TAnswer::No);
        // std::nullopt stands for the reason box being cancelled. Any string is what was typed.
        Messages::SetNextInput(cancel ? std::nullopt : std::optional<QString>(reason));
        TDealRequest r;
        r.Operation = RecordOperation::Delete;
        r.DataSet = &list;
        r.Rows = rows(list, {0});
        r.ToRecycleBin = true;
        r.TableCaption = QStringLiteral("客户资料");
        const TDealResult result = TRecordOperationsPresenter(ops).DealSelectRecords(r);
        QVERIFY(!result.Ran);
        QCOMPARE(Messages::Shown().last().Text, lastMessage);
        QCOMPARE(count(d, "select count(*) from cm where fdelete=0"), 1);
        QCOMPARE(count(d, "select count(*) from syslog"), logRows);
    }

    void noSelection_data() { TestDb::AddEngineRows(); }
    // The request has no rows and no operation, and the transfer gets an empty id list. Each shows
    // "没有选择的记录。" through the presenter, so the transfer's own Message stays empty.
    void noSelection()
    {
        TFixture f = fixture();
        TRecordOperations ops(f.Data.get());
        TDataSet list(f.Data->adocMain());
        openList(*f.Data, list, "fdelete=0");
        const Messages::TTestScope scope;
        TDealRequest r;
        r.DataSet = &list;
        QVERIFY(!TRecordOperationsPresenter(ops).DealSelectRecords(r).Ran);
        QVERIFY(TRecordOperationsPresenter(ops).Transfer({}, kEast, QString(), kNorth).Message.isEmpty());
        QCOMPARE(Messages::Shown().size(), 2);
        QCOMPARE(Messages::Shown().at(0).Text, QStringLiteral("没有选择的记录。"));
        QCOMPARE(Messages::Shown().at(1).Text, QStringLiteral("没有选择的记录。"));
    }

    // The service itself asks nothing: it says what to ask, and walks once told to.
    void serviceAsksNothing_data() { TestDb::AddEngineRows(); }
    // PlanDeal returns what the presenter must ask: the question, whether a reason is needed, the
    // log prefix and the log mode. RunDeal carries the plan out. Neither call shows a message, so
    // Shown() stays empty throughout.
    void serviceAsksNothing()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        addCustomer(d, kNorth, "0010701010002", "李四");
        TRecordOperations ops(&d);
        TDataSet list(d.adocMain());
        openList(d, list, "fdelete=0");
        const Messages::TTestScope scope;
        TDealRequest r;
        r.Operation = RecordOperation::Delete;
        r.DataSet = &list;
        r.Rows = rows(list, {1});
        r.ToRecycleBin = true;
        r.TableCaption = QStringLiteral("客户资料");
        r.CurrentTableDisplayName = QStringLiteral("客户资料");
        const TDealPlan plan = ops.PlanDeal(r);
        QVERIFY(plan.Ok);
        QCOMPARE(plan.Question, QStringLiteral("确定要 [删除] [李四] 的该条 [客户资料] 吗？"));
        QVERIFY(plan.NeedsReason);
        QCOMPARE(plan.ReasonPrefix, QStringLiteral("删除[客户资料]数据1条。"));
        QCOMPARE(plan.ReasonMode, TOpMode::opDelete);
        QCOMPARE(ops.RunDeal(r).Done, 1);
        QCOMPARE(count(d, "select count(*) from cm where fdelete=1"), 1);
        // With the rows cleared, the plan, the transfer and the undo of a fresh service all refuse
        // through returned text instead of a message.
        r.Rows.clear();
        QCOMPARE(ops.PlanDeal(r).Message, QStringLiteral("没有选择的记录。"));
        QCOMPARE(ops.Transfer({}, kEast, QString(), kNorth).Refusal, QStringLiteral("没有选择的记录。"));
        QCOMPARE(ops.UndoTransfer().Message, QStringLiteral("没有可以撤销调整的数据。"));
        QVERIFY(Messages::Shown().isEmpty());
    }

    // --- transfer ---

    // Two workstations move the same customer at the same moment, to two regions: one
    // moves it, the other finds it moved and leaves it (one history row, the undo data
    // of where it was before). The server's row lock makes them meet: a third
    // connection holds the customer's row until both wait for it. (On SQLite the write
    // lock is taken before the row is read, so the second one starts after the first.)
    void transferTwoAtOnce()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("NORVALE_TEST_PG is not set");
        TConnectionParams params;
        TFixture f = fixture(QStringLiteral("postgres"), &params);
        TQData& d = *f.Data;
        // A third region gives the two helpers different destinations, so the winner can be told
        // from the final cm_areaname.
        exec(d, "insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.004', '0.001', '华南')");
        const qint64 a = addCustomer(d, kNorth, "0010701010001", "张三");
        QVERIFY(a > 0);

        // A separate connection opens a transaction and makes a no-op update. This locks the
        // customer's row until the commit below.
        QSqlDatabase holder = TestDb::Connect(params);
        QVERIFY(holder.transaction());
        QSqlQuery hold(holder);
        QVERIFY2(hold.exec(QStringLiteral("update cm set cm_name=cm_name where id=%1").arg(a)),
                 qPrintable(hold.lastError().text()));
        QList<QProcess*> processes;
        // Starts this same executable twice in helper mode, one process per destination. Forwarded
        // channels put their output in the test log.
        for (const QString& region : {kEast, QStringLiteral("0.001.004")}) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kTransferOne), params.ConnInfo, QString::number(a), region});
            QVERIFY(p->waitForStarted());
            processes << p;
        }
        QSqlQuery waiting(TestDb::Connect(params));
        int blocked = 0;
        // Polls every 50 ms, for up to 1200 tries (60 seconds), until pg_stat_activity shows two
        // sessions of this database waiting on a lock.
        for (int tries = 0; tries < 1200 && blocked < 2; ++tries) {
            QTest::qWait(50);
            if (waiting.exec(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                            "and wait_event_type='Lock'"))
                && waiting.next())
                blocked = waiting.value(0).toInt();
        }
        QCOMPARE(blocked, 2);
        // Committing releases the row. Both helpers go on, one after the other.
        QVERIFY(holder.commit());
        QList<int> codes;
        for (QProcess* p : processes) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            codes << p->exitCode();
        }
        // Sorting makes the check independent of which helper finished first.
        std::sort(codes.begin(), codes.end());
        QCOMPARE(codes, (QList<int>{0, 1}));
        QCOMPARE(count(d, "select count(*) from modinfo"), 1);
        const QString region = text(d, QStringLiteral("select cm_areaname from cm where id=%1").arg(a));
        // The single history row runs from the original region to whichever destination won.
        QVERIFY2(text(d, "select modfields from modinfo").startsWith(QStringLiteral("调整：0.001.002->") + region),
                 qPrintable(text(d, "select modfields from modinfo")));
        // The undo data keeps the region before the first move, kNorth. The second helper never
        // overwrote it.
        QCOMPARE(TRecordOperations::SplitModifyHistory(text(d, QStringLiteral("select modifyhistory from cm where id=%1").arg(a)))
                     .value(0),
                 kNorth);
    }

    void transferAndUndo_data() { TestDb::AddEngineRows(); }
    // Moves two customers east, with 李四's number taken there, then undoes the move. The undo
    // restores region, number, area and staff, and keeps the modinfo history.
    void transferAndUndo()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        const qint64 a = addCustomer(d, kNorth, "0010701010001", "张三");
        const qint64 b = addCustomer(d, kNorth, "0010701010002", "李四");
        // The east already has a customer with the second number.
        addCustomer(d, kEast, "0010701010002", "另一个李四");
        exec(d, "insert into follow (fcm_areaname, fcm_id, fbyway) values ('0.001.002', '0010701010001', '电话')");
        TRecordOperations ops(&d);

        {
            const Messages::TTestScope scope;
            const TTransferResult r = TRecordOperationsPresenter(ops).Transfer({a, b}, kEast, QString(), kNorth);
            QVERIFY(r.Ran);
            QCOMPARE(r.Moved, 2);
            QCOMPARE(r.Failed, 0);
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("成功调整2个客户。"));
        }
        QCOMPARE(ops.UndoList(), (QList<qint64>{a, b}));
        QVERIFY(ops.CanUndoTransfer());
        // The fallback number is "00107" followed by the row id padded to 8 digits. For id 2 that
        // is "00107" + "00000002".
        const QString bNumber = QStringLiteral("00107") + QStringLiteral("%1").arg(b, 8, 10, QLatin1Char('0'));
        QCOMPARE(text(d, QStringLiteral("select cm_areaname || '/' || cm_id || '/' || cm_area from cm where id=%1").arg(a)),
                 QStringLiteral("0.001.003/0010701010001/星岚总部-华东"));
        QCOMPARE(text(d, QStringLiteral("select cm_id from cm where id=%1").arg(b)), bNumber);
        // No prefix was given, so the staff name is kept.
        QCOMPARE(text(d, QStringLiteral("select cm_zgname from cm where id=%1").arg(a)), QStringLiteral("原专员"));
        QCOMPARE(text(d, QStringLiteral("select modify_emp from cm where id=%1").arg(a)), QStringLiteral("manager"));
        QVERIFY(!text(d, QStringLiteral("select cm_modify_d from cm where id=%1").arg(a)).isEmpty());
        // The history holds what the undo needs: the old region, number, area and staff name, in
        // that order.
        QCOMPARE(TRecordOperations::SplitModifyHistory(text(d, QStringLiteral("select modifyhistory from cm where id=%1").arg(b))),
                 (QStringList{kNorth, "0010701010002", "星岚总部-华北", "原专员"}));
        // detail rows follow through the cascading key
        QCOMPARE(text(d, "select fcm_areaname from follow"), kEast);
        // The modinfo text has the form "调整：old->new oldNumber->newNumber [oldArea->newArea]".
        QCOMPARE(text(d, QStringLiteral("select modfields from modinfo where fcm_id='%1'").arg(bNumber)),
                 QStringLiteral("调整：0.001.002->0.001.003 0010701010002->") + bNumber
                     + QStringLiteral(" [星岚总部-华北->星岚总部-华东]"));
        QCOMPARE(text(d, QStringLiteral("select moder from modinfo where fcm_id='%1'").arg(bNumber)), QStringLiteral("manager"));
        QString mode;
        QCOMPARE(lastSyslog(d, &mode), QStringLiteral("调整2条数据。"));
        QCOMPARE(mode, QStringLiteral("opChange"));
        QVERIFY(readLog().contains(QStringLiteral("地区调整：0.001.002->0.001.003")));

        // undo
        {
            const Messages::TTestScope scope;
            Messages::SetNextAnswer(Messages::TAnswer::Yes);
            QVERIFY(TRecordOperationsPresenter(ops).UndoTransfer());
            // The question counts the rows in the undo list, here 2.
            QCOMPARE(Messages::Shown().first().Text, QStringLiteral("确定要撤销上次对2条数据的调整么？"));
            QCOMPARE(Messages::Shown().first().Title, QStringLiteral("询问"));
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("撤销调整完毕。"));
        }
        QCOMPARE(text(d, QStringLiteral("select cm_areaname || '/' || cm_id || '/' || cm_area || '/' || cm_zgname from cm where id=%1").arg(b)),
                 QStringLiteral("0.001.002/0010701010002/星岚总部-华北/原专员"));
        QCOMPARE(text(d, QStringLiteral("select cm_areaname || '/' || cm_id from cm where id=%1").arg(a)),
                 QStringLiteral("0.001.002/0010701010001"));
        // The undo clears modifyhistory on every moved row.
        QCOMPARE(count(d, "select count(*) from cm where modifyhistory<>''"), 0);
        QCOMPARE(text(d, "select fcm_areaname from follow"), kNorth);
        QCOMPARE(count(d, "select count(*) from modinfo"), 2);  // the history stays
        QCOMPARE(lastSyslog(d, &mode), QStringLiteral("撤销调整2条数据。"));
        QCOMPARE(mode, QStringLiteral("opUnChange"));
        // After an undo there is nothing left to undo. A second call shows only the refusal, with
        // no question.
        QVERIFY(!ops.CanUndoTransfer());
        {
            const Messages::TTestScope scope;
            QVERIFY(!TRecordOperationsPresenter(ops).UndoTransfer());
            QCOMPARE(Messages::Shown().size(), 1);
            QCOMPARE(Messages::Shown().first().Text, QStringLiteral("没有可以撤销调整的数据。"));
        }
    }

    void undoAnsweredNoKeepsTheList_data() { TestDb::AddEngineRows(); }
    // Answering No to the undo question keeps both the undo list and the moved row.
    void undoAnsweredNoKeepsTheList()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        const qint64 a = addCustomer(d, kNorth, "0010701010001", "张三");
        TRecordOperations ops(&d);
        const Messages::TTestScope scope;
        TRecordOperationsPresenter(ops).Transfer({a}, kEast, QString(), kNorth);
        Messages::SetNextAnswer(Messages::TAnswer::No);
        QVERIFY(!TRecordOperationsPresenter(ops).UndoTransfer());
        QCOMPARE(ops.UndoList(), QList<qint64>{a});
        QCOMPARE(text(d, QStringLiteral("select cm_areaname from cm where id=%1").arg(a)), kEast);
    }

    void prefixOnlyTransfer_data() { TestDb::AddEngineRows(); }
    // An empty destination region with prefix "005" leaves each customer in its own region. Only
    // the number's first three characters and the staff name change.
    void prefixOnlyTransfer()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        const qint64 a = addCustomer(d, kNorth, "0010701010001", "张三");
        const qint64 b = addCustomer(d, kEast, "0010701010002", "李四");
        const qint64 c = addCustomer(d, kEast, "0010701010003", "王五");
        // The east already holds "0050701010003", so 王五's new number clashes and falls back to the
        // id form.
        addCustomer(d, kEast, "0050701010003", "已占用");
        // the staff member of number range 005
        exec(d, "insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, leadcus_code) "
                "values ('zhao', '赵专员', '0.001', 1, '005')");
        // This staff member shares prefix 005 but has a dimission date. StaffNameForPrefix still
        // returns 赵专员.
        exec(d, "insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, leadcus_code, emp_dimission_date) "
                "values ('zz', '离职专员', '0.001', 1, '005', '2020-01-01')");
        TRecordOperations ops(&d);
        QCOMPARE(ops.StaffNameForPrefix(QStringLiteral("005")), QStringLiteral("赵专员"));
        // A prefix containing a quote finds no staff member and gives an empty name.
        QCOMPARE(ops.StaffNameForPrefix(QStringLiteral("0'5")), QString());
        const Messages::TTestScope scope;
        const TTransferResult r = TRecordOperationsPresenter(ops).Transfer({a, b, c}, QString(), QStringLiteral("005"), kNorth);
        QCOMPARE(r.Moved, 3);
        QCOMPARE(text(d, QStringLiteral("select cm_areaname || '/' || cm_id || '/' || cm_zgname from cm where id=%1").arg(a)),
                 QStringLiteral("0.001.002/0050701010001/赵专员"));
        QCOMPARE(text(d, QStringLiteral("select cm_areaname || '/' || cm_id from cm where id=%1").arg(b)),
                 QStringLiteral("0.001.003/0050701010002"));
        // taken in its own region: the row's identity number settles it
        QCOMPARE(text(d, QStringLiteral("select cm_id from cm where id=%1").arg(c)),
                 QStringLiteral("00507") + QStringLiteral("%1").arg(c, 8, 10, QLatin1Char('0')));
    }

    void failingRowIsLeftOut_data() { TestDb::AddEngineRows(); }
    // When both the new number and its id-based fallback are taken, that customer is skipped. The
    // other one still moves, and only the moved one enters the undo list.
    void failingRowIsLeftOut()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        const qint64 a = addCustomer(d, kNorth, "0010701010001", "张三");
        const qint64 b = addCustomer(d, kNorth, "0010701010002", "李四");
        // Both the number and the identity-number fallback are taken in the east.
        addCustomer(d, kEast, "0010701010002", "占用一");
        // Takes the fallback number 李四 would get: "00107" plus its id, padded to 8 digits.
        addCustomer(d, kEast, QStringLiteral("00107") + QStringLiteral("%1").arg(b, 8, 10, QLatin1Char('0')), "占用二");
        TRecordOperations ops(&d);
        {
            const Messages::TTestScope scope;
            const TTransferResult r = TRecordOperationsPresenter(ops).Transfer({a, b}, kEast, QString(), kNorth);
            QCOMPARE(r.Moved, 1);
            QCOMPARE(r.Failed, 1);
            // The two result lines are joined by "\r".
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("成功调整1个客户。\r有1个客户无法调整。"));
        }
        QCOMPARE(ops.UndoList(), QList<qint64>{a});
        QCOMPARE(text(d, QStringLiteral("select cm_areaname || '/' || cm_id || '/' || cm_area from cm where id=%1").arg(b)),
                 QStringLiteral("0.001.002/0010701010002/星岚总部-华北"));
        QCOMPARE(text(d, QStringLiteral("select coalesce(modifyhistory, '') from cm where id=%1").arg(b)), QString());
        // No history row exists for the old number or for any fallback of the failed customer.
        QCOMPARE(count(d, "select count(*) from modinfo where fcm_id like '%0002' or fcm_id like '00107000%'"), 0);
        // The failure is written to the daily log with the destination region.
        QVERIFY(readLog().contains(QStringLiteral("ActionChangeExecute: 0.001.003 ")));
        {
            const Messages::TTestScope scope;
            Messages::SetNextAnswer(Messages::TAnswer::Yes);
            // Undo covers only the customer that moved.
            QVERIFY(TRecordOperationsPresenter(ops).UndoTransfer());
            QCOMPARE(Messages::Shown().first().Text, QStringLiteral("确定要撤销上次对1条数据的调整么？"));
        }
        QCOMPARE(text(d, QStringLiteral("select cm_areaname from cm where id=%1").arg(a)), kNorth);
        QCOMPARE(text(d, QStringLiteral("select cm_areaname || '/' || cm_id from cm where id=%1").arg(b)),
                 QStringLiteral("0.001.002/0010701010002"));
    }

    void moveAndHistoryAreOneStep_data() { TestDb::AddEngineRows(); }
    // The move and its history entry are one step. With modinfo dropped, the history insert fails
    // and the move is undone too: nothing moves, the undo list is empty, and the row keeps its
    // region, number and empty history.
    void moveAndHistoryAreOneStep()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        const qint64 a = addCustomer(d, kNorth, "0010701010001", "张三");
        // Without the history table the move cannot be recorded, so it must not happen.
        exec(d, "drop table modinfo");
        TRecordOperations ops(&d);
        const Messages::TTestScope scope;
        const TTransferResult r = TRecordOperationsPresenter(ops).Transfer({a}, kEast, QStringLiteral("009"), kNorth);
        QCOMPARE(r.Moved, 0);
        QCOMPARE(r.Failed, 1);
        QVERIFY(r.UndoList.isEmpty());
        QCOMPARE(text(d, QStringLiteral("select cm_areaname || '/' || cm_id || '/' || coalesce(modifyhistory, '') from cm where id=%1").arg(a)),
                 QStringLiteral("0.001.002/0010701010001/"));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("成功调整0个客户。\r有1个客户无法调整。"));
    }

    // --- batch update ---

    void batchFields_data() { TestDb::AddEngineRows(); }
    // BatchChoices lists the (caption, field) pairs of cm that may be batch-edited. Key, area,
    // computed and input-date fields are excluded, and each caption appears only once. The rights
    // decide MayDelete and MayModify, and FirstEnabled picks the first allowed option:
    // DeleteRecords with every right, SetContent with only the modify right.
    void batchFields()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        TDataSet list(d.adocMain());
        // The list uses the table info's select fields, the same columns the main window would
        // show.
        QVERIFY(d.Open("select " + f.Infos->GetTableInfo("cm")->FSelectFields + " from cm", &list));
        TRecordOperations ops(&d);
        const TBatchChoices c = ops.BatchChoices(QStringLiteral("cm"), &list);
        QStringList fields, captions;
        for (const auto& p : c.Fields) {
            captions << p.first;
            fields << p.second;
        }
        QVERIFY(fields.contains("cm_name"));
        QVERIFY(fields.contains("cm_tel"));
        for (const char* excluded : {"cm_id", "cm_area", "cm_areaname", "cm_score", "cm_sum", "cm_member", "cm_input_d"})
            QVERIFY2(!fields.contains(excluded), excluded);
        QCOMPARE(captions.size(), QSet<QString>(captions.cbegin(), captions.cend()).size());
        QCOMPARE(captions.at(fields.indexOf("cm_name")), QStringLiteral("姓名"));
        QVERIFY(c.MayDelete && c.MayModify);
        QCOMPARE(c.FirstEnabled(), TBatchOption::DeleteRecords);
        d.SetRights({QStringLiteral("SYS.MOD.CM")});
        const TBatchChoices m = ops.BatchChoices(QStringLiteral("cm"), &list);
        QVERIFY(!m.MayDelete);
        QCOMPARE(m.FirstEnabled(), TBatchOption::SetContent);
    }

    void batchPrefixOnNames_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("selectedRange");
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s selected rows", qPrintable(engine)) << engine << true;
            QTest::addRow("%s shown rows", qPrintable(engine)) << engine << false;
        }
    }
    // Both the prefix and one name hold a quote, which must survive the update. With SelectedRange
    // set, only rows 0 and 1 change; otherwise all 3 listed rows change. The BeforePost count
    // shows each change posted through the list, and AfterUpdate is called once it is done.
    void batchPrefixOnNames()
    {
        QFETCH(bool, selectedRange);
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        addCustomer(d, kNorth, "0010701010002", "O'Neil");
        addCustomer(d, kNorth, "0010701010003", "王五");
        TDataSet list(d.adocMain());
        openList(d, list, "fdelete=0");
        int posts = 0;
        list.BeforePost = [&](TDataSet&) { ++posts; return true; };
        bool refreshed = false;
        TRecordOperations ops(&d);
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        TBatchUpdateRequest r;
        r.List = &list;
        r.Table = QStringLiteral("cm");
        r.TableDisplayName = QStringLiteral("客户资料");
        r.Field = QStringLiteral("cm_name");
        r.Option = TBatchOption::AddPrefix;
        r.NewText = QStringLiteral("VIP'");
        r.SelectedRange = selectedRange;
        r.SelectedRows = rows(list, {0, 1});
        r.AfterUpdate = [&] { refreshed = true; };
        const TBatchUpdateResult result = TRecordOperationsPresenter(ops).BatchUpdate(r);
        // Selected rows 0 and 1 give 2. The whole list of three customers gives 3.
        const int expected = selectedRange ? 2 : 3;
        QVERIFY(result.Ran);
        QCOMPARE(result.Count, expected);
        QCOMPARE(result.Changed, expected);
        QCOMPARE(posts, expected);  // through the list's own post handling
        QVERIFY(refreshed);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("开始执行此项更新任务？"));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("成功更新%1条数据。").arg(expected));
        QCOMPARE(text(d, "select cm_name from cm where cm_id='0010701010001'"), QStringLiteral("VIP'张三"));
        QCOMPARE(text(d, "select cm_name from cm where cm_id='0010701010002'"), QStringLiteral("VIP'O'Neil"));
        QCOMPARE(text(d, "select cm_name from cm where cm_id='0010701010003'"),
                 selectedRange ? QStringLiteral("王五") : QStringLiteral("VIP'王五"));
        QString mode;
        QCOMPARE(lastSyslog(d, &mode), QStringLiteral("更新[客户资料]数据%1条").arg(expected));
        QCOMPARE(mode, QStringLiteral("opUpdate"));
    }

    void batchSkipsFailingRows_data() { TestDb::AddEngineRows(); }
    // Each row either changes or fails alone. Row 2 would reach 55 characters, over the 50 limit,
    // and row 3 is refused by the list. Only row 1 changes, the first failure's text is returned,
    // and the list ends in browse state.
    void batchSkipsFailingRows()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        // 45 characters: a suffix of 10 no longer fits varchar(50), on either engine.
        addCustomer(d, kNorth, "0010701010002", QString(45, QLatin1Char('x')));
        addCustomer(d, kNorth, "0010701010003", "王五");
        TDataSet list(d.adocMain());
        openList(d, list, "fdelete=0");
        // The list refuses the third row.
        list.BeforePost = [](TDataSet& ds) { return ds.AsString("cm_id") != QLatin1String("0010701010003"); };
        TRecordOperations ops(&d);
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        TBatchUpdateRequest r;
        r.List = &list;
        r.Table = QStringLiteral("cm");
        r.TableDisplayName = QStringLiteral("客户资料");
        r.Field = QStringLiteral("cm_name");
        r.Option = TBatchOption::AddSuffix;
        r.NewText = QStringLiteral("0123456789");
        r.SelectedRows = TRecordOperations::AllBookmarks(list);
        const TBatchUpdateResult result = TRecordOperationsPresenter(ops).BatchUpdate(r);
        QCOMPARE(result.Count, 3);
        QCOMPARE(result.Changed, 1);
        QCOMPARE(result.FirstFailure, QStringLiteral("“姓名”的内容太长：最多只能有 50 个字，现在有 55 个字。"));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("成功更新3条数据。"));  // the range is counted
        QCOMPARE(text(d, "select cm_name from cm where cm_id='0010701010001'"), QStringLiteral("张三0123456789"));
        QCOMPARE(text(d, "select cm_name from cm where cm_id='0010701010003'"), QStringLiteral("王五"));
        QCOMPARE(text(d, "select cm_name from cm where cm_id='0010701010002'").size(), 45);
        QCOMPARE(list.State(), TDataSet::dsBrowse);
    }

    // Each row gives the single message expected. A key column is refused as if no field were
    // chosen. Lacking the right for the chosen option reports the option as unset.
    void batchRefusals_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("withSelection");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("message");
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s no field", qPrintable(engine))
                << engine << "" << int(TBatchOption::SetContent) << true << "SYS.MOD.CM" << "请选择要处理的字段。";
            QTest::addRow("%s no option", qPrintable(engine))
                << engine << "cm_name" << int(TBatchOption::None) << true << "SYS.MOD.CM" << "请设置选项。";
            QTest::addRow("%s nothing selected", qPrintable(engine))
                << engine << "cm_name" << int(TBatchOption::SetContent) << false << "SYS.MOD.CM" << "没有要处理的记录。";
            QTest::addRow("%s a key column", qPrintable(engine))
                << engine << "cm_id" << int(TBatchOption::SetContent) << true << "SYS.MOD.CM" << "请选择要处理的字段。";
            QTest::addRow("%s no modify right", qPrintable(engine))
                << engine << "cm_name" << int(TBatchOption::SetContent) << true << "SYS.DEL.CM" << "请设置选项。";
            QTest::addRow("%s no delete right", qPrintable(engine))
                << engine << "cm_name" << int(TBatchOption::DeleteRecords) << true << "SYS.MOD.CM" << "请设置选项。";
        }
    }
    void batchRefusals()
    {
        QFETCH(QString, field);
        QFETCH(int, option);
        QFETCH(bool, withSelection);
        QFETCH(QString, rights);
        QFETCH(QString, message);
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        d.SetRights({rights});
        TDataSet list(d.adocMain());
        openList(d, list, "fdelete=0");
        TRecordOperations ops(&d);
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        TBatchUpdateRequest r;
        r.List = &list;
        r.Table = QStringLiteral("cm");
        r.Field = field;
        r.Option = TBatchOption(option);
        r.NewText = QStringLiteral("新");
        if (withSelection)
            r.SelectedRows = rows(list, {0});
        // A refusal shows only its message: no question is asked, and the table stays unchanged.
        QVERIFY(!TRecordOperationsPresenter(ops).BatchUpdate(r).Ran);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Text, message);
        QCOMPARE(text(d, "select cm_name || cm_id from cm"), QStringLiteral("张三0010701010001"));
    }

    void batchDeleteRunsTheDelete_data() { TestDb::AddEngineRows(); }
    // DeleteRecords runs the delete with its own question and reason input. It works on the
    // selected rows even though SelectedRange is false.
    void batchDeleteRunsTheDelete()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        addCustomer(d, kNorth, "0010701010002", "李四");
        TDataSet list(d.adocMain());
        openList(d, list, "fdelete=0");
        TRecordOperations ops(&d);
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        Messages::SetNextInput(QStringLiteral("数据无效"));
        TBatchUpdateRequest r;
        r.List = &list;
        r.Table = QStringLiteral("cm");
        r.TableDisplayName = QStringLiteral("客户资料");
        r.Field = QStringLiteral("cm_name");
        r.Option = TBatchOption::DeleteRecords;
        r.SelectedRange = false;  // the delete still takes the selection
        r.SelectedRows = rows(list, {1});
        r.ToRecycleBin = true;
        QVERIFY(TRecordOperationsPresenter(ops).BatchUpdate(r).Ran);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("确定要 [删除] [李四] 的该条 [客户资料] 吗？"));
        QCOMPARE(text(d, "select cm_name from cm where fdelete=1"), QStringLiteral("李四"));
        QCOMPARE(count(d, "select count(*) from cm where fdelete=0"), 1);
    }

    // --- export ---

    void exportWithReason_data() { TestDb::AddEngineRows(); }
    // An export asks for a reason and logs it. A blank reason cancels with no file and no log row.
    // Rows are written as selected, and a path in a missing folder fails with a message and a
    // daily-log entry.
    void exportWithReason()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        addCustomer(d, kNorth, "0010701010002", "李四");
        addCustomer(d, kNorth, "0010701010003", "王五");
        TDataSet list(d.adocMain());
        QVERIFY(d.Open("select cm_id, cm_name from cm order by cm_id", &list));
        TDataSetModel model(&list);
        TRecordOperations ops(&d);
        // The file name carries the engine, so the rows of different engines never share a file.
        const QString file = QDir(TestDb::TempDir()).filePath(TestDb::CurrentEngine() + QStringLiteral("-export.csv"));
        QFile::remove(file);
        const int logRows = count(d, "select count(*) from syslog");
        {
            const Messages::TTestScope scope;
            Messages::SetNextInput(QStringLiteral("  "));  // an empty reason cancels
            QVERIFY(!TRecordOperationsPresenter(ops).ExportRows(&model, {0, 2}, {}, file, QStringLiteral("客户资料")));
            QVERIFY(!QFile::exists(file));
            QCOMPARE(count(d, "select count(*) from syslog"), logRows);
            // A selection count of 0 is refused with a message before any reason is asked.
            QVERIFY(!TRecordOperationsPresenter::CheckExportSelection(0));
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请先选择需要导出的数据。"));
        }
        {
            const Messages::TTestScope scope;
            Messages::SetNextInput(QStringLiteral("年终对账"));
            // Rows 2 and 0 are exported; the given order is reversed from the list order.
            QVERIFY(TRecordOperationsPresenter(ops).ExportRows(&model, {2, 0}, {}, file, QStringLiteral("客户资料")));
            QCOMPARE(Messages::Shown().first().Title, QStringLiteral("星岚提示"));
            QCOMPARE(Messages::Shown().first().Text, QStringLiteral("请输入导出理由：\t"));
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("导出") + file + QStringLiteral("成功。"));
        }
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(csv.readAll());
        QVERIFY(content.contains(QStringLiteral("张三")));
        QVERIFY(content.contains(QStringLiteral("王五")));
        QVERIFY(!content.contains(QStringLiteral("李四")));  // not selected
        QString mode;
        QCOMPARE(lastSyslog(d, &mode), QStringLiteral("导出[客户资料]数据2条。理由：年终对账"));
        QCOMPARE(mode, QStringLiteral("opExport"));
        {
            const Messages::TTestScope scope;
            Messages::SetNextInput(QStringLiteral("再导"));
            const QString bad = QDir(TestDb::TempDir()).filePath(QStringLiteral("no/such/folder/x.xlsx"));
            QVERIFY(!TRecordOperationsPresenter(ops).ExportRows(&model, {0}, {}, bad, QStringLiteral("客户资料")));
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("无法创建") + bad
                                                        + QStringLiteral("。可能原因有：\r1、目录是只读的；\r2、该文件已被打开。"));
            QVERIFY(readLog().contains(QStringLiteral("ActionExportExecute:")));
        }
    }

    // --- messaging ---

    void mailAndSmsRecipients_data() { TestDb::AddEngineRows(); }
    // Mail addresses are trimmed, a repeat differing only in case is dropped, and customers
    // without an address are skipped. Each record reads name|address|sex|number|region. SMS
    // recipients follow the bookmark order given, and each carries the customer's id.
    void mailAndSmsRecipients()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        addCustomer(d, kNorth, "0010701010002", "李四");
        addCustomer(d, kNorth, "0010701010003", "王五");
        addCustomer(d, kNorth, "0010701010004", "赵六");
        exec(d, "update cm set cm_email=' zhang@example.com ', cm_sex='男', cm_tel='13800000001' where cm_id='0010701010001'");
        exec(d, "update cm set cm_email='ZHANG@example.com', cm_tel='13800000002' where cm_id='0010701010002'");
        exec(d, "update cm set cm_email='wang@example.com', cm_sex='女' where cm_id='0010701010004'");
        TDataSet list(d.adocMain());
        openList(d, list, "fdelete=0");
        const QList<TDataSet::TBookmark> all = TRecordOperations::AllBookmarks(list);
        const TMailRecipients mail = TRecordOperations::MailRecipients(list, all, 0);
        // 李四's address differs from 张三's only in case, so it is dropped. 王五 has none.
        QCOMPARE(mail.Addresses, (QStringList{"zhang@example.com", "wang@example.com"}));
        QCOMPARE(mail.Records, (QStringList{QStringLiteral("张三|zhang@example.com|男|0010701010001|0.001.002"),
                                            QStringLiteral("赵六|wang@example.com|女|0010701010004|0.001.002")}));
        QCOMPARE(mail.Caption, QStringLiteral("收件人：\r\n(共2)"));
        QVERIFY(mail.ReadOnly());

        // Rows {1, 0} give 李四 first, then 张三.
        const QList<TSmsRecipient> sms = TRecordOperations::SmsRecipients(list, TRecordOperations::BookmarksOfRows(list, {1, 0}), 0);
        QCOMPARE(sms.size(), 2);
        QCOMPARE(sms[0].Mobile, QStringLiteral("13800000002"));
        QCOMPARE(sms[1].Mobile, QStringLiteral("13800000001"));
        QCOMPARE(sms[1].Id.toLongLong(), list.Value(0, list.FieldIndex("id")).toLongLong());

        // a family-member view has its own columns
        exec(d, "insert into t_familymember (fcm_areaname, fcm_id, fname, fsex, femail, fmobile) values "
                "('0.001.002', '0010701010003', '王小五', '男', 'xiaowu@example.com', '13900000003')");
        TDataSet family(d.adocMain());
        // On this joined view, the last argument of 1 makes the helpers read the family member's
        // own name, sex, address and mobile. CustomerKeys gives the owning customer's region and
        // number.
        QVERIFY(d.Open("select t_familymember.*, cm.id, cm.cm_name from t_familymember inner join cm on "
                       "cm.cm_areaname=t_familymember.fcm_areaname and cm.cm_id=t_familymember.fcm_id",
                       &family));
        const QList<TDataSet::TBookmark> fam = TRecordOperations::AllBookmarks(family);
        QCOMPARE(TRecordOperations::MailRecipients(family, fam, 1).Records,
                 QStringList{QStringLiteral("王小五|xiaowu@example.com|男|0010701010003|0.001.002")});
        QCOMPARE(TRecordOperations::SmsRecipients(family, fam, 1).value(0).Mobile, QStringLiteral("13900000003"));
        QCOMPARE(TRecordOperations::CustomerKeys(family, fam),
                 (QList<TCustomerKey>{{QStringLiteral("0.001.002"), QStringLiteral("0010701010003")}}));
    }

    void regionSms_data() { TestDb::AddEngineRows(); }
    // The presenter asks whether to take only direct subregions (Yes) or all subregions (No). Each
    // region becomes one SMS recipient whose number is its dept_tel and whose Id is null.
    void regionSms()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        exec(d, "insert into dept_info (dept_code, dept_fatherid, dept_name, dept_tel) values ('0.001.002.001', '0.001.002', '北京', '010-1')");
        exec(d, "update dept_info set dept_tel='022-2' where dept_code='0.001.002'");
        exec(d, "update dept_info set dept_tel='021-3' where dept_code='0.001.003'");
        TRecordOperations ops(&d);
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QList<TSmsRecipient> children = TRecordOperationsPresenter(ops).RegionSmsRecipients(QStringLiteral("0.001"));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("操作直接下级选择“是”，操作全部下级选择“否”。"));
        QCOMPARE(Messages::Shown().last().Title, QStringLiteral("星岚提示"));
        // The direct children of 0.001 are the two regions from `fixture`; the grandchild 北京 is
        // left out.
        QCOMPARE(children.size(), 2);
        QCOMPARE(children[0].Mobile, QStringLiteral("022-2"));
        QVERIFY(children[0].Id.isNull());
        Messages::SetNextAnswer(Messages::TAnswer::No);
        QCOMPARE(TRecordOperationsPresenter(ops).RegionSmsRecipients(QStringLiteral("0.001.002")).size(), 2);  // itself and Beijing
    }

    void mailFollowUpAndInvitations_data() { TestDb::AddEngineRows(); }
    // RecordMailFollowUp stores one follow row with way 邮件, today's date, the given staff name and
    // memo, and an empty customer type; quotes in the values survive. AddInvitations adds one
    // follow row per customer key and reports the count.
    void mailFollowUpAndInvitations()
    {
        TFixture f = fixture();
        TQData& d = *f.Data;
        addCustomer(d, kNorth, "0010701010001", "张三");
        addCustomer(d, kNorth, "0010701010002", "李四");
        TRecordOperations ops(&d);
        QVERIFY(ops.RecordMailFollowUp(QStringLiteral("王'专员"), QStringLiteral("主题：O'Neil 的邀请"),
                                       QStringLiteral("0010701010001"), kNorth));
        QCOMPARE(text(d, "select fbyway || '|' || fempname || '|' || fmemo || '|' || coalesce(fcmtype, '') from follow"),
                 QStringLiteral("邮件|王'专员|主题：O'Neil 的邀请|"));
        QCOMPARE(text(d, "select fbdate from follow").left(10), QDate::currentDate().toString("yyyy-MM-dd"));
        exec(d, "delete from follow");

        const Messages::TTestScope scope;
        // The column no_such_column is ignored. The fcm_id given is replaced by each customer's
        // own number, since 李四 gets exactly one row. An empty QString is stored as null.
        const int added = TRecordOperationsPresenter(ops).AddInvitations(
            {{kNorth, "0010701010001"}, {kNorth, "0010701010002"}},
            {{"fbyway", QStringLiteral("邀请函")}, {"fmemo", QStringLiteral("周年庆'活动")}, {"fempname", QString()},
             {"no_such_column", QStringLiteral("x")}, {"fcm_id", QStringLiteral("9999")}});
        QCOMPARE(added, 2);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("成功增加2条跟进记录。"));
        QCOMPARE(count(d, "select count(*) from follow where fbyway='邀请函' and fmemo='周年庆''活动' and fempname is null"), 2);
        QCOMPARE(count(d, "select count(*) from follow where fcm_id='0010701010002'"), 1);
    }
};

int main(int argc, char** argv)
{
    // The application object is made first, so the arguments can be read before deciding on helper
    // mode. QCoreApplication is enough because these tests show no widgets.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Helper mode: the arguments after the flag go to transferOne, and its result becomes the
    // process exit code.
    if (args.size() > 1 && args[1] == QLatin1String(kTransferOne))
        return transferOne(args.mid(2));
    TestRecordOperations test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_recordoperations.moc"
