#pragma once
#include "DeliverySlip.h"

#include <QDialog>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QPrintPreviewWidget;
class TQData;

// The delivery slip's preview ("送 货 单"): portrait, on a paper of the slip's own size.
// On screen the slip shows the form's lines and frames; printing leaves them out, so that
// only the data go onto the pre-printed forms.
class TDeliverySlipView : public QDialog {
    Q_OBJECT
public:
    static constexpr int PageWidth = 794;   // 210 mm at 96 dpi
    static constexpr int PageHeight = 529;  // 140 mm

    explicit TDeliverySlipView(const TDeliverySlipData& slip, QWidget* parent = nullptr);
    ~TDeliverySlipView() override;

    // Asks the service person, reads the marked sales lines and shows the preview.
    // "没有选中的记录。" with no line.
    static void Execute(TQData* data, const QList<qint64>& gmIds, QWidget* parent = nullptr);

    bool Print();  // the print dialog, then the data without the form
    QPrinter* Printer() const { return FPrinter.get(); }
    QPrintPreviewWidget* PreviewWidget() const { return FPreview; }

    // Draws the slip; `form`: also the form's lines and frames.
    static void Paint(QPainter& painter, const TDeliverySlipData& slip, bool form);
    // Sets the slip's paper: its own size, portrait, one copy.
    static void PreparePage(QPagedPaintDevice* device);
    static bool RenderToPdf(const QString& file, const TDeliverySlipData& slip, bool form, QString* error = nullptr);

private:
    TDeliverySlipData FSlip;
    std::unique_ptr<QPrinter> FPrinter;
    QPrintPreviewWidget* FPreview = nullptr;
};
