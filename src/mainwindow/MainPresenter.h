#pragma once
#include "query/ListQuery.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDataSet;
class TIniFile;
class TListCounter;
class TQData;

// View numbers of the main window besides the table views 0, 1, 2, …
namespace MainView {
constexpr int RecycleBin = -1;    // "回收站"
constexpr int Analysis = -2;      // "决策分析"
constexpr int Composite = -21;    // "综合分析"
constexpr int MemberPoints = -22; // "会员积分统计"
constexpr int Terminal = -3;      // "终端信息"
constexpr int SystemLog = -4;     // "系统日志"
}  // namespace MainView

// One entry of the view menu "客户信息(&I)".
struct TViewEntry {
    int ViewNumber = 0;
    QString Caption;
    QString Table;           // table views: the table; empty otherwise
    bool Separator = false;  // a separator line (no view)
};

// What the view menu depends on.
struct TViewRights {
    bool Administrator = false;  // "SYS" (or the login name manager)
    bool OtherAdm = false;       // "SYS.OTHER.ADM"
    bool PointScheme = false;    // the installation has a point scheme: "会员积分统计"
    bool Analyze = false;        // any right "SYS.ANALYZE.…": "决策分析"
    std::function<bool(const QString& table)> MayQuery;  // "SYS.QUE." + table
};

// A member level as the list colours its rows: scores from Min to Max (both
// included) are drawn in the colour numbered ColorIndex (1 … 16).
struct TLevelRange {
    double Min = 0;
    double Max = 0;
    int ColorIndex = 2;
};

// An entry of the tool bar, the list's pop-up or a menu. Captions and hints are the
// program's own; the window shows an entry only when it has its handler, so that
// later work adds a command by giving the handler alone.
struct TCommandEntry {
    QString Name;        // object name of the action
    QString Caption;
    QString Hint;
    QString Menu;        // the menu it lives in; empty: tool bar and list pop-up
    QString Shortcut;    // key sequence text ("F3"); empty: none
    bool GroupStart = false;  // a separator before it
};

// What a workstation remembers of the main window between runs (INI file, section
// "WINDOWS"): the "包含下级资料" check box, the last region and the window's place.
struct TMainWindowSettings {
    bool IncludeSubRegions = false;
    QString RegionCode;      // empty: the top region
    QByteArray Geometry;     // QWidget::saveGeometry()
    QByteArray State;        // QMainWindow::saveState()

    // The check box is on by default for users who may see sub-regions and always off
    // for the others.
    static TMainWindowSettings Read(const TIniFile& ini, bool maySeeSubRegions);
    bool Write(TIniFile& ini) const;
};

// The main window without the window: its view state, the view menu by rights, the
// list query of the current view (through TListQuery), the description above the
// list, row colours by member level, the footer sums, and the SQL of the linked-data,
// system-log and terminal views. The window holds one and stays thin.
class TMainPresenter {
public:
    explicit TMainPresenter(TQData* data);
    ~TMainPresenter();

    TQData* Data() const { return FData; }

    // --- the view menu ---
    // Table entries (the tables the user may query; administrators see all), a
    // separator, "回收站" for administrators, a separator and "决策分析" with an
    // analysis right, "会员积分统计" with a point scheme, and
    // for "SYS.OTHER.ADM" a separator,
    // "终端信息", a separator and "系统日志". The analysis entries come with the
    // analysis pages.
    static QList<TViewEntry> BuildViewMenu(const QStringList& tables, const QStringList& captions,
                                           const TViewRights& rights);
    static TViewRights RightsOf(const TQData* data);
    QList<TViewEntry> ViewMenu() const;
    // A caption without its "(…)" part: "客户资料(&I)" → "客户资料".
    static QString StripParenthesis(const QString& caption);
    // The caption of the menu "客户信息(&I)" while a view is shown.
    static QString ViewMenuCaption(const QString& entryCaption) { return entryCaption + QStringLiteral("(&I)"); }

    // --- state of the window ---
    int ViewNumber() const { return FViewNumber; }
    QString ViewCaption() const { return FViewCaption; }  // caption of the view entry
    QString ViewTable() const { return FViewTable; }      // table of the current table view
    // Condition and description of the last ShowCustomerList.
    QString Condition() const { return FCondition; }
    void SetCondition(const QString& condition) { FCondition = condition; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString& description) { FDescription = description; }
    // Server-side ORDER BY of the list; cleared on every view change.
    QString OrderBy() const { return FOrderBy; }
    void SetOrderBy(const QString& orderBy) { FOrderBy = orderBy; }
    int TotalCount() const { return FTotalCount; }
    void SetTotalCount(int count) { FTotalCount = count; }
    // False while the window changes the tree or its options itself: no list query then.
    bool ListChangeEnabled() const { return FListChangeEnabled; }
    void SetListChangeEnabled(bool enabled) { FListChangeEnabled = enabled; }
    // The selected tree node's region; empty: none.
    QString RegionCode() const { return FRegionCode; }
    void SetRegionCode(const QString& code) { FRegionCode = code; }
    bool IncludeSubRegions() const { return FIncludeSubRegions; }
    void SetIncludeSubRegions(bool include) { FIncludeSubRegions = include; }
    // The analysis page shows its sales-line section.
    bool AnalysisSalesSection() const { return FAnalysisSalesSection; }
    void SetAnalysisSalesSection(bool shown) { FAnalysisSalesSection = shown; }

