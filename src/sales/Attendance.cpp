/*
 * Records and reports course attendance against the Class table (enrolments) and the Attend table
 * (day records) through the main connection of TQData. Single records go through Record, or
 * through RecordCard, which first resolves a card to a member. RecordAll runs the same per-member
 * step for each distinct member of the course inside one outer transaction, so the step's own
 * guard nests inside it. Reads (ListRows, Summary) and writes share exec, countRows and fail, so
 * every failure ends up in FLastError and the log. Record and RecordAll clear FLastError first;
 * the read methods do not, so an older message can remain after a successful read.
 */
#include "Attendance.h"

#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TransactionGuard.h"

using SqlText::Quoted;

namespace {

// The list number that TextToCode looks course texts up in.
const int kSubjectList = -20;

// Dates reach SQL as text with a four-digit year, then a two-digit month and day, joined by
// hyphens; Attend.fdate and Class.fJoinDate are written and compared in this form.
QString dayText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The condition that picks one member's rows of a course.
QString memberCondition(const QString& area, const QString& code, const QString& course)
{
    // Each value goes through Quoted; the column names are ones that Class and Attend share, so
    // the same condition serves both tables.
    return QStringLiteral("fcm_areaname=") + Quoted(area) + QStringLiteral(" and fcm_id=") + Quoted(code)
        + QStringLiteral(" and fitemcode=") + Quoted(course);
}

}  // namespace

TAttendance::TAttendance(TQData* data)
    : FData(data)
{
}

QString TAttendance::CourseCode(const QString& courseText) const
{
    return FData->TextToCode(kSubjectList, courseText);
}

// Returns false so that callers can write return fail(...). When SQL is given, it follows the
// message on its own line in the log, while FLastError keeps the message alone.
bool TAttendance::fail(const QString& message, const QString& sql)
{
    FLastError = message;
    WriteLog(QStringLiteral("TAttendance: ") + message + (sql.isEmpty() ? QString() : QStringLiteral("\r\n") + sql));
    return false;
}

bool TAttendance::exec(const QString& sql)
{
    TDataSet ds(FData->adocMain());
    ds.SetSQL(sql);
    if (!ds.ExecSQL())
        return fail(ds.LastError(), sql);
    return true;
}

// Counts rows by fetching them all, not by reading a count, so for a grouped query the result is
// the number of groups. On failure *ok is false and 0 comes back, so callers must check ok,
// because 0 is also a real count.
int TAttendance::countRows(const QString& sql, bool* ok)
{
    TDataSet ds(FData->adocMain());
    ds.SetSQL(sql);
    *ok = ds.Open();
    if (!*ok) {
        fail(ds.LastError(), sql);
        return 0;
    }
    ds.FetchAll();
    return ds.RecordCount();
}

// Only an exact card match counts. Two members sharing a card give Many and fill nothing, and
// member may be null when only the outcome is wanted.
TAttendance::TLookup TAttendance::FindByCard(const QString& cardNo, TMember* member)
{
    const QString sql = QStringLiteral("select * from cm where cm_cardno=") + Quoted(cardNo);
    TDataSet ds(FData->adocMain());
    ds.SetSQL(sql);
    if (!ds.Open()) {
        fail(ds.LastError(), sql);
        return TLookup::Failed;
    }
    ds.FetchAll();
    if (ds.IsEmpty())
        return TLookup::NotFound;
    if (ds.RecordCount() > 1)
        return TLookup::Many;
    ds.First();
    if (member) {
        member->Area = ds.AsString(QStringLiteral("cm_areaname"));
        member->Code = ds.AsString(QStringLiteral("cm_id"));
        member->Name = ds.AsString(QStringLiteral("cm_name"));
    }
    return TLookup::One;
}

bool TAttendance::Record(const QString& area, const QString& code, const QString& state, const QString& course,
                         const QDate& date)
{
    // Clearing first means that LastError() is empty after a success.
    FLastError.clear();
    return recordInTransaction(area, code, state, course, dayText(date));
}

