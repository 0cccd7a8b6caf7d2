/*
 * Tests how customer codes are generated and how they hold up when two connections, threads or
 * processes create customers in the same region at once. The executable has two roles. Run
 * normally, main hands control to QTest, which runs TestCustomerCodes once per engine row. Run
 * with the --save-customers switch, main calls saveCustomers instead, which plays a second
 * workstation. twoWorkstationsSaveCustomers starts two such child processes on the installed
 * database and then checks that no code is duplicated or lost.
 */
#include "TestDb.h"
#include "core/CustomerCodes.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// The first argument that switches this binary into child mode; main compares args[1] with it and
// passes args.mid(1) on, so the switch sits at args[0] inside saveCustomers.
const char* const kSaveCustomers = "--save-customers";

// The second workstation: saves `count` new customers of `region` the way the record
// editor does (the code taken when the row starts, the row posted through a dataset
// on cm). Exit code 0 when every save succeeded.
int saveCustomers(const QStringList& args)
{
    // The expected layout is switch, engine name, database target, count, region, so anything
    // shorter than five entries exits with code 2 before connecting.
    if (args.size() < 5)
        return 2;
    // Any engine name other than "postgres" is taken as SQLite, and args[2] is then read as the
    // database file path.
    const TConnectionParams params = args[1] == QLatin1String("postgres") ? TConnectionParams::Postgres(args[2])
                                                                           : TConnectionParams::SQLite(args[2]);
    // A count that does not parse as a number gives 0, so no rows are saved and the exit code is
    // 0.
    const int count = args[3].toInt();
    const QString region = args[4];
    TQData data;
    if (!data.Connect(params))
        return 3;
    TDataSet customers(data.adocMain());
    // The condition is never true, so Open fetches the columns of cm and no rows; the dataset then
    // serves only as a vehicle for appended rows.
    customers.SetSQL(QStringLiteral("select * from cm where 1<0"));
    customers.SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
    data.AttachCustomerCodes(&customers);
    if (!customers.Open())
        return 4;
    // Exit codes: 3 if the connection fails, 4 if the dataset will not open, 1 if at least one
    // Post failed, 0 if all saves succeeded.
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        customers.Append();
        customers.SetValue(QStringLiteral("cm_areaname"), region);
        // The code is taken when the row starts, before Post. Two processes that take codes at the
        // same moment therefore race, and that race is what the parent test exercises.
        customers.SetValue(QStringLiteral("cm_id"), data.NewCustomerCode(region, data.CodePrefix, 0));
        customers.SetValue(QStringLiteral("cm_name"), QStringLiteral("并发客户%1").arg(i));
        customers.SetValue(QStringLiteral("fdelete"), 0);
        if (!customers.Post()) {
            // Only the first three failures are logged, so a run of 500 failing saves does not
            // flood the forwarded output.
            if (++failed <= 3)
                qWarning("save %d failed: %s", i, qPrintable(customers.LastError()));
            // Cancel drops the rejected pending row, so the next Append starts clean instead of
            // stacking onto the failed insert.
            customers.Cancel();
        }
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace

class TestCustomerCodes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
    }

    // Each _data function hands its rows to TestDb::AddEngineRows, and the test body reads the
    // engine for the current row through TestDb::CurrentEngine.
    void newCustomerCode_data() { TestDb::AddEngineRows(); }
    void newCustomerCode()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        // Worked example: prefix 005 and day 2007-03-15 give 005 + 070315 + 0001 = 0050703150001
        // when the region has no codes yet.
        data.CodePrefix = QStringLiteral("005");
        const QDate day(2007, 3, 15);
        const QString region = QStringLiteral("0.001.002");
        QCOMPARE(data.NewCustomerCode(region, QString(), 0, day), QStringLiteral("0050703150001"));
        QVERIFY(data.Exec("insert into cm (cm_areaname, cm_id) values ('0.001.002', '0050703150001')"));
        // With 0050703150001 and 0050703200017 in region 0.001.002, the next code is 0050703200017
        // + 1 = 0050703200018, even though the requested day is the 15th. The 0050703290099 row is
        // larger but lies in region 0.001.003.
        QVERIFY(data.Exec("insert into cm (cm_areaname, cm_id) values ('0.001.002', '0050703200017')"));
        QVERIFY(data.Exec("insert into cm (cm_areaname, cm_id) values ('0.001.003', '0050703290099')"));
        // the largest code of the month in that region, plus one (other regions do not count)
        QCOMPARE(data.NewCustomerCode(region, QString(), 0, day), QStringLiteral("0050703200018"));
        // a proposal is completed from the template
        QCOMPARE(data.NewCustomerCode(region, QStringLiteral("0050703101"), 0, day), QStringLiteral("0050703101001"));
        // moving customers: the identity number makes the serial
        QCOMPARE(data.NewCustomerCode(region, QString(), 42, day), QStringLiteral("0050700000042"));
        // an invalid prefix becomes 001
        data.CodePrefix = QStringLiteral("x1");
        // The date digits and the 0001 serial are the same as in the first call; only the leading
        // 005 becomes 001.
        QCOMPARE(data.NewCustomerCode(region, QString(), 0, day), QStringLiteral("0010703150001"));
    }

    // Two workstations creating customers in the same region at the same moment all succeed.
    void concurrentCustomerCodes_data() { TestDb::AddEngineRows(); }
    void concurrentCustomerCodes()
    {
        // Both threads and the final check use the same connection parameters, but each thread
        // builds its own TQData, so the two threads never share a database connection.
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        constexpr int perThread = 40;
        // Atomic because both worker threads increment it without a lock.
        std::atomic<int> created{0};
        auto work = [&]() {
            TQData data;
            if (!data.Connect(params))
                return;
            for (int i = 0; i < perThread; ++i)
                if (!data.InsertCustomerWithNewCode("0.001.001", {"cm_name"}, {QStringLiteral("并发客户")}).isEmpty())
                    ++created;
        };
        // Both threads are started before either is waited on, so their insert loops overlap.
        // wait() must return before delete, because deleting a running QThread is not allowed.
        QThread* a = QThread::create(work);
        QThread* b = QThread::create(work);
        a->start();
        b->start();
        a->wait();
        b->wait();
        delete a;
        delete b;
        QCOMPARE(created.load(), 2 * perThread);
        TQData data;
        QVERIFY(data.Connect(params));
        // Counting distinct codes rather than rows proves that the 80 successes did not reuse a
        // code.
        QCOMPARE(data.OpenScalar("select count(distinct cm_id) from cm where cm_areaname='0.001.001'").toInt(),
                 2 * perThread);
    }

    // Two workstations (two processes) save 500 new customers each into one region
    // through datasets, as the record editor does: every save succeeds, codes stay unique.
    void twoWorkstationsSaveCustomers_data() { TestDb::AddEngineRows(); }
    void twoWorkstationsSaveCustomers()
    {
        const QString engine = TestDb::CurrentEngine();
        const TConnectionParams params = TestDb::InstalledDatabase(engine);
        // Child processes get a file path for SQLite and a connection string for PostgreSQL; file
        // mode decides which.
        const QString target = params.FileMode ? params.File : params.ConnInfo;
        if (params.FileMode) {
            TQData data;
            QVERIFY(data.Connect(params));
            // Two processes writing one SQLite file rely on the database already being in WAL
            // journal mode, so the test checks this first.
            QCOMPARE(data.OpenScalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        }
        const QString region = QStringLiteral("0.001.001");
        constexpr int perProcess = 500;
        QList<QProcess*> processes;
        for (int i = 0; i < 2; ++i) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            // The children are this same executable, started with the child-mode switch and the
            // argument order that saveCustomers expects. ForwardedChannels lets their warnings
            // appear in this test's output.
            p->start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kSaveCustomers), engine, target, QString::number(perProcess), region});
            QVERIFY(p->waitForStarted());
            processes << p;
        }
        for (QProcess* p : processes) {
            // Timeout of 600000 ms, that is ten minutes per child. A child that crashes fails the
            // NormalExit check; one whose saves failed fails the exit code check.
            QVERIFY(p->waitForFinished(600000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        TQData data;
        QVERIFY(data.Connect(params));
        const QString inRegion = QStringLiteral(" from cm where cm_areaname='0.001.001'");
        // The total count shows that every one of the 1000 rows arrived, and the distinct count
        // shows that no two rows share a code.
        QCOMPARE(data.OpenScalar("select count(*)" + inRegion).toInt(), 2 * perProcess);
        QCOMPARE(data.OpenScalar("select count(distinct cm_id)" + inRegion).toInt(), 2 * perProcess);
    }

    // A failed insert inside the caller's transaction leaves it usable on both engines
    // (the insert is a savepoint inside it).
    void failedInsertKeepsTheTransaction_data() { TestDb::AddEngineRows(); }
    void failedInsertKeepsTheTransaction()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        QSqlDatabase db = data.adocMain();
        // The guard opens a transaction on the same connection that TCustomerCodes uses through
        // data, so both inserts run inside it.
        TTransactionGuard transaction(db);
        QVERIFY(transaction.Begun());
        TCustomerCodes codes(&data);
        // An unknown column makes the insert fail, which is shown by the empty code.
        QVERIFY(codes.InsertCustomerWithNewCode("0.001.001", {"no_such_column"}, {1}).isEmpty());
        const QString code = codes.InsertCustomerWithNewCode("0.001.001", {"cm_name"}, {QStringLiteral("事务中的客户")});
        QVERIFY(!code.isEmpty());
        // Commit succeeding, and the row being readable afterwards, show that the earlier failure
        // did not abort the outer transaction.
        QVERIFY(transaction.Commit());
        QCOMPARE(data.OpenScalar("select cm_name from cm where cm_areaname='0.001.001' and cm_id='" + code + "'").toString(),
                 QStringLiteral("事务中的客户"));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Child mode is chosen before QTest sees the arguments, so the switch is never parsed as a
    // test option.
    if (args.size() > 1 && args[1] == QLatin1String(kSaveCustomers))
        return saveCustomers(args.mid(1));
    TestCustomerCodes test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_customercodes.moc"
