/*
 * Draws analysis results as bar, line or pie charts in a QChartView and exports them. ChartData
 * turns a result set or matrix into TChartSeries. Each setter stores its state and calls redraw,
 * which clears the chart, re-clamps the page and draws the visible series for that page's points.
 * After drawing, redraw reapplies the shadow and emits PagingChanged. Marks over line and bar
 * points are graphics boxes kept in FMarks, which placeMarks moves whenever the plot area changes.
 * Image, SVG, clipboard and print output render the view, resized to a fallback size when it is
 * not on screen.
 */
#include "AnalysisChart.h"

#include "ResultCsv.h"
#include "controls/FileDialogs.h"
#include "controls/PrintPreview.h"
#include "core/DataSet.h"
#include "core/Messages.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <iterator>

// A mark drawn over a line or bar point: a pale yellow box with the text, kept above
// its point as the plot area changes.
struct TAnalysisChart::TMark {
    // The box is a child item of the chart, so the chart deletes it with itself.
    QGraphicsRectItem* Box = nullptr;
    // The series whose axes map Point to a position in the chart.
    QAbstractSeries* Series = nullptr;
    // The point in series coordinates: the category index within the page (plus the bar offset)
    // and the value.
    QPointF Point;
};

namespace {

// Pixels between the mark text and the edge of its box.
constexpr int kMarkPadding = 2;

QColor seriesColour(int index)
{
    static const QColor colours[] = {QColor(0xE0, 0x40, 0x40), QColor(0x30, 0x70, 0xD0), QColor(0x3C, 0xA0, 0x3C),
                                     QColor(0xE8, 0xA0, 0x20), QColor(0x90, 0x50, 0xC0), QColor(0x20, 0xA8, 0xB0),
                                     QColor(0xD0, 0x60, 0xA0), QColor(0x80, 0x80, 0x30)};
    // Colours repeat by index, so index 8 gets the same colour as index 0.
    return colours[index % int(std::size(colours))];
}

// Shading that makes a flat bar or slice look round.
QBrush shaded(const QColor& colour, bool radial)
{
    if (radial) {
        // The gradient is centred up and left of the middle, in bounding-box coordinates: lighter
        // at the centre, darker at the edge.
        QRadialGradient g(0.35, 0.35, 0.9);
        g.setCoordinateMode(QGradient::ObjectBoundingMode);
        g.setColorAt(0, colour.lighter(150));
        g.setColorAt(1, colour.darker(130));
        return QBrush(g);
    }
    // Runs across the width: darker at the edges with a lighter band at 35%.
    QLinearGradient g(0, 0, 1, 0);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, colour.darker(120));
    g.setColorAt(0.35, colour.lighter(140));
    g.setColorAt(1, colour.darker(150));
    return QBrush(g);
}

}  // namespace

TAnalysisChart::TAnalysisChart(QWidget* parent)
    : QWidget(parent)
{
    FChart = new QChart;
    FChart->legend()->setAlignment(Qt::AlignBottom);
    QFont titleFont = FChart->titleFont();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 3);
    FChart->setTitleFont(titleFont);
    // The view takes ownership of the chart.
    FView = new QChartView(FChart, this);
    FView->setObjectName(QStringLiteral("ChartView"));
    FView->setRenderHint(QPainter::Antialiasing);
    FView->setBackgroundBrush(Qt::white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FView);
    // Keeps the marks over their points whenever the plot area moves or resizes.
    connect(FChart, &QChart::plotAreaChanged, this, [this] { placeMarks(); });
    buildPopup();
    // Draws the first, empty chart with the shadow on, which makes 3D the default.
    SetThreeD(true);
}

void TAnalysisChart::buildPopup()
{
    FPopup = new QMenu(this);
    QAction* copy = FPopup->addAction(QStringLiteral("复制图形"), this, [this] { CopyToClipboard(); });
    copy->setObjectName(QStringLiteral("ActionCopyChart"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is also added to the widget so that the copy shortcut works while focus is
    // anywhere inside the chart widget.
    addAction(copy);
    QAction* save = FPopup->addAction(QStringLiteral("保存图形..."), this, [this] { saveAs(); });
    save->setObjectName(QStringLiteral("ActionSaveChart"));
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FPopup->popup(FView->viewport()->mapToGlobal(pos)); });
}

