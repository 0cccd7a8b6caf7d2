/*
 * Holds the main window's logic that needs no widgets: it builds the view menu from table infos
 * and rights, runs list queries through TListQuery, tracks the total row count, and works out
 * status, description, scroll, footer and row colour values. SetView fixes the current view and
 * table. ComboQuery or QuickFind fill the grid's data set and keep the count SQL, which Recount
 * reuses after the list changes. A background TListCounter can report the full count later;
 * FCountPending marks that wait, and CancelCount drops any result still coming. Many helpers are
 * static, so they work on plain values.
 */
#include "MainPresenter.h"

#include "core/DataSet.h"
#include "core/DataSetValues.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "dictionary/CMInfoPresenter.h"
#include "query/ListCount.h"
#include "sales/MemberScoreViewQuery.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Commands that keep this default menu are the tool bar and list pop-up ones; ToolCommands selects
// them by comparing with it.
const QString kToolBar;  // the tool bar and the list pop-up

const QString kMenuFile = QStringLiteral("文件(&F)");
const QString kMenuQuickEntry = QStringLiteral("快速录入(&E)");
const QString kMenuSettings = QStringLiteral("设置(&S)");
const QString kMenuViews = QStringLiteral("客户信息(&I)");
const QString kMenuReports = QStringLiteral("自定义报表");
const QString kMenuHelp = QStringLiteral("帮助(&H)");

// Lets the command table read as one call per line; by default the menu is the tool bar and the
// entry starts no group.
TCommandEntry command(const char* name, const QString& caption, const QString& hint, const QString& menu = kToolBar,
                     const QString& shortcut = QString(), bool groupStart = false)
{
    return {QString::fromLatin1(name), caption, hint, menu, shortcut, groupStart};
}

}  // namespace

// ---------------------------------------------------------------------------
// remembered settings

namespace {
// Keys of the "WINDOWS" section of the ini file that Read and Write use.
const QString kWindows = QStringLiteral("WINDOWS");
const QString kIncludeSubKey = QStringLiteral("IncludeSubRegions");
const QString kRegionKey = QStringLiteral("LastRegion");
const QString kGeometryKey = QStringLiteral("MainGeometry");
const QString kStateKey = QStringLiteral("MainState");
}  // namespace

TMainWindowSettings TMainWindowSettings::Read(const TIniFile& ini, bool maySeeSubRegions)
{
    TMainWindowSettings s;
    // Without the right to see sub-regions the option is off whatever the file holds; with it, a
    // missing key means on.
    s.IncludeSubRegions = maySeeSubRegions && ini.ReadBool(kWindows, kIncludeSubKey, true);
    s.RegionCode = ini.ReadString(kWindows, kRegionKey).trimmed();
    // Geometry and state are kept as Base64 text; an empty value decodes to an empty array.
    s.Geometry = QByteArray::fromBase64(ini.ReadString(kWindows, kGeometryKey).toLatin1());
    s.State = QByteArray::fromBase64(ini.ReadString(kWindows, kStateKey).toLatin1());
    return s;
}

bool TMainWindowSettings::Write(TIniFile& ini) const
{
    // Each write happens before `ok` is tested, so one failure does not stop the later writes; the
    // result is true only if every write succeeded.
    bool ok = ini.WriteBool(kWindows, kIncludeSubKey, IncludeSubRegions);
    ok = ini.WriteString(kWindows, kRegionKey, RegionCode) && ok;
    // An empty geometry or state is not written, so the value already in the file stays.
    if (!Geometry.isEmpty())
        ok = ini.WriteString(kWindows, kGeometryKey, QString::fromLatin1(Geometry.toBase64())) && ok;
    if (!State.isEmpty())
        ok = ini.WriteString(kWindows, kStateKey, QString::fromLatin1(State.toBase64())) && ok;
    return ok;
}

TMainPresenter::TMainPresenter(TQData* data)
    : FData(data)
    , FCounter(std::make_unique<TListCounter>())
{
    // The counter itself is the context object, so the connection ends with the counter.
    QObject::connect(FCounter.get(), &TListCounter::countReady, FCounter.get(),
                     [this](quint64, qint64 count, bool ok) {
                         // A count that arrives after CancelCount, or after one was already taken,
                         // is dropped.
                         if (!FCountPending)
                             return;
                         FCountPending = false;
                         // A failing count leaves the rows read.
                         if (ok)
                             FTotalCount = static_cast<int>(std::max<qint64>(count, FTotalCount));
                         // The handler runs whether or not the count succeeded, so the status text
                         // leaves "…" in both cases.
                         if (OnTotalCountChanged)
                             OnTotalCountChanged();
                     });
}

TMainPresenter::~TMainPresenter() = default;

// ---------------------------------------------------------------------------
// view menu

