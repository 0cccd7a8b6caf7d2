#pragma once
#include "ChartData.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QChart;
class QChartView;
class QMenu;
class QPainter;
class TDataSet;

// The chart of an analysis result (the analysis page of the main window and the
// result window "分析结果"): a line, bar or pie chart on Qt Charts of the series that
// ChartData makes of a grouped result or of a pivot, in pages of points.
//
// Use:
//   auto* chart = new TAnalysisChart(parent);
//   chart->SetTitle(title);
//   chart->SetChartStyle(TChartStyle::Bar);          // "折线图" / "柱状图" / "饼形图"
//   chart->SetResult(result, n);                      // series = columns after the first n
//   // or chart->SetMatrix(pivot);                    // "二维折线图": line per value column
//   chart->SeriesTitles();                            // fill the "图表显示内容" list, all ticked
//   chart->SetSeriesVisible(i, ticked);
//   chart->SetPointsPerPage(ChartData::PointsPerPageFor(rows, chart->PointsPerPage()));
//   chart->NextPage(); … chart->Paging().Label("第%d页 共%d页", rows), CanGoBack(), CanGoForward()
//   chart->SetMarkStyle(ChartData::MarkStyleAt(index));  // "标签内容"
//   chart->SetIgnoreEmpty(on); chart->SetThreeD(on);   // "忽略空记录", "3D效果"
//   chart->Save(file, &error) (PNG/SVG by the suffix); chart->CopyToClipboard();
// The user copies and saves the chart through its pop-up menu.
// Every setter redraws; PagingChanged() is emitted whenever the page, the page count or
// the points change, so the owner updates its page label and buttons there.
//
// The chart keeps a pointer to the result (guarded): "忽略空记录" rebuilds the series from
// it. The series' data are copied, so the chart draws also after the result is gone.
//
// Marks: every point shows its mark in the chosen style; on line and bar charts the mark
// of the first point of the page reads title + ":" + mark. Pie charts show each visible
// series as a pie of its own, side by side, with the marks on the slices.
//
// "3D效果": Qt Charts draws in two dimensions only. The effect gives the chart depth
// instead: bars and slices are shaded with a light-to-dark gradient, lines are drawn
// thicker, and the plotted items and marks cast a soft shadow.
class TAnalysisChart : public QWidget {
    Q_OBJECT
public:
    explicit TAnalysisChart(QWidget* parent = nullptr);
    ~TAnalysisChart() override;

    // --- data ---
    void SetResult(TDataSet* result, int groupColumns);
    void SetMatrix(TDataSet* matrix);  // always drawn as lines
    void SetSeries(const QList<TChartSeries>& series);
    void Clear();
    QStringList SeriesTitles() const;
    const QList<TChartSeries>& Series() const { return FSeries; }
    int PointCount() const;  // points of the longest series

    // --- look ---
    void SetChartStyle(TChartStyle style);
    TChartStyle ChartStyle() const { return FStyle; }
    void SetMarkStyle(TMarkStyle style);
    TMarkStyle MarkStyle() const { return FMarkStyle; }
    void SetIgnoreEmpty(bool ignore);
    bool IgnoreEmpty() const { return FIgnoreEmpty; }
    void SetThreeD(bool on);
    bool ThreeD() const { return FThreeD; }
    void SetTitle(const QString& title);
    QString Title() const { return FTitle; }
    void SetSeriesVisible(int index, bool visible);
    bool SeriesVisible(int index) const;

    // --- pages ---
    void SetPointsPerPage(int points);
    int PointsPerPage() const { return FPaging.PointsPerPage; }
    void SetPage(int page);
    int Page() const { return FPaging.Page; }
    int PageCount() const { return FPaging.PageCount(); }
    const TChartPaging& Paging() const { return FPaging; }
    void FirstPage() { SetPage(1); }
    void PriorPage() { SetPage(FPaging.Page - 1); }
    void NextPage() { SetPage(FPaging.Page + 1); }
    void LastPage() { SetPage(PageCount()); }

    // The texts of the marks drawn now (for tests and the printout): one list per shown
    // series, in the order of the series.
    QList<QStringList> MarkTexts() const { return FMarkTexts; }

    // --- output ---
    // The picture at its size on the screen (or `fallback` when the chart is not shown).
    QImage Image(const QSize& fallback = QSize(1000, 700)) const;
    // PNG (also BMP, JPG by the suffix) and SVG, written whole or not at all. False with
    // *error: "保存文件失败！" when the file cannot be created, else "文件保存错误:" + reason.
    bool SaveImage(const QString& file, QString* error) const;
    bool SaveSvg(const QString& file, QString* error) const;
    // SVG for a name ending ".svg", else a picture (SaveImage).
    bool Save(const QString& file, QString* error) const;
    QByteArray SvgBytes(const QSize& fallback = QSize(1000, 700)) const;
    void CopyToClipboard() const;
    // Draws the chart into `target` of a painter (printing).
    void Render(QPainter* painter, const QRectF& target) const;
    // The print preview of the chart on one landscape page, as large as it fits.
    void PrintPreview(const QString& title, QWidget* parent) const;

    // The chart's pop-up menu: "复制图形" (also Ctrl+C) and "保存图形..." (PNG or SVG).
    QMenu* PopupMenu() const { return FPopup; }
    // The file "保存图形..." writes to; empty: the save dialog (tests put their answer here).
    std::function<QString()> OnSaveFile;

    QChart* Chart() const { return FChart; }
    QChartView* View() const { return FView; }

Q_SIGNALS:
    void PagingChanged();

private:
    void rebuildSeries();
    void redraw();
    void drawXY();
    void drawPie();
    void placeMarks();
    void clearChart();
    void buildPopup();
    void saveAs();
    void applyDepth();
    QSize renderSize(const QSize& fallback) const;
    void fitTo(const QSize& size) const;

    QChart* FChart = nullptr;
    QChartView* FView = nullptr;
    QMenu* FPopup = nullptr;
    QPointer<TDataSet> FSource;
    bool FSourceIsMatrix = false;
    int FGroupColumns = 0;
    QList<TChartSeries> FSeries;
    QList<bool> FVisible;
    TChartStyle FStyle = TChartStyle::Line;
    TMarkStyle FMarkStyle = TMarkStyle::Value;
    bool FIgnoreEmpty = true;
    bool FThreeD = true;
    QString FTitle;
    TChartPaging FPaging;
    QList<QStringList> FMarkTexts;
    struct TMark;
    QList<TMark*> FMarks;
};