    // Switches the view: number, caption and table; clears FOrderBy.
    void SetView(int viewNumber, const QString& caption);
    // Table views and the recycle bin list customers' rows through ComboQuery.
    static bool IsListView(int viewNumber) { return viewNumber >= MainView::RecycleBin; }
    bool IsListView() const { return IsListView(FViewNumber); }
    // The table a view lists: entry n of the record tables for n ≥ 0, cm for the recycle bin.
    QString ListTable(int viewNumber) const;

    TListContext Context() const;
    TTableFacts Facts(const QString& table) const;
    QString SelectFields(const QString& table) const;  // the table's select list ("*" without one)

    // --- the list ---
    // Runs the list of the current view with `condition` on `list` (FOrderBy, row cap,
    // count) and sets FTotalCount and the list's update table. Errors are logged.
    // A list that needs its count shows its rows at once: the count runs in the
    // background (Counter()) and FTotalCount follows when it arrives
    // (OnTotalCountChanged); until then CountPending() is set and FTotalCount is the
    // rows read so far. A newer list, a quick find or a view change drops an older
    // count.
    TListResult ComboQuery(TDataSet* list, const QString& condition);
    TListCounter* Counter() const { return FCounter.get(); }
    bool CountPending() const { return FCountPending; }
    void CancelCount();  // a list filled otherwise: the pending count goes unheard
    // The list was read again (records added or deleted): "[共 N 条]" follows, at once
    // when every row was read, else by the count of the list's query in the background.
    void Recount(TDataSet* list);
    std::function<void()> OnTotalCountChanged;
    // The rows `list` holds when every row is read: those read when its query is at
    // its end, else what the count says under the row cap (the rows read so far while
    // the count is pending).
    int RowsHeld(const TDataSet* list) const;
    // The quick-find bar: the user's rights decide the match mode.
    TListResult QuickFind(TDataSet* list, TQuickFindInput input);
    // A click on a column title. For the list grid FOrderBy takes the new order.
    TTitleSort TitleClick(const QString& field, bool sortedAscending, bool listGrid, int rowsFetched);
    // Status panel 0 of a table view ("[共 … 条]" while the count is pending,
    // " [无法读取数据] " when the last read of the list failed).
    QString StatusText(int rowsFetched, int recordNumber, int selectCount) const;

    // --- status bar ---
    // " [共 n 条] [显示 m 条] [当前第 r 条] [选中 s 条]" ("[显示 …]" only when m < n).
    // A total below 0 is not known yet: " [共 … 条] " and no "[显示 …]".
    static QString StatusText(int totalCount, int rowsFetched, int recordNumber, int selectCount);
    static QString AnalysisStatusText(int rows);  // "共 n 条分析结果"
    static QString LogStatusText(int rows);       // "共 n 条日志记录"
    static QString ElapsedText(qint64 milliseconds);  // "  [耗时n毫秒]"
    // Selected rows of a grid: bookmarked rows, all rows for a column or whole-grid
    // selection, bottom − top + 1 for a rectangle, else 0.
    enum class TSelection { None, Bookmarks, Columns, All, Rectangle };
    static int SelectCount(TSelection kind, int bookmarks, int rows, int top, int bottom);

    // --- the scroll bar beside the list ---
    static int ScrollMaximum(int rows);              // rows − 1; 1 below two rows
    static int ScrollLargeStep(int visibleRows);     // visible rows − 2, at least 1
    static int ScrollPosition(int recordNumber, int rows);  // record number − 1, clamped
    // The record number (1-based) a scroll position moves to; 0: nothing happens.
    static int RecordForScroll(int position, int rows, bool browsing);

    // --- the description above the list ---
    // region name, "(含下级)", the description, " 的", the view caption without its
    // "(…)" part and " 查询结果" when a condition is active.
    static QString DescriptionText(const QString& regionName, bool includeSubRegions, const QString& description,
                                   const QString& viewCaption, bool conditionActive);
    // The description after a quick find: its region (always with sub-regions), or all
    // regions with "全程检索".
    static QString QuickFindDescription(const QString& regionName, bool searchAll, const QString& viewCaption);
    // dept_name of a region ("" when unknown).
    QString RegionName(const QString& code) const;

