/*
 * Tests the report template layer. ReportBands gives the grid snap, the band numbers with their
 * captions, and the tables behind those captions. TReportItem turns one item into a
 * comma-separated line and back, in a fixed order: caption, field, field left, top and width,
 * caption left and top, then two fonts as name, size, style text and colour, and last the band.
 * TReportFile reads and writes INI-style sections of such lines, one section per template, keyed
 * by item number.
 */
#include <QtTest>

#include "TestDb.h"
#include "core/Paths.h"
#include "reports/ReportTemplate.h"

#include <QDir>
#include <QFile>

// Report templates: the grid, the bands, the comma text of an item and the report file.
class TestReportTemplate : public QObject {
    Q_OBJECT

    static TReportItem sampleItem()
    {
        // Every field differs from its default, and the caption holds quotes and a comma, so the
        // quoting in the comma text is exercised.
        TReportItem item;
        item.Caption = QStringLiteral("客户 \"姓名\",称呼");
        item.Field = QStringLiteral("基本信息.cm_name");
        item.FieldLeft = 96;
        item.FieldTop = 24;
        item.FieldWidth = 240;
        item.CaptionLeft = 40;
        item.CaptionTop = 26;
        item.CaptionFont = {QStringLiteral("宋体"), 9, TReportFont::Bold | TReportFont::Italic, 255};
        item.FieldFont = {QStringLiteral("Microsoft YaHei"), 12, 0, -16777208};
        item.Band = 2;
        return item;
    }

    static QString readFile(const QString& file)
    {
        QFile f(file);
        // A missing or unreadable file reads as an empty string.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void snap_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("snapped");
        // Snap rounds to the nearest multiple of 8, and an exact half step goes down: 4 gives 0,
        // 12 gives 8 and 20 gives 16, while 5 gives 8 and 13 gives 16. A negative value such as -3
        // gives 0.
        for (const auto& [v, s] : QList<QPair<int, int>>{{0, 0}, {4, 0}, {5, 8}, {12, 8}, {13, 16}, {21, 24}, {20, 16}, {-3, 0}})
            QTest::addRow("%d", v) << v << s;
    }
    void snap()
    {
        QFETCH(int, value);
        QFETCH(int, snapped);
        QCOMPARE(ReportBands::Snap(value), snapped);
    }

    void bands()
    {
        QCOMPARE(ReportBands::Caption(1), QStringLiteral("标题"));
        QCOMPARE(ReportBands::Caption(3), QStringLiteral("购买记录"));
        QCOMPARE(ReportBands::Caption(6), QStringLiteral("健康调查"));
        // Band 7 has no caption, so a number past the last band gives an empty string.
        QCOMPARE(ReportBands::Caption(7), QString());
        QCOMPARE(ReportBands::TableCaptions().join(QLatin1Char(',')),
                 QStringLiteral("基本信息,购买记录,跟踪记录,健康记录,健康调查,家庭成员,返利列表"));
        QCOMPARE(ReportBands::TableOfCaption(QStringLiteral("健康调查")), QStringLiteral("t_questionnaire"));
        // HasData separates captions backed by a table from the others, so the family-member
        // caption is listed but has no data.
        QVERIFY(ReportBands::HasData(QStringLiteral("健康调查")));
        QVERIFY(!ReportBands::HasData(QStringLiteral("家庭成员")));
        // NewFieldText prefills a new field with its band's caption and a dot, and the title band
        // has no table, so it gives nothing.
        QCOMPARE(ReportBands::NewFieldText(1), QString());
        QCOMPARE(ReportBands::NewFieldText(4), QStringLiteral("跟踪记录."));
        QVERIFY(ReportBands::IsListBand(3) && ReportBands::IsListBand(6));
        QVERIFY(!ReportBands::IsListBand(2) && !ReportBands::IsListBand(7));
    }

    void commaText()
    {
        const TReportItem item = sampleItem();
        // Values holding a comma, quote or blank are wrapped in double quotes with the inner
        // quotes doubled, and a style of 0 is written as an empty value.
        QCOMPARE(item.ToCommaText(),
                 QStringLiteral("\"客户 \"\"姓名\"\",称呼\",基本信息.cm_name,96,24,240,40,26,宋体,9,\"fsBold,fsItalic\",255,"
                                "\"Microsoft YaHei\",12,,-16777208,2"));
        TReportItem back;
        // Applying the text to a default item must give back an equal item, so the format loses
        // nothing.
        TReportItem::ApplyCommaText(item.ToCommaText(), &back);
        QCOMPARE(back, item);
        // The style bits in order are bold, italic, underline and strikeout, so 15 sets all four,
        // and StyleOf reads the names in any order.
        QCOMPARE(TReportFont::StyleText(15), QStringLiteral("fsBold,fsItalic,fsUnderline,fsStrikeOut"));
        QCOMPARE(TReportFont::StyleOf(QStringLiteral("fsUnderline,fsBold")), TReportFont::Bold | TReportFont::Underline);
    }

