/*
 * Drives TQueryPanelModel through Qt Test without a window, so each check reads plain values that
 * the model computes. The panel helper fills the per-box lists and calls Normalise, so every list
 * is padded or cut to one entry per field name before Layout or GetWhere reads it. Each
 * data-driven slot pairs a *_data table with a test slot that fetches the table's columns by name.
 * GetWhere cases run twice: once against a dialect object alone, comparing the exact filter text,
 * and once as real SQL on each engine that TestDb lists, comparing the ids that come back.
 */
#include <QtTest>

#include "TestDb.h"
#include "controls/QueryPanelModel.h"
#include "core/DBClass.h"

#include <QSqlError>
#include <QSqlQuery>

#include <memory>

// The query panel without its window: measures, lists, layout and the filter it makes.
class TestQueryPanelModel : public QObject {
    Q_OBJECT

    // The dialect of an engine by name, without a connection; nullptr for "none".
    static std::unique_ptr<TDBClass> dialectOf(const QString& name)
    {
        if (name == QLatin1String("sqlite"))
            return std::unique_ptr<TDBClass>(TDBClass::Create(TConnectionParams::SQLite(QStringLiteral("x.db"))));
        if (name == QLatin1String("postgres"))
            return std::unique_ptr<TDBClass>(TDBClass::Create(TConnectionParams::Postgres(QString())));
        // Any other name, such as "none", yields nullptr, and GetWhere must accept that: those
        // rows expect plain LIKE and no DATE prefix.
        return nullptr;
    }
    // Returns the model by value after Normalise, so a caller that changes ColCount or other
    // fields afterwards works on its own copy; a caller that changes a list must call Normalise
    // again, as layoutWithSeparator does.
    static TQueryPanelModel panel(const QStringList& names, const QStringList& types, const QStringList& conditions)
    {
        TQueryPanelModel m;
        m.FieldName = names;
        m.DataType = types;
        m.Condition = conditions;
        m.Normalise();
        return m;
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void measures_data();
    void measures();
    void defaults();
    void normaliseLists();
    void keywordIndex_data();
    void keywordIndex();
    void kindOf_data();
    void kindOf();
    void separators_data();
    void separators();
    void layoutWithSeparator();
    void dates_data();
    void dates();
    void getWhere_data();
    void getWhere();
    void getWhereWritesValues();
    void filtersOnEngine_data();
    void filtersOnEngine();
};

// Each row feeds one number to all three setters and to NormalColCount, and the expected values
// show the floors: at least 1 column, a field width of at least 50, a height of at least 15 and a
// border of at least 0, with no cap up to 120. For example, -5 gives 1, 50, 15 and 0, while 49
// keeps 49 everywhere except the width, which rises to 50.
void TestQueryPanelModel::measures_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("colCount");
    QTest::addColumn<int>("fieldWidth");
    QTest::addColumn<int>("fieldHeight");
    QTest::addColumn<int>("borderWidth");
    QTest::newRow("far below") << -5 << 1 << 50 << 15 << 0;
    QTest::newRow("zero") << 0 << 1 << 50 << 15 << 0;
    QTest::newRow("one") << 1 << 1 << 50 << 15 << 1;
    QTest::newRow("at the floors") << 15 << 15 << 50 << 15 << 15;
    QTest::newRow("between") << 49 << 49 << 50 << 49 << 49;
    QTest::newRow("above") << 120 << 120 << 120 << 120 << 120;
}

void TestQueryPanelModel::measures()
{
    QFETCH(int, given);
    QFETCH(int, colCount);
    QFETCH(int, fieldWidth);
    QFETCH(int, fieldHeight);
    QFETCH(int, borderWidth);
    TQueryPanelModel m;
    m.SetFieldWidth(given);
    m.SetFieldHeight(given);
    m.SetBorderWidth(given);
    QCOMPARE(TQueryPanelModel::NormalColCount(given), colCount);
    QCOMPARE(m.FieldWidth(), fieldWidth);
    QCOMPARE(m.FieldHeight(), fieldHeight);
    QCOMPARE(m.BorderWidth(), borderWidth);
}

