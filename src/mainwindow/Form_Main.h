#pragma once
#include <QMainWindow>

class TQData;
class TDataSet;
class TDataSetModel;
class QLabel;
class QTableView;

// The main window. For now it shows the database it opened, a summary of its
// contents and the first page of customers; the region tree, the views and the
// list operations are built on top of it.
class TForm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm_Main(TQData* data, QWidget* parent = nullptr);

    void ShowCustomerList();

private:
    TQData* FData;
    TDataSet* FCustomers = nullptr;
    TDataSetModel* FModel = nullptr;
    QLabel* FDatabaseLabel = nullptr;
    QLabel* FSummaryLabel = nullptr;
    QTableView* FGrid = nullptr;
};