    // Empty and missing values leave what the item has; a caption with a line break stays on its line.
    void partialLines()
    {
        TReportItem item;
        item.CaptionFont.Name = QStringLiteral("宋体");
        // Only five values are given: the empty fourth and the non-numeric fifth leave their
        // fields at 0 and 240, and every field past the end keeps its value, such as the caption
        // font name and band 1.
        TReportItem::ApplyCommaText(QStringLiteral("姓名,基本信息.cm_name,8,,x"), &item);
        QCOMPARE(item.Caption, QStringLiteral("姓名"));
        QCOMPARE(item.FieldLeft, 8);
        QCOMPARE(item.FieldTop, 0);
        QCOMPARE(item.FieldWidth, 240);  // "x" is no number
        QCOMPARE(item.CaptionFont.Name, QStringLiteral("宋体"));
        QCOMPARE(item.Band, 1);

        TReportItem broken;
        broken.Caption = QStringLiteral("第一行\r\n第二行");
        // One item must stay on one line of the file, so the line break cannot reach the text.
        QVERIFY(!broken.ToCommaText().contains(QLatin1Char('\n')));
    }

    // Three items of which the middle one was deleted: keys 0 and 2; another template stays.
    void fileRoundTrip()
    {
        const QString file = QDir(TestDb::TempDir()).filePath(QStringLiteral("round/VEXREPORT.INI"));
        TReportFile report(file);
        TReportTemplate other{QStringLiteral("其他"), {sampleItem()}};
        // Another template is saved first, to show that saving a second one leaves it in place.
        QVERIFY2(report.Save(other), qPrintable(report.Error()));

        TReportTemplate t{QStringLiteral("客户, \"卡片\""), {}};
        TReportItem a = sampleItem();
        // Item numbers become the keys of the section, so keys 0 and 2 are written with no key 1.
        a.Number = 0;
        TReportItem c = sampleItem();
        c.Number = 2;
        c.Band = 3;
        c.Field = QStringLiteral("购买记录.fboug1");
        t.Items << a << c;
        QVERIFY2(report.Save(t), qPrintable(report.Error()));

        const QString text = readFile(file);
        // The section name is written in brackets as it stands, quotes and comma included, with
        // CRLF line ends.
        QVERIFY(text.contains(QStringLiteral("[客户, \"卡片\"]\r\n0=")));
        QVERIFY(text.contains(QStringLiteral("\r\n2=")));
        QVERIFY(!text.contains(QStringLiteral("\r\n1=")));

        TReportFile again(file);
        // Names come back in file order.
        QCOMPARE(again.Names(), QStringList({QStringLiteral("其他"), QStringLiteral("客户, \"卡片\"")}));
        TReportTemplate loaded;
        QVERIFY(again.Load(QStringLiteral("客户, \"卡片\""), &loaded));
        QCOMPARE(loaded.Items.size(), 2);
        QCOMPARE(loaded.Items.at(0), a);
        QCOMPARE(loaded.Items.at(1), c);
        QVERIFY(again.Contains(QStringLiteral("其他")));

        // saving again replaces the section; a name with "]" is refused and nothing changes
        t.Items.removeLast();
        QVERIFY(again.Save(t));
        // A ']' would end the section header early, so Save refuses the name and writes nothing.
        QVERIFY(!again.Save(TReportTemplate{QStringLiteral("坏]名"), {a}}));
        TReportFile third(file);
        QVERIFY(third.Load(QStringLiteral("客户, \"卡片\""), &loaded));
        QCOMPARE(loaded.Items.size(), 1);
        // There are still two sections, because saving again replaced the section instead of
        // adding one.
        QCOMPARE(third.Names().size(), 2);
        QVERIFY(!third.Load(QStringLiteral("没有"), &loaded));
    }

    // Section names match without regard to case; an unknown band puts the item on the title band.
    void readingByHand()
    {
        TReportFile report(QDir(TestDb::TempDir()).filePath(QStringLiteral("none.ini")));
        // Lines starting with ';' are comments. The band value 9 is unknown, so that item goes on
        // band 1. Key 5 becomes the item number, and the quotes around its caption are removed.
        report.ParseText(QStringLiteral("; comment\r\n[Card]\r\n0=标题,,8,8,120,0,8,,,,,,,,,9\r\n5=\"a b\"\r\n"));
        TReportTemplate t;
        QVERIFY(report.Load(QStringLiteral("CARD"), &t));
        QCOMPARE(t.Items.size(), 2);
        QCOMPARE(t.Items.at(0).Band, 1);
        QCOMPARE(t.Items.at(1).Number, 5);
        QCOMPARE(t.Items.at(1).Caption, QStringLiteral("a b"));
    }

    void defaultFile()
    {
        QCOMPARE(TReportFile::DefaultFileName(), QDir(Paths::DataDir()).filePath(QStringLiteral("VEXREPORT.INI")));
    }
};

QTEST_GUILESS_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
