#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class TDataSet;
class TQData;

// Customer numbers: the next free code of a region, and the insert of a customer row
// under a fresh code that stands up to other workstations taking codes at the same time.
// A code is the user's three-digit prefix (CodePrefix, else "001"), yymmdd and a
// four-digit serial number: 13 characters.
class TCustomerCodes {
public:
    explicit TCustomerCodes(TQData* data);

    // Called with "取编码错误" when no code could be found (the error is logged too).
    std::function<void(const QString& text)> OnError;

    // Next free customer code in a region. `today` is the date used for yymmdd.
    QString NewCustomerCode(const QString& regionCode, const QString& proposedCode, qint64 number,
                            const QDate& today = QDate::currentDate());
    // Inserts a customer row built by `columns`/`values` (bound), taking a fresh code
    // from NewCustomerCode and retrying with the next free one when another
    // workstation took the same code at the same moment. Returns the code, or empty.
    QString InsertCustomerWithNewCode(const QString& regionCode, const QStringList& columns, const QVariantList& values);

    // The one way a new customer row gets its code. `insert(code)` writes the row under
    // that code; when it fails because the code is taken in the region by now (another
    // workstation took it between the look-up and the insert), the next free code is
    // taken and the row written again. Each attempt is a savepoint inside the caller's
    // transaction (or a transaction of its own), so a refused insert leaves that
    // transaction usable. The first attempt uses `firstCode` when it is not empty (the
    // code the user saw), else a fresh code. Returns the code written, or empty (any
    // other failure, logged by `insert` or here).
    // `oneStatement`: `insert` runs one statement. Inside a transaction on an engine
    // where a refused statement undoes itself and leaves the transaction usable
    // (SQLite), such an attempt needs no savepoint of its own.
    QString InsertWithNewCode(const QString& regionCode, const QString& firstCode,
                              const std::function<bool(const QString& code)>& insert, bool oneStatement = false);
    // Posts of new rows of `customers` (a dataset whose update table is cm) go through
    // InsertWithNewCode: cm_id becomes the code that was written. Detach() undoes it.
    void Attach(TDataSet* customers);
    static void Detach(TDataSet* dataset);

private:
    TQData* FData;
};
