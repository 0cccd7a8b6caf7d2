/*
 * Tests the SQLite and PostgreSQL dialects behind TDBClass: the factory, the SQL fragments and
 * type names each dialect writes, how scripts are cut into batches and statements, and what the
 * generated SQL does when it runs. Text-only cases call two static dialects that are never used to
 * run SQL. Cases that run SQL use a Fixture, a fresh database of one engine with a dialect on the
 * same parameters. Read-only cases share one Fixture per engine; the others build their own for
 * each run. Results are compared as text, so both engines must give the same strings.
 */
#include "TestDb.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/PgSQLClass.h"
#include "core/SQLiteClass.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <functional>
#include <memory>

using Fragment = std::function<QString(const TDBClass&)>;
// QTest data columns store their values as QVariant, so Fragment and these structs must be
// declared meta types before addColumn and QFETCH can hold them.
Q_DECLARE_METATYPE(Fragment)
Q_DECLARE_METATYPE(TConnectionParams)
Q_DECLARE_METATYPE(TCreateIndexInfo)
Q_DECLARE_METATYPE(TScriptCut)

namespace {

// Scripts, batches and ExecScript's reports all use CR LF line ends, so expected texts are built
// with this.
const QString CRLF = QStringLiteral("\r\n");

// Dialects for text-only cases: nothing is connected.
const TDBClass& sqliteDialect()
{
    // The function-local static is built on first use and lives until the program ends; text-only
    // cases call only string-building methods on it.
    static TSQLiteClass d(TConnectionParams::SQLite(QStringLiteral("unused.db")));
    return d;
}

const TDBClass& pgDialect()
{
    static TPgSQLClass d(TConnectionParams::Postgres(QStringLiteral("dbname=unused")));
    return d;
}

QString s(const char* text)
{
    // Reads the literal as UTF-8, which the Chinese names in the rows depend on.
    return QString::fromUtf8(text);
}

// A date-time expression as "yyyy-MM-dd HH:mm:ss" text, to compare the engines.
QString asDateTimeText(const TDBClass& d, const QString& expr)
{
    // File mode means the SQLite dialect. Its datetime() gives yyyy-MM-dd HH:mm:ss text, and
    // to_char with this pattern gives PostgreSQL the same shape, so one expected string serves
    // both engines.
    if (d.IsFileMode())
        return QStringLiteral("datetime(") + expr + QLatin1Char(')');
    return QStringLiteral("to_char(") + expr + QStringLiteral(", 'YYYY-MM-DD HH24:MI:SS')");
}

QVariant scalar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // A failed exec and an empty result both give an invalid QVariant after a warning with the SQL
    // and the driver message; only the first column of the first row is read.
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s\n%s", qPrintable(sql), qPrintable(q.lastError().text()));
        return QVariant();
    }
    return q.value(0);
}

