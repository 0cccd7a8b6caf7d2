#pragma once
#include <QDialog>
#include <QHash>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class TOrderBook;
class TOrderCustomerPage;
class TOrderCustomersPage;
class TOrderEntryPage;
class TOrderFindPage;
class TOrderHistoryPage;
class TOrderPrintPage;
class TQData;

// "订单录入向导": finds or creates a customer, shows the customer's earlier orders and
// takes a new order line by line. Six pages with hidden tabs; the top panel shows the
// page's caption and hint, the bottom row the wizard's buttons. Enter moves to the next
// control.
//
//   0 查询客户   two query panels, by customer or by order
//   1 选择客户   the customers found; double-click or Enter starts an order at once
//   2 客户信息   the customer's form from the dictionary, validated and saved
//   3 历史订单   the customer's orders with their states, and the lines of the selected one
//   4 新增订单   the header and the lines of the order being taken
//   5 打印预览   the delivery note of the order
//
// The pages are widgets of their own; the order logic is TOrderBook's.
class TForm_Order : public QDialog {
    Q_OBJECT
public:
    enum TPage { PageFind, PageCustomers, PageCustomer, PageHistory, PageEntry, PagePrint, PageCount };

    explicit TForm_Order(TQData* data, QWidget* parent = nullptr);
    ~TForm_Order() override;

    // The main window's entry: shows the wizard modally.
    static void Execute(TQData* data, QWidget* parent = nullptr);

    int CurrentPage() const;
    // Shows a page with its caption, hint and buttons (no checks).
    void ShowPage(int page);
    static QString PageCaption(int page);
    static QString PageHint(int page);

    // The buttons of the wizard.
    void Prior();
    void Next();
    void Save();
    void Requery();

    // Starts a new order for a customer on page 4.
    bool StartOrder(const QString& area, const QString& id);
    // Loads a stored order into page 4 ("修改订单" / "查看订单").
    bool OpenOrder(qint64 billId);

    TOrderBook* Book() const { return FBook.get(); }
    TOrderFindPage* FindPage() const { return FFind; }
    TOrderCustomersPage* CustomersPage() const { return FCustomers; }
    TOrderCustomerPage* CustomerPage() const { return FCustomer; }
    TOrderHistoryPage* HistoryPage() const { return FHistory; }
    TOrderEntryPage* EntryPage() const { return FEntry; }
    TOrderPrintPage* PrintPage() const { return FPrint; }
    QPushButton* Button(const QString& objectName) const { return FButtons.value(objectName); }
    QLabel* CaptionLabel() const { return FCaption; }
    QLabel* HintLabel() const { return FHint; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    void updateButtons();
    bool findNext();
    bool openCustomerPage();
    bool customerNext();
    bool showHistory(const QString& area, const QString& id);
    bool saveOrder();

    TQData* FData;
    std::unique_ptr<TOrderBook> FBook;
    QLabel* FCaption = nullptr;
    QLabel* FHint = nullptr;
    QStackedWidget* FPages = nullptr;
    TOrderFindPage* FFind = nullptr;
    TOrderCustomersPage* FCustomers = nullptr;
    TOrderCustomerPage* FCustomer = nullptr;
    TOrderHistoryPage* FHistory = nullptr;
    TOrderEntryPage* FEntry = nullptr;
    TOrderPrintPage* FPrint = nullptr;
    QHash<QString, QPushButton*> FButtons;
    int FPriorPage = PageFind;  // where "上一步" on page 4 goes back to
    int FPrintFrom = PageEntry;  // and on page 5
};
