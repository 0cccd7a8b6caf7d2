/*
 * Lays out the printed order note and supplies the text of its data fields. Default adds every
 * label, field, image and memo, each tagged with its parent band, followed by one band element
 * that sets that band's height. Load starts from Default and applies the layout file over it.
 * FieldText is called per field name when the note is filled, reading a TBillReportData and, in
 * the detail band, one line. The element names written in Default are the keys FieldText matches,
 * so a renamed element on one side leaves its field blank unless the other side changes too.
 */
#include "BillReportLayout.h"

#include "core/Paths.h"

#include <QDir>

namespace BillReportLayout {

namespace {

constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment Centre = Qt::AlignCenter;

// Every band spans the printable width, 794 − 2 × 40 = 714 pixels. Elements reach that right edge,
// for example 520 + 194 for the shop phone label and 0 + 714 for the notice.
TReportElement band(const char* name, int height)
{
    TReportElement e;
    e.Name = QLatin1String(name);
    e.Kind = TReportElement::Band;
    e.Geometry = QRect(0, 0, PageWidth - 2 * Margin, height);
    return e;
}

// Text stays empty for fields, which get theirs from FieldText; labels and memos carry fixed text.
TReportElement item(TReportElement::TKind kind, const QString& name, const char* parent, QRect r,
                    const QString& text = QString())
{
    TReportElement e;
    e.Name = name;
    e.Parent = QLatin1String(parent);
    e.Kind = kind;
    e.Geometry = r;
    e.Text = text;
    return e;
}

// Adds a 20-pixel-high caption and field pair to the title band, named Label<suffix> and
// Field<suffix>. The field starts where the label ends: suffix BillId at x 0 with widths 90 and
// 150 puts FieldBillId from x 90 to 240.
void labelAndField(TReportLayout* l, const QString& suffix, const QString& caption, int x, int y, int labelWidth,
                   int fieldWidth)
{
    l->Add(item(TReportElement::Label, QStringLiteral("Label") + suffix, TitleBand, QRect(x, y, labelWidth, 20), caption));
    l->Add(item(TReportElement::Field, QStringLiteral("Field") + suffix, TitleBand,
                QRect(x + labelWidth, y, fieldWidth, 20)));
}

// Number marks a column whose cells are right-aligned and which gets a sum cell in the summary
// band.
struct TColumn {
    const char* Suffix;
    const char* Caption;
    int Width;
    bool Number;
};

// The widths 80+234+50+70+90+95+95 add up to 714, the band width. The three text columns together
// are 364 wide, which is where the summary's number cells start.
const TColumn kColumns[] = {
    {"ItemId", "商品编号", 80, false}, {"ItemName", "商品名称（规格）", 234, false}, {"Unit", "单位", 50, false},
    {"Qty", "数量", 70, true},         {"Money", "金额", 90, true},                 {"Redeemed", "点券兑换", 95, true},
    {"Granted", "赠送点券", 95, true},
};

}  // namespace

TReportLayout Default()
{
    TReportLayout l;
    // title block
    l.Add(item(TReportElement::Image, QStringLiteral("ImageLogo"), TitleBand, QRect(0, 0, 120, 60)));
    // FieldTitle has no fixed text; FieldText fills it from the order status, and it is empty for
    // states without a title.
    TReportElement title = item(TReportElement::Field, QStringLiteral("FieldTitle"), TitleBand, QRect(214, 8, 286, 40));
    title.Align = Centre;
    title.FontSize = 20;
    title.Bold = true;
    l.Add(title);
    l.Add(item(TReportElement::Label, QStringLiteral("LabelShopTel"), TitleBand, QRect(520, 20, 194, 20),
               QStringLiteral("电话：")));
    // Left-hand pairs start at x 0 and right-hand pairs at x 360, in rows 24 pixels apart from y
    // 70 to the memo row at y 166. That row ends at 186, inside the 196-pixel title band added
    // below.
    labelAndField(&l, QStringLiteral("BillId"), QStringLiteral("提货单编号："), 0, 70, 90, 150);
    labelAndField(&l, QStringLiteral("CustomNo"), QStringLiteral("自定义编号："), 360, 70, 90, 150);
    labelAndField(&l, QStringLiteral("Name"), QStringLiteral("客户名称："), 0, 94, 90, 150);
    labelAndField(&l, QStringLiteral("CardNo"), QStringLiteral("会员编号："), 360, 94, 90, 150);
    labelAndField(&l, QStringLiteral("Address"), QStringLiteral("地址："), 0, 118, 50, 304);
    labelAndField(&l, QStringLiteral("Tel"), QStringLiteral("电话："), 360, 118, 50, 190);
    labelAndField(&l, QStringLiteral("PayType"), QStringLiteral("结算方式："), 0, 142, 90, 150);
    labelAndField(&l, QStringLiteral("Date"), QStringLiteral("出单日期："), 360, 142, 90, 150);
    labelAndField(&l, QStringLiteral("Memo"), QStringLiteral("备注："), 0, 166, 50, 660);
    l.Add(band(TitleBand, 196));

    // column heads and one detail line
    int x = 0;
    // Heads are placed left to right by running x over the column widths. x is reset afterwards so
    // the detail cells fall under the same columns.
    for (const TColumn& c : kColumns) {
        TReportElement head = item(TReportElement::Label, QStringLiteral("LabelCol") + QLatin1String(c.Suffix),
                                   ColumnBand, QRect(x, 0, c.Width, 24), QString::fromUtf8(c.Caption));
        head.Align = Centre;
        head.Bold = true;
        head.Frame = true;
        l.Add(head);
        x += c.Width;
    }
    l.Add(band(ColumnBand, 24));
    x = 0;
    // Holds the cells for one line; numeric columns are right-aligned so amounts line up.
    for (const TColumn& c : kColumns) {
        TReportElement cell = item(TReportElement::Field, QStringLiteral("FieldCol") + QLatin1String(c.Suffix),
                                   DetailBand, QRect(x, 0, c.Width, 22));
        cell.Frame = true;
        if (c.Number)
            cell.Align = Right;
        l.Add(cell);
        x += c.Width;
    }
    l.Add(band(DetailBand, 22));

    // summary
    TReportElement sum = item(TReportElement::Label, QStringLiteral("LabelSum"), SummaryBand, QRect(0, 0, 364, 22),
                              QStringLiteral("合计"));
    sum.Align = Centre;
    sum.Bold = true;
    sum.Frame = true;
    l.Add(sum);
    // Sum cells start at 364 and take only the numeric columns, so each sits under its column: Qty
    // 364–434, Money 434–524, Redeemed 524–619 and Granted 619–714.
    x = 364;
    for (const TColumn& c : kColumns) {
        if (!c.Number)
            continue;
        TReportElement cell = item(TReportElement::Field, QStringLiteral("FieldSum") + QLatin1String(c.Suffix),
                                   SummaryBand, QRect(x, 0, c.Width, 22));
        cell.Frame = true;
        cell.Align = Right;
        l.Add(cell);
        x += c.Width;
    }
    l.Add(item(TReportElement::Label, QStringLiteral("LabelEmp"), SummaryBand, QRect(0, 34, 70, 20),
               QStringLiteral("开单员：")));
    l.Add(item(TReportElement::Field, QStringLiteral("FieldEmp"), SummaryBand, QRect(70, 34, 150, 20)));
    l.Add(item(TReportElement::Label, QStringLiteral("LabelSendEmp"), SummaryBand, QRect(240, 34, 70, 20),
               QStringLiteral("送货员：")));
    l.Add(item(TReportElement::Field, QStringLiteral("FieldSendEmp"), SummaryBand, QRect(310, 34, 150, 20)));
    l.Add(item(TReportElement::Label, QStringLiteral("LabelSign"), SummaryBand, QRect(480, 34, 234, 20),
               QStringLiteral("客户签收：")));
    l.Add(item(TReportElement::Label, QStringLiteral("LabelScores"), SummaryBand, QRect(0, 62, 714, 20),
               QStringLiteral("您当前的累积点券：                    已使用点券：                   剩余点券：")));
    // the three numbers stand in the blanks of the line above
    l.Add(item(TReportElement::Field, QStringLiteral("FieldScoreTotal"), SummaryBand, QRect(118, 62, 68, 20)));
    // These x positions line up with the runs of spaces in the LabelScores caption. Changing that
    // caption's spacing or font needs these rectangles moved with it.
    l.Add(item(TReportElement::Field, QStringLiteral("FieldScoreUsed"), SummaryBand, QRect(270, 62, 100, 20)));
    l.Add(item(TReportElement::Field, QStringLiteral("FieldScoreLeft"), SummaryBand, QRect(442, 62, 120, 20)));
    l.Add(item(TReportElement::Memo, QStringLiteral("MemoNotice"), SummaryBand, QRect(0, 92, 714, 40),
               QStringLiteral("本提单必须加盖发货单位公章方有效，请客户验收合格后收货。如需发票10日内，请凭提货单索取！")));
    l.Add(band(SummaryBand, 140));
    return l;
}

QString File()
{
    // The file name is fixed; only the folder comes from Paths::DataDir.
    return QDir(Paths::DataDir()).filePath(QStringLiteral("BillReport.rpt"));
}

TReportLayout Load()
{
    // l.Load's result is not checked. The layout returned is Default() with whatever the file
    // applied on top of it.
    TReportLayout l = Default();
    l.Load(File());
    return l;
}

QString FieldText(const QString& name, const TBillReportData& data, const TBillReportLine* line)
{
    using BillReportData::Number;
    if (name == QLatin1String("FieldTitle"))
        return BillReportData::Title(data.Status);
    if (name == QLatin1String("FieldBillId"))
        return data.BillId ? QString::number(data.BillId) : QString();
    if (name == QLatin1String("FieldCustomNo"))
        return data.CustomNo;
    if (name == QLatin1String("FieldName"))
        return data.CustomerName;
    if (name == QLatin1String("FieldCardNo"))
        return data.CardNo;
    if (name == QLatin1String("FieldAddress"))
        return data.Address;
    if (name == QLatin1String("FieldTel"))
        return data.Tel;
    if (name == QLatin1String("FieldPayType"))
        return data.PayType;
    // An invalid date, such as text that failed to parse on load, prints as an empty string.
    if (name == QLatin1String("FieldDate"))
        return data.Date.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (name == QLatin1String("FieldMemo"))
        return data.Memo;
    if (name == QLatin1String("FieldEmp"))
        return data.Emp;
    if (name == QLatin1String("FieldSendEmp"))
        return data.SendEmp;
    // Line fields resolve only when a line is passed. Without one, FieldCol names fall through to
    // the sum checks below and end as an empty string.
    if (line) {
        if (name == QLatin1String("FieldColItemId"))
            return line->ItemId;
        if (name == QLatin1String("FieldColItemName"))
            return line->Name;
        if (name == QLatin1String("FieldColUnit"))
            return line->Unit;
        if (name == QLatin1String("FieldColQty"))
            return Number(line->Qty);
        if (name == QLatin1String("FieldColMoney"))
            return Number(line->Money);
        if (name == QLatin1String("FieldColRedeemed"))
            return Number(line->Redeemed());
        if (name == QLatin1String("FieldColGranted"))
            return Number(line->Granted());
    }
    // Sums are recomputed from PrintedLines on every call that gets this far, including names that
    // match nothing. So the totals cover only the lines the note prints, e.g. only the return
    // lines of a returned order.
    const TBillReportTotals t = BillReportData::Totals(BillReportData::PrintedLines(data));
    if (name == QLatin1String("FieldSumQty"))
        return Number(t.Qty);
    if (name == QLatin1String("FieldSumMoney"))
        return Number(t.Money);
    if (name == QLatin1String("FieldSumRedeemed"))
        return Number(t.Redeemed);
    if (name == QLatin1String("FieldSumGranted"))
        return Number(t.Granted);
    // Total is the points redeemed on this note plus the customer's stored score, used is the
    // redeemed points, and left is the stored score. For example, Redeemed 30 with cm_score 70
    // prints 100, 30 and 70.
    if (name == QLatin1String("FieldScoreTotal"))
        return Number(t.Redeemed + data.CustomerScore);
    if (name == QLatin1String("FieldScoreUsed"))
        return Number(t.Redeemed);
    if (name == QLatin1String("FieldScoreLeft"))
        return Number(data.CustomerScore);
    return QString();
}

}  // namespace BillReportLayout
