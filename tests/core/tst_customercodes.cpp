#include "TestDb.h"
#include "core/CustomerCodes.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>

class TestCustomerCodes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
    }

    void newCustomerCode_data() { TestDb::AddEngineRows(); }
    void newCustomerCode()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        data.CodePrefix = QStringLiteral("005");
        const QDate day(2007, 3, 15);
        const QString region = QStringLiteral("0.001.002");
        QCOMPARE(data.NewCustomerCode(region, QString(), 0, day), QStringLiteral("0050703150001"));
        QVERIFY(data.Exec("insert into cm (cm_areaname, cm_id) values ('0.001.002', '0050703150001')"));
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
        QCOMPARE(data.NewCustomerCode(region, QString(), 0, day), QStringLiteral("0010703150001"));
    }

    // Two workstations creating customers in the same region at the same moment all succeed.
    void concurrentCustomerCodes_data() { TestDb::AddEngineRows(); }
    void concurrentCustomerCodes()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        constexpr int perThread = 40;
        std::atomic<int> created{0};
        auto work = [&]() {
            TQData data;
            if (!data.Connect(params))
                return;
            for (int i = 0; i < perThread; ++i)
                if (!data.InsertCustomerWithNewCode("0.001.001", {"cm_name"}, {QStringLiteral("并发客户")}).isEmpty())
                    ++created;
        };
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
        QCOMPARE(data.OpenScalar("select count(distinct cm_id) from cm where cm_areaname='0.001.001'").toInt(),
                 2 * perThread);
    }

    // A failed insert inside the caller's transaction leaves it usable on both engines
    // (the insert is a savepoint inside it).
    void failedInsertKeepsTheTransaction_data() { TestDb::AddEngineRows(); }
    void failedInsertKeepsTheTransaction()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        QSqlDatabase db = data.adocMain();
        TTransactionGuard transaction(db);
        QVERIFY(transaction.Begun());
        TCustomerCodes codes(&data);
        QVERIFY(codes.InsertCustomerWithNewCode("0.001.001", {"no_such_column"}, {1}).isEmpty());
        const QString code = codes.InsertCustomerWithNewCode("0.001.001", {"cm_name"}, {QStringLiteral("事务中的客户")});
        QVERIFY(!code.isEmpty());
        QVERIFY(transaction.Commit());
        QCOMPARE(data.OpenScalar("select cm_name from cm where cm_areaname='0.001.001' and cm_id='" + code + "'").toString(),
                 QStringLiteral("事务中的客户"));
    }
};

QTEST_GUILESS_MAIN(TestCustomerCodes)
#include "tst_customercodes.moc"