bool TAttendance::recordInTransaction(const QString& area, const QString& code, const QString& state,
                                      const QString& course, const QString& day)
{
    // Inside a batch this is a savepoint of the batch's transaction.
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun())
        return fail(guard.LastError(), QString());
    const QString cond = memberCondition(area, code, course);
    bool ok = true;
    // Any number of Class rows for the member and course counts as enrolled; only zero adds an
    // enrolment.
    const int enrolments = countRows(QStringLiteral("select * from Class where ") + cond, &ok);
    if (!ok)
        return false;
    // The on-the-spot enrolment takes the day being recorded as its join date.
    if (enrolments == 0
        && !exec(QStringLiteral("INSERT INTO Class (fcm_areaname,fcm_id,fitemcode,fJoinDate,fbyway) VALUES(")
                 + Quoted(area) + QLatin1Char(',') + Quoted(code) + QLatin1Char(',') + Quoted(course) + QLatin1Char(',')
                 + Quoted(day) + QLatin1Char(',') + Quoted(QStringLiteral("现场参加")) + QLatin1Char(')')))
        return false;
    // Counts the member's Class rows that have no Attend row for the day. The query runs in the
    // same transaction, so it sees an enrolment inserted just above, and a new member gets his
    // record in the same call.
    const int missing = countRows(QStringLiteral("select * from Class where ") + cond
                                      + QStringLiteral(" and not exists(select * from Attend where ") + cond
                                      + QStringLiteral(" and fdate=") + Quoted(day) + QLatin1Char(')'),
                                  &ok);
    if (!ok)
        return false;
    // A member recorded for the day already keeps his record.
    if (missing > 0
        && !exec(QStringLiteral("INSERT INTO Attend (fcm_areaname,fcm_id,fitemcode,fdate,fattend) VALUES(")
                 + Quoted(area) + QLatin1Char(',') + Quoted(code) + QLatin1Char(',') + Quoted(course) + QLatin1Char(',')
                 + Quoted(day) + QLatin1Char(',') + Quoted(state) + QLatin1Char(')')))
        return false;
    // Every early return above leaves before Commit, so nothing of this call is committed when a
    // step fails.
    if (!guard.Commit())
        return fail(guard.LastError(), QString());
    return true;
}

TAttendance::TCardResult TAttendance::RecordCard(const QString& cardNo, const QString& state, const QString& course,
                                                 const QDate& date)
{
    TCardResult result;
    // Spaces around the typed card number are dropped before the empty check and the lookup.
    const QString number = cardNo.trimmed();
    if (number.isEmpty()) {
        result.Message = QStringLiteral("请输入会员卡号。");
        return result;
    }
    TMember member;
    switch (FindByCard(number, &member)) {
    case TLookup::NotFound:
        result.Message = QStringLiteral("输入的会员卡号不存在。");
        return result;
    case TLookup::Many:
        result.Message = QStringLiteral("输入的会员卡号对应了多个学员，请检查后重新考勤。");
        return result;
    // A failed lookup shows the same text as a failed save; the cause is in LastError() and the
    // log.
    case TLookup::Failed:
        result.Message = QStringLiteral("数据保存错误");
        return result;
    case TLookup::One:
        break;
    }
    // Recorded is also true when the member already had a record for the day.
    result.Recorded = Record(member.Area, member.Code, state, course, date);
    result.Message = result.Recorded ? QStringLiteral("学员：") + member.Name + QStringLiteral(" 正常出勤。")
                                     : QStringLiteral("数据保存错误");
    return result;
}

QStringList TAttendance::ListRows(const QString& course, const QDate& date)
{
    // x ties each cm row to its Class or Attend rows of the course. It starts with a space so that
    // it can follow "where" directly.
    const QString x = QStringLiteral(" cm_id=fcm_id and cm_areaname=fcm_areaname and fitemcode=") + Quoted(course);
    const TDBClass* dialect = FData->Dialect();
    // The state subquery takes at most one fattend for the day, and IsNullExpr turns a missing
    // record into an empty string, which gives the "name()" rows.
    const QString state = QStringLiteral("(select fattend from attend where ") + x + QStringLiteral(" and fdate=")
        + Quoted(dayText(date)) + dialect->LimitClause(1) + QLatin1Char(')');
    const QString sql = QStringLiteral("select cm_name,") + dialect->IsNullExpr(state, QStringLiteral("''"))
        + QStringLiteral(" From cm where exists(select * From Class where ") + x
        + QStringLiteral(") order by cm_areaname,cm_id");
    TDataSet ds(FData->adocMain());
    ds.SetSQL(sql);
    if (!ds.Open()) {
        fail(ds.LastError(), sql);
        return {};
    }
    ds.FetchAll();
    QStringList rows;
    // Rows come in area order, then member id order. A failed query returns an empty list, just as
    // a course with no enrolled members does.
    for (int i = 0; i < ds.RecordCount(); ++i)
        rows << TDataSet::FormatValue(ds.Value(i, 0)) + QLatin1Char('(') + TDataSet::FormatValue(ds.Value(i, 1))
                + QLatin1Char(')');
    return rows;
}

