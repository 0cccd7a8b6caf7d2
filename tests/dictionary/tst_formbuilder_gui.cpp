/*
 * Runs the form builder against a real database once per engine row. build() creates and fills
 * table fbtest, adds its dictionary rows and two user lists, opens a dictionary dataset and an
 * editable record dataset, and has TFormBuilder lay controls out on a 604-pixel panel. Each test
 * then finds controls by their generated names, such as FBTEST_field_COMBO, through FindControl.
 * It checks geometry, markers, how values pass between dataset and controls, and grid column
 * setup. cleanup() releases the fixture after every test, so no test sees another's widgets,
 * datasets or handler.
 */
#include <QtTest>

#include "TestDb.h"
#include "controls/DBCheckBoxEx.h"
#include "controls/DBComboBox.h"
#include "controls/DBDateEdit.h"
#include "controls/DBEdit.h"
#include "controls/DBMemo.h"
#include "controls/DatePicker.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "core/LunarCalendar.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SchemaInstaller.h"
#include "dictionary/FormBuilder.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Types text of any script, one key event a character, as an input method would.
void typeText(QWidget* w, const QString& text)
{
    // QTest::keyClicks maps characters to key codes, so characters without one, such as Chinese
    // text, would not arrive. Sending Key_unknown with the character as the event text delivers
    // each one as typed text.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The fixture table "fbtest" and its dictionary:
//   fname | fcount | fsex
//   fdate | fbirth | fbirth
//   fmemo | fmemo  | fmemo
//   fmemo |        |
//         |        |            (separator)
//   fflag | fcolour | fpick
//   fpwd  | fother  | fhide
//   cm_zgname | fempname | fsmall
//   fimp  | fmissing | nodict
const QStringList kInputOrder = {
    u"fname"_s,     u"fcount"_s,  u"fsex"_s,   u"fdate"_s, u"fbirth"_s,   u"fbirth"_s, u"fmemo"_s, u"fmemo"_s,
    u"fmemo"_s,     u"fmemo"_s,   QString(),   QString(),  QString(),     QString(),   QString(),  u"fflag"_s,
    u"fcolour"_s,   u"fpick"_s,   u"fpwd"_s,   u"fother"_s, u"fhide"_s,   u"cm_zgname"_s, u"fempname"_s,
    u"fsmall"_s,    u"fimp"_s,    u"fmissing"_s, u"nodict"_s};

// Mirrors one row of the dictionary table. The wide-string members are converted with
// QString::fromUtf16 when build() inserts them.
struct TDictRow {
    const char16_t* Field;
    const char16_t* Caption;
    const char16_t* Type;
    // Pasted into the insert without quotes, so it must be valid SQL. Positive codes are user
    // lists from usertype (50 and 51 below). Negative codes are built-in lists: -1 is a pick-only
    // list and -4 a staff list. NULL means no list.
    const char* Item;  // SQL text: a number or NULL
    // Written as the dictionary's notnull flag; 1 makes the builder add a star after the control.
    int NotNull;
    // Written as the dictionary's important flag; 1 adds its own star and draws the control's text
    // in red.
    int Important;
};

// fmissing has a dictionary row but no fbtest column, and nodict is in kInputOrder without a row.
// Both test that a bad entry drops only its own control. fother has an empty type, which yields a
// read-only edit.
const TDictRow kDictionary[] = {
    {u"fname", u"名称", u"string", "NULL", 1, 0},      {u"fcount", u"数量", u"int", "NULL", 0, 0},
    {u"fsex", u"类别", u"combo", "50", 0, 0},          {u"fsmall", u"小类", u"list", "51", 0, 0},
    {u"fpick", u"地区", u"combo", "-1", 0, 0},         {u"fcolour", u"颜色", u"color", "NULL", 0, 0},
    {u"fflag", u"标志", u"check", "NULL", 0, 0},       {u"fdate", u"日期", u"date", "NULL", 0, 1},
    {u"fbirth", u"生日", u"cndate", "NULL", 0, 0},     {u"fmemo", u"备注", u"memo", "NULL", 0, 0},
    {u"fpwd", u"密码", u"password", "NULL", 0, 0},     {u"fhide", u"隐藏", u"hide", "NULL", 0, 0},
    {u"fother", u"其他", u"", "NULL", 0, 0},           {u"cm_zgname", u"专员", u"combo", "-4", 0, 0},
    {u"fempname", u"员工", u"combo", "-4", 0, 0},      {u"fimp", u"重要", u"string", "NULL", 1, 1},
    {u"fmissing", u"缺失", u"string", "NULL", 0, 0},
};

}  // namespace

class TestFormBuilderGui : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void namesAndGeometry_data();
    void namesAndGeometry();
    void labelsAndMarkers_data();
    void labelsAndMarkers();
    void notNullMarkerBlackWhenSwitchedOff_data();
    void notNullMarkerBlackWhenSwitchedOff();
    void controlsShowTheRecord_data();
    void controlsShowTheRecord();
    void typedNumberShortcut_data();
    void typedNumberShortcut();
    void storedValuesAndDisplayItems_data();
    void storedValuesAndDisplayItems();
    void checkBoxValues_data();
    void checkBoxValues();
    void wrongDateStaysUnwritten_data();
    void wrongDateStaysUnwritten();
    void typedDateIsStoredInTheProgramsFormat_data();
    void typedDateIsStoredInTheProgramsFormat();
    void pickerWritesTheDate_data();
    void pickerWritesTheDate();
    void lunarBirthday_data();
    void lunarBirthday();
    void editControlItems_data();
    void editControlItems();
    void controlValues_data();
    void controlValues();
    void rebuildReplacesTheControls_data();
    void rebuildReplacesTheControls();
    void gridColumns_data();
    void gridColumns();

private:
    void build(const QString& engine);
    template <class T>
    T* control(const QString& name)
    {
        // FindControl matches names without regard to case, and qobject_cast yields null when the
        // control is missing or of another class. QVERIFY on the result therefore checks both.
        return qobject_cast<T*>(TFormBuilder::FindControl(FWindow.get(), name));
    }
    void activate();

    // Declared before the datasets and window that depend on it. cleanup() still resets everything
    // explicitly in reverse order so that destruction never depends on the next test's build().
    std::unique_ptr<TQData> FData;
    std::unique_ptr<TDataSet> FDictionary;
    std::unique_ptr<TDataSet> FSet;
    std::unique_ptr<QWidget> FWindow;
    // Owned by FWindow through the Qt parent relationship, so it is never deleted here.
    QWidget* FPanel = nullptr;
    std::unique_ptr<TFormBuilder> FBuilder;
    // Bottom edge returned by CreateControls for the default input order. The layout puts it 21
    // pixels under the last row's top, at 248 + 21 = 269.
    int FBottom = 0;
};

