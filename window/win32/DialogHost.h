// The window layer's dialogs on Win32: each CDialog's window is a dialog
// made by the system's dialog manager from the program's dialog resource,
// whose messages come to the CDialog as its handlers. What the backend's
// files share: the texts' conversions, the program's module and the run
// of a dialog's messages.
#pragma once

#include "window/win32/WinApi.h"

#include "window/CDialog.h"
#include "window/win32/DialogWindow.h"
#include "window/win32/PasswordEdit.h"
#include "window/win32/TrayIcon.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

// UTF-8 (or WTF-8) to what the wide calls take, and back: a lone surrogate
// shows as U+FFFD.
std::wstring WideText(std::string_view text);
std::string Utf8Text(std::wstring_view text);

HINSTANCE ProgramModule();

class Icon;
// The icon's handle at the size of a window's caption (big) or of its
// small icon, null for a null icon.
HICON IconHandle(const Icon &icon, bool big);

// The message of the window's notification-area icon.
inline constexpr UINT kTrayMessage = WM_APP + 1;

// Handles one message taken from the queue: the dialog keys (Tab, Enter,
// Escape, access keys) for the dialog it is for, F1 as the help command.
void HandleQueuedMessage(MSG &msg);

class DialogHost : public DialogWindow {
public:
    explicit DialogHost(CDialog &dialog);
    ~DialogHost() override;

    CDialog &Dialog() const { return m_dialog; }
    // Whether window is one of the program's dialogs.
    static bool IsHost(HWND window);
    // The dialog a control is on (or the dialog itself), null for none.
    static DialogHost *Of(HWND window);

    bool m_bAcceptFiles = false; // DragAcceptFiles once the window is there
    std::wstring m_strAlert; // SetAlert's name
    bool m_bEnded = false;
    int m_nResult = 0;
    bool m_bPassOn = false; // the handler left the message to the system
    bool m_bInitialised = false;
    HWND m_hDisabledOwner = nullptr; // the owner this dialog's run disabled
    std::unique_ptr<TrayIcon> m_pTray;
    std::map<HWND, std::unique_ptr<PasswordEdit>> m_fields; // edits with a byte limit
    HWND m_hToolTip = nullptr; // the tips of its controls, made on the first

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;

private:
    CDialog &m_dialog;
};