QList<TViewEntry> TMainPresenter::BuildViewMenu(const QStringList& tables, const QStringList& captions,
                                                const TViewRights& rights)
{
    // The number of a table entry is its index in `tables`, kept even when earlier tables are
    // skipped, so ListTable maps it back to the same table.
    QList<TViewEntry> entries;
    for (int i = 0; i < tables.size(); ++i) {
        const QString table = tables.at(i);
        // An administrator sees every table; anyone else needs a MayQuery that is set and allows
        // the table.
        if (!rights.Administrator && !(rights.MayQuery && rights.MayQuery(table)))
            continue;
        // A missing or blank caption falls back to the table name: tables {cm, gm} with captions
        // {"客户"} give "客户" and "gm".
        const QString caption = i < captions.size() && !captions.at(i).trimmed().isEmpty() ? captions.at(i).trimmed() : table;
        entries.append({i, caption, table, false});
    }
    // Entries with the last flag set are separators; their other fields stay empty.
    entries.append({0, QString(), QString(), true});
    if (rights.Administrator)
        entries.append({MainView::RecycleBin, QStringLiteral("回收站"), QString(), false});
    if (rights.Analyze) {
        entries.append({0, QString(), QString(), true});
        entries.append({MainView::Analysis, QStringLiteral("决策分析"), QString(), false});
    }
    // "综合分析" is added for every user, unlike the other special views.
    entries.append({MainView::Composite, QStringLiteral("综合分析"), QString(), false});
    if (rights.PointScheme)
        entries.append({MainView::MemberPoints, QStringLiteral("会员积分统计"), QString(), false});
    if (rights.OtherAdm) {
        entries.append({0, QString(), QString(), true});
        entries.append({MainView::Terminal, QStringLiteral("终端信息"), QString(), false});
        entries.append({0, QString(), QString(), true});
        entries.append({MainView::SystemLog, QStringLiteral("系统日志"), QString(), false});
    }
    return entries;
}

TViewRights TMainPresenter::RightsOf(const TQData* data)
{
    TViewRights r;
    // Without data every right keeps its default value.
    if (!data)
        return r;
    r.Administrator = data->HasOtherRight(TOtherRight::Administrator);
    r.OtherAdm = data->HasOtherRight(TOtherRight::SystemManagement);
    r.Analyze = data->HasAnalyzeRight(-1);
    // The function keeps the `data` pointer, so it must not be called after that object is gone.
    r.MayQuery = [data](const QString& table) { return data->HasQueryRight(table, 1); };
    return r;
}

QList<TViewEntry> TMainPresenter::ViewMenu() const
{
    QStringList tables;
    QStringList captions;
    if (FData && FData->TableInfos()) {
        TTableInfos* infos = FData->TableInfos();
        tables = infos->FTables;
        for (int i = 0; i < tables.size(); ++i) {
            // There may be fewer captions than tables; a missing or blank caption takes the
            // display name from the table info.
            QString caption = i < infos->FTableCaptions.size() ? infos->FTableCaptions.at(i) : QString();
            if (caption.trimmed().isEmpty())
                if (TTableInfo* info = infos->TableInfoAt(i))
                    caption = info->FDisplayName;
            captions << caption;
        }
    }
    TViewRights rights = RightsOf(FData);
    // The points view is offered only when a point scheme is installed.
    rights.PointScheme = TMemberScoreViewQuery::InstalledScheme(FData) != TPointScheme::None;
    return BuildViewMenu(tables, captions, rights);
}

QString TMainPresenter::StripParenthesis(const QString& caption)
{
    // Removes each bracketed part, with ASCII or full-width brackets in any mix: "客户信息(全部)" gives
    // "客户信息", and "销售（本月） " gives "销售".
    static const QRegularExpression parenthesis(QStringLiteral("[(（][^)）]*[)）]"));
    QString s = caption;
    s.remove(parenthesis);
    return s.trimmed();
}

// ---------------------------------------------------------------------------
// state

void TMainPresenter::SetView(int viewNumber, const QString& caption)
{
    FViewNumber = viewNumber;
    FViewCaption = caption;
    // Only list views have a table; for the others ComboQuery looks the table up again from the
    // view number, and MayEditInGrid refuses.
    FViewTable = IsListView(viewNumber) ? ListTable(viewNumber) : QString();
    // A new view starts unsorted, and any count of the old view is dropped.
    FOrderBy.clear();
    CancelCount();
}

void TMainPresenter::CancelCount()
{
    // Both the counter and the flag are reset, so the handler ignores a late result of the old
    // query.
    FCounter->Cancel();
    FCountPending = false;
}

void TMainPresenter::Recount(TDataSet* list)
{
    CancelCount();
    // A closed or missing list counts as empty.
    if (!list || !list->Active()) {
        FTotalCount = 0;
        return;
    }
    // Starts from the rows held; this stays the total when no count is needed.
    FTotalCount = list->RawRecordCount();
    const int cap = Context().RowCount;
    // No count runs when the list was read to its end and TListQuery::NeedsCount finds the rows
    // held enough, when the last query kept no count SQL, or when there is no data.
    if ((list->AtEnd() && !TListQuery::NeedsCount(FTotalCount, cap)) || FCountSql.isEmpty() || !FData)
        return;
    FCountPending = true;
    // The context's row limit, which RowsHeld uses while the list is not at its end.
    FRowCap = cap;
    FCounter->Start(FData->adocMain(), FCountSql);
}