bool exec(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // Returns false after logging the SQL and the error, so a QVERIFY around it fails the case
    // with the cause in the output.
    if (q.exec(sql))
        return true;
    qWarning("%s\n%s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// A connection to a new empty database of the engine, and a dialect on the same database.
struct Fixture {
    // Members are initialised in declaration order: the new database's parameters, then the
    // connection to them, then the dialect built from the same parameters.
    TConnectionParams Params;
    QSqlDatabase Db;
    std::unique_ptr<TDBClass> Dialect;
    explicit Fixture(const QString& engine)
        : Params(TestDb::FreshDatabase(engine))
        , Db(TestDb::Connect(Params))
        , Dialect(TDBClass::Create(Params))
    {
    }
    ~Fixture()
    {
        // The name is saved before the handle is dropped. Db is reset to an empty QSqlDatabase so
        // no handle still refers to the connection when removeDatabase runs, which Qt would warn
        // about.
        const QString name = Db.connectionName();
        Db.close();
        Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

QStringList columnKinds(const TCreateTableInfo& t)
{
    // Names are looked up by the enum's integer value, so they must stay in the order of
    // TDataType's values.
    static const char* names[] = {"dtString", "dtMemo", "dtInteger", "dtNumeric", "dtDateTime", "dtBoolean", "dtAutoInc"};
    QStringList out;
    for (TDataType k : t.ColumnKinds)
        out << QString::fromLatin1(names[static_cast<int>(k)]);
    return out;
}

// Gives one digit per column, 1 for true, so 11000000 reads column by column.
QString flags(const QList<bool>& values)
{
    QString out;
    for (bool b : values)
        out += b ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Joins the lengths with commas, e.g. 0,20,20 for an identity column and two varchar(20) columns.
QString lengths(const QList<int>& values)
{
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out.join(QLatin1Char(','));
}

// Matches the name case-sensitively and returns a pointer into the caller's list, or nullptr when
// no table has that name.
const TCreateTableInfo* findTable(const QList<TCreateTableInfo>& tables, const QString& name)
{
    for (const TCreateTableInfo& t : tables)
        if (t.TableName == name)
            return &t;
    return nullptr;
}

}  // namespace

class TestDBClass : public QObject {
    Q_OBJECT
    // one database per engine for the cases that only read
    QHash<QString, Fixture*> FShared;
    // Builds the engine's Fixture on first use and returns the same one afterwards, so read-only
    // rows of one engine share a database; cleanupTestCase deletes them.
    Fixture& shared(const QString& engine)
    {
        if (!FShared.contains(engine))
            FShared.insert(engine, new Fixture(engine));
        return *FShared.value(engine);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void create_data();
    void create();

    void fragments_data();
    void fragments();
    void typeNames_data();
    void typeNames();
    void indexSql_data();
    void indexSql();

    void splitScript_data();
    void splitScript();
    void batchStatements_data();
    void batchStatements();

    void values_data();
    void values();
    void nowIsTheLocalTime_data();
    void nowIsTheLocalTime();
    void storedDates_data();
    void storedDates();
    void dayOffsetTemplate_data();
    void dayOffsetTemplate();

    void execScriptCollectsFailingBatches_data();
    void execScriptCollectsFailingBatches();
    void execScriptSeparatorIsNotTrimmed_data();
    void execScriptSeparatorIsNotTrimmed();
    void execScriptRunsEveryStatementOfABatch_data();
    void execScriptRunsEveryStatementOfABatch();
    void execScriptQueries_data();
    void execScriptQueries();
    void execScriptOnDataset_data();
    void execScriptOnDataset();
    void execScriptWithoutDatabase();

    void readSchema_data();
    void readSchema();
    void readSchemaOfIndexSql_data();
    void readSchemaOfIndexSql();
    void readCatalogueScope_data();
    void readCatalogueScope();

    void cutBatches_data();
    void cutBatches();
    void upkeepSql_data();
    void upkeepSql();
    void upkeepSqlRuns_data();
    void upkeepSqlRuns();
    void addForeignKey_data();
    void addForeignKey();
};

void TestDBClass::initTestCase()
{
    TestDb::IsolateHome();
}

void TestDBClass::cleanupTestCase()
{
    // Deleting the shared fixtures closes and removes their connections before the test program
    // ends.
    qDeleteAll(FShared);
    FShared.clear();
}

// ---------------------------------------------------------------------------
// factory

void TestDBClass::create_data()
{
    QTest::addColumn<TConnectionParams>("params");
    QTest::addColumn<bool>("fileMode");
    QTest::addColumn<QString>("connectionString");
    // The path holds Chinese characters, which must come back unchanged as the connection string.
    QTest::newRow("sqlite") << TConnectionParams::SQLite(QStringLiteral("/data/星岚.db")) << true
                            << s("/data/星岚.db");
    QTest::newRow("postgres") << TConnectionParams::Postgres(QStringLiteral("host=db port=5432 dbname=crm")) << false
                              << QStringLiteral("host=db port=5432 dbname=crm");
}

void TestDBClass::create()
{
    QFETCH(TConnectionParams, params);
    QFETCH(bool, fileMode);
    QFETCH(QString, connectionString);
    std::unique_ptr<TDBClass> d(TDBClass::Create(params));
    QCOMPARE(d->IsFileMode(), fileMode);
    QCOMPARE(d->GetConnectionString(), connectionString);
    // The factory chooses the class from the parameters, so exactly one of the two casts succeeds.
    QCOMPARE(dynamic_cast<TSQLiteClass*>(d.get()) != nullptr, fileMode);
    QCOMPARE(dynamic_cast<TPgSQLClass*>(d.get()) != nullptr, !fileMode);
    // Both dialects use the same batch separator.
    QCOMPARE(d->BatchSeparator(), QStringLiteral("GO"));
}

// ---------------------------------------------------------------------------
// texts

void TestDBClass::fragments_data()
{
    QTest::addColumn<Fragment>("fragment");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgres");
    // Each row holds one fragment builder and the text it must give on each dialect.
    auto row = [](const char* name, Fragment f, const QString& sqlite, const QString& pg) {
        QTest::newRow(name) << f << sqlite << pg;
    };

    row("IsNullExpr of max", [](const TDBClass& d) { return d.IsNullExpr(QStringLiteral("max(TypeID)"), QStringLiteral("0")); },
        QStringLiteral("coalesce(max(TypeID),0)"), QStringLiteral("coalesce(max(TypeID),0)"));
    row("IfExpr", [](const TDBClass& d) { return d.IfExpr(QStringLiteral("a>1"), QStringLiteral("'x'"), QStringLiteral("b")); },
        QStringLiteral("CASE WHEN a>1 THEN 'x' ELSE b END"), QStringLiteral("CASE WHEN a>1 THEN 'x' ELSE b END"));
    // Now is local time in whole seconds on both engines: SQLite asks for localtime, PostgreSQL
    // uses LOCALTIMESTAMP(0).
    row("NowExpr", [](const TDBClass& d) { return d.NowExpr(); }, QStringLiteral("datetime('now','localtime')"),
        QStringLiteral("LOCALTIMESTAMP(0)"));
    row("SubstringFunc", [](const TDBClass& d) { return d.SubstringFunc(); }, QStringLiteral("substr"),
        QStringLiteral("substr"));

    row("DatePartCode Y", [](const TDBClass& d) { return d.DatePartCode(QStringLiteral("Y")); }, QStringLiteral("year"),
        QStringLiteral("year"));
    // An unknown code falls back to day, as does the empty code further down; both m and M mean
    // month, and n means minute.
    row("DatePartCode x", [](const TDBClass& d) { return d.DatePartCode(QStringLiteral("x")); }, QStringLiteral("day"),
        QStringLiteral("day"));
    row("DatePartCode d", [](const TDBClass& d) { return d.DatePartCode(QStringLiteral("d")); }, QStringLiteral("day"),
        QStringLiteral("day"));
    row("DatePartCode H", [](const TDBClass& d) { return d.DatePartCode(QStringLiteral("H")); }, QStringLiteral("hour"),
        QStringLiteral("hour"));
    row("DatePartCode m", [](const TDBClass& d) { return d.DatePartCode(QStringLiteral("m")); }, QStringLiteral("month"),
        QStringLiteral("month"));
    row("DatePartCode N", [](const TDBClass& d) { return d.DatePartCode(QStringLiteral("N")); }, QStringLiteral("minute"),
        QStringLiteral("minute"));
    row("DatePartCode s", [](const TDBClass& d) { return d.DatePartCode(QStringLiteral("s")); }, QStringLiteral("second"),
        QStringLiteral("second"));
    // A dot means milliseconds only on PostgreSQL; SQLite falls back to day.
    row("DatePartCode dot", [](const TDBClass& d) { return d.DatePartCode(QStringLiteral(".")); }, QStringLiteral("day"),
        QStringLiteral("millisecond"));
    row("DatePartCode empty", [](const TDBClass& d) { return d.DatePartCode(QString()); }, QStringLiteral("day"),
        QStringLiteral("day"));
    // A whole unit word gives that unit, written in lower case.
    row("DatePartCode unit word", [](const TDBClass& d) { return d.DatePartCode(QStringLiteral("Month")); },
        QStringLiteral("month"), QStringLiteral("month"));

    // A readable text is rewritten as yyyy-MM-dd or yyyy-MM-dd HH:mm:ss. PostgreSQL adds DATE or
    // TIMESTAMP so the literal is typed, and a time given without seconds gains :00.
    row("DateLiteral date", [](const TDBClass& d) { return d.DateLiteral(QStringLiteral("2024-01-31")); },
        QStringLiteral("'2024-01-31'"), QStringLiteral("DATE '2024-01-31'"));
    row("DateLiteral date and time", [](const TDBClass& d) { return d.DateLiteral(QStringLiteral("2024-01-31 08:05:09")); },
        QStringLiteral("'2024-01-31 08:05:09'"), QStringLiteral("TIMESTAMP '2024-01-31 08:05:09'"));
    row("DateLiteral short forms", [](const TDBClass& d) { return d.DateLiteral(QStringLiteral(" 2024/1/5 8:05 ")); },
        QStringLiteral("'2024-01-05 08:05:00'"), QStringLiteral("TIMESTAMP '2024-01-05 08:05:00'"));
    // The T becomes a blank and the fraction is dropped, not rounded, so .750 stays at 23:59:59.
    row("DateLiteral T and fraction", [](const TDBClass& d) { return d.DateLiteral(QStringLiteral("2024-01-05T23:59:59.750")); },
        QStringLiteral("'2024-01-05 23:59:59'"), QStringLiteral("TIMESTAMP '2024-01-05 23:59:59'"));
    // A text that is not a real day is not rewritten: it is plain quoted for SQLite and wrapped in
    // CAST for PostgreSQL.
    row("DateLiteral no such day", [](const TDBClass& d) { return d.DateLiteral(QStringLiteral("2023-02-29")); },
        QStringLiteral("'2023-02-29'"), QStringLiteral("CAST('2023-02-29' AS timestamp)"));
    // Single quotes inside the text are doubled, so the whole input stays one string literal.
    row("DateLiteral quote", [](const TDBClass& d) { return d.DateLiteral(QStringLiteral("x' OR '1'='1")); },
        QStringLiteral("'x'' OR ''1''=''1'"), QStringLiteral("CAST('x'' OR ''1''=''1' AS timestamp)"));

    // The amount goes inside parentheses, so a placeholder such as -? stays one expression. SQLite
    // adds it as a days modifier; PostgreSQL multiplies a one-day interval.
    row("DateAddExpr day", [](const TDBClass& d) { return d.DateAddExpr(QStringLiteral("d"), QStringLiteral("-?"), QStringLiteral("fdate")); },
        QStringLiteral("datetime(fdate, (-?) || ' days')"),
        QStringLiteral("(CAST(fdate AS timestamp) + (-?) * INTERVAL '1 day')"));
    // SQLite's month modifier rolls an overlong day into the next month, so the CASE compares days
    // of month and, when they differ, steps back by the rolled-over day. For example, 2023-01-31
    // plus 1 month gives 2023-03-03; 03 is not 31, and going back 3 days gives 2023-02-28.
    row("DateAddExpr month", [](const TDBClass& d) { return d.DateAddExpr(QStringLiteral("M"), QStringLiteral("1"), QStringLiteral("fdate")); },
        QStringLiteral("CASE WHEN strftime('%d', datetime(fdate, (1) || ' months')) = strftime('%d', fdate) "
                       "THEN datetime(fdate, (1) || ' months') "
                       "ELSE datetime(datetime(fdate, (1) || ' months'), '-' || strftime('%d', datetime(fdate, (1) || ' months')) || ' days') END"),
        QStringLiteral("(CAST(fdate AS timestamp) + (1) * INTERVAL '1 month')"));
    // Julian days of the date parts are subtracted, so the result counts midnights crossed, not
    // 24-hour spans.
    row("DateDiffExpr day", [](const TDBClass& d) { return d.DateDiffExpr(QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("b")); },
        QStringLiteral("CAST(julianday(date(b)) - julianday(date(a)) AS INTEGER)"),
        QStringLiteral("(CAST(b AS date) - CAST(a AS date))"));
    // Years are the difference of the year numbers alone, whatever the month and day.
    row("DateDiffExpr year", [](const TDBClass& d) { return d.DateDiffExpr(QStringLiteral("y"), QStringLiteral("a"), QStringLiteral("b")); },
        QStringLiteral("(CAST(strftime('%Y', b) AS INTEGER) - CAST(strftime('%Y', a) AS INTEGER))"),
        QStringLiteral("(CAST(EXTRACT(YEAR FROM CAST(b AS timestamp)) AS integer) - CAST(EXTRACT(YEAR FROM CAST(a AS timestamp)) AS integer))"));

    row("LimitClause", [](const TDBClass& d) { return d.LimitClause(1000); }, QStringLiteral(" LIMIT 1000"),
        QStringLiteral(" LIMIT 1000"));
    row("ConcatExpr", [](const TDBClass& d) { return d.ConcatExpr({QStringLiteral("a"), QStringLiteral("'-'"), QStringLiteral("b")}); },
        QStringLiteral("a || '-' || b"), QStringLiteral("a || '-' || b"));
    // An empty list still gives a valid expression, the empty string literal.
    row("ConcatExpr of nothing", [](const TDBClass& d) { return d.ConcatExpr({}); }, QStringLiteral("''"),
        QStringLiteral("''"));
    // Double quotes inside the alias are doubled within the surrounding double quotes.
    row("QuoteAlias", [](const TDBClass& d) { return d.QuoteAlias(s("客户\"名\"")); }, s("\"客户\"\"名\"\"\""),
        s("\"客户\"\"名\"\"\""));
    // PostgreSQL casts to text first, so length and left also take numeric columns.
    row("LengthExpr", [](const TDBClass& d) { return d.LengthExpr(QStringLiteral("dept_code")); },
        QStringLiteral("length(dept_code)"), QStringLiteral("length(CAST(dept_code AS text))"));
    row("LeftExpr", [](const TDBClass& d) { return d.LeftExpr(QStringLiteral("code"), QStringLiteral("5")); },
        QStringLiteral("substr(code, 1, 5)"), QStringLiteral("left(CAST(code AS text), 5)"));
    // SQLite has no repeat function: zeroblob(n) has n zero bytes, hex makes 2n zero digits, and
    // replacing each 00 with a blank leaves n blanks.
    row("SpaceExpr", [](const TDBClass& d) { return d.SpaceExpr(QStringLiteral("n")); },
        QStringLiteral("replace(hex(zeroblob(n)), '00', ' ')"), QStringLiteral("repeat(' ', CAST(n AS integer))"));
    row("YearExpr", [](const TDBClass& d) { return d.YearExpr(QStringLiteral("fdate")); },
        QStringLiteral("CAST(strftime('%Y', fdate) AS INTEGER)"),
        QStringLiteral("CAST(EXTRACT(YEAR FROM CAST(fdate AS timestamp)) AS integer)"));
    row("MonthExpr", [](const TDBClass& d) { return d.MonthExpr(QStringLiteral("fdate")); },
        QStringLiteral("CAST(strftime('%m', fdate) AS INTEGER)"),
        QStringLiteral("CAST(EXTRACT(MONTH FROM CAST(fdate AS timestamp)) AS integer)"));
    row("DayExpr", [](const TDBClass& d) { return d.DayExpr(QStringLiteral("fdate")); },
        QStringLiteral("CAST(strftime('%d', fdate) AS INTEGER)"),
        QStringLiteral("CAST(EXTRACT(DAY FROM CAST(fdate AS timestamp)) AS integer)"));
    row("YearMonthExpr", [](const TDBClass& d) { return d.YearMonthExpr(QStringLiteral("fdate")); },
        QStringLiteral("strftime('%Y-%m', fdate)"), QStringLiteral("to_char(CAST(fdate AS timestamp), 'YYYY-MM')"));
    row("DateOnlyExpr", [](const TDBClass& d) { return d.DateOnlyExpr(QStringLiteral("fdate")); },
        QStringLiteral("date(fdate)"), QStringLiteral("to_char(CAST(fdate AS timestamp), 'YYYY-MM-DD')"));
    // Flags are 1 and 0 on both engines, matching the SMALLINT column type.
    row("BoolLiteral true", [](const TDBClass& d) { return d.BoolLiteral(true); }, QStringLiteral("1"),
        QStringLiteral("1"));
    row("BoolLiteral false", [](const TDBClass& d) { return d.BoolLiteral(false); }, QStringLiteral("0"),
        QStringLiteral("0"));
    row("IdentityColumn", [](const TDBClass& d) { return d.IdentityColumn(); },
        QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
        QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    row("PositionExpr", [](const TDBClass& d) { return d.PositionExpr(QStringLiteral("'.'"), QStringLiteral("code")); },
        QStringLiteral("instr(code, '.')"), QStringLiteral("strpos(code, '.')"));
    row("CastToText", [](const TDBClass& d) { return d.CastToText(QStringLiteral("id")); },
        QStringLiteral("CAST(id AS TEXT)"), QStringLiteral("CAST(id AS text)"));
    // PostgreSQL's LIKE is case-sensitive, so it needs ILIKE; SQLite's LIKE already ignores case
    // for ASCII letters.
    row("CaseInsensitiveLike", [](const TDBClass& d) { return d.CaseInsensitiveLike(); }, QStringLiteral("LIKE"),
        QStringLiteral("ILIKE"));
    row("MaxVarcharLength", [](const TDBClass& d) { return QString::number(d.MaxVarcharLength()); },
        QStringLiteral("10485760"), QStringLiteral("10485760"));
}

void TestDBClass::fragments()
{
    QFETCH(Fragment, fragment);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    // Each row is checked against both dialects at once, so a change to one engine's text is
    // compared with the other's expectation.
    QCOMPARE(fragment(sqliteDialect()), sqlite);
    QCOMPARE(fragment(pgDialect()), postgres);
}

void TestDBClass::typeNames_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgres");
    // The string type keeps ? where the length goes.
    QTest::newRow("dtString") << int(TDataType::dtString) << QStringLiteral("VARCHAR(?)") << QStringLiteral("VARCHAR(?)");
    QTest::newRow("dtMemo") << int(TDataType::dtMemo) << QStringLiteral("TEXT") << QStringLiteral("TEXT");
    QTest::newRow("dtInteger") << int(TDataType::dtInteger) << QStringLiteral("INTEGER") << QStringLiteral("INTEGER");
    QTest::newRow("dtNumeric") << int(TDataType::dtNumeric) << QStringLiteral("NUMERIC(18,2)") << QStringLiteral("NUMERIC(18,2)");
    // Date-times are DATETIME on SQLite and TIMESTAMP(0), whole seconds, on PostgreSQL.
    QTest::newRow("dtDateTime") << int(TDataType::dtDateTime) << QStringLiteral("DATETIME") << QStringLiteral("TIMESTAMP(0)");
    QTest::newRow("dtBoolean") << int(TDataType::dtBoolean) << QStringLiteral("SMALLINT") << QStringLiteral("SMALLINT");
    // On PostgreSQL the type alone carries no PRIMARY KEY, unlike IdentityColumn.
    QTest::newRow("dtAutoInc") << int(TDataType::dtAutoInc) << QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                               << QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY");
}

void TestDBClass::typeNames()
{
    QFETCH(int, dataType);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    QCOMPARE(sqliteDialect().TypeName(static_cast<TDataType>(dataType)), sqlite);
    QCOMPARE(pgDialect().TypeName(static_cast<TDataType>(dataType)), postgres);
}

void TestDBClass::indexSql_data()
{
    QTest::addColumn<TCreateIndexInfo>("info");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgres");

    TCreateIndexInfo wide;
    wide.TableName = QStringLiteral("wide");
    wide.IndexName = QStringLiteral("PK_wide");
    wide.PrimaryKey = true;
    // Twelve key columns are given, but only c1 to c10 appear in the expected statements, so
    // IndexSql lists at most ten.
    for (int i = 1; i <= 12; ++i)
        wide.Columns << QStringLiteral("c%1").arg(i);
    const QString ten = QStringLiteral("\"c1\",\"c2\",\"c3\",\"c4\",\"c5\",\"c6\",\"c7\",\"c8\",\"c9\",\"c10\"");
    // SQLite writes a primary key as a unique index; PostgreSQL adds a constraint, with the name
    // lower-cased.
    QTest::newRow("primary key of twelve columns lists ten")
        << wide << QStringLiteral("CREATE UNIQUE INDEX \"PK_wide\"\r\n  ON \"wide\"(") + ten + QStringLiteral(")\r\nGO")
        << QStringLiteral("ALTER TABLE \"wide\" ADD CONSTRAINT \"pk_wide\"\r\n  PRIMARY KEY (") + ten
               + QStringLiteral(")\r\nGO");

    TCreateIndexInfo index{QStringLiteral("GM"), QStringLiteral("IX_GM1"), {QStringLiteral("fcm_areaname"), QStringLiteral("FCM_ID")}, false};
    // PostgreSQL lower-cases every name before quoting it, while SQLite keeps the case as given;
    // each statement ends with CR LF and a GO line, so results can be joined into one script.
    QTest::newRow("index")
        << index << QStringLiteral("CREATE INDEX \"IX_GM1\"\r\n  ON \"GM\"(\"fcm_areaname\",\"FCM_ID\")\r\nGO")
        << QStringLiteral("CREATE INDEX \"ix_gm1\"\r\n  ON \"gm\"(\"fcm_areaname\",\"fcm_id\")\r\nGO");

    TCreateIndexInfo keyword{QStringLiteral("order"), QStringLiteral("IX_order0"), {QStringLiteral("user")}, false};
    // Names are always double-quoted, so keywords such as order and user work as names.
    QTest::newRow("key words are quoted")
        << keyword << QStringLiteral("CREATE INDEX \"IX_order0\"\r\n  ON \"order\"(\"user\")\r\nGO")
        << QStringLiteral("CREATE INDEX \"ix_order0\"\r\n  ON \"order\"(\"user\")\r\nGO");

    TCreateIndexInfo noTable{QString(), QStringLiteral("IX_1"), {QStringLiteral("a")}, true};
    // Without a table name the result is empty, even for a primary key.
    QTest::newRow("no table gives nothing") << noTable << QString() << QString();
}

void TestDBClass::indexSql()
{
    QFETCH(TCreateIndexInfo, info);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    QCOMPARE(sqliteDialect().IndexSql(info), sqlite);
    QCOMPARE(pgDialect().IndexSql(info), postgres);
}

// ---------------------------------------------------------------------------
// scripts

void TestDBClass::splitScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("batches");
    // Two separators in a row give no empty batch, and every batch line ends in CR LF.
    QTest::newRow("two separators between two batches")
        << QStringLiteral("a\r\nGO\r\nGO\r\nb") << QStringList{QStringLiteral("a\r\n"), QStringLiteral("b\r\n")};
    // A bare LF and a missing final line end are both turned into CR LF.
    QTest::newRow("no separator is one batch")
        << QStringLiteral("select 1\nselect 2\n") << QStringList{QStringLiteral("select 1\r\nselect 2\r\n")};
    // A separator line may have blanks around it and any letter case.
    QTest::newRow("separator with blanks, any case")
        << QStringLiteral("a\r\n  go  \r\nb\r\n\tGo\r\n") << QStringList{QStringLiteral("a\r\n"), QStringLiteral("b\r\n")};
    QTest::newRow("CR alone breaks lines")
        << QStringLiteral("a\rGO\rb") << QStringList{QStringLiteral("a\r\n"), QStringLiteral("b\r\n")};
    // A blank line is part of the batch next to it, on either side of the separator.
    QTest::newRow("blank lines stay in the batch")
        << QStringLiteral("a\r\n\r\nGO\r\n\r\nb") << QStringList{QStringLiteral("a\r\n\r\n"), QStringLiteral("\r\nb\r\n")};
    // GO counts only alone on its line; GO; or GO after other text stays in the batch.
    QTest::newRow("GO with more on the line is no separator")
        << QStringLiteral("a\r\nGO;\r\nb GO") << QStringList{QStringLiteral("a\r\nGO;\r\nb GO\r\n")};
    // A script of separators only gives no batches, like an empty one.
    QTest::newRow("only separators") << QStringLiteral("GO\r\ngo\r\n") << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
}

void TestDBClass::splitScript()
{
    QFETCH(QString, script);
    QFETCH(QStringList, batches);
    QCOMPARE(sqliteDialect().SplitScript(script), batches);
    QCOMPARE(pgDialect().SplitScript(script), batches);
}

void TestDBClass::batchStatements_data()
{
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QStringList>("sqlite");
    QTest::addColumn<QStringList>("postgres");
    // Most rows expect the same statements from both dialects.
    auto both = [](const char* name, const QString& batch, const QStringList& statements) {
        QTest::newRow(name) << batch << statements << statements;
    };
    both("one statement", QStringLiteral("select 1\r\n"), {QStringLiteral("select 1")});
    // Statements are cut at semicolons, trimmed, and lose their semicolon.
    both("semicolons end statements", QStringLiteral("create table a (x integer);\r\ninsert into a values (1) ;\r\n"),
         {QStringLiteral("create table a (x integer)"), QStringLiteral("insert into a values (1)")});
    // '' is an escaped quote, so 'x;''y' is one literal. The line comment after a semicolon goes
    // to the next statement. Semicolons inside double-quoted names and block comments do not cut.
    both("semicolons in quotes and comments",
         QStringLiteral("insert into a values ('x;''y'); -- c;d\r\nselect \"a;b\" /* ; */ from t"),
         {QStringLiteral("insert into a values ('x;''y')"), QStringLiteral("-- c;d\r\nselect \"a;b\" /* ; */ from t")});
    // Pieces that hold only blanks or comments are dropped.
    both("blank and comments only", QStringLiteral("\r\n  -- nothing\r\n;;/* x */\r\n"), {});
    // An unclosed quote takes the rest of the batch as one statement.
    both("unterminated quote", QStringLiteral("select 'a;b"), {QStringLiteral("select 'a;b")});
    both("Chinese text", s("insert into a values ('星岚；客户;');select 2"),
         {s("insert into a values ('星岚；客户;')"), QStringLiteral("select 2")});

    // Only the SQLite dialect reads [..] and backquotes as names; PostgreSQL cuts inside them.
    QTest::newRow("bracket and backtick names")
        << QStringLiteral("select [a;b], `c;d` from t; select 2")
        << QStringList{QStringLiteral("select [a;b], `c;d` from t"), QStringLiteral("select 2")}
        << QStringList{QStringLiteral("select [a"), QStringLiteral("b], `c"), QStringLiteral("d` from t"),
                       QStringLiteral("select 2")};
    // SQLite keeps a trigger body from BEGIN to END whole; PostgreSQL has no such rule here and
    // cuts at every semicolon.
    QTest::newRow("trigger body")
        << QStringLiteral("CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = 1; DELETE FROM b; END;\r\nselect 2")
        << QStringList{QStringLiteral("CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = 1; DELETE FROM b; END"),
                       QStringLiteral("select 2")}
        << QStringList{QStringLiteral("CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = 1"),
                       QStringLiteral("DELETE FROM b"), QStringLiteral("END"), QStringLiteral("select 2")};
    const QString function = QStringLiteral(
        "CREATE FUNCTION f() RETURNS integer AS $body$ BEGIN RETURN 1; END; $body$ LANGUAGE plpgsql;\r\n"
        "DO $$ BEGIN PERFORM 1; END $$;select $1");
    // PostgreSQL keeps $tag$..$tag$ and $$..$$ bodies whole and does not treat $1 as a quote;
    // SQLite cuts inside the bodies.
    QTest::newRow("dollar-quoted bodies")
        << function
        << QStringList{QStringLiteral("CREATE FUNCTION f() RETURNS integer AS $body$ BEGIN RETURN 1"), QStringLiteral("END"),
                       QStringLiteral("$body$ LANGUAGE plpgsql"), QStringLiteral("DO $$ BEGIN PERFORM 1"),
                       QStringLiteral("END $$"), QStringLiteral("select $1")}
        << QStringList{QStringLiteral("CREATE FUNCTION f() RETURNS integer AS $body$ BEGIN RETURN 1; END; $body$ LANGUAGE plpgsql"),
                       QStringLiteral("DO $$ BEGIN PERFORM 1; END $$"), QStringLiteral("select $1")};
    // PostgreSQL reads E'a\';b' as one literal with an escaped quote and skips nested block
    // comments. For SQLite the backslash is plain, so the literal ends after it, and the quote
    // after b opens a string that never closes and swallows the rest.
    QTest::newRow("escape strings and nested comments")
        << QStringLiteral("select E'a\\';b' /* x /* ; */ ; */; select 2")
        << QStringList{QStringLiteral("select E'a\\'"), QStringLiteral("b' /* x /* ; */ ; */; select 2")}
        << QStringList{QStringLiteral("select E'a\\';b' /* x /* ; */ ; */"), QStringLiteral("select 2")};
    // BEGIN ATOMIC keeps its body whole on PostgreSQL only.
    QTest::newRow("atomic body")
        << QStringLiteral("CREATE FUNCTION g() RETURNS integer LANGUAGE sql BEGIN ATOMIC SELECT 1; END;select 2")
        << QStringList{QStringLiteral("CREATE FUNCTION g() RETURNS integer LANGUAGE sql BEGIN ATOMIC SELECT 1"),
                       QStringLiteral("END"), QStringLiteral("select 2")}
        << QStringList{QStringLiteral("CREATE FUNCTION g() RETURNS integer LANGUAGE sql BEGIN ATOMIC SELECT 1; END"),
                       QStringLiteral("select 2")};
}

void TestDBClass::batchStatements()
{
    QFETCH(QString, batch);
    QFETCH(QStringList, sqlite);
    QFETCH(QStringList, postgres);
    QCOMPARE(sqliteDialect().BatchStatements(batch), sqlite);
    QCOMPARE(pgDialect().BatchStatements(batch), postgres);
}

// ---------------------------------------------------------------------------
// the texts run on both engines

void TestDBClass::values_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<Fragment>("expression");
    QTest::addColumn<QString>("expected");
    struct Case {
        const char* name;
        Fragment expression;
        QString expected;
    };
    // The first case captures this with [=], copying it into the Fragment, because rows run after
    // this function has returned.
    const QString jan31 = QStringLiteral("2024-01-31");
    // Each case must give the same text on both engines. For example, Jan 31 plus a month clamps
    // to Feb 29 in 2024 and Feb 28 in 2023. Differences count unit boundaries crossed, so 23:59 to
    // 02:00 is 3 hours and 23:59:59 to 00:01:00 is 2 minutes. A blank count of 0 or less gives no
    // blanks. In '0.001.002', length 9 minus 4 keeps 0.001.
    const QList<Case> cases = {
        {"add a month on Jan 31 in a leap year",
         [=](const TDBClass& d) { return asDateTimeText(d, d.DateAddExpr(QStringLiteral("m"), QStringLiteral("1"), d.DateLiteral(jan31))); },
         QStringLiteral("2024-02-29 00:00:00")},
        {"add a month on Jan 31",
         [](const TDBClass& d) { return d.DateOnlyExpr(d.DateAddExpr(QStringLiteral("M"), QStringLiteral("1"), d.DateLiteral(QStringLiteral("2023-01-31")))); },
         QStringLiteral("2023-02-28")},
        {"take a month from Mar 31 keeps the time",
         [](const TDBClass& d) { return asDateTimeText(d, d.DateAddExpr(QStringLiteral("m"), QStringLiteral("-1"), d.DateLiteral(QStringLiteral("2024-03-31 10:20:30")))); },
         QStringLiteral("2024-02-29 10:20:30")},
        {"add a year on Feb 29",
         [](const TDBClass& d) { return d.DateOnlyExpr(d.DateAddExpr(QStringLiteral("y"), QStringLiteral("1"), d.DateLiteral(QStringLiteral("2024-02-29")))); },
         QStringLiteral("2025-02-28")},
        {"add 13 months on Jan 15",
         [](const TDBClass& d) { return d.DateOnlyExpr(d.DateAddExpr(QStringLiteral("m"), QStringLiteral("13"), d.DateLiteral(QStringLiteral("2024-01-15")))); },
         QStringLiteral("2025-02-15")},
        {"take 30 days",
         [](const TDBClass& d) { return asDateTimeText(d, d.DateAddExpr(QStringLiteral("d"), QStringLiteral("-30"), d.DateLiteral(QStringLiteral("2024-03-01 08:00:00")))); },
         QStringLiteral("2024-01-31 08:00:00")},
        {"add 5 hours over midnight",
         [](const TDBClass& d) { return asDateTimeText(d, d.DateAddExpr(QStringLiteral("h"), QStringLiteral("5"), d.DateLiteral(QStringLiteral("2024-02-28 22:00:00")))); },
         QStringLiteral("2024-02-29 03:00:00")},
        {"add 90 minutes",
         [](const TDBClass& d) { return asDateTimeText(d, d.DateAddExpr(QStringLiteral("n"), QStringLiteral("90"), d.DateLiteral(QStringLiteral("2024-12-31 23:00:00")))); },
         QStringLiteral("2025-01-01 00:30:00")},
        {"add 3600 seconds",
         [](const TDBClass& d) { return asDateTimeText(d, d.DateAddExpr(QStringLiteral("s"), QStringLiteral("3600"), d.DateLiteral(QStringLiteral("2024-01-01")))); },
         QStringLiteral("2024-01-01 01:00:00")},
        {"add nothing to NULL",
         [](const TDBClass& d) { return d.IsNullExpr(d.DateOnlyExpr(d.DateAddExpr(QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("NULL"))), QStringLiteral("'none'")); },
         QStringLiteral("none")},
        {"days between counts midnights",
         [](const TDBClass& d) { return d.DateDiffExpr(QStringLiteral("d"), d.DateLiteral(QStringLiteral("2024-02-28 23:00:00")), d.DateLiteral(QStringLiteral("2024-03-01 01:00:00"))); },
         QStringLiteral("2")},
        {"days back are negative",
         [](const TDBClass& d) { return d.DateDiffExpr(QStringLiteral("d"), d.DateLiteral(QStringLiteral("2024-03-01")), d.DateLiteral(QStringLiteral("2024-01-31"))); },
         QStringLiteral("-30")},
        {"months between count month changes",
         [](const TDBClass& d) { return d.DateDiffExpr(QStringLiteral("m"), d.DateLiteral(QStringLiteral("2023-12-31")), d.DateLiteral(QStringLiteral("2024-02-01"))); },
         QStringLiteral("2")},
        {"years between count year changes",
         [](const TDBClass& d) { return d.DateDiffExpr(QStringLiteral("y"), d.DateLiteral(QStringLiteral("2023-12-31 23:59:59")), d.DateLiteral(QStringLiteral("2024-01-01"))); },
         QStringLiteral("1")},
        {"hours between",
         [](const TDBClass& d) { return d.DateDiffExpr(QStringLiteral("h"), d.DateLiteral(QStringLiteral("2024-01-31 23:59:00")), d.DateLiteral(QStringLiteral("2024-02-01 02:00:00"))); },
         QStringLiteral("3")},
        {"minutes between",
         [](const TDBClass& d) { return d.DateDiffExpr(QStringLiteral("n"), d.DateLiteral(QStringLiteral("2024-01-31 23:59:59")), d.DateLiteral(QStringLiteral("2024-02-01 00:01:00"))); },
         QStringLiteral("2")},
        {"seconds between",
         [](const TDBClass& d) { return d.DateDiffExpr(QStringLiteral("s"), d.DateLiteral(QStringLiteral("2024-01-31 23:59:59")), d.DateLiteral(QStringLiteral("2024-02-01 00:01:00"))); },
         QStringLiteral("61")},
        {"year of a date",
         [](const TDBClass& d) { return d.YearExpr(d.DateLiteral(QStringLiteral("2024-03-05 10:00:00"))); },
         QStringLiteral("2024")},
        {"month of a date",
         [](const TDBClass& d) { return d.MonthExpr(d.DateLiteral(QStringLiteral("2024-03-05 10:00:00"))); },
         QStringLiteral("3")},
        {"day of a date",
         [](const TDBClass& d) { return d.DayExpr(d.DateLiteral(QStringLiteral("2024-03-05"))); }, QStringLiteral("5")},
        {"year and month",
         [](const TDBClass& d) { return d.YearMonthExpr(d.DateLiteral(QStringLiteral("2024-03-05 10:00:00"))); },
         QStringLiteral("2024-03")},
        {"date only",
         [](const TDBClass& d) { return d.DateOnlyExpr(d.DateLiteral(QStringLiteral("2024-03-05 23:59:59"))); },
         QStringLiteral("2024-03-05")},
        {"four spaces",
         [](const TDBClass& d) { return d.ConcatExpr({QStringLiteral("'['"), d.SpaceExpr(QStringLiteral("4")), QStringLiteral("']'")}); },
         QStringLiteral("[    ]")},
        {"length of four spaces",
         [](const TDBClass& d) { return d.LengthExpr(d.SpaceExpr(QStringLiteral("2 * (9 - 5) / 2"))); }, QStringLiteral("4")},
        {"no spaces for zero",
         [](const TDBClass& d) { return d.LengthExpr(d.SpaceExpr(QStringLiteral("0"))); }, QStringLiteral("0")},
        {"no spaces for less than zero",
         [](const TDBClass& d) { return d.LengthExpr(d.SpaceExpr(QStringLiteral("-3"))); }, QStringLiteral("0")},
        {"length counts characters",
         [](const TDBClass& d) { return d.LengthExpr(s("'星岚客户'")); }, QStringLiteral("4")},
        {"left part",
         [](const TDBClass& d) { return d.LeftExpr(s("'星岚客户'"), QStringLiteral("2")); }, s("星岚")},
        {"left part of a region code",
         [](const TDBClass& d) { return d.LeftExpr(QStringLiteral("'0.001.002'"), d.LengthExpr(QStringLiteral("'0.001.002'")) + QStringLiteral(" - 4")); },
         QStringLiteral("0.001")},
        {"position",
         [](const TDBClass& d) { return d.PositionExpr(QStringLiteral("'c'"), QStringLiteral("'abcabc'")); }, QStringLiteral("3")},
        {"position of Chinese text",
         [](const TDBClass& d) { return d.PositionExpr(s("'客户'"), s("'星岚客户'")); }, QStringLiteral("3")},
        {"position when absent",
         [](const TDBClass& d) { return d.PositionExpr(QStringLiteral("'x'"), QStringLiteral("'abc'")); }, QStringLiteral("0")},
        {"if true",
         [](const TDBClass& d) { return d.IfExpr(QStringLiteral("2 > 1"), QStringLiteral("'a'"), QStringLiteral("'b'")); }, QStringLiteral("a")},
        {"if false",
         [](const TDBClass& d) { return d.IfExpr(QStringLiteral("1 > 2"), QStringLiteral("'a'"), QStringLiteral("'b'")); }, QStringLiteral("b")},
        {"if NULL takes the else",
         [](const TDBClass& d) { return d.IfExpr(QStringLiteral("NULL = 1"), QStringLiteral("'a'"), QStringLiteral("'b'")); }, QStringLiteral("b")},
        {"null replaced",
         [](const TDBClass& d) { return d.IsNullExpr(QStringLiteral("NULL"), QStringLiteral("'x'")); }, QStringLiteral("x")},
        {"max of no rows replaced",
         [](const TDBClass& d) { return QStringLiteral("(SELECT ") + d.IsNullExpr(QStringLiteral("max(v)"), QStringLiteral("0")) + QStringLiteral(" FROM (SELECT 1 AS v) s WHERE v > 1)"); },
         QStringLiteral("0")},
        {"value kept",
         [](const TDBClass& d) { return d.IsNullExpr(QStringLiteral("'v'"), QStringLiteral("'x'")); }, QStringLiteral("v")},
        {"substring",
         [](const TDBClass& d) { return d.SubstringFunc() + QStringLiteral("('0.001.002', 3, 3)"); }, QStringLiteral("001")},
        {"concat with NULL is NULL",
         [](const TDBClass& d) { return d.IsNullExpr(d.ConcatExpr({QStringLiteral("'a'"), QStringLiteral("NULL")}), QStringLiteral("'null'")); },
         QStringLiteral("null")},
        {"number as text",
         [](const TDBClass& d) { return d.ConcatExpr({d.CastToText(QStringLiteral("12")), QStringLiteral("'#'")}); }, QStringLiteral("12#")},
        {"like without case",
         [](const TDBClass& d) { return d.IfExpr(QStringLiteral("'ABC' ") + d.CaseInsensitiveLike() + QStringLiteral(" 'ab%'"), QStringLiteral("'yes'"), QStringLiteral("'no'")); },
         QStringLiteral("yes")},
        {"flag literal",
         [](const TDBClass& d) { return d.IfExpr(d.BoolLiteral(true) + QStringLiteral(" = 1 AND ") + d.BoolLiteral(false) + QStringLiteral(" = 0"), QStringLiteral("'yes'"), QStringLiteral("'no'")); },
         QStringLiteral("yes")},
        {"date literal compares with a date-time",
         [](const TDBClass& d) { return d.IfExpr(d.DateLiteral(QStringLiteral("2024-01-31")) + QStringLiteral(" < ") + d.DateLiteral(QStringLiteral("2024-01-31 00:00:01")), QStringLiteral("'yes'"), QStringLiteral("'no'")); },
         QStringLiteral("yes")},
    };
    // Every case is repeated for each engine TestDb lists, with rows named engine: case.
    for (const QString& engine : TestDb::Engines())
        for (const Case& c : cases)
            QTest::addRow("%s: %s", qPrintable(engine), c.name) << engine << c.expression << c.expected;
}

void TestDBClass::values()
{
    QFETCH(QString, engine);
    QFETCH(Fragment, expression);
    QFETCH(QString, expected);
    // These cases only read, so they share the engine's database.
    Fixture& f = shared(engine);
    QVERIFY(f.Db.isOpen());
    // Each expression runs as a SELECT without FROM, and the value is compared through toString,
    // so integers and dates are checked as their text.
    const QString sql = QStringLiteral("SELECT ") + expression(*f.Dialect);
    const QVariant v = scalar(f.Db, sql);
    QVERIFY2(v.isValid(), qPrintable(sql));
    QCOMPARE(v.toString(), expected);
}

void TestDBClass::nowIsTheLocalTime_data()
{
    TestDb::AddEngineRows();
}

void TestDBClass::nowIsTheLocalTime()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    // The read is bracketed by one second on each side of the local clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString text = scalar(f.Db, QStringLiteral("SELECT ") + asDateTimeText(*f.Dialect, f.Dialect->NowExpr())).toString();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QDateTime now = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY2(now.isValid(), qPrintable(text));
    // The engine's text has no milliseconds, so the lower bound is cut to its whole second. For
    // example, a start at 09:59:59.700 becomes 09:59:59.000, which a result of 09:59:59 still
    // passes.
    QVERIFY2(now >= before.addMSecs(-before.time().msec()) && now <= after, qPrintable(text));
    // whole seconds on both engines
    const QString raw = scalar(f.Db, QStringLiteral("SELECT ") + f.Dialect->CastToText(f.Dialect->NowExpr())).toString();
    // No dot in the raw text shows the value holds whole seconds on both engines.
    QVERIFY2(!raw.contains(QLatin1Char('.')), qPrintable(raw));
}

void TestDBClass::storedDates_data()
{
    TestDb::AddEngineRows();
}

// Dates written and compared through the dialect give the same rows on both engines.
void TestDBClass::storedDates()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    const TDBClass& d = *f.Dialect;
    // The table uses the dialect's identity, date-time and boolean types, plus a plain date
    // column.
    QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE visit (id ") + d.IdentityColumn() + QStringLiteral(", fdate ")
                           + d.TypeName(TDataType::dtDateTime) + QStringLiteral(", fday date, vip ")
                           + d.TypeName(TDataType::dtBoolean) + QStringLiteral(")")));
    const QStringList stamps = {QStringLiteral("2024-01-30 23:59:59"), QStringLiteral("2024-01-31 00:00:00"),
                                QStringLiteral("2024-01-31 18:30:00"), QStringLiteral("2024-02-01 00:00:00"),
                                QStringLiteral("2024-02-29 12:00:00")};
    // vip is true for rows 0, 2 and 4, and fday gets only the first ten characters of each stamp,
    // the day.
    for (int i = 0; i < stamps.size(); ++i)
        QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO visit (fdate, fday, vip) VALUES (%1, %2, %3)")
                               .arg(d.DateLiteral(stamps[i]), d.DateLiteral(stamps[i].left(10)), d.BoolLiteral(i % 2 == 0))));

    // the period filter of the lists: from the day, before the next day
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM visit WHERE fdate >= %1 AND fdate < %2")
                              .arg(d.DateLiteral(QStringLiteral("2024-01-31")), d.DateLiteral(QStringLiteral("2024-02-01"))))
                 .toInt(),
             2);
    // Both Jan 31 rows store the same day, so the date column matches the date literal twice.
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM visit WHERE fday = ") + d.DateLiteral(QStringLiteral("2024-01-31")))
                 .toInt(),
             2);
    // Three of the five rows have vip true.
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM visit WHERE vip = ") + d.BoolLiteral(true)).toInt(), 3);
    // grouping by month
    QSqlQuery q(f.Db);
    // The year-month text goes both into the select and the GROUP BY through %1, and ORDER BY 1
    // sorts the yyyy-MM texts, which sort like dates: January has Jan 30 and two Jan 31 rows,
    // February has two.
    QVERIFY(q.exec(QStringLiteral("SELECT %1, count(*) FROM visit GROUP BY %1 ORDER BY 1").arg(d.YearMonthExpr(QStringLiteral("fdate")))));
    QStringList groups;
    while (q.next())
        groups << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    QCOMPARE(groups, QStringList({QStringLiteral("2024-01=3"), QStringLiteral("2024-02=2")}));
    // The date-only expression gives yyyy-MM-dd text even from a date column, on both engines.
    QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM visit ORDER BY id").arg(d.DateOnlyExpr(QStringLiteral("fday")))));
    QStringList days;
    while (q.next())
        days << q.value(0).toString();
    QCOMPARE(days, QStringList({QStringLiteral("2024-01-30"), QStringLiteral("2024-01-31"), QStringLiteral("2024-01-31"),
                                QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29")}));
    // whole days from each visit to the last one
    QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM visit ORDER BY id")
                       .arg(d.DateDiffExpr(QStringLiteral("d"), QStringLiteral("fdate"), d.DateLiteral(QStringLiteral("2024-02-29"))))));
    QStringList diffs;
    while (q.next())
        diffs << q.value(0).toString();
    // Only dates count: 2024-01-30 23:59:59 to Feb 29 is 30 days, the two Jan 31 rows 29, Feb 1
    // 28, and Feb 29 itself 0.
    QCOMPARE(diffs, QStringList({QStringLiteral("30"), QStringLiteral("29"), QStringLiteral("29"), QStringLiteral("28"),
                                 QStringLiteral("0")}));
}