void TestFormBuilderGui::initTestCase()
{
    // Points the home directory at an isolated place once for the whole run, so settings and daily
    // log files do not touch the user's own.
    TestDb::IsolateHome();
}

void TestFormBuilderGui::cleanup()
{
    // The handler is static and outlives any test. editControlItems installs a lambda capturing
    // its locals by reference, so leaving it set would dangle in later tests.
    TFormBuilder::EditItemsHandler = {};
    // The builder and the bound controls refer to the datasets and connection. They are released
    // first, then the datasets, and the connection last.
    FBuilder.reset();
    FWindow.reset();
    FSet.reset();
    FDictionary.reset();
    FData.reset();
}

void TestFormBuilderGui::build(const QString& engine)
{
    FData = std::make_unique<TQData>();
    QVERIFY(FData->Connect(TestDb::InstalledDatabase(engine)));
    TQData& d = *FData;
    // Each engine spells an auto-increment key differently, so the dialect supplies the column
    // type for id.
    const QString id = d.Dialect()->IdentityColumn();
    QVERIFY(d.Exec(QStringLiteral("create table fbtest (id %1, fname varchar(50), fcount integer, fsex varchar(50), "
                                  "fsmall varchar(50), fpick varchar(50), fcolour varchar(10), fflag varchar(10), "
                                  "fdate date, fbirth varchar(20), fmemo varchar(200), fpwd varchar(50), "
                                  "fhide varchar(50), fother varchar(50), cm_zgname varchar(50), "
                                  "fempname varchar(50), fimp varchar(50))")
                       .arg(id)));
    // The first row fills nearly every field. fsex holds a list text and fpick a region code.
    // fcolour holds the stored number 3, which maps to the third colour. fempname holds only a
    // staff code, while cm_zgname holds the full staff text.
    QVERIFY(d.Exec(QStringLiteral("insert into fbtest (fname, fcount, fsex, fpick, fcolour, fflag, fdate, fbirth, fmemo, "
                                  "fpwd, fhide, fother, cm_zgname, fempname, fimp) values ('甲', 5, '项目03', '0.001', "
                                  "'3', '1', '2024-05-06', '1980-09-24', 'memo', 'pw', 'h', 'o', '001-系统管理员', "
                                  "'001', 'i')")));
    // The second row has empty values and a check text 'x' that is in neither the checked nor the
    // unchecked list.
    QVERIFY(d.Exec(QStringLiteral("insert into fbtest (fname, fflag) values ('乙', 'x')")));
    // The dotted fieldname ties each user list to its field. Their typeids are the codes 50 and 51
    // that the dictionary rows for fsex and fsmall refer to.
    QVERIFY(d.Exec(QStringLiteral("insert into usertype (typeid, typename, tablename, fieldname) values "
                                  "(50, '类别', 'fbtest', '.fsex.'), (51, '小类', 'fbtest', '.fsmall.')")));
    // Thirty items with zero-padded names, for example i = 3 gives 项目03. A typed number such as 12
    // can therefore match item index 12 by name as well.
    for (int i = 0; i < 30; ++i)
        QVERIFY(d.Exec(QStringLiteral("insert into usertypeitem (typeid, itemid, itemname) values (50, %1, '项目%2')")
                           .arg(i)
                           .arg(i, 2, 10, QLatin1Char('0'))));
    // Only ten items, so any single digit 0 to 9 is a valid index in typedNumberShortcut.
    for (int i = 0; i < 10; ++i)
        QVERIFY(d.Exec(QStringLiteral("insert into usertypeitem (typeid, itemid, itemname) values (51, %1, '小项%1')").arg(i)));
    for (const TDictRow& r : kDictionary)
        QVERIFY(d.Exec(QStringLiteral("insert into dictionary (tablename, fieldname, displayname, datatype, displayitem, "
                                      "\"notnull\", important, displayindex, inputindex) values ('fbtest', '%1', '%2', "
                                      "'%3', %4, %5, %6, 99, 99)")
                           .arg(QString::fromUtf16(r.Field), QString::fromUtf16(r.Caption), QString::fromUtf16(r.Type),
                                QString::fromLatin1(r.Item))
                           .arg(r.NotNull)
                           .arg(r.Important)));

    FDictionary = std::make_unique<TDataSet>(d.adocMain());
    FDictionary->SetSQL(QStringLiteral("select * from dictionary where tablename='fbtest'"));
    QVERIFY2(FDictionary->Open(), qPrintable(FDictionary->LastError()));
    FSet = std::make_unique<TDataSet>(d.adocMain());
    FSet->SetSQL(QStringLiteral("select * from fbtest order by id"));
    // Makes the dataset writable against fbtest with id as key, which the tests that Post or enter
    // dsEdit depend on.
    FSet->SetUpdateTable(QStringLiteral("fbtest"), {QStringLiteral("id")}, QStringLiteral("id"));
    QVERIFY2(FSet->Open(), qPrintable(FSet->LastError()));

    FWindow = std::make_unique<QWidget>();
    // The panel inside is narrower than the window, so right-hand columns must still fit. The
    // third column ends at 475 + 113 = 588, below 604.
    FWindow->resize(640, 420);
    FPanel = new QWidget(FWindow.get());
    FPanel->setGeometry(0, 0, 604, 400);
    FBuilder = std::make_unique<TFormBuilder>(FData.get(), QStringLiteral("fbtest"), FDictionary.get(), kInputOrder);
    // Creates all controls and binds them to the current record of FSet, so the first row is
    // displayed as soon as build() returns.
    FBottom = FBuilder->CreateControls(FPanel, FSet.get());
}

void TestFormBuilderGui::activate()
{
    // Focus tests need a shown, active window. Otherwise setFocus has no effect and no focus-out
    // reaches the date edits, which check their text on focus-out.
    FWindow->show();
    QApplication::setActiveWindow(FWindow.get());
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
}

// ---------------------------------------------------------------------------

