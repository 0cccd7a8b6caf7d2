/*
 * Exercises the schema installer against each database engine that TestDb supplies, with
 * data-driven rows so most tests run once per engine. Each test opens a fresh or installed
 * database, runs Install, ApplySteps or FillCalendar with either the bundled resource steps or
 * small hand-written ones, then reads the outcome back through the plain SQL helpers below.
 * Together the tests fix how scripts split into statements, that recorded steps are skipped on a
 * re-run, that a failure rolls back to the state before the call, that a database holding
 * unrelated tables is refused and left as it was, and how the administrator and the calendar rows
 * are made. On sqlite, file mode is used, dates are bound as ISO text and tables are listed from
 * sqlite_master.
 */
#include "TestDb.h"
#include "core/PasswordHash.h"
#include "core/SchemaInstaller.h"

#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// Q_OBJECT is needed so the private slots below are found as test functions; moc output for this
// class is included at the end of the file because the class lives in a .cpp file.
class TestSchemaInstaller : public QObject {
    Q_OBJECT

    // The tables whose rows belong to a customer, with their identity column.
    static QList<QPair<QString, QString>> recordTables()
    {
        // Most identity columns follow the pattern table_id, but smsinfo uses id and bill uses
        // fid, so the pairs are spelled out rather than derived from the table name.
        return {{QStringLiteral("t_familymember"), QStringLiteral("familymember_id")},
                {QStringLiteral("gm"), QStringLiteral("gm_id")},
                {QStringLiteral("follow"), QStringLiteral("follow_id")},
                {QStringLiteral("health"), QStringLiteral("health_id")},
                {QStringLiteral("claim_info"), QStringLiteral("claim_info_id")},
                {QStringLiteral("t_questionnaire"), QStringLiteral("t_questionnaire_id")},
                {QStringLiteral("contract"), QStringLiteral("contract_id")},
                {QStringLiteral("class"), QStringLiteral("class_id")},
                {QStringLiteral("attend"), QStringLiteral("attend_id")},
                {QStringLiteral("t_extend1"), QStringLiteral("t_extend1_id")},
                {QStringLiteral("t_extend2"), QStringLiteral("t_extend2_id")},
                {QStringLiteral("t_extend3"), QStringLiteral("t_extend3_id")},
                {QStringLiteral("t_extend4"), QStringLiteral("t_extend4_id")},
                {QStringLiteral("scoreinfo"), QStringLiteral("scoreinfo_id")},
                {QStringLiteral("awareinfo"), QStringLiteral("awareinfo_id")},
                {QStringLiteral("smsinfo"), QStringLiteral("id")},
                {QStringLiteral("modinfo"), QStringLiteral("modinfo_id")},
                {QStringLiteral("bill"), QStringLiteral("fid")}};
    }

