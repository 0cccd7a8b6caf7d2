/*
 * Draws the delivery slip on a 210 by 140 mm page and shows it in a print preview dialog. Paint
 * lays the form out from the top down, row by row through paintRow, and repeats the received
 * amount as capital numerals under their units. The preview paints frames and tinted captions;
 * Print paints the data only, and RenderToPdf takes either. PreparePage is applied again after the
 * print dialog so the paper stays the slip's own. Execute chains the service-person question, Load
 * and the modal preview.
 */
#include "DeliverySlipView.h"

#include "BillReportData.h"
#include "ReportLayoutPainter.h"
#include "core/Log.h"
#include "core/Messages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Left margin and form width: 40 + 714 + 40 equals PageWidth 794, and every row in Paint sums its
// cell widths to exactly 714.
constexpr int kLeft = 40;
constexpr int kWidth = 714;
constexpr int kRow = 28;

// One cell of the form: its width, its text, and whether the text is the form's caption
// (centred, on a tinted ground on screen) or data.
struct TCell {
    int Width;
    QString Text;
    bool Caption = false;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
};

QFont slipFont(int points, bool bold = false)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setStyleHint(QFont::SansSerif);
    // Points become pixels at 96 per inch with integer division: 10 gives 13 px, 12 gives 16, 20
    // gives 26.
    f.setPixelSize(points * 96 / 72);
    f.setBold(bold);
    return f;
}

// Cells are placed left to right from kLeft, each as wide as its Width; without form only the text
// is drawn, with no ground or frame.
void paintRow(QPainter& p, int y, int height, const QList<TCell>& cells, bool form)
{
    int x = kLeft;
    for (const TCell& c : cells) {
        const QRect r(x, y, c.Width, height);
        if (form) {
            if (c.Caption)
                p.fillRect(r, QColor(0xee, 0xee, 0xee));
            p.setPen(QPen(Qt::black, 1));
            p.drawRect(r);
        }
        // The pen is reset after the frame pen so text comes out black in both modes.
        p.setPen(Qt::black);
        p.setFont(slipFont(10, c.Caption));
        // Captions are always centred and bold; data cells use their own alignment, inset 4 on
        // each side and kept to one line.
        p.drawText(r.adjusted(4, 0, -4, 0), int(c.Caption ? Qt::AlignCenter : c.Align) | Qt::TextSingleLine, c.Text);
        x += c.Width;
    }
}

QString money(double v) { return DeliverySlip::Rounded(v); }

}  // namespace