void TestFormBuilderGui::namesAndGeometry_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::namesAndGeometry()
{
    // Removed before building so that the log check further down sees only messages written by
    // this build.
    QFile::remove(Log::DailyLogFile());
    build(TestDb::CurrentEngine());
    // Rows advance by 32 pixels from y 8. The all-empty row becomes a separator, which moves the
    // next row from 168 to 152. The rows after it land at 184, 216 and 248, and 248 + 21 = 269.
    QCOMPARE(FBottom, 269);

    const auto geometryOf = [this](const QString& name) {
        QWidget* w = TFormBuilder::FindControl(FWindow.get(), name);
        return w ? w->geometry() : QRect();
    };
    // Columns start at x 83, 279 and 475, 196 pixels apart, each 113 wide. The 83 pixels left of
    // each hold its label.
    QCOMPARE(geometryOf(u"FBTEST_fname"_s), QRect(83, 8, 113, 21));
    QCOMPARE(geometryOf(u"FBTEST_fcount"_s), QRect(279, 8, 113, 21));
    QCOMPARE(geometryOf(u"FBTEST_fsex_COMBO"_s), QRect(475, 8, 113, 21));
    QCOMPARE(geometryOf(u"FBTEST_fdate_PANEL"_s), QRect(83, 40, 113, 21));
    // fbirth fills two cells, so its width is 113 + 83 + 113 = 309.
    QCOMPARE(geometryOf(u"FBTEST_fbirth_PANEL"_s), QRect(279, 40, 309, 21));
    // The memo repeats across all three cells of one row and again in the first cell of the next.
    // The width is 3 × 113 + 2 × 83 = 505 and the height is 32 + 21 = 53.
    QCOMPARE(geometryOf(u"FBTEST_fmemo"_s), QRect(83, 72, 505, 53));  // three wide, two high
    QCOMPARE(geometryOf(u"FBTEST_fflag"_s), QRect(83, 152, 113, 21));   // after the separator
    QCOMPARE(geometryOf(u"FBTEST_fcolour_COMBO"_s), QRect(279, 152, 113, 21));
    QCOMPARE(geometryOf(u"FBTEST_fpick_COMBO"_s), QRect(475, 152, 113, 21));
    QCOMPARE(geometryOf(u"FBTEST_fpwd"_s), QRect(83, 184, 113, 21));
    QCOMPARE(geometryOf(u"FBTEST_cm_zgname_COMBO"_s), QRect(83, 216, 113, 21));
    QCOMPARE(geometryOf(u"FBTEST_fimp"_s), QRect(83, 248, 113, 21));

    // Kinds and names.
    QVERIFY(control<TDBEdit>(u"FBTEST_fname"_s));
    QVERIFY(control<TDBEdit>(u"fbtest_FCOUNT"_s));  // names without regard to case
    // A list field gets a hidden data edit carrying the field name and a visible drop-down with
    // the _COMBO suffix. Both carry the list code in their tag property.
    QVERIFY(control<TDBEdit>(u"FBTEST_fsex"_s));
    QVERIFY(control<TDBEdit>(u"FBTEST_fsex"_s)->isHidden());
    QVERIFY(control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s));
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s)->property("tag").toInt(), 50);
    QCOMPARE(control<TDBEdit>(u"FBTEST_fsex"_s)->property("tag").toInt(), 50);
    // The colour list has no dictionary code, yet its drop-down carries tag -9.
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fcolour_COMBO"_s)->property("tag").toInt(), -9);
    QVERIFY(control<TDBComboBox>(u"FBTEST_fcolour_COMBO"_s)->IsColourList());
    QVERIFY(!control<TDBComboBox>(u"FBTEST_fpick_COMBO"_s)->isEditable());  // code -1: pick only
    QVERIFY(control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s)->isEditable());
    QVERIFY(control<TDBCheckBoxEx>(u"FBTEST_fflag"_s));
    QVERIFY(control<TDBMemo>(u"FBTEST_fmemo"_s));
    QCOMPARE(control<TDBMemo>(u"FBTEST_fmemo"_s)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(control<TDBDateEdit>(u"FBTEST_fdate_PANEL"_s));
    QVERIFY(control<TDBEdit>(u"FBTEST_fdate"_s));
    // A date field becomes a panel named _PANEL holding the bound edit. The edit keeps the plain
    // field name, so lookups by field name still reach it.
    QCOMPARE(control<TDBEdit>(u"FBTEST_fdate"_s)->parentWidget(), control<QWidget>(u"FBTEST_fdate_PANEL"_s));

    // Date: the edit fills the panel but for the 18-pixel picker area.
    QCOMPARE(geometryOf(u"FBTEST_fdate"_s), QRect(0, 0, 95, 21));
    auto* date = control<TDBDateEdit>(u"FBTEST_fdate_PANEL"_s);
    // 95 + 18 = 113: the picker's area takes the rightmost 18 pixels of the panel width. It takes
    // no focus, so tabbing skips it.
    QCOMPARE(date->Picker()->parentWidget()->geometry(), QRect(95, 0, 18, 21));
    QCOMPARE(date->Picker()->parentWidget()->focusPolicy(), Qt::NoFocus);

    // Lunar date: edit 93, picker at 93 (20), month at 113 and day at 207 (94 each).
    QCOMPARE(geometryOf(u"FBTEST_fbirth"_s), QRect(0, 0, 93, 21));
    auto* birth = control<TDBDateEdit>(u"FBTEST_fbirth_PANEL"_s);
    // The lunar layout runs 93 + 20 + 94 + 94 = 301 pixels inside the 309-wide panel.
    QCOMPARE(birth->Picker()->geometry(), QRect(93, 0, 20, 21));
    QCOMPARE(geometryOf(u"FBTEST_fbirth_LunarMONTH"_s), QRect(113, 0, 94, 21));
    QCOMPARE(geometryOf(u"FBTEST_fbirth_LunarDAY"_s), QRect(207, 0, 94, 21));
    // Month and day lists index directly by lunar month and day. Index 0 is what an empty field
    // shows (see controlsShowTheRecord).
    QCOMPARE(control<QComboBox>(u"FBTEST_fbirth_LunarMONTH"_s)->count(), 13);
    QCOMPARE(control<QComboBox>(u"FBTEST_fbirth_LunarDAY"_s)->count(), 31);

    // Password, hidden and other kinds.
    QCOMPARE(control<TDBEdit>(u"FBTEST_fpwd"_s)->echoMode(), QLineEdit::Password);
    QVERIFY(control<TDBEdit>(u"FBTEST_fhide"_s)->isHidden());
    // A hidden field gets no label at all, not even a hidden one.
    QVERIFY(!TFormBuilder::FindControl(FWindow.get(), u"FBTEST_fhide_LABEL"_s));
    auto* other = control<TDBEdit>(u"FBTEST_fother"_s);
    QVERIFY(other->isReadOnly());
    QCOMPARE(other->focusPolicy(), Qt::ClickFocus);
    // An empty dictionary type gives a read-only edit that is reachable only by click and painted
    // with the button colour, so it looks inactive.
    QCOMPARE(other->palette().color(QPalette::Base), other->palette().color(QPalette::Button));
    QVERIFY(!control<TDBEdit>(u"FBTEST_fname"_s)->isReadOnly());

    // A field without a dataset column gets no control (logged); one without a
    // dictionary row none either; the rest of the form stands.
    QVERIFY(!TFormBuilder::FindControl(FWindow.get(), u"FBTEST_fmissing"_s));
    QVERIFY(!TFormBuilder::FindControl(FWindow.get(), u"FBTEST_fmissing_LABEL"_s));
    QVERIFY(!TFormBuilder::FindControl(FWindow.get(), u"FBTEST_nodict"_s));
    QFile log(Log::DailyLogFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    // The missing column is reported in the daily log under this prefix instead of failing the
    // build.
    QVERIFY2(logText.contains(u"TForm_Edit.GetFormControl: "_s) && logText.contains(u"fmissing"_s), qPrintable(logText));

    // The separator line below the memo.
    QList<QFrame*> lines;
    // Only direct children of the panel are searched, so lines inside generated date panels or
    // other containers are not counted.
    for (QFrame* f : FPanel->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        if (f->frameShape() == QFrame::HLine)
            lines << f;
    QCOMPARE(lines.size(), 1);
    // The line spans the panel with an 8-pixel margin on each side, 8 + 584 + 8 = 600. It sits in
    // the gap between the memo's bottom at 125 and the next row at 152.
    QCOMPARE(lines.first()->geometry(), QRect(8, 133, 584, 2));
}

void TestFormBuilderGui::labelsAndMarkers_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::labelsAndMarkers()
{
    build(TestDb::CurrentEngine());
    auto* label = control<QLabel>(u"FBTEST_fname_LABEL"_s);
    QVERIFY(label);
    // Two-character captions are padded with spaces to label width. The tooltip keeps the plain
    // caption.
    QCOMPARE(label->text(), u"名    称"_s);
    QCOMPARE(label->toolTip(), u"名称"_s);
    // The label is right-aligned to the control: 83 - 8 = 75 is its right edge. It is moved down 4
    // pixels to line up with the control's text.
    QCOMPARE(label->x() + label->width(), 83 - 8);  // right edge 8 pixels left of the control
    QCOMPARE(label->y(), 8 + 4);

    auto* notNull = control<QLabel>(u"FBTEST_fname_NOTNULL"_s);
    QVERIFY(notNull);
    QCOMPARE(notNull->text(), u"*"_s);
    QCOMPARE(notNull->toolTip(), u"非空字段"_s);
    // The star starts directly at the control's right edge, 83 + 113 = 196.
    QCOMPARE(notNull->x(), 83 + 113);
    QCOMPARE(notNull->y(), label->y());
    QCOMPARE(notNull->font().pointSize(), 12);
    QCOMPARE(notNull->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(!TFormBuilder::FindControl(FWindow.get(), u"FBTEST_fname_IMPORTANT"_s));

    // NotNull and Important: two stars 6 pixels apart, the control's text red.
    auto* both = control<QLabel>(u"FBTEST_fimp_NOTNULL"_s);
    auto* important = control<QLabel>(u"FBTEST_fimp_IMPORTANT"_s);
    QVERIFY(both && important);
    QCOMPARE(both->x(), 83 + 113);
    // With both flags set, the important star sits 6 pixels to the right of the not-null star, at
    // 202.
    QCOMPARE(important->x(), 83 + 113 + 6);
    QCOMPARE(important->toolTip(), u"重要字段"_s);
    QCOMPARE(control<TDBEdit>(u"FBTEST_fimp"_s)->palette().color(QPalette::Text), QColor(Qt::red));

    // Important alone: the star at the right edge; for a date the edit inside is red.
    auto* dateStar = control<QLabel>(u"FBTEST_fdate_IMPORTANT"_s);
    QVERIFY(dateStar);
    QCOMPARE(dateStar->x(), 83 + 113);
    // For a date the red text goes on the inner edit, not on the panel.
    QCOMPARE(control<TDBEdit>(u"FBTEST_fdate"_s)->palette().color(QPalette::Text), QColor(Qt::red));
    QVERIFY(control<TDBEdit>(u"FBTEST_fcount"_s)->palette().color(QPalette::Text) != QColor(Qt::red));

    // Padding of other captions; labels of drop-downs sit beside the visible list.
    QCOMPARE(control<QLabel>(u"FBTEST_fsex_LABEL"_s)->text(), u"类    别"_s);
    auto* sexLabel = control<QLabel>(u"FBTEST_fsex_LABEL"_s);
    // The label of a list field is aligned with the visible drop-down in the third column, not
    // with the hidden edit: 475 - 8 = 467.
    QCOMPARE(sexLabel->x() + sexLabel->width(), 475 - 8);
}

void TestFormBuilderGui::notNullMarkerBlackWhenSwitchedOff_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::notNullMarkerBlackWhenSwitchedOff()
{
    build(TestDb::CurrentEngine());
    // The setting is read when controls are made, so the form is rebuilt after changing it.
    FData->Settings.DisplayNotNullField = false;
    FBuilder->CreateControls(FPanel, FSet.get());
    // The rebuild removes the old controls by deferred deletion. Flushing those events stops
    // FindControl from returning the old red star, which has the same name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* star = control<QLabel>(u"FBTEST_fname_NOTNULL"_s);
    QVERIFY(star);
    QCOMPARE(star->palette().color(QPalette::WindowText), QColor(Qt::black));
}

void TestFormBuilderGui::controlsShowTheRecord_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::controlsShowTheRecord()
{
    build(TestDb::CurrentEngine());
    QCOMPARE(control<TDBEdit>(u"FBTEST_fname"_s)->text(), u"甲"_s);
    QCOMPARE(control<TDBEdit>(u"FBTEST_fcount"_s)->text(), u"5"_s);
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s)->currentText(), u"项目03"_s);
    // The drop-down holds all 30 items of list 50, and the stored text selects index 3.
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s)->count(), 30);
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fpick_COMBO"_s)->currentText(), u"星岚总部"_s);
    // The stored value 3 selects index 2, so colours are stored as index plus one.
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fcolour_COMBO"_s)->currentIndex(), 2);
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fcolour_COMBO"_s)->currentText(), u"蓝色"_s);
    // Both staff drop-downs show the full text even though fempname holds only the code 001.
    QCOMPARE(control<TDBComboBox>(u"FBTEST_cm_zgname_COMBO"_s)->currentText(), u"001-系统管理员"_s);
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fempname_COMBO"_s)->currentText(), u"001-系统管理员"_s);
    QCOMPARE(control<TDBCheckBoxEx>(u"FBTEST_fflag"_s)->checkState(), Qt::Checked);
    QCOMPARE(control<TDBEdit>(u"FBTEST_fdate"_s)->text(), u"2024-05-06"_s);
    QCOMPARE(control<TDBMemo>(u"FBTEST_fmemo"_s)->toPlainText(), u"memo"_s);
    QCOMPARE(control<TDBEdit>(u"FBTEST_fbirth"_s)->text(), u"1980-09-24"_s);
    const int lunar = TLunarCalendar::LunarOfDate(QDate(1980, 9, 24));
    QCOMPARE(control<QComboBox>(u"FBTEST_fbirth_LunarMONTH"_s)->currentIndex(), lunar / 100);
    QCOMPARE(control<QComboBox>(u"FBTEST_fbirth_LunarDAY"_s)->currentIndex(), lunar % 100);
    QCOMPARE(control<TDBDateEdit>(u"FBTEST_fbirth_PANEL"_s)->Picker()->Date(), QDate(1980, 9, 24));

    // The next row: empty values and a check text outside both lists.
    FSet->Next();
    QCOMPARE(control<TDBEdit>(u"FBTEST_fname"_s)->text(), u"乙"_s);
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s)->currentText(), QString());
    QCOMPARE(control<TDBCheckBoxEx>(u"FBTEST_fflag"_s)->checkState(), Qt::Unchecked);
    QCOMPARE(control<QComboBox>(u"FBTEST_fbirth_LunarMONTH"_s)->currentIndex(), 0);
    // An empty date leaves the picker on today's date instead of an invalid one.
    QCOMPARE(control<TDBDateEdit>(u"FBTEST_fdate_PANEL"_s)->Picker()->Date(), QDate::currentDate());
    // Filling controls from the record must not put the dataset into edit mode.
    QCOMPARE(FSet->State(), TDataSet::dsBrowse);  // showing changes nothing
}

