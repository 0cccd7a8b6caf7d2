/*
 * Exercises TVexStringGrid, a table view loaded from delimited text whose first line and first
 * column become fixed titles. Grid coordinates in Cells, RowSetting and RowCount count the title
 * row, while model indexes start below it, so the helpers and pixel checks subtract FixedRows.
 * Per-row and per-column settings travel with their rows through sorting. The slots cover loading,
 * sorting by code and by title clicks, the sum row, value lists and check boxes, column widths and
 * painted colours.
 */
#include "controls/VexStringGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTest>

namespace {

const QString kRows = QStringLiteral("\r\n");
const QString kCells = QStringLiteral("\t");

// Names, kinds and numbers; row 4 has no number.
const QString kResult = QStringLiteral(
    "编号\t姓名\t数量\r\n"
    "1\tbob\t10\r\n"
    "2\tAlice\t9\r\n"
    "3\t第一行\\n第二行\t100\r\n"
    "4\tcarl\tx\r\n");

// The texts of column `col` below the titles.
QStringList column(const TVexStringGrid& grid, int col)
{
    // The loop starts at FixedRows so the title row is skipped; Cells takes the column first, then
    // the row.
    QStringList texts;
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
        texts << grid.Cells(col, r);
    return texts;
}

QPoint cellCentre(TVexStringGrid& grid, int col, int row)
{
    // Model row 0 is the first row under the titles, hence row - FixedRows.
    return grid.visualRect(grid.model()->index(row - grid.FixedRows(), col)).center();
}

}  // namespace

