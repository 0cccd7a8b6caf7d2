/*
 * Tests DeliverySlip: Capitals spells an amount as capital numerals, each followed by six spaces;
 * Rounded formats two decimals with half-to-even rounding; DataSql puts quoted ids into a select
 * on gm joined with cm; Load fills TDeliverySlipData from marked gm rows; AskServicePerson reads
 * an answer through Messages. Expected capitals are built with spaced, and database rows are
 * written through exec so that a failing statement is logged.
 */
#include "TestDb.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "sales/DeliverySlip.h"

#include <QTest>

// The delivery slip: capital numerals and what the slip reads of the marked sales lines.
class TestDeliverySlip : public QObject {
    Q_OBJECT

    static QString spaced(const QString& numerals)
    {
        // Each numeral is followed by six spaces, so "零壹" becomes "零" + 6 spaces + "壹" + 6 spaces.
        QString s;
        for (QChar c : numerals)
            s += c + QString(6, QLatin1Char(' '));
        return s;
    }

    static bool exec(TQData& d, const QString& sql)
    {
        // On failure it logs the engine's error and the SQL, then returns false so that QVERIFY
        // fails.
        if (d.Exec(sql))
            return true;
        qWarning("%s\n%s", qPrintable(d.Query_Temp()->LastError()), qPrintable(sql));
        return false;
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void capitals_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("numerals");
        // Seven numerals: five for the whole part, padded with 零, then two decimals. 123.45 gives
        // 00123 and 45.
        QTest::newRow("123.45") << 123.45 << "零零壹贰叁肆伍";
        QTest::newRow("zero") << 0.0 << "零零零零零零零";
        QTest::newRow("whole") << 7.0 << "零零零零柒零零";
        QTest::newRow("largest under 100000") << 99999.99 << "玖玖玖玖玖玖玖";
        // From 100000 the whole part needs six numerals, so eight appear in all.
        QTest::newRow("100000 gives eight digits") << 100000.0 << "壹零零零零零零零";
        // 0.125 rounds to 0.12 and 0.135 to 0.14: half goes to the even last digit.
        QTest::newRow("half to even, down") << 0.125 << "零零零零零壹贰";
        QTest::newRow("half to even, up") << 0.135 << "零零零零零壹肆";
        // 2.675 is stored in binary just under 2.675 yet gives 2.68, so rounding follows the
        // decimal value as written.
        QTest::newRow("as typed, not binary") << 2.675 << "零零零零贰陆捌";
        QTest::newRow("above half") << 0.1251 << "零零零零零壹叁";
        // 9.995 rounds to 10.00, and the carry reaches the tens numeral.
        QTest::newRow("carry") << 9.995 << "零零零壹零零零";
        // 0.1 + 0.2 is slightly above 0.3 in binary but still gives 0.30.
        QTest::newRow("sum noise") << 0.1 + 0.2 << "零零零零零叁零";
        // −5.5 gives the numerals of 5.50, with no sign.
        QTest::newRow("negative: sign left out") << -5.5 << "零零零伍伍零";
    }
    void capitals()
    {
        QFETCH(double, amount);
        QFETCH(QString, numerals);
        QCOMPARE(DeliverySlip::Capitals(amount), spaced(numerals));
    }