void TestFormBuilderGui::typedNumberShortcut_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::typedNumberShortcut()
{
    build(TestDb::CurrentEngine());
    auto* combo = control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s);
    // Clearing the edit text writes at once, and Post afterwards leaves the dataset in browse for
    // the next steps.
    combo->lineEdit()->clear();  // an empty text is written like any other
    QCOMPARE(FSet->AsString(u"fsex"_s), QString());
    QVERIFY(FSet->Post());

    // "1" in a list of 30 items: nothing is written.
    QTest::keyClicks(combo->lineEdit(), u"1"_s);
    QCOMPARE(combo->currentText(), u"1"_s);
    QCOMPARE(FSet->AsString(u"fsex"_s), QString());
    QCOMPARE(FSet->State(), TDataSet::dsBrowse);

    // "12": the 13th item is chosen and written.
    QTest::keyClicks(combo->lineEdit(), u"2"_s);
    QCOMPARE(combo->currentIndex(), 12);
    QCOMPARE(combo->currentText(), u"项目12"_s);
    QCOMPARE(FSet->AsString(u"fsex"_s), u"项目12"_s);
    QCOMPARE(FSet->State(), TDataSet::dsEdit);

    // A number outside the list is free text.
    combo->lineEdit()->clear();
    // 45 is past index 29, so the digits are written as they are.
    QTest::keyClicks(combo->lineEdit(), u"45"_s);
    QCOMPARE(FSet->AsString(u"fsex"_s), u"45"_s);

    // In a list of 10 items one digit chooses.
    auto* small = control<TDBComboBox>(u"FBTEST_fsmall_COMBO"_s);
    QTest::keyClicks(small->lineEdit(), u"3"_s);
    QCOMPARE(small->currentText(), u"小项3"_s);
    QCOMPARE(FSet->AsString(u"fsmall"_s), u"小项3"_s);
    // A number past the last item is free text.
    small->setEditText(u"10"_s);
    QCOMPARE(FSet->AsString(u"fsmall"_s), u"10"_s);

    // Lists of the system (codes below 0) have no shortcut: "0" is text.
    auto* staff = control<TDBComboBox>(u"FBTEST_fempname_COMBO"_s);
    staff->lineEdit()->clear();
    QTest::keyClicks(staff->lineEdit(), u"0"_s);
    QCOMPARE(FSet->AsString(u"fempname"_s), u"0"_s);
}

