#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

class TQData;

// Course attendance: which members attended a course on a day. Enrolments live in
// Class (one row per member and course), attendance in Attend (one row per member,
// course and day). A member who attends a course he is not enrolled in is enrolled
// on the spot ("现场参加"). Course codes are those of the subject list (-20); the
// window turns the course box's text into a code with CourseCode().
//
// Every value reaches SQL through the one quoting function. Failures are values:
// false (or an empty result) with LastError(), written to the daily log.
class TAttendance {
public:
    explicit TAttendance(TQData* data);

    // The code of a course as the course box shows it ("code name").
    QString CourseCode(const QString& courseText) const;

    // The members whose card is `cardNo`.
    struct TMember {
        QString Area;  // cm_areaname
        QString Code;  // cm_id
        QString Name;  // cm_name
    };
    enum class TLookup { NotFound, One, Many, Failed };
    TLookup FindByCard(const QString& cardNo, TMember* member);

    // Records one attendance of a member: enrols him in the course when he is not
    // enrolled, then adds the day's record with `state` unless he has one already
    // (that counts as success). Enrolment and record go in together or not at all.
    bool Record(const QString& area, const QString& code, const QString& state, const QString& course,
                const QDate& date);

    // "增加考勤记录" for a card: the message the window shows, and whether a record
    // was made (or was there already).
    struct TCardResult {
        bool Recorded = false;
        QString Message;
    };
    TCardResult RecordCard(const QString& cardNo, const QString& state, const QString& course, const QDate& date);

    // The list of the enrolled members with their state of the day: "name(state)",
    // "name()" for those not yet recorded.
    QStringList ListRows(const QString& course, const QDate& date);

    // How many members are enrolled in a course and how many records the day has.
    struct TSummary {
        bool Valid = false;
        int Enrolled = 0;
        int Recorded = 0;
        bool Complete() const { return Recorded >= Enrolled; }
    };
    TSummary Summary(const QString& course, const QDate& date);
    // The summary as the window shows it, headed by the course box's text.
    static QString SummaryText(const QString& courseText, const TSummary& summary);
    // The question before a batch record: the summary and what the others are set to.
    static QString BatchQuestion(const QString& summaryText, const QString& state);

    // Records `state` for every enrolled member who has no record of the day, as one
    // transaction: a failure leaves the day as it was. `enrolled` receives the number
    // of enrolled members.
    bool RecordAll(const QString& course, const QDate& date, const QString& state, int* enrolled = nullptr);
    // The message after RecordAll.
    static QString BatchResultText(bool ok, int enrolled, const QString& state);

    QString LastError() const { return FLastError; }

private:
    bool recordInTransaction(const QString& area, const QString& code, const QString& state, const QString& course,
                             const QString& day);
    bool exec(const QString& sql);
    int countRows(const QString& sql, bool* ok);
    bool fail(const QString& message, const QString& sql);

    TQData* FData;
    QString FLastError;
};
