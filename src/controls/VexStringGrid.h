#pragma once
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <memory>

// What a column or a row of a TVexStringGrid may carry besides its texts: a font
// (owned; none means the grid's) and a colour (invalid means none).
class TColRowBaseSetting {
public:
    virtual ~TColRowBaseSetting() = default;
    const QFont* Font() const { return FFont.get(); }
    void SetFont(const QFont& font) { FFont = std::make_unique<QFont>(font); }
    void ClearFont() { FFont.reset(); }
    QColor Color;

private:
    std::unique_ptr<QFont> FFont;
};

// One per column. A cell whose text is one of Values shows the matching entry of Texts;
// such a column is edited with a drop-down list of the texts.
class TColSetting : public TColRowBaseSetting {
public:
    enum TKind { ckText, ckInteger, ckFloat, ckCheckBox };
    TKind Kind = ckText;
    bool ReadOnly = true;  // the grid's Readonly when the column is made
    QStringList Values;    // stored values
    QStringList Texts;     // what each stored value shows

    bool IsNumeric() const { return Kind == ckInteger || Kind == ckFloat; }
    bool HasValueList() const { return !Values.isEmpty(); }
    // The text shown for a stored value: its entry of Texts, else the value itself.
    QString DisplayText(const QString& stored) const;
};

// One per row below the titles. LoadIndex is the row's number when it was loaded
// (sorting by it restores the load order); the flags draw its text red or blue, or
// strike it through with a red line.
class TRowSetting : public TColRowBaseSetting {
public:
    int LoadIndex = 0;
    bool RedText = false;
    bool BlueText = false;
    bool StrikeOut = false;
};

// A text grid for results (the SQL console, the analysis result window).
//
// The grid is addressed like a string grid: Cells(col, row) over ColCount() × RowCount()
// cells, the first FixedRows() rows (0 or 1: the titles) and FixedCols() columns (0 or 1)
// fixed. The fixed row is the title bar and does not scroll; fixed cells are drawn bold
// and centred (titles word-wrapped), are never selected and never edited. With
// DisplayIndex a row-number column 40 pixels wide stands before column 0; with CanCalcSum
// a sky-blue row below the last row reads "小计：" in its first cell and the sum of each
// column whose texts are all numbers. Neither is a cell of the grid.
//
// Selected cells are silver, others white unless their row's or column's colour is set
// (the row's wins). Check-box columns (kind ckCheckBox, with CheckBoxes on) show "1" as
// ticked and toggle on a click when the column is not read-only.
//
// Sorting (a title click when CanSort; SortByColumn, SortByLoadOrder) freezes the grid,
// takes each row with its setting, orders the keys as text (the collation of
// TDataSet::SortLocale(), case ignored) or, for numeric columns and the load order, as
// numbers (a text that is no number counts 0), walks the sorted list backwards for the
// descending order, writes the rows back and thaws the grid. A title click sorts
// ascending unless the column is already sorted ascending; the title shows the
// direction.
class TVexStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TVexStringGrid(QWidget* parent = nullptr);
    ~TVexStringGrid() override;

    // --- properties ---
    int MinColSize() const { return FMinColSize; }
    void SetMinColSize(int pixels) { FMinColSize = pixels; }
    int MaxColSize() const { return FMaxColSize; }
    void SetMaxColSize(int pixels) { FMaxColSize = pixels; }
    bool Readonly() const { return FReadonly; }
    void SetReadonly(bool readOnly);  // also the read-only flag of every column setting
    bool AutoColSize() const { return FAutoColSize; }
    void SetAutoColSize(bool on) { FAutoColSize = on; }
    bool CheckBoxes() const { return FCheckBoxes; }
    void SetCheckBoxes(bool on);
    bool CanSort() const { return FCanSort; }
    void SetCanSort(bool on) { FCanSort = on; }
    bool DisplayIndex() const { return FDisplayIndex; }
    void SetDisplayIndex(bool on);
    bool CanCalcSum() const { return FCanCalcSum; }
    void SetCanCalcSum(bool on);

    // --- cells ---
    int ColCount() const { return columnCount(); }
    void SetColCount(int count);
    int RowCount() const;  // the title row included, the sum row not
    void SetRowCount(int count);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int count);  // 0 or 1
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int count);  // 0 or 1
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    bool IsFixedCell(int col, int row) const { return row < FFixedRows || col < FFixedCols; }
    bool IsCellReadOnly(int col, int row) const;

    // --- settings ---
    TColSetting* ColSetting(int col) const;
    TRowSetting* RowSetting(int row) const;  // a row below the titles; nullptr otherwise

    // Rows separated by `rowSeparator` and cells by `colSeparator`; the two characters
    // "\n" first become a line break. Every row and column setting starts afresh, the
    // rows numbered in load order. The first row and the first column become fixed when
    // there is more than one; then the columns are sized when AutoColSize is on.
    void LoadFromText(const QString& text, const QString& rowSeparator, const QString& colSeparator);
    // Each column as wide as its widest text, within MinColSize and MaxColSize.
    void AutoSizeColumns();

    // --- sorting ---
    void SortByColumn(int col, Qt::SortOrder order);
    void SortByLoadOrder(Qt::SortOrder order);
    int SortColumn() const { return FSortColumn; }  // -1: none (or the load order)
    Qt::SortOrder SortOrder() const { return FSortOrder; }

    // --- the sum row ---
    static QString SumCaption();
    static QColor SumColor();
    // The text of the sum row under `col` ("" without the row or without a sum).
    QString SumText(int col) const;
    void CalcSum();

Q_SIGNALS:
    void sorted(int col, Qt::SortOrder order);

private:
    class TDelegate;
    friend class TDelegate;

    int dataRows() const;  // table rows holding cells (no title, no sum)
    QTableWidgetItem* cellItem(int col, int row) const;  // nullptr for the title row
    void titleClicked(int col);
    void sortRows(const std::function<bool(int, int)>& less, int rows, Qt::SortOrder order);
    void resizeSettings();
    void labelSumRow();

    int FMinColSize = 40;
    int FMaxColSize = 200;
    bool FReadonly = true;
    bool FAutoColSize = false;
    bool FCheckBoxes = false;
    bool FCanSort = false;
    bool FDisplayIndex = false;
    bool FCanCalcSum = false;
    int FFixedRows = 0;
    int FFixedCols = 0;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    bool FSumming = false;
    QList<std::shared_ptr<TColSetting>> FColSettings;
    QList<std::shared_ptr<TRowSetting>> FRowSettings;  // one per data row
};