void TestDBClass::dayOffsetTemplate_data()
{
    TestDb::AddEngineRows();
}

// The condition builder keeps "?" in the amount and puts the number in later.
void TestDBClass::dayOffsetTemplate()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    const TDBClass& d = *f.Dialect;
    // The replace turns -? into -30, and the parentheses from DateAddExpr make the minus apply to
    // the whole number.
    QString before = d.DateAddExpr(QStringLiteral("d"), QStringLiteral("-?"), d.NowExpr());
    before.replace(QLatin1Char('?'), QStringLiteral("30"));
    // Both nows are in one SELECT and use whole seconds, so 30 days back is exactly 30 days, or 30
    // × 1440 = 43200 minutes.
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT ") + d.DateDiffExpr(QStringLiteral("d"), before, d.NowExpr())).toInt(), 30);
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT ") + d.DateDiffExpr(QStringLiteral("n"), before, d.NowExpr())).toInt(),
             30 * 1440);
}

void TestDBClass::execScriptCollectsFailingBatches_data()
{
    TestDb::AddEngineRows();
}

void TestDBClass::execScriptCollectsFailingBatches()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    const QString script = QStringLiteral(
        "create table t (a integer)\r\n"
        "GO\r\n"
        "insert into nosuch values (1)\r\n"
        "GO\r\n"
        "insert into t values (2)");
    // ExecScript returns false but keeps going after a failing batch.
    QVERIFY(!f.Dialect->ExecScript(script));
    const QString head = QStringLiteral("Line4: \r\ninsert into nosuch values (1)\r\n\r\n");
    QVERIFY2(f.Dialect->LastError.startsWith(head), qPrintable(f.Dialect->LastError));
    QVERIFY(f.Dialect->LastError.endsWith(CRLF));
    // Removing the head and the final CR LF leaves only the driver message.
    const QString error = f.Dialect->LastError.mid(head.size()).chopped(2);
    QVERIFY2(error.contains(QLatin1String("nosuch")), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1String("Line")), qPrintable(error));  // one failing batch only
    // the batches before and after the failing one ran
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT sum(a) FROM t")).toInt(), 2);

    // two failing batches give two reports, in script order
    QVERIFY(!f.Dialect->ExecScript(QStringLiteral("select * from nosuch1\r\nGO\r\nselect 1\r\nGO\r\nselect * from nosuch2\r\n")));
    const int first = f.Dialect->LastError.indexOf(QStringLiteral("Line2: \r\nselect * from nosuch1\r\n\r\n"));
    const int second = f.Dialect->LastError.indexOf(QStringLiteral("\r\nLine5: \r\nselect * from nosuch2\r\n\r\n"));
    QCOMPARE(first, 0);
    QVERIFY2(second > 0, qPrintable(f.Dialect->LastError));

    // a new run starts with an empty report
    QVERIFY2(f.Dialect->ExecScript(QStringLiteral("insert into t values (2)\r\nGO\r\ninsert into t values (3)\r\n")),
             qPrintable(f.Dialect->LastError));
    // A successful run clears the report of the earlier run.
    QCOMPARE(f.Dialect->LastError, QString());
    // 2 from the first script plus 2 and 3 now gives 7.
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT sum(a) FROM t")).toInt(), 7);
}

