/*
 * Tests TCellLayout::Build, which turns a line-based script into row rectangles, cell separators
 * and text labels, and DataSetResolver, which maps "d1."/"d2." field references to values from two
 * datasets. build() passes a resolver that replaces only "d1.cm_name" with a fixed name and
 * returns every other text unchanged, so the geometry tests need no database.
 */
#include <QtTest>

#include "TestDb.h"
#include "TestSession.h"
#include "controls/CellLayout.h"
#include "core/DataSet.h"

// The cell-layout script: the rows, separators and labels it makes, and the texts
// taken from the customer's and the record page's rows.
class TestCellLayout : public QObject {
    Q_OBJECT

    static TCellLayout build(const QString& script)
    {
        return TCellLayout::Build(script, [](const QString& text) {
            return text == QLatin1String("d1.cm_name") ? QStringLiteral("王芳") : text;
        });
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void oneBoxedRowOfTwoCells()
    {
        const TCellLayout l = build(QStringLiteral("initgrid,10,10,400\nnewline,30\nnewcell,100,姓名\nnewcell,300,d1.cm_name"));
        // initgrid gives left 10, top 10 and width 400. newline,30 then makes the first row
        // (10,10,400,30).
        QCOMPARE(l.Rows, QList<QRect>{QRect(10, 10, 400, 30)});
        // a separator between the cells, none at the table's right edge
        QCOMPARE(l.Separators, QList<QLine>{QLine(110, 10, 110, 40)});
        QCOMPARE(l.Labels.size(), 2);
        // Labels are inset 2 pixels on each side: 10+2=12 and 100−4=96.
        QCOMPARE(l.Labels.at(0).Rect, QRect(12, 10, 96, 30));
        QCOMPARE(l.Labels.at(0).Text, QStringLiteral("姓名"));
        QCOMPARE(l.Labels.at(1).Rect, QRect(112, 10, 296, 30));
        QCOMPARE(l.Labels.at(1).Text, QStringLiteral("王芳"));
        // The height is the row bottom, 10+30.
        QCOMPARE(l.Height, 40);
    }

    void rowsStackAndCellsRestart()
    {
        const TCellLayout l = build(QStringLiteral(
            "initgrid,0,5,200\r\nnewline,20\r\nnewcell,50,a\r\nnewline,40\r\nnewcell,80,b\r\nnewcell,80,c"));
        // CRLF line endings are accepted. The second row starts at 5+20=25.
        QCOMPARE(l.Rows, (QList<QRect>{QRect(0, 5, 200, 20), QRect(0, 25, 200, 40)}));
        // Each row restarts x at the left edge 0, so the second row's cells end at 80 and 160.
        // Both are left of the width 200, so both get separators.
        QCOMPARE(l.Separators, (QList<QLine>{QLine(50, 5, 50, 25), QLine(80, 25, 80, 65), QLine(160, 25, 160, 65)}));
        QCOMPARE(l.Labels.at(1).Rect, QRect(2, 25, 76, 40));  // the position went back to 0
        // The height is 5+20+40.
        QCOMPARE(l.Height, 65);
    }

    void missingNumbersAreZeroAndOtherCommandsIgnored()
    {
        // Empty or non-numeric numbers read as 0. The unknown line command and the blank line are
        // skipped, and NEWCELL is accepted in upper case.
        const TCellLayout l = build(QStringLiteral("initgrid,,x\nnewline\nline,1,2\n\nNEWCELL,10,a,b"));
        QCOMPARE(l.Rows, QList<QRect>{QRect(0, 0, 0, 0)});
        QCOMPARE(l.Labels.size(), 1);
        QCOMPARE(l.Labels.at(0).Text, QStringLiteral("a,b"));  // the rest of the line
        // The label width is 10−4=6, and the height is 0 because newline gave no number.
        QCOMPARE(l.Labels.at(0).Rect, QRect(2, 0, 6, 0));
        QVERIFY(l.Separators.isEmpty());  // 10 is not left of the width 0
        QCOMPARE(l.Height, 0);
    }

    void fieldTexts_data() { TestDb::AddEngineRows(); }
    void fieldTexts()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 3), qPrintable(s.Error));
        // Last() puts the customer set on its final row, and that row's name is the expected text.
        TDataSet customer(s.Data.adocMain());
        QVERIFY(s.Data.Open(QStringLiteral("select cm_id, cm_name from cm order by cm_id"), &customer));
        customer.Last();
        TDataSet page(s.Data.adocMain());
        // "where 1=0" opens the page set with its columns but no rows.
        QVERIFY(s.Data.Open(QStringLiteral("select * from t_extend1 where 1=0"), &page));
        const TCellLayout::TResolve resolve = TCellLayout::DataSetResolver(&customer, &page);
        QCOMPARE(resolve(QStringLiteral("d1.cm_name")), customer.AsString(QStringLiteral("cm_name")));
        QVERIFY(!resolve(QStringLiteral("d1.cm_name")).isEmpty());
        // An unknown field and plain text both come back unchanged.
        QCOMPARE(resolve(QStringLiteral("d1.no_such_field")), QStringLiteral("d1.no_such_field"));
        QCOMPARE(resolve(QStringLiteral("d2.cm_id")), QStringLiteral("d2.cm_id"));  // the page has no rows
        QCOMPARE(resolve(QStringLiteral("姓名")), QStringLiteral("姓名"));
        // With no datasets at all, references are returned as written.
        QCOMPARE(TCellLayout::DataSetResolver(nullptr, nullptr)(QStringLiteral("d1.cm_name")), QStringLiteral("d1.cm_name"));
    }
};

// The layout is pure geometry, so no widget application is needed.
QTEST_GUILESS_MAIN(TestCellLayout)
#include "tst_celllayout.moc"
