#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

// Every message the program shows to the user goes through here: short boxes
// ("提示", "警告", "询问"), the error window ("错误") and the input dialog with
// suggestions. The functions are window-free; they hand the message to the
// registered handler:
//   - the desktop program registers the widget one (MessagesGui::Install());
//   - norvale-cli registers the console one (Messages::InstallConsoleHandler());
//   - with no handler the message is written to the daily log and the default
//     answer is returned (Ask: `defaultAnswer`; InputCombo: cancelled).
// Every two-character sequence backslash n in texts, details and prompts becomes
// CR LF before the handler sees it.
//
// Test seam (usable from any test, core or GUI):
//   Messages::TTestScope scope;          // while it lives nothing reaches a handler
//   Messages::SetNextAnswer(Messages::TAnswer::No);   // answer of the next Ask
//   Messages::SetNextInput(QStringLiteral("数据过期")); // answer of the next InputCombo
//   Messages::SetNextInput(std::nullopt);               // ... cancelled
//   ... run the code ...
//   QCOMPARE(Messages::Shown().size(), 1);
//   QCOMPARE(Messages::Shown().last().Text, QStringLiteral("没有说明理由，不能删除。"));
// Pre-answers form a queue; each Ask or InputCombo takes the first one (also outside
// a test scope, where it then shows nothing). With the queue empty inside a scope,
// Ask returns its default and InputCombo is cancelled. Every message, answered or
// not, is recorded (the last 200) until ClearShown(); TTestScope clears the record
// and the queue when it starts and when it ends.
namespace Messages {

enum class TKind { Info, Warning, Error, Question, Input };
enum class TAnswer { Yes, No, Cancel };
// OkCancel: "确定" answers Yes. ReconnectCancel: "重新连接" answers Yes.
enum class TButtons { YesNo, YesNoCancel, OkCancel, ReconnectCancel };

// One message as the handler receives it (line breaks already expanded).
struct TMessage {
    TKind Kind = TKind::Info;
    QString Title;   // "提示", "警告", "错误", the question's or the input's title
    QString Text;    // the text, or the prompt of an input
    QString Detail;  // ShowError only
    TButtons Buttons = TButtons::YesNo;
    TAnswer DefaultAnswer = TAnswer::Yes;
    QString Value;        // InputCombo: the proposed value
    QStringList Choices;  // InputCombo: the suggestions
};

// The handler's answer: Ask uses Answer; InputCombo uses Answer (Yes = OK) and Value.
struct TReply {
    TAnswer Answer = TAnswer::Cancel;
    QString Value;
};

using THandler = std::function<TReply(const TMessage&)>;
void SetHandler(THandler handler);  // an empty function removes the handler
bool HasHandler();
// Writes to stderr and reads answers from stdin (norvale-cli).
void InstallConsoleHandler();

// An empty title gives the kind's own ("提示", "警告"). A warning or error whose text or
// detail holds a statement the database refused for want of a right
// (DatabaseErrorText::IsRefused) is shown as the warning DatabaseErrorText::NoRight,
// with the driver's words after DatabaseErrorText::Marker.
void ShowInfo(const QString& text, const QString& title = QString());
void ShowWarning(const QString& text, const QString& title = QString());
void ShowError(const QString& text, const QString& detail = QString());
TAnswer Ask(const QString& text, const QString& title = QStringLiteral("询问"), TButtons buttons = TButtons::YesNo,
            TAnswer defaultAnswer = TAnswer::Yes);
// The input dialog with suggestions (free text allowed): the text on OK, nothing on Cancel.
std::optional<QString> InputCombo(const QString& title, const QString& prompt, const QString& value = QString(),
                                  const QStringList& choices = QStringList());

// --- test seam ---
void SetNextAnswer(TAnswer answer);
void SetNextInput(const std::optional<QString>& text);
QList<TMessage> Shown();
void ClearShown();
class TTestScope {
public:
    TTestScope();
    ~TTestScope();
    TTestScope(const TTestScope&) = delete;
    TTestScope& operator=(const TTestScope&) = delete;
};

}  // namespace Messages

// Errors of this program that may travel up to the application-wide handler.
class TNorvaleError : public std::exception {
public:
    explicit TNorvaleError(const QString& text);
    const QString& Text() const { return FText; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FText;
    QByteArray FUtf8;
};

// Ends the current action without a report: the application-wide handler logs one
// line and shows nothing.
class TSilentAbort : public TNorvaleError {
public:
    using TNorvaleError::TNorvaleError;
};

// A text that is not a valid date, time or number. The application-wide handler
// shows "输入的时间格式错误。".
class TConvertError : public TNorvaleError {
public:
    using TNorvaleError::TNorvaleError;
};

// ShowError(text), then throws TSilentAbort with "操作中止：" + text.
[[noreturn]] void AbortWithError(const QString& text);
