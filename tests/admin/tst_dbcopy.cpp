/*
 * Tests the copy of a whole database to another SQLite file or a PostgreSQL server, both through
 * the command line and through TDatabaseCopy directly. Each test builds an installed SQLite demo
 * database with demo(), which adds one customer whose values the engines store differently. It
 * runs the copy and then checks the target table by table with compareDatabases() and
 * checkSpecialCustomer(). Other tests check what a copy must refuse or leave alone: a target that
 * already has data without --replace, another name for the open database, leftovers of killed
 * copies, and non-administrator users. The SQLite-locks helpers check that the database in use is
 * still locked as it was before the copy.
 */
#include "SqliteLocks.h"
#include "TestCli.h"
#include "TestDb.h"

#include "admin/DatabaseCopy.h"
#include "core/DBClass.h"
#include "core/PasswordHash.h"
#include "core/QData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TResult = TestDb::TCliResult;

// Quotes, a tab and a newline test escaping on both engines; the text is repeated twenty times and
// capped at 500 characters, so the value is long and has a fixed length.
const QString kLongMemo = QString(QStringLiteral("长备注，含引号'\"、制表符\t和换行\n。")).repeated(20).left(500);

QString newFile(const QString& stem)
{
    // The eight hex characters of a fresh UUID keep repeated runs and data rows from reusing a
    // file in the shared temporary folder.
    return TestDb::TempDir() + QLatin1Char('/') + stem + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(8)
           + QStringLiteral(".db");
}

QList<TCreateTableInfo> catalogue(const QSqlDatabase& db)
{
    QList<TCreateTableInfo> tables;
    QString error;
    // Reads every table of the connection with the engine's own catalogue reader. On failure it
    // only warns, so the caller sees fewer tables rather than stopping.
    if (!TDBClass::ForConnection(db)->ReadCatalogue(db, TCatalogueScope(), &tables, &error))
        qWarning("%s", qPrintable(error));
    return tables;
}

