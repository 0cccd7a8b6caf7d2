/*
 * Tests the comma text of the order-note layout file, the layout's text, file reading and writing,
 * and the values the printed note takes from an order. Layout tests start from sample(), a small
 * layout with two bands, a label, a memo and a field, so each test changes its own copy. CommaText
 * Join and Split are checked against each other and against text that was not written by Join.
 * BillReportData and BillReportLayout::FieldText are checked against hand-computed titles, line
 * filters and totals. The database test runs once for each engine row that TestDb::AddEngineRows
 * adds.
 */
#include "TestDb.h"
#include "core/SafeFile.h"
#include "sales/BillReportData.h"
#include "sales/BillReportLayout.h"
#include "sales/ReportLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTest>

// The layout file of the order note: comma text, reading and writing, and what the
// printed note takes from an order.
class TestBillReportLayout : public QObject {
    Q_OBJECT

    static TReportLayout sample()
    {
        // Add order is not output order: MemoNotice names SummaryBand before that band is added,
        // yet the text test shows it written just above SummaryBand. So ToText groups each band's
        // children ahead of the band. The field's text "ignored" shows that reading a layout never
        // replaces a field's text.
        TReportLayout layout;
        layout.Add({QStringLiteral("TitleBand"), QString(), TReportElement::Band, QRect(0, 0, 700, 120), QString()});
        layout.Add({QStringLiteral("LabelTitle"), QStringLiteral("TitleBand"), TReportElement::Label,
                    QRect(250, 10, 200, 30), QStringLiteral("送货单")});
        layout.Add({QStringLiteral("MemoNotice"), QStringLiteral("SummaryBand"), TReportElement::Memo,
                    QRect(10, 60, 600, 40), QStringLiteral("第一行\n第二行")});
        layout.Add({QStringLiteral("SummaryBand"), QString(), TReportElement::Band, QRect(0, 0, 700, 110), QString()});
        layout.Add({QStringLiteral("FieldBillId"), QStringLiteral("TitleBand"), TReportElement::Field,
                    QRect(100, 60, 80, 18), QStringLiteral("ignored")});
        return layout;
    }

private slots:
    // Runs once before every other test, so the TestDb::TempDir paths used below refer to the
    // isolated home.
    void initTestCase() { TestDb::IsolateHome(); }

