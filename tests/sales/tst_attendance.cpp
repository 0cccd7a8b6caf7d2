/*
 * Tests TAttendance, which records course attendance for members found by card number, on each
 * engine. init opens a fresh session per test and seeds the course and thirteen members, and
 * cleanup drops it, so no test sees another's rows. Tests add enrolments with enrol and records
 * with attend, and refuseAttend installs a trigger that makes inserts fail for one member, to
 * check what failed writes leave behind. RecordCard finds the member, enrols them when needed and
 * writes the record. Summary, SummaryText, BatchQuestion, RecordAll and BatchResultText make up
 * the batch flow, and ListRows gives the list for a course and day.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "sales/Attendance.h"

#include <QtTest>

#include <memory>

namespace {

// The day every record here uses, the same date that attend writes.
const QDate kDay(2026, 3, 9);
const QString kCourse = QStringLiteral("PN01");

}  // namespace

// Course attendance on both engines. Ten members M01 … M10 (cards 9001 … 9010), the
// course PN01 "钢琴入门"; M11 has no card, M12 and M13 share card 9999.
class TestAttendance : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb::TSession> FSession;

    TQData& data() { return FSession->Data; }
    // Reads the first value of a query as an int.
    int scalar(const QString& sql) { return FSession->Scalar(sql).toInt(); }
    bool exec(const QString& sql)
    {
        if (FSession->Exec(sql))
            return true;
        // A failed statement logs the engine's error and the SQL, which QVERIFY alone would not
        // show.
        qWarning("%s\n%s", qPrintable(FSession->Error), qPrintable(sql));
        return false;
    }
    // Enrols M01 … M<count> in the course.
    bool enrol(int count)
    {
        bool ok = true;
        // Every insert is tried even after a failure, and ok stays false once any one has failed.
        // The member number is zero-padded to two digits, giving M01 … M10.
        for (int i = 1; i <= count; ++i)
            ok = exec(QStringLiteral("insert into class (fcm_areaname, fcm_id, fitemcode, fjoindate, fbyway) "
                                     "values ('0.001', 'M%1', 'PN01', '2026-02-01', '现场报名')")
                          .arg(i, 2, 10, QLatin1Char('0')))
                && ok;
        return ok;
    }
    bool attend(int member, const QString& state)
    {
        return exec(QStringLiteral("insert into attend (fcm_areaname, fcm_id, fitemcode, fdate, fattend) "
                                   "values ('0.001', 'M%1', 'PN01', '2026-03-09', '%2')")
                        .arg(member, 2, 10, QLatin1Char('0'))
                        .arg(state));
    }
    // Inserts into attend for member `id` fail from now on.
    bool refuseAttend(const QString& id)
    {
        // The file engine takes SQLite trigger syntax, with raise(abort) stopping the insert.
        if (data().FileMode())
            return exec(QStringLiteral("create trigger refuse_attend before insert on attend when new.fcm_id='%1' "
                                       "begin select raise(abort, 'refused'); end")
                            .arg(id));
        // Otherwise PostgreSQL needs a plpgsql function that raises the error for that id, then a
        // row-level trigger that calls it before each insert.
        return exec(QStringLiteral("create function refuse_attend() returns trigger language plpgsql as $$ begin "
                                   "if new.fcm_id = '%1' then raise exception 'refused'; end if; return new; end $$")
                        .arg(id))
            && exec(QStringLiteral("create trigger refuse_attend before insert on attend for each row "
                                   "execute function refuse_attend()"));
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void init()
    {
        FSession = std::make_unique<TestDb::TSession>();
        QVERIFY2(FSession->Open(TestDb::CurrentEngine()), qPrintable(FSession->Error));
        QVERIFY(exec(QStringLiteral("insert into subject (fitemcode, fitemname) values ('PN01', '钢琴入门')")));
        for (int i = 1; i <= 13; ++i) {
            // Members 1 to 10 get cards 9001 to 9010, member 11 gets a null card, and members 12
            // and 13 share 9999.
            const QString card = i <= 10 ? QStringLiteral("'%1'").arg(9000 + i)
                : i == 11                ? QStringLiteral("null")
                                         : QStringLiteral("'9999'");
            QVERIFY(exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno) "
                                        "values ('0.001', 'M%1', '学员%1', %2)")
                             .arg(i, 2, 10, QLatin1Char('0'))
                             .arg(card)));
        }
    }
    void cleanup() { FSession.reset(); }

    void courseCode_data() { TestDb::AddEngineRows(); }
    void courseCode()
    {
        TAttendance a(&data());
        // CourseCode maps the combo text of code and name back to the code, and it runs after the
        // course list has been loaded.
        data().LoadList(-20, true);
        QCOMPARE(a.CourseCode(QStringLiteral("PN01 钢琴入门")), kCourse);
    }

    // The messages of "增加考勤记录" for cards that find no member, one, or several.
    void card_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<QString>("message");
        // This table builds its rows per engine by hand, because it adds its own columns beside
        // the engine.
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            // Blanks alone count as no card. A quote in the card finds nobody instead of breaking
            // the query, and a card held by two members is refused.
            QTest::newRow(e + " empty") << engine << "  " << false << "请输入会员卡号。";
            QTest::newRow(e + " unknown") << engine << "1234" << false << "输入的会员卡号不存在。";
            QTest::newRow(e + " quote") << engine << "90'01" << false << "输入的会员卡号不存在。";
            QTest::newRow(e + " shared") << engine << "9999" << false
                                         << "输入的会员卡号对应了多个学员，请检查后重新考勤。";
            // Blanks around a known card are trimmed before the lookup.
            QTest::newRow(e + " one, blanks trimmed") << engine << " 9003 " << true << "学员：学员03 正常出勤。";
        }
    }
    void card()
    {
        QFETCH(QString, cardNo);
        TAttendance a(&data());
        const TAttendance::TCardResult r = a.RecordCard(cardNo, QStringLiteral("出勤"), kCourse, kDay);
        QTEST(r.Recorded, "recorded");
        QTEST(r.Message, "message");
        QFETCH(bool, recorded);
        // Only a recorded swipe leaves an attend row.
        QCOMPARE(scalar(QStringLiteral("select count(*) from attend")), recorded ? 1 : 0);
    }

    // A member not enrolled is enrolled on the spot and recorded.
    void swipeEnrols_data() { TestDb::AddEngineRows(); }
    void swipeEnrols()
    {
        TAttendance a(&data());
        // M04 is not enrolled, so the swipe first adds a class row dated that day with 现场参加 as the
        // way of joining.
        QVERIFY(a.RecordCard(QStringLiteral("9004"), QStringLiteral("迟到"), kCourse, kDay).Recorded);
        QCOMPARE(scalar("select count(*) from class where fcm_id='M04' and fitemcode='PN01' and fbyway='现场参加' "
                        "and fjoindate='2026-03-09'"),
                 1);
        QCOMPARE(scalar("select count(*) from attend where fcm_id='M04' and fitemcode='PN01' and fdate='2026-03-09' "
                        "and fattend='迟到'"),
                 1);
        // Each list row is the member's name with that day's state in brackets.
        QCOMPARE(a.ListRows(kCourse, kDay), QStringList{QStringLiteral("学员04(迟到)")});
    }

    // Two swipes on one day: one record, and the second swipe still succeeds.
    void doubleSwipe_data() { TestDb::AddEngineRows(); }
    void doubleSwipe()
    {
        QVERIFY(enrol(1));
        TAttendance a(&data());
        // The second swipe finds the existing record for that day and reports success without
        // inserting or enrolling again.
        for (int i = 0; i < 2; ++i) {
            const TAttendance::TCardResult r = a.RecordCard(QStringLiteral("9001"), QStringLiteral("出勤"), kCourse, kDay);
            QVERIFY(r.Recorded);
            QCOMPARE(r.Message, QStringLiteral("学员：学员01 正常出勤。"));
        }
        QCOMPARE(scalar("select count(*) from attend"), 1);
        QCOMPARE(scalar("select count(*) from class"), 1);
        // Another day is another record.
        QVERIFY(a.Record(QStringLiteral("0.001"), QStringLiteral("M01"), QStringLiteral("出勤"), kCourse, kDay.addDays(1)));
        QCOMPARE(scalar("select count(*) from attend"), 2);
    }

    // A record that cannot be written leaves no enrolment behind.
    void failedSwipe_data() { TestDb::AddEngineRows(); }
    void failedSwipe()
    {
        // Inserts for M02 will fail, and M02 is not enrolled, so RecordCard has to enrol before it
        // records.
        QVERIFY(refuseAttend(QStringLiteral("M02")));
        TAttendance a(&data());
        const TAttendance::TCardResult r = a.RecordCard(QStringLiteral("9002"), QStringLiteral("出勤"), kCourse, kDay);
        QVERIFY(!r.Recorded);
        QCOMPARE(r.Message, QStringLiteral("数据保存错误"));
        // The enrolment does not outlast the failed record, so both tables stay empty.
        QCOMPARE(scalar("select count(*) from class"), 0);
        QCOMPARE(scalar("select count(*) from attend"), 0);
    }

    // Ten enrolled, seven recorded: the batch adds exactly the three others, and its
    // message counts all ten.
    void batch_data() { TestDb::AddEngineRows(); }
    void batch()
    {
        QVERIFY(enrol(10));
        // M02 is on leave and M01 and M03 to M07 are present, so M08 to M10 have no record.
        for (int i = 1; i <= 7; ++i)
            QVERIFY(attend(i, i == 2 ? QStringLiteral("请假") : QStringLiteral("出勤")));
        TAttendance a(&data());
        TAttendance::TSummary s = a.Summary(kCourse, kDay);
        QVERIFY(s.Valid);
        // Complete is false while any enrolled member has no record for the day.
        QVERIFY(!s.Complete());
        const QString text = TAttendance::SummaryText(QStringLiteral("PN01 钢琴入门"), s);
        QCOMPARE(text, QStringLiteral("PN01 钢琴入门班级：\r\n应到10人，3人尚未考勤。"));
        QCOMPARE(TAttendance::BatchQuestion(text, QStringLiteral("旷课")),
                 QStringLiteral("PN01 钢琴入门班级：\r\n应到10人，3人尚未考勤。\r\n要全部将其他人设置为旷课吗？"));

        int enrolled = 0;
        // RecordAll writes the state only for members with no record that day, and it returns the
        // enrolled count through the pointer. The message therefore says 10 although only three
        // rows are added.
        QVERIFY2(a.RecordAll(kCourse, kDay, QStringLiteral("旷课"), &enrolled), qPrintable(a.LastError()));
        QCOMPARE(enrolled, 10);
        QCOMPARE(TAttendance::BatchResultText(true, enrolled, QStringLiteral("旷课")), QStringLiteral("增加了10条旷课记录。"));
        QCOMPARE(scalar("select count(*) from attend where fattend='旷课'"), 3);
        QCOMPARE(scalar("select count(*) from attend where fattend='旷课' and fcm_id in ('M08','M09','M10')"), 3);
        // Existing records, like M02's leave, are not overwritten.
        QCOMPARE(scalar("select count(*) from attend where fattend='请假' and fcm_id='M02'"), 1);
        QCOMPARE(scalar("select count(*) from attend"), 10);

        s = a.Summary(kCourse, kDay);
        QVERIFY(s.Complete());
        QCOMPARE(TAttendance::SummaryText(QStringLiteral("PN01 钢琴入门"), s),
                 QStringLiteral("PN01 钢琴入门班级：\r\n10人已经全部考勤完毕。"));
        const QStringList rows = a.ListRows(kCourse, kDay);
        QCOMPARE(rows.size(), 10);
        // Rows follow member order, so index 1 is M02 and index 9 is M10.
        QCOMPARE(rows.at(1), QStringLiteral("学员02(请假)"));
        QCOMPARE(rows.at(9), QStringLiteral("学员10(旷课)"));
    }

    // A batch that fails halfway records nobody.
    void batchFailure_data() { TestDb::AddEngineRows(); }
    void batchFailure()
    {
        QVERIFY(enrol(10));
        QVERIFY(attend(1, QStringLiteral("出勤")));
        QVERIFY(refuseAttend(QStringLiteral("M06")));
        TAttendance a(&data());
        int enrolled = 0;
        // The failed insert undoes the whole batch, so only the earlier M01 record remains.
        QVERIFY(!a.RecordAll(kCourse, kDay, QStringLiteral("出勤"), &enrolled));
        QCOMPARE(TAttendance::BatchResultText(false, enrolled, QStringLiteral("出勤")), QStringLiteral("数据保存失败"));
        QCOMPARE(scalar("select count(*) from attend"), 1);
        // The connection is usable afterwards.
        QVERIFY(a.Record(QStringLiteral("0.001"), QStringLiteral("M05"), QStringLiteral("出勤"), kCourse, kDay));
        QCOMPARE(scalar("select count(*) from attend"), 2);
    }

    // The list: every enrolled member once, with the state of that day only.
    void list_data() { TestDb::AddEngineRows(); }
    void list()
    {
        QVERIFY(enrol(3));
        QVERIFY(attend(2, QStringLiteral("早退")));
        TAttendance a(&data());
        QCOMPARE(a.ListRows(kCourse, kDay),
                 (QStringList{QStringLiteral("学员01()"), QStringLiteral("学员02(早退)"), QStringLiteral("学员03()")}));
        QCOMPARE(a.ListRows(kCourse, kDay.addDays(1)),
                 (QStringList{QStringLiteral("学员01()"), QStringLiteral("学员02()"), QStringLiteral("学员03()")}));
        // An unknown course lists nothing.
        QCOMPARE(a.ListRows(QStringLiteral("XX99"), kDay), QStringList());
        // No one enrolled: nothing to do, and so everyone is recorded.
        const TAttendance::TSummary s = a.Summary(QStringLiteral("XX99"), kDay);
        // With nobody enrolled, Summary is still valid and counts as complete, and the text
        // reports 0 people done.
        QVERIFY(s.Valid && s.Complete());
        QCOMPARE(TAttendance::SummaryText(QStringLiteral("XX99"), s), QStringLiteral("XX99班级：\r\n0人已经全部考勤完毕。"));
    }
};

QTEST_GUILESS_MAIN(TestAttendance)
#include "tst_attendance.moc"
