#pragma once
#include <QColor>
#include <QTableView>

#include <functional>

class TGridFooter;

// The grid of the customer list and of the other lists of the main window: a table
// view whose first FrozenColumns() columns stay in place while the others scroll
// horizontally (an overlaid view that shares the model and the selection), with
// per-row text colours, a focused selected cell drawn in #CFCFDF, frozen columns on
// the active-caption gradient colour, text on one line centred vertically or
// word-wrapped, and an optional footer row (Footer(), placed by the window below
// the grid).
class TListGrid : public QTableView {
    Q_OBJECT
public:
    explicit TListGrid(QWidget* parent = nullptr);
    ~TListGrid() override;

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // Frozen columns; 0 or less: none. Columns are counted in visual order.
    void SetFrozenColumns(int count);
    int FrozenColumns() const { return FFrozenCount; }
    QTableView* FrozenView() const { return FFrozen; }

    // The text colour of a row (invalid: the default).
    std::function<QColor(int row)> RowTextColour;
    // Writes a value typed into a cell. Empty: the model's setData(). The grid's owner
    // sets it to run its checks around the write and to tell the user when it fails.
    std::function<bool(const QModelIndex& index, const QVariant& value)> CommitCell;

    // Whether a column of a TDataSetModel holds money (TDataSetValues::IsMoneyField):
    // its numbers show two decimals.
    bool IsMoneyColumn(int column) const;
    // The text a cell shows (money with two decimals).
    QString DisplayText(const QModelIndex& index) const;

    void SetMultiLine(bool on);  // word-wrapped cell text
    bool MultiLine() const { return FMultiLine; }
    void SetRowHeight(int pixels);
    int RowHeight() const;
    void SetFontSize(int points);

    // The footer row; created with the grid, hidden until SetFooterShown(true).
    TGridFooter* Footer() const { return FFooter; }
    void SetFooterShown(bool shown);
    // Widens every column whose footer text (caption or sum) would be cut.
    void FitFooterTexts();

    // Forgets the order of a title sort (properties "SortField", "SortDescending") and
    // hides the sort marker.
    void ClearSortMarker();

    static QColor FrozenColour() { return QColor(0xB9, 0xD1, 0xEA); }
    static QColor FocusedCellColour() { return QColor(0xCF, 0xCF, 0xDF); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void updateFrozenColumns();
    void updateFrozenGeometry();
    int frozenWidth() const;

    QTableView* FFrozen = nullptr;
    TGridFooter* FFooter = nullptr;
    int FFrozenCount = 0;
    bool FMultiLine = false;
};