void TAnalysisChart::saveAs()
{
    // When OnSaveFile is set, it supplies the file name instead of the dialog. An empty name ends
    // the save.
    const QString file = OnSaveFile ? OnSaveFile()
                                    : FileDialogs::GetSaveFileName(this, QStringLiteral("保存图形"), QString(),
                                                                   QStringLiteral("PNG 图片(*.png);;SVG 图形(*.svg)"));
    if (file.isEmpty())
        return;
    QString error;
    if (!Save(file, &error))
        Messages::ShowWarning(error);
}

TAnalysisChart::~TAnalysisChart()
{
    // The mark boxes die with the chart, so only the mark records are freed here.
    qDeleteAll(FMarks);
}

// --- data ---

void TAnalysisChart::SetResult(TDataSet* result, int groupColumns)
{
    // The dataset is kept by pointer and read again by SetIgnoreEmpty, so it must stay valid until
    // it is replaced or cleared.
    FSource = result;
    FSourceIsMatrix = false;
    FGroupColumns = groupColumns;
    rebuildSeries();
}

void TAnalysisChart::SetMatrix(TDataSet* matrix)
{
    FSource = matrix;
    FSourceIsMatrix = true;
    FGroupColumns = 1;
    // A matrix is always drawn as lines, and SetChartStyle keeps it that way.
    FStyle = TChartStyle::Line;
    rebuildSeries();
}

void TAnalysisChart::SetSeries(const QList<TChartSeries>& series)
{
    FSeries = series;
    // Every series becomes visible again, and the page goes back to the first one, clamped to the
    // new point count.
    FVisible = QList<bool>(FSeries.size(), true);
    FPaging.PointCount = PointCount();
    FPaging.SetPage(1);
    redraw();
}

void TAnalysisChart::Clear()
{
    FSource = nullptr;
    // The source is dropped first so that a later SetIgnoreEmpty does not rebuild from it.
    SetSeries({});
}

void TAnalysisChart::rebuildSeries()
{
    if (!FSource) {
        SetSeries({});
        return;
    }
    SetSeries(FSourceIsMatrix ? ChartData::FromMatrix(FSource) : ChartData::FromResult(FSource, FGroupColumns, FIgnoreEmpty));
}

QStringList TAnalysisChart::SeriesTitles() const
{
    QStringList titles;
    for (const TChartSeries& s : FSeries)
        titles << s.Title;
    return titles;
}

int TAnalysisChart::PointCount() const
{
    int count = 0;
    // The point count is the length of the longest series. Shorter series simply have no points at
    // the end.
    for (const TChartSeries& s : FSeries)
        count = std::max(count, int(s.Points.size()));
    return count;
}

// --- look ---

void TAnalysisChart::SetChartStyle(TChartStyle style)
{
    FStyle = FSourceIsMatrix ? TChartStyle::Line : style;
    redraw();
}

void TAnalysisChart::SetMarkStyle(TMarkStyle style)
{
    FMarkStyle = style;
    redraw();
}

void TAnalysisChart::SetIgnoreEmpty(bool ignore)
{
    if (FIgnoreEmpty == ignore)
        return;
    FIgnoreEmpty = ignore;
    // Only a result set is rebuilt, because FromMatrix does not take the ignore-empty flag.
    if (FSource && !FSourceIsMatrix) {
        // SetSeries resets every series to visible, so the old flags are restored by index. Series
        // beyond the old count stay visible.
        const QList<bool> visible = FVisible;
        rebuildSeries();
        for (int i = 0; i < visible.size() && i < FVisible.size(); ++i)
            FVisible[i] = visible[i];
        redraw();
    }
}

void TAnalysisChart::SetThreeD(bool on)
{
    FThreeD = on;
    redraw();
}

void TAnalysisChart::applyDepth()
{
    // The shadow effect is made anew after each drawing: it keeps a picture of what it
    // shades, which would otherwise still show items that are gone (a pie's old axes).
    if (FThreeD) {
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(8);
        shadow->setOffset(4, 4);
        shadow->setColor(QColor(0, 0, 0, 90));
        FChart->setBackgroundVisible(false);
        FChart->setGraphicsEffect(shadow);  // the chart owns it (and deletes the one before)
    } else {
        FChart->setGraphicsEffect(nullptr);
        FChart->setBackgroundVisible(true);
    }
}