    void joinAndSplit_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        // Each row must hold both ways: Join gives exactly the text, and Split gives back the
        // items. Items with a blank, comma, quote or tab are quoted, and inner quotes are doubled.
        QTest::newRow("plain") << QStringList{"a", "b", "c"} << "a,b,c";
        QTest::newRow("blank") << QStringList{"a b", "c"} << "\"a b\",c";
        QTest::newRow("comma") << QStringList{"1,2", "x"} << "\"1,2\",x";
        QTest::newRow("quote") << QStringList{"say \"hi\"", "x"} << "\"say \"\"hi\"\"\",x";
        // A full-width colon needs no quotes. The ASCII blank in the second item does, because
        // Split breaks at unquoted blanks.
        QTest::newRow("chinese") << QStringList{"客户名称：", "送 货"} << "客户名称：,\"送 货\"";
        QTest::newRow("empty item inside") << QStringList{"a", "", "b"} << "a,,b";
        // A trailing comma still stands for one empty last item.
        QTest::newRow("empty last item") << QStringList{"a", "1", ""} << "a,1,";
        // A lone empty item must be written as a quoted pair, because empty text splits into no
        // items at all.
        QTest::newRow("one empty item") << QStringList{""} << "\"\"";
        QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"";
    }
    void joinAndSplit()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QCOMPARE(CommaText::Join(items), text);
        QCOMPARE(CommaText::Split(text), items);
    }

    // Reading what people or other programs wrote: blanks around items, unquoted blanks.
    void splitLenient_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        // Blanks around an unquoted item are dropped, and an unquoted blank separates items like a
        // comma. An unclosed quote takes the rest of the text as one item.
        QTest::newRow("blanks around") << "  a , b  " << QStringList{"a", "b"};
        QTest::newRow("unquoted blank splits") << "a b,c" << QStringList{"a", "b", "c"};
        QTest::newRow("unclosed quote") << "\"abc" << QStringList{"abc"};
        QTest::newRow("nothing") << "" << QStringList{};
    }
    void splitLenient()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(CommaText::Split(text), items);
    }

    void textHasHeaderAndChildrenBeforeParents()
    {
        // Lines end in CRLF, and the final CRLF leaves an empty last part. That gives 9 parts: 3
        // header lines, 5 element lines and one empty part.
        const QStringList lines = sample().ToText().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.mid(0, 3), TReportLayout::HeaderLines());
        QCOMPARE(lines.at(1), QStringLiteral("#星岚科技－报表定义文件 v0.1#"));
        // An element line holds the name, left, top, width, height and text. The parent and the
        // kind are not written.
        QCOMPARE(lines.at(3), QStringLiteral("LabelTitle,250,10,200,30,送货单"));
        // A field line is written with an empty text, even though the element's Text is "ignored".
        QCOMPARE(lines.at(4), QStringLiteral("FieldBillId,100,60,80,18,"));
        QCOMPARE(lines.at(5), QStringLiteral("TitleBand,0,0,700,120,"));
        // The memo's two lines are joined by commas into one string. That string is then quoted as
        // the sixth item because it contains a comma.
        QCOMPARE(lines.at(6), QStringLiteral("MemoNotice,10,60,600,40,\"第一行,第二行\""));
        QCOMPARE(lines.at(7), QStringLiteral("SummaryBand,0,0,700,110,"));
        QCOMPARE(lines.at(8), QString());
        QCOMPARE(lines.size(), 9);
    }

    // Changed texts (quotes, commas, blanks, Chinese) and positions come back as saved.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("memo");
        QTest::newRow("chinese") << "电话：0571-8888" << "本提单必须加盖公章\n请客户验收";
        QTest::newRow("quotes and commas") << "a \"b\", c" << "x, \"y\"\n\"z\"";
        QTest::newRow("empty") << "" << "";
        // This memo splits into two empty lines and a third. It is written as ",,third" inside
        // quotes and must come back as three lines.
        QTest::newRow("empty memo lines") << "x" << "\n\nthird";
        // Blanks-only values survive only because they are written quoted; an unquoted blank would
        // split or be trimmed.
        QTest::newRow("blanks only") << "   " << "  \n ";
    }
    void roundTrip()
    {
        QFETCH(QString, label);
        QFETCH(QString, memo);
        // The left position of -5 checks that negative coordinates are written and read back.
        TReportLayout saved = sample();
        saved.Find(QStringLiteral("LabelTitle"))->Text = label;
        saved.Find(QStringLiteral("LabelTitle"))->Geometry = QRect(-5, 7, 123, 45);
        saved.Find(QStringLiteral("MemoNotice"))->Text = memo;
        const QString file = QDir(TestDb::TempDir()).filePath(QStringLiteral("BillReport.rpt"));
        QString error;
        QVERIFY2(saved.Save(file, &error), qPrintable(error));

        // The read starts from the unchanged sample, so the compares can only pass if Load took
        // the values from the file.
        TReportLayout read = sample();
        QVERIFY(read.Load(file));
        QCOMPARE(read.Find(QStringLiteral("LabelTitle"))->Text, label);
        QCOMPARE(read.Find(QStringLiteral("LabelTitle"))->Geometry, QRect(-5, 7, 123, 45));
        QCOMPARE(read.Find(QStringLiteral("MemoNotice"))->Text, memo);
        QCOMPARE(read.ToText(), saved.ToText());
    }

    // Malformed lines are skipped or keep what they cannot say.
    void applyLines_data()
    {
        // Each row is applied to a fresh sample, and gives the expected geometry and text of
        // LabelTitle afterwards.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        const QRect original(250, 10, 200, 30);
        QTest::newRow("whole line") << "LabelTitle,1,2,3,4,新标题" << QRect(1, 2, 3, 4) << "新标题";
        // A line with fewer than six items is skipped as a whole, so even its valid positions are
        // not used.
        QTest::newRow("five items skipped") << "LabelTitle,1,2,3,4" << original << "送货单";
        QTest::newRow("unknown name") << "NoSuchLabel,1,2,3,4,x" << original << "送货单";
        // Names are matched without regard to case.
        QTest::newRow("name in other case") << "labeltitle,1,2,3,4,x" << QRect(1, 2, 3, 4) << "x";
        // Each position is parsed on its own, and one that is not an integer keeps its old value:
        // left stays 250, while the rest apply.
        QTest::newRow("non-integer left") << "LabelTitle,abc,2,3,4,x" << QRect(250, 2, 3, 4) << "x";
        // The text 3.5 is not an integer, so the width keeps 200.
        QTest::newRow("decimal width") << "LabelTitle,1,2,3.5,4,x" << QRect(1, 2, 200, 4) << "x";
        QTest::newRow("empty positions") << "LabelTitle,,,,,x" << original << "x";
        QTest::newRow("header line") << "#############################" << original << "送货单";
        QTest::newRow("extra items ignored") << "LabelTitle,1,2,3,4,x,y,z" << QRect(1, 2, 3, 4) << "x";
        // The sixth item is unquoted by CommaText: the quoted pair becomes a, "b".
        QTest::newRow("quoted text") << "LabelTitle,1,2,3,4,\"a, \"\"b\"\"\"" << QRect(1, 2, 3, 4) << "a, \"b\"";
    }
    void applyLines()
    {
        QFETCH(QString, line);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        TReportLayout layout = sample();
        // Wrapped in the header lines and a closing CRLF, as in a file written by ToText.
        layout.ApplyText(TReportLayout::HeaderLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + line
                         + QStringLiteral("\r\n"));
        QCOMPARE(layout.Find(QStringLiteral("LabelTitle"))->Geometry, geometry);
        QCOMPARE(layout.Find(QStringLiteral("LabelTitle"))->Text, text);
    }

    void fieldTextIsNotRead()
    {
        TReportLayout layout = sample();
        // No header lines here, so ApplyText does not require them. The field's geometry is
        // applied but its text is not.
        layout.ApplyText(QStringLiteral("FieldBillId,1,2,3,4,text"));
        QCOMPARE(layout.Find(QStringLiteral("FieldBillId"))->Text, QStringLiteral("ignored"));
        QCOMPARE(layout.Find(QStringLiteral("FieldBillId"))->Geometry, QRect(1, 2, 3, 4));
    }

    void missingFileKeepsLayout()
    {
        TReportLayout layout = sample();
        // Load returns false for a missing file and leaves every element as it was.
        QVERIFY(!layout.Load(QDir(TestDb::TempDir()).filePath(QStringLiteral("none.rpt"))));
        QCOMPARE(layout.ToText(), sample().ToText());
    }

    // A GB18030 file from an older installation is read too.
    void readsGb18030()
    {
        // The file is written through a GB18030 encoder and has no header lines. Load must still
        // decode the Chinese text.
        const QString file = QDir(TestDb::TempDir()).filePath(QStringLiteral("gb.rpt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QStringEncoder gb("GB18030");
        f.write(gb.encode(QStringLiteral("LabelTitle,1,2,3,4,旧标题\r\n")));
        f.close();
        TReportLayout layout = sample();
        QVERIFY(layout.Load(file));
        QCOMPARE(layout.Find(QStringLiteral("LabelTitle"))->Text, QStringLiteral("旧标题"));
    }

    void saveRefusedLeavesTarget()
    {
        // A directory stands where the file should go, so Save must fail with a message and leave
        // the directory in place.
        const QString folder = QDir(TestDb::TempDir()).filePath(QStringLiteral("a-folder.rpt"));
        QVERIFY(QDir().mkpath(folder));
        QString error;
        QVERIFY(!sample().Save(folder, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(folder).isDir());
    }

    // --- what the note prints of an order ---

    void title_data()
    {
        // Statuses 0, 2 and 3 have titles. Status 1 and -1 give an empty title.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("title");
        QTest::newRow("pending") << 0 << "送货单";
        QTest::newRow("returned") << 2 << "退货单";
        QTest::newRow("exchanged") << 3 << "调货单";
        QTest::newRow("completed") << 1 << "";
        QTest::newRow("cancelled") << -1 << "";
    }
    void title()
    {
        QFETCH(int, status);
        QFETCH(QString, title);
        QCOMPARE(BillReportData::Title(status), title);
    }

    void printedLinesAndTotals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("money");
        QTest::addColumn<double>("redeemed");
        QTest::addColumn<double>("granted");
        // Pending prints all four lines: quantity 2+1-1-1=1 and money 200+0-100+0=100. The -300
        // score counts as 300 redeemed, and 10+2=12 is granted.
        QTest::newRow("pending: all lines") << 0 << 4 << 1.0 << 100.0 << 300.0 << 12.0;
        // Only lines with a quantity of 0 or less print here. The second line has money 0 but
        // quantity 1 and is left out, so the filter is on quantity. That leaves lines three and
        // four: quantity -2, money -100, redeemed 0, granted 2.
        QTest::newRow("returned: only lines of 0 or less") << 2 << 2 << -2.0 << -100.0 << 0.0 << 2.0;
        QTest::newRow("exchanged: same") << 3 << 2 << -2.0 << -100.0 << 0.0 << 2.0;
    }
    void printedLinesAndTotals()
    {
        QFETCH(int, status);
        TBillReportData data;
        data.Status = status;
        // Each line holds item id, name, unit, quantity, money and score. A negative score counts
        // as redeemed and a positive one as granted.
        data.Lines = {{"1", "洗发水", "瓶", 2, 200, 10}, {"2", "面霜", "盒", 1, 0, -300},
                      {"1", "洗发水", "瓶", -1, -100, 0}, {"3", "赠品", "个", -1, 0, 2}};
        const auto lines = BillReportData::PrintedLines(data);
        QTEST(int(lines.size()), "lines");
        const TBillReportTotals t = BillReportData::Totals(lines);
        QTEST(t.Qty, "qty");
        QTEST(t.Money, "money");
        QTEST(t.Redeemed, "redeemed");
        QTEST(t.Granted, "granted");
    }

    // What the note's fields show: redeemed points count as used, the current points are
    // what is left, and both together are what the customer had.
    void fieldText_data()
    {
        // Status is left at its default, and that gives the pending title. Line fields are read
        // from Lines[0] (quantity 2, money 12.5, score -300). Sums take both lines: quantity
        // 2+1=3, granted 4.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << "FieldTitle" << "送货单";
        QTest::newRow("order number") << "FieldBillId" << "9001";
        QTest::newRow("date") << "FieldDate" << "2026-03-04 10:20";
        QTest::newRow("line redeemed") << "FieldColRedeemed" << "300";
        QTest::newRow("line granted") << "FieldColGranted" << "0";
        QTest::newRow("line money, decimals") << "FieldColMoney" << "12.50";
        QTest::newRow("sum of quantities") << "FieldSumQty" << "3";
        QTest::newRow("sum granted") << "FieldSumGranted" << "4";
        // Points before are the customer's current 120 plus the 300 redeemed, which gives 420.
        QTest::newRow("points before") << "FieldScoreTotal" << "420";
        QTest::newRow("points used") << "FieldScoreUsed" << "300";
        QTest::newRow("points left") << "FieldScoreLeft" << "120";
        // Only fields get text here; a label gives an empty string.
        QTest::newRow("a label is no field") << "LabelSum" << "";
    }
    void fieldText()
    {
        QFETCH(QString, field);
        TBillReportData data;
        data.BillId = 9001;
        data.Date = QDateTime(QDate(2026, 3, 4), QTime(10, 20));
        data.CustomerScore = 120;
        data.Lines = {{"1", "面霜", "盒", 2, 12.5, -300}, {"2", "洗发水", "瓶", 1, 100, 4}};
        QTEST(BillReportLayout::FieldText(field, data, &data.Lines[0]), "text");
    }

    // Every element of the shipped note is written and read back unchanged.
    void defaultLayoutRoundTrip()
    {
        // ApplyText returns the number of lines it applied. That number equals the element count
        // only if every shipped element is written in a form that reads back.
        const TReportLayout shipped = BillReportLayout::Default();
        TReportLayout read = BillReportLayout::Default();
        QCOMPARE(read.ApplyText(shipped.ToText()), int(shipped.Elements().size()));
        QCOMPARE(read.ToText(), shipped.ToText());
        // The default memo's run of blanks between captions is kept by quoting the whole item.
        QVERIFY(shipped.ToText().contains(QStringLiteral(
            "\"您当前的累积点券：                    已使用点券：                   剩余点券：\"")));
    }

    void loadOrder_data() { TestDb::AddEngineRows(); }
    void loadOrder()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        // The cm row supplies the customer name, address and points (cm_score 120) that Load
        // returns.
        QVERIFY(q.exec("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_address, cm_tel, cm_score) "
                       "values ('0.001', '77', '王小明', 'K77', '杭州路1号', '0571-1', 120)"));
        QVERIFY(q.exec("insert into itemset (item_name, item_unit, item_price) values ('洗发水', '瓶', 50)"));
        QVERIFY(q.exec("insert into bill (fcm_areaname, fcm_id, billid, fdate, femp, fpaytype, fstatus, fmemo, fsendemp) "
                       "values ('0.001', '77', 9001, '2026-03-04 10:20:00', 'manager', '现金', 0, '下午送', '小李')"));
        // The first line's item is in itemset, so Load can fill its unit and item id. The second
        // line's item is not, and its score of -50 makes a redeemed line.
        QVERIFY(q.exec("insert into gm (fcm_areaname, fcm_id, fbillid, fboug1, fqty, fmoney, fscore) "
                       "values ('0.001', '77', 9001, '洗发水', 2, 100, 4)"));
        QVERIFY(q.exec("insert into gm (fcm_areaname, fcm_id, fbillid, fboug1, fqty, fmoney, fscore) "
                       "values ('0.001', '77', 9001, '礼品', 1, 0, -50)"));
        TBillReportData data;
        QVERIFY(BillReportData::Load(db, 9001, &data));
        QCOMPARE(data.CustomerName, QStringLiteral("王小明"));
        QCOMPARE(data.Address, QStringLiteral("杭州路1号"));
        QCOMPARE(data.CustomerScore, 120.0);
        QCOMPARE(data.SendEmp, QStringLiteral("小李"));
        QCOMPARE(data.Date, QDateTime(QDate(2026, 3, 4), QTime(10, 20)));
        QCOMPARE(data.Lines.size(), 2);
        QCOMPARE(data.Lines[0].Unit, QStringLiteral("瓶"));
        QVERIFY(!data.Lines[0].ItemId.isEmpty());
        // An item missing from itemset gives an empty ItemId rather than a failed load.
        QCOMPARE(data.Lines[1].ItemId, QString());
        // A score of -50 reads as 50 redeemed.
        QCOMPARE(data.Lines[1].Redeemed(), 50.0);
        // An order number with no bill row makes Load return false.
        QVERIFY(!BillReportData::Load(db, 9002, &data));
    }
};

QTEST_GUILESS_MAIN(TestBillReportLayout)
#include "tst_billreportlayout.moc"
