#pragma once
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class TDataSet;
class TQData;

// The sales quick entry without its window: several purchase lines of one customer,
// kept in memory and written to gm in one transaction on OK.
//
// Lines start with quantity 1, price 0 and the customer's discount as rate; choosing a
// product fills price and points from Itemset; a change of price, rate or quantity
// recomputes the money and the points. A line may only be started or edited with a
// salesperson and a place; every line gets the customer, the salesperson, the place
// and the date when it is posted. On OK lines of the same product are merged.
class TInputGMBatch : public QObject {
    Q_OBJECT
public:
    explicit TInputGMBatch(TQData* data, QObject* parent = nullptr);
    ~TInputGMBatch() override;

    // The quick entries of the main window work on the customer list only, and only
    // when it has rows: the message to show (empty: may open), which names the view
    // of the customer list as the main window lists it (`data`: its caption in the
    // dictionary), and whether to open.
    static QString OpenRefusal(const QString& listTable, TQData* data = nullptr);
    static QString CustomerViewCaption(TQData* data);
    static bool MayOpen(const QString& listTable, const TDataSet* list);

    // The customer the lines belong to and the default rate of a new line.
    void SetCustomer(const QString& area, const QString& id, double discount = 1);
    QString CustomerArea() const { return FArea; }
    QString CustomerId() const { return FId; }

    // Reads the products and opens the empty line dataset. False (logged) on failure.
    bool Open();
    TDataSet* Lines() const { return FLines; }

    QString Place;        // "购买地点"
    QString Salesperson;  // "销售员"
    QDate Date = QDate::currentDate();  // purchase date

    // The remembered settings, section SETUP: FZGName, FEMP (read and written), FDate
    // (written only).
    void LoadSettings();
    void SaveSettings() const;

    // The salesperson list shows code-name pairs: everything up to and including the
    // first "-" goes.
    static QString SalespersonName(const QString& text);
    // Why a line may not be started or edited ("请输入购买地点" wins over "请输入销售员姓名");
    // empty when it may.
    static QString LineRefusal(const QString& place, const QString& salesperson);

    // Price and points of a product; false when Itemset has no such product.
    bool LookupItem(const QString& name, double* price, double* score) const;

    // Lines of the same product become one: the first line's values with the summed
    // quantity, money and points recomputed for it. Returns the merged lines.
    QList<QVariantMap> MergedLines() const;

    // OK: checks, merges, writes the lines in one transaction, recomputes the
    // customer's totals. True when the window may close. A failing write leaves every
    // line in place and shows "数据保存失败。".
    bool Save();
    QString LastError() const { return FLastError; }
    int SavedCount() const { return FSavedCount; }

    // The recomputation of the customer's totals after the write (default: the
    // installation's way, TMemberScore; empty: none).
    std::function<bool(const QString& area, const QString& id)> Recompute;

private:
    void fieldChanged(TDataSet& ds, const QString& field);
    void recompute(TDataSet& ds);
    static double number(const QVariant& v);

    TQData* FData;
    TDataSet* FLines = nullptr;
    TDataSet* FItems = nullptr;
    QString FArea;
    QString FId;
    double FDiscount = 1;
    bool FRunning = false;
    QString FLastError;
    int FSavedCount = 0;
};