void TestDBClass::execScriptSeparatorIsNotTrimmed_data()
{
    TestDb::AddEngineRows();
}

void TestDBClass::execScriptSeparatorIsNotTrimmed()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    const QString script = QStringLiteral("create table u (a integer)\r\n  go  \r\ncreate table v (a integer)");
    // SplitScript trims the separator line and finds two batches.
    QCOMPARE(f.Dialect->SplitScript(script).size(), 2);
    QVERIFY(!f.Dialect->ExecScript(script));
    QVERIFY2(f.Dialect->LastError.startsWith(
                 QStringLiteral("Line3: \r\ncreate table u (a integer)\r\n  go  \r\ncreate table v (a integer)\r\n\r\n")),
             qPrintable(f.Dialect->LastError));
    // "go" in lower case alone on its line does separate
    QVERIFY2(f.Dialect->ExecScript(QStringLiteral("create table u (a integer)\r\ngo\r\ncreate table v (a integer)")),
             qPrintable(f.Dialect->LastError));
    // The count succeeds only if table v was created by the second batch, which shows that the
    // bare lower-case go separated the batches.
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM v")).toInt(), 0);
}

void TestDBClass::execScriptRunsEveryStatementOfABatch_data()
{
    TestDb::AddEngineRows();
}

void TestDBClass::execScriptRunsEveryStatementOfABatch()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    // Semicolons inside quotes and comments stay in place: the first batch runs as three
    // statements, the tail as one.
    QVERIFY2(f.Dialect->ExecScript(QStringLiteral(
                 "create table w (a integer, b varchar(10));\r\n"
                 "insert into w values (1, 'x;y'); -- one; two\r\n"
                 "insert into w values (2, 'it''s');\r\n"
                 "GO\r\n"
                 "/* ; */ insert into w values (3, NULL)")),
             qPrintable(f.Dialect->LastError));
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM w")).toInt(), 3);
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT b FROM w WHERE a = 1")).toString(), QStringLiteral("x;y"));
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT b FROM w WHERE a = 2")).toString(), QStringLiteral("it's"));
    // The trigger needs a different body per engine: SQLite's BEGIN .. END is kept whole, and
    // PostgreSQL's function body is dollar-quoted.
    if (f.Dialect->IsFileMode()) {
        QVERIFY2(f.Dialect->ExecScript(QStringLiteral(
                     "CREATE TRIGGER w_ins AFTER INSERT ON w BEGIN\r\n"
                     "  UPDATE w SET b = 'new;' WHERE a = new.a;\r\n"
                     "END;\r\n"
                     "insert into w values (4, 'old')")),
                 qPrintable(f.Dialect->LastError));
        QCOMPARE(scalar(f.Db, QStringLiteral("SELECT b FROM w WHERE a = 4")).toString(), QStringLiteral("new;"));
    } else {
        QVERIFY2(f.Dialect->ExecScript(QStringLiteral(
                     "CREATE FUNCTION w_ins() RETURNS trigger LANGUAGE plpgsql AS $$\r\n"
                     "BEGIN NEW.b := 'new;'; RETURN NEW; END;\r\n"
                     "$$;\r\n"
                     "CREATE TRIGGER w_ins BEFORE INSERT ON w FOR EACH ROW EXECUTE FUNCTION w_ins();\r\n"
                     "insert into w values (4, 'old')")),
                 qPrintable(f.Dialect->LastError));
        QCOMPARE(scalar(f.Db, QStringLiteral("SELECT b FROM w WHERE a = 4")).toString(), QStringLiteral("new;"));
    }
    // a batch stops at its first failing statement; the statements before it stay done
    QVERIFY(!f.Dialect->ExecScript(
        QStringLiteral("insert into w values (5, 'a');\r\ninsert into nosuch values (1);\r\ninsert into w values (6, 'b');")));
    QVERIFY2(f.Dialect->LastError.startsWith(QStringLiteral("Line3: ")), qPrintable(f.Dialect->LastError));
    QVERIFY2(f.Dialect->LastError.contains(QLatin1String("nosuch")), qPrintable(f.Dialect->LastError));
    // Row 5 was inserted before the failure and row 6 never ran, so one row is left.
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM w WHERE a >= 5")).toInt(), 1);
}