// The sortable text grid.
class TestVexStringGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsText()
    {
        TVexStringGrid grid;
        // By default, column widths are limited to between 40 and 200, and the grid starts
        // read-only.
        QCOMPARE(grid.MinColSize(), 40);
        QCOMPARE(grid.MaxColSize(), 200);
        QVERIFY(grid.Readonly());
        grid.LoadFromText(kResult, kRows, kCells);
        QCOMPARE(grid.ColCount(), 3);
        // RowCount counts the title line: one title plus four data rows makes 5.
        QCOMPARE(grid.RowCount(), 5);
        QCOMPARE(grid.FixedRows(), 1);
        QCOMPARE(grid.FixedCols(), 1);
        QCOMPARE(grid.Cells(1, 0), QString("姓名"));
        QVERIFY(grid.horizontalHeader()->isVisibleTo(&grid));
        // The backslash-n pair in the loaded text is turned into a real line break.
        QCOMPARE(grid.Cells(1, 3), QString("第一行\n第二行"));
        // LoadIndex keeps each row's position in the text, which SortByLoadOrder uses; the title
        // row has no setting.
        QCOMPARE(grid.RowSetting(4)->LoadIndex, 4);
        QVERIFY(grid.RowSetting(0) == nullptr);
        // Fixed cells stay read-only even after SetReadonly(false).
        QVERIFY(grid.IsCellReadOnly(0, 1));  // fixed
        QVERIFY(grid.IsCellReadOnly(1, 1));  // the grid is read-only
        grid.SetReadonly(false);
        QVERIFY(!grid.IsCellReadOnly(1, 1));
        QVERIFY(grid.IsCellReadOnly(0, 1));

        // One row or one column: nothing fixed.
        grid.LoadFromText(QStringLiteral("a\tb"), kRows, kCells);
        // A single line gives no title row and hides the header, but its two columns still make
        // the first one fixed.
        QCOMPARE(grid.FixedRows(), 0);
        QCOMPARE(grid.FixedCols(), 1);
        QCOMPARE(grid.Cells(0, 0), QString("a"));
        QVERIFY(!grid.horizontalHeader()->isVisibleTo(&grid));
        // A trailing row separator adds no empty row: two lines give RowCount 2, and with a single
        // column no column is fixed.
        grid.LoadFromText(QStringLiteral("a\r\nb\r\n"), kRows, kCells);
        QCOMPARE(grid.FixedRows(), 1);
        QCOMPARE(grid.FixedCols(), 0);
        QCOMPARE(grid.RowCount(), 2);
    }

    // As text, the amounts 10, 100, 9 and x sort in that order, which gives ids 1, 3, 2, 4. As
    // numbers, x counts as 0, so the order 0, 9, 10, 100 gives 4, 2, 1, 3.
    void sorts_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("ids");
        // Chinese collation: Chinese texts before Latin ones.
        QTest::newRow("text ascending, case ignored")
            << 1 << false << int(Qt::AscendingOrder) << QStringList{"3", "2", "1", "4"};
        QTest::newRow("text descending") << 1 << false << int(Qt::DescendingOrder) << QStringList{"4", "1", "2", "3"};
        QTest::newRow("numbers as text") << 2 << false << int(Qt::AscendingOrder) << QStringList{"1", "3", "2", "4"};
        QTest::newRow("numbers, no number counts 0")
            << 2 << true << int(Qt::AscendingOrder) << QStringList{"4", "2", "1", "3"};
        QTest::newRow("numbers descending") << 2 << true << int(Qt::DescendingOrder) << QStringList{"3", "1", "2", "4"};
    }
    void sorts()
    {
        QFETCH(int, col);
        QFETCH(bool, numeric);
        QFETCH(int, order);
        QFETCH(QStringList, ids);
        TVexStringGrid grid;
        grid.LoadFromText(kResult, kRows, kCells);
        grid.ColSetting(col)->Kind = numeric ? TColSetting::ckInteger : TColSetting::ckText;
        grid.RowSetting(2)->RedText = true;  // row "2" (Alice)
        grid.SortByColumn(col, Qt::SortOrder(order));
        QCOMPARE(column(grid, 0), ids);
        // The row's setting went with it.
        const int alice = int(ids.indexOf("2")) + 1;
        // Alice's grid row is her place in the sorted ids plus one for the title row, and her
        // RedText and LoadIndex moved with her.
        QVERIFY(grid.RowSetting(alice)->RedText);
        QCOMPARE(grid.RowSetting(alice)->LoadIndex, 2);
        QCOMPARE(grid.SortColumn(), col);
        QVERIFY(grid.isEnabled());

        // SortByLoadOrder orders rows by LoadIndex, undoing the column sort in either direction.
        grid.SortByLoadOrder(Qt::AscendingOrder);
        QCOMPARE(column(grid, 0), (QStringList{"1", "2", "3", "4"}));
        grid.SortByLoadOrder(Qt::DescendingOrder);
        QCOMPARE(column(grid, 0), (QStringList{"4", "3", "2", "1"}));
    }

    void titleClickTogglesOrder()
    {
        TVexStringGrid grid;
        grid.LoadFromText(kResult, kRows, kCells);
        grid.resize(500, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView* titles = grid.horizontalHeader();
        // The click lands 5 pixels inside the second title, which is column 1.
        const QPoint title(titles->sectionViewportPosition(1) + 5, titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(grid.SortColumn(), -1);  // CanSort is off
        grid.SetCanSort(true);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(grid.SortOrder(), Qt::AscendingOrder);
        QCOMPARE(titles->sortIndicatorSection(), 1);
        QCOMPARE(titles->sortIndicatorOrder(), Qt::AscendingOrder);
        // A descending text sort puts carl first, since the Latin names follow the Chinese one and
        // c is the last of them.
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(grid.SortOrder(), Qt::DescendingOrder);
        QCOMPARE(column(grid, 1).first(), QString("carl"));
        // A third click goes back to ascending rather than clearing the sort.
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(grid.SortOrder(), Qt::AscendingOrder);
    }

    void sumRow()
    {
        TVexStringGrid grid;
        grid.SetCanCalcSum(true);
        grid.LoadFromText(QStringLiteral("名\t数量\t金额\r\na\t1.5\tx\r\nb\t2\t3\r\n"), kRows, kCells);
        QCOMPARE(grid.RowCount(), 3);  // the sum row is no row of the grid
        QCOMPARE(grid.SumText(0), QString("小计："));
        // The first amount column sums to 1.5 + 2 = 3.5; column 2 holds x, so it has no sum.
        QCOMPARE(grid.SumText(1), QString("3.5"));
        QCOMPARE(grid.SumText(2), QString());  // not all numbers
        grid.SetReadonly(false);
        // Editing a cell recomputes the sum: 1.5 + 4 = 5.5.
        grid.SetCells(1, 2, "4");
        QCOMPARE(grid.SumText(1), QString("5.5"));
        grid.ColSetting(1)->Kind = TColSetting::ckFloat;
        // Sorting moves b (4) above a (1.5), while the sum row stays at the bottom with its
        // caption.
        grid.SortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(grid.Cells(0, 1), QString("b"));
        QCOMPARE(grid.SumText(0), QString("小计："));

        grid.resize(400, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QImage shot = grid.viewport()->grab().toImage();
        // Model row 2 lies below both data rows, so it is the sum row, painted in SumColor.
        const QRect sumCell = grid.visualRect(grid.model()->index(2, 2));
        QCOMPARE(shot.pixelColor(sumCell.topLeft() + QPoint(2, 2)), TVexStringGrid::SumColor());
        grid.SetCanCalcSum(false);
        // Turning the sum off removes that extra row from the view's own row count.
        QCOMPARE(grid.rowCount(), 2);
    }

    void valueListsAndCheckBoxes()
    {
        TVexStringGrid grid;
        grid.LoadFromText(QStringLiteral("编号\t性别\t选中\r\n1\tM\t1\r\n2\tF\t0\r\n"), kRows, kCells);
        grid.SetReadonly(false);
        TColSetting* sex = grid.ColSetting(1);
        // Values holds the stored codes and Texts the words shown, at the same positions; an
        // unknown code is shown as it is.
        sex->Values = {"M", "F"};
        sex->Texts = {"男", "女"};
        QCOMPARE(sex->DisplayText("F"), QString("女"));
        QCOMPARE(sex->DisplayText("?"), QString("?"));
        grid.ColSetting(2)->Kind = TColSetting::ckCheckBox;
        grid.SetCheckBoxes(true);
        grid.resize(400, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        // The drop-down list: flat, ten entries, the stored value written back.
        const QModelIndex sexCell = grid.model()->index(1, 1);
        // Model row 1 is grid row 2, which stores F, so the editor opens on 女.
        grid.setCurrentIndex(sexCell);
        grid.edit(sexCell);
        auto* box = grid.viewport()->findChild<QComboBox*>();
        QVERIFY(box);
        QVERIFY(!box->hasFrame());
        QCOMPARE(box->maxVisibleItems(), 10);
        QCOMPARE(box->currentText(), QString("女"));
        box->setCurrentIndex(0);
        // Writing back stores Values[0], which is M, not the text that was shown.
        grid.itemDelegate()->setModelData(box, grid.model(), sexCell);
        QCOMPARE(grid.Cells(1, 2), QString("M"));

        // A click toggles a check box; a read-only column stays.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 2));
        // Grid row 2 held 0 and row 1 held 1, and each click flips one of them. Once the column is
        // set to ReadOnly, the third click changes nothing.
        QCOMPARE(grid.Cells(2, 2), QString("1"));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 1));
        QCOMPARE(grid.Cells(2, 1), QString("0"));
        grid.ColSetting(2)->ReadOnly = true;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 1));
        QCOMPARE(grid.Cells(2, 1), QString("0"));
    }

    void columnWidthsAndRowNumbers()
    {
        TVexStringGrid grid;
        grid.SetAutoColSize(true);
        grid.SetMaxColSize(120);
        grid.SetDisplayIndex(true);
        grid.LoadFromText(QString("a\tb\r\n1\t%1\r\n").arg(QString(80, 'w')), kRows, kCells);
        // SetAutoColSize sizes each column to its text within the limits: the one-letter column
        // rises to MinColSize 40, and the column of 80 w characters is capped at 120.
        QCOMPARE(grid.columnWidth(0), 40);   // narrow text: MinColSize
        QCOMPARE(grid.columnWidth(1), 120);  // wide text: MaxColSize
        QVERIFY(grid.verticalHeader()->isVisibleTo(&grid));
        // SetDisplayIndex shows the row-number header, which is 40 wide here.
        QCOMPARE(grid.verticalHeader()->width(), 40);
    }

    void selectedCellsAreSilver()
    {
        TVexStringGrid grid;
        grid.LoadFromText(kResult, kRows, kCells);
        // Grid row 1 is model row 0, so index(0, 2) shows the row colour, while index(1, 1), the
        // current cell, is painted silver.
        grid.RowSetting(1)->Color = QColor(Qt::yellow);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setCurrentIndex(grid.model()->index(1, 1));
        const QImage shot = grid.viewport()->grab().toImage();
        const QPoint selected = grid.visualRect(grid.model()->index(1, 1)).topLeft() + QPoint(2, 2);
        const QPoint coloured = grid.visualRect(grid.model()->index(0, 2)).topLeft() + QPoint(2, 2);
        const QPoint plain = grid.visualRect(grid.model()->index(2, 2)).topLeft() + QPoint(2, 2);
        QCOMPARE(shot.pixelColor(selected), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(shot.pixelColor(coloured), QColor(Qt::yellow));
        // A row without a colour of its own paints white.
        QCOMPARE(shot.pixelColor(plain), QColor(Qt::white));
    }
};

QTEST_MAIN(TestVexStringGrid)
#include "tst_vexstringgrid.moc"
