/*
 * Builds 13-character customer codes for the cm table and inserts customer rows under them, moving
 * to the next free code when another writer took the code first. NewCustomerCode looks codes up
 * through the shared temporary dataset of TQData. InsertWithNewCode wraps each insert attempt in a
 * TTransactionGuard unless a bare statement is enough. Attach routes a dataset's posts of new rows
 * through InsertWithNewCode, and InsertCustomerWithNewCode does the same for one prepared insert.
 * Failures go to the log, and NewCustomerCode also reports them through OnError.
 */
#include "CustomerCodes.h"

#include "DataSet.h"
#include "Log.h"
#include "QData.h"
#include "SqlText.h"
#include "TransactionGuard.h"

#include <QSqlError>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>

using SqlText::Quoted;

TCustomerCodes::TCustomerCodes(TQData* data)
    : FData(data)
{
}

// The candidate is returned when no row of the region has it. Otherwise, with `number` <= 0, the
// result is one above the region's largest code that shares the candidate's first seven
// characters. With `number` > 0, it is the candidate's first five characters and `number`. A
// failed look-up gives an empty result.
QString TCustomerCodes::NewCustomerCode(const QString& regionCode, const QString& proposedCode, qint64 number,
                                        const QDate& today)
{
    const QString& codePrefix = FData->CodePrefix;
    bool prefixOk = false;
    const int prefixNumber = codePrefix.toInt(&prefixOk);
    // Only a three-character CodePrefix that parses as a non-negative integer is kept, so "12" or
    // "-01" falls back to "001".
    const QString prefix = (codePrefix.size() == 3 && prefixOk && prefixNumber >= 0) ? codePrefix : QStringLiteral("001");
    // The template is prefix + six date digits + "0001", 13 characters, the length every code is
    // cut or padded to.
    const QString templ = prefix + today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("0001");
    QString candidate = proposedCode.left(13);
    // A short proposal is completed from the template's own tail: a five-character proposal gets
    // template characters 5 to 12, the last four date digits and "0001".
    if (candidate.size() < 13)
        candidate += templ.mid(candidate.size());

    TDataSet* q = FData->Query_Temp();
    QString result;
    if (FData->Open(QStringLiteral("Select 1 from cm where cm_Areaname=") + Quoted(regionCode)
                    + QStringLiteral(" AND cm_id =") + Quoted(candidate))) {
        // A free candidate is returned without consulting `number` or the region's largest code.
        if (q->IsEmpty())
            return candidate;
        if (number <= 0) {
            if (FData->Open(QStringLiteral("Select Max(cm_id) from cm where cm_Areaname=") + Quoted(regionCode)
                            + QStringLiteral(" AND cm_id LIKE ") + Quoted(candidate.left(7) + QLatin1Char('%')))
                && !q->IsEmpty()) {
                // The largest code matching the first seven characters (prefix and four date
                // digits) is taken as text and read as a number, e.g. 0012403050007 becomes
                // 12403050007.
                const QString maxCode = q->Value(0, 0).toString();
                bool ok = false;
                const qint64 value = maxCode.toLongLong(&ok);
                // One above it, zero-padded back to 13 digits, gives 0012403050008. A maximum that
                // is not a non-zero number is returned as it stands.
                if (ok && value != 0)
                    result = QStringLiteral("%1").arg(value + 1, 13, 10, QLatin1Char('0'));
                else
                    result = maxCode;
            }
        } else {
            // Here the serial is `number` itself, eight digits wide: 42 gives the first five
            // characters + "00000042". The result is not checked against the table.
            result = candidate.left(5) + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
        }
    }
    // Empty means the look-up query failed or the region had no matching code. The SQL of the
    // temporary dataset is logged with the error.
    if (result.isEmpty()) {
        WriteLog(QStringLiteral("TQData.NewCustomerCode: 取编码错误\r\n") + (q ? q->SQL() : QString()));
        if (OnError)
            OnError(QStringLiteral("取编码错误"));
    }
    return result;
}