void TestDBClass::execScriptQueries_data()
{
    TestDb::AddEngineRows();
}

void TestDBClass::execScriptQueries()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    // Passing false runs the batches as queries, as execScriptOnDataset does with a dataset; with
    // no dataset the rows are simply not kept.
    QVERIFY2(f.Dialect->ExecScript(QStringLiteral("select 1\r\nGO\r\nselect 'a' AS x"), nullptr, false),
             qPrintable(f.Dialect->LastError));
    QVERIFY(!f.Dialect->ExecScript(QStringLiteral("select * from nosuch"), nullptr, false));
    // A failure in query mode is reported in the same format.
    QVERIFY(f.Dialect->LastError.startsWith(QStringLiteral("Line1: \r\nselect * from nosuch\r\n\r\n")));
}

void TestDBClass::execScriptOnDataset_data()
{
    TestDb::AddEngineRows();
}

void TestDBClass::execScriptOnDataset()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    // The dataset uses the fixture's own connection, so what ExecScript runs through it is visible
    // to the scalar reads.
    TDataSet dataset(f.Db);
    QVERIFY2(f.Dialect->ExecScript(QStringLiteral("create table z (a integer)\r\nGO\r\ninsert into z values (7)\r\nGO\r\n"),
                                   &dataset),
             qPrintable(f.Dialect->LastError));
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT sum(a) FROM z")).toInt(), 7);

    // as queries: the dataset holds the rows of the last batch
    QVERIFY2(f.Dialect->ExecScript(QStringLiteral("select a from z\r\nGO\r\nselect a * 2 AS b from z"), &dataset, false),
             qPrintable(f.Dialect->LastError));
    QVERIFY(dataset.Active());
    // The last batch doubles the one stored 7, so b is 14 and the dataset stays open on those
    // rows.
    QCOMPARE(dataset.AsInteger(QStringLiteral("b")), 14);

    QVERIFY(!f.Dialect->ExecScript(QStringLiteral("insert into z values (8)\r\nGO\r\nselect * from nosuch\r\nGO\r\n"),
                                   &dataset));
    QVERIFY2(f.Dialect->LastError.startsWith(QStringLiteral("Line4: \r\nselect * from nosuch\r\n\r\n")),
             qPrintable(f.Dialect->LastError));
    // The report is longer than its head plus a closing CR LF, so the driver message is included.
    QVERIFY(f.Dialect->LastError.size() > QStringLiteral("Line4: \r\nselect * from nosuch\r\n\r\n\r\n").size());
    // After the failure the dataset's SQL holds the failing batch.
    QCOMPARE(dataset.SQL().trimmed(), QStringLiteral("select * from nosuch"));
    // 7 plus 8 is 15: the insert batch before the failing one stays done.
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT sum(a) FROM z")).toInt(), 15);
}

