#pragma once
#include "sales/OrderBook.h"
#include "sales/OrderLines.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class TListGrid;
class TOrderRoutines;
class TQData;

// The line grid of the order page over TOrderLines: the twelve columns and one empty
// line at the end. The flag columns are check boxes; fqty, the flags and (with the
// right) fcutrate are editable, the other cells read-only and shaded.
class TOrderLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TOrderLinesModel(TOrderLines* lines, const QStringList& captions, QObject* parent = nullptr);

    void SetMayChangeRate(bool may) { FMayChangeRate = may; }
    bool MayChangeRate() const { return FMayChangeRate; }
    // The lines changed from outside: the grid is shown anew.
    void Reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QColor ShadeColour() { return QColor(0xE4, 0xE4, 0xE4); }

Q_SIGNALS:
    // A cell was edited and the lines recomputed.
    void linesEdited(int row);

private:
    bool editable(int column) const;

    TOrderLines* FLines;
    QStringList FCaptions;
    bool FMayChangeRate = false;
};

// Page "新增订单" of the order wizard: the order header, the product and gift boxes
// with "增加", and the line grid with the money and points footers.
class TOrderEntryPage : public QWidget {
    Q_OBJECT
public:
    TOrderEntryPage(TQData* data, TOrderBook* book, QWidget* parent = nullptr);
    ~TOrderEntryPage() override;

    // A new order for the customer.
    bool StartOrder(const TOrderCustomer& customer);
    // A stored order (LoadOrder) for the customer.
    bool OpenOrder(const TOrderCustomer& customer, qint64 billId);
    // "增加": the chosen product as a line, then the chosen gift as a gift line.
    bool AddChosen();
    // Typing a product's Item_ID into the product box puts its name there.
    void ProductTyped();

    // The header as the boxes hold it.
    TOrderHeader Header() const;
    void SetHeader(const TOrderHeader& header);
    const TOrderCustomer& Customer() const { return FCustomer; }
    TOrderLines* Lines() { return &FLines; }
    bool MayChangeRate() const { return FModel->MayChangeRate(); }
    // The customer's totals for the page's hint: display name + ":" + value, each
    // followed by a blank, for cm_sum, cm_score, cm_historyscore and cm_member.
    QString TotalsText() const;
    // Checks the header boxes against the dictionary of bill and saves the order with its
    // lines (TOrderBook::Save); the user is told what failed.
    bool Save();

    QComboBox* ProductBox() const { return FProduct; }
    QComboBox* GiftBox() const { return FGift; }
    QPushButton* AddButton() const { return FAdd; }
    TListGrid* Grid() const { return FGrid; }
    TOrderLinesModel* Model() const { return FModel; }
    QLineEdit* HeaderEdit(const QString& field) const { return FEdits.value(field); }
    // The footer texts: money and points sums.
    QString MoneyFooter() const;
    QString ScoreFooter() const;

private:
    void buildHeader(QWidget* panel);
    bool checkHeader();
    void setScoring();
    void loadItemLists();
    void linesEdited();
    void updateFooter();

    TQData* FData;
    TOrderBook* FBook;
    std::unique_ptr<TOrderRoutines> FRoutines;
    TOrderLines FLines;
    TOrderHeader FHeader;
    TOrderCustomer FCustomer;
    QHash<QString, QLineEdit*> FEdits;  // bill field → its box
    QComboBox* FSendEmp = nullptr;
    QComboBox* FProduct = nullptr;
    QComboBox* FGift = nullptr;
    QPushButton* FAdd = nullptr;
    TListGrid* FGrid = nullptr;
    TOrderLinesModel* FModel = nullptr;
};
