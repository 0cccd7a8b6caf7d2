/*
 * Exercises the Messages module: each call to ShowInfo, ShowWarning, ShowError, Ask or InputCombo
 * builds a TMessage and turns every literal backslash-n in its text into CR LF. Inside a
 * TTestScope the message is recorded for Shown() and answered from queued pre-answers or built-in
 * defaults. Outside a scope a queued pre-answer is still taken first; otherwise a handler set by
 * SetHandler receives the message and supplies the reply. With neither a handler nor a scope, the
 * message is written to the daily log file. init points the log into an isolated home and clears
 * the handler, so no test starts with one, and cleanup clears it again.
 */
#include "TestDb.h"
#include "core/DatabaseErrorText.h"
#include "core/Log.h"
#include "core/Messages.h"

#include <QFile>
#include <QTest>

using Messages::TAnswer;
using Messages::TButtons;
using Messages::TKind;

namespace {

// Returns the whole log as UTF-8 text, or an empty string when the file cannot be opened, so a log
// that was never written reads the same as an empty one.
QString readLog(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class TestMessages : public QObject {
    Q_OBJECT

    QString FLog;

private Q_SLOTS:
    void init()
    {
        // The log lives under the isolated home from TestDb, so log checks read only what the
        // Messages calls in these tests wrote there.
        FLog = TestDb::IsolateHome() + QStringLiteral("/Error.Log");
        Log::SetDailyLogFile(FLog);
        // An empty function clears the handler; withoutHandlerTheLogGetsIt relies on this to see
        // HasHandler() return false.
        Messages::SetHandler({});
    }
    void cleanup()
    {
        // Handlers set by some tests capture locals by reference, so they must not outlive the
        // test that set them.
        Messages::SetHandler({});
    }

    // Only the two-character sequence backslash-n becomes CR LF; a real line feed and a backslash
    // before any other letter pass through unchanged, and an empty text stays empty.
    void backslashNBecomesLineBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two lines") << QStringLiteral("第一行\\n第二行") << QStringLiteral("第一行\r\n第二行");
        QTest::newRow("several") << QStringLiteral("a\\nb\\nc") << QStringLiteral("a\r\nb\r\nc");
        QTest::newRow("at the ends") << QStringLiteral("\\nx\\n") << QStringLiteral("\r\nx\r\n");
        QTest::newRow("real line feed kept") << QStringLiteral("a\nb") << QStringLiteral("a\nb");
        QTest::newRow("backslash alone") << QStringLiteral("C:\\data\\x") << QStringLiteral("C:\\data\\x");
        QTest::newRow("empty") << QString() << QString();
    }
    void backslashNBecomesLineBreak()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The scope records messages instead of passing them on, so Shown() returns all five calls
        // in order.
        const Messages::TTestScope scope;
        Messages::ShowInfo(text);
        Messages::ShowWarning(text);
        Messages::ShowError(text, text);
        Messages::Ask(text);
        // InputCombo takes the title first, so the text under test is its second argument.
        Messages::InputCombo(QStringLiteral("标题"), text);
        const QList<Messages::TMessage> all = Messages::Shown();
        QCOMPARE(all.size(), 5);
        for (const Messages::TMessage& m : all)
            QCOMPARE(m.Text, shown);
        // Index 2 is the ShowError call, whose detail gets the same conversion as its text.
        QCOMPARE(all[2].Detail, shown);
    }

