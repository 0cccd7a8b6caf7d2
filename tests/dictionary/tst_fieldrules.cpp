/*
 * Runs the field rules of the customer, purchase-line, score, award and course tables against real
 * installed databases, and tests the pure helper functions without a database. Each test builds a
 * fresh fixture of a connected data module and table infos, then builds a TFieldRules from one
 * table's dictionary entry. For the rule tests it opens an editable TDataSet, attaches the rules
 * and changes fields through SetValue. The rules answer by writing other fields, by calling the
 * fake view or by queuing updates of other rows. Attach must come before the edits, and
 * PostWithPendingUpdates writes queued updates together with the row. Each test row gets its own
 * log file so that logged rule errors can be read back.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/DataSetValues.h"
#include "core/Log.h"
#include "core/LunarCalendar.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "dictionary/FieldRules.h"

#include <QFile>
#include <QTest>

#include <memory>
#include <tuple>

using SqlText::Quoted;

namespace {

// The area and code of the one customer every fixture inserts; the helpers below file new purchase
// lines under this customer unless told otherwise.
const QString kArea = QStringLiteral("0.001");
const QString kCustomer = QStringLiteral("0010701010001");

// The window side of the rules: the lunar drop-downs and the post-code drop-down.
class TFakeView : public TFieldRulesView {
public:
    // Month and Day stand for the two lunar drop-downs: the rules write them through SetLunar, and
    // tests write them directly to play a user's choice before an age change. SetLunarCalls counts
    // writes, so a test can prove that no lunar rule ran.
    int Month = 0;
    int Day = 0;
    int SetLunarCalls = 0;
    QStringList PostItems;
    int PostItemCalls = 0;

    void SetLunar(int month, int day) override
    {
        Month = month;
        Day = day;
        ++SetLunarCalls;
    }
    // Reports a choice only when both values are positive, so setting Day to 0 reads as a blank
    // drop-down and the age-to-birthday rule does nothing.
    bool Lunar(int* month, int* day) const override
    {
        *month = Month;
        *day = Day;
        return Month > 0 && Day > 0;
    }
    // Keeps only the last list; PostItemCalls lets postCode check that one address change offers
    // the list exactly once.
    void SetPostCodeItems(const QStringList& items) override
    {
        PostItems = items;
        ++PostItemCalls;
    }
};

// Data is declared before Infos, so the table infos, which are built from a raw pointer to the
// data module, are destroyed before the module they use.
struct TFixture {
    std::unique_ptr<TQData> Data;
    std::unique_ptr<TTableInfos> Infos;
};

}  // namespace

class TestFieldRules : public QObject {
    Q_OBJECT

    QString FLog;

    // A connected data module on a new installed database with one customer.
    static TFixture fixture(const QString& engine)
    {
        // Each call connects to a new installed database of the given engine, so tests share no
        // rows; a failed connect is only warned about, and the first query of the test then fails.
        TFixture f;
        f.Data = std::make_unique<TQData>();
        if (!f.Data->Connect(TestDb::InstalledDatabase(engine)))
            qWarning("connect failed: %s", qPrintable(f.Data->LastError()));
        f.Data->LoginName = QStringLiteral("manager");
        f.Infos = std::make_unique<TTableInfos>(f.Data.get());
        // The one customer that the purchase-line helpers and most customer-table tests work on;
        // the name is a fixed literal inside the SQL.
        f.Data->Exec("insert into cm (cm_areaname, cm_id, cm_name) values (" + Quoted(kArea) + "," + Quoted(kCustomer)
                     + ", '张三')");
        return f;
    }

    static bool exec(TQData& data, const QString& sql, const QVariantList& params = {})
    {
        // Runs a statement on its own dataset and binds the positional parameters only when some
        // are given; on failure it warns with the SQL and the driver's error and returns false, so
        // callers wrap it in QVERIFY.
        TDataSet q(data.adocMain());
        q.SetSQL(sql);
        if (!params.isEmpty())
            q.SetParams(params);
        if (!q.ExecSQL()) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.LastError()));
            return false;
        }
        return true;
    }

    static bool addItem(TQData& data, int id, const QString& name, double price, double score, int useTimes)
    {
        // The price, score and use count stored here are what the purchase-line rules look up by
        // product name; serviceEndDates uses a use count of 30.
        return exec(data,
                    "insert into itemset (item_id, item_name, item_price, item_score, item_usetimes) values (?,?,?,?,?)",
                    {id, name, price, score, useTimes});
    }

    static bool addLine(TQData& data, const QString& date, const QString& product, int qty, double received = 0,
                        double points = 0, const QString& customer = kCustomer)
    {
        // Writes a line straight into the table, past any rules, so a stored line has no end date
        // until a rule chain or a post writes one; received money and points default to 0.
        return exec(data,
                    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, fscore) values (?,?,?,?,?,?,?)",
                    {kArea, customer, date, product, qty, received, points});
    }

    // The customer's purchase lines, editable.
    static std::unique_ptr<TDataSet> lines(TQData& data)
    {
        // All lines of the fixture customer, ordered by date and then by id, so lines of one day
        // keep the order in which they were stored.
        auto ds = std::make_unique<TDataSet>(data.adocMain());
        ds->SetSQL("select * from gm where fcm_areaname=? and fcm_id=? order by fdate, gm_id");
        ds->SetParams({kArea, kCustomer});
        // Names gm and its key gm_id as the update target, so Edit, Append and Post write back to
        // the table.
        ds->SetUpdateTable("gm", {"gm_id"}, "gm_id");
        if (!ds->Open())
            qWarning("%s", qPrintable(ds->LastError()));
        return ds;
    }

    static std::unique_ptr<TDataSet> table(TQData& data, const QString& name, const QString& key)
    {
        auto ds = std::make_unique<TDataSet>(data.adocMain());
        // Table and key names are joined into the SQL text, so callers pass only the fixed names
        // used by these tests.
        ds->SetSQL("select * from " + name + " order by " + key);
        ds->SetUpdateTable(name, {key}, key);
        if (!ds->Open())
            qWarning("%s", qPrintable(ds->LastError()));
        return ds;
    }

    // A new purchase line of the customer.
    static void appendLine(TDataSet& ds)
    {
        // Sets the customer fields right after Append, because the rules that look at the
        // customer's other lines select them by these two values.
        ds.Append();
        ds.SetValue("fcm_areaname", kArea);
        ds.SetValue("fcm_id", kCustomer);
    }

    static QString endDate(TQData& data, const QVariant& gmId)
    {
        // Reads the stored end date of one line from a separate dataset, so it shows what is in
        // the database and not what the edited dataset holds.
        TDataSet q(data.adocMain());
        q.SetSQL("select fenddate from gm where gm_id=?");
        q.SetParams({gmId});
        if (!q.Open() || q.IsEmpty())
            return QStringLiteral("<none>");
        return q.AsDate("fenddate").toString("yyyy-MM-dd");
    }

    static QVariant lineId(TQData& data, const QString& date)
    {
        TDataSet q(data.adocMain());
        // Finds a stored line of the fixture customer by its date; it returns the first match in
        // id order, or an invalid QVariant when no line has that date or the query fails.
        q.SetSQL("select gm_id, fdate from gm where fcm_id=? order by gm_id");
        q.SetParams({kCustomer});
        if (!q.Open())
            return QVariant();
        for (int r = 0; r < q.RecordCount(); ++r)
            if (TDataSet::ToDateTime(q.Value(r, 1)).date().toString("yyyy-MM-dd") == date)
                return q.Value(r, 0);
        return QVariant();
    }

    QString logText() const
    {
        // Reads the whole log of the current test row; a missing file reads as empty text.
        QFile f(FLog);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void init()
    {
        // The counter grows with every test row, since init runs before each row, so every row
        // logs into a new file and logText never sees an earlier row's entries.
        static int n = 0;
        FLog = TestDb::TempDir() + QStringLiteral("/fieldrules-%1.log").arg(++n);
        Log::SetDailyLogFile(FLog);
    }

    void cleanupTestCase() { Log::SetDailyLogFile(QString()); }

    // ------------------------------------------------------------------
    // pure rules

    void identityBirthday_data()
    {
        // When derived is false, birthday and sex are not checked.
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("derived");
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<QString>("sex");
        // For 18 characters the birthday is characters 7 to 14 and the sex comes from the 17th
        // character: here '7' is odd, which gives the first text, and in the next row '4' is even.
        QTest::newRow("18, odd sex digit, X check") << "11010519800101127X" << true << "1980-01-01" << "男";
        QTest::newRow("18, even sex digit") << "440301200002291248" << true << "2000-02-29" << "女";
        // For 15 characters the birthday is six digits after the first six, with the year taken in
        // the 1900s, and the sex comes from the last character: '2' is even, while '3' in the next
        // row is odd.
        QTest::newRow("15, even sex digit") << "110105800101002" << true << "1980-01-01" << "女";
        QTest::newRow("15, odd sex digit") << "110105751231013" << true << "1975-12-31" << "男";
        QTest::newRow("blanks around") << " 110105800101002 " << true << "1980-01-01" << "女";
        // Only 15 or 18 characters after trimming count; every other length derives nothing.
        QTest::newRow("17 characters") << "11010519800101127" << false << "" << "";
        QTest::newRow("16 characters") << "1101051980010112" << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
        // The length alone makes derived true: an unreadable date or a day that does not exist
        // leaves the birthday empty while the sex is still read.
        QTest::newRow("letters in the date") << "110105ABCD0101127X" << true << "" << "男";
        QTest::newRow("no such day") << "110105198002301248" << true << "" << "女";
        // A letter where the sex digit belongs leaves the sex empty but keeps the birthday.
        QTest::newRow("letter as sex character") << "11010580010100A" << true << "1980-01-01" << "";
    }
    void identityBirthday()
    {
        QFETCH(QString, identity);
        QFETCH(bool, derived);
        QFETCH(QString, birthday);
        QFETCH(QString, sex);
        QString b, s;
        // The return value says whether the length allowed reading; the two outputs are compared
        // only then, because their values are not checked otherwise.
        QCOMPARE(TFieldRules::IdentityBirthday(identity, &b, &s), derived);
        if (derived) {
            QCOMPARE(b, birthday);
            QCOMPARE(s, sex);
        }
    }

    void checkDisplayText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // Lower-case t and y count as yes, as do the digit 1, upper-case letters and the yes text
        // itself.
        for (const char* v : {"1", "T", "Y", "是", "t", "y"})
            QTest::newRow(v) << QVariant(QString::fromUtf8(v)) << "是";
        for (const char* v : {"0", "F", "N", "否", "f"})
            QTest::newRow(v) << QVariant(QString::fromUtf8(v)) << "否";
        // Integers and bools map like their text forms: 1 and true give yes, 0 and false give no.
        QTest::newRow("integer 1") << QVariant(qint64(1)) << "是";
        QTest::newRow("integer 0") << QVariant(0) << "否";
        QTest::newRow("bool true") << QVariant(true) << "是";
        QTest::newRow("bool false") << QVariant(false) << "否";
        // Any other text, any other integer and a null value give an empty display text.
        QTest::newRow("other text") << QVariant(QStringLiteral("可能")) << "";
        QTest::newRow("integer 2") << QVariant(2) << "";
        QTest::newRow("null") << QVariant() << "";
    }
    void checkDisplayText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(TFieldRules::CheckDisplayText(value), expected);
    }

    void parseDateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");  // empty: not a date
        // Dates may use dashes or slashes, one-digit months and days, and an optional time with or
        // without seconds; missing parts of the time become zero.
        QTest::newRow("iso date") << "2024-02-29" << "2024-02-29 00:00:00";
        QTest::newRow("date and time") << "2024-02-03 10:20:30" << "2024-02-03 10:20:30";
        QTest::newRow("time without seconds") << "2024-02-03 10:20" << "2024-02-03 10:20:00";
        QTest::newRow("slashes, one digit") << "2024/2/3" << "2024-02-03 00:00:00";
        QTest::newRow("one-digit month") << "2024-2-3" << "2024-02-03 00:00:00";
        // Impossible dates and times give an invalid value rather than one rolled over into the
        // next month or day.
        QTest::newRow("no such day") << "2023-02-29" << "";
        QTest::newRow("month 13") << "2024-13-01" << "";
        QTest::newRow("hour 25") << "2024-01-01 25:00:00" << "";
        // The whole text must be a date: trailing letters, two-digit years and words are refused.
        QTest::newRow("trailing letter") << "2024-01-01x" << "";
        QTest::newRow("two-digit year") << "24-01-01" << "";
        QTest::newRow("words") << "明天" << "";
    }
    void parseDateText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QDateTime d = TDataSetValues::ParseDateText(text);
        QCOMPARE(d.isValid() ? d.toString("yyyy-MM-dd HH:mm:ss") : QString(), expected);
    }

    void numberTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<bool>("number");
        // Blanks around the text are allowed for both tests; a sign is allowed for integers.
        QTest::newRow("12") << "12" << true << true;
        QTest::newRow("-12") << "-12" << true << true;
        QTest::newRow("blanks") << " 12 " << true << true;
        QTest::newRow("12a") << "12a" << false << false;
        // Decimal and exponent forms are numbers but not integers, while "inf", hex and a decimal
        // comma are neither.
        QTest::newRow("1.5") << "1.5" << false << true;
        QTest::newRow(".5") << ".5" << false << true;
        QTest::newRow("1.2.3") << "1.2.3" << false << false;
        QTest::newRow("1e3") << "1e3" << false << true;
        QTest::newRow("inf") << "inf" << false << false;
        QTest::newRow("hex") << "0x1A" << false << false;
        // Integer text must fit 32 bits: 3000000000 is too large, yet it still counts as a number.
        QTest::newRow("beyond 32 bits") << "3000000000" << false << true;
        QTest::newRow("comma") << "1,5" << false << false;
    }
    void numberTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, integer);
        QFETCH(bool, number);
        QCOMPARE(TFieldRules::IsIntegerText(text), integer);
        QCOMPARE(TFieldRules::IsNumberText(text), number);
    }

    void numberText()
    {
        // 0.8 × 99.9 × 3 is not exactly 239.76 in binary floating point; NumberText must print it
        // as 239.76 rather than a long fraction.
        QCOMPARE(TFieldRules::NumberText(0.8 * 99.9 * 3), QStringLiteral("239.76"));
        QCOMPARE(TFieldRules::NumberText(240), QStringLiteral("240"));
        // Negative zero prints as 0, and whole numbers print without a decimal point.
        QCOMPARE(TFieldRules::NumberText(-0.0), QStringLiteral("0"));
        QCOMPARE(TFieldRules::NumberText(4.8), QStringLiteral("4.8"));
        // Text that is not a number, and empty text, read as 0.
        QCOMPARE(TFieldRules::NumberOf("abc"), 0.0);
        QCOMPARE(TFieldRules::NumberOf(""), 0.0);
    }

    void parsePostRules()
    {
        // Items are split at '|', blanks around an item are dropped and the empty item between
        // "||" is skipped, so six pieces give five rules. An item reads parity:from-to=post@zone,
        // and every part but the post may be left out.
        const auto rules = TFieldRules::ParsePostRules("单:1-99=100001@1| 双:2-98=100002@2 |单:1-99=100003||100009|:-=100004");
        QCOMPARE(rules.size(), 5);
        QCOMPARE(rules[0].parity, QStringLiteral("单"));
        QCOMPARE(rules[0].from, 1);
        QCOMPARE(rules[0].to, 99);
        QCOMPARE(rules[0].post, QStringLiteral("100001"));
        QCOMPARE(rules[0].zone, 1);
        QCOMPARE(rules[1].parity, QStringLiteral("双"));
        QCOMPARE(rules[1].zone, 2);
        QCOMPARE(rules[2].post, QStringLiteral("100003"));  // no zone: zone 0
        QCOMPARE(rules[2].zone, 0);
        QCOMPARE(rules[3].post, QStringLiteral("100009"));  // a bare post code: every house number
        // A bare post code takes the widest range, from 0 to INT_MAX, and zone 0.
        QCOMPARE(rules[3].from, 0);
        QCOMPARE(rules[3].to, 2147483647);
        QCOMPARE(rules[4].from, 0);  // empty bounds take their defaults
        QCOMPARE(rules[4].to, 2147483647);
        // Admits checks the range and the parity: the odd rule 1-99 takes 15 but not even 16 or
        // 101, and the even rule takes 16 but not 15.
        QVERIFY(rules[0].Admits(15));
        QVERIFY(!rules[0].Admits(16));
        QVERIFY(!rules[0].Admits(101));
        QVERIFY(rules[1].Admits(16));
        QVERIFY(!rules[1].Admits(15));
        // A rule with no parity admits odd and even numbers.
        QVERIFY(rules[4].Admits(7));
        QVERIFY(rules[4].Admits(8));
    }

    void houseNumber_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("ward");
        QTest::addColumn<qint64>("expected");
        // The house number is the digits after the ward name in the address, and a blank before
        // them is allowed.
        QTest::newRow("number") << "北京市人民路15" << "人民路" << qint64(15);
        QTest::newRow("blank before the number") << "北京市人民路 15" << "人民路" << qint64(15);
        // Anything after the digits, a missing number, a ward not in the address or a sign give
        // -1.
        QTest::newRow("suffix") << "北京市人民路15号" << "人民路" << qint64(-1);
        QTest::newRow("nothing after") << "北京市人民路" << "人民路" << qint64(-1);
        QTest::newRow("not inside") << "解放路3" << "人民路" << qint64(-1);
        QTest::newRow("sign") << "人民路-3" << "人民路" << qint64(-1);
    }
    void houseNumber()
    {
        QFETCH(QString, address);
        QFETCH(QString, ward);
        QFETCH(qint64, expected);
        QCOMPARE(TFieldRules::HouseNumber(address, ward), expected);
    }

    // ------------------------------------------------------------------
    // validation

    void checkFieldValues_data()
    {
        // Runs against every engine, because the labels, the required flags and the field order
        // come from each installed dictionary.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("failedField");
        QTest::addColumn<QString>("message");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // An empty field list checks every field of the dictionary.
            const QStringList all;
            QTest::newRow(e + " valid") << engine << all << "2024-02-03" << "3" << "12.5" << "" << "";
            QTest::newRow(e + " date with time, slashes")
                << engine << all << "2024/2/3 10:20:30" << "3" << "" << "" << "";
            // The messages quote the field's label in brackets, not its column name.
            QTest::newRow(e + " required int with a letter")
                << engine << all << "2024-02-03" << "12a" << "1" << "fqty" << "[数量] 必须是整数。";
            QTest::newRow(e + " not a number") << engine << all << "2024-02-03" << "3" << "1.2.3" << "fprice"
                                               << "[单价] 必须是数字。";
            QTest::newRow(e + " no such day") << engine << all << "2024-02-30" << "3" << "1" << "fdate"
                                              << "[购买日期] 必须是合法的日期。";
            QTest::newRow(e + " required empty") << engine << all << "2024-02-03" << " " << "1" << "fqty"
                                                 << "[数量] 不能为空。";
            // When all three values are bad, the date fails first, so the fields are checked in
            // dictionary order and checking stops at the first failure.
            QTest::newRow(e + " first failing field in dictionary order")
                << engine << all << "x" << "y" << "z" << "fdate" << "[购买日期] 必须是合法的日期。";
            // Listed names are matched without regard to case: FPRICE checks fprice only, and the
            // bad date and quantity are ignored.
            QTest::newRow(e + " only the listed fields")
                << engine << QStringList{"FPRICE"} << "x" << "y" << "2" << "" << "";
            // The result names the first failing field in dictionary order, not in list order:
            // fqty fails although fprice is listed first.
            QTest::newRow(e + " listed field fails")
                << engine << QStringList{"fprice", "fqty"} << "x" << "y" << "2" << "fqty" << "[数量] 必须是整数。";
        }
    }
    void checkFieldValues()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, fields);
        QFETCH(QString, date);
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(QString, failedField);
        QFETCH(QString, message);
        auto f = fixture(engine);
        // Rules are built from the gm entry of the dictionary, so the labels and required flags
        // used in the messages come from the installed database.
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        QHash<QString, QString> values{{"fdate", date}, {"fqty", qty}, {"fprice", price}, {"fboug1", "保健茶"}};
        const TFieldCheckResult r
            = rules.CheckFieldValues(nullptr, fields, [&](const QString& field) { return values.value(field.toLower()); });
        // ok must agree with the failed field being empty, and on success field and message stay
        // empty.
        QCOMPARE(r.ok, failedField.isEmpty());
        QCOMPARE(r.field, failedField);
        QCOMPARE(r.message, message);
    }

    // From a dataset: a new line without date and quantity fails on the date, the first
    // required field of the dictionary.
    void checkFieldValuesOfDataSet_data() { TestDb::AddEngineRows(); }
    void checkFieldValuesOfDataSet()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        auto ds = lines(*f.Data);
        // A fresh appended line holds only the two customer fields, so every other required field
        // is empty.
        appendLine(*ds);
        TFieldCheckResult r = rules.CheckFieldValues(ds.get());
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("[购买日期] 不能为空。"));
        // Once the date is set, the next failure is the quantity; the product is filled in as well
        // so that it cannot be the failing field.
        QVERIFY(ds->SetValue("fdate", "2024-01-05"));
        QVERIFY(ds->SetValue("fboug1", "保健茶"));
        r = rules.CheckFieldValues(ds.get());
        QCOMPARE(r.message, QStringLiteral("[数量] 不能为空。"));
        QVERIFY(ds->SetValue("fqty", 2));
        QVERIFY(rules.CheckFieldValues(ds.get()).ok);
    }

    // ------------------------------------------------------------------
    // identity number and birthday rules on a customer

    void identityRule_data() { TestDb::AddEngineRows(); }
    void identityRule()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        TFakeView view;
        // The view is set before Attach and before the edits, so the rules can call it from the
        // first change.
        rules.SetView(&view);
        auto ds = table(*f.Data, "cm", "id");
        // Replaces the single key from table() with the area and code pair before the post.
        ds->SetUpdateTable("cm", {"cm_areaname", "cm_id"}, "id");
        rules.Attach(ds.get());
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue("cm_identity", "11010519800101127X"));
        // A valid 18-character number fills birthday and sex in the same change.
        QCOMPARE(ds->AsString("cm_birtdate"), QStringLiteral("1980-01-01"));
        QCOMPARE(ds->AsString("cm_sex"), QStringLiteral("男"));
        // The birthday written by the rule runs no further rule: no age, no lunar date.
        QVERIFY(ds->IsNull("cm_age"));
        QCOMPARE(view.SetLunarCalls, 0);
        QVERIFY(ds->SetValue("cm_identity", "110105800101002"));
        QCOMPARE(ds->AsString("cm_sex"), QStringLiteral("女"));
        // A number of the wrong length derives nothing, so the earlier birthday stays as it was.
        QVERIFY(ds->SetValue("cm_identity", "1234"));
        QCOMPARE(ds->AsString("cm_birtdate"), QStringLiteral("1980-01-01"));
        QVERIFY(ds->Post());
        // Browsing: no rule runs.
        rules.FieldDataChange("cm_identity");
        QCOMPARE(ds->State(), TDataSet::dsBrowse);
    }

    // An error inside a rule is logged; what the rule set before keeps its value.
    void ruleErrorLogged_data() { TestDb::AddEngineRows(); }
    void ruleErrorLogged()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        auto ds = table(*f.Data, "cm", "id");
        rules.Attach(ds.get());
        // Making sex read-only forces the sex write inside the identity rule to fail.
        ds->SetReadOnly("cm_sex", true);
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue("cm_identity", "11010519800101127X"));
        QCOMPARE(ds->AsString("cm_birtdate"), QStringLiteral("1980-01-01"));
        // The birthday written before the failure stays, the sex stays empty and SetValue on the
        // identity still succeeds.
        QVERIFY(ds->AsString("cm_sex").isEmpty());
        // The error is logged with the method name and the field; the log text is shown when the
        // check fails.
        QVERIFY2(logText().contains(QStringLiteral("FieldDataChange:")), qPrintable(logText()));
        QVERIFY(logText().contains(QStringLiteral("cm_sex")));
        // The handlers are back: the next change runs its rule.
        ds->SetReadOnly("cm_sex", false);
        QVERIFY(ds->SetValue("cm_identity", "110105800101002"));
        QCOMPARE(ds->AsString("cm_sex"), QStringLiteral("女"));
    }

    void birthdayGivesLunarDateAndAge_data() { TestDb::AddEngineRows(); }
    void birthdayGivesLunarDateAndAge()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        // A fixed today makes the ages exact: from 2024-06-01 a birthday of 1980-02-16 gives 44,
        // since the birthday has already passed that year.
        rules.SetToday(QDate(2024, 6, 1));
        TFakeView view;
        rules.SetView(&view);
        auto ds = table(*f.Data, "cm", "id");
        rules.Attach(ds.get());
        QVERIFY(ds->Edit());
        // 1980-02-16 is the lunar new year.
        QVERIFY(ds->SetValue("cm_birtdate", "1980-02-16"));
        QCOMPARE(view.Month, 1);
        QCOMPARE(view.Day, 1);
        QCOMPARE(ds->AsInteger("cm_age"), 44);
        // The calendar reaches beyond 2005: 2006-01-01 is the 2nd of the 12th month.
        QVERIFY(ds->SetValue("cm_birtdate", "2006/1/1"));
        QCOMPARE(view.Month, 12);
        QCOMPARE(view.Day, 2);
        QCOMPARE(ds->AsInteger("cm_age"), 18);
        // Outside the calendar the drop-downs are cleared.
        QVERIFY(ds->SetValue("cm_birtdate", "1890-05-05"));
        QCOMPARE(view.Month, 0);
        QCOMPARE(view.Day, 0);
        QCOMPARE(ds->AsInteger("cm_age"), 134);
        // Not a date: nothing.
        const int calls = view.SetLunarCalls;
        // A text that is not a date changes neither the drop-downs nor the age, which stays 134.
        QVERIFY(ds->SetValue("cm_birtdate", "明年"));
        QCOMPARE(view.SetLunarCalls, calls);
        QCOMPARE(ds->AsInteger("cm_age"), 134);
        // Without a view the age is still set.
        rules.SetView(nullptr);
        // With no view the lunar step is skipped, yet 2024 − 2000 still gives 24.
        QVERIFY(ds->SetValue("cm_birtdate", "2000-01-01"));
        QCOMPARE(ds->AsInteger("cm_age"), 24);
    }

    // Age and lunar month and day give the solar birthday from the calendar table, in the
    // lunar year of the database server's current year less the age.
    void ageGivesBirthdayFromLunarDate_data() { TestDb::AddEngineRows(); }
    void ageGivesBirthdayFromLunarDate()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // The year comes from the database server, not from SetToday, since the rule under test
        // works from the server's current year.
        const int year = f.Data->ServerNow().date().year();
        // Lunar dates are passed as month × 100 + day: 101 is the first of the first month and
        // 1202 the second of the twelfth, matching the drop-down pairs set below.
        const QDate born = TLunarCalendar::DateOfLunar(year - 40, 101);
        const QDate bornLate = TLunarCalendar::DateOfLunar(year - 18, 1202);
        QVERIFY(born.isValid() && bornLate.isValid());
        // The rule reads the calendar table, so these rows hold the two expected days with their
        // lunar date and lunar year.
        for (const QDate& d : {born, bornLate})
            QVERIFY(exec(*f.Data, "insert into cndate (endate, cndate, cnyear) values (?,?,?)",
                         {d.toString("yyyy-MM-dd"), TLunarCalendar::LunarOfDate(d), TLunarCalendar::LunarYearOfDate(d)}));
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        TFakeView view;
        rules.SetView(&view);
        auto ds = table(*f.Data, "cm", "id");
        rules.Attach(ds.get());
        QVERIFY(ds->Edit());
        // The drop-downs are set before the age, because changing the age is what reads them.
        view.Month = 1;
        view.Day = 1;
        QVERIFY(ds->SetValue("cm_age", 40));
        QCOMPARE(ds->AsString("cm_birtdate"), born.toString("yyyy-MM-dd"));
        QCOMPARE(view.SetLunarCalls, 0);  // the written birthday ran no rule
        view.Month = 12;
        view.Day = 2;
        QVERIFY(ds->SetValue("cm_age", 18));
        QCOMPARE(ds->AsString("cm_birtdate"), bornLate.toString("yyyy-MM-dd"));
        // No such day in the table, an age below 1, a blank drop-down: unchanged.
        QVERIFY(ds->SetValue("cm_age", 30));
        QCOMPARE(ds->AsString("cm_birtdate"), bornLate.toString("yyyy-MM-dd"));
        view.Month = 1;
        view.Day = 1;
        QVERIFY(ds->SetValue("cm_age", 0));
        QCOMPARE(ds->AsString("cm_birtdate"), bornLate.toString("yyyy-MM-dd"));
        view.Day = 0;
        QVERIFY(ds->SetValue("cm_age", 40));
        QCOMPARE(ds->AsString("cm_birtdate"), bornLate.toString("yyyy-MM-dd"));
        // The same lookup without a dataset gives the stored day, and it gives an invalid date for
        // a year with no row.
        QCOMPARE(rules.BirthdayFromLunar(40, 101), born);
        QVERIFY(!rules.BirthdayFromLunar(41, 101).isValid());
    }

    // ------------------------------------------------------------------
    // purchase lines

    void purchaseLine_data()
    {
        // received is the text typed into the received sum before the product, the change that
        // runs the pricing rule.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<double>("itemPrice");
        QTest::addColumn<double>("itemScore");
        QTest::addColumn<int>("qty");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("received");  // typed before the product
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("receivedAfter");
        QTest::addColumn<QString>("points");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // With price 0 the amount is 0 and the points are score × quantity, 2 × 3 = 6, without
            // the rate; a received sum already typed is left as it is.
            QTest::newRow(e + " free sample: amount 0, points by score") << engine << 0.0 << 2.0 << 3 << "0.8" << ""
                                                                         << "0" << "" << "6";
            QTest::newRow(e + " free sample keeps the received sum")
                << engine << 0.0 << 2.0 << 3 << "0.8" << "10" << "0" << "10" << "6";
            // With a price, the amount is price × quantity × rate, 100 × 3 × 0.8 = 240; points are
            // score × quantity × rate, 1.5 × 3 × 0.8 = 3.6; a received sum of 0 takes the amount.
            QTest::newRow(e + " priced: received follows") << engine << 100.0 << 1.5 << 3 << "0.8" << "0" << "240"
                                                           << "240" << "3.6";
            // 99.9 × 3 × 0.8 is printed as 239.76, and the empty received sum follows it.
            QTest::newRow(e + " binary fraction") << engine << 99.9 << 1.0 << 3 << "0.8" << "" << "239.76" << "239.76"
                                                  << "2.4";
            // A received sum that was typed and differs from the amount is kept.
            QTest::newRow(e + " received typed differently") << engine << 100.0 << 1.5 << 3 << "0.8" << "50" << "240"
                                                             << "50" << "3.6";
            // With no rate the amount and points are 0 and an empty received sum stays empty.
            QTest::newRow(e + " no rate") << engine << 100.0 << 1.5 << 3 << "" << "" << "0" << "" << "0";
        }
    }
    void purchaseLine()
    {
        QFETCH(QString, engine);
        QFETCH(double, itemPrice);
        QFETCH(double, itemScore);
        QFETCH(int, qty);
        QFETCH(QString, rate);
        QFETCH(QString, received);
        QFETCH(QString, money);
        QFETCH(QString, receivedAfter);
        QFETCH(QString, points);
        auto f = fixture(engine);
        QVERIFY(addItem(*f.Data, 901, "测试商品", itemPrice, itemScore, 0));
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        auto ds = lines(*f.Data);
        rules.Attach(ds.get());
        appendLine(*ds);
        // Rate, quantity and received sum are set first, so the product change alone fills in
        // price, amount, received sum and points from the item row.
        QVERIFY(ds->SetValue("fcutrate", rate));
        QVERIFY(ds->SetValue("fqty", qty));
        QVERIFY(ds->SetValue("fgetmoney", received));
        QVERIFY(ds->SetValue("fboug1", "测试商品"));
        // The item's price is copied into the line.
        QCOMPARE(ds->AsFloat("fprice"), itemPrice);
        QCOMPARE(ds->AsString("fmoney"), money);
        QCOMPARE(ds->AsString("fgetmoney"), receivedAfter);
        QCOMPARE(ds->AsString("fscore"), points);
    }

    // The received sum follows the computed sum until the user makes them differ; after
    // that, quantity changes recompute the sum only.
    void receivedFollowsComputed_data() { TestDb::AddEngineRows(); }
    void receivedFollowsComputed()
    {
        auto f = fixture(TestDb::CurrentEngine());
        QVERIFY(addItem(*f.Data, 901, "测试商品", 100, 1.5, 0));
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        auto ds = lines(*f.Data);
        rules.Attach(ds.get());
        appendLine(*ds);
        QVERIFY(ds->SetValue("fcutrate", "1"));
        QVERIFY(ds->SetValue("fqty", 1));
        QVERIFY(ds->SetValue("fboug1", "测试商品"));
        // Rate 1, quantity 1, price 100: amount 100, and the received sum follows.
        QCOMPARE(ds->AsString("fmoney"), QStringLiteral("100"));
        QCOMPARE(ds->AsString("fgetmoney"), QStringLiteral("100"));
        QVERIFY(ds->SetValue("fqty", 2));
        QCOMPARE(ds->AsString("fmoney"), QStringLiteral("200"));
        QCOMPARE(ds->AsString("fgetmoney"), QStringLiteral("200"));
        // Typing 150 makes the received sum differ from the amount of 200; from here it no longer
        // follows.
        QVERIFY(ds->SetValue("fgetmoney", "150"));
        QCOMPARE(ds->AsString("fmoney"), QStringLiteral("200"));
        QCOMPARE(ds->AsString("fgetmoney"), QStringLiteral("150"));
        QVERIFY(ds->SetValue("fqty", 3));
        QCOMPARE(ds->AsString("fmoney"), QStringLiteral("300"));
        QCOMPARE(ds->AsString("fgetmoney"), QStringLiteral("150"));
        // The points follow the quantity: 1.5 × 3 × 1 = 4.5.
        QCOMPARE(ds->AsString("fscore"), QStringLiteral("4.5"));
        // A changed price runs the rule too; the product's price is taken only when the
        // product changes.
        QVERIFY(ds->SetValue("fprice", "80"));
        // 80 × 3 × 1 = 240; the typed price is kept instead of the product's 100.
        QCOMPARE(ds->AsString("fmoney"), QStringLiteral("240"));
        QCOMPARE(ds->AsString("fprice"), QStringLiteral("80"));
        // A field that is no trigger runs nothing.
        QVERIFY(ds->SetValue("fmoney", "1"));
        QCOMPARE(ds->AsString("fgetmoney"), QStringLiteral("150"));
    }

    // The product's score and use count are remembered for the row; another row looks
    // the product up again.
    void itemLookupCache_data() { TestDb::AddEngineRows(); }
    void itemLookupCache()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // Price 0, so points are score × quantity without the rate, and use count 0.
        QVERIFY(addItem(*f.Data, 901, "测试商品", 0, 2, 0));
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        auto ds = lines(*f.Data);
        rules.Attach(ds.get());
        appendLine(*ds);
        QVERIFY(ds->SetValue("fdate", "2024-01-05"));
        QVERIFY(ds->SetValue("fqty", 1));
        QVERIFY(ds->SetValue("fboug1", "测试商品"));
        QCOMPARE(ds->AsString("fscore"), QStringLiteral("2"));
        // Changes the item's score in the database while the line is still being edited.
        QVERIFY(exec(*f.Data, "update itemset set item_score=5 where item_id=901"));
        QVERIFY(ds->SetValue("fqty", 2));
        // The row still uses the score it looked up first: 2 × 2 = 4, not 5 × 2.
        QCOMPARE(ds->AsString("fscore"), QStringLiteral("4"));
        QVERIFY(ds->Post());
        // A new row looks the product up again and sees the new score: 5 × 2 = 10.
        appendLine(*ds);
        QVERIFY(ds->SetValue("fboug1", "测试商品"));
        QVERIFY(ds->SetValue("fqty", 2));
        QCOMPARE(ds->AsString("fscore"), QStringLiteral("10"));
    }

    // ------------------------------------------------------------------
    // service end dates

    void serviceEndDates_data() { TestDb::AddEngineRows(); }
    void serviceEndDates()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // Each unit of this product runs 30 days; the line dated 2024-01-07 is another product and
        // must stay out of the chain.
        QVERIFY(addItem(*f.Data, 901, "理疗月卡", 0, 0, 30));
        QVERIFY(addLine(*f.Data, "2024-01-01", "理疗月卡", 1));
        QVERIFY(addLine(*f.Data, "2024-01-10", "理疗月卡", 1));
        QVERIFY(addLine(*f.Data, "2024-01-07", "别的商品", 1));
        const QVariant first = lineId(*f.Data, "2024-01-01");
        const QVariant second = lineId(*f.Data, "2024-01-10");
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        auto ds = lines(*f.Data);
        rules.Attach(ds.get());

        // Editing the second line computes the whole chain.
        QVERIFY(ds->Locate("gm_id", second));
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue("fqty", 1));
        QCOMPARE(ds->AsDate("fenddate"), QDate(2024, 3, 1));
        // The stored first line gets its end date only as a pending update, keyed by its id; the
        // edited line gets it in the dataset.
        QCOMPARE(rules.PendingUpdates().size(), 1);
        QCOMPARE(rules.PendingUpdates().first().key.toLongLong(), first.toLongLong());
        QCOMPARE(rules.PendingUpdates().first().value.toString(), QStringLiteral("2024-01-31"));
        // The post writes the row and the pending updates, then the queue is empty.
        QVERIFY(rules.PostWithPendingUpdates(ds.get()));
        QVERIFY(rules.PendingUpdates().isEmpty());
        QCOMPARE(endDate(*f.Data, first), QStringLiteral("2024-01-31"));
        QCOMPARE(endDate(*f.Data, second), QStringLiteral("2024-03-01"));

        // A new line between them takes the first line's end as its start and pushes the
        // later line on; all is written with the post.
        appendLine(*ds);
        QVERIFY(ds->SetValue("fdate", "2024-01-05"));
        QVERIFY(ds->SetValue("fqty", 1));
        QVERIFY(ds->SetValue("fboug1", "理疗月卡"));
        QCOMPARE(ds->AsDate("fenddate"), QDate(2024, 3, 1));
        QCOMPARE(endDate(*f.Data, second), QStringLiteral("2024-03-01"));  // not before the post
        QVERIFY(rules.PostWithPendingUpdates(ds.get()));
        QCOMPARE(endDate(*f.Data, first), QStringLiteral("2024-01-31"));
        QCOMPARE(endDate(*f.Data, lineId(*f.Data, "2024-01-05")), QStringLiteral("2024-03-01"));
        // Only after the post does the stored later line show its pushed end date.
        QCOMPARE(endDate(*f.Data, second), QStringLiteral("2024-03-31"));
        // The other product's line is untouched, so its end date is still null, which reads as
        // empty.
        QCOMPARE(endDate(*f.Data, lineId(*f.Data, "2024-01-07")), QString());  // another product
    }

    // A line dated the same day as a stored one comes after it; two units double the days.
    void serviceEndDatesSameDay_data() { TestDb::AddEngineRows(); }
    void serviceEndDatesSameDay()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // One stored line dated 2024-01-01 of the 30-day product.
        QVERIFY(addItem(*f.Data, 901, "理疗月卡", 0, 0, 30));
        QVERIFY(addLine(*f.Data, "2024-01-01", "理疗月卡", 1));
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        auto ds = lines(*f.Data);
        rules.Attach(ds.get());
        appendLine(*ds);
        QVERIFY(ds->SetValue("fdate", "2024-01-01"));
        QVERIFY(ds->SetValue("fqty", 2));
        QVERIFY(ds->SetValue("fboug1", "理疗月卡"));
        QCOMPARE(ds->AsDate("fenddate"), QDate(2024, 3, 31));  // 2024-01-31 + 60 days
        // The one pending update gives the stored line the end date it never had, 2024-01-31.
        QCOMPARE(rules.PendingUpdates().size(), 1);
        QCOMPARE(rules.PendingUpdates().first().value.toString(), QStringLiteral("2024-01-31"));
        // Cancelling the line drops its pending updates.
        ds->Cancel();
        QVERIFY(rules.PendingUpdates().isEmpty());
        // A product without use count computes no end date.
        appendLine(*ds);
        QVERIFY(ds->SetValue("fdate", "2024-01-01"));
        QVERIFY(ds->SetValue("fboug1", "别的商品"));
        QVERIFY(ds->IsNull("fenddate"));
        QVERIFY(rules.PendingUpdates().isEmpty());
    }

    // A post that fails takes the other lines' end dates back with it; the line stays
    // in insert state with its values.
    void failingPostRollsBack_data() { TestDb::AddEngineRows(); }
    void failingPostRollsBack()
    {
        auto f = fixture(TestDb::CurrentEngine());
        QVERIFY(addItem(*f.Data, 901, "理疗月卡", 0, 0, 30));
        QVERIFY(addLine(*f.Data, "2024-01-01", "理疗月卡", 1));
        QVERIFY(addLine(*f.Data, "2024-01-10", "理疗月卡", 1));
        // Gives the later line a stored end date, so a write that is not rolled back would be
        // seen.
        QVERIFY(exec(*f.Data, "update gm set fenddate='2024-03-01' where fboug1='理疗月卡' and fdate>='2024-01-10'"));
        const QVariant second = lineId(*f.Data, "2024-01-10");
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        auto ds = lines(*f.Data);
        rules.Attach(ds.get());
        appendLine(*ds);
        QVERIFY(ds->SetValue("fdate", "2024-01-05"));
        QVERIFY(ds->SetValue("fqty", 1));
        QVERIFY(ds->SetValue("fboug1", "理疗月卡"));
        // Two pending updates: the first line's missing end date and the later line pushed to
        // 2024-03-31.
        QCOMPARE(rules.PendingUpdates().size(), 2);
        // The line now names a customer that does not exist: the insert is refused.
        QVERIFY(ds->SetValue("fcm_id", "9999999999999"));
        // The failed post writes nothing: the later line keeps 2024-03-01, the new line is not
        // stored and the dataset stays in insert state.
        QVERIFY(!rules.PostWithPendingUpdates(ds.get()));
        QCOMPARE(ds->State(), TDataSet::dsInsert);
        QCOMPARE(endDate(*f.Data, second), QStringLiteral("2024-03-01"));
        QVERIFY(!lineId(*f.Data, "2024-01-05").isValid());
        // The connection is usable again and the same save succeeds once corrected.
        QVERIFY(ds->SetValue("fcm_id", kCustomer));
        // After the code is set back, the same post writes the row and both queued updates.
        QVERIFY(rules.PostWithPendingUpdates(ds.get()));
        QCOMPARE(endDate(*f.Data, second), QStringLiteral("2024-03-31"));
    }

    // ------------------------------------------------------------------
    // points: day-total rule

    // Only the customer's OTHER stored lines of the day count: a line edited after it was
    // saved does not count its own stored values besides its new received money.
    void dayTotalPoints_data() { TestDb::AddEngineRows(); }
    void dayTotalPoints()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // With this option on, points come from whole fifties of the day's received money, less
        // points already given that day.
        QVERIFY(f.Data->SetOption(Options::DayTotalPointsRule, "1"));
        QVERIFY(f.Data->Exec("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '0010701010002', '李四')"));
        // The stored line of the day has 40 received; the next two rows are on another day and for
        // another customer, and neither may count.
        QVERIFY(addLine(*f.Data, "2024-02-01", "", 1, 40, 0));
        QVERIFY(addLine(*f.Data, "2024-02-02", "", 1, 500, 10));                    // another day
        QVERIFY(addLine(*f.Data, "2024-02-01", "", 1, 500, 10, "0010701010002"));  // another customer
        const QVariant stored = lineId(*f.Data, "2024-02-01");
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        auto ds = lines(*f.Data);
        rules.Attach(ds.get());

        // Editing the stored line: no other line that day, so 60 / 50 = 1 (not (40+60)/50 = 2).
        QVERIFY(ds->Locate("gm_id", stored));
        QVERIFY(ds->Edit());
        // The line's own stored 40 is not added to its new 60: 60 / 50 gives 1 point.
        QVERIFY(ds->SetValue("fgetmoney", "60"));
        QCOMPARE(ds->AsString("fscore"), QStringLiteral("1"));
        QVERIFY(rules.PostWithPendingUpdates(ds.get()));

        // A new line the same day: (60 + 70) / 50 = 2, less the 1 point already given.
        appendLine(*ds);
        QVERIFY(ds->SetValue("fdate", "2024-02-01"));
        QVERIFY(ds->SetValue("fgetmoney", "70"));
        // The stored line now has 60 received and 1 point: (60 + 70) / 50 = 2, less 1 gives 1.
        QCOMPARE(ds->AsString("fscore"), QStringLiteral("1"));
        QVERIFY(ds->SetValue("fgetmoney", "30"));
        // (60 + 30) / 50 = 1, less 1 gives 0.
        QCOMPARE(ds->AsString("fscore"), QStringLiteral("0"));
        // A day without other lines: whole fifties of the line alone.
        QVERIFY(ds->SetValue("fdate", "2024-02-05"));
        QVERIFY(ds->SetValue("fgetmoney", "149"));
        // 149 / 50 gives 2 whole fifties, and no earlier points are subtracted.
        QCOMPARE(ds->AsString("fscore"), QStringLiteral("2"));
    }

    // ------------------------------------------------------------------
    // optional seller price and column product

    void sellerPriceAndColumnProduct_data() { TestDb::AddEngineRows(); }
    void sellerPriceAndColumnProduct()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // Price 100 and score 1; the seller price row below ties seller and product by name.
        QVERIFY(addItem(*f.Data, 901, "测试商品", 100, 1, 0));
        QVERIFY(exec(*f.Data, "insert into item_price (zg_id, item_id, price) values (?,?,?)", {"旗舰店", "测试商品", 0.6}));
        {
            // Off: nothing of either rule.
            TFieldRules rules(f.Infos->GetTableInfo("gm"));
            auto ds = lines(*f.Data);
            rules.Attach(ds.get());
            appendLine(*ds);
            QVERIFY(ds->SetValue("fcutrate", "1"));
            QVERIFY(ds->SetValue("fqty", 2));
            // With both options off, setting seller and product fills no seller rate, and the two
            // new columns give no product.
            QVERIFY(ds->SetValue("fzgname", "旗舰店"));
            QVERIFY(ds->SetValue("fboug1", "测试商品"));
            QVERIFY(ds->IsNull("gm_new_column_zhuanmaikoulv"));
            QVERIFY(ds->SetValue("gm_new_column_15", "2.5"));
            QVERIFY(ds->SetValue("gm_new_column_16", "4"));
            // Runs the rule by hand as well, to show that even a direct call does nothing while
            // the option is off.
            rules.FieldDataChange("gm_new_column_16");
            QVERIFY(ds->IsNull("gm_new_column_17"));
        }
        QVERIFY(f.Data->SetOption(Options::SellerPriceRule, "1"));
        QVERIFY(f.Data->SetOption(Options::ColumnProductRule, "1"));
        // Called after the options are turned on; the rules built after it see both options.
        f.Infos->GetTableInfo("gm")->InitData();
        TFieldRules rules(f.Infos->GetTableInfo("gm"));
        auto ds = lines(*f.Data);
        rules.Attach(ds.get());
        appendLine(*ds);
        QVERIFY(ds->SetValue("fcutrate", "0.5"));
        QVERIFY(ds->SetValue("fqty", 2));
        QVERIFY(ds->SetValue("fboug1", "测试商品"));
        QVERIFY(ds->SetValue("fzgname", "旗舰店"));
        // The seller's own price row gives the rate 0.6, and the sum is 0.6 × rate 0.5 × quantity
        // 2 = 0.6.
        QCOMPARE(ds->AsString("gm_new_column_zhuanmaikoulv"), QStringLiteral("0.6"));
        QCOMPARE(ds->AsString("gm_new_column_zhuanmaihuikuan"), QStringLiteral("0.6"));  // 0.6 × 0.5 × 2
        // A seller without an own price keeps the rate typed.
        QVERIFY(ds->SetValue("fzgname", "加盟店"));
        // A seller with no price row leaves the rate alone; after 0.8 is typed, 0.8 × 0.5 × 2 =
        // 0.8.
        QVERIFY(ds->SetValue("gm_new_column_zhuanmaikoulv", "0.8"));
        QCOMPARE(ds->AsString("gm_new_column_zhuanmaihuikuan"), QStringLiteral("0.8"));
        QVERIFY(ds->SetValue("gm_new_column_15", "2.5"));
        QVERIFY(ds->SetValue("gm_new_column_16", "4"));
        // With the column rule on, column 17 becomes the product of columns 15 and 16: 2.5 × 4 =
        // 10.
        QCOMPARE(ds->AsString("gm_new_column_17"), QStringLiteral("10"));
    }

    // ------------------------------------------------------------------
    // score rows

    void scoreRows_data() { TestDb::AddEngineRows(); }
    void scoreRows()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // One score style with a negative value, one with a null value, and one award with a
        // negative score.
        QVERIFY(exec(*f.Data, "insert into scorestyle (id, stylename, stylescore) values (901, '扣减测试', -20)"));
        QVERIFY(exec(*f.Data, "insert into scorestyle (id, stylename, stylescore) values (902, '无分值', NULL)"));
        QVERIFY(exec(*f.Data, "insert into awardset (id, awardname, awardscore) values (901, '负分奖品', -15)"));
        TFieldRules scores(f.Infos->GetTableInfo("ScoreInfo"));
        auto si = table(*f.Data, "scoreinfo", "scoreinfo_id");
        scores.Attach(si.get());
        si->Append();
        QVERIFY(si->SetValue("siname", "扣减测试"));
        // A style's score is written without its sign: -20 gives 20.
        QCOMPARE(si->AsString("siscorce"), QStringLiteral("20"));
        QVERIFY(si->SetValue("siname", "生日赠送"));
        // A style not inserted here, so its 200 comes from the installed database.
        QCOMPARE(si->AsString("siscorce"), QStringLiteral("200"));
        QVERIFY(si->SetValue("siname", "无分值"));
        // A null style score and a name that does not exist both give 0; the quote in the name
        // must not break the lookup.
        QCOMPARE(si->AsString("siscorce"), QStringLiteral("0"));
        QVERIFY(si->SetValue("siname", "没有这项'"));
        QCOMPARE(si->AsString("siscorce"), QStringLiteral("0"));

        TFieldRules awards(f.Infos->GetTableInfo("AwareInfo"));
        auto ai = table(*f.Data, "awareinfo", "awareinfo_id");
        awards.Attach(ai.get());
        ai->Append();
        QVERIFY(ai->SetValue("ainame", "保温杯"));
        // This award comes from the installed database, and its score is written as negative.
        QCOMPARE(ai->AsString("aiscore"), QStringLiteral("-300"));
        QVERIFY(ai->SetValue("ainame", "负分奖品"));
        // A negative award score is kept as it is, and an unknown award gives 0.
        QCOMPARE(ai->AsString("aiscore"), QStringLiteral("-15"));
        QVERIFY(ai->SetValue("ainame", "没有"));
        QCOMPARE(ai->AsString("aiscore"), QStringLiteral("0"));
    }

    // ------------------------------------------------------------------
    // post code

    void postCode_data()
    {
        // post is the code written to the customer and items is the list offered to the view, each
        // entry as "post (zone name)".
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("post");
        QTest::addColumn<QStringList>("items");
        const QStringList all{"100001 (东区)", "100002 (西区)", "100003 (东区)"};
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // 15 is odd and in 1-99, giving 100001 of zone 1; 16 is even, giving 100002 of zone 2;
            // 151 falls in the second odd range, 101-199.
            QTest::newRow(e + " odd") << engine << "北京市人民路15" << "100001" << QStringList{"100001 (东区)"};
            QTest::newRow(e + " even") << engine << "北京市人民路16" << "100002" << QStringList{"100002 (西区)"};
            QTest::newRow(e + " odd, second range") << engine << "北京市人民路151" << "100003"
                                                    << QStringList{"100003 (东区)"};
            // No rule admits 300, so the first rule's post is written and the list is empty.
            QTest::newRow(e + " beyond every range: first rule") << engine << "北京市人民路300" << "100001"
                                                                 << QStringList();
            // Without a readable house number every rule of the ward is listed, and the first
            // rule's post is written; a quote before the digits counts the same way.
            QTest::newRow(e + " suffix: no house number, every rule") << engine << "北京市人民路15号" << "100001" << all;
            QTest::newRow(e + " no number: every rule") << engine << "北京市人民路" << "100001" << all;
            QTest::newRow(e + " quote in the address") << engine << "北京市人民路'15" << "100001" << all;
            // An address matching no ward clears the post and lists nothing.
            QTest::newRow(e + " no ward") << engine << "北京市解放路3" << "" << QStringList();
            // The address contains both "光明街" and "街东": the two 200010 rules of zone 1 give one
            // entry, and the bare post of the other ward has zone 0, which the zone table does not
            // hold, so its zone name is empty.
            QTest::newRow(e + " duplicates dropped, two wards joined")
                << engine << "上海市光明街东段" << "200010" << QStringList{"200010 (东区)", "200020 ()"};
        }
    }
    void postCode()
    {
        QFETCH(QString, engine);
        QFETCH(QString, address);
        QFETCH(QString, post);
        QFETCH(QStringList, items);
        auto f = fixture(engine);
        // Empties both tables, so only the zones and wards inserted below exist.
        QVERIFY(f.Data->Exec("delete from ward"));
        QVERIFY(f.Data->Exec("delete from zone"));
        QVERIFY(exec(*f.Data, "insert into zone (id, zone) values (1, '东区')"));
        QVERIFY(exec(*f.Data, "insert into zone (id, zone) values (2, '西区')"));
        QVERIFY(exec(*f.Data, "insert into ward (id, address, post) values (?,?,?)",
                     {1, "人民路", "单:1-99=100001@1|双:2-98=100002@2|单:101-199=100003@1"}));
        QVERIFY(exec(*f.Data, "insert into ward (id, address, post) values (?,?,?)",
                     {2, "光明街", ":-=200010@1|单:1-9=200010@1"}));
        QVERIFY(exec(*f.Data, "insert into ward (id, address, post) values (?,?,?)", {3, "街东", "200020"}));
        QVERIFY(f.Data->SetOption(Options::PostCodeRule, "1"));
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        TFakeView view;
        rules.SetView(&view);
        auto ds = table(*f.Data, "cm", "id");
        rules.Attach(ds.get());
        QVERIFY(ds->Edit());
        // Seeds a post first, so the test shows that an address change overwrites or clears it.
        QVERIFY(ds->SetValue("cm_post", "999999"));
        QVERIFY(ds->SetValue("cm_address", address));
        QCOMPARE(ds->AsString("cm_post"), post);
        QCOMPARE(view.PostItems, items);
        // One address change calls the view exactly once, even when the list is empty.
        QCOMPARE(view.PostItemCalls, 1);
    }

    void postCodeRuleOff_data() { TestDb::AddEngineRows(); }
    void postCodeRuleOff()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        TFakeView view;
        rules.SetView(&view);
        auto ds = table(*f.Data, "cm", "id");
        rules.Attach(ds.get());
        QVERIFY(ds->Edit());
        // With the option left off, an address change neither sets a post nor calls the view.
        QVERIFY(ds->SetValue("cm_address", "中山路15"));
        QVERIFY(ds->IsNull("cm_post"));
        QCOMPARE(view.PostItemCalls, 0);
    }

    // ------------------------------------------------------------------
    // introducer, course code, customer code

    void introducer_data() { TestDb::AddEngineRows(); }
    void introducer()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // A second customer with a card number that the introducer rule can find.
        QVERIFY(exec(*f.Data, "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno) values (?,?,?,?)",
                     {kArea, "0010701010009", "王五", "K001"}));
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        auto ds = table(*f.Data, "cm", "id");
        rules.Attach(ds.get());
        QVERIFY(ds->Locate("cm_id", kCustomer));
        QVERIFY(ds->Edit());
        // An unknown card leaves the introducer's name empty; the test calls FieldDataChange by
        // hand after each change.
        QVERIFY(ds->SetValue("cm_introcard", "K404"));
        rules.FieldDataChange("cm_introcard");
        QVERIFY(ds->AsString("cm_commendname").isEmpty());
        // A known card fills in the name of the customer holding that card.
        QVERIFY(ds->SetValue("cm_introcard", "K001"));
        rules.FieldDataChange("cm_introcard");
        QCOMPARE(ds->AsString("cm_commendname"), QStringLiteral("王五"));
        // A name already typed is kept when the rule runs again.
        QVERIFY(ds->SetValue("cm_commendname", "赵六"));
        rules.FieldDataChange("cm_introcard");
        QCOMPARE(ds->AsString("cm_commendname"), QStringLiteral("赵六"));
    }

    void courseCode_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // A code is the prefix, the two-digit year and a running number; with today
            // 2024-03-01, last year's TJ2301 is ignored, so the first code of 2024 ends in 01.
            QTest::newRow(e + " first of the year") << engine << QStringList{"TJ2301"} << "太极拳" << "TJ2401";
            // The next number follows the highest code of the same prefix and year, 09 → 10; codes
            // with another prefix do not count.
            QTest::newRow(e + " next number") << engine << QStringList{"TJ2401", "TJ2409", "YY2403"} << "太极拳"
                                              << "TJ2410";
            // Running numbers compare as numbers: 100 beats 99, giving 101.
            QTest::newRow(e + " past 99") << engine << QStringList{"TJ2499", "TJ24100"} << "太极剑" << "TJ24101";
            // ASCII names and one-letter names also give their prefixes, as the expected codes
            // show.
            QTest::newRow(e + " ascii name") << engine << QStringList{"YO2401"} << "yoga" << "YO2402";
            QTest::newRow(e + " one initial") << engine << QStringList{"A2401"} << "A" << "A2402";
        }
    }
    void courseCode()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        auto f = fixture(engine);
        // Empties the table so only the rows listed in the test data exist.
        QVERIFY(f.Data->Exec("delete from subject"));
        int id = 900;
        for (const QString& code : existing)
            QVERIFY(exec(*f.Data, "insert into subject (id, fitemcode, fitemname) values (?,?,?)", {++id, code, "旧课程"}));
        TFieldRules rules(f.Infos->GetTableInfo("Subject"));
        // Fixes the year part of the codes at 24.
        rules.SetToday(QDate(2024, 3, 1));
        auto ds = table(*f.Data, "subject", "id");
        rules.Attach(ds.get());
        // The code is empty on a new row, so setting the name writes it.
        ds->Append();
        QVERIFY(ds->SetValue("fitemname", name));
        QCOMPARE(ds->AsString("fitemcode"), expected);
        // A code already there stays.
        QVERIFY(ds->SetValue("fitemname", "其他"));
        QCOMPARE(ds->AsString("fitemcode"), expected);
    }

    void customerCode_data()
    {
        // The expected codes read as a three-character prefix, a six-digit date part and a
        // four-digit serial; with today 2024-03-15 a new code gets 240315 and serial 0001.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("staff");
        QTest::addColumn<QString>("currentCode");
        QTest::addColumn<QString>("expected");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // The staff lead code A12 becomes prefix 012, with its letter turned into 0.
            QTest::newRow(e + " letters become 0") << engine << "李四" << "" << "0122403150001";
            // A lead code of four characters is cut to its first three, 123.
            QTest::newRow(e + " longer code cut to three") << engine << "周九" << "" << "1232403150001";
            // A one-digit lead code, 000, a staff member who has left or an unknown name all give
            // prefix 001; the quote in the unknown name must not break the lookup.
            QTest::newRow(e + " short code") << engine << "赵六" << "" << "0012403150001";
            QTest::newRow(e + " 000") << engine << "钱七" << "" << "0012403150001";
            QTest::newRow(e + " dimissed staff") << engine << "孙八" << "" << "0012403150001";
            QTest::newRow(e + " unknown staff") << engine << "无名'氏" << "" << "0012403150001";
            // A code that is already there keeps everything after its prefix, and only the prefix
            // changes to 012.
            QTest::newRow(e + " serial of the current code kept") << engine << "李四" << "0010703150007"
                                                                  << "0120703150007";
            // 0120703150001 is taken by another customer, so the serial goes past the highest
            // taken in that month, 0005, to 0006.
            QTest::newRow(e + " taken code: next of the month") << engine << "李四" << "0120703150001"
                                                               << "0120703150006";
        }
    }
    void customerCode()
    {
        QFETCH(QString, engine);
        QFETCH(QString, staff);
        QFETCH(QString, currentCode);
        QFETCH(QString, expected);
        auto f = fixture(engine);
        int id = 900;
        // Five staff rows with their lead codes; only the last has a leaving date.
        for (const auto& [name, lead, gone] : QList<std::tuple<QString, QString, QString>>{
                 {"李四", "A12", ""}, {"周九", "1234", ""}, {"赵六", "5", ""}, {"钱七", "000", ""}, {"孙八", "123", "2020-01-01"}}) {
            ++id;
            QVERIFY(exec(*f.Data,
                         "insert into emp_info (id, emp_code, emp_name, emp_deptcode, leadcus_code, emp_dimission_date) "
                         "values (?,?,?,?,?,?)",
                         {id, QStringLiteral("E%1").arg(id), name, kArea, lead, gone.isEmpty() ? QVariant() : QVariant(gone)}));
        }
        // Codes of another customer of the month with prefix 012.
        QVERIFY(exec(*f.Data, "insert into cm (cm_areaname, cm_id, cm_name) values (?,?,?)",
                     {kArea, "0120703150005", "老客户"}));
        // Together with the customer above, these hold serials 0001 and 0005 under prefix 012 for
        // that month.
        QVERIFY(exec(*f.Data, "insert into cm (cm_areaname, cm_id, cm_name) values (?,?,?)",
                     {kArea, "0120703150001", "老客户二"}));
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        rules.SetToday(QDate(2024, 3, 15));
        auto ds = table(*f.Data, "cm", "id");
        rules.Attach(ds.get());
        ds->Append();
        QVERIFY(ds->SetValue("cm_areaname", kArea));
        QVERIFY(ds->SetValue("cm_id", currentCode));
        QVERIFY(ds->SetValue("cm_zgname", staff));
        QCOMPARE(ds->AsString("cm_id"), expected);
        // The area display field is filled from the region's display name and must not be empty.
        QCOMPARE(ds->AsString("cm_area"), f.Data->RegionDisplayName(kArea));
        QVERIFY(!ds->AsString("cm_area").isEmpty());
    }

    // A stored customer whose code already has the staff member's prefix keeps it.
    void customerCodeOwnCode_data() { TestDb::AddEngineRows(); }
    void customerCodeOwnCode()
    {
        auto f = fixture(TestDb::CurrentEngine());
        // Staff with lead code 012, and a stored customer whose code already starts with it.
        QVERIFY(exec(*f.Data, "insert into emp_info (id, emp_code, emp_name, leadcus_code) values (901, 'E1', '李四', '012')"));
        QVERIFY(exec(*f.Data, "insert into cm (cm_areaname, cm_id, cm_name, cm_zgname) values (?,?,?,?)",
                     {kArea, "0120703150001", "老客户", "李四"}));
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        auto ds = table(*f.Data, "cm", "id");
        rules.Attach(ds.get());
        QVERIFY(ds->Locate("cm_id", "0120703150001"));
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue("cm_zgname", "李四"));
        QCOMPARE(ds->AsString("cm_id"), QStringLiteral("0120703150001"));
        // Another prefix gives the customer a new code.
        QVERIFY(ds->SetValue("cm_zgname", "别人"));
        // An unknown staff name gives prefix 001, and the rest of the stored code is kept.
        QCOMPARE(ds->AsString("cm_id"), QStringLiteral("0010703150001"));
    }

    // ------------------------------------------------------------------
    // attaching

    void attachKeepsHandlers_data() { TestDb::AddEngineRows(); }
    void attachKeepsHandlers()
    {
        auto f = fixture(TestDb::CurrentEngine());
        TFieldRules rules(f.Infos->GetTableInfo("cm"));
        auto ds = table(*f.Data, "cm", "id");
        QStringList seen;
        // A handler set before Attach must still be called after it, so the rules chain to it
        // rather than replace it.
        ds->OnFieldChange = [&](TDataSet&, const QString& field) { seen << field.toLower(); };
        rules.Attach(ds.get());
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue("cm_identity", "110105800101002"));
        // The rule's own writes reach the earlier handler too, in the order birthday and then sex
        // after the identity.
        QCOMPARE(seen, (QStringList{"cm_identity", "cm_birtdate", "cm_sex"}));
        QVERIFY(ds->SetValue("cm_name", "新名字"));  // no trigger field
        // After Detach, changes reach only the earlier handler and no rule runs, so the sex stays
        // as it was.
        rules.Detach();
        seen.clear();
        QVERIFY(ds->SetValue("cm_identity", "11010519800101127X"));
        QCOMPARE(seen, QStringList{"cm_identity"});
        QCOMPARE(ds->AsString("cm_sex"), QStringLiteral("女"));  // no rule any more
        // Rules destroyed before the dataset leave it working.
        {
            // Rules attached and then destroyed before the dataset; the SetValue below runs on the
            // dataset after the rules have gone.
            TFieldRules other(f.Infos->GetTableInfo("cm"));
            other.Attach(ds.get());
        }
        QVERIFY(ds->SetValue("cm_identity", "110105800101002"));
        ds->Cancel();
    }
};

// Runs the tests under a core application with no GUI; the moc include is needed because the test
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestFieldRules)
#include "tst_fieldrules.moc"