TDeliverySlipView::TDeliverySlipView(const TDeliverySlipData& slip, QWidget* parent)
    : QDialog(parent)
    , FSlip(slip)
    , FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("DeliverySlip"));
    setWindowTitle(QStringLiteral("送 货 单"));
    // Full page together with the zero margins of PreparePage puts the layout's origin at the
    // paper's corner.
    FPrinter->setFullPage(true);
    PreparePage(FPrinter.get());
    FPrinter->setCopyCount(1);

    FPreview = new QPrintPreviewWidget(FPrinter.get(), this);
    FPreview->setZoomMode(QPrintPreviewWidget::FitInView);
    // The preview always draws the form, so the screen shows frames and captions that printing
    // leaves out.
    connect(FPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        QPainter painter(printer);
        Paint(painter, FSlip, true);
    });
    auto* print = new QPushButton(QStringLiteral("打印"), this);
    auto* setup = new QPushButton(QStringLiteral("打印设置"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(print, &QPushButton::clicked, this, &TDeliverySlipView::Print);
    connect(setup, &QPushButton::clicked, this, [this] {
        QPageSetupDialog dialog(FPrinter.get(), this);
        // Only an accepted page setup redraws the preview.
        if (dialog.exec() == QDialog::Accepted)
            FPreview->updatePreview();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(setup);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(FPreview, 1);
    resize(900, 640);
}

TDeliverySlipView::~TDeliverySlipView() = default;

void TDeliverySlipView::PreparePage(QPagedPaintDevice* device)
{
    device->setPageSize(QPageSize(QSizeF(210, 140), QPageSize::Millimeter, QStringLiteral("送货单"),
                                  QPageSize::ExactMatch));
    device->setPageOrientation(QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void TDeliverySlipView::Paint(QPainter& p, const TDeliverySlipData& s, bool form)
{
    p.save();
    // Coordinates below are in units of a page PageWidth wide, the width handed to ScaleToDevice;
    // save and restore keep the caller's painter state.
    ReportLayoutPainter::ScaleToDevice(p, PageWidth);
    p.setFont(slipFont(20, true));
    p.setPen(Qt::black);
    p.drawText(QRect(kLeft, 16, kWidth, 40), Qt::AlignCenter, QStringLiteral("送 货 单"));
    p.setFont(slipFont(10));
    p.drawText(QRect(kLeft, 50, kWidth, 24), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("日期：") + s.DateText());

    // Rows start at 76 and step by kRow: three customer rows, the column heads, two item rows and
    // the gift row end at 272, where the received row begins.
    int y = 76;
    auto row = [&](const QList<TCell>& cells, int height = kRow) {
        paintRow(p, y, height, cells, form);
        y += height;
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    row({{80, QStringLiteral("客户姓名"), true}, {158, s.CustomerName}, {80, QStringLiteral("会员卡号"), true},
         {158, s.CardNo}, {80, QStringLiteral("联系电话"), true}, {158, s.Tel}});
    row({{80, QStringLiteral("送货地址"), true}, {396, s.Address}, {80, QStringLiteral("销售点"), true},
         {158, s.SalesPoint}});
    row({{80, QStringLiteral("推广专员"), true}, {98, s.Promoter}, {80, QStringLiteral("服务专员"), true},
         {98, s.ServicePerson}, {80, QStringLiteral("累计积分"), true}, {99, BillReportData::Number(s.Score), false, right},
         {80, QStringLiteral("会员类型"), true}, {99, s.MemberType}});
    // These widths sum to 714, matching kWidth, and are shared by the head and the item rows.
    const int widths[7] = {80, 214, 60, 70, 90, 80, 120};
    const char* heads[7] = {"商品编号", "商品名称", "单位", "数量", "零售价", "折扣", "金额"};
    QList<TCell> head;
    for (int i = 0; i < 7; ++i)
        head << TCell{widths[i], QString::fromUtf8(heads[i]), true};
    row(head);
    // There are always two item rows; a slip with fewer lines gets empty cells so the frame keeps
    // its height.
    for (int i = 0; i < 2; ++i) {
        QList<TCell> cells;
        if (i < s.Lines.size()) {
            const TDeliverySlipLine& l = s.Lines[i];
            cells = {{widths[0], l.ItemId},
                     {widths[1], l.Name},
                     {widths[2], l.Unit},
                     {widths[3], BillReportData::Number(l.Qty), false, right},
                     {widths[4], money(l.Price), false, right},
                     {widths[5], QString::number(l.CutRate), false, right},
                     {widths[6], money(l.Money), false, right}};
        } else {
            for (int w : widths)
                cells << TCell{w, QString()};
        }
        row(cells);
    }
    row({{80, QStringLiteral("赠品"), true}, {214, s.Gift}, {100, QStringLiteral("零售价合计"), true},
         {120, money(s.RetailTotal), false, right}, {80, QStringLiteral("优惠价格"), true},
         {120, money(s.Received), false, right}});

    // 实收款: the number, and the capitals under their units
    const int capY = y;
    // Twice kRow high; its third cell, 420 wide, carries the units on its upper half and the
    // capitals on its lower half.
    row({{80, QStringLiteral("实收款"), true}, {214, money(s.Received), false, right},
         {420, QString()}}, 2 * kRow);
    const QStringList units = QStringLiteral("万      仟      佰      拾      元      角      分")
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString capitals = s.ReceivedCapitals().remove(QLatin1Char(' '));
    // Units start 30 into the third cell, at 364, and take 54 each, so the seven end at 742,
    // inside the cell's right edge at 754.
    const int unitLeft = kLeft + 80 + 214 + 30;
    const int step = 54;
    p.setFont(slipFont(10));
    for (int i = 0; i < units.size(); ++i)
        p.drawText(QRect(unitLeft + i * step, capY, step, kRow), Qt::AlignCenter, units.at(i));
    // digits right-aligned under the units (an amount of 100 000 or more has one more)
    p.setFont(slipFont(12, true));
    for (int i = 0; i < capitals.size(); ++i) {
        // Digits align from the right: for 123.45 the seven capitals take columns 0 to 6, 零 under
        // 万 and 伍 under 分.
        const int column = int(units.size()) - int(capitals.size()) + i;
        p.drawText(QRect(unitLeft + column * step, capY + kRow, step, kRow), Qt::AlignCenter, capitals.at(i));
    }
    if (form) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // On the form a dotted line between units and digits runs from unitLeft to 10 short of the
        // form's right edge.
        p.drawLine(unitLeft, capY + kRow, kLeft + kWidth - 10, capY + kRow);
    }
    // The signature line sits 12 below the received row's bottom, at 340.
    y += 12;
    p.setFont(slipFont(10));
    p.setPen(Qt::black);
    p.drawText(QRect(kLeft, y, kWidth / 2, kRow), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("客户签收："));
    p.drawText(QRect(kLeft + kWidth / 2, y, kWidth / 2, kRow), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("送货人："));
    p.restore();
}

bool TDeliverySlipView::Print()
{
    QPrintDialog dialog(FPrinter.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // the dialog may have put its own paper in: the slip keeps its own
    PreparePage(FPrinter.get());
    QPainter painter;
    if (!painter.begin(FPrinter.get())) {
        WriteLog(QStringLiteral("TDeliverySlipView.Print: the printer could not be opened"));
        Messages::ShowWarning(QStringLiteral("无法打印"));
        return false;
    }
    Paint(painter, FSlip, false);
    // The result tells whether the painter could finish the job.
    return painter.end();
}

bool TDeliverySlipView::RenderToPdf(const QString& file, const TDeliverySlipData& slip, bool form, QString* error)
{
    // PreparePage sets the PDF's page and the painting ignores the device, so the PDF carries the
    // same layout as the preview or the print.
    return ReportLayoutPainter::RenderPdf(
        file, QStringLiteral("送 货 单"), PreparePage,
        [&](QPainter& painter, QPagedPaintDevice*) { Paint(painter, slip, form); }, error);
}

void TDeliverySlipView::Execute(TQData* data, const QList<qint64>& gmIds, QWidget* parent)
{
    if (gmIds.isEmpty()) {
        Messages::ShowInfo(QStringLiteral("没有选中的记录。"));
        return;
    }
    QString servicePerson;
    // Cancelling the question ends quietly; no ids and a failed load both show the same notice.
    if (!DeliverySlip::AskServicePerson(data, &servicePerson))
        return;
    TDeliverySlipData slip;
    if (!DeliverySlip::Load(data, gmIds, servicePerson, &slip)) {
        Messages::ShowInfo(QStringLiteral("没有选中的记录。"));
        return;
    }
    // The view is modal and lives only while exec runs.
    TDeliverySlipView view(slip, parent);
    view.exec();
}
