/*
 * Checks FormLayout, which turns a dictionary input order of field names, three cells to a line,
 * into pixel rectangles for controls and separator bars, and two text helpers for captions. Each
 * layout row joins its cells with "|"; cellsOf splits them back, FormLayout::Compute places them,
 * and describe, describeSeparators and Bottom turn the result into text and a number to compare.
 * Other slots vary the known-field predicate and the panel width. The caption slots pin how
 * PadCaption pads or cuts a caption to a fixed byte width, and how ByteLength counts those bytes.
 */
#include <QtTest>

#include "dictionary/FormLayout.h"

using namespace Qt::StringLiterals;

// Placements are written "field:left,top,width,height" and joined by "; ".
namespace {

QStringList cellsOf(const QString& text)
{
    // Empty cells survive the split, so "a||b" gives three cells and cell positions keep their
    // column.
    return text.split(QLatin1Char('|'));
}

// Keeps Compute's order of Controls, so a row also fails when only the order differs; Field is
// printed as Compute stored it.
QString describe(const TFormLayoutResult& r)
{
    QStringList parts;
    for (const TFormPlacement& p : r.Controls)
        parts << QStringLiteral("%1:%2,%3,%4,%5").arg(p.Field).arg(p.Left).arg(p.Top).arg(p.Width).arg(p.Height);
    return parts.join(QStringLiteral("; "));
}

// Separators carry no field, so only their rectangle is written.
QString describeSeparators(const TFormLayoutResult& r)
{
    QStringList parts;
    for (const TFormSeparator& s : r.Separators)
        parts << QStringLiteral("%1,%2,%3,%4").arg(s.Left).arg(s.Top).arg(s.Width).arg(s.Height);
    return parts.join(QStringLiteral("; "));
}

}  // namespace

class TestFormLayout : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void unknownFieldsLeaveTheirCellsEmpty();
    void separatorWidthFollowsThePanel();
    void padCaption_data();
    void padCaption();
    void byteLength_data();
    void byteLength();
};