// A fresh model has ColCount 0, which NormalColCount turns into one column. Its default measures
// of 56, 114, 21 and 3 are the numbers that the pixel positions in layoutWithSeparator are built
// from.
void TestQueryPanelModel::defaults()
{
    const TQueryPanelModel m;
    QCOMPARE(m.ColCount, 0);
    QCOMPARE(m.CaptionWidth, 56);
    QCOMPARE(m.FieldWidth(), 114);
    QCOMPARE(m.FieldHeight(), 21);
    QCOMPARE(m.BorderWidth(), 3);
    QVERIFY(m.FieldName.isEmpty() && m.Buttons.isEmpty());
}

// Normalise lower-cases field names and data types, then pads or cuts every per-box list to the
// length of FieldName. Here the two DataType entries gain an empty third, the five DisplayName
// entries lose their last two, and Value, which was left empty, becomes three empty strings.
void TestQueryPanelModel::normaliseLists()
{
    TQueryPanelModel m;
    m.FieldName = {QStringLiteral("CM_Name"), QStringLiteral("FDate"), QStringLiteral("fid")};
    m.DataType = {QString(), QStringLiteral("DATE")};
    m.DisplayName = {QStringLiteral("姓名"), QString(), QString(), QStringLiteral("多余"), QStringLiteral("多余")};
    m.Condition = {QStringLiteral("LIKE")};
    m.Normalise();
    QCOMPARE(m.FieldName, QStringList({"cm_name", "fdate", "fid"}));
    QCOMPARE(m.DataType, QStringList({"", "date", ""}));
    QCOMPARE(m.DisplayName, QStringList({"姓名", "", ""}));
    QCOMPARE(m.Condition, QStringList({"LIKE", "", ""}));  // keywords are matched in any case, not rewritten
    QCOMPARE(m.Value, QStringList({"", "", ""}));
    // Caption prefers the display name and falls back to the lower-cased field name when the
    // display name is empty.
    QCOMPARE(m.Caption(0), QStringLiteral("姓名"));
    QCOMPARE(m.Caption(1), QStringLiteral("fdate"));
}

// KeywordIndex maps the five condition words to 0 through 4 after trimming blanks and ignoring
// case. Anything else, including an empty string and operators such as <> or >, falls back to 0,
// the index of =.
void TestQueryPanelModel::keywordIndex_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("index");
    QTest::newRow("=") << "=" << 0;
    QTest::newRow(">=") << ">=" << 1;
    QTest::newRow("<=") << "<=" << 2;
    QTest::newRow("like") << "like" << 3;
    QTest::newRow("LIKE in capitals") << "LIKE" << 3;
    QTest::newRow("Like% mixed") << "Like%" << 4;
    QTest::newRow("like%") << "like%" << 4;
    QTest::newRow("blanks around") << " like " << 3;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("unknown <>") << "<>" << 0;
    QTest::newRow("unknown >") << ">" << 0;
    QTest::newRow("unknown words") << "between" << 0;
}

void TestQueryPanelModel::keywordIndex()
{
    QFETCH(QString, keyword);
    QFETCH(int, index);
    QCOMPARE(TQueryPanelModel::KeywordIndex(keyword), index);
}

// KindOf ignores case: int, numeric and autoinc give number boxes, check and date get kinds of
// their own, and every other word, listed or not, gives a plain text box.
void TestQueryPanelModel::kindOf_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("kind");
    QTest::newRow("int") << "int" << int(TQueryBoxKind::Number);
    QTest::newRow("NUMERIC") << "NUMERIC" << int(TQueryBoxKind::Number);
    QTest::newRow("autoinc") << "autoinc" << int(TQueryBoxKind::Number);
    QTest::newRow("check") << "check" << int(TQueryBoxKind::Check);
    QTest::newRow("date") << "date" << int(TQueryBoxKind::Date);
    QTest::newRow("combo") << "combo" << int(TQueryBoxKind::Text);
    QTest::newRow("memo") << "memo" << int(TQueryBoxKind::Text);
    QTest::newRow("empty") << "" << int(TQueryBoxKind::Text);
    QTest::newRow("other word") << "varchar" << int(TQueryBoxKind::Text);
}

