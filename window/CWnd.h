// A window or a control of one, as the program addresses it: a handle that
// the window system's backend gives out (a widget on Qt, an HWND on Win32)
// and that stays the backend's. A null handle does nothing and reads empty.
//
// Texts are UTF-8; a file's name is bytes, and goes through FileNameText()
// before it is shown.
#pragma once

#include "window/WinConstants.h"

#include <cstddef>
#include <string>
#include <string_view>

class CWnd {
public:
    CWnd() = default;
    explicit CWnd(void *handle)
        : m_hWnd(handle)
    {
    }

    explicit operator bool() const { return m_hWnd != nullptr; }
    bool operator==(const CWnd &) const = default;
    void *GetSafeHwnd() const { return m_hWnd; }

    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;
    void SetFocus();

    // What screen readers are told beside the text, and what the mouse
    // shows over the control.
    void SetAccessibleName(std::string_view name);
    void SetAccessibleDescription(std::string_view description);
    void SetToolTip(std::string_view tip);

    // A static text that shows a path: one too long for it is cut in the
    // middle, keeping the file's name.
    void SetShowsPath(bool path);
    // An edit control: the most bytes it takes (see LocalText), 0 for no
    // limit.
    void SetLimitText(std::size_t bytes);
    // An edit control's text as the bytes of the locale's character set,
    // whole characters, at most limit bytes (0: all): what a terminal in
    // that locale would give the command line. The text may be a password:
    // no copy of it is left behind but the result.
    std::string GetLocalText(std::size_t limit) const;

    // A window: hidden, shown, minimized, restored (SW_ values), and raised
    // with the input.
    void ShowWindow(int nCmdShow);
    bool IsWindowVisible() const;
    bool IsIconic() const;
    void SetForegroundWindow();
    // Whether the window is one of the program's own dialogs, whose run
    // goes on while it is hidden (not a message box or the file dialog).
    bool IsDialogWindow() const;
    // Whether the handle still names a window or control: one that was
    // destroyed no longer does.
    bool IsWindow() const;

private:
    void *m_hWnd = nullptr;
};

// The text a file name's bytes show as: the locale's decoding of them.
std::string FileNameText(std::string_view bytes);
// A text in the locale's character set (a message that names a file, say)
// as UTF-8.
std::string LocaleText(std::string_view text);
