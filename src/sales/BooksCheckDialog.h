#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class TQData;

// "检查数据": runs the books check with progress (it can be stopped) and lists what it
// found, one row per difference. "修正合计" sets every customer's totals by the recount
// and checks again.
class TBooksCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit TBooksCheckDialog(TQData* data, QWidget* parent = nullptr);

    // Runs the check and fills the table; false when it failed or was stopped (the
    // reason is shown in the summary line).
    bool RunCheck();
    int DifferenceCount() const;
    // Whether a check has run to its end (the first one starts once the dialog shows).
    bool Checked() const { return FChecked; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void repair();

    TQData* FData;
    QLabel* FSummary;
    QTableWidget* FTable;
    QPushButton* FRepair;
    bool FChecked = false;
    bool FStarted = false;
};