const TCreateTableInfo* table(const QList<TCreateTableInfo>& tables, const QString& name)
{
    // Table names are matched without regard to case, because SQLite and PostgreSQL may report the
    // same table with different case.
    for (const TCreateTableInfo& t : tables)
        if (t.TableName.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QList<QStringList> rows(const QSqlDatabase& db, const TCreateTableInfo& t, const QStringList& columns,
                        const QStringList& keys)
{
    QList<QStringList> out;
    QString error;
    // Reads the rows through the same reader the copy uses, so both sides are formatted alike. The
    // callback returns true to keep reading and collects every row in key order.
    if (!TDatabaseCopy::ReadRows(db, t, columns, keys, [&](const QStringList& row) { out << row; return true; }, &error))
        qWarning("%s", qPrintable(error));
    return out;
}

QVariant value(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // A failed statement or an empty result both give a null QVariant, which converts to 0 or an
    // empty string in the callers' comparisons.
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return QVariant();
    }
    return q.value(0);
}

// A file or a link `name` in `folder`, last changed at `when` (a link itself, not what it
// points to).
void plant(const QString& folder, const QString& name, const QString& kind, const QDateTime& when)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (kind == QLatin1String("link")) {
        QFile target(folder + QStringLiteral("/link-target"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.close();
        // A symbolic link to a file that exists, so the link is not broken and can only be told
        // apart by its own type.
        QVERIFY(QFile::link(target.fileName(), path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("left");
    }
    // The access and modification times are both set to `when` in whole seconds.
    // AT_SYMLINK_NOFOLLOW stamps the link itself, so the link looks old and its target does not.
    const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

class TestDbCopy : public QObject {
    Q_OBJECT

public:
    // The environment variable is only set when the large copy is asked for and no timeout was
    // chosen by the caller, so an explicit QTEST_FUNCTION_TIMEOUT wins. The value 3600000
    // milliseconds is one hour.
    TestDbCopy()
    {
        // The round trip of 100,000 customers takes longer than QtTest's five minutes a
        // test function.
        if (!qEnvironmentVariableIsEmpty("NORVALE_TEST_LARGE_COPY") && qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    }

    // A demo database of `customers` with the values the engines keep differently, and a clerk.
    TConnectionParams demo(int customers = 40)
    {
        // Each call gives a new installed SQLite database, which the demo command then fills with
        // the requested number of customers.
        const TConnectionParams params = TestDb::InstalledDatabase(QStringLiteral("sqlite"));
        const TResult r = TestDb::RunCli(params, {"demo", "--customers", QString::number(customers)});
        if (r.Code != 0)
            qWarning("demo: %s", qPrintable(r.Err));
        QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        // Values chosen to cross the engines: an empty but non-null telephone, a NULL e-mail, a
        // leap-day date, a fractional sum, a deleted flag of 1, and timestamps with and without a
        // time part. checkSpecialCustomer reads these values back.
        q.prepare("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, cm_email, cm_memberdate, cm_sum, memo, fdelete, "
                  "cm_input_d, cm_modify_d) values ('0.001', 'Z0001', '欧阳 娜娜', '', NULL, '2024-02-29', 1234.5, ?, 1, "
                  "'2024-03-01 23:59:58', '2024-03-02')");
        q.addBindValue(kLongMemo);
        if (!q.exec())
            qWarning("cm: %s", qPrintable(q.lastError().text()));
        // The title group 50 must exist before the clerk refers to it in emp_info.
        if (!q.exec("insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) "
                    "values (50, '业务员', '0.001')"))
            qWarning("group: %s", qPrintable(q.lastError().text()));
        q.prepare("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd) "
                  "values ('clerk', '业务员甲', '0.001', 50, ?)");
        // The clerk's password is "pw"; administratorsOnly logs in with these credentials and
        // expects the copy to be refused.
        q.addBindValue(PasswordHash::Make("pw", 1000));
        if (!q.exec())
            qWarning("clerk: %s", qPrintable(q.lastError().text()));
        return params;
    }

    // Every table of `a` is in `b` with the same rows, compared row by row in a's key order;
    // the tables of `growing` may have more rows at the end in `b` (the system log gets
    // the logins of the copies made in between).
    static void compareDatabases(const TConnectionParams& a, const TConnectionParams& b,
                                 const QStringList& growing = {})
    {
        const QSqlDatabase da = TestDb::Connect(a);
        const QSqlDatabase dbb = TestDb::Connect(b);
        // Only a's tables are walked, so extra tables in b are not checked; each table of a must
        // have a counterpart in b.
        const QList<TCreateTableInfo> ta = catalogue(da);
        const QList<TCreateTableInfo> tb = catalogue(dbb);
        QVERIFY(ta.size() > 10);
        for (const TCreateTableInfo& t : ta) {
            const TCreateTableInfo* other = table(tb, t.TableName);
            QVERIFY2(other, qPrintable(t.TableName));
            // Both sides are read with a's column list and a's key columns, so a difference in
            // column order between the engines does not affect the comparison.
            const QStringList keys = TDatabaseCopy::KeyColumns(t);
            const QList<QStringList> ra = rows(da, t, t.ColumnNames, keys);
            const QList<QStringList> rb = rows(dbb, *other, t.ColumnNames, keys);
            const bool grows = growing.contains(t.TableName, Qt::CaseInsensitive);
            // For a growing table b may hold more rows. Because only the first ra.size() rows are
            // compared, the extra rows must sort after a's rows in key order.
            QVERIFY2(grows ? ra.size() <= rb.size() : ra.size() == rb.size(), qPrintable(t.TableName));
            for (int i = 0; i < ra.size(); ++i)
                QVERIFY2(ra[i] == rb[i], qPrintable(t.TableName + ": " + ra[i].join('|') + " / " + rb[i].join('|')));
        }
    }

    // The special customer as it is stored.
    static void checkSpecialCustomer(const TConnectionParams& params)
    {
        const QSqlDatabase db = TestDb::Connect(params);
        QSqlQuery q(db);
        QVERIFY(q.exec("select cm_name, cm_tel, cm_email, memo, fdelete, cm_sum from cm where cm_id = 'Z0001'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("欧阳 娜娜"));
        // An empty telephone must stay an empty string and not become NULL, while the NULL e-mail
        // must stay NULL. The two checks together catch an engine that treats these as the same.
        QVERIFY(!q.value(1).isNull());
        QCOMPARE(q.value(1).toString(), QString(""));
        QVERIFY(q.value(2).isNull());
        QCOMPARE(q.value(3).toString(), kLongMemo);
        QCOMPARE(q.value(4).toInt(), 1);
        // The sum is compared to two decimals, so 1234.5 stored as a float or as a numeric both
        // pass.
        QCOMPARE(QString::number(q.value(5).toDouble(), 'f', 2), QStringLiteral("1234.50"));
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // A copy to a new file holds the same rows; counters go on after the copied ids.
    void copyToFile()
    {
        const TConnectionParams source = demo();
        const QString file = newFile("copy");
        const TResult r = TestDb::RunCli(source, {"copy", "--to-db", file});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // A tab after "cm" in the output shows that a line about the cm table was printed. The
        // second check requires that the output never contains the text "不一致".
        QVERIFY(r.Out.contains("cm\t"));
        QVERIFY(!r.Out.contains("不一致"));
        const TConnectionParams target = TConnectionParams::SQLite(file);
        compareDatabases(source, target);
        checkSpecialCustomer(target);
        const QSqlDatabase db = TestDb::Connect(target);
        // Inserting without an id and expecting max(id)+1 proves the target's id counter was moved
        // past the copied ids, instead of starting again and clashing with them.
        const qlonglong highest = value(db, "select max(id) from cm").toLongLong();
        QSqlQuery q(db);
        QVERIFY(q.exec("insert into cm (cm_areaname, cm_id) values ('0.001', 'Z0002')"));
        QCOMPARE(value(db, "select id from cm where cm_id = 'Z0002'").toLongLong(), highest + 1);
    }

    // SQLite -> PostgreSQL -> SQLite gives the tables of the start row by row: a small
    // database, one of several batches a table, and (only when NORVALE_TEST_LARGE_COPY is
    // set, it takes minutes) one of 100,000 customers.
    void roundTripThroughServer_data()
    {
        QTest::addColumn<int>("customers");
        QTest::newRow("40") << 40;
        QTest::newRow("6000") << 6000;
        // 6000 customers is enough to make a table span several batches; the 100000 row is skipped
        // unless the large-copy environment variable is set.
        QTest::newRow("100000") << 100000;
    }
    void roundTripThroughServer()
    {
        QFETCH(int, customers);
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL server for tests (NORVALE_TEST_PG)");
        if (customers > 10000 && qEnvironmentVariableIsEmpty("NORVALE_TEST_LARGE_COPY"))
            QSKIP("the copy of 100,000 customers runs only when NORVALE_TEST_LARGE_COPY is set");
        const TConnectionParams source = demo(customers);
        const TConnectionParams server = TestDb::FreshDatabase(QStringLiteral("postgres"));
        TResult r = TestDb::RunCli(source, {"copy", "--to-pg", server.ConnInfo});
        QVERIFY2(r.Code == 0, qPrintable(r.Err + r.Out));
        QVERIFY(!r.Out.contains("不一致"));
        checkSpecialCustomer(server);
        {
            const QSqlDatabase db = TestDb::Connect(server);
            const qlonglong highest = value(db, "select max(id) from cm").toLongLong();
            // PostgreSQL returns the new id through "returning", so one statement both inserts the
            // row and reads its id.
            QCOMPARE(value(db, "insert into cm (cm_areaname, cm_id) values ('0.001', 'Z0002') returning id").toLongLong(),
                     highest + 1);
            QSqlQuery q(db);
            // The probe row is deleted again so the copy back to SQLite can be compared exactly
            // with the source.
            QVERIFY(q.exec("delete from cm where cm_id = 'Z0002'"));
        }
        const QString back = newFile("back");
        r = TestDb::RunCli(server, {"copy", "--to-db", back});
        QVERIFY2(r.Code == 0, qPrintable(r.Err + r.Out));
        // syslog is allowed to grow, because the command-line runs made between the two copies add
        // login rows to it.
        compareDatabases(source, TConnectionParams::SQLite(back), {"syslog"});
        checkSpecialCustomer(TConnectionParams::SQLite(back));
    }

    // A target with Norvale data is kept unless --replace is given.
    void refusesNorvaleTargetWithoutReplace_data() { TestDb::AddEngineRows(); }
    void refusesNorvaleTargetWithoutReplace()
    {
        const TConnectionParams source = demo();
        // The target is a new SQLite file or a fresh database on the current engine, so the first
        // copy always meets an empty target.
        const TConnectionParams target = TestDb::CurrentEngine() == QLatin1String("sqlite")
                                             ? TConnectionParams::SQLite(newFile("busy"))
                                             : TestDb::FreshDatabase(TestDb::CurrentEngine());
        const QStringList to = target.FileMode ? QStringList{"--to-db", target.File} : QStringList{"--to-pg", target.ConnInfo};
        TResult r = TestDb::RunCli(source, QStringList{"copy"} + to);
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        {
            const QSqlDatabase db = TestDb::Connect(target);
            QSqlQuery q(db);
            // The target is changed after the first copy, so the test can tell whether the refused
            // second copy left the target untouched.
            QVERIFY(q.exec("update cm set cm_name = '改过' where cm_id = 'Z0001'"));
        }
        r = TestDb::RunCli(source, QStringList{"copy"} + to);
        // Exit code 1, together with a message that names --replace, is the expected refusal.
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains("--replace"), qPrintable(r.Err));
        QCOMPARE(value(TestDb::Connect(target), "select cm_name from cm where cm_id = 'Z0001'").toString(),
                 QStringLiteral("改过"));
        // With --replace the changed row is overwritten, and the whole target matches the source
        // again.
        r = TestDb::RunCli(source, QStringList{"copy"} + to + QStringList{"--replace"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        compareDatabases(source, target);
    }

    // Only administrators copy.
    // A copy into the folder of the database in use removes what killed copies left
    // there (their temporary names, last changed before it started, regular files) and
    // nothing else; the database in use keeps SQLite's locks.
    void removesLeftoversOfKilledCopies()
    {
        TQData data;
        // An empty string means the database was opened with its locks in place; any other text is
        // the error, which is shown on failure.
        const QString opened = SqliteLocks::Open(data);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        const QString folder = QFileInfo(data.adocMain().databaseName()).absolutePath();
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
        // Only the first three names match the leftover pattern for removal: a name ending in
        // ".copy-" and eight hex characters, optionally followed by a SQLite side-file suffix, and
        // older than the start of the copy. The others each break exactly one of these conditions.
        plant(folder, QStringLiteral("copy.db.copy-0123abcd"), QStringLiteral("file"), old);
        plant(folder, QStringLiteral("copy.db.copy-0123abcd-wal"), QStringLiteral("file"), old);
        plant(folder, QStringLiteral("other.db.copy-89abcdef-journal"), QStringLiteral("file"), old);
        // One hour in the future, so this file counts as last changed after the copy started, and
        // it must survive.
        plant(folder, QStringLiteral("copy.db.copy-fedcba98"), QStringLiteral("file"), later);       // newer
        plant(folder, QStringLiteral("copy.db.copy-notahexx"), QStringLiteral("file"), old);         // other name
        plant(folder, QStringLiteral("copy.db.copy"), QStringLiteral("file"), old);                  // other name
        plant(folder, QStringLiteral("copy.db.copy-11112222"), QStringLiteral("link"), old);         // a link
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/copy.db.copy-33334444")));                   // a folder

        TDatabaseCopy copy;
        QString error;
        QVERIFY2(copy.Copy(data.adocMain(), TConnectionParams::SQLite(folder + QStringLiteral("/copy.db")), &error),
                 qPrintable(error));
        // Hidden and system entries are listed too, so no leftover can escape the check. The list
        // is sorted so it can be compared with a fixed list.
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        // The three old leftovers are gone. Everything else is still present: the new copy, the
        // decoys, the link's target and the open database with its -shm and -wal files.
        QCOMPARE(left, QStringList({QStringLiteral("copy.db"), QStringLiteral("copy.db.copy"),
                                    QStringLiteral("copy.db.copy-11112222"), QStringLiteral("copy.db.copy-33334444"),
                                    QStringLiteral("copy.db.copy-fedcba98"), QStringLiteral("copy.db.copy-notahexx"),
                                    QStringLiteral("link-target"), QStringLiteral("shop.db"),
                                    QStringLiteral("shop.db-shm"), QStringLiteral("shop.db-wal")}));
        // The label "copy" identifies this check in the message Check returns; an empty result
        // means the locks are unchanged.
        const QString kept = SqliteLocks::Check(data, QStringLiteral("copy"));
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
    }

    // Another name of the database in use (a hard link, a symbolic link) is no target.
    void refusesDatabaseInUse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("hard link") << "hard link";
        QTest::newRow("symbolic link") << "symbolic link";
    }
    void refusesDatabaseInUse()
    {
        QFETCH(QString, kind);
        TQData data;
        const QString opened = SqliteLocks::Open(data);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        const QString file = data.adocMain().databaseName();
        // A bare UUID name avoids the copy-leftover naming, so only the same-file check can reject
        // this target.
        const QString target = TestDb::TempDir() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128)
                               + QStringLiteral(".db");
        if (kind == QLatin1String("hard link"))
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()), 0);
        else
            QVERIFY(QFile::link(file, target));
        TDatabaseCopy copy;
        // Replace is set so the copy cannot be refused because the target already holds data. The
        // only remaining reason to refuse is that the target is the open database under another
        // name.
        copy.Replace = true;
        QString error;
        QVERIFY(!copy.Copy(data.adocMain(), TConnectionParams::SQLite(target), &error));
        QVERIFY2(error.contains(QStringLiteral("同一个数据库文件")), qPrintable(error));
        // The refusal must leave the link in place; deleting it would have removed a name of the
        // live database.
        QVERIFY(QFileInfo::exists(target));
        // kind.left(4) gives "hard" or "symb" as the label for the lock check.
        const QString kept = SqliteLocks::Check(data, kind.left(4));
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
    }

    void administratorsOnly()
    {
        const TConnectionParams source = demo();
        const QString file = newFile("clerk");
        // The copy runs as the clerk created by demo() instead of the default user.
        const TResult r = TestDb::RunCli(source, {"copy", "--to-db", file}, "clerk", "pw");
        // Exit code 3, and no target file may have been created before the refusal.
        QCOMPARE(r.Code, 3);
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(TestDbCopy)
#include "tst_dbcopy.moc"