void TestFormBuilderGui::storedValuesAndDisplayItems_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::storedValuesAndDisplayItems()
{
    build(TestDb::CurrentEngine());
    // Colour: the 12th colour (red) stores "12".
    auto* colour = control<TDBComboBox>(u"FBTEST_fcolour_COMBO"_s);
    // Index 11 is stored as 12, the index plus one seen in controlsShowTheRecord, and the hidden
    // edit shows the raw stored value.
    colour->setCurrentIndex(11);
    QCOMPARE(FSet->AsString(u"fcolour"_s), u"12"_s);
    QCOMPARE(control<TDBEdit>(u"FBTEST_fcolour"_s)->text(), u"12"_s);

    // Staff list: the code is stored, except for cm_zgname, which stores the text.
    auto* staff = control<TDBComboBox>(u"FBTEST_fempname_COMBO"_s);
    staff->lineEdit()->clear();
    typeText(staff->lineEdit(), u"001-系统管理员"_s);
    // For fempname only the code before the dash is stored, while the drop-down keeps the full
    // text.
    QCOMPARE(FSet->AsString(u"fempname"_s), u"001"_s);
    QCOMPARE(staff->currentText(), u"001-系统管理员"_s);
    auto* zg = control<TDBComboBox>(u"FBTEST_cm_zgname_COMBO"_s);
    zg->lineEdit()->clear();
    typeText(zg->lineEdit(), u"001-系统管理员"_s);
    // cm_zgname is the exception and stores the full text, as the seeded row already does.
    QCOMPARE(FSet->AsString(u"cm_zgname"_s), u"001-系统管理员"_s);

    // Region list: pick only, stores the region code.
    auto* region = control<TDBComboBox>(u"FBTEST_fpick_COMBO"_s);
    // The region list already shows index 0 from the stored code. Setting -1 first makes the
    // change to 0 a real change that gets written.
    region->setCurrentIndex(-1);
    region->setCurrentIndex(0);
    QCOMPARE(FSet->AsString(u"fpick"_s), u"0.001"_s);
    QVERIFY(FSet->Post());

    // Values set by code show their display item, or themselves.
    QVERIFY(FSet->Edit());
    // Values written through the dataset are mapped back. Stored 16 selects index 15. A stored
    // staff code shows its full item text.
    QVERIFY(FSet->SetValue(u"fcolour"_s, u"16"_s));
    QCOMPARE(colour->currentText(), u"黄色"_s);
    QVERIFY(FSet->SetValue(u"fempname"_s, u"001"_s));
    QCOMPARE(staff->currentText(), u"001-系统管理员"_s);
    // A value equal to an item's full text selects that item directly.
    QVERIFY(FSet->SetValue(u"fempname"_s, u"001-系统管理员"_s));  // a display item as value
    QCOMPARE(staff->currentIndex(), 0);
    // A value matching no item still shows its text in the editable drop-down.
    QVERIFY(FSet->SetValue(u"fsex"_s, u"不在列表"_s));
    QCOMPARE(control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s)->currentText(), u"不在列表"_s);
    FSet->Cancel();

    // A read-only field is not written; the drop-down shows the field again.
    FSet->SetReadOnly(u"fsex"_s, true);
    auto* sex = control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s);
    // The write is refused, so the drop-down reverts to the field's text and the dataset stays in
    // browse.
    sex->setCurrentIndex(5);
    QCOMPARE(sex->currentText(), u"项目03"_s);
    QCOMPARE(FSet->AsString(u"fsex"_s), u"项目03"_s);
    QCOMPARE(FSet->State(), TDataSet::dsBrowse);
}

