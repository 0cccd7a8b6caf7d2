#pragma once
#include <QHash>
#include <QColor>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;
class TForm_Return;
class TDataSet;
class TDataSetModel;
class TListGrid;
class TOrderBook;
class TQData;

namespace OrderWizard {
// A button of the wizard's button rows: named, no default button, added to `bar` and to
// `buttons` under its name; a click runs `click`.
QPushButton* AddButton(QWidget* owner, QBoxLayout* bar, QHash<QString, QPushButton*>* buttons, const char* name,
                       const QString& caption, const std::function<void()>& click);
}  // namespace OrderWizard

// Page "历史订单" of the order wizard: the orders found (a customer's, newest first,
// or those of the order search) with their state names in the state's colour, the
// lines of the selected order below, and the buttons that change the selected
// order's state, print it or open it on the order page.
class TOrderHistoryPage : public QWidget {
    Q_OBJECT
public:
    TOrderHistoryPage(TQData* data, TOrderBook* book, QWidget* parent = nullptr);
    ~TOrderHistoryPage() override;

    // The orders of a customer / of an order search; false when the query failed.
    bool ShowCustomer(const QString& area, const QString& id);
    bool ShowFound(const QString& condition);
    // Reads the orders again and stays on the selected one.
    void Reload();

    TDataSet* Orders() const { return FOrders; }
    TDataSet* Lines() const { return FLines; }
    TListGrid* OrderGrid() const { return FOrderGrid; }
    TListGrid* LineGrid() const { return FLineGrid; }
    QPushButton* Button(const QString& objectName) const { return FButtons.value(objectName); }
    // Selects the order in row `row` of the grid.
    void SelectRow(int row);
    // The selected order: its billid and state; false without one.
    bool Selected(qint64* billId, int* state) const;

    // The buttons.
    bool ChangeState(int newState);  // 完成订单 1, 取消订单 -1, 恢复订单 0, 退货 2, 调货 3
    void PrintSelected();
    void OpenSelected();

    // Runs the return dialog (default: modally); tests answer it here.
    std::function<int(TForm_Return&)> ExecReturnDialog;

    // Text colour of an order row by its state.
    static QColor StateColour(int state);

Q_SIGNALS:
    // "修改订单" / "查看订单" on the selected order.
    void openOrder(qint64 billId);
    // "打印…" on the selected order.
    void printOrder(qint64 billId);
    // The selected order changed (the wizard shows or hides its buttons).
    void selectionChanged();

private:
    bool runReturn(qint64 billId, bool isReturn);
    void orderRowChanged(int row);
    void updateButtons();
    void buildOrderColumns();
    void buildLineColumns();

    TQData* FData;
    TOrderBook* FBook;
    TDataSet* FOrders = nullptr;
    TDataSet* FLines = nullptr;
    TDataSetModel* FOrderModel = nullptr;
    TDataSetModel* FLineModel = nullptr;
    TListGrid* FOrderGrid = nullptr;
    TListGrid* FLineGrid = nullptr;
    QHash<QString, QPushButton*> FButtons;
    bool FOrderColumns = false;
    bool FLineColumns = false;
    enum TSource { None, Customer, Found } FSource = None;
    QString FArea, FId, FCondition;
};
