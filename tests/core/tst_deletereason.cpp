/*
 * Tests AskDeleteReason on every engine from TestDb::Engines, with Messages::TTestScope recording
 * messages and SetNextInput scripting the input box, so no dialog appears. Answers that give no
 * reason must leave the syslog row count unchanged. A cancel shows only the prompt. A blank answer
 * also shows a refusal. A real answer must add one syslog row whose operation text carries the
 * trimmed reason, along with the mode name, login and area.
 */
#include "TestDb.h"
#include "core/DeleteReason.h"
#include "core/Messages.h"
#include "core/QData.h"

#include <QTest>

class TestDeleteReason : public QObject {
    Q_OBJECT

    static int syslogRows(TQData& d)
    {
        return d.OpenScalar(QStringLiteral("select count(*) from syslog")).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
    }

    // toldWhy is false only for the cancel row. A cancelled prompt ends silently, while an answer
    // that trims to nothing gets an extra info message.
    void nothingIsLoggedWithoutAReason_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("toldWhy");
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s cancel", qPrintable(engine)) << engine << true << QString() << false;
            QTest::addRow("%s empty", qPrintable(engine)) << engine << false << QString() << true;
            QTest::addRow("%s blanks", qPrintable(engine)) << engine << false << QStringLiteral("  \t ") << true;
            // U+3000 is the ideographic space; the row expects it to count as blank, just like
            // ASCII spaces and tabs.
            QTest::addRow("%s full-width blank", qPrintable(engine)) << engine << false << QStringLiteral("\u3000") << true;
        }
    }
    void nothingIsLoggedWithoutAReason()
    {
        QFETCH(QString, engine);
        QFETCH(bool, cancel);
        QFETCH(QString, answer);
        QFETCH(bool, toldWhy);
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(engine)));
        d.LoginName = QStringLiteral("manager");
        const int before = syslogRows(d);
        const Messages::TTestScope scope;
        // nullopt stands for cancelling the input box; any QString, even an empty one, is an
        // answer.
        Messages::SetNextInput(cancel ? std::nullopt : std::optional<QString>(answer));
        QVERIFY(!AskDeleteReason(&d, QStringLiteral("删除客户[张三]。"), TOpMode::opDelete));
        QCOMPARE(syslogRows(d), before);
        const QList<Messages::TMessage> shown = Messages::Shown();
        // Example: the cancel row expects only the prompt (1 message); the "  \t " row expects the
        // prompt plus the refusal (2).
        QCOMPARE(shown.size(), toldWhy ? 2 : 1);
        QCOMPARE(shown[0].Kind, Messages::TKind::Input);
        QCOMPARE(shown[0].Title, QStringLiteral("星岚提示"));
        // The trailing tab belongs to the expected prompt, since QCOMPARE matches the text
        // exactly.
        QCOMPARE(shown[0].Text, QStringLiteral("请输入删除理由：\t"));
        QCOMPARE(shown[0].Value, QString());
        QCOMPARE(shown[0].Choices,
                 (QStringList{QStringLiteral("数据无效"), QStringLiteral("数据过期"), QStringLiteral("数据重复")}));
        if (toldWhy) {
            QCOMPARE(shown[1].Kind, Messages::TKind::Info);
            QCOMPARE(shown[1].Text, QStringLiteral("没有说明理由，不能删除。"));
        }
    }

    // Free text is trimmed before it is appended after the description. For example, "
    // 客户要求，O'Neil " is logged as "删除客户[张三]。理由：客户要求，O'Neil", and the apostrophe must reach the
    // table intact.
    void reasonIsLogged_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("answer");
        // The mode travels as int and is cast back to TOpMode at the call.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("operation");
        // The fopmode column is expected to hold the enumerator's name as text.
        QTest::addColumn<QString>("modeName");
        for (const QString& engine : TestDb::Engines()) {
            QTest::addRow("%s choice", qPrintable(engine))
                << engine << QStringLiteral("数据过期") << int(TOpMode::opDelete)
                << QStringLiteral("删除客户[张三]。理由：数据过期") << QStringLiteral("opDelete");
            QTest::addRow("%s free text trimmed", qPrintable(engine))
                << engine << QStringLiteral("  客户要求，O'Neil ") << int(TOpMode::opClearRecycle)
                << QStringLiteral("删除客户[张三]。理由：客户要求，O'Neil") << QStringLiteral("opClearRecycle");
        }
    }
    void reasonIsLogged()
    {
        QFETCH(QString, engine);
        QFETCH(QString, answer);
        QFETCH(int, mode);
        QFETCH(QString, operation);
        QFETCH(QString, modeName);
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(engine)));
        d.LoginName = QStringLiteral("manager");
        // This value is expected back in the fareaname column of the new row.
        d.UserRegion = QStringLiteral("0.001.002");
        const int before = syslogRows(d);
        const Messages::TTestScope scope;
        Messages::SetNextInput(answer);
        QVERIFY(AskDeleteReason(&d, QStringLiteral("删除客户[张三]。"), static_cast<TOpMode>(mode)));
        // Success shows only the prompt, so a second message would mean a refusal or an error was
        // shown.
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(syslogRows(d), before + 1);
        TDataSet q(d.adocMain());
        // Sorting by id descending makes the row just written the current one that the checks
        // below read.
        q.SetSQL(QStringLiteral("select fareaname, floginname, foperation, fopmode, ftime from syslog order by id desc"));
        QVERIFY2(q.Open(), qPrintable(q.LastError()));
        QCOMPARE(q.AsString(QStringLiteral("foperation")), operation);
        QCOMPARE(q.AsString(QStringLiteral("fopmode")), modeName);
        QCOMPARE(q.AsString(QStringLiteral("floginname")), QStringLiteral("manager"));
        QCOMPARE(q.AsString(QStringLiteral("fareaname")), QStringLiteral("0.001.002"));
        // Only presence is checked, because the value depends on the clock.
        QVERIFY(!q.IsNull(QStringLiteral("ftime")));
    }
};

QTEST_GUILESS_MAIN(TestDeleteReason)
#include "tst_deletereason.moc"
