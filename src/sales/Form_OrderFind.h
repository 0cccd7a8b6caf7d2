#pragma once
#include <QWidget>

class QRadioButton;
class TDataSet;
class TDataSetModel;
class TListGrid;
class TQData;
class TQueryPanel;

// Page "查询客户" of the order wizard: the customer panel and the order panel, one of
// them chosen by "按客户查询" / "按订单查询".
class TOrderFindPage : public QWidget {
    Q_OBJECT
public:
    explicit TOrderFindPage(TQData* data, QWidget* parent = nullptr);

    bool ByCustomer() const;
    void SetByCustomer(bool byCustomer);
    TQueryPanel* CustomerPanel() const { return FCustomerPanel; }
    TQueryPanel* OrderPanel() const { return FOrderPanel; }
    // The filter of the chosen panel (empty when nothing was entered).
    QString Where();
    // The first three values of the customer panel: card number, telephone, name.
    QString CustomerValue(int index) const;
    // Puts the focus into the first box of the chosen panel.
    void FocusFirstBox();
    // Empties both panels (the date boxes lose their tick).
    void Clear();

Q_SIGNALS:
    // Enter in a box of a panel.
    void searchRequested();

private:
    void choose();

    QRadioButton* FByCustomer = nullptr;
    QRadioButton* FByOrder = nullptr;
    TQueryPanel* FCustomerPanel = nullptr;
    TQueryPanel* FOrderPanel = nullptr;
};

// Page "选择客户": the customers the search found.
class TOrderCustomersPage : public QWidget {
    Q_OBJECT
public:
    explicit TOrderCustomersPage(TQData* data, QWidget* parent = nullptr);
    ~TOrderCustomersPage() override;

    TDataSet* Customers() const { return FRows; }
    TListGrid* Grid() const { return FGrid; }
    // Shows the rows now in Customers() and selects the first.
    void Refresh();
    // The customer of the current row; false without one.
    bool Current(QString* area, QString* id) const;

Q_SIGNALS:
    // Double-click or Enter on a customer.
    void customerChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TQData* FData;
    TDataSet* FRows = nullptr;
    TDataSetModel* FModel = nullptr;
    TListGrid* FGrid = nullptr;
    bool FColumnsBuilt = false;
};
