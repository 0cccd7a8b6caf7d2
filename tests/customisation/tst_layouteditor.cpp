/*
 * Drives the TLayoutEditor widget against a four-field dictionary that init loads from an
 * in-memory rowset before each test function. The editor offers a display-order page with a list
 * and an input-order page with a 50 by 3 grid, plus a field list and a dictionary grid. The tests
 * set the input order and display fields, then read back cells, texts and delegates. They also
 * call the edit functions that the drag rules use, and one test sends real drag and drop events to
 * the grid.
 */
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/DataSetModel.h"
#include "customisation/LayoutEditor.h"

#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

// The layout editor on an in-memory dictionary (as the offline designer loads it).
class TestLayoutEditor : public QObject {
    Q_OBJECT

    TDataSet FDictionary;

    // Collects the item texts in list order.
    static QStringList texts(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

private slots:
    void init()
    {
        TRowset rows;
        // DisplayItem holds the list id -5 for the combo field cm_sex, matching the pick-list pair
        // ("性别", -5) given to SetDictionary.
        rows.Fields = {"TableName", "FieldName", "DisplayName", "DataType", "DisplayItem", "NotNull", "Important"};
        rows.Types = {TRowsetType::Text, TRowsetType::Text, TRowsetType::Text, TRowsetType::Text,
                      TRowsetType::Integer, TRowsetType::Integer, TRowsetType::Integer};
        rows.Rows = {
            {"cm", "cm_name", "姓名", "string", QVariant(), 1, 0},
            {"cm", "cm_tel", "电话", "string", QVariant(), 0, 0},
            {"cm", "cm_sex", "性别", "combo", -5, 0, 0},
            {"cm", "cm_memo", "备注", "memo", QVariant(), 0, 0},
        };
        QString error;
        QVERIFY2(DataSetLib::LoadRowset(&FDictionary, rows, &error), qPrintable(error));
    }

    void loadsLayout()
    {
        TLayoutEditor editor;
        editor.SetDictionary(&FDictionary, {{"性别", -5}, {"会员", 3}});
        // An empty entry leaves the third cell empty, and the cells keep the order given.
        editor.SetInputOrder({"cm_name", "cm_tel", "", "cm_sex"});
        editor.SetDisplayFields({"cm_tel", "cm_name"});
        QCOMPARE(editor.Pages()->tabText(0), QStringLiteral("显示顺序"));
        QCOMPARE(editor.Pages()->tabText(1), QStringLiteral("录入顺序"));
        // The field list follows dictionary order and includes 备注, which is not placed.
        QCOMPARE(texts(editor.FieldList()), (QStringList{"姓名", "电话", "性别", "备注"}));
        QCOMPARE(editor.Cells().mid(0, 4), (QStringList{"姓名", "电话", "", "性别"}));
        QCOMPARE(texts(editor.DisplayList()), (QStringList{"电话", "姓名"}));
        QCOMPARE(editor.DisplayFields(), (QStringList{"cm_tel", "cm_name"}));
        QVERIFY(editor.IsPlaced("姓名"));
        QVERIFY(!editor.IsPlaced("备注"));
        // 50 rows by 3 columns, so cell n sits at row n/3, column n%3.
        QCOMPARE(editor.InputGrid()->rowCount(), 50);
        QCOMPARE(editor.InputGrid()->columnCount(), 3);
        // the dictionary grid shows kinds and lists by their captions
        QTableView* grid = editor.DictionaryGrid();
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("字段类型"));
        // Row 2 is cm_sex. Its DataType "combo" in column 2 is shown as 下拉 by the pick-list
        // delegate.
        const QModelIndex kind = grid->model()->index(2, 2);
        auto* pick = qobject_cast<TPickListDelegate*>(grid->itemDelegateForColumn(2));
        QVERIFY(pick);
        QCOMPARE(pick->TextOf(kind.data(Qt::EditRole)), QStringLiteral("下拉"));
        auto* lists = qobject_cast<TPickListDelegate*>(grid->itemDelegateForColumn(3));
        // Column 3 turns the stored -5 into its list caption 性别.
        QCOMPARE(lists->TextOf(grid->model()->index(2, 3).data(Qt::EditRole)), QStringLiteral("性别"));
        // field names and captions are not typed over in the grid; the rows stay writable
        QStyleOptionViewItem option;
        // Outside designer mode, the delegates of the name and caption columns create no editor.
        QVERIFY(!grid->itemDelegateForColumn(0)->createEditor(grid->viewport(), option, grid->model()->index(0, 0)));
        QVERIFY(!grid->itemDelegateForColumn(1)->createEditor(grid->viewport(), option, grid->model()->index(0, 1)));
        // The dataset's current row is cm_name here. Editing it directly shows up in CaptionOf at
        // once.
        QVERIFY(FDictionary.Edit());
        QVERIFY(FDictionary.SetValue("DisplayName", "客户姓名"));
        QVERIFY(FDictionary.Post());
        QCOMPARE(editor.CaptionOf("cm_name"), QStringLiteral("客户姓名"));
        TLayoutEditor designer;
        // The third argument turns on designer mode, where the caption column gets an editor.
        designer.SetDictionary(&FDictionary, {}, true);
        std::unique_ptr<QWidget> edit(
            designer.DictionaryGrid()->itemDelegateForColumn(1)->createEditor(grid->viewport(), option, grid->model()->index(0, 1)));
        QVERIFY(edit);
    }

