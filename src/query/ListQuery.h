#pragma once
#include "core/QData.h"
#include "core/TableInfo.h"

#include <QString>
#include <QStringList>
#include <functional>


// What the list SQL depends on besides its table, fields, grouping, order and
// condition: the view, the selected region and the user's context.
struct TListContext {
    int ViewNumber = 0;              // 0, 1, 2 … table views; -1 recycle bin; -2 analysis …
    QString RegionCode;              // region of the selected tree node; empty: none selected
    QString UserRegion = QStringLiteral("0.001");
    bool IncludeSubRegions = false;  // "包含下级资料"
    int RowCount = 1000;             // rows fetched per list; 0 or less: no cap
    bool HideGM = false;             // t_parameter.HideGM is set: the sales-line view stays empty
    QString ScopeFilter;             // the customers the login lets the user see; empty: all
    bool ReadsFamily = true;         // the user may read t_familymember (SYS.QUE.FAMILYMEMBER or administrator)

    bool RecycleBin() const { return ViewNumber == -1; }
    // The region the list shows: the selected node's, else the user's.
    QString EffectiveRegion() const { return RegionCode.isEmpty() ? UserRegion : RegionCode; }
};

// What the dictionary says about a table.
struct TTableFacts {
    TTableFacts() = default;
    TTableFacts(bool linked, bool known, const QString& key = QString()) : Linked(linked), Known(known), Key(key) {}
    bool Linked = false;  // IsLinkedTable: the rows belong to customers (cm or a detail table)
    bool Known = false;   // IndexOfTable ≠ -1: one of the record tables
    QString Key;          // the table's identity column ("" unknown): the last key of every list order
};

// The quick-find bar.
struct TQuickFindInput {
    QString CardNo;    // "会员卡号"
    QString Name;      // cm_name
    QString Tel;       // "手机/电话"
    QString WorkUnit;  // cm_work_unit
    QString Type;      // "客户类型" (cm_type)
    bool SearchAll = true;  // "全程检索": no region filter
    bool Exact = true;      // "精确查询"
    bool Fuzzy = false;     // "模糊查询"
    // Further conditions joined with AND to every lookup (TListFilter::Condition: built
    // from fields, operators and values, never a user's SQL); empty: none.
    QString Condition;
    // The user's rights that decide the match mode.
    bool HasSearchAllRight = false;  // SYS.OTHER.SEARCHALL
    bool IsAdministrator = false;
};

struct TQuickFindSql {
    QString Sql;      // empty when there is nothing to find
    QString Message;  // "请填写查询条件。" when every input is empty
    int MatchMode = 1;
};

// Outcome of running a list query on a dataset.
struct TListResult {
    bool Ok = false;
    QString Sql;           // the list SQL
    QString CountSql;      // the count SQL when it ran (empty otherwise)
    int RowsFetched = 0;
    int TotalCount = 0;    // FTotalCount
    bool CountPending = false;  // the count was left to the caller (CountSql): TotalCount is the rows read so far
    QString Message;       // message for the user, empty when none
};

// Outcome of a click on a column title.
struct TTitleSort {
    QString Field;         // the clicked column's field (for the sort in memory and the marker)
    QString OrderBy;       // the new FOrderBy: the quoted field name, " DESC" when descending
    bool Descending = false;
    bool Requery = false;  // the list must be queried again with OrderBy; otherwise sort in memory
    QString LogLine;       // "Sort1:" + OrderBy
};

// The customer list query of the main window, without the window: the SQL of
// every list (also the grouped queries of the analysis page), the count of a capped
// list, the client filter of the view, the title sort and the quick-find SQL. The functions that take TQData read the
// user context and the dictionary from it; the others take everything explicitly.
class TListQuery {
public:
    // --- list SQL ---

    // The condition with the marker blocks of `table` unwrapped ("/*" + table and
    // table + "*/" deleted, any case) and every other "/*" … "*/" block deleted. Text
    // inside string literals is never touched. An opening without a closing keeps the
    // rest of the text; its "/*" is dropped so that no comment can hide what follows.
    static QString UnwrapMarkerBlocks(const QString& condition, const QString& table);

    // The list SQL. `fields` beginning with "count" without a grouping make the count
    // form: no row cap and no order, so the count covers every matching row. A list of
    // rows (no grouping, no DISTINCT) ends its order with the table's key after the
    // user's order, so equal values keep one order and a saved row stays in its place.
    static QString BuildSelectSQL(const TDBClass* dialect, const TListContext& context, const TTableFacts& facts,
                                  const QString& table, const QString& fields, const QString& groupBy,
                                  const QString& orderBy, const QString& condition);
    // The count of the rows the list of the same table and condition selects.
    static QString BuildCountSQL(const TDBClass* dialect, const TListContext& context, const TTableFacts& facts,
                                 const QString& table, const QString& condition);
    static bool IsCountForm(const QString& fields, const QString& groupBy);
    // "table.key" that closes the order of a list of rows; "" when there is none.
    static QString StableOrderKey(const QString& table, const TTableFacts& facts, const QString& fields,
                                  const QString& groupBy);
    // `orderBy` followed by the stable key (unless it ends with it already).
    static QString StableOrder(const QString& orderBy, const QString& key);