void TestDBClass::execScriptWithoutDatabase()
{
    TestDb::IsolateHome();
    // The file lies in a directory that does not exist, so no database can be opened there.
    std::unique_ptr<TDBClass> d(TDBClass::Create(TConnectionParams::SQLite(TestDb::TempDir() + QStringLiteral("/missing/none.db"))));
    QVERIFY(!d->ExecScript(QStringLiteral("select 1\r\nGO\r\nselect 2")));
    // Each batch is still tried and reported, Line2 for the first and Line3 for the tail, and the
    // message names the file.
    QVERIFY2(d->LastError.startsWith(QStringLiteral("Line2: \r\nselect 1\r\n\r\n")), qPrintable(d->LastError));
    QVERIFY(d->LastError.contains(QStringLiteral("Line3: \r\nselect 2\r\n\r\n")));
    QVERIFY(d->LastError.contains(QStringLiteral("none.db")));
    // Reading the schema fails too, sets an error and leaves no tables.
    QVERIFY(!d->ReadSchema());
    QVERIFY(!d->LastError.isEmpty());
    QVERIFY(d->Tables.isEmpty());
    // an empty script has nothing to fail
    QVERIFY(d->ExecScript(QString()));
    QVERIFY(d->LastError.isEmpty());
}

// ---------------------------------------------------------------------------
// schema reading

void TestDBClass::readSchema_data()
{
    TestDb::AddEngineRows();
}

void TestDBClass::readSchema()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    const TDBClass& d = *f.Dialect;
    const QString date = d.TypeName(TDataType::dtDateTime);
    // The script builds four tables: a single-column key, an identity table with a foreign key and
    // two indexes, a table with a two-column key in reverse order, and a table referencing that
    // key.
    QVERIFY(f.Dialect->ExecScript(
        QStringLiteral("CREATE TABLE region (code varchar(20) NOT NULL, name varchar(50), PRIMARY KEY (code))\r\nGO\r\n")
        + QStringLiteral("CREATE TABLE cust (id ") + d.IdentityColumn()
        + QStringLiteral(", code varchar(20) NOT NULL, region varchar(20) REFERENCES region, note TEXT, "
                         "amount NUMERIC(18,2), born ")
        + date + QStringLiteral(", visits INTEGER, flag ") + d.TypeName(TDataType::dtBoolean)
        + QStringLiteral(")\r\nGO\r\n"
                         "CREATE INDEX cust_code ON cust (code, region)\r\nGO\r\n"
                         "CREATE INDEX a_cust_note ON cust (note)\r\nGO\r\n"
                         "CREATE TABLE pair (a integer NOT NULL, b varchar(5), c date, PRIMARY KEY (b, a))\r\nGO\r\n"
                         "CREATE TABLE pairref (id ")
        + d.IdentityColumn()
        + QStringLiteral(", pa integer, pb varchar(5), FOREIGN KEY (pb, pa) REFERENCES pair (b, a) ON DELETE CASCADE)")));
    // ExecScript reports no error, so every batch ran.
    QVERIFY2(f.Dialect->LastError.isEmpty(), qPrintable(f.Dialect->LastError));

    QVERIFY2(f.Dialect->ReadSchema(), qPrintable(f.Dialect->LastError));
    const QList<TCreateTableInfo>& tables = f.Dialect->Tables;
    QStringList names;
    for (const TCreateTableInfo& t : tables)
        names << t.TableName;
    // Tables come back sorted by name, not in creation order.
    QCOMPARE(names, QStringList({QStringLiteral("cust"), QStringLiteral("pair"), QStringLiteral("pairref"), QStringLiteral("region")}));

    const TCreateTableInfo& cust = *findTable(tables, QStringLiteral("cust"));
    QCOMPARE(cust.ColumnNames, QStringList({QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("region"),
                                            QStringLiteral("note"), QStringLiteral("amount"), QStringLiteral("born"),
                                            QStringLiteral("visits"), QStringLiteral("flag")}));
    // Kinds come from the declared types: the identity column is dtAutoInc, TEXT is dtMemo,
    // NUMERIC is dtNumeric and the engine's date-time type is dtDateTime. The boolean's SMALLINT
    // reads back as dtInteger.
    QCOMPARE(columnKinds(cust), QStringList({QStringLiteral("dtAutoInc"), QStringLiteral("dtString"), QStringLiteral("dtString"),
                                             QStringLiteral("dtMemo"), QStringLiteral("dtNumeric"), QStringLiteral("dtDateTime"),
                                             QStringLiteral("dtInteger"), QStringLiteral("dtInteger")}));
    // Only varchar columns have a length; every other column has 0.
    QCOMPARE(lengths(cust.MaxLengths), QStringLiteral("0,20,20,0,0,0,0,0"));
    // Only the identity key and code are not null; the other columns were declared nullable.
    QCOMPARE(flags(cust.NotNulls), QStringLiteral("11000000"));
    QCOMPARE(cust.Indexes.size(), 3);
    // The primary key comes first and is named PK_ plus the table name, whatever name the database
    // gave it.
    QCOMPARE(cust.Indexes[0].IndexName, QStringLiteral("PK_cust"));
    QVERIFY(cust.Indexes[0].PrimaryKey);
    QCOMPARE(cust.Indexes[0].TableName, QStringLiteral("cust"));
    QCOMPARE(cust.Indexes[0].Columns, QStringList{QStringLiteral("id")});
    // the others by their names in the database: a_cust_note, then cust_code
    QCOMPARE(cust.Indexes[1].IndexName, QStringLiteral("IX_cust1"));
    QVERIFY(!cust.Indexes[1].PrimaryKey);
    QCOMPARE(cust.Indexes[1].Columns, QStringList{QStringLiteral("note")});
    // Other indexes are renamed IX_ plus the table name and a running number, in the order of
    // their names in the database.
    QCOMPARE(cust.Indexes[2].IndexName, QStringLiteral("IX_cust2"));
    QCOMPARE(cust.Indexes[2].Columns, QStringList({QStringLiteral("code"), QStringLiteral("region")}));
    QCOMPARE(cust.ForeignKeys.size(), 1);
    // Foreign keys are named FK_, then the referencing table, an underscore and the referenced
    // table.
    QCOMPARE(cust.ForeignKeys[0].KeyName, QStringLiteral("FK_cust_region"));
    QCOMPARE(cust.ForeignKeys[0].ReferencingTable, QStringLiteral("cust"));
    QCOMPARE(cust.ForeignKeys[0].ReferencedTable, QStringLiteral("region"));
    QCOMPARE(cust.ForeignKeys[0].ReferencingColumns, QStringList{QStringLiteral("region")});
    QCOMPARE(cust.ForeignKeys[0].ReferencedColumns, QStringList{QStringLiteral("code")});

    const TCreateTableInfo& pair = *findTable(tables, QStringLiteral("pair"));
    // A plain date column reads as dtDateTime too.
    QCOMPARE(columnKinds(pair), QStringList({QStringLiteral("dtInteger"), QStringLiteral("dtString"), QStringLiteral("dtDateTime")}));
    QCOMPARE(lengths(pair.MaxLengths), QStringLiteral("0,5,0"));
    QCOMPARE(flags(pair.NotNulls), QStringLiteral("110"));  // key columns hold no NULL
    QCOMPARE(pair.Indexes.size(), 1);
    QCOMPARE(pair.Indexes[0].IndexName, QStringLiteral("PK_pair"));
    // The key lists its columns in its own order, b then a, not in table order.
    QCOMPARE(pair.Indexes[0].Columns, QStringList({QStringLiteral("b"), QStringLiteral("a")}));
    QVERIFY(pair.ForeignKeys.isEmpty());

    const TCreateTableInfo& pairref = *findTable(tables, QStringLiteral("pairref"));
    QCOMPARE(pairref.ForeignKeys.size(), 1);
    QCOMPARE(pairref.ForeignKeys[0].KeyName, QStringLiteral("FK_pairref_pair"));
    // A composite key keeps its column pairing, pb with b and pa with a.
    QCOMPARE(pairref.ForeignKeys[0].ReferencingColumns, QStringList({QStringLiteral("pb"), QStringLiteral("pa")}));
    QCOMPARE(pairref.ForeignKeys[0].ReferencedColumns, QStringList({QStringLiteral("b"), QStringLiteral("a")}));

    const TCreateTableInfo& region = *findTable(tables, QStringLiteral("region"));
    QCOMPARE(columnKinds(region), QStringList({QStringLiteral("dtString"), QStringLiteral("dtString")}));
    QCOMPARE(lengths(region.MaxLengths), QStringLiteral("20,50"));
    QCOMPARE(flags(region.NotNulls), QStringLiteral("10"));
    QCOMPARE(region.Indexes.size(), 1);
    QVERIFY(region.Indexes[0].PrimaryKey);

    // read again: replaced, not appended
    QVERIFY(f.Dialect->ReadSchema());
    QCOMPARE(f.Dialect->Tables.size(), 4);
}

