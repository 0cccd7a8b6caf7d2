/*
 * Turns an age and a lunar month-day into a solar date by a lookup in cndate, built from the
 * dialect's SQL fragments.
 */
#include "dictionary/LunarLookup.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"

QDate BirthdayFromLunar(TQData* data, int age, int lunarDate)
{
    if (!data || !data->Connected() || !data->Dialect())
        return QDate();
    const TDBClass* d = data->Dialect();
    TDataSet q(data->adocMain());
    // The lunar year is the dialect's current year minus age; of matching days the earliest endate
    // is taken.
    q.SetSQL(QStringLiteral("select endate from cndate where cndate=? and cnyear=") + d->YearExpr(d->NowExpr())
             + QStringLiteral("-? order by endate") + d->LimitClause(1));
    q.SetParams({lunarDate, age});
    if (!q.Open()) {
        WriteLog(QStringLiteral("TTableInfo.BirthdayFromLunar: ") + q.LastError() + QStringLiteral("\r\n") + q.SQL());
        return QDate();
    }
    if (q.IsEmpty())
        return QDate();
    return q.AsDate(QStringLiteral("endate"));
}
