/*
 * Turns an analysis result, or the pivot built from it, into chart series of labelled points, then
 * gives each point its mark text and splits the points into pages. FromResult and FromMatrix read
 * every value cell through numberOf: a cell that is no number is logged and counted, and its point
 * is left out. MarkText builds its texts from FormatValue and FormatPercent, and the caller passes
 * the series Total() as the base of the shares. TChartPaging keeps Page and PointsPerPage within
 * range whenever either one is set.
 */
#include "ChartData.h"

#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/Log.h"

#include <QLocale>

#include <cmath>

// Absolute values are summed so that negative points add to the base instead of cancelling it;
// FormatPercent also takes the absolute value, so the shares of a series add up to 100.
double TChartSeries::Total() const
{
    double total = 0;
    for (const TChartPoint& p : Points)
        total += std::abs(p.Value);
    return total;
}

// Ceiling division with at least one point per page: 25 points at 10 per page give (25 + 9) / 10 =
// 3 pages. With 0 points the result is 0, raised to 1 so an empty chart still has page 1.
int TChartPaging::PageCount() const
{
    const int per = PointsPerPage < 1 ? 1 : PointsPerPage;
    const int pages = (PointCount + per - 1) / per;
    return pages < 1 ? 1 : pages;
}

int TChartPaging::First() const
{
    // Page 3 at 10 points per page starts at index 20.
    return (Page - 1) * (PointsPerPage < 1 ? 1 : PointsPerPage);
}

int TChartPaging::Last() const
{
    // Exclusive end, clipped to the point count: page 3 of 25 points gives min(30, 25) = 25.
    const int last = First() + (PointsPerPage < 1 ? 1 : PointsPerPage);
    return last > PointCount ? PointCount : last;
}

void TChartPaging::SetPage(int page)
{
    // PageCount() is never below 1, so the bounds are always ordered.
    Page = qBound(1, page, PageCount());
}

void TChartPaging::SetPointsPerPage(int points)
{
    PointsPerPage = points < 1 ? 1 : points;
    // The page is clamped again because the page count changes: page 5 of 50 points at 10 per page
    // becomes page 2 when 25 points go on a page.
    SetPage(Page);
}

QString TChartPaging::Label(const QString& format, int rows) const
{
    // Each "%d" in turn takes the page, the page count, then the row count, and the loop stops
    // once none is left: "第%d页 共%d页" on page 2 of 3 gives "第2页 共3页". A fourth "%d" stays as it is.
    QString text = format;
    const int values[] = {Page, PageCount(), rows};
    for (int value : values) {
        const int at = text.indexOf(QStringLiteral("%d"));
        if (at < 0)
            break;
        text.replace(at, 2, QString::number(value));
    }
    return text;
}