    // The same, reading the user context and the dictionary from `data`.
    static TListContext ContextOf(const TQData* data, int viewNumber, const QString& regionCode, bool includeSubRegions);
    static TTableFacts FactsOf(const TTableInfos* infos, const QString& table)
    {
        TTableFacts f;
        if (infos) {
            f.Known = infos->IndexOfTable(table.trimmed()) != -1;
            f.Linked = infos->IsLinkedTable(table.trimmed());
            // The table objects are a cache filled on first use: reading one changes no fact.
            if (f.Known)
                if (const TTableInfo* info = const_cast<TTableInfos*>(infos)->GetTableInfo(table.trimmed()))
                    f.Key = info->FAutoIncField;
        }
        return f;
    }
    static QString BuildSelectSQL(TQData* data, const TListContext& context, const QString& table,
                                  const QString& fields, const QString& groupBy, const QString& orderBy,
                                  const QString& condition)
    {
        return BuildSelectSQL(data ? data->Dialect() : nullptr, context,
                              FactsOf(data ? data->TableInfos() : nullptr, table), table, fields, groupBy, orderBy,
                              condition);
    }

    // --- running the list (ComboQuery without the window) ---

    // The client filter of a view: "fDelete=1" in the recycle bin, "fDelete=0" in
    // view 0, none otherwise.
    static QString ClientFilterText(int viewNumber);
    // The filter as a dataset filter (rows without a fdelete field pass).
    static std::function<bool(const TDataSet&, int)> ClientFilter(int viewNumber);
    // A capped list needs its count when it came back full.
    static bool NeedsCount(int rowsFetched, int rowCount);

    // Closes `list`, runs the list SQL on it with the view's client filter and, when
    // the list came back full (or has rows its query has not read yet), the count on
    // the data module's scratch query; with `countLater` the count is only built
    // (CountSql, CountPending) for the caller to run in the background. Errors
    // leave the list closed and write "TForm_Main.ComboQuery: " + error + CRLF + SQL;
    // a failing count leaves TotalCount at the rows fetched. A sort in memory is
    // dropped (the server's order applies). The caller sets the list's update table
    // (for a detail view the detail table, so that grid edits change only it).
    static TListResult ComboQuery(TQData* data, TDataSet* list, const TListContext& context, const TTableFacts& facts,
                                  const QString& table, const QString& fields, const QString& orderBy,
                                  const QString& condition, bool countLater = false);

    // --- sorting by a column title ---
    // `sortedAscending`: the clicked column shows the ascending marker now.
    // `listGrid`: the grid is the customer list (capped lists are queried again).
    static TTitleSort TitleClick(const TDBClass* dialect, const QString& fieldName, bool sortedAscending,
                                 bool listGrid, int rowsFetched, int totalCount);

    // --- quick find ---
    // m: 1 exact, 0 prefix, 2 contains.
    static int MatchMode(const TQuickFindInput& input);
    // One term: column = value, or column LIKE pattern with the user's %, _ and \ literal.
    static QString MatchTerm(const QString& column, const QString& value, int matchMode,
                             bool exact);
    // The quick-find SQL of the current table. `fields`: the table's select list.
    // Exact lookups of name, telephone or work unit make a union of one lookup per
    // column; otherwise one select ANDs the groups ("1>0" form). Both carry the user's
    // scope. A family member's match is "(cm.cm_areaname, cm.cm_id) IN (select
    // fcm_areaname, fcm_id from t_familymember where …)", which both engines answer
    // from the family member's index. Without context.ReadsFamily the family members are
    // left out and only the customers' own columns are searched.
    static TQuickFindSql QuickFindSQL(const TListContext& context, const TTableFacts& facts,
                                      const QString& table, const QString& fields, TQuickFindInput input);
    // Runs it on `list` (the view's client filter applies). Errors leave the list
    // closed, give the message "查询失败" and write "QueryFast: " + error + CRLF + SQL.
    static TListResult QuickFind(TDataSet* list, const TListContext& context, const TTableFacts& facts,
                                 const QString& table, const QString& fields, const TQuickFindInput& input);

    // The FROM text of a table: detail tables are joined to cm.
    static QString FromText(const TTableFacts& facts, const QString& table);
};
