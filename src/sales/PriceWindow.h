#pragma once
#include <QDialog>

#include <memory>

class QPushButton;
class QTableWidget;
class TPriceGrid;
class TQData;

// "销售点产品价格": one row per region, one column per product; the first column holds
// the region's name. The cells are the prices of TPriceGrid. "确定(&O)" stores every
// cell and closes; "缺省值(&D)" forgets the stored prices and shows the defaults. A user
// who may not change prices (TPriceGrid::MayWrite) sees them read-only.
class TForm_Price : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Price(TQData* data, QWidget* parent = nullptr);
    ~TForm_Price() override;

    // The main window's entry ("价格设置").
    static void Execute(TQData* data, QWidget* parent = nullptr);

    QTableWidget* Grid() const { return FGrid; }
    TPriceGrid* Prices() const { return FPrices.get(); }
    void accept() override;
    void ShowDefaults();

private:
    void fill();
    void showFailure();

    std::unique_ptr<TPriceGrid> FPrices;
    QTableWidget* FGrid = nullptr;
    QPushButton* FDefaults = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FClose = nullptr;
    bool FFilling = false;
};
