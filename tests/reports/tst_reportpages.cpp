#include <QtTest>

#include "reports/ReportPages.h"

// Laying a customer's report out into pages, with texts measured as 10 pixels a
// character and 20 pixels a line.
class TestReportPages : public QObject {
    Q_OBJECT

    static QSize measure(const QString& text, const TReportFont&, int wrapWidth)
    {
        const int width = int(text.size()) * 10;
        if (wrapWidth <= 0)
            return {width, 20};
        const int lines = qMax(1, (width + wrapWidth - 1) / wrapWidth);
        return {wrapWidth, lines * 20};
    }

    static TReportItem item(int band, const QString& caption, const QString& field, int left, int top, int width = 100)
    {
        TReportItem i;
        i.Band = band;
        i.Caption = caption;
        i.Field = field;
        i.CaptionLeft = left;
        i.CaptionTop = top;
        i.FieldWidth = width;
        return i;
    }

    static TReportRows rows(int purchases)
    {
        TReportRows r;
        r.Tables.insert(QStringLiteral("cm"), {{{QStringLiteral("cm_name"), QStringLiteral("张三")}}});
        QList<TReportRows::TRow> gm;
        for (int i = 0; i < purchases; ++i)
            gm.append({{QStringLiteral("fboug1"), QStringLiteral("产品%1").arg(i)}});
        r.Tables.insert(QStringLiteral("gm"), gm);
        return r;
    }

    static const TReportText* find(const TReportPage& page, const QString& text)
    {
        for (const TReportText& t : page.Texts)
            if (t.Text == text)
                return &t;
        return nullptr;
    }

    static QList<TReportItem> sampleReport()
    {
        return {item(1, QStringLiteral("客户卡片"), QString(), 300, 8),
                item(2, QStringLiteral("姓名"), QStringLiteral("基本信息.cm_name"), 40, 8),
                item(3, QStringLiteral("产品"), QStringLiteral("购买记录.fboug1"), 16, 4),
                item(3, QStringLiteral("成员"), QStringLiteral("家庭成员.cm_name"), 200, 4)};
    }

private slots:
    void onePage()
    {
        const QList<TReportPage> pages = TReportPager::Layout(sampleReport(), rows(2), measure);
        QCOMPARE(pages.size(), 1);
        const TReportPage& p = pages.first();
        const int m = TReportPaper().Margin;
        QCOMPARE(find(p, QStringLiteral("客户卡片"))->Rect.topLeft(), QPoint(m + 300, m + 8));
        // title band: 8 + 20 + 4 = 32; the customer's name right of its caption
        QCOMPARE(find(p, QStringLiteral("姓名"))->Rect.topLeft(), QPoint(m + 40, m + 32 + 8));
        const TReportText* name = find(p, QStringLiteral("张三"));
        QVERIFY(name);
        QCOMPARE(name->Rect, QRect(m + 40 + 20, m + 32 + 8, 100, 20));
        QVERIFY(name->Wrap);
        // customer band 32 high; the headings once, then one row per purchase
        const int list = m + 32 + 32;
        QCOMPARE(find(p, QStringLiteral("产品"))->Rect.topLeft(), QPoint(m + 16, list + 4));
        QCOMPARE(find(p, QStringLiteral("产品0"))->Rect.topLeft(), QPoint(m + 16, list + 28 + 4));
        QCOMPARE(find(p, QStringLiteral("产品1"))->Rect.topLeft(), QPoint(m + 16, list + 56 + 4));
        // a table without data prints its caption alone
        QVERIFY(find(p, QStringLiteral("成员")));
        QCOMPARE(p.Texts.size(), 1 + 2 + 2 + 2);
        QCOMPARE(TReportPager::BandTable(sampleReport(), 3), QStringLiteral("gm"));
    }

    // Rows that do not fit go to the next page, which repeats the title.
    void paging()
    {
        const TReportPaper paper{794, 400, 20};
        // per page: title 32, then rows of 28; page 1 also has customer 32 and headings 28
        const QList<TReportPage> pages = TReportPager::Layout(sampleReport(), rows(30), measure, paper);
        QVERIFY(pages.size() > 1);
        int rowsPrinted = 0;
        for (const TReportPage& page : pages) {
            QVERIFY(find(page, QStringLiteral("客户卡片")));
            for (const TReportText& t : page.Texts) {
                QVERIFY2(t.Rect.bottom() < paper.Height - paper.Margin, qPrintable(t.Text));
                rowsPrinted += t.Text.startsWith(QStringLiteral("产品")) && t.Text != QStringLiteral("产品") ? 1 : 0;
            }
        }
        QCOMPARE(rowsPrinted, 30);
        QVERIFY(find(pages.first(), QStringLiteral("产品")));  // headings once
        QVERIFY(!find(pages.last(), QStringLiteral("产品")));
        QVERIFY(!find(pages.last(), QStringLiteral("张三")));  // the customer once
        QCOMPARE(pages.size(), 3);  // 9 rows fit on page 1, 11 on the others
    }

    // A long value wraps inside the field width and the row grows with it.
    void wrapping()
    {
        TReportRows r = rows(0);
        r.Tables[QStringLiteral("gm")] = {{{QStringLiteral("fboug1"), QString(25, QLatin1Char('x'))}},
                                          {{QStringLiteral("fboug1"), QStringLiteral("短")}}};
        const QList<TReportPage> pages = TReportPager::Layout(sampleReport(), r, measure);
        const TReportText* longText = find(pages.first(), QString(25, QLatin1Char('x')));
        QCOMPARE(longText->Rect.height(), 60);
        QCOMPARE(find(pages.first(), QStringLiteral("短"))->Rect.top(), longText->Rect.top() + 60 + 4 + 4);
    }
};

QTEST_GUILESS_MAIN(TestReportPages)
#include "tst_reportpages.moc"
