#pragma once
#include "Messages.h"

// The widget side of Messages: message boxes titled "提示", "警告" and the question's
// title ("询问" by default), the error window TForm_Error and the input dialog
// TForm_InputCombo, each owned by the active window.
namespace MessagesGui {
// Registers Handle() as the message handler of the process (the desktop program).
void Install();
Messages::TReply Handle(const Messages::TMessage& message);
}  // namespace MessagesGui
