/*
 * Exercises TInputGMBatch, which gathers the sales lines of one customer in a TDataSet and writes
 * them to gm in one save. connectData seeds a customer and two products with a price and a score.
 * batch() sets the customer with discount rate 0.8, the place, the salesperson and the date before
 * Open, and every slot that uses the database starts from it. The slots check the static refusal
 * helpers, how a line derives price, money and score, that Save merges lines of one product, calls
 * Recompute once and undoes every line when one insert fails, and which settings come back from
 * the ini file.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "dictionary/InputGMBatch.h"

#include <QTest>

#include <memory>

using SqlText::Quoted;

namespace {

const QString kArea = QStringLiteral("0.001");
const QString kCustomer = QStringLiteral("0010701010001");

std::unique_ptr<TQData> connectData(const QString& engine)
{
    auto data = std::make_unique<TQData>();
    // A failed connect only warns, and the seeding Exec results are not checked, so a broken
    // database shows up in the slot's own checks.
    if (!data->Connect(TestDb::InstalledDatabase(engine)))
        qWarning("connect failed: %s", qPrintable(data->LastError()));
    data->Exec("insert into cm (cm_areaname, cm_id, cm_name) values (" + Quoted(kArea) + "," + Quoted(kCustomer)
               + ", '张三')");
    // 人参 costs 100 with score 2.5 and 鹿茸 costs 300 with score 10; the arithmetic below is traced
    // from these rows.
    data->Exec("insert into itemset (item_name, item_price, item_score) values ('人参', 100, 2.5)");
    data->Exec("insert into itemset (item_name, item_price, item_score) values ('鹿茸', 300, 10)");
    return data;
}

// A batch with place, salesperson and customer set, opened.
std::unique_ptr<TInputGMBatch> batch(TQData* data)
{
    auto b = std::make_unique<TInputGMBatch>(data);
    // The rate 0.8 becomes the fcutrate of each new line.
    b->SetCustomer(kArea, kCustomer, 0.8);
    b->Place = QStringLiteral("总店");
    b->Salesperson = QStringLiteral("王芳");
    b->Date = QDate(2024, 3, 8);
    if (!b->Open())
        qWarning("open: %s", qPrintable(b->LastError()));
    return b;
}

bool addLine(TInputGMBatch& b, const QString& product, int qty)
{
    TDataSet* lines = b.Lines();
    // Stops at the first step that fails and returns false, leaving that line unposted.
    return lines->Append() && lines->SetValue(QStringLiteral("fboug1"), product)
        && lines->SetValue(QStringLiteral("fqty"), qty) && lines->Post();
}

}  // namespace

class TestInputGMBatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void salespersonName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("code and name") << "003-王芳" << "王芳";
        QTest::newRow("name only") << "王芳" << "王芳";
        // Only the first dash separates code from name, so the rest keeps its dash.
        QTest::newRow("two dashes") << "003-王-芳" << "王-芳";
        QTest::newRow("empty") << "" << "";
    }
    void salespersonName()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(TInputGMBatch::SalespersonName(text), name);
    }

    void lineRefusal_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("salesperson");
        QTest::addColumn<QString>("message");
        QTest::newRow("both") << "总店" << "王芳" << "";
        QTest::newRow("no salesperson") << "总店" << "" << "请输入销售员姓名";
        QTest::newRow("no place") << "" << "王芳" << "请输入购买地点";
        // Place is checked first: with both missing, only the place message is given.
        QTest::newRow("neither") << "" << " " << "请输入购买地点";
    }
    void lineRefusal()
    {
        QFETCH(QString, place);
        QFETCH(QString, salesperson);
        QFETCH(QString, message);
        QCOMPARE(TInputGMBatch::LineRefusal(place, salesperson), message);
    }

    void openRefusal()
    {
        QCOMPARE(TInputGMBatch::OpenRefusal(QStringLiteral("gm")), QStringLiteral("请首先在主界面中切换到“客户资料”。"));
        // The table name compares without regard to case, and an empty message means opening is
        // allowed; MayOpen refuses a null data set even for cm.
        QVERIFY(TInputGMBatch::OpenRefusal(QStringLiteral("CM")).isEmpty());
        QVERIFY(!TInputGMBatch::MayOpen(QStringLiteral("cm"), nullptr));
    }

    void lineArithmetic_data() { TestDb::AddEngineRows(); }
    void lineArithmetic()
    {
        Messages::TTestScope scope;
        auto data = connectData(TestDb::CurrentEngine());
        auto b = batch(data.get());
        TDataSet* lines = b->Lines();
        QVERIFY(lines->Append());
        // A new line starts with quantity 1, the customer's rate and price 0 until a product is
        // chosen.
        QCOMPARE(lines->AsInteger(QStringLiteral("fqty")), 1);
        QCOMPARE(lines->AsFloat(QStringLiteral("fcutrate")), 0.8);
        QCOMPARE(lines->AsFloat(QStringLiteral("fprice")), 0.0);
        QVERIFY(lines->SetValue(QStringLiteral("fboug1"), QStringLiteral("人参")));
        QCOMPARE(lines->AsFloat(QStringLiteral("fprice")), 100.0);
        // Choosing 人参 fills its price: 100 × 1 × 0.8 = 80.
        QCOMPARE(lines->AsFloat(QStringLiteral("fgetmoney")), 80.0);
        QVERIFY(lines->SetValue(QStringLiteral("fqty"), 3));
        // Quantity 3 gives 100 × 3 × 0.8 = 240, and fmoney here equals fgetmoney.
        QCOMPARE(lines->AsFloat(QStringLiteral("fgetmoney")), 240.0);
        QCOMPARE(lines->AsFloat(QStringLiteral("fmoney")), 240.0);
        QCOMPARE(lines->AsFloat(QStringLiteral("fscore")), 7.0);  // 2.5 × 3, whole points
        QVERIFY(lines->SetValue(QStringLiteral("fcutrate"), QVariant()));
        QCOMPARE(lines->AsFloat(QStringLiteral("fcutrate")), 1.0);  // an emptied rate counts as 1
        // With the rate at 1 the same line gives 100 × 3 = 300.
        QCOMPARE(lines->AsFloat(QStringLiteral("fgetmoney")), 300.0);
        QVERIFY(lines->Post());
        // After Post the line carries the batch's salesperson, place, customer and date.
        QCOMPARE(lines->AsString(QStringLiteral("femp")), QStringLiteral("王芳"));
        QCOMPARE(lines->AsString(QStringLiteral("fzgname")), QStringLiteral("总店"));
        QCOMPARE(lines->AsString(QStringLiteral("fcm_id")), kCustomer);
        QCOMPARE(lines->AsDate(QStringLiteral("fdate")), QDate(2024, 3, 8));
    }

    void lineNeedsPlaceAndSalesperson_data() { TestDb::AddEngineRows(); }
    void lineNeedsPlaceAndSalesperson()
    {
        Messages::TTestScope scope;
        auto data = connectData(TestDb::CurrentEngine());
        auto b = batch(data.get());
        b->Salesperson.clear();
        QVERIFY(!b->Lines()->Append());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请输入销售员姓名"));
        QCOMPARE(b->Lines()->RecordCount(), 0);
        b->Place.clear();
        QVERIFY(!b->Save());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请输入购买地点和销售员。"));
        b->Place = QStringLiteral("总店");
        b->Salesperson = QStringLiteral("王芳");
        QVERIFY(!b->Save());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("没有数据。"));
    }

    void linesOfOneProductMerge_data() { TestDb::AddEngineRows(); }
    void linesOfOneProductMerge()
    {
        Messages::TTestScope scope;
        auto data = connectData(TestDb::CurrentEngine());
        auto b = batch(data.get());
        int recomputed = 0;
        // Counts only calls for this batch's customer; returning true reports the recompute as
        // done.
        b->Recompute = [&recomputed](const QString& area, const QString& id) {
            recomputed += area == kArea && id == kCustomer;
            return true;
        };
        QVERIFY(addLine(*b, QStringLiteral("人参"), 2));
        QVERIFY(addLine(*b, QStringLiteral("鹿茸"), 1));
        // The second 人参 line carries another price: the first line's values win.
        QVERIFY(b->Lines()->Append());
        QVERIFY(b->Lines()->SetValue(QStringLiteral("fboug1"), QStringLiteral("人参")));
        // The price is set after the product so that it overrides the price the product filled in.
        QVERIFY(b->Lines()->SetValue(QStringLiteral("fprice"), 90));
        QVERIFY(b->Lines()->SetValue(QStringLiteral("fqty"), 3));  // left unposted: OK posts it
        // The two 人参 lines become one of quantity 5 at the first price: 100 × 5 × 0.8 = 400 and
        // score 2.5 × 5 = 12.5, kept as 12; 鹿茸 gives 300 × 1 × 0.8 = 240.
        QVERIFY(b->Save());
        QCOMPARE(b->SavedCount(), 2);
        // Recompute runs once per save for the customer, not once per line.
        QCOMPARE(recomputed, 1);
        TDataSet q(data->adocMain());
        QVERIFY(data->Open(QStringLiteral("select fboug1, fqty, fprice, fgetmoney, fmoney, fscore, femp, fzgname, "
                                          "fcm_id, fcutrate from gm order by gm_id"),
                           &q));
        QCOMPARE(q.RecordCount(), 2);
        QCOMPARE(q.AsString(QStringLiteral("fboug1")), QStringLiteral("人参"));
        QCOMPARE(q.AsInteger(QStringLiteral("fqty")), 5);
        QCOMPARE(q.AsFloat(QStringLiteral("fprice")), 100.0);
        QCOMPARE(q.AsFloat(QStringLiteral("fgetmoney")), 400.0);
        QCOMPARE(q.AsFloat(QStringLiteral("fmoney")), 400.0);
        QCOMPARE(q.AsFloat(QStringLiteral("fscore")), 12.0);
        QCOMPARE(q.AsString(QStringLiteral("femp")), QStringLiteral("王芳"));
        QCOMPARE(q.AsString(QStringLiteral("fzgname")), QStringLiteral("总店"));
        QCOMPARE(q.AsString(QStringLiteral("fcm_id")), kCustomer);
        q.Next();
        QCOMPARE(q.AsString(QStringLiteral("fboug1")), QStringLiteral("鹿茸"));
        QCOMPARE(q.AsFloat(QStringLiteral("fgetmoney")), 240.0);
        // The grid shows the merged lines.
        QCOMPARE(b->Lines()->RecordCount(), 2);
    }

    // One transaction: a line the database refuses leaves no line written and every
    // line still in the window.
    void failingLineRollsBackAll_data() { TestDb::AddEngineRows(); }
    void failingLineRollsBackAll()
    {
        Messages::TTestScope scope;
        const QString engine = TestDb::CurrentEngine();
        auto data = connectData(engine);
        // Each engine gets a trigger that aborts an insert of 坏货: SQLite raises inside the
        // trigger, and the other engine calls a plpgsql function.
        if (engine == QLatin1String("sqlite")) {
            QVERIFY(data->Exec(QStringLiteral("create trigger gm_refuse before insert on gm when new.fboug1='坏货' "
                                              "begin select raise(abort, 'refused'); end")));
        } else {
            QVERIFY(data->Exec(QStringLiteral(
                "create function gm_refuse() returns trigger language plpgsql as $$ begin "
                "if new.fboug1 = '坏货' then raise exception 'refused'; end if; return new; end $$")));
            QVERIFY(data->Exec(QStringLiteral(
                "create trigger gm_refuse before insert on gm for each row execute function gm_refuse()")));
        }
        auto b = batch(data.get());
        bool recomputed = false;
        // The assignment also yields true, so any call is recorded as a successful recompute.
        b->Recompute = [&recomputed](const QString&, const QString&) { return recomputed = true; };
        QVERIFY(addLine(*b, QStringLiteral("人参"), 1));
        QVERIFY(addLine(*b, QStringLiteral("鹿茸"), 1));
        QVERIFY(addLine(*b, QStringLiteral("坏货"), 1));
        QVERIFY(!b->Save());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("数据保存失败。"));
        // The third insert fails after two succeed, and a count of 0 shows that those two were
        // undone as well.
        QCOMPARE(data->OpenScalar(QStringLiteral("select count(*) from gm")).toInt(), 0);
        QCOMPARE(b->Lines()->RecordCount(), 3);
        // The failed save leaves all three lines in the window and does not run Recompute.
        QVERIFY(!recomputed);
        // Removing the bad line, the batch saves.
        QVERIFY(b->Lines()->Locate(QStringLiteral("fboug1"), QStringLiteral("坏货")));
        QVERIFY(b->Lines()->Delete());
        QVERIFY(b->Save());
        QCOMPARE(data->OpenScalar(QStringLiteral("select count(*) from gm")).toInt(), 2);
    }

    void settingsAreRemembered()
    {
        TestDb::IsolateHome();
        // A null data pointer is enough here, since these settings only touch the ini file.
        TInputGMBatch first(nullptr);
        first.Place = QStringLiteral("分店");
        first.Salesperson = QStringLiteral("李明");
        first.Date = QDate(2024, 2, 1);
        first.SaveSettings();
        const TIniFile ini(Paths::IniFile());
        // The date is written as ISO text under setup.
        QCOMPARE(ini.ReadString(QStringLiteral("setup"), QStringLiteral("fdate")), QStringLiteral("2024-02-01"));
        TInputGMBatch second(nullptr);
        second.LoadSettings();
        QCOMPARE(second.Place, QStringLiteral("分店"));
        QCOMPARE(second.Salesperson, QStringLiteral("李明"));
        QCOMPARE(second.Date, QDate::currentDate());  // the date is not read back
    }
};

QTEST_GUILESS_MAIN(TestInputGMBatch)
#include "tst_inputgmbatch.moc"
