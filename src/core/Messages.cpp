/*
 * Routes every message the program shows through one dispatcher over a single mutex-guarded state.
 * ShowInfo, ShowWarning, ShowError, Ask and InputCombo build a TMessage, and a warning or error
 * that holds a database refusal is first rewritten by refused. dispatch then expands line breaks,
 * records the message, and answers it in this order: the pre-answer queue, the default inside a
 * test scope, the registered handler, or the log plus the default. TTestScope counts nested scopes
 * and empties the record and the queue at both ends. The error classes keep their text together
 * with its UTF-8 bytes for what().
 */
#include "Messages.h"

#include "DatabaseErrorText.h"
#include "Log.h"
#include "SqlText.h"

#include <QMutex>
#include <QTextStream>

#include <cstdio>

namespace Messages {

namespace {

// Size of the Shown record; once it is exceeded the oldest entries are dropped first.
constexpr int kShownKept = 200;

// One instance for the whole process; every read or write of its fields happens under Mutex.
// TestScopes is a count, so nested scopes keep dispatch silent until the outermost one ends.
struct TState {
    QMutex Mutex;
    THandler Handler;
    QList<TReply> Queue;
    QList<TMessage> Shown;
    int TestScopes = 0;
};

// A function-local static is built on first use, so the state exists before any caller touches it.
TState& state()
{
    static TState s;
    return s;
}

// Input has no title of its own and gets an empty string; InputCombo passes the caller's title
// through unchanged.
QString kindTitle(TKind kind)
{
    switch (kind) {
    case TKind::Info:
        return QStringLiteral("提示");
    case TKind::Warning:
        return QStringLiteral("警告");
    case TKind::Error:
        return QStringLiteral("错误");
    case TKind::Question:
        return QStringLiteral("询问");
    case TKind::Input:
        break;
    }
    return QString();
}

// Cancel, and any value that is not Yes or No, is logged as "Cancel".
QString answerName(TAnswer a)
{
    switch (a) {
    case TAnswer::Yes:
        return QStringLiteral("Yes");
    case TAnswer::No:
        return QStringLiteral("No");
    case TAnswer::Cancel:
        break;
    }
    return QStringLiteral("Cancel");
}

// The answer without a handler, or in a test scope with no pre-answer left.
TReply defaultReply(const TMessage& m)
{
    TReply r;
    // Question takes the caller's default and Input takes Cancel, so InputCombo returns nullopt.
    // Info, Warning and Error take Yes, which their callers ignore.
    r.Answer = m.Kind == TKind::Question ? m.DefaultAnswer : m.Kind == TKind::Input ? TAnswer::Cancel : TAnswer::Yes;
    return r;
}

void logUnshown(const TMessage& m, const TReply& r)
{
    // Builds one line such as "Messages.<title>: <text>". A non-empty detail follows after CR LF,
    // and for questions and inputs the chosen answer is appended after the arrow.
    QString line = QStringLiteral("Messages.") + (m.Title.isEmpty() ? kindTitle(m.Kind) : m.Title) + QStringLiteral(": ")
        + m.Text;
    if (!m.Detail.isEmpty())
        line += QStringLiteral("\r\n") + m.Detail;
    if (m.Kind == TKind::Question || m.Kind == TKind::Input)
        line += QStringLiteral(" → ") + answerName(r.Answer);
    WriteLog(line);
}

// Records the message, then answers it from the queue, the handler or the default.
TReply dispatch(TMessage m)
{
    // Expanding before recording means Shown(), the handler and the log all see the same text.
    m.Text = SqlText::ExpandLineBreaks(m.Text);
    m.Detail = SqlText::ExpandLineBreaks(m.Detail);
    const bool wantsAnswer = m.Kind == TKind::Question || m.Kind == TKind::Input;
    THandler handler;
    {
        TState& s = state();
        const QMutexLocker lock(&s.Mutex);
        // Every message is recorded, including one answered from the queue or silenced by a test
        // scope.
        s.Shown << m;
        while (s.Shown.size() > kShownKept)
            s.Shown.removeFirst();
        // Only questions and inputs use up pre-answers. This happens outside a scope too, and then
        // the handler is never called.
        if (wantsAnswer && !s.Queue.isEmpty())
            return s.Queue.takeFirst();
        if (s.TestScopes > 0)
            return defaultReply(m);
        // The handler is copied under the lock and called after the lock is released. A handler
        // that calls back into Messages, for example to show another message, would otherwise
        // block on the mutex this thread already holds.
        handler = s.Handler;
    }
    if (handler)
        return handler(m);
    const TReply r = defaultReply(m);
    logUnshown(m, r);
    return r;
}

// Prints "[title] text" and the detail to stderr, with CR LF turned back into LF. For questions
// and inputs it reads one line from stdin; end of input keeps the default reply.
TReply consoleHandler(const TMessage& m)
{
    QTextStream err(stderr);
    QTextStream in(stdin);
    const QString title = m.Title.isEmpty() ? kindTitle(m.Kind) : m.Title;
    QString text = m.Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    err << '[' << title << "] " << text << '\n';
    if (!m.Detail.isEmpty())
        err << QString(m.Detail).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << '\n';
    TReply r = defaultReply(m);
    if (m.Kind == TKind::Question) {
        const QString choices = m.Buttons == TButtons::YesNoCancel ? QStringLiteral(" [y/n/c] ") : QStringLiteral(" [y/n] ");
        err << choices;
        err.flush();
        const QString line = in.readLine();
        if (line.isNull())
            return r;
        const QString a = line.trimmed().toLower();
        // Only the first letter counts, in any case: "Nope" gives No, or Cancel with OkCancel,
        // which has no No. An empty or unrecognised line keeps the default answer.
        if (a.startsWith(QLatin1Char('y')))
            r.Answer = TAnswer::Yes;
        else if (a.startsWith(QLatin1Char('n')))
            r.Answer = m.Buttons == TButtons::OkCancel ? TAnswer::Cancel : TAnswer::No;
        else if (a.startsWith(QLatin1Char('c')))
            r.Answer = TAnswer::Cancel;
        return r;
    }
    if (m.Kind == TKind::Input) {
        if (!m.Choices.isEmpty())
            err << "  (" << m.Choices.join(QStringLiteral(" / ")) << ")\n";
        if (!m.Value.isEmpty())
            err << "  [" << m.Value << "] ";
        err << "> ";
        err.flush();
        const QString line = in.readLine();
        if (line.isNull())
            return r;  // end of input: cancelled
        r.Answer = TAnswer::Yes;
        // An empty line accepts the proposed value.
        r.Value = line.isEmpty() ? m.Value : line;
        return r;
    }
    err.flush();
    return r;
}

// A statement the database refused for want of a right is told as the rights message,
// whatever the caller's own words ("数据保存失败。"); the driver's words stay for the
// details.
bool refused(const QString& text, const QString& detail, TMessage* m)
{
    // The text is checked first, then the detail, and driver takes the words from whichever
    // matched. Even an error becomes a Warning, and its detail is dropped.
    QString driver;
    if (!DatabaseErrorText::IsRefused(text, &driver) && !DatabaseErrorText::IsRefused(detail, &driver))
        return false;
    m->Kind = TKind::Warning;
    m->Title = kindTitle(m->Kind);
    m->Text = DatabaseErrorText::NoRight + DatabaseErrorText::Marker + driver;
    m->Detail.clear();
    return true;
}

}  // namespace

void SetHandler(THandler handler)
{
    TState& s = state();
    const QMutexLocker lock(&s.Mutex);
    s.Handler = std::move(handler);
}

bool HasHandler()
{
    TState& s = state();
    const QMutexLocker lock(&s.Mutex);
    return static_cast<bool>(s.Handler);
}

void InstallConsoleHandler()
{
    SetHandler(consoleHandler);
}

void ShowInfo(const QString& text, const QString& title)
{
    TMessage m;
    m.Kind = TKind::Info;
    m.Title = title.isEmpty() ? kindTitle(m.Kind) : title;
    m.Text = text;
    dispatch(m);
}

void ShowWarning(const QString& text, const QString& title)
{
    TMessage m;
    m.Kind = TKind::Warning;
    m.Title = title.isEmpty() ? kindTitle(m.Kind) : title;
    m.Text = text;
    // The return value is not needed because m is rewritten in place when a refusal is found.
    refused(text, QString(), &m);
    dispatch(m);
}

void ShowError(const QString& text, const QString& detail)
{
    TMessage m;
    m.Kind = TKind::Error;
    // ShowError has no title parameter, so the kind's title is always used unless refused replaces
    // the message.
    m.Title = kindTitle(m.Kind);
    m.Text = text;
    m.Detail = detail;
    refused(text, detail, &m);
    dispatch(m);
}

TAnswer Ask(const QString& text, const QString& title, TButtons buttons, TAnswer defaultAnswer)
{
    TMessage m;
    m.Kind = TKind::Question;
    m.Title = title.isEmpty() ? kindTitle(m.Kind) : title;
    m.Text = text;
    m.Buttons = buttons;
    m.DefaultAnswer = defaultAnswer;
    TAnswer a = dispatch(m).Answer;
    // An answer the buttons do not offer counts as the last button.
    if (buttons == TButtons::YesNo && a == TAnswer::Cancel)
        a = TAnswer::No;
    // OkCancel and ReconnectCancel have no No button, so No becomes Cancel. For example, a
    // pre-answer of No given to an OkCancel question returns Cancel.
    if ((buttons == TButtons::OkCancel || buttons == TButtons::ReconnectCancel) && a == TAnswer::No)
        a = TAnswer::Cancel;
    return a;
}

std::optional<QString> InputCombo(const QString& title, const QString& prompt, const QString& value,
                                  const QStringList& choices)
{
    TMessage m;
    m.Kind = TKind::Input;
    m.Title = title;
    m.Text = prompt;
    m.Value = value;
    m.Choices = choices;
    const TReply r = dispatch(m);
    // Any answer but Yes gives nullopt, while Yes with an empty Value gives an empty string.
    if (r.Answer != TAnswer::Yes)
        return std::nullopt;
    return r.Value;
}

void SetNextAnswer(TAnswer answer)
{
    TState& s = state();
    const QMutexLocker lock(&s.Mutex);
    // Both SetNext functions feed one first-in, first-out queue. A SetNextAnswer(Yes) that is
    // consumed by InputCombo therefore yields an empty string.
    s.Queue << TReply{answer, QString()};
}

void SetNextInput(const std::optional<QString>& text)
{
    TState& s = state();
    const QMutexLocker lock(&s.Mutex);
    s.Queue << (text ? TReply{TAnswer::Yes, *text} : TReply{TAnswer::Cancel, QString()});
}

QList<TMessage> Shown()
{
    TState& s = state();
    const QMutexLocker lock(&s.Mutex);
    // Returns a copy taken under the lock.
    return s.Shown;
}

void ClearShown()
{
    TState& s = state();
    const QMutexLocker lock(&s.Mutex);
    s.Shown.clear();
}

TTestScope::TTestScope()
{
    TState& s = state();
    const QMutexLocker lock(&s.Mutex);
    ++s.TestScopes;
    s.Shown.clear();
    s.Queue.clear();
}

TTestScope::~TTestScope()
{
    TState& s = state();
    const QMutexLocker lock(&s.Mutex);
    // Clearing on exit also empties whatever an enclosing scope had recorded or queued.
    --s.TestScopes;
    s.Shown.clear();
    s.Queue.clear();
}

}  // namespace Messages

// Because FUtf8 is owned by the exception, the pointer returned by what() stays valid as long as
// the exception itself.
TNorvaleError::TNorvaleError(const QString& text)
    : FText(text)
    , FUtf8(text.toUtf8())
{
}

void AbortWithError(const QString& text)
{
    // The error goes through dispatch first, so it is shown, logged or recorded before the silent
    // abort is thrown.
    Messages::ShowError(text);
    throw TSilentAbort(QStringLiteral("操作中止：") + text);
}