namespace ChartData {

namespace {

// A number of a cell: NULL is 0; numbers as they are; texts that read as numbers.
bool numberOf(const QVariant& value, double* number)
{
    // This returns false only for text that does not parse as a number; NULL, invalid and blank
    // text all count as 0.
    if (!value.isValid() || value.isNull()) {
        *number = 0;
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        *number = value.toDouble();
        return true;
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        *number = 0;
        return true;
    }
    bool ok = false;
    *number = text.toDouble(&ok);
    return ok;
}

// "12.500" → "12.5", "3.000" → "3".
QString withoutTrailingZeros(QString text)
{
    // Zeros are only chopped after a decimal point, so "100" keeps its zeros.
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString labelOf(const TDataSet* data, int field)
{
    const QStringList labels = DataSetLib::DisplayLabels(data);
    // The display label is used when one is set, otherwise the field name.
    if (field < labels.size() && !labels.at(field).isEmpty())
        return labels.at(field);
    return data->FieldName(field);
}

void logSkipped(const QString& context, const TDataSet* data, const QString& title, const QString& label,
                const QVariant& value)
{
    WriteLog(context + QStringLiteral(": ") + data->SQL() + QStringLiteral("***")
             + QStringLiteral("%1 %2: \"%3\" 不是数字").arg(title, label, value.toString()));
}

}  // namespace

QStringList StyleCaptions()
{
    return {QStringLiteral("折线图"), QStringLiteral("柱状图"), QStringLiteral("饼形图")};
}

QStringList MarkStyleCaptions()
{
    return {QStringLiteral("数量"),       QStringLiteral("百分比"),      QStringLiteral("值"),
            QStringLiteral("值/百分比"),  QStringLiteral("值/数量"),     QStringLiteral("数量/值"),
            QStringLiteral("百分比/总数"), QStringLiteral("值/百分比/总数")};
}

TMarkStyle MarkStyleAt(int index)
{
    // -1 or 8 gives Value.
    if (index < 0 || index > int(TMarkStyle::LabelPercentTotal))
        return TMarkStyle::Value;
    return TMarkStyle(index);
}

QList<TChartSeries> FromResult(const TDataSet* result, int groupColumns, bool ignoreEmpty, const QString& logContext,
                               int* skipped)
{
    QList<TChartSeries> series;
    int bad = 0;
    if (result && result->Active()) {
        const int fields = result->FieldCount();
        // A negative count makes every column a series. A count past the field count gives no
        // series.
        const int n = qBound(0, groupColumns, fields);
        for (int f = n; f < fields; ++f)
            series.append(TChartSeries{labelOf(result, f), {}});
        for (int row = 0; row < result->RecordCount(); ++row) {
            QString label;
            bool empty = false;
            for (int f = 0; f < n; ++f) {
                // A space goes before each grouping value: 北京 and 男 give " 北京 男".
                const QString text = TDataSet::FormatValue(result->Value(row, f));
                empty = empty || text.trimmed().isEmpty();
                label += QLatin1Char(' ') + text;
            }
            // With no grouping columns the label is empty, so ignoring empty records drops every
            // row.
            if (ignoreEmpty && (empty || label.trimmed().isEmpty()))
                continue;
            for (int f = n; f < fields; ++f) {
                const QVariant value = result->Value(row, f);
                double number = 0;
                // Only this cell is skipped, and the row's other series keep their point, so
                // series can differ in length.
                if (!numberOf(value, &number)) {
                    ++bad;
                    logSkipped(logContext, result, series[f - n].Title, label, value);
                    continue;
                }
                series[f - n].Points.append(TChartPoint{label, number});
            }
        }
    }
    if (skipped)
        *skipped = bad;
    return series;
}

QList<TChartSeries> FromMatrix(const TDataSet* matrix, const QString& logContext, int* skipped)
{
    QList<TChartSeries> series;
    int bad = 0;
    // Column 0 holds the labels, so at least one field is needed.
    if (matrix && matrix->Active() && matrix->FieldCount() > 0) {
        const int fields = matrix->FieldCount();
        for (int f = 1; f < fields; ++f)
            series.append(TChartSeries{labelOf(matrix, f), {}});
        for (int row = 0; row < matrix->RecordCount(); ++row) {
            QString label = TDataSet::FormatValue(matrix->Value(row, 0));
            if (label.isEmpty())
                label = QStringLiteral(" ");
            for (int f = 1; f < fields; ++f) {
                const QVariant value = matrix->Value(row, f);
                double number = 0;
                if (!numberOf(value, &number)) {
                    ++bad;
                    logSkipped(logContext, matrix, series[f - 1].Title, label, value);
                    continue;
                }
                series[f - 1].Points.append(TChartPoint{label, number});
            }
        }
    }
    if (skipped)
        *skipped = bad;
    return series;
}

QString FormatValue(double value)
{
    // "#,##0.###": thousands separators, at most three decimals, no trailing zeros.
    static const QLocale c = [] {
        QLocale l(QLocale::C);
        l.setNumberOptions(QLocale::DefaultNumberOptions);
        return l;
    }();
    QString text = withoutTrailingZeros(c.toString(value, 'f', 3));
    // A small negative such as -0.0004 rounds to "-0.000", which is cut to "-0" and then shown as
    // 0.
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

QString FormatPercent(double value, double total)
{
    // A zero total gives a 0 share. A value of 25 against a total of 200 gives "12.50" → "12.5 %".
    const double share = total == 0 ? 0 : std::abs(value) * 100.0 / total;
    return withoutTrailingZeros(QString::number(share, 'f', 2)) + QStringLiteral(" %");
}

QString MarkText(TMarkStyle style, const TChartPoint& point, double total)
{
    const QString value = FormatValue(point.Value);
    const QString percent = FormatPercent(point.Value, total);
    const QString ofTotal = percent + QStringLiteral(" / ") + FormatValue(total);
    switch (style) {
    case TMarkStyle::Value:
        return value;
    case TMarkStyle::Percent:
        return percent;
    case TMarkStyle::Label:
        return point.Label;
    case TMarkStyle::LabelPercent:
        return point.Label + QLatin1Char(' ') + percent;
    case TMarkStyle::LabelValue:
        return point.Label + QLatin1Char(' ') + value;
    case TMarkStyle::Legend:
        return value + QLatin1Char(' ') + point.Label;
    case TMarkStyle::PercentTotal:
        return ofTotal;
    case TMarkStyle::LabelPercentTotal:
        return point.Label + QLatin1Char(' ') + ofTotal;
    }
    // Reached only for a value outside the enumerators.
    return value;
}

QString FirstMarkText(const QString& title, const QString& mark)
{
    // For example "数量:1,234.5".
    return title + QLatin1Char(':') + mark;
}

int ResultGroupColumns(const QStringList& fields, const QList<TRowsetType>& types)
{
    // Fields 地区, 性别, 数量, 金额 with 数量 an integer give 2 grouping columns. A text column named 数量
    // does not count.
    for (int f = 0; f < fields.size() && f < types.size(); ++f)
        if (fields[f] == QStringLiteral("数量") && (types[f] == TRowsetType::Integer || types[f] == TRowsetType::Float))
            return f;
    return int(fields.size());
}

int PointsPerPageFor(int rows, int current)
{
    // 7 rows give 7 and 0 rows give 1; with 50 rows a current 5 becomes 10 while a current 20
    // stays.
    if (rows < 10)
        return rows < 1 ? 1 : rows;
    return current < 10 ? 10 : current;
}

}  // namespace ChartData