void TestQueryPanelModel::kindOf()
{
    QFETCH(QString, type);
    QFETCH(int, kind);
    QCOMPARE(int(TQueryPanelModel::KindOf(type)), kind);
    // DataTypeWords keeps this order in lower case; combo and memo appear in it although KindOf
    // treats both as text.
    QCOMPARE(TQueryPanelModel::DataTypeWords(),
             QStringList({"int", "numeric", "date", "check", "autoinc", "combo", "memo"}));
}

// With ColCount 2, names fill lines of two. A full line of empty names gets no boxes and one
// separator, and several such lines in a row still give just one separator. A line that holds any
// name keeps a box for its empty slot, and so does a short last line. ColCount 0 is laid out as
// one column, so a lone empty name is a full line there. An empty first line still draws its
// separator.
void TestQueryPanelModel::separators_data()
{
    QTest::addColumn<int>("colCount");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("boxes");  // positions that get a box
    QTest::addColumn<int>("lines");         // separator lines drawn
    QTest::newRow("empty pair between lines") << 2 << QStringList{"a", "b", "", "", "c"} << QList<int>{0, 1, 4} << 1;
    QTest::newRow("two empty lines: one line") << 2 << QStringList{"a", "b", "", "", "", "", "c"} << QList<int>{0, 1, 6}
                                               << 1;
    QTest::newRow("half-empty line is no separator") << 2 << QStringList{"a", "", "b"} << QList<int>{0, 1, 2} << 0;
    QTest::newRow("short last line is no separator") << 2 << QStringList{"a", "b", ""} << QList<int>{0, 1, 2} << 0;
    QTest::newRow("one column") << 0 << QStringList{"a", "", "b"} << QList<int>{0, 2} << 1;
    QTest::newRow("empty first line") << 2 << QStringList{"", "", "a"} << QList<int>{2} << 1;
}

void TestQueryPanelModel::separators()
{
    QFETCH(int, colCount);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, boxes);
    QFETCH(int, lines);
    // Layout is asked for a panel 400 pixels wide; only the box indices and the separator count
    // are compared here.
    TQueryPanelModel m = panel(names, {}, {});
    m.ColCount = colCount;
    const TQueryPanelLayout layout = m.Layout(400);
    QList<int> placed;
    for (const TQueryBoxPlace& p : layout.Boxes)
        placed << p.Index;
    QCOMPARE(placed, boxes);
    QCOMPARE(layout.Separators.size(), lines);
}

// ColCount 2 with a, b, (empty), (empty), c and two buttons, default measures:
// the line of a and b, a separator line, the line of c and the first button, then
// the second button alone.
void TestQueryPanelModel::layoutWithSeparator()
{
    TQueryPanelModel m = panel({"a", "b", "", "", "c"}, {}, {});
    m.ColCount = 2;
    // Setting one display name and then calling Normalise again pads DisplayName to five entries,
    // so only box 0 shows 甲 and box 1 falls back to its field name b.
    m.DisplayName = QStringList{QStringLiteral("甲")};
    m.Buttons = {QStringLiteral("查询"), QStringLiteral("清除")};
    m.Normalise();
    const TQueryPanelLayout layout = m.Layout(400);
    QCOMPARE(layout.Boxes.size(), 3);
    // The box's left edge of 59 is the border 3 plus the caption width 56, and 114 by 21 is the
    // default field size. Its label sits 2 pixels lower, at 8, and ends 3 pixels before the box.
    QCOMPARE(layout.Boxes.at(0).Box, QRect(59, 6, 114, 21));
    QCOMPARE(layout.Boxes.at(0).Label.right() + 1, 59 - 3);  // ends just before its box
    QCOMPARE(layout.Boxes.at(0).Label.top(), 8);
    QCOMPARE(layout.Boxes.at(0).Caption, QStringLiteral("甲"));
    // The second column starts after the first box and another caption: 59 + 114 + 56 = 229.
    QCOMPARE(layout.Boxes.at(1).Box, QRect(229, 6, 114, 21));
    QCOMPARE(layout.Boxes.at(1).Caption, QStringLiteral("b"));
    // The separator spans the 400-pixel width less 11 on each side (11 + 378 + 11 = 400). It is 2
    // pixels tall at y 30, which is 3 pixels below the first line's bottom at 27.
    QCOMPARE(layout.Separators, QList<QRect>{QRect(11, 30, 378, 2)});
    QCOMPARE(layout.Boxes.at(2).Index, 4);
    QCOMPARE(layout.Boxes.at(2).Box, QRect(59, 36, 114, 21));
    // Buttons take the next free slots after the boxes, each 75 wide at field height. The first
    // sits beside c in column two; the second wraps to a new line at y 60, which is 36 + 21 + 3.
    QCOMPARE(layout.Buttons, (QList<QRect>{QRect(229, 36, 75, 21), QRect(59, 60, 75, 21)}));
    // The height ends at the last line's bottom plus one border: 60 + 21 + 3 = 84.
    QCOMPARE(layout.Height, 60 + 21 + 3);
}

