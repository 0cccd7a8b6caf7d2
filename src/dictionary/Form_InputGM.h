#pragma once
#include <QDialog>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class TDataSet;
class TDataSetModel;
class TInputGMBatch;
class TListGrid;
class TQData;

// "销售记录快速录入": several purchase lines of the main list's current customer in
// one go. The lines live in TInputGMBatch until "确定(&O)" writes them in one
// transaction. Insert, or Down on the last line, starts a new line.
class TForm_InputGM : public QDialog {
    Q_OBJECT
public:
    // `customerName`: shown as "当前记录：" + name; `discount`: the rate of new lines.
    TForm_InputGM(TQData* data, const QString& area, const QString& id, const QString& customerName, double discount,
                  QWidget* parent = nullptr);
    ~TForm_InputGM() override;

    // The main window's entry: only on the customer list ("请首先在主界面中切换到
    // “客户资料”。" otherwise, naming that view) and only when it has rows. True when lines were saved; the
    // caller then requeries its list.
    static bool Execute(TQData* data, TDataSet* list, const QString& listTable, QWidget* parent = nullptr);

    TInputGMBatch* Batch() const { return FBatch.get(); }
    QComboBox* PlaceBox() const { return FPlace; }
    QComboBox* SalespersonBox() const { return FSalesperson; }
    QDateEdit* DateEdit() const { return FDate; }
    TListGrid* Grid() const { return FGrid; }
    // Starts a new line (as Insert in the grid does).
    bool AddLine();

    void accept() override;
    // Closing with lines not saved (a save that failed among them) asks first.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeHeader();
    void updateFooter();

    TQData* FData;
    std::unique_ptr<TInputGMBatch> FBatch;
    QLabel* FCustomer = nullptr;
    QComboBox* FPlace = nullptr;
    QComboBox* FSalesperson = nullptr;
    QDateEdit* FDate = nullptr;
    TListGrid* FGrid = nullptr;
    TDataSetModel* FModel = nullptr;
};