void TAnalysisChart::SetTitle(const QString& title)
{
    FTitle = title;
    FChart->setTitle(title);
}

void TAnalysisChart::SetSeriesVisible(int index, bool visible)
{
    // Indexes out of range are ignored.
    if (index < 0 || index >= FVisible.size())
        return;
    FVisible[index] = visible;
    redraw();
}

bool TAnalysisChart::SeriesVisible(int index) const
{
    return index >= 0 && index < FVisible.size() && FVisible[index];
}

// --- pages ---

void TAnalysisChart::SetPointsPerPage(int points)
{
    FPaging.SetPointsPerPage(points);
    redraw();
}

void TAnalysisChart::SetPage(int page)
{
    FPaging.SetPage(page);
    redraw();
}

// --- drawing ---

void TAnalysisChart::clearChart()
{
    // The chart persists between drawings, so the old mark boxes must be deleted here or they
    // would pile up.
    for (TMark* m : FMarks)
        delete m->Box;
    qDeleteAll(FMarks);
    FMarks.clear();
    FMarkTexts.clear();
    FChart->removeAllSeries();
    for (QAbstractAxis* axis : FChart->axes()) {
        FChart->removeAxis(axis);
        // Removing an axis hands it back to the caller, so it is deleted here.
        delete axis;
    }
}

void TAnalysisChart::redraw()
{
    clearChart();
    FPaging.PointCount = PointCount();
    // Re-clamps the current page against the point count, which may have changed since the last
    // drawing.
    FPaging.SetPage(FPaging.Page);
    if (FStyle == TChartStyle::Pie)
        drawPie();
    else
        drawXY();
    applyDepth();
    Q_EMIT PagingChanged();
}

