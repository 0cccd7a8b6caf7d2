#pragma once
#include <QWidget>

class QLabel;
class TOrderBook;
class TQData;

// Page "打印预览" of the order wizard: the delivery note of the order just saved or
// chosen in the history.
class TOrderPrintPage : public QWidget {
    Q_OBJECT
public:
    TOrderPrintPage(TQData* data, TOrderBook* book, QWidget* parent = nullptr);

    // Shows the note of an order; false when it cannot be read.
    bool ShowOrder(qint64 billId);
    qint64 BillId() const { return FBillId; }

private:
    TQData* FData;
    TOrderBook* FBook;
    QLabel* FPlaceholder = nullptr;
    qint64 FBillId = 0;
};
