/*
 * Tests the table-metadata layer against a freshly installed database for each engine that TestDb
 * lists. It checks what TTableInfo builds from the tableinfo, dictionary and user_defined tables
 * and from each table's own definition. Each test builds a fixture that connects a TQData, sets
 * the login name and hands the record-table list to a TTableInfos. It then seeds metadata with
 * plain SQL and asks for a table's info, or calls InitData again when it changed metadata after
 * the info was built. Entries that are left out are checked through the per-test log file that
 * init points the daily log at.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"

#include <QFile>
#include <QTest>

#include <memory>

using SqlText::Quoted;

namespace {

// The record tables in page order, as the start-up builds them.
const QStringList kRecordTables{"cm",        "t_familymember", "gm",        "follow",    "health",    "claim_info",
                                "t_questionnaire", "Contract", "Class",     "Attend",    "T_EXTEND1", "T_EXTEND2",
                                "T_EXTEND3", "T_EXTEND4",      "ScoreInfo", "AWareInfo", "SMSInfo",   "ModInfo"};

// Key of the one customer row that some tests insert. Detail rows copy these two values into
// fcm_areaname and fcm_id, so the join to cm finds exactly that customer.
const char* const kCustomerArea = "0.001";
const char* const kCustomerId = "0010701010001";

}  // namespace

// FLog is the log file of the running test. init gives each test run its own numbered file, so
// logText sees only the lines that this run wrote.
class TestTableInfo : public QObject {
    Q_OBJECT

    QString FLog;

    // Infos is declared after Data, so it is destroyed first, while the data module it points at
    // still exists.
    struct TFixture {
        std::unique_ptr<TQData> Data;
        std::unique_ptr<TTableInfos> Infos;
    };

    // A connected data module on a new installed database, logged in as manager, with
    // the record-table list set.
    static TFixture fixture(const QString& engine, const QString& login = QStringLiteral("manager"))
    {
        TFixture f;
        f.Data = std::make_unique<TQData>();
        // A failed connect only warns, so the test goes on and fails at its own checks, with the
        // error printed.
        if (!f.Data->Connect(TestDb::InstalledDatabase(engine)))
            qWarning("connect failed: %s", qPrintable(f.Data->LastError()));
        // Set before any info is built, because displaySetting expects the user's own display row
        // to be chosen by this name.
        f.Data->LoginName = login;
        f.Infos = std::make_unique<TTableInfos>(f.Data.get());
        // This order drives IndexOfTable, TableInfoAt and FTableCaptions. Only tables in the list
        // count as linked to cm, as the t_loose case shows.
        f.Infos->SetTables(kRecordTables);
        return f;
    }

    // Gives empty text when nothing was logged yet or the file cannot be opened, so checks that a
    // line is absent pass in that case too.
    QString logText() const
    {
        QFile f(FLog);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    // Overwrites both order texts of the table's tableinfo row. Callers separate entries with line
    // breaks.
    static bool setOrders(TQData& data, const QString& table, const QString& inputOrder, const QString& displayOrder)
    {
        return data.Exec("update tableinfo set inputorder=" + Quoted(inputOrder) + ", displayorder=" + Quoted(displayOrder)
                         + " where tablename=" + Quoted(table));
    }

    // An empty empCode makes the all-users row. The table name is stored as given, and callers
    // pass both gm and GM to show that the lookup ignores case.
    static bool setDisplay(TQData& data, const QString& table, const QString& empCode, const QString& value)
    {
        return data.Exec("insert into user_defined (emp_code, paramname, paramvalue) values (" + Quoted(empCode) + ","
                         + Quoted("Display_" + table) + "," + Quoted(value) + ")");
    }

    // The field may be an expression rather than a column, which several tests use to check that
    // such rows are skipped and logged.
    static bool addDictionaryRow(TQData& data, const QString& table, const QString& field, const QString& caption)
    {
        return data.Exec("insert into dictionary (tablename, fieldname, displayname, datatype) values (" + Quoted(table)
                         + "," + Quoted(field) + "," + Quoted(caption) + ", 'string')");
    }

    // The entries of a select list, trimmed.
    static QStringList selectEntries(const QString& selectFields)
    {
        // Each entry is a quoted pair such as "gm"."fdate"; trimming also drops the blank that
        // ends the list.
        QStringList out;
        for (const QString& s : selectFields.split(','))
            out << s.trimmed();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
    }

    void init()
    {
        // The counter persists across test functions and data rows, and init runs before each of
        // them. Files therefore go tableinfo-1.log, tableinfo-2.log and so on, and no check sees
        // lines from an earlier run.
        static int n = 0;
        FLog = TestDb::TempDir() + QStringLiteral("/tableinfo-%1.log").arg(++n);
        Log::SetDailyLogFile(FLog);
    }

    void cleanupTestCase()
    {
        // An empty path detaches logging from the last per-test file.
        Log::SetDailyLogFile(QString());
    }

    // The identity column comes from the table's own definition on each engine; a table
    // whose key is not numbered by the database has none.
    void autoIncField_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        // Each engine gets the same six rows. Mixed-case names such as GM and SMSInfo show that
        // the lookup ignores case, and an empty expected value means no identity column.
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " cm") << engine << "cm" << "id";
            QTest::newRow(e + " gm") << engine << "GM" << "gm_id";
            QTest::newRow(e + " family") << engine << "t_familymember" << "familymember_id";
            QTest::newRow(e + " sms") << engine << "SMSInfo" << "id";
            QTest::newRow(e + " calendar has a date key") << engine << "cndate" << "";
            QTest::newRow(e + " options keyed by name") << engine << "t_option" << "";
        }
    }
    void autoIncField()
    {
        QFETCH(QString, engine);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        auto f = fixture(engine);
        // GetTableInfo builds the info on the first request, so no separate InitData call is
        // needed here.
        TTableInfo* info = f.Infos->GetTableInfo(table);
        QVERIFY(info);
        QCOMPARE(info->FAutoIncField, expected);
    }

    // A table made later without a numbered key, and one with an identity column added:
    // InitData reads the definition again each time.
    void autoIncFieldReadAgain_data() { TestDb::AddEngineRows(); }
    void autoIncFieldReadAgain()
    {
        const QString engine = TestDb::CurrentEngine();
        auto f = fixture(engine);
        // The table is created after the fixture, so its definition can only come from reading the
        // database when the info is built.
        QVERIFY(f.Data->Exec("create table t_later (code varchar(10) primary key, fname varchar(20))"));
        TTableInfo* info = f.Infos->GetTableInfo("t_later");
        QCOMPARE(info->FAutoIncField, QString());
        // TableColumns lists the columns in the order of the table definition.
        QCOMPARE(info->TableColumns(), QStringList({"code", "fname"}));
        QVERIFY(f.Data->Exec("drop table t_later"));
        // IdentityColumn supplies the engine's type text for a numbered key, so one statement
        // works on every engine.
        QVERIFY(f.Data->Exec("create table t_later (fname varchar(20), later_id " + f.Data->Dialect()->IdentityColumn() + ")"));
        // The same object is reused. Getting exactly the two new columns shows that InitData
        // replaces, rather than adds to, what it read before.
        info->InitData();
        QCOMPARE(info->FAutoIncField, QString("later_id"));
        QCOMPARE(info->TableColumns(), QStringList({"fname", "later_id"}));
    }

    // The seeded customer table: caption, input order with the region code, display
    // order upper-cased, captions, query fields, date and change fields.
    void customerTable_data() { TestDb::AddEngineRows(); }
    void customerTable()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TTableInfo* info = f.Infos->GetTableInfo("cm");
        QVERIFY(info);
        // The name is stored upper-cased, whatever case was asked for.
        QCOMPARE(info->FTableName, QString("CM"));
        QCOMPARE(info->FDisplayName, QString("客户资料"));
        // Input order holds cm_areaname where the seed has cm_area, at cell 3. The seeded text
        // yields 45 cells, and cell 33 is an empty line that keeps its place.
        QCOMPARE(info->FInputOrder.value(0), QString("cm_id"));
        QCOMPARE(info->FInputOrder.value(3), QString("cm_areaname"));
        QVERIFY(!info->FInputOrder.contains("cm_area"));
        QCOMPARE(info->FInputOrder.size(), 45);
        QCOMPARE(info->FInputOrder.value(33), QString());
        // Display fields are upper-cased, unlike the input order.
        QCOMPARE(info->FDisplayFields.value(0), QString("CM_ID"));
        QCOMPARE(info->FDisplayFields.last(), QString("CM_INPUT_D"));  // a system column
        // There is one caption per display field, so the two lists share indexes.
        QCOMPARE(info->FDisplayCaptions.size(), info->FDisplayFields.size());
        QCOMPARE(info->FDisplayCaptions.value(1), QString("姓名"));
        // Query fields keep cm_area, not the cm_areaname that the input order holds in its place.
        QVERIFY(info->FQueryFields.contains("cm_area"));
        QVERIFY(!info->FQueryFields.contains("cm_areaname"));  // a column the form does not show
        QCOMPARE(info->FDateField, QString("cm_input_d"));
        // The change fields for cm are a fixed list of seven columns.
        QCOMPARE(info->FChangeFields, QStringList({"cm_identity", "cm_zgname", "cm_areaname", "cm_age", "cm_address",
                                                   "cm_birtdate", "cm_introcard"}));
        // The list starts with the display fields in order and then brings in other columns such
        // as id and cm_areaname. It ends in a blank with no trailing comma, so "from ..." can be
        // appended directly.
        const QStringList select = selectEntries(info->FSelectFields);
        QCOMPARE(select.value(0), QString("\"cm\".\"cm_id\""));
        QVERIFY(select.contains("\"cm\".\"id\""));
        QVERIFY(select.contains("\"cm\".\"cm_areaname\""));
        QVERIFY(info->FSelectFields.endsWith(' '));
        QVERIFY(!info->FSelectFields.trimmed().endsWith(','));
        // An InitData line in the log would mean the seeded metadata names a table or entry that
        // could not be used.
        QVERIFY(!logText().contains("TTableInfo.InitData"));
    }

    void dictionaryLookups_data() { TestDb::AddEngineRows(); }
    void dictionaryLookups()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TTableInfo* gm = f.Infos->GetTableInfo("gm");
        TTableInfo* cm = f.Infos->GetTableInfo("cm");
        // Field names are matched regardless of case: FDATE, fdate and Fboug1 all find their rows.
        QVERIFY(gm->HasDictionaryRow("FDATE"));
        QVERIFY(!gm->HasDictionaryRow("cm_name"));
        QCOMPARE(gm->DataType("fdate"), QString("date"));
        QCOMPARE(gm->Caption("Fboug1"), QString("产品名称"));
        // DisplayItem is 0 both for a NULL value and for an unknown field, so 0 cannot tell those
        // two apart.
        QCOMPARE(gm->DisplayItem("fboug1"), -3);
        QCOMPARE(gm->DisplayItem("fdate"), 0);  // NULL
        QCOMPARE(gm->DisplayItem("nosuch"), 0);
        QVERIFY(gm->NotNull("fdate"));
        QVERIFY(!gm->NotNull("fmemo"));
        QVERIFY(cm->Important("cm_id"));
        QVERIFY(!cm->Important("cm_name"));
        QCOMPARE(cm->DefaultValue("cm_type"), QString("普通客户"));
        // An unknown field gives an empty type rather than an error.
        QCOMPARE(cm->DataType("nosuch"), QString());
        QVERIFY(gm->FDictionary && gm->FDictionary->Active());
        QVERIFY(gm->FDictionary->RecordCount() > 10);
        QVERIFY(gm->IsColumn("FQTY"));
        QVERIFY(!gm->IsColumn("cm_name"));
        QVERIFY(gm->IsDateTimeColumn("fdate"));
        QVERIFY(!cm->IsDateTimeColumn("cm_birtdate"));  // lunar dates are kept as text

        // A type stored in capitals is read lower-cased.
        QVERIFY(f.Data->Exec("update dictionary set datatype='NUMERIC' where tablename='gm' and fieldname='fprice'"));
        // InitData rereads the dictionary, and the type comes back lower-cased, so callers can
        // compare against lower-case names.
        gm->InitData();
        QCOMPARE(gm->DataType("fprice"), QString("numeric"));
    }

    // The select list of every record table runs: alone for cm, joined to cm for the
    // detail tables, with one customer and one row of each table; the seed gives no
    // log line.
    void selectListsRun_data() { TestDb::AddEngineRows(); }
    void selectListsRun()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // One customer row. Each detail table below gets one row pointing at it, so every query
        // must return exactly one row.
        QVERIFY(f.Data->Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values ('%1', '%2', '张三')")
                                 .arg(kCustomerArea, kCustomerId)));
        // Index 0 is cm, which is queried alone. Every later table is joined to cm on area and id,
        // because its select list also names cm columns.
        for (int i = 0; i < f.Infos->TableCount(); ++i) {
            const QString table = f.Infos->FTables[i];
            TTableInfo* info = f.Infos->TableInfoAt(i);
            QVERIFY2(info, qPrintable(table));
            QVERIFY2(!info->FDisplayName.isEmpty(), qPrintable(table));
            // FTableCaptions follows the order of FTables, with one caption per record table.
            QCOMPARE(f.Infos->FTableCaptions.value(i), info->FDisplayName);
            // "*" is what a table without a tableinfo row gets, so every record table is expected
            // to have real metadata.
            QVERIFY2(!info->FSelectFields.isEmpty() && info->FSelectFields != "*", qPrintable(table));
            TDataSet ds(f.Data->adocMain());
            QString sql;
            if (i == 0) {
                sql = "select " + info->FSelectFields + " from cm";
            } else {
                QVERIFY(f.Data->Exec(QStringLiteral("insert into %1 (fcm_areaname, fcm_id) values ('%2', '%3')")
                                         .arg(table, kCustomerArea, kCustomerId)));
                sql = "select " + info->FSelectFields + " from cm, " + table + " where cm.cm_areaname=" + table
                    + ".fcm_areaname and cm.cm_id=" + table + ".fcm_id";
            }
            ds.SetSQL(sql);
            QVERIFY2(ds.Open(), qPrintable(table + ": " + ds.LastError() + "\n" + sql));
            QCOMPARE(ds.RecordCount(), 1);
            QCOMPARE(ds.AsString("cm_name"), QString("张三"));
            // The identity column must be selected even when the display order does not name it.
            QVERIFY2(ds.HasField(info->FAutoIncField), qPrintable(table));
            // every column of both tables is there
            for (const QString& c : info->TableColumns())
                QVERIFY2(ds.HasField(c), qPrintable(table + "." + c));
        }
        QVERIFY2(!logText().contains("TTableInfo.InitData"), qPrintable(logText()));
    }

    // cm.cm_name in the gm display order: the prefix goes and comes back because cm is
    // linked; captions of customer columns come from the customer dictionary.
    void customerColumnInDetailList_data() { TestDb::AddEngineRows(); }
    void customerColumnInDetailList()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // The input order leaves out cm.cm_name, yet the display order may show it because gm is a
        // linked table.
        QVERIFY(setOrders(*f.Data, "gm", "fdate\nfqty", "cm.cm_name\nfdate\nfqty"));
        TTableInfo* info = f.Infos->GetTableInfo("gm");
        // The prefix is stripped and the name upper-cased, like any other display entry.
        QCOMPARE(info->FDisplayFields, QStringList({"CM_NAME", "FDATE", "FQTY"}));
        QCOMPARE(info->FDisplayCaptions, QStringList({"姓名", "购买日期", "数量"}));
        QStringList select = selectEntries(info->FSelectFields);
        // cm_name goes back as "cm"."cm_name" at the front and appears once, even though the other
        // cm columns, such as cm_tel, follow later.
        QCOMPARE(select.mid(0, 3), QStringList({"\"cm\".\"cm_name\"", "\"gm\".\"fdate\"", "\"gm\".\"fqty\""}));
        QCOMPARE(select.count("\"cm\".\"cm_name\""), 1);  // shown once
        QVERIFY(select.contains("\"gm\".\"gm_id\""));
        QVERIFY(select.contains("\"cm\".\"cm_tel\""));

        // as stored in a user's setting (not upper-cased)
        QVERIFY(setDisplay(*f.Data, "GM", "manager", "cm.cm_name\nfdate"));
        info->InitData();
        select = selectEntries(info->FSelectFields);
        QCOMPARE(select.mid(0, 2), QStringList({"\"cm\".\"cm_name\"", "\"gm\".\"fdate\""}));

        // a table that is no record table gets no customer columns
        QVERIFY(f.Data->Exec("insert into tableinfo (tablename, displayname, inputorder, displayorder) values "
                             "('t_loose', '散表', 'fname', 'fname')"));
        QVERIFY(f.Data->Exec("create table t_loose (loose_id " + f.Data->Dialect()->IdentityColumn()
                             + ", fname varchar(20))"));
        TTableInfo* loose = f.Infos->GetTableInfo("t_loose");
        QVERIFY(!f.Infos->IsLinkedTable("t_loose"));
        // The list holds only the table's own columns: fname from the display order first, then
        // the identity key.
        QCOMPARE(selectEntries(loose->FSelectFields), QStringList({"\"t_loose\".\"fname\"", "\"t_loose\".\"loose_id\""}));
        // ... nor may it show them
        QVERIFY(f.Data->Exec("update tableinfo set displayorder='fname\ncm_name' where tablename='t_loose'"));
        loose->InitData();
        QCOMPARE(loose->FDisplayFields, QStringList({"FNAME"}));
    }

    // The display order is metadata, never SQL: an expression, a call of a database
    // function or a dictionary row naming one is left out with a log line, and nothing
    // of it is run (not even as a probe); the list runs with the columns.
    void expressionsLeftOut_data() { TestDb::AddEngineRows(); }
    void expressionsLeftOut()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // A dictionary row whose field is an expression. It must be skipped, not turned into a
        // select item or alias.
        QVERIFY(addDictionaryRow(*f.Data, "gm", "fqty*2", "Total"));
        // The display order mixes plain columns, an arithmetic expression and a function call with
        // an owner prefix.
        QVERIFY(setOrders(*f.Data, "gm", "fdate\nfqty", "fdate\nfqty*2\ndbo.no_such_function(fqty)\nfqty"));
        TTableInfo* info = f.Infos->GetTableInfo("gm");
        QCOMPARE(info->FDisplayFields, QStringList({"FDATE", "FQTY"}));
        QCOMPARE(info->FDisplayCaptions.size(), 2);
        QVERIFY(!info->FQueryFields.contains("fqty*2"));
        const QStringList select = selectEntries(info->FSelectFields);
        QCOMPARE(select.mid(0, 2), QStringList({"\"gm\".\"fdate\"", "\"gm\".\"fqty\""}));
        QVERIFY(!info->FSelectFields.contains("NO_SUCH_FUNCTION", Qt::CaseInsensitive));
        QVERIFY(!info->FSelectFields.contains("*2"));
        const QString log = logText();
        // Display entries are logged upper-cased and the dictionary row in its own case, so the
        // three skip lines differ.
        QVERIFY2(log.contains("已跳过：FQTY*2"), qPrintable(log));
        QVERIFY2(log.contains("已跳过：DBO.NO_SUCH_FUNCTION(FQTY)"), qPrintable(log));
        QVERIFY2(log.contains("已跳过：fqty*2"), qPrintable(log));  // the dictionary row
        QVERIFY2(!log.contains("select DBO", Qt::CaseInsensitive), qPrintable(log));

        // The list runs.
        TDataSet ds(f.Data->adocMain());
        ds.SetSQL("select " + info->FSelectFields
                  + " from cm, gm where cm.cm_areaname=gm.fcm_areaname and cm.cm_id=gm.fcm_id");
        QVERIFY2(ds.Open(), qPrintable(ds.LastError()));
        // The caption of the skipped dictionary row does not turn up as a result column.
        QVERIFY(!ds.HasField("Total"));

        // The same from a user's setting.
        QVERIFY(setDisplay(*f.Data, "GM", "", "fqty*2\nfdate"));
        info->InitData();
        // Names from a user setting keep the case they were written in (fdate, not FDATE), unlike
        // the table's order.
        QCOMPARE(info->FDisplayFields, QStringList({"fdate"}));
        QCOMPARE(selectEntries(info->FSelectFields).value(0), QString("\"gm\".\"fdate\""));
    }

    // The owner prefix: a plain name before the first dot goes; what is left must be a
    // column of the table or of cm, or the entry is left out.
    void ownerPrefix_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("expected");
        // Only a plain name followed by a dot counts as a prefix, and what follows must be a
        // single column of gm or cm. A call, a second dot, a decimal or a qualified name inside a
        // call therefore gives an empty list. Blanks around the entry are trimmed first.
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " table prefix") << engine << "cm.cm_name" << QStringList{"cm_name"};
            QTest::newRow(e + " own table prefix") << engine << "GM.FQty" << QStringList{"FQty"};
            QTest::newRow(e + " owner of a function") << engine << "dbo.f(x)" << QStringList{};
            QTest::newRow(e + " owner in capitals") << engine << "DBO.f(x)" << QStringList{};
            QTest::newRow(e + " dbo ends a longer name") << engine << "xdbo.f" << QStringList{};
            QTest::newRow(e + " first dot only") << engine << "a.b.c" << QStringList{};
            QTest::newRow(e + " decimal number") << engine << "fqty*2.5" << QStringList{};
            QTest::newRow(e + " qualified name in a call") << engine << "coalesce(cm.cm_name, '')" << QStringList{};
            QTest::newRow(e + " blanks around") << engine << "  cm.cm_tel  " << QStringList{"cm_tel"};
        }
    }
    void ownerPrefix()
    {
        QFETCH(QString, engine);
        QFETCH(QString, entry);
        QFETCH(QStringList, expected);
        auto f = fixture(engine);
        // Read as the manager's own row, so the remaining name keeps its written case; for
        // example, GM.FQty gives FQty.
        QVERIFY(setDisplay(*f.Data, "gm", "manager", entry));
        TTableInfo* info = f.Infos->GetTableInfo("gm");
        QCOMPARE(info->FDisplayFields, expected);
    }

    // The display setting: the user's own row wins over the all-users row; only the
    // first row is read, so a blank own row gives the table's order.
    void displaySetting_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("ownRow");
        QTest::addColumn<QString>("allUsersRow");
        QTest::addColumn<QStringList>("expected");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " own row wins") << engine << "manager" << "fboug1\r\nfprice" << "fdate\r\nfqty"
                                               << QStringList{"fboug1", "fprice"};
            QTest::newRow(e + " other user gets the all-users row")
                << engine << "zhang" << QString() << "fdate\r\nfqty" << QStringList{"fdate", "fqty"};
            // A blank own row still wins over the all-users row but yields no entries. The list
            // therefore falls back to the table's order, upper-cased, with cm_name allowed because
            // gm is linked.
            QTest::newRow(e + " blank own row: the table's order")
                << engine << "manager" << " \r\n " << "fdate\r\nfqty" << QStringList{"CM_NAME", "FDATE", "FBOUG1"};
            QTest::newRow(e + " no rows") << engine << "manager" << QString() << QString()
                                          << QStringList{"CM_NAME", "FDATE", "FBOUG1"};
            // CR, LF and CR LF each end a line. Empty and whitespace-only lines drop out, leaving
            // three names.
            QTest::newRow(e + " blank entries and line breaks")
                << engine << "manager" << "fqty\r\rfprice\n\n  \nfmoney\r\n" << QString()
                << QStringList{"fqty", "fprice", "fmoney"};
            // A quote in the login must not break the lookup: the own row with fqty is still
            // found.
            QTest::newRow(e + " quote in login") << engine << "o'neil" << "fqty" << "fdate" << QStringList{"fqty"};
        }
    }
    void displaySetting()
    {
        QFETCH(QString, engine);
        QFETCH(QString, login);
        QFETCH(QString, ownRow);
        QFETCH(QString, allUsersRow);
        QFETCH(QStringList, expected);
        auto f = fixture(engine, login);
        // The table's display order, cm_name, fdate, fboug1, is the fallback expected by the blank
        // and no-row cases.
        QVERIFY(setOrders(*f.Data, "gm", "fdate\nfboug1\nfqty\nfprice\nfmoney", "cm_name\nfdate\nfboug1"));
        // isNull, not isEmpty: a null string in the row data means no row is inserted at all,
        // while a blank string inserts a blank row.
        if (!allUsersRow.isNull())
            QVERIFY(setDisplay(*f.Data, "gm", "", allUsersRow));
        if (!ownRow.isNull())
            QVERIFY(setDisplay(*f.Data, "GM", login, ownRow));
        // Decoys: another user's row for this table and this user's row for another table must
        // both be ignored.
        QVERIFY(setDisplay(*f.Data, "GM", "someone_else", "fmemo"));
        QVERIFY(setDisplay(*f.Data, "follow", login, "fbdate"));
        TTableInfo* info = f.Infos->GetTableInfo("gm");
        QCOMPARE(info->FDisplayFields, expected);
    }

    // A list shows only fields the form shows, apart from the seven system columns;
    // entries that are no column of the table or of cm are left out.
    void displayFieldsFollowTheForm_data() { TestDb::AddEngineRows(); }
    void displayFieldsFollowTheForm()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // Of the entries missing from the input order, cm_input_d, input_emp, cm_modify_d,
        // cm_historyscore, cm_area, cm_sum and cm_score are kept. modify_emp, fdelete, the unknown
        // name and the expression drop out.
        QVERIFY(setOrders(*f.Data, "cm", "cm_id\ncm_name\ncm_tel",
                          "cm_name\nmodify_emp\ncm_input_d\ninput_emp\ncm_modify_d\nfdelete\ncm_historyscore\n"
                          "cm_area\ncm_sum\ncm_score\ncm_tel\nnot_a_column\n1+1"));
        TTableInfo* info = f.Infos->GetTableInfo("cm");
        QCOMPARE(info->FDisplayFields,
                 QStringList({"CM_NAME", "CM_INPUT_D", "INPUT_EMP", "CM_MODIFY_D", "CM_HISTORYSCORE", "CM_AREA", "CM_SUM",
                              "CM_SCORE", "CM_TEL"}));
        // Query fields: in the form, no column, or a system column.
        QVERIFY(info->FQueryFields.contains("cm_name"));
        // cm_sum is offered although the form does not show it, while cm_sex, which is also
        // missing from this input order, is not.
        QVERIFY(info->FQueryFields.contains("cm_sum"));
        QVERIFY(!info->FQueryFields.contains("cm_sex"));
        // The unknown name and the expression are left out and logged; the rest runs.
        QVERIFY(!info->FSelectFields.contains("NOT_A_COLUMN", Qt::CaseInsensitive));
        QVERIFY(logText().contains("已跳过：NOT_A_COLUMN"));
        QVERIFY(logText().contains("已跳过：1+1"));
        QVERIFY(!selectEntries(info->FSelectFields).contains("1+1"));
        TDataSet ds(f.Data->adocMain());
        ds.SetSQL("select " + info->FSelectFields + " from cm");
        QVERIFY2(ds.Open(), qPrintable(ds.LastError()));
    }

    // Input order: trailing empty lines go, a line that names no column becomes an empty
    // cell in its place, cm_area becomes cm_areaname; CR LF, CR and LF all break lines.
    void inputOrder_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("inputOrder");
        QTest::addColumn<QStringList>("expected");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // An unknown name keeps its cell as an empty string so later fields stay in place.
            // Only the trailing empty lines are cut, leaving four cells.
            QTest::newRow(e + " dropped column keeps its cell")
                << engine << "gm" << "fdate\nno_such_column\nfqty\nfprice\n\n\n" << QStringList{"fdate", "", "fqty", "fprice"};
            QTest::newRow(e + " CR LF") << engine << "gm" << "fdate\r\nfqty\r\n\r\nfprice\r\n"
                                        << QStringList{"fdate", "fqty", "", "fprice"};
            QTest::newRow(e + " lone CR") << engine << "gm" << "fdate\rfqty\r\rfprice\r\r"
                                          << QStringList{"fdate", "fqty", "", "fprice"};
            // cm_name is not a gm column, so in the input order it becomes an empty cell, even
            // though the display order may show linked cm columns.
            QTest::newRow(e + " customer column in a detail form")
                << engine << "gm" << "cm_name\nfdate" << QStringList{"", "fdate"};
            // Both cm_area lines become cm_areaname. The three inner empty lines survive because
            // cm_name follows them.
            QTest::newRow(e + " region name becomes the code")
                << engine << "cm" << "cm_id\ncm_area\ncm_area\n\n\n\ncm_name" << QStringList{"cm_id", "cm_areaname", "cm_areaname", "", "", "", "cm_name"};
            QTest::newRow(e + " blanks around names") << engine << "gm" << " fdate \n\tfqty" << QStringList{"fdate", "fqty"};
            // When every line is empty, cutting the trailing empty lines leaves nothing.
            QTest::newRow(e + " only empty lines") << engine << "gm" << "\n\n\n" << QStringList{};
        }
    }
    void inputOrder()
    {
        QFETCH(QString, engine);
        QFETCH(QString, table);
        QFETCH(QString, inputOrder);
        QFETCH(QStringList, expected);
        auto f = fixture(engine);
        // The display order is just fdate, so these rows test the input order alone.
        QVERIFY(setOrders(*f.Data, table, inputOrder, "fdate"));
        TTableInfo* info = f.Infos->GetTableInfo(table);
        QCOMPARE(info->FInputOrder, expected);
    }

    // A table without a TableInfo row: empty captions and orders, lists use "*".
    void missingTableInfoRow_data() { TestDb::AddEngineRows(); }
    void missingTableInfoRow()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // Without its row, gm gets an empty name and orders and "*" as the select list. The
        // identity column and the dictionary are still read from their own sources.
        QVERIFY(f.Data->Exec("delete from tableinfo where tablename='gm'"));
        TTableInfo* info = f.Infos->GetTableInfo("gm");
        QVERIFY(info);
        QCOMPARE(info->FDisplayName, QString());
        QVERIFY(info->FInputOrder.isEmpty());
        QVERIFY(info->FDisplayFields.isEmpty());
        QCOMPARE(info->FSelectFields, QString("*"));
        QCOMPARE(info->FAutoIncField, QString("gm_id"));
        QVERIFY(info->HasDictionaryRow("fdate"));
        // A dictionary field that is no column is not offered to the query builder.
        QVERIFY(addDictionaryRow(*f.Data, "gm", "fqty*fprice", "计算金额"));
        info->InitData();
        QCOMPARE(info->FQueryFields, QStringList());
        QVERIFY(logText().contains("已跳过：fqty*fprice"));
    }

    // Unknown tables and fields in the metadata: InitData completes and logs.
    void unknownNames_data() { TestDb::AddEngineRows(); }
    void unknownNames()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // A tableinfo row and a dictionary row for a table that does not exist in the database.
        QVERIFY(f.Data->Exec("insert into tableinfo (tablename, displayname, inputorder, displayorder) values "
                             "('t_gone', '没有的表', 'fname', 'fname')"));
        QVERIFY(addDictionaryRow(*f.Data, "t_gone", "fname", "姓名"));
        TTableInfo* gone = f.Infos->GetTableInfo("t_gone");
        QVERIFY(gone);
        QCOMPARE(gone->FTableName, QString("T_GONE"));
        // Reading the missing table fails. The select list stays empty rather than "*", and the
        // log holds the probe statement that failed.
        QVERIFY(gone->TableColumns().isEmpty());
        QVERIFY(gone->FSelectFields.isEmpty());
        QVERIFY(logText().contains("TTableInfo.InitData: "));
        QVERIFY(logText().contains("select * from T_GONE where 1=0"));

        // a name that cannot be a table is not put into SQL
        TTableInfo* odd = f.Infos->GetTableInfo("x; drop table cm");
        QVERIFY(odd);
        QVERIFY(f.Data->TableExists("cm"));
        QVERIFY(logText().contains("表不存在：X; DROP TABLE CM"));

        // unknown fields of a real table
        QVERIFY(addDictionaryRow(*f.Data, "gm", "no_such_field", "无"));
        // Unknown names appear in both orders, and the display order also has an entry with a
        // stray bracket.
        QVERIFY(setOrders(*f.Data, "gm", "fdate\nno_such_field", "fdate\nno_such_field\nfqty)"));
        TTableInfo* gm = f.Infos->GetTableInfo("gm");
        QCOMPARE(gm->FInputOrder, QStringList({"fdate", ""}));
        QCOMPARE(gm->FDisplayFields, QStringList({"FDATE"}));
        QCOMPARE(selectEntries(gm->FSelectFields).value(0), QString("\"gm\".\"fdate\""));
        // The second entry is cm's id, so nothing survived from the display order after fdate and
        // the list goes straight on to the other columns.
        QCOMPARE(selectEntries(gm->FSelectFields).value(1), QString("\"cm\".\"id\""));
        // left out with a log line each, never put to the database
        QCOMPARE(logText().count("已跳过：NO_SUCH_FIELD"), 1);
        QCOMPARE(logText().count("已跳过：FQTY)"), 1);
        QCOMPARE(logText().count("已跳过：no_such_field"), 2);  // the input cell and the dictionary row
        QVERIFY(!logText().contains("select NO_SUCH_FIELD"));
        QVERIFY(!gm->FQueryFields.contains("no_such_field"));
    }

    // A plain name that both cm and the table hold is ambiguous and left out.
    void ambiguousName_data() { TestDb::AddEngineRows(); }
    void ambiguousName()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // id is the key of both smsinfo and cm, so the plain name cannot be placed in either
        // table.
        QVERIFY(setOrders(*f.Data, "smsinfo", "id\nsmscontent", "id\nsmscontent"));
        TTableInfo* info = f.Infos->GetTableInfo("SMSInfo");
        QCOMPARE(info->FDisplayFields, QStringList({"SMSCONTENT"}));
        const QStringList select = selectEntries(info->FSelectFields);
        QCOMPARE(select.value(0), QString("\"smsinfo\".\"smscontent\""));
        // Both id columns still come in, each qualified and each once, among the remaining
        // columns.
        QCOMPARE(select.count("\"cm\".\"id\""), 1);         // with the other columns
        QCOMPARE(select.count("\"smsinfo\".\"id\""), 1);
        QVERIFY(logText().contains("已跳过：ID"));
    }

    // fenddate is a column like any other: a table without it does not show it.
    void serviceEndDate_data() { TestDb::AddEngineRows(); }
    void serviceEndDate()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // follow has no fenddate column, so neither the display order nor the new dictionary row
        // brings it in.
        QVERIFY(setOrders(*f.Data, "follow", "fbdate", "fbdate\nfenddate"));
        QVERIFY(addDictionaryRow(*f.Data, "follow", "fenddate", "到期"));
        TTableInfo* info = f.Infos->GetTableInfo("follow");
        QCOMPARE(selectEntries(info->FSelectFields).value(0), QString("\"follow\".\"fbdate\""));
        QVERIFY(!info->FSelectFields.contains("fenddate", Qt::CaseInsensitive));
        QVERIFY(logText().contains("已跳过：FENDDATE"));
    }

    void changeFields_data() { TestDb::AddEngineRows(); }
    void changeFields()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // The change fields of gm when neither option is on.
        const QStringList base{"fboug1", "fcutrate", "fprice", "fqty", "fdate", "fgetmoney"};
        TTableInfo* gm = f.Infos->GetTableInfo("gm");
        QCOMPARE(gm->FChangeFields, base);
        // Each option appends its own columns after the base list. The info only shows a changed
        // option after InitData runs again.
        QVERIFY(f.Data->SetOption(Options::SellerPriceRule, "1"));
        gm->InitData();
        QCOMPARE(gm->FChangeFields,
                 base + QStringList({"gm_new_column_zhuanmaikoulv", "gm_new_column_zhuanmaihuikuan", "fzgname"}));
        // SellerPriceRule is set back to 0 first, so that only the column-product columns are
        // added.
        QVERIFY(f.Data->SetOption(Options::SellerPriceRule, "0"));
        QVERIFY(f.Data->SetOption(Options::ColumnProductRule, "1"));
        gm->InitData();
        QCOMPARE(gm->FChangeFields, base + QStringList({"gm_new_column_15", "gm_new_column_16"}));
        // These tables have fixed single-column lists, and follow has none.
        QCOMPARE(f.Infos->GetTableInfo("ScoreInfo")->FChangeFields, QStringList({"siname"}));
        QCOMPARE(f.Infos->GetTableInfo("awareinfo")->FChangeFields, QStringList({"ainame"}));
        QCOMPARE(f.Infos->GetTableInfo("subject")->FChangeFields, QStringList({"fitemname"}));
        QVERIFY(f.Infos->GetTableInfo("follow")->FChangeFields.isEmpty());
    }

    void dateField_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        // The date field is chosen by table name, ignoring case. Two tables get their key column,
        // and claim_info gets no date field.
        QTest::newRow("cm") << "cm" << "cm_input_d";
        QTest::newRow("follow") << "FOLLOW" << "fbdate";
        QTest::newRow("gm") << "gm" << "fdate";
        QTest::newRow("family") << "t_familymember" << "familymember_id";
        QTest::newRow("health") << "health" << "fdate";
        QTest::newRow("questionnaire") << "t_questionnaire" << "t_questionnaire_id";
        QTest::newRow("modinfo") << "ModInfo" << "ModTime";
        QTest::newRow("scoreinfo") << "scoreinfo" << "siDatetime";
        QTest::newRow("awareinfo") << "AwareInfo" << "aiDatetime";
        QTest::newRow("smsinfo") << "SMSInfo" << "SMSTime";
        QTest::newRow("class") << "Class" << "fJoinDate";
        QTest::newRow("attend") << "attend" << "fdate";
        QTest::newRow("other") << "claim_info" << "";
    }
    void dateField()
    {
        QFETCH(QString, table);
        QFETCH(QString, expected);
        // Built with no data module or owner. The date field is already set on construction, so it
        // needs no database.
        TTableInfo info(nullptr, nullptr, table);
        QCOMPARE(info.FDateField, expected);
        info.InitData();  // without a connection: logged, nothing else
        QCOMPARE(info.FDateField, expected);
    }

    void tableList_data() { TestDb::AddEngineRows(); }
    void tableList()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TTableInfos& infos = *f.Infos;
        QCOMPARE(infos.TableCount(), kRecordTables.size());
        QCOMPARE(infos.FTableCaptions.value(0), QString("客户资料"));
        QCOMPARE(infos.FTableCaptions.value(2), QString("购买记录"));
        // Index lookups ignore case and follow kRecordTables, giving GM at 2 and smsinfo at 16.
        QCOMPARE(infos.IndexOfTable("GM"), 2);
        QCOMPARE(infos.IndexOfTable("smsinfo"), 16);
        QCOMPARE(infos.IndexOfTable("nosuch"), -1);
        // IsLinkedTable also accepts names without the t_ prefix, in any case, as familymember and
        // extend1 show. An empty name is not linked.
        QVERIFY(infos.IsLinkedTable("familymember"));
        QVERIFY(infos.IsLinkedTable("T_FamilyMember"));
        QVERIFY(infos.IsLinkedTable("gm"));
        QVERIFY(infos.IsLinkedTable("extend1"));
        QVERIFY(!infos.IsLinkedTable("itemset"));
        QVERIFY(!infos.IsLinkedTable(""));
        // Indexes outside 0..count-1 give null.
        QCOMPARE(infos.TableInfoAt(-1), nullptr);
        QCOMPARE(infos.TableInfoAt(kRecordTables.size()), nullptr);
        TTableInfo* gm = infos.TableInfoAt(2);
        QVERIFY(gm);
        // Blanks and case are ignored: all three lookups return the same object, and FInfos holds
        // only the one entry built.
        QCOMPARE(infos.GetTableInfo(" gm "), gm);
        QCOMPARE(infos.GetTableInfo("GM"), gm);
        QCOMPARE(infos.FInfos.size(), 1);
        QCOMPARE(gm->Owner(), &infos);
        QCOMPARE(gm->Data(), f.Data.get());

        // An empty or blank name returns null, sets LastError and logs the message, and no entry
        // is added to FInfos.
        QCOMPARE(infos.GetTableInfo(""), nullptr);
        QCOMPARE(infos.LastError(), QString("表名不能为空。"));
        QCOMPARE(infos.GetTableInfo("  "), nullptr);
        QVERIFY(logText().contains("表名不能为空。"));
        QCOMPARE(infos.FInfos.size(), 1);

        // InitData again reads changed metadata and does not pile up entries.
        const int columns = gm->FSelectFields.count(',');
        QVERIFY(f.Data->Exec("update tableinfo set displayname='销售' where tablename='gm'"));
        gm->InitData();
        gm->InitData();
        QCOMPARE(gm->FDisplayName, QString("销售"));
        QCOMPARE(gm->FSelectFields.count(','), columns);
        QCOMPARE(gm->FDisplayCaptions.size(), gm->FDisplayFields.size());
    }

    void importantFields_data() { TestDb::AddEngineRows(); }
    void importantFields()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TTableInfos& infos = *f.Infos;
        // Important fields are kept as upper-case TABLE;FIELD keys, for example CM;CM_CARDNO.
        QVERIFY(infos.FImportantFields.contains("CM;CM_CARDNO"));
        QVERIFY(infos.IsImportantField("cm", "cm_identity"));
        QVERIFY(infos.IsImportantField("Cm", "CM_ID"));
        QVERIFY(!infos.IsImportantField("cm", "cm_name"));
        // Keys include the table, so cm_cardno is not important for gm.
        QVERIFY(!infos.IsImportantField("gm", "cm_cardno"));
        // read once; again on request
        QVERIFY(f.Data->Exec("update dictionary set important=1 where tablename='gm' and fieldname='fdate'"));
        // The set is read once, so the changed flag only shows up after LoadImportantFields.
        QVERIFY(!infos.IsImportantField("gm", "fdate"));
        infos.LoadImportantFields();
        QVERIFY(infos.IsImportantField("GM", "FDATE"));
    }

    // Important fields lock once filled for users without the right; empty text stays
    // open except the introducer card; empty dates and 1900-01-01 stay open.
    void fieldsReadOnly_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("unlockAll");
        QTest::addColumn<QString>("memberDate");
        QTest::addColumn<QStringList>("readOnly");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " no right, date set")
                << engine << QStringList() << false << "2020-05-01" << QStringList{"cm_cardno", "cm_introcard", "cm_memberdate", "cm_id"};
            QTest::newRow(e + " no right, no date")
                << engine << QStringList() << false << QString() << QStringList{"cm_cardno", "cm_introcard", "cm_id"};
            // 1900-01-01 counts as empty and leaves the member date open.
            QTest::newRow(e + " no right, date 1900-01-01")
                << engine << QStringList() << false << "1900-01-01" << QStringList{"cm_cardno", "cm_introcard", "cm_id"};
            // Holding SYS.OTHER.IMPORTANT, or passing unlockAll, locks nothing.
            QTest::newRow(e + " right") << engine << QStringList{"SYS.OTHER.IMPORTANT"} << false << "2020-05-01"
                                        << QStringList();
            QTest::newRow(e + " unlock all") << engine << QStringList() << true << "2020-05-01" << QStringList();
        }
    }
    void fieldsReadOnly()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, rights);
        QFETCH(bool, unlockAll);
        QFETCH(QString, memberDate);
        QFETCH(QStringList, readOnly);
        auto f = fixture(engine);
        f.Data->SetRights(rights);
        // cm_memberdate and cm_age are made important for this test, and the reload makes the new
        // flags take effect.
        QVERIFY(f.Data->Exec("update dictionary set important=1 where tablename='cm' and fieldname in "
                             "('cm_memberdate', 'cm_age')"));
        f.Infos->LoadImportantFields();
        // cm_identity is empty text, so it stays open. cm_introcard is NULL yet still locks.
        QVERIFY(f.Data->Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_identity, "
                                            "cm_introcard, cm_memberdate) values ('%1', '%2', '张三', 'C100', '', NULL, %3)")
                                 .arg(kCustomerArea, kCustomerId,
                                      memberDate.isEmpty() ? QString("NULL") : f.Data->Dialect()->DateLiteral(memberDate))));
        TDataSet ds(f.Data->adocMain());
        ds.SetSQL("select * from cm");
        QVERIFY(ds.Open());
        // Stale flags are replaced.
        ds.SetReadOnly("cm_name", true);
        f.Infos->SetFieldsReadOnly(&ds, "cm", unlockAll);
        QStringList locked;
        for (const QString& field : ds.FieldNames())
            if (ds.IsReadOnly(field))
                locked << field.toLower();
        // cm_age is important but NULL and no text: it stays locked without the right.
        if (!unlockAll && rights.isEmpty())
            readOnly << "cm_age";
        // Both lists are sorted, so the comparison does not depend on field order.
        std::sort(locked.begin(), locked.end());
        std::sort(readOnly.begin(), readOnly.end());
        QCOMPARE(locked, readOnly);
        f.Infos->SetFieldsReadOnly(nullptr, "cm", false);  // nothing happens
    }
};

QTEST_GUILESS_MAIN(TestTableInfo)
#include "tst_tableinfo.moc"
