#pragma once
#include "sales/OrderBook.h"

#include <QDialog>
#include <QList>

class QStandardItemModel;
class QTableView;

// The return or exchange dialog of a completed order: one row per order line with
// "产品名称", "数量", "金额" and the quantity to take back (caption + "数", preset to the
// line's quantity, editable); lines with a quantity of 0 or less are marked.
// "全部" + caption copies every line's quantity into the last column. "确定" checks the
// quantities (caption + "数不能大于购买数") and closes with OK; the caller writes the
// new lines (TOrderBook::Return).
class TForm_Return : public QDialog {
    Q_OBJECT
public:
    TForm_Return(const QList<TStoredLine>& lines, bool isReturn, QWidget* parent = nullptr);

    // "退货" or "调货".
    QString Caption() const;
    // The quantities entered, one per line.
    QList<double> Counts() const;
    // Sets the quantity of line `row`.
    void SetCount(int row, double count);
    // "全部" + caption.
    void TakeAll();
    QTableView* Grid() const { return FGrid; }

    void accept() override;

private:
    QList<TStoredLine> FLines;
    bool FReturn;
    QStandardItemModel* FModel = nullptr;
    QTableView* FGrid = nullptr;
};