    // The drop rules on the input grid; the stored text drops leading and trailing empties.
    void inputGridRules()
    {
        TLayoutEditor editor;
        editor.SetDictionary(&FDictionary, {});
        editor.SetInputOrder({"cm_name", "cm_tel"});
        QSignalSpy changed(&editor, &TLayoutEditor::InputOrderChanged);
        // Swapping filled cell 0 with empty cell 2 moves 姓名 and leaves cell 0 empty.
        editor.SwapCells(0, 2);  // (空, 电话, 姓名)
        QCOMPARE(editor.Cells().mid(0, 3), (QStringList{"", "电话", "姓名"}));
        // The leading empty cell is not stored.
        QCOMPARE(editor.InputOrderText(), QStringLiteral("cm_tel\r\ncm_name"));
        // Cell 4 is row 1, column 1. The gap at cell 3 stays as a blank line.
        editor.PutField("cm_memo", 4);
        QVERIFY(editor.IsPlaced("备注"));
        QCOMPARE(editor.InputOrderText(), QStringLiteral("cm_tel\r\ncm_name\r\n\r\ncm_memo"));
        // Emptying cell 4 drops the trailing entry and marks 备注 as not placed.
        editor.EmptyCell(4);
        QVERIFY(!editor.IsPlaced("备注"));
        QCOMPARE(editor.InputOrderText(), QStringLiteral("cm_tel\r\ncm_name"));
        editor.SwapCells(1, 7);  // a cell onto an empty one moves it
        QCOMPARE(editor.Cells().at(7), QStringLiteral("电话"));
        // Each of the two swaps, the put and the empty emits once. SetInputOrder ran before the
        // spy existed.
        QCOMPARE(changed.count(), 4);
    }

    // The display list: insert at a place (moving a listed entry), reorder, remove.
    void displayRules()
    {
        TLayoutEditor editor;
        editor.SetDictionary(&FDictionary, {});
        editor.SetDisplayFields({"cm_name", "cm_tel"});
        // The first argument is the field's dictionary row (2 is cm_sex), and the second is the
        // list position.
        editor.InsertDisplayEntry(2, 1);  // 性别 between
        QCOMPARE(editor.DisplayFields(), (QStringList{"cm_name", "cm_sex", "cm_tel"}));
        // Position -1 appends. A field already listed is moved, not listed twice.
        editor.InsertDisplayEntry(0, -1);  // 姓名 again: moved to the end
        QCOMPARE(editor.DisplayFields(), (QStringList{"cm_sex", "cm_tel", "cm_name"}));
        editor.MoveDisplayEntry(2, 0);
        QCOMPARE(editor.DisplayFields(), (QStringList{"cm_name", "cm_sex", "cm_tel"}));
        // (name, sex, tel) without name becomes (sex, tel). Inserting before tel, the third entry,
        // gives (sex, name, tel).
        editor.MoveDisplayEntry(0, 2);  // dropped on the third entry: before it
        QCOMPARE(editor.DisplayFields(), (QStringList{"cm_sex", "cm_name", "cm_tel"}));
        editor.RemoveDisplayEntry(1);
        QCOMPARE(editor.DisplayFields(), (QStringList{"cm_sex", "cm_tel"}));
        QCOMPARE(editor.DisplayCaptions(), (QStringList{"性别", "电话"}));
        // the designer's list shows field names
        TLayoutEditor names;
        // This is set before the dictionary is loaded. Dictionary row 3 is cm_memo, listed by
        // field name.
        names.SetDisplayShowsFieldNames(true);
        names.SetDictionary(&FDictionary, {});
        names.SetDisplayFields({"cm_tel"});
        names.InsertDisplayEntry(3, -1);
        QCOMPARE(texts(names.DisplayList()), (QStringList{"cm_tel", "cm_memo"}));
    }

    // A real drag: a field of the list dropped on a cell of the grid.
    void dropThroughEvents()
    {
        TLayoutEditor editor;
        editor.SetDictionary(&FDictionary, {});
        // The window is shown on the input page so the grid has real cell geometry to hit.
        editor.resize(800, 500);
        editor.show();
        editor.Pages()->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QMimeData mime;
        mime.setData("application/x-norvale-layout", "1:cm_tel");
        QTableWidget* grid = editor.InputGrid();
        // The drop point is the centre of row 1, column 1, which is cell 1*3+1 = 4.
        const QRect cell(grid->columnViewportPosition(1), grid->rowViewportPosition(1), grid->columnWidth(1), grid->rowHeight(1));
        QDropEvent drop(QPointF(cell.center()), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QDragEnterEvent enter(QPoint(cell.center()), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The drag must be accepted on enter before the drop is sent.
        QApplication::sendEvent(grid->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QApplication::sendEvent(grid->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(editor.Cells().at(4), QStringLiteral("电话"));
    }
};

QTEST_MAIN(TestLayoutEditor)
#include "tst_layouteditor.moc"
