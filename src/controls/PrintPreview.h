#pragma once
#include <QDialog>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QPrintPreviewWidget;

// The print preview every printed page of the program goes through: the pages as they
// will come out, "打印" (the print dialog, then the printer), "打印设置" (paper and
// margins), "存为PDF" (a PDF file) and "关闭".
class TPrintPreview : public QDialog {
    Q_OBJECT
public:
    // Sets the paper of a printer or a PDF writer up.
    using TPrepare = std::function<void(QPagedPaintDevice* device)>;
    // Draws every page on the painter's device (newPage() between pages).
    using TPaint = std::function<void(QPainter& painter, QPagedPaintDevice* device)>;

    TPrintPreview(const QString& title, const TPrepare& prepare, const TPaint& paint, QWidget* parent = nullptr);
    ~TPrintPreview() override;

    // Shows the preview modally; tests replace the showing (SetRunHookForTests).
    int Run();
    bool Print();                              // the print dialog, then the printer
    bool SavePdf(const QString& file, QString* error = nullptr);
    bool Printed() const { return FPrinted; }  // something went to a printer
    QPrinter* Printer() const { return FPrinter.get(); }
    QPrintPreviewWidget* PreviewWidget() const { return FPreview; }
    int PageCount() const;

    // Tests: Run() calls this instead of showing the dialog; empty switches it off.
    static void SetRunHookForTests(std::function<int(TPrintPreview&)> hook);

    // Writes a PDF file wholly or not at all (temporary file beside it, renamed when
    // complete): `prepare` sets the paper up, `paint` draws the pages.
    static bool RenderPdf(const QString& file, const QString& title, const TPrepare& prepare, const TPaint& paint,
                          QString* error = nullptr);

private:
    void savePdfAsked();

    QString FTitle;
    TPrepare FPrepare;
    TPaint FPaint;
    std::unique_ptr<QPrinter> FPrinter;
    QPrintPreviewWidget* FPreview = nullptr;
    bool FPrinted = false;
};
