/*
 * Creates a save conflict between two connections to one fresh database and checks how
 * TPostConflict::Resolve handles it. meet opens a one-row table through a TDataSet on the first
 * connection and starts an edit. The second connection then updates the same row, so Mine's Post
 * fails with cfModified. Each test installs a Messages::TTestScope so the text Resolve shows can
 * be read back; choices also queues the answer the question returns. Rows run once per engine
 * listed by TestDb.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/PostConflict.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The clerk's choice after his save met another workstation's: the question names the
// other user's values; reload, overwrite and keep editing do what they say.
class TestPostConflict : public QObject {
    Q_OBJECT

    struct TTwoClerks {
        // Kept so that both connections open the same fresh database.
        TConnectionParams Params;
        QSqlDatabase First, Second;
        // Mine edits through First. Second acts as the other workstation and writes with plain
        // SQL.
        std::unique_ptr<TDataSet> Mine;
    };
    static bool exec(const QSqlDatabase& db, const QString& sql)
    {
        QSqlQuery q(db);
        // Returns whether the statement ran. On failure it logs the SQL with the driver's error,
        // so a failed setup step shows in the test output.
        if (q.exec(sql))
            return true;
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    static QString stored(const QSqlDatabase& db, const QString& column)
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("select %1 from cm where id = 1").arg(column));
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    // My edit of the telephone meets the other clerk's save of telephone and money.
    static void meet(TTwoClerks* t, const QString& engine)
    {
        t->Params = TestDb::FreshDatabase(engine);
        t->First = TestDb::Connect(t->Params);
        t->Second = TestDb::Connect(t->Params);
        exec(t->First, QStringLiteral("create table cm (id integer primary key, cm_name varchar(20), cm_tel varchar(20), "
                                      "cm_sum numeric(18,2), fdelete smallint default 0)"));
        exec(t->First, QStringLiteral("insert into cm values (1, '张三', '0571-1', 10.00, 0)"));
        t->Mine = std::make_unique<TDataSet>(t->First);
        t->Mine->SetSQL(QStringLiteral("select * from cm"));
        t->Mine->SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")});
        QVERIFY(t->Mine->Open());
        QVERIFY(t->Mine->Edit());
        // The other save lands after Mine has entered edit but before its Post. It changes the
        // column Mine edits and also one Mine leaves alone.
        QVERIFY(exec(t->Second, QStringLiteral("update cm set cm_tel = '0571-B', cm_sum = 20.50 where id = 1")));
        QVERIFY(t->Mine->SetValue(QStringLiteral("cm_tel"), QStringLiteral("0571-A")));
        // Post sees that the row changed underneath it and refuses, leaving Mine in edit with
        // 0571-A buffered.
        QVERIFY(!t->Mine->Post());
        QCOMPARE(t->Mine->Conflict(), TDataSet::cfModified);
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void choices_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("answer");  // Messages::TAnswer
        QTest::addColumn<int>("choice");  // TPostConflict::TChoice
        QTest::addColumn<QString>("shownTel");
        QTest::addColumn<QString>("storedTel");
        QTest::addColumn<QString>("storedSum");
        // Yes reloads, so the other user's 0571-B is shown and kept. No overwrites, so Mine's
        // 0571-A is stored. Cancel keeps editing with 0571-A shown and 0571-B stored. cm_sum is
        // 20.5 in every row, so overwriting does not restore the old 10.00.
        for (const QString& e : TestDb::Engines()) {
            QTest::newRow(qPrintable(e + ": reload")) << e << int(Messages::TAnswer::Yes) << int(TPostConflict::chReload)
                                                      << "0571-B" << "0571-B" << "20.5";
            QTest::newRow(qPrintable(e + ": overwrite")) << e << int(Messages::TAnswer::No)
                                                         << int(TPostConflict::chOverwrite) << "0571-A" << "0571-A"
                                                         << "20.5";
            QTest::newRow(qPrintable(e + ": keep editing")) << e << int(Messages::TAnswer::Cancel)
                                                            << int(TPostConflict::chKeepEditing) << "0571-A"
                                                            << "0571-B" << "20.5";
        }
    }
    void choices()
    {
        QFETCH(QString, engine);
        QFETCH(int, answer);
        QFETCH(int, choice);
        QFETCH(QString, shownTel);
        QFETCH(QString, storedTel);
        QFETCH(QString, storedSum);
        TTwoClerks t;
        meet(&t, engine);
        // QVERIFY inside meet returns only from meet, so the test checks here whether the setup
        // already failed.
        if (QTest::currentTestFailed())
            return;
        Messages::TTestScope scope;
        // The queued answer is what Resolve's question returns, so no user input is needed.
        Messages::SetNextAnswer(static_cast<Messages::TAnswer>(answer));
        // cm_tel gets a caption and every other field gets an empty string. For cm_sum the message
        // then shows the field name itself, as the check below expects.
        const auto caption = [](const QString& f) {
            return f == QLatin1String("cm_tel") ? QStringLiteral("电话") : QString();
        };
        QCOMPARE(int(TPostConflict::Resolve(*t.Mine, caption)), choice);
        // Exactly one message is shown, listing the other user's current values, with 20.50
        // appearing as 20.5.
        QCOMPARE(Messages::Shown().size(), 1);
        const QString text = Messages::Shown().first().Text;
        QVERIFY2(text.startsWith(QStringLiteral("该记录已被其他用户修改")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("电话：0571-B")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("cm_sum：20.5")), qPrintable(text));
        // After the overwrite choice, the caller's second Post is what writes Mine's value to the
        // database.
        if (choice == TPostConflict::chOverwrite)
            QVERIFY2(t.Mine->Post(), qPrintable(t.Mine->LastError()));
        QCOMPARE(t.Mine->AsString(QStringLiteral("cm_tel")), shownTel);
        QCOMPARE(t.Mine->State(), choice == TPostConflict::chKeepEditing ? TDataSet::dsEdit : TDataSet::dsBrowse);
        QCOMPARE(stored(t.First, QStringLiteral("cm_tel")), storedTel);
        QCOMPARE(QString::number(stored(t.First, QStringLiteral("cm_sum")).toDouble()), storedSum);
    }

    void deletedIsOnlyTold_data() { TestDb::AddEngineRows(); }
    void deletedIsOnlyTold()
    {
        TTwoClerks t;
        meet(&t, TestDb::CurrentEngine());
        if (QTest::currentTestFailed())
            return;
        // After the conflict from meet, the row is also flagged as deleted, so the retried Post
        // reports cfDeleted instead.
        QVERIFY(exec(t.Second, QStringLiteral("update cm set fdelete = 1 where id = 1")));
        QVERIFY(!t.Mine->Post());
        QCOMPARE(t.Mine->Conflict(), TDataSet::cfDeleted);
        Messages::TTestScope scope;
        // No answer is queued: a deleted row only gets a notice, and Resolve returns keep-editing
        // with Mine's edit left intact.
        QCOMPARE(TPostConflict::Resolve(*t.Mine), TPostConflict::chKeepEditing);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("该记录已被删除"));
        QCOMPARE(t.Mine->State(), TDataSet::dsEdit);
        QCOMPARE(t.Mine->AsString(QStringLiteral("cm_tel")), QStringLiteral("0571-A"));
    }
};

QTEST_GUILESS_MAIN(TestPostConflict)
#include "tst_postconflict.moc"