QString TMainPresenter::ListTable(int viewNumber) const
{
    const TTableInfos* infos = FData ? FData->TableInfos() : nullptr;
    const QStringList tables = infos ? infos->FTables : QStringList();
    // The recycle bin reads from the first table, or from "cm" when no table infos are loaded.
    if (viewNumber == MainView::RecycleBin)
        return tables.isEmpty() ? QStringLiteral("cm") : tables.first();
    // View numbers outside 0..tables-1 have no list table.
    if (viewNumber >= 0 && viewNumber < tables.size())
        return tables.at(viewNumber);
    return QString();
}

TListContext TMainPresenter::Context() const
{
    return TListQuery::ContextOf(FData, FViewNumber, FRegionCode, FIncludeSubRegions);
}

TTableFacts TMainPresenter::Facts(const QString& table) const
{
    return TListQuery::FactsOf(FData ? FData->TableInfos() : nullptr, table);
}

QString TMainPresenter::SelectFields(const QString& table) const
{
    TTableInfos* infos = FData ? FData->TableInfos() : nullptr;
    if (infos && !table.isEmpty())
        if (TTableInfo* info = infos->GetTableInfo(table))
            if (!info->FSelectFields.trimmed().isEmpty())
                return info->FSelectFields;
    // Without table info or a field list, the query selects every column.
    return QStringLiteral("*");
}

// ---------------------------------------------------------------------------
// list

TListResult TMainPresenter::ComboQuery(TDataSet* list, const QString& condition)
{
    // FViewTable is empty for views that are not lists, so the table is looked up again from the
    // view number.
    const QString table = FViewTable.isEmpty() ? ListTable(FViewNumber) : FViewTable;
    TListResult r;
    // With no table or no data set, the default result is returned and nothing is queried.
    if (table.isEmpty() || !list)
        return r;
    {
        // Edits in the grid go to the table of the view only; the key is its identity.
        TTableInfos* infos = FData ? FData->TableInfos() : nullptr;
        TTableInfo* info = infos ? infos->GetTableInfo(table) : nullptr;
        // The auto-increment field is the key when it is known; otherwise "id".
        const QString key = info && !info->FAutoIncField.isEmpty() ? info->FAutoIncField : QStringLiteral("id");
        list->SetUpdateTable(table, {key}, key);
        // Customers added through the list take their code through the retrying insert.
        if (FData)
            FData->AttachCustomerCodes(list, table.compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0);
    }
    // The old count is cancelled before the new query so its result cannot overwrite the new
    // total.
    CancelCount();
    const TListContext context = Context();
    r = TListQuery::ComboQuery(FData, list, context, Facts(table), table, SelectFields(table), FOrderBy, condition,
                               true);
    // The count SQL is kept only after a successful read, so a Recount after a failed read starts
    // no count.
    FCountSql = r.Ok ? TListQuery::BuildCountSQL(FData ? FData->Dialect() : nullptr, context, Facts(table), table,
                                                 condition)
                     : QString();
    FTotalCount = r.Ok ? r.TotalCount : 0;
    // Kept so StatusText can tell a failed read from an empty list.
    FReadFailed = !r.Ok;
    // When the result says the full count is still to come, the background counter starts with the
    // result's count SQL, and the total shows "…" until it reports.
    if (r.Ok && r.CountPending) {
        FCountPending = true;
        FRowCap = context.RowCount;
        FCounter->Start(FData->adocMain(), r.CountSql);
    }
    return r;
}

int TMainPresenter::RowsHeld(const TDataSet* list) const
{
    if (!list || !list->Active())
        return 0;
    const int read = list->RecordCount();
    // When the list is at its end, or a count is running, the rows read are the answer.
    if (list->AtEnd() || FCountPending)
        return read;
    // Otherwise the list holds up to the capped total: 200 read, a total of 5000 and a cap of 1000
    // give 1000; with a cap of 0 the total itself is used.
    const int held = FRowCap > 0 ? std::min(FTotalCount, FRowCap) : FTotalCount;
    return std::max(read, held);
}

TListResult TMainPresenter::QuickFind(TDataSet* list, TQuickFindInput input)
{
    if (FData) {
        // The rights come from the data and replace whatever the caller put in.
        input.HasSearchAllRight = FData->HasOtherRight(TOtherRight::SearchAllCustomers);
        input.IsAdministrator = FData->HasOtherRight(TOtherRight::Administrator);
    }
    const QString table = FViewTable.isEmpty() ? ListTable(FViewNumber) : FViewTable;
    CancelCount();
    const TListResult r = TListQuery::QuickFind(list, Context(), Facts(table), table, SelectFields(table), input);
    // A find that built no SQL leaves FReadFailed as it was.
    if (!r.Sql.isEmpty())
        FReadFailed = !r.Ok;
    if (r.Ok) {
        FTotalCount = r.TotalCount;
        // Later Recount calls count the found rows by wrapping the find's own SQL in a derived
        // table named "found".
        FCountSql = QStringLiteral("select count(*) from (") + r.Sql + QStringLiteral(") found");
        if (list)  // the view's client filter stays in force
            list->SetFilter(TListQuery::ClientFilter(FViewNumber));
    } else if (!r.Sql.isEmpty()) {
        // A failed find that built SQL shows zero; one without SQL leaves the total unchanged.
        FTotalCount = 0;
    }
    return r;
}