TAttendance::TSummary TAttendance::Summary(const QString& course, const QDate& date)
{
    TSummary summary;
    bool ok = true;
    // Count(*) grouped by member gives one row per enrolled member, and countRows counts those
    // rows, so a member enrolled twice in the course still counts once.
    summary.Enrolled = countRows(QStringLiteral("select Count(*) From Class where fItemCode=") + Quoted(course)
                                     + QStringLiteral(" group by fcm_areaname,fcm_id"),
                                 &ok);
    if (!ok)
        return summary;
    const QString sql = QStringLiteral("select fattend,Count(*) From Attend where fItemCode=") + Quoted(course)
        + QStringLiteral(" and fdate=") + Quoted(dayText(date)) + QStringLiteral(" group by fattend");
    TDataSet ds(FData->adocMain());
    ds.SetSQL(sql);
    if (!ds.Open()) {
        fail(ds.LastError(), sql);
        return summary;
    }
    ds.FetchAll();
    // Records of every state are added up: three rows in one state and one row in another give
    // Recorded 4.
    for (int i = 0; i < ds.RecordCount(); ++i)
        summary.Recorded += ds.Value(i, 1).toInt();
    // Valid is set only when both queries succeed; a failure leaves it false, with whatever counts
    // were read up to that point.
    summary.Valid = true;
    return summary;
}

QString TAttendance::SummaryText(const QString& courseText, const TSummary& summary)
{
    QString text = courseText + QStringLiteral("班级：\r\n");
    // The summary is complete once Recorded reaches Enrolled, so a course with 0 enrolled reads as
    // complete. With 5 enrolled and 4 recorded, the text says 5 are expected and 1 is not yet
    // recorded.
    if (!summary.Complete())
        text += QStringLiteral("应到") + QString::number(summary.Enrolled) + QStringLiteral("人，")
            + QString::number(summary.Enrolled - summary.Recorded) + QStringLiteral("人尚未考勤。");
    else
        text += QString::number(summary.Enrolled) + QStringLiteral("人已经全部考勤完毕。");
    return text;
}

QString TAttendance::BatchQuestion(const QString& summaryText, const QString& state)
{
    return summaryText + QStringLiteral("\r\n要全部将其他人设置为") + state + QStringLiteral("吗？");
}

bool TAttendance::RecordAll(const QString& course, const QDate& date, const QString& state, int* enrolled)
{
    FLastError.clear();
    const QString sql = QStringLiteral("select fcm_areaname,fcm_id from Class where fItemCode=") + Quoted(course)
        + QStringLiteral(" group by fcm_areaname,fcm_id");
    TDataSet members(FData->adocMain());
    members.SetSQL(sql);
    if (!members.Open())
        return fail(members.LastError(), sql);
    members.FetchAll();
    // enrolled is set before the transaction begins, so it holds the member count even when
    // recording fails later.
    if (enrolled)
        *enrolled = members.RecordCount();
    // Half a class recorded is worse than none: the batch goes in as a whole.
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun())
        return fail(guard.LastError(), QString());
    const QString day = dayText(date);
    // Members already recorded for the day are passed over inside recordInTransaction. Because
    // every member comes from Class, no enrolment is inserted. The first failure returns before
    // Commit.
    for (int i = 0; i < members.RecordCount(); ++i)
        if (!recordInTransaction(TDataSet::FormatValue(members.Value(i, 0)), TDataSet::FormatValue(members.Value(i, 1)),
                                 state, course, day))
            return false;
    if (!guard.Commit())
        return fail(guard.LastError(), QString());
    return true;
}

QString TAttendance::BatchResultText(bool ok, int enrolled, const QString& state)
{
    // A failure gives a fixed text; otherwise the text reports enrolled and state exactly as they
    // were passed in.
    if (!ok)
        return QStringLiteral("数据保存失败");
    return QStringLiteral("增加了") + QString::number(enrolled) + QStringLiteral("条") + state + QStringLiteral("记录。");
}
