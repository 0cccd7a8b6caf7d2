#pragma once
#include "query/ListQuery.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataSet;
class TQData;
class TTableInfos;

// One dimension of an analysis section: what the user ticks. The caption is what the
// user sees and becomes the result column's name; the expression is what is selected,
// the grouping what the rows are grouped by (the same, except for the log's region).
struct TAnalysisEntry {
    QString Caption;
    QString Expr;
    QString GroupExpr;
};

// The analysis sections of the analysis bar (the schemes' section aside).
enum class TAnalysisSection { Customer, Sales, Follow, Service, Log };

// What to analyse: the section, the ticked dimensions (captions, in the order of the
// section's list), the period (used by every section but the customers') and the
// list's active condition (a condition built by the program, never typed SQL).
struct TAnalysisRequest {
    TAnalysisSection Section = TAnalysisSection::Customer;
    QStringList Chosen;
    QDate From;
    QDate To;
    QString Condition;
    TListContext Context;  // region, include-sub-regions, user's scope, row cap
};

// A predefined analysis ("综合分析"), a row of AnalyzeProject kept by the administrator.
struct TAnalysisScheme {
    int Id = 0;
    QString Name;          // AnalyzeName
    QString Table;         // TableName
    QString GroupBy;       // ColumnName
    QString DisplayName;   // the grouping columns with their aliases
    QString AnalyzeField;  // the aggregates
    QString Condition;
};

// The analysis as SQL.
struct TAnalysisPlan {
    bool Ok = false;
    QString Error;        // why there is no SQL (an unknown dimension, nothing ticked)
    QString Table;
    QString Select;       // the grouping columns with their captions, then the aggregates
    QString GroupBy;      // also the order
    QString Where;        // the period
    QString Title;        // the chart title: the captions in reverse, then the section's title
    int GroupColumns = 0; // n: the leading grouping columns of the result
    QString Sql;
};

// The statistical analysis without its page: the dimension lists of each section,
// the SQL of an analysis (through the list SQL builder, so the region filter, the
// user's customer restriction and the recycle-bin exclusion apply), running it and
// the footer sums of the result.
class TAnalysisQuery {
public:
    // "客户分析", "销售分析", "跟踪分析", "服务分析", "日志分析".
    static QStringList SectionCaptions();
    // The section of a caption; false when there is none of that name.
    static bool SectionOf(const QString& caption, TAnalysisSection* section);
    static QString SectionCaption(TAnalysisSection section);
    static QString SectionTable(TAnalysisSection section);
    // The title the chart ends with: the section caption, "系统日志分析" for the log.
    static QString SectionTitle(TAnalysisSection section);
    // The customers' section has no period.
    static bool HasPeriod(TAnalysisSection section) { return section != TAnalysisSection::Customer; }

    // The column the period restricts, from the table name: "gm" or "bill" → fdate,
    // follow → fbdate, health → fdate, storein → indate, storeout → outdate,
    // syslog → ftime; empty otherwise.
    static QString PeriodColumn(const QString& table);
    // column >= from and column < the day after to; empty without a period column.
    static QString PeriodCondition(const TDBClass* dialect, const QString& table, const QDate& from, const QDate& to);
    // "年", "月", "日" of a date column, written for the engine.
    static QList<TAnalysisEntry> DateGroupings(const TDBClass* dialect, const QString& dateColumn);

    // The dimension list of a section: the date groupings, the fixed candidates, then
    // the extra candidates kept in t_parameter. A candidate ("table.column" or a column
    // of the section's table) is taken only when its table's dictionary has the column
    // and its input order names it; its caption is the column's display name, and a
    // caption already present is not added again.
    static QList<TAnalysisEntry> Dimensions(TQData* data, TTableInfos* infos, TAnalysisSection section);

    // The aggregate select list of a section (the sales' depends on the grouping list).
    static QString Aggregates(TQData* data, TTableInfos* infos, TAnalysisSection section, const QString& groupBy);

    // The analysis as SQL. Dimensions are looked up by caption in Dimensions(): a caption
    // that is not in the list refuses the request.
    static TAnalysisPlan Build(TQData* data, TTableInfos* infos, const TAnalysisRequest& request);

    // The schemes with aggregates, in sysid order; none when AnalyzeProject lacks the
    // column AnalyzeField.
    static QList<TAnalysisScheme> Schemes(TQData* data);
    // Whether the period applies to a scheme: its table name contains "gm", "follow",
    // "bill", "store" or "syslog".
    static bool SchemeHasPeriod(const TAnalysisScheme& scheme);
    // A scheme's analysis: its own table, grouping, select list (DisplayName, then
    // AnalyzeField) and condition, with the period when it applies; n is 0. The
    // request's section and dimensions are not used.
    static TAnalysisPlan BuildScheme(TQData* data, TTableInfos* infos, const TAnalysisScheme& scheme,
                                     const TAnalysisRequest& request);

    // Runs the plan into `result` (the rows read in full). Failures write
    // "TForm_Result.StartAnalyze: " + SQL + "***" + message to the log and give *error.
    static bool Run(TQData* data, const TAnalysisPlan& plan, TDataSet* result, QString* error);

    // The footer of a result: "小计" in the first column, the sum of every number column
    // after the first n (NULL counts as 0), empty under the grouping and text columns.
    static QVariantList FooterSums(TDataSet* result, int groupColumns);
    static QString FooterCaption();

    // The "状态" column of the schemes' order lists: -1, 0, 1, 2, 3 read "已取消",
    // "待处理", "已完成", "已退货", "已调货" in grey, red, green, blue, blue (*rgb);
    // anything else reads "待处理" in the grid's own colour (*rgb = 0, returns false
    // for the colour).
    static QString StatusText(const QVariant& value, quint32* rgb, bool* coloured);
    static QString StatusColumn() { return QStringLiteral("状态"); }
    // A double click on a row of a scheme on exactly this table opens the order.
    static bool SchemeOpensOrder(const TAnalysisScheme& scheme)
    {
        return scheme.Table.trimmed().compare(QLatin1String("bill"), Qt::CaseInsensitive) == 0;
    }
};

// The pivot's choices after an analysis with n grouping columns: rows and columns
// offer the first n result columns (the first ticked as row, the second as column
// when there is one), the data field the remaining columns (the second chosen, or the
// only one).
struct TPivotChoices {
    QStringList Groups;
    QStringList Data;
    int RowTicked = -1;     // index into Groups; -1 none
    int ColumnTicked = -1;  // index into Groups; -1 none
    int DataChosen = -1;    // index into Data; -1 none

    static TPivotChoices Of(const QStringList& resultColumns, int groupColumns);
};

// The display styles of the analysis page ("显示风格").
namespace AnalysisStyle {
enum : int { Table = 0, Line = 1, Bar = 2, Pie = 3, Matrix = 4, MatrixLine = 5 };
QStringList Captions();  // "数据表格", "折线图", "柱状图", "饼形图", "二维数据表格", "二维折线图"
// The style shown: the pivot styles fall back to the table (for "二维数据表格") and to
// the line (for "二维折线图") when the pivot is not possible.
int Effective(int style, bool pivotEnabled);
inline bool IsChart(int style) { return style == Line || style == Bar || style == Pie || style == MatrixLine; }
}  // namespace AnalysisStyle
