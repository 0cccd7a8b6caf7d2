#include <QtTest>

#include "TestDb.h"
#include "core/TransactionGuard.h"

#include <QSqlQuery>

// Guards nest: the outermost commits, inner guards are savepoints that roll back alone.
class TestTransactionGuard : public QObject {
    Q_OBJECT

    QSqlDatabase open()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(TestDb::CurrentEngine()));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("create table t (v integer not null)")))
            qWarning() << q.lastQuery();
        return db;
    }
    static bool insert(const QSqlDatabase& db, const QString& value)
    {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("insert into t (v) values (%1)").arg(value));
    }
    static QString rows(const QSqlDatabase& db)
    {
        QSqlQuery q(db);
        QStringList values;
        if (q.exec(QStringLiteral("select v from t order by v")))
            while (q.next())
                values << q.value(0).toString();
        return values.join(QLatin1Char(','));
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    // The outer work, then an inner guard that commits / rolls back / fails a
    // statement, then the outer commit or rollback.
    void nesting_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("inner");  // commit, rollback, failure
        QTest::addColumn<bool>("outerCommits");
        QTest::addColumn<QString>("expected");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " inner commit, outer commit") << engine << "commit" << true << "1,2,3";
            QTest::newRow(e + " inner rollback, outer commit") << engine << "rollback" << true << "1,3";
            QTest::newRow(e + " inner failure, outer commit") << engine << "failure" << true << "1,3";
            QTest::newRow(e + " inner commit, outer rollback") << engine << "commit" << false << "";
            QTest::newRow(e + " inner failure, outer rollback") << engine << "failure" << false << "";
        }
    }
    void nesting()
    {
        QFETCH(QString, inner);
        QFETCH(bool, outerCommits);
        QFETCH(QString, expected);
        QSqlDatabase db = open();
        QVERIFY(db.isOpen());
        {
            TTransactionGuard outer(db);
            QVERIFY2(outer.Begun(), qPrintable(outer.LastError()));
            QVERIFY(!outer.Nested());
            QVERIFY(insert(db, QStringLiteral("1")));
            {
                TTransactionGuard guard(db);
                QVERIFY2(guard.Begun(), qPrintable(guard.LastError()));
                QVERIFY(guard.Nested());
                QCOMPARE(TTransactionGuard::Depth(db), 2);
                QVERIFY(insert(db, QStringLiteral("2")));
                if (inner == QLatin1String("commit")) {
                    QVERIFY2(guard.Commit(), qPrintable(guard.LastError()));
                } else if (inner == QLatin1String("failure")) {
                    // a null into a not-null column: on PostgreSQL the transaction is
                    // aborted until the savepoint is rolled back
                    QVERIFY(!insert(db, QStringLiteral("null")));
                }
                // "rollback" and "failure": the guard goes out of scope uncommitted
            }
            QCOMPARE(TTransactionGuard::Depth(db), 1);
            QVERIFY2(insert(db, QStringLiteral("3")), "the enclosing transaction must stay usable");
            if (outerCommits)
                QVERIFY2(outer.Commit(), qPrintable(outer.LastError()));
        }
        QCOMPARE(TTransactionGuard::Depth(db), 0);
        QCOMPARE(rows(db), expected);
    }

    // Three levels: the middle one rolls back and takes the innermost (committed) with it.
    void rollbackTakesCommittedInnerWork_data() { TestDb::AddEngineRows(); }
    void rollbackTakesCommittedInnerWork()
    {
        QSqlDatabase db = open();
        TTransactionGuard outer(db);
        QVERIFY(insert(db, QStringLiteral("1")));
        {
            TTransactionGuard middle(db);
            QVERIFY(insert(db, QStringLiteral("2")));
            {
                TTransactionGuard inner(db);
                QVERIFY(inner.Begun());
                QCOMPARE(TTransactionGuard::Depth(db), 3);
                QVERIFY(insert(db, QStringLiteral("3")));
                QVERIFY(inner.Commit());
            }
            middle.Rollback();
            QVERIFY(!middle.Begun());
        }
        QVERIFY(outer.Commit());
        QCOMPARE(rows(db), QStringLiteral("1"));
    }

    // A guard after a committed one opens a transaction of its own again.
    void sequentialGuards_data() { TestDb::AddEngineRows(); }
    void sequentialGuards()
    {
        QSqlDatabase db = open();
        {
            TTransactionGuard first(db);
            QVERIFY(insert(db, QStringLiteral("1")));
            QVERIFY(first.Commit());
        }
        {
            TTransactionGuard second(db);
            QVERIFY(!second.Nested());
            QVERIFY(insert(db, QStringLiteral("2")));
        }
        QCOMPARE(rows(db), QStringLiteral("1"));
    }

    // Side work whose statement fails (a refused history row) leaves the change it
    // accompanies usable on both engines; side work that succeeds is kept.
    void isolatedWork_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("rows");
        for (const QString& engine : TestDb::Engines()) {
            QTest::newRow(qPrintable(engine + QStringLiteral(", fails"))) << engine << "null" << false << "1,3";
            QTest::newRow(qPrintable(engine + QStringLiteral(", succeeds"))) << engine << "2" << true << "1,2,3";
        }
    }
    void isolatedWork()
    {
        QFETCH(QString, value);
        QFETCH(bool, kept);
        QFETCH(QString, rows);
        QSqlDatabase db = open();
        {
            TTransactionGuard guard(db);
            QVERIFY(insert(db, QStringLiteral("1")));
            bool ran = false;
            const bool done = TTransactionGuard::Isolated(db, [&] { ran = insert(db, value); });
            QCOMPARE(ran, kept);
            QVERIFY(done || !kept);
            QVERIFY(insert(db, QStringLiteral("3")));
            QVERIFY(guard.Commit());
        }
        QCOMPARE(this->rows(db), rows);
    }
};

QTEST_GUILESS_MAIN(TestTransactionGuard)
#include "tst_transactionguard.moc"
