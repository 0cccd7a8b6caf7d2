/*
 * Exercises TSchemaUpkeep against real installed databases, with each data-driven test running
 * once per engine row from TestDb::AddEngineRows. Each test connects through TQData, often damages
 * the schema first (drops a foreign key, a table, a TableInfo row or a column, or adds rows
 * without a customer), calls ReloadSchema so the connection sees the change, then runs the upkeep.
 * Results are checked in three places: the return values, the messages captured by
 * Messages::TTestScope and Messages::Shown, and a per-test log file set by freshLog. Catalogue
 * questions are asked in SQLite or PostgreSQL form depending on FileMode, which is true for the
 * SQLite connection.
 */
#include "TestDb.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "core/Startup.h"
#include "core/TableInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

// Slots with a matching _data slot run once per engine and read that engine through
// TestDb::CurrentEngine; patchBatches and runLittlePatch build their own rows instead.
class TestSchemaUpkeep : public QObject {
    Q_OBJECT

    // As the callers do: the upkeep notes, shown to the user after each call.
    static bool buildShown(TSchemaUpkeep& upkeep)
    {
        // TakeNotes comes after the build so the notes from this call are the ones passed to
        // ShowUpkeepNotes, which is where Messages::Shown picks them up for the checks.
        const bool ok = upkeep.BuildTableList();
        TStartup::ShowUpkeepNotes(upkeep.TakeNotes());
        return ok;
    }
    // Same pattern as buildShown for ModifyColumn: the notes are shown, and the TModifyResult is
    // returned unchanged so the tests can check the result and the messages separately.
    static TSchemaUpkeep::TModifyResult modifyShown(TSchemaUpkeep& upkeep, const QString& table, const QString& column,
                                                    int newLength, int oldLength, const QString& caption)
    {
        const TSchemaUpkeep::TModifyResult result = upkeep.ModifyColumn(table, column, newLength, oldLength, caption);
        TStartup::ShowUpkeepNotes(upkeep.TakeNotes());
        return result;
    }

    // A failed connection is only warned about and the object is still returned, so it surfaces as
    // failing checks later in the test.
    std::unique_ptr<TQData> connect(const QString& engine)
    {
        auto data = std::make_unique<TQData>();
        if (!data->Connect(TestDb::InstalledDatabase(engine)))
            qWarning("connect failed: %s", qPrintable(data->LastError()));
        return data;
    }

    // The first value of the query is converted with toLongLong, so a value that does not convert
    // reads as 0.
    static qint64 count(TQData& data, const QString& sql) { return data.OpenScalar(sql).toLongLong(); }

    // A log file of its own for the current test.
    static QString freshLog()
    {
        // QUuid Id128 gives a name without braces or dashes, so each call gets its own file, and
        // the isEmpty checks on readLog see only lines written by the current test.
        const QString file = TestDb::TempDir() + QStringLiteral("/log-") + QUuid::createUuid().toString(QUuid::Id128)
            + QStringLiteral(".Log");
        Log::SetDailyLogFile(file);
        return file;
    }
    static QString readLog(const QString& file)
    {
        QFile f(file);
        // A file that cannot be opened, such as one never written to, reads as an empty string,
        // which the checks treat as an empty log.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static int foreignKeysToCm(TQData& data, const QString& table)
    {
        if (data.FileMode())
            return int(count(data, QStringLiteral("select count(distinct id) from pragma_foreign_key_list('%1') "
                                                  "where \"table\" = 'cm'").arg(table)));
        return int(count(data, QStringLiteral("select count(*) from pg_constraint where contype = 'f' and "
                                              "conrelid = '%1'::regclass and confrelid = 'cm'::regclass").arg(table)));
    }

    // On SQLite, "sql is not null" leaves out the automatic indexes SQLite makes for UNIQUE and
    // PRIMARY KEY constraints. Both queries sort by name so two lists can be compared directly
    // before and after a rebuild.
    static QStringList indexNames(TQData& data, const QString& table)
    {
        TDataSet ds(data.adocMain());
        const QString sql = data.FileMode()
            ? QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = '%1' and sql is not null "
                             "order by name").arg(table)
            : QStringLiteral("select indexname from pg_indexes where tablename = '%1' order by indexname").arg(table);
        QStringList out;
        if (data.Open(sql, &ds))
            for (int r = 0; r < ds.RecordCount(); ++r)
                out << ds.Value(r, 0).toString();
        return out;
    }

