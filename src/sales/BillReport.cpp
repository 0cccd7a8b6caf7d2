/*
 * Shows, prints, designs and saves the order note from one widget that holds the order data, the
 * layout and a high-resolution printer. A stacked widget switches between the print preview and a
 * scroll area holding the layout canvas. The canvas is created on the first "设计" and edits FLayout
 * in place through a pointer. The preview, printing and PDF output all draw through the static
 * Paint, which stacks the layout's bands down the page and starts new pages as the lines run over.
 * SetData and SetLayoutFile redraw the canvas when it exists, and redraw the preview outside
 * design mode.
 */
#include "BillReport.h"

#include "BillReportLayout.h"
#include "ReportLayoutCanvas.h"
#include "ReportLayoutPainter.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/Paths.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using namespace BillReportLayout;

// A band missing from the layout has height 0, so it takes no room on the page.
int bandHeight(const TReportLayout& layout, const char* band)
{
    const TReportElement* e = layout.Find(QLatin1String(band));
    return e ? e->Geometry.height() : 0;
}

// Band positions are offset by the page margin; a band missing from the layout sits at the margin.
int bandLeft(const TReportLayout& layout, const char* band)
{
    const TReportElement* e = layout.Find(QLatin1String(band));
    return Margin + (e ? e->Geometry.left() : 0);
}

// Sets A4 portrait with no device margins, so the layout's own Margin is the only margin. This
// setup is used for the printer and is also passed by RenderToPdf for PDFs.
void preparePage(QPagedPaintDevice* device)
{
    device->setPageSize(QPageSize(QPageSize::A4));
    device->setPageOrientation(QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

TBillReport::TBillReport(QWidget* parent)
    : QWidget(parent)
    , FLayout(BillReportLayout::Default())
    , FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("BillReport"));
    // Full-page mode places the painter's origin at the paper's corner, so layout coordinates are
    // measured from the paper's edge.
    FPrinter->setFullPage(true);
    preparePage(FPrinter.get());

    auto* buttons = new QHBoxLayout;
    // The buttons' order matters, because the connections below pick them by index in FButtons.
    for (const QString& caption : {QStringLiteral("预览"), QStringLiteral("打印"), QStringLiteral("打印设置"),
                                   QStringLiteral("设计"), QStringLiteral("保存")}) {
        auto* b = new QPushButton(caption, this);
        buttons->addWidget(b);
        FButtons << b;
    }
    buttons->addStretch();
    connect(FButtons[0], &QPushButton::clicked, this, &TBillReport::Preview);
    connect(FButtons[1], &QPushButton::clicked, this, &TBillReport::Print);
    connect(FButtons[2], &QPushButton::clicked, this, &TBillReport::PrintSetup);
    connect(FButtons[3], &QPushButton::clicked, this, &TBillReport::Design);
    connect(FButtons[4], &QPushButton::clicked, this, &TBillReport::Save);

    FPages = new QStackedWidget(this);
    // The preview is page 0 of FPages and the design area is page 1; DesignMode() tells them apart
    // by the current widget.
    FPreview = new QPrintPreviewWidget(FPrinter.get(), FPages);
    FPreview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    connect(FPreview, &QPrintPreviewWidget::paintRequested, this, &TBillReport::paintRequested);
    FPages->addWidget(FPreview);
    FDesignArea = new QScrollArea(FPages);
    FDesignArea->setBackgroundRole(QPalette::Dark);
    FPages->addWidget(FDesignArea);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(FPages, 1);

    // Called last, once FPreview exists, because SetLayoutFile refreshes the preview.
    SetLayoutFile(BillReportLayout::File());
}

TBillReport::~TBillReport() = default;