// DateOf reads the date at the start of the text and accepts a time after it, or one-digit month
// and day with slashes. An empty text, a word or an impossible day such as 30 February returns the
// fallback date passed in, here a fixed day so the rows do not depend on the clock.
void TestQueryPanelModel::dates_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QDate>("date");
    const QDate today(2026, 3, 4);
    QTest::newRow("iso") << "2005-01-05" << QDate(2005, 1, 5);
    QTest::newRow("with time") << "2005-01-05 10:11:12" << QDate(2005, 1, 5);
    QTest::newRow("short parts") << "2005/1/5" << QDate(2005, 1, 5);
    QTest::newRow("empty: today") << "" << today;
    QTest::newRow("no date: today") << "yesterday" << today;
    QTest::newRow("no such day: today") << "2005-02-30" << today;
}

void TestQueryPanelModel::dates()
{
    QFETCH(QString, value);
    QFETCH(QDate, date);
    QCOMPARE(TQueryPanelModel::DateOf(value, QDate(2026, 3, 4)), date);
    // DateBoxText gives the ISO text for a ticked date box and an empty string for an unticked
    // one.
    QCOMPARE(TQueryPanelModel::DateBoxText(QDate(2005, 1, 5), true), QStringLiteral("2005-01-05"));
    QCOMPARE(TQueryPanelModel::DateBoxText(QDate(2005, 1, 5), false), QString());
}