    // Takes the foreign key to cm away from `table`, as an old database may lack it.
    static bool dropForeignKey(TQData& data, const QString& table)
    {
        // PostgreSQL can drop the constraint by name; the name is assumed to be fk_<table>_cm, for
        // example fk_gm_cm. SQLite cannot drop a constraint, so the rest of this helper rebuilds
        // the table without it.
        QSqlDatabase db = data.adocMain();
        QSqlQuery q(db);
        if (!data.FileMode())
            return q.exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT fk_%1_cm").arg(table));
        if (!q.exec(QStringLiteral("select sql from sqlite_master where name = '%1'").arg(table)) || !q.next())
            return false;
        // The regular expression removes the constraint clause together with its leading comma, up
        // to the end of that line.
        QString create = q.value(0).toString();
        create.remove(QRegularExpression(QStringLiteral(",\\s*CONSTRAINT fk_\\w+_cm FOREIGN KEY[^\\n]*")));
        // The anchored pattern renames only the table in the CREATE statement's head, so "CREATE
        // TABLE gm" becomes "CREATE TABLE old_copy"; the copy is renamed back to the original name
        // further down.
        create.replace(QRegularExpression(QStringLiteral("^CREATE TABLE \\w+")), QStringLiteral("CREATE TABLE old_copy"));
        QStringList objects;
        // The index definitions are read before the drop because DROP TABLE removes them; they are
        // replayed after the rename.
        q.exec(QStringLiteral("select sql from sqlite_master where tbl_name = '%1' and type = 'index' and sql is not null").arg(table));
        while (q.next())
            objects << q.value(0).toString();
        // finish ends this read, so no statement is still open on the table while it is dropped
        // and rebuilt.
        q.finish();
        const QStringList statements = QStringList{
            QStringLiteral("PRAGMA foreign_keys=OFF"), QStringLiteral("PRAGMA legacy_alter_table=ON"), create,
            QStringLiteral("INSERT INTO old_copy SELECT * FROM %1").arg(table), QStringLiteral("DROP TABLE %1").arg(table),
            QStringLiteral("ALTER TABLE old_copy RENAME TO %1").arg(table)} + objects
            + QStringList{QStringLiteral("PRAGMA legacy_alter_table=OFF"), QStringLiteral("PRAGMA foreign_keys=ON")};
        for (const QString& sql : statements)
            if (!q.exec(sql)) {
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
                return false;
            }
        return true;
    }

    static void addCustomer(TQData& data, const QString& area, const QString& id)
    {
        QVERIFY(data.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values ('%1', '%2', '客户%2')")
                              .arg(area, id)));
    }
    // Purchases point at a customer through the pair (fcm_areaname, fcm_id), which the cascade
    // checks below rely on.
    static void addPurchase(TQData& data, const QString& area, const QString& id, const QString& product)
    {
        QVERIFY(data.Exec(QStringLiteral("insert into gm (fcm_areaname, fcm_id, fboug1) values ('%1', '%2', '%3')")
                              .arg(area, id, product)));
    }

