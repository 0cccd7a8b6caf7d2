#pragma once
#include "sales/StockSave.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDataSet;
class TGridFooter;
class TQData;
class TQueryDateBox;

// One page (1–7) of the stock window: caption and hint, the query bar (product, date
// range where the page has a date field, "查询") and the grid. The columns read are
// read-only and shaded; the entry columns of a storing page follow, editable and
// preset per row. On the stock-taking history losses are tinted and the sums shown.
class TStockPageView : public QWidget {
    Q_OBJECT
public:
    TStockPageView(TQData* data, int page, QWidget* parent = nullptr);

    int Page() const { return FPage; }
    // Runs the page's query and fills the grid; false after "查询失败".
    bool Query();
    // The rows as the save takes them.
    QList<TStockEntryRow> EntryRows() const;
    // Selects the cell of entry column `column` in `row` and gives the grid the focus.
    void FocusEntry(int row, int column);

    QTableWidget* Grid() const { return FGrid; }
    QLineEdit* ProductBox() const { return FProduct; }
    TQueryDateBox* FromBox() const { return FFrom; }
    TQueryDateBox* ToBox() const { return FTo; }
    QLabel* DateLabel() const { return FDateLabel; }
    QPushButton* QueryButton() const { return FQueryButton; }
    TGridFooter* Footer() const { return FFooter; }
    int ReadColumns() const { return FReadColumns; }

private:
    void updateSums();
    int lossColumn(const TDataSet& rows) const;  // the 盈亏 column, -1 elsewhere

    TQData* FData;
    int FPage;
    int FReadColumns = 0;
    QLineEdit* FProduct = nullptr;
    QLabel* FDateLabel = nullptr;
    TQueryDateBox* FFrom = nullptr;
    TQueryDateBox* FTo = nullptr;
    QPushButton* FQueryButton = nullptr;
    QTableWidget* FGrid = nullptr;
    TGridFooter* FFooter = nullptr;
};
