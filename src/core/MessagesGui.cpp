/*
 * Implements the desktop message handler: Handle switches on the message kind and opens a modal
 * box, the error window or the input dialog, each parented to the active window and run with exec.
 * Database failure texts are split by DatabaseErrorText so that the driver's words go to a details
 * area. For a question, ask builds only the buttons the TButtons value names and maps the clicked
 * button back to a TAnswer. Every other kind answers Yes, except a cancelled input.
 */
#include "MessagesGui.h"

#include "DatabaseErrorText.h"
#include "Form_Error.h"
#include "Form_InputCombo.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace MessagesGui {

namespace {

// QMessageBox gets plain LF line ends; CR LF pairs are replaced before lone CRs so that each pair
// becomes one LF.
QString shownText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void messageBox(QMessageBox::Icon icon, const Messages::TMessage& m)
{
    // A database failure: its Chinese part in the box, the driver's words in the details.
    QString text = m.Text;
    QString detail;
    // text starts as the whole message. The details area is added only when Split leaves a
    // non-empty detail.
    DatabaseErrorText::Split(m.Text, &text, &detail);
    QMessageBox box(icon, m.Title, shownText(text), QMessageBox::NoButton, QApplication::activeWindow());
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

Messages::TReply ask(const Messages::TMessage& m)
{
    using Messages::TAnswer;
    QMessageBox box(QMessageBox::Question, m.Title, shownText(m.Text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // A button that the chosen set lacks stays null, which the default selection and the answer
    // mapping both rely on.
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    switch (m.Buttons) {
    case Messages::TButtons::YesNo:
        yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.setEscapeButton(no);
        break;
    case Messages::TButtons::YesNoCancel:
        yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        break;
    case Messages::TButtons::OkCancel:
        yes = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        break;
    case Messages::TButtons::ReconnectCancel:
        yes = box.addButton(QStringLiteral("重新连接"), QMessageBox::AcceptRole);
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        break;
    }
    // A default with no matching button falls back to the first button. For example, YesNo with a
    // Cancel default gets 是 as its default button.
    QPushButton* def = m.DefaultAnswer == TAnswer::Yes ? yes : m.DefaultAnswer == TAnswer::No ? no : cancel;
    box.setDefaultButton(def ? def : yes);
    box.exec();
    Messages::TReply r;
    const auto* clicked = box.clickedButton();
    // Only the yes and no pointers are compared, so the cancel button and any other close give
    // Cancel, which YesNo then turns into No.
    r.Answer = clicked == yes ? TAnswer::Yes : clicked == no ? TAnswer::No : TAnswer::Cancel;
    if (m.Buttons == Messages::TButtons::YesNo && r.Answer == TAnswer::Cancel)
        r.Answer = TAnswer::No;
    return r;
}

}  // namespace

Messages::TReply Handle(const Messages::TMessage& m)
{
    Messages::TReply r;
    // Callers of info, warning and error ignore the answer; Yes is also the answer for an accepted
    // input.
    r.Answer = Messages::TAnswer::Yes;
    switch (m.Kind) {
    case Messages::TKind::Info:
        messageBox(QMessageBox::Information, m);
        break;
    case Messages::TKind::Warning:
        messageBox(QMessageBox::Warning, m);
        break;
    case Messages::TKind::Error: {
        // A database failure as the text: the driver's words go to the detail area.
        QString text = m.Text;
        QString driver;
        QString detail = m.Detail;
        // The caller's detail comes first, then the driver's words on a new line.
        if (DatabaseErrorText::Split(m.Text, &text, &driver))
            detail = detail.isEmpty() ? driver : detail + QLatin1Char('\n') + driver;
        TForm_Error window(text, detail, QApplication::activeWindow());
        window.exec();
        break;
    }
    case Messages::TKind::Question:
        return ask(m);
    case Messages::TKind::Input: {
        QString value = m.Value;
        // The dialog edits value in place and returns true for OK; only then is the edited value
        // returned.
        if (InputComboDialog(m.Title, m.Text, value, m.Choices))
            r.Value = value;
        else
            r.Answer = Messages::TAnswer::Cancel;
        break;
    }
    }
    return r;
}

void Install()
{
    // Replaces whatever handler was registered before.
    Messages::SetHandler(&Handle);
}

}  // namespace MessagesGui