// Each row is one panel: names, types and conditions go through panel, and texts are what the
// boxes hold. "where" is the exact text expected from GetWhere, and "leftOut" holds the box
// indices that LeftOut must report afterwards.
void TestQueryPanelModel::getWhere_data()
{
    QTest::addColumn<QString>("dialect");  // sqlite, postgres, none
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QList<int>>("leftOut");
    const QStringList name{"fname"};
    const QStringList text{""};
    const QList<int> none;
    const QList<int> first{0};

    // Text values are put in single quotes with each inner quote doubled, so O'Neil becomes
    // 'O''Neil' and the or-clause row stays a single string literal.
    QTest::newRow("text equal") << "sqlite" << name << text << QStringList{"="} << QStringList{"张三"}
                                << "fname= '张三'" << none;
    QTest::newRow("O'Neil quoted") << "postgres" << name << text << QStringList{"="} << QStringList{"O'Neil"}
                                   << "fname= 'O''Neil'" << none;
    QTest::newRow("hostile text stays a value")
        << "sqlite" << name << text << QStringList{"="} << QStringList{"x' or '1'='1"} << "fname= 'x'' or ''1''=''1'"
        << none;
    // The like keyword matches a prefix by appending %. Postgres gets ILIKE so that case is
    // ignored, other dialects get LIKE, and like% wraps the value in % on both sides.
    QTest::newRow("LIKE in capitals, sqlite") << "sqlite" << name << text << QStringList{"LIKE"} << QStringList{"Ab"}
                                              << "fname LIKE 'Ab%'" << none;
    QTest::newRow("LIKE in capitals, postgres")
        << "postgres" << name << text << QStringList{"LIKE"} << QStringList{"Ab"} << "fname ILIKE 'Ab%'" << none;
    QTest::newRow("like% contains") << "none" << name << text << QStringList{"like%"} << QStringList{"O'N"}
                                    << "fname LIKE '%O''N%'" << none;
    // Conditions outside the five keywords are written as =, the keyword at KeywordIndex 0.
    QTest::newRow("unknown keyword is =") << "none" << name << text << QStringList{"<>"} << QStringList{"x"}
                                          << "fname= 'x'" << none;
    QTest::newRow("empty keyword is =") << "none" << name << text << QStringList{""} << QStringList{"x"}
                                        << "fname= 'x'" << none;
    // A memo column is a text box, so even >= compares against a quoted string.
    QTest::newRow("memo quoted") << "none" << name << QStringList{"memo"} << QStringList{">="} << QStringList{"12"}
                                 << "fname>= '12'" << none;

    const QStringList date{"fdate"};
    const QStringList dateType{"date"};
    // For a date with <=, the day after is used, so times later on the chosen day still match.
    // 2005-01-05 becomes 2005-01-06, and 2005-12-31 rolls over to 2006-01-01. Postgres marks the
    // literal with DATE; sqlite leaves it bare.
    QTest::newRow("date <= takes the whole day, sqlite")
        << "sqlite" << date << dateType << QStringList{"<="} << QStringList{"2005-01-05"} << "fdate<= '2005-01-06'"
        << none;
    QTest::newRow("date <= takes the whole day, postgres")
        << "postgres" << date << dateType << QStringList{"<="} << QStringList{"2005-01-05"}
        << "fdate<= DATE '2005-01-06'" << none;
    QTest::newRow("date <= at the end of a year")
        << "sqlite" << date << dateType << QStringList{"<="} << QStringList{"2005-12-31"} << "fdate<= '2006-01-01'"
        << none;
    QTest::newRow("date >=") << "postgres" << date << dateType << QStringList{">="} << QStringList{"2005-01-05"}
                             << "fdate>= DATE '2005-01-05'" << none;
    // An empty date text adds nothing and is not counted as left out.
    QTest::newRow("date without tick") << "sqlite" << date << dateType << QStringList{"<="} << QStringList{""} << ""
                                       << none;
    // The like keyword on a date casts the column to text and matches the typed date as a prefix.
    QTest::newRow("date like matches its text")
        << "postgres" << date << dateType << QStringList{"like"} << QStringList{"2005-01-05"}
        << "CAST(fdate AS text) ILIKE '2005-01-05%'" << none;
    // Text that does not read as a date drops the whole box, which is reported as index 0, instead
    // of being quoted.
    QTest::newRow("no date in a date box") << "sqlite" << date << dateType << QStringList{"="}
                                           << QStringList{"2005-01-05' or 1=1 --"} << "" << first;

    const QStringList number{"famount"};
    // Numbers are written unquoted after trimming blanks, so a leading sign and a bare fraction
    // such as .5 pass. The like keyword on a number casts the column to TEXT and quotes the
    // prefix.
    QTest::newRow("int as typed") << "sqlite" << number << QStringList{"int"} << QStringList{"="} << QStringList{"12"}
                                  << "famount= 12" << none;
    QTest::newRow("numeric with sign, blanks dropped")
        << "postgres" << number << QStringList{"numeric"} << QStringList{">="} << QStringList{" -3.5 "}
        << "famount>= -3.5" << none;
    QTest::newRow("autoinc") << "none" << number << QStringList{"autoinc"} << QStringList{"<="} << QStringList{".5"}
                             << "famount<= .5" << none;
    QTest::newRow("number like as text")
        << "sqlite" << number << QStringList{"int"} << QStringList{"like"} << QStringList{"12"}
        << "CAST(famount AS TEXT) LIKE '12%'" << none;
    // Each text here is refused as a number, so its box is dropped and reported. Exponent form,
    // hex and full-width digits are refused, as are a lone dot and a sign followed by a space.
    const QStringList hostile{"1 or 1=1", "1;drop table t", "0x10", "1e3", "１２", "12)", "1--", "- 1", "."};
    for (const QString& h : hostile)
        QTest::newRow(qPrintable(QStringLiteral("hostile number ") + h))
            << "sqlite" << number << QStringList{"int"} << QStringList{"="} << QStringList{h} << "" << first;

    const QStringList check{"fcheck"};
    // Check values such as 是, TRUE, 1 and 0 become a quoted '1' or '0'; any other text drops the
    // box.
    QTest::newRow("check yes") << "sqlite" << check << QStringList{"check"} << QStringList{"="} << QStringList{"是"}
                               << "fcheck= '1'" << none;
    QTest::newRow("check true") << "postgres" << check << QStringList{"check"} << QStringList{"="}
                                << QStringList{"TRUE"} << "fcheck= '1'" << none;
    QTest::newRow("check 0") << "postgres" << check << QStringList{"check"} << QStringList{"="} << QStringList{"0"}
                             << "fcheck= '0'" << none;
    QTest::newRow("check hostile") << "sqlite" << check << QStringList{"check"} << QStringList{"="}
                                   << QStringList{"1 or 1=1"} << "" << first;

    // A field name that is not a plain identifier, such as one holding ; and blanks, drops its
    // box. A dotted table.column name is kept.
    QTest::newRow("hostile field name") << "sqlite" << QStringList{"fname;drop table t"} << text << QStringList{"="}
                                        << QStringList{"x"} << "" << first;
    QTest::newRow("table.column") << "sqlite" << QStringList{"cm.cm_name"} << text << QStringList{"="}
                                  << QStringList{"x"} << "cm.cm_name= 'x'" << none;

    // Filled boxes are joined with AND in box order. A box with empty text is skipped without
    // being reported, so the famount box here leaves no trace.
    QTest::newRow("several boxes, empty ones skipped")
        << "sqlite" << QStringList{"fname", "famount", "fdate", "fcheck"}
        << QStringList{"", "int", "date", "check"} << QStringList{"like", ">=", "<=", "="}
        << QStringList{"a", "", "2005-01-05", "1"} << "fname LIKE 'a%' AND fdate<= '2005-01-06' AND fcheck= '1'" << none;
    QTest::newRow("nothing filled") << "sqlite" << QStringList{"fname", "famount"} << QStringList{"", "int"}
                                    << QStringList{"=", "="} << QStringList{"", ""} << "" << none;
    // A refused box does not stop the rest: famount is reported while fname still yields its
    // clause.
    QTest::newRow("one left out, the other kept")
        << "sqlite" << QStringList{"famount", "fname"} << QStringList{"int", ""} << QStringList{"=", "="}
        << QStringList{"abc", "x"} << "fname= 'x'" << first;
}

