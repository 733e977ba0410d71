// Message boxes: modal, owned by a window, one OK button, captioned with the
// application's name.
#pragma once

#include <string_view>

class CDialog;

enum class MessageKind {
    Warning, // the program's own messages: the exclamation icon
    Stop, // a failed file operation: the stop icon
};

// Shows text (UTF-8) over owner, or over the program's active window
// without one, and returns when the user has closed the box.
void ShowMessageBox(const CDialog *owner, std::string_view text, MessageKind kind);
