#pragma once
#include <QWidget>

class TBillReport;
class TQData;

// Page "打印预览" of the order wizard: the note of the order just saved or chosen in the
// history, with its preview, printing and layout designer (TBillReport).
class TOrderPrintPage : public QWidget {
    Q_OBJECT
public:
    explicit TOrderPrintPage(TQData* data, QWidget* parent = nullptr);

    // Reads the order with its lines and customer and previews its note; false (the
    // preview left as it was) when it cannot be read.
    bool ShowOrder(qint64 billId);
    qint64 BillId() const { return FBillId; }
    TBillReport* Report() const { return FReport; }

private:
    TQData* FData;
    TBillReport* FReport = nullptr;
    qint64 FBillId = 0;
};
