#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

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

private:
    TQData* FData;
};
