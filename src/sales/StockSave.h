#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TQData;
struct TStockPage;

// One grid row of a storing page: the product (first column), the second column (the
// current stock) and the texts of the page's entry columns, in their order.
struct TStockEntryRow {
    QString Product;
    QVariant Second;
    QStringList Values;
};

// What a save came to. On a refused row, Row and Column (the entry column's index)
// name the cell that gets the focus; nothing has been stored then.
struct TStockSaveResult {
    bool Ok = false;
    int Stored = 0;  // records written
    int Row = -1;
    int Column = -1;
    QString Message;
    bool Refused = false;  // the user lacks the stock right: nothing checked, nothing stored
};

// Stores what a stock page (stock-taking, goods in, goods out) entered: one record per
// row that changes something, each with its product's stock row brought up to date,
// all in one transaction.
//   - Every row is checked first: date-time cells must read as dates ("日期格式不正确"),
//     quantities as numbers and order numbers as whole numbers or nothing
//     ("数字格式不正确").
//   - Goods in and out store rows with a quantity other than 0; stock-taking stores the
//     rows whose count differs from the old one (the second column), and those need a
//     reason ("请输入修改原因"). The old count is stored with the new one, so the
//     history shows the difference.
//   - The record gets the product, the user's store (emp_storecode) and the user's code
//     as operator. The product's Stock row (created with stock 0 and lower limit 0 when
//     missing) gets the new count, or the quantity added (in) or taken off (out), and
//     the time of the save.
//   - Stock-taking sets the count only where the product's stock is still the old
//     count the page showed: when another workstation moved it meanwhile (a sale, goods
//     in or out, another stock-taking) nothing is stored and the row is refused with
//     StockChanged, to be counted again against the new figure.
//   - A failing statement rolls everything back: "无法保存数据", and the daily log gets
//     "SaveData: " with the field that was being written.
class TStockSave {
public:
    explicit TStockSave(TQData* data);

    static const QString BadDate;
    static const QString BadNumber;
    static const QString NeedReason;
    static const QString SaveFailed;
    static const QString StockChanged;

    // Inside the caller's transaction: gives `product` its Stock row (the store `store`,
    // stock 0, lower limit 0) when it has none. Two transactions doing it at once make
    // one row. False with the failing statement's error (and in `field`, when given,
    // the field that was being written: FK_ProductCode, or LowerStock for the insert).
    static bool EnsureStockRow(TQData* data, const QString& product, const QString& store, QString* error,
                               QString* field = nullptr);

    // The stock right (SYS.OTHER.STOCK) every stored page needs.
    static bool MayStore(const TQData* data);

    // Checks and stores the rows of `page` (2, 3 or 4; other pages store nothing). A user
    // without MayStore is refused with the rights message (Refused).
    TStockSaveResult Save(int page, const QList<TStockEntryRow>& rows,
                          const QDateTime& now = QDateTime::currentDateTime());
    // The checks alone; `stored` gets the indexes of the rows that would be stored.
    static TStockSaveResult Check(const TStockPage& page, const QList<TStockEntryRow>& rows, QList<int>* stored);

    // The store code of the logged-in user (empty when none is set).
    QString StoreCode();

private:
    // False with *changed set when stock-taking found the count changed.
    bool storeRow(const TStockPage& page, const TStockEntryRow& row, const QString& store, const QString& stamp,
                  QString* field, QString* error, bool* changed);
    bool exec(const QString& sql, const QVariantList& params, QString* error);

    TQData* FData;
};