void TestFormBuilderGui::checkBoxValues_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::checkBoxValues()
{
    build(TestDb::CurrentEngine());
    auto* box = control<TDBCheckBoxEx>(u"FBTEST_fflag"_s);
    // Each list holds every accepted spelling of its state. The second row's 'x' matches neither
    // list and shows as unchecked.
    QCOMPARE(box->ValueChecked(), u"1;T;Y;是"_s);
    QCOMPARE(box->ValueUnchecked(), u"0;F;N;否"_s);
    // The caption is a single space because the label sits beside the box.
    QCOMPARE(box->text(), u" "_s);
    QVERIFY(!box->AllowGrayed());
    box->click();
    QCOMPARE(box->checkState(), Qt::Unchecked);
    // Clicking alone does not change the field. UpdateRecords writes the first entry of the
    // unchecked list.
    QVERIFY(TFormBuilder::UpdateRecords(FWindow.get()));
    QCOMPARE(FSet->AsString(u"fflag"_s), u"0"_s);
    QVERIFY(FSet->Post());
}

void TestFormBuilderGui::wrongDateStaysUnwritten_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::wrongDateStaysUnwritten()
{
    build(TestDb::CurrentEngine());
    activate();
    // Messages raised in this scope are recorded for Messages::Shown() instead of being shown.
    Messages::TTestScope scope;
    auto* edit = control<TDBEdit>(u"FBTEST_fdate"_s);
    const QString before = FSet->AsString(u"fdate"_s);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    // Typing puts the dataset into edit, but the bad date is checked only on focus-out.
    QTest::keyClicks(edit, u"2024-13-45"_s);
    QCOMPARE(FSet->State(), TDataSet::dsEdit);
    // Moving focus away starts the check: one warning is recorded and the field keeps its value.
    control<TDBEdit>(u"FBTEST_fname"_s)->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
    QCOMPARE(Messages::Shown().size(), 1);
    QCOMPARE(Messages::Shown().first().Text, u"错误的日期格式。"_s);
    QCOMPARE(Messages::Shown().first().Kind, Messages::TKind::Warning);
    // The text stays for correcting; the field keeps what it had.
    QCOMPARE(edit->text(), u"2024-13-45"_s);
    QVERIFY(edit->IsModified());
    QCOMPARE(FSet->AsString(u"fdate"_s), before);
}

void TestFormBuilderGui::typedDateIsStoredInTheProgramsFormat_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::typedDateIsStoredInTheProgramsFormat()
{
    build(TestDb::CurrentEngine());
    activate();
    Messages::TTestScope scope;
    auto* edit = control<TDBEdit>(u"FBTEST_fbirth"_s);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    // A slash-separated date without leading zeros is accepted as typed.
    QTest::keyClicks(edit, u"1985/2/20"_s);
    // Typing moves the picker and the lunar lists at once.
    QCOMPARE(control<TDBDateEdit>(u"FBTEST_fbirth_PANEL"_s)->Picker()->Date(), QDate(1985, 2, 20));
    // Per the test, 1985-02-20 is the first day of the first lunar month, so both lists land on
    // index 1.
    QCOMPARE(control<QComboBox>(u"FBTEST_fbirth_LunarMONTH"_s)->currentIndex(), 1);  // 1985-02-20: 正月初一
    QCOMPARE(control<QComboBox>(u"FBTEST_fbirth_LunarDAY"_s)->currentIndex(), 1);
    control<TDBEdit>(u"FBTEST_fname"_s)->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
    QVERIFY(Messages::Shown().isEmpty());
    // On focus-out the date is rewritten as yyyy-MM-dd in both the field and the edit.
    QCOMPARE(FSet->AsString(u"fbirth"_s), u"1985-02-20"_s);
    QCOMPARE(edit->text(), u"1985-02-20"_s);
}

void TestFormBuilderGui::pickerWritesTheDate_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::pickerWritesTheDate()
{
    build(TestDb::CurrentEngine());
    auto* date = control<TDBDateEdit>(u"FBTEST_fdate_PANEL"_s);
    // Pick acts like a user's choice in the picker. It writes the edit text and the field at once.
    date->Picker()->Pick(QDate(2023, 1, 2));
    QCOMPARE(control<TDBEdit>(u"FBTEST_fdate"_s)->text(), u"2023-01-02"_s);
    QCOMPARE(FSet->AsDate(u"fdate"_s), QDate(2023, 1, 2));
    QVERIFY(FSet->Post());

    // Read-only: the picker goes back to the field's date.
    FSet->SetReadOnly(u"fdate"_s, true);
    // The read-only field refuses the date, so the picker returns to the field's value and nothing
    // enters edit.
    date->Picker()->Pick(QDate(2020, 3, 4));
    QCOMPARE(date->Picker()->Date(), QDate(2023, 1, 2));
    QCOMPARE(FSet->AsDate(u"fdate"_s), QDate(2023, 1, 2));
    QCOMPARE(FSet->State(), TDataSet::dsBrowse);
}