void TestQueryPanelModel::getWhere()
{
    QFETCH(QString, dialect);
    QFETCH(QStringList, names);
    QFETCH(QStringList, types);
    QFETCH(QStringList, conditions);
    QFETCH(QStringList, texts);
    QFETCH(QString, where);
    QFETCH(QList<int>, leftOut);
    TQueryPanelModel m = panel(names, types, conditions);
    const std::unique_ptr<TDBClass> d = dialectOf(dialect);
    QCOMPARE(m.GetWhere(texts, d.get()), where);
    // LeftOut is read after GetWhere, so it reflects the boxes dropped by that call.
    QCOMPARE(m.LeftOut(), leftOut);
}

// GetWhere copies every given text into Value by position, replacing the earlier values. This
// includes an empty date text and a number that is refused, and a null dialect is accepted.
void TestQueryPanelModel::getWhereWritesValues()
{
    TQueryPanelModel m = panel({"fname", "fdate", "famount"}, {"", "date", "int"}, {});
    m.Value = {QStringLiteral("old"), QStringLiteral("2001-01-01"), QStringLiteral("5")};
    m.GetWhere({QStringLiteral("new"), QString(), QStringLiteral("x")}, nullptr);
    QCOMPARE(m.Value, QStringList({"new", "", "x"}));
}

