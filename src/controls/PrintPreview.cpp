/*
 * Implements a modal print preview around a high-resolution QPrinter that the caller's prepare
 * callback sets up once. The caller's paint callback draws the pages for the preview widget
 * through paintRequested, for the printer, and for a PDF, so all three share one drawing path. PDF
 * export copies the printer's current page layout into RenderPdf, which writes a temporary file
 * and renames it only after drawing ends. A static hook lets tests replace the modal exec() in
 * Run.
 */
#include "PrintPreview.h"

#include "FileDialogs.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/SafeFile.h"

#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
std::function<int(TPrintPreview&)>& runHook()
{
    // A function-local static holds the one test hook shared by every preview dialog.
    static std::function<int(TPrintPreview&)> hook;
    return hook;
}
}  // namespace

TPrintPreview::TPrintPreview(const QString& title, const TPrepare& prepare, const TPaint& paint, QWidget* parent)
    : QDialog(parent)
    , FTitle(title)
    , FPrepare(prepare)
    , FPaint(paint)
    , FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(title);
    FPrinter->setDocName(title);
    // The paper is set before the preview widget receives the printer, so the preview is rendered
    // on that paper.
    if (FPrepare)
        FPrepare(FPrinter.get());

    FPreview = new QPrintPreviewWidget(FPrinter.get(), this);
    FPreview->setObjectName(QStringLiteral("PreviewWidget"));
    FPreview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    connect(FPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        // The painter begins on the printer the widget passes in and ends when the lambda returns.
        QPainter painter(printer);
        FPaint(painter, printer);
    });
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default otherwise, and Enter would press whichever
        // one has focus.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* print = button("Button_Print", QStringLiteral("打印"));
    QPushButton* setup = button("Button_Setup", QStringLiteral("打印设置"));
    QPushButton* pdf = button("Button_Pdf", QStringLiteral("存为PDF"));
    QPushButton* close = button("Button_Close", QStringLiteral("关闭"));
    connect(print, &QPushButton::clicked, this, &TPrintPreview::Print);
    connect(setup, &QPushButton::clicked, this, [this] {
        // The dialog edits FPrinter directly; only on accept does the preview redraw with the new
        // paper or margins.
        QPageSetupDialog dialog(FPrinter.get(), this);
        if (dialog.exec() == QDialog::Accepted)
            FPreview->updatePreview();
    });
    connect(pdf, &QPushButton::clicked, this, &TPrintPreview::savePdfAsked);
    // Closing rejects, so Run() returns QDialog::Rejected.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(setup);
    buttons->addWidget(pdf);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(FPreview, 1);
    resize(900, 680);
}

TPrintPreview::~TPrintPreview() = default;

void TPrintPreview::SetRunHookForTests(std::function<int(TPrintPreview&)> hook)
{
    runHook() = std::move(hook);
}

int TPrintPreview::Run()
{
    // With a hook set, the dialog is never shown and the hook's return value becomes Run's.
    if (runHook())
        return runHook()(*this);
    return exec();
}

int TPrintPreview::PageCount() const
{
    // The count is not cached: updatePreview reruns paintRequested, so the number follows the
    // current paper and paint callback.
    FPreview->updatePreview();
    return FPreview->pageCount();
}

bool TPrintPreview::Print()
{
    QPrintDialog dialog(FPrinter.get(), this);
    // A cancelled dialog returns before any drawing and leaves FPrinted as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QPainter painter;
    if (!painter.begin(FPrinter.get())) {
        WriteLog(QStringLiteral("TPrintPreview.Print: the printer could not be opened"));
        Messages::ShowWarning(QStringLiteral("无法打印"));
        return false;
    }
    FPaint(painter, FPrinter.get());
    // FPrinted takes the result of end(), so it reports whether this print reached the printer.
    FPrinted = painter.end();
    return FPrinted;
}

bool TPrintPreview::SavePdf(const QString& file, QString* error)
{
    // the PDF gets the paper the preview shows
    const QPageLayout layout = FPrinter->pageLayout();
    // FPrepare is not rerun for the PDF; the copied layout already includes any change made in the
    // setup dialog.
    return RenderPdf(
        file, FTitle, [layout](QPagedPaintDevice* device) { device->setPageLayout(layout); }, FPaint, error);
}

void TPrintPreview::savePdfAsked()
{
    // The suggested name is the title plus ".pdf"; an empty answer means the user cancelled.
    const QString file = FileDialogs::GetSaveFileName(this, QStringLiteral("存为PDF"), FTitle + QStringLiteral(".pdf"),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    QString error;
    if (!SavePdf(file, &error))
        Messages::ShowWarning(QStringLiteral("无法写入文件：") + error);
}

bool TPrintPreview::RenderPdf(const QString& file, const QString& title, const TPrepare& prepare, const TPaint& paint,
                              QString* error)
{
    // Open must succeed before anything is drawn; otherwise the writer's own error text is
    // reported.
    TSafeFileWriter writer(file);
    if (!writer.Open()) {
        if (error)
            *error = writer.ErrorString();
        return false;
    }
    const QString temp = writer.HandOver();
    {
        QPdfWriter pdf(temp);
        // At 300 dpi the paint callback sees device coordinates at that resolution, not screen
        // pixels.
        pdf.setResolution(300);
        pdf.setTitle(title);
        if (prepare)
            prepare(&pdf);
        QPainter painter;
        if (!painter.begin(&pdf)) {
            // Cancel drops the temporary file, so an existing file at `file` stays untouched.
            writer.Cancel();
            if (error)
                *error = QStringLiteral("PDF");
            WriteLog(QStringLiteral("TPrintPreview.RenderPdf: cannot write ") + file);
            return false;
        }
        paint(painter, &pdf);
        painter.end();
    }
    // A failed commit reports the writer's error and returns false even though drawing finished.
    if (!writer.Commit()) {
        if (error)
            *error = writer.ErrorString();
        return false;
    }
    return true;
}
