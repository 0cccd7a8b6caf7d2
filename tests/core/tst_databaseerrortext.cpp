/*
 * Checks DatabaseErrorText, which turns a driver's error code and message into a fixed Chinese
 * sentence, joins that sentence and the driver's words with a marker, and can split them apart
 * again. The data-driven table maps PostgreSQL SQLSTATE codes and SQLite result codes to their
 * sentences. Other tests cover a real duplicate insert on each engine, spotting a refusal inside a
 * longer text, and leaving outputs untouched when a text has no marker.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/DatabaseErrorText.h"
#include "core/QData.h"

#include <QTest>

// Failed statements told in Chinese, with the driver's words kept after the marker.
class TestDatabaseErrorText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void explanation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("text");
        const QString duplicate = QStringLiteral("保存失败：有重复的值，与已有的记录冲突。");
        QTest::newRow("pg unique") << "23505" << "duplicate key value violates unique constraint" << duplicate;
        QTest::newRow("sqlite unique, extended") << "2067" << "UNIQUE constraint failed: cm.cm_id" << duplicate;
        // SQLite code 19 appears here as a unique violation and again below as a NOT NULL
        // violation, so Explanation must read the driver text to pick the sentence when the code
        // alone is ambiguous.
        QTest::newRow("sqlite unique, primary code") << "19" << "UNIQUE constraint failed: cm.cm_id" << duplicate;
        const QString required = QStringLiteral("保存失败：有必须填写的字段没有填写。");
        QTest::newRow("pg not null") << "23502" << "null value in column" << required;
        QTest::newRow("sqlite not null") << "19" << "NOT NULL constraint failed: cm.cm_id" << required;
        QTest::newRow("pg foreign key") << "23503" << "violates foreign key constraint"
                                        << "保存失败：还有其他记录引用它，或者它引用的记录已不存在。";
        QTest::newRow("pg too long") << "22001" << "value too long for type character varying(10)"
                                     << "保存失败：文字太长，超出了字段的长度。";
        const QString noRight = QStringLiteral("您没有权限修改此类数据。");
        QTest::newRow("pg no grant") << "42501" << "permission denied for table cm" << noRight;
        // SQLSTATE 42501 covers both a missing grant and a row rejected by row-level security;
        // both give the same no-right sentence.
        QTest::newRow("pg row outside the region")
            << "42501" << "new row violates row-level security policy for table \"cm\"" << noRight;
        QTest::newRow("sqlite not authorised") << "23" << "not authorized" << noRight;
        // Both SQLite authorisation codes 23 and 279 lead to the same sentence as PostgreSQL's
        // 42501.
        QTest::newRow("sqlite not authorised, extended") << "279" << "not authorized" << noRight;
        QTest::newRow("pg connection lost") << "08006" << "server closed the connection unexpectedly"
                                            << "与数据库服务器的连接断开了，请稍后重试。";
        QTest::newRow("pg cancelled") << "57014" << "canceling statement due to statement timeout"
                                      << "操作时间太长，已被数据库取消。";
        // A code that has no entry in the table falls back to the general failure sentence,
        // whatever the driver says.
        QTest::newRow("anything else") << "42P01" << "relation \"x\" does not exist" << "数据库操作失败。";
    }
    void explanation()
    {
        QFETCH(QString, code);
        QFETCH(QString, driver);
        QFETCH(QString, text);
        QCOMPARE(DatabaseErrorText::Explanation(code, driver), text);
    }

    // A real duplicate on each engine: Chinese first, the driver's words after the marker.
    void duplicateKey_data() { TestDb::AddEngineRows(); }
    void duplicateKey()
    {
        TQData data;
        QVERIFY2(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())), qPrintable(data.LastError()));
        // The first insert succeeds; the second, identical one through a TDataSet must fail on the
        // duplicate dept_code. Its LastError then carries the built sentence.
        QVERIFY(data.Exec(QStringLiteral("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('9.9', '0', 'x')")));
        TDataSet q(data.adocMain());
        q.SetSQL(QStringLiteral("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('9.9', '0', 'x')"));
        QVERIFY(!q.ExecSQL());
        QString message, detail;
        // Split returns true only when the marker is present; it puts the Chinese sentence in
        // message and the driver's own text in detail.
        QVERIFY2(DatabaseErrorText::Split(q.LastError(), &message, &detail), qPrintable(q.LastError()));
        QCOMPARE(message, QStringLiteral("保存失败：有重复的值，与已有的记录冲突。"));
        // Only a case-insensitive "unique" is checked, because the two engines word the duplicate
        // error differently.
        QVERIFY2(detail.contains(QStringLiteral("unique"), Qt::CaseInsensitive), qPrintable(detail));
    }

    // The text of a refused statement is found in a caller's own text too.
    void isRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("driver");
        // A refusal is built as the no-right sentence, then the marker, then the driver text.
        // IsRefused reports the part after the marker through its out-parameter.
        const QString refused = DatabaseErrorText::NoRight + DatabaseErrorText::Marker + QStringLiteral("permission denied");
        QTest::newRow("as made") << refused << true << "permission denied";
        // A caller's prefix before the sentence still counts, so IsRefused searches within the
        // text rather than matching it from the start.
        QTest::newRow("behind a prefix") << QStringLiteral("TForm_CMInfo.SaveData: ") + refused << true
                                         << "permission denied";
        // Without the marker, even the exact no-right sentence is not a refusal, and seen is left
        // empty.
        QTest::newRow("the message alone") << DatabaseErrorText::NoRight << false << "";
        QTest::newRow("another failure")
            << QStringLiteral("保存失败：有重复的值，与已有的记录冲突。") + DatabaseErrorText::Marker + QStringLiteral("duplicate")
            << false << "";
        // The driver's wording alone, without the sentence and marker, is not recognised either.
        QTest::newRow("plain text") << QStringLiteral("permission denied") << false << "";
    }
    void isRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        QFETCH(QString, driver);
        QString seen;
        QCOMPARE(DatabaseErrorText::IsRefused(text, &seen), refused);
        QCOMPARE(seen, driver);
    }

    void splitLeavesOtherTexts()
    {
        QString message = QStringLiteral("m"), detail = QStringLiteral("d");
        // A text without the marker returns false, and the caller's earlier values "m" and "d" are
        // left as they were rather than cleared.
        QVERIFY(!DatabaseErrorText::Split(QStringLiteral("请输入订单明细"), &message, &detail));
        QCOMPARE(message, QStringLiteral("m"));
        QCOMPARE(detail, QStringLiteral("d"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseErrorText)
#include "tst_databaseerrortext.moc"