void TestFormBuilderGui::lunarBirthday_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::lunarBirthday()
{
    TQData d;
    QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
    const int thisYear = QDate::currentDate().year();
    QString error;
    // Lunar dates are looked up in a calendar table, so years are filled for the birth year
    // derived from an age of 30.
    QVERIFY2(TSchemaInstaller::FillCalendar(d.adocMain(), thisYear - 30, thisYear - 29, &error), qPrintable(error));
    // cm_age 30 gives the birth year this year minus 30. Without an age the lists cannot choose a
    // year.
    QVERIFY(d.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_age) values ('0.001', 'X1', '丙', 30)")));

    TDataSet dict(d.adocMain());
    dict.SetSQL(QStringLiteral("select * from dictionary where tablename='cm'"));
    QVERIFY(dict.Open());
    TDataSet cm(d.adocMain());
    cm.SetSQL(QStringLiteral("select * from cm"));
    cm.SetUpdateTable(QStringLiteral("cm"), {QStringLiteral("id")}, QStringLiteral("id"));
    QVERIFY(cm.Open());
    QWidget window;
    auto* panel = new QWidget(&window);
    panel->resize(604, 200);
    // The installed cm table and its own dictionary rows are used here. The repeated cm_birtdate
    // spans two cells, giving room for the lunar lists.
    TFormBuilder builder(&d, QStringLiteral("cm"), &dict, {u"cm_birtdate"_s, u"cm_birtdate"_s, u"cm_age"_s});
    builder.CreateControls(panel, &cm);

    auto* month = qobject_cast<QComboBox*>(TFormBuilder::FindControl(&window, u"CM_cm_birtdate_LunarMONTH"_s));
    auto* day = qobject_cast<QComboBox*>(TFormBuilder::FindControl(&window, u"CM_cm_birtdate_LunarDAY"_s));
    QVERIFY(month && day);
    // Only the month: nothing is looked up yet.
    month->setCurrentIndex(8);
    Q_EMIT month->activated(8);
    QVERIFY(cm.IsNull(u"cm_birtdate"_s));
    day->setCurrentIndex(15);
    Q_EMIT day->activated(15);
    // The lunar value is month × 100 + day, so month 8 and day 15 give 815. The year is 30 back
    // from now, matching cm_age.
    const QDate expected = TLunarCalendar::DateOfLunar(thisYear - 30, 815);
    QCOMPARE(cm.AsString(u"cm_birtdate"_s), expected.toString(u"yyyy-MM-dd"_s));
    QCOMPARE(TFormBuilder::GetControlValue(&window, u"CM_cm_birtdate"_s), expected.toString(u"yyyy-MM-dd"_s));
    // Writing the date must not move the lists off the chosen lunar month and day.
    QCOMPARE(month->currentIndex(), 8);
    QCOMPARE(day->currentIndex(), 15);

    // Without an age nothing is written.
    QVERIFY(cm.SetValue(u"cm_birtdate"_s, QVariant()));
    // With no age the lookup has no year, so choosing the same month and day leaves the field
    // null.
    QVERIFY(cm.SetValue(u"cm_age"_s, QVariant()));
    month->setCurrentIndex(8);
    day->setCurrentIndex(15);
    Q_EMIT day->activated(15);
    QVERIFY(cm.IsNull(u"cm_birtdate"_s));
}

void TestFormBuilderGui::editControlItems_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::editControlItems()
{
    build(TestDb::CurrentEngine());
    QList<TEditItemsRequest> requests;
    TEditItemsResult answer;
    // Captures each request and returns the prepared answer. cleanup() clears the handler because
    // the lambda holds references to these locals.
    TFormBuilder::EditItemsHandler = [&](const TEditItemsRequest& r) {
        requests << r;
        return answer;
    };

    QTest::mouseDClick(control<TDBEdit>(u"FBTEST_fname"_s), Qt::LeftButton);
    QCOMPARE(requests.size(), 1);
    // A plain string field has no list, so its code is -1 and its current text is empty.
    QCOMPARE(requests.last().ListCode, -1);
    QCOMPARE(requests.last().Table, u"FBTEST"_s);
    QCOMPARE(requests.last().Field, u"fname"_s);
    QVERIFY(requests.last().CurrentText.isEmpty());
    QVERIFY(requests.last().AllowLengthEdit);

    // A user list: its code and text; on OK the ticked items become the text.
    answer.Accepted = true;
    answer.CheckedItems = QStringList{u"项目01"_s, u"项目02"_s};
    auto* combo = control<TDBComboBox>(u"FBTEST_fsex_COMBO"_s);
    // A double click on an editable drop-down sends the field's list code and current text. On
    // acceptance the checked items are joined with one space and written. The item list itself
    // stays at 30.
    QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.last().ListCode, 50);
    QCOMPARE(requests.last().Field, u"fsex"_s);
    QCOMPARE(requests.last().CurrentText, u"项目03"_s);
    QCOMPARE(combo->currentText(), u"项目01 项目02"_s);
    QCOMPARE(FSet->AsString(u"fsex"_s), u"项目01 项目02"_s);
    QCOMPARE(combo->count(), 30);
    answer = TEditItemsResult();

    // Check box: right button, no length editing.
    QTest::mouseClick(control<TDBCheckBoxEx>(u"FBTEST_fflag"_s), Qt::RightButton);
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.last().Field, u"fflag"_s);
    QVERIFY(!requests.last().AllowLengthEdit);
    QCOMPARE(requests.last().ListCode, -1);

    // Date edit: code -1.
    QTest::mouseDClick(control<TDBEdit>(u"FBTEST_fdate"_s), Qt::LeftButton);
    QCOMPARE(requests.size(), 4);
    QCOMPARE(requests.last().ListCode, -1);
    QCOMPARE(requests.last().Field, u"fdate"_s);

    // Pick-only list: the right button too; a system list has no current text.
    QTest::mouseClick(control<TDBComboBox>(u"FBTEST_fpick_COMBO"_s), Qt::RightButton);
    QCOMPARE(requests.size(), 5);
    QCOMPARE(requests.last().ListCode, -1);
    QCOMPARE(requests.last().Field, u"fpick"_s);
    QVERIFY(requests.last().CurrentText.isEmpty());
}

void TestFormBuilderGui::controlValues_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::controlValues()
{
    build(TestDb::CurrentEngine());
    QWidget* w = FWindow.get();
    // Names are matched without regard to case. The drop-down and the hidden edit report the same
    // stored text. A check box reports its stored value, and an unknown name gives an empty
    // string.
    QCOMPARE(TFormBuilder::GetControlValue(w, u"fbtest_FSEX_combo"_s), u"项目03"_s);
    QCOMPARE(TFormBuilder::GetControlValue(w, u"FBTEST_fsex"_s), u"项目03"_s);
    QCOMPARE(TFormBuilder::GetControlValue(w, u"FBTEST_fmemo"_s), u"memo"_s);
    QCOMPARE(TFormBuilder::GetControlValue(w, u"FBTEST_fflag"_s), u"1"_s);
    QCOMPARE(TFormBuilder::GetControlValue(w, u"FBTEST_nothing"_s), QString());

    QCOMPARE(FSet->State(), TDataSet::dsBrowse);
    // Setting a control's value writes the bound field at once and puts the dataset into edit.
    QVERIFY(TFormBuilder::SetControlValue(w, u"FBTEST_fcount"_s, 7));
    QCOMPARE(FSet->State(), TDataSet::dsEdit);
    QCOMPARE(FSet->AsInteger(u"fcount"_s), 7);
    QCOMPARE(control<TDBEdit>(u"FBTEST_fcount"_s)->text(), u"7"_s);
    // The value must convert to the field's type, so 7x is refused for the integer field.
    QVERIFY(!TFormBuilder::SetControlValue(w, u"FBTEST_fcount"_s, u"7x"_s));  // not a number
    QVERIFY(!TFormBuilder::SetControlValue(w, u"FBTEST_fsex_COMBO"_s, u"a"_s));  // not data-bound
    QVERIFY(!TFormBuilder::SetControlValue(w, u"FBTEST_nothing"_s, u"a"_s));

    // Typed text reaches the dataset through UpdateRecords.
    auto* name = control<TDBEdit>(u"FBTEST_fname"_s);
    name->selectAll();
    // Typed text stays in the control, and the field keeps its old value until UpdateRecords
    // copies every modified control into the dataset.
    typeText(name, u"丁"_s);
    QCOMPARE(FSet->AsString(u"fname"_s), u"甲"_s);
    auto* memo = control<TDBMemo>(u"FBTEST_fmemo"_s);
    memo->selectAll();
    typeText(memo, u"新备注"_s);
    QCOMPARE(FSet->AsString(u"fmemo"_s), u"memo"_s);
    QVERIFY(TFormBuilder::UpdateRecords(w));
    QCOMPARE(FSet->AsString(u"fname"_s), u"丁"_s);
    QCOMPARE(FSet->AsString(u"fmemo"_s), u"新备注"_s);
    QVERIFY(FSet->Post());

    // Escape brings back the field's value before it was written.
    typeText(name, u"戊"_s);
    QVERIFY(name->IsModified());
    // Escape restores the field's written value, so the next UpdateRecords leaves the field
    // unchanged.
    QTest::keyClick(name, Qt::Key_Escape);
    QCOMPARE(name->text(), u"丁"_s);
    QVERIFY(TFormBuilder::UpdateRecords(w));
    QCOMPARE(FSet->AsString(u"fname"_s), u"丁"_s);
    FSet->Cancel();

    // A read-only field cannot be typed into, and the dataset stays as it is.
    FSet->SetReadOnly(u"fname"_s, true);
    // A read-only field's edit ignores typing, so the text and dataset state stay unchanged.
    QTest::keyClicks(name, u"x"_s);
    QCOMPARE(name->text(), u"丁"_s);
    QCOMPARE(FSet->State(), TDataSet::dsBrowse);
}

