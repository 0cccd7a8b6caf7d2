/*
 * Drives the main customer window through Qt Test against a freshly installed demo database, once
 * per database engine for each slot that has a _data slot. The namespace helpers open a session
 * with a fixed number of demo customers, cut the timing part off the status text, read the sort
 * marker from a rendered image of the header, and act on modal dialogs from a polling timer. The
 * class's static helpers open the window, click column titles as a user would, and find the region
 * with the most customers. Each slot builds its own session and window, and init deletes the
 * workstation ini file first, so saved settings reach only later windows of the same slot. Inside
 * a Messages::TTestScope the slots queue answers and inputs with SetNextAnswer and SetNextInput,
 * then compare the texts recorded in Messages::Shown().
 */
#include "TestDb.h"
#include "TestSession.h"
#include "admin/DemoGenerator.h"
#include "controls/ADODBTreeView.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "controls/OutLookBar.h"
#include "core/ConnectionInfo.h"
#include "core/DataSet.h"
#include "core/DatabaseBusy.h"
#include "core/DataSetModel.h"
#include "core/IniFile.h"
#include "core/Login.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "dictionary/Form_QuickInput.h"
#include "mainwindow/Form_Main.h"
#include "mainwindow/InfoRepeatDialog.h"
#include "mainwindow/RecordOperations.h"
#include "mainwindow/RecordOperationsPresenter.h"
#include "mainwindow/TerminalInfoWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

// Number of demo customers each session installs. Whole-company counts, selections and footers are
// compared with it, and deletions are checked as kCustomers minus the rows removed.
constexpr int kCustomers = 50;

// An installed database with demo customers, the start-up work done and the manager
// logged in as the login dialog does it.
struct TSession : TestDb::TSession {
    // Hands kCustomers to the base Open, so every slot starts from the same 50 customers on the
    // engine named by the current data row. On failure it returns false and leaves the reason in
    // Error, which the slots print through QVERIFY2.
    bool Open(const QString& engine) { return TestDb::TSession::Open(engine, kCustomers); }
};

// Returns the status text up to its elapsed-time part, so comparisons do not depend on how long a
// query took. When that part is absent, the text comes back whole.
QString statusHead(const QString& status)
{
    // The search string includes the two leading spaces, so the cut also drops the gap in front of
    // the bracket and the head ends at the last count bracket.
    const qsizetype cut = status.indexOf(QStringLiteral("  [耗时"));
    return cut < 0 ? status : status.left(cut);
}

// Where the sort marker of a header section points: 1 up, -1 down, 0 none drawn. The
// marker is the first dark rows at the section's right: a triangle is widest at its base.
int markerDirection(QHeaderView* header, int column)
{
    // Renders the header as it is drawn now, so the marker is checked by its pixels and not only
    // by the sort-indicator property.
    const QImage image = header->grab().toImage();
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    // The scanned strip is the right end of the section: a third of its width, but at most 24
    // pixels. A 90-pixel section gives 24 pixels; a 60-pixel one gives 20.
    const int left = right - std::min(24, header->sectionSize(column) / 3);
    QList<int> band;
    // Collects, from the top, the number of dark pixels in each row of the strip. The first row
    // without dark pixels after some that had them ends the scan.
    for (int y = 0; y < image.height(); ++y) {
        int n = 0;
        // The x range is clipped to the image, so a section partly outside the viewport is not
        // read beyond the image. Lightness below 120 counts as dark.
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
            if (image.pixelColor(x, y).lightness() < 120)
                ++n;
        if (n > 0)
            band << n;
        else if (!band.isEmpty())
            break;
    }
    // Only the first six rows are kept, because text drawn right under the marker would otherwise
    // join the band and change where the widest row falls.
    band = band.mid(0, 6);  // the marker's rows (the title may follow without a gap)
    // Fewer than two rows cannot show a widening or narrowing shape, so the result is treated as
    // no marker.
    if (band.size() < 2)
        return 0;
    // The index of the widest row. On a tie, max_element takes the first widest row.
    const auto widest = std::max_element(band.cbegin(), band.cend()) - band.cbegin();
    // A widest row in the lower half puts the base at the bottom and the point at the top. Counts
    // 1,3,5,7 give index 3, and 2*3=6 >= 4, so the result is 1 (up). Counts 7,5,3,1 give index 0,
    // and 0 >= 4 fails, so the result is -1 (down).
    return 2 * widest >= band.size() ? 1 : -1;
}

// Runs `work` on the next modal dialog once it is shown (the test's exec() waits for it).
template <class Dialog>
void onNextDialog(const std::function<void(Dialog*)>& work)
{
    // The timer has no parent and lives until a matching dialog appears. deleteLater then removes
    // it once control returns to the event loop.
    auto* timer = new QTimer;
    // The timer polls every 20 ms because the dialog's exec() blocks the test's call. The timeouts
    // are therefore handled inside the dialog's own event loop.
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, work] {
        // Only a modal widget of the requested type counts. Any other modal widget is passed over
        // and polling goes on.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // The timer is stopped before work runs, so it cannot fire again while work clicks
            // buttons or spins event loops. This keeps work to a single call.
            timer->stop();
            timer->deleteLater();
            work(dialog);
        }
    });
    timer->start();
}

// Texts of the messages recorded so far, in the order shown, ready to compare with QStringList
// literals.
QStringList shownTexts()
{
    QStringList texts;
    for (const Messages::TMessage& m : Messages::Shown())
        texts << m.Text;
    return texts;
}

}  // namespace

// Each private slot is a Qt Test case. initTestCase runs once, init runs before every case, and
// each slot with a matching _data slot runs once per engine row added by TestDb::AddEngineRows.
class TestMainWindow : public QObject {
    Q_OBJECT

    static std::unique_ptr<TForm_Main> openWindow(TSession& s)
    {
        // The window works through the session's data module, so the session must outlive it.
        // Every slot declares the session before the window, so the window is destroyed first.
        auto window = std::make_unique<TForm_Main>(&s.Data);
        window->show();
        // A window that is not exposed in time only produces a warning. The slot goes on with the
        // window as it is.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("main window not exposed");
        return window;
    }