QString TCustomerCodes::InsertWithNewCode(const QString& regionCode, const QString& firstCode,
                                          const std::function<bool(const QString& code)>& insert, bool oneStatement)
{
    const QSqlDatabase db = FData->adocMain();
    // A bare attempt needs three things together: the caller promises one statement, a transaction
    // is already open on the main connection, and the engine keeps that transaction after a
    // refused statement.
    const bool bare = oneStatement && TTransactionGuard::Depth(db) > 0 && TTransactionGuard::StatementFailureKeepsTransaction(db);
    QString code = firstCode.trimmed().isEmpty() ? NewCustomerCode(regionCode, QString(), 0) : firstCode.trimmed();
    // There are at most 50 attempts. An empty code from NewCustomerCode ends the loop at once.
    for (int attempt = 0; attempt < 50 && !code.isEmpty(); ++attempt) {
        if (bare) {
            if (insert(code))
                return code;
        } else {
            // Inside the caller's transaction the guard is a savepoint, so a refused insert
            // leaves that transaction usable (PostgreSQL spoils it otherwise).
            TTransactionGuard guard(db);
            if (!guard.Begun()) {
                WriteLog(QStringLiteral("TQData.InsertWithNewCode: ") + guard.LastError());
                return QString();
            }
            const bool inserted = insert(code);
            // A row written but not committed is not retried: another code would not help, so the
            // commit error is logged and the result is empty.
            if (inserted && guard.Commit())
                return code;
            guard.Rollback();
            if (inserted) {
                WriteLog(QStringLiteral("TQData.InsertWithNewCode: ") + guard.LastError());
                return QString();
            }
        }
        // Only a code that is taken by now is a clash with another workstation; any
        // other failure (a bad value, another key) is the caller's to report.
        const QString next = NewCustomerCode(regionCode, code, 0);
        // When the next free code equals the refused one, the code is still free, so the refusal
        // had another cause. The caller's own error is left to report it.
        if (next.isEmpty() || next == code)
            return QString();
        // Writers that keep meeting on the same next code fall out of step after a
        // short, random pause; the code is looked up after it, so it is not stale.
        QThread::msleep(QRandomGenerator::global()->bounded(1 + 2 * attempt));
        code = NewCustomerCode(regionCode, code, 0);
    }
    if (!code.isEmpty())
        WriteLog(QStringLiteral("TQData.InsertWithNewCode: 取编码错误"));
    return QString();
}

void TCustomerCodes::Attach(TDataSet* customers)
{
    if (!customers)
        return;
    // The writer captures `this`, so this object must outlive the dataset's use of it, or Detach
    // must run first.
    customers->InsertWriter = [this](TDataSet& ds, const std::function<bool()>& writeOnce) {
        const QString region = ds.AsString(QStringLiteral("cm_areaname"));
        const QString first = ds.AsString(QStringLiteral("cm_id"));
        // Each attempt stores the code in cm_id before posting, so the dataset ends holding the
        // code that was written. `first` is the code the row already carried.
        const QString code = InsertWithNewCode(region, first, [&ds, &writeOnce](const QString& c) {
            return ds.StoreValue(QStringLiteral("cm_id"), c) && writeOnce();
        });
        // An error already set by the failed post is kept. Only a silent failure gets the generic
        // text.
        if (code.isEmpty() && ds.LastError().isEmpty())
            ds.SetLastError(QStringLiteral("取编码错误"));
        return !code.isEmpty();
    };
}

void TCustomerCodes::Detach(TDataSet* dataset)
{
    if (dataset)
        dataset->InsertWriter = {};
}

QString TCustomerCodes::InsertCustomerWithNewCode(const QString& regionCode, const QStringList& columns,
                                                  const QVariantList& values)
{
    QString placeholders;
    // Two placeholders beyond the columns carry the region and the code: three columns give
    // "?,?,?,?,?".
    for (int i = 0; i < columns.size() + 2; ++i)
        placeholders += i ? QStringLiteral(",?") : QStringLiteral("?");
    // Column names go into the SQL as given and only values are bound. `values` must line up with
    // `columns` in count and order.
    const QString sql = QStringLiteral("insert into cm (cm_areaname, cm_id") + (columns.isEmpty() ? QString() : QStringLiteral(", "))
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") values (") + placeholders + QLatin1Char(')');
    const QSqlDatabase db = FData->adocMain();
    return InsertWithNewCode(regionCode, QString(), [&](const QString& code) {
        // A fresh prepared query runs each attempt. `oneStatement` is not passed, so every attempt
        // gets its own guard.
        QSqlQuery q(db);
        q.prepare(sql);
        q.addBindValue(regionCode);
        q.addBindValue(code);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (q.exec())
            return true;
        WriteLog(QStringLiteral("TQData.InsertCustomerWithNewCode: ") + q.lastError().text() + QStringLiteral("\r\n") + sql);
        return false;
    });
}
