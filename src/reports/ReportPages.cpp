/*
 * Turns report items and one customer's rows into positioned texts on pages. TBuilder makes an
 * item's caption text and data text, sizing them with the supplied measure function; TBand
 * collects texts and tracks its height. Layout stacks bands from the top. Each page starts with
 * the title band; the first page then holds the customer band; each list band follows with a
 * header of captions and one detail band per row of its table. A new page begins when the next
 * band would pass the bottom margin.
 */
#include "ReportPages.h"

namespace {

struct TBand {
    QList<TReportText> Texts;
    int Height = 0;

    void add(const TReportText& text)
    {
        Texts << text;
        // The height is the lowest text bottom plus 4 pixels. A text at top 10 and 20 high has
        // bottom 29, so the band becomes 34.
        Height = qMax(Height, text.Rect.bottom() + 1 + 4);
    }
};

class TBuilder {
public:
    TBuilder(const TReportRows& rows, const TReportPager::TMeasure& measure)
        : FRows(rows)
        , FMeasure(measure)
    {
    }

    TReportText caption(const TReportItem& item) const
    {
        // A wrap width of 0 measures a single line.
        const QSize size = FMeasure(item.Caption, item.CaptionFont, 0);
        return {QRect(QPoint(item.CaptionLeft, item.CaptionTop), size), item.Caption, item.CaptionFont, false};
    }

    // The data text of an item for a row of `table` (the band's table), or the first row
    // of the item's own table. False when the item prints no data text.
    bool data(const TReportItem& item, const QString& bandTable, int row, TReportText* text) const
    {
        const QString caption = item.TableCaption();
        const QString field = item.FieldName();
        if (field.isEmpty() || !ReportBands::HasData(caption))
            return false;
        const QString table = ReportBands::TableOfCaption(caption);
        // Only an item of the band's own table follows the row. Items of other tables, and every
        // item on the static bands (empty bandTable), show row 0.
        const QString value = FRows.Text(table, table == bandTable ? row : 0, field);
        int left = item.CaptionLeft;
        // On the title and customer bands the value follows its caption on the same line. On list
        // bands the value shares the caption's left edge, since the caption heads a column.
        if (!ReportBands::IsListBand(item.Band) && !item.Caption.isEmpty())
            left += FMeasure(item.Caption, item.CaptionFont, 0).width();
        const int width = item.FieldWidth > 0 ? item.FieldWidth : 0;
        // An empty value is measured as one blank, so the text still gets a line's height.
        QSize size = FMeasure(value.isEmpty() ? QStringLiteral(" ") : value, item.FieldFont, width);
        // A fixed field width replaces the measured width, while the height still comes from
        // wrapping in it.
        if (width > 0)
            size.setWidth(width);
        *text = {QRect(QPoint(left, item.CaptionTop), size), value, item.FieldFont, width > 0};
        return true;
    }

private:
    const TReportRows& FRows;
    const TReportPager::TMeasure& FMeasure;
};

QList<TReportItem> onBand(const QList<TReportItem>& items, int band)
{
    QList<TReportItem> list;
    for (const TReportItem& item : items)
        if (item.Band == band)
            list << item;
    return list;
}

}  // namespace

QString TReportPager::BandTable(const QList<TReportItem>& items, int band)
{
    // The first item in list order that has a field and a data table decides the band's table.
    for (const TReportItem& item : items)
        if (item.Band == band && !item.FieldName().isEmpty() && ReportBands::HasData(item.TableCaption()))
            return ReportBands::TableOfCaption(item.TableCaption());
    return QString();
}

QList<TReportPage> TReportPager::Layout(const QList<TReportItem>& items, const TReportRows& rows,
                                        const TMeasure& measure, const TReportPaper& paper)
{
    const TBuilder builder(rows, measure);
    // a title or customer band: captions and data texts together
    const auto staticBand = [&](int number) {
        TBand band;
        for (const TReportItem& item : onBand(items, number)) {
            if (!item.Caption.isEmpty())
                band.add(builder.caption(item));
            TReportText text;
            if (builder.data(item, QString(), 0, &text))
                band.add(text);
        }
        return band;
    };
    const TBand title = staticBand(ReportBands::Title);

    QList<TReportPage> pages;
    // No band may reach below the paper height minus the margin.
    const int bottom = paper.Height - paper.Margin;
    int y = 0;
    bool bodyOnPage = false;  // something besides the title stands on the page
    const auto newPage = [&] {
        pages.append(TReportPage());
        y = paper.Margin;
        // The title texts are copied and shifted by the margin onto each new page.
        for (TReportText t : title.Texts) {
            t.Rect.translate(paper.Margin, y);
            pages.last().Texts << t;
        }
        y += title.Height;
        bodyOnPage = false;
    };
    const auto place = [&](const TBand& band) {
        // A band without texts takes no space.
        if (band.Height == 0)
            return;
        // A band that does not fit opens a new page only when something besides the title already
        // stands on the page. Otherwise it is placed anyway, so an oversized band cannot produce a
        // run of empty pages.
        if (y + band.Height > bottom && bodyOnPage)
            newPage();
        for (TReportText t : band.Texts) {
            t.Rect.translate(paper.Margin, y);
            pages.last().Texts << t;
        }
        y += band.Height;
        bodyOnPage = true;
    };

    newPage();
    place(staticBand(ReportBands::Customer));
    for (int number = ReportBands::FirstList; number <= ReportBands::LastList; ++number) {
        const QList<TReportItem> bandItems = onBand(items, number);
        if (bandItems.isEmpty())
            continue;
        const QString table = BandTable(items, number);
        TBand header;
        for (const TReportItem& item : bandItems)
            if (!item.Caption.isEmpty())
                header.add(builder.caption(item));
        place(header);
        // A band whose items have no data table prints only its header.
        const int count = table.isEmpty() ? 0 : rows.RowCount(table);
        for (int row = 0; row < count; ++row) {
            TBand detail;
            for (const TReportItem& item : bandItems) {
                TReportText text;
                if (builder.data(item, table, row, &text))
                    detail.add(text);
            }
            place(detail);
        }
    }
    return pages;
}
