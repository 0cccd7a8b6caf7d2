#pragma once
#include "BillReportData.h"
#include "ReportLayout.h"

#include <QImage>
#include <QWidget>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class TReportLayoutCanvas;

// The printed order note ("送货单", "退货单" or "调货单" by the order's state) with its
// preview and the in-place designer: "预览" shows the note, "打印" prints it, "打印设置"
// sets the printer up, "设计" lets the user move, resize and retitle its elements, "保存"
// writes the layout file ("报表保存成功"). The order window puts it on its print page
// and hands it the order with SetData().
class TBillReport : public QWidget {
    Q_OBJECT
public:
    explicit TBillReport(QWidget* parent = nullptr);
    ~TBillReport() override;

    void SetData(const TBillReportData& data);
    const TBillReportData& Data() const { return FData; }
    // The layout file read when the window opens and written by "保存" (tests change it).
    void SetLayoutFile(const QString& file);
    QString LayoutFile() const { return FLayoutFile; }
    TReportLayout& Layout() { return FLayout; }

    void Preview();  // "预览": leaves design mode and draws the note again
    bool Print();    // "打印": the print dialog, then the printer
    void PrintSetup();  // "打印设置"
    void Design();   // "设计"
    bool Save();     // "保存"
    bool DesignMode() const;
    TReportLayoutCanvas* Canvas() const { return FCanvas; }
    QPrinter* Printer() const { return FPrinter.get(); }
    QPushButton* Button(const QString& caption) const;

    // Draws the note on a paged device (new pages when the lines run over one).
    static void Paint(QPainter& painter, QPagedPaintDevice* device, const TReportLayout& layout,
                      const TBillReportData& data, const QImage& logo = Logo());
    // Writes the note as a PDF file (temporary file, renamed when complete).
    static bool RenderToPdf(const QString& file, const TReportLayout& layout, const TBillReportData& data,
                            QString* error = nullptr);
    // The shop's logo for the title block: "BillLogo.png" in the data folder; none without it.
    static QImage Logo();

private:
    void paintRequested(QPrinter* printer);

    TBillReportData FData;
    TReportLayout FLayout;
    QString FLayoutFile;
    std::unique_ptr<QPrinter> FPrinter;
    QStackedWidget* FPages = nullptr;
    QPrintPreviewWidget* FPreview = nullptr;
    QScrollArea* FDesignArea = nullptr;
    TReportLayoutCanvas* FCanvas = nullptr;
    QList<QPushButton*> FButtons;
};