    // A click on a column title as the user makes it (frozen columns have their own header).
    static void clickTitle(TListGrid* grid, int column)
    {
        // Scrolling first brings the column's section into the viewport, so
        // sectionViewportPosition gives a point that can be clicked.
        grid->scrollTo(grid->model()->index(0, column));
        // Columns whose visual index is below FrozenColumns are drawn by the frozen view's own
        // header, so their titles are clicked there. All other titles go to the main header.
        QHeaderView* header = grid->horizontalHeader()->visualIndex(column) < grid->FrozenColumns()
            ? grid->FrozenView()->horizontalHeader()
            : grid->horizontalHeader();
        // Aims at the middle of the section, halfway down the header, in the header viewport's
        // coordinates, which is where mouseClick sends the event.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // The region with the most customers of its own.
    static QString busiestRegion(TSession& s, int* count)
    {
        TDataSet ds(s.Data.adocMain());
        // Groups undeleted customers by region. Ordering by count descending and then by region
        // keeps ties picking the same region on every engine. The first row read is that region,
        // and its count is returned through the pointer.
        s.Data.Open(QStringLiteral("select cm_areaname, count(*) as n from cm where fdelete=0 group by cm_areaname "
                                   "order by 2 desc, 1"),
                    &ds);
        *count = ds.AsInteger(QStringLiteral("n"));
        // The value is passed to SelectCode and compared with NodeCode and dept_code, so
        // cm_areaname holds region codes here.
        return ds.AsString(QStringLiteral("cm_areaname"));
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }
    // Deleting the ini file before each case makes every slot start from default workstation
    // settings, such as the sub-region check box, the last region and the window size.
    void init() { QFile::remove(Paths::IniFile()); }

    // The title and the status bar name the database; a wait for another user's
    // recount is shown in the status bar while it lasts.
    void showsItsDatabase_data() { TestDb::AddEngineRows(); }
    void showsItsDatabase()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        const QString label = ConnectionInfo::Label(s.Data.Params());
        // The title ends in " - " plus the same label the database panel shows after its caption.
        // The panel's tooltip holds the longer name built from the same parameters.
        QVERIFY2(w->windowTitle().endsWith(QStringLiteral(" - ") + label), qPrintable(w->windowTitle()));
        auto* panel = w->findChild<QLabel*>(QStringLiteral("StatusPanel_Database"));
        QVERIFY(panel);
        QCOMPARE(panel->text(), QStringLiteral("数据库：") + label);
        QCOMPARE(panel->toolTip(), ConnectionInfo::FullName(s.Data.Params()));
        // Passing a text to NoticeWait puts that text in the status bar and sets the wait cursor
        // as an override. An empty string removes both, as the last two checks confirm.
        DatabaseBusy::NoticeWait(DatabaseBusy::WaitingText);
        QCOMPARE(w->statusBar()->currentMessage(), DatabaseBusy::WaitingText);
        // When no override cursor is set, the expression yields the arrow cursor. The comparison
        // then fails instead of dereferencing null.
        QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor, Qt::WaitCursor);
        DatabaseBusy::NoticeWait(QString());
        QVERIFY(w->statusBar()->currentMessage().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The window as it opens: the first view, its captions, the outlook bar and the status bar.
    void opening_data() { TestDb::AddEngineRows(); }
    void opening()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        // The window opens on view 0, whose menu carries the customer-data caption. Other views
        // are reached through ChooseView.
        QCOMPARE(w->ViewNumber(), 0);
        QCOMPARE(w->ViewMenu()->title(), QStringLiteral("客户资料(&I)"));
        QVERIFY(w->Action(QStringLiteral("Action_Refresh")));
        QCOMPARE(w->Action(QStringLiteral("Action_Refresh"))->toolTip(), QStringLiteral("刷新当前区域客户信息（快捷键：Alt+R）"));
        QVERIFY(w->Action(QStringLiteral("Action_SMS")));  // the SMS window, on the tool bar
        QCOMPARE(w->Action(QStringLiteral("Action_SMS"))->text(), QStringLiteral("短信"));
        QCOMPARE(w->Action(QStringLiteral("Action_UnselectAll"))->text(), QStringLiteral("全清"));
        QCOMPARE(w->Action(QStringLiteral("Action_Invite"))->text(), QStringLiteral("发送邀请"));
        QVERIFY(w->ListPopup()->actions().contains(w->Action(QStringLiteral("Action_Invite"))));
        // The status panels have fixed widths: 370 for the record panel and 80 for the login name,
        // which reads manager for the session's user.
        QCOMPARE(w->StatusPanel(0)->width(), 370);
        QCOMPARE(w->StatusPanel(1)->width(), 80);
        QCOMPARE(w->StatusPanel(1)->text(), QStringLiteral("manager"));
        auto* bar = w->findChild<TOutLookBar*>(QStringLiteral("OutLookBar"));
        QVERIFY(bar);
        // Two outlook-bar sections are expected: the region menu, which is active on opening, and
        // the quick query section.
        QCOMPARE(bar->SectionCount(), 2);
        QCOMPARE(bar->Section(0)->Caption(), QStringLiteral("地区菜单"));
        QCOMPARE(bar->Section(1)->Caption(), QStringLiteral("快捷查询"));
        QVERIFY(!bar->Section(1)->isHidden());  // its buttons come when it is opened
        QCOMPARE(bar->ActiveSectionIndex(), 0);
        auto* sub = w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"));
        QVERIFY(sub->isEnabled());  // the manager holds SYS.OTHER.DOWN
        QVERIFY(sub->isChecked());  // on by default for such users
        QCOMPARE(sub->toolTip(), QStringLiteral("选中此项，将显示当前地区以及下级地区数据；反之，只显示当前地区数据。"));
        QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("CheckBox_SearchAll"))->isChecked());
        QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("CheckBox_Exact"))->isChecked());
        QVERIFY(!w->findChild<QCheckBox*>(QStringLiteral("CheckBox_Fuzzy"))->isChecked());
        QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("Button_Find"))->toolTip(), QStringLiteral("快速查询"));
        QVERIFY(w->findChild<QComboBox*>(QStringLiteral("ComboBox_Type"))->count() > 1);
        // The top region is selected with its sub-regions: the first screen shows every customer.
        QCOMPARE(w->RegionTree()->NodeCode(), QStringLiteral("0.001"));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("Label_Description"))->text(),
                 QStringLiteral("星岚总部(含下级) 的客户资料"));
        // The status shows 50 rows, the first one current and none selected. statusHead cuts the
        // elapsed-time part, which the next line checks on its own.
        QCOMPARE(statusHead(w->StatusPanel(0)->text()),
                 QStringLiteral(" [共 %1 条] [当前第 1 条] [选中 0 条]").arg(kCustomers));
        QVERIFY(w->StatusPanel(0)->text().contains(QStringLiteral("毫秒]")));
        // The view menu of an administrator with every right.
        QStringList views;
        // Separators are skipped so only view names are collected. The recycle bin must be among
        // them, and terminal information and the system log must be the last two.
        for (QAction* a : w->ViewMenu()->actions())
            if (!a->isSeparator())
                views << a->text();
        QVERIFY(views.contains(QStringLiteral("回收站")));
        QCOMPARE(views.mid(views.size() - 2), (QStringList{QStringLiteral("终端信息"), QStringLiteral("系统日志")}));
    }

    // A list read in pages shows its first rows at once; the footer sums, the count
    // and a select-all still cover every row.
    void pagedList_data() { TestDb::AddEngineRows(); }
    void pagedList()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // RowCount 0 leaves the list uncapped, since all 50 rows arrive in the end. Only the fetch
        // size limits the first read.
        s.Data.Settings.RowCount = 0;
        auto w = openWindow(s);
        // The fetch size is set after the window opened, so the first screen was read without it.
        // The refresh below reads again in pages of seven.
        w->List()->SetFetchSize(7);
        // The first screen already shows the whole company (the check box is on by
        // default): read it again in pages of seven.
        QVERIFY(w->RegionTree()->SelectCode(QStringLiteral("0.001")));
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        w->Action(QStringLiteral("Action_Refresh"))->trigger();
        // Only the first page is in memory: 7 of 50 rows. AtEnd stays false while rows remain
        // unread.
        QCOMPARE(w->List()->RecordCount(), 7);
        QVERIFY(!w->List()->AtEnd());
        // select-all reads the rest first
        w->Action(QStringLiteral("Action_SelectAll"))->trigger();
        // Select-all has to read the other 43 rows before it selects, so all 50 are present and
        // all 50 are selected.
        QCOMPARE(w->List()->RecordCount(), kCustomers);
        QCOMPARE(w->ListGrid()->selectionModel()->selectedRows().size(), kCustomers);
        // The status text updates later than the selection, so the comparison is retried until it
        // matches or the wait times out.
        QTRY_COMPARE(statusHead(w->StatusPanel(0)->text()),
                     QStringLiteral(" [共 %1 条] [当前第 1 条] [选中 %1 条]").arg(kCustomers));

        // the footer sums every row, read after the first ones are shown
        w->Action(QStringLiteral("Action_Refresh"))->trigger();
        // A refresh starts again from a first page of seven rows, even though the previous read
        // had reached the end.
        QCOMPARE(w->List()->RecordCount(), 7);
        auto* model = qobject_cast<TDataSetModel*>(w->ListGrid()->model());
        const int sumColumn = model->FieldColumn(QStringLiteral("cm_sum"));
        QVERIFY(sumColumn >= 0);
        // The remaining rows arrive without any further call from the test. QTRY_VERIFY waits for
        // the end, after which the footer sum covers all 50 rows and must equal the database sum
        // formatted by SumText.
        QTRY_VERIFY(w->List()->AtEnd());
        QCOMPARE(w->List()->RecordCount(), kCustomers);
        QCOMPARE(w->ListGrid()->Footer()->CellText(sumColumn),
                 TMainPresenter::SumText(s.Scalar("select sum(cm_sum) from cm where fdelete=0").toDouble()));
    }

    // A click on a region lists its customers; with sub-regions the whole subtree.
    void regionClick_data() { TestDb::AddEngineRows(); }
    void regionClick()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        int count = 0;
        // The busiest region guarantees a non-empty list for the checks below.
        const QString region = busiestRegion(s, &count);
        QVERIFY(count > 0);
        QVERIFY(w->RegionTree()->SelectCode(region));
        // The list must hold exactly the count busiestRegion found for that region, and every
        // row's cm_areaname must equal it.
        QCOMPARE(w->List()->RecordCount(), count);
        QCOMPARE(statusHead(w->StatusPanel(0)->text()),
                 QStringLiteral(" [共 %1 条] [当前第 1 条] [选中 0 条]").arg(count));
        // The full text, not just its head, must end with the milliseconds bracket, so the
        // elapsed-time part is always present after a region click.
        QVERIFY(w->StatusPanel(0)->text().endsWith(QStringLiteral("毫秒]")));
        for (int row = 0; row < w->List()->RecordCount(); ++row)
            QCOMPARE(w->List()->Value(row, w->List()->FieldIndex("cm_areaname")).toString(), region);
        // The grid shows the dictionary's list columns, two of them frozen.
        auto* model = qobject_cast<TDataSetModel*>(w->ListGrid()->model());
        // Column 0 is the customer id and column 1 carries the name caption. The first two columns
        // are frozen and drawn by their own view, and the footer's first cell holds the subtotal
        // caption.
        QCOMPARE(model->ColumnField(0).toLower(), QStringLiteral("cm_id"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("姓名"));
        QCOMPARE(w->ListGrid()->FrozenColumns(), 2);
        QVERIFY(w->ListGrid()->isVisible());
        QVERIFY(w->ListGrid()->FrozenView()->isVisible());
        QVERIFY(w->ListGrid()->Footer()->isVisible());
        const int sumColumn = model->FieldColumn(QStringLiteral("cm_sum"));
        QVERIFY(sumColumn >= 0);
        QVERIFY(!w->ListGrid()->Footer()->CellText(sumColumn).isEmpty());
        QCOMPARE(w->ListGrid()->Footer()->CellText(0), QStringLiteral("小计"));

        // The whole company with sub-regions: every live customer.
        QVERIFY(w->RegionTree()->SelectCode(QStringLiteral("0.001")));
        // Sub-regions on for the top region: all 50 live customers are listed, and the label names
        // the top region with sub-regions.
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        QCOMPARE(w->List()->RecordCount(), kCustomers);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("Label_Description"))->text(),
                 QStringLiteral("星岚总部(含下级) 的客户资料"));

        // The scroll bar mirrors the record and moves it.
        auto* scroll = w->findChild<QScrollBar*>(QStringLiteral("ScrollBar_List"));
        // The scroll bar has one position per record: 0 to 49 for 50 rows. Value 9 makes record 9
        // current, which the status shows as the 10th because it counts from 1.
        QCOMPARE(scroll->maximum(), kCustomers - 1);
        scroll->setValue(9);
        QCOMPARE(w->List()->RecNo(), 9);
        QVERIFY(statusHead(w->StatusPanel(0)->text()).contains(QStringLiteral("[当前第 10 条]")));
    }

    // A capped list is sorted by the database; a complete one in memory.
    void sorting_data() { TestDb::AddEngineRows(); }
    void sorting()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // A cap of 10 rows, below the 50 customers, leaves the list incomplete, so any sort has to
        // go to the database.
        s.Data.Settings.RowCount = 10;
        auto w = openWindow(s);
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        // The rows show at once; the count follows from its thread.
        QTRY_COMPARE(statusHead(w->StatusPanel(0)->text()),
                     QStringLiteral(" [共 %1 条] [显示 10 条] [当前第 1 条] [选中 0 条]").arg(kCustomers));
        auto* model = qobject_cast<TDataSetModel*>(w->ListGrid()->model());
        const int idColumn = model->FieldColumn(QStringLiteral("cm_id"));
        QHeaderView* header = w->ListGrid()->horizontalHeader();
        // The first click sorts ascending. The query gains ORDER BY without DESC, and the ten rows
        // read again start at the smallest cm_id of the whole table.
        clickTitle(w->ListGrid(), idColumn);
        QVERIFY(w->List()->SQL().contains(QStringLiteral("ORDER BY")));
        QVERIFY(!w->List()->SQL().contains(QStringLiteral(" DESC")));
        QCOMPARE(w->List()->RecordCount(), 10);
        const QString firstAscending = w->List()->AsString(QStringLiteral("cm_id"));
        QCOMPARE(firstAscending, s.Scalar("select min(cm_id) from cm").toString());
        // A second click on the same title turns both the SQL and the header marker to descending.
        // The top row is then the largest cm_id.
        clickTitle(w->ListGrid(), idColumn);
        QVERIFY(w->List()->SQL().contains(QStringLiteral(" DESC")));
        QCOMPARE(w->List()->AsString(QStringLiteral("cm_id")), s.Scalar("select max(cm_id) from cm").toString());
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // A view change drops the order (only the key that keeps rows in place stays); a
        // complete list sorts in memory.
        const auto keyOrderOnly = [&w] { return w->List()->SQL().contains(QStringLiteral("ORDER BY cm.id LIMIT")); };
        // A cap of 1000 exceeds the 50 customers, so the list read after the view change is
        // complete.
        s.Data.Settings.RowCount = 1000;
        QVERIFY(w->ChooseView(0));
        QVERIFY2(keyOrderOnly(), qPrintable(w->List()->SQL()));
        QCOMPARE(w->List()->RecordCount(), kCustomers);
        // On a complete list the click sorts in memory. The SQL keeps only the key order, while
        // SortField names cm_id.
        clickTitle(w->ListGrid(), idColumn);
        QVERIFY2(keyOrderOnly(), qPrintable(w->List()->SQL()));
        QCOMPARE(w->List()->SortField().toLower(), QStringLiteral("cm_id"));
        // First makes the top row current, so AsString reads the smallest id after the in-memory
        // sort.
        w->List()->First();
        QCOMPARE(w->List()->AsString(QStringLiteral("cm_id")), s.Scalar("select min(cm_id) from cm").toString());
        clickTitle(w->ListGrid(), idColumn);
        QCOMPARE(w->List()->SortOrder(), Qt::DescendingOrder);
        w->List()->First();
        QCOMPARE(w->List()->AsString(QStringLiteral("cm_id")), s.Scalar("select max(cm_id) from cm").toString());
        // A title of a column that scrolls.
        const int sumColumn = model->FieldColumn(QStringLiteral("cm_score"));
        // This is a column outside the frozen part. Clicking a title different from the last
        // sorted one starts at ascending, even after the descending cm_id sort.
        clickTitle(w->ListGrid(), sumColumn);
        QCOMPARE(w->List()->SortField().toLower(), QStringLiteral("cm_score"));
        QCOMPARE(w->List()->SortOrder(), Qt::AscendingOrder);
    }

    // Quick find by name and by card; hostile input finds nothing without an error.
    void quickFind_data() { TestDb::AddEngineRows(); }
    void quickFind()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        // From here to the end of the slot, messages are recorded for shownTexts.
        const Messages::TTestScope scope;
        // The first customer by cm_id, and the first one with a non-empty card, give values known
        // to exist for the two finds.
        const QString name = s.Scalar("select cm_name from cm order by cm_id").toString();
        const QString card = s.Scalar("select cm_cardno from cm where cm_cardno <> '' order by cm_id").toString();
        QVERIFY(!name.isEmpty());
        QVERIFY(!card.isEmpty());
        auto* nameEdit = w->findChild<QLineEdit*>(QStringLiteral("Edit_Name"));
        auto* cardEdit = w->findChild<QLineEdit*>(QStringLiteral("Edit_CardNo"));

        nameEdit->setText(name);
        // Return in the name box starts the find. Several customers may share a name, so the check
        // asks for at least one row and locates the name, rather than expecting an exact count.
        QTest::keyClick(nameEdit, Qt::Key_Return);
        QVERIFY(w->List()->RecordCount() >= 1);
        QVERIFY(w->List()->Locate(QStringLiteral("cm_name"), name));
        QVERIFY(statusHead(w->StatusPanel(0)->text()).startsWith(
            QStringLiteral(" [共 %1 条]").arg(w->List()->RecordCount())));

        nameEdit->clear();
        cardEdit->setText(card);
        // With the name box cleared, only the card is the condition, and it must match exactly one
        // customer.
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Button_Find")), Qt::LeftButton);
        QCOMPARE(w->List()->RecordCount(), 1);
        QCOMPARE(w->List()->AsString(QStringLiteral("cm_cardno")), card);

        cardEdit->clear();
        // Quote tricks and SQL wildcards must be taken as literal text. Each time the list stays
        // active with no rows.
        for (const QString& hostile : {QStringLiteral("x' or '1'='1"), QStringLiteral("'; delete from cm; --"),
                                       QStringLiteral("%"), QStringLiteral("_")}) {
            nameEdit->setText(hostile);
            QTest::keyClick(nameEdit, Qt::Key_Return);
            QVERIFY(w->List()->Active());
            QCOMPARE(w->List()->RecordCount(), 0);
        }
        // Even with fuzzy matching on, a bare percent sign matches no name. No message is
        // recorded, and all 50 customers are still in cm, so nothing was deleted.
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_Fuzzy"))->setChecked(true);
        nameEdit->setText(QStringLiteral("%"));
        QTest::keyClick(nameEdit, Qt::Key_Return);
        QCOMPARE(w->List()->RecordCount(), 0);
        QVERIFY(shownTexts().isEmpty());
        QCOMPARE(s.Scalar("select count(*) from cm").toInt(), kCustomers);

        // An empty bar asks for a condition and leaves the list as it was.
        nameEdit->clear();
        // With both boxes empty, the only message recorded in the whole slot asks for a condition.
        QTest::keyClick(nameEdit, Qt::Key_Return);
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("请填写查询条件。")});
    }

    // The recycle bin, the system log and the terminal information show their rows.
    void otherViews_data() { TestDb::AddEngineRows(); }
    void otherViews()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // The three customers with the lowest cm_id are marked deleted. The main list then holds
        // 47 rows and the recycle bin 3.
        QVERIFY(s.Exec("update cm set fdelete=1 where cm_id in (select cm_id from cm order by cm_id limit 3)"));
        // One export entry is added to the log besides the login's, so the log view has at least
        // two rows.
        s.Data.AddLog(QStringLiteral("导出客户"), TOpMode::opExport);
        auto w = openWindow(s);
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        QCOMPARE(w->List()->RecordCount(), kCustomers - 3);

        QVERIFY(w->ChooseView(MainView::RecycleBin));
        QCOMPARE(w->ViewMenu()->title(), QStringLiteral("回收站(&I)"));
        QCOMPARE(w->List()->RecordCount(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(w->List()->Value(row, w->List()->FieldIndex("fdelete")).toInt(), 1);
        QCOMPARE(statusHead(w->StatusPanel(0)->text()), QStringLiteral(" [共 3 条] [当前第 1 条] [选中 0 条]"));

        const int logRows = s.Scalar("select count(*) from syslog").toInt();
        QVERIFY(logRows >= 2);  // the login and the export
        QVERIFY(w->ChooseView(MainView::SystemLog));
        // The log view has its own grid, which is why CurrentGrid is checked rather than ListGrid.
        QCOMPARE(w->CurrentGrid()->objectName(), QStringLiteral("DBGrid_Log"));
        QCOMPARE(w->CurrentGrid()->model()->rowCount(), logRows);
        QCOMPARE(w->StatusPanel(0)->text(), QStringLiteral("共 %1 条日志记录").arg(logRows));
        // The log must be read-only, either through the view's edit triggers or through the
        // model's flags on the first cell.
        QVERIFY(w->CurrentGrid()->editTriggers() == QAbstractItemView::NoEditTriggers
                || !(w->CurrentGrid()->model()->flags(w->CurrentGrid()->model()->index(0, 0)) & Qt::ItemIsEditable));
        bool captioned = false;
        // Looks for the operation-content caption in any column position.
        for (int c = 0; c < w->CurrentGrid()->model()->columnCount(); ++c)
            captioned = captioned || w->CurrentGrid()->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("操作内容");
        QVERIFY(captioned);

        QVERIFY(w->ChooseView(MainView::Terminal));
        QCOMPARE(w->CurrentGrid()->objectName(), QStringLiteral("DBGrid_Users"));
        QCOMPARE(w->CurrentGrid()->model()->rowCount(), 1);  // the manager of 0.001
        // The terminal page shows the department name field but has no widget for the employee
        // password.
        QVERIFY(w->findChild<QWidget*>(QStringLiteral("DEPT_INFO_dept_name"), Qt::FindChildrenRecursively));
        QVERIFY(!w->findChild<QWidget*>(QStringLiteral("EMP_INFO_emp_pwd")));

        // The administrator clears the failed logins of the selected user.
        auto* unlock = w->findChild<QPushButton*>(QStringLiteral("Button_UnlockLogin"));
        QVERIFY(unlock);
        QVERIFY(!unlock->isHidden());
        QVERIFY(unlock->isEnabled());
        // Six failed logins are recorded for manager, so the unlock message must report the count
        // 6 before the row is deleted.
        QVERIFY2(s.Exec("insert into t_loginfail (login_name, fail_count, last_fail) "
                        "values ('manager', 6, '2026-03-01 09:00:00')"),
                 qPrintable(s.Error));
        {
            // A fresh inner scope, so shownTexts holds only the unlock message.
            const Messages::TTestScope messages;
            unlock->click();
            QCOMPARE(shownTexts(), QStringList{QStringLiteral("已清除 manager 的登录失败次数（连续失败 6 次）。")});
        }
        QCOMPARE(s.Scalar("select count(*) from t_loginfail").toInt(), 0);
    }

    // "关联数据" without a selection says so and leaves the list; with one it lists the
    // detail rows of the chosen customers.
    void linkedData_data() { TestDb::AddEngineRows(); }
    void linkedData()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        const Messages::TTestScope scope;
        const QString sqlBefore = w->List()->SQL();
        // Linked_1 is the first linked-data action. It leads to view 1, the family-members view,
        // as the later checks show.
        QAction* linked = w->findChild<QAction*>(QStringLiteral("Linked_1"));
        QVERIFY(linked);
        linked->trigger();
        // Without a selection the action only reports it. The view stays 0 and the list SQL is
        // unchanged.
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("没有选择的记录。")});
        QCOMPARE(w->ViewNumber(), 0);
        QCOMPARE(w->List()->SQL(), sqlBefore);

        // A customer with family members.
        const QString withFamily = s.Scalar("select fcm_id from t_familymember order by fcm_id").toString();
        const int members = s.Scalar("select count(*) from t_familymember where fcm_id='" + withFamily + "'").toInt();
        // LocateRow also selects the row, since the selection count is 1 right after it.
        QVERIFY(w->LocateRow(QStringLiteral("cm_id"), withFamily));
        QCOMPARE(w->GetSelectCount(w->ListGrid()), 1);
        linked->trigger();
        QCOMPARE(w->ViewNumber(), 1);
        QCOMPARE(w->ViewMenu()->title(), QStringLiteral("家庭成员(&I)"));
        QCOMPARE(w->List()->RecordCount(), members);
    }

    // Clears the selection first so only the given rows end up selected. Each row is selected
    // whole through its column-0 index with the Rows flag.
    static void selectRows(TForm_Main* w, const QList<int>& rows)
    {
        w->ListGrid()->clearSelection();
        for (int row : rows)
            w->ListGrid()->selectionModel()->select(w->ListGrid()->model()->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Quotes and joins ids for an SQL IN list: the ids 7 and 9 give '7','9'.
    static QString idList(const QStringList& ids) { return QLatin1Char('\'') + ids.join(QStringLiteral("','")) + QLatin1Char('\''); }

    // "删除(&D)" puts two customers into the recycle bin with a reason, "还原" brings them back.
    void deleteAndRestore_data() { TestDb::AddEngineRows(); }
    void deleteAndRestore()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        QCOMPARE(w->List()->RecordCount(), kCustomers);
        // On the main view only delete is enabled. Restore becomes enabled in the recycle bin.
        QVERIFY(w->Action(QStringLiteral("Action_Delete"))->isEnabled());
        QVERIFY(!w->Action(QStringLiteral("Action_Restore"))->isEnabled());
        QCOMPARE(w->Action(QStringLiteral("Action_Delete"))->text(), QStringLiteral("删除(&D)"));
        const Messages::TTestScope scope;

        // Nothing selected: nothing happens.
        w->ListGrid()->clearSelection();
        w->Action(QStringLiteral("Action_Delete"))->trigger();
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("没有选择的记录。")});

        selectRows(w.get(), {1, 3});
        // The ids are read from list rows 1 and 3 before the delete, because those rows leave the
        // list afterwards.
        const QStringList ids{w->List()->Value(1, w->List()->FieldIndex(QStringLiteral("id"))).toString(),
                              w->List()->Value(3, w->List()->FieldIndex(QStringLiteral("id"))).toString()};
        // Answered No: the rows stay.
        Messages::SetNextAnswer(Messages::TAnswer::No);
        w->Action(QStringLiteral("Action_Delete"))->trigger();
        QCOMPARE(s.Scalar("select count(*) from cm where fdelete=1").toInt(), 0);

        // Earlier messages are cleared, so first() below is this delete's confirmation question.
        Messages::ClearShown();
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        // The next input box receives the reason, which must then appear in a system log entry.
        Messages::SetNextInput(QStringLiteral("数据过期"));
        w->Action(QStringLiteral("Action_Delete"))->trigger();
        // The confirmation names the number of selected rows, 2, and exactly those two ids are now
        // marked deleted.
        QVERIFY(shownTexts().first().contains(QStringLiteral("选择的 [2] 条")));
        QCOMPARE(s.Scalar("select count(*) from cm where fdelete=1 and id in (" + idList(ids) + ")").toInt(), 2);
        QCOMPARE(s.Scalar("select count(*) from cm where fdelete=1").toInt(), 2);
        // 48 rows remain listed, and the first deleted id can no longer be found in the list.
        QCOMPARE(w->List()->RecordCount(), kCustomers - 2);
        QVERIFY(!w->List()->Locate(QStringLiteral("id"), ids.first()));
        QVERIFY(s.Scalar("select count(*) from syslog where foperation like '%数据过期%'").toInt() >= 1);

        // The recycle bin lists them; "还原" brings them back.
        QVERIFY(w->ChooseView(MainView::RecycleBin));
        QCOMPARE(w->List()->RecordCount(), 2);
        QVERIFY(w->Action(QStringLiteral("Action_Restore"))->isEnabled());
        // Both rows in the bin are selected before the restore. Afterwards nothing is marked
        // deleted, the bin list is empty, and the main view lists all 50 again.
        w->Action(QStringLiteral("Action_SelectAll"))->trigger();
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        w->Action(QStringLiteral("Action_Restore"))->trigger();
        QCOMPARE(s.Scalar("select count(*) from cm where fdelete=1").toInt(), 0);
        QCOMPARE(w->List()->RecordCount(), 0);
        QVERIFY(w->ChooseView(0));
        QCOMPARE(w->List()->RecordCount(), kCustomers);
        // Back on the main view, restore is disabled again.
        QVERIFY(!w->Action(QStringLiteral("Action_Restore"))->isEnabled());

        // In the recycle bin "删除(&D)" removes the customer for good ("清除").
        selectRows(w.get(), {0});
        const QString gone = w->List()->Value(0, w->List()->FieldIndex(QStringLiteral("id"))).toString();
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        Messages::SetNextInput(QStringLiteral("数据重复"));
        w->Action(QStringLiteral("Action_Delete"))->trigger();
        QVERIFY(w->ChooseView(MainView::RecycleBin));
        QCOMPARE(w->List()->RecordCount(), 1);
        w->Action(QStringLiteral("Action_SelectAll"))->trigger();
        // Messages are cleared so first() is the bin's confirmation, which names the purge instead
        // of the move.
        Messages::ClearShown();
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        Messages::SetNextInput(QStringLiteral("数据重复"));
        w->Action(QStringLiteral("Action_Delete"))->trigger();
        QVERIFY(shownTexts().first().startsWith(QStringLiteral("确定要 [清除]")));
        // A count of 0 for that id shows the row is gone from cm, not just marked.
        QCOMPARE(s.Scalar("select count(*) from cm where id=" + gone).toInt(), 0);
        QCOMPARE(w->List()->RecordCount(), 0);
    }

    // "调整(&T)" moves two customers to another region, "撤销调整" puts them back.
    void changeAndUndo_data() { TestDb::AddEngineRows(); }
    void changeAndUndo()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        QVERIFY(w->Action(QStringLiteral("Action_Change"))->isEnabled());
        QVERIFY(!w->Action(QStringLiteral("Action_UnChange"))->isEnabled());
        const Messages::TTestScope scope;
        selectRows(w.get(), {0, 2});
        const int idField = w->List()->FieldIndex(QStringLiteral("id"));
        const QStringList ids{w->List()->Value(0, idField).toString(), w->List()->Value(2, idField).toString()};
        // The two customers' regions, joined as min/max with SQL string concatenation, for
        // comparison after the undo.
        const QString before = s.Scalar("select min(cm_areaname) || '/' || max(cm_areaname) from cm where id in ("
                                        + idList(ids) + ")")
                                   .toString();
        // The largest region code other than the top one serves as the destination.
        const QString dest = s.Scalar("select max(dept_code) from dept_info where dept_code<>'0.001'").toString();
        QVERIFY(!dest.isEmpty());
        QList<qint64> handed;
        // OnTransfer takes the place of asking the user for a destination. It records the ids
        // handed over and moves them to dest through the presenter, reporting success when at
        // least one customer moved.
        w->OnTransfer = [&](TRecordOperations& ops, const QList<qint64>& customerIds, const QString& current) {
            handed = customerIds;
            return TRecordOperationsPresenter(ops).Transfer(customerIds, dest, QString(), current).Moved > 0;
        };
        w->Action(QStringLiteral("Action_Change"))->trigger();
        // The two selected rows arrive as two ids, and both customers now hold dest.
        QCOMPARE(handed.size(), 2);
        QCOMPARE(s.Scalar("select count(*) from cm where cm_areaname='" + dest + "' and id in (" + idList(ids) + ")").toInt(), 2);
        QCOMPARE(shownTexts().last(), QStringLiteral("成功调整2个客户。"));
        QVERIFY(w->Action(QStringLiteral("Action_UnChange"))->isEnabled());

        // The undo asks first. Yes puts both customers back in their former regions, disables the
        // undo, and relists all 50.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        w->Action(QStringLiteral("Action_UnChange"))->trigger();
        QCOMPARE(s.Scalar("select min(cm_areaname) || '/' || max(cm_areaname) from cm where id in (" + idList(ids) + ")")
                     .toString(),
                 before);
        QCOMPARE(shownTexts().last(), QStringLiteral("撤销调整完毕。"));
        QVERIFY(!w->Action(QStringLiteral("Action_UnChange"))->isEnabled());
        QCOMPARE(w->List()->RecordCount(), kCustomers);
    }

    // "重新统计" asks first ("警告") and tells the outcome; quick entry is in its menu.
    void recountAndQuickEntry_data() { TestDb::AddEngineRows(); }
    void recountAndQuickEntry()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        // Quick entry is reached by F3 and the follow-up entry by F4.
        QCOMPARE(w->Action(QStringLiteral("Menu_InputGM"))->shortcut(), QKeySequence(QStringLiteral("F3")));
        QCOMPARE(w->Action(QStringLiteral("Menu_InputFollow"))->shortcut(), QKeySequence(QStringLiteral("F4")));
        QVERIFY(w->Action(QStringLiteral("Menu_InputGM"))->isEnabled());
        QAction* recount = w->Action(QStringLiteral("Menu_Recount"));
        QVERIFY(recount);
        QVERIFY(recount->isVisible());
        const Messages::TTestScope scope;
        // Answering No to the warning leaves exactly one message: titled as a warning and naming
        // the top region. No result message follows.
        Messages::SetNextAnswer(Messages::TAnswer::No);
        recount->trigger();
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Title, QStringLiteral("警告"));
        QVERIFY(Messages::Shown().first().Text.contains(QStringLiteral("星岚总部")));
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        // Yes runs the recount. Its last message starts with the success text followed by the time
        // taken.
        recount->trigger();
        QVERIFY2(shownTexts().last().startsWith(QStringLiteral("统计成功。耗时：")), qPrintable(shownTexts().last()));
    }

    // Select all, refresh, the record editor's entry point and the closing question.
    void commandsAndClosing_data() { TestDb::AddEngineRows(); }
    void commandsAndClosing()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        w->Action(QStringLiteral("Action_SelectAll"))->trigger();
        QCOMPARE(w->GetSelectCount(w->ListGrid()), kCustomers);
        QVERIFY(statusHead(w->StatusPanel(0)->text()).endsWith(QStringLiteral("[选中 %1 条]").arg(kCustomers)));
        // The first customer's name is changed directly in the database. Only after Refresh is the
        // new name found in the list.
        QVERIFY(s.Exec("update cm set cm_name='刷新后' where cm_id=(select min(cm_id) from cm)"));
        w->Action(QStringLiteral("Action_Refresh"))->trigger();
        QVERIFY(w->List()->Locate(QStringLiteral("cm_name"), QStringLiteral("刷新后")));

        const Messages::TTestScope scope;
        // In a detail view with an empty list the editor does not open.
        QList<bool> opened;
        // OnEditRecord takes the place of opening the editor. Each call appends its add flag, so
        // the list records how often, and for what, the editor was asked.
        w->OnEditRecord = [&opened](bool add) { opened << add; };
        // On the main list, which has rows, an edit (not an add) reaches the hook with false.
        w->EditRecord(false);
        QCOMPARE(opened, QList<bool>{false});
        // View 1 after a card search that matches nothing has an empty list. EditRecord then shows
        // a message instead of calling the hook, and opened keeps a single entry.
        QVERIFY(w->ChooseView(1));
        w->findChild<QLineEdit*>(QStringLiteral("Edit_CardNo"))->setText(QStringLiteral("no such card"));
        w->QuickFind();
        QCOMPARE(w->List()->RecordCount(), 0);
        w->EditRecord(false);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(shownTexts().last(), QStringLiteral("请先录入基本资料"));

        // Answering No to the closing question keeps the window: close returns false and it stays
        // visible. Yes lets it close.
        Messages::SetNextAnswer(Messages::TAnswer::No);
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("是否退出星岚客户关系管理系统"));
        QCOMPARE(Messages::Shown().last().Title, QStringLiteral("询问"));
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QVERIFY(w->close());

        // A row height set after close still reaches the ini once the window is destroyed. The
        // default 0 makes a missing key fail the comparison with 31.
        w->ListGrid()->SetRowHeight(31);
        w.reset();
        QCOMPARE(TIniFile(Paths::IniFile()).ReadInteger(QStringLiteral("WINDOWS"), QStringLiteral("ROWHEIGHT"), 0), 31);
    }

    // "导出" of the File menu, the tool bar and the pop-up: the selected rows of the list
    // go to the chosen file with the reason in the system log (opExport and the count);
    // a target that may not be written is a message. A user without the export right
    // of the table (SYS.EXCEL.CM) finds the entries disabled.
    void exportRows_data() { TestDb::AddEngineRows(); }
    void exportRows()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(true);
        QAction* menuExport = w->Action(QStringLiteral("Menu_Export"));
        QVERIFY(menuExport);
        QVERIFY(menuExport->isEnabled());
        bool inFileMenu = false;
        for (QMenu* menu : w->menuBar()->findChildren<QMenu*>())
            inFileMenu = inFileMenu || (menu->title() == QStringLiteral("文件(&F)") && menu->actions().contains(menuExport));
        QVERIFY(inFileMenu);
        QVERIFY(w->Action(QStringLiteral("Action_Export"))->isEnabled());
        // One file per engine in the temp directory, removed first so the checks read only this
        // export.
        const QString file = TestDb::TempDir() + QLatin1Char('/') + TestDb::CurrentEngine() + QStringLiteral("-rows.csv");
        QFile::remove(file);
        QString target = file;
        // OnExportFile supplies the path instead of asking the user. It returns whatever target
        // holds at call time, so changing target redirects the next export.
        w->OnExportFile = [&target] { return target; };
        selectRows(w.get(), {0, 2});
        const Messages::TTestScope scope;
        // The reason typed at the export prompt, which must reach the log entry.
        Messages::SetNextInput(QStringLiteral("核对"));
        menuExport->trigger();
        QCOMPARE(shownTexts().last(), QStringLiteral("导出") + file + QStringLiteral("成功。"));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The two selected rows give three CRLF line ends in the file.
        QCOMPARE(csv.readAll().count("\r\n"), 3);
        // Exactly one log entry in opExport mode carries the row count 2 and the reason.
        QCOMPARE(s.Scalar(QStringLiteral("select count(*) from syslog where fopmode='opExport' and "
                                         "foperation like '导出[%]数据2条。理由：核对'"))
                     .toInt(),
                 1);

        Messages::ClearShown();
        // A path that cannot be created as a file: the database file itself in file mode,
        // otherwise the temp directory. The export then reports an error with a non-empty detail.
        target = s.Data.FileMode() ? s.Data.Params().File : TestDb::TempDir();
        Messages::SetNextInput(QStringLiteral("再导"));
        menuExport->trigger();
        QCOMPARE(Messages::Shown().last().Kind, Messages::TKind::Error);
        QVERIFY(Messages::Shown().last().Text.startsWith(QStringLiteral("无法创建")));
        QVERIFY(!Messages::Shown().last().Detail.isEmpty());
        // The window is closed before the user changes, so the next window is built with the new
        // user's rights.
        w.reset();

        // Title group 71 holds only the query right. An employee is added to it with a password
        // stored through PasswordHash::Make.
        QVERIFY(s.Exec(QStringLiteral("insert into titlegroup_info (titlegroup_code, titlegroup_name, titlegroup_deptcode) "
                                      "values (71, '只查看', '0.001')")));
        QVERIFY(s.Exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) values (71, 'SYS.QUE.CM')")));
        QSqlQuery q(s.Data.adocMain());
        q.prepare(QStringLiteral("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd) "
                                 "values ('viewer', '查看员', '0.001', 71, ?)"));
        q.addBindValue(PasswordHash::Make(QStringLiteral("secret"), 1000));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        TLoginService login(&s.Data);
        login.RunLittlePatch = nullptr;
        QString message;
        // After this login the session belongs to the new user. A window opened afterwards
        // disables both export entries, because group 71 lacks the export right.
        QVERIFY2(login.Login(QStringLiteral("viewer"), QStringLiteral("secret"), &message), qPrintable(message));
        w = openWindow(s);
        QVERIFY(!w->Action(QStringLiteral("Menu_Export"))->isEnabled());
        QVERIFY(!w->Action(QStringLiteral("Action_Export"))->isEnabled());
    }

    // "每日提示" in the help menu shows a tip (the program's own tips on a first run).
    void dayHintFromTheMenu()
    {
        TSession s;
        // Runs once, on sqlite, without engine rows.
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        auto w = openWindow(s);
        QAction* dayHint = w->Action(QStringLiteral("Menu_DayHint"));
        QVERIFY(dayHint);
        bool inHelpMenu = false;
        for (QMenu* menu : w->menuBar()->findChildren<QMenu*>())
            inHelpMenu = inHelpMenu || (menu->title() == QStringLiteral("帮助(&H)") && menu->actions().contains(dayHint));
        QVERIFY(inHelpMenu);
        QString shown;
        // The single-shot fires inside the modal loop that trigger starts. It reads the dialog's
        // title and the first two characters of its hint, then closes the dialog so trigger
        // returns. Without a modal widget, shown stays empty and the comparison fails.
        QTimer::singleShot(0, this, [&shown] {
            if (QWidget* form = QApplication::activeModalWidget()) {
                shown = form->windowTitle() + QLatin1Char('|')
                    + form->findChild<QPlainTextEdit*>(QStringLiteral("Memo_Hint"))->toPlainText().left(2);
                form->close();
            }
        });
        dayHint->trigger();
        QCOMPARE(shown, QStringLiteral("每日提示|提示"));
    }

    // The workstation remembers the check box, the region and the window's place.
    void rememberedSettings_data() { TestDb::AddEngineRows(); }
    void rememberedSettings()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        int count = 0;
        const QString region = busiestRegion(s, &count);
        {
            // Each window lives in its own block, so destroying it saves its settings before the
            // next window reads them.
            auto w = openWindow(s);
            QVERIFY(w->RegionTree()->SelectCode(region));
            w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->setChecked(false);
            w->resize(900, 620);
        }
        {
            // The second window restores the region, the unchecked box (hence only that region's
            // customers, count of them) and the 900 by 620 size.
            auto w = openWindow(s);
            QCOMPARE(w->RegionTree()->NodeCode(), region);
            QVERIFY(!w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"))->isChecked());
            QCOMPARE(w->List()->RecordCount(), count);
            QCOMPARE(w->size(), QSize(900, 620));
        }
        // A user who may not see sub-regions: the check box stays off and the tree at the top.
        TIniFile(Paths::IniFile()).WriteBool(QStringLiteral("WINDOWS"), QStringLiteral("IncludeSubRegions"), true);
        // The ini was just set to include sub-regions. The session now acts as a user whose only
        // rights are query and modify of the table, without SYS.OTHER.DOWN.
        s.Data.LoginName = QStringLiteral("ywy101");
        s.Data.SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.MOD.CM")});
        {
            auto w = openWindow(s);
            auto* sub = w->findChild<QCheckBox*>(QStringLiteral("CheckBox_IncludeSub"));
            QVERIFY(!sub->isEnabled());
            QVERIFY(!sub->isChecked());
            QCOMPARE(w->RegionTree()->NodeCode(), QStringLiteral("0.001"));
        }
        // Nor does such a user change what the workstation remembers for the others.
        const TIniFile ini(Paths::IniFile());
        QVERIFY(ini.ReadBool(QStringLiteral("WINDOWS"), QStringLiteral("IncludeSubRegions"), false));
        QCOMPARE(ini.ReadString(QStringLiteral("WINDOWS"), QStringLiteral("LastRegion")), QStringLiteral("0.001"));
    }

    // A telephone typed into the grid is saved and recorded in the modification history.
    void inPlaceEdit_data() { TestDb::AddEngineRows(); }
    void inPlaceEdit()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        const Messages::TTestScope scope;
        TListGrid* grid = w->ListGrid();
        auto* model = qobject_cast<TDataSetModel*>(grid->model());
        TDataSet* list = w->List();
        const int telColumn = model->FieldColumn(QStringLiteral("cm_tel"));
        QVERIFY(telColumn >= 0);
        // Picks the first row with a telephone, so the old value is not empty and the history
        // check below has both values to match.
        int row = 0;
        while (row < list->RecordCount() && list->Value(row, list->FieldIndex(QStringLiteral("cm_tel"))).toString().isEmpty())
            ++row;
        QVERIFY(row < list->RecordCount());
        const QString id = list->Value(row, list->FieldIndex(QStringLiteral("id"))).toString();
        const QString oldTel = list->Value(row, list->FieldIndex(QStringLiteral("cm_tel"))).toString();
        const QString newTel = QStringLiteral("13912345678");
        const QModelIndex cell = model->index(row, telColumn);
        // The telephone cell of that row must accept edits.
        QVERIFY(model->flags(cell) & Qt::ItemIsEditable);
        // Keys and totals are never typed into the grid.
        QVERIFY(!(model->flags(model->index(row, model->FieldColumn(QStringLiteral("cm_id")))) & Qt::ItemIsEditable));
        QVERIFY(!(model->flags(model->index(row, model->FieldColumn(QStringLiteral("cm_sum")))) & Qt::ItemIsEditable));

        // The cell is made current and scrolled into view before edit, so the line editor is
        // created inside the viewport, where findChild looks for it.
        grid->setCurrentIndex(cell);
        grid->scrollTo(cell);
        grid->edit(cell);
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        // selectAll makes the typed digits replace the old number instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, newTel);
        QTest::keyClick(editor, Qt::Key_Return);  // the grid takes the value when it next gets to it
        // The save happens after Return is handled, so the database value is polled until it
        // equals the new number. No message may be recorded along the way.
        QTRY_COMPARE(s.Scalar(QStringLiteral("select cm_tel from cm where id=") + id).toString(), newTel);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(QLatin1Char('|'))));
        QCOMPARE(list->Value(row, list->FieldIndex(QStringLiteral("cm_tel"))).toString(), newTel);
        // Exactly one modification record contains the old number followed later by the new one.
        QCOMPARE(s.Scalar(QStringLiteral("select count(*) from ModInfo where ModFields like '%") + oldTel + QStringLiteral("%")
                          + newTel + QStringLiteral("%'"))
                     .toInt(),
                 1);

        // A card number another customer has is refused; the row keeps its own.
        const int cardField = list->FieldIndex(QStringLiteral("cm_cardno"));
        QList<int> withCard;
        // Collects the first two rows that have card numbers. The first row is then given the
        // second row's card.
        for (int r = 0; r < list->RecordCount() && withCard.size() < 2; ++r)
            if (!list->Value(r, cardField).toString().isEmpty())
                withCard << r;
        QCOMPARE(withCard.size(), 2);
        const QString ownCard = list->Value(withCard[0], cardField).toString();
        const QString otherCard = list->Value(withCard[1], cardField).toString();
        const QString cardId = list->Value(withCard[0], list->FieldIndex(QStringLiteral("id"))).toString();
        // CommitCell returns false for a card already in use. The message is the only one
        // recorded, the database and the list keep the row's own card, and the list is back in
        // browse state instead of left editing.
        QVERIFY(!grid->CommitCell(model->index(withCard[0], model->FieldColumn(QStringLiteral("cm_cardno"))), otherCard));
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("该会员卡号已经存在。")});
        QCOMPARE(s.Scalar(QStringLiteral("select cm_cardno from cm where id=") + cardId).toString(), ownCard);
        QCOMPARE(list->Value(withCard[0], cardField).toString(), ownCard);
        QCOMPARE(list->State(), TDataSet::dsBrowse);
        // A card nobody has is taken.
        QVERIFY(grid->CommitCell(model->index(withCard[0], model->FieldColumn(QStringLiteral("cm_cardno"))),
                                 QStringLiteral("9900000001")));
        QCOMPARE(s.Scalar(QStringLiteral("select cm_cardno from cm where id=") + cardId).toString(),
                 QStringLiteral("9900000001"));

        // A user without the important-fields right: a filled card number is locked after
        // each scroll; without the table's modify right nothing is edited in place.
        s.Data.LoginName = QStringLiteral("ywy101");
        s.Data.SetRights({QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.MOD.CM"), QStringLiteral("SYS.OTHER.CHANGE")});
        QVERIFY(w->ChooseView(0));
        QVERIFY(list->Locate(QStringLiteral("id"), cardId));
        const int lockedRow = list->RecNo();
        // With query, modify and SYS.OTHER.CHANGE, the filled card of the located row is locked
        // while the telephone stays editable.
        QVERIFY(!(model->flags(model->index(lockedRow, model->FieldColumn(QStringLiteral("cm_cardno")))) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(lockedRow, telColumn)) & Qt::ItemIsEditable);
        // Neither rights set holds SYS.MOD.CM, so in both cases the telephone of the first row is
        // not editable.
        for (const QStringList& rights : {QStringList{QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.OTHER.CHANGE")},
                                          QStringList{QStringLiteral("SYS.QUE.CM"), QStringLiteral("SYS.MOD.GM")}}) {
            s.Data.SetRights(rights);
            QVERIFY(w->ChooseView(0));
            QVERIFY(!(model->flags(model->index(0, telColumn)) & Qt::ItemIsEditable));
        }
    }

    // "全清" clears the selection; "发送邀请" adds the follow-up entered to each selected customer.
    void unselectAndInvite_data() { TestDb::AddEngineRows(); }
    void unselectAndInvite()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        const Messages::TTestScope scope;
        w->Action(QStringLiteral("Action_SelectAll"))->trigger();
        QCOMPARE(w->GetSelectCount(w->ListGrid()), kCustomers);
        // Unselect-all drops all 50 selected rows, and the status head ends with zero selected.
        w->Action(QStringLiteral("Action_UnselectAll"))->trigger();
        QCOMPARE(w->GetSelectCount(w->ListGrid()), 0);
        QVERIFY(statusHead(w->StatusPanel(0)->text()).endsWith(QStringLiteral("[选中 0 条]")));

        // With nothing selected, the invite only reports the missing selection.
        w->Action(QStringLiteral("Action_Invite"))->trigger();
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("没有选择的记录。")});

        selectRows(w.get(), {0, 2});
        const QString note = QStringLiteral("邀请参加下周六的健康讲座");
        QStringList refused;
        bool opened = false;
        // Fills the quick-entry dialog once it shows: the memo text, today's date in fbdate, then
        // Save. If the dialog is still visible after Save, the save was refused; its messages are
        // kept and the dialog is rejected so exec returns.
        onNextDialog<TForm_QuickInput>([&](TForm_QuickInput* entry) {
            opened = true;
            auto* memo = entry->findChild<QPlainTextEdit*>(QStringLiteral("FOLLOW_fmemo"));
            if (memo)
                memo->setPlainText(note);
            entry->Record()->SetValue(QStringLiteral("fbdate"), QDate::currentDate());
            QTest::mouseClick(entry->findChild<QPushButton*>(QStringLiteral("Button_Save")), Qt::LeftButton);
            if (entry->isVisible()) {
                refused = shownTexts();
                entry->reject();
            }
        });
        // Messages are cleared before the trigger, so refused and the final check see only this
        // invite's messages.
        Messages::ClearShown();
        w->Action(QStringLiteral("Action_Invite"))->trigger();
        QVERIFY(opened);
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1Char('|'))));
        // One follow-up row per selected customer, two in all, carrying the note.
        QCOMPARE(s.Scalar(QStringLiteral("select count(*) from follow where fmemo='") + note + QLatin1Char('\'')).toInt(), 2);
        const QStringList shown = shownTexts();
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown.last().startsWith(QStringLiteral("成功增加2条")), qPrintable(shown.last()));
    }

    // The label describes the rows shown: after a quick find and after "查重".
    void descriptionLabel_data() { TestDb::AddEngineRows(); }
    void descriptionLabel()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        const Messages::TTestScope scope;
        auto* label = w->findChild<QLabel*>(QStringLiteral("Label_Description"));
        const QString name = s.Scalar("select cm_name from cm order by cm_id").toString();
        auto* nameEdit = w->findChild<QLineEdit*>(QStringLiteral("Edit_Name"));
        nameEdit->setText(name);
        QTest::keyClick(nameEdit, Qt::Key_Return);
        // With search-all on, the label describes a find over all regions. With it off, the same
        // find is described within the selected top region and its sub-regions.
        QCOMPARE(label->text(), QStringLiteral("全部地区快速查询 的客户资料 查询结果"));
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox_SearchAll"))->setChecked(false);
        QTest::keyClick(nameEdit, Qt::Key_Return);
        QCOMPARE(label->text(), QStringLiteral("星岚总部(含下级)快速查询 的客户资料 查询结果"));

        int count = 0;
        const QString region = busiestRegion(s, &count);
        const QString regionName = s.Scalar("select dept_name from dept_info where dept_code='" + region + "'").toString();
        QVERIFY(w->RegionTree()->SelectCode(region));
        // Selecting a region lists it again, and the label takes the region's name from dept_info.
        QCOMPARE(label->text(), regionName + QStringLiteral("(含下级) 的客户资料"));

        // The duplicate-check dialog is answered with its first column box checked and then OK.
        onNextDialog<TInfoRepeatDialog>([](TInfoRepeatDialog* dialog) {
            dialog->ColumnBoxes().first()->setChecked(true);
            dialog->OkButton()->click();
        });
        w->Action(QStringLiteral("Action_Repeat"))->trigger();
        QVERIFY2(label->text().contains(QStringLiteral("重复")), qPrintable(label->text()));
        // Another region lists its customers again, and the label says so.
        QVERIFY(w->RegionTree()->SelectCode(QStringLiteral("0.001")));
        QCOMPARE(label->text(), QStringLiteral("星岚总部(含下级) 的客户资料"));
        QCOMPARE(w->List()->RecordCount(), kCustomers);
    }

    // A list that cannot be read says so in the status bar instead of counting no rows.
    void unreadableList_data() { TestDb::AddEngineRows(); }
    void unreadableList()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        const Messages::TTestScope scope;
        // The first status panel, found by object name. It shows the total of 50 before the table
        // is renamed.
        auto* status = w->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
        QVERIFY(status->text().contains(QStringLiteral("[共 %1 条]").arg(kCustomers)));
        // Renaming cm makes the list query fail. The status then shows only the unreadable-data
        // text, with no count.
        QVERIFY2(s.Exec(QStringLiteral("alter table cm rename to cm_away")), qPrintable(s.Error));
        w->Action(QStringLiteral("Action_Refresh"))->trigger();
        QCOMPARE(status->text(), QStringLiteral(" [无法读取数据] "));
        // Restoring the name and refreshing brings the count back.
        QVERIFY2(s.Exec(QStringLiteral("alter table cm_away rename to cm")), qPrintable(s.Error));
        w->Action(QStringLiteral("Action_Refresh"))->trigger();
        QVERIFY(status->text().contains(QStringLiteral("[共 %1 条]").arg(kCustomers)));
    }

    // Money with two decimals, columns and footers fitted to every result, dates wide
    // enough, a status bar that is never cut, sort markers the usual way round.
    void columnsAndMarkers_data() { TestDb::AddEngineRows(); }
    void columnsAndMarkers()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // Every non-null sum becomes 1234.5, so each non-empty money cell must read 1234.50.
        QVERIFY(s.Exec(QStringLiteral("update cm set cm_sum=1234.5 where cm_sum is not null")));
        auto w = openWindow(s);
        TListGrid* grid = w->ListGrid();
        auto* model = qobject_cast<TDataSetModel*>(grid->model());
        int count = 0;
        const QString region = busiestRegion(s, &count);
        // One region is listed first and then the whole company, so columns fitted to the smaller
        // result must widen for the larger one.
        QVERIFY(w->RegionTree()->SelectCode(region));
        const int sumColumn = model->FieldColumn(QStringLiteral("cm_sum"));
        const int nameColumn = model->FieldColumn(QStringLiteral("cm_name"));
        const int dateColumn = model->FieldColumn(QStringLiteral("cm_input_d"));
        QVERIFY(sumColumn >= 0 && nameColumn >= 0 && dateColumn >= 0);
        // Matches an optional minus, digits, a point and exactly two decimals: 1234.50 matches,
        // 1234.5 does not.
        const QRegularExpression twoDecimals(QStringLiteral("^-?\\d+\\.\\d\\d$"));
        // The whole company: longer names, bigger sums; everything refitted.
        QVERIFY(w->RegionTree()->SelectCode(QStringLiteral("0.001")));
        QCOMPARE(w->List()->RecordCount(), kCustomers);
        // The first customer by id gets a longer name, so after Refresh the name column must be
        // refitted to its new size hint.
        QVERIFY(s.Exec(QStringLiteral("update cm set cm_name=cm_name || 'VIP测试会员' where id=(select min(id) from cm)")));
        w->Action(QStringLiteral("Action_Refresh"))->trigger();
        const QString footer = grid->Footer()->CellText(sumColumn);
        QVERIFY2(twoDecimals.match(footer).hasMatch(), qPrintable(footer));
        // The sum column leaves at least 8 pixels beyond the footer text's width in the footer's
        // font.
        QVERIFY(grid->columnWidth(sumColumn) >= QFontMetrics(grid->Footer()->font()).horizontalAdvance(footer) + 8);
        QVERIFY(grid->columnWidth(nameColumn) >= static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(nameColumn));
        // The date column must fit a full date and time written in the grid's font.
        QVERIFY(grid->columnWidth(dateColumn) >= QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")));
        bool sawMoney = false;
        for (int row = 0; row < w->List()->RecordCount(); ++row) {
            const QString text = grid->DisplayText(model->index(row, sumColumn));
            if (text.isEmpty())
                continue;
            sawMoney = true;
            QCOMPARE(text, QStringLiteral("1234.50"));
        }
        QVERIFY(sawMoney);
        // Sales lines: prices and amounts, with their footer.
        QVERIFY(w->ChooseView(2));
        const int priceColumn = model->FieldColumn(QStringLiteral("fprice"));
        QVERIFY(priceColumn >= 0);
        QVERIFY(twoDecimals.match(grid->DisplayText(model->index(0, priceColumn))).hasMatch());
        const int moneyColumn = model->FieldColumn(QStringLiteral("fgetmoney"));
        if (moneyColumn >= 0)
            QVERIFY(twoDecimals.match(grid->Footer()->CellText(moneyColumn)).hasMatch());
        QVERIFY(w->ChooseView(0));

        // 200,000 customers fit into the status bar.
        w->Presenter()->SetTotalCount(200000);
        w->UpdateStatusBar();
        QApplication::processEvents();
        const QString status = w->StatusPanel(0)->text();
        QVERIFY(status.contains(QStringLiteral("[共 200000 条]")));
        QVERIFY(w->StatusPanel(0)->width() >= w->StatusPanel(0)->fontMetrics().horizontalAdvance(status));

        // ▲ for ascending, ▼ for descending; the marker stays after a region change.
        const int scoreColumn = model->FieldColumn(QStringLiteral("cm_score"));
        // The first click on the score title sorts ascending, and the drawn marker must point up.
        clickTitle(grid, scoreColumn);
        QHeaderView* header = grid->horizontalHeader();
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(markerDirection(header, scoreColumn), 1);
        // After a region change the indicator stays shown on the score column, still pointing up,
        // and the new rows come in non-decreasing score order.
        QVERIFY(w->RegionTree()->SelectCode(region));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), scoreColumn);
        QCOMPARE(markerDirection(header, scoreColumn), 1);
        for (int row = 1; row < w->List()->RecordCount(); ++row)
            QVERIFY(w->List()->Value(row - 1, w->List()->FieldIndex(QStringLiteral("cm_score"))).toDouble()
                    <= w->List()->Value(row, w->List()->FieldIndex(QStringLiteral("cm_score"))).toDouble());
        // A second click turns both the order and the drawn marker to descending.
        clickTitle(grid, scoreColumn);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(markerDirection(header, scoreColumn), -1);
    }

    // The terminal page adds a user of the region shown, with a hashed password.
    void terminalAddsUser_data() { TestDb::AddEngineRows(); }
    void terminalAddsUser()
    {
        TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        auto w = openWindow(s);
        const Messages::TTestScope scope;
        int count = 0;
        const QString region = busiestRegion(s, &count);
        // The region selected in the tree becomes the department of the user added on the terminal
        // page.
        QVERIFY(w->RegionTree()->SelectCode(region));
        QVERIFY(w->ChooseView(MainView::Terminal));
        auto* page = w->findChild<TTerminalInfoWidget*>();
        QVERIFY(page);
        const int before = page->Users()->RecordCount();
        // The manager's title group code is reused, so the new user gets a group that exists.
        const QString group = s.Scalar("select emp_titlegroupcode from emp_info where emp_code='manager'").toString();
        QVERIFY(page->AddUser());
        TDataSet* users = page->Users();
        QVERIFY(users->SetValue(QStringLiteral("emp_code"), QStringLiteral("zhangsan")));
        QVERIFY(users->SetValue(QStringLiteral("emp_name"), QStringLiteral("张三")));
        QVERIFY(users->SetValue(QStringLiteral("emp_titlegroupcode"), group));
        // No password, no new user.
        QVERIFY(!page->SaveUser());
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("请输入新用户的密码。")});
        QCOMPARE(s.Scalar("select count(*) from emp_info where emp_code='zhangsan'").toInt(), 0);
        // With a password, the user is saved in the selected region. The stored value is a hash
        // that verifies against the typed password, and the edit box is emptied afterwards.
        page->PasswordEdit()->setText(QStringLiteral("s3cret!"));
        QVERIFY(page->SaveUser());
        QCOMPARE(s.Scalar("select emp_deptcode from emp_info where emp_code='zhangsan'").toString(), region);
        const QString stored = s.Scalar("select emp_pwd from emp_info where emp_code='zhangsan'").toString();
        QVERIFY(PasswordHash::IsHashed(stored));
        QVERIFY(PasswordHash::Verify(QStringLiteral("s3cret!"), stored));
        QVERIFY(page->PasswordEdit()->text().isEmpty());
        QCOMPARE(users->RecordCount(), before + 1);
        // A password typed for an existing user replaces its own.
        QVERIFY(users->Locate(QStringLiteral("emp_code"), QStringLiteral("zhangsan")));
        page->PasswordEdit()->setText(QStringLiteral("another"));
        QVERIFY(page->SaveUser());
        QVERIFY(PasswordHash::Verify(QStringLiteral("another"),
                                     s.Scalar("select emp_pwd from emp_info where emp_code='zhangsan'").toString()));
    }
};

// Creates the QApplication the widgets need and runs every slot of TestMainWindow. The moc include
// supplies the Q_OBJECT code for a class defined in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow_gui.moc"