void TestFormLayout::layout_data()
{
    QTest::addColumn<QString>("cells");  // input-order lines joined by "|"
    QTest::addColumn<QString>("controls");
    QTest::addColumn<QString>("separators");
    QTest::addColumn<int>("bottom");

    // The expected values show the grid: columns start at left 83, 279 and 475 (196 apart), lines
    // start at top 8 and then every 32 pixels, a one-cell control is 113 by 21, and Bottom is the
    // lowest control edge, 8 + 21 = 29.
    QTest::newRow("one line") << "a|b|c" << "a:83,8,113,21; b:279,8,113,21; c:475,8,113,21" << "" << 29;
    QTest::newRow("second line") << "a|b|c|d" << "a:83,8,113,21; b:279,8,113,21; c:475,8,113,21; d:83,40,113,21" << ""
                                 << 61;
    // A field repeated over neighbouring cells becomes one control spanning them: two columns give
    // 113 + 196 = 309 wide, two lines give 21 + 32 = 53 high, and Bottom becomes 40 + 21 = 61.
    QTest::newRow("two wide, two high") << "a|a||a||" << "a:83,8,309,53" << "" << 61;
    QTest::newRow("two wide, two high, then a line") << "a|a|b|a||c|d"
                                                     << "a:83,8,309,53; b:475,8,113,21; c:475,40,113,21; d:83,72,113,21"
                                                     << "" << 93;
    // Three columns give 113 + 2 × 196 = 505 wide, and b in the next line starts at top 40.
    QTest::newRow("three wide") << "a|a|a|b" << "a:83,8,505,21; b:83,40,113,21" << "" << 61;
    QTest::newRow("two wide in the middle") << "a|b|b" << "a:83,8,113,21; b:279,8,309,21" << "" << 29;
    // A line of three empty cells becomes a separator: it takes 16 pixels instead of 32, its
    // 2-pixel bar sits 3 above the line top (40 − 3 = 37), and d starts at 40 + 16 = 56; the 584
    // width comes from the default panel.
    QTest::newRow("separator row") << "a|b|c||||d" << "a:83,8,113,21; b:279,8,113,21; c:475,8,113,21; d:83,56,113,21"
                                   << "8,37,584,2" << 77;
    QTest::newRow("two separators") << "a|||||||||b" << "a:83,8,113,21; b:83,72,113,21" << "8,37,584,2; 8,53,584,2"
                                    << 93;
    // The separator line follows the two lines a spans, so its bar is at 72 − 3 = 69 and b is at
    // 72 + 16 = 88.
    QTest::newRow("separator after a tall control") << "a|||a||||||b"
                                                    << "a:83,8,113,53; b:83,88,113,21" << "8,69,584,2" << 109;
    // These rows pin when a field stays on the current visual line and when it starts a new one,
    // which depends on the column of the field placed before it, not on its input cell alone.
    QTest::newRow("column 1 after column 0 stays on the line") << "a|||||b||c" << "a:83,8,113,21; b:475,8,113,21; c:279,40,113,21"
                                                               << "" << 61;
    QTest::newRow("column 1 alone after column 0") << "a||||b|" << "a:83,8,113,21; b:279,8,113,21" << "" << 29;
    QTest::newRow("column 0 after column 1 starts a line") << "a|b||c" << "a:83,8,113,21; b:279,8,113,21; c:83,40,113,21"
                                                           << "" << 61;
    QTest::newRow("same column starts a line") << "|b|||c|" << "b:279,8,113,21; c:279,40,113,21" << "" << 61;
    QTest::newRow("first field in column 1") << "|a|b" << "a:279,8,113,21; b:475,8,113,21" << "" << 29;
    // Nine m cells make a control three columns wide and three lines high: 21 + 2 × 32 = 85.
    QTest::newRow("three rows high")
        << "m|m|m|m|m|m|m|m|m" << "m:83,8,505,85" << "" << 93;
    QTest::newRow("four rows high")
        << "m|||m|||m|||m" << "m:83,8,113,117" << "" << 125;
    QTest::newRow("five rows high")
        << "m|m|m|m|m|m|m|m|m|m|m|m|m|m|m" << "m:83,8,505,149" << "" << 157;
    // Six lines of m in column 0 still give the five-line height 21 + 4 × 32 = 149, and Bottom is
    // 8 + 149 = 157.
    QTest::newRow("five rows at most")
        << "m|||m|||m|||m|||m|||m" << "m:83,8,113,149" << "" << 157;
    QTest::newRow("row span stops at the first other cell")
        << "a|||a|||b|||a" << "a:83,8,113,53; b:83,72,113,21" << "" << 93;
    QTest::newRow("tall control in the last column, next line")
        << "a|b|c|d|e|c|f" << "a:83,8,113,21; b:279,8,113,21; c:475,8,113,53; d:83,72,113,21; e:279,72,113,21; f:83,104,113,21"
        << "" << 125;
    QTest::newRow("repeat at the end of a line does not reach into the next")
        << "a|b|c|c||" << "a:83,8,113,21; b:279,8,113,21; c:475,8,113,21" << "" << 29;
    QTest::newRow("field met again elsewhere gets no second control")
        << "a|b||||c|a" << "a:83,8,113,21; b:279,8,113,21; c:475,8,113,21" << "" << 29;
    // Names match regardless of case and surrounding blanks, and the control keeps the first
    // spelling.
    QTest::newRow("names compare without regard to case") << "Fa|FA||fa" << "Fa:83,8,309,53" << "" << 61;
    QTest::newRow("blanks around names") << " a |a" << "a:83,8,309,21" << "" << 29;
    // No cells give no controls, no separators and Bottom 0.
    QTest::newRow("empty") << "" << "" << "" << 0;
    // A separator as the first line puts its bar at 8 − 3 = 5 and pushes a down to 8 + 16 = 24.
    QTest::newRow("separator before anything") << "|||a" << "a:83,24,113,21" << "8,5,584,2" << 45;
}

void TestFormLayout::layout()
{
    QFETCH(QString, cells);
    QFETCH(QString, controls);
    QFETCH(QString, separators);
    QFETCH(int, bottom);
    // The predicate accepts every field, so only the cells decide the placements.
    const TFormLayoutResult r = FormLayout::Compute(cellsOf(cells), [](const QString&) { return true; });
    QCOMPARE(describe(r), controls);
    QCOMPARE(describeSeparators(r), separators);
    QCOMPARE(r.Bottom, bottom);
}

void TestFormLayout::unknownFieldsLeaveTheirCellsEmpty()
{
    // x has no Dictionary row: its cell stays empty and b is the first control.
    const auto known = [](const QString& f) { return f != QLatin1String("x"); };
    TFormLayoutResult r = FormLayout::Compute(cellsOf(QStringLiteral("x|b|c")), known);
    QCOMPARE(describe(r), QStringLiteral("b:279,8,113,21; c:475,8,113,21"));

    // An unknown field repeated over a line does not make the line a separator.
    r = FormLayout::Compute(cellsOf(QStringLiteral("a|||x|x|x|b")), known);
    QCOMPARE(describe(r), QStringLiteral("a:83,8,113,21; b:83,40,113,21"));
    QVERIFY(r.Separators.isEmpty());
    QCOMPARE(r.Controls.at(1).Cell, 6);
}