void TestDBClass::readSchemaOfIndexSql_data()
{
    TestDb::AddEngineRows();
}

// What IndexSql writes reads back as the same key and index on both engines.
void TestDBClass::readSchemaOfIndexSql()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    TDBClass& d = *f.Dialect;
    // The table starts without any key or index; only k is declared not null.
    QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE loose (k integer NOT NULL, v varchar(10), w integer)")));
    const TCreateIndexInfo key{QStringLiteral("loose"), QStringLiteral("PK_loose"), {QStringLiteral("k")}, true};
    // The index names its second column in upper case.
    const TCreateIndexInfo index{QStringLiteral("loose"), QStringLiteral("IX_loose1"), {QStringLiteral("v"), QStringLiteral("W")}, false};
    // Each IndexSql result already ends with a GO line, so joining them with CR LF gives a
    // two-batch script.
    QVERIFY2(d.ExecScript(d.IndexSql(key) + CRLF + d.IndexSql(index)), qPrintable(d.LastError));
    // the key holds
    QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO loose (k, v) VALUES (1, 'a')")));
    QSqlQuery q(f.Db);
    // A second row with k = 1 is refused, so the key written by IndexSql is enforced.
    QVERIFY(!q.exec(QStringLiteral("INSERT INTO loose (k, v) VALUES (1, 'b')")));

    QVERIFY2(d.ReadSchema(), qPrintable(d.LastError));
    QCOMPARE(d.Tables.size(), 1);
    const TCreateTableInfo& t = d.Tables[0];
    QCOMPARE(t.Indexes.size(), 2);
    QVERIFY(t.Indexes[0].PrimaryKey);
    QCOMPARE(t.Indexes[0].IndexName, QStringLiteral("PK_loose"));
    QCOMPARE(t.Indexes[0].Columns, QStringList{QStringLiteral("k")});
    QVERIFY(!t.Indexes[1].PrimaryKey);
    QCOMPARE(t.Indexes[1].IndexName, QStringLiteral("IX_loose1"));
    // The upper-case W reads back as the table's column w.
    QCOMPARE(t.Indexes[1].Columns, QStringList({QStringLiteral("v"), QStringLiteral("w")}));
    // Only k was declared not null; the key adds nothing beyond it.
    QCOMPARE(flags(t.NotNulls), QStringLiteral("100"));
    // the read schema writes the same statements again
    QCOMPARE(d.IndexSql(t.Indexes[0]), d.IndexSql(key));
}

// Only the tables in scope, views when asked for; names in any case.
void TestDBClass::readCatalogueScope_data()
{
    TestDb::AddEngineRows();
}

void TestDBClass::readCatalogueScope()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    const TDBClass& d = *f.Dialect;
    QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE alpha (a integer PRIMARY KEY, b varchar(8))")));
    QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE beta (c integer)")));
    QVERIFY(exec(f.Db, QStringLiteral("CREATE VIEW gamma AS SELECT b FROM alpha")));
    // Formats each table read as name:columns:lengths:index count, e.g. alpha:a,b:0,8:1 for
    // alpha's two columns, b's length 8 and its one key.
    auto names = [&](const QStringList& only, bool views) {
        TCatalogueScope scope;
        scope.Tables = only;
        scope.Views = views;
        QList<TCreateTableInfo> tables;
        QString error;
        if (!d.ReadCatalogue(f.Db, scope, &tables, &error))
            return QStringList{QStringLiteral("error: ") + error};
        QStringList out;
        for (const TCreateTableInfo& t : std::as_const(tables))
            out << t.TableName + QLatin1Char(':') + t.ColumnNames.join(QLatin1Char(',')) + QLatin1Char(':')
                       + lengths(t.MaxLengths) + QLatin1Char(':') + QString::number(t.Indexes.size());
        return out;
    };
    // An empty table list means every table; views come only when asked for.
    QCOMPARE(names({}, false), QStringList({QStringLiteral("alpha:a,b:0,8:1"), QStringLiteral("beta:c:0:0")}));
    // The view's column b carries alpha.b's length 8 and no index.
    QCOMPARE(names({}, true), QStringList({QStringLiteral("alpha:a,b:0,8:1"), QStringLiteral("beta:c:0:0"),
                                           QStringLiteral("gamma:b:8:0")}));
    // Names match in any case, but a named view is still left out unless views are asked for.
    QCOMPARE(names({QStringLiteral("ALPHA"), QStringLiteral("Gamma")}, false), QStringList{QStringLiteral("alpha:a,b:0,8:1")});
    QCOMPARE(names({QStringLiteral("ALPHA"), QStringLiteral("Gamma")}, true),
             QStringList({QStringLiteral("alpha:a,b:0,8:1"), QStringLiteral("gamma:b:8:0")}));
    // A name that matches nothing gives an empty list, not a failure.
    QCOMPARE(names({QStringLiteral("nosuch")}, true), QStringList());

    QList<TCreateTableInfo> tables;
    QString error;
    // An invalid database gives false and an error text.
    QVERIFY(!d.ReadCatalogue(QSqlDatabase(), TCatalogueScope(), &tables, &error));
    QVERIFY(!error.isEmpty());
}

// ---------------------------------------------------------------------------
// the script splitter

void TestDBClass::cutBatches_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<TScriptCut>("how");
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("endLines");

    // as SplitScript cuts
    QTest::newRow("script") << s("a\r\n  go \r\n\r\nGO\r\nb") << s("GO") << TScriptCut()
                            << QStringList({s("a\r\n"), s("\r\n"), s("b\r\n")}) << s("2,4,5");
    // as ExecScript cuts: the separator line is the separator alone
    TScriptCut exact;
    exact.TrimmedSeparator = false;
    QTest::newRow("exact separator") << s("a\r\n go\r\nb\r\nGO\r\n") << s("GO") << exact
                                     << QStringList{s("a\r\n go\r\nb\r\n")} << s("4");
    // as the patch script is cut: comments go, blank batches and the tail are left out
    TScriptCut patch;
    patch.StripLineComments = true;
    patch.KeepTail = false;
    patch.DropBlank = true;
    patch.EndLastLine = false;
    // x -- c loses its comment but keeps the blank before it. The -- only batch is empty after
    // stripping and is dropped. The tail y is left out. Without a final line end the batch is just
    // x and a blank.
    QTest::newRow("patch") << s("x -- c\ngo\n-- only\r\ngo\ny\n") << s("go") << patch << QStringList{s("x ")} << s("2");
    // as the schema steps are cut: lines joined by LF, trimmed, comment-only parts left out
    TScriptCut steps;
    steps.DropBlank = true;
    steps.LineEnd = s("\n");
    steps.TrimBatch = true;
    QTest::newRow("steps") << s("  a\r\nb \r\nGO\r\n-- c\r\n\r\ngo\r\nc") << s("GO") << steps
                           << QStringList({s("a\nb"), s("c")}) << s("3,7");
    // An empty script gives no batches.
    QTest::newRow("empty") << QString() << s("GO") << TScriptCut() << QStringList() << QString();
}

void TestDBClass::cutBatches()
{
    QFETCH(QString, script);
    QFETCH(QString, separator);
    QFETCH(TScriptCut, how);
    QFETCH(QStringList, batches);
    QFETCH(QString, endLines);
    QStringList texts;
    QStringList ends;
    // CutBatches is static: it needs only the script, the separator and the options, no dialect.
    for (const TScriptBatch& b : TDBClass::CutBatches(script, separator, how)) {
        texts << b.Text;
        ends << QString::number(b.EndLine);
    }
    QCOMPARE(texts, batches);
    QCOMPARE(ends.join(QLatin1Char(',')), endLines);
}

// ---------------------------------------------------------------------------
// upkeep and maintenance statements