TTitleSort TMainPresenter::TitleClick(const QString& field, bool sortedAscending, bool listGrid, int rowsFetched)
{
    // While the count is pending it is not known whether the list holds every row:
    // the database sorts.
    const int total = !listGrid ? rowsFetched : (FCountPending ? rowsFetched + 1 : FTotalCount);
    const TTitleSort s = TListQuery::TitleClick(FData ? FData->Dialect() : nullptr, field, sortedAscending, listGrid,
                                                rowsFetched, total);
    WriteLog(s.LogLine);
    // Only the list grid's order is remembered; ComboQuery uses it until SetView clears it.
    if (listGrid)
        FOrderBy = s.OrderBy;
    return s;
}

QString TMainPresenter::StatusText(int rowsFetched, int recordNumber, int selectCount) const
{
    // A list that could not be read is no empty list.
    if (FReadFailed)
        return QStringLiteral(" [无法读取数据] ");
    // A pending count is passed as -1, which the static form shows as "…".
    return StatusText(FCountPending ? -1 : FTotalCount, rowsFetched, recordNumber, selectCount);
}

// ---------------------------------------------------------------------------
// status bar

QString TMainPresenter::StatusText(int totalCount, int rowsFetched, int recordNumber, int selectCount)
{
    // Total 5000, 1000 fetched, record 3 and 2 selected give " [共 5000 条] [显示 1000 条] [当前第 3 条]
    // [选中 2 条]".
    QString s = QStringLiteral(" [共 ") + (totalCount < 0 ? QStringLiteral("…") : QString::number(totalCount))
        + QStringLiteral(" 条] ");
    // "[显示 …]" appears only when fewer rows were fetched than the total; with the pending total of
    // -1 it never appears.
    if (rowsFetched < totalCount)
        s += QStringLiteral("[显示 ") + QString::number(rowsFetched) + QStringLiteral(" 条] ");
    // A record number below zero shows as 0.
    s += QStringLiteral("[当前第 ") + QString::number(std::max(recordNumber, 0)) + QStringLiteral(" 条] ");
    s += QStringLiteral("[选中 ") + QString::number(selectCount) + QStringLiteral(" 条]");
    return s;
}

QString TMainPresenter::AnalysisStatusText(int rows)
{
    return QStringLiteral("共 ") + QString::number(rows) + QStringLiteral(" 条分析结果");
}

QString TMainPresenter::LogStatusText(int rows)
{
    return QStringLiteral("共 ") + QString::number(rows) + QStringLiteral(" 条日志记录");
}

QString TMainPresenter::ElapsedText(qint64 milliseconds)
{
    return QStringLiteral("  [耗时") + QString::number(milliseconds) + QStringLiteral("毫秒]");
}

