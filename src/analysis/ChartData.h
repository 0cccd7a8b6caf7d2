#pragma once
#include <QList>
#include <QString>
#include <QStringList>

enum class TRowsetType : quint8;

class TDataSet;

// What an analysis chart shows, without the chart: the series of a grouped result or
// of a pivot, the texts of their marks and the paging of their points.
//
// A grouped result has n leading grouping columns; every column after them becomes a
// series titled with the column's display label. Each row gives a point labelled with
// " " + value of each grouping column, concatenated, and valued with the column's
// number (NULL counts 0). With "忽略空记录" a row whose grouping values include an
// empty one, or whose label is blank, gives no point. A value that is not a number is
// skipped with a log line, the other points stay.
//
// A pivot (CreateMatrix) gives one series per column after the first, one point per
// row labelled with the first column's value (a single blank when empty).

// The chart's kind: "折线图", "柱状图", "饼形图".
enum class TChartStyle { Line, Bar, Pie };

// The mark styles, in the order of the choices "数量", "百分比", "值", "值/百分比",
// "值/数量", "数量/值", "百分比/总数", "值/百分比/总数":
//   Value              the point's value            "1,234.5"
//   Percent            its share of the series      "12.5 %"
//   Label              its label                    " 北京 男"
//   LabelPercent       label and share              " 北京 男 12.5 %"
//   LabelValue         label and value              " 北京 男 1,234.5"
//   Legend             as the legend shows it:      "1,234.5  北京 男"
//                      value, then label
//   PercentTotal       share of the series total    "12.5 % / 9,876"
//   LabelPercentTotal  label, share of the total    " 北京 男 12.5 % / 9,876"
// Values show thousands separators and at most three decimals; shares at most two.
enum class TMarkStyle { Value, Percent, Label, LabelPercent, LabelValue, Legend, PercentTotal, LabelPercentTotal };

struct TChartPoint {
    QString Label;
    double Value = 0;
};

struct TChartSeries {
    QString Title;
    QList<TChartPoint> Points;
    double Total() const;  // sum of the absolute values (the base of the shares)
};

// Points per page and the page shown (1-based) over a number of points.
struct TChartPaging {
    int PointsPerPage = 10;
    int Page = 1;
    int PointCount = 0;

    int PageCount() const;                  // at least 1
    int First() const;                      // index of the first point of the page
    int Last() const;                       // index after the last point of the page
    bool CanGoBack() const { return Page > 1; }            // "|<" and "<"
    bool CanGoForward() const { return Page < PageCount(); } // ">" and ">|"
    void SetPage(int page);                 // kept within 1 … PageCount()
    void SetPointsPerPage(int points);      // at least 1; the page kept within range
    // "第%d页 共%d页", or with a third "%d" the number of result rows.
    QString Label(const QString& format, int rows) const;
};

namespace ChartData {

QStringList StyleCaptions();      // "折线图", "柱状图", "饼形图"
QStringList MarkStyleCaptions();  // "数量" … "值/百分比/总数"
TMarkStyle MarkStyleAt(int index);  // an index out of range gives Value

// The series of a grouped result (its visible rows); `skipped` counts values that
// were no number (each logged with `logContext` + SQL + "***" + reason).
QList<TChartSeries> FromResult(const TDataSet* result, int groupColumns, bool ignoreEmpty,
                               const QString& logContext = QStringLiteral("TForm_Result.ShowChart"),
                               int* skipped = nullptr);
// The series of a pivot.
QList<TChartSeries> FromMatrix(const TDataSet* matrix,
                               const QString& logContext = QStringLiteral("TForm_Result.ShowMatrixChart"),
                               int* skipped = nullptr);

QString FormatValue(double value);
QString FormatPercent(double value, double total);
// The mark of one point of a series.
QString MarkText(TMarkStyle style, const TChartPoint& point, double total);
// The mark of the first point shown on a page of a line or bar series.
QString FirstMarkText(const QString& title, const QString& mark);

// The leading grouping columns of a result handed to the result window: the position
// of the first number column named "数量", or every column when there is none.
int ResultGroupColumns(const QStringList& fields, const QList<TRowsetType>& types);

// Points per page after an analysis: the row count below 10 rows, otherwise at
// least 10 (a larger choice stays).
int PointsPerPageFor(int rows, int current);

}  // namespace ChartData