QPushButton* TBillReport::Button(const QString& caption) const
{
    // Returns the first button with exactly that text, or nullptr when no button has it.
    for (QPushButton* b : FButtons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

void TBillReport::SetData(const TBillReportData& data)
{
    FData = data;
    // Canvas items are repainted because field elements show text from FData in design mode. The
    // preview is rebuilt only when it is the page on view.
    if (FCanvas)
        for (QWidget* item : FCanvas->findChildren<QWidget*>())
            item->update();
    if (!DesignMode())
        FPreview->updatePreview();
}

void TBillReport::SetLayoutFile(const QString& file)
{
    FLayoutFile = file;
    // Load starts from a fresh default layout, not from the previous file's layout. The canvas
    // keeps a pointer to FLayout, so it is rebuilt rather than replaced.
    FLayout = BillReportLayout::Default();
    FLayout.Load(file);
    if (FCanvas)
        FCanvas->Rebuild();
    if (!DesignMode())
        FPreview->updatePreview();
}

bool TBillReport::DesignMode() const
{
    return FPages->currentWidget() == FDesignArea;
}

void TBillReport::Preview()
{
    if (FCanvas)
        FCanvas->CloseEditor();
    FPages->setCurrentWidget(FPreview);
    FPreview->updatePreview();
}

bool TBillReport::Print()
{
    if (FCanvas)
        FCanvas->CloseEditor();
    QPrintDialog dialog(FPrinter.get(), this);
    // Cancelling the dialog returns false without printing.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QPainter painter;
    if (!painter.begin(FPrinter.get())) {
        WriteLog(QStringLiteral("TBillReport.Print: the printer could not be opened"));
        Messages::ShowWarning(QStringLiteral("无法打印"));
        return false;
    }
    // Paint's default argument reads the logo from the data folder again for each print.
    Paint(painter, FPrinter.get(), FLayout, FData);
    // The result tells whether the painter could finish the print job.
    return painter.end();
}

void TBillReport::PrintSetup()
{
    QPageSetupDialog dialog(FPrinter.get(), this);
    // The preview follows the new page settings only when the dialog is accepted and the preview
    // is on view.
    if (dialog.exec() == QDialog::Accepted && !DesignMode())
        FPreview->updatePreview();
}

void TBillReport::Design()
{
    if (!FCanvas) {
        // The canvas is created once, on the first "设计". It edits FLayout in place and offers the
        // four bands in page order.
        FCanvas = new TReportLayoutCanvas(
            &FLayout,
            {QLatin1String(TitleBand), QLatin1String(ColumnBand), QLatin1String(DetailBand),
             QLatin1String(SummaryBand)},
            PageWidth,
            [this](const TReportElement& e) {
                // Label elements show their own text. Field elements show the field's value from
                // the first printed line, or from no line when the order has none.
                if (e.Kind != TReportElement::Field)
                    return e.Text;
                const QVector<TBillReportLine> lines = BillReportData::PrintedLines(FData);
                return BillReportLayout::FieldText(e.Name, FData, lines.isEmpty() ? nullptr : &lines.first());
            },
            FDesignArea);
        FDesignArea->setWidget(FCanvas);
    }
    FPages->setCurrentWidget(FDesignArea);
}

bool TBillReport::Save()
{
    if (FCanvas)
        FCanvas->CloseEditor();
    QString error;
    // The layout file's folder is created first. If that fails, error stays empty and the message
    // carries no detail.
    if (!QDir().mkpath(QFileInfo(FLayoutFile).absolutePath()) || !FLayout.Save(FLayoutFile, &error)) {
        Messages::ShowError(QStringLiteral("无法保存报表"), error);
        return false;
    }
    Messages::ShowInfo(QStringLiteral("报表保存成功"));
    return true;
}

void TBillReport::paintRequested(QPrinter* printer)
{
    // The preview calls this whenever it redraws, passing its own printer.
    QPainter painter(printer);
    Paint(painter, printer, FLayout, FData);
}

void TBillReport::Paint(QPainter& painter, QPagedPaintDevice* device, const TReportLayout& layout,
                        const TBillReportData& data, const QImage& logo)
{
    // The painter's state is saved and restored so that the scaling to PageWidth does not outlast
    // the call.
    painter.save();
    ReportLayoutPainter::ScaleToDevice(painter, PageWidth);
    const int pageBottom = PageHeight - Margin;
    int y = Margin;
    // band draws one band at the current y, then moves y down by that band's height from the
    // layout.
    auto band = [&](const char* name, const TBillReportLine* line) {
        ReportLayoutPainter::PaintBand(
            painter, layout, QLatin1String(name), QPoint(bandLeft(layout, name), y),
            [&](const TReportElement& e) {
                return e.Kind == TReportElement::Field ? BillReportLayout::FieldText(e.Name, data, line) : e.Text;
            },
            logo);
        y += bandHeight(layout, name);
    };
    auto newPage = [&] {
        // With no device, or when newPage fails, y is not reset and drawing carries on from the
        // current position. After a new page, the column headings are drawn again.
        if (device && device->newPage()) {
            y = Margin;
            band(ColumnBand, nullptr);
        }
    };
    band(TitleBand, nullptr);
    band(ColumnBand, nullptr);
    const QVector<TBillReportLine> lines = BillReportData::PrintedLines(data);
    // Each detail band is checked before it is drawn. For example, with pageBottom 1080, a line of
    // height 30 at y 1060 would end at 1090, so it starts a new page.
    for (const TBillReportLine& line : lines) {
        if (y + bandHeight(layout, DetailBand) > pageBottom)
            newPage();
        band(DetailBand, &line);
    }
    // The summary moves to a new page by itself when it would not fit, and that page gets no
    // column headings.
    if (y + bandHeight(layout, SummaryBand) > pageBottom && device && device->newPage())
        y = Margin;
    band(SummaryBand, nullptr);
    painter.restore();
}

bool TBillReport::RenderToPdf(const QString& file, const TReportLayout& layout, const TBillReportData& data,
                              QString* error)
{
    // Paint receives the PDF device prepared by preparePage and draws with the default logo; the
    // document title follows the order's status.
    return ReportLayoutPainter::RenderPdf(
        file, BillReportData::Title(data.Status), preparePage,
        [&](QPainter& painter, QPagedPaintDevice* device) { Paint(painter, device, layout, data); }, error);
}

QImage TBillReport::Logo()
{
    const QString file = QDir(Paths::DataDir()).filePath(QStringLiteral("BillLogo.png"));
    // When the file is missing, the result is a null QImage.
    return QFileInfo::exists(file) ? QImage(file) : QImage();
}
