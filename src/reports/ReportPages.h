#pragma once
#include "reports/ReportData.h"
#include "reports/ReportTemplate.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

// One text of a printed page, in the pixels of a 96-dpi page.
struct TReportText {
    QRect Rect;
    QString Text;
    TReportFont Font;
    bool Wrap = false;  // wraps words inside Rect's width
};

struct TReportPage {
    QList<TReportText> Texts;
};

// The paper in pixels of a 96-dpi page (A4 by default) and its margin.
struct TReportPaper {
    int Width = 794;
    int Height = 1123;
    int Margin = 38;
};

// Lays a report out for one customer:
//  - the title band at the top of every page;
//  - the customer band once, below the title of the first page;
//  - each list band (3 to 6, in order) with its captions as column headings once, then
//    one row per record of the band's table (the table of its first item that has data),
//    a new page when a row no longer fits.
// Captions stand at their left and top; a data text stands at the caption's left (plus the
// caption's width on the title and customer bands) and top, as wide as the item's field
// box and wrapped in it. An item on a list band of another table than the band's, and any
// item on the title and customer bands, shows the first row of its table. Items without a
// field, or of a table without data, print their caption alone. A band is as high as its
// lowest text plus 4.
class TReportPager {
public:
    // The size a text takes in a font; `wrapWidth` 0: one line.
    using TMeasure = std::function<QSize(const QString& text, const TReportFont& font, int wrapWidth)>;

    static QList<TReportPage> Layout(const QList<TReportItem>& items, const TReportRows& rows, const TMeasure& measure,
                                     const TReportPaper& paper = TReportPaper());

    // The table (lower case) whose rows a list band prints; empty when none of its items has data.
    static QString BandTable(const QList<TReportItem>& items, int band);
};