    // A refused statement is told as the rights message, whatever the caller's words;
    // other failures keep theirs.
    void refusedStatementShowsTheRightsMessage_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        // A refused statement is the rights message, then the marker, then the server's words; the
        // whole string, marker included, is what must be shown.
        const QString refused = DatabaseErrorText::NoRight + DatabaseErrorText::Marker + QStringLiteral("permission denied");
        const QString duplicate = QStringLiteral("保存失败：有重复的值，与已有的记录冲突。") + DatabaseErrorText::Marker
            + QStringLiteral("duplicate key");
        QTest::newRow("save failed, refused in the detail")
            << true << QStringLiteral("数据保存失败。") << refused << int(TKind::Warning) << refused;
        QTest::newRow("refused as the text") << true << refused << QString() << int(TKind::Warning) << refused;
        // The refused text need not start the detail: the prefix before it is dropped from what is
        // shown.
        QTest::newRow("behind a prefix") << true << QStringLiteral("删除失败。")
                                         << QStringLiteral("TDataSet.Delete: ") + refused << int(TKind::Warning)
                                         << refused;
        // A warning whose text holds the refused statement after other words still shows only that
        // statement.
        QTest::newRow("warning") << false << QStringLiteral("导入失败：") + refused << QString() << int(TKind::Warning)
                                 << refused;
        // A different database error keeps the caller's text and the Error kind, whereas refusals
        // in the rows above are shown as warnings.
        QTest::newRow("another failure") << true << QStringLiteral("数据保存失败。") << duplicate << int(TKind::Error)
                                         << QStringLiteral("数据保存失败。");
    }
    void refusedStatementShowsTheRightsMessage()
    {
        QFETCH(bool, error);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        const Messages::TTestScope scope;
        if (error)
            Messages::ShowError(text, detail);
        else
            Messages::ShowWarning(text);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(int(Messages::Shown().first().Kind), kind);
        QCOMPARE(Messages::Shown().first().Text, shown);
    }

    // Each call gets a default title by kind; Ask keeps an explicit title, buttons and default
    // answer, and InputCombo keeps the title, value and choices it is given.
    void kindsAndTitles()
    {
        const Messages::TTestScope scope;
        Messages::ShowInfo(QStringLiteral("i"));
        Messages::ShowWarning(QStringLiteral("w"));
        Messages::ShowError(QStringLiteral("e"), QStringLiteral("d"));
        Messages::Ask(QStringLiteral("q"));
        Messages::Ask(QStringLiteral("q2"), QStringLiteral("保存"), TButtons::YesNoCancel, TAnswer::Cancel);
        Messages::InputCombo(QStringLiteral("星岚提示"), QStringLiteral("p"), QStringLiteral("v"), {QStringLiteral("c1")});
        const QList<Messages::TMessage> all = Messages::Shown();
        QCOMPARE(all.size(), 6);
        QCOMPARE(all[0].Kind, TKind::Info);
        QCOMPARE(all[0].Title, QStringLiteral("提示"));
        QCOMPARE(all[1].Kind, TKind::Warning);
        QCOMPARE(all[1].Title, QStringLiteral("警告"));
        QCOMPARE(all[2].Kind, TKind::Error);
        QCOMPARE(all[2].Title, QStringLiteral("错误"));
        QCOMPARE(all[2].Detail, QStringLiteral("d"));
        QCOMPARE(all[3].Kind, TKind::Question);
        QCOMPARE(all[3].Title, QStringLiteral("询问"));
        QCOMPARE(all[4].Title, QStringLiteral("保存"));
        QCOMPARE(all[4].Buttons, TButtons::YesNoCancel);
        QCOMPARE(all[4].DefaultAnswer, TAnswer::Cancel);
        QCOMPARE(all[5].Kind, TKind::Input);
        QCOMPARE(all[5].Title, QStringLiteral("星岚提示"));
        QCOMPARE(all[5].Value, QStringLiteral("v"));
        QCOMPARE(all[5].Choices, QStringList{QStringLiteral("c1")});
    }

    // Pre-answers are consumed in the order they were queued, Ask taking an answer and InputCombo
    // an input, while ShowInfo consumes none.
    void preAnswersAreTakenInOrder()
    {
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(TAnswer::No);
        Messages::SetNextInput(QStringLiteral("数据过期"));
        // A nullopt input stands for a cancelled input, so that InputCombo returns no value.
        Messages::SetNextInput(std::nullopt);
        Messages::SetNextAnswer(TAnswer::Cancel);
        Messages::ShowInfo(QStringLiteral("takes no answer"));
        QCOMPARE(Messages::Ask(QStringLiteral("1")), TAnswer::No);
        QCOMPARE(Messages::InputCombo(QStringLiteral("t"), QStringLiteral("2")), std::optional<QString>(QStringLiteral("数据过期")));
        QCOMPARE(Messages::InputCombo(QStringLiteral("t"), QStringLiteral("3")), std::optional<QString>());
        QCOMPARE(Messages::Ask(QStringLiteral("4"), QStringLiteral("询问"), TButtons::YesNoCancel), TAnswer::Cancel);
        // queue empty: defaults
        QCOMPARE(Messages::Ask(QStringLiteral("5"), QStringLiteral("询问"), TButtons::YesNo, TAnswer::No), TAnswer::No);
        // With nothing queued, InputCombo returns no value even when it is given a starting value.
        QCOMPARE(Messages::InputCombo(QStringLiteral("t"), QStringLiteral("6"), QStringLiteral("v")), std::optional<QString>());
        // All seven calls, ShowInfo included, are recorded.
        QCOMPARE(Messages::Shown().size(), 7);
    }

    // A queued answer that the buttons do not offer becomes the negative one they do offer: Cancel
    // on YesNo gives No, and No on OkCancel gives Cancel.
    void answersTheButtonsDoNotOffer()
    {
        const Messages::TTestScope scope;
        Messages::SetNextAnswer(TAnswer::Cancel);
        QCOMPARE(Messages::Ask(QStringLiteral("x"), QStringLiteral("询问"), TButtons::YesNo), TAnswer::No);
        Messages::SetNextAnswer(TAnswer::No);
        QCOMPARE(Messages::Ask(QStringLiteral("x"), QStringLiteral("询问"), TButtons::OkCancel), TAnswer::Cancel);
    }

    // Inside the scope the handler is not called and Ask returns its default Yes; once the scope
    // ends, the handler answers again.
    void testScopeKeepsTheHandlerAway()
    {
        int called = 0;
        Messages::SetHandler([&called](const Messages::TMessage&) {
            ++called;
            return Messages::TReply{TAnswer::No, QString()};
        });
        {
            const Messages::TTestScope scope;
            Messages::ShowInfo(QStringLiteral("x"));
            QCOMPARE(Messages::Ask(QStringLiteral("y")), TAnswer::Yes);
        }
        QCOMPARE(called, 0);
        QCOMPARE(Messages::Ask(QStringLiteral("y")), TAnswer::No);
        QCOMPARE(called, 1);
        // A pre-answer outside a scope also keeps the handler away.
        Messages::SetNextAnswer(TAnswer::Cancel);
        QCOMPARE(Messages::Ask(QStringLiteral("z"), QStringLiteral("询问"), TButtons::YesNoCancel), TAnswer::Cancel);
        QCOMPARE(called, 1);
    }

    // The handler receives the finished TMessage, and the text of its reply becomes InputCombo's
    // result; a tab in the text passes through untouched.
    void handlerReceivesTheMessage()
    {
        Messages::TMessage seen;
        Messages::SetHandler([&seen](const Messages::TMessage& m) {
            seen = m;
            return Messages::TReply{TAnswer::Yes, QStringLiteral("数据重复")};
        });
        const auto answer = Messages::InputCombo(QStringLiteral("星岚提示"), QStringLiteral("请输入删除理由：\t"), QString(),
                                                 {QStringLiteral("数据无效"), QStringLiteral("数据过期")});
        QCOMPARE(answer, std::optional<QString>(QStringLiteral("数据重复")));
        QCOMPARE(seen.Kind, TKind::Input);
        QCOMPARE(seen.Text, QStringLiteral("请输入删除理由：\t"));
        QCOMPARE(seen.Choices.size(), 2);
        Messages::ShowError(QStringLiteral("a\\nb"), QStringLiteral("c"));
        QCOMPARE(seen.Kind, TKind::Error);
        QCOMPARE(seen.Text, QStringLiteral("a\r\nb"));
        QCOMPARE(seen.Detail, QStringLiteral("c"));
        // While a handler is set, nothing is written to the log.
        QVERIFY(readLog(FLog).isEmpty());
    }

    // With no handler and no scope, each message is logged as Messages.<title>: <text>. Questions
    // add the answer taken after an arrow: the given default for Ask, and Cancel for an input.
    void withoutHandlerTheLogGetsIt()
    {
        QVERIFY(!Messages::HasHandler());
        Messages::ShowInfo(QStringLiteral("没有说明理由，不能删除。"));
        QCOMPARE(Messages::Ask(QStringLiteral("删除吗？"), QStringLiteral("询问"), TButtons::YesNo, TAnswer::No), TAnswer::No);
        QCOMPARE(Messages::InputCombo(QStringLiteral("星岚提示"), QStringLiteral("理由")), std::optional<QString>());
        Messages::ShowError(QStringLiteral("取编码错误"), QStringLiteral("细节"));
        const QString log = readLog(FLog);
        QVERIFY2(log.contains(QStringLiteral("Messages.提示: 没有说明理由，不能删除。")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Messages.询问: 删除吗？ → No")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Messages.星岚提示: 理由 → Cancel")), qPrintable(log));
        // The detail follows the text after a CR LF that the log spells out as backslash-r
        // backslash-n.
        QVERIFY2(log.contains(QStringLiteral("Messages.错误: 取编码错误\\r\\n细节")), qPrintable(log));
    }

    // AbortWithError shows the text as an error with its line breaks converted, then throws
    // TSilentAbort. That exception's Text adds a fixed prefix and keeps the raw backslash-n, and
    // what() returns the same text as UTF-8.
    void abortWithErrorShowsThenAbortsSilently()
    {
        const Messages::TTestScope scope;
        bool thrown = false;
        try {
            AbortWithError(QStringLiteral("客户编码重复\\n请检查"));
        } catch (const TSilentAbort& e) {
            thrown = true;
            QCOMPARE(e.Text(), QStringLiteral("操作中止：客户编码重复\\n请检查"));
            QCOMPARE(QString::fromUtf8(e.what()), e.Text());
        }
        QVERIFY(thrown);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Kind, TKind::Error);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("客户编码重复\r\n请检查"));
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication, so nothing in these tests may need widgets.
QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
