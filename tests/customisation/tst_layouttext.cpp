/*
 * Checks the LayoutText functions that turn a grid of kCells captions into input-order text and
 * back, and join display fields. InputOrderText drops empty cells before the first filled one and
 * after the last, keeps inner gaps as blank lines, and joins entries with CRLF. With a null mapper
 * the cell texts go into the text unchanged. CellsFromInputOrder maps field names to captions and
 * pads to kCells, and SplitLines cuts the text again.
 */
#include "customisation/LayoutText.h"

#include <QtTest>

class TestLayoutText : public QObject {
    Q_OBJECT

    static QStringList grid(const QStringList& first)
    {
        // Pads the given cells with empties up to a full grid.
        QStringList cells = first;
        while (cells.size() < LayoutText::kCells)
            cells << QString();
        return cells;
    }

private slots:
    void inputOrder_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("text");
        QTest::newRow("full rows") << grid({"a", "b", "c", "d"}) << "a\r\nb\r\nc\r\nd";
        // Empty cells before the first filled one are not stored: a moves to the first cell.
        QTest::newRow("leading empty") << grid({"", "a", "b", "c"}) << "a\r\nb\r\nc";
        QTest::newRow("leading empty row") << grid({"", "", "", "", "a"}) << "a";
        // Three empty cells between a and b make four CRLF separators.
        QTest::newRow("gap kept") << grid({"a", "", "", "", "b"}) << "a\r\n\r\n\r\n\r\nb";
        QTest::newRow("trailing dropped") << grid({"a", "b", "", "", ""}) << "a\r\nb";
        QTest::newRow("empty") << grid({}) << "";
    }
    void inputOrder()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, text);
        QCOMPARE(LayoutText::InputOrderText(cells, nullptr), text);
    }

    // Captions in the cells, field names in the text, and back.
    void captionsAndFields()
    {
        const QHash<QString, QString> captions{{"cm_name", "姓名"}, {"cm_tel", "电话"}};
        // An empty field stays an empty cell, and the result is padded to kCells.
        const QStringList cells = LayoutText::CellsFromInputOrder({"cm_name", "", "cm_tel"},
                                                                  [&](const QString& f) { return captions.value(f); });
        QCOMPARE(cells.size(), LayoutText::kCells);
        QCOMPARE(cells.mid(0, 4), (QStringList{"姓名", "", "电话", ""}));
        // The reverse mapper finds the field of a caption through QHash::key.
        const QString text = LayoutText::InputOrderText(cells, [&](const QString& c) { return captions.key(c); });
        QCOMPARE(text, QStringLiteral("cm_name\r\n\r\ncm_tel"));
        QCOMPARE(LayoutText::SplitLines(text), (QStringList{"cm_name", "", "cm_tel"}));
    }

    void displayOrder()
    {
        // The default separator is a bare CR, and the second argument selects CRLF.
        QCOMPARE(LayoutText::DisplayOrderText({"cm_name", "cm_tel"}), QStringLiteral("cm_name\rcm_tel"));
        QCOMPARE(LayoutText::DisplayOrderText({"a", "b"}, "\r\n"), QStringLiteral("a\r\nb"));
        QCOMPARE(LayoutText::DisplayOrderText({}), QString());
    }
};

QTEST_APPLESS_MAIN(TestLayoutText)
#include "tst_layouttext.moc"