    void rounded_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 123.45 << "123.45";
        QTest::newRow("whole") << 12.0 << "12.00";
        // 1.005 gives 1.00 and 1.015 gives 1.02, following the half-to-even rule.
        QTest::newRow("half even down") << 1.005 << "1.00";
        QTest::newRow("half even up") << 1.015 << "1.02";
        // −0.001 rounds to zero and is shown without a minus sign.
        QTest::newRow("negative zero") << -0.001 << "0.00";
        QTest::newRow("negative") << -3.456 << "-3.46";
    }
    void rounded()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(DeliverySlip::Rounded(amount), text);
    }

    // Ids go into the statement quoted, one by one.
    void dataSql()
    {
        const QString sql = DeliverySlip::DataSql({3, 17});
        // Each id is quoted on its own and the ids are separated by commas without spaces.
        QVERIFY(sql.contains(QStringLiteral("where GM_ID in('3','17')")));
        QVERIFY(sql.startsWith(QStringLiteral("select * from gm inner join cm")));
    }

    void load_data() { TestDb::AddEngineRows(); }
    void load()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        data.LoginName = QStringLiteral("manager");
        QVERIFY(exec(data, "insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_address, cm_tel, cm_score, "
                           "cm_member, cm_emp) values ('0.001', '5', '李四', 'C005', '西湖路2号', '138', 321, '金卡', '张三')"));
        QVERIFY(exec(data, "insert into itemset (item_name, item_price) values ('洗发水', 50)"));
        QVERIFY(exec(data, "insert into itemset (item_name, item_price) values ('面霜', 80)"));
        QVERIFY(exec(data, "insert into itemset (item_name, item_price) values ('口红', 30)"));
        // %1 is the item, %2 quantity, %3 price, %4 fmoney and %5 fgetmoney. Every line has
        // cutrate 0.9, sales point 总店 and the gift 毛巾 × 2.
        const char* line = "insert into gm (fcm_areaname, fcm_id, fboug1, fqty, fprice, fcutrate, fmoney, fgetmoney, "
                           "fzgname, fsend, fsendqty) values ('0.001', '5', '%1', %2, %3, 0.9, %4, %5, '总店', '毛巾', 2)";
        QVERIFY(exec(data, QString::fromUtf8(line).arg("洗发水").arg(2).arg(50).arg(90).arg(90)));
        QVERIFY(exec(data, QString::fromUtf8(line).arg("面霜").arg(1).arg(80).arg(72).arg(70.5)));
        QVERIFY(exec(data, QString::fromUtf8(line).arg("口红").arg(3).arg(30).arg(81).arg(81)));
        QVERIFY(data.Open("select gm_id from gm order by gm_id"));
        QList<qint64> ids;
        // Collects the gm ids in ascending order so that they follow insertion.
        for (data.Query_Temp()->First(); !data.Query_Temp()->Eof(); data.Query_Temp()->Next())
            ids << data.Query_Temp()->AsInteger("gm_id");
        QCOMPARE(ids.size(), 3);

        TDeliverySlipData slip;
        // 王五 is passed as the service person and comes back unchanged.
        QVERIFY(DeliverySlip::Load(&data, ids, QStringLiteral("王五"), &slip));
        QCOMPARE(slip.CustomerName, QStringLiteral("李四"));
        QCOMPARE(slip.CardNo, QStringLiteral("C005"));
        QCOMPARE(slip.SalesPoint, QStringLiteral("总店"));
        QCOMPARE(slip.Promoter, QStringLiteral("张三"));
        QCOMPARE(slip.MemberType, QStringLiteral("金卡"));
        QCOMPARE(slip.Score, 321.0);
        // The gift name and quantity are joined by two spaces.
        QCOMPARE(slip.Gift, QStringLiteral("毛巾  2"));
        QCOMPARE(slip.ServicePerson, QStringLiteral("王五"));
        QCOMPARE(slip.Lines.size(), 2);  // the first two lines only
        QCOMPARE(slip.Lines[1].Name, QStringLiteral("面霜"));
        QCOMPARE(slip.Lines[1].Unit, QStringLiteral("瓶"));
        QCOMPARE(slip.Lines[0].CutRate, 0.9);
        // The retail total is 100 + 80 + 90 = 270, taken from price × quantity of all three lines.
        QCOMPARE(slip.RetailTotal, 2 * 50.0 + 80.0 + 3 * 30.0);  // all lines
        // Received is 90 + 70.5 + 81 = 241.5, which becomes 00241 and 50 in capitals.
        QCOMPARE(slip.Received, 90 + 70.5 + 81.0);
        QCOMPARE(slip.ReceivedCapitals(), spaced(QStringLiteral("零零贰肆壹伍零")));
        QCOMPARE(slip.DateText(), QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")));

        // An id with no gm row and an empty id list both make Load return false.
        QVERIFY(!DeliverySlip::Load(&data, {999999}, QString(), &slip));
        QVERIFY(!DeliverySlip::Load(&data, {}, QString(), &slip));
    }

    void askServicePerson()
    {
        // The scope captures shown messages and serves queued inputs while the test runs.
        Messages::TTestScope scope;
        // Surrounding spaces are trimmed from the answer.
        Messages::SetNextInput(QStringLiteral(" 001-王五 "));
        QString answer;
        QVERIFY(DeliverySlip::AskServicePerson(nullptr, &answer));
        QCOMPARE(answer, QStringLiteral("001-王五"));
        QCOMPARE(Messages::Shown().last().Title, QStringLiteral("指定服务专员"));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("请输入或者选择服务专员:"));
        // A missing input makes AskServicePerson return false.
        Messages::SetNextInput(std::nullopt);
        QVERIFY(!DeliverySlip::AskServicePerson(nullptr, &answer));
    }
};

QTEST_GUILESS_MAIN(TestDeliverySlip)
#include "tst_deliveryslip.moc"
