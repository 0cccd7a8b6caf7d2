#include "CustomerCodes.h"

#include "Log.h"
#include "QData.h"
#include "SqlText.h"
#include "TransactionGuard.h"

#include <QSqlError>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>

using SqlText::Quoted;

namespace {

bool isUniqueViolation(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("23505") || code == QLatin1String("2067") || code == QLatin1String("1555")
        || code == QLatin1String("19") || e.databaseText().contains(QLatin1String("UNIQUE constraint"), Qt::CaseInsensitive);
}

}  // namespace

TCustomerCodes::TCustomerCodes(TQData* data)
    : FData(data)
{
}

QString TCustomerCodes::NewCustomerCode(const QString& regionCode, const QString& proposedCode, qint64 number,
                                        const QDate& today)
{
    const QString& codePrefix = FData->CodePrefix;
    bool prefixOk = false;
    const int prefixNumber = codePrefix.toInt(&prefixOk);
    const QString prefix = (codePrefix.size() == 3 && prefixOk && prefixNumber >= 0) ? codePrefix : QStringLiteral("001");
    const QString templ = prefix + today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("0001");
    QString candidate = proposedCode.left(13);
    if (candidate.size() < 13)
        candidate += templ.mid(candidate.size());

    TDataSet* q = FData->Query_Temp();
    QString result;
    if (FData->Open(QStringLiteral("Select 1 from cm where cm_Areaname=") + Quoted(regionCode)
                    + QStringLiteral(" AND cm_id =") + Quoted(candidate))) {
        if (q->IsEmpty())
            return candidate;
        if (number <= 0) {
            if (FData->Open(QStringLiteral("Select Max(cm_id) from cm where cm_Areaname=") + Quoted(regionCode)
                            + QStringLiteral(" AND cm_id LIKE ") + Quoted(candidate.left(7) + QLatin1Char('%')))
                && !q->IsEmpty()) {
                const QString maxCode = q->Value(0, 0).toString();
                bool ok = false;
                const qint64 value = maxCode.toLongLong(&ok);
                if (ok && value != 0)
                    result = QStringLiteral("%1").arg(value + 1, 13, 10, QLatin1Char('0'));
                else
                    result = maxCode;
            }
        } else {
            result = candidate.left(5) + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
        }
    }
    if (result.isEmpty()) {
        WriteLog(QStringLiteral("TQData.NewCustomerCode: 取编码错误\r\n") + (q ? q->SQL() : QString()));
        if (OnError)
            OnError(QStringLiteral("取编码错误"));
    }
    return result;
}

QString TCustomerCodes::InsertCustomerWithNewCode(const QString& regionCode, const QStringList& columns,
                                                  const QVariantList& values)
{
    // Another workstation may take the same code between our look-up and our insert;
    // the key on (cm_areaname, cm_id) refuses the second insert, and we take the next code.
    QString placeholders;
    for (int i = 0; i < columns.size() + 2; ++i)
        placeholders += i ? QStringLiteral(",?") : QStringLiteral("?");
    const QString sql = QStringLiteral("insert into cm (cm_areaname, cm_id") + (columns.isEmpty() ? QString() : QStringLiteral(", "))
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") values (") + placeholders + QLatin1Char(')');
    const QSqlDatabase db = FData->adocMain();
    for (int attempt = 0; attempt < 50; ++attempt) {
        const QString code = NewCustomerCode(regionCode, QString(), 0);
        if (code.isEmpty())
            return QString();
        // Inside the caller's transaction the guard is a savepoint, so a refused insert
        // leaves that transaction usable (PostgreSQL spoils it otherwise).
        TTransactionGuard insert(db);
        if (!insert.Begun()) {
            WriteLog(QStringLiteral("TQData.InsertCustomerWithNewCode: ") + insert.LastError());
            return QString();
        }
        QSqlQuery q(db);
        q.prepare(sql);
        q.addBindValue(regionCode);
        q.addBindValue(code);
        for (const QVariant& v : values)
            q.addBindValue(v);
        const bool inserted = q.exec();
        if (inserted && insert.Commit())
            return code;
        const QSqlError error = q.lastError();
        insert.Rollback();
        if (!inserted && !isUniqueViolation(error)) {
            WriteLog(QStringLiteral("TQData.InsertCustomerWithNewCode: ") + error.text() + QStringLiteral("\r\n") + sql);
            return QString();
        }
        if (inserted) {
            WriteLog(QStringLiteral("TQData.InsertCustomerWithNewCode: ") + insert.LastError());
            return QString();
        }
        // Another workstation took the code. Writers that keep meeting on the same next
        // code fall out of step after a short, random pause.
        QThread::msleep(QRandomGenerator::global()->bounded(1 + 2 * attempt));
    }
    WriteLog(QStringLiteral("TQData.InsertCustomerWithNewCode: 取编码错误"));
    return QString();
}