// The filters run on each engine against four rows:
//   1 O'Neil  2005-01-05 10:00  12.5  1
//   2 Abel    2005-01-04 00:00   3    0
//   3 abner   2005-01-07 09:00  -3.5  1
//   4 Zed     2005-01-06 12:00  100   0
void TestQueryPanelModel::filtersOnEngine_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("ids");
    // Every row is added once for each engine that TestDb reports. The engine name and a blank
    // prefix each row name, so the names stay unique across engines.
    for (const QString& engine : TestDb::Engines()) {
        const QByteArray e = engine.toUtf8() + ' ';
        // A call to row starts a data row with the engine column already filled; the caller
        // appends the remaining five columns in order.
        const auto row = [&](const char* name) -> QTestData& { return QTest::newRow(e + name) << engine; };
        row("quote in a name") << QStringList{"fname"} << QStringList{""} << QStringList{"="}
                               << QStringList{"O'Neil"} << "1";
        // On each engine, "ab" matches Abel and abner but not O'Neil or Zed, whatever the case of
        // the stored name.
        row("LIKE without regard to case") << QStringList{"fname"} << QStringList{""} << QStringList{"LIKE"}
                                           << QStringList{"ab"} << "2,3";
        row("like% contains") << QStringList{"fname"} << QStringList{""} << QStringList{"like%"} << QStringList{"NE"}
                              << "1,3";
        // Row 1, at 10:00 on the 5th, is kept because <= compares with the next day; row 4, at
        // 12:00 on the 6th, is not.
        row("date <= takes in the day") << QStringList{"fdate"} << QStringList{"date"} << QStringList{"<="}
                                        << QStringList{"2005-01-05"} << "1,2";
        row("date >=") << QStringList{"fdate"} << QStringList{"date"} << QStringList{">="}
                       << QStringList{"2005-01-06"} << "3,4";
        row("date like") << QStringList{"fdate"} << QStringList{"date"} << QStringList{"like"}
                         << QStringList{"2005-01-05"} << "1";
        row("number >=") << QStringList{"famount"} << QStringList{"numeric"} << QStringList{">="}
                         << QStringList{"12"} << "1,4";
        row("negative number <=") << QStringList{"famount"} << QStringList{"numeric"} << QStringList{"<="}
                                  << QStringList{"-3.5"} << "3";
        // The number box is dropped, so only the name clause filters, and Zed is the one name
        // starting with Z.
        row("hostile number is left out") << QStringList{"famount", "fname"} << QStringList{"int", ""}
                                          << QStringList{"=", "like"} << QStringList{"1 or 1=1", "Z"} << "4";
        row("check") << QStringList{"fcheck"} << QStringList{"check"} << QStringList{"="} << QStringList{"是"}
                     << "1,3";
        row("two boxes") << QStringList{"fname", "fcheck"} << QStringList{"", "check"} << QStringList{"like", "="}
                         << QStringList{"a", "1"} << "3";
    }
}

void TestQueryPanelModel::filtersOnEngine()
{
    QFETCH(QString, engine);
    QFETCH(QStringList, names);
    QFETCH(QStringList, types);
    QFETCH(QStringList, conditions);
    QFETCH(QStringList, texts);
    QFETCH(QString, ids);

    // Each row gets its own new database, so the table create below does not clash with one from
    // an earlier row.
    QSqlDatabase db = TestDb::Connect(TestDb::FreshDatabase(engine));
    QVERIFY(db.isOpen());
    // The dialect comes from the open connection, and the same object names the date-time column
    // type and writes the filter.
    const std::unique_ptr<TDBClass> dialect = TDBClass::ForConnection(db);
    QSqlQuery q(db);
    const QString create = QStringLiteral("create table t (id integer primary key, fname varchar(40), fdate %1, "
                                          "famount numeric(12,2), fcheck integer)")
                               .arg(dialect->TypeName(TDataType::dtDateTime));
    QVERIFY2(q.exec(create), qPrintable(q.lastError().text()));
    QVERIFY2(q.exec(QStringLiteral("insert into t values (1, 'O''Neil', '2005-01-05 10:00:00', 12.5, 1), "
                                   "(2, 'Abel', '2005-01-04 00:00:00', 3, 0), "
                                   "(3, 'abner', '2005-01-07 09:00:00', -3.5, 1), "
                                   "(4, 'Zed', '2005-01-06 12:00:00', 100, 0)")),
             qPrintable(q.lastError().text()));

    TQueryPanelModel m = panel(names, types, conditions);
    const QString where = m.GetWhere(texts, dialect.get());
    // An empty filter would leave nothing after "where", so every row here must produce a clause.
    QVERIFY(!where.isEmpty());
    QVERIFY2(q.exec(QStringLiteral("select id from t where ") + where + QStringLiteral(" order by id")),
             qPrintable(where + QStringLiteral(": ") + q.lastError().text()));
    QStringList found;
    while (q.next())
        found << q.value(0).toString();
    // The order by returns ids sorted, so a comma join compares directly with the expected list.
    QCOMPARE(found.join(QLatin1Char(',')), ids);
}

QTEST_GUILESS_MAIN(TestQueryPanelModel)
#include "tst_querypanelmodel.moc"