void TestDBClass::upkeepSql_data()
{
    QTest::addColumn<Fragment>("fragment");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgres");

    // PostgreSQL also refreshes planner statistics along with the vacuum.
    QTest::newRow("compact") << Fragment([](const TDBClass& d) { return d.CompactSql(); }) << s("VACUUM")
                             << s("VACUUM ANALYZE");
    // Both list tables and views: SQLite leaves out its internal sqlite-prefixed names, and
    // PostgreSQL reads the current schema.
    QTest::newRow("relation names") << Fragment([](const TDBClass& d) { return d.RelationNamesSql(); })
                                    << s("select name from sqlite_master where type in ('table', 'view') and name not like 'sqlite%'")
                                    << s("select table_name from information_schema.tables where table_schema = current_schema()");
    QTest::newRow("insert skipping known")
        << Fragment([](const TDBClass& d) {
               // Only PostgreSQL's ON CONFLICT uses the key column; SQLite's INSERT OR IGNORE
               // skips a row on any constraint it breaks.
               return d.InsertSkippingKnownSql(s("cndate"), s("endate, cndate"), s("(?, ?),(?, ?)"), s("endate"));
           })
        << s("insert or ignore into cndate (endate, cndate) values (?, ?),(?, ?)")
        << s("insert into cndate (endate, cndate) values (?, ?),(?, ?) on conflict (endate) do nothing");
    // SQLite records the new length in t_columnlength, deleting the old row first so each column
    // keeps one; PostgreSQL changes the column type.
    QTest::newRow("widen varchar")
        << Fragment([](const TDBClass& d) { return d.WidenVarcharSql(s("cm"), s("cm_name"), 80).join(QLatin1Char('\n')); })
        << s("delete from t_columnlength where tablename='cm' and fieldname='cm_name'\n"
             "insert into t_columnlength (tablename, fieldname, fieldlength) values ('cm','cm_name',80)")
        << s("ALTER TABLE cm ALTER COLUMN cm_name TYPE varchar(80)");
    // The applied time defaults to local now in whole seconds on both engines.
    QTest::newRow("version table")
        << Fragment([](const TDBClass& d) { return d.VersionTableSql(); })
        << s("CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, name varchar(100), "
             "applied_at DATETIME DEFAULT (datetime('now','localtime')))")
        << s("CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, name varchar(100), "
             "applied_at TIMESTAMP(0) DEFAULT (LOCALTIMESTAMP(0)))");
    QTest::newRow("date value") << Fragment([](const TDBClass& d) {
        const QVariant v = d.DateValue(QDate(2024, 2, 29));
        // The bound date value differs by engine, yyyy-MM-dd text for SQLite and a QDate for
        // PostgreSQL, and its meta type name shows which one.
        return QString::fromLatin1(v.metaType().name()) + QLatin1Char(' ') + v.toString();
    }) << s("QString 2024-02-29") << s("QDate 2024-02-29");
    // PostgreSQL lower-cases the name before quoting it; both double the quote inside.
    QTest::newRow("quote name") << Fragment([](const TDBClass& d) { return d.QuoteName(s("Cust\"x")); })
                                << s("\"Cust\"\"x\"") << s("\"cust\"\"x\"");
}

void TestDBClass::upkeepSql()
{
    QFETCH(Fragment, fragment);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    QCOMPARE(fragment(sqliteDialect()), sqlite);
    QCOMPARE(fragment(pgDialect()), postgres);
}

void TestDBClass::upkeepSqlRuns_data()
{
    TestDb::AddEngineRows();
}

// The upkeep statements do on each engine what they say.
void TestDBClass::upkeepSqlRuns()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    const TDBClass& d = *f.Dialect;
    QVERIFY(exec(f.Db, d.VersionTableSql()));
    QVERIFY(exec(f.Db, d.VersionTableSql()));  // IF NOT EXISTS
    QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO schema_version (version, name) VALUES (1, 'one')")));
    // The applied time is filled by its default when the insert leaves it out.
    QVERIFY(!scalar(f.Db, QStringLiteral("SELECT applied_at FROM schema_version")).isNull());

    // rows whose key is there already are skipped
    QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE k (id integer PRIMARY KEY, v varchar(5), d ")
                           + d.TypeName(TDataType::dtDateTime) + QLatin1Char(')')));
    // Two inserts of two rows each: the first adds ids 1 and 2; the second skips id 2 and adds 3.
    // That gives 3 rows, and id 2 keeps b.
    for (const QVariantList& rows : {QVariantList{1, s("a"), 2, s("b")}, QVariantList{2, s("x"), 3, s("c")}}) {
        QSqlQuery q(f.Db);
        // The same statement text is prepared each time, and values bind to the four placeholders
        // in order.
        QVERIFY(q.prepare(d.InsertSkippingKnownSql(s("k"), s("id, v"), s("(?, ?),(?, ?)"), s("id"))));
        for (const QVariant& v : rows)
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM k")).toInt(), 3);
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT v FROM k WHERE id = 2")).toString(), s("b"));

    // a bound date matches the literal of the same day
    {
        QSqlQuery q(f.Db);
        QVERIFY(q.prepare(QStringLiteral("UPDATE k SET d = ? WHERE id = 3")));
        // The date is bound in the form DateValue chooses, and it must equal the literal of the
        // same day.
        q.addBindValue(d.DateValue(QDate(2024, 2, 29)));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM k WHERE d = ") + d.DateLiteral(s("2024-02-29"))).toInt(), 1);

    // the widened length is what the catalogue reads
    QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE t_columnlength (tablename varchar(50), fieldname varchar(50), "
                                      "fieldlength integer)")));
    // The statements are run one by one as the dialect returns them.
    for (const QString& sql : d.WidenVarcharSql(s("k"), s("v"), 20))
        QVERIFY(exec(f.Db, sql));
    TCatalogueScope scope;
    scope.Tables = QStringList{s("k")};
    QList<TCreateTableInfo> tables;
    QString error;
    QVERIFY2(d.ReadCatalogue(f.Db, scope, &tables, &error), qPrintable(error));
    // Table k is id, v, d, and v now reads as 20 on both engines, although on SQLite the
    // statements only touched t_columnlength.
    QCOMPARE(lengths(tables.value(0).MaxLengths), s("0,20,0"));
    // A 20-character value now fits v.
    QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO k (id, v) VALUES (4, '%1')").arg(QString(20, QLatin1Char('w')))));

    // an integer column made 64 bits wide once; nothing more to do afterwards
    QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE s (seqno integer)")));
    const QString widen = d.WidenToBigintSql(f.Db, s("s"), s("seqno"));
    // Empty exactly on SQLite, whose integers already hold 64 bits; on PostgreSQL an ALTER
    // statement comes back.
    QCOMPARE(widen.isEmpty(), d.IsFileMode());
    if (!widen.isEmpty())
        QVERIFY(exec(f.Db, widen));
    // Once the column is wide, a second call has nothing to do.
    QCOMPARE(d.WidenToBigintSql(f.Db, s("s"), s("seqno")), QString());
    // 5000000000 is above 2147483647, the 32-bit limit, so it fits only a 64-bit column.
    QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO s VALUES (5000000000)")));
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT seqno FROM s")).toLongLong(), 5000000000LL);

    // the connection that made a table may alter and write it; a missing table is left
    // to the statement (a role without the rights is the limited session's test)
    QVERIFY(d.MayAlterTable(f.Db, s("s")));
    QVERIFY(d.MayWriteTable(f.Db, s("s")));
    // A missing table gives true, leaving the failure to the statement that uses it.
    QVERIFY(d.MayAlterTable(f.Db, s("nosuchtable")));
    QVERIFY(d.MayWriteTable(f.Db, s("nosuchtable")));

    // identities go on after explicit values
    QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE idt (id ") + d.IdentityColumn() + QStringLiteral(", v integer)")));
    QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO idt (id, v) VALUES (5, 1)")));
    // After an explicit id of 5, the next generated id must be 6, not 1.
    QVERIFY2(d.ResetIdentities(f.Db, &error), qPrintable(error));
    QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO idt (v) VALUES (2)")));
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT id FROM idt WHERE v = 2")).toInt(), 6);

    // tables and views by name
    QVERIFY(exec(f.Db, QStringLiteral("CREATE VIEW kv AS SELECT v FROM k")));
    QStringList names;
    QSqlQuery q(f.Db);
    QVERIFY(q.exec(d.RelationNamesSql()));
    while (q.next())
        names << q.value(0).toString().toLower();
    names.sort();
    QCOMPARE(names, QStringList({s("idt"), s("k"), s("kv"), s("s"), s("schema_version"), s("t_columnlength")}));
    // finish ends the active read on the connection before the compact statement runs.
    q.finish();

    QVERIFY(exec(f.Db, d.CompactSql()));
}

void TestDBClass::addForeignKey_data()
{
    TestDb::AddEngineRows();
}

// The key is added with the table's rows and indexes kept; rows without a
// referenced row leave the table as it was.
void TestDBClass::addForeignKey()
{
    Fixture f(TestDb::CurrentEngine());
    QVERIFY(f.Db.isOpen());
    const TDBClass& d = *f.Dialect;
    // The parent has a two-column key that the children will reference.
    QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE parent (a varchar(10) NOT NULL, b integer NOT NULL, PRIMARY KEY (a, b))")));
    // child and orphan are built the same way, each with an identity key and an index on pa and
    // pb.
    for (const QString& child : {s("child"), s("orphan")}) {
        QVERIFY(exec(f.Db, QStringLiteral("CREATE TABLE %1 (id ").arg(child) + d.IdentityColumn()
                               + QStringLiteral(", pa varchar(10), pb integer)")));
        QVERIFY(exec(f.Db, QStringLiteral("CREATE INDEX ix_%1 ON %1 (pa, pb)").arg(child)));
    }
    QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO parent VALUES ('x', 1)")));
    QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO child (pa, pb) VALUES ('x', 1)")));
    QVERIFY(exec(f.Db, QStringLiteral("INSERT INTO orphan (pa, pb) VALUES ('y', 2)")));

    auto keyOf = [](const QString& table) {
        TCreateForeignInfo key;
        key.KeyName = QStringLiteral("FK_") + table + QStringLiteral("_parent");
        key.ReferencingTable = table;
        key.ReferencingColumns = QStringList{s("pa"), s("pb")};
        key.ReferencedTable = s("parent");
        key.ReferencedColumns = QStringList{s("a"), s("b")};
        return key;
    };
    QString error;
    // child's row ('x', 1) has its parent, so the key is added.
    QVERIFY2(d.AddForeignKey(f.Db, keyOf(s("child")), &error), qPrintable(error));
    // orphan's row ('y', 2) has no parent, so adding the key fails with an error text.
    QVERIFY(!d.AddForeignKey(f.Db, keyOf(s("orphan")), &error));
    QVERIFY(!error.isEmpty());

    QList<TCreateTableInfo> tables;
    QVERIFY2(d.ReadCatalogue(f.Db, TCatalogueScope(), &tables, &error), qPrintable(error));
    const TCreateTableInfo& child = *findTable(tables, s("child"));
    QCOMPARE(child.ForeignKeys.size(), 1);
    QCOMPARE(child.ForeignKeys[0].ReferencedTable, s("parent"));
    QCOMPARE(child.ForeignKeys[0].ReferencingColumns, QStringList({s("pa"), s("pb")}));
    QCOMPARE(child.ForeignKeys[0].ReferencedColumns, QStringList({s("a"), s("b")}));
    QCOMPARE(child.Indexes.size(), 2);  // the key and ix_child
    const TCreateTableInfo& orphan = *findTable(tables, s("orphan"));
    QVERIFY(orphan.ForeignKeys.isEmpty());
    // orphan still has both its indexes after the failed attempt.
    QCOMPARE(orphan.Indexes.size(), 2);
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM child")).toInt(), 1);
    // The failed attempt leaves orphan's row in place.
    QCOMPARE(scalar(f.Db, QStringLiteral("SELECT count(*) FROM orphan")).toInt(), 1);
    QVERIFY(!exec(f.Db, QStringLiteral("INSERT INTO child (pa, pb) VALUES ('z', 9)")));  // the key holds
}

// Runs every private slot, with rows from its _data partner, without creating a GUI application.
QTEST_GUILESS_MAIN(TestDBClass)
#include "tst_dbclass.moc"