    // --- the current table (record editor, operations) ---
    // Upper case: entry n for view n ≥ 0, entry 0 for negative views except "GM" on the
    // analysis page while its sales-line section is active; empty when there is none.
    static QString CurrentTableName(const QStringList& tables, int viewNumber, bool salesSectionActive = false);
    QString CurrentTableName() const;
    QString CurrentTableDisplayName() const;

    // --- row colours by member level ---
    // SQL of the level ranges: the member rows of 0.001 sorted by the minimum.
    static QString LevelRangesSql(const QString& minField, const QString& maxField);
    bool LoadLevelRanges();  // reads member; false (and no ranges) when it fails
    QList<TLevelRange> LevelRanges() const { return FLevelRanges; }
    void SetLevelRanges(const QList<TLevelRange>& ranges) { FLevelRanges = ranges; }
    // A score ≤ 0 is looked up from the first range, any other from the last; the first
    // range with Min ≤ score ≤ Max gives the colour index, none gives 2 (black).
    static int ColorIndexFor(const QList<TLevelRange>& ranges, double score);
    int ColorIndexFor(double score) const { return ColorIndexFor(FLevelRanges, score); }
    // 0xRRGGBB of a colour index 1 … 16 (Aqua … Yellow); black outside.
    static quint32 ColourRgb(int colorIndex);

    // --- footer sums ---
    static QStringList FooterSumFields();
    static QString FooterCaption() { return QStringLiteral("小计"); }
    // With DisplaySum in views 0, 1 and 2 and the recycle bin.
    static bool HasFooter(bool displaySum, int viewNumber);
    // Sum of each field over the visible rows (fields the list lacks are left out).
    static QHash<QString, double> FooterSums(const TDataSet& list, const QStringList& fields);
    // A sum as the footer shows it: at most two decimals, no trailing zeros.
    static QString SumText(double sum);
    // The footer text of a field's sum: money with two decimals, anything else SumText.
    static QString FooterText(const QString& field, double sum);

    // --- editing in the list grid ---
    // Rows of table views may be changed in place by users with the modify right on the
    // view's table and the right to change customers ("SYS.OTHER.CHANGE"; administrators
    // always); the recycle bin and the other pages never.
    bool MayEditInGrid() const;
    // Keys, the region and the totals the program keeps: never typed into the grid.
    static QStringList GridLockedFields();
    // In view 0 a card number that another customer already has: "该会员卡号已经存在。"
    // (empty when the row may be posted).
    QString CheckGridPost(TDataSet& list) const;

    // --- linked data, system log, terminal information ---
    // The rows of `table` that belong to the customers with these ids (cm.id);
    // detail tables are joined to cm. No id gives only the "0" placeholder.
    static QString LinkedDataSql(const TTableFacts& facts, const QString& table, const QString& fields,
                                 const QList<qint64>& customerIds);
    static QString SystemLogSql(const QString& regionCode, bool includeSubRegions);
    // Captions of the log's columns for a dictionary without rows for syslog.
    static QStringList SystemLogCaptions(const QStringList& fields);
    static QString DeptInfoSql(const QString& regionCode);
    // Users of a region with a permission group that has rights; never the password column.
    QString UsersSql(const QString& regionCode) const;
    static QStringList UserColumns(const QStringList& empInfoColumns);  // all but emp_pwd

    // --- commands of the tool bar, the list pop-up and the menus ---
    static QList<TCommandEntry> Commands();
    static QList<TCommandEntry> ToolCommands();  // those of the tool bar and the pop-up, in order
    static QList<TCommandEntry> MenuCommands(const QString& menu);
    static QStringList MenuOrder();  // the menus in the menu bar, in order

    // --- window texts ---
    static QString WindowTitle(const QString& applicationTitle, const QString& versionText);
    static QString CloseQuestion(const QString& applicationTitle);  // "是否退出" + title
    // The about box: title, version, the database (file or server, never a password)
    // and the data folder.
    static QString AboutText(const QString& applicationTitle, const QString& versionText,
                             const QString& databaseText, const QString& dataFolder);
    static QString NoViewHint();  // the window's hint before a view is chosen

private:
    TQData* FData;
    QList<TLevelRange> FLevelRanges;

    int FViewNumber = 0;
    QString FViewCaption;
    QString FViewTable;
    QString FCondition;
    QString FOrderBy;
    QString FDescription;
    int FTotalCount = 0;
    bool FReadFailed = false;  // the last read of the list failed: its rows are not data
    std::unique_ptr<TListCounter> FCounter;
    bool FCountPending = false;
    int FRowCap = 0;  // the row cap of the list being counted
    QString FCountSql;  // the count of the list shown now ("" none)
    bool FListChangeEnabled = false;
    QString FRegionCode;
    bool FIncludeSubRegions = false;
    bool FAnalysisSalesSection = false;
};
