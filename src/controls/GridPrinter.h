#pragma once
#include <QDate>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QModelIndex;
class QPagedPaintDevice;
class QPainter;
class QTableView;
class QWidget;

// Prints a grid: its visible columns in their order under their titles, the widths
// scaled to the page, as many pages as the rows need with the titles on each. A page
// has a header (left, centre, right) and a footer (left, centre, right); in these texts
// "&[Date]", "&[Page]" and "&[Pages]" become the date, the page number and the number
// of pages. Grid, titles and footer are printed in FontSize points, the header in
// FontSize + 4. Printing always goes through the preview (TPrintPreview), which can
// also write a PDF file.
class TGridPrinter {
public:
    QMarginsF Margins{2, 2, 2, 2};  // millimetres
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QString Title;  // the document's name
    QString HeaderLeft, HeaderCentre, HeaderRight;
    QString FooterLeft, FooterCentre, FooterRight;
    int FontSize = 9;
    QDate Date;  // of "&[Date]"; invalid: today

    // The columns a view shows (visual order, hidden ones left out) with the widths it
    // gives them (at least a title's and four characters' width); a TListGrid's texts as
    // it shows them (money with two decimals). A grid much wider than a portrait page is
    // printed landscape.
    void SetView(const QTableView* view);
    // A model with columns of the given logical numbers and widths (pixels; they are only
    // compared with each other). Empty columns: all, of equal width.
    void SetModel(const QAbstractItemModel* model, const QList<int>& columns = {}, const QList<int>& widths = {});
    // The text of a cell; empty: the model's display text.
    std::function<QString(const QModelIndex& index)> CellText;

    int RowCount() const;
    int ColumnCount() const { return int(FColumns.size()); }

    void Prepare(QPagedPaintDevice* device) const;      // A4, the orientation and the margins
    int PageCount(QPagedPaintDevice* device) const;     // how many pages Paint() draws
    void Paint(QPainter& painter, QPagedPaintDevice* device) const;

    // The preview; true when the user printed.
    bool Preview(QWidget* parent = nullptr) const;
    bool RenderPdf(const QString& file, QString* error = nullptr) const;

private:
    struct TMetrics;
    TMetrics metrics(QPagedPaintDevice* device) const;
    QString cellText(int row, int column) const;
    void paintPageTexts(QPainter& painter, const TMetrics& m, int page, int pages) const;

    const QAbstractItemModel* FModel = nullptr;
    QList<int> FColumns;
    QList<int> FWidths;
};