void TestFormLayout::separatorWidthFollowsThePanel()
{
    // With panel width 800 the bar is 780 wide; the default PanelWidth of 604 gives the 584 seen
    // in layout_data, 20 less in both cases.
    const TFormLayoutResult r = FormLayout::Compute(cellsOf(QStringLiteral("a||||||b")), {}, 800);
    QCOMPARE(describeSeparators(r), QStringLiteral("8,37,780,2"));
    QCOMPARE(FormLayout::PanelWidth, 604);
}

void TestFormLayout::padCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("label");

    // Captions of two or three CJK characters are spread with spaces to 8 bytes: 4 bytes plus 4
    // spaces, or 6 bytes plus 2 single spaces.
    QTest::newRow("two characters") << u"电话"_s << u"电    话"_s;
    QTest::newRow("three characters") << u"手机号"_s << u"手 机 号"_s;
    // Single-byte captions shorter than 8 bytes are padded on the left, and those of 8 bytes or
    // more are kept whole, however long.
    QTest::newRow("Phone") << "Phone" << "   Phone";
    QTest::newRow("single byte, 1") << "a" << "       a";
    QTest::newRow("single byte, 7") << "Address" << " Address";
    QTest::newRow("single byte, 8") << "Birthday" << "Birthday";
    QTest::newRow("single byte, 12 kept whole") << "Company Name" << "Company Name";
    QTest::newRow("single byte, 15 kept whole") << "Telephone no. 2" << "Telephone no. 2";
    // An empty caption becomes 8 spaces.
    QTest::newRow("empty") << "" << "        ";
    // Other captions under 8 bytes are padded on the right: one CJK character is 2 bytes plus 6
    // spaces.
    QTest::newRow("2 bytes") << u"名"_s << u"名      "_s;
    QTest::newRow("3 bytes") << u"电a"_s << u"电a     "_s;
    QTest::newRow("4 bytes, three characters") << u"a电b"_s << u"a电b    "_s;
    QTest::newRow("5 bytes") << u"电话a"_s << u"电话a   "_s;
    QTest::newRow("6 bytes, four characters") << u"电ab话"_s << u"电ab话  "_s;
    QTest::newRow("7 bytes") << u"联系电a"_s << u"联系电a "_s;
    QTest::newRow("8 bytes") << u"联系电话"_s << u"联系电话"_s;
    QTest::newRow("9 bytes") << u"联系电话a"_s << u"联系电话a"_s;
    QTest::newRow("10 bytes") << u"联系电话人"_s << u"联系电话人"_s;
    QTest::newRow("11 bytes") << u"联系电话人a"_s << u"联系电话人a"_s;
    QTest::newRow("12 bytes") << u"二级介绍卡号"_s << u"二级介绍卡号"_s;
    // Past 12 bytes a caption is cut to 10 bytes followed by "..".
    QTest::newRow("13 bytes") << u"联系电话人员a"_s << u"联系电话人.."_s;
    QTest::newRow("14 bytes") << u"联系电话人员号"_s << u"联系电话人.."_s;
    // Ten bytes would end inside a two-byte character here, so the cut keeps "a" plus four
    // characters, 9 bytes, before "..".
    QTest::newRow("13 bytes, no character cut in two") << u"a联系电话人员"_s << u"a联系电话.."_s;
}

void TestFormLayout::padCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, label);
    QCOMPARE(FormLayout::PadCaption(caption), label);
}

void TestFormLayout::byteLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    // ASCII counts one byte, CJK characters and full-width punctuation two each; the character
    // beyond the basic plane plus "a" gives 5, so that character counts four.
    QTest::newRow("ascii") << "Phone" << 5;
    QTest::newRow("chinese") << u"手机号"_s << 6;
    QTest::newRow("mixed") << u"QQ号码"_s << 6;
    QTest::newRow("full-width punctuation") << u"（备注）"_s << 8;
    QTest::newRow("beyond the basic plane") << u"𠀀a"_s << 5;
}

void TestFormLayout::byteLength()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(FormLayout::ByteLength(text), bytes);
}

QTEST_APPLESS_MAIN(TestFormLayout)
#include "tst_formlayout.moc"