    // Returns the first column of the first row, or an invalid QVariant when the query fails
    // (after a warning) or yields no row; toInt on that invalid value gives 0.
    static QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
    {
        // Bound by position, so values must be listed in the order of the ? placeholders in sql.
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return {};
        }
        // Only the first row is read; further rows are ignored.
        return q.next() ? q.value(0) : QVariant();
    }

    // Returns whether the statement ran, printing the SQL and driver error on failure so a failed
    // QVERIFY shows its cause.
    static bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        // Statements without values run directly: the server engine cannot prepare DDL.
        bool ok = false;
        // An empty values list selects the direct path, so DDL callers simply pass no values.
        if (values.isEmpty()) {
            ok = q.exec(sql);
        } else {
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return ok;
    }

    // Runs a statement that is expected to fail; true when it did.
    static bool refused(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        return !q.exec();
    }

    // Turns the calendar fill off; with it on, Install inserts one row per day from 1901 to 2100,
    // as installWithCalendarFillsEveryDay checks. An empty password is passed by the re-run tests
    // to mean keep the stored one.
    static TInstallOptions quickOptions(const QString& password = QStringLiteral("secret"))
    {
        TInstallOptions o;
        o.AdminPassword = password;
        o.WithCalendar = false;
        return o;
    }

    // Step 1 creates table alpha and inserts the row with id 1, split by GO lines; step 2 takes
    // the caller's script. Names carry no .sql suffix, yet error texts are expected to show it, as
    // in 002_second.sql.
    static QList<TSchemaStep> twoSteps(const QString& second)
    {
        return {{1, QStringLiteral("001_first"),
                 QStringLiteral("-- the first table\nCREATE TABLE alpha (id integer PRIMARY KEY, name varchar(20))\nGO\n"
                                "INSERT INTO alpha (id, name) VALUES (1, 'one')\nGO\n")},
                {2, QStringLiteral("002_second"), second}};
    }

    // Lists user tables sorted by name: sqlite_master without the sqlite internal tables, or
    // information_schema restricted to current_schema() on the server engine. A failing query
    // yields an empty list.
    static QStringList tableList(const QSqlDatabase& db, const QString& engine)
    {
        QSqlQuery q(db);
        // The engine name compares against the lowercase string sqlite, as returned by
        // TestDb::CurrentEngine.
        q.exec(engine == QLatin1String("sqlite")
                   ? QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite%' "
                                    "order by name")
                   : QStringLiteral("select table_name from information_schema.tables "
                                    "where table_schema = current_schema() order by table_name"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

private Q_SLOTS:
    // Runs once before every test function of this class.
    void initTestCase() { TestDb::IsolateHome(); }

    // Each row pairs a script with the statements it must split into, compared as an exact,
    // ordered list.
    void splitStatements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // A separator is a line holding only GO in any letter case, with surrounding blanks
        // allowed and CRLF endings accepted; the trailing line-end before a separator is not kept
        // in the statement.
        QTest::newRow("separator lines in any case and with blanks")
            << "create table a (x int)\nGO\n  go  \ninsert into a values (1)\r\nGo\r\n"
            << QStringList{"create table a (x int)", "insert into a values (1)"};
        // A part holding only comments and blank lines yields no statement, while a comment
        // directly above a statement stays part of that statement.
        QTest::newRow("comment-only parts are dropped")
            << "-- heading\n\nGO\n-- about b\ncreate table b (x int)\nGO\n-- trailing\n"
            << QStringList{"-- about b\ncreate table b (x int)"};
        // GO inside a quoted value or mid-line does not split, and text after the last separator,
        // or with none at all, still forms a statement.
        QTest::newRow("GO inside a line does not separate")
            << "insert into t values ('GO')\nselect 'a GO b'" << QStringList{"insert into t values ('GO')\nselect 'a GO b'"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitStatements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(TSchemaInstaller::SplitStatements(script), statements);
    }

    // AddEngineRows adds one data row per engine, read back through TestDb::CurrentEngine in the
    // test body.
    void resourceSteps_data() { TestDb::AddEngineRows(); }
    void resourceSteps()
    {
        // sqlite is the file-mode engine, so its resource set is requested with fileMode true.
        const bool fileMode = TestDb::CurrentEngine() == QLatin1String("sqlite");
        QList<TSchemaStep> steps;
        QString error;
        QVERIFY2(TSchemaInstaller::ResourceSteps(fileMode, &steps, &error), qPrintable(error));
        QVERIFY(!steps.isEmpty());
        QCOMPARE(steps.first().Version, 1);
        QCOMPARE(steps.first().Name, QStringLiteral("001_schema"));
        // Versions must rise strictly, so two steps can never share a version number.
        for (int i = 1; i < steps.size(); ++i)
            QVERIFY(steps.at(i - 1).Version < steps.at(i).Version);
        // LatestVersion may exceed the last resource step, but never fall below it.
        QVERIFY(TSchemaInstaller::LatestVersion() >= steps.last().Version);
    }

    void installCreatesRecordTablesWithCascadingKeys_data() { TestDb::AddEngineRows(); }
    // Installs the full schema and checks, for every customer record table, that rows need an
    // existing customer and follow the customer when its key changes or it is deleted.
    void installCreatesRecordTablesWithCascadingKeys()
    {
        const QString engine = TestDb::CurrentEngine();
        // A fresh database reports version 0, which tells it apart from one with foreign tables
        // (-1 in foreignDatabaseIsRefusedAndUntouched).
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(engine));
        QVERIFY(db.isOpen());
        QCOMPARE(TSchemaInstaller::InstalledVersion(db), 0);
        QString error;
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, quickOptions(), &error), qPrintable(error));
        QCOMPARE(TSchemaInstaller::InstalledVersion(db), TSchemaInstaller::LatestVersion());

        // Two customers share the area 0.001.002 and differ only in cm_id, so the area and id pair
        // is the customer key the record tables refer to.
        QVERIFY(exec(db, QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values (?, ?, ?)"),
                     {"0.001.002", "0010101010001", QStringLiteral("张三")}));
        QVERIFY(exec(db, QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values (?, ?, ?)"),
                     {"0.001.002", "0010101010002", QStringLiteral("李四")}));
        // Shared across loop iterations because only bill uses it; billid values therefore rise 1,
        // 2, 3 over the two good rows and the refused row.
        int billNumber = 0;
        for (const auto& [table, idColumn] : recordTables()) {
            // Order headers need their number.
            const bool bill = table == QLatin1String("bill");
            const QString insert = bill ? QStringLiteral("insert into bill (fcm_areaname, fcm_id, billid) values (?, ?, ?)")
                                        : QStringLiteral("insert into %1 (fcm_areaname, fcm_id) values (?, ?)").arg(table);
            // Called once per insert, so each bill row, including the refused one, takes a new
            // billid and a duplicate billid can never be the cause of a refusal.
            auto values = [&](const char* region, const char* code) {
                QVariantList v{region, code};
                if (bill)
                    v << ++billNumber;
                return v;
            };
            for (const char* code : {"0010101010001", "0010101010002"})
                QVERIFY2(exec(db, insert, values("0.001.002", code)), qPrintable(table));
            // A non-null max shows that the identity column filled itself, since the insert names
            // no id.
            QVERIFY2(!scalar(db, QStringLiteral("select max(%1) from %2").arg(idColumn, table)).isNull(),
                     qPrintable(table));
            // A row for a customer that does not exist is refused.
            QVERIFY2(refused(db, insert, values("0.009", "nobody")), qPrintable(table));
        }

        // Re-keying a customer re-keys its rows in every record table.
        QVERIFY(exec(db, QStringLiteral("update cm set cm_areaname = ? where cm_id = ?"),
                     {"0.001.003", "0010101010001"}));
        // After re-keying, customer 1 must have exactly one row under the new area 0.001.003, and
        // exactly one row, customer 2's, must remain under the old area 0.001.002 in each table.
        for (const auto& [table, idColumn] : recordTables()) {
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from %1 where fcm_areaname = ? and fcm_id = ?").arg(table),
                            {"0.001.003", "0010101010001"})
                         .toInt(),
                     1);
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from %1 where fcm_areaname = ?").arg(table),
                            {"0.001.002"})
                         .toInt(),
                     1);
        }
        // Deleting a customer deletes its rows and leaves the other customer's.
        QVERIFY(exec(db, QStringLiteral("delete from cm where cm_id = ?"), {"0010101010001"}));
        // After the delete, no row of customer 1 remains while customer 2 keeps its single row, so
        // the cascade removed only the deleted customer's rows.
        for (const auto& [table, idColumn] : recordTables()) {
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from %1 where fcm_id = ?").arg(table),
                            {"0010101010001"})
                         .toInt(),
                     0);
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from %1 where fcm_id = ?").arg(table),
                            {"0010101010002"})
                         .toInt(),
                     1);
        }
    }

    void namesCompareWithoutCase_data() { TestDb::AddEngineRows(); }
    // Stores names in mixed case and looks them up in other cases, with column names also written
    // in other cases.
    void namesCompareWithoutCase()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(TestDb::CurrentEngine()));
        QString error;
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, quickOptions(), &error), qPrintable(error));
        // tableinfo and dictionary must already exist after Install; the test adds its own rows
        // under the name T_Probe.
        QVERIFY(exec(db, QStringLiteral("insert into tableinfo (tablename, displayname) values (?, ?)"),
                     {"T_Probe", QStringLiteral("探针")}));
        QVERIFY(exec(db, QStringLiteral("insert into dictionary (tablename, fieldname, displayname) values (?, ?, ?)"),
                     {"T_Probe", "Probe_Field", QStringLiteral("字段")}));
        // Stored as T_Probe but found by t_probe, so the comparison on tablename ignores case.
        QCOMPARE(scalar(db, QStringLiteral("select displayname from tableinfo where tablename = 't_probe'")).toString(),
                 QStringLiteral("探针"));
        // Both the value and the column names (TableName, FieldName) differ in case from what was
        // stored, and exactly one row must still match.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from dictionary where TableName = 'T_PROBE' "
                                           "and FieldName = 'probe_field'"))
                     .toInt(),
                 1);
        // The flag columns compare with numbers on both engines.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from dictionary where Important<>0 and tablename='t_probe'"))
                     .toInt(),
                 0);
        // One row per table name, whatever its case.
        QVERIFY(refused(db, QStringLiteral("insert into tableinfo (tablename, displayname) values (?, ?)"),
                        {"t_PROBE", "x"}));
    }

    void rerunIsNoop_data() { TestDb::AddEngineRows(); }
    // A second Install on an installed database must add no schema_version rows, drop no user data
    // and add no second manager.
    void rerunIsNoop()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(TestDb::CurrentEngine()));
        QString error;
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, quickOptions(), &error), qPrintable(error));
        const int steps = scalar(db, QStringLiteral("select count(*) from schema_version")).toInt();
        QVERIFY(steps >= 1);
        // A row the user added after the first install; its count must survive the second run.
        QVERIFY(exec(db, QStringLiteral("insert into zone (zone) values (?)"), {QStringLiteral("标记")}));
        const int zones = scalar(db, QStringLiteral("select count(*) from zone")).toInt();

        // An empty password on the re-run leaves the stored administrator password as it was (see
        // administrator).
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, quickOptions(QString()), &error), qPrintable(error));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from schema_version")).toInt(), steps);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from zone")).toInt(), zones);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from emp_info where emp_code = 'manager'")).toInt(), 1);
        QCOMPARE(TSchemaInstaller::InstalledVersion(db), TSchemaInstaller::LatestVersion());
    }

    void onlyMissingStepsRun_data() { TestDb::AddEngineRows(); }
    // ApplySteps skips any step whose version is already recorded and runs only newer ones.
    void onlyMissingStepsRun()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(TestDb::CurrentEngine()));
        QString error;
        const QList<TSchemaStep> first = twoSteps(QStringLiteral("CREATE TABLE beta (id integer PRIMARY KEY)\nGO\n"));
        QVERIFY2(TSchemaInstaller::ApplySteps(db, first, &error), qPrintable(error));
        QCOMPARE(TSchemaInstaller::InstalledVersion(db), 2);
        // A re-run would fail on CREATE TABLE if the steps ran again.
        QList<TSchemaStep> more = first;
        // Step 3 adds the row with id 3; if step 1 ran again, its CREATE TABLE would fail and its
        // insert would duplicate id 1.
        more.append({3, QStringLiteral("003_third"), QStringLiteral("INSERT INTO alpha (id, name) VALUES (3, 'three')")});
        QVERIFY2(TSchemaInstaller::ApplySteps(db, more, &error), qPrintable(error));
        QCOMPARE(TSchemaInstaller::InstalledVersion(db), 3);
        // Two rows: id 1 from step 1's single run and id 3 from step 3.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from alpha")).toInt(), 2);
        // Each applied step is recorded in schema_version under its version with its name.
        QCOMPARE(scalar(db, QStringLiteral("select name from schema_version where version = 3")).toString(),
                 QStringLiteral("003_third"));
    }

    void brokenStepRollsBack_data() { TestDb::AddEngineRows(); }
    // A step that fails midway is undone as a whole, while earlier, already committed steps
    // remain.
    void brokenStepRollsBack()
    {
        const QString engine = TestDb::CurrentEngine();
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(engine));
        QString error;
        // The third statement of step 2 targets a missing table, after step 2 has already created
        // beta and inserted into it.
        const QList<TSchemaStep> broken =
            twoSteps(QStringLiteral("CREATE TABLE beta (id integer PRIMARY KEY)\nGO\nINSERT INTO beta (id) VALUES (7)\nGO\n"
                                    "INSERT INTO no_such_table (id) VALUES (1)\nGO\n"));
        QVERIFY(!TSchemaInstaller::ApplySteps(db, broken, &error));
        // The error names the step file, contains 3, which matches the failing statement being the
        // third of the step, and carries the driver text naming the missing table.
        QVERIFY2(error.contains(QLatin1String("002_second.sql")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("3")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("no_such_table")), qPrintable(error));
        // The first step stays, the second left nothing behind.
        QCOMPARE(TSchemaInstaller::InstalledVersion(db), 1);
        QVERIFY(tableList(db, engine).contains(QStringLiteral("alpha")));
        // beta's creation and its row were undone with the failed step, including the CREATE
        // TABLE.
        QVERIFY(!tableList(db, engine).contains(QStringLiteral("beta")));
        // Mended, the step runs alone.
        QVERIFY2(TSchemaInstaller::ApplySteps(
                     db, twoSteps(QStringLiteral("CREATE TABLE beta (id integer PRIMARY KEY)\nGO\n")), &error),
                 qPrintable(error));
        // Step 1 is already recorded, so only the mended step 2 runs and alpha keeps its single
        // row.
        QCOMPARE(TSchemaInstaller::InstalledVersion(db), 2);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from alpha")).toInt(), 1);
    }

    void brokenFirstStepLeavesDatabaseEmpty_data() { TestDb::AddEngineRows(); }
    // When step 1 fails, the database must be as empty as before: no table, not even the version
    // table, and version 0.
    void brokenFirstStepLeavesDatabaseEmpty()
    {
        const QString engine = TestDb::CurrentEngine();
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(engine));
        QString error;
        const QList<TSchemaStep> steps{
            {1, QStringLiteral("001_bad"), QStringLiteral("CREATE TABLE alpha (id integer)\nGO\nSELEC nonsense\n")}};
        QVERIFY(!TSchemaInstaller::ApplySteps(db, steps, &error));
        QVERIFY2(error.contains(QLatin1String("001_bad.sql")), qPrintable(error));
        QCOMPARE(tableList(db, engine), QStringList{});
        QCOMPARE(TSchemaInstaller::InstalledVersion(db), 0);
    }

    // The steps, the calendar and the administrator are one transaction: a set-up that
    // fails at its last part (here the administrator) leaves nothing behind.
    void failedInstallLeavesNothing_data() { TestDb::AddEngineRows(); }
    // Appends step 999, which installs a trigger that aborts any insert into emp_info, so the
    // steps and the calendar succeed and the administrator insert fails last.
    void failedInstallLeavesNothing()
    {
        const QString engine = TestDb::CurrentEngine();
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(engine));
        QString error;
        QList<TSchemaStep> steps;
        QVERIFY2(TSchemaInstaller::ResourceSteps(engine == QLatin1String("sqlite"), &steps, &error), qPrintable(error));
        // On sqlite the trigger is one statement. On the server engine the function and its
        // trigger are two statements, so a GO line separates them and the $$ body is kept whole.
        const QString noUsers = engine == QLatin1String("sqlite")
            ? QStringLiteral("CREATE TRIGGER no_users BEFORE INSERT ON emp_info BEGIN SELECT RAISE(ABORT, 'no users'); END\n")
            : QStringLiteral("CREATE FUNCTION no_users() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$BEGIN RAISE EXCEPTION 'no users'; END$$\nGO\n"
                             "CREATE TRIGGER no_users BEFORE INSERT ON emp_info FOR EACH ROW EXECUTE FUNCTION no_users()\n");
        steps.append({999, QStringLiteral("999_no_users"), noUsers});
        TInstallOptions options = quickOptions();
        // The calendar is switched on so the rollback must also undo its rows.
        options.WithCalendar = true;
        QVERIFY(!TSchemaInstaller::Install(db, nullptr, options, steps, &error));
        QVERIFY2(error.contains(QLatin1String("no users")), qPrintable(error));
        // No table remains, so the steps, the calendar rows and the version records were rolled
        // back together with the failed administrator insert.
        QCOMPARE(tableList(db, engine), QStringList{});
        QCOMPARE(TSchemaInstaller::InstalledVersion(db), 0);
        // A database left empty is not taken for an unfinished one.
        QVERIFY(!TSchemaInstaller::IsIncomplete(db));
    }

    // A database that an interrupted set-up of an older version left with its steps but
    // without users is told apart, and Install finishes it.
    void unfinishedDatabaseIsFinished_data() { TestDb::AddEngineRows(); }
    // ApplySteps alone leaves the schema without any user, which IsIncomplete reports; Install
    // with the same steps then only adds what is missing.
    void unfinishedDatabaseIsFinished()
    {
        const QString engine = TestDb::CurrentEngine();
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(engine));
        QString error;
        QList<TSchemaStep> steps;
        QVERIFY2(TSchemaInstaller::ResourceSteps(engine == QLatin1String("sqlite"), &steps, &error), qPrintable(error));
        QVERIFY2(TSchemaInstaller::ApplySteps(db, steps, &error), qPrintable(error));
        QVERIFY(TSchemaInstaller::IsIncomplete(db));
        // The message built for a file name must contain the init command text shown to the user.
        QVERIFY(TSchemaInstaller::IncompleteText(QStringLiteral("x.db")).contains(QStringLiteral("norvale-cli init")));
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, quickOptions(), steps, &error), qPrintable(error));
        QVERIFY(!TSchemaInstaller::IsIncomplete(db));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from emp_info where emp_code = 'manager'")).toInt(), 1);
    }

    void foreignDatabaseIsRefusedAndUntouched_data() { TestDb::AddEngineRows(); }
    // A database that already holds tables not made by the installer reports version -1, and both
    // Install and ApplySteps must refuse it without a change.
    void foreignDatabaseIsRefusedAndUntouched()
    {
        const QString engine = TestDb::CurrentEngine();
        const TConnectionParams params = TestDb::FreshDatabase(engine);
        // On sqlite the foreign file is written through its own connection before TestDb connects.
        if (engine == QLatin1String("sqlite")) {
            const QString name = QStringLiteral("foreign_file");
            {
                QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                raw.setDatabaseName(params.File);
                QVERIFY(raw.open());
                QSqlQuery q(raw);
                QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
                QVERIFY(q.exec(QStringLiteral("create table customers (name text)")));
                QVERIFY(q.exec(QStringLiteral("insert into customers values ('x')")));
                // finish releases the query's statement so close does not leave it open on the
                // file.
                q.finish();
                raw.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        auto fileBytes = [&] {
            QFile f(params.File);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Only the sqlite file can be compared byte for byte; on the server engine before stays
        // empty and the check after the scope is skipped.
        const QByteArray before = engine == QLatin1String("sqlite") ? fileBytes() : QByteArray();
        {
            QSqlDatabase db = TestDb::Connect(params);
            QVERIFY(db.isOpen());
            // On the server engine the foreign table is created through the test connection
            // itself.
            if (engine != QLatin1String("sqlite"))
                QVERIFY(exec(db, QStringLiteral("create table customers (name text)")));
            QCOMPARE(TSchemaInstaller::InstalledVersion(db), -1);
            QString error;
            QVERIFY(!TSchemaInstaller::Install(db, nullptr, quickOptions(), &error));
            QVERIFY(!error.isEmpty());
            QVERIFY(!TSchemaInstaller::ApplySteps(db, twoSteps(QStringLiteral("CREATE TABLE beta (id integer)")), &error));
            // The single foreign table is all that exists, so neither refusal created the version
            // table or beta.
            QCOMPARE(tableList(db, engine), QStringList{QStringLiteral("customers")});
            const QString connection = db.connectionName();
            // The handle is closed and cleared before removeDatabase for the same reason as raw
            // above, and so the file is released before its bytes are read again.
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
        }
        if (engine == QLatin1String("sqlite")) {
            // A non-empty snapshot proves the file was read, so an equal comparison means
            // something.
            QVERIFY(!before.isEmpty());
            QCOMPARE(fileBytes(), before);
        }
    }

    void identityContinuesAfterExplicitIds_data() { TestDb::AddEngineRows(); }
    // Rows inserted with explicit ids during set-up must not make the next automatic id collide.
    void identityContinuesAfterExplicitIds()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(TestDb::CurrentEngine()));
        QString error;
        QList<TSchemaStep> steps;
        QVERIFY2(TSchemaInstaller::ResourceSteps(db.driverName() == QLatin1String("QSQLITE"), &steps, &error),
                 qPrintable(error));
        // Step 990 writes zone id 41 and itemset item_id 17 directly, bypassing the identity.
        steps.append({990, QStringLiteral("990_explicit_ids"),
                      QStringLiteral("INSERT INTO zone (id, zone) VALUES (41, 'a')\nGO\n"
                                     "INSERT INTO itemset (item_id, item_name) VALUES (17, 'b')\nGO\n")});
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, quickOptions(), steps, &error), qPrintable(error));
        QVERIFY(exec(db, QStringLiteral("insert into zone (zone) values ('c')")));
        QVERIFY(exec(db, QStringLiteral("insert into itemset (item_name) values ('d')")));
        // The next automatic zone id is expected to be 42, one past the explicit 41; itemset is
        // only required to pass 17.
        QCOMPARE(scalar(db, QStringLiteral("select id from zone where zone = 'c'")).toInt(), 42);
        QVERIFY(scalar(db, QStringLiteral("select item_id from itemset where item_name = 'd'")).toInt() > 17);
    }

    void administrator_data() { TestDb::AddEngineRows(); }
    // Install creates one manager account with a hashed password, in a group holding every right
    // of rights_info.
    void administrator()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(TestDb::CurrentEngine()));
        QString error;
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, quickOptions(QStringLiteral("secret")), &error),
                 qPrintable(error));
        auto stored = [&] { return scalar(db, QStringLiteral("select emp_pwd from emp_info where emp_code = 'manager'")).toString(); };
        // The stored value must be a hash, not the plain text, and must verify against the
        // password given to Install.
        QVERIFY(PasswordHash::IsHashed(stored()));
        QVERIFY(PasswordHash::Verify(QStringLiteral("secret"), stored()));
        // The group code is read from the account rather than assumed, then used to find the group
        // and its rights.
        const QVariant group = scalar(db, QStringLiteral("select emp_titlegroupcode from emp_info where emp_code = 'manager'"));
        QCOMPARE(scalar(db, QStringLiteral("select titlegroup_name from titlegroup_info where titlegroup_code = ?"), {group})
                     .toString(),
                 QStringLiteral("管理员"));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from titlegroup_rights where titlegroup_code = ? and rights_code = 'SYS'"),
                        {group})
                     .toInt(),
                 1);
        // Every right of the catalogue is granted to the group.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from rights_info r where not exists (select 1 from "
                                           "titlegroup_rights t where t.titlegroup_code = ? and t.rights_code = r.rights_code)"),
                        {group})
                     .toInt(),
                 0);

        // Running again with a password replaces it; without one keeps it.
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, quickOptions(QStringLiteral("新密码")), &error), qPrintable(error));
        QVERIFY(PasswordHash::Verify(QStringLiteral("新密码"), stored()));
        // An empty password keeps the previous hash, so the new password still verifies.
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, quickOptions(QString()), &error), qPrintable(error));
        QVERIFY(PasswordHash::Verify(QStringLiteral("新密码"), stored()));
        // Re-runs update the one account and the one group instead of adding copies.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from emp_info")).toInt(), 1);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from titlegroup_info where titlegroup_name = '管理员'")).toInt(), 1);
    }

    // Rows carry their engine explicitly, since the test connects through
    // InstalledDatabase(engine) rather than CurrentEngine.
    void calendarRows_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("lunar");
        QTest::addColumn<int>("lunarYear");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // Days at the edges of lunar years: 1901-01-01 still belongs to lunar year 1900, and
            // 2024-02-09 to lunar year 2023, while the next day starts lunar year 2024 with the
            // value 101.
            QTest::newRow(e + " first day") << engine << QDate(1901, 1, 1) << 1111 << 1900;
            QTest::newRow(e + " spring festival 1901") << engine << QDate(1901, 2, 19) << 101 << 1901;
            QTest::newRow(e + " eve of 2024") << engine << QDate(2024, 2, 9) << 1230 << 2023;
            QTest::newRow(e + " spring festival 2024") << engine << QDate(2024, 2, 10) << 101 << 2024;
        }
    }
    void calendarRows()
    {
        QFETCH(QString, engine);
        QFETCH(QDate, day);
        QFETCH(int, lunar);
        QFETCH(int, lunarYear);
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(engine));
        QString error;
        // Fills only the year of the day under test, so the row count below equals that year's
        // days, 365 or 366.
        QVERIFY2(TSchemaInstaller::FillCalendar(db, day.year(), day.year(), &error), qPrintable(error));
        // sqlite stores the date as ISO text, so the key is bound as a string there and as a QDate
        // elsewhere.
        const QVariant key = engine == QLatin1String("sqlite") ? QVariant(day.toString(Qt::ISODate)) : QVariant(day);
        QCOMPARE(scalar(db, QStringLiteral("select cndate from cndate where endate = ?"), {key}).toInt(), lunar);
        QCOMPARE(scalar(db, QStringLiteral("select cnyear from cndate where endate = ?"), {key}).toInt(), lunarYear);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cndate")).toInt(), QDate(day.year(), 1, 1).daysInYear());
    }

    void calendarKeepsRowsAndRange_data() { TestDb::AddEngineRows(); }
    // FillCalendar inserts only missing days, keeps rows already present, reports rising progress
    // ending at 100, and ignores years outside its range.
    void calendarKeepsRowsAndRange()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        const bool fileMode = db.driverName() == QLatin1String("QSQLITE");
        QString error;
        // A hand-made row for 2000-06-01 with cndate 9999; the fill must leave it as it is.
        QVERIFY(exec(db, QStringLiteral("insert into cndate (endate, cndate, cnyear) values (?, ?, ?)"),
                     {fileMode ? QVariant(QStringLiteral("2000-06-01")) : QVariant(QDate(2000, 6, 1)), 9999, 1}));
        QList<int> seen;
        QVERIFY2(TSchemaInstaller::FillCalendar(db, 1999, 2001, &error, [&](int p) { seen << p; }), qPrintable(error));
        // 1999 and 2001 have 365 days and 2000, a leap year, 366, so 1096 rows in all, the
        // hand-made row counted once.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cndate")).toInt(), 365 + 366 + 365);
        // cnyear 1 occurs only in the hand-made row, so 9999 proves the fill did not overwrite it.
        QCOMPARE(scalar(db, QStringLiteral("select cndate from cndate where cnyear = 1")).toInt(), 9999);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 100);
        // Progress values never go down; equal values in a row are allowed.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        // Again: nothing changes.
        QVERIFY2(TSchemaInstaller::FillCalendar(db, 1999, 2001, &error), qPrintable(error));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cndate")).toInt(), 365 + 366 + 365);
        // Years outside the covered range give no rows.
        QVERIFY2(TSchemaInstaller::FillCalendar(db, 1890, 1900, &error), qPrintable(error));
        QVERIFY2(TSchemaInstaller::FillCalendar(db, 2101, 2105, &error), qPrintable(error));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cndate")).toInt(), 365 + 366 + 365);
    }

    void installWithCalendarFillsEveryDay_data() { TestDb::AddEngineRows(); }
    // Uses default options, so the calendar is filled for the whole covered range while progress
    // is reported.
    void installWithCalendarFillsEveryDay()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(TestDb::CurrentEngine()));
        TInstallOptions options;
        options.AdminPassword = QStringLiteral("secret");
        QStringList steps;
        int lastPercent = -1;
        bool ordered = true;
        // Records each new step name once, in the order reported, and checks that the percentage
        // never drops.
        options.Progress = [&](const QString& step, int percent) {
            if (steps.isEmpty() || steps.last() != step)
                steps << step;
            ordered = ordered && percent >= lastPercent;
            lastPercent = percent;
        };
        QString error;
        QVERIFY2(TSchemaInstaller::Install(db, nullptr, options, &error), qPrintable(error));
        // 200 years from 1901 to 2100 with 49 leap years (1904 to 2096; 2100 is not one) give 200
        // * 365 + 49 = 73049 days.
        const qint64 days = QDate(1901, 1, 1).daysTo(QDate(2100, 12, 31)) + 1;
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cndate")).toLongLong(), days);
        // The smallest lunar year is 1900, because the January days of 1901 fall before that
        // year's spring festival.
        QCOMPARE(scalar(db, QStringLiteral("select min(cnyear) from cndate")).toInt(), 1900);
        // No day is left without a lunar date value.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cndate where cndate = 0")).toInt(), 0);
        QVERIFY(ordered);
        QCOMPARE(lastPercent, 100);
        QVERIFY2(steps.contains(QStringLiteral("001_schema")), qPrintable(steps.join(',')));
        // Progress names both the schema step and the calendar part by the names the installer
        // reports.
        QVERIFY2(steps.contains(QStringLiteral("农历表")), qPrintable(steps.join(',')));
    }
};

// Builds a main without a GUI application object, enough for database tests.
QTEST_GUILESS_MAIN(TestSchemaInstaller)
#include "tst_schemainstaller.moc"