int TMainPresenter::SelectCount(TSelection kind, int bookmarks, int rows, int top, int bottom)
{
    switch (kind) {
    case TSelection::Bookmarks: return std::max(bookmarks, 0);
    case TSelection::Columns:
    case TSelection::All: return std::max(rows, 0);
    // A rectangle counts the rows from top to bottom inclusive: top 4 and bottom 9 give 6; a
    // reversed pair gives 0.
    case TSelection::Rectangle: return std::max(bottom - top + 1, 0);
    case TSelection::None: break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// scroll bar

int TMainPresenter::ScrollMaximum(int rows)
{
    // The maximum is never below 1, so 0 or 1 rows still give the range 0..1.
    return rows < 2 ? 1 : rows - 1;
}

int TMainPresenter::ScrollLargeStep(int visibleRows)
{
    // Each page leaves two rows of overlap and moves at least one row: 20 visible rows give a step
    // of 18.
    return std::max(visibleRows - 2, 1);
}

int TMainPresenter::ScrollPosition(int recordNumber, int rows)
{
    // Records count from 1 and positions from 0: record 1 is position 0, and a record past the end
    // stops at the maximum.
    return std::clamp(recordNumber - 1, 0, ScrollMaximum(rows));
}

int TMainPresenter::RecordForScroll(int position, int rows, bool browsing)
{
    if (!browsing || rows <= 0)
        return 0;
    // The inverse of ScrollPosition: with 50 rows, position 49 gives record 50; 0 means no record,
    // returned when not browsing or when the list is empty.
    return std::clamp(position + 1, 1, rows);
}

// ---------------------------------------------------------------------------
// description

QString TMainPresenter::DescriptionText(const QString& regionName, bool includeSubRegions, const QString& description,
                                       const QString& viewCaption, bool conditionActive)
{
    // "华东 " with sub-regions, description "快速查询", caption "客户信息(全部)" and a condition give
    // "华东(含下级)快速查询 的客户信息 查询结果".
    QString s = regionName.trimmed();
    if (includeSubRegions)
        s += QStringLiteral("(含下级)");
    s += description;
    s += QStringLiteral(" 的");
    s += StripParenthesis(viewCaption);
    if (conditionActive)
        s += QStringLiteral(" 查询结果");
    return s;
}

QString TMainPresenter::QuickFindDescription(const QString& regionName, bool searchAll, const QString& viewCaption)
{
    // A search over all regions names "全部地区" with no sub-region mark; otherwise the given region
    // is shown with its sub-regions.
    return searchAll ? DescriptionText(QStringLiteral("全部地区"), false, QStringLiteral("快速查询"), viewCaption, true)
                     : DescriptionText(regionName, true, QStringLiteral("快速查询"), viewCaption, true);
}

QString TMainPresenter::RegionName(const QString& code) const
{
    // No data or an empty code gives an empty name without a query.
    if (!FData || code.isEmpty())
        return QString();
    return FData->OpenScalar(QStringLiteral("select dept_name from dept_info where dept_code=") + SqlText::Quoted(code))
        .toString()
        .trimmed();
}

// ---------------------------------------------------------------------------
// current table

QString TMainPresenter::CurrentTableName(const QStringList& tables, int viewNumber, bool salesSectionActive)
{
    // Only the analysis view with its sales section active names GM.
    if (viewNumber == MainView::Analysis && salesSectionActive)
        return QStringLiteral("GM");
    // Any negative view number gives the first table, or "CM" when none are loaded; numbers past
    // the tables give an empty name.
    if (viewNumber < 0)
        return tables.isEmpty() ? QStringLiteral("CM") : tables.first().toUpper();
    if (viewNumber < tables.size())
        return tables.at(viewNumber).toUpper();
    return QString();
}

QString TMainPresenter::CurrentTableName() const
{
    const TTableInfos* infos = FData ? FData->TableInfos() : nullptr;
    return CurrentTableName(infos ? infos->FTables : QStringList(), FViewNumber, FAnalysisSalesSection);
}

QString TMainPresenter::CurrentTableDisplayName() const
{
    const QString name = CurrentTableName();
    TTableInfos* infos = FData ? FData->TableInfos() : nullptr;
    if (!infos || name.isEmpty())
        return QString();
    TTableInfo* info = infos->GetTableInfo(name);
    return info ? info->FDisplayName : QString();
}

// ---------------------------------------------------------------------------
// row colours

QString TMainPresenter::LevelRangesSql(const QString& minField, const QString& maxField)
{
    // Reads the level ranges and their colours from the member rows whose fdeptcode is '0.001',
    // lowest minimum first, an order ColorIndexFor relies on.
    return QStringLiteral("select ") + minField + QLatin1Char(',') + maxField
        + QStringLiteral(",fcolor from member where fdeptcode=") + SqlText::Quoted(QStringLiteral("0.001"))
        + QStringLiteral(" order by ") + minField;
}

bool TMainPresenter::LoadLevelRanges()
{
    // Cleared first, so any failure below leaves no ranges.
    FLevelRanges.clear();
    if (!FData)
        return false;
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString minField = FData->Settings.MinField;
    const QString maxField = FData->Settings.MaxField;
    // The field names come from the settings and go into the SQL unquoted, so only plain
    // identifiers are accepted; any other name is logged and refused.
    if (!plainName.match(minField).hasMatch() || !plainName.match(maxField).hasMatch()) {
        WriteLog(QStringLiteral("TForm_Main.LoadLevelRanges: 等级字段名错误：") + minField + QLatin1Char(',') + maxField);
        return false;
    }
    TDataSet ds(FData->adocMain());
    if (!FData->Open(LevelRangesSql(minField, maxField), &ds))
        return false;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        TLevelRange r;
        r.Min = ds.AsFloat(minField);
        r.Max = ds.AsFloat(maxField);
        // A null colour takes index 2, the same index a score in no range gets.
        r.ColorIndex = ds.IsNull(QStringLiteral("fcolor")) ? 2 : ds.AsInteger(QStringLiteral("fcolor"));
        FLevelRanges.append(r);
    }
    return true;
}

int TMainPresenter::ColorIndexFor(const QList<TLevelRange>& ranges, double score)
{
    const auto inRange = [score](const TLevelRange& r) { return r.Min <= score && score <= r.Max; };
    // A score of zero or less takes the first matching range from the start, and a positive score
    // the last from the end, so where ranges share a bound the higher range wins: ranges [0,100]→3
    // and [100,500]→5 give 5 for 100 and 3 for 0.
    if (score <= 0) {
        for (const TLevelRange& r : ranges)
            if (inRange(r))
                return r.ColorIndex;
    } else {
        for (qsizetype i = ranges.size() - 1; i >= 0; --i)
            if (inRange(ranges.at(i)))
                return ranges.at(i).ColorIndex;
    }
    return 2;
}

quint32 TMainPresenter::ColourRgb(int colorIndex)
{
    static const quint32 colours[16] = {0x00FFFF, 0x000000, 0x0000FF, 0xFF00FF, 0x808080, 0x008000,
                                        0x00FF00, 0x800000, 0x000080, 0x808000, 0x800080, 0xFF0000,
                                        0xC0C0C0, 0x008080, 0xFFFFFF, 0xFFFF00};
    // Indexes count from 1 over the 16 entries; anything outside 1..16 gives 0x000000.
    if (colorIndex < 1 || colorIndex > 16)
        return 0x000000;
    return colours[colorIndex - 1];
}

// ---------------------------------------------------------------------------
// footer

QStringList TMainPresenter::FooterSumFields()
{
    return {QStringLiteral("cm_score"), QStringLiteral("cm_sum"), QStringLiteral("cm_historyscore"),
            QStringLiteral("fgetmoney"), QStringLiteral("fscore"), QStringLiteral("fmoney"),
            QStringLiteral("fqty"), QStringLiteral("fsendqty")};
}

bool TMainPresenter::HasFooter(bool displaySum, int viewNumber)
{
    // The footer shows only when sums are switched on, and only for views 0 to 2 and the recycle
    // bin.
    return displaySum && ((viewNumber >= 0 && viewNumber <= 2) || viewNumber == MainView::RecycleBin);
}

QHash<QString, double> TMainPresenter::FooterSums(const TDataSet& list, const QStringList& fields)
{
    QHash<QString, double> sums;
    // Fields missing from the list are left out of the result; keys are lower-cased.
    for (const QString& f : fields) {
        const int field = list.FieldIndex(f);
        if (field < 0)
            continue;
        double sum = 0;
        // Only the rows held in the data set are summed.
        const int rows = list.RecordCount();
        for (int row = 0; row < rows; ++row) {
            bool ok = false;
            const double v = list.Value(row, field).toDouble(&ok);
            // Values that do not convert to a number are skipped.
            if (ok)
                sum += v;
        }
        sums.insert(f.toLower(), sum);
    }
    return sums;
}

QString TMainPresenter::SumText(double sum)
{
    return TDataSetValues::SumText(sum);
}

QString TMainPresenter::FooterText(const QString& field, double sum)
{
    // Money fields use the money format; the others use SumText.
    return TDataSetValues::IsMoneyField(field) ? TDataSetValues::MoneyText(sum) : SumText(sum);
}

// ---------------------------------------------------------------------------
// editing in the list grid

bool TMainPresenter::MayEditInGrid() const
{
    // Only list views with a table can be edited in the grid.
    if (!FData || FViewNumber < 0 || FViewTable.isEmpty())
        return false;
    // The table's modify right, as for the record editor.
    return FData->HasOtherRight(TOtherRight::Administrator) || FData->HasTableRight(FViewTable, 2);
}

QStringList TMainPresenter::GridLockedFields()
{
    return {QStringLiteral("id"),          QStringLiteral("cm_id"),           QStringLiteral("cm_areaname"),
            QStringLiteral("cm_area"),     QStringLiteral("cm_score"),        QStringLiteral("cm_sum"),
            QStringLiteral("cm_member"),   QStringLiteral("cm_historyscore"), QStringLiteral("fcm_id"),
            QStringLiteral("fcm_areaname")};
}

QString TMainPresenter::CheckGridPost(TDataSet& list) const
{
    // Only view 0 is checked, for a card number already in use; an empty string lets the post go
    // on.
    if (FViewNumber != 0 || !FData)
        return QString();
    if (TCMInfoPresenter::CardNumberTaken(FData, list))
        return QStringLiteral("该会员卡号已经存在。");
    return QString();
}

// ---------------------------------------------------------------------------
// linked data, system log, terminal

QString TMainPresenter::LinkedDataSql(const TTableFacts& facts, const QString& table, const QString& fields,
                                      const QList<qint64>& customerIds)
{
    // The list starts with 0 so it is never empty: ids {7, 9} give "where cm.id in (0,7,9)".
    QStringList ids{QStringLiteral("0")};
    for (qint64 id : customerIds)
        ids << QString::number(id);
    const QString select = fields.trimmed().isEmpty() ? QStringLiteral("*") : fields.trimmed();
    return QStringLiteral("select ") + select + QStringLiteral(" From ") + TListQuery::FromText(facts, table)
        + QStringLiteral(" where cm.id in (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString TMainPresenter::SystemLogSql(const QString& regionCode, bool includeSubRegions)
{
    QString sql = QStringLiteral("select * from syslog");
    const QString filter = TQData::RegionFilter(regionCode, includeSubRegions, QStringLiteral("fareaname"));
    // A blank filter adds no where clause; the filter text is appended right after " where".
    if (!filter.trimmed().isEmpty())
        sql += QStringLiteral(" where") + filter;
    return sql;
}

QStringList TMainPresenter::SystemLogCaptions(const QStringList& fields)
{
    static const QHash<QString, QString> captions = {
        {QStringLiteral("id"), QStringLiteral("序号")},          {QStringLiteral("fareaname"), QStringLiteral("地区编码")},
        {QStringLiteral("floginname"), QStringLiteral("用户")},  {QStringLiteral("ftime"), QStringLiteral("时间")},
        {QStringLiteral("foperation"), QStringLiteral("操作内容")}, {QStringLiteral("fip"), QStringLiteral("IP地址")},
        {QStringLiteral("fopmode"), QStringLiteral("操作类型")},
    };
    QStringList out;
    for (const QString& f : fields)
        out << captions.value(f.toLower(), f);
    return out;
}

QString TMainPresenter::DeptInfoSql(const QString& regionCode)
{
    return QStringLiteral("select * from dept_info where dept_code=") + SqlText::Quoted(regionCode);
}

QStringList TMainPresenter::UserColumns(const QStringList& empInfoColumns)
{
    QStringList columns;
    for (const QString& c : empInfoColumns)
        if (c.compare(QLatin1String("emp_pwd"), Qt::CaseInsensitive) != 0)
            columns << c;
    return columns;
}

QString TMainPresenter::UsersSql(const QString& regionCode) const
{
    const QStringList columns = UserColumns(FData ? FData->TableColumns(QStringLiteral("emp_info")) : QStringList());
    // Without column information a minimal column list is used.
    const QString list = columns.isEmpty() ? QStringLiteral("id,emp_code,emp_name") : columns.join(QLatin1Char(','));
    // Lists only the region's employees whose title group has rows in titlegroup_rights.
    const QString condition = QStringLiteral("emp_deptcode=") + SqlText::Quoted(regionCode)
        + QStringLiteral(" and exists(select * from titlegroup_rights where TitleGroup_code=emp_titlegroupcode)");
    // With data the query text comes from EmpInfoSql; the fallback below adds its own condition
    // that the dimission date is null or empty.
    if (FData)
        return FData->EmpInfoSql(list, condition);
    return QStringLiteral("select ") + list
        + QStringLiteral(" from emp_info where (emp_dimission_date is null or emp_dimission_date='') and ") + condition;
}

// ---------------------------------------------------------------------------
// commands

QList<TCommandEntry> TMainPresenter::Commands()
{
    // This order is the order of the tool bar and of each menu, since MenuCommands keeps it; the
    // last argument sets groupStart, used on "短信", "退出(&X)" and "关于...".
    return {
        // the tool bar and the list pop-up, in order
        command("Action_Query", QStringLiteral("查询(&Q)"), QStringLiteral("信息查询（快捷键：Alt+Q）")),
        command("Action_Add", QStringLiteral("新增(&A)"), QStringLiteral("新增客户信息（快捷键：Alt+A）")),
        command("Action_Delete", QStringLiteral("删除(&D)"), QStringLiteral("删除所选客户信息（快捷键：Alt+D）")),
        command("Action_Restore", QStringLiteral("还原"), QStringLiteral("还原所选客户信息")),
        command("Action_Export", QStringLiteral("导出"), QStringLiteral("导出数据")),
        command("Action_Import", QStringLiteral("导入"), QStringLiteral("导入数据")),
        command("Action_Repeat", QStringLiteral("查重"), QStringLiteral("查询重复数据")),
        command("Action_Change", QStringLiteral("调整(&T)"), QStringLiteral("将数据调整到其他地区（快捷键：Alt+T）")),
        command("Action_UnChange", QStringLiteral("撤销调整"), QStringLiteral("撤消最后一次调整操作")),
        command("Action_Update", QStringLiteral("更新(&U)"), QStringLiteral("批量更新（快捷键：Alt+U）")),
        command("Action_Refresh", QStringLiteral("刷新(&R)"), QStringLiteral("刷新当前区域客户信息（快捷键：Alt+R）")),
        command("Action_SelectAll", QStringLiteral("全选"), QStringLiteral("全选当前区域客户信息")),
        command("Action_UnselectAll", QStringLiteral("全清"), QStringLiteral("清除当前区域客户信息的选择")),
        command("Action_SMS", QStringLiteral("短信"), QStringLiteral("发送手机短信"), kToolBar, QString(), true),
        command("Action_Email", QStringLiteral("邮件"), QStringLiteral("发送邮件")),
        command("Action_Print", QStringLiteral("打印(&P)"), QStringLiteral("打印当前客户信息（快捷键：Alt+P）")),
        command("Action_Envelope", QStringLiteral("打印信封"), QStringLiteral("打印信封")),
        command("Action_Delivery", QStringLiteral("送货单"), QStringLiteral("打印送货单")),
        command("Action_Invite", QStringLiteral("发送邀请"), QStringLiteral("发送邀请")),
        command("Action_SelfHelp", QStringLiteral("自助答疑"), QString()),
        // 文件(&F)
        command("Menu_InputOrderExport", QStringLiteral("录入界面导出"), QString(), kMenuFile),
        command("Menu_InputOrderEdit", QStringLiteral("录入界面修改"), QString(), kMenuFile),
        command("Menu_Import", QStringLiteral("导入"), QStringLiteral("导入数据"), kMenuFile),
        command("Menu_Export", QStringLiteral("导出"), QStringLiteral("导出数据"), kMenuFile),
        command("Menu_Execute", QStringLiteral("执行"), QString(), kMenuFile),
        command("Menu_Backup", QStringLiteral("备份"), QString(), kMenuFile),
        command("Menu_MoveToServer", QStringLiteral("迁移到服务器…"), QString(), kMenuFile),
        command("Menu_Exit", QStringLiteral("退出(&X)"), QString(), kMenuFile, QString(), true),
        // 快速录入(&E)
        command("Menu_InputGM", QStringLiteral("销售记录快速录入"), QString(), kMenuQuickEntry, QStringLiteral("F3")),
        command("Menu_InputFollow", QStringLiteral("跟踪记录快速录入"), QString(), kMenuQuickEntry, QStringLiteral("F4")),
        command("Menu_InputBill", QStringLiteral("订单录入"), QString(), kMenuQuickEntry, QStringLiteral("F5")),
        command("Menu_Stock", QStringLiteral("库存管理"), QString(), kMenuQuickEntry, QStringLiteral("F6")),
        command("Menu_Attend", QStringLiteral("考勤管理"), QString(), kMenuQuickEntry),
        // 设置(&S)
        command("Menu_Recount", QStringLiteral("重新统计"), QString(), kMenuSettings),
        command("Menu_CheckBooks", QStringLiteral("检查数据"), QStringLiteral("检查客户合计、库存和订单是否一致"), kMenuSettings),
        command("Menu_Price", QStringLiteral("价格设置"), QString(), kMenuSettings),
        command("Menu_FieldDefine", QStringLiteral("字段定制"), QString(), kMenuSettings),
        command("Menu_SystemParams", QStringLiteral("系统参数"), QString(), kMenuSettings),
        command("Menu_Member", QStringLiteral("会员设置"), QString(), kMenuSettings),
        command("Menu_ItemSet", QStringLiteral("产品/赠品设置"), QString(), kMenuSettings),
        command("Menu_AwardSet", QStringLiteral("奖品设置"), QString(), kMenuSettings),
        command("Menu_ScoreStyle", QStringLiteral("积分形式"), QString(), kMenuSettings),
        command("Menu_EmpInfo", QStringLiteral("用户管理"), QString(), kMenuSettings),
        command("Menu_Ward", QStringLiteral("邮政编码设置"), QString(), kMenuSettings),
        command("Menu_Subject", QStringLiteral("课程信息设置"), QString(), kMenuSettings),
        command("Menu_TitleGroup", QStringLiteral("权限组设置"), QString(), kMenuSettings),
        // 自定义报表
        command("Menu_DefineReport", QStringLiteral("定义"), QString(), kMenuReports),
        // 帮助(&H)
        command("Menu_AutoPrompt", QStringLiteral("自动提醒"), QString(), kMenuHelp),
        command("Menu_Help", QStringLiteral("Norvale帮助"), QString(), kMenuHelp, QStringLiteral("F1")),
        command("Menu_SelfHelp", QStringLiteral("自助答疑"), QString(), kMenuHelp),
        command("Menu_WebSite", QStringLiteral("星岚网站"), QString(), kMenuHelp),
        command("Menu_DayHint", QStringLiteral("每日提示"), QString(), kMenuHelp),
        command("Menu_About", QStringLiteral("关于..."), QString(), kMenuHelp, QString(), true),
    };
}

QList<TCommandEntry> TMainPresenter::ToolCommands()
{
    return MenuCommands(kToolBar);
}

QList<TCommandEntry> TMainPresenter::MenuCommands(const QString& menu)
{
    QList<TCommandEntry> out;
    // Builds the whole table on each call and keeps the commands of `menu` in table order.
    for (const TCommandEntry& c : Commands())
        if (c.Menu == menu)
            out << c;
    return out;
}

QStringList TMainPresenter::MenuOrder()
{
    // No command in Commands uses "客户信息(&I)"; it appears here only for its place in the menu bar.
    return {kMenuFile, kMenuQuickEntry, kMenuSettings, kMenuViews, kMenuReports, kMenuHelp};
}

// ---------------------------------------------------------------------------
// texts

QString TMainPresenter::WindowTitle(const QString& applicationTitle, const QString& versionText)
{
    // Only the first three characters of the version are shown: "5.20.1" gives "5.2".
    return applicationTitle + versionText.left(3);
}

QString TMainPresenter::CloseQuestion(const QString& applicationTitle)
{
    return QStringLiteral("是否退出") + applicationTitle;
}

QString TMainPresenter::AboutText(const QString& applicationTitle, const QString& versionText,
                                  const QString& databaseText, const QString& dataFolder)
{
    return applicationTitle + QStringLiteral("\n版本 ") + versionText + QStringLiteral("\n\n数据库：") + databaseText
        + QStringLiteral("\n数据文件夹：") + dataFolder;
}

QString TMainPresenter::NoViewHint()
{
    // Names the views menu through kMenuViews, so the hint follows its caption.
    return QStringLiteral("选择 “") + kMenuViews + QStringLiteral("” 下的菜单项可以获取数据");
}