void TAnalysisChart::drawXY()
{
    FChart->legend()->setAlignment(Qt::AlignBottom);
    const int first = FPaging.First();
    const int last = FPaging.Last();
    QStringList categories;
    for (int i = first; i < last; ++i) {
        QString label;
        for (const TChartSeries& s : FSeries)
            if (i < s.Points.size()) {
                label = s.Points[i].Label;
                break;
            }
        categories << label;
    }
    // Starting at zero keeps zero inside the value range. Only visible series on this page count
    // toward low and high.
    double low = 0;
    double high = 0;
    QList<int> shown;
    for (int s = 0; s < FSeries.size(); ++s) {
        if (!FVisible[s])
            continue;
        shown << s;
        for (int i = first; i < last && i < FSeries[s].Points.size(); ++i) {
            low = std::min(low, FSeries[s].Points[i].Value);
            high = std::max(high, FSeries[s].Points[i].Value);
        }
    }
    auto* axisX = new QBarCategoryAxis;
    // A page without points gets one blank category, so the axis is never empty.
    axisX->append(categories.isEmpty() ? QStringList{QStringLiteral(" ")} : categories);
    // Labels stand whole, slanted when there are many of them.
    axisX->setTruncateLabels(false);
    int longest = 0;
    for (const QString& c : categories)
        longest = std::max(longest, int(c.size()));
    // Labels are slanted when count times longest length exceeds 60. Twelve labels of 6 characters
    // (72) slant, while ten of 6 (60) stay level.
    axisX->setLabelsAngle(categories.size() * longest > 60 ? -30 : 0);
    auto* axisY = new QValueAxis;
    axisY->setLabelFormat(QStringLiteral("%.10g"));
    const double room = (high - low) * 0.15;
    // Adds 15% headroom before nice numbers are applied. A high of 200 gives 0 to 230, a low of
    // -50 gives -57.5 to 0, and all zeros give 0 to 1.
    axisY->setRange(low < 0 ? low - room : 0, high > 0 ? high + room : (low < 0 ? 0 : 1));
    axisY->applyNiceNumbers();
    FChart->addAxis(axisX, Qt::AlignBottom);
    FChart->addAxis(axisY, Qt::AlignLeft);

    auto addMark = [this](QAbstractSeries* series, const QPointF& at, const QString& text) {
        auto* box = new QGraphicsRectItem(FChart);
        box->setBrush(QColor(0xFF, 0xFF, 0xE1));
        box->setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
        // The box is a child of the chart, drawn above the series.
        box->setZValue(20);
        auto* label = new QGraphicsSimpleTextItem(text, box);
        const QRectF r = label->boundingRect();
        box->setRect(0, 0, r.width() + 2 * kMarkPadding, r.height() + 2 * kMarkPadding);
        label->setPos(kMarkPadding, kMarkPadding);
        FMarks.append(new TMark{box, series, at});
    };

    QBarSeries* bars = nullptr;
    // One bar series holds every visible series as a bar set. No bar series is made when nothing
    // is visible.
    if (FStyle == TChartStyle::Bar && !shown.isEmpty()) {
        bars = new QBarSeries;
        FChart->addSeries(bars);
        bars->attachAxis(axisX);
        bars->attachAxis(axisY);
    }
    const double barWidth = bars ? bars->barWidth() : 0;
    for (int k = 0; k < shown.size(); ++k) {
        const TChartSeries& data = FSeries[shown[k]];
        const QColor colour = seriesColour(shown[k]);
        const double total = data.Total();
        QStringList marks;
        QAbstractSeries* series = nullptr;
        QList<QPointF> points;
        if (bars) {
            auto* set = new QBarSet(data.Title);
            set->setColor(colour);
            if (FThreeD)
                set->setBrush(shaded(colour, false));
            set->setBorderColor(colour.darker(140));
            // Each set takes its share of the category's bar width, left to right.
            const double offset = -barWidth / 2 + (k + 0.5) * barWidth / shown.size();
            for (int i = first; i < last; ++i) {
                // Missing points become zero bars so that the sets stay aligned by category.
                const double v = i < data.Points.size() ? data.Points[i].Value : 0;
                set->append(v);
                points << QPointF(i - first + offset, v);
            }
            bars->append(set);
            series = bars;
        } else {
            auto* line = new QLineSeries;
            line->setName(data.Title);
            QPen pen(colour, FThreeD ? 4 : 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            line->setPen(pen);
            line->setPointsVisible(true);
            for (int i = first; i < last && i < data.Points.size(); ++i) {
                points << QPointF(i - first, data.Points[i].Value);
                line->append(points.last());
            }
            FChart->addSeries(line);
            line->attachAxis(axisX);
            line->attachAxis(axisY);
            series = line;
        }
        // Marks go only on points that exist, and points holds them from first onward, so index
        // i-first matches.
        for (int i = first; i < last && i < data.Points.size(); ++i) {
            QString mark = ChartData::MarkText(FMarkStyle, data.Points[i], total);
            // The first mark on the page carries the series title.
            if (i == first)
                mark = ChartData::FirstMarkText(data.Title, mark);
            marks << mark;
            addMark(series, points[i - first], mark);
        }
        FMarkTexts << marks;
    }
    // Placed now as well, since the plot area may not change after a redraw.
    placeMarks();
}

void TAnalysisChart::drawPie()
{
    FChart->legend()->setAlignment(Qt::AlignRight);
    const int first = FPaging.First();
    const int last = FPaging.Last();
    QList<int> shown;
    for (int s = 0; s < FSeries.size(); ++s)
        if (FVisible[s])
            shown << s;
    for (int k = 0; k < shown.size(); ++k) {
        const TChartSeries& data = FSeries[shown[k]];
        const double total = data.Total();
        auto* pie = new QPieSeries;
        pie->setName(data.Title);
        // Pies sit side by side in equal shares of the width. Two pies are centred at 0.25 and
        // 0.75 with size min(0.7, 0.4) = 0.4.
        const double width = 1.0 / shown.size();
        pie->setHorizontalPosition(width * (k + 0.5));
        pie->setPieSize(std::min(0.7, width * 0.8));
        QStringList marks;
        for (int i = first; i < last && i < data.Points.size(); ++i) {
            const TChartPoint& p = data.Points[i];
            // Negative values become slices of their magnitude.
            auto* slice = pie->append(p.Label, std::abs(p.Value));
            // Colour follows the slice's place on the page, so one category has the same colour in
            // every pie.
            const QColor colour = seriesColour(i - first);
            slice->setColor(colour);
            if (FThreeD)
                slice->setBrush(shaded(colour, true));
            slice->setBorderColor(Qt::white);
            const QString mark = ChartData::MarkText(FMarkStyle, p, total);
            slice->setLabel(mark);
            slice->setLabelVisible(true);
            marks << mark;
        }
        FChart->addSeries(pie);
        // The legend names the slices by their labels, not by their marks.
        const QList<QPieSlice*> slices = pie->slices();
        // The markers exist only once the pie has been added to the chart.
        const QList<QLegendMarker*> markers = FChart->legend()->markers(pie);
        for (int i = 0; i < markers.size() && i < slices.size(); ++i)
            markers[i]->setLabel(data.Points[first + i].Label.trimmed());
        FMarkTexts << marks;
    }
}

void TAnalysisChart::placeMarks()
{
    for (TMark* m : FMarks) {
        const QPointF at = FChart->mapToPosition(m->Point, m->Series);
        const QRectF r = m->Box->rect();
        // The box is centred over the point and sits 6 pixels above it.
        m->Box->setPos(at.x() - r.width() / 2, at.y() - r.height() - 6);
    }
}

// --- output ---

QSize TAnalysisChart::renderSize(const QSize& fallback) const
{
    // The on-screen size is used only when the widget is shown and larger than 50 by 50 pixels,
    // otherwise the fallback is used.
    return isVisible() && width() > 50 && height() > 50 ? FView->size() : fallback;
}

void TAnalysisChart::fitTo(const QSize& size) const
{
    // A chart that is not on the screen is laid out at the size it is drawn in.
    if (FView->size() == size)
        return;
    // The view and chart are both resized and the layout activated, so rendering uses the layout
    // for that size.
    FView->resize(size);
    FChart->resize(size);
    if (QGraphicsLayout* layout = FChart->layout())
        layout->activate();
}

QImage TAnalysisChart::Image(const QSize& fallback) const
{
    const QSize size = renderSize(fallback);
    fitTo(size);
    QImage image(size, QImage::Format_ARGB32);
    // White fill under the chart, whose own background is hidden while the shadow is on.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    FView->render(&painter, QRectF(QPointF(0, 0), size), QRect(QPoint(0, 0), size));
    return image;
}

bool TAnalysisChart::SaveImage(const QString& file, QString* error) const
{
    // The format comes from the suffix. An unsupported suffix, such as .dat, still gets PNG bytes
    // under that name.
    QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!Image().save(&buffer, format.constData())) {
        if (error)
            *error = QStringLiteral("文件保存错误:") + QStringLiteral("图形无法生成");
        return false;
    }
    // SaveBytes writes the file and fills the error on failure.
    return ResultCsv::SaveBytes(bytes, file, error);
}