private Q_SLOTS:
    // Runs once before every test, so no test reads or writes the real user home.
    void initTestCase() { TestDb::IsolateHome(); }

    // Every candidate that exists and has a TableInfo row, once, in page order,
    // spelled as TableInfo spells it; the course tables only when switched on.
    void tableList_data()
    {
        TestDb::AddEngineRows();
    }
    void tableList()
    {
        Messages::TTestScope messages;
        auto data = connect(TestDb::CurrentEngine());
        TSchemaUpkeep upkeep(data.get());
        QVERIFY(buildShown(upkeep));
        // Expected order and spelling as stored in TableInfo, including mixed case such as
        // "Contract" and "T_EXTEND1".
        const QStringList all{"cm",        "t_familymember", "gm",        "follow",    "health",    "claim_info",
                              "t_questionnaire", "Contract", "T_EXTEND1", "T_EXTEND2", "T_EXTEND3", "T_EXTEND4",
                              "ScoreInfo", "AwareInfo",      "SMSInfo",   "ModInfo"};
        QCOMPARE(upkeep.Tables(), all);
        QVERIFY(data->TableInfos() == upkeep.TableInfos());
        QCOMPARE(data->TableInfos()->FTables, all);
        QVERIFY(data->HasScoreInfo());
        QVERIFY(data->HasAwareInfo());

        // With course tables switched on, Class and Attend join the list after Contract.
        QVERIFY(data->SetOption(Options::CourseTables, QStringLiteral("1")));
        // health loses its TableInfo row; t_extend4 and scoreinfo are gone from the database.
        QVERIFY(data->Exec(QStringLiteral("delete from tableinfo where tablename = 'health'")));
        QVERIFY(data->Exec(QStringLiteral("drop table t_extend4")));
        QVERIFY(data->Exec(QStringLiteral("drop table scoreinfo")));
        // The schema is reloaded so the connection sees the dropped tables and the deleted
        // TableInfo row before the list is built again.
        data->ReloadSchema();
        QVERIFY(buildShown(upkeep));
        // health is missing for lack of its TableInfo row, and T_EXTEND4 and ScoreInfo because
        // their tables were dropped.
        QCOMPARE(upkeep.Tables(),
                 QStringList({"cm", "t_familymember", "gm", "follow", "claim_info", "t_questionnaire", "Contract",
                              "Class", "Attend", "T_EXTEND1", "T_EXTEND2", "T_EXTEND3", "AwareInfo", "SMSInfo",
                              "ModInfo"}));
        QCOMPARE(data->TableInfos()->FTables, upkeep.Tables());
        QVERIFY(!data->HasScoreInfo());
        QVERIFY(data->HasAwareInfo());
        QVERIFY2(Messages::Shown().isEmpty(), "a missing table is left out without a message");

        // Names match without regard to case, and a listed table is not added twice.
        QStringList list{QStringLiteral("GM")};
        // "gm" is refused because "GM" is already listed, so names compare without regard to case;
        // "FOLLOW" is accepted and appended as TableInfo spells it, giving {"GM", "follow"}.
        QVERIFY(!upkeep.AddForeignKeyToCm(list, QStringLiteral("gm")));
        QVERIFY(upkeep.AddForeignKeyToCm(list, QStringLiteral("FOLLOW")));
        QCOMPARE(list, QStringList({"GM", "follow"}));
        QVERIFY(!upkeep.AddForeignKeyToCm(list, QStringLiteral("no_such_table")));
    }

    void tableListWithoutTableInfo_data() { TestDb::AddEngineRows(); }
    void tableListWithoutTableInfo()
    {
        auto data = connect(TestDb::CurrentEngine());
        QVERIFY(data->Exec(QStringLiteral("drop table tableinfo")));
        data->ReloadSchema();
        TSchemaUpkeep upkeep(data.get());
        QString error;
        // With TableInfo dropped the build fails, the error text names TableInfo, and no table is
        // listed.
        QVERIFY(!upkeep.BuildTableList(&error));
        QVERIFY(error.contains(QStringLiteral("TableInfo")));
        QVERIFY(upkeep.Tables().isEmpty());
    }

    // A record table without its key gets one; on SQLite the table is rebuilt and keeps
    // its rows, indexes, triggers and numbering. Deletes and re-keys then cascade.
    void missingForeignKeyIsAdded_data() { TestDb::AddEngineRows(); }
    void missingForeignKeyIsAdded()
    {
        Messages::TTestScope messages;
        auto data = connect(TestDb::CurrentEngine());
        // Two customers and three purchases: two for the first customer and one for the second,
        // which sets up the cascade counts at the end.
        addCustomer(*data, "0.001", "0010000000001");
        addCustomer(*data, "0.001", "0010000000002");
        addPurchase(*data, "0.001", "0010000000001", "人参");
        addPurchase(*data, "0.001", "0010000000001", "鹿茸");
        addPurchase(*data, "0.001", "0010000000002", "枸杞");
        QVERIFY(dropForeignKey(*data, QStringLiteral("gm")));
        // SQLite only: a trigger, the table it writes to and a view on gm check that rebuilding gm
        // to add the key keeps them working.
        if (data->FileMode()) {
            QVERIFY(data->Exec(QStringLiteral("create table gm_audit (n integer)")));
            QVERIFY(data->Exec(QStringLiteral("create trigger tr_gm_audit after insert on gm begin "
                                              "insert into gm_audit values (new.gm_id); end")));
            QVERIFY(data->Exec(QStringLiteral("create view v_gm as select fboug1 from gm")));
        }
        data->ReloadSchema();
        QVERIFY(!data->HasForeignKey(QStringLiteral("gm"), QStringLiteral("cm")));
        const QStringList indexes = indexNames(*data, QStringLiteral("gm"));
        QVERIFY(indexes.contains(QStringLiteral("ix_gm_cm")));
        // The highest id before the rebuild, so the numbering of new rows can be checked
        // afterwards.
        const qint64 maxId = count(*data, QStringLiteral("select max(gm_id) from gm"));

        TSchemaUpkeep upkeep(data.get());
        QVERIFY(buildShown(upkeep));
        QVERIFY(upkeep.Tables().contains(QStringLiteral("gm")));
        QVERIFY2(Messages::Shown().isEmpty(), "no warning when the key could be made");
        QVERIFY(data->HasForeignKey(QStringLiteral("gm"), QStringLiteral("cm")));
        QCOMPARE(foreignKeysToCm(*data, QStringLiteral("gm")), 1);
        QCOMPARE(count(*data, QStringLiteral("select count(*) from gm")), 3);
        // The rebuild must leave the same set of index names on gm as before.
        QCOMPARE(indexNames(*data, QStringLiteral("gm")), indexes);

        // New rows go on numbering after the old ones.
        addPurchase(*data, "0.001", "0010000000002", "灵芝");
        // The new row's id is above every old id, so the rebuild kept the numbering.
        QVERIFY(count(*data, QStringLiteral("select max(gm_id) from gm")) > maxId);
        if (data->FileMode()) {
            // The audit trigger fires once, for the single insert made after it was created, and
            // the view sees all 4 rows.
            QCOMPARE(count(*data, QStringLiteral("select count(*) from gm_audit")), 1);
            QCOMPARE(count(*data, QStringLiteral("select count(*) from v_gm")), 4);
        }

        // Deleting the first customer cascades to its two purchases: 3 + 1 - 2 leaves 2 rows.
        QVERIFY(data->Exec(QStringLiteral("delete from cm where cm_id = '0010000000001'")));
        QCOMPARE(count(*data, QStringLiteral("select count(*) from gm")), 2);
        // Changing the second customer's area cascades to both of its purchases (the one from
        // setup and the one added after the rebuild), so 2 rows carry the new area.
        QVERIFY(data->Exec(QStringLiteral("update cm set cm_areaname = '0.001.002' where cm_id = '0010000000002'")));
        QCOMPARE(count(*data, QStringLiteral("select count(*) from gm where fcm_areaname = '0.001.002'")), 2);
    }

    // Rows without a customer make the key impossible on both engines: the table stays
    // as it was and the user is warned with the table's caption.
    void orphanRowsKeepTheTable_data() { TestDb::AddEngineRows(); }
    void orphanRowsKeepTheTable()
    {
        Messages::TTestScope messages;
        const QString log = freshLog();
        auto data = connect(TestDb::CurrentEngine());
        addCustomer(*data, "0.001", "0010000000001");
        // The key is dropped first, so the purchase for a customer that does not exist can be
        // inserted.
        QVERIFY(dropForeignKey(*data, QStringLiteral("gm")));
        addPurchase(*data, "0.001", "0010000000001", "人参");
        addPurchase(*data, "0.001", "0019999999999", "无主");
        data->ReloadSchema();
        const QStringList indexes = indexNames(*data, QStringLiteral("gm"));

        TSchemaUpkeep upkeep(data.get());
        QVERIFY(buildShown(upkeep));
        QVERIFY2(upkeep.Tables().contains(QStringLiteral("gm")), "the table is listed even without its key");
        // Exactly one warning is shown, naming the table by its caption rather than by "gm".
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Kind, Messages::TKind::Warning);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("表：购买记录没有建立外键关系！"));
        // The reason for the refused key goes to the log under this prefix rather than into the
        // message.
        QVERIFY(readLog(log).contains(QStringLiteral("TSchemaUpkeep.AddForeignKeyToCm: ")));
        QVERIFY(!data->HasForeignKey(QStringLiteral("gm"), QStringLiteral("cm")));
        QCOMPARE(count(*data, QStringLiteral("select count(*) from gm")), 2);
        QCOMPARE(indexNames(*data, QStringLiteral("gm")), indexes);
        if (data->FileMode()) {
            // SQLite only: no object whose name contains fk_rebuild is left behind, and foreign
            // key enforcement is back on.
            QCOMPARE(count(*data, QStringLiteral("select count(*) from sqlite_master where name like '%fk_rebuild%'")), 0);
            QCOMPARE(count(*data, QStringLiteral("PRAGMA foreign_keys")), 1);
        }
    }

    void existingForeignKeyNotAddedTwice_data() { TestDb::AddEngineRows(); }
    void existingForeignKeyNotAddedTwice()
    {
        Messages::TTestScope messages;
        auto data = connect(TestDb::CurrentEngine());
        TSchemaUpkeep upkeep(data.get());
        // Building twice must still leave exactly one key from each listed table except cm itself
        // to cm.
        QVERIFY(buildShown(upkeep));
        QVERIFY(buildShown(upkeep));
        for (const QString& table : upkeep.Tables())
            if (table != QLatin1String("cm"))
                QCOMPARE(foreignKeysToCm(*data, table.toLower()), 1);
        QVERIFY(Messages::Shown().isEmpty());
    }

    // A combo field pointing to a deleted list, or to none, gets a new list named after
    // its caption; fields with a valid list and system lists are left alone.
    void repairUserTypes_data() { TestDb::AddEngineRows(); }
    void repairUserTypes()
    {
        auto data = connect(TestDb::CurrentEngine());
        TSchemaUpkeep upkeep(data.get());
        // An unchanged database has nothing to repair.
        QCOMPARE(upkeep.RepairUserTypes(), 0);
        // New lists are expected to be numbered after the current highest typeid; the lowest
        // existing typeid serves as a list that exists.
        const qint64 maxType = count(*data, QStringLiteral("select max(typeid) from usertype"));
        const qint64 validList = count(*data, QStringLiteral("select min(typeid) from usertype"));
        // Five Dictionary rows: a combo pointing at 9999, a combo with no list, a combo with an
        // existing list, a combo with -3, and a plain string field.
        QVERIFY(data->Exec(QStringLiteral(
            "insert into dictionary (tablename, fieldname, displayname, datatype, displayitem) values "
            "('gm', 'f_deleted', '来源渠道', 'combo', 9999), ('gm', 'f_none', '付款方式', 'combo', null), "
            "('gm', 'f_valid', '有效', 'combo', %1), ('gm', 'f_system', '系统', 'combo', -3), "
            "('gm', 'f_text', '文本', 'string', null)").arg(validList)));

        // Only f_deleted and f_none are repaired, taking maxType + 1 and maxType + 2 in that
        // order.
        QCOMPARE(upkeep.RepairUserTypes(), 2);
        QCOMPARE(count(*data, QStringLiteral("select displayitem from dictionary where fieldname = 'f_deleted'")), maxType + 1);
        QCOMPARE(count(*data, QStringLiteral("select displayitem from dictionary where fieldname = 'f_none'")), maxType + 2);
        // The new list is named after the field's display name.
        QCOMPARE(data->OpenScalar(QStringLiteral("select typename from usertype where typeid = %1").arg(maxType + 1)).toString(),
                 QStringLiteral("来源渠道"));
        // The new list records the field as ".f_none.", with a dot on each side.
        QCOMPARE(data->OpenScalar(QStringLiteral("select fieldname from usertype where typeid = %1").arg(maxType + 2)).toString(),
                 QStringLiteral(".f_none."));
        QCOMPARE(count(*data, QStringLiteral("select displayitem from dictionary where fieldname = 'f_valid'")), validList);
        QCOMPARE(count(*data, QStringLiteral("select displayitem from dictionary where fieldname = 'f_system'")), -3);
        QVERIFY(data->OpenScalar(QStringLiteral("select displayitem from dictionary where fieldname = 'f_text'")).isNull());
        // A second run finds nothing left, so the repair changes nothing once applied.
        QCOMPARE(upkeep.RepairUserTypes(), 0);
    }

    void addColumn_data() { TestDb::AddEngineRows(); }
    void addColumn()
    {
        const QString log = freshLog();
        auto data = connect(TestDb::CurrentEngine());
        TSchemaUpkeep upkeep(data.get());
        // Each column is added twice; the second run must also succeed without adding the column
        // or its Dictionary row again.
        for (int run = 0; run < 2; ++run) {
            QVERIFY(upkeep.AddColumn(QStringLiteral("gm"), QStringLiteral("fchannel"), QStringLiteral("Varchar(30)"),
                                     QStringLiteral("渠道")));
            QVERIFY(upkeep.AddColumn(QStringLiteral("gm"), QStringLiteral("fpaid"), QStringLiteral("bit"), QStringLiteral("已付")));
        }
        QVERIFY(data->ColumnExists(QStringLiteral("gm"), QStringLiteral("fchannel")));
        QVERIFY(data->ColumnExists(QStringLiteral("gm"), QStringLiteral("fpaid")));
        QCOMPARE(count(*data, QStringLiteral("select count(*) from dictionary where tablename = 'gm' and fieldname = 'fchannel'")), 1);
        // The Dictionary row records "Varchar(30)" as the kind "string".
        QCOMPARE(data->OpenScalar(QStringLiteral("select datatype from dictionary where fieldname = 'fchannel'")).toString(),
                 QStringLiteral("string"));
        QCOMPARE(data->OpenScalar(QStringLiteral("select displayname from dictionary where fieldname = 'fpaid'")).toString(),
                 QStringLiteral("已付"));
        QVERIFY(data->Exec(QStringLiteral("update gm set fpaid = 1, fchannel = '门店'")));
        // Neither run may log anything, including the repeated adds.
        QVERIFY2(readLog(log).isEmpty(), qPrintable(readLog(log)));

        // A table without a TableInfo row gets the column but no Dictionary row.
        QVERIFY(upkeep.AddColumn(QStringLiteral("t_parameter"), QStringLiteral("extra"), QStringLiteral("int"), QString()));
        // t_parameter has no TableInfo row, so the column is made but no Dictionary row is
        // written.
        QVERIFY(data->ColumnExists(QStringLiteral("t_parameter"), QStringLiteral("extra")));
        QCOMPARE(count(*data, QStringLiteral("select count(*) from dictionary where fieldname = 'extra'")), 0);

        // Names are never pasted into SQL unchecked.
        QVERIFY(!upkeep.AddColumn(QStringLiteral("gm"), QStringLiteral("x int; drop table cm"), QStringLiteral("int"), QString()));
        // A type containing ";" is refused like a bad column name, and neither statement runs.
        QVERIFY(!upkeep.AddColumn(QStringLiteral("gm"), QStringLiteral("y"), QStringLiteral("int; drop table cm"), QString()));
        QVERIFY(data->TableExists(QStringLiteral("cm")));
        QVERIFY(!data->ColumnExists(QStringLiteral("gm"), QStringLiteral("y")));
    }

    // On a current database the start-up fixes change nothing.
    void schemaFixesOnCurrentDatabase_data() { TestDb::AddEngineRows(); }
    void schemaFixesOnCurrentDatabase()
    {
        const QString log = freshLog();
        auto data = connect(TestDb::CurrentEngine());
        const qint64 dictionaryRows = count(*data, QStringLiteral("select count(*) from dictionary"));
        TSchemaUpkeep upkeep(data.get());
        // On a database that is already current, the fixes must leave the Dictionary row count and
        // the log as they were.
        upkeep.ApplySchemaFixes();
        QCOMPARE(count(*data, QStringLiteral("select count(*) from dictionary")), dictionaryRows);
        QVERIFY2(readLog(log).isEmpty(), qPrintable(readLog(log)));
        // A very large gateway sequence number fits.
        QVERIFY(data->Exec(QStringLiteral("insert into cm (cm_areaname, cm_id) values ('0.001', '0010000000001')")));
        // 9000000000000 is above 2147483647, the largest 32-bit signed integer, so seqno must hold
        // 64-bit values.
        QVERIFY(data->Exec(QStringLiteral("insert into smsinfo (fcm_areaname, fcm_id, seqno) values "
                                          "('0.001', '0010000000001', 9000000000000)")));
        QCOMPARE(count(*data, QStringLiteral("select seqno from smsinfo")), Q_INT64_C(9000000000000));
    }

    void schemaFixesOnOldDatabase_data() { TestDb::AddEngineRows(); }
    void schemaFixesOnOldDatabase()
    {
        auto data = connect(TestDb::CurrentEngine());
        // smsstate is removed to stand for a database made before that column existed.
        QVERIFY(data->Exec(QStringLiteral("alter table smsinfo drop column smsstate")));
        // On PostgreSQL, seqno is also narrowed to integer so the fixes must widen it back.
        if (!data->FileMode())
            QVERIFY(data->Exec(QStringLiteral("alter table smsinfo alter column seqno type integer")));
        data->ReloadSchema();
        TSchemaUpkeep upkeep(data.get());
        upkeep.ApplySchemaFixes();
        // Reloaded again so ColumnExists sees what ApplySchemaFixes changed.
        data->ReloadSchema();
        QVERIFY(data->ColumnExists(QStringLiteral("smsinfo"), QStringLiteral("smsstate")));
        if (!data->FileMode())
            QCOMPARE(data->OpenScalar(QStringLiteral("select data_type from information_schema.columns where "
                                                     "table_name = 'smsinfo' and column_name = 'seqno'")).toString(),
                     QStringLiteral("bigint"));
    }

    // A batch ends at a line that is only "go" in any letter case, even with spaces around it;
    // text after the last such line is not returned, "--" comments are removed, "go" inside a line
    // is ordinary text, and empty batches are skipped. For example, "a -- note\r\n-- whole
    // line\r\nGo\r\n" gives the single batch "a \r\n".
    void patchBatches_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("batches");
        QTest::newRow("two batches") << "a\r\ngo\r\nb\r\nGO\r\n" << QStringList{"a", "b"};
        QTest::newRow("last without go is not run") << "a\ngo\nb" << QStringList{"a"};
        QTest::newRow("comments dropped") << "a -- note\r\n-- whole line\r\nGo\r\n" << QStringList{"a \r\n"};
        QTest::newRow("go inside a line is text") << "select 'go'\r\nforgot\r\ngo\r\n"
                                                  << QStringList{"select 'go'\r\nforgot"};
        QTest::newRow("blank batches skipped") << "go\r\n\r\ngo\r\nx\r\n go \r\n" << QStringList{"x"};
        QTest::newRow("no go at all") << "a\r\nb" << QStringList{};
    }
    // PatchBatches is static and only splits text, so these rows need no database.
    void patchBatches()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, batches);
        QCOMPARE(TSchemaUpkeep::PatchBatches(script), batches);
    }

    void runLittlePatch_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expectedRows");  // zone names afterwards
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("fileRemains");
        // One set of rows per engine, with the engine name prefixed so row names stay distinct.
        for (const QString& e : TestDb::Engines()) {
            const QByteArray p = e.toUtf8() + ": ";
            // A non-administrator runs nothing, yet the call reports success and the patch file is
            // left in place.
            QTest::newRow(p + "not an administrator")
                << e << false << "insert into zone (zone) values ('甲')\r\ngo\r\n" << QStringList{} << true << true;
            // The first batch holds both of the first two inserts, as the comment is stripped; the
            // third insert has no go after it and is not run.
            QTest::newRow(p + "last statement without go")
                << e << true
                << "insert into zone (zone) values ('甲'); -- first\r\ninsert into zone (zone) values ('乙')\r\n"
                   "GO\r\ninsert into zone (zone) values ('丙')\r\n"
                << QStringList{"乙", "甲"} << true << false;
            // The second batch fails after its first insert; that insert is undone, the third
            // batch is not run and the call returns false.
            QTest::newRow(p + "failing batch stops the rest")
                << e << true
                << "insert into zone (zone) values ('甲')\r\ngo\r\n"
                   "insert into zone (zone) values ('乙')\r\ninsert into no_such_table values (1)\r\ngo\r\n"
                   "insert into zone (zone) values ('丙')\r\ngo\r\n"
                << QStringList{"甲"} << false << false;
        }
    }
    void runLittlePatch()
    {
        QFETCH(QString, engine);
        QFETCH(bool, admin);
        QFETCH(QString, script);
        QFETCH(QStringList, expectedRows);
        QFETCH(bool, ok);
        QFETCH(bool, fileRemains);
        const QString log = freshLog();
        auto data = connect(engine);
        // The zone table is emptied so afterwards it holds only the rows the patch inserted.
        QVERIFY(data->Exec(QStringLiteral("delete from zone")));
        const QString file = TSchemaUpkeep::LittlePatchFile();
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(script.toUtf8());
        }
        QCOMPARE(TSchemaUpkeep::RunLittlePatch(data.get(), admin), ok);
        QCOMPARE(QFile::exists(file), fileRemains);
        // Removed either way, so the next row starts without a leftover patch file.
        QFile::remove(file);
        TDataSet ds(data->adocMain());
        QVERIFY(data->Open(QStringLiteral("select zone from zone order by zone"), &ds));
        QStringList rows;
        for (int r = 0; r < ds.RecordCount(); ++r)
            rows << ds.Value(r, 0).toString();
        // Both lists are sorted in Qt, so the comparison does not depend on how each engine orders
        // "order by zone".
        rows.sort();
        expectedRows.sort();
        QCOMPARE(rows, expectedRows);
        if (!ok) {
            const QString text = readLog(log);
            QVERIFY(text.contains(QStringLiteral("TSchemaUpkeep.RunLittlePatch: ")));
            // With the second of three batches failing, the logged message carries batch number 2
            // and one batch not run.
            QVERIFY2(text.contains(QStringLiteral("第 2 批语句出错，已撤销；其后的 1 批没有执行。")), qPrintable(text));
        }
    }

    void modifyColumn_data() { TestDb::AddEngineRows(); }
    void modifyColumn()
    {
        Messages::TTestScope messages;
        auto data = connect(TestDb::CurrentEngine());
        TSchemaUpkeep upkeep(data.get());
        // The current length must exceed 10 so that length - 10 is still a positive length to ask
        // for.
        const int length = data->GetColumnLength(QStringLiteral("cm"), QStringLiteral("cm_name"));
        QVERIFY(length > 10);

        // Shrinking is refused, the caption is still stored and success reported.
        QCOMPARE(modifyShown(upkeep, QStringLiteral("cm"), QStringLiteral("cm_name"), length - 10, length,
                                     QStringLiteral("客户姓名")),
                 TSchemaUpkeep::TModifyResult::ShrinkRefused);
        // A refused shrink shows two messages, the refusal and then the success note, and the new
        // caption is still stored.
        QCOMPARE(Messages::Shown().size(), 2);
        QCOMPARE(Messages::Shown().at(0).Text, QStringLiteral("为了避免数据丢失，不允许减小字段长度。"));
        QCOMPARE(Messages::Shown().at(1).Text, QStringLiteral("字段修改成功！\r\n但需重启软件方可生效。"));
        data->ReloadSchema();
        QCOMPARE(data->GetColumnLength(QStringLiteral("cm"), QStringLiteral("cm_name")), length);
        QCOMPARE(data->OpenScalar(QStringLiteral("select displayname from dictionary where tablename = 'cm' and "
                                                 "fieldname = 'cm_name'")).toString(),
                 QStringLiteral("客户姓名"));

        // Widening is seen by the schema questions.
        Messages::ClearShown();
        // Widening by 50 reports Modified with a single Info message.
        QCOMPARE(modifyShown(upkeep, QStringLiteral("cm"), QStringLiteral("cm_name"), length + 50, length,
                                     QStringLiteral("姓名")),
                 TSchemaUpkeep::TModifyResult::Modified);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().at(0).Kind, Messages::TKind::Info);
        data->ReloadSchema();
        QCOMPARE(data->GetColumnLength(QStringLiteral("cm"), QStringLiteral("cm_name")), length + 50);
        // A name of length + 40 characters is longer than the old column, so the insert only fits
        // after the widening; with a length of 50, 90 characters go into a column of 100.
        const QString longName(length + 40, QChar(u'名'));
        QVERIFY(data->Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '0010000000001', '%1')")
                               .arg(longName)));
        // A second widening of the same column replaces the recorded length.
        QCOMPARE(modifyShown(upkeep, QStringLiteral("cm"), QStringLiteral("cm_name"), length + 60, length + 50,
                                     QStringLiteral("姓名")),
                 TSchemaUpkeep::TModifyResult::Modified);
        // After the second widening, the column length is the newest value, length + 60.
        data->ReloadSchema();
        QCOMPARE(data->GetColumnLength(QStringLiteral("cm"), QStringLiteral("cm_name")), length + 60);
    }

    void modifyColumnFailures_data() { TestDb::AddEngineRows(); }
    void modifyColumnFailures()
    {
        Messages::TTestScope messages;
        const QString log = freshLog();
        auto data = connect(TestDb::CurrentEngine());
        TSchemaUpkeep upkeep(data.get());
        // Without a table name nothing is attempted and no message is shown.
        QCOMPARE(modifyShown(upkeep, QString(), QStringLiteral("cm_name"), 80, 50, QStringLiteral("x")),
                 TSchemaUpkeep::TModifyResult::Nothing);
        QVERIFY(Messages::Shown().isEmpty());

        // An unknown column fails with one Error message, and the log carries a
        // TQData.ModifyColumn line containing "***".
        QCOMPARE(modifyShown(upkeep, QStringLiteral("cm"), QStringLiteral("no_such_column"), 80, 50, QStringLiteral("x")),
                 TSchemaUpkeep::TModifyResult::Failed);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().at(0).Kind, Messages::TKind::Error);
        QCOMPARE(Messages::Shown().at(0).Text, QStringLiteral("关键字段等的长度不能被修改。"));
        QVERIFY(readLog(log).contains(QStringLiteral("TQData.ModifyColumn: ")));
        QVERIFY(readLog(log).contains(QStringLiteral("***")));

        Messages::ClearShown();
        // A column name containing ";" fails, and cm must still exist afterwards.
        QCOMPARE(modifyShown(upkeep, QStringLiteral("cm"), QStringLiteral("cm_name; drop table cm"), 80, 50, QString()),
                 TSchemaUpkeep::TModifyResult::Failed);
        QVERIFY(data->TableExists(QStringLiteral("cm")));
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so its moc output is included here; the
// test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSchemaUpkeep)
#include "tst_schemaupkeep.moc"