void TestFormBuilderGui::rebuildReplacesTheControls_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::rebuildReplacesTheControls()
{
    build(TestDb::CurrentEngine());
    // A container of the window inside the panel stays; its generated content goes.
    auto* box = new QFrame(FPanel);
    box->setObjectName(u"keep"_s);
    auto* inner = new QLabel(u"x"_s, box);
    Q_UNUSED(inner);

    // An edited copy of the input order, as the layout designer's preview passes it.
    const QStringList order{u"fcount"_s, u"fname"_s};
    // An explicit order replaces the builder's own for this call only. Two fields make one row,
    // and the bottom is 8 + 21 = 29.
    const int bottom = FBuilder->CreateControls(FPanel, FSet.get(), nullptr, &order);
    QCOMPARE(bottom, 29);
    QCOMPARE(TFormBuilder::FindControl(FWindow.get(), u"FBTEST_fcount"_s)->geometry(), QRect(83, 8, 113, 21));
    QCOMPARE(TFormBuilder::FindControl(FWindow.get(), u"FBTEST_fname"_s)->geometry(), QRect(279, 8, 113, 21));
    // Controls not in the new order are gone from lookups at once, although their deletion is
    // deferred.
    QVERIFY(!TFormBuilder::FindControl(FWindow.get(), u"FBTEST_fsex_COMBO"_s));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the deferred deletions run, only the two new edits are left as TDBEdit children.
    QCOMPARE(FPanel->findChildren<TDBEdit*>().size(), 2);
    QVERIFY(FPanel->findChild<QFrame*>(u"keep"_s));

    // The own input order is used again afterwards.
    QCOMPARE(FBuilder->CreateControls(FPanel, FSet.get()), 269);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(TFormBuilder::FindControl(FWindow.get(), u"FBTEST_fcount"_s)->geometry(), QRect(279, 8, 113, 21));

    // GetFormControl makes nothing for a name that exists or a field without a row.
    QVERIFY(!FBuilder->GetFormControl(FPanel, u"fname"_s, 21, 113, 300, 83));
    QVERIFY(!FBuilder->GetFormControl(FPanel, u"nodict"_s, 21, 113, 300, 83));
}

void TestFormBuilderGui::gridColumns_data()
{
    TestDb::AddEngineRows();
}

void TestFormBuilderGui::gridColumns()
{
    build(TestDb::CurrentEngine());
    TDataSet list(FData->adocMain());
    // The computed column gets an alias quoted by the dialect. Display field fcount*2 must be
    // matched to that alias, not to a table column.
    list.SetSQL(QStringLiteral("select fbtest.*, fcount * 2 as ") + FData->Dialect()->QuoteAlias(u"合计"_s)
                + QStringLiteral(" from fbtest order by id"));
    QVERIFY2(list.Open(), qPrintable(list.LastError()));
    TDataSetModel model(&list);
    QTableView grid;
    grid.setModel(&model);

    // Display fields match columns without regard to case. nothing matches no column and is
    // dropped. The expression matches the computed 合计 column, leaving three columns.
    FBuilder->SetDisplayFields({u"fname"_s, u"FCOUNT"_s, u"nothing"_s, u"fcount*2"_s},
                               {u"名称"_s, u"数量"_s, u"无"_s, u"合计"_s});
    const QList<TGridColumn> columns = FBuilder->SetupGridColumns(&grid);
    QCOMPARE(columns.size(), 3);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.ColumnField(0), u"fname"_s);
    QCOMPARE(model.ColumnField(1), u"FCOUNT"_s);
    QCOMPARE(model.ColumnField(2), u"合计"_s);
    QCOMPARE(columns.at(0).Tag, 0);
    // A plain field gets tag 0 and the computed column 100. The tags also go into the grid's
    // ColumnTags property.
    QCOMPARE(columns.at(2).Tag, 100);
    QCOMPARE(grid.property("ColumnTags").toList(), QVariantList({0, 0, 100}));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), u"名称"_s);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), u"合计"_s);
    for (int c = 0; c < 3; ++c) {
        // Column widths are kept between 30 and 100 pixels.
        QVERIFY(grid.columnWidth(c) >= 30);
        QVERIFY(grid.columnWidth(c) <= 100);
    }

    // No display order: every field under its caption; fields without one are hidden.
    FBuilder->SetDisplayFields({}, {});
    FBuilder->SetupGridColumns(&grid);
    QCOMPARE(model.columnCount(), list.FieldCount());
    const int idColumn = model.FieldColumn(u"id"_s);
    const int nameColumn = model.FieldColumn(u"fname"_s);
    QVERIFY(grid.isColumnHidden(idColumn));
    QVERIFY(!grid.isColumnHidden(nameColumn));
    QCOMPARE(model.headerData(nameColumn, Qt::Horizontal).toString(), u"名称"_s);
}

QTEST_MAIN(TestFormBuilderGui)
#include "tst_formbuilder_gui.moc"