QByteArray TAnalysisChart::SvgBytes(const QSize& fallback) const
{
    const QSize size = renderSize(fallback);
    fitTo(size);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(FTitle);
    {
        QPainter painter(&svg);
        FView->render(&painter, QRectF(QPointF(0, 0), size), QRect(QPoint(0, 0), size));
    }
    return bytes;
}

bool TAnalysisChart::SaveSvg(const QString& file, QString* error) const
{
    return ResultCsv::SaveBytes(SvgBytes(), file, error);
}

bool TAnalysisChart::Save(const QString& file, QString* error) const
{
    // Any case of the svg suffix gives SVG, and every other suffix gives a raster image.
    return QFileInfo(file).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0 ? SaveSvg(file, error)
                                                                                               : SaveImage(file, error);
}

void TAnalysisChart::CopyToClipboard() const
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(Image());
}

void TAnalysisChart::Render(QPainter* painter, const QRectF& target) const
{
    // Draws the viewport at its current size into the target, without fitTo.
    FView->render(painter, target, FView->viewport()->rect());
}

void TAnalysisChart::PrintPreview(const QString& title, QWidget* parent) const
{
    // The image is made once and copied into the drawing function, which scales it to the page
    // keeping its aspect ratio.
    const QImage image = Image();
    TPrintPreview preview(
        title,
        [](QPagedPaintDevice* device) {
            // Pages are landscape with 10 mm margins.
            device->setPageOrientation(QPageLayout::Landscape);
            device->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        },
        [image](QPainter& painter, QPagedPaintDevice* device) {
            const QSizeF page(device->width(), device->height());
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(image.size()).scaled(page, Qt::KeepAspectRatio)), image);
        },
        parent);
    preview.Run();
}
