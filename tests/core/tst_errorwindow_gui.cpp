/*
 * GUI tests for the error window TForm_Error, the widget message handler MessagesGui::Handle and
 * the application's handling of exceptions that escape slots. init gives each test a fresh home
 * and daily log file and clears the URL opener. Dialogs are driven by onModal, which polls for the
 * next visible modal widget and acts on it, so it must be armed before the call that blocks in
 * exec. Exceptions are raised from TThrower's slot, through a queued call or a button click, and
 * the results are read back from the log file and from Messages::Shown.
 */
#include "TestDb.h"
#include "core/ApplicationGui.h"
#include "core/Form_Error.h"
#include "core/Form_InputCombo.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/MessagesGui.h"
#include "core/QData.h"
#include "core/Splash.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>

namespace {

// A log that does not exist yet reads as empty, so the QTRY loops below see zero entries instead
// of an error.
QString readLog(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The messages of the log entries (after date, time, program and version).
QStringList logMessages(const QString& file)
{
    QStringList out;
    // Empty lines are skipped, so the final newline adds no entry.
    const QStringList lines = readLog(file).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        out << line.section(QLatin1Char(' '), 4);
    return out;
}

// Runs `act` on the next modal window once it is shown.
void onModal(std::function<void(QWidget*)> act)
{
    // The timer has no parent so it outlives this function. It fires every 10 ms from inside the
    // nested event loop that a modal exec runs, and it deletes itself once it has acted.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // It acts only on a modal widget that is already visible, so clicks reach a shown dialog.
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
            // Stopping the timer before act keeps the next tick from running the action a second
            // time while the first is still busy.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

class TThrower : public QObject {
    Q_OBJECT
public:
    // Each test sets Action before Run is invoked. Anything it throws leaves a slot and goes into
    // Qt's event dispatch.
    std::function<void()> Action;
public Q_SLOTS:
    void Run() { Action(); }
};

}  // namespace

class TestErrorWindow : public QObject {
    Q_OBJECT

    QString FLog;

private Q_SLOTS:
    void init()
    {
        FLog = TestDb::IsolateHome() + QStringLiteral("/Error.Log");
        Log::SetDailyLogFile(FLog);
        // Clearing the opener drops sendReport's lambda, which captures a local variable by
        // reference that no longer exists after that test.
        TForm_Error::SetUrlOpener({});
    }

    // --- the error window ---

    void windowTexts()
    {
        // The text window shows CR LF as a single line break, followed by the description on its
        // own line, while the detail line keeps the text as given.
        TForm_Error w(QStringLiteral("保存失败\r\n请重试"), QStringLiteral("违反唯一约束"));
        QCOMPARE(w.windowTitle(), QStringLiteral("错误"));
        auto* text = w.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Text"));
        QVERIFY(text);
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->toPlainText(), QStringLiteral("保存失败\n请重试\n违反唯一约束"));
        auto* ok = w.findChild<QPushButton*>(QStringLiteral("Button_OK"));
        auto* detail = w.findChild<QPushButton*>(QStringLiteral("Button_Detail"));
        auto* send = w.findChild<QPushButton*>(QStringLiteral("Button_Send"));
        QVERIFY(ok && detail && send);
        QCOMPARE(ok->text(), QStringLiteral("确定"));
        QVERIFY(ok->isDefault());
        QCOMPARE(detail->text(), QStringLiteral("详细信息"));
        QCOMPARE(send->text(), QStringLiteral("发送错误报告"));
        QCOMPARE(w.DetailLines(),
                 (QStringList{QStringLiteral("程序: ") + QCoreApplication::applicationFilePath(),
                              QStringLiteral("版本: ") + Log::ProgramVersion(), QStringLiteral("错误: 保存失败\r\n请重试"),
                              QStringLiteral("描述: 违反唯一约束")}));
        auto* memo = w.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Detail"));
        QVERIFY(memo);
        QVERIFY(memo->toPlainText().startsWith(QStringLiteral("程序: ")));
        QVERIFY(memo->toPlainText().endsWith(QStringLiteral("描述: 违反唯一约束")));

        // Without a description the detail list loses its last line, leaving program, version and
        // error: 3 lines.
        TForm_Error plain(QStringLiteral("取编码错误"), QString());
        QCOMPARE(plain.DetailLines().size(), 3);
        QCOMPARE(plain.DetailLines().last(), QStringLiteral("错误: 取编码错误"));
        QCOMPARE(plain.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Text"))->toPlainText(), QStringLiteral("取编码错误"));
    }

    void detailToggleGrowsAndShrinks()
    {
        TForm_Error w(QStringLiteral("出错了"), QStringLiteral("细节"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* memo = w.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Detail"));
        auto* detail = w.findChild<QPushButton*>(QStringLiteral("Button_Detail"));
        QVERIFY(!w.DetailVisible());
        QVERIFY(memo->isHidden());
        // QTRY is used for the height checks because the resize can settle after the click
        // returns. Closing the detail must bring the window back to exactly this height.
        const int closed = w.height();
        QTest::mouseClick(detail, Qt::LeftButton);
        QVERIFY(w.DetailVisible());
        QTRY_VERIFY(w.height() >= closed + memo->height());
        QTest::mouseClick(detail, Qt::LeftButton);
        QVERIFY(!w.DetailVisible());
        QTRY_COMPARE(w.height(), closed);
    }

    void okCloses()
    {
        TForm_Error w(QStringLiteral("出错了"), QString());
        // The action is armed first because exec blocks until the dialog closes.
        onModal([](QWidget* m) { QTest::mouseClick(m->findChild<QPushButton*>(QStringLiteral("Button_OK")), Qt::LeftButton); });
        QCOMPARE(w.exec(), int(QDialog::Accepted));
    }

    void sendReport()
    {
        TForm_Error w(QStringLiteral("出错了"), QStringLiteral("a&b"));
        auto* send = w.findChild<QPushButton*>(QStringLiteral("Button_Send"));
        // "Send" is disabled until a support address is set.
        QVERIFY(!send->isEnabled());  // no support address
        QUrl opened;
        // The opener replaces the real URL launch, so the click only records the mailto URL.
        TForm_Error::SetUrlOpener([&opened](const QUrl& url) {
            opened = url;
            return true;
        });
        w.SetSupportAddress(QStringLiteral("support@example.com"));
        QVERIFY(send->isEnabled());
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(opened.scheme(), QStringLiteral("mailto"));
        QCOMPARE(opened.path(), QStringLiteral("support@example.com"));
        const QString encoded = QString::fromLatin1(opened.toEncoded());
        QVERIFY2(encoded.contains(QStringLiteral("subject=%E8%BD%AF%E4%BB%B6%E9%94%99%E8%AF%AF%E6%8A%A5%E5%91%8A")),
                 qPrintable(encoded));
        // each detail line ends with CR LF (QUrl writes the escapes in upper case)
        QCOMPARE(encoded.count(QStringLiteral("%0d%0a"), Qt::CaseInsensitive), 4);
        QVERIFY(encoded.endsWith(QStringLiteral("%0d%0a"), Qt::CaseInsensitive));
        const QUrlQuery query(opened);
        const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
        // The decoded body must equal the detail lines joined and ended by CR LF. The description
        // "a&b" checks that the ampersand is escaped and does not split the query.
        QCOMPARE(body, w.DetailLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    void supportAddressFromTheInstallation()
    {
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        // The window reads its support address through the global instance. It is reset to null at
        // the end so later tests do not reach this destroyed object.
        TQData::SetInstance(&d);
        QVERIFY(d.SetOption(TForm_Error::SupportEmailOption(), QStringLiteral("help@norvale.example")));
        TForm_Error w(QStringLiteral("x"), QString());
        QCOMPARE(w.SupportAddress(), QStringLiteral("help@norvale.example"));
        QVERIFY(w.findChild<QPushButton*>(QStringLiteral("Button_Send"))->isEnabled());
        TQData::SetInstance(nullptr);
    }

    // --- the widget handler ---

    void infoBoxShowsTwoLines()
    {
        // The widget handler replaces the default one until the {} reset below.
        Messages::SetHandler(&MessagesGui::Handle);
        QString title;
        QString text;
        onModal([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        // The escaped "\n" in the text becomes a real line break in the box.
        Messages::ShowInfo(QStringLiteral("第一行\\n第二行"));
        Messages::SetHandler({});
        QCOMPARE(title, QStringLiteral("提示"));
        QCOMPARE(text, QStringLiteral("第一行\n第二行"));
    }

    void questionBox_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << QStringLiteral("是") << int(Messages::TAnswer::Yes);
        QTest::newRow("no") << QStringLiteral("否") << int(Messages::TAnswer::No);
        QTest::newRow("cancel") << QStringLiteral("取消") << int(Messages::TAnswer::Cancel);
    }
    void questionBox()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        Messages::SetHandler(&MessagesGui::Handle);
        QString title;
        onModal([&](QWidget* m) {
            title = m->windowTitle();
            // Each row clicks the button with its label, and the returned answer must match that
            // button.
            for (QAbstractButton* b : m->findChildren<QAbstractButton*>())
                if (b->text() == button)
                    b->click();
        });
        const auto a = Messages::Ask(QStringLiteral("是否保存修改过的数据？"), QStringLiteral("询问"),
                                     Messages::TButtons::YesNoCancel);
        Messages::SetHandler({});
        QCOMPARE(title, QStringLiteral("询问"));
        QCOMPARE(int(a), answer);
    }

    void errorGoesToTheErrorWindow()
    {
        Messages::SetHandler(&MessagesGui::Handle);
        QString title;
        QString text;
        onModal([&](QWidget* m) {
            title = m->windowTitle();
            text = m->findChild<QPlainTextEdit*>(QStringLiteral("Memo_Text"))->toPlainText();
            QVERIFY(qobject_cast<TForm_Error*>(m));
            qobject_cast<QDialog*>(m)->accept();
        });
        // The description's escaped "\n" is converted too, and it follows the message on a new
        // line.
        Messages::ShowError(QStringLiteral("取编码错误"), QStringLiteral("a\\nb"));
        Messages::SetHandler({});
        QCOMPARE(title, QStringLiteral("错误"));
        QCOMPARE(text, QStringLiteral("取编码错误\na\nb"));
    }

    void inputDialog()
    {
        Messages::SetHandler(&MessagesGui::Handle);
        QString title;
        QString prompt;
        QStringList items;
        onModal([&](QWidget* m) {
            title = m->windowTitle();
            prompt = m->findChild<QLabel*>(QStringLiteral("Label_Prompt"))->text();
            auto* combo = m->findChild<QComboBox*>(QStringLiteral("Combo_Value"));
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            QVERIFY(combo->isEditable());
            // The editable combo accepts typed text that is not one of the choices, up to 255
            // characters.
            QCOMPARE(combo->lineEdit()->maxLength(), 255);
            combo->setEditText(QStringLiteral("客户要求"));
            QTest::mouseClick(m->findChild<QPushButton*>(QStringLiteral("Button_OK")), Qt::LeftButton);
        });
        const auto answer = Messages::InputCombo(QStringLiteral("星岚提示"), QStringLiteral("请输入删除理由：\t"), QString(),
                                                 {QStringLiteral("数据无效"), QStringLiteral("数据过期")});
        QCOMPARE(answer, std::optional<QString>(QStringLiteral("客户要求")));
        QCOMPARE(title, QStringLiteral("星岚提示"));
        QCOMPARE(prompt, QStringLiteral("请输入删除理由：\t"));
        QCOMPARE(items, (QStringList{QStringLiteral("数据无效"), QStringLiteral("数据过期")}));

        // Cancel leaves the value as it was.
        onModal([](QWidget* m) { QTest::mouseClick(m->findChild<QPushButton*>(QStringLiteral("Button_Cancel")), Qt::LeftButton); });
        QString value = QStringLiteral("原值");
        // Cancel returns false and leaves the value untouched.
        QVERIFY(!InputComboDialog(QStringLiteral("标题"), QStringLiteral("提示"), value));
        QCOMPARE(value, QStringLiteral("原值"));
        // Without choices: a plain edit.
        onModal([](QWidget* m) {
            QVERIFY(!m->findChild<QComboBox*>());
            auto* edit = m->findChild<QLineEdit*>(QStringLiteral("Edit_Value"));
            // Without choices, a line edit appears with the current value selected.
            QCOMPARE(edit->selectedText(), QStringLiteral("原值"));
            edit->setText(QStringLiteral("新值"));
            QTest::mouseClick(m->findChild<QPushButton*>(QStringLiteral("Button_OK")), Qt::LeftButton);
        });
        QVERIFY(InputComboDialog(QStringLiteral("标题"), QStringLiteral("提示"), value));
        QCOMPARE(value, QStringLiteral("新值"));
        Messages::SetHandler({});
    }

    // --- the application-wide handler ---

    void exceptionInASlotIsLoggedTwice_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("queued slot") << false;
        QTest::newRow("button click") << true;
    }
    void exceptionInASlotIsLoggedTwice()
    {
        QFETCH(bool, byButton);
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        TQData::SetInstance(&d);
        // Opening a query gives the data object a last SQL text. Together with the splash value 70
        // it forms the second log line, "select 1 as x:70".
        QVERIFY(d.Open(QStringLiteral("select 1 as x")));
        // The no-op splash handler lets SplashProgress record 70 without showing anything, and the
        // handler is cleared right after.
        Splash::SetHandler([](const QString&, int) {});
        Splash::SplashProgress(QStringLiteral("正在创建主窗口"), 70);
        Splash::SetHandler({});
        const Messages::TTestScope scope;

        TThrower thrower;
        thrower.Action = [] { throw std::runtime_error("坏了"); };
        QPushButton button(QStringLiteral("按钮"));
        if (byButton) {
            QObject::connect(&button, &QPushButton::clicked, &thrower, &TThrower::Run);
            button.show();
            QVERIFY(QTest::qWaitForWindowExposed(&button));
            QTest::mouseClick(&button, Qt::LeftButton);
        } else {
            QMetaObject::invokeMethod(&thrower, "Run", Qt::QueuedConnection);
        }
        // QTRY keeps the event loop running until the queued call or click has thrown and both log
        // lines are written.
        QTRY_COMPARE(logMessages(FLog).size(), 2);
        QCOMPARE(logMessages(FLog),
                 (QStringList{QStringLiteral("ApplicationEventsException std::runtime_error: 坏了"),
                              QStringLiteral("select 1 as x:70")}));
        // An ordinary exception is only logged: no message is recorded and no modal window stays
        // open.
        QVERIFY(Messages::Shown().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
        TQData::SetInstance(nullptr);

        // The program goes on: the button still works.
        if (byButton) {
            bool clicked = false;
            // A click after the exception still reaches the slot, which shows the program carries
            // on.
            thrower.Action = [&clicked] { clicked = true; };
            QTest::mouseClick(&button, Qt::LeftButton);
            QVERIFY(clicked);
        }
    }

    void ownErrorsByClassName()
    {
        const Messages::TTestScope scope;
        TThrower thrower;
        thrower.Action = [] { throw TNorvaleError(QStringLiteral("数据不一致")); };
        QMetaObject::invokeMethod(&thrower, "Run", Qt::QueuedConnection);
        QTRY_COMPARE(logMessages(FLog).size(), 2);
        QCOMPARE(logMessages(FLog).first(), QStringLiteral("ApplicationEventsException TNorvaleError: 数据不一致"));
        // With no data instance set, nothing comes before the colon; the number is the last splash
        // value.
        QCOMPARE(logMessages(FLog).last(), QStringLiteral(":") + QString::number(Splash::LastProgressValue()));
    }

    void silentAbortIsOneLine()
    {
        const Messages::TTestScope scope;
        TThrower thrower;
        thrower.Action = [] { AbortWithError(QStringLiteral("库存不足")); };
        QMetaObject::invokeMethod(&thrower, "Run", Qt::QueuedConnection);
        QTRY_COMPARE(logMessages(FLog).size(), 1);
        // The short wait gives a second line time to appear, so the exact one-line check below
        // means something.
        QTest::qWait(20);
        QCOMPARE(logMessages(FLog), QStringList{QStringLiteral("ApplicationEventsException TSilentAbort: 操作中止：库存不足")});
        // AbortWithError itself showed the error.
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("库存不足"));
    }

    void conversionErrorIsShown()
    {
        const Messages::TTestScope scope;
        TThrower thrower;
        // A conversion error shows a fixed date-format message and writes nothing to the log.
        thrower.Action = [] { throw TConvertError(QStringLiteral("'2024-13-45' is not a valid date")); };
        QMetaObject::invokeMethod(&thrower, "Run", Qt::QueuedConnection);
        QTRY_COMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Kind, Messages::TKind::Error);
        QCOMPARE(Messages::Shown().first().Text, QStringLiteral("输入的时间格式错误。"));
        QVERIFY(logMessages(FLog).isEmpty());
    }
};

int main(int argc, char** argv)
{
    // A custom main is used so the program's own application class, not a plain QApplication,
    // receives the events and the exceptions.
    TNorvaleApplication app(argc, argv);
    TestErrorWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorwindow_gui.moc"
